// Helpers of the editor tests on the private display: the editor started as
// zel_main starts it, the main loop driven by the test, XTest pointer moves.
#pragma once

#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "shell/main_loop.h"

namespace zt {

// Start-up with an init file of the given text (-f /nonexistent); with
// into_dir the working directory becomes the test's own temporary directory.
// Returns the loop, none on failure (reported).
ZelLoopState* StartEditorOnDisplay(const std::string& name, const std::string& init_text, bool into_dir);
// Runs loop iterations while events come, until done() or the time is up.
bool RunLoopUntil(ZelLoopState* loop, const std::function<bool()>& done, int milliseconds = 5000);
// Moves the pointer to circuit coordinates of the circuit window; false when
// that window is not shown (the pointer then goes to a far corner of the screen).
bool PointerToCircuit(Display* dpy, int cx, int cy);

}  // namespace zt
