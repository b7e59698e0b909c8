// The runtime's event loop run by hand in the on-screen tests.
#pragma once

#include <functional>

namespace vokt {

// Dispatches the runtime's events for up to ms milliseconds, until done()
// says so. Whatever is queued when the time is up is dispatched still, so a
// test descheduled on a busy machine never skips the events it caused.
bool pumpEvents(const std::function<bool()>& done, int ms = 3000);
// Dispatches events for ms milliseconds.
inline void drainEvents(int ms) { pumpEvents([] { return false; }, ms); }

}  // namespace vokt
