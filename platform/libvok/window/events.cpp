// The event layer: waiting, put-back and removal of events, keys, pointer and
// the terminal keyboard.
#include "window_internal.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace vokwin {
namespace {

struct EventState {
  std::deque<XEvent> queue;   // events without a display (put back)
  XEvent cur{};               // the event last returned by vok_wait_for_event
  bool curValid = false;
  bool curFresh = false;      // vok_XGetKey has not read it yet
  std::vector<uint64_t> heldKeys;  // keys pressed and not released, oldest first
  int heldButtons[3] = {0, 0, 0};
  std::map<int, void (*)(void)> functionKeys;
  bool noblock = false;
  bool termSaved = false;
  termios savedTerm{};
};

EventState& ev() {
  static EventState e;
  return e;
}

// The display events come from; none in batch mode, where put-back events serve.
Display* liveDisplay() { return vok_batchmode() ? nullptr : xDisplay(); }

long maskOfType(int type) {
  switch (type) {
    case KeyPress: return KeyPressMask;
    case KeyRelease: return KeyReleaseMask;
    case ButtonPress: return ButtonPressMask;
    case ButtonRelease: return ButtonReleaseMask;
    case MotionNotify: return PointerMotionMask | ButtonMotionMask | Button1MotionMask | Button2MotionMask |
                              Button3MotionMask;
    case EnterNotify: return EnterWindowMask;
    case LeaveNotify: return LeaveWindowMask;
    case FocusIn:
    case FocusOut: return FocusChangeMask;
    case KeymapNotify: return KeymapStateMask;
    case Expose:
    case GraphicsExpose:
    case NoExpose: return ExposureMask;
    case VisibilityNotify: return VisibilityChangeMask;
    case CreateNotify: return SubstructureNotifyMask;
    case DestroyNotify:
    case UnmapNotify:
    case MapNotify:
    case ReparentNotify:
    case ConfigureNotify:
    case GravityNotify:
    case CirculateNotify: return StructureNotifyMask | SubstructureNotifyMask;
    case ResizeRequest: return ResizeRedirectMask;
    case PropertyNotify: return PropertyChangeMask;
    case ColormapNotify: return ColormapChangeMask;
    default: return 0;
  }
}

bool matches(const XEvent& e, long mask) { return mask == -1 || (maskOfType(e.type) & mask) != 0; }

uint64_t keysymOf(XEvent& e) {
  KeySym ks = NoSymbol;
  char buf[8];
  XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
  return ks == NoSymbol ? 0 : static_cast<uint64_t>(ks);
}

uint64_t keysymOfBatch(const XEvent& e) { return static_cast<uint64_t>(e.xkey.keycode); }

// Keys and buttons seen on the way, for pointer events and for batch mode.
void track(XEvent& e) {
  EventState& s = ev();
  if (e.type == KeyPress || e.type == KeyRelease) {
    uint64_t k = liveDisplay() ? keysymOf(e) : keysymOfBatch(e);
    s.heldKeys.erase(std::remove(s.heldKeys.begin(), s.heldKeys.end(), k), s.heldKeys.end());
    if (e.type == KeyPress && k) s.heldKeys.push_back(k);
  } else if (e.type == ButtonPress || e.type == ButtonRelease) {
    unsigned b = e.xbutton.button;
    if (b >= 1 && b <= 3) s.heldButtons[b - 1] = e.type == ButtonPress;
  }
}

bool isModifier(uint64_t k) { return k >= XK_Shift_L && k <= XK_Hyper_R; }

uint64_t heldKey() {
  EventState& s = ev();
  for (auto it = s.heldKeys.rbegin(); it != s.heldKeys.rend(); ++it)
    if (!isModifier(*it)) return *it;
  return s.heldKeys.empty() ? 0 : s.heldKeys.back();
}

// Runs the window layer's handling of an event on its way to the caller.
void dispatch(XEvent& e) {
  track(e);
  if (e.type == MappingNotify) {
    XRefreshKeyboardMapping(&e.xmapping);
    return;
  }
  WinRec* w = findByX(e.xany.window);
  if (!w) return;
  int id = w->id;
  // The Print key writes the window as an EPS drawing; the event goes on.
  if (e.type == KeyPress && liveDisplay() && keysymOf(e) == XK_Print) {
    std::string file = "vok-window-" + std::to_string(id) + ".eps";
    if (!vok_window_to_eps(id, file.c_str(), 0, 0, 0)) vok_warning("vok: could not write %s\n", file.c_str());
    w = find(id);
    if (!w) return;
  }
  if (w->eventFn) {
    // The record keeps the window's size also while a handler takes its events.
    if (e.type == ConfigureNotify && (e.xconfigure.width != w->w || e.xconfigure.height != w->h)) {
      w->w = e.xconfigure.width;
      w->h = e.xconfigure.height;
      recordResize(*w);
    }
    w->eventFn(&e, w->eventData);
    return;
  }
  switch (e.type) {
    case Expose:
      if (e.xexpose.count == 0) vok_redraw_window(id);
      break;
    case MapNotify:
      w->mapped = true;
      break;
    case UnmapNotify:
      w->mapped = false;
      break;
    case ClientMessage: {
      // The window manager's close button: a unit's window is closed as W_CLOSE
      // closes it; an auto-exit window ends the program.
      static Atom del = XInternAtom(e.xany.display, "WM_DELETE_WINDOW", False);
      if (e.xclient.format != 32 || static_cast<Atom>(e.xclient.data.l[0]) != del) break;
      def_unittype* u = w->unit;
      if (u && !is_not_unit(u) && w->info && u->win == w->info)
        ctrl_unit(W_CLOSE, u);
      else
        windowClosedOrUnmapped(*w);
      break;
    }
    case ConfigureNotify: {
      int nw = e.xconfigure.width, nh = e.xconfigure.height;
      if (nw != w->w || nh != w->h) {
        w->w = nw;
        w->h = nh;
        recordResize(*w);
        if (w->resizeSet) {
          if (w->resizeFn) w->resizeFn(id);
        } else {
          vok_resize_notify(id);
        }
      }
      break;
    }
    default:
      break;
  }
}

void setCurrent(const XEvent& e) {
  EventState& s = ev();
  s.cur = e;
  s.curValid = true;
  s.curFresh = true;
}

int idOf(const XEvent& e) { return vok_window_from_XWindow(e.xany.window); }

struct IfArgs {
  long mask;
  const std::vector<unsigned long>* except;
  unsigned long window;  // 0: any
};

Bool removable(Display*, XEvent* e, XPointer arg) {
  auto* a = reinterpret_cast<IfArgs*>(arg);
  if (!matches(*e, a->mask)) return False;
  if (a->window && e->xany.window != a->window) return False;
  if (a->except && std::find(a->except->begin(), a->except->end(), e->xany.window) != a->except->end())
    return False;
  return True;
}

void dropEvents(long mask, const std::vector<unsigned long>* except, unsigned long window) {
  EventState& s = ev();
  IfArgs a{mask, except, window};
  std::deque<XEvent> kept;
  for (XEvent e : s.queue)
    if (!removable(nullptr, &e, reinterpret_cast<XPointer>(&a))) kept.push_back(e);
  s.queue.swap(kept);
  if (Display* d = liveDisplay()) {
    XEvent e;
    XSync(d, False);
    while (XCheckIfEvent(d, &e, removable, reinterpret_cast<XPointer>(&a))) track(e);
  }
}

void restoreTerminal() {
  EventState& s = ev();
  if (s.termSaved) tcsetattr(STDIN_FILENO, TCSANOW, &s.savedTerm);
}

int wakeupFd = -1;  // vok_set_wakeup_fd

}  // namespace

void forgetWindowEvents(int id) {
  WinRec* w = find(id);
  if (!w || !w->xwin) return;
  dropEvents(-1, nullptr, w->xwin);
  EventState& s = ev();
  if (s.curValid && s.cur.xany.window == w->xwin) s.curValid = false;
}

}  // namespace vokwin

using namespace vokwin;

extern "C" {

void vok_set_wakeup_fd(int fd) { wakeupFd = fd; }

int vok_wait_for_event(XEvent* out) {
  XEvent scratch;
  XEvent& e = out ? *out : scratch;
  e.type = 0;
  EventState& s = ev();
  Display* d = liveDisplay();
  if (!d) {
    if (s.queue.empty()) {
      s.curValid = false;
      return VOK_NO_WINDOW;
    }
    e = s.queue.front();
    s.queue.pop_front();
    track(e);
    setCurrent(e);
    return idOf(e);
  }
  // Other threads may draw while this one waits: the caller's holds of the
  // graphics lock are given up and taken again before returning.
  int held = vok_graphics_held();
  for (int i = 0; i < held; ++i) vok_release_graphics();
  int id;
  for (;;) {
    vok_get_graphics();
    if (XPending(d) > 0) {
      XNextEvent(d, &e);
      dispatch(e);
      setCurrent(e);
      id = idOf(e);
      break;
    }
    vok_release_graphics();
    pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakeupFd, POLLIN, 0}};
    if (poll(p, wakeupFd >= 0 ? 2 : 1, 20) > 0 && wakeupFd >= 0 && (p[1].revents & POLLIN)) {
      s.curValid = false;
      id = VOK_NO_WINDOW;
      vok_get_graphics();
      break;
    }
  }
  for (int i = 1; i < held; ++i) vok_get_graphics();
  if (held == 0) vok_release_graphics();
  return id;
}

int vok_peek_event(void) {
  if (!ev().queue.empty()) return 1;
  Display* d = liveDisplay();
  return d && XPending(d) > 0 ? 1 : 0;
}

void vok_put_back_event(XEvent* e) {
  if (!e) return;
  if (Display* d = liveDisplay())
    XPutBackEvent(d, e);
  else
    ev().queue.push_front(*e);
}

void vok_remove_events(long mask, int id) {
  WinRec* w = find(id);
  if (!w || !w->xwin) return;
  dropEvents(mask, nullptr, w->xwin);
}

void vok_remove_events1_except(long mask, int n, const int* ids) {
  std::vector<unsigned long> except;
  for (int i = 0; ids && i < n; ++i)
    if (WinRec* w = find(ids[i])) except.push_back(w->xwin);
  dropEvents(mask, &except, 0);
}

void vok_set_event_handler(int id, void (*h)(XEvent*, void*), void* data) {
  if (WinRec* w = find(id)) {
    w->eventFn = h;
    w->eventData = h ? data : nullptr;
  }
}

int vok_window_entered(void) {
  EventState& s = ev();
  if (!s.curValid || s.cur.type != EnterNotify) return VOK_NO_WINDOW;
  return idOf(s.cur);
}

void vok_query_buttons(int held[3]) {
  if (!held) return;
  if (Display* d = liveDisplay()) {
    ::Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    held[0] = (mask & Button1Mask) != 0;
    held[1] = (mask & Button2Mask) != 0;
    held[2] = (mask & Button3Mask) != 0;
    return;
  }
  for (int i = 0; i < 3; ++i) held[i] = ev().heldButtons[i];
}

void vok_query_pointer(unsigned long xwindow, int* x, int* y, unsigned* stateOut) {
  int px = 0, py = 0;
  unsigned mask = 0;
  Display* d = liveDisplay();
  if (d && xwindow) {
    ::Window root, child;
    int rx, ry;
    XQueryPointer(d, xwindow, &root, &child, &rx, &ry, &px, &py, &mask);
    int h = 0;
    if (WinRec* w = findByX(xwindow)) {
      h = w->h;
    } else {
      ::Window r;
      int gx, gy;
      unsigned gw, gh, bw, dep;
      if (XGetGeometry(d, xwindow, &r, &gx, &gy, &gw, &gh, &bw, &dep)) h = static_cast<int>(gh);
    }
    py = h - 1 - py;
  }
  if (x) *x = px;
  if (y) *y = py;
  if (stateOut) *stateOut = mask;
}

int vok_locate(int id, int* x, int* y, int buttons[3], long* key) {
  WinRec* w = id == -1 ? current() : find(id);
  unsigned mask = 0;
  int px = 0, py = 0;
  if (w) vok_query_pointer(w->xwin, &px, &py, &mask);
  if (x) *x = px;
  if (y) *y = py;
  int held[3];
  vok_query_buttons(held);
  if (buttons)
    for (int i = 0; i < 3; ++i) buttons[i] = held[i];
  uint64_t k = heldKey();
  if (Display* d = liveDisplay()) {
    // Keys still held according to the server; keys released meanwhile do not count.
    char keys[32];
    XQueryKeymap(d, keys);
    if (k) {
      KeyCode kc = XKeysymToKeycode(d, static_cast<KeySym>(k));
      if (!kc || !(keys[kc / 8] & (1 << (kc % 8)))) k = 0;
    }
  }
  if (key) *key = static_cast<long>(k);
  return static_cast<int>(k);
}

void vok_warp_pointer(int x, int y) {
  WinRec* w = current();
  Display* d = liveDisplay();
  if (!w || !d || !w->xwin) return;
  int top = y >= 0 ? w->h - 1 - y : -y;
  XWarpPointer(d, None, w->xwin, 0, 0, 0, 0, x, top);
  // Done when the call returns: input that other clients send next finds the pointer moved.
  XSync(d, False);
}

uint64_t vok_XGetKey(void) {
  EventState& s = ev();
  if (s.curValid && s.curFresh) {
    s.curFresh = false;
    switch (s.cur.type) {
      case KeyPress:
      case KeyRelease:
        return liveDisplay() ? keysymOf(s.cur) : keysymOfBatch(s.cur);
      case ButtonPress:
      case ButtonRelease:
      case MotionNotify:
        return heldKey();
      default:
        return 0;
    }
  }
  if (Display* d = liveDisplay()) {
    XEvent e;
    if (XCheckMaskEvent(d, KeyPressMask, &e)) {
      track(e);
      return keysymOf(e);
    }
    return 0;
  }
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
    if (it->type == KeyPress) {
      XEvent e = *it;
      s.queue.erase(it);
      track(e);
      return keysymOfBatch(e);
    }
  return 0;
}

int vok_XQueryKeys(int n, const long* keysyms) {
  if (!keysyms || n <= 0) return 0;
  if (Display* d = liveDisplay()) {
    char keys[32];
    XQueryKeymap(d, keys);
    for (int i = 0; i < n; ++i) {
      KeyCode kc = XKeysymToKeycode(d, static_cast<KeySym>(keysyms[i]));
      if (kc && (keys[kc / 8] & (1 << (kc % 8)))) return 1;
    }
    return 0;
  }
  const auto& held = ev().heldKeys;
  for (int i = 0; i < n; ++i)
    if (std::find(held.begin(), held.end(), static_cast<uint64_t>(keysyms[i])) != held.end()) return 1;
  return 0;
}

int vok_alt_key_of(const XEvent* e) {
  if (!e || e->type != KeyPress || !(e->xkey.state & Mod1Mask)) return 0;
  XKeyEvent k = e->xkey;
  k.state &= ~Mod1Mask;
  char buf[8] = {0};
  KeySym ks;
  int n = XLookupString(&k, buf, sizeof buf, &ks, nullptr);
  if (n < 1) return 0;
  return static_cast<signed char>(buf[0]);
}

void vok_wait_until_no_key_pressed(void) {
  Display* d = liveDisplay();
  if (!d) return;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    char keys[32];
    XQueryKeymap(d, keys);
    bool any = false;
    for (char k : keys) any = any || k != 0;
    if (!any) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int vok_function_key(void) {
  EventState& s = ev();
  if (!s.curValid || s.cur.type != KeyPress) return 0;
  uint64_t k = liveDisplay() ? keysymOf(s.cur) : keysymOfBatch(s.cur);
  if (k >= XK_F1 && k <= XK_F35) return static_cast<int>(k - XK_F1) + 1;
  return 0;
}

void vok_register_function_key_cmd(int n, void (*fn)(void)) {
  if (fn)
    ev().functionKeys[n] = fn;
  else
    ev().functionKeys.erase(n);
}

void vok_do_function_key_cmd(int n) {
  auto& m = ev().functionKeys;
  auto it = m.find(n);
  if (it != m.end() && it->second) it->second();
}

int vok_keystroke(void) {
  unsigned char c;
  if (ev().noblock) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return 0;
  }
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) return c ? c : 0;
  return n == 0 ? -1 : 0;
}

void vok_noblock_stdin(void) {
  EventState& s = ev();
  s.noblock = true;
  if (isatty(STDIN_FILENO) && !s.termSaved && tcgetattr(STDIN_FILENO, &s.savedTerm) == 0) {
    s.termSaved = true;
    std::atexit(restoreTerminal);
    termios t = s.savedTerm;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
}

void vok_normal_stdin(void) {
  EventState& s = ev();
  s.noblock = false;
  restoreTerminal();
}

int vok_check_user_break(void) {
  using clock = std::chrono::steady_clock;
  static clock::time_point due{};
  if (!vok_is_main_thread()) return 0;
  clock::time_point now = clock::now();
  if (now < due) return 0;
  due = now + std::chrono::milliseconds(200);
  if (!liveDisplay()) return vok_keystroke() == 27 ? 1 : 0;
  Display* d = liveDisplay();
  XEvent e;
  if (XCheckMaskEvent(d, KeyPressMask, &e)) {
    track(e);
    return keysymOf(e) == XK_Escape ? 1 : 0;
  }
  return 0;
}

void vok_bell(void) {
  if (Display* d = liveDisplay()) {
    XBell(d, 0);
    XFlush(d);
  } else {
    std::fputc('\a', stderr);
  }
}

}  // extern "C"
