// Remake units in the headless editor: a remake icon before a target icon,
// its inputs written into the target's dialog and the target rebuilt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "folders/code_lines.h"
#include "folders/folders.h"
#include "folders/remake.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/dialogs.h"
#include "shell/headless.h"
#include "zel_test_util.h"

namespace {

// Closing part appended to all the window formats below, and used alone as the second format of
// the icon types that have no parameter entries.
constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Collects the text of every reported error while the fixture's handler is set. It only grows, so
// a test clears it before the step whose messages it wants to check.
std::string g_said;
// Counts entries into _fun1_target and _fun1_three, not units that end up in the circuit;
// _fun1_twice leaves it alone.
int g_builds = 0;

// Entries: 0 float 0..5, 1 integer 0..10, 2 text of 40 x 2, 3 width of its
// fields (1..8).
unitptr _fun1_target(int, int, VokIconDef_*, unitptr host) {
  // Counted before the unit exists, so a rebuild that is refused afterwards still shows up in
  // Run().
  ++g_builds;
  // IVAL counts the numeric entries only: the width is entry 3 of the window but number 2 here,
  // because the text entry lies between. A width below 1 becomes 1.
  int w = IVAL(2) > 0 ? IVAL(2) : 1;
  // Width 2 gives the descriptor "f2", used for the one input and the one output, so changing the
  // width changes both fields.
  std::string d = "f" + std::to_string(w);
  char* in[] = {const_cast<char*>(d.c_str())};
  char* out[] = {const_cast<char*>(d.c_str())};
  SRCLINE("$ = #($2,@);\n");
  return primitive_unit3(1, in, 1, out, host);
}
// Three float entries.
unitptr _fun1_three(int, int, VokIconDef_*, unitptr host) {
  ++g_builds;
  return primitive_unit3(0, nullptr, 0, nullptr, host);
}
// A value entry and a parameter of the same number in its two code lines.
unitptr _fun1_twice(int, int, VokIconDef_*, unitptr host) {
  // In the generated wrapper $0 turns into iArg0, @1 into tArg1 and the bare @ into the host.
  SRCLINE("$ = #($0,@1,@);\n");
  char* out[] = {const_cast<char*>("s1")};
  return primitive_unit3(0, nullptr, 1, out, host);
}
int _fun2_twice(int, int, VokIconDef_*, unitptr) {
  // This $0 is entry 0 of the parameter window, a different value from the $0 of the creation
  // line, so the wrapper has to give it an argument of its own, iArg2.
  SRCLINE("X($,0,0) = $0;\n");
  return 1;
}
// The icon definitions below keep the c_str() pointers of these strings, so the strings must be
// defined ahead of them and must not be changed afterwards.
std::string g_remake_fmt = std::string(" Items %{%}%61:15t %n") + kEnd;
std::string g_target_fmt = std::string(" F %0:5f %n I %0:10i %n T %40:2t %n W %1:8i %n") + kEnd;
std::string g_twice_fmt = std::string(" N %0:100i %n T %20t %n") + kEnd;
std::string g_twice_fmt2 = std::string(" P %0:100i %n") + kEnd;
std::string g_three_fmt = std::string(" A %0:100f B %0:100f C %0:100f %n") + kEnd;

VokIconDef_ ICONDEF_rm_remake = {nullptr, zel_remake_unit, nullptr, g_remake_fmt.c_str(), kEnd,
                                 "remake_unit", "remake_unit", nullptr};
VokIconDef_ ICONDEF_rm_target = {nullptr, _fun1_target, nullptr, g_target_fmt.c_str(), kEnd, "target", "target", nullptr};
VokIconDef_ ICONDEF_rm_three = {nullptr, _fun1_three, nullptr, g_three_fmt.c_str(), kEnd, "three", "three", nullptr};
VokIconDef_ ICONDEF_rm_twice = {nullptr, _fun1_twice, _fun2_twice, g_twice_fmt.c_str(), g_twice_fmt2.c_str(),
                                "twice", "twice", nullptr};
ZelIconRow g_rows[] = {{"rmk", "twice", &ICONDEF_rm_twice, nullptr, nullptr},{"rmk", "remake_unit", &ICONDEF_rm_remake, nullptr, nullptr},
                       {"rmk", "target", &ICONDEF_rm_target, nullptr, nullptr},
                       {"rmk", "three", &ICONDEF_rm_three, nullptr, nullptr},
                       {nullptr, nullptr, nullptr, nullptr, nullptr}};
ZelFolderRecord g_folder = {nullptr, "rmk", g_rows};

// Each test starts with an empty root icon, no pending scripted answers and an empty g_said. The
// helpers build a remake icon with its target, run it and read the target's window back.
class Remake : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    // The folder stays registered from one test to the next, so it is added only when the lookup
    // does not find it.
    if (!ZelFindFolderByName("rmk")) ZelAddCompiledFolder(&g_folder);
    ASSERT_NE(ZelFindFolderByName("rmk"), nullptr);
    set_vok_errorhandler([](const char* t) { g_said += t ? t : ""; }, nullptr);
    g_said.clear();
    vok_script_clear();
    ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  }
  void TearDown() override {
    ZelEmptyRootIcon(guRootIcon);
    vok_script_clear();
    set_vok_errorhandler(nullptr, nullptr);
  }
  // Queues the answer for the creation window first, because icon_unit opens that window while it
  // runs. Without a host the icon goes into the root icon.
  static unitptr Make(const char* type, const std::string& answer, int x, unitptr host = nullptr) {
    vok_script_answer("Create_Unit*", answer.c_str());
    unitptr icon = icon_unit(x, 100, type, nullptr, nullptr, nullptr, host ? host : guRootIcon);
    EXPECT_NE(icon, nullptr) << type << ": " << g_said;
    return icon;
  }
  // A remake icon of the item text followed by a target icon.
  void Pair(const std::string& spec, const char* target = "target",
            const char* answer = "0=1 1=2 2=\"x\" 3=2 Ok") {
    // The remake icon must be made first: the target is found as the unit following it. The item
    // text is put between double quotes here, so text items inside it use single quotes.
    remake_ = Make("remake_unit", "0=\"" + spec + "\" Ok", 50);
    Make(target, answer, 200);
    ASSERT_NE(remake_, nullptr);
  }
  unitptr Unit() { return ZelWrappedUnit(remake_); }
  // The target: the icon after the remake icon's unit.
  unitptr Target() { return getIconFromOrig(Unit()->next, guRootIcon); }
  // Goes through Target() on each call, so after a rebuild it reads the window of the icon that
  // stands there now.
  unitptr Dialog() { return ZelIconRecord(Target())->creation_dialog; }
  // Value pin k (F 0, I 1, W 2 of a target).
  float Value(int k) { return *ZelValuePin(Dialog(), 0, k); }
  // Here k counts all entries, the text one included, while Value() counts the numeric ones only:
  // a target's width is Text(3) but Value(2). A missing text reads as empty.
  std::string Text(int k) {
    const char* t = ZelTextOfField(Dialog(), k + 1);
    return t ? t : "";
  }
  // Returns how many times a builder was entered during one execution; 0 means that no rebuild was
  // attempted.
  int Run() {
    int before = g_builds;
    exec_zel_remake_unit(Unit());
    return g_builds - before;
  }
  unitptr remake_ = nullptr;
};

TEST_F(Remake, TheUnitHasOneInputPerItemAndTheEnableLast) {
  Pair("%0=2 %2='ab' %P1=3");
  EXPECT_TRUE(isRemakeIcon(remake_));
  EXPECT_FALSE(isRemakeIcon(Target()));
  unitptr u = Unit();
  // Three items plus the enable input make four.
  ASSERT_EQ(u->ninp, 4);
  EXPECT_EQ(X(u, 0, 0), 2.0f);
  EXPECT_STREQ(static_cast<char*>(u->inp[1]->pins[0]->val), "ab");
  EXPECT_EQ(CTL_in(u, 0), 1.0f);
  vok_remake_record* r = vok_remake_record_of(u);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 3);
  EXPECT_EQ(std::string(r->kinds, 3), "sts");
  // The expected slots fit twice the entry number, plus one for a parameter entry: %0 gives 0, %2
  // gives 4 and %P1 gives 2*1+1 = 3.
  EXPECT_EQ(r->slots[0], 0);
  EXPECT_EQ(r->slots[1], 4);
  EXPECT_EQ(r->slots[2], 3);
  // A text the runtime cannot read makes no unit.
  EXPECT_EQ(zel_remake_unit("%0=", guCircuitRoot), nullptr);
  EXPECT_EQ(zel_remake_unit("%0='open", guCircuitRoot), nullptr);
}

TEST_F(Remake, EnableZeroDoesNothingAndTheSameValuesRebuildOnce) {
  Pair("%0=3");
  CTL_in(Unit(), 0) = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Value(0), 1.0f);
  CTL_in(Unit(), 0) = 1;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Value(0), 3.0f);
  EXPECT_EQ(Run(), 0);
  X(Unit(), 0, 0) = 4;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Value(0), 4.0f);
}

TEST_F(Remake, ValuesAreClampedTruncatedAndFittedToTheirEntries) {
  // The value is compared for numeric entries only; the text is what the entry shows afterwards.
  // The limits come from g_target_fmt: 7 is cut to 5 in the range 0..5, 3.9 loses its fraction,
  // and four lines shrink to the two that fit.
  struct Case {
    const char* spec;
    int entry;
    float value;
    const char* text;
    bool warns;
  } cases[] = {
      {"%0=7", 0, 5, "5", false},
      {"%0=-2.5", 0, 0, "0", false},
      {"%0=2.25", 0, 2.25f, "2.25", false},
      {"%1=3.9", 1, 3, "3", false},
      {"%1=11", 1, 10, "10", false},
      {"%2='l1\nl2\nl3\nl4'", 2, 0, "l1\nl2", true},
      {"%2='one\ntwo'", 2, 0, "one\ntwo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // A fresh pair for each case, so that neither the entries nor the remembered inputs of the
    // previous one can influence the build count.
    ZelEmptyRootIcon(guRootIcon);
    Pair(c.spec);
    g_said.clear();
    EXPECT_EQ(Run(), 1);
    // For entries 0 and 1 the entry number is also the numeric index; index 2 would read the width
    // instead of the text.
    if (c.entry != 2) EXPECT_EQ(Value(c.entry), c.value);
    EXPECT_EQ(Text(c.entry), c.text);
    size_t at = g_said.find("too many lines");
    EXPECT_EQ(at != std::string::npos, c.warns) << g_said;
    if (at != std::string::npos) EXPECT_EQ(g_said.find("too many lines", at + 1), std::string::npos);
    // The input is remembered as it came: the next run rebuilds nothing.
    g_said.clear();
    // With %0=7 the entry holds 5 while the input is still 7, so comparing the input with the
    // entry would rebuild on every run.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_said.find("too many lines"), std::string::npos);
  }
}

TEST_F(Remake, EntryNumbersWrapAroundTheWindow) {
  // The window has three entries, so number 5 lands on 5 mod 3 = 2, the last one.
  Pair("%5=42", "three", "0=1 1=2 2=3 Ok");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Value(0), 1.0f);
  EXPECT_EQ(Value(1), 2.0f);
  EXPECT_EQ(Value(2), 42.0f);
}

TEST_F(Remake, ItemsThatDoNotFitTheirEntryAreReportedAndSkipped) {
  // The first two mismatches are reported and the work goes on; %P0 finds no parameter entry and
  // ends it, so the valid %0=2 is never applied.
  Pair("%0='text' %2=2 %P0=1 %0=2");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(g_said.find("text input field 0 cannot match numeric arg #0"), std::string::npos) << g_said;
  // The field number is the item's position and the arg number its entry: the second item, %2=2,
  // is field 1 and arg #2.
  EXPECT_NE(g_said.find("numeric input field 1 cannot match text arg #2"), std::string::npos) << g_said;
  EXPECT_NE(g_said.find("has no writeable entries in its parameter window"), std::string::npos) << g_said;
  // The error stopped the remake before the last item.
  EXPECT_EQ(Value(0), 1.0f);
}

TEST_F(Remake, ARefusedRebuildKeepsTheUnitAndRestoresTheEntries) {
  // Width 3 would turn the target's fields from f2 into f3 while a wire is attached to its output.
  // The harmless %0=4 is there to show that all entries are taken back, not just the width.
  Pair("%0=4 %3=3");
  unitptr other = Make("target", "0=1 1=2 2=\"x\" 3=2 Ok", 400);
  unitptr target = Target();
  ASSERT_NE(wire_unit(target, other, ZelWrappedUnit(target)->out[0], ZelWrappedUnit(other)->inp[0], 0, 2, guRootIcon),
            nullptr);
  // A mark in the unit that runs.
  static_cast<float*>(ZelWrappedUnit(target)->out[0]->pins[0]->val)[1] = 55;
  // One build although the unit is kept: the builder was entered before the result was refused.
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(g_said.find("Cannot modify unit"), std::string::npos) << g_said;
  EXPECT_EQ(static_cast<float*>(ZelWrappedUnit(Target())->out[0]->pins[0]->val)[1], 55.0f);
  EXPECT_EQ(Value(0), 1.0f);
  EXPECT_EQ(Text(0), "1");
  EXPECT_EQ(Value(2), 2.0f);
  EXPECT_EQ(Text(3), "2");
  // Nothing was remembered: the next run tries again.
  EXPECT_EQ(Run(), 1);
}

TEST_F(Remake, ANewNameGoesToTheRebuiltOperand) {
  Pair("%0=2 %NAME=renamed");
  EXPECT_EQ(Run(), 1);
  EXPECT_STREQ(ZelWrappedUnit(Target())->name, "renamed");
  EXPECT_EQ(Run(), 0);
  EXPECT_STREQ(ZelWrappedUnit(Target())->name, "renamed");
}

// A container operand with two inner targets, one of them using the
// container's variable; a mark in each inner unit's output.
TEST_F(Remake, ExcludeStarKeepsTheInnerUnitsThatUseNoVariables) {
  for (bool exclude : {false, true}) {
    SCOPED_TRACE(exclude);
    ZelEmptyRootIcon(guRootIcon);
    remake_ = Make("remake_unit", std::string("0=\"%0=5") + (exclude ? " %EXCLUDE='*'" : "") + "\" Ok", 50);
    unitptr box = Make("container", "2=1 5=1 Ok", 100);
    std::string f = std::string(" n %1:8:3i ") + kEnd;
    zt::GiveUserDialog(box, f.c_str(), {"n"});
    IconRecord* br = ZelIconRecord(box);
    br->user_dialog_fmt = VokStrDup(f.c_str());
    br->user_dialog_def = makeQueryWdw("Define_Interface:", kEnd, 0);
    ZelResolveVarsWithSlotsOf(box);
    Make("target", "0=1 1=2 2=\"x\" 3=2 Ok", 100, box);
    // "@0" refers to the container's variable, so this second target depends on the value that the
    // remake changes; the first one does not.
    Make("target", "0=1 1=2 2=\"@0\" 3=2 Ok", 200, box);
    ZelResolveVarsWithSlotsOf(guRootIcon);
    // A mark in each inner unit: kept units still carry it.
    static int mark;
    // Gives one letter per inner icon in list order, 'k' for a unit carrying the mark and 'n' for
    // one without. With set it marks the units first.
    auto marks = [](unitptr container, bool set) {
      std::string m;
      for (unitptr s = container->first; s; s = s->next) {
        if (!isIconUnit(s) || !ZelWrappedUnit(s)) continue;
        if (set) ZelWrappedUnit(s)->object = &mark;
        m += ZelWrappedUnit(s)->object == &mark ? 'k' : 'n';
      }
      return m;
    };
    EXPECT_EQ(marks(box, true), "kk");
    exec_zel_remake_unit(Unit());
    // Fetched again, since the rebuild may have put another icon in the place of box.
    unitptr n = Target();
    ASSERT_NE(n, nullptr);
    ASSERT_NE(ZelIconRecord(n)->user_dialog, nullptr) << g_said << ZelIconRecord(n)->label;
    EXPECT_EQ(*ZelValuePin(ZelIconRecord(n)->user_dialog, 0, 0), 5.0f);
    // With the exclusion the first inner unit survives and only the one using "@0" is new; without
    // it both are new.
    EXPECT_EQ(marks(n, false), exclude ? "kn" : "nn") << g_said;
  }
}

// The code of a remake icon: the operand's arguments packed before its own
// line, and the wrapper that makes the operand from them. A number named
// in both code lines is two arguments, each declared once.
TEST_F(Remake, GeneratedCodeWrapsTheOperandsArguments) {
  // In the expected texts @N stands for the remake icon's C name. For "twice" the values 3, "a"
  // and 7 are packed in the order in which the wrapper reads them into iArg0, tArg1 and iArg2, the
  // last being the parameter window's.
  struct Case {
    const char* type;  // none: the remake icon is the last one
    const char* operand;
    const char* wrap;
    std::vector<std::string> wrapper;
  } cases[] = {
      {nullptr, nullptr, "{  va_list vu@N = vok_wrap_args_of(\"\");\n", {}},
      // No arguments: no comma after the descriptor.
      {"three", "Ok", "{  va_list vu@N = vok_wrap_args_of(\"\");\n", {"unitptr fu@N(unitptr u){\n"}},
      {"twice", "0=3 1=\"a\" Ok",
       "{  va_list vu@N = vok_wrap_args_of(\"i0ti\",(int) (3),\"a\",(int) (7));\n",
       {"unitptr fu@N(unitptr u){\n   unitptr uTwice0;\n   vok_var_list vArg = vok_remake_args_of(u);\n"
        "   int   iArg0 = vok_var_arg(vArg,int);\n   char *tArg1 = vok_var_arg(vArg,string);\n"
        "   int   iArg2 = vok_var_arg(vArg,int);\n",
        "(iArg0,tArg1,vok_host_of(u));\n\n   X(uTwice0,0,0) = iArg2;\n\n   return uTwice0;\n\n}\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "none");
    ZelEmptyRootIcon(guRootIcon);
    remake_ = Make("remake_unit", "0=\"%0=1\" Ok", 50);
    if (c.type) {
      // This type also opens a parameter window while it is made, so that answer has to be queued
      // before Make() runs.
      if (std::strcmp(c.type, "twice") == 0) vok_script_answer("Parameters*", "0=7 Ok");
      Make(c.type, c.operand, 200);
    }
    // The expected text contains uTwice0, so the numbering of names must start afresh in each
    // case.
    ZelResetCodeNames();
    char* text = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&text, &len);
    ZelMakeCodeToWrapArgsOfRemakeOpnd(remake_, out, "", ZelCodeName(remake_).c_str());
    // Both generators write into one stream; this marker lets the checks below split their output
    // again.
    std::fputs("----\n", out);
    g_said.clear();
    ZelWriteCodeForRemake(out, "", remake_);
    // The stream's buffer and length are reliable only after a flush or close, so the text is read
    // after this line; the buffer then has to be freed here.
    std::fclose(out);
    std::string code = text;
    std::free(text);
    // The remake icon's C name in the expected texts.
    auto named = [&](std::string t) {
      // Replacing the first @N is enough, as no expected text holds more than one.
      size_t at = t.find("@N");
      return at == std::string::npos ? t : t.replace(at, 2, ZelCodeName(remake_));
    };
    EXPECT_EQ(code.substr(0, code.find("----\n")), named(c.wrap));
    // Skips the five characters of the marker, its newline included.
    std::string wrapper = code.substr(code.find("----\n") + 5);
    // With no operand behind the remake icon nothing may be written, and the failure must be
    // reported.
    if (c.wrapper.empty()) {
      EXPECT_EQ(wrapper, "");
      EXPECT_NE(g_said.find("Unable to write code for remake_unit"), std::string::npos) << g_said;
    }
    for (const std::string& part : c.wrapper) EXPECT_NE(wrapper.find(named(part)), std::string::npos) << wrapper;
  }
}

}  // namespace
