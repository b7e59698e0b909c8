// The editor on the private display: real clicks on the command menu's twenty
// entries reach their commands, and clicks on an icon's hot zones reach the
// zone's action through the main loop.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/hot_zones.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/events.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "shell/startup.h"
#include "canvas/note_edit.h"
#include "zel_test_util.h"

namespace {

std::atomic<bool> g_answered{false};

class CommandsOnDisplay : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  static Display* dpy;

  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    std::string dir = zt::TempDir("cmdx11");
    ASSERT_EQ(::chdir(dir.c_str()), 0);  // the exit-status file stays in the test's directory
    zt::WriteFile(dir + "/init", "-ModuleWdwOn 1 -CircuitWdwXll 300 -CircuitWdwYll 100\n");
    static std::string init = "-@" + dir + "/init";
    static char* argv[] = {const_cast<char*>("zel"), init.data(), const_cast<char*>("-f"),
                           const_cast<char*>("/nonexistent"), nullptr};
    ZelLoopArgs args{};
    ASSERT_EQ(ZelStartUp(4, argv, &args), -1);
    loop = ZelLoopBegin(args);
    int code = 0;
    ASSERT_EQ(ZelLoopStart(loop, &code), 1);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
  }

  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    ZelLoopEnd(loop);
  }

  static void Click(int button = 1) {
    XSync(dpy, False);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
  }

  // Runs loop iterations while events come, until done() or 5 s.
  static bool RunUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      if (!vok_peek_event()) {
        usleep(10000);
        continue;
      }
      int code = 0;
      EXPECT_EQ(ZelLoopIteration(loop, &code), 1);
    }
    return done();
  }

  // Lets pending events pass through the loop.
  static void Drain() {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      if (!vok_peek_event()) {
        usleep(10000);
        continue;
      }
      int code = 0;
      ZelLoopIteration(loop, &code);
    }
  }

  // Clicks a menu entry by its label and runs the loop until the record holds it.
  static bool ClickMenu(const char* label, const std::function<bool()>& done) {
    vok_warp_pointer_to_button(label, guMenue);
    Click();
    // The menu keeps the events while the pointer stays in it.
    PointerTo(600, 500);
    return RunUntil(done);
  }

  static bool Recorded(int entry) {
    const std::vector<int>& r = ZelDispatchRecord();
    return std::find(r.begin(), r.end(), entry) != r.end();
  }

  // A helper thread presses a dialog's button once the modal dialog is open.
  static std::thread AnswerWhenOpen(unitptr dialog, const char* label) {
    g_answered = false;
    return std::thread([dialog, label] {
      Display* d = XOpenDisplay(nullptr);
      for (int k = 0; k < 200 && d; ++k) {
        vok_get_graphics();
        bool open = vok_input_window_is_open(dialog);
        vok_release_graphics();
        if (open) {
          usleep(150000);
          vok_get_graphics();
          vok_warp_pointer_to_button(label, dialog);
          vok_release_graphics();
          XSync(d, False);
          XTestFakeButtonEvent(d, 1, True, CurrentTime);
          XTestFakeButtonEvent(d, 1, False, CurrentTime);
          XSync(d, False);
          usleep(300000);
          vok_get_graphics();
          open = vok_input_window_is_open(dialog);
          vok_release_graphics();
          if (!open) {
            g_answered = true;
            break;
          }
        }
        usleep(25000);
      }
      if (d) XCloseDisplay(d);
    });
  }

  // Moves the pointer to circuit coordinates of the circuit window.
  static void PointerTo(int cx, int cy) {
    const IconWindow& w = gasIconWdw[ZEL_WDW_CIRCUIT];
    Window xw = w.visible && w.id >= 0 ? vok_XWindow_of(w.id) : 0;
    if (!xw) {  // hidden: somewhere off the menu
      XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1200, 1000, CurrentTime);
      XSync(dpy, False);
      return;
    }
    int px = static_cast<int>(cx * gfZelXScale);
    int py = static_cast<int>((w.h - 1 - cy) * gfZelYScale);
    int rx, ry;
    Window child;
    XTranslateCoordinates(dpy, xw, DefaultRootWindow(dpy), px, py, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XSync(dpy, False);
  }
};
ZelLoopState* CommandsOnDisplay::loop = nullptr;
Display* CommandsOnDisplay::dpy = nullptr;

TEST_F(CommandsOnDisplay, TwentyButtonsReachTheirCommands) {
  ASSERT_NE(guMenue, nullptr);
  ASSERT_EQ(gasIconWdw[ZEL_WDW_MENU].shown, guMenue);
  ASSERT_GE(gasIconWdw[ZEL_WDW_MENU].id, 0);
  ASSERT_TRUE(vok_input_window_is_open(guMenue));

  // Entry 0: the circuit selector switches the buffer.
  ASSERT_TRUE(ClickMenu(gacZelCommands[0], [] { return ZelGetCurrentCircuit() != 0; }));
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, ZelGetRootIconOfCircuit(ZelGetCurrentCircuit()));
  ZelSetCurrentCircuit(0);
  Drain();

  // Entry 2: Hide closes the editor windows, a second click opens them.
  ASSERT_TRUE(ClickMenu(gacZelCommands[ZEL_CMD_HIDE], [] { return gasIconWdw[ZEL_WDW_CIRCUIT].visible == 0; }));
  EXPECT_EQ(gasIconWdw[ZEL_WDW_MODULES].visible, 0);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_WIRE].visible, 0);
  ASSERT_TRUE(ClickMenu(gacZelCommands[ZEL_CMD_HIDE], [] { return gasIconWdw[ZEL_WDW_CIRCUIT].visible == 1; }));
  EXPECT_GE(gasIconWdw[ZEL_WDW_CIRCUIT].id, 0);
  Drain();

  // The buttons: each click runs its own command.
  for (int k = 1; k < ZEL_MENU_COMMANDS; ++k) {
    if (k == ZEL_CMD_HIDE) continue;
    ZelClearDispatchRecord();
    std::thread answer;
    if (k == ZEL_CMD_PREFS) {
      *ZelValuePin(guPrefs, 0, 16) = 7;  // grid snap
      vok_set_widgets(guPrefs, -1);
      answer = AnswerWhenOpen(guPrefs, "Ok");
    }
    if (k == ZEL_CMD_QUIT) answer = AnswerWhenOpen(ZelExitDialog(), "Cancel");
    EXPECT_TRUE(ClickMenu(gacZelCommands[k], [k] { return Recorded(k); })) << gacZelCommands[k];
    if (answer.joinable()) {
      int held = vok_graphics_held();  // the helper takes the lock to find the button
      for (int i = 0; i < held; ++i) vok_release_graphics();
      answer.join();
      for (int i = 0; i < held; ++i) vok_get_graphics();
      EXPECT_TRUE(g_answered) << gacZelCommands[k];
    }
    EXPECT_EQ(ZelDispatchRecord().front(), k) << gacZelCommands[k];
    switch (k) {
      case ZEL_CMD_PREFS:
        EXPECT_EQ(giPrefSnap, 7);
        EXPECT_FALSE(vok_input_window_is_open(guPrefs));
        break;
      case ZEL_CMD_QUIT:  // Cancel: the editor goes on
        EXPECT_FALSE(vok_input_window_is_open(ZelExitDialog()));
        break;
      case ZEL_CMD_NAME:  // nothing selected: the icon is picked with the next click
        EXPECT_EQ(ZelRegisteredAction(), FinishNameAction);
        EXPECT_EQ(ZelActionIsSticky(), 1);
        remove_unit(static_cast<unitptr>(ZelRegisteredActionData()));  // the prompt
        ZelRegisterStickyAction(nullptr, nullptr);
        break;
      case ZEL_CMD_ADDNOTE:  // the note is placed with the next click
        EXPECT_EQ(ZelRegisteredAction(), FinishAddNote);
        EXPECT_EQ(ZelActionIsSticky(), 1);
        remove_unit(static_cast<unitptr>(ZelRegisteredActionData()));  // the prompt
        ZelRegisterStickyAction(nullptr, nullptr);
        break;
      case ZEL_CMD_MOVE:  // the first press waits for the destination
        EXPECT_NE(ZelLoopMoveState()->info_box, nullptr);
        EXPECT_EQ(ZelLoopMoveState()->source, guRootIcon);
        break;
      default:
        break;
    }
    Drain();
  }
  if (ZelLoopMoveState()->info_box) remove_unit(ZelLoopMoveState()->info_box);
  *ZelLoopMoveState() = ZelMoveState{};
}

TEST_F(CommandsOnDisplay, ClicksOnHotZonesReachTheirActions) {
  unitptr w = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, guCircuitRoot);
  unitptr icon = icon_unit(100, 200, nullptr, nullptr, nullptr, w, guRootIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->adapt, adapt_icon_unit);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  struct Case {
    int x, y;
    ZelAction action;
    const char* zone;
  } cases[] = {
      {150, 225, DragIconAction, "inner area"}, {117, 272, OpenIconAction, "= button"},
      {140, 205, RemoveIconAction, "remove box"}, {147, 272, IconExecAction, "x button"},
      {162, 272, FileIOAction, "c button"},     {105, 240, AttachWireAction, "input field"},
      {175, 240, AttachWireAction, "output field"}, {125, 205, NoAction, "elsewhere on the icon"},
  };
  for (const Case& c : cases) {
    PointerTo(400, 400);
    Drain();
    PointerTo(c.x, c.y);
    EXPECT_TRUE(RunUntil([&] { return ZelFocusObj() == icon && ZelRegisteredAction() == c.action; })) << c.zone;
    Click();
    EXPECT_TRUE(RunUntil([&] { return ZelLastActionRun() == c.action; })) << c.zone;
    EXPECT_EQ(ZelGetCurrentEvent()->wdw, &gasIconWdw[ZEL_WDW_CIRCUIT]);
    Drain();
  }
  // The pin pick names the icon's field under the pointer.
  EXPECT_EQ(ZelLastFieldPick()->icon, icon);
  EXPECT_EQ(ZelLastFieldPick()->field, w->out[0]);
  // Empty canvas: area selection of the circuit's own container.
  PointerTo(500, 450);
  EXPECT_TRUE(RunUntil([] { return ZelRegisteredAction() == SelectAreaAction; }));
  RemoveUnit(icon);
  Drain();
}

}  // namespace
