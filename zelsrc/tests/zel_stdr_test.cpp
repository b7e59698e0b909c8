// The built-in folder stdr: every icon type made from a scripted creation
// dialog, its code line, and its unit run in a small circuit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "folders/folders.h"
#include "folders/stdr.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

// Returns a reference, so a test sets an input by assigning to the call. The caller must name an
// existing field and a pin whose val holds floats, since neither is checked.
float& InF(unitptr u, int f, int p = 0) { return *static_cast<float*>(u->inp[f]->pins[p]->val); }
float OutF(unitptr u, int f, int p = 0) { return *static_cast<float*>(u->out[f]->pins[p]->val); }

// Each test builds its circuit in a fresh container icon: box_ is the icon, host_ the unit it
// wraps. Units enter host_ in the order they are made and Run executes host_, so an operator has
// to be made before the units it is to govern. last_icon_ is replaced by each Make, so Src, Label
// and RemoveUnit(last_icon_) refer to the newest icon only.
class Stdr : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    vok_script_clear();
    box_ = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    host_ = ZelWrappedUnit(box_);
  }
  void TearDown() override {
    // An answer left over means that a dialog the test counted on was not opened, so the script
    // must be used up by the end of each test.
    EXPECT_EQ(vok_script_pending(), 0);
    RemoveUnit(box_);
  }
  // An icon of the type made from the scripted answer, inside the box.
  unitptr Make(const char* type, const char* answer, unitptr host_icon = nullptr) {
    // The answer is queued first because icon_unit opens the creation dialog and takes its answer
    // before it returns.
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = searchFolderForDef(type, 0);
    // A second answer is queued only for a type whose parameter dialog has more than the Cancel
    // and Ok buttons. The format is compared as a whole, blanks included; an answer queued for a
    // dialog that is not shown would stay pending and fail TearDown.
    if (def && def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", "Ok");
    unitptr icon = icon_unit(0, 0, type, nullptr, nullptr, nullptr, host_icon ? host_icon : box_);
    // This is stored even when no icon came back, so a test must check the result of Make before
    // it uses Src or Label.
    last_icon_ = icon;
    return icon ? ZelWrappedUnit(icon) : nullptr;
  }
  const char* Src() { return ZelIconRecord(last_icon_)->src1; }
  const char* Label() { return ZelIconRecord(last_icon_)->label; }
  // The constructor of a definition run on a scripted dialog directly.
  unitptr Construct(const char* type, const char* answer) {
    // Runs fun1 without making an icon, so last_icon_ stays as it was and the caller removes the
    // unit itself with remove_unit. An unknown type gives nullptr before an answer is queued.
    VokIconDef_* def = searchFolderForDef(type, 0);
    if (!def) return nullptr;
    unitptr dialog = makeQueryWdw("Create_Unit", def->fmt1, 0);
    vok_script_answer("Create_Unit*", answer);
    ZelDialogToCreateIcon1(dialog, 0);
    // The constructor gets no dialog argument and reads its entries from the current dialog
    // window, so that is set just for the call and cleared before the dialog is removed.
    ZelSetDialogWindow(dialog);
    unitptr u = def->fun1(0, 0, def, host_);
    ZelSetDialogWindow(nullptr);
    remove_unit(dialog);
    return u;
  }
  unitptr Counter() { return counter(0, host_); }
  int Run() { return exec_unit(host_); }

  unitptr box_ = nullptr, host_ = nullptr, last_icon_ = nullptr;
};

TEST_F(Stdr, FolderRecordsAndRows) {
  FolderSlot* s = ZelFindFolderByName("stdr");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ZelFolderIndex(s), 0);
  const char* order[] = {"container",    "void_unit",     "for_op",       "if_op",        "prog_unit",
                         "use_method",   "use_named_unit", "ctrl_op",     "no_op",        "switch_op",    "break_unit",
                         "merger",       "switch_input",  "return_unit",  "splitter",     "switch_output",
                         "var_unit",     "var_info",      "virtual_unit", "virtual_for_op", "while_idle"};
  int k = 0;
  for (ZelIconRow* r = s->rows; r && r->def; r = r->next, ++k) {
    // Stops the test before order, which has 21 names, is read past its end.
    ASSERT_LT(k, 21);
    EXPECT_STREQ(r->icon, order[k]);
    EXPECT_STREQ(r->folder, "stdr");
  }
  EXPECT_EQ(k, 21);
  EXPECT_EQ(ZelIsContainerDef(searchFolderForDef("container", 0)), 1);
  EXPECT_EQ(ZelIsContainerDef(searchFolderForDef("for_op", 0)), 0);
  EXPECT_STREQ(searchFolderForDef("switch_output", 0)->manpage, "switch_input");
  // One prototype per type but the hidden void unit.
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(0)), 20);
  char out[32];
  // The prefix counts toward the limit: 4 characters of "get_" and 15 of the name make 19. Leading
  // blanks are skipped, and the next case shows that the name ends at an inner blank.
  EXPECT_STREQ(MkLengthLimitedName(out, "  temperature_history_of_room", "get_"), "get_temperature_his");
  EXPECT_STREQ(MkLengthLimitedName(out, "a b", "set_"), "set_a");
}

TEST_F(Stdr, ContainersAndThreadBoxes) {
  unitptr c = Construct("container", "1=1 2=3 4=0 5=2 Ok");  // f3 in, s2 out
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "CONTAINER");
  EXPECT_EQ(c->exec, vok_exec_container);
  ASSERT_EQ(c->ninp, 1);
  ASSERT_EQ(c->nout, 1);
  EXPECT_EQ(c->out[0]->npins, 2);
  EXPECT_GE(exec_unit(c), 0);
  remove_unit(c);
  // A second input row joined to the first field with "-".
  c = Construct("container", "2=2 6=1 7=0 8=4 Ok");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ninp, 1);
  EXPECT_EQ(c->inp[0]->npins, 6);  // s2 and s4 in one field
  remove_unit(c);
  unitptr t = Construct("container", "150=1 Ok");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(vok_is_thread_box(t));
  remove_unit(t);
  EXPECT_EQ(Construct("container", "2=0 Ok"), nullptr);  // float of dimension zero
  unitptr d = Construct("container", "1=1 2=0 Ok");  // float[] of dimension zero: dynamic
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ninp, 1);
  remove_unit(d);
}

TEST_F(Stdr, VoidUnit) {
  unitptr v = Make("void_unit", "0=3 1=2 2=4 Ok");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->exec, vok_exec_void_unit);
  EXPECT_EQ(v->ninp, 2);
  EXPECT_EQ(v->nout, 1);
  EXPECT_GE(Run(), 0);
}

TEST_F(Stdr, IteratingAndTestingOperators) {
  unitptr f = Make("for_op", "0=1 1=5 Ok");
  ASSERT_NE(f, nullptr);
  // The code line keeps the placeholders $0 and $1, not the entered values 1 and 5.
  EXPECT_STREQ(Src(), "$ = #($0,$1,\"\",@);\n");
  // Made after the operator, the counter is among the units it repeats, so its output gives the
  // number of iterations: 5 after one Run.
  unitptr n = Counter();
  Run();
  EXPECT_EQ(OutF(n, 0), 5);
  // The operator has to go before the next case, or it would still act on units made later in the
  // same box.
  RemoveUnit(last_icon_);
  remove_unit(n);

  ASSERT_NE(Make("for_op", "0=1 1=2 3=1 Ok"), nullptr);
  EXPECT_STREQ(Src(), "$ = #($0,$1,\"%a\",@);\n");
  RemoveUnit(last_icon_);

  unitptr i = Make("if_op", "0=1 1=\"x0>2\" Ok");
  ASSERT_NE(i, nullptr);
  EXPECT_STREQ(Src(), "$ = #($0,@1,@);\n");
  n = Counter();
  // 3 satisfies x0>2, so the counter runs once and output 1 is set. With 1 the test fails: the
  // counter keeps its 1, and outputs 1 and 2 change places.
  InF(i, 0) = 3;
  Run();
  EXPECT_EQ(OutF(n, 0), 1);
  EXPECT_EQ(OutF(i, 1), 1);
  EXPECT_EQ(OutF(i, 2), 0);
  InF(i, 0) = 1;
  Run();
  EXPECT_EQ(OutF(n, 0), 1);  // not run
  EXPECT_EQ(OutF(i, 1), 0);
  EXPECT_EQ(OutF(i, 2), 1);
}

TEST_F(Stdr, ProtectingBreakingAndReturning) {
  struct Case {
    const char* type;
    const char* answer;
    const char* src;
    float before, after;
  } cases[] = {
      {"no_op", "0=1 Ok", "$ = #($0,@);\n", 1, 0},
      {"break_unit", "Ok", "$ = #(@);\n", 1, 0},
      {"return_unit", "Ok", "$ = #(@);\n", 1, 0},
  };
  // Counter a stands before the operator and b behind it. The result 1 and 0 shows that the
  // operator cuts off what follows and leaves alone what came earlier.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    unitptr a = Counter();
    ASSERT_NE(Make(c.type, c.answer), nullptr);
    EXPECT_STREQ(Src(), c.src);
    unitptr b = Counter();
    Run();
    EXPECT_EQ(OutF(a, 0), c.before);
    EXPECT_EQ(OutF(b, 0), c.after);
    // Everything is removed in each round, since the next a would otherwise stand behind the old
    // operator and not run.
    remove_unit(a);
    remove_unit(b);
    RemoveUnit(last_icon_);
  }
}

TEST_F(Stdr, SwitchAndControlOperators) {
  // Comma and blank both separate labels, so this text gives the three labels a, b and c.
  unitptr s = Make("switch_op", "0=\"a, b c\" 1=1 Ok");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(Src(),
               "{  char *apcCaseLabels[] = {\n       \"a\",\"b\",\"c\"\n                           };\n"
               "   $ = #(-3,apcCaseLabels,@);\n}\n");
  // One counter per label, in label order: the text "b" has position 1 counting from zero, so
  // output 0 shows 1 and only c[1] runs.
  unitptr c[3] = {Counter(), Counter(), Counter()};
  std::strcpy(static_cast<char*>(s->inp[0]->pins[0]->val), "b");
  Run();
  EXPECT_EQ(OutF(s, 0), 1);
  EXPECT_EQ(OutF(c[0], 0), 0);
  EXPECT_EQ(OutF(c[1], 0), 1);
  EXPECT_EQ(OutF(c[2], 0), 0);
  for (unitptr u : c) remove_unit(u);
  RemoveUnit(last_icon_);
  EXPECT_EQ(Make("switch_op", "0=\" , \" Ok"), nullptr);  // no label

  // n is made before the control operator and m after it, so only m is reset: after two runs n
  // holds 2 and m holds 1.
  unitptr n = Counter();
  ASSERT_NE(Make("ctrl_op", "0=1 1=1 3=\"RESET\" Ok"), nullptr);
  EXPECT_STREQ(Src(),
               "{ static int piTriggers[1] = {0};\n  static int piResponses[2] = {1,-21};\n"
               "   $ = #($0,$1,piTriggers,piResponses,@);\n}\n");
  unitptr m = Counter();
  Run();
  Run();
  EXPECT_EQ(OutF(n, 0), 2);
  EXPECT_EQ(OutF(m, 0), 1);  // reset before every run
}

TEST_F(Stdr, MergerAndSplitter) {
  unitptr m = Make("merger", "0=3 1=4 17=1 Ok");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(Src(), "{  int aiDesc[]={-2,$0,$1};\n   $ = merger1(aiDesc,@);\n}\n");
  ASSERT_EQ(m->ninp, 2);
  ASSERT_EQ(m->nout, 1);
  float* a = static_cast<float*>(m->inp[0]->pins[0]->val);
  float* b = static_cast<float*>(m->inp[1]->pins[0]->val);
  // The inputs hold 1 2 3 and 10 11 12 13. Joined, they fill 7 places: index 2 is the last of the
  // first input, index 3 the first of the second, and index 6 is 3 + 3, the last one.
  for (int k = 0; k < 3; ++k) a[k] = static_cast<float>(k + 1);
  for (int k = 0; k < 4; ++k) b[k] = static_cast<float>(10 + k);
  Run();
  const float* o = static_cast<float*>(m->out[0]->pins[0]->val);
  EXPECT_EQ(o[2], 3);
  EXPECT_EQ(o[3], 10);
  EXPECT_EQ(o[6], 13);
  RemoveUnit(last_icon_);

  unitptr s = Make("splitter", "0=3 1=4 17=1 Ok");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(Src(), "{  int aiDesc[]={-2,$0,$1};\n   $ = splitter1(aiDesc,@);\n}\n");
  ASSERT_EQ(s->nout, 2);
  float* in = static_cast<float*>(s->inp[0]->pins[0]->val);
  // The input holds 0 to 6. The first output takes three values, so the second starts at index 3,
  // with the value 3.
  for (int k = 0; k < 7; ++k) in[k] = static_cast<float>(k);
  Run();
  EXPECT_EQ(static_cast<float*>(s->out[1]->pins[0]->val)[0], 3);
}

TEST_F(Stdr, ChannelSwitches) {
  unitptr s = Make("switch_input", "0=1 1=2 Ok");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(Src(), "$ = #($0,$1,@);\n");
  InF(s, 0) = 5;
  InF(s, 1) = 7;
  // The selector is the last input field but one, counted from the end because the channels come
  // first. Channels count from zero, so 1 picks the 7.
  InF(s, s->ninp - 2) = 1;
  Run();
  EXPECT_EQ(OutF(s, 0), 7);
  unitptr o = Make("switch_output", "0=1 1=2 Ok");
  ASSERT_NE(o, nullptr);
  InF(o, 0) = 4;
  InF(o, o->ninp - 2) = 1;
  Run();
  EXPECT_EQ(OutF(o, 1), 4);
}

TEST_F(Stdr, ProgramUnit) {
  // The backslash before each inner quote is part of the answer, so the quotes do not end the
  // entry's text.
  unitptr p = Make("prog_unit", "0=\"method main(in float a \\\"operand\\\", out float b) { b = 2 * a; }\" Ok");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(vok_is_prog_unit(p));
  EXPECT_NE(std::strstr(Src(), "   $ = #($1,$4,$7,$10,\"....\",pcProgText,@);\n}\n"), nullptr) << Src();
  EXPECT_NE(std::strstr(Src(), "in float a \\\"operand\\\""), nullptr) << Src();
  InF(p, 0) = 21;
  Run();
  EXPECT_EQ(OutF(p, 0), 42);
  // A program with an error: the dialog is shown again.
  vok_script_answer("Create_Unit*", "0=\"method main(out float r) { r = y; }\" Ok");
  unitptr q = Make("prog_unit", "0=\"method main(out float r) { r = 3; }\" Ok");
  ASSERT_NE(q, nullptr);
  Run();
  EXPECT_EQ(OutF(q, 0), 3);
}

TEST_F(Stdr, MethodCall) {
  unitptr p = Make("prog_unit",
                   "0=\"method main(out float r) { r = 1; }\nmethod twice(in float a, in float c, out float b) "
                   "{ b = 2 * a + c; }\" Ok");
  ASSERT_NE(p, nullptr);
  // The calls below find the method through this name, as "P:twice".
  ASSERT_EQ(vok_name_unit("P", p), 1);
  struct Case {
    const char* answers;
    const char* code;
    float in0, in1, result;
  } cases[] = {
      {"0=\"P:twice\" 1=0 2=2 Ok", "$ = #(@0,0,NULL,0,NULL,\"%O\",@);\n", 3, 4, 10},
      {"0=\"P:twice\" 1=0 2=0 Ok", "$ = #(@0,0,NULL,0,NULL,\"\",@);\n", 1, 1, 3},
      // Only connected inputs: the method keeps the inputs of the last call.
      {"0=\"P:twice\" 1=1 2=1 Ok", "$ = #(@0,0,NULL,0,NULL,\"%C%o\",@);\n", 50, 50, 3},
  };
  // The units of earlier rounds stay in the box and run again, and the order of the cases matters.
  // The first gives 2 * 3 + 4 = 10, the second 2 * 1 + 1 = 3. In the third the inputs are not
  // connected, so the 50s are ignored and the 1 and 1 of the second call give 3 again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    unitptr u = Make("use_method", c.answers);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(vok_is_use_method(u));
    EXPECT_STREQ(Label(), "P:twice");
    EXPECT_STREQ(Src(), c.code);
    ASSERT_EQ(u->ninp, 2);
    InF(u, 0) = c.in0;
    InF(u, 1) = c.in1;
    EXPECT_EQ(Run(), 0) << vok_errtext();
    EXPECT_EQ(OutF(u, 0), c.result);
  }
}

TEST_F(Stdr, UnitReferences) {
  unitptr n = Counter();
  vok_name_unit("cnt", n);
  unitptr r = Make("use_named_unit", "0=\"cnt\" Ok");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(Label(), "cnt");
  EXPECT_NE(std::strstr(Src(), "   $ = use_named_unit(@0,aiIDesc,aiIRef,aiODesc,aiORef,@);\n"), nullptr) << Src();
  Run();
  // The two outputs are compared with each other, so the test does not depend on how often the
  // counter runs in one Run.
  EXPECT_EQ(OutF(r, 0), OutF(n, 0));
  EXPECT_GE(OutF(r, 0), 1);

  // A virtual unit in an inner container refers to the unit after it.
  unitptr inner = zt::MakeContainerIcon(box_, nullptr, {});
  unitptr v = Make("virtual_unit", "Ok", inner);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(Label(), "virtual|unit1");
  // The counter is made after the virtual unit and outside its container, so the reference cannot
  // have been settled at creation.
  unitptr after = Counter();
  Run();
  EXPECT_EQ(OutF(after, 0), 1);  // run once, through the reference
  EXPECT_EQ(OutF(v, 0), 1);
}

TEST_F(Stdr, VirtualForOperator) {
  unitptr inner = zt::MakeContainerIcon(box_, nullptr, {});
  ASSERT_NE(Make("virtual_for_op", "0=1 1=1 2=3 Ok", inner), nullptr);
  EXPECT_STREQ(Src(), "$ = #($0,$1,$2,\"\",@);\n");
  // One counter stands behind the operator in the inner container, the other behind that container
  // in the box. Both reach 3, so the loop extends past the end of its own container.
  unitptr in = counter(0, ZelWrappedUnit(inner));
  unitptr out = Counter();
  Run();
  EXPECT_EQ(OutF(in, 0), 3);
  EXPECT_EQ(OutF(out, 0), 3);
}

TEST_F(Stdr, VariableSets) {
  unitptr d = Make("var_unit", "0=\"v\" 1=3 Ok");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(Label(), "def_v");
  EXPECT_STREQ(Src(),
               "{\n   char aacFmt[1][13], *apcFmt[1];\n   sprintf(aacFmt[0],\"s%d\",abs($7)); "
               "apcFmt[0]=aacFmt[0];\n   int aiDim[]={$0};\n   $ = #(@!0,1,aiDim,1,apcFmt,@);\n}\n");
  // Entries 66 to 68 choose the kind of access: the first icon leaves them alone and defines v, 67
  // makes a set icon and 68 a get icon.
  unitptr s = Make("var_unit", "0=\"v\" 1=3 66=0 67=1 Ok");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(Label(), "set_v");
  unitptr g = Make("var_unit", "0=\"v\" 1=3 66=0 68=1 Ok");
  ASSERT_NE(g, nullptr);
  unitptr info = Make("var_info", "0=\"v\" 1=1 Ok");
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(Src(), "$ = #(@0,$0,NULL,@);\n");
  InF(s, 0) = 1;
  InF(s, 1) = 7.5f;
  InF(g, 0) = 1;
  // One Run is enough because the units stand in the order define, set, get, so 7.5 is stored
  // before it is read. The info unit reports the 3 entered as dimension.
  Run();
  EXPECT_EQ(OutF(g, 0), 7.5f);
  EXPECT_EQ(OutF(info, 0), 3);
  ASSERT_NE(Make("var_unit", "0=\"temperature_history_of_room\" 1=3 66=0 68=1 Ok"), nullptr);
  EXPECT_STREQ(Label(), "get_temperature_his");
}

TEST_F(Stdr, WhileIdle) {
  ASSERT_NE(Make("while_idle", "0=1 1=0 Ok"), nullptr);
  EXPECT_STREQ(Src(), "$ = #($0,#1,$2,NULL,@);\n");
  unitptr n = Counter();
  Run();
  EXPECT_EQ(OutF(n, 0), 0);  // not by the walk
  // The counter runs from the idle service, not from Run, and perhaps not in the first round, so
  // up to 50 rounds are tried.
  for (int k = 0; k < 50 && OutF(n, 0) == 0; ++k) {
    vok_service_idle_tasks();
    vok_sleep(0.01f);
  }
  EXPECT_GE(OutF(n, 0), 1);
}

}  // namespace
