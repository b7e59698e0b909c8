// The editor on the private display: real clicks on the command menu's twenty
// entries reach their commands, and clicks on an icon's hot zones reach the
// zone's action through the main loop.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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
#include "canvas/note_edit.h"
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
#include "shell/run.h"
#include "shell/startup.h"
#include "canvas/note_edit.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

std::atomic<bool> g_answered{false};

class CommandsOnDisplay : public ::testing::Test {
 protected:
  static ZelLoopState* loop;
  static Display* dpy;

  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    // The exit-status file stays in the test's own directory.
    ASSERT_EQ(::chdir(zt::TempDir("cmdx11").c_str()), 0);
    loop = zt::StartEditorOnDisplay("cmdx11", "-ModuleWdwOn 1 -CircuitWdwXll 300 -CircuitWdwYll 100\n");
    ASSERT_NE(loop, nullptr);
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

  // The machine is shared: a generous limit.
  static bool RunUntil(const std::function<bool()>& done) { return zt::RunLoopUntil(loop, done, 15); }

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

  // A helper thread types Esc into the first window with the title once it
  // is mapped (the choice boxes a command makes for itself).
  static Window FindTitled(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      bool match = std::string(name) == title;
      XFree(name);
      XWindowAttributes a;
      if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n))
      for (unsigned k = 0; k < n && !found; ++k) found = FindTitled(d, children[k], title);
    if (children) XFree(children);
    return found;
  }
  static std::thread EscapeWhenMapped(const char* title) {
    g_answered = false;
    return std::thread([title] {
      Display* d = XOpenDisplay(nullptr);
      // The machine is shared: the box may take long to appear.
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
      while (d && std::chrono::steady_clock::now() < end) {
        if (Window w = FindTitled(d, DefaultRootWindow(d), title)) {
          usleep(150000);
          XWarpPointer(d, None, w, 0, 0, 0, 0, 5, 5);
          XSync(d, False);
          KeyCode esc = XKeysymToKeycode(d, XK_Escape);
          XTestFakeKeyEvent(d, esc, True, CurrentTime);
          XTestFakeKeyEvent(d, esc, False, CurrentTime);
          XSync(d, False);
          usleep(300000);
          if (!FindTitled(d, DefaultRootWindow(d), title)) {
            g_answered = true;
            break;
          }
        }
        usleep(25000);
      }
      if (d) XCloseDisplay(d);
    });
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
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
      while (d && std::chrono::steady_clock::now() < end) {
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

  // Moves the pointer to circuit coordinates of the circuit window; while
  // that window is hidden, to a corner of the screen away from the menu.
  static void PointerTo(int cx, int cy) {
    const IconWindow& w = gasIconWdw[ZEL_WDW_CIRCUIT];
    if (w.visible && w.id >= 0 && vok_XWindow_of(w.id)) {
      zt::PointerToCircuit(dpy, cx, cy);
      return;
    }
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1200, 1000, CurrentTime);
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
    if (k == ZEL_CMD_CONTROL) answer = AnswerWhenOpen(ZelControlDialog(), "Ok");
    if (k == ZEL_CMD_QUIT) answer = AnswerWhenOpen(ZelExitDialog(), "Cancel");
    if (k == ZEL_CMD_LOAD) answer = AnswerWhenOpen(guQueryLoadFile, "Cancel");
    if (k == ZEL_CMD_SAVE) answer = AnswerWhenOpen(guQuerySaveFile, "Cancel");
    if (k == ZEL_CMD_CLEAR) answer = EscapeWhenMapped("Choice");
    // Commands this build lacks warn; the error report is answered No.
    if (k == ZEL_CMD_INFO || k == ZEL_CMD_FIND || k == ZEL_CMD_HTML || k == ZEL_CMD_MAKECODE || k == ZEL_CMD_DEFINE)
      answer = EscapeWhenMapped("Choice");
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
      case ZEL_CMD_ADDNOTE:  // the note's place is picked with the next click
        EXPECT_EQ(ZelRegisteredAction(), FinishAddNote);
        EXPECT_EQ(ZelActionIsSticky(), 1);
        remove_unit(static_cast<unitptr>(ZelRegisteredActionData()));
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
    // Actions this build lacks warn; their error report is answered No.
    vok_script_answer("Choice", "No");
    Click();
    EXPECT_TRUE(RunUntil([&] { return ZelLastActionRun() == c.action; })) << c.zone;
    EXPECT_EQ(ZelGetCurrentEvent()->wdw, &gasIconWdw[ZEL_WDW_CIRCUIT]);
    Drain();
    vok_script_clear();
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

TEST_F(CommandsOnDisplay, UnitWindowsFollowTheirBuffer) {
  ZelSetCurrentCircuit(1);
  unitptr w = void_unit(0, 0, guCircuitRoot);
  unitptr icon = icon_unit(100, 100, nullptr, nullptr, nullptr, w, guRootIcon);
  ASSERT_NE(icon, nullptr);
  winfo* wi = vok_init_window("VOK:unit~window", 1, 900, 300, 120, 80, nullptr, 0, 0, 0, w);
  ASSERT_NE(wi, nullptr);
  vok_end_draw(wi);
  Window xw = vok_XWindow_of(wi->id);
  ASSERT_NE(xw, 0u);
  auto mapped = [&] {
    XWindowAttributes a;
    XSync(dpy, False);
    return XGetWindowAttributes(dpy, xw, &a) && a.map_state != IsUnmapped;
  };
  EXPECT_TRUE(RunUntil(mapped));
  ZelSetCurrentCircuit(0);  // leaving buffer 1 unmaps its units' windows
  EXPECT_TRUE(RunUntil([&] { return !mapped(); }));
  ZelSetCurrentCircuit(1);
  EXPECT_TRUE(RunUntil(mapped));
  RemoveUnit(icon);
  ZelSetCurrentCircuit(0);
  Drain();
}

}  // namespace
