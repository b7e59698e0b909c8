// Helpers of the editor tests on the private display: the editor started
// with its windows, the pointer moved with XTest, the loop run by hand.
#pragma once

#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>

#include <functional>
#include <string>

struct ZelLoopState;

namespace zt {

// Starts the editor from an init file holding init (no folder file); the
// loop after its start, or none.
ZelLoopState* StartEditorOnDisplay(const std::string& name, const std::string& init);
// Moves the pointer to circuit coordinates of an editor window (a slot).
void PointerToWindow(Display* dpy, int slot, int cx, int cy);
// Moves the pointer to circuit coordinates of the Circuit window.
void PointerToCircuit(Display* dpy, int cx, int cy);
// Types a key (with a held modifier) through XTest and waits a little.
void Key(Display* dpy, KeySym ks, KeySym modifier = 0);
// Runs loop iterations while events come, until done() or the time is up.
bool RunLoopUntil(ZelLoopState* loop, const std::function<bool()>& done, int seconds = 5);

// A suite sharing one editor on the display and a display connection of its own.
class EditorOnDisplayTest : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  static Display* dpy;
  static void StartEditor(const std::string& name, const std::string& init);
  static void StopEditor();
  void PointerTo(int cx, int cy) { PointerToCircuit(dpy, cx, cy); }
  bool RunUntil(const std::function<bool()>& done, int seconds = 5) { return RunLoopUntil(loop, done, seconds); }
};

}  // namespace zt
