// The Wire window: the selected wire's source pins on the left, its
// destination pins on the right, a line for each connection it carries.
// The box shown there stands in for both columns: its input field i is
// source pin i, its output field j destination pin j; while a wire is
// shown its field counts are the column sizes, so that the field geometry
// spaces one pin per field over the window's height.
#include "canvas/wire_window.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

#include "canvas/draw.h"
#include "canvas/events.h"
#include "canvas/hot_zones.h"
#include "canvas/titles.h"
#include "canvas/windows.h"
#include "model/text_buffer.h"
#include "model/install.h"
#include "model/icons.h"
#include "model/wires.h"

// Draws the selected wire's pins and connections, and lets the mouse remove or add them. Showing
// and editing both start in prepare(), which sizes the box's field counts to the columns;
// geometry_of() then derives positions from them. ZelShowWire puts the counts back to 1
// afterwards, while ZelInitWireBox leaves them set, because ZelEditWireEvent measures the box
// again on each event. g_pick carries a drag from press to release. giEditedWire is the
// destination pin of the line drawn in colour 3, or -1 for none.
int giEditedWire = -1;

namespace {

// Size of the colour arrays; colours_of() and ZelDrawPins cut their counts to it.
constexpr int kMaxColumnColours = 251;

// What the window shows of the selected wire.
struct Shown {
  vok_field* src = nullptr;
  vok_field* dst = nullptr;
  // At least 1, since geometry_of() needs a field on each side, while the drawn counts may be 0
  // for a missing field.
  int left = 1, right = 1;      // column sizes (box field counts)
  int drawn_left = 0, drawn_right = 0;
};

// The pick of the connect action: the box field pressed on, the rubber band.
struct Pick {
  // Null means that no drag is in progress; the motion and release handling test it.
  vok_field* field = nullptr;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
} g_pick;

Shown columns_of(unitptr wire) {
  Shown s;
  WireRecord* r = ZelWireRecord(wire);
  if (r) getFieldsFromWireVarptr(&s.src, &s.dst, r);
  int sp = s.src ? s.src->npins : 0, dp = s.dst ? s.dst->npins : 0;
  s.drawn_left = sp;
  s.drawn_right = dp;
  // A one-pin destination that is_legal_sv accepts for the whole source field shrinks both columns
  // to one pin. This comes first, so the next case is reached only when it fails: there 8 source
  // pins against an accepting destination give 8 on the left and 1 on the right.
  if (dp == 1 && sp > 0 && is_legal_sv(s.src, s.dst->pins[0])) {
    s.left = s.right = 1;
    s.drawn_left = s.drawn_right = 1;
  } else if (sp > 0 && dp > 0 && is_legal_sv(s.dst, s.src->pins[0])) {
    s.right = 1;
    s.drawn_right = 1;
    s.left = std::max(sp, 1);
  } else {
    s.left = std::max(sp, 1);
    s.right = std::max(dp, 1);
  }
  return s;
}

void set_counts(unitptr box, int left, int right) {
  if (unitptr u = ZelWrappedUnit(box)) {
    u->ninp = left;
    u->nout = right;
  }
}

// The geometry of both columns from the box's first input and output field
// (the Wire window current).
struct Geometry {
  float lx = 0, ly0 = 0, lw = 0, lp = 0, rx = 0, ry0 = 0, rw = 0, rp = 0;
};

// Positions come from field 0 of each side; pin k lies k pitches below it. Columns are drawn 1
// inside the field edges, so a field from 10 to 30 gives x 11 and width 18. On false the result
// may be half filled and mustn't be used.
bool geometry_of(unitptr box, Geometry* g) {
  unitptr u = ZelWrappedUnit(box);
  if (!u || u->ninp <= 0 || u->nout <= 0) return false;
  float x0, y0, x1, y1, p;
  if (!getFieldGeom(box, u->inp[0], &x0, &y0, &x1, &y1, &p)) return false;
  g->lx = x0 + 1;
  g->lw = x1 - 1 - g->lx;
  g->ly0 = (y0 + y1) / 2;
  g->lp = p;
  if (!getFieldGeom(box, u->out[0], &x0, &y0, &x1, &y1, &p)) return false;
  g->rx = x0 + 1;
  g->rw = x1 - 1 - g->rx;
  g->ry0 = (y0 + y1) / 2;
  g->rp = p;
  return true;
}

// Makes the window current for drawing only if it is visible and has a valid id; the pointer is
// put back in either case.
void restore(IconWindow* remembered) {
  gpsCurrentIconWdw = remembered;
  if (remembered && remembered->visible && remembered->id >= 0) vok_winset(remembered->id);
}

// Steps common to showing and preparing: 0 when nothing more is to be
// done (no wire, or the notice shown; the remembered window current again),
// else 1 with the box's counts set and the Wire window current.
int prepare(unitptr box, IconWindow* remembered, Shown* s) {
  IconWindow& w = gasIconWdw[ZEL_WDW_WIRE];
  // Without a selected wire the window is only cleared. gpsCurrentIconWdw hasn't been changed yet,
  // so only the drawing window needs restoring.
  if (!guSelectedWire) {
    vok_winset(w.id);
    vok_color(13);
    vok_clear();
    if (remembered && remembered->visible && remembered->id >= 0) vok_winset(remembered->id);
    return 0;
  }
  // Each new showing drops the highlighted line.
  giEditedWire = -1;
  *s = columns_of(guSelectedWire);
  gpsCurrentIconWdw = &w;
  vok_winset(w.id);
  // Too many pins to draw: a notice appears instead, and the counts go back to 1 so that the box
  // isn't left with a column size.
  if (s->left >= 250 || s->right >= 250) {
    std::string text =
        zel::Format("No editing|too many|(%d)|pins to|display", std::max(s->drawn_left, s->drawn_right));
    vok_color(w.color);
    vok_clear();
    ZelDrawTitle(text.c_str(), 0, 0, nullptr, static_cast<float>(static_cast<int>(w.w / 2)),
                 static_cast<float>(static_cast<int>(w.h / 2) + 20));
    vok_color(w.color);
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    restore(remembered);
    set_counts(box, 1, 1);
    return 0;
  }
  set_counts(box, s->left, s->right);
  return 1;
}

struct Colours {
  // Only the first nl and nr entries are filled; the rest are uninitialized.
  int left[kMaxColumnColours], right[kMaxColumnColours];
  int nl = 0, nr = 0;
};

void colours_of(const Shown& s, int drawn_left, int drawn_right, Colours* c) {
  c->nl = std::min(drawn_left, kMaxColumnColours);
  c->nr = std::min(drawn_right, kMaxColumnColours);
  for (int k = 0; k < c->nl; ++k)
    c->left[k] = s.src && k < s.src->npins ? ZelPinColor(s.src->pins[k]) : 0;
  for (int k = 0; k < c->nr; ++k)
    c->right[k] = s.dst && k < s.dst->npins ? ZelPinColor(s.dst->pins[k]) : 0;
}

void draw_all(const Colours& c, const Geometry& g) {
  IconWindow& w = gasIconWdw[ZEL_WDW_WIRE];
  // Clearing first is what removes the lines of deleted connections and a leftover rubber band,
  // since ZelDrawWires skips pins that have no source.
  vok_color(w.color);
  vok_clear();
  ZelDrawPins(c.nl, c.left, c.nr, c.right, g.lx, g.ly0, g.lw, g.lp, g.rx, g.ry0, g.rw, g.rp);
  ZelDrawWires(guSelectedWire, w.color, g.lx, g.ly0, g.lw, g.lp, g.rx, g.ry0, g.rw, g.rp);
}

void draw_pin_column(int n, const int* colours, float x, float y0, float width, float pitch) {
  // Pins fill 0.8 of the pitch up to a height of 40: a pitch of 20 gives 16, a pitch of 60 gives
  // 40.
  float half = std::min(0.8f * pitch, 40.0f) / 2;
  for (int k = 0; k < n; ++k) {
    int c = colours[k];
    float yc = y0 - k * pitch;
    float ya = yc - half, yb = yc + half;
    // Colours above 10000 carry an offset that is taken off before the three-colour calls. Columns
    // of more than 25 pins use plain rectangles instead of tiles.
    if (c <= 10000) {
      if (n > 25) {
        vok_color(c);
        ZelRectf(x, ya, x + width, yb);
      } else {
        ZelDrawTile(c, 16, 17, x, ya, x + width, yb);
      }
    } else if (n > 25) {
      ZelRectf3(c - 10000, -5, 2, x, ya, x + width, yb);
    } else {
      ZelTile3(c - 10000, -5, 2, x, ya, x + width, yb);
    }
  }
}

}  // namespace

int ZelDrawPins(int nl, const int* lcol, int nr, const int* rcol, float lx, float ly0, float lw, float lp, float rx,
                float ry0, float rw, float rp) {
  draw_pin_column(std::min(nl, kMaxColumnColours), lcol, lx, ly0, lw, lp);
  draw_pin_column(std::min(nr, kMaxColumnColours), rcol, rx, ry0, rw, rp);
  return 0;
}

int ZelDrawWires(unitptr wire, int background, float lx, float ly0, float lw, float lp, float rx, float ry0,
                 float rw, float rp) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r || !r->psWireDef) return 0;
  WireConnectionTable* t = r->psWireDef;
  float m = std::min(0.3f * rp, 5.0f);
  // The table is indexed by destination pin: SrcOf gives the source pin, negative when
  // unconnected, and WireThatFeeds the wire that carries it.
  for (int k = 0; k < ZelWireTableSize(t); ++k) {
    int s = t->SrcOf[k];
    if (s < 0) continue;
    float yk = ry0 - k * rp;
    // A pin fed by another wire gets its mark in the background colour and no line; one fed by
    // this wire gets colour 0.
    int mark = background;
    if (t->WireThatFeeds[k] == wire) {
      ZelDrawLine(k == giEditedWire ? 3 : 0, lx + lw, ly0 - s * lp, rx, yk);
      mark = 0;
    }
    vok_color(mark);
    ZelRectf(rx + 0.25f * rw, yk - m, rx + 0.75f * rw, yk + m);
  }
  return 0;
}

// The column sizes stay in the box only while drawing; window and counts are put back even if the
// geometry can't be had.
int ZelShowWire() {
  IconWindow& w = gasIconWdw[ZEL_WDW_WIRE];
  if (!w.visible || w.id < 0) return 0;
  IconWindow* remembered = gpsCurrentIconWdw;
  unitptr box = w.shown;
  Shown s;
  if (!prepare(box, remembered, &s)) return 0;
  Colours c;
  colours_of(s, s.drawn_left, s.drawn_right, &c);
  Geometry g;
  if (geometry_of(box, &g)) draw_all(c, g);
  restore(remembered);
  set_counts(box, 1, 1);
  return 0;
}

// Unlike ZelShowWire, this leaves the counts at the column sizes and the Wire window current when
// preparation succeeds.
void ZelInitWireBox(unitptr box) {
  IconWindow& w = gasIconWdw[ZEL_WDW_WIRE];
  if (!w.visible || w.id < 0 || !box) return;
  Shown s;
  prepare(box, gpsCurrentIconWdw, &s);
}

int adapt_wire_box(unitptr box) {
  EditorEvent* ev = ZelGetCurrentEvent();
  if (ev && ev->code == ZEL_EV_PROBE && ev->wdw == &gasIconWdw[ZEL_WDW_WIRE]) {
    // Preparing comes before registering because the action reads its geometry from the counts set
    // here.
    ZelInitWireBox(box);
    ZelRegisterAction(ZelEditWireEvent, box);
  }
  return 0;
}

int ZelEditWireEvent(EditorEvent* ev, void* data) {
  auto box = static_cast<unitptr>(data);
  if (!ev || ZelCircuitIsNotModifyable() || !guSelectedWire) return 0;
  unitptr u = ZelWrappedUnit(box);
  WireRecord* r = ZelWireRecord(guSelectedWire);
  if (!u || !r || !r->psWireDef) return 0;
  IconWindow& w = gasIconWdw[ZEL_WDW_WIRE];
  Shown s = columns_of(guSelectedWire);
  Geometry g;
  if (!geometry_of(box, &g)) return 0;
  Colours c;
  // The counts may have been put back to 1 since the preparation, so no more pins are coloured
  // than the box has fields.
  colours_of(s, std::min(u->ninp, s.drawn_left), std::min(u->nout, s.drawn_right), &c);
  WireConnectionTable* t = r->psWireDef;
  int32_t px = ev->x, py = ev->y;
  switch (ev->xevent.type) {
    case ButtonPress: {
      if (ev->button != 1) return 0;
      int hit = -1;
      // Width of the gap between the columns. A zero gap ends the search before the division
      // below.
      float span = std::trunc(g.rx) - std::trunc(g.lx) - g.lw;
      for (int k = 0; k < ZelWireTableSize(t) && span != 0; ++k) {
        if (t->SrcOf[k] < 0 || t->WireThatFeeds[k] != guSelectedWire) continue;
        float ys = std::trunc(g.ly0) - t->SrcOf[k] * g.lp, yk = std::trunc(g.ry0) - k * g.rp;
        // Height of the line at the pointer's x. Between 100 and 200, halfway across the gap, it
        // is 150, and a press from 146 to 154 hits.
        float h = ys + (yk - ys) * (px - std::trunc(g.lx) - g.lw) / span;
        int d = static_cast<int>(h - py);
        if (d >= -4 && d <= 4) {
          hit = k;
          break;
        }
      }
      if (hit != giEditedWire) {
        giEditedWire = hit;
        ZelDrawWires(guSelectedWire, w.color, g.lx, g.ly0, g.lw, g.lp, g.rx, g.ry0, g.rw, g.rp);
      }
      if (hit >= 0) {
        // The source pin is read before its entry is cleared, because unjoin_pq still needs it.
        int sp = t->SrcOf[hit];
        t->SrcOf[hit] = -1;
        t->WireThatFeeds[hit] = nullptr;
        if (s.dst && s.src && hit < s.dst->npins && sp >= 0 && sp < s.src->npins)
          unjoin_pq(s.dst->pins[hit], s.src->pins[sp]);
        draw_all(c, g);
        return 1;
      }
      vok_field* f = nullptr;
      if (ZelSelectsBoxField(&f, box, px, py) && f) {
        g_pick.field = f;
        getFieldPos(box, f, &g_pick.x0, &g_pick.y0);
        // The band starts with zero length, so the first motion has a valid old line to draw over.
        g_pick.x1 = g_pick.x0;
        g_pick.y1 = g_pick.y0;
      }
      return 1;
    }
    case MotionNotify: {
      if (!g_pick.field || !ev->held[0]) return 0;
      if (gpsCurrentIconWdw != &w) {
        unsigned state = 0;
        zel_query_pointer(&w, &px, &py, &state);
      }
      // The previous band is drawn once more under vok_inverse before the new one, so x1 and y1
      // have to keep exactly the end last drawn.
      vok_inverse(1);
      ZelDrawLine(w.color, g_pick.x0, g_pick.y0, g_pick.x1, g_pick.y1);
      ZelDrawLine(w.color, g_pick.x0, g_pick.y0, static_cast<float>(px), static_cast<float>(py));
      vok_inverse(0);
      g_pick.x1 = static_cast<float>(px);
      g_pick.y1 = static_cast<float>(py);
      return 0;
    }
    case ButtonRelease: {
      vok_field* f2 = nullptr;
      if (ev->button == 1 && !g_pick.field) return 1;
      // Another button or a release away from the fields abandons the drag, and the full redraw
      // removes the band.
      if (ev->button != 1 || !ZelSelectsBoxField(&f2, box, px, py) || !f2) {
        g_pick.field = nullptr;
        ZelShowWire();
        return 0;
      }
      vok_field* f1 = g_pick.field;
      // Two fields in the same column can't be connected, so the drag just ends.
      if (f1->is_out == f2->is_out) {
        g_pick.field = nullptr;
        return 1;
      }
      // A drag may go either way: the output field gives the destination pin. From right field 2
      // to left field 5, sp is 5 and dp is 2.
      int sp = id_of_f(f1->is_out ? f2 : f1), dp = id_of_f(f1->is_out ? f1 : f2);
      if (!s.src || !s.dst || sp < 0 || dp < 0 || sp >= s.src->npins || dp >= s.dst->npins ||
          !compatible_pp(s.src->pins[sp], s.dst->pins[dp]))
        return 1;
      // The table is changed before redrawing so that the new line is included.
      AddConnectionFromTo(r, sp, dp, guSelectedWire);
      draw_all(c, g);
      g_pick.field = nullptr;
      return 1;
    }
    default:
      return 0;
  }
}
