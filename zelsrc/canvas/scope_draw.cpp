// Drawing of operand scopes (dashed frames and the operator's link line,
// also into PostScript) and dragging a scope's edge with the pointer.
#include "canvas/scope_draw.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "canvas/draw.h"
#include "canvas/postscript.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/scopes.h"

namespace {

// Greatest icon x met left of the dragged frame and smallest met right of it, gathered over one
// drag and reset at each press.
int g_drag_left_max = 0;
int g_drag_right_min = 9999;

}  // namespace

// Draws into the current window, so callers select it first. An icon shown as the circuit window's
// own container gets no frame.
void ZelDrawScope(int colour, unitptr icon) {
  ZelScope* sc = ZelScopeOf(icon);
  if (!sc || icon == gasIconWdw[ZEL_WDW_CIRCUIT].shown) return;
  // The frame's twin writes only its path: it is stroked here, dashed, before
  // the icon's "newpath" would drop it.
  if (ZelPSActive()) ps_text("newpath\n");
  ZelDrawDashedFrame2i(sc->left, sc->bottom, sc->right, sc->top, colour);
  if (ZelPSActive()) {
    ps_dashed(1);
    ps_text("S\n");
    ps_dashed(0);
  }
  unitptr w = ZelWrappedUnit(icon);
  if (!w || !(w->flags & 0x100)) return;
  int x = ZelIconX(icon), y = ZelIconY(icon);
  int X = x + 40, mx = (sc->left + sc->right) / 2;
  int pts[4][2];
  // An operator whose middle lies below the frame's is linked from beneath. With y = 0 and a frame
  // from 95 to 185, 40 < 140 gives low = -10: the line drops from -5 to -10, crosses to mx and
  // rises to 95.
  if (y + 40 < (sc->bottom + sc->top) / 2) {
    int low = std::min(y, sc->bottom) - 10;
    int p[4][2] = {{X, y - 5}, {X, low}, {mx, low}, {mx, sc->bottom}};
    std::copy(&p[0][0], &p[0][0] + 8, &pts[0][0]);
  } else {
    // Either choice puts t at y + 90 or higher, above the line's start at y + 85. With y = 100 and
    // top = 185, t is 195.
    int t = sc->top > y + 79 ? sc->top + 10 : y + 90;
    int p[4][2] = {{X, y + 85}, {X, t}, {mx, t}, {mx, sc->top}};
    std::copy(&p[0][0], &p[0][0] + 8, &pts[0][0]);
  }
  vok_color(colour);
  vok_dashed(1);
  vok_move2(pts[0][0] * gfZelXScale, pts[0][1] * gfZelYScale);
  for (int k = 1; k < 4; ++k) vok_draw2(pts[k][0] * gfZelXScale, pts[k][1] * gfZelYScale);
  vok_dashed(0);
  // The twins take circuit units, so these points go unscaled.
  if (ZelPSActive()) {
    ps_text("newpath\n");
    ps_dashed(1);
    ps_move2i(pts[0][0], pts[0][1]);
    for (int k = 1; k < 4; ++k) ps_draw2i(pts[k][0], pts[k][1]);
    ps_text("S\n");
    ps_dashed(0);
  }
}

void ZelDrawAllScopes(int colour, unitptr container) {
  IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
  if (!c.visible || c.id < 0) return;
  int prev = vok_winget();
  IconWindow* prev_w = gpsCurrentIconWdw;
  gpsCurrentIconWdw = &c;
  vok_winset(c.id);
  for (unitptr i : ZelIconsOfContainer(container ? container : c.shown)) ZelDrawScope(colour, i);
  gpsCurrentIconWdw = prev_w;
  if (prev != VOK_NO_WINDOW) vok_winset(prev);
}

void ZelHighlightScope(unitptr icon) {
  if (ZelScope* sc = ZelScopeOf(icon)) {
    sc->highlighted = 1;
    ZelDrawScope(3, icon);
  }
}

void ZelUnhighlightScope(unitptr icon) {
  if (ZelScope* sc = ZelScopeOf(icon)) {
    // Without this test, each call would repaint a frame already in its normal colour.
    if (!sc->highlighted) return;
    sc->highlighted = 0;
    ZelDrawScope(giScopeColor, icon);
  }
}

// One drag spans several events. Between them sc->dragged holds the edge: positive for right,
// negative for left, 0 for no drag.
int ZelAdjustScopeAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  ZelScope* sc = ZelScopeOf(icon);
  if (!ev || !sc) return 0;
  if (ev->code == ButtonPress && ev->button == 1) {
    sc->dragged = ZelSelectsScope(ev->x, ev->y, icon);
    if (!sc->dragged) return 0;
    g_drag_left_max = 0;
    g_drag_right_min = 9999;
    ZelDrawScope(13, icon);
    vok_inverse(1);
    ZelDrawScope(7, icon);
  } else if (ev->code == MotionNotify && ev->held[0] && sc->dragged) {
    // The old frame must be drawn over before its edges change, as its position is lost
    // afterwards.
    vok_inverse(1);
    ZelDrawScope(7, icon);
    int old_left = sc->left, old_right = sc->right;
    if (sc->dragged > 0) sc->right = ev->x;
    else sc->left = ev->x;
    // The pointer crossed the opposite edge. With left = 100, dragging right to 60 gives the frame
    // 60 to 100, and the pointer now holds the left edge.
    if (sc->right < sc->left) {
      std::swap(sc->left, sc->right);
      sc->dragged = -sc->dragged;
    }
    int ymin = 1 << 30, ymax = -(1 << 30);
    for (unitptr i : ZelIconsOfContainer(icon->host)) {
      int x = ZelIconX(i);
      if (x < sc->left) g_drag_left_max = std::max(g_drag_left_max, x);
      else if (x < sc->right - 79) {
        ymin = std::min(ymin, ZelIconY(i));
        ymax = std::max(ymax, ZelIconY(i));
      } else {
        g_drag_right_min = std::min(g_drag_right_min, x);
        // The queue keeps icons by ascending x, so the rest lie to the right as well.
        break;
      }
    }
    // ymin stays above ymax when no icon lies inside; the old edges then return. Icons at y 100
    // and 200 give 95 to 285.
    if (ymin <= ymax) {
      sc->bottom = ymin - 5;
      sc->top = ymax + 85;
    } else {
      sc->left = old_left;
      sc->right = old_right;
    }
    ZelDrawScope(7, icon);
    vok_inverse(0);
  } else if (ev->code == ButtonRelease && ev->button == 1 && sc->dragged) {
    sc->dragged = 0;
    ZelUpdateOperator(icon);
    sc->highlighted = 1;
    ZelUpdateScopes(1, icon->host);
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  }
  return 0;
}
