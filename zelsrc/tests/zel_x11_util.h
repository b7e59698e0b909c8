// Helpers of the editor tests on the private display: the editor started
// with its windows, the pointer moved with XTest, the loop run by hand.
#pragma once

#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zel_plugin.h"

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
// Runs loop iterations until no event came for quiet_ms (at most 5 s).
void Pump(ZelLoopState* loop, Display* dpy, int quiet_ms = 100);
// Presses or releases a pointer button through XTest.
void Button(Display* dpy, int button, bool down);
// A press and a release of the button.
void Click(Display* dpy, int button = 1);
// The root window point of circuit coordinates of an editor window (a slot).
void RootPoint(Display* dpy, int slot, int cx, int cy, int* rx, int* ry);

// One step of a user answering a dialog: a click on the button of that
// label, or a key typed with a held modifier.
struct Reply {
  const char* label = nullptr;
  KeySym key = 0;
  KeySym modifier = 0;
};
inline Reply ClickOn(const char* label) { return Reply{label, 0, 0}; }
inline Reply Type(KeySym key, KeySym modifier = 0) { return Reply{nullptr, key, modifier}; }

// A user at a display connection of its own: once a viewable window of that
// title is mapped, the pointer goes into it and the replies are given in
// turn (a button in the open dialog of that title under the runtime's root);
// answered is set when the window is gone afterwards. Within seconds.
std::thread AnswerDialog(const char* title, std::vector<Reply> replies, std::atomic<bool>* answered,
                         int seconds = 90);
// The open dialog under the runtime's root that has the title, else the last
// unit there (the caller holds the graphics lock).
unitptr DialogTitled(const std::string& title);
// Joins the answering thread, the graphics lock of this thread released meanwhile.
void JoinAnswer(std::thread& t);
// The first viewable window of that title below w, or 0.
Window FindTitled(Display* d, Window w, const char* title);

// A suite sharing one editor on the display and a display connection of its own.
class EditorOnDisplayTest : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  static Display* dpy;
  static void StartEditor(const std::string& name, const std::string& init);
  static void StopEditor();
  void PointerTo(int cx, int cy) { PointerToCircuit(dpy, cx, cy); }
  bool RunUntil(const std::function<bool()>& done, int seconds = 5) { return RunLoopUntil(loop, done, seconds); }
  static void Pump(int quiet_ms = 100) { zt::Pump(loop, dpy, quiet_ms); }
  // The pointer moved to circuit coordinates of a window, and the events handled.
  static void PointerIn(int slot, int cx, int cy) {
    PointerToWindow(dpy, slot, cx, cy);
    Pump();
  }
  static void Press(int button = 1) {
    zt::Button(dpy, button, true);
    Pump();
  }
  static void Release(int button = 1) {
    zt::Button(dpy, button, false);
    Pump();
  }
  // Moves from one point of a window to another in steps (a drag while a button is held).
  static void DragTo(int slot, int x0, int y0, int x1, int y1, int steps = 8) {
    for (int k = 1; k <= steps; ++k) PointerIn(slot, x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
  }
};

}  // namespace zt
