// The Find command on the private display: a user at a second connection
// presses the search window's buttons with XTest; the bell is heard through
// the keyboard extension's bell events.
#include <gtest/gtest.h>  // before Xlib

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/find.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// Value entries of the search window.
enum { kFolders = 0, kCircuit, kDialogs, kExact };

// The user: a display connection of its own that hears the bell.
class User {
 public:
  User() : d_(XOpenDisplay(nullptr)) {
    int op = 0, err = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (d_ && XkbQueryExtension(d_, &op, &xkb_event_, &err, &major, &minor))
      XkbSelectEvents(d_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    else
      xkb_event_ = -1;
  }
  ~User() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ && xkb_event_ >= 0; }
  bool WaitShown(const char* title) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!zt::FindTitled(d_, DefaultRootWindow(d_), title))
      if (std::chrono::steady_clock::now() > end) return false;
      else usleep(25000);
    usleep(150000);
    return true;
  }
  // Clicks the button of the open dialog of that title; bells rung before are forgotten.
  void Press(const char* title, const char* label) {
    Bells();
    vok_get_graphics();
    unitptr u = zt::DialogTitled(title);
    if (u) vok_warp_pointer_to_button(label, u);
    vok_release_graphics();
    XSync(d_, False);
    zt::Click(d_, 1);
  }
  // Waits until done() holds under the graphics lock.
  bool Until(const std::function<bool()>& done, int seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      vok_get_graphics();
      bool r = done();
      vok_release_graphics();
      if (r) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      usleep(25000);
    }
  }
  // The bells heard within the time.
  int Bells(int ms = 0) {
    int n = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      XSync(d_, False);
      while (XPending(d_)) {
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type == xkb_event_ && reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type == XkbBellNotify) ++n;
      }
      if (n) break;
      usleep(20000);
    } while (std::chrono::steady_clock::now() < end);
    return n;
  }

 private:
  Display* d_;
  int xkb_event_ = -1;
};

class FindOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("findx11").c_str()), 0);
    StartEditor("findx11", "-CircuitWdwXll 300 -CircuitWdwYll 100\n");
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
  }
  static void TearDownTestSuite() {
    // The pointer out of the way of the next program's windows.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), DisplayWidth(dpy, 0) - 1, DisplayHeight(dpy, 0) - 1, CurrentTime);
    XSync(dpy, False);
    StopEditor();
  }
  void SetUp() override {
    ZelSetCurrentCircuit(0);
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;  // Clear empties the shown container
    ZelCmdClear(1);
  }
  static unitptr Pins(unitptr host, int x, int y, const char* label) {
    vok_script_answer("Create_Unit*", "0=0 1=1 2=1 3=1 4=0 5=0 Ok");
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    RepositionLastIcon(host);
    ZelSetIconLabel(label, icon);
    return icon;
  }
  static unitptr Box(unitptr host, int x, int y) {
    vok_script_answer("Create_Unit*", "Ok");
    vok_script_answer("Parameters*", "0=\"box\" Ok");
    unitptr icon = icon_unit(x, y, "container", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    RepositionLastIcon(host);
    return icon;
  }
  // The search window as an earlier search left it: places, pattern, replacement.
  static void Prepare(int folders, int circuit, int dialogs, const char* pattern, const char* replacement = "") {
    unitptr w = ZelSearchWindow();
    ASSERT_NE(w, nullptr);
    *ZelValuePin(w, 0, kFolders) = static_cast<float>(folders);
    *ZelValuePin(w, 0, kCircuit) = static_cast<float>(circuit);
    *ZelValuePin(w, 0, kDialogs) = static_cast<float>(dialogs);
    vok_input_wdw_strcpy(w, 1, pattern);
    vok_input_wdw_strcpy(w, 2, replacement);
    ctrl_unit(T_GETPINS, w);
  }
  // Runs the search from the menu's Find button while the user acts.
  static void Search(const std::function<void(User&)>& acts) {
    *ZelValuePin(guMenue, 0, ZEL_CMD_FIND) = 1;
    std::thread user([acts] {
      User u;
      ASSERT_TRUE(u.ok());
      ASSERT_TRUE(u.WaitShown("Find"));
      acts(u);
    });
    ZelSearchPattern(guMenue);
    zt::JoinAnswer(user);
    EXPECT_EQ(*ZelValuePin(guMenue, 0, ZEL_CMD_FIND), 0);  // released
    EXPECT_FALSE(vok_input_window_is_open(ZelSearchWindow()));
    EXPECT_EQ(ZelFoundIcon(), nullptr);
  }
  static float* Value(int k) { return ZelValuePin(ZelSearchWindow(), 0, k); }
};

// "a_b" finds "a|b" in the circuit and "a_b" inside a container, whose
// contents are then shown; after the last match the bell rings.
TEST_F(FindOnDisplay, TitleSearchShowsEachIconAndRingsAtTheEnd) {
  unitptr a = Pins(guRootIcon, 40, 200, "a|b");
  Pins(guRootIcon, 120, 200, "axb");
  unitptr box = Box(guRootIcon, 200, 200);
  unitptr d = Pins(box, 60, 100, "a_b");
  ZelDeselectAllSubicons(guRootIcon);
  Prepare(0, 1, 0, "a_b");
  Search([&](User& u) {
    u.Press("Find", "Find Next");
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == a && gasIconWdw[ZEL_WDW_CIRCUIT].shown == guRootIcon; }));
    u.Press("Find", "Find Next");
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == d && gasIconWdw[ZEL_WDW_CIRCUIT].shown == box; }));
    EXPECT_EQ(u.Bells(), 0);
    u.Press("Find", "Find Next");
    EXPECT_GE(u.Bells(5000), 1);
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == d; }));
    u.Press("Find", "Quit");
  });
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, box);
  EXPECT_FALSE(isSelected(d));  // shown marked, not left selected
}

// Backward from the first icon the bell rings; the match after it is not
// reached by wrapping around. Unchecking the only place ends the search.
TEST_F(FindOnDisplay, BackwardFromTheFirstIconRingsAndNoPlaceEndsTheSearch) {
  unitptr a = Pins(guRootIcon, 40, 200, "first");
  unitptr b = Pins(guRootIcon, 120, 200, "a_b");
  ZelDeselectAllSubicons(guRootIcon);
  Prepare(0, 1, 0, "a_b");
  Search([&](User& u) {
    u.Press("Find", "Find Prev");
    EXPECT_GE(u.Bells(5000), 1);
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == a; }));
    EXPECT_NE(ZelFoundIcon(), b);
    u.Press("Find", "Circuit");
  });
  EXPECT_EQ(*Value(kCircuit), 0);
}

// A match in a parameter dialog is replaced; after Ok the window stays and
// the next search goes on to the next icon's match.
TEST_F(FindOnDisplay, ReplaceInAParameterDialogThenOkGoesOnToTheNextIcon) {
  unitptr x = Pins(guRootIcon, 40, 200, "x");
  unitptr y = Pins(guRootIcon, 120, 200, "y");
  const char* fmt = " Name %40t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  unitptr px = makeQueryWdw("Parameters", fmt, 0);
  unitptr py = makeQueryWdw("Parameters", fmt, 0);
  ASSERT_NE(px, nullptr);
  ASSERT_NE(py, nullptr);
  vok_input_wdw_strcpy(px, 1, "an old one");
  vok_input_wdw_strcpy(py, 1, "old two");
  ctrl_unit(T_GETPINS, px);
  ctrl_unit(T_GETPINS, py);
  for (auto [icon, p] : {std::pair{x, px}, std::pair{y, py}}) {
    if (ZelIconRecord(icon)->param_dialog) remove_unit(ZelIconRecord(icon)->param_dialog);
    ZelIconRecord(icon)->param_dialog = p;
  }
  ZelDeselectAllSubicons(guRootIcon);
  Prepare(0, 0, 1, "old", "new");
  Search([&](User& u) {
    u.Press("Find", "Find Next");
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == x && vok_input_window_is_open(px); }));
    u.Press("Find", "Replace & Next");
    EXPECT_TRUE(u.Until([&] { return std::string(ZelTextOfField(px, 1)) == "an new one"; }));
    EXPECT_GE(u.Bells(5000), 1);  // changed but neither Ok nor Cancel: the info box
    u.Press("Parameters:", "Ok");
    u.Press("Find", "Find Next");
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == y && vok_input_window_is_open(py); }));
    EXPECT_FALSE(vok_input_window_is_open(px));
    u.Press("Find", "Quit");
  });
  EXPECT_STREQ(ZelTextOfField(px, 1), "an new one");
  EXPECT_STREQ(ZelTextOfField(py, 1), "old two");
  EXPECT_EQ(ZelIconRecord(x)->param_dialog, px);  // a parameter dialog is kept
  EXPECT_FALSE(vok_input_window_is_open(py));
}

// In a circuit that cannot be modified a replace is refused with an alert
// and the dialog's text is back as it was.
TEST_F(FindOnDisplay, ReplaceInAnUnmodifiableCircuitIsUndone) {
  unitptr x = Pins(guRootIcon, 40, 200, "x");
  unitptr px = makeQueryWdw("Parameters", " Name %40t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  ASSERT_NE(px, nullptr);
  vok_input_wdw_strcpy(px, 1, "an old one");
  ctrl_unit(T_GETPINS, px);
  if (ZelIconRecord(x)->param_dialog) remove_unit(ZelIconRecord(x)->param_dialog);
  ZelIconRecord(x)->param_dialog = px;
  ZelDeselectAllSubicons(guRootIcon);
  ZelMakeCircuitUnmodifyable(1);
  Prepare(0, 0, 1, "old", "new");
  Search([&](User& u) {
    u.Press("Find", "Find Next");
    EXPECT_TRUE(u.Until([&] { return ZelFoundIcon() == x && vok_input_window_is_open(px); }));
    u.Press("Find", "Replace & Next");
    ASSERT_TRUE(u.WaitShown("Alert"));
    u.Press("Alert", "OK");
    EXPECT_GE(u.Bells(5000), 1);  // no further match
    EXPECT_TRUE(u.Until([&] { return std::string(ZelTextOfField(px, 1)) == "an old one"; }));
    u.Press("Find", "Quit");
  });
  ZelMakeCircuitUnmodifyable(0);
  EXPECT_STREQ(ZelTextOfField(px, 1), "an old one");
}

}  // namespace
