// Method calls: a use_method unit runs a method of a program unit by name,
// with the input transfer and output modes of its mode text.
#include "prog_test_util.h"

#include <cstring>
#include <string>

using progtest::messages;

namespace {

constexpr const char* kProgram =
    "method main(out float r) { r = 1; }\n"
    "method twice(in float a, in float c, out float b) { b = 2 * a + c; }\n";

float& inF(def_unittype* u, int f) { return *static_cast<float*>(u->inp[f]->pins[0]->val); }
float& outF(def_unittype* u, int f) { return *static_cast<float*>(u->out[f]->pins[0]->val); }

class UseMethodTest : public progtest::CircuitTest {
 protected:
  static void SetUpTestSuite() { startRuntime(true); }
  void SetUp() override {
    CircuitTest::SetUp();
    prog_ = prog(kProgram);
    ASSERT_TRUE(prog_);
    ASSERT_EQ(vok_name_unit("P", prog_), 1);
    method_ = find_unit_by_name("twice", prog_, 0);
    ASSERT_TRUE(method_);
  }
  def_unittype* prog_ = nullptr;
  def_unittype* method_ = nullptr;
};

TEST_F(UseMethodTest, CallsTheMethodInEveryOutputMode) {
  struct Case {
    const char* mode;
    bool method_keeps_own_output;  // redirection writes the caller's pins only
  } cases[] = {{"", false}, {"%o", true}, {"%O", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    outF(method_, 0) = -7;
    def_unittype* u = use_method("P:twice", 0, nullptr, 0, nullptr, c.mode, circuit_);
    ASSERT_TRUE(u) << messages();
    EXPECT_TRUE(vok_is_use_method(u));
    EXPECT_FALSE(vok_is_use_method(prog_));
    EXPECT_EQ(vok_ref_of_method(u), method_);
    // Without a given interface the unit takes the method's.
    ASSERT_EQ(u->ninp, 2);
    ASSERT_EQ(u->nout, 1);
    inF(u, 0) = 3;
    inF(u, 1) = 4;
    ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
    EXPECT_EQ(outF(u, 0), 10.0f);
    EXPECT_EQ(outF(method_, 0), c.method_keeps_own_output ? -7.0f : 10.0f);
    inF(u, 0) = 5;
    ASSERT_EQ(exec_unit(u), 0);
    EXPECT_EQ(outF(u, 0), 14.0f);
    remove_unit(u);
  }
}

TEST_F(UseMethodTest, GivenInterfaceAndConnectedOnlyInputs) {
  char d1[] = "s1", d2[] = "s1";
  char* in[] = {d1, d2};
  char* out[] = {d1};
  def_unittype* src = primitive_unit(0, 1, 1, circuit_);
  ASSERT_TRUE(src);
  for (const char* mode : {"%C", "%C%O"}) {
    SCOPED_TRACE(mode);
    def_unittype* u = use_method("twice", 2, in, 1, out, mode, circuit_);
    ASSERT_TRUE(u) << messages();
    ASSERT_GE(join(src, u, out_[0], in_[0], 0, 0), 0);
    outF(src, 0) = 6;
    inF(method_, 1) = 100;  // stays: input 1 of the call is not connected
    inF(u, 1) = 4;
    ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
    EXPECT_EQ(outF(u, 0), 112.0f);
    remove_unit(u);
  }
  // Without "%C" every pin is passed.
  def_unittype* u = use_method("twice", 2, in, 1, out, "", circuit_);
  ASSERT_TRUE(u);
  ASSERT_GE(join(src, u, out_[0], in_[0], 0, 0), 0);
  inF(u, 1) = 4;
  ASSERT_EQ(exec_unit(u), 0);
  EXPECT_EQ(outF(u, 0), 16.0f);
}

TEST_F(UseMethodTest, ACallMadeBeforeItsMethodIsBroughtUpToDate) {
  def_unittype* u = use_method("Q:twice", 0, nullptr, 0, nullptr, "", circuit_);
  ASSERT_TRUE(u);
  EXPECT_EQ(vok_unresolved_reference(u), 1);
  EXPECT_EQ(vok_unresolved_reference(prog_), 0);  // no method call at all
  EXPECT_EQ(u->ninp, 0);
  vok_update_method(u);  // nothing to take yet
  EXPECT_EQ(u->ninp, 0);
  def_unittype* q = prog(kProgram);
  ASSERT_TRUE(q);
  ASSERT_EQ(vok_name_unit("Q", q), 1);
  EXPECT_EQ(vok_unresolved_reference(u), 0);
  vok_update_method(u);
  ASSERT_EQ(u->ninp, 2);
  ASSERT_EQ(u->nout, 1);
  inF(u, 0) = 3;
  inF(u, 1) = 1;
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(outF(u, 0), 7.0f);
  vok_update_method(u);  // a second time adds nothing
  EXPECT_EQ(u->ninp, 2);
  remove_unit(u);
}

TEST_F(UseMethodTest, NamesThatNameNoMethod) {
  EXPECT_EQ(use_method("", 0, nullptr, 0, nullptr, "", circuit_), nullptr);
  EXPECT_EQ(use_method(nullptr, 0, nullptr, 0, nullptr, "", circuit_), nullptr);
  EXPECT_EQ(use_method("twice", 1, nullptr, 0, nullptr, "", circuit_), nullptr);
  def_unittype* plain = primitive_unit(VOK_HOST, circuit_);
  ASSERT_EQ(vok_name_unit("plain", plain), 1);
  for (const char* name : {"nothing", "plain", "P:nothing"}) {
    SCOPED_TRACE(name);
    vok_clear_exception();
    def_unittype* u = use_method(name, 0, nullptr, 0, nullptr, "", circuit_);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->ninp, 0);
    EXPECT_EQ(vok_ref_of_method(u), nullptr);
    EXPECT_NE(exec_unit(u), 0);
    EXPECT_STREQ(vok_errtype(), "badarg");
    remove_unit(u);
  }
  vok_clear_exception();
  // The method is looked up at each call: a later method is found.
  def_unittype* u = use_method("Q:twice", 0, nullptr, 0, nullptr, "%O", circuit_);
  ASSERT_TRUE(u);
  EXPECT_EQ(vok_ref_of_method(u), nullptr);
  def_unittype* q = prog(kProgram);
  ASSERT_TRUE(q);
  ASSERT_EQ(vok_name_unit("Q", q), 1);
  EXPECT_EQ(vok_ref_of_method(u), find_unit_by_name("twice", q, 0));
  EXPECT_EQ(exec_unit(u), 0) << vok_errtext();
}


// An iterator method: hands out 1, 2, 3 on its output and sums what comes back
// on its input, then ends.
def_unittype* counting_method(void* value, def_unittype* m) {
  float& handed = outF(m, 0);
  if (!value) {
    handed = 1;
    outF(m, 1) = 0;
    return m;
  }
  outF(m, 1) += inF(m, 1);
  if (handed == 3) return nullptr;
  handed += 1;
  return m;
}

// The operand: twice the value handed out plus its own input 1.
int g_operand_runs = 0;
int doubling_operand(def_unittype* u) {
  ++g_operand_runs;
  outF(u, 0) = 2 * inF(u, 0) + inF(u, 1);
  return 0;
}

TEST_F(UseMethodTest, AnOperatorMethodRunsTheCallsOperands) {
  def_unittype* klass = primitive_unit(VOK_HOST, circuit_);
  vok_indicate_export_of_methods(klass);
  ASSERT_EQ(vok_name_unit("K", klass), 1);
  def_unittype* m = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_OUT,
                                   VOK_SCALAR, 1, VOK_HOST, klass);
  ASSERT_EQ(vok_name_unit("sweep", m), 1);
  m->nopnd = 1;
  m->exec = VOK_ITERATOR(counting_method);
  for (const char* mode : {"", "%o", "%O"}) {
    SCOPED_TRACE(mode);
    def_unittype* call = use_method("K:sweep", 0, nullptr, 0, nullptr, mode, circuit_);
    ASSERT_TRUE(call) << messages();
    call->nopnd = 1;
    def_unittype* operand =
        primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, circuit_);
    operand->exec = doubling_operand;
    ASSERT_EQ(call->next, operand);
    ASSERT_GE(join(call, operand, out_[0], in_[0], 0, 0), 0);
    ASSERT_GE(join(operand, call, out_[0], in_[1], 0, 0), 0);
    inF(operand, 1) = 10;
    g_operand_runs = 0;
    ASSERT_EQ(exec_unit(circuit_), 0) << vok_errtext();
    // (2 + 10) + (4 + 10) + (6 + 10); the queue walk passed over the operand.
    EXPECT_EQ(outF(call, 1), 42.0f);
    EXPECT_EQ(g_operand_runs, 3);
    remove_unit(operand);
    remove_unit(call);
  }
  // Without operands of its own the call runs the method as any other.
  def_unittype* call = use_method("K:sweep", 0, nullptr, 0, nullptr, "", circuit_);
  ASSERT_TRUE(call);
  ASSERT_EQ(exec_unit(call), 0);
  EXPECT_EQ(outF(call, 0), 3.0f);
}

// A method that serves its caller's pins itself when it is given the caller.
int g_callers_seen = 0;
int serving_method(def_unittype* m) {
  def_unittype* caller = vok_caller_of_method(m);
  EXPECT_EQ(vok_caller_of_method(m), nullptr);  // once per call
  def_unittype* pins = caller ? caller : m;
  if (caller) ++g_callers_seen;
  outF(pins, 0) = 3 * inF(pins, 0);
  if (caller) vok_omit_next_copy_for_method();
  return 0;
}

TEST_F(UseMethodTest, AMethodMayServeItsCallersPins) {
  def_unittype* klass = primitive_unit(VOK_HOST, circuit_);
  vok_indicate_export_of_methods(klass);
  ASSERT_EQ(vok_name_unit("S", klass), 1);
  def_unittype* m = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, klass);
  ASSERT_EQ(vok_name_unit("serve", m), 1);
  m->exec = serving_method;
  outF(m, 0) = -1;
  for (const char* mode : {"", "%O"}) {
    SCOPED_TRACE(mode);
    def_unittype* call = use_method("S:serve", 0, nullptr, 0, nullptr, mode, circuit_);
    ASSERT_TRUE(call) << messages();
    inF(call, 0) = 5;
    g_callers_seen = 0;
    ASSERT_EQ(exec_unit(call), 0) << vok_errtext();
    EXPECT_EQ(g_callers_seen, 1);
    EXPECT_EQ(outF(call, 0), 15.0f);
    EXPECT_EQ(outF(m, 0), -1.0f);  // not copied over the caller's
    remove_unit(call);
  }
  // Run by itself it has no caller and uses its own pins.
  inF(m, 0) = 2;
  ASSERT_EQ(exec_unit(m), 0);
  EXPECT_EQ(outF(m, 0), 6.0f);
  EXPECT_EQ(vok_caller_of_method(m), nullptr);
  vok_omit_next_copy_for_method();  // outside a call: nothing to omit
}

}  // namespace
