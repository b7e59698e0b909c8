// A circuit that groups two clusters of points with an LWFSCLM unit: a program
// unit sets the 40 features, computeIAOp takes the interaction from a program
// unit that follows it, and the grouping is compared with the clusters. The
// circuit is built in the editor, saved, and run by the zel program in batch mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "canvas/selection.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "zel_test_util.h"

namespace {

// The features: points alternately around (0, 0) (label 1) and (10, 0) (label 2).
const char kData[] =
    "method main(out float comp0, out float xs[40], out float comp1, out float ys[40], out float labels[40],\n"
    "            out float cls, out float layers[1], out float updates)\n"
    "{\n"
    "  for (int i = 0; i < 40; i++) {\n"
    "    float t = 2.39996 * i;\n"
    "    float rad = 0.9 * sqrt((i + 0.5) / 40);\n"
    "    xs[i] = rad * cos(t) + 10 * (i % 2);\n"
    "    ys[i] = rad * sin(t);\n"
    "    labels[i] = 1 + i % 2;\n"
    "  }\n"
    "  comp0 = 0; comp1 = 1; cls = 0; layers[0] = 2; updates = 24000;\n"
    "}";

// The interaction of two points: attraction near, repulsion far.
const char kInteraction[] =
    "method main(in float m[2], in float n[2], out float w)\n"
    "{\n"
    "  float dx = m[0] - n[0];\n"
    "  float dy = m[1] - n[1];\n"
    "  w = exp(-sqrt(dx * dx + dy * dy) / 4) - 0.5;\n"
    "}";

// %g prints a score of 1.0 as plain "1", and the newline straight after it lets the test search
// for "grouping score 1\n" without also matching a value such as 1.5.
const char kReport[] = "method main(in float score) { printf(\"grouping score %g\\n\", score); }";

// Puts a backslash before each double quote and backslash, because Program() sets the text between
// double quotes in a dialog answer. The two characters \n inside a printf format become \\n, while
// real line breaks pass through unchanged.
std::string Escaped(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') s += '\\';
    s += *p;
  }
  return s;
}

// A file that cannot be opened yields an empty string, so the searches in the test fail with a
// message instead of an exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class KavrelCircuit : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZEL_KAVREL_SEED", "7", 1);
    zt::SetUpEditor();
    ZelInstallCircuitReader();
    // The folder is added only if the lookup by name finds none, so a second SetUp in the same
    // process does not add it twice.
    if (!ZelFindFolderByName("Kavrel")) ASSERT_EQ(ZelAddDynamicFolder(ZEL_KAVREL, "Kavrel"), 1);
    vok_script_clear();
    dir_ = zt::TempDir("kavrel_circuit");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;
    // The test saves and reads "clusters" by relative name, so the working directory has to be the
    // temporary one; the old one is kept for TearDown.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ZelCmdClear(1);
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    ZelCmdClear(1);
    // Goes back before the removal, so that the process does not stand in a directory that is
    // being deleted.
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    ::unsetenv("ZEL_KAVREL_SEED");
  }
  // The dialog answers are queued before icon_unit is called, since they are matched to dialogs by
  // name pattern. Each icon moves 60 to the right: the first lands at x = 60, the second at 120. A
  // null result is reported here but still returned, so callers test it.
  unitptr Make(const char* type, const std::string& answer, const char* params = nullptr) {
    vok_script_answer("Create_Unit*", answer.c_str());
    if (params) vok_script_answer("Parameters*", params);
    x_ += 60;
    unitptr icon = icon_unit(x_, 300, type, nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr) << type << " " << answer;
    return icon;
  }
  unitptr Program(const char* text) { return Make("prog_unit", "0=\"" + Escaped(text) + "\" Ok", "Ok"); }
  unitptr Method(const char* path) { return Make("use_method", std::string("0=\"") + path + "\" 1=0 2=0 Ok"); }
  // The asserts leave only Wire, not Build, so one bad connection does not stop the later ones.
  // Each index is compared with the unit's own count before it is used on the out or inp array.
  void Wire(unitptr a, int out, unitptr b, int in) {
    ASSERT_TRUE(a && b);
    unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
    ASSERT_LT(out, wa->nout);
    ASSERT_LT(in, wb->ninp);
    ASSERT_NE(wire_unit(a, b, wa->out[out], wb->inp[in], 0, 2, guRootIcon), nullptr);
    RepositionLastIcon(guRootIcon);
    EXPECT_NE(wb->inp[in]->pins[0]->writer, nullptr) << "out_" << out << " -> in_" << in;
  }

  void Build() {
    ASSERT_TRUE(Make("LWFSCLM", "0=1 1=2 2=0.5 11=40 12=1 Ok"));
    unitptr data = Program(kData);
    unitptr comp0 = Method("set:FeatComp");
    unitptr comp1 = Method("set:FeatComp");
    unitptr layers = Method("set:NumOfLayer");
    unitptr op = Method("computeIAOp");
    unitptr ia = Program(kInteraction);
    ASSERT_TRUE(Method("initActs"));
    unitptr dyn = Method("dynamics");
    unitptr assign = Method("get:Assign");
    unitptr compare = Method("compare");
    unitptr report = Program(kReport);
    ASSERT_TRUE(data && op && report);
    // One operand gives the unit the input that takes the interaction back, input 1 beside the
    // class on input 0. The saved file must show the same count as "OPERANDS:    1".
    ZelWrappedUnit(op)->nopnd = 1;
    // Output numbers follow the parameter order of kData: 0 comp0, 1 xs, 2 comp1, 3 ys, 4 labels,
    // 5 cls, 6 layers, 7 updates. A change to that signature must be repeated here.
    Wire(data, 0, comp0, 0);
    Wire(data, 1, comp0, 1);
    Wire(data, 2, comp1, 0);
    Wire(data, 3, comp1, 1);
    Wire(data, 6, layers, 0);
    Wire(data, 5, op, 0);
    Wire(op, 0, ia, 0);
    Wire(op, 1, ia, 1);
    // Closes a loop: op hands out two points as m and n, and the weight w comes back to it.
    Wire(ia, 0, op, 1);
    Wire(data, 7, dyn, 0);
    Wire(data, 4, compare, 0);
    Wire(assign, 0, compare, 1);
    Wire(compare, 0, report, 0);
  }

  std::string dir_, old_cwd_;
  int x_ = 0;
};

TEST_F(KavrelCircuit, GroupsTwoClustersInBatchMode) {
  Build();
  // One step in the editor groups the points perfectly.
  testing::internal::CaptureStdout();
  exec_unit(guCircuitRoot);
  // Pushes out text still held in the stdio buffer before the capture is read.
  std::fflush(stdout);
  const std::string here = testing::internal::GetCapturedStdout();
  EXPECT_NE(here.find("grouping score 1\n"), std::string::npos) << here;

  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "clusters", "W", 0), 1);
  const std::string file = Slurp("clusters.VOK");
  EXPECT_NE(file.find("+Kavrel  " + std::string(ZEL_KAVREL)), std::string::npos) << file.substr(0, 400);
  EXPECT_NE(file.find("OPERANDS:    1\n"), std::string::npos);
  // The CLM unit writes no data of its own: its block is empty.
  EXPECT_NE(file.find("=DATA LWFSCLM\n\n=END\n"), std::string::npos);

  // The separate process gets an empty DISPLAY and the same seed, 7, that SetUp gave the editor
  // run.
  zt::Run r = zt::RunZel(dir_, {"-hide", "-x", "1", "-i", "clusters.VOK"}, {"DISPLAY=", "ZEL_KAVREL_SEED=7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("grouping score 1\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("1 steps completed."), std::string::npos) << r.err;
}

}  // namespace
