// Embedding mode: the keyboard focus stays with the runtime's main window,
// the first top-level window it opened that is shown.
#include <X11/Xlib.h>

#include "window_internal.h"

using namespace vokwin;

namespace {

WinRec* main_window() {
  for (auto& e : state().windows) {
    WinRec* w = e.second.get();
    if (w && w->isX && w->mapped && !w->imported && w->parentX == 0 && w->xwin) return w;
  }
  return nullptr;
}

}  // namespace

extern "C" {

void vok_restrict_focus_to_main_window(void) {
  Display* dpy = vok_XDisplay();
  WinRec* m = dpy ? main_window() : nullptr;
  if (!m) return;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus == m->xwin) return;
  // Focus held by another program's window stays there.
  if (focus != None && focus != PointerRoot && !findByX(focus)) return;
  XSetInputFocus(dpy, m->xwin, RevertToParent, CurrentTime);
  XFlush(dpy);
}

// Keys go to the window under the pointer again (a dialog that opened took the focus).
void vok_focus_follows_pointer(void) {
  Display* dpy = vok_XDisplay();
  if (!dpy) return;
  vok_get_graphics();
  XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  XFlush(dpy);
  vok_release_graphics();
}

}  // extern "C"
