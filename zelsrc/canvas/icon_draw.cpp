/*
 * Paints icons and their field slots from the row table gpsIconDef, on screen and, through the ps_
 * calls, as PostScript, and repairs part of a window after an icon has moved. ZelDrawIcon paints
 * into gpsCurrentIconWdw, so that pointer and the matching window must be set first, as
 * ZelRedrawAfterIconMove does before putting both back. Positions are in circuit units: the direct
 * vok_ drawing calls get them multiplied by gfZelXScale and gfZelYScale, the ps_ calls unscaled.
 * An icon is 80 units high, less a strip cut off in the Modules window.
 */
#include "canvas/icon_draw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "canvas/annotations.h"
#include "canvas/canvas_hooks.h"
#include "canvas/draw.h"
#include "canvas/postscript.h"
#include "canvas/selection.h"
#include "canvas/titles.h"
#include "canvas/windows.h"
#include "model/class_methods.h"
#include "model/icons.h"
#include "model/install.h"
#include "canvas/scope_draw.h"
#include "model/scopes.h"

// How many font heights are cut from an icon in the Modules window. ZelArrangeIcons uses the same
// product for its row height, so layout and drawing must read the same value.
int giZelSqueezeDy = 1;
// Nonzero while ZelRedrawArea runs, which keeps the operator and operand frames out of that
// redraw.
int giNoMarkings = 0;

namespace {

// Looks only at the hosts above w, so a thread box that is not nested in another does not count as
// a member. Flag 0x10000 on w rules it out whatever its hosts are.
bool in_thread_box(unitptr w) {
  if (!w || (w->flags & 0x10000)) return false;
  for (unitptr h = w->host; h; h = h->host)
    if (vok_is_thread_box(h)) return true;
  return false;
}

// A button letter centred in a row of the icon at (ix, iy).
void mark(const IconGeometryEntry& row, float ix, float iy, const char* text, int colour, float dy = 0,
          float s = 0) {
  // The text width does not grow with the zoom, so half of it is taken off after scaling. In the
  // same way s is a circuit distance, applied before scaling, and dy a window distance, applied
  // after it.
  float x = (ix + row.x + row.w / 2) * gfZelXScale - vok_strwidth(text) / 2.0f + 0.5f;
  float y = (iy + row.y - s) * gfZelYScale + 0.5f + dy;
  vok_color(colour);
  vok_cmov2(x, y);
  vok_charstr(text);
}

// Letters for an icon in the Circuit window. The first matching case wins for each button, so the
// order of the tests is the priority: an icon that exports methods shows "+" even when it also has
// a parameter dialog.
void circuit_marks(unitptr icon, IconRecord* r, float ix, float iy, int fc) {
  unitptr w = r->wrapped;
  unitptr host = icon->host;
  bool host_exports = host && isIconUnit(host) && ZelIconExportsMethods(host);
  bool by_ref = ZelIconIsByReference(icon);
  bool has_params = r->param_dialog != nullptr;
  bool thread_box = w && vok_is_thread_box(w);
  bool active_box = thread_box && vok_has_active_threads(w);
  const IconGeometryEntry* g = gpsIconDef;
  // "=" button
  bool caret = by_ref;
  if (ZelIconExportsMethods(icon)) mark(g[3], ix, iy, "+", -22);
  else if (w && ZelIsContainerOrThreadBox(w)) mark(g[3], ix, iy, thread_box ? (active_box ? "-" : "t") : "o",
                                                   active_box ? 0 : -22);
  else if (has_params) mark(g[3], ix, iy, "=", by_ref ? -22 : fc, -1);
  else if (host_exports) {
    // Inside a host that exports methods the button stands for the host's parameters, so the
    // by-reference caret is dropped, and the button stays blank when the host has no parameter
    // dialog.
    caret = false;
    if (host && ZelIconRecord(host) && ZelIconRecord(host)->param_dialog) mark(g[3], ix, iy, "=", -22);
  } else mark(g[3], ix, iy, "-", by_ref ? -22 : fc);
  if (caret) {
    float x = (ix + g[3].x + g[3].w / 2) * gfZelXScale - vok_strwidth("^") / 2.0f + 0.5f;
    float y = (iy + g[3].y) * gfZelYScale + 0.5f;
    vok_color(-22);
    vok_cmov2(std::trunc(x), std::trunc(y + 1) + 1);
    vok_charstr("^");
  }
  // "m" button: the icons that offer modification
  if (ZelIconAllowsModify(icon)) {
    if (r->user_dialog_def) mark(g[4], ix, iy, "m", -22);
    else mark(g[4], ix, iy, host_exports ? "?" : "m", fc);
  }
  if (!host_exports) mark(g[5], ix, iy, "c", fc);
  // "x" button
  if (w && (w->flags & 0x40000)) mark(g[6], ix, iy, "z", 3);
  else if (w && (w->flags & 0x20000)) {
    float x = (ix + g[6].x + g[6].w / 2) * gfZelXScale - vok_strwidth(".") / 2.0f + 0.5f;
    float y = (iy + g[6].y) * gfZelYScale + 0.5f;
    vok_color(-22);
    vok_cmov2(std::trunc(x), std::trunc(y + 1) + 0.25f * gfVokCurrentFontDy);
    vok_charstr(".");
  } else if (active_box) mark(g[6], ix, iy, "a", -22);
  else mark(g[6], ix, iy, "x", r->appl_window ? -22 : fc);
}

void prototype_marks(IconRecord* r, unitptr icon, float ix, float iy, float s, int fc) {
  if (!r->def || !r->def->rt) return;
  // The prototype's flags are read as the first unsigned of the structure behind rt, so that word
  // has to stay in front.
  unsigned flags = *static_cast<unsigned*>(r->def->rt);
  const IconGeometryEntry* g = gpsIconDef;
  bool star = false;
  if (flags & 16) {
    mark(g[3], ix, iy, "*", fc, 0, s);
    star = true;
  } else if (flags & 64) mark(g[3], ix, iy, "o", -22, 0, s);
  else if (flags & 128) mark(g[3], ix, iy, "-", (flags & 0x100) ? 0 : -22, 0, s);
  // The star and the caret share row 3, so the caret gives way to the star.
  if (!star && ZelIconIsByReference(icon)) mark(g[3], ix, iy, "^", -22, 0, s);
  // A squeezed icon has no box for row 4, so its dot is left out as well.
  if ((flags & 0x10000) && s == 0) mark(g[4], ix, iy, ".", fc, 0, s);
  if (flags & 1) mark(g[5], ix, iy, "?", fc, 0, s);
  if (flags & 2) mark(g[6], ix, iy, "e", fc, 0, s);
}

}  // namespace

// Draws n slots downwards from the geometry of fields[0] alone; the others follow at a fixed
// pitch, so the array must be in slot order and evenly spaced.
void ZelDrawFields1(unitptr icon, vok_field** fields, int n, float ox, float oy, float scx, float scy) {
  if (n <= 0 || !fields) return;
  float x1, y1, x2, y2, pitch;
  if (!getFieldGeom(icon, fields[0], &x1, &y1, &x2, &y2, &pitch)) return;
  x1 = (x1 - ox) * scx;
  x2 = (x2 - ox) * scx;
  y1 = (y1 - oy) * scy;
  y2 = (y2 - oy) * scy;
  // A bar is at most 0.8 of the pitch high, but may be 2 units, and stays centred in its slot:
  // with pitch 5 and a slot from 10 to 20, the bar runs from 13 to 17.
  float m = std::max(0.8f * pitch, 2.0f);
  if (y2 - y1 > m) {
    float a = (y1 + y2 - m) / 2, b = (y1 + y2 + m) / 2;
    y1 = a;
    y2 = b;
  }
  bool open_circuit = icon == gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  for (int k = 0; k < n; ++k) {
    int c = getFieldColor(fields[k]);
    // A value above 10000 carries the colour in the remainder and asks for the three-colour
    // variant: 10005 gives colour 5. Plain colour 7 gets that variant too.
    int colour = c > 10000 ? c - 10000 : c;
    if (fields[k]->flag & 2) {
      vok_color(colour);
      vok_arrowfi(0, static_cast<int>(x1 * gfZelXScale), static_cast<int>((y1 - 1) * gfZelYScale),
                  static_cast<int>(x2 * gfZelXScale), static_cast<int>((y2 + 1) * gfZelYScale));
      ps_color(colour);
      ps_arrowfi(0, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
      // The step down is repeated here because the continue skips the one at the end of the loop;
      // without it the next field would land on this arrow.
      y1 -= pitch;
      y2 -= pitch;
      continue;
    }
    if (ZelPSActive()) {
      ps_color(colour);
      ps_rectfi(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
    }
    // Slots of the container open in the Circuit window are drawn as tiles, those of other units
    // as flat bars.
    if (!open_circuit) {
      if (c > 10000 || c == 7) ZelRectf3(colour, -5, 1, x1, y1, x2, y2);
      else {
        vok_color(colour);
        ZelRectf(x1, y1, x2, y2);
      }
    } else {
      if (c > 10000 || c == 7) ZelTile3(colour, -5, 2, x1, y1, x2, y2);
      else ZelDrawTile(c, 16, 17, x1, y1, x2, y2);
    }
    y1 -= pitch;
    y2 -= pitch;
  }
}

void ZelDrawFields(unitptr icon, float ox, float oy, float scx, float scy) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w) return;
  ZelDrawFields1(icon, w->inp, w->ninp, ox, oy, scx, scy);
  ZelDrawFields1(icon, w->out, w->nout, ox, oy, scx, scy);
}

// Icons draw only while their window is being drawn.
void ZelDrawIcon(unitptr icon) {
  IconWindow* win = gpsCurrentIconWdw;
  IconRecord* r = ZelIconRecord(icon);
  if (!win || !r || win->id < 0 || !win->visible) return;
  if (!(icon->host && isIconUnit(icon->host) && ZelIconExportsMethods(icon->host))) ZelDrawScope(giScopeColor, icon);
  ps_text("newpath\n");
  // A container shown in one of these windows is the surroundings, not an icon in it, so only its
  // field slots are drawn.
  for (int k : {ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE, ZEL_WDW_MODULES})
    if (gasIconWdw[k].shown == icon) {
      ZelDrawFields(icon, 0, 0, 1, 1);
      ps_text("S\n");
      return;
    }
  float ix, iy;
  ZelGetIconPos(icon, &ix, &iy);
  bool highlighted = r->flags & ZEL_ICON_HIGHLIGHTED;
  // guSelectedIcon changes the background tile only; the button colour fc follows the flags.
  bool selected = (r->flags & ZEL_ICON_SELECTED) || icon == guSelectedIcon;
  int fc = (highlighted || (r->flags & ZEL_ICON_SELECTED)) ? 17 : 13;
  // Nonzero only for children of the folder shown in the Modules window. With giZelSqueezeDy 1 and
  // a font height of 14, s is 14 and the icon is 66 high instead of 80.
  float s = (icon->host && icon->host == gasIconWdw[ZEL_WDW_MODULES].shown)
                ? static_cast<float>(giZelSqueezeDy) * gfVokCurrentFontDy
                : 0;
  const IconGeometryEntry* g = gpsIconDef;
  if (r->flags & ZEL_ICON_SKIP) {
    ZelDrawFrame(1, 0, ix, iy, ix + g[0].w, iy + 80 - s);
    return;
  }
  bool member = in_thread_box(r->wrapped);
  for (int n = 0; n < 12; ++n) {
    const IconGeometryEntry& row = g[n];
    vok_color(0);
    if (row.kind < 0) continue;
    float x = std::trunc(ix + row.x), y = std::trunc(iy + row.y);
    // Row 0 is the background and must come first, since the later rows are painted over it.
    // Highlighting overrides the thread box colours.
    if (n == 0) {
      int c = highlighted ? 18 : (member ? vok_colorname_to_id("khaki") : 12);
      if (selected) c = highlighted ? 19 : (member ? vok_colorname_to_id("brown2") : 15);
      ZelDrawTile(c, 16, 17, x, y, x + row.w, y + row.h - s);
      ps_drawtile(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + row.w),
                  static_cast<int>(y + row.h - s), c, 16, 17);
      continue;
    }
    if (n == 8) {
      if (r->operator_flag) ZelDrawFrame(1, 1, x, y, x + row.w, y + row.h);
      continue;
    }
    if (n == 9) {
      if (r->operand_mark) ZelDrawDashedFrame(1, x, y, x + row.w, y + row.h);
      continue;
    }
    // These rows are given up in a squeezed icon to make up for the height it loses.
    if (s != 0 && (n == 7 || n == 10 || n == 11 || n == 4)) continue;
    if (n == 7) ZelShowVarUsage(static_cast<int>(r->var_use), x, y, x + row.w, y + row.h);
    ZelDrawBox(fc, fc, x, y - s, x + row.w, y + row.h - s);
    vok_color(0);
  }
  ZelDrawBox(16, 17, ix, iy, ix + g[0].w, iy + 80 - s);
  if (win->index == ZEL_WDW_CIRCUIT) circuit_marks(icon, r, ix, iy, fc);
  else if (win->index == ZEL_WDW_MODULES) prototype_marks(r, icon, ix, iy, s, fc);
  ZelDrawFields(icon, 0, 0, 1, 1);
  unitptr w = r->wrapped;
  if (!r->def && !w) {
    ps_text("S\n");
    return;
  }
  int tc = (w && ZelIsContainerOrThreadBox(w)) ? gZelCanvasHooks.container_label_colour() : 0;
  vok_color(tc);
  // A squeezed icon passes -1 in place of its id.
  ZelDrawTitle(r->label, fc, s != 0 ? -1 : r->unique_id, icon, std::trunc(ix + g[14].x),
               std::trunc(iy + g[14].y - s) + 2);
  ps_text("S\n");
}

// Draws a frame whose sides stop at the icons of the container. For a bottom side at y 0 from x 0
// to 100 and an icon at (60, -40), the side crosses the icon's height, 60 lies inside it, and only
// 0 to 60 is drawn.
void ZelDrawNonintersectingFrame(int colour, int dashed, unitptr container, float x1, float y1, float x2,
                                 float y2) {
  // Each side keeps one visible interval [lo, hi].
  struct Side {
    bool vertical;
    float at, lo, hi;
  } sides[4] = {{true, x1, y1, y2}, {true, x2, y1, y2}, {false, y1, x1, x2}, {false, y2, x1, x2}};
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelIconPos(s, &ix, &iy);
    for (Side& d : sides) {
      float lo_edge = d.vertical ? ix : iy, hi_edge = lo_edge + 80;  // the extent the side crosses
      // The comparison is strict, so a side that runs exactly along an icon's edge is not cut by
      // it.
      if (!(d.at > lo_edge && d.at < hi_edge)) continue;
      float near_edge = d.vertical ? iy : ix, far_edge = near_edge + 80;
      // With a single interval per side, an icon in the middle of a side also removes the part
      // beyond it.
      if (near_edge > d.lo && near_edge < d.hi) d.hi = near_edge;
      else if (far_edge > d.lo && far_edge < d.hi) d.lo = far_edge;
    }
  }
  vok_color(colour);
  if (dashed) vok_dashed(1);
  ps_color(colour);
  if (dashed) ps_dashed(1);
  for (const Side& d : sides) {
    // Trimming cannot empty a side, because both cuts lie strictly inside the interval; this drops
    // sides that had no extent to begin with.
    if (!(d.lo < d.hi)) continue;
    float ax = d.vertical ? d.at : d.lo, ay = d.vertical ? d.lo : d.at;
    float bx = d.vertical ? d.at : d.hi, by = d.vertical ? d.hi : d.at;
    vok_move2i(static_cast<int>(ax * gfZelXScale), static_cast<int>(ay * gfZelYScale));
    vok_draw2i(static_cast<int>(bx * gfZelXScale), static_cast<int>(by * gfZelYScale));
    ps_move2i(static_cast<int>(ax), static_cast<int>(ay));
    ps_draw2i(static_cast<int>(bx), static_cast<int>(by));
  }
  if (dashed) {
    vok_dashed(0);
    ps_dashed(0);
  }
}

// Clears and repaints the surroundings of a move; moved may be null for a plain repaint. The area
// is ordered x_min, x_max, y_min, y_max and bounds icon origins, not their far edges.
void ZelRedrawAfterIconMove(unitptr moved, float old_x, float old_y, const int area[4], IconWindow* w) {
  if (!w || !w->visible || w->id < 0 || !area) return;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  gpsCurrentIconWdw = w;
  vok_winset(w->id);
  bool circuit = w->index == ZEL_WDW_CIRCUIT;
  unitptr displayed = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  bool locked = ZelCircuitIsNotModifyable();
  int b = locked ? 14 : 13;
  if (moved && displayed && moved->host == displayed) {
    markOperatorsAndOperands(displayed);
    // The brackets are erased where they were drawn, with the icon at its old place.
    float nx, ny;
    ZelIconPos(moved, &nx, &ny);
    ZelSetIconPos(moved, old_x, old_y);
    ZelDrawAllScopes(b, displayed);
    // The new place must be back before the repainting below, which reads positions again.
    ZelSetIconPos(moved, nx, ny);
  }
  vok_color(b);
  // The upper margin is 100 because an origin at the limit still has 80 units of icon beyond it,
  // plus the 20 of the lower margin: x from 200 to 300 clears 180 to 400.
  float fx1 = static_cast<float>(area[0] - 20), fy1 = static_cast<float>(area[2] - 20);
  float fx2 = static_cast<float>(area[1] + 100), fy2 = static_cast<float>(area[3] + 100);
  if (locked) ZelGridf(fx1, fy1, fx2, fy2);
  else ZelRectf(fx1, fy1, fx2, fy2);
  if (circuit && displayed) exec_icon_unit(displayed);
  const IconGeometryEntry* g = gpsIconDef;
  unitptr notes = nullptr;
  for (unitptr s = w->shown ? w->shown->first : nullptr; s; s = s->next) {
    // The moved icon is held back and drawn after its siblings, so that it ends up on top.
    if (s == moved) continue;
    if (ZelIsAnnotationUnit(s)) {
      notes = s;
      continue;
    }
    if (!isIconUnit(s)) {
      if (s->exec) s->exec(s);  // wires draw themselves
      continue;
    }
    float ix, iy;
    ZelIconPos(s, &ix, &iy);
    int tx = static_cast<int>(ix), ty = static_cast<int>(iy);
    // Icons that cannot reach the cleared rectangle are skipped: with area[0] at 200, an origin of
    // 100 ends at 180, just where the clearing began.
    if (tx < area[0] - 100 || tx > area[1] + 100 || ty < area[2] - 100 || ty > area[3] + 100) continue;
    exec_icon_unit(s);
    IconRecord* r = ZelIconRecord(s);
    if (!r || giNoMarkings || s->host != displayed) continue;
    float x = std::trunc(ix), y = std::trunc(iy);
    if (r->operator_flag)
      ZelDrawNonintersectingFrame(1, 0, displayed, x + g[8].x, y + g[8].y, x + g[8].x + g[8].w, y + g[8].y + g[8].h);
    // An icon without the operand mark gets the same frame in colour 13, the background of a
    // modifiable circuit, which wipes out a dashed frame left from before.
    if (r->operand_mark)
      ZelDrawNonintersectingFrame(1, 1, displayed, x + g[9].x, y + g[9].y, x + g[9].x + g[9].w, y + g[9].y + g[9].h);
    else
      ZelDrawNonintersectingFrame(13, 0, displayed, x + g[9].x, y + g[9].y, x + g[9].x + g[9].w, y + g[9].y + g[9].h);
  }
  if (moved && !is_not_unit(moved)) exec_icon_unit(moved);
  if (notes) exec_unit(notes);
  if (circuit) ZelDrawAllScopes(giScopeColor, displayed);
  gpsCurrentIconWdw = prev;
  if (prev_id != VOK_NO_WINDOW) vok_winset(prev_id);
}

// Takes both minimums first, whereas the area array wants the x pair and then the y pair, hence
// the reordering.
void ZelRedrawArea(int x_min, int y_min, int x_max, int y_max) {
  int area[4] = {x_min, x_max, y_min, y_max};
  giNoMarkings = 1;
  ZelRedrawAfterIconMove(nullptr, 0, 0, area, &gasIconWdw[ZEL_WDW_CIRCUIT]);
  giNoMarkings = 0;
}

// Outlines the other selected icons of the same host while one is dragged to (x, y), keeping their
// distance to it. The dragged icon itself gets no outline here.
void draw_icon_group_shifted(float x, float y, float w, float h, int a, int b, unitptr dragged) {
  if (!dragged || !dragged->host) return;
  float dx0, dy0;
  ZelIconPos(dragged, &dx0, &dy0);
  float dx = std::trunc(x - dx0), dy = std::trunc(y - dy0);
  for (unitptr s = dragged->host->first; s; s = s->next) {
    if (s == dragged || !isIconUnit(s) || !isSelected(s)) continue;
    float ix, iy;
    ZelGetIconPos(s, &ix, &iy);
    // Rounding is done in scaled units so that the frame falls on a whole pixel: at scale 0.75,
    // position 101 becomes 75.75, then 76, and returns as about 101.33.
    float px = static_cast<float>(std::rint((ix + dx) * gfZelXScale) / gfZelXScale);
    float py = static_cast<float>(std::rint((iy + dy) * gfZelYScale) / gfZelYScale);
    ZelDrawFrame(a, b, px, py, px + w, py + h);
  }
}
