// Program units in circuits: pins as variables, class-library objects, exceptions
// caught by the circuit, INIT and RESET, user break, compile errors, data blocks.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "prog_test_util.h"

namespace {

using progtest::messages;

int (*live)() = nullptr;
int (*lastCtrl)() = nullptr;

class ProgUnitTest : public progtest::CircuitTest {
 protected:
  static void SetUpTestSuite() { startRuntime(true); }
  static void loadLibrarySymbols() {
    if (live) return;
    live = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "vtest_live"));
    lastCtrl = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "vtest_last_ctrl"));
    ASSERT_TRUE(live && lastCtrl);
  }

  def_unittype* prog(const char* program, const char* kinds = "....", int nx = 1, int ny = 1, int nz = 1,
                     int nt = 1) {
    def_unittype* u = prog_unit(nx, ny, nz, nt, kinds, program, circuit_);
    EXPECT_TRUE(u) << messages();
    return u;
  }

  static vok_pin* inPin(def_unittype* u, int f) { return u->inp[f]->pins[0]; }
  static vok_pin* outPin(def_unittype* u, int f) { return u->out[f]->pins[0]; }
  static float& inF(def_unittype* u, int f) { return *static_cast<float*>(inPin(u, f)->val); }
  static float outF(def_unittype* u, int f) { return out(u, f); }
  static const char* outT(def_unittype* u, int f) { return static_cast<const char*>(outPin(u, f)->val); }
};

TEST_F(ProgUnitTest, ImportsALibraryInACircuitAndChecksItsOutputs) {
  // A source unit feeds the program; a reader takes its result array.
  def_unittype* src = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_FLOAT, 3, VOK_OUT, VOK_STRING, 16,
                                     VOK_HOST, circuit_);
  ASSERT_TRUE(src);
  def_unittype* u = prog(
      "#import <vtest>\n"
      "Vec acc;\n"
      "void init() { acc = Vec(1, 0); }\n"
      "method main(in float gain \"scale factor\", in float v[3] \"values\", in char name[16],\n"
      "            out float total \"sum\", out float scaled[] \"scaled values\", out char label[32],\n"
      "            out float caught, out float inUnit) {\n"
      "  Named n(name, 3);\n"
      "  n.setAll(v);\n"
      "  Vec s = n.scaled(gain);\n"
      "  scaled = s.values();\n"
      "  total = sum(scaled);\n"
      "  char buf[16];\n"
      "  n.getName(buf);\n"
      "  sprintf(label, \"%s:%d\", buf, n.nameLength());\n"
      "  caught = 0;\n"
      "  try { checkDepth(12); } catch (\"badarg\") { caught = 1; }\n"
      "  acc.set(0, acc.get(0) + total);\n"
      "  inUnit = inProgUnit();\n"
      "}\n");
  ASSERT_TRUE(u);
  loadLibrarySymbols();
  def_unittype* sink = primitive_unit(VOK_INP, VOK_TYPED, "F", VOK_HOST, circuit_);
  ASSERT_TRUE(sink);
  ASSERT_EQ(u->ninp, 3);
  ASSERT_EQ(u->nout, 5);
  for (int f = 0; f < 3; ++f) ASSERT_GE(join(src, u, out_[f], in_[f], 0, 0), 0) << f;
  ASSERT_GE(join(u, sink, out_[1], in_[0], 0, 0), 0);
  vok_immediate_join();

  *static_cast<float*>(src->out[0]->pins[0]->val) = 2.0f;
  float* v = static_cast<float*>(src->out[1]->pins[0]->val);
  v[0] = 1;
  v[1] = 2;
  v[2] = 3.5f;
  std::strcpy(static_cast<char*>(src->out[2]->pins[0]->val), "probe");

  int before = live();
  ASSERT_EQ(exec_unit(circuit_), 0) << vok_errtext();
  EXPECT_FLOAT_EQ(outF(u, 0), 13.0f);
  auto* d = static_cast<vok_dynarray*>(outPin(u, 1)->val);
  ASSERT_EQ(d->count, 3);
  EXPECT_FLOAT_EQ(static_cast<float*>(d->buf)[2], 7.0f);
  EXPECT_STREQ(outT(u, 2), "probe:5");
  EXPECT_EQ(outF(u, 3), 1.0f);  // the wrapper's "badarg" was caught by the program
  EXPECT_EQ(outF(u, 4), 1.0f);  // wrappers see their program unit
  EXPECT_EQ(live(), before);    // only acc outlives the run
  EXPECT_EQ(vok_dim_of_dyn_inp(sink, 0, 0), 3);
  // A second step accumulates in the global object.
  v[0] = 0;
  ASSERT_EQ(exec_unit(circuit_), 0);
  EXPECT_FLOAT_EQ(outF(u, 0), 11.0f);
  remove_unit(u);
  EXPECT_EQ(live(), before - 1);  // removing the unit frees acc
}

TEST_F(ProgUnitTest, ExceptionsReachTheCircuitAndItsHandlers) {
  const char* program =
      "#import <vtest>\n"
      "method main(in float depth, out float r) {\n"
      "  r = checkDepth((int)depth);\n"
      "}\n";
  def_unittype* u = prog(program);
  ASSERT_TRUE(u);
  inF(u, 0) = 12;
  EXPECT_EQ(exec_unit(circuit_), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "badarg");
  EXPECT_EQ(vok_errunit(), u);
  std::string text = vok_errtext();
  EXPECT_NE(text.find("unsupported depth 12"), std::string::npos) << text;
  EXPECT_NE(text.find("line 3, column 7"), std::string::npos) << text;
  vok_clear_exception();

  // An exception handler after the unit catches it; the units after it run.
  def_unittype* handler = vok_exception_handler(circuit_);
  ASSERT_TRUE(handler);
  def_unittype* after = prog("method main(out float ran) { ran = 1; }");
  ASSERT_TRUE(after);
  EXPECT_GE(exec_unit(circuit_), 0);
  EXPECT_EQ(vok_errunit(), nullptr);
  EXPECT_EQ(outF(after, 0), 1.0f);
  // A valid value runs without exception.
  inF(u, 0) = 16;
  EXPECT_GE(exec_unit(circuit_), 0);
  EXPECT_EQ(outF(u, 0), 16.0f);
}

int g_polls = 0;
int breakAfterThreePolls() { return ++g_polls >= 3; }

TEST_F(ProgUnitTest, UserBreakStopsAnInfiniteLoop) {
  def_unittype* u = prog("int n;\nmethod main(out float count) { while (1) { n++; count = n; } }");
  ASSERT_TRUE(u);
  def_unittype* after = prog("method main(out float ran) { ran = ran + 1; }");
  ASSERT_TRUE(after);
  g_polls = 0;
  vok_usrbreak = breakAfterThreePolls;
  EXPECT_EQ(exec_unit(u), VOK_EXEC_BREAK);
  EXPECT_EQ(g_polls, 3);
  EXPECT_GT(outF(u, 0), 0.0f);
  // In a circuit the break ends the step: the units after it do not run.
  g_polls = 0;
  EXPECT_EQ(exec_unit(circuit_), 0);
  EXPECT_EQ(outF(after, 0), 0.0f);
  EXPECT_EQ(vok_errunit(), nullptr);
  // The unit stays usable: without the hook a bounded program runs again.
  vok_usrbreak = nullptr;
  def_unittype* bounded = prog("method main(out float r) { int i = 0; while (i < 100000) i++; r = i; }");
  ASSERT_TRUE(bounded);
  EXPECT_EQ(exec_unit(bounded), 0);
  EXPECT_EQ(outF(bounded, 0), 100000.0f);
}

TEST_F(ProgUnitTest, CompileErrorsAreReportedWithTheirPosition) {
  struct Case {
    const char* program;
    int offset;
    const char* text;
  } cases[] = {
      {"method main(out float r) {\n  r = y;\n}", 33, "line 2, column 7: unknown name 'y'"},
      {"float f(float a) { return a; }\nmethod main(out float r) { r = f(1, 2); }", 62,
       "line 2, column 32: wrong number of arguments to 'f'"},
      {"method main(out float r) {\n  r = 1\n}", 35, "line 3, column 1: expected ';'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    messages().clear();
    def_unittype* u = prog_unit(1, 1, 1, 1, "....", c.program, circuit_);
    EXPECT_EQ(u, nullptr);
    EXPECT_GT(vok_prog_errors(), 0);
    EXPECT_EQ(prog_error_position(), c.offset);
    EXPECT_NE(messages().find(c.text), std::string::npos) << messages();
    EXPECT_EQ(circuit_->first, nullptr);  // nothing was made
  }
  ASSERT_TRUE(prog("method main() {}"));
  EXPECT_EQ(vok_prog_errors(), 0);
  // A host that is no unit.
  int dummy = 0;
  EXPECT_EQ(prog_unit(1, 1, 1, 1, "....", "method m() {}", reinterpret_cast<def_unittype*>(&dummy)), nullptr);
}

TEST_F(ProgUnitTest, RowsMethodsAndHelpTexts) {
  def_unittype* u = prog(
      "method scale(in float k \"factor\", out float y \"X times k\") { y = X * k; sprintf(T, \"%g\", y); Y[2] = k; }\n"
      "method twice(in float a \"operand\", out float b) { b = 2 * a + Y[2]; }\n",
      "io.]", 1, 3, 1, 12);
  ASSERT_TRUE(u);
  EXPECT_TRUE(vok_is_prog_unit(u));
  EXPECT_FALSE(vok_is_prog_unit(circuit_));
  // Inputs: X, k. Outputs: Y (3 floats), T (text of 12), y. Row Z is internal.
  ASSERT_EQ(u->ninp, 2);
  ASSERT_EQ(u->nout, 3);
  EXPECT_EQ(inPin(u, 0)->type, 's');
  EXPECT_EQ(outPin(u, 0)->type, 'f');
  EXPECT_EQ(outPin(u, 0)->dim, 3);
  EXPECT_EQ(outPin(u, 1)->type, 't');
  void* data = vok_prog_data_of(u);
  ASSERT_TRUE(data);
  ASSERT_EQ(num_prog_methods_of(data), 2);
  EXPECT_STREQ(prog_method_name(data, 0), "scale");
  EXPECT_STREQ(prog_method_name(data, 1), "twice");
  EXPECT_EQ(prog_method_num_inputs(data, 0), 2);
  EXPECT_EQ(prog_method_num_outputs(data, 0), 3);
  EXPECT_EQ(prog_method_inp_help(data, 0, 0), nullptr);  // row X
  EXPECT_STREQ(prog_method_inp_help(data, 0, 1), "factor");
  EXPECT_STREQ(prog_method_out_help(data, 0, 2), "X times k");
  EXPECT_STREQ(prog_method_inp_help(data, 1, 0), "operand");
  EXPECT_EQ(prog_method_out_help(data, 1, 0), nullptr);
  EXPECT_EQ(prog_method_inp_help(data, 5, 0), nullptr);
  EXPECT_TRUE(u->flags & VOK_F_EXPORTS_METHODS);

  inF(u, 0) = 3;
  inF(u, 1) = 4;
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(outF(u, 2), 12.0f);
  EXPECT_STREQ(outT(u, 1), "12");
  // The first sub-unit hosts what the program's objects make; the methods follow.
  ASSERT_TRUE(u->first);
  EXPECT_TRUE(vok_is_container_unit(u->first));
  EXPECT_EQ(u->first->first, nullptr);
  // The method sub-unit runs on the same program state.
  def_unittype* m = find_unit_by_name("twice", u, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ninp, 1);
  *static_cast<float*>(m->inp[0]->pins[0]->val) = 5;
  ASSERT_EQ(exec_unit(m), 0) << vok_errtext();
  EXPECT_EQ(*static_cast<float*>(m->out[0]->pins[0]->val), 14.0f);
  // Executing the unit does not run its methods.
  *static_cast<float*>(m->out[0]->pins[0]->val) = 0;
  ASSERT_EQ(exec_unit(u), 0);
  EXPECT_EQ(*static_cast<float*>(m->out[0]->pins[0]->val), 0.0f);
}

TEST_F(ProgUnitTest, InitResetAndControlCodes) {
  def_unittype* u = prog(
      "#import <vtest>\n"
      "int count = 10;\n"
      "Vec keep;\n"
      "void init() { count += 5; keep = Vec(2); }\n"
      "void reset() { count = 0; }\n"
      "method main(out float r) { count++; r = count; }\n");
  ASSERT_TRUE(u);
  loadLibrarySymbols();
  ASSERT_EQ(exec_unit(u), 0);
  EXPECT_EQ(outF(u, 0), 16.0f);  // made with INIT done
  exec_unit(u);
  EXPECT_EQ(outF(u, 0), 17.0f);
  ctrl_unit(RESET, u);
  exec_unit(u);
  EXPECT_EQ(outF(u, 0), 1.0f);
  int before = live();
  ctrl_unit(INIT, u);
  EXPECT_EQ(live(), before);  // the old object was freed, a new one made
  exec_unit(u);
  EXPECT_EQ(outF(u, 0), 16.0f);
  // Other codes reach the objects' CTRL_ hooks.
  ctrl_unit(W_REDRAW, u);
  EXPECT_EQ(lastCtrl(), W_REDRAW);
  EXPECT_EQ(ctrl_unit(W_GETWID, u), -1);
}

// A program that keeps its count in its outputs starts again from 0 after
// RESET; INIT leaves the outputs as they are.
TEST_F(ProgUnitTest, ResetClearsTheOutputs) {
  def_unittype* u = prog("method main(out float step, out char note[8]) { step = step + 1; note = \"x\"; }\n");
  ASSERT_TRUE(u);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(outF(u, 0), 3.0f);
  ctrl_unit(INIT, u);
  EXPECT_EQ(outF(u, 0), 3.0f);
  ctrl_unit(RESET, u);
  EXPECT_EQ(outF(u, 0), 0.0f);
  EXPECT_STREQ(outT(u, 1), "");
  ASSERT_EQ(exec_unit(u), 0);
  EXPECT_EQ(outF(u, 0), 1.0f);
}

TEST_F(ProgUnitTest, DataBlocksKeepPinsAndObjects) {
  const char* program =
      "#import <vtest>\n"
      "Vec keep;\n"
      "void init() { keep = Vec(3); }\n"
      "method main(in float x, out float r) { if (x > 0) keep.set(1, x); r = keep.get(1); }\n";
  def_unittype* a = prog(program);
  ASSERT_TRUE(a);
  inF(a, 0) = 4.5f;
  ASSERT_EQ(exec_unit(a), 0);
  char path[] = "/tmp/vok_prog_dataXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w+");
  ASSERT_TRUE(f);
  ASSERT_EQ(save_unit(f, a), 0);
  std::rewind(f);
  def_unittype* b = prog(program);
  ASSERT_TRUE(b);
  ASSERT_EQ(load_unit(f, b), 0) << messages();
  std::fclose(f);
  std::remove(path);
  EXPECT_EQ(inF(b, 0), 4.5f);
  inF(b, 0) = 0;
  ASSERT_EQ(exec_unit(b), 0);
  EXPECT_EQ(outF(b, 0), 4.5f);  // the object's own record came back
  EXPECT_EQ(lastCtrl(), INIT);  // and it was told to show its new state
}

}  // namespace
