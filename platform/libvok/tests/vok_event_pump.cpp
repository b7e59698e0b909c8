/*
 * Alternates between dispatching one runtime event and testing the caller's condition, then makes
 * a final bounded pass over queued events.
 */
#include "vok_event_pump.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "vok.h"

namespace vokt {

bool pumpEvents(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    vok_XSync();
    if (vok_peek_event()) {
      XEvent e;
      vok_wait_for_event(&e);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Also tested after an idle sleep, so ms of 0 skips this loop entirely.
    if (done()) return true;
  }
  // Only what is queued now: handling an event may queue another (timers do).
  vok_XSync();
  Display* d = vok_XDisplay();
  // Without a display the count is 0; the peek ends the pass early if handlers already consumed
  // counted events.
  for (int k = d ? XEventsQueued(d, QueuedAlready) : 0; k > 0 && vok_peek_event(); --k) {
    XEvent e;
    vok_wait_for_event(&e);
    if (done()) return true;
  }
  return done();
}

}  // namespace vokt
