// The editor on the private display: real clicks on the command menu's twenty
// entries reach their commands, and clicks on an icon's hot zones reach the
// zone's action through the main loop.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/hot_zones.h"
#include "folders/html_doc.h"
#include "canvas/note_edit.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "canvas/events.h"
#include "shell/errors.h"
#include "shell/html_command.h"
#include "shell/main_loop.h"
#include "shell/make_code.h"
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
  static std::thread EscapeWhenMapped(const char* title) {
    return zt::AnswerDialog(title, {zt::Type(XK_Escape)}, &g_answered);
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
    if (k == ZEL_CMD_MAKECODE) answer = AnswerWhenOpen(guQueryCodeFile, "Cancel");
    if (k == ZEL_CMD_HTML) {
      ZelInstallHtmlDocHooks();
      answer = AnswerWhenOpen(ZelHtmlDocDialog(), "Cancel");
    }
    // No information file: the "No info available" alert, answered with its button.
    if (k == ZEL_CMD_INFO) answer = zt::AnswerDialog("Alert", {zt::ClickOn("OK")}, &g_answered);
    if (k == ZEL_CMD_FIND) answer = zt::AnswerDialog("Find", {zt::ClickOn("Quit")}, &g_answered);
    if (k == ZEL_CMD_DEFINE) answer = EscapeWhenMapped("Define_Layout:");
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

// The open Define Layout window, or none (under the graphics lock).
unitptr OpenDefineWindow() {
  for (unitptr u = ROOT->first; u; u = u->next) {
    const char* fmt = vok_is_input_window_unit(u) ? input_wdw_fmt(u) : nullptr;
    if (fmt && !std::strncmp(fmt, " Define interface format", 24) && vok_input_window_is_open(u)) return u;
  }
  return nullptr;
}

TEST_F(CommandsOnDisplay, DefineOpensTheDefineLayoutWindowWithThePointerWarped) {
  const int kept = vok_get_warping(15);
  vok_add_warping(9);
  std::atomic<bool> seen{false}, at_cancel{false}, closed{false};
  std::string title;
  std::thread helper([&] {
    Display* d = XOpenDisplay(nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (d && std::chrono::steady_clock::now() < end) {
      vok_get_graphics();
      unitptr w = OpenDefineWindow();
      vok_release_graphics();
      if (!w) {
        usleep(25000);
        continue;
      }
      usleep(300000);
      Window rw, cw;
      int px, py, qx, qy, wx, wy;
      unsigned m;
      XQueryPointer(d, DefaultRootWindow(d), &rw, &cw, &px, &py, &wx, &wy, &m);
      // Where the pointer is when warped to the window's Cancel button.
      vok_get_graphics();
      vok_warp_pointer_to_button("Cancel", w);
      unsigned long xw = vok_XWindow_of(ctrl_unit(W_GETWID, w));
      vok_release_graphics();
      XSync(d, False);
      XQueryPointer(d, DefaultRootWindow(d), &rw, &cw, &qx, &qy, &wx, &wy, &m);
      at_cancel = px == qx && py == qy;
      char* name = nullptr;
      if (xw && XFetchName(d, xw, &name) && name) {
        title = name;
        XFree(name);
      }
      seen = true;
      KeyCode esc = XKeysymToKeycode(d, XK_Escape);
      XTestFakeKeyEvent(d, esc, True, CurrentTime);
      XTestFakeKeyEvent(d, esc, False, CurrentTime);
      XSync(d, False);
      for (int i = 0; i < 100 && !closed; ++i) {
        usleep(30000);
        vok_get_graphics();
        closed = OpenDefineWindow() == nullptr;
        vok_release_graphics();
      }
      break;
    }
    if (d) XCloseDisplay(d);
  });
  ZelClearDispatchRecord();
  EXPECT_TRUE(ClickMenu(gacZelCommands[ZEL_CMD_DEFINE], [] { return Recorded(ZEL_CMD_DEFINE); }));
  int held = vok_graphics_held();
  for (int i = 0; i < held; ++i) vok_release_graphics();
  helper.join();
  for (int i = 0; i < held; ++i) vok_get_graphics();
  EXPECT_TRUE(seen);
  EXPECT_EQ(title, "Define_Layout:");
  EXPECT_TRUE(at_cancel) << "the pointer is not on the Cancel button";
  EXPECT_TRUE(closed);
  vok_del_warping(15);
  vok_add_warping(kept);
  Drain();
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
      {147, 272, IconExecAction, "x button"},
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

// The pixels of a menu button around its middle, as the menu window shows them.
std::vector<unsigned long> ButtonPixels(Display* dpy, const char* label) {
  vok_warp_pointer_to_button(label, guMenue);
  Window menu = vok_XWindow_of(gasIconWdw[ZEL_WDW_MENU].id), root, child;
  int rx, ry, x, y;
  unsigned mask;
  XSync(dpy, False);
  XQueryPointer(dpy, menu, &root, &child, &rx, &ry, &x, &y, &mask);
  std::vector<unsigned long> px;
  XImage* img = XGetImage(dpy, menu, x - 12, y - 4, 24, 8, AllPlanes, ZPixmap);
  if (!img) return px;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 24; ++i) px.push_back(XGetPixel(img, i, j));
  XDestroyImage(img);
  return px;
}

// A command button is drawn released again once its command is done, also
// when the command's own dialog took the button's release.
TEST_F(CommandsOnDisplay, ButtonsAreReleasedAfterTheirCommand) {
  const struct {
    int entry;
    const char* answer;  // the dialog the command opens, answered Cancel
  } cases[] = {{ZEL_CMD_LOAD, "load"}, {ZEL_CMD_SAVE, "save"}, {ZEL_CMD_CLEAR, "Choice"}, {ZEL_CMD_COPY, nullptr}};
  for (const auto& c : cases) {
    const char* label = gacZelCommands[c.entry];
    PointerTo(600, 500);
    Drain();
    std::vector<unsigned long> released = ButtonPixels(dpy, label);
    ASSERT_FALSE(released.empty());
    ZelClearDispatchRecord();
    std::thread answer;
    if (c.answer && std::string(c.answer) == "load") answer = AnswerWhenOpen(guQueryLoadFile, "Cancel");
    else if (c.answer && std::string(c.answer) == "save") answer = AnswerWhenOpen(guQuerySaveFile, "Cancel");
    else if (c.answer) answer = EscapeWhenMapped(c.answer);
    EXPECT_TRUE(ClickMenu(label, [&] { return Recorded(c.entry); })) << label;
    if (answer.joinable()) {
      int held = vok_graphics_held();
      for (int i = 0; i < held; ++i) vok_release_graphics();
      answer.join();
      for (int i = 0; i < held; ++i) vok_get_graphics();
    }
    Drain();
    EXPECT_EQ(*ZelValuePin(guMenue, 0, c.entry), 0.0f) << label;
    EXPECT_EQ(ButtonPixels(dpy, label), released) << label << " is drawn pressed";
    PointerTo(600, 500);
    Drain();
  }
}

// The Load dialog opens on the working directory and lists its circuits.
TEST_F(CommandsOnDisplay, LoadDialogListsTheCircuitsOfTheDirectory) {
  for (const char* f : {"one.VOK", "two.VOK.gz", "notes.txt"}) zt::WriteFile(f, "");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  vok_input_wdw_strcpy(guQueryLoadFile, 1, "");
  ZelClearDispatchRecord();
  std::thread answer = AnswerWhenOpen(guQueryLoadFile, "Cancel");
  EXPECT_TRUE(ClickMenu(gacZelCommands[ZEL_CMD_LOAD], [] { return Recorded(ZEL_CMD_LOAD); }));
  int held = vok_graphics_held();
  for (int i = 0; i < held; ++i) vok_release_graphics();
  answer.join();
  for (int i = 0; i < held; ++i) vok_get_graphics();
  EXPECT_TRUE(g_answered);
  std::string shown = ZelTextOfField(guQueryLoadFile, 1);
  EXPECT_EQ(shown.substr(0, shown.find('\n')), std::string(cwd) + "/");
  EXPECT_NE(shown.find("\none.VOK"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\ntwo.VOK.gz"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("notes.txt"), std::string::npos) << shown;  // not a circuit
  Drain();
}

int g_execs = 0;
int count_exec(unitptr) {
  ++g_execs;
  return 0;
}

// The "x" button steps its icon once; the remove box removes its icon with
// its wires, after the question when it holds units.
TEST_F(CommandsOnDisplay, XButtonStepsAndRemoveBoxRemovesItsIcon) {
  ZelSetCurrentCircuit(2);
  unitptr a = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, guCircuitRoot);
  unitptr b = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, guCircuitRoot);
  a->exec = count_exec;
  unitptr ia = icon_unit(100, 200, nullptr, nullptr, nullptr, a, guRootIcon);
  unitptr ib = icon_unit(400, 200, nullptr, nullptr, nullptr, b, guRootIcon);
  ASSERT_NE(ia, nullptr);
  ASSERT_NE(ib, nullptr);
  ASSERT_NE(wire_unit(ia, ib, a->out[0], b->inp[0], 0, 2, guRootIcon), nullptr);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  auto click_at = [](int x, int y, ZelAction action) {
    PointerTo(600, 450);
    Drain();
    PointerTo(x, y);
    EXPECT_TRUE(RunUntil([&] { return ZelRegisteredAction() == action; }));
    Click();
    EXPECT_TRUE(RunUntil([&] { return ZelLastActionRun() == action; }));
    Drain();
  };
  auto wires = [] {
    int n = 0;
    for (unitptr s = guRootIcon->first; s; s = s->next) n += isWireUnit(s);
    return n;
  };

  g_execs = 0;
  click_at(147, 272, IconExecAction);
  EXPECT_EQ(g_execs, 1);
  // An exception handler is not run: a popup says so, and closes with the button.
  a->flags |= VOK_F_EXCEPTION_HANDLER;
  click_at(147, 272, IconExecAction);
  EXPECT_EQ(g_execs, 1);
  a->flags &= ~VOK_F_EXCEPTION_HANDLER;

  // The remove box takes the icon and its wire; the other icon stays.
  click_at(140, 205, RemoveIconAction);
  EXPECT_EQ(NumSubiconsOf(guRootIcon), 1);
  EXPECT_EQ(guRootIcon->first, ib);
  EXPECT_EQ(wires(), 0);

  // A container with units inside asks first.
  unitptr box = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ASSERT_NE(box, nullptr);
  ZelSetIconPos(box, 100, 200);
  icon_unit(50, 50, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(box)), box);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  vok_script_answer("Choice", "Cancel");
  click_at(140, 205, RemoveIconAction);
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(NumSubiconsOf(guRootIcon), 2);
  vok_script_answer("Choice", "Ok");
  click_at(140, 205, RemoveIconAction);
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(NumSubiconsOf(guRootIcon), 1);
  EXPECT_EQ(guSelectedIcon, nullptr);
  RemoveUnit(ib);
  ZelSetCurrentCircuit(0);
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


// Make Code through the menu and the Code dialog's Ok: a blank output name
// takes the base name of the -i circuit; with no parameter mode on the
// preprocessor mode is set and shown.
TEST_F(CommandsOnDisplay, MakeCodeWritesSourceHeaderAndMakeFile) {
  std::string dir = zt::TempDir("makecode");
  std::string src = ZEL_SOURCE;
  ZelSetMakeCodeDefaults((dir + "/demo.VOK").c_str(), (src + "/zelsrc/ZEL_SRCTEMPLATE.c").c_str(),
                         (src + "/zelsrc/ZEL_MAKTEMPLATE.mak").c_str());
  unitptr code = guQueryCodeFile;
  ASSERT_NE(code, nullptr);
  for (int field = 1; field <= 3; ++field) VokOutStrCpy(code, field, 0, "");
  for (int k = 0; k < 4; ++k) *ZelValuePin(code, 0, k) = 0;
  *ZelValuePin(code, 0, 4) = 1;  // a header file
  vok_set_widgets(code, -1);
  ZelClearDispatchRecord();
  std::thread answer = AnswerWhenOpen(code, "Ok");
  EXPECT_TRUE(ClickMenu(gacZelCommands[ZEL_CMD_MAKECODE], [] { return Recorded(ZEL_CMD_MAKECODE); }));
  int held = vok_graphics_held();
  for (int i = 0; i < held; ++i) vok_release_graphics();
  answer.join();
  for (int i = 0; i < held; ++i) vok_get_graphics();
  EXPECT_TRUE(g_answered);
  Drain();
  for (const char* suffix : {".c", ".h", ".mak"})
    EXPECT_EQ(::access((dir + "/demo" + suffix).c_str(), R_OK), 0) << suffix;
  EXPECT_STREQ(ZelTextOfField(code, 1), (dir + "/demo").c_str());
  EXPECT_EQ(*ZelValuePin(code, 0, 3), 1.0f);
  std::FILE* h = std::fopen((dir + "/demo.h").c_str(), "r");
  ASSERT_NE(h, nullptr);
  char line[200] = "";
  for (int k = 0; k < 3; ++k) std::fgets(line, sizeof line, h);
  std::fclose(h);
  EXPECT_STREQ(line, " *  header file demo.h [created by Zel]\n");
}

}  // namespace
