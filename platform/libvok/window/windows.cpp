// The window table: opening, closing, the current window, geometry and hooks.
#include "window_internal.h"

#include <algorithm>

int giVokScreenDx = 1280;
int giVokScreenDy = 1024;
int giVokWdwBorderwidth = 0;
int giVokWdwTitlebarwidth = 0;

namespace vokwin {

State& state() {
  static State s;
  return s;
}

WinRec* find(int id) {
  auto& ws = state().windows;
  auto it = ws.find(id);
  return it == ws.end() ? nullptr : it->second.get();
}

WinRec* current() { return find(state().current); }

WinRec* findByX(unsigned long xwin) {
  if (!xwin) return nullptr;
  for (auto& [id, w] : state().windows)
    if (w->xwin == xwin) return w.get();
  return nullptr;
}

namespace {

// Recording windows get numbers of their own in place of X windows, so that
// events and lookups work alike in both back ends.
constexpr unsigned long kRecordXidBase = 0x7f000000ul;

void closeWindow(int id) {
  auto& s = state();
  auto it = s.windows.find(id);
  if (it == s.windows.end()) return;
  WinRec& w = *it->second;
  if (w.isX) xDestroy(w);
  forgetWindowEvents(id);
  s.windows.erase(it);
  if (s.current == id) s.current = VOK_NO_WINDOW;
}

}  // namespace

}  // namespace vokwin

using namespace vokwin;

extern "C" {

int vok_open_window(int x, int y, int w, int h, const char* title) {
  State& s = state();
  auto rec = std::make_unique<WinRec>();
  WinRec& win = *rec;
  win.id = s.nextId++;
  win.title = title ? title : "";
  win.w = std::max(1, w);
  win.h = std::max(1, h);
  int sw = giVokScreenDx, sh = giVokScreenDy;
  win.x = x < 0 ? sw + x - win.w : x;
  win.y = y < 0 ? sh + y - win.h : y;
  if (s.offscreen) {
    win.x = sw + 64;
    win.y = 0;
  }
  win.front.resize(win.w, win.h, rgbOf(s.pen.background));
  s.windows.emplace(win.id, std::move(rec));
  if (xOpen()) {
    win.isX = true;
    xCreate(win, !s.maskWindows);
  } else {
    win.xwin = kRecordXidBase + static_cast<unsigned long>(win.id);
    win.mapped = !s.maskWindows;
    win.recording = true;
  }
  s.current = win.id;
  return win.id;
}

void vok_winclose_id(int id) { closeWindow(id); }

void vok_winclose(void) { closeWindow(state().current); }

void vok_winset(int id) { state().current = find(id) ? id : VOK_NO_WINDOW; }

int vok_winget(void) { return state().current; }

void vok_wintitle(const char* title) {
  WinRec* w = current();
  if (!w) return;
  w->title = title ? title : "";
  if (w->isX) xSetTitle(*w);
}

const char* vok_wintitle_of(int id) {
  WinRec* w = find(id);
  return w ? w->title.c_str() : nullptr;
}

void vok_winresize(int w, int h, int flag) {
  WinRec* win = current();
  if (!win) return;
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == win->w && h == win->h) return;
  if (win->isX) xResize(*win, w, h);
  win->w = w;
  win->h = h;
  recordResize(*win);
  if (flag == 0) {
    int id = win->id;
    if (win->resizeSet) {
      if (win->resizeFn) win->resizeFn(id);
    } else {
      vok_resize_notify(id);
    }
  }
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
}

int vok_window_is_mapped(int id) {
  WinRec* w = find(id);
  return w && w->mapped ? 1 : 0;
}

void vok_offscreen_windows(int on) { state().offscreen = on != 0; }

void vok_mask_windows(int mask) { state().maskWindows = mask != 0; }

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
  if (s.exposeHandler && s.exposeHandler(id)) return;
  w = find(id);  // the handler may have closed it
  if (w && w->exposeFn) w->exposeFn(id);
}

void vok_resize_notify(int id) { vok_redraw_window(id); }

void vok_set_cursor(int id, int shape) {
  WinRec* w = find(id);
  if (!w) return;
  w->cursor = shape;
  if (w->isX) xSetCursor(*w, shape);
}

int vok_find_window_from_title(const char* title) {
  if (!title) return VOK_NO_WINDOW;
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
  return w && w->mapped ? w->xwin : 0;
}

int vok_window_from_XWindow(unsigned long xwindow) {
  WinRec* w = findByX(xwindow);
  return w ? w->id : VOK_NO_WINDOW;
}

void vok_record_primitives(int id, int on) {
  if (WinRec* w = find(id)) {
    if (w->isX) w->recording = on != 0;
  }
}

int vok_recorded_count(int id) {
  WinRec* w = find(id);
  return w ? static_cast<int>(w->record.size()) : 0;
}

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
