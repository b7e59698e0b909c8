// Operators of the built-in kinds in small circuits: iteration, tests,
// switches, control mapping, idle runs and their operand marks.
#include "core_test_util.h"

#include <map>
#include <string>
#include <vector>

using vt::CoreTest;

namespace {

// Shared record of what the test units do, keyed by unit name: execution order in g_log,
// adaptation counts in g_adapts, control codes in g_codes. SetUp() empties all three, but run()
// empties only g_log, so the other two add up over several runs of one test unless the test clears
// them itself.
std::string g_log;
std::map<std::string, int> g_adapts;
std::map<std::string, std::vector<int>> g_codes;

// The object field holds the wanted return value as an integer, not a pointer, so it must not be
// dereferenced for units made by unit().
int log_exec(def_unittype *u) {
  g_log += u->name;
  g_log += ' ';
  return static_cast<int>(reinterpret_cast<intptr_t>(u->object));
}
int log_adapt(def_unittype *u) { return ++g_adapts[u->name]; }
// Records the code, then hands it to vok_ctrl0 so that the unit still gets its control handling.
int log_ctrl(int code, def_unittype *u) {
  g_codes[u->name].push_back(code);
  return vok_ctrl0(code, u);
}

// Makes a named unit in host whose three methods write to the shared record. A result other than 0
// makes each execution report that status, for instance -7 for a failing operand.
def_unittype *unit(def_unittype *host, const char *name, int result = 0) {
  def_unittype *u = primitive_unit(VOK_HOST, host);
  vok_name_unit(name, u);
  u->exec = log_exec;
  u->adapt = log_adapt;
  u->ctrl = log_ctrl;
  u->object = reinterpret_cast<void *>(static_cast<intptr_t>(result));
  return u;
}

class KindsOps : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    g_log.clear();
    g_adapts.clear();
    g_codes.clear();
  }
  // Returns only the log of this run; the status of exec_unit stays in last for a separate check.
  std::string run() {
    g_log.clear();
    last = exec_unit(top);
    return g_log;
  }
  int last = 0;
};

TEST_F(KindsOps, ForOpModesLimitsAndBreaks) {
  // m is the number of operand units after the for_op and n the number of passes. The output ends
  // at the last zero-based pass index, so n = 3 leaves 2. A limit of 1.7 gives one pass, a break
  // in the first pass leaves 0, and with m = 0 the passes are still counted although A, B and C
  // each run once.
  struct Case {
    int m, n;
    const char *mode;
    float limit;  // < 0: keep the constructor's
    int second;   // 1: a break_unit as second operand
    const char *log;
    int adapts_a;
    float out;
  } cases[] = {
      {2, 3, "", -1, 0, "A B A B A B C ", 0, 2},
      {2, 2, "%a", -1, 0, "A B A B C ", 2, 1},
      {2, 2, "%A", -1, 0, "C ", 2, 1},
      {2, 2, "%p", -1, 0, "A B A B C ", 2, 1},
      {2, 3, "", 0, 0, "C ", 0, 0},
      {2, 3, "", 1.7f, 0, "A B C ", 0, 0},
      {2, 3, "", -1, 1, "A C ", 0, 0},
      {0, 3, "", -1, 0, "A B C ", 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("mode '") + c.mode + "' log " + c.log);
    // Each case needs a new circuit, as units of the previous case would otherwise run and log
    // too.
    remove_unit(top);
    top = void_unit(0, 0, ROOT);
    g_adapts.clear();
    def_unittype *f = for_op(c.m, c.n, c.mode, top);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(vok_is_kind(f, "for_op"));
    EXPECT_TRUE(isOperator(f));
    // Input 0 overrides the pass count given to the constructor. Zero is a real limit here that
    // skips the operands, which is why the table marks "keep" with a negative value.
    if (c.limit >= 0) vt::in_val(f, 0, 0) = c.limit;
    unit(top, "A");
    if (c.second) break_unit(top); else unit(top, "B");
    unit(top, "C");
    EXPECT_EQ(run(), c.log);
    EXPECT_EQ(last, 0);
    // Must stay before the second run, because g_adapts is not cleared by run() and modes such as
    // "%a" would add to it.
    EXPECT_EQ(g_adapts["A"], c.adapts_a);
    EXPECT_EQ(vt::out_val(f, 0, 0), c.out);
    // The marks are consumed by the walk: a second run is the same.
    EXPECT_EQ(run(), c.log);
  }
}

TEST_F(KindsOps, NestedOperatorsAndOperandFailures) {
  // The inner for_op and its operand A are the two operands of the outer one. Two outer passes
  // times three inner passes give six A, and B lies outside both loops and runs once.
  def_unittype *outer = for_op(2, 2, "", top);
  for_op(1, 3, "", top);
  unit(top, "A");
  unit(top, "B");
  EXPECT_EQ(run(), "A A A A A A B ");
  (void)outer;

  remove_unit(top);
  top = void_unit(0, 0, ROOT);
  for_op(1, 3, "", top);
  // The first failing pass ends the loop: E is logged once, C is not reached, and -7 comes back as
  // the result of the whole circuit.
  unit(top, "E", -7);
  unit(top, "C");
  EXPECT_EQ(run(), "E ");
  EXPECT_EQ(last, -7);
  EXPECT_NE(msgs().all().find("indicates error condition"), std::string::npos);
}

TEST_F(KindsOps, VirtualForOpRunsInnerAndOuterSuccessors) {
  def_unittype *c = void_unit(0, 0, top);
  // One operand is taken inside c and one after c in the host circuit. Both passes therefore log
  // "I O1", while O2 follows the operands and runs once.
  def_unittype *v = virtual_for_op(1, 1, 2, "", c);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(vok_is_virtual_for_op(v));
  EXPECT_EQ(v->opnd_offset, 1);
  unit(c, "I");
  unit(top, "O1");
  unit(top, "O2");
  EXPECT_EQ(run(), "I O1 I O1 O2 ");
  EXPECT_EQ(run(), "I O1 I O1 O2 ");
}

TEST_F(KindsOps, IfOpTruthOutputsAndOperands) {
  def_unittype *f = if_op(1, "x0 > 2 * x1", top);
  ASSERT_NE(f, nullptr);
  unit(top, "A");
  unit(top, "C");
  // With 5 and 2 the test is 5 > 4, so A runs; with 3 and 2 it is 3 > 4, so only C runs; with -1
  // and -1 it is -1 > -2, so A runs again. Outputs 1 and 2 must be opposite in each case.
  struct {
    float x0, x1;
    const char *log;
    float value, truth, complement;
  } cases[] = {{5, 2, "A C ", 1, 1, 0}, {3, 2, "C ", 0, 0, 1}, {-1, -1, "A C ", 1, 1, 0}};
  for (auto &c : cases) {
    vt::in_val(f, 0, 0) = c.x0;
    vt::in_val(f, 0, 1) = c.x1;
    EXPECT_EQ(run(), c.log);
    EXPECT_EQ(vt::out_val(f, 0, 0), c.value);
    EXPECT_EQ(vt::out_val(f, 1, 0), c.truth);
    EXPECT_EQ(vt::out_val(f, 2, 0), c.complement);
  }
  // Numeric value of an arithmetic expression; x10 is no variable.
  def_unittype *g = if_op(0, "x9 - 0.5", top);
  // x9 reads element 9 of the input, so the value is 3 - 0.5 = 2.5, kept as a number and not
  // reduced to 0 or 1.
  vt::in_val(g, 0, 9) = 3;
  run();
  EXPECT_EQ(vt::out_val(g, 0, 0), 2.5f);
  EXPECT_EQ(if_op(1, "x10 > 1", top), nullptr);
  EXPECT_EQ(if_op(1, "  ", top), nullptr);
  EXPECT_EQ(if_op(1, "x0 >", top), nullptr);
  // Division by zero at run time raises an exception.
  def_unittype *h = if_op(1, "1 / x0", top);
  ASSERT_NE(h, nullptr);
  vt::in_val(h, 0, 0) = 0;
  EXPECT_EQ(exec_unit(h), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "badarg");
}

TEST_F(KindsOps, SwitchOpCasesAndDefault) {
  // The blank before b and the blanks around the key " a " below check that matching ignores
  // surrounding blanks in labels and keys.
  char a[] = "a", b[] = " b", c[] = "c";
  char *labels[] = {a, b, c};
  def_unittype *s = switch_op(3, labels, top);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(vok_is_switch_op_unit(s));
  // Three labels plus a default operand. The output is the index of the chosen operand, so the
  // unknown key "q" picks 3, which is D; Z follows the operands and runs each time.
  EXPECT_EQ(s->nopnd, 4);
  for (const char *n : {"A", "B", "C", "D", "Z"}) unit(top, n);
  struct {
    const char *key;
    const char *log;
    float pick;
  } cases[] = {{"b", "B Z ", 1}, {" a ", "A Z ", 0}, {"q", "D Z ", 3}};
  for (auto &k : cases) {
    VokInpStrCpy(s, 0, 0, k.key);
    EXPECT_EQ(run(), k.log) << k.key;
    EXPECT_EQ(vt::out_val(s, 0, 0), k.pick);
  }
  // No default operand: nothing runs for an unknown case; a blank text
  // takes the number.
  char one[] = "1", two[] = "2";
  char *nums[] = {one, two};
  remove_unit(top);
  top = void_unit(0, 0, ROOT);
  // A negative count means two labels and no default operand, so nopnd is 2 and an unmatched
  // number leaves -1 in the output.
  def_unittype *t = switch_op(-2, nums, top);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nopnd, 2);
  unit(top, "P");
  unit(top, "Q");
  unit(top, "Z");
  VokInpStrCpy(t, 0, 0, "");
  vt::in_val(t, 1, 0) = 2;
  EXPECT_EQ(run(), "Q Z ");
  vt::in_val(t, 1, 0) = 7;
  EXPECT_EQ(run(), "Z ");
  EXPECT_EQ(vt::out_val(t, 0, 0), -1);
  EXPECT_EQ(switch_op(0, nums, top), nullptr);
}

TEST_F(KindsOps, OneOpAndForLoopRearmOnReset) {
  one_op(1, nullptr, top);
  unit(top, "A");
  EXPECT_EQ(run(), "A ");
  EXPECT_EQ(run(), "");
  ctrl_unit(RESET, top);
  EXPECT_EQ(run(), "A ");

  remove_unit(top);
  top = void_unit(0, 0, ROOT);
  // "%A" only adapts the operand, so the three passes show up in g_adapts, whose total grows from
  // 3 to 6 only after RESET.
  def_unittype *l = for_loop(1, 3, "%A%o%v", top);
  ASSERT_NE(l, nullptr);
  unit(top, "A");
  run();
  EXPECT_EQ(g_adapts["A"], 3);
  EXPECT_EQ(vt::out_val(l, 0, 0), 3);  // %v: the count of passes
  run();
  EXPECT_EQ(g_adapts["A"], 3);  // %o: once
  ctrl_unit(RESET, top);
  run();
  EXPECT_EQ(g_adapts["A"], 6);
}

TEST_F(KindsOps, MultiForOpWalksTheGrid) {
  // Three points from 0 to 1 are 0, 0.5 and 1; the second axis has two points, 10 and 20, in spite
  // of its negative count. The first axis runs fastest.
  int steps[] = {3, -2};
  float from[] = {0, 10}, to[] = {1, 20};
  def_unittype *m = multi_for_op(1, 2, steps, from, to, "", top);
  ASSERT_NE(m, nullptr);
  def_unittype *probe = unit(top, "A");
  std::vector<std::pair<float, float>> seen;
  // The exec field takes a plain function, so the lambda cannot capture and reaches the test's
  // locals through statics. They are set anew on each run and must not be used after the test
  // returns.
  static std::vector<std::pair<float, float>> *sink;
  static def_unittype *src;
  sink = &seen;
  src = m;
  probe->exec = [](def_unittype *) {
    sink->emplace_back(*vok_out_cell(src, 1, 0), *vok_out_cell(src, 1, 1));
    return 0;
  };
  run();
  std::vector<std::pair<float, float>> want = {{0, 10}, {0.5f, 10}, {1, 10}, {0, 20}, {0.5f, 20}, {1, 20}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(multi_for_op(1, 0, steps, from, to, "", top), nullptr);
}

TEST_F(KindsOps, CtrlOpMapsTriggersToResponses) {
  // Element 0 holds the number of codes that follow. The caller owns the array and frees it with
  // std::free.
  int *trig = piMakeModeArray("W_REDRAW I_USER");
  int *resp = piMakeModeArray("RESET");
  ASSERT_EQ(trig[0], 2);
  def_unittype *c = ctrl_op(2, 2, trig, resp, top);
  // Freed before any code is sent, so the mapping below works only if the unit does not rely on
  // these arrays.
  std::free(trig);
  std::free(resp);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nopnd, -2);
  EXPECT_EQ(c->opnd_offset, 2);
  EXPECT_TRUE(c->flags & VOK_F_KEEPS_OFFSET);
  unit(top, "A");
  unit(top, "B");
  unit(top, "C");
  ctrl_unit(W_REDRAW, top);
  // B and C are the operands: they get the response and the forwarded code.
  EXPECT_EQ(g_codes["A"], std::vector<int>({W_REDRAW}));
  EXPECT_EQ(g_codes["B"], std::vector<int>({RESET, W_REDRAW}));
  EXPECT_EQ(g_codes["C"], std::vector<int>({RESET, W_REDRAW}));
  // The ctrl_op does not protect its operands from the walk.
  EXPECT_EQ(run(), "A B C ");

  // Without triggers an execution sends the responses; a negative first
  // position reaches back.
  remove_unit(top);
  top = void_unit(0, 0, ROOT);
  g_codes.clear();
  int none[] = {0};
  int two[] = {2, I_OPEN, I_CLOSE};
  unit(top, "P");
  ctrl_op(-1, 1, none, two, top);
  EXPECT_EQ(run(), "P ");
  EXPECT_EQ(g_codes["P"], std::vector<int>({I_OPEN, I_CLOSE}));
}

TEST_F(KindsOps, WhileIdleRunsOperandsFromIdleTasks) {
  def_unittype *w = while_idle(1, 0, nullptr, top, 0.0f);
  ASSERT_NE(w, nullptr);
  unit(top, "A");
  unit(top, "C");
  EXPECT_EQ(vok_has_idle_tasks(0), 0);
  // Executing while_idle only registers the task and keeps A out of the normal walk; A runs when
  // the idle tasks are serviced.
  EXPECT_EQ(run(), "C ");
  EXPECT_EQ(vok_has_idle_tasks(0), 1);
  g_log.clear();
  vok_service_idle_tasks(0);
  EXPECT_EQ(g_log, "A ");
  EXPECT_EQ(vok_graphics_held(), 0);
  // Both RESET and removal of the unit must cancel the task, or it would outlive its unit; a run
  // after RESET registers it again.
  ctrl_unit(RESET, top);
  EXPECT_EQ(vok_has_idle_tasks(0), 0);
  run();
  EXPECT_EQ(vok_has_idle_tasks(0), 1);
  remove_unit(w);
  EXPECT_EQ(vok_has_idle_tasks(0), 0);

  // A failing operand ends the idle task with a warning.
  def_unittype *w2 = while_idle(1, 1, nullptr, top, 0.0f);
  // Moves w2 in front of A, so that A becomes its operand and top->first->next is A, which is then
  // made to return -9.
  queue_unit(w2, 0);
  top->first->next->object = reinterpret_cast<void *>(static_cast<intptr_t>(-9));
  run();
  vok_service_idle_tasks(0);
  EXPECT_EQ(vok_has_idle_tasks(0), 0);
  EXPECT_NE(msgs().all().find("while_idle"), std::string::npos);
}

}  // namespace
