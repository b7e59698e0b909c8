// The Define Layout window and layout text: the window's entries, the
// conversion between a user format and its layout, the slot changes allowed,
// and the parse of an edited layout back into a format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/define_layout.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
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
