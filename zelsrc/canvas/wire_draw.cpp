// Wire drawing, straightening after icon moves, and the mouse adjustment of
// a wire's shape.
#include "canvas/wire_draw.h"

#include <algorithm>
#include <cmath>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/icon_draw.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wire_routing.h"
#include "canvas/wire_window.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/wires.h"

namespace {

bool straightening = false;
// Shape last drawn as the band during a mouse drag. A shape describes five runs: level from the
// source to x - offset, vertical to height y, level to x + offset, vertical to the destination's
// height, and level to the destination. With offset 0 both verticals coincide, and with a negative
// offset the first one lies to the right of the second, so the wire folds back.
WireShape g_band = {0, 0, 0};
int g_adjusted = 0;

// The limits may come in either order and are themselves excluded, so a run of zero length
// contains no point.
bool between(float v, float a, float b) { return std::min(a, b) < v && v < std::max(a, b); }

unitptr shown_container() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

// Sums count(ix, iy) over the icons of the Circuit window's container.
template <typename F>
int sum_over_icons(F count) {
  int n = 0;
  unitptr c = shown_container();
  for (unitptr u = c ? c->first : nullptr; u; u = u->next) {
    if (!isIconUnit(u)) continue;
    float ix, iy;
    ZelIconPos(u, &ix, &iy);
    n += count(ix, iy);
  }
  return n;
}

// Icons under the middle run with their left or right edge between the verticals.
int middle_run_count(const WireShape& s) {
  // Icons are 80 units square. With x 200 and offset 50 the run spans 150 to 250, so an icon at
  // 100 counts because its right edge is at 180. Shapes with an offset of 0 or less count as 0,
  // which makes try_height accept any height for them.
  if (s.offset <= 0) return 0;
  float lo = s.x - s.offset, hi = s.x + s.offset;
  return sum_over_icons([&](float ix, float iy) {
    if (!(iy < s.y && s.y < iy + 80)) return 0;
    return (lo < ix && ix < hi) || (lo < ix + 80 && ix + 80 < hi) ? 1 : 0;
  });
}

// Tries height t for the middle run; the whole shape returns to e when more
// icons lie under it then. True when the height was kept.
bool try_height(WireShape* s, const WireShape& e, float t) {
  int c0 = middle_run_count(*s);
  s->y = t;
  int c1 = middle_run_count(*s);
  if (c1 > c0) {
    *s = e;
    return false;
  }
  return true;
}

int background() {
  IconWindow* w = gpsCurrentIconWdw;
  if (w && w->index == ZEL_WDW_CIRCUIT) return ZelCircuitIsNotModifyable() ? 14 : 13;
  return w ? w->color : 13;
}

// Drawing into the circuit window, the current editor window restored after.
struct InCircuit {
  // The member initialisers run before the constructor body, so these two hold the windows that
  // were current before the switch.
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  bool ok;
  InCircuit() {
    IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
    ok = w->visible && w->id >= 0;
    gpsCurrentIconWdw = w;
    if (ok && prev_id != w->id) vok_winset(w->id);
  }
  ~InCircuit() {
    gpsCurrentIconWdw = prev;
    if (ok && prev_id != VOK_NO_WINDOW && prev_id != vok_winget()) vok_winset(prev_id);
  }
};

// Repaints the Circuit window around the wire's two end points.
void redraw_area(float x1, float y1, float x2, float y2) {
  int area[4] = {static_cast<int>(std::min(x1, x2)), static_cast<int>(std::max(x1, x2)),
                 static_cast<int>(std::min(y1, y2)), static_cast<int>(std::max(y1, y2))};
  ZelRedrawAfterIconMove(nullptr, 0, 0, area, &gasIconWdw[ZEL_WDW_CIRCUIT]);
}

// Counts the wire's ends that move with the selection. An end on the container itself is left out,
// as it does not move with the icons inside. A result of 1 means that the wire gets stretched and
// needs a new shape.
int selected_ends(WireRecord* r, unitptr container) {
  int n = 0;
  for (unitptr end : {r->source, r->destination})
    if (end && end != container && isSelected(end)) ++n;
  return n;
}

}  // namespace

int ZelWireEnds(unitptr wire, float* x1, float* y1, float* x2, float* y2) {
  WireRecord* r = ZelWireRecord(wire);
  vok_field *src = nullptr, *dst = nullptr;
  getFieldsFromWireVarptr(&src, &dst, r);
  // When the result is 0 the coordinates may be unset or only partly set, so callers must test it
  // before using them.
  if (!src || !dst) return 0;
  return getFieldPos(r->source, src, x1, y1) && getFieldPos(r->destination, dst, x2, y2);
}

int draw_wire_unit(unitptr wire, int colour, int straighten) {
  WireRecord* r = ZelWireRecord(wire);
  float x1, y1, x2, y2;
  if (!r || !r->shape || !ZelWireEnds(wire, &x1, &y1, &x2, &y2)) return 0;
  // Erasing is requested here, so a changed shape is first painted over in its old form and then
  // drawn anew below.
  if (straighten) straightenWireShape(r->shape, 1, x1, y1, x2, y2);
  // A negative colour stands for the wire's normal look: 7 when selected, otherwise the colour in
  // its record.
  if (colour < 0) colour = wire == guSelectedWire ? 7 : r->colour;
  const float s[3] = {r->shape->x, r->shape->y, r->shape->offset};
  ZelDrawWireShape(s, colour, x1, y1, x2, y2);
  return 0;
}

void ZelRedrawWires() {
  unitptr c = shown_container();
  InCircuit in;
  for (unitptr u = c ? c->first : nullptr; u; u = u->next) {
    if (isWireUnit(u)) exec_wire_unit(u);
    else if (ZelIsAnnotationUnit(u)) exec_unit(u);
  }
}

void ZelUndrawMovedWires() {
  unitptr c = shown_container();
  InCircuit in;
  for (unitptr u = c ? c->first : nullptr; u; u = u->next) {
    WireRecord* r = ZelWireRecord(u);
    float x1, y1, x2, y2;
    // The end points come from the present icon positions, so this has to run before the icons
    // move; afterwards the painting would miss the old lines.
    if (!r || selected_ends(r, c) != 1 || !ZelWireEnds(u, &x1, &y1, &x2, &y2)) continue;
    const float s[3] = {r->shape->x, r->shape->y, r->shape->offset};
    ZelDrawWireShape(s, 13, x1, y1, x2, y2);
  }
}

int ZelStraightenMovedWires() {
  unitptr c = shown_container();
  for (unitptr u = c ? c->first : nullptr; u; u = u->next) {
    WireRecord* r = ZelWireRecord(u);
    float x1, y1, x2, y2;
    if (!r || selected_ends(r, c) != 1 || !ZelWireEnds(u, &x1, &y1, &x2, &y2)) continue;
    // No erasing here: the ends have already moved, and the old shape drawn between the new ends
    // would not cover what is on the screen.
    straightenWireShape(r->shape, 0, x1, y1, x2, y2);
  }
  return 0;
}

void move_wire(unitptr unit, int dx, int dy) {
  WireRecord* r = ZelWireRecord(unit);
  // A wire with both ends selected keeps its form and is shifted as a whole; its end points follow
  // from the icons. Wires with one selected end are left to ZelStraightenMovedWires.
  if (!r || !r->shape || !isSelected(r->source) || !isSelected(r->destination)) return;
  if (r->source->host != r->destination->host) return;
  r->shape->x += static_cast<float>(dx);
  r->shape->y += static_cast<float>(dy);
}

int icons_crossed_by_vseg_of(const WireShape* shape, float ya, float yb) {
  float y = shape->y;
  struct Seg {
    float x, lo, hi;
  } segs[2] = {{shape->x - shape->offset, std::min(y, ya), y}, {shape->x + shape->offset, y, std::max(y, yb)}};
  return sum_over_icons([&](float ix, float iy) {
    int n = 0;
    for (const Seg& s : segs) {
      // A vertical crosses an icon when it runs within the icon's width and passes its lower or
      // upper edge. One icon can count twice, once for each vertical.
      if (!(ix < s.x && s.x < ix + 80)) continue;
      if ((s.lo < iy && iy < s.hi) || (s.lo < iy + 80 && iy + 80 < s.hi)) ++n;
    }
    return n;
  });
}

void straightenWireShape(WireShape* shape, int erase, float x1, float y1, float x2, float y2) {
  // A call that arrives while another is still adjusting a shape changes nothing.
  if (straightening || !shape) return;
  straightening = true;
  WireShape& s = *shape;
  // The untouched shape serves twice: as the form to return to when a change would hit more icons,
  // and as the form to erase at the end.
  const WireShape e = s;
  float top = std::max(y1, y2), bottom = std::min(y1, y2);
  float p1 = std::fabs(s.y - y1), p2 = std::fabs(s.y - y2);
  // The largest offset that leaves a lead of 15 units at both ends: x1 100 and x2 230 give 50.
  // When the destination is less than 30 units to the right of the source, h is negative and the
  // wire has to fold back.
  float h = ((x2 - x1) - 30) / 2;
  bool moved = false;
  // The middle run lies above or below both ends. If it is less than 16 units past the nearer one,
  // it is pulled level with that end, or a folded wire becomes a single vertical at half height.
  // With y1 100, y2 200 and offset 30, a run at 210 goes to 200.
  if (s.y > top || s.y < bottom) {
    float end = s.y > top ? top : bottom;
    if (std::fabs(s.y - end) < 16) {
      if (s.offset < 0) {
        s.offset = 0;
        moved = try_height(&s, e, (y1 + y2) / 2);
      } else {
        moved = try_height(&s, e, end);
      }
    } else if (s.offset > 0 && s.offset < 16) {
      s.y = p2 < p1 ? y2 : y1;
    }
  }
  // Signed distances, taken after the step above: a negative product means that the run lies
  // strictly between the two ends, a positive one that it lies beyond both.
  float e1 = s.y - y1, e2 = s.y - y2;
  bool close_across = e1 * e2 <= 0 && std::min(std::fabs(e1), std::fabs(e2)) < 16 && s.offset < -16;
  bool narrow_beside = e1 * e2 > 0 && s.offset > 0 && s.offset < 16;
  if ((close_across || narrow_beside) && s.offset < h) {
    // Moving x against the growth of offset keeps one vertical in place. With x 200, offset 10 and
    // h 50, a run nearer to y1 gets x 160 and offset 50: the right vertical stays at 210 while the
    // left one goes from 190 to 110.
    if (std::fabs(e1) < std::fabs(e2)) s.x -= h - s.offset;
    else s.x += h - s.offset;
    s.offset = h;
    moved = true;
  }
  // Small steps are removed from a wire that runs forward: a narrow shape close to both ends
  // becomes a single vertical, otherwise the run is levelled with the end it almost meets, unless
  // more icons would then lie under it.
  if (e1 * e2 < 0 && x2 > x1 && s.offset > 0) {
    if (std::max(std::fabs(e1), std::fabs(e2)) < 16 && s.offset < 40) {
      s.offset = 0;
      moved = true;
    } else if (std::fabs(e1) < 16) {
      if (try_height(&s, e, y1)) moved = true;
    } else if (std::fabs(e2) < 16) {
      if (try_height(&s, e, y2)) moved = true;
    }
  }
  if (s.offset > -8 && s.offset < 8) {
    int c0 = icons_crossed_by_vseg_of(&s, y1, y2);
    s.offset = 0;
    int c1 = icons_crossed_by_vseg_of(&s, y1, y2);
    // Going back to e also drops the changes made by the earlier steps, not just the offset.
    if (c0 < c1) s = e;
    else moved = true;
  }
  if (s.offset == 0) s.y = (y1 + y2) / 2;
  straightening = false;
  bool reduced = false, clamped = false;
  // The offset must be cut before x is limited: only with an offset of at most h can both 15 unit
  // leads be kept, so the two limits on x below do not conflict.
  if (s.offset > h) {
    s.offset = h;
    reduced = true;
  }
  if (s.x > x2 - 15 - s.offset) {
    s.x = x2 - 15 - s.offset;
    clamped = true;
  }
  if (s.x < x1 + 15 + s.offset) {
    s.x = x1 + 15 + s.offset;
    clamped = true;
  }
  if (erase && (clamped || reduced || moved)) {
    const float old[3] = {e.x, e.y, e.offset};
    ZelDrawWireShape(old, 13, x1, y1, x2, y2);
  }
}

int adjustWireShape(WireShape* shape, int ipx, int ipy, int apply, float tol, float x1, float y1, float x2,
                    float y2) {
  WireShape& s = *shape;
  float px = static_cast<float>(ipx), py = static_cast<float>(ipy);
  float a = s.x - s.offset, b = s.x + s.offset;
  // The level runs at the ends follow the icons. They count as a hit when the mouse is only being
  // tested, but cannot be dragged.
  if (!apply) {
    if (y1 - tol < py && py < y1 + tol && between(px, x1, a)) return 1;
    if (y2 - tol < py && py < y2 + tol && between(px, b, x2)) return 1;
  }
  // Each distance is the one across the run plus how far the point lies beyond the run's ends, so
  // that near a corner the run that really passes the mouse wins.
  float d1 = std::fabs(a - px) + (between(py, y1, s.y) ? 0 : std::min(std::fabs(y1 - py), std::fabs(s.y - py)));
  float d2 = std::fabs(b - px) + (between(py, s.y, y2) ? 0 : std::min(std::fabs(y2 - py), std::fabs(s.y - py)));
  float dm = std::fabs(s.y - py) + (between(px, a, b) ? 0 : std::min(std::fabs(a - px), std::fabs(b - px)));
  if (d1 < tol && d1 <= std::min(dm, d2) && between(py, y1, s.y)) {
    if (apply) {
      // Half the way goes into offset and half into x, so only the left vertical moves. With x
      // 200, offset 50 and the mouse at 170, d is 10: x 210 and offset 40 put the left vertical at
      // 170 and leave the right one at 250.
      float d = (px - a) / 2;
      s.offset -= d;
      s.x += d;
    }
    return 1;
  }
  if (d2 < tol && d2 <= std::min(dm, d1) && between(py, s.y, y2)) {
    if (apply) {
      float d = (px - b) / 2;
      s.offset += d;
      s.x += d;
    }
    return 1;
  }
  if (dm < tol && dm <= std::min(d1, d2)) {
    if (!between(px, a, b)) return 0;
    if (apply) s.y = py;
    return 1;
  }
  return 0;
}

int adapt_wire_unit(unitptr wire) {
  EditorEvent* ev = ZelGetCurrentEvent();
  WireRecord* r = ZelWireRecord(wire);
  if (!ev || !r) return 0;
  if (ev->code == ZEL_EV_FOCUS_GAINED) {
    guHighlightedWire = wire;
    // draw_wire_unit chooses the selection colour by guSelectedWire, so the wire takes that place
    // for the duration of one drawing and the real selection is put back.
    unitptr prev = guSelectedWire;
    guSelectedWire = wire;
    exec_wire_unit(wire);
    guSelectedWire = prev;
    return 0;
  }
  if (ev->code == ZEL_EV_FOCUS_LOST) {
    // Another wire may have become the highlighted one already, and its mark must survive.
    if (guHighlightedWire == wire) guHighlightedWire = nullptr;
    exec_wire_unit(wire);
    return 0;
  }
  if (!gpsCurrentIconWdw || gpsCurrentIconWdw->index != ZEL_WDW_CIRCUIT) return 0;
  float x1, y1, x2, y2;
  if (!ZelWireEnds(wire, &x1, &y1, &x2, &y2)) return 0;
  // The test passes apply 0 and leaves the shape alone; a hit within 5 units hands the mouse to
  // AdjustWireAction, unless the circuit is locked.
  if (adjustWireShape(r->shape, ev->x, ev->y, 0, 5, x1, y1, x2, y2) && !ZelCircuitIsNotModifyable())
    ZelRegisterAction(AdjustWireAction, wire);
  return 0;
}

int AdjustWireAction(EditorEvent* ev, void* data) {
  auto wire = static_cast<unitptr>(data);
  WireRecord* r = ZelWireRecord(wire);
  float x1, y1, x2, y2;
  if (!r || !ZelWireEnds(wire, &x1, &y1, &x2, &y2)) return 0;
  const int type = ev->xevent.type;
  if (type == ButtonPress) {
    if (ev->key == 0x64) {
      // The wire is painted over while its record still exists; the end points read above remain
      // usable for the repaint after its removal.
      draw_wire_unit(wire, 13, 0);
      remove_unit(wire);
      redraw_area(x1, y1, x2, y2);
    } else if (ev->key == 0x6f) {
      draw_wire_unit(wire, 13, 0);
      improve_wire_shape(r->source, static_cast<int>(x1), static_cast<int>(y1), r->destination,
                         static_cast<int>(x2), static_cast<int>(y2), r->shape);
      const float s[3] = {r->shape->x, r->shape->y, r->shape->offset};
      ZelDrawWireShape(s, background(), x1, y1, x2, y2);
      redraw_area(x1, y1, x2, y2);
    } else {
      g_band = *r->shape;
      const float s[3] = {g_band.x, g_band.y, g_band.offset};
      ZelDrawWireShape(s, 7, x1, y1, x2, y2);
      ZelDrawWireShape(s, background(), x1, y1, x2, y2);
      redraw_area(x1, y1, x2, y2);
    }
    g_adjusted = 0;
  } else if (type == MotionNotify) {
    if (!ev->held[0]) return 0;
    // The tolerance is 50 here against 5 for the first hit, so that the run is not lost when the
    // mouse gets ahead of it between two motion events.
    if (adjustWireShape(r->shape, ev->x, ev->y, ev->held[0], 50, x1, y1, x2, y2) == 1) {
      const float band[3] = {g_band.x, g_band.y, g_band.offset};
      const float now[3] = {r->shape->x, r->shape->y, r->shape->offset};
      vok_inverse(1);
      // The previous band is drawn over itself to take it off, then the new one is put on. g_band
      // must match the screen afterwards, or the next motion would leave lines behind.
      ZelDrawWireShape(band, background(), x1, y1, x2, y2);
      ZelDrawWireShape(now, background(), x1, y1, x2, y2);
      vok_inverse(0);
      g_band = *r->shape;
      g_adjusted = 1;
    }
  } else if (type == ButtonRelease) {
    // Every release passes through here, so a drag changes the selection just as a plain click
    // does.
    if (wire == guSelectedWire) {
      guSelectedWire = nullptr;
    } else if (guSelectedWire && guSelectedWire->host == wire->host) {
      RmSelectedWireIfVoid();
      // RmSelectedWireIfVoid may have removed the wire and cleared guSelectedWire, hence the
      // second test. The old wire is drawn after the switch so that it no longer gets the
      // selection colour.
      if (guSelectedWire) {
        unitptr prev = guSelectedWire;
        guSelectedWire = wire;
        exec_unit(prev);
      }
    } else {
      guSelectedWire = wire;
    }
    exec_unit(wire);
    ZelShowWire();
    if (g_adjusted) {
      const float s[3] = {r->shape->x, r->shape->y, r->shape->offset};
      ZelDrawWireShape(s, background(), x1, y1, x2, y2);
    }
    redraw_area(x1, y1, x2, y2);
    g_adjusted = 0;
  }
  return 0;
}

void RmSelectedWireIfVoid() {
  unitptr w = guSelectedWire;
  if (!isWireUnit(w) || !ZelWireIsVoid(w)) return;
  draw_wire_unit(w, 13, 0);
  remove_unit(w);
  // The pointer is cleared before ZelShowWire runs, so that the wire window does not work with the
  // removed unit.
  guSelectedWire = nullptr;
  ZelShowWire();
}

void UndrawVoidWires(unitptr keep, unitptr container) {
  for (unitptr u = container ? container->first : nullptr; u;) {
    // The successor is fetched first, because remove_unit may take u out of the list.
    unitptr next = u->next;
    if (u != keep && isWireUnit(u) && ZelWireIsVoid(u)) {
      draw_wire_unit(u, 13, 0);
      if (guSelectedWire == u) guSelectedWire = nullptr;
      remove_unit(u);
    }
    u = next;
  }
  // Painting out the void wires can leave gaps in the kept wire where they crossed it, so it is
  // drawn again last.
  if (isWireUnit(keep)) {
    if (keep == guSelectedWire) draw_wire_unit(keep, 7, 0);
    else exec_unit(keep);
  }
}
