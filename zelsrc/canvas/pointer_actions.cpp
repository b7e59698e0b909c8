// Pointer actions: dragging icons, icons from a folder's prototypes, the
// rubber band and new wires. Feedback while the pointer moves is drawn in
// XOR, so drawing an outline twice removes it; the end repaints normally.
#include "canvas/canvas_hooks.h"
#include "canvas/pointer_actions.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "canvas/bottom_menu.h"
#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/icon_draw.h"
#include "canvas/selection.h"
#include "canvas/wire_draw.h"
#include "canvas/windows.h"
#include "canvas/wrap.h"
#include "canvas/annotations.h"
#include "canvas/note_edit.h"
#include "folders/folders.h"
#include "model/executor.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "canvas/scope_draw.h"
#include "canvas/wire_window.h"
#include "model/scopes.h"
#include "model/wires.h"

namespace {

// The letters steer the drags: 'm' lets icons be moved inside a window, 'r' lets it receive icons
// from another, 's' lets it supply new ones and 'S' copies. A window without an action string
// allows nothing.
bool allows(const IconWindow* w, char letter) { return w && w->actions && std::strchr(w->actions, letter); }

bool press(const EditorEvent* ev, int button) { return ev->code == ButtonPress && ev->button == button; }
bool release(const EditorEvent* ev, int button) { return ev->code == ButtonRelease && ev->button == button; }

IconWindow* circuit_window() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }
unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

bool is_open(const IconWindow* w) { return w && w->visible && w->id >= 0; }

// The flag also serves as the mark of a running action: the wire and rubber band actions set it at
// the press, ask has_skip on later events and clear it at the release. A path that ends an action
// without clearing it would leave the icon in that state.
void set_skip(unitptr icon, bool on) {
  if (IconRecord* r = ZelIconRecord(icon)) {
    if (on) r->flags |= ZEL_ICON_SKIP;
    else r->flags &= ~ZEL_ICON_SKIP;
  }
}
bool has_skip(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  return r && (r->flags & ZEL_ICON_SKIP);
}

// Runs draw with w as the current editor and runtime window.
template <typename F>
void draw_in(IconWindow* w, F draw) {
  // A closed window is skipped without calling draw, so draw must not hold work that has to happen
  // in any case.
  if (!is_open(w)) return;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  gpsCurrentIconWdw = w;
  if (prev_id != w->id) vok_winset(w->id);
  draw();
  gpsCurrentIconWdw = prev;
  // Both the editor's and the runtime's current window are put back, so these calls can be nested;
  // there is nothing to put back when no runtime window was current.
  if (prev_id != VOK_NO_WINDOW && prev_id != w->id) vok_winset(prev_id);
}

template <typename F>
void xor_in(IconWindow* w, F draw) {
  // Inverse drawing is switched on only around draw, and off again before the previous window
  // returns.
  draw_in(w, [&] {
    vok_inverse(1);
    draw();
    vok_inverse(0);
  });
}

void flush() {
  if (vok_XFlush) vok_XFlush();
}

// ---- where the pointer is -------------------------------------------------

bool root_point(const EditorEvent* ev, int* rx, int* ry) {
  // Root coordinates are taken from button and motion events only; for other events rx and ry stay
  // unset, so callers have to test the result.
  switch (ev->xevent.type) {
    case ButtonPress:
    case ButtonRelease:
      *rx = ev->xevent.xbutton.x_root, *ry = ev->xevent.xbutton.y_root;
      return true;
    case MotionNotify:
      *rx = ev->xevent.xmotion.x_root, *ry = ev->xevent.xmotion.y_root;
      return true;
    default:
      return false;
  }
}

// The root point in the circuit coordinates of w; false outside it.
bool point_in(IconWindow* w, int rx, int ry, int* x, int* y) {
  Display* d = vok_XDisplay();
  Window xw = is_open(w) ? static_cast<Window>(vok_XWindow_of(w->id)) : 0;
  if (!d || !xw) return false;
  int px = 0, py = 0;
  Window child;
  // X counts pixels down from the top, a circuit counts units up from the bottom. In a window 400
  // high at scale 1, pixel row 0 becomes y 399. Past this test x and y are filled even when the
  // point lies outside and the result is false.
  if (!XTranslateCoordinates(d, DefaultRootWindow(d), xw, rx, ry, &px, &py, &child)) return false;
  *x = static_cast<int>(px / gfZelXScale);
  *y = static_cast<int>((w->h - 1) - py / gfZelYScale);
  return px >= 0 && py >= 0 && px < w->w * gfZelXScale && py < w->h * gfZelYScale;
}

// The editor window under the pointer of the event, and the point in it.
// (X reports every event of a drag to the window of the press.)
IconWindow* window_under(const EditorEvent* ev, int* x, int* y) {
  *x = ev->x;
  *y = ev->y;
  int rx, ry;
  Display* d = vok_XDisplay();
  // Without a display or root coordinates the event's own window and point have to do.
  if (!d || !root_point(ev, &rx, &ry)) return ev->wdw;
  IconWindow* order[] = {&gasIconWdw[ZEL_WDW_CIRCUIT], &gasIconWdw[ZEL_WDW_MODULES],
                         &gasIconWdw[ZEL_WDW_CLIPBOARD], &gasIconWdw[ZEL_WDW_WIRE]};
  Window child = 0;
  int cx, cy;
  // Asks for the root's direct child under the pointer, which tells overlapping windows apart. A
  // window manager may put its own frame there; then no id matches, and the window of the press is
  // tried next, after it the others in their order.
  XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), rx, ry, &cx, &cy, &child);
  for (IconWindow* w : order)
    if (is_open(w) && child && static_cast<Window>(vok_XWindow_of(w->id)) == child && point_in(w, rx, ry, x, y))
      return w;
  if (ev->wdw && point_in(ev->wdw, rx, ry, x, y)) return ev->wdw;
  for (IconWindow* w : order)
    if (point_in(w, rx, ry, x, y)) return w;
  *x = ev->x;
  *y = ev->y;
  // Outside all editor windows the event's own point is given back, since the tries above may have
  // overwritten x and y.
  return nullptr;
}

// The pointer of the event in circuit coordinates.
void circuit_point(const EditorEvent* ev, int* x, int* y) {
  *x = ev->x;
  *y = ev->y;
  int rx, ry;
  // The result of point_in is ignored below, so a line or band goes on following the pointer past
  // the window's edge.
  if (ev->wdw == circuit_window() || !root_point(ev, &rx, &ry)) return;
  point_in(circuit_window(), rx, ry, x, y);
}

// ---- dragging icons ------------------------------------------------------

struct Drag {
  // Null between drags, which makes DragIconAction ignore motions and releases that belong to no
  // press.
  unitptr icon = nullptr;
  IconWindow* press_wdw = nullptr;
  // The window that holds the outline of the last motion; null until the pointer has moved.
  IconWindow* outline_wdw = nullptr;
  int last_x = 0, last_y = 0;
  int x0 = 0, y0 = 0;          // position at the press
  int drop_x = 0, drop_y = 0;  // giXllOfPickedIcon, giYllOfPickedIcon
  // From the pointer to the icon's corner, fixed at the press, so the icon keeps its place under
  // the pointer.
  int off_x = 0, off_y = 0;
  // Height taken off the outline for a prototype of the Modules window, 0 for other icons.
  int q = 0;
  // Order is least x, greatest x, least y, greatest y. The inverted start values make the first
  // widen set all four.
  int modules_rect[4] = {1 << 30, -(1 << 30), 1 << 30, -(1 << 30)};  // empty
  int circuit_rect[4] = {1 << 30, -(1 << 30), 1 << 30, -(1 << 30)};
} g_drag;

void outline(IconWindow* w, int x, int y) {
  int q = g_drag.q;
  xor_in(w, [&] {
    ZelDrawFrame(1, w->color, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 80),
                 static_cast<float>(y + 80 - q));
  });
}

void widen(int* r, int x, int y) {
  r[0] = std::min(r[0], x);
  r[1] = std::max(r[1], x);
  r[2] = std::min(r[2], y);
  r[3] = std::max(r[3], y);
}

void start_rect(int* r, int x, int y) { r[0] = r[1] = x, r[2] = r[3] = y; }

// The Modules window's current folder, when the icon box shown is its box.
const char* current_folder_name() {
  // Null for a folder index out of range; supply_new_icon passes it on to icon_unit as it is.
  return giCurrentFolder >= 0 && giCurrentFolder < ZEL_MAX_FOLDERS ? gasFolders[giCurrentFolder].name : nullptr;
}

// ---- wires -----------------------------------------------------------------

struct Line {
  // The fixed end, at the field's connection point; ex and ey below are the end that follows the
  // pointer.
  float sx = 0, sy = 0;
  int ex = 0, ey = 0;
} g_line;

void rubber_line() {
  int colour = circuit_window()->color;
  xor_in(circuit_window(), [&] {
    ZelDrawLine(colour, g_line.sx, g_line.sy, static_cast<float>(g_line.ex), static_cast<float>(g_line.ey));
  });
}

// A new wire's rubber line from the field's connection point.
void start_line(unitptr icon, vok_field* f) {
  set_skip(icon, true);
  draw_in(circuit_window(), [&] { getFieldPos(icon, f, &g_line.sx, &g_line.sy); });
  // The line begins with no length; follow_line draws it from the first motion on.
  g_line.ex = static_cast<int>(g_line.sx);
  g_line.ey = static_cast<int>(g_line.sy);
}

void follow_line(int x, int y) {
  // Removes the old line, which works only while ex and ey still hold the values it was drawn
  // with; the second call draws the new one.
  rubber_line();
  g_line.ex = x;
  g_line.ey = y;
  rubber_line();
  flush();
}

void end_line(unitptr icon) {
  set_skip(icon, false);
  // Takes the last line away, so g_line must not change between the last follow_line and this
  // call.
  rubber_line();
}

// The rows hold rectangles relative to an icon's corner. The borders themselves do not count as
// inside.
bool in_row(int row, int rx, int ry) {
  const IconGeometryEntry& z = gpsIconDef[row];
  return z.x < rx && rx < z.x + z.w && z.y < ry && ry < z.y + z.h;
}

// The field of an icon of host whose input or output strip holds (x, y).
unitptr target_in_strips(unitptr host, int x, int y, vok_field** field) {
  // The first icon in list order whose strip is hit wins; units that wrap nothing are passed over.
  for (unitptr s = host ? host->first : nullptr; s; s = s->next) {
    unitptr w = ZelWrappedUnit(s);
    if (!w) continue;
    float ix, iy;
    ZelGetIconPos(s, &ix, &iy);
    int rx = x - static_cast<int>(ix), ry = y - static_cast<int>(iy);
    if (in_row(10, rx, ry) && w->ninp > 0) {
      // The strip is shared out evenly from the top: with 4 inputs, ry 70 gives 4 * 10 / 80 = 0
      // and ry 15 gives 4 * 65 / 80 = 3. A ry of 0 would give 4, one past the end, hence the range
      // test.
      int k = static_cast<int>(w->ninp * (80 - ry) / 80);
      if (k >= 0 && k < w->ninp) {
        *field = w->inp[k];
        return s;
      }
    }
    if (in_row(11, rx, ry) && w->nout > 0) {
      int k = static_cast<int>(w->nout * (80 - ry) / 80);
      if (k >= 0 && k < w->nout) {
        *field = w->out[k];
        return s;
      }
    }
  }
  return nullptr;
}

struct Rubber {
  // The corner of the press stays in sx and sy while ex and ey follow the pointer, so ex may be
  // less than sx; the selection sorts them at the end.
  int sx = 0, sy = 0, ex = 0, ey = 0;
} g_band;

void band_frame() {
  xor_in(circuit_window(), [&] {
    ZelDrawDashedFrame(circuit_window()->color, static_cast<float>(g_band.sx), static_cast<float>(g_band.sy),
                       static_cast<float>(g_band.ex), static_cast<float>(g_band.ey));
  });
}

}  // namespace

int ZelShiftKeyPressed() {
  static const long gaiShiftKeys[2] = {65505, 65506};
  return vok_XQueryKeys(2, gaiShiftKeys) ? 1 : 0;
}

namespace {

// A prototype is known by its host alone: the box the Modules window shows at the moment.
bool is_prototype(unitptr icon) {
  unitptr box = gasIconWdw[ZEL_WDW_MODULES].shown;
  return icon && box && !is_not_unit(icon) && icon->host == box;
}

// A prototype drawn again in the Modules window, or in the open bottom menu.
void redraw_prototype(unitptr icon) {
  IconWindow* modules = &gasIconWdw[ZEL_WDW_MODULES];
  if (is_open(modules)) {
    ZelRedrawUnitIn(icon, modules);
  } else if (gZelCanvasHooks.compact_gui() && ZelBottomMenuActive()) {
    draw_in(circuit_window(), [&] {
      // The menu lies in the area that is normally clipped off, so clipping is lifted for this
      // drawing and set again afterwards.
      vok_no_clipping();
      icon->exec(icon);
    });
    ZelClipAboveBottomMenu();
  }
}

}  // namespace

void ZelHighlightIcon(int on, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  // Nothing is done when the flag already has the wanted state, which also spares the redrawing.
  if (!r || (((r->flags & ZEL_ICON_HIGHLIGHTED) != 0) == (on != 0))) return;
  unitptr prev = guHighlightedIcon;
  // The remembered icon may be gone by now, so it is tested before its record or host is used.
  bool prev_other = prev && prev != icon && !is_not_unit(prev);
  if (on) {
    // Highlighting one icon takes the mark from the previous one, which keeps guHighlightedIcon
    // and the flags in step.
    r->flags |= ZEL_ICON_HIGHLIGHTED;
    if (prev_other)
      if (IconRecord* p = ZelIconRecord(prev)) p->flags &= ~ZEL_ICON_HIGHLIGHTED;
    guHighlightedIcon = icon;
  } else {
    r->flags &= ~ZEL_ICON_HIGHLIGHTED;
    if (guHighlightedIcon == icon) guHighlightedIcon = nullptr;
  }
  unitptr host = icon->host;
  if (host && host == displayed()) {
    // The icon is drawn first and its wires after it, so that they are not left covered. The
    // previous icon is drawn here only if it shares the host; a prototype in the other window is
    // handled below.
    draw_in(circuit_window(), [&] {
      icon->exec(icon);
      if (prev_other && prev->host == host) prev->exec(prev);
      for (unitptr s = host->first; s; s = s->next)
        if (ZelWireConnectedToIcon(s, icon)) draw_wire_unit(s, s == guSelectedWire ? 7 : 0, 0);
    });
    if (on && prev_other && is_prototype(prev)) redraw_prototype(prev);
  } else if (is_prototype(icon)) {
    redraw_prototype(icon);
    if (on && prev_other && is_prototype(prev)) redraw_prototype(prev);
    if (on && prev_other && prev->host == displayed()) ZelRedrawUnitIn(prev, circuit_window());
  }
}

// ZelSelectsBoxField: the hot zones' (canvas/hot_zones.cpp).

int ZelRepositionIcons(int x, int y, IconWindow* window, unitptr icon) {
  // The result tells DragIconAction whether more than the icon itself moved, and so whether the
  // whole window needs repainting. It is 0 when only this icon moved.
  unitptr host = icon ? icon->host : nullptr;
  if (!host) return 0;
  float ox, oy;
  ZelIconPos(icon, &ox, &oy);
  ZelSetIconPos(icon, static_cast<float>(x), static_cast<float>(y));
  snapIcon(icon);
  queue_unit(icon, 99999);
  if (unitptr w = ZelWrappedUnit(icon)) queue_unit(w, 99999);
  RepositionLastIcon(host);
  if (!window || window->index != ZEL_WDW_CIRCUIT) return 0;
  float nx, ny;
  ZelIconPos(icon, &nx, &ny);
  // Measured after snapping, so the rest of the selection shifts by what the icon really moved. If
  // a drop at 137 snaps to 140 and the icon came from 100, dx is 40, not 37.
  int dx = static_cast<int>(nx) - static_cast<int>(ox), dy = static_cast<int>(ny) - static_cast<int>(oy);
  if (dx == 0 && dy == 0) return 0;
  bool moved = false;
  auto selected_here = [host](unitptr u) { return u && u->host == host && isIconUnit(u) && isSelected(u); };
  for (unitptr s = host->first; s; s = s->next) {
    WireRecord* r = ZelWireRecord(s);
    // A wire is shifted as a whole only when both its ends are selected icons of this host,
    // because then both ends move by the same amount.
    if (r && selected_here(r->source) && selected_here(r->destination)) move_wire(s, dx, dy);
    // The selected notes come along, inside the window.
    if (ZelIsAnnotationUnit(s) && ZelTranslateSelectedAnnotations(dx, dy, window->w, window->h, s) > 0) moved = true;
  }
  // Gathered before anything moves, so no walk along the host's list is under way while the loop
  // below calls queue_unit and RepositionLastIcon.
  std::vector<unitptr> others;
  for (unitptr s = host->last; s; s = s->prev)
    if (s != icon && isIconUnit(s) && isSelected(s)) others.push_back(s);
  for (unitptr s : others) {
    float sx, sy;
    ZelIconPos(s, &sx, &sy);
    // Keeps the 80 wide icon inside: in a window 500 wide x ends up between 0 and 420. The inner
    // max keeps the upper bound from falling below 0, which std::clamp does not allow. At an edge
    // the icons of a group can thus lose their distances.
    float mx = std::clamp(sx + dx, 0.0f, static_cast<float>(std::max(window->w - 80, 0)));
    float my = std::clamp(sy + dy, 0.0f, static_cast<float>(std::max(window->h - 80, 0)));
    ZelSetIconPos(s, mx, my);
    snapIcon(s);
    queue_unit(s, 99999);
    if (unitptr w = ZelWrappedUnit(s)) queue_unit(w, 99999);
    RepositionLastIcon(host);
  }
  return moved || !others.empty() ? 1 : 0;
}

unitptr supply_new_icon(int x, int y, VokIconDef_* def) {
  unitptr container = displayed();
  // The current window must be showing the displayed circuit, so callers set gpsCurrentIconWdw to
  // the window of the drop first and put it back afterwards.
  if (!gpsCurrentIconWdw || !container || gpsCurrentIconWdw->shown != container) {
    vok_fprintf(stderr, "\a");
    return nullptr;
  }
  ZelDisableUndo();
  // A container that exports methods has a fixed set of them, so the user is told and nothing is
  // added.
  if (ZelIconExportsMethods(container)) {
    gZelModelHooks.alert(" Illegal attempt to add unit to class container! %n       [contains fixed set of methods!] %n");
    return nullptr;
  }
  // An unknown or null definition gives no type and therefore no icon; guSelectedIcon then becomes
  // null as well.
  const char* type = def ? getIconNameByDef(def) : nullptr;
  unitptr icon = type ? icon_unit(x, y, type, current_folder_name(), nullptr, nullptr, container) : nullptr;
  if (icon) {
    RepositionLastIcon(container);
    // The old selection is dropped before the new icon is selected, which leaves the new one as
    // the only one selected.
    deselectSubIcons(0, container, 0);
    ZelSelectIcon(icon);
    ZelUpdateScopes(1, container);
    ZelEndCall(icon);
  }
  guSelectedIcon = icon;
  return icon;
}

// A press records the icon, motions carry its outline from window to window, and the release
// decides by the action letters: a move within one window, or a new icon or copy in another. The
// icon itself keeps its position until the release.
int DragIconAction(EditorEvent* ev, void* data) {
  Drag& d = g_drag;
  if (press(ev, 1)) {
    unitptr p = static_cast<unitptr>(data);
    if (!isIconUnit(p)) return 0;
    // Clears everything the previous drag left, above all the two rectangles.
    d = Drag{};
    d.icon = p;
    set_skip(p, true);
    d.press_wdw = ev->wdw;
    d.last_x = ev->x;
    d.last_y = ev->y;
    float ix, iy;
    ZelIconPos(p, &ix, &iy);
    d.x0 = d.drop_x = static_cast<int>(ix);
    d.y0 = d.drop_y = static_cast<int>(iy);
    d.off_x = d.x0 - ev->x;
    d.off_y = d.y0 - ev->y;
    d.q = p->host && p->host == gasIconWdw[ZEL_WDW_MODULES].shown
              ? static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2)
              : 0;
    unitptr host = p->host;
    // An icon that is already selected leaves the selection as it is, so dragging one of a group
    // takes the whole group along. An unselected one goes through setIconSelected first, as does
    // any icon pressed with shift.
    if (host && host == displayed()) {
      UndrawVoidWires(guSelectedWire, host);
      if (ZelShiftKeyPressed()) setIconSelected(p, 1, host);
      else if (!isSelected(p)) setIconSelected(p, 0, host);
      else guSelectedIcon = nullptr;
    }
    outline(d.press_wdw, d.x0, d.y0);
    if (d.press_wdw && d.press_wdw->index == ZEL_WDW_CIRCUIT) start_rect(d.circuit_rect, d.x0, d.y0);
    if (d.press_wdw && d.press_wdw->index == ZEL_WDW_MODULES) start_rect(d.modules_rect, d.x0, d.y0);
    flush();
    return 0;
  }
  if (!d.icon || is_not_unit(d.icon)) return 0;
  if (ev->code == MotionNotify && ev->held[0]) {
    int x, y;
    IconWindow* w = window_under(ev, &x, &y);
    // Outside all editor windows the outline stays where it was last drawn.
    if (!w || (w == d.outline_wdw && x == d.last_x && y == d.last_y)) return 0;
    // Has to come before drop_x and drop_y change, since XOR removes the outline only at the place
    // where it was drawn.
    if (d.outline_wdw) outline(d.outline_wdw, d.drop_x, d.drop_y);
    d.last_x = x;
    d.last_y = y;
    d.drop_x = x + d.off_x;
    d.drop_y = y + d.off_y;
    outline(w, d.drop_x, d.drop_y);
    d.outline_wdw = w;
    // Each position the outline takes goes into its window's rectangle, which the redraw at the
    // release gets to cover the whole track.
    if (w->index == ZEL_WDW_CIRCUIT) widen(d.circuit_rect, d.drop_x, d.drop_y);
    if (w->index == ZEL_WDW_MODULES) widen(d.modules_rect, d.drop_x, d.drop_y);
    for (int k : {ZEL_WDW_CIRCUIT, ZEL_WDW_MODULES})
      if (is_open(&gasIconWdw[k])) vok_set_cursor(gasIconWdw[k].id, -1);
    flush();
    return 0;
  }
  if (!release(ev, 1)) return 0;
  unitptr p = d.icon;
  // Ends the drag before any work is done, so a later event can't carry it on; p keeps the icon
  // for the rest.
  d.icon = nullptr;
  set_skip(p, false);
  int x, y;
  IconWindow* w = window_under(ev, &x, &y);
  IconWindow* s = d.press_wdw;
  // Released outside all windows, the icon is neither moved nor copied, and the drop position
  // stays that of the last motion.
  if (w) {
    d.drop_x = x + d.off_x;
    d.drop_y = y + d.off_y;
  }
  unitptr made = nullptr;
  if (w && w == s) {
    if (allows(w, 'm')) {
      ZelDisableUndo();
      // Runs while the icon still has its old position, which ZelRepositionIcons changes right
      // after.
      draw_in(w, [&] {
        ZelDrawScope(13, p);
        ZelUndrawMovedWires();
      });
      int moved = ZelRepositionIcons(d.drop_x, d.drop_y, w, p);
      ZelStraightenMovedWires();
      if (p->host == displayed()) {
        ZelMinimizeScopeChanges(p->host);
        draw_in(w, [&] { ZelUpdateScopes(1, p->host); });
      }
      // With a group or notes moved, the rectangle around one outline isn't enough, so everything
      // is repainted and the partial redraw below is left out.
      if (moved) {
        ZelRedrawIconWdw(circuit_window());
        return 0;
      }
      ZelRedrawWires();
    }
  } else if (w && allows(w, 'r')) {
    if (allows(s, 's')) {
      IconWindow* prev = gpsCurrentIconWdw;
      // supply_new_icon checks the current window against the displayed circuit, so the window of
      // the drop is made current just for this call.
      gpsCurrentIconWdw = w;
      IconRecord* r = ZelIconRecord(p);
      made = supply_new_icon(d.drop_x, d.drop_y, r ? r->def : nullptr);
      gpsCurrentIconWdw = prev;
    } else if (allows(s, 'S') && w->shown) {
      ZelDisableUndo();
      made = gZelCanvasHooks.copy_of_icon(p, w->shown);
      if (made) {
        ZelSetIconPos(made, static_cast<float>(d.drop_x), static_cast<float>(d.drop_y));
        RepositionLastIcon(w->shown);
        ZelUpdateScopes(1, w->shown);
      }
    }
  } else if (w && w->index == ZEL_WDW_MODULES && s && s->index == ZEL_WDW_CIRCUIT && isLoadableFolder(giCurrentFolder)) {
    vok_warning("zel: copying icons into a loadable folder is not available in this build\n");
  }
  IconWindow* modules = &gasIconWdw[ZEL_WDW_MODULES];
  if (w == circuit_window()) widen(d.circuit_rect, d.drop_x, d.drop_y);
  if (w == modules) widen(d.modules_rect, d.drop_x, d.drop_y);
  if ((w == modules || s == modules) && is_open(modules))
    ZelRedrawAfterIconMove(nullptr, 0, 0, d.modules_rect, modules);
  if (w == circuit_window() || s == circuit_window()) {
    // Either the icon just made or the dragged one if it belongs to the circuit; null when a
    // prototype was dropped and nothing came of it.
    unitptr moved = made ? made : (p->host == displayed() ? p : nullptr);
    ZelRedrawAfterIconMove(moved, static_cast<float>(d.x0), static_cast<float>(d.y0), d.circuit_rect,
                           circuit_window());
  }
  return 0;
}

namespace {

// The prototype dragged out of the bottom menu.
struct PrototypeDrag {
  // Set by a press on a prototype and null otherwise, so that IconOpAction ignores other motions
  // and releases.
  unitptr icon = nullptr;
  int x = 0, y = 0;            // the outline's position
  int last_x = 0, last_y = 0;  // the pointer at the last move
} g_proto;

// The height by which a prototype is drawn shorter than 80. With a squeeze of 1 and a font height
// of 14 it is 16, and the outline is 64 high.
int squeeze() { return static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2); }

void prototype_outline() {
  int q = squeeze();
  xor_in(circuit_window(), [&] {
    // The outline starts inside the menu, so clipping is lifted while it is drawn and set again
    // after it.
    vok_no_clipping();
    ZelDrawFrame(1, circuit_window()->color, static_cast<float>(g_proto.x), static_cast<float>(g_proto.y),
                 static_cast<float>(g_proto.x + 80), static_cast<float>(g_proto.y + 80 - q));
  });
  ZelClipAboveBottomMenu();
  flush();
}

// The answer of a prototype's "c", "x" or "=" zone under the press, when it has one.
bool prototype_button(EditorEvent* ev, unitptr p, int rx, int ry) {
  const IconWindow* modules = &gasIconWdw[ZEL_WDW_MODULES];
  // The zones answer to button 1 only. A true result tells IconOpAction that the press is used up
  // and no drag starts.
  if (ev->button != 1) return false;
  if (in_row(5, rx, ry) && allows(modules, '?')) ManPageAction(ev, p);
  else if (in_row(6, rx, ry) && allows(modules, '?')) ExampleAction(ev, p);
  else if (in_row(3, rx, ry) && isLoadableFolder(giCurrentFolder)) IconCreateAction(ev, p);
  else return false;
  return true;
}

}  // namespace

int IconOpAction(EditorEvent* ev, void*) {
  unitptr box = gasIconWdw[ZEL_WDW_MODULES].shown;
  int q = squeeze();
  if (ev->code == ButtonPress) {
    for (unitptr p = box ? box->first : nullptr; p; p = p->next) {
      if (!isIconUnit(p)) continue;
      float ix, iy;
      ZelGetIconPos(p, &ix, &iy);
      int px = static_cast<int>(ix), py = static_cast<int>(iy);
      // The zone table describes a full icon of 80, while the prototype lacks q at the bottom;
      // adding q makes up for it. With q 16, a press 10 above its lower edge counts as 26.
      int rx = ev->x - px, ry = ev->y - py + q;
      if (prototype_button(ev, p, rx, ry)) return -1;
      if (ev->button == 1 && ZelSelectsIcon(rx, ry)) {
        g_proto = {p, px, py, ev->x, ev->y};
        prototype_outline();
        return 0;
      }
    }
    return 0;
  }
  unitptr p = g_proto.icon;
  if (!p || is_not_unit(p)) return 0;
  if (ev->code == MotionNotify) {
    int rx = ev->x - g_proto.x, ry = ev->y - g_proto.y + q;
    // Motions count only while the pointer is in the inner part of the outline. Otherwise last_x
    // and last_y stay as well, so the next motion that counts makes up the whole distance.
    if (!(10 < rx && rx < 70 && 15 < ry && ry < 65)) return 0;
    prototype_outline();
    g_proto.x += ev->x - g_proto.last_x;
    g_proto.y += ev->y - g_proto.last_y;
    g_proto.last_x = ev->x;
    g_proto.last_y = ev->y;
    prototype_outline();
    return 0;
  }
  if (!release(ev, 1)) return 0;
  // Removes the outline at its last position before anything else is drawn.
  prototype_outline();
  g_proto.icon = nullptr;
  ZelHighlightIcon(1, p);
  const IconWindow* modules = &gasIconWdw[ZEL_WDW_MODULES];
  // Dropped back on the menu, a prototype makes no new icon; only a loadable folder gives an
  // answer at all.
  if (ZelIsInBottomMenuArea(ev->y)) {
    if (!isLoadableFolder(giCurrentFolder)) return 0;
    if (ZelIconIsByReference(p))
      gZelModelHooks.alert(" Cannot copy by-reference icon %n into loadable folder: illegal! %n           ");
    else
      vok_warning("zel: copying icons into a loadable folder is not available in this build\n");
    return 0;
  }
  // The Modules window must allow supplying icons, even though the drag ran in the Circuit window.
  if (allows(modules, 's')) {
    IconWindow* prev = gpsCurrentIconWdw;
    gpsCurrentIconWdw = circuit_window();
    IconRecord* r = ZelIconRecord(p);
    unitptr made = supply_new_icon(g_proto.x, g_proto.y, r ? r->def : nullptr);
    gpsCurrentIconWdw = prev;
    if (made) {
      // The new icon gets its window hosts and has its init methods run before the window, and the
      // icon with it, is painted.
      ZelFindWindowHosts(made);
      ZelExecInitMethods(made);
      ZelRedrawIconWdw(circuit_window());
    }
  }
  return 0;
}

// The data is the container whose circuit is shown. Button 3 closes it; button 1 opens a rubber
// band, and the skip flag on the container marks the band as running until the release.
int SelectAreaAction(EditorEvent* ev, void* data) {
  unitptr c = static_cast<unitptr>(data);
  if (!isIconUnit(c)) return 0;
  int x, y;
  circuit_point(ev, &x, &y);
  if (press(ev, 3)) {
    ZelCloseIcon();
    return 0;
  }
  if (press(ev, 1) && !has_skip(c)) {
    set_skip(c, true);
    g_band = {x, y, x, y};
    return 0;
  }
  if (!has_skip(c)) return 0;
  if (ev->code == MotionNotify && ev->held[0]) {
    if (x == g_band.ex && y == g_band.ey) return 0;
    band_frame();
    g_band.ex = x;
    g_band.ey = y;
    band_frame();
    flush();
    return 0;
  }
  if (!release(ev, 1)) return 0;
  set_skip(c, false);
  // Takes the last frame away before the selection is drawn.
  band_frame();
  // The band may be drawn in any direction, so the corners are sorted: from (90, 20) to (30, 70)
  // gives x 30 to 90 and y 20 to 70.
  int x0 = std::min(g_band.sx, g_band.ex), x1 = std::max(g_band.sx, g_band.ex);
  int y0 = std::min(g_band.sy, g_band.ey), y1 = std::max(g_band.sy, g_band.ey);
  int icons = ZelSelectIconsInRegion(x0, y0, x1, y1, c);
  int notes = ZelSelectAnnotationsInRegion(x0, y0, x1, y1, ZelAnnotationUnitOf(c));
  // Both counts are of units that changed, so an unchanged selection costs no redraw.
  if (icons > 0 || notes > 0) draw_in(circuit_window(), [&] { exec_queue(c); });
  flush();
  return 0;
}

int InstallOrRemoveWire(vok_field* a, vok_field* b, unitptr A, unitptr B, unitptr container) {
  if (!a || !b || !A || !B) return 0;
  int a_out = is_out_f(a), b_raw = is_out_f(b);
  // Seen from inside, a container's pin works the other way round: its output takes a value from
  // an icon within. So b's direction is turned when one unit hosts the other, and an inner output
  // led to the container's output is tested as output to input.
  bool a_hosts_b = B->host == A, b_hosts_a = A->host == B;
  int b_out = (a_hosts_b || b_hosts_a) ? !b_raw : b_raw;
  if (!isLegalConnection(A, B, a_out, b_out) || !isTypeCompatiblePair(a, b)) return 0;
  // At most one wire joins the same two fields: an existing one is removed and a new one takes its
  // place.
  if (unitptr old = WireBetween(a, b, container)) remove_unit(old);
  // Mode 1 is a wire whose value runs from b to a, mode 2 one from a to b. Plain icons with a as
  // input and b as output give 1; an inner output a led to its container's output b gives 2.
  int mode = (b_raw && !a_out) || (a_out && b_raw && a_hosts_b) || (!a_out && !b_raw && b_hosts_a) ? 1 : 2;
  int ca = getFieldColor(a), cb = getFieldColor(b);
  // The wire takes the fields' colour only when both agree and it is neither -5 nor 3; otherwise
  // it gets 0.
  int colour = ca == cb && ca != -5 && ca != 3 ? ca : 0;
  unitptr w = wire_unit(A, B, a, b, colour, mode, container);
  if (!w) return 0;
  guSelectedWire = w;
  RepositionLastIcon(container);
  ZelShowWire();
  return 1;
}

int AttachWireAction(EditorEvent* ev, void* data) {
  auto* pick = static_cast<ZelFieldPick*>(data);
  unitptr icon = pick ? pick->icon : nullptr;
  if (!isIconUnit(icon) || !pick->field) return 0;
  // The field popup sees an event first, but only while no wire is being drawn, so it can't take
  // the motions or the release of a running line.
  if (!has_skip(icon) && ZelFieldPopupStep(ev, pick, AttachWireAction)) return 0;
  if (press(ev, 1)) {
    float ix, iy;
    ZelGetIconPos(icon, &ix, &iy);
    vok_field* f = nullptr;
    // The press must hit the very field that was picked; another one under the pointer starts no
    // wire.
    if (!selectsField(&f, icon, ev->x - static_cast<int>(ix), ev->y - static_cast<int>(iy)) || f != pick->field)
      return 0;
    start_line(icon, pick->field);
    return 0;
  }
  if (!has_skip(icon)) {
    if (ev->code == MotionNotify) DescribeFieldInTitle(pick->field);
    return 0;
  }
  int x, y;
  circuit_point(ev, &x, &y);
  if (ev->code == MotionNotify) {
    follow_line(x, y);
    return 0;
  }
  if (!release(ev, 1)) return 0;
  // The rubber line goes before the target is looked for, so it is removed whether or not a wire
  // results.
  end_line(icon);
  unitptr host = icon->host;
  vok_field* target = nullptr;
  // The strips of the icons come first; only when none is hit are the fields of the surrounding
  // box tried, with the Circuit window made current for that call.
  unitptr target_icon = target_in_strips(host, x, y, &target);
  if (!target_icon) {
    IconWindow* prev = gpsCurrentIconWdw;
    gpsCurrentIconWdw = circuit_window();
    if (ZelSelectsBoxField(&target, host, x, y)) target_icon = host;
    gpsCurrentIconWdw = prev;
  }
  if (target_icon && InstallOrRemoveWire(pick->field, target, icon, target_icon, host))
    UndrawVoidWires(guSelectedWire, host);
  // Repaints in every case, also when the wire was refused.
  ZelRedrawIconWdw(circuit_window());
  return 0;
}

// The counterpart of AttachWireAction for a pin of the container: c is one end of the wire and the
// container that receives it, so targets are sought among its own icons.
int StartWireFromContainerPinAction(EditorEvent* ev, void* data) {
  auto* pick = static_cast<ZelFieldPick*>(data);
  unitptr c = pick ? pick->icon : nullptr;
  if (!isIconUnit(c) || !pick->field) return 0;
  int x, y;
  circuit_point(ev, &x, &y);
  if (press(ev, 1)) {
    start_line(c, pick->field);
    return 0;
  }
  if (!has_skip(c)) return 0;
  if (ev->code == MotionNotify) {
    follow_line(x, y);
    return 0;
  }
  if (!release(ev, 1)) return 0;
  end_line(c);
  vok_field* target = nullptr;
  unitptr target_icon = nullptr;
  // The first icon that answers for the point wins, and its selectsField call leaves the field in
  // target.
  for (unitptr s = c->first; s && !target_icon; s = s->next) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelGetIconPos(s, &ix, &iy);
    if (selectsField(&target, s, x - static_cast<int>(ix), y - static_cast<int>(iy))) target_icon = s;
  }
  // Nothing to repaint here, as end_line has already removed the rubber line.
  if (!target_icon) return 0;
  if (InstallOrRemoveWire(pick->field, target, c, target_icon, c)) UndrawVoidWires(guSelectedWire, c);
  ZelRedrawIconWdw(circuit_window());
  return 0;
}
