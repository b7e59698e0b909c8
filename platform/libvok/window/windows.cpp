// The window table: opening, closing, the current window, geometry and hooks.
#include "window_internal.h"
#include "core_internal.h"

#include <algorithm>
#include <cstdlib>

// Keeps the table of open windows, keyed by id, and the id of the current one, which the calls
// without an id argument mostly act on. openWindow enters a record in the table and gives it to
// the X back end or, with no display or in batch mode, sets it up for recording; closeWindow takes
// it out again. Geometry calls change the record and, for an X window, the real window too. A
// redraw asked for through vok_redraw_window can be put off, then goes to the global expose
// handler, and last to the window's own method or its unit.
int giVokScreenDx = 1280;
int giVokScreenDy = 1024;
int giVokWdwBorderwidth = 0;
int giVokWdwTitlebarwidth = 0;

namespace vokwin {

State& state() {
  // Never destroyed: units and exit handlers may still reach windows while
  // the program ends.
  static State* s = new State;
  return *s;
}

WinRec* find(int id) {
  auto& ws = state().windows;
  auto it = ws.find(id);
  return it == ws.end() ? nullptr : it->second.get();
}

WinRec* current() { return find(state().current); }

WinRec* findByX(unsigned long xwin) {
  // A record holds 0 until its back end gives it a number, so 0 must not count as a match.
  if (!xwin) return nullptr;
  for (auto& [id, w] : state().windows)
    if (w->xwin == xwin) return w.get();
  return nullptr;
}

namespace {

// Recording windows get numbers of their own in place of X windows, so that
// events and lookups work alike in both back ends.
constexpr unsigned long kRecordXidBase = 0x7f000000ul;

}  // namespace

void windowClosedOrUnmapped(WinRec& w) {
  if (!w.autoexit) return;
  vok_XSync();
  std::exit(0);
}

void closeWindow(int id) {
  auto& s = state();
  auto it = s.windows.find(id);
  if (it == s.windows.end()) return;
  WinRec& w = *it->second;
  // Copied now because the record is destroyed by the erase below, before the flag is tested.
  bool autoexit = w.autoexit;
  // Runs while the record is still in the table, so the id can still be looked up during the
  // notification.
  if (w.unit || w.info) notifyClosed(id);
  if (w.info) {
    // With the id reset, the info->id == id tests in redrawByRuntime and vok_resize_notify no
    // longer match this record.
    w.info->open = 0;
    w.info->id = VOK_NO_WINDOW;
  }
  // The unit may already point to another window's record; that one is left alone.
  if (w.unit && w.unit->win == w.info) w.unit->win = nullptr;
  if (w.isX) xDestroy(w);
  forgetWindowEvents(id);
  // Frees the record: w must not be used from here on.
  s.windows.erase(it);
  if (s.current == id) s.current = VOK_NO_WINDOW;
  // Windows that lay in an imported area lose it.
  for (auto& [oid, other] : s.windows)
    if (other->embeddor == id) other->embeddor = VOK_NO_WINDOW;
  if (autoexit) {
    vok_XSync();
    std::exit(0);
  }
}

// The table owns the record through a pointer, so the returned reference stays valid while other
// windows come and go, until this one is closed. Ids count upwards and are not reused.
WinRec& openWindow(const OpenArgs& a) {
  State& s = state();
  auto rec = std::make_unique<WinRec>();
  WinRec& win = *rec;
  win.id = s.nextId++;
  win.title = a.title;
  win.w = std::max(1, a.w);
  win.h = std::max(1, a.h);
  win.x = a.x;
  win.y = a.y;
  win.parentX = a.parentX;
  win.gl = a.gl;
  win.imported = a.foreignX != 0;
  if (a.screenPos) {
    int sw = giVokScreenDx, sh = giVokScreenDy;
    // A negative position counts from the right or top edge and needs the clamped size. With a
    // screen 1280 wide, x = -10 and w = 300 give 1280 - 10 - 300 = 970, leaving 10 pixels free on
    // the right.
    if (a.x < 0) win.x = sw + a.x - win.w;
    if (a.y < 0) win.y = sh + a.y - win.h;
    // Replaces the position worked out above by one 64 pixels past the right edge.
    if (s.offscreen) {
      win.x = sw + 64;
      win.y = 0;
    }
  }
  win.front.resize(win.w, win.h, rgbOf(s.pen.background));
  s.windows.emplace(win.id, std::move(rec));
  bool map = a.map && !s.maskWindows;
  // Remembers that the caller wanted the window shown, for vok_mask_windows(0) to do later.
  win.pendingMap = a.map && s.maskWindows;
  if (xOpen() && !vok_batchmode()) {
    win.isX = true;
    xCreate(win, map, a.foreignX);
  } else {
    win.xwin = kRecordXidBase + static_cast<unsigned long>(win.id);
    win.mapped = map;
    win.recording = true;
  }
  s.current = win.id;
  return win;
}

// An expose method set for the window takes precedence over its unit. The unit is asked only if
// its info record still names this window; a unit without a ctrl method gets the default
// vok_ctrl0.
void redrawByRuntime(int id) {
  WinRec* w = find(id);
  if (!w) return;
  if (w->exposeFn) {
    w->exposeFn(id);
    return;
  }
  def_unittype* u = w->unit;
  if (u && !is_not_unit(u) && w->info && w->info->id == id) {
    w->info->redraw = 1;
    try {
      if (u->ctrl)
        u->ctrl(W_REDRAW, u);
      else
        vok_ctrl0(W_REDRAW, u);
    } catch (...) {
      vok::method_threw("ctrl", u->name);
    }
  }
}

}  // namespace vokwin

using namespace vokwin;

extern "C" {

int vok_open_window(int x, int y, int w, int h, const char* title) {
  OpenArgs a;
  a.x = x;
  a.y = y;
  a.w = w;
  a.h = h;
  a.title = title ? title : "";
  return openWindow(a).id;
}

void vok_winclose_id(int id) { closeWindow(id); }

void vok_winclose(void) { closeWindow(state().current); }

// An unknown id leaves no window current instead of keeping the old one.
void vok_winset(int id) { state().current = find(id) ? id : VOK_NO_WINDOW; }

int vok_winget(void) { return state().current; }

void vok_wintitle(const char* title) {
  WinRec* w = current();
  if (!w) return;
  w->title = title ? title : "";
  if (w->isX) xSetTitle(*w);
}

// The pointer refers to the record's own string, so it holds only until the title changes or the
// window closes.
const char* vok_wintitle_of(int id) {
  WinRec* w = find(id);
  return w ? w->title.c_str() : nullptr;
}

void vok_winresize(int w, int h, int flag) {
  WinRec* win = current();
  if (!win) return;
  w = std::max(1, w);
  h = std::max(1, h);
  // An unchanged size sends no notification, so a resize method that sets the same size again does
  // not recurse.
  if (w == win->w && h == win->h) return;
  if (win->isX) xResize(*win, w, h);
  win->w = w;
  win->h = h;
  recordResize(*win);
  // Only flag 0 notifies. A method that was set replaces the default, and a null one silences the
  // notification altogether.
  if (flag == 0) {
    int id = win->id;
    if (win->resizeSet) {
      if (win->resizeFn) win->resizeFn(id);
    } else {
      vok_resize_notify(id);
    }
  }
}

void vok_winmove(int x, int y) {
  WinRec* w = current();
  if (!w) return;
  w->x = x < 0 ? giVokScreenDx + x - w->w : x;
  w->y = y < 0 ? giVokScreenDy + y - w->h : y;
  if (w->isX) xMove(*w);
}

void vok_defer_redraws(void) { state().deferRedraws = true; }

void vok_do_deferred_redraws(void) {
  State& s = state();
  // Cleared before the loop, or vok_redraw_window would just queue the ids again. The list is
  // swapped out so that a handler that starts deferring anew fills a fresh one.
  s.deferRedraws = false;
  std::vector<int> ids;
  ids.swap(s.deferred);
  for (int id : ids) vok_redraw_window(id);
}

void vok_getorigin(int* x, int* y) {
  WinRec* w = current();
  int ox = 0, oy = 0;
  if (w) {
    if (w->isX) xOrigin(*w, &w->x, &w->y);
    ox = w->x;
    oy = w->y;
  }
  if (x) *x = ox;
  if (y) *y = oy;
}

void vok_getsize(int* w, int* h) {
  WinRec* win = current();
  if (w) *w = win ? win->w : 0;
  if (h) *h = win ? win->h : 0;
}

void vok_get_geometry(int id, int* x, int* y, int* w, int* h) {
  WinRec* win = find(id);
  if (win && win->isX) xOrigin(*win, &win->x, &win->y);
  if (x) *x = win ? win->x : 0;
  if (y) *y = win ? win->y : 0;
  if (w) *w = win ? win->w : 0;
  if (h) *h = win ? win->h : 0;
}

void vok_map_window(int id) {
  WinRec* w = find(id);
  if (!w) return;
  if (w->isX) xMap(*w, true);
  w->mapped = true;
}

void vok_unmap_window(int id) {
  WinRec* w = find(id);
  if (!w) return;
  if (w->isX) xMap(*w, false);
  w->mapped = false;
  // Otherwise lifting the mask later would show a window that was unmapped in the meantime.
  w->pendingMap = false;
}

int vok_window_is_mapped(int id) {
  WinRec* w = find(id);
  return w && w->mapped ? 1 : 0;
}

// Read only when a window is opened, so windows already open stay where they are.
void vok_offscreen_windows(int on) { state().offscreen = on != 0; }

void vok_mask_windows(int mask) {
  State& s = state();
  s.maskWindows = mask != 0;
  if (s.maskWindows) return;
  for (auto& [id, w] : s.windows)
    if (w->pendingMap) {
      w->pendingMap = false;
      if (w->isX) xMap(*w, true);
      w->mapped = true;
    }
}

// Like the other three constraint calls, this only stores the values; vok_activate_constraints
// passes them on to X.
void vok_constrain_minsize(int w, int h) {
  if (WinRec* win = current()) {
    win->minW = w;
    win->minH = h;
  }
}

void vok_constrain_maxsize(int w, int h) {
  if (WinRec* win = current()) {
    win->maxW = w;
    win->maxH = h;
  }
}

void vok_constrain_aspect(int w, int h) {
  if (WinRec* win = current()) {
    win->aspW = w;
    win->aspH = h;
  }
}

void vok_constrain_resize(int w, int h) {
  if (WinRec* win = current()) {
    win->incW = w;
    win->incH = h;
  }
}

void vok_activate_constraints(void) {
  WinRec* w = current();
  if (w && w->isX) xApplyHints(*w);
}

void vok_set_expose_event_handler(int (*fn)(int id)) { state().exposeHandler = fn; }

void vok_set_expose_method(int id, void (*fn)(int id)) {
  if (WinRec* w = find(id)) w->exposeFn = fn;
}

void vok_set_resize_notify_method(int id, void (*fn)(int id)) {
  if (WinRec* w = find(id)) {
    w->resizeFn = fn;
    w->resizeSet = true;
  }
}

void vok_redraw_window(int id) {
  WinRec* w = find(id);
  if (!w) return;
  State& s = state();
  if (s.deferRedraws) {
    // Each id is queued once, however many redraws are asked for meanwhile.
    if (std::find(s.deferred.begin(), s.deferred.end(), id) == s.deferred.end()) s.deferred.push_back(id);
    return;
  }
  // A nonzero result means the handler has dealt with the redraw.
  if (s.exposeHandler && s.exposeHandler(id)) return;
  redrawByRuntime(id);  // the handler may have closed it: looked up again
}

void vok_resize_notify(int id) {
  WinRec* w = find(id);
  if (!w) return;
  def_unittype* u = w->unit;
  if (u && !is_not_unit(u) && w->info && w->info->id == id) {
    // The new size goes into the unit's record before its ctrl method runs. Without such a method
    // the window is simply redrawn.
    w->info->w = w->w;
    w->info->h = w->h;
    if (u->ctrl) {
      try {
        u->ctrl(W_RESIZED, u);
      } catch (...) {
        vok::method_threw("ctrl", u->name);
      }
      return;
    }
  }
  vok_redraw_window(id);
}

void vok_set_cursor(int id, int shape) {
  WinRec* w = find(id);
  if (!w) return;
  w->cursor = shape;
  if (w->isX) xSetCursor(*w, shape);
}

int vok_find_window_from_title(const char* title) {
  if (!title) return VOK_NO_WINDOW;
  // The table is ordered by id, so of several windows with the same title the one with the lowest
  // id is found.
  for (auto& [id, w] : state().windows)
    if (w->title == title) return id;
  return VOK_NO_WINDOW;
}

const char* vok_find_name_of_window(int id) { return vok_wintitle_of(id); }

unsigned long vok_XWindow(void) {
  WinRec* w = current();
  return w ? w->xwin : 0;
}

unsigned long vok_XWindow_of(int id) {
  WinRec* w = find(id);
  return w && w->isX && w->mapped ? w->xwin : 0;  // a recording window is never on a display
}

int vok_window_from_XWindow(unsigned long xwindow) {
  WinRec* w = findByX(xwindow);
  return w ? w->id : VOK_NO_WINDOW;
}

void vok_record_primitives(int id, int on) {
  if (WinRec* w = find(id)) {
    // A window without X always records, so the switch has no effect there. Switching off keeps
    // what was recorded so far.
    if (w->isX) w->recording = on != 0;
  }
}

int vok_recorded_count(int id) {
  WinRec* w = find(id);
  return w ? static_cast<int>(w->record.size()) : 0;
}

// Returns 0 and leaves out untouched for a bad id or index. The pts and text pointers lead into
// the record itself and die with the entry, for instance at vok_record_reset or when the window
// closes.
int vok_recorded_prim(int id, int i, vok_prim* out) {
  WinRec* w = find(id);
  if (!w || !out || i < 0 || i >= static_cast<int>(w->record.size())) return 0;
  const Prim& p = w->record[static_cast<size_t>(i)];
  out->kind = p.kind;
  out->color = p.color;
  out->rgb = p.rgb;
  out->xor_mode = p.xorMode;
  out->dashed = p.dashed;
  out->linewidth = p.lineWidth;
  out->font = p.font;
  out->clip = p.clip ? 1 : 0;
  out->clip_x1 = p.cx1;
  out->clip_y1 = p.cy1;
  out->clip_x2 = p.cx2;
  out->clip_y2 = p.cy2;
  // Coordinates are stored as x, y pairs: 6 numbers make n = 3.
  out->n = static_cast<int>(p.pts.size() / 2);
  out->pts = p.pts.data();
  out->text = p.text.c_str();
  out->w = p.w;
  out->h = p.h;
  out->aux = p.aux;
  out->back = p.back ? 1 : 0;
  return 1;
}

void vok_record_reset(int id) {
  if (WinRec* w = find(id)) w->record.clear();
}

}  // extern "C"
