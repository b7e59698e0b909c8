// The editor on the private display with real pointer events: the "=" button
// opens a container and button 3 climbs back out, by-reference containers
// keep the circuit unmodifiable; popup menus run modally with cascades and
// the three ways of watching buttons; pointing at a pin shows its info text,
// and button 2 cycles what is shown.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/bottom_menu.h"
#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/popup.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

class PopupsOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("popupx11").c_str()), 0);
    StartEditor("popup", "-ModuleWdwOn 1\n");
    ASSERT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest"), 1);
  }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override { Show(guRootIcon); }
  void TearDown() override {
    Show(guRootIcon);
    ZelMakeCircuitUnmodifyable(0);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    Redraw();
  }

  static IconWindow* Circuit() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }
  static void Show(unitptr icon) { Circuit()->shown = icon; }
  static void Redraw() {
    ZelRedrawIconWdw(Circuit());
    Pump();
  }
  // Points at a place of the circuit and waits until the action is registered there.
  static bool PointAt(int x, int y, ZelAction action) {
    PointerIn(ZEL_WDW_CIRCUIT, 650, 500);
    PointerIn(ZEL_WDW_CIRCUIT, x, y);
    return zt::RunLoopUntil(loop, [&] { return ZelRegisteredAction() == action; }, 15);
  }
  static void ClickThere(int button = 1) {
    zt::Click(dpy, button);
    Pump(200);
  }
  // A container icon at (x, y) of host holding one plain icon.
  static unitptr Container(unitptr host, int x, int y, bool by_reference) {
    unitptr c = zt::MakeContainerIcon(host, nullptr, {});
    ZelSetIconPos(c, static_cast<float>(x), static_cast<float>(y));
    icon_unit(200, 200, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(c)), c);
    if (by_reference) ZelIconRecord(c)->flags |= ZEL_ICON_BY_REFERENCE;
    return c;
  }
  // Clicks the "=" button of an icon shown in the circuit window.
  static void Open(unitptr icon) {
    float x, y;
    ZelIconPos(icon, &x, &y);
    ASSERT_TRUE(PointAt(static_cast<int>(x) + 17, static_cast<int>(y) + 72, OpenIconAction));
    ClickThere();
  }
  // Button 3 on the empty canvas.
  static void Climb() {
    ASSERT_TRUE(PointAt(650, 480, SelectAreaAction));
    ClickThere(3);
  }
};

TEST_F(PopupsOnDisplay, EqualsButtonOpensAContainerAndButton3ClimbsOut) {
  unitptr c = Container(guRootIcon, 100, 200, false);
  Redraw();
  Open(c);
  EXPECT_EQ(Circuit()->shown, c);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 0);
  Climb();
  EXPECT_EQ(Circuit()->shown, guRootIcon);
  EXPECT_EQ(guSelectedIcon, c);  // the container climbed out of is selected
  // At the root button 3 stays where it is.
  Climb();
  EXPECT_EQ(Circuit()->shown, guRootIcon);
}

TEST_F(PopupsOnDisplay, NestedByReferenceContainersKeepTheCircuitUnmodifiable) {
  unitptr outer = Container(guRootIcon, 100, 200, true);
  unitptr inner = Container(outer, 300, 300, true);
  Redraw();
  Open(outer);
  ASSERT_EQ(Circuit()->shown, outer);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 1);
  Open(inner);
  ASSERT_EQ(Circuit()->shown, inner);
  Climb();
  EXPECT_EQ(Circuit()->shown, outer);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 1);  // still inside a by-reference container
  Climb();
  EXPECT_EQ(Circuit()->shown, guRootIcon);
  EXPECT_EQ(ZelCircuitIsNotModifyable(), 0);
}

// A modal menu driven by another connection to the display, as a user would.
class ModalPopup {
 public:
  ModalPopup(Display* dpy, ZelLoopState* loop) : dpy_(dpy), loop_(loop) {
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    zt::PointerToWindow(dpy_, ZEL_WDW_CIRCUIT, 300, 300);
    zt::Pump(loop_, dpy_);
    fh_ = gfVokCurrentFontDy / gfZelYScale;
    cw_ = gfVokCurrentFontDx / gfZelXScale;
  }
  struct Step {
    int x, y;          // circuit coordinates to move to, x < 0: none
    int button;        // button to press (> 0) or release (< 0), 0: none
  };
  // Runs ZelPopup at (300, 300) while the steps are played, 400 ms apart.
  std::string Run(const char* definition, int buttons, const std::vector<Step>& steps) {
    std::vector<std::pair<int, int>> roots;
    for (const Step& s : steps) {
      int rx = 0, ry = 0;
      if (s.x >= 0) zt::RootPoint(dpy_, ZEL_WDW_CIRCUIT, s.x, s.y, &rx, &ry);
      roots.emplace_back(rx, ry);
    }
    Display* d = dpy_;
    std::thread user([&] {
      for (size_t k = 0; k < steps.size(); ++k) {
        usleep(400000);
        if (steps[k].x >= 0) XTestFakeMotionEvent(d, DefaultScreen(d), roots[k].first, roots[k].second, CurrentTime);
        if (steps[k].button)
          XTestFakeButtonEvent(d, static_cast<unsigned>(std::abs(steps[k].button)), steps[k].button > 0, CurrentTime);
        XSync(d, False);
      }
    });
    const IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
    char* r = ZelPopup(definition, 300, 300, buttons, c.w, c.h, ZelWrappedUnit(guRootIcon));
    user.join();
    std::string result = r ? r : "(none)";
    std::free(r);
    zt::Button(dpy_, 1, false);
    zt::Pump(loop_, dpy_, 200);
    return result;
  }
  void Hold() { zt::Button(dpy_, 1, true); }
  // The middle of item k of a menu whose top is at y.
  int Line(int k, float top = 300) const { return static_cast<int>(top - (k + 0.5f) * fh_); }
  Display* dpy_;
  ZelLoopState* loop_;
  float fh_ = 0, cw_ = 0;
};

TEST_F(PopupsOnDisplay, ModalCascadeItemsLeadToTheirSubmenu) {
  ModalPopup menu(dpy, loop);
  const char* def = "Adapt,{Misc,Load,Save},Name";
  float w = static_cast<float>(static_cast<int>(6 * menu.cw_));  // "Adapt" and a blank
  int cascade_x = static_cast<int>(300 + w - menu.cw_ / 2), misc = menu.Line(1);
  EXPECT_EQ(menu.Run(def, -9, {{cascade_x, misc, 0}, {cascade_x + 3, menu.Line(1, static_cast<float>(misc)), 0},
                          {-1, 0, 1}, {-1, 0, -1}}),
            "Misc:Save");
  // Clicking Misc itself outside its cascade zone chooses it.
  EXPECT_EQ(menu.Run(def, -9, {{302, misc, 0}, {-1, 0, 1}, {-1, 0, -1}}), "Misc");
}

TEST_F(PopupsOnDisplay, ModalButtonSpecificationsChooseOnClickOrOnRelease) {
  ModalPopup menu(dpy, loop);
  const char* def = "Adapt,Load,Name";
  // -9 counts button 1 as released: held from the press that opened the
  // menu, it chooses at once what lies under the pointer.
  menu.Hold();
  EXPECT_EQ(menu.Run(def, -9, {}), "Adapt");
  // -1 waits until the button was released and is pressed again.
  menu.Hold();
  EXPECT_EQ(menu.Run(def, -1, {{302, menu.Line(2), 0}, {-1, 0, -1}, {-1, 0, 1}, {-1, 0, -1}}), "Name");
  // 0 runs while the button is held: released on an item it chooses it,
  // released outside the menu nothing.
  menu.Hold();
  EXPECT_EQ(menu.Run(def, 0, {{302, menu.Line(1), 0}, {-1, 0, -1}}), "Load");
  menu.Hold();
  EXPECT_EQ(menu.Run(def, 0, {{302, menu.Line(1), 0}, {420, menu.Line(1), 0}, {-1, 0, -1}}), "(none)");
}

TEST_F(PopupsOnDisplay, PointingAtAPinShowsItsInfoAndButton2CyclesTheMode) {
  vok_script_answer("Create_Unit*", "0=2.5 1=\"p\" 2=0 Ok");
  unitptr probe = icon_unit(100, 200, "probe", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(probe, nullptr);
  Redraw();
  ZelSetPinInfoMode(1);
  float x, y;
  {
    IconWindow* prev = gpsCurrentIconWdw;
    gpsCurrentIconWdw = Circuit();
    ASSERT_TRUE(getFieldPos(probe, ZelWrappedUnit(probe)->inp[0], &x, &y));
    gpsCurrentIconWdw = prev;
  }
  const ZelFieldPick* pick = ZelLastFieldPick();
  auto shown = [&] {
    return pick->popup && pick->popup->entries[0] ? std::string(pick->popup->entries[0]) : std::string("(none)");
  };
  ASSERT_TRUE(PointAt(static_cast<int>(x), static_cast<int>(y), AttachWireAction));
  PointerIn(ZEL_WDW_CIRCUIT, static_cast<int>(x), static_cast<int>(y) + 1);
  EXPECT_EQ(shown(), "gain 2.5");
  EXPECT_TRUE(ZelActionIsSticky());
  // Mode 2: the values; mode 0: nothing; mode 1 again.
  ClickThere(2);
  EXPECT_EQ(giDisplayFieldInfo, 2);
  EXPECT_EQ(shown(), "inp_0:  0");
  ClickThere(2);
  EXPECT_EQ(giDisplayFieldInfo, 0);
  EXPECT_EQ(shown(), "(none)");
  ClickThere(2);
  EXPECT_EQ(giDisplayFieldInfo, 1);
  EXPECT_EQ(shown(), "gain 2.5");
  // Moving away closes it.
  PointerIn(ZEL_WDW_CIRCUIT, 650, 500);
  EXPECT_EQ(shown(), "(none)");
  EXPECT_FALSE(ZelActionIsSticky());
  ZelSetPinInfoMode(0);
}

}  // namespace
