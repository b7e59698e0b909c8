// The plug-in boundary: a C++ folder library whose constructor, second-dialog
// function and exec method throw std::runtime_error is loaded into the editor.
// Each exception is reported with its unit and message, the rest of the
// circuit runs on, also inside a thread box, and nothing crashes: in the
// editor's process and in a batch run of the zel program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/executor.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/run.h"
#include "zel_test_util.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

template <class F>
bool Eventually(F f) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f();
}

std::string g_said;
void record(const char* txt) { g_said += txt ? txt : ""; }

class Boundary : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    if (!ZelFindFolderByName("zthrow")) ASSERT_EQ(ZelAddDynamicFolder(ZEL_THROWFOLDER, "zthrow"), 1);
    vok_script_clear();
    vok_clear_exception();
    g_said.clear();
    set_vok_errorhandler(record, nullptr);
    saved_shown_ = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  }
  void TearDown() override {
    ctrl_unit(T_STOPTHREADS, ZelWrappedUnit(guRootIcon));
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = saved_shown_;
    set_vok_errorhandler(nullptr, nullptr);
    vok_script_clear();
    vok_clear_exception();
  }
  // A fragile icon of a mode (its creation text) with the Parameters toggle.
  static unitptr Fragile(const char* mode, unitptr host = nullptr, bool fail_params = false) {
    vok_script_answer("Create_Unit*", (std::string("0=\"") + mode + "\" Ok").c_str());
    // The Parameters dialog keeps the last values of the type: both are given.
    vok_script_answer("Parameters*", fail_params ? "0=1 Ok" : "0=0 Ok");
    return icon_unit(100, 100, "fragile", nullptr, nullptr, nullptr, host ? host : guRootIcon);
  }
  static unitptr Guarded(const char* mode) {
    vok_script_answer("Create_Unit*", (std::string("0=\"") + mode + "\" Ok").c_str());
    return icon_unit(100, 100, "guarded", nullptr, nullptr, nullptr, guRootIcon);
  }
  static unitptr ThreadBoxIcon() {
    vok_script_answer("Create_Unit*", "150=1 Ok");
    vok_script_answer("Parameters*", "Ok");
    unitptr icon = icon_unit(300, 100, "container", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_TRUE(icon && vok_is_thread_box(ZelWrappedUnit(icon)));
    return icon;
  }
  static float Ticks(unitptr icon) { return *static_cast<float*>(ZelWrappedUnit(icon)->out[0]->pins[0]->val); }

  unitptr saved_shown_ = nullptr;
};

TEST_F(Boundary, ConstructorAndParameterExceptionsAreReported) {
  // The constructor throws: the warning names the icon type, no icon is made.
  const int before = NumSubiconsOf(guRootIcon);
  EXPECT_EQ(Fragile("throw"), nullptr);
  EXPECT_NE(g_said.find("fragile: constructor failed"), std::string::npos) << g_said;
  EXPECT_EQ(NumSubiconsOf(guRootIcon), before);
  vok_script_clear();  // the Parameters answer was not asked for
  // The second-dialog function throws: reported, the icon and its unit stay.
  g_said.clear();
  unitptr icon = Fragile("kept", nullptr, true);
  ASSERT_NE(icon, nullptr) << g_said;
  EXPECT_EQ(Count(g_said, "fragile: parameters failed"), 1u) << g_said;
  EXPECT_STREQ(ZelWrappedUnit(icon)->name, "kept");
  vok_script_clear();
  // Later icons of the folder are made as usual.
  g_said.clear();
  EXPECT_NE(Fragile("next"), nullptr) << g_said;
  EXPECT_EQ(g_said, "");
}

TEST_F(Boundary, ExecExceptionIsTheUnitsRuntimeExceptionAndTheCircuitRunsOn) {
  unitptr a = Fragile("A");
  unitptr bad = Fragile("exec");
  unitptr c = Fragile("C");
  ASSERT_TRUE(a && bad && c) << g_said;
  const std::string bad_name = ZelWrappedUnit(bad)->name;
  // Step runs every top-level icon and reports the exception with its unit.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (int k = 0; k < 3; ++k) ZelCmdStep(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Ticks(a), 3);
  EXPECT_EQ(Ticks(c), 3);
  EXPECT_EQ(Count(err, "***** RUNTIME ERROR [VOK exception C++]:\n"), 3u) << err;
  EXPECT_NE(err.find("(unit " + bad_name + ")\n"), std::string::npos) << err;
  EXPECT_EQ(Count(err, "DESCRIPTION:\n" + bad_name + ": exec failed\n"), 3u) << err;
  EXPECT_NE(out.find("tick C 3\n"), std::string::npos) << out;
  // The editor's executor alone: the exception is pending with its unit.
  EXPECT_EQ(zel_exec_unit(ZelWrappedUnit(guRootIcon)), VOK_EXEC_EXCEPTION);
  EXPECT_EQ(vok_errunit(), ZelWrappedUnit(bad));
  EXPECT_STREQ(vok_errtype(), "C++");
  vok_clear_exception();
}

// The guards of zel_plugin.h report the same failures in the plug-in's terms.
TEST_F(Boundary, GuardedPluginReportsItsOwnFailures) {
  EXPECT_EQ(Guarded("throw"), nullptr);
  EXPECT_NE(g_said.find("guarded: constructor failed"), std::string::npos) << g_said;
  vok_script_clear();
  unitptr bad = Guarded("exec");
  ASSERT_NE(bad, nullptr) << g_said;
  EXPECT_EQ(zel_exec_unit(ZelWrappedUnit(bad)), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "badarg");
  EXPECT_EQ(vok_errtext(), std::string(ZelWrappedUnit(bad)->name) + ": exec failed");
  vok_clear_exception();
}

TEST_F(Boundary, ThreadBoxReportsAndKeepsRunning) {
  unitptr box = ThreadBoxIcon();
  ASSERT_NE(box, nullptr) << g_said;
  unitptr d = Fragile("D", box);
  unitptr bad = Fragile("exec", box);
  ASSERT_TRUE(d && bad) << g_said;
  const std::string bad_name = ZelWrappedUnit(bad)->name;
  testing::internal::CaptureStdout();
  for (int k = 1; k <= 3; ++k) {
    EXPECT_GE(zel_exec_unit(ZelWrappedUnit(box)), 0);
    EXPECT_TRUE(Eventually([&] { return Ticks(d) == k && Count(g_said, bad_name + ": exec failed") == size_t(k); }))
        << k << ": " << g_said;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_NE(g_said.find("exception [C++] not caught"), std::string::npos) << g_said;
  EXPECT_TRUE(vok_is_active_thread_box(ZelWrappedUnit(box)));
  EXPECT_EQ(vok_errunit(), nullptr);
}

// The zel program loads a circuit naming the folder: one icon's constructor
// throws while it is read (a dummy takes its place), a unit throws in every
// step; the counter before it runs all steps and the program ends normally.
TEST_F(Boundary, BatchRunOfACircuitWithThrowingUnits) {
  const std::string dir = zt::TempDir("boundary");
  ASSERT_NE(Fragile("A"), nullptr);
  ASSERT_NE(Fragile("later"), nullptr);
  ASSERT_NE(Fragile("exec"), nullptr);
  const std::string path = dir + "/boundary.VOK";
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, path.c_str(), "W", 0), 1) << g_said;
  std::string file = Slurp(path);
  ASSERT_NE(file.find("{folders}"), std::string::npos);
  const size_t later = file.find("t \"later\"");
  ASSERT_NE(later, std::string::npos);
  file.replace(later, 9, "t \"throw\"");
  zt::WriteFile(path, file);

  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "3", "-i", "boundary.VOK"}, {"DISPLAY=", "HOME=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("fragile: constructor failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("fragile: failed to create unit, replacing by dummy"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("parameters failed"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "tick A 1\ntick A 2\ntick A 3\n") << r.err;
  EXPECT_NE(r.err.find("3 steps completed.\n"), std::string::npos) << r.err;
}

}  // namespace
