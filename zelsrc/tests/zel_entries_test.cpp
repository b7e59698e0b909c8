// Dialog entries, format functions, copies between windows, names, and the
// modal runs of dialogs (headless, scripted answers).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

// Dialog puts this tail behind its body, so the Cancel and Ok buttons take the numeric values
// after the body's own and the body's entries keep their indices. With one %i in the body, value 0
// is the entry, value 1 is Cancel and value 2 is Ok.
constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// The title is what scripted answers are matched against. The caller owns the window and ends with
// remove_unit.
unitptr Dialog(const std::string& body, const char* title = "Dialog") {
  std::string fmt = body + kEnd;
  unitptr w = makeQueryWdw(title, fmt.c_str(), 0);
  EXPECT_NE(w, nullptr) << fmt;
  return w;
}

class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    vok_script_clear();
  }
  void TearDown() override { EXPECT_EQ(vok_script_pending(), 0); }
};

TEST_F(Entries, ReadersTruncateAndSeeVariables) {
  // Each %f owns a numeric value and a text, each %20t a text alone. IVAL and FVAL therefore count
  // numeric values, while TVAL and HASVAR count texts: 0 is "2.9", 1 is "-2.9", 2 is "x$1" and 3
  // is empty. IVAL cuts towards zero, so -2.9 reads as -2 and not -3.
  unitptr w = Dialog(" a %f %n b %f %n t %20t %n u %20t ");
  vok_script_answer("Dialog*", "0=2.9 1=-2.9 2=\"x$1\" 3=\"\" Ok");
  exec_unit(w);
  ZelSetDialogWindow(w);
  EXPECT_EQ(IVAL(0), 2);
  EXPECT_EQ(IVAL(1), -2);
  EXPECT_FLOAT_EQ(FVAL(0), 2.9f);
  EXPECT_EQ(HASVAR(2), 1);  // text entry 2: "x$1"
  EXPECT_EQ(HASVAR(3), 0);  // empty
  EXPECT_EQ(HASVAR(0), 0);  // "2.9"
  EXPECT_STREQ(TVAL(0), "2.9");
  remove_unit(w);
}

TEST_F(Entries, FormatFunctionsClassifyTheLetters) {
  EXPECT_EQ(num_input_entries_of_fmt(nullptr), 0);
  // The seven are i, t, b, the two d inside the brackets, f and s; the layout directives %n, %[
  // and %] and the button label %l add nothing.
  EXPECT_EQ(num_input_entries_of_fmt(" %i %n %20t %b %[%d %d%] %l`x %f %s "), 7);
  unitptr w = Dialog(" %i %n %20t %0:1b %s %f ");
  int t = 0, n = 0;
  // t receives the text field, counted from 1 with 0 for none, and n the numeric value, counted
  // from 0 with -1 for none. The %s at index 3 takes numeric value 2 but no text field, which is
  // why %f at index 4 gets text 3 and value 3.
  EXPECT_EQ(find_input_win_item_at(0, w, &t, &n), 'i');
  EXPECT_EQ(t, 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(find_input_win_item_at(1, w, &t, &n), 't');
  EXPECT_EQ(t, 2);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(find_input_win_item_at(2, w, &t, &n), 'b');
  EXPECT_EQ(t, 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(find_input_win_item_at(4, w, &t, &n), 'f');
  EXPECT_EQ(t, 3);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(find_input_win_item_at(40, w, &t, &n), 0);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(input_win_itemtype_at(3, w), 's');
  // Numeric value n and the text field beside it.
  const char* f = " %i %20t %b %f %d ";
  EXPECT_EQ(findTextFieldOfNumVal(0, f), 1);
  EXPECT_EQ(findTextFieldOfNumVal(1, f), 0);  // b has no text
  EXPECT_EQ(findTextFieldOfNumVal(2, f), 3);
  EXPECT_EQ(findTextFieldOfNumVal(7, f), 0);
  remove_unit(w);
}

TEST_F(Entries, SimplifyRewritesExpressions) {
  unitptr w = Dialog(" %i %f %20t ");
  vok_script_answer("Dialog*", "0=\"12/4\" 1=\"1/4\" 2=\"2*3\" Ok");
  exec_unit(w);
  EXPECT_STREQ(ZelTextOfField(w, 1), "12/4");
  EXPECT_EQ(*ZelValuePin(w, 0, 0), 3);
  simplifyNumVals(w);
  EXPECT_STREQ(ZelTextOfField(w, 1), "3");
  EXPECT_STREQ(ZelTextOfField(w, 2), "0.25");
  EXPECT_STREQ(ZelTextOfField(w, 3), "2*3");  // texts stay
  remove_unit(w);
}

TEST_F(Entries, CopyStopsAtTheFirstDisagreement) {
  unitptr a = Dialog(" %d %f %20t ");
  unitptr b = Dialog(" %d %d %20t ");
  *ZelValuePin(b, 0, 0) = 1;
  *ZelValuePin(b, 0, 1) = 1;
  VokOutStrCpy(b, 1, 0, "text");
  vok_set_widgets(b, -1);
  // The first window is the destination. The leading d pair is copied and counted, then f meets d
  // and the copy ends, so the text stays empty although both windows have a %20t.
  EXPECT_EQ(copy_input_window_items(0, 251, a, b), 1);
  EXPECT_EQ(*ZelValuePin(a, 0, 0), 1);
  EXPECT_STREQ(ZelTextOfField(a, 1), "0");  // the f entry did not pair with d
  EXPECT_STREQ(ZelTextOfField(a, 2), "");
  // Layout directives between entries do not matter; a negative max counts only.
  unitptr c = Dialog(" %d %n %[ %f %] %20t ");
  unitptr d = Dialog(" %d %f %20t ");
  VokOutStrCpy(d, 2, 0, "kept");
  VokOutStrCpy(d, 1, 0, "7.5");
  *ZelValuePin(d, 0, 1) = 7.5f;
  vok_set_widgets(d, -1);
  // Five entries pair up: d, f, the text, and the Cancel and Ok buttons of the tail.
  EXPECT_EQ(copy_input_window_items(0, -251, c, d), 5);
  EXPECT_STREQ(ZelTextOfField(c, 2), "");
  EXPECT_EQ(copy_input_window_items(0, 251, c, d), 5);
  EXPECT_STREQ(ZelTextOfField(c, 2), "kept");
  EXPECT_STREQ(ZelTextOfField(c, 1), "7.5");
  EXPECT_FLOAT_EQ(*ZelValuePin(c, 0, 1), 7.5f);
  for (unitptr u : {a, b, c, d}) remove_unit(u);
}

TEST_F(Entries, QueryLoopAnswers) {
  unitptr w = Dialog(" n %i %n t %20t ", "Query");
  vok_script_answer("Query*", "Ok");
  // QueryLoop gives -1 for Ok without a change, 1 for Ok after a change and 0 for Cancel.
  EXPECT_EQ(QueryLoop(w), -1);
  vok_script_answer("Query*", "1=\"abc\" Ok");
  EXPECT_EQ(QueryLoop(w), 1);
  EXPECT_STREQ(ZelTextOfField(w, 2), "abc");
  // Cancel restores the entries; the Cancel button itself stays pressed.
  vok_script_answer("Query*", "0=42 1=\"changed\" Cancel");
  EXPECT_EQ(QueryLoop(w), 0);
  EXPECT_STREQ(ZelTextOfField(w, 2), "abc");
  EXPECT_EQ(*ZelValuePin(w, 0, 0), 0);
  EXPECT_EQ(*ZelValuePin(w, 0, 1), 1);
  // A change of the buttons alone is never counted.
  vok_script_answer("Query*", "Ok");
  EXPECT_EQ(QueryLoop(w), -1);
  remove_unit(w);
}

TEST_F(Entries, NamesOfIcons) {
  struct {
    const char* label;
    const char* user;
    int serial;
    const char* c_name;
    const char* readable;
    const char* name3;
  } cases[] = {
      {"a_b c-d", nullptr, 7, "ABcd7", "a_b_c-d-7", "a_b c-d"},
      {"gauss filter", nullptr, 3, "Gaussfilter3", "gauss_filter-3", "gauss filter"},
      {"max_value", nullptr, 12, "MaxValue12", "max_value-12", "max_value"},
      {"", nullptr, 4, "Unnamed4", "Unnamed-4", "Unnamed_4"},
      {"my|label x", nullptr, 2, "Mylabelx2", "my_label_x-2", "mylabel x"},
      {"lab", "con|tainer", 1, "Lab1", "lab-1", "container"},
  };
  for (const auto& c : cases) {
    unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
    IconRecord* r = ZelIconRecord(icon);
    zel_set_iconlabel(icon, c.label);
    r->serial = c.serial;
    if (c.user) r->user_name = VokStrDup(c.user);
    char buf[ZEL_NAME_BUF];
    // ZelMakeName drops '_', '|', '-' and blanks, and upper-cases the first letter and one after
    // '_': "a_b c-d" with serial 7 gives ABcd7. ZelMakeName1 turns blanks and '|' into '_' and
    // adds '-' and the serial. ZelMakeName3 prefers user_name when it is set, here without its
    // '|'.
    EXPECT_STREQ(ZelMakeName(buf, icon), c.c_name) << c.label;
    EXPECT_STREQ(ZelMakeName1(buf, icon), c.readable) << c.label;
    EXPECT_STREQ(ZelMakeName3(buf, "|", "", icon), c.name3) << c.label;
    remove_unit(icon);
  }
  // The upper-case set: the character after one of its members is upper-cased.
  unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
  zel_set_iconlabel(icon, "ab_cd|ef");
  char buf[ZEL_NAME_BUF];
  // Arguments two and three are the characters to drop and those that upper-case what follows. In
  // the second call '_' is in both sets: it vanishes and still turns c into C.
  EXPECT_STREQ(ZelMakeName2(buf, "|", "_", icon), "ab_Cdef");
  EXPECT_STREQ(ZelMakeName2(buf, "_|", "_", icon), "abCdef");
  remove_unit(icon);
}

TEST_F(Entries, FileNamesAndTexts) {
  struct {
    const char* spec;
    const char* circuit;
    const char* data;
    const char* help;
  } cases[] = {
      {"x", "x.VOK", "x.vok", "x.HLP"},
      {"x.vok", "x.VOK", "x.vok", "x.HLP"},
      {"x.", "x", "x", "x.HLP"},
      {"dir.d/x", "dir.d/x.VOK", "dir.d/x.vok", "dir.HLP"},
      {"a.b.VOK", "a.b.VOK", "a.b.VOK", "a.b.HLP"},
  };
  for (const auto& c : cases) {
    std::string circuit, data, help;
    mkFileNames(c.spec, &circuit, &data, &help);
    EXPECT_EQ(circuit, c.circuit) << c.spec;
    EXPECT_EQ(data, c.data) << c.spec;
    EXPECT_EQ(help, c.help) << c.spec;
  }
  EXPECT_EQ(CountLinesInFmt(" a %n b %n c "), 3);
  EXPECT_EQ(CountLinesInFmt(""), 0);
  EXPECT_EQ(CountLinesInFmt(nullptr), 0);
  char* p = ZelPathFromFile("a/b/c.VOK");
  EXPECT_STREQ(p, "a/b");
  std::free(p);
  p = ZelPathFromFile("c.VOK");
  EXPECT_STREQ(p, ".");
  std::free(p);
  std::string d = "abc";
  mkLengthLimitedDescription(&d, "0123456789", 20);
  EXPECT_EQ(d, "abc0123456789");
  d = "abcdefghij";
  // The text already in d is kept whole and the added part gives way: its start and its last
  // character stay around "..", 15 characters in all.
  mkLengthLimitedDescription(&d, "0123456789", 15);  // overflow 6, room 4
  EXPECT_EQ(d, "abcdefghij01..9");
  d = "abcdefghij";
  mkLengthLimitedDescription(&d, "0123456789", 11);  // no room for "..": unchanged
  EXPECT_EQ(d, "abcdefghij");
}

TEST_F(Entries, PercentSignsOfTextsAreEscaped) {
  // A name with '%' shown in a dialog format adds no entries.
  std::string name = "50%d %f%%";
  // Unescaped, the %d and %f of the name would become entries, and ZelNumValues would count them
  // besides the two buttons.
  std::string fmt = " Name: " + zel::EscapeForFormat(name.c_str()) + " %n";
  unitptr box = ChooseBox(fmt.c_str());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ZelNumValues(box), 2);  // only Cancel and Ok
  remove_unit(box);
  EXPECT_EQ(zel::EscapeForFormat("a%b%%"), "a%%b%%%%");
  // Texts built from entries have no fixed limit.
  zel::GrowText t(4);
  std::string big(5000, 'y');
  t.append(big);
  t.appendf("%s", big.c_str());
  EXPECT_EQ(t.size(), 10000u);
  EXPECT_GE(t.capacity(), 10001u);
  EXPECT_EQ(std::strlen(t.c_str()), 10000u);
}

TEST(Labels, SettersKeepNineteenCharacters) {
  zt::SetUpEditor();
  unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
  EXPECT_STREQ(ZelSetIconLabel("abcdefghijklmnopqrstuvwxy", icon), "abcdefghijklmnopqrs");
  EXPECT_STREQ(ZelSetIconLabel("short", icon), "short");
  EXPECT_STREQ(ZelSetIconLabel(nullptr, icon), "short");  // refused, with a warning
  // zel_set_iconlabel1 and zel_set_icon_commands take no icon; they work on the one set here. It
  // is reset to null before the icon is removed, so that no removed unit stays set.
  ZelSetIcon(icon);
  EXPECT_EQ(zel_set_iconlabel1("  abcdefghijklmnopqrstuvwxy"), 0);
  // Seventeen letters and two dots make up the same 19 characters. This setter skips the leading
  // blanks and, as the next call shows, ends the label at a blank.
  EXPECT_STREQ(ZelIconRecord(icon)->label, "abcdefghijklmnopq..");
  EXPECT_EQ(zel_set_iconlabel1("gain  more text"), 1);
  EXPECT_STREQ(ZelIconRecord(icon)->label, "gain");
  zel_set_icon_commands("Adapt,Name");
  EXPECT_STREQ(ZelIconRecord(icon)->popup_commands, "Adapt,Name");
  ZelSetIcon(nullptr);
  remove_unit(icon);
}

}  // namespace
