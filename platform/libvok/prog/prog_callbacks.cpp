// Objects of class libraries in runtime windows: their draw and interact
// callbacks, run with the window current and the registering program unit as
// the running one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "prog_classlib.h"
#include "prog_running.h"
#include "vok.h"

#include <X11/Xlib.h>  // after the runtime's headers: its macros (None, Bool) clash

namespace {

using DrawFn = void (*)(void*);
using InteractFn = int (*)(int, int, int*, void*);

struct Entry {
  void* obj = nullptr;
  DrawFn draw = nullptr;
  InteractFn interact = nullptr;
  int window = VOK_NO_WINDOW;
  std::string title;            // the window's title when the object was registered
  def_unittype* prog = nullptr;  // program unit that registered the object
  def_unittype* host = nullptr;  // its host: callback units are looked up there
  bool alive = true;
};

std::recursive_mutex g_mu;
std::vector<std::shared_ptr<Entry>>& entries() {
  static std::vector<std::shared_ptr<Entry>> v;
  return v;
}
std::set<int>& ownWindows() {  // windows opened for objects
  static std::set<int> s;
  return s;
}

thread_local def_unittype* t_cbHost = nullptr;
thread_local bool t_cbActive = false;
thread_local int t_dispatching = 0;
thread_local std::vector<def_unittype*> t_updates;  // programs whose objects changed during a dispatch

// The running unit and the callback host for one callback.
struct CallbackScope {
  vokprog::RunningUnit running;
  def_unittype* savedHost;
  bool savedActive;
  explicit CallbackScope(const Entry& e) : running(e.prog), savedHost(t_cbHost), savedActive(t_cbActive) {
    t_cbHost = e.host;
    t_cbActive = true;
  }
  ~CallbackScope() {
    t_cbHost = savedHost;
    t_cbActive = savedActive;
  }
};

struct GraphicsScope {
  int prev;
  GraphicsScope() {
    vok_get_graphics();
    prev = vok_winget();
  }
  ~GraphicsScope() {
    vok_winset(prev);
    vok_release_graphics();
  }
};

bool windowMatches(const Entry& e) {
  const char* t = vok_wintitle_of(e.window);
  return t && e.title == t;
}

std::vector<std::shared_ptr<Entry>> entriesOf(int window) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  std::vector<std::shared_ptr<Entry>> v;
  for (auto& e : entries())
    if (e->alive && e->window == window) v.push_back(e);
  return v;
}

bool stillAlive(const Entry& e) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  return e.alive;
}

void forgetWindow(int window) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  auto& v = entries();
  for (auto& e : v)
    if (e->window == window) e->alive = false;
  v.erase(std::remove_if(v.begin(), v.end(), [](const std::shared_ptr<Entry>& e) { return !e->alive; }), v.end());
  ownWindows().erase(window);
}

void drawEntry(const Entry& e) {
  if (!stillAlive(e) || !e.draw) return;
  vok_winset(e.window);
  void* state = vok_save_graphics_state(0);
  {
    CallbackScope cs(e);
    e.draw(e.obj);
  }
  vok_winset(e.window);
  vok_restore_graphics_state(state);
  std::free(state);
}

void drawObjectsOf(int window) {
  for (auto& e : entriesOf(window)) {
    if (!windowMatches(*e)) {
      forgetWindow(window);
      return;
    }
    drawEntry(*e);
  }
}

// Expose method of the windows opened for objects: the background, then every object.
void exposeOwnWindow(int id) {
  GraphicsScope gs;
  vok_winset(id);
  int bg = 0;
  vok_get_background(&bg);
  vok_color(bg);
  vok_clear();
  drawObjectsOf(id);
}

bool isOwnWindow(int id) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  return ownWindows().count(id) != 0;
}

// Redraws a window with its objects: a window of its own through its expose
// method; a window of a unit by the unit's redraw, then the objects over it.
void redrawWindow(int id) {
  if (id == VOK_NO_WINDOW || !vok_wintitle_of(id)) {
    forgetWindow(id);
    return;
  }
  GraphicsScope gs;
  vok_redraw_window(id);
  if (!isOwnWindow(id)) drawObjectsOf(id);
  vok_winset(id);
  vok_XFlush();
}

void redrawWindowsOf(const std::vector<def_unittype*>& progs) {
  std::set<int> wins;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    for (auto& e : entries())
      if (e->alive && (progs.empty() || std::find(progs.begin(), progs.end(), e->prog) != progs.end()))
        wins.insert(e->window);
  }
  for (int w : wins) redrawWindow(w);
}

// Mouse events of a window go to its objects, the last registered first, until
// one takes the event; the window is then redrawn. An exposure redraws it.
void dispatchEvent(XEvent* ev, void*) {
  if (!ev) return;
  int x, y;
  unsigned state;
  int buttons[3];
  switch (ev->type) {
    case ButtonPress:
    case ButtonRelease:
      x = ev->xbutton.x;
      y = ev->xbutton.y;
      state = ev->xbutton.state;
      break;
    case MotionNotify:
      x = ev->xmotion.x;
      y = ev->xmotion.y;
      state = ev->xmotion.state;
      break;
    case Expose:
      // The handler takes the window's events: its exposures are redrawn here,
      // the window's own drawing first, then its objects.
      if (ev->xexpose.count == 0) {
        int exposed = vok_window_from_XWindow(ev->xany.window);
        if (exposed != VOK_NO_WINDOW) redrawWindow(exposed);
      }
      return;
    default: return;
  }
  buttons[0] = (state & Button1Mask) != 0;
  buttons[1] = (state & Button2Mask) != 0;
  buttons[2] = (state & Button3Mask) != 0;
  if (ev->type != MotionNotify && ev->xbutton.button >= 1 && ev->xbutton.button <= 3)
    buttons[ev->xbutton.button - 1] = ev->type == ButtonPress;
  int id = vok_window_from_XWindow(ev->xany.window);
  if (id == VOK_NO_WINDOW) return;
  std::vector<std::shared_ptr<Entry>> v = entriesOf(id);
  bool changed = false;
  ++t_dispatching;
  {
    GraphicsScope gs;
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
      const Entry& e = **it;
      if (!stillAlive(e) || !e.interact) continue;
      vok_winset(id);
      void* gstate = vok_save_graphics_state(0);
      int r;
      {
        CallbackScope cs(e);
        r = e.interact(x, y, buttons, e.obj);
      }
      vok_winset(id);
      vok_restore_graphics_state(gstate);
      std::free(gstate);
      if (r == 1) {
        changed = true;
        break;
      }
    }
  }
  --t_dispatching;
  std::vector<def_unittype*> updated;
  if (t_dispatching == 0) updated.swap(t_updates);
  if (changed) redrawWindow(id);
  if (!updated.empty()) redrawWindowsOf(updated);
}

// The function the UPDATE_ hooks of class libraries call after an object
// changed: the windows of the running program's objects are redrawn (after
// the event, while one is being dispatched).
void updateObjects() {
  def_unittype* p = vokprog::runningUnit();
  if (t_dispatching > 0) {
    if (std::find(t_updates.begin(), t_updates.end(), p) == t_updates.end()) t_updates.push_back(p);
    return;
  }
  redrawWindowsOf(p ? std::vector<def_unittype*>{p} : std::vector<def_unittype*>{});
}

[[maybe_unused]] const bool g_updateInstalled = [] {
  vokprog::setUpdateHandler(updateObjects);
  return true;
}();

// "VOK:title x y w h" or a plain title; the numbers are optional.
void parseWindowSpec(const char* spec, std::string& title, int geo[4]) {
  std::string s = spec ? spec : "";
  if (s.compare(0, 4, "VOK:") == 0) s = s.substr(4);
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) b = s.size();
  size_t e = s.find_first_of(" \t", b);
  if (e == std::string::npos) e = s.size();
  title = s.substr(b, e - b);
  std::replace(title.begin(), title.end(), '~', ' ');  // '~' stands for a blank
  const char* p = s.c_str() + e;
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) break;
    if (v < -100000 || v > 100000) break;
    geo[k] = static_cast<int>(v);
    p = end;
  }
}

// Unregisters the entries that `match` selects and redraws their windows.
template <class Match>
void dropEntries(Match match) {
  std::set<int> wins;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    auto& v = entries();
    for (auto& e : v)
      if (match(*e)) {
        e->alive = false;
        wins.insert(e->window);
      }
    v.erase(std::remove_if(v.begin(), v.end(), [](const std::shared_ptr<Entry>& e) { return !e->alive; }), v.end());
  }
  for (int w : wins) redrawWindow(w);
}

}  // namespace

namespace vokprog {

void dropCallbacksOf(def_unittype* progUnit) {
  dropEntries([progUnit](const Entry& e) { return e.prog == progUnit; });
}

}  // namespace vokprog

extern "C" {

int vok_add_cb(const char* window, void (*draw)(void*), int (*interact)(int, int, int*, void*), void* obj) {
  if (!obj) return VOK_NO_WINDOW;
  std::string title;
  int geo[4] = {0, 0, 400, 400};
  parseWindowSpec(window, title, geo);
  if (title.empty()) {
    vok_warning("vok_add_cb: no window named\n");
    return VOK_NO_WINDOW;
  }
  vok_rm_cb(obj);
  int id;
  {
    GraphicsScope gs;
    // A window beside the program first, then any window of that title.
    def_unittype* prog = vok_my_prog_unit();
    id = vok_find_window_from_str(title.c_str(), prog ? prog->host : nullptr);
    if (id == VOK_NO_WINDOW && prog) id = vok_find_window_from_str(title.c_str(), nullptr);
    if (id == VOK_NO_WINDOW) {
      int w = geo[2] > 0 ? geo[2] : 400, h = geo[3] > 0 ? geo[3] : 400;
      id = vok_open_window(geo[0], geo[1], w, h, title.c_str());
      if (id == VOK_NO_WINDOW) return VOK_NO_WINDOW;
      vok_set_data_rect(0, static_cast<float>(w), 0, static_cast<float>(h));
      vok_set_expose_method(id, exposeOwnWindow);
      vok_set_event_handler(id, dispatchEvent, nullptr);
      std::lock_guard<std::recursive_mutex> lk(g_mu);
      ownWindows().insert(id);
    }
  }
  auto e = std::make_shared<Entry>();
  e->obj = obj;
  e->draw = draw;
  e->interact = interact;
  e->window = id;
  e->title = vok_wintitle_of(id) ? vok_wintitle_of(id) : title;
  e->prog = vok_my_prog_unit();
  e->host = e->prog ? e->prog->host : nullptr;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    entries().push_back(e);
  }
  GraphicsScope gs;
  drawEntry(*e);
  return id;
}

void vok_rm_cb(void* obj) {
  if (obj) dropEntries([obj](const Entry& e) { return e.obj == obj; });
}

void vok_redraw_obj(void* obj) {
  int win = VOK_NO_WINDOW;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    for (auto& e : entries())
      if (e->alive && e->obj == obj) win = e->window;
  }
  if (win != VOK_NO_WINDOW) redrawWindow(win);
}

void vok_allow_callback_for_window(int id) {
  if (id == VOK_NO_WINDOW || !vok_wintitle_of(id)) return;
  vok_set_event_handler(id, dispatchEvent, nullptr);
}

void vok_redraw_cb_for(const char* title) {
  if (!title) return;
  int id = vok_find_window_from_title(title);
  if (id != VOK_NO_WINDOW && !entriesOf(id).empty()) redrawWindow(id);
}

def_unittype* vok_get_cb_host(void) {
  if (t_cbActive) return t_cbHost;
  if (def_unittype* p = vokprog::runningUnit()) return p->host;
  return ROOT;
}

}  // extern "C"
