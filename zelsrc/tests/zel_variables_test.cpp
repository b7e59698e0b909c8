// Container and global variables: references, scope, substitution, the TVAL
// ring, the input filter and values that refer to themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

// Checks how "@" references to a container's dialog entries and "$" references to the global
// variables turn into text and numbers. The suite builds one globals dialog and one container icon
// that the tests share, and SetUp selects both again and refills their values before each test,
// because tests overwrite the texts and switch the scope. Subst expands a string directly, while
// the TVAL tests go through a dialog window that must first be made current. The last tests
// evaluate expanded text as numbers, up to entries that follow a changed variable.
constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

void SetText(unitptr w, int field, const char* t) {
  VokOutStrCpy(w, field, 0, t);
  vok_set_widgets(w, -1);
}

std::string Subst(const char* text) {
  std::string s;
  SubstituteVariables(0, "@$", &s, text, nullptr, guCurrentDefWdw);
  return s;
}

class Variables : public ::testing::Test {
 protected:
  static unitptr container, globals_icon;
  static void SetUpTestSuite() {
    zt::SetUpEditor();
    globals_icon = guRootIcon;
    zt::GiveUserDialog(globals_icon, (std::string(" x %40t %n n %f ") + kEnd).c_str(), {"x", "n"});
    // The 3000 in the first entry's format matches the 3000-character value that a later test
    // stores there.
    container = zt::MakeContainerIcon(guRootIcon, (std::string(" a %3000t %n b %40t %n c %40t ") + kEnd).c_str(),
                                      {"gain", "1", "c"});
  }
  void SetUp() override {
    ZelGlobalVarIcon(globals_icon);
    ZelResolveVarsWithSlotsOf(container);
    // Fetched only after the globals icon is selected, since the window returned belongs to the
    // icon selected at that moment.
    unitptr g = GlobalVarWdw();
    SetText(g, 1, "global-x");
    SetText(g, 2, "4");
    unitptr u = ZelIconRecord(container)->user_dialog;
    // SetText counts fields from 1 but references count from 0, so field 2 with "-2" is what "@1"
    // reads.
    SetText(u, 1, "G");
    SetText(u, 2, "-2");
    SetText(u, 3, "cval");
  }
};
unitptr Variables::container = nullptr;
unitptr Variables::globals_icon = nullptr;

// A negative value gets parentheses only straight after a sign: "-@1" gives "-(-2)" but "3*@1"
// gives "3*-2". A name extends as far as it can, so "@gain2" is not "@gain" followed by 2; braces
// end it early.
TEST_F(Variables, ReferenceSyntax) {
  struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"-@1", "-(-2)"},
      {"+@1", "+(-2)"},
      {"3*@1", "3*-2"},
      {"\\@1", "\\@1"},
      {"@{gain", "@{gain"},
      {"@gain", "G"},
      {"@gain2", "@gain2"},
      {"@{gain}2", "G2"},
      {"@c.@2", "cval.cval"},
      {"$x/$n", "global-x/4"},
      {"$1+1", "4+1"},
      {"@", "@"},
      {"a@ b", "a@ b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Subst(c.text), c.result) << c.text;
  // A number beyond the dialog's entries stays as written and is reported.
  int errors = ERRORS_FOUND;
  EXPECT_EQ(Subst("@12ab"), "@12ab");
  EXPECT_GT(ERRORS_FOUND, errors);
  // Without a scope names are no references and '@' stays.
  ZelResolveVarsWithSlotsOf(nullptr);
  EXPECT_EQ(Subst("@gain @1"), "@gain @1");
  EXPECT_EQ(Subst("$x"), "global-x");
}

TEST_F(Variables, TvalWithoutScopeReturnsTheWindowsOwnText) {
  unitptr w = makeQueryWdw("Dialog", (std::string(" t %40t ") + kEnd).c_str(), 0);
  SetText(w, 1, "plain @1");
  unitptr plain = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
  ZelGlobalVarIcon(plain);
  ZelResolveVarsWithSlotsOf(nullptr);
  ZelSetDialogWindow(w);
  // Compares addresses, not text: with nothing to substitute from, no copy is made.
  EXPECT_EQ(TVAL(0), ZelTextOfField(w, 1));
  // The shared globals icon is selected again before the temporary one is removed, so the
  // selection never names a removed unit.
  ZelGlobalVarIcon(globals_icon);
  remove_unit(plain);
  // "$#" outside an array stays itself, in a ring buffer.
  SetText(w, 1, "i$#");
  char* t = TVAL(0);
  EXPECT_NE(t, ZelTextOfField(w, 1));
  EXPECT_STREQ(t, "i$#");
  remove_unit(w);
}

TEST_F(Variables, TvalRingOfTenBuffers) {
  unitptr w = makeQueryWdw("Dialog", (std::string(" t %40t ") + kEnd).c_str(), 0);
  ZelSetDialogWindow(w);
  SetText(w, 1, "first @1");
  char* first = TVAL(0);
  EXPECT_STREQ(first, "first -2");
  SetText(w, 1, "later");
  // The first call plus these nine use up the ten buffers, so the next call gets the first one
  // again and overwrites its text. Even "later", which holds no reference, takes a buffer here.
  for (int k = 0; k < 9; ++k) EXPECT_NE(TVAL(0), first);
  EXPECT_STREQ(first, "first -2");  // valid for ten further calls
  char* eleventh = TVAL(0);
  EXPECT_EQ(eleventh, first);
  EXPECT_STREQ(first, "later");
  remove_unit(w);
}

TEST_F(Variables, LongValuesGrowTheBuffers) {
  std::string big(3000, 'v');
  SetText(ZelIconRecord(container)->user_dialog, 1, big.c_str());
  unitptr w = makeQueryWdw("Dialog", (std::string(" t %40t ") + kEnd).c_str(), 0);
  ZelSetDialogWindow(w);
  SetText(w, 1, "@0|@0");
  std::string t = TVAL(0);
  EXPECT_EQ(t, big + "|" + big);
  remove_unit(w);
}

TEST_F(Variables, ValuesThatReferToThemselvesStop) {
  unitptr g = GlobalVarWdw();
  SetText(g, 1, "<$0>");
  int before = ZelVariableDepthOverruns();
  std::string s = Subst("$x");
  // However deep the expansion goes, one Subst call adds one overrun; the reference left at the
  // limit stays in the text as "$0".
  EXPECT_EQ(ZelVariableDepthOverruns(), before + 1);
  EXPECT_EQ(s.substr(0, 3), "<<<");
  EXPECT_NE(s.find("$0"), std::string::npos);
  // Through another variable.
  SetText(g, 1, "$1");
  ZelGlobalVarIcon(globals_icon);
  unitptr other = zt::MakeContainerIcon(guRootIcon, (std::string(" p %40t %n q %40t ") + kEnd).c_str(), {"p", "q"});
  ZelGlobalVarIcon(other);
  SetText(GlobalVarWdw(), 1, "$1");
  // Closes a loop over two variables: "$p" reads "$1", which reads "($0)", which is p again.
  SetText(GlobalVarWdw(), 2, "($0)");
  before = ZelVariableDepthOverruns();
  s = Subst("$p");
  EXPECT_EQ(ZelVariableDepthOverruns(), before + 1);
  EXPECT_NE(s.find("$"), std::string::npos);
  // A plain chain that ends resolves fully.
  SetText(GlobalVarWdw(), 1, "$1");
  SetText(GlobalVarWdw(), 2, "end");
  EXPECT_EQ(Subst("$0"), "end");
  ZelGlobalVarIcon(globals_icon);
  remove_unit(other);
}

TEST_F(Variables, TranslationEvaluatesNumericSlots) {
  // Expands to "-2*3" and yields -6 as text. The caller owns the returned string and must free it.
  char* t = ZelTranslateStr("@1*3", 'i', nullptr, container);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "-6");
  std::free(t);
  // Division keeps its fraction: 0.25 - 2 gives -1.75.
  t = ZelTranslateStr("1/4+@1", 'f', nullptr, container);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "-1.75");
  std::free(t);
  // Integer slots saturate where the value leaves the int range.
  t = ZelTranslateStr("@1*3e9", 'i', nullptr, container);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "-2147483648");
  std::free(t);
  EXPECT_EQ(ZelTranslateStr("@gain", 'f', nullptr, container), nullptr);  // "G" is no number
  t = ZelTranslateStr("@gain", 't', nullptr, container);
  EXPECT_STREQ(t, "G");
  std::free(t);
  EXPECT_EQ(ValStr(40, ZelIconRecord(container)->user_dialog), nullptr);
}

TEST_F(Variables, InputFilterAndRetranslation) {
  float v = 0;
  // A result of 1 means the filter supplied the value. Blank text counts as an entry for 'g' and
  // 'j' but not for 'f', and a plain number such as "2.5" also returns 0.
  EXPECT_EQ(zel_input_filter("", 'g', &v), 1);
  EXPECT_EQ(v, VOK_BLANK_ENTRY);
  EXPECT_EQ(zel_input_filter(" ", 'j', &v), 1);
  EXPECT_EQ(v, VOK_BLANK_ENTRY);
  EXPECT_EQ(zel_input_filter("", 'f', &v), 0);
  EXPECT_EQ(zel_input_filter("2.5", 'i', &v), 0);
  EXPECT_EQ(zel_input_filter("@1*2", 'i', &v), 1);
  EXPECT_EQ(v, -4);
  EXPECT_EQ(zel_input_filter("$n/8", 'f', &v), 1);
  EXPECT_FLOAT_EQ(v, 0.5f);
  int a = 0, b = 0;
  EXPECT_EQ(ZelFindVariable("ab @gain cd", &a, &b), 1);
  EXPECT_EQ(a, 3);
  // The end is one past the reference: "@gain" fills positions 3 to 7.
  EXPECT_EQ(b, 8);
  EXPECT_EQ(ZelFindVariable("ab \\@1 @zzz", &a, &b), 0);

  // A typed entry computes its value through the filter; retranslation
  // follows a changed variable.
  unitptr w = makeQueryWdw("Entry", (std::string(" k %i %n r %f ") + kEnd).c_str(), 0);
  // The answer must be queued before exec_unit runs the dialog.
  vok_script_answer("Entry*", "0=\"@1*2\" 1=\"$n\" Ok");
  exec_unit(w);
  EXPECT_EQ(*ZelValuePin(w, 0, 0), -4);
  EXPECT_EQ(*ZelValuePin(w, 0, 1), 4);
  SetText(ZelIconRecord(container)->user_dialog, 2, "5");
  EXPECT_EQ(ZelRetranslateVariablesOfWindow(w), 1);
  // The entry keeps its formula "@1*2", so the new value 5 gives 10.
  EXPECT_EQ(*ZelValuePin(w, 0, 0), 10);
  SetText(ZelIconRecord(container)->user_dialog, 2, "half");
  EXPECT_EQ(ZelRetranslateVariablesOfWindow(w), 0);
  // "half*2" is no number, so the last good value stays.
  EXPECT_EQ(*ZelValuePin(w, 0, 0), 10);
  remove_unit(w);
}

}  // namespace
