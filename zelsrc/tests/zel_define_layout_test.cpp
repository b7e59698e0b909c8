// The Define Layout window and layout text: the window's entries, the
// conversion between a user format and its layout, the slot changes allowed,
// and the parse of an edited layout back into a format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/define_layout.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/app_windows.h"
#include "zel_test_util.h"

namespace {

std::string Layout(const char* fmt, int with_spec) {
  char* t = LayoutStrFromFormatStr(fmt, with_spec);
  std::string s = t;
  std::free(t);
  return s;
}

TEST(DefineWindow, NameEntriesFourToARow) {
  zt::SetUpEditor();
  struct Case {
    int count;
    const char* names;  // the name entries' part of the format
  } cases[] = {
      {0, "%lVariable~names - no variables defined - %n%-2Z"},
      {5, "%lVariable~names @0 = %12t  @1 = %12t  @2 = %12t  @3 = %12t %n @4 = %12t %n%-2Z"},
  };
  for (const Case& c : cases) {
    unitptr w = makeMetaWdw2(c.count, "Define_Layout");
    ASSERT_NE(w, nullptr);
    std::string fmt = input_wdw_fmt(w);
    EXPECT_NE(fmt.find(c.names), std::string::npos) << c.count << ": " << fmt;
    // Label, activation window, layout, the names, popup commands; seven values.
    int numeric = 0, texts = 0, start = 0;
    int entries = vok_fmt_count(fmt.c_str(), &numeric, &texts, &start);
    EXPECT_EQ(texts, 4 + c.count);
    EXPECT_EQ(numeric, 7);
    EXPECT_EQ(entries, 11 + c.count);
    remove_unit(w);
  }
}

TEST(DefineWindow, StoredCopyTakesEntriesNamesAndChoice) {
  zt::SetUpEditor();
  unitptr w = makeMetaWdw2(3, "Define_Layout");
  vok_input_wdw_strcpy(w, 1, "lab");
  vok_input_wdw_strcpy(w, 2, "appl 1 2");
  vok_input_wdw_strcpy(w, 3, "@0=%f");
  vok_input_wdw_strcpy(w, 4, "gain");
  vok_input_wdw_strcpy(w, 6, "speed");
  vok_input_wdw_strcpy(w, 7, "Cmd1,Cmd2");
  *ZelValuePin(w, 0, 2) = 1;
  unitptr d = NewDefineWindow(w, 2);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(ZelTextOfField(d, 1), "lab");
  EXPECT_STREQ(ZelTextOfField(d, 2), "appl 1 2");
  EXPECT_STREQ(ZelTextOfField(d, 3), "@0=%f");
  EXPECT_STREQ(ZelTextOfField(d, 4), "gain");
  EXPECT_STREQ(ZelTextOfField(d, 5), "");
  EXPECT_STREQ(ZelTextOfField(d, 6), "Cmd1,Cmd2");
  EXPECT_EQ(*ZelValuePin(d, 0, 2), 1);
  remove_unit(d);
  remove_unit(w);
}

TEST(LayoutText, FromFormatWithAndWithoutSpecifications) {
  struct Case {
    const char* fmt;
    const char* with;
    const char* without;
    int vars;
  } cases[] = {
      {" Gain %0:10:1f %n Name %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", " Gain @0=%0:10:1f %n Name @1=%20t %n",
       " Gain @0 %n Name @1 %n", 2},
      // Directives of no variable and a lone '%' stay as they are.
      {" 50%% %lLab %5i %n %[%d%]", " 50%% %lLab @0=%5i %n", " 50%% %lLab @0 %n", 1},
      {"", "", "", 0},
      {" no slots at all ", " no slots at all ", " no slots at all ", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Layout(c.fmt, 1), c.with) << c.fmt;
    EXPECT_EQ(giNumVars, c.vars) << c.fmt;
    EXPECT_EQ(Layout(c.fmt, 0), c.without) << c.fmt;
  }
  Layout(cases[0].fmt, 1);
  EXPECT_STREQ(gapcInpSpec[0], "%0:10:1f");
  EXPECT_STREQ(gapcInpSpec[1], "%20t");
}

TEST(LayoutText, CompatibilityOfSlotChanges) {
  struct Case {
    char old_letter;
    const char* allowed;
  } cases[] = {
      {'i', "iIcC"}, {'I', "IicC"}, {'j', "jJiIcC"}, {'J', "JjIicC"}, {'f', "fFbBdDsSiIcC"},
      {'b', "fFbBdDsSiIcC"}, {'C', "fFbBdDsSiIcC"}, {'g', "gGbBdDfFsSiIjJcC"}, {'G', "gGbBdDfFsSiIjJcC"},
      {'t', "tTmM"}, {'T', "TtmM"}, {'M', "MmtT"}, {'m', "mMtT"},
  };
  for (const Case& c : cases)
    for (const char* l = kZelVariableSlots; *l; ++l)
      EXPECT_EQ(ZelFormatChangeAllowed(c.old_letter, *l), std::strchr(c.allowed, *l) || *l == c.old_letter ? 1 : 0)
          << c.old_letter << " -> " << *l;
}

TEST(LayoutText, ParsedBackIntoAFormat) {
  zt::SetUpEditor();
  zt::CaptureMessages();
  const char* old_fmt = " Gain %0:10:1f %n Name %20t %n Count %5i %n";
  struct Case {
    const char* layout;
    const char* format;
    int new_pos[3];
    int vars;
    const char* said;  // a warning expected
  } cases[] = {
      // Unchanged; a token without "=" keeps its old specification.
      {" Gain @0=%0:10:1f %n Name @1=%20t %n Count @2 %n", " Gain %0:10:1f %n Name %20t %n Count %5i %n", {0, 1, 2}, 3,
       nullptr},
      // 0 and 1 swapped, 2 dropped.
      {" @1=%20t @0=%0:10:1f", " %20t %0:10:1f", {1, 0, -1}, 2, nullptr},
      // A float into an integer slot is accepted, into a text slot refused.
      {" @0=%3i @1 @2", " %3i %20t %5i", {0, 1, 2}, 3, nullptr},
      {" @0=%40t @1 @2", " %0:10:1f %20t %5i", {0, 1, 2}, 3, "Unable to perform format change"},
      // A slot typed in is a new variable with the next number.
      {" @0 %7f @1 @2", " %0:10:1f %7f %20t %5i", {0, 2, 3}, 4, nullptr},
      // Tokens of no old variable and repeated tokens are dropped.
      {" @0 @7 @0 @1 @2", " %0:10:1f @ @ %20t %5i", {0, 1, 2}, 3, "duplicate variable token \"@0\""},
      {" @0 @7=x @1 @2", " %0:10:1f @=x %20t %5i", {0, 1, 2}, 3, "undefined variable token \"@7\""},
      // Escaped percent and other directives stay.
      {" 5%% @0%n%l`x @1 @2", " 5%% %0:10:1f%n%l`x %20t %5i", {0, 1, 2}, 3, nullptr},
  };
  for (const Case& c : cases) {
    zt::ClearMessages();
    char* l = LayoutStrFromFormatStr(old_fmt, 1);
    std::free(l);
    std::string out;
    ASSERT_EQ(ZelParseLayout(c.layout, 3, &out), 1) << c.layout;
    EXPECT_EQ(out, c.format) << c.layout;
    EXPECT_EQ(giNumVars, c.vars) << c.layout;
    EXPECT_EQ(giNumOldVars, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gaiNewPosOfVar[k], c.new_pos[k]) << c.layout << " @" << k;
    if (c.said) EXPECT_TRUE(zt::Said(c.said)) << c.layout;
  }
  zt::ReleaseMessages();
}

TEST(LayoutText, MoreThanTheVariableLimitRefused) {
  zt::SetUpEditor();
  zt::CaptureMessages();
  std::string layout;
  for (int k = 0; k < ZEL_MAX_LAYOUT_VARS + 1; ++k) layout += " %3i";
  std::string out;
  EXPECT_EQ(ZelParseLayout(layout.c_str(), 0, &out), 0);
  EXPECT_TRUE(zt::Said("more than 251 variables"));
  layout.resize(layout.size() - 4);
  EXPECT_EQ(ZelParseLayout(layout.c_str(), 0, &out), 1);
  // A format of too many slots gives no specification beyond the table.
  std::free(LayoutStrFromFormatStr((layout + " %3i %3i").c_str(), 1));
  EXPECT_EQ(giNumVars, ZEL_MAX_LAYOUT_VARS + 2);
  zt::ReleaseMessages();
}

}  // namespace

// ---- the Define dialog, by scripted passes ------------------------------------

#include "model/rewrite_vars.h"
#include "model/variables.h"
#include "shell/circuit_file.h"

namespace {

constexpr const char* kButtons = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

class DefineDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    vok_script_clear();
    ZelResolveVarsWithSlotsOf(guRootIcon);
    zt::CaptureMessages();
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    vok_script_clear();
    zt::ReleaseMessages();
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  // A container with the user format (variables unnamed) and the values.
  static unitptr Container(unitptr host, const std::string& fmt, const std::vector<float>& values) {
    unitptr c = zt::MakeContainerIcon(host, (fmt + kButtons).c_str(), {});
    IconRecord* r = ZelIconRecord(c);
    r->user_dialog_fmt = VokStrDup((fmt + kButtons).c_str());
    // Entry k is value k and text k + 1 (every slot of the tests is a text entry).
    for (size_t k = 0; k < values.size(); ++k) {
      *ZelValuePin(r->user_dialog, 0, static_cast<int>(k)) = values[k];
      char t[32];
      std::snprintf(t, sizeof t, "%g", static_cast<double>(values[k]));
      vok_input_wdw_strcpy(r->user_dialog, static_cast<int>(k) + 1, t);
    }
    ctrl_unit(T_GETPINS, r->user_dialog);
    return c;
  }
  // A "texts" icon inside whose two texts refer to variables.
  static unitptr Inner(unitptr host, const char* first, const char* second) {
    vok_script_answer("Create_Unit*", (std::string("0=\"") + first + "\" 1=\"" + second + "\" Ok").c_str());
    unitptr icon = icon_unit(100, 100, "texts", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  static std::string Text(unitptr icon, int field) {
    const char* t = ZelTextOfField(ZelIconRecord(icon)->creation_dialog, field);
    return t ? t : "";
  }
  static float Value(unitptr icon, int k) { return *ZelValuePin(ZelIconRecord(icon)->user_dialog, 0, k); }
  static std::string UserText(unitptr icon, int field) {
    const char* t = ZelTextOfField(ZelIconRecord(icon)->user_dialog, field);
    return t ? t : "";
  }
  static void Answer(const std::string& a) { vok_script_answer("Define_Layout*", a.c_str()); }
};

TEST_F(DefineDialog, SwappedTokensSwapReferencesAndValues) {
  unitptr c = Container(guRootIcon, " A %5i %n B %5i %n C %0:10:1f %n", {3, 4, 2.5});
  unitptr in = Inner(c, "@0 x", "@1");
  Answer("2=\" A @1=%5i %n B @0=%5i %n C @2=%0:10:1f %n\" Ok");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  EXPECT_EQ(Text(in, 1), "@1 x");
  EXPECT_EQ(Text(in, 2), "@0");
  EXPECT_EQ(Value(c, 0), 4);
  EXPECT_EQ(Value(c, 1), 3);
  EXPECT_EQ(Value(c, 2), 2.5f);
  IconRecord* r = ZelIconRecord(c);
  EXPECT_STREQ(r->user_dialog_fmt, (std::string(" A %5i %n B %5i %n C %0:10:1f %n") + kButtons).c_str());
  ASSERT_NE(r->user_dialog_def, nullptr);
  EXPECT_EQ(r->nvars, 3);
}

// The activation window is registered as the container's application window;
// a blank one unregisters it.
TEST_F(DefineDialog, ActivationWindowIsRegisteredAndBlankUnregisters) {
  unitptr c = Container(guRootIcon, " A %5i %n", {3});
  auto registered = [c](const char* title) {
    for (ZelAppWindow* a = gpFirstAppWindow; a; a = a->next)
      if (a->icon == c && a->title && std::strcmp(a->title, title) == 0) return true;
    return false;
  };
  Answer("1=\"myplot\" 2=\" A @0=%5i %n\" Ok");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  EXPECT_STREQ(ZelIconRecord(c)->appl_window, "myplot");
  EXPECT_TRUE(registered("myplot"));
  Answer("1=\"\" 2=\" A @0=%5i %n\" Ok");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  EXPECT_EQ(ZelIconRecord(c)->appl_window, nullptr);
  EXPECT_FALSE(registered("myplot"));
}

TEST_F(DefineDialog, DroppedVariableAsksThenBecomesItsValue) {
  unitptr c = Container(guRootIcon, " A %5i %n B %5i %n C %0:10:1f %n", {3, 4, 2.5});
  unitptr in = Inner(c, "@2+1", "@0");
  // Cancel at the question: the pass starts again; then Cancel.
  Answer("2=\" A @0=%5i %n B @1=%5i %n\" Ok");
  vok_script_answer("Warning*", "Cancel");
  Answer("Cancel");
  EXPECT_EQ(ZelDefineUnit(c), 0);
  EXPECT_EQ(Text(in, 1), "@2+1");
  EXPECT_EQ(num_input_entries_of(ZelIconRecord(c)->user_dialog), 5);
  // Proceed: the references to variable 2 become its value.
  Answer("2=\" A @0=%5i %n B @1=%5i %n\" Ok");
  vok_script_answer("Warning*", "Proceed");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  EXPECT_EQ(Text(in, 1), "2.5+1");
  EXPECT_EQ(Text(in, 2), "@0");
  EXPECT_EQ(num_input_entries_of(ZelIconRecord(c)->user_dialog), 4);
}

TEST_F(DefineDialog, TypedSlotAddsAVariableAndNamesAreChecked) {
  unitptr c = Container(guRootIcon, " A %5i %n", {3});
  // Two equal names, then an illegal one: each pass starts again.
  Answer("2=\" A @0=%5i %n B %7t %n\" 3=\"gain\" Ok");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  IconRecord* r = ZelIconRecord(c);
  ASSERT_EQ(r->nvars, 2);
  EXPECT_STREQ(r->var_names[0], "gain");
  EXPECT_STREQ(r->var_names[1], "1");
  EXPECT_EQ(Value(c, 0), 3);
  EXPECT_EQ(num_input_entries_of(r->user_dialog), 4);

  // An action that presses none of the buttons keeps the edited layout.
  Answer("2=\" A @0=%5i %n Z @1=%7t %n\"");
  Answer("Ok");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  EXPECT_STREQ(r->user_dialog_fmt, (std::string(" A %5i %n Z %7t %n") + kButtons).c_str());

  zt::ClearMessages();
  Answer("3=\"g\" 4=\"g\" Ok");
  Answer("3=\"g x\" Ok");
  Answer("Cancel");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  EXPECT_TRUE(zt::Said("variable names 0 and 1 are the same: \"g\""));
  EXPECT_TRUE(zt::Said("illegal name for variable 0: \"g x\""));
  EXPECT_STREQ(r->var_names[0], "gain");
}

TEST_F(DefineDialog, InsertDefsOfOuterScopeRefersToTheOuterVariables) {
  unitptr outer = Container(guRootIcon, " P %5i %n Q %5i %n", {6, 7});
  IconRecord* orec = ZelIconRecord(outer);
  std::free(orec->var_names);
  orec->nvars = 2;
  orec->var_names = static_cast<char**>(std::calloc(3, sizeof(char*)));
  orec->var_names[0] = VokStrDup("p");
  orec->var_names[1] = VokStrDup("q");
  unitptr c = zt::MakeContainerIcon(outer, nullptr, {});
  // No variables yet: Insert defs (entry 7) and Ok.
  Answer("7=1 Ok");
  EXPECT_EQ(ZelDefineUnit(c), 1);
  IconRecord* r = ZelIconRecord(c);
  ASSERT_NE(r->user_dialog, nullptr);
  EXPECT_EQ(num_input_entries_of(r->user_dialog), 4);
  EXPECT_EQ(UserText(c, 1), "@0");
  EXPECT_EQ(UserText(c, 2), "@1");
  EXPECT_EQ(Value(c, 0), 6);
  EXPECT_EQ(Value(c, 1), 7);
}

TEST_F(DefineDialog, CancelAfterTestRestoresTheSubtree) {
  unitptr c = Container(guRootIcon, " A %5i %n B %5i %n C %0:10:1f %n", {3, 4, 2.5});
  Inner(c, "@0 x", "@2");
  unitptr box = zt::MakeContainerIcon(c, nullptr, {});
  Inner(box, "@1", "@0");
  std::string before = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, c); });
  // Test applies the swap (the test dialog answered Ok); Cancel undoes it.
  Answer("2=\" A @1=%5i %n B @0=%5i %n\" Test");
  vok_script_answer("Warning*", "Proceed");
  vok_script_answer("Creation_Window*", "Ok");
  Answer("Cancel");
  EXPECT_EQ(ZelDefineUnit(c), 1);  // the definition window made by the Test pass stays
  EXPECT_EQ(zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, c); }), before);
  EXPECT_EQ(num_input_entries_of(ZelIconRecord(c)->user_dialog), 5);
  EXPECT_EQ(Value(c, 2), 2.5f);
}

TEST_F(DefineDialog, RefusedWithoutItsUndoCopyAndForByReferenceIcons) {
  unitptr c = Container(guRootIcon, " A %5i %n", {3});
  ZelSetDefineUndoDir("/nonexistent-dir-of-zel-tests");
  EXPECT_EQ(ZelDefineUnit(c), 0);
  ZelSetDefineUndoDir(nullptr);
  EXPECT_TRUE(zt::Said("could not create a temporary file"));
  zt::ClearMessages();
  ZelIconRecord(c)->flags |= ZEL_ICON_BY_REFERENCE;
  EXPECT_EQ(ZelDefineUnit(c), 0);
  EXPECT_TRUE(zt::Said("No Define command for this circuit"));
  ZelIconRecord(c)->flags &= ~ZEL_ICON_BY_REFERENCE;
}

}  // namespace

namespace {

TEST_F(DefineDialog, FieldsAndThreadBoxOnlyForContainers) {
  unitptr plain = Inner(guRootIcon, "a", "b");
  struct Case {
    unitptr icon;
    const char* answer;  // entry 4: Mod Field, 6: the thread box choice (no variables)
    const char* said;
  } cases[] = {
      {guRootIcon, "4=1", "top-level window!"},
      {guRootIcon, "6=1 Ok", "top-level window!"},
      {plain, "4=1", "for container units!"},
      {plain, "6=1 Ok", "for container units!"},
  };
  for (const Case& c : cases) {
    zt::ClearMessages();
    Answer(c.answer);
    Answer("Cancel");
    ZelDefineUnit(c.icon);
    EXPECT_TRUE(zt::Said(c.said)) << c.answer;
    EXPECT_EQ(ZelIconRecord(c.icon)->user_dialog_fmt, nullptr) << c.answer;
  }
}

}  // namespace
