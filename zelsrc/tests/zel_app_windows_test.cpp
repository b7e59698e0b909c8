// Application windows: the registry of the windows container icons name,
// the icon an entered window selects, and the program's end when an armed
// window is closed (on the private display).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/icons.h"
#include "shell/app_windows.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

class AppWindows : public ::testing::Test {
 protected:
  // Input windows need the display.
  void SetUp() override {
    zt::SetUpEditor(false);
    static const bool opened = (vok_init_X11(), vok_X11_is_open());
    ASSERT_TRUE(opened);
  }
  void TearDown() override {
    for (unitptr u : made_) RemoveUnit(u);
    ZelFreeAppWindows();
  }
  unitptr Container(unitptr host) {
    unitptr icon = zt::MakeContainerIcon(host, nullptr, {});
    if (host == guRootIcon) made_.push_back(icon);
    return icon;
  }
  // An input window titled as given, inside the icon's wrapped unit, open.
  static int WindowIn(unitptr icon, const char* title) {
    std::string spec = std::string(title) + " 10 10 100 50";
    unitptr w = E_input_window(__LINE__, __FILE__, 0, spec.c_str(), " x %0:1:0:10d %lOk", ZelWrappedUnit(icon));
    ctrl_unit(W_OPEN, w);
    return vok_find_window_from_u(w);
  }
  static int Records() {
    int n = 0;
    for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next) ++n;
    return n;
  }
  static ZelAppWindow* RecordOf(unitptr icon) {
    for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next)
      if (r->icon == icon) return r;
    return nullptr;
  }
  std::vector<unitptr> made_;
};

TEST_F(AppWindows, Registry) {
  unitptr a = Container(guRootIcon), b = Container(guRootIcon);
  struct Case {
    const char* declaration;
    bool a_icon;
    int result, records;
    const char *title, *argument;  // of the icon's record afterwards
  } cases[] = {
      {"", true, 1, 0, nullptr, nullptr},
      {"   ", true, 1, 0, nullptr, nullptr},
      {"Main", true, 0, 1, "Main", nullptr},
      {"Main first", true, 0, 1, "Main", "first"},
      {"Main second extra", true, 0, 1, "Main", "second"},
      {"Other x", false, 0, 2, "Other", "x"},
  };
  for (const Case& c : cases) {
    unitptr icon = c.a_icon ? a : b;
    EXPECT_EQ(ZelRegisterAppWindow(c.declaration, icon), c.result) << c.declaration;
    EXPECT_EQ(Records(), c.records) << c.declaration;
    ZelAppWindow* r = RecordOf(icon);
    if (!c.title) continue;
    ASSERT_NE(r, nullptr) << c.declaration;
    EXPECT_STREQ(r->title, c.title);
    EXPECT_STREQ(r->argument, c.argument);
  }
  EXPECT_EQ(ZelRegisterAppWindow("Main", nullptr), 1);
  EXPECT_EQ(ZelUpdateArrayOfRegisteredWindows(5), 7);
  // A removed icon frees its record, which the next registration takes.
  RemoveUnit(a);
  made_.erase(made_.begin());
  EXPECT_EQ(ZelUpdateArrayOfRegisteredWindows(5), 6);
  unitptr c = Container(guRootIcon);
  EXPECT_EQ(ZelRegisterAppWindow("Third", c), 0);
  EXPECT_EQ(Records(), 2);
  EXPECT_EQ(IsSubunitOf(c, guIconRoot), 1);
  EXPECT_EQ(IsSubunitOf(guIconRoot, c), 0);
  EXPECT_EQ(IsSubunitOf(c, c), 1);
}

TEST_F(AppWindows, TheClosestIconOfATitleIsSelected) {
  // The same title in an outer icon and in one nested deeper; the window
  // lies in the nested one. Registered in both orders.
  for (bool outer_first : {true, false}) {
    unitptr outer = Container(guRootIcon);
    unitptr box = Container(guRootIcon);
    unitptr inner = Container(box);
    const int window = WindowIn(inner, "Shared");
    ASSERT_NE(window, VOK_NO_WINDOW);
    if (outer_first) {
      ZelRegisterAppWindow("Shared", outer);
      ZelRegisterAppWindow("Shared", inner);
    } else {
      ZelRegisterAppWindow("Shared", inner);
      ZelRegisterAppWindow("Shared", outer);
    }
    EXPECT_EQ(ZelSelectedAppIcon(window), inner) << outer_first;
    EXPECT_EQ(ZelSelectedAppIcon(VOK_NO_WINDOW), nullptr);
    ZelFreeAppWindows();
  }
}

TEST_F(AppWindows, ClosingTheArmedWindowEndsTheProgram) {
  unitptr icon = Container(guRootIcon);
  const int window = WindowIn(icon, "Main");
  ASSERT_NE(window, VOK_NO_WINDOW);
  ZelRegisterAppWindow("Main", icon);
  struct Case {
    bool arm;
    int status;
  } cases[] = {{false, 3}, {true, 0}};
  for (const Case& c : cases) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (c.arm) ZelActivateAutoExit(icon);
      ctrl_unit(W_CLOSE, vok_find_u_from_window(window));
      _exit(3);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st)) << c.arm;
    EXPECT_EQ(WEXITSTATUS(st), c.status) << c.arm;
  }
}

}  // namespace
