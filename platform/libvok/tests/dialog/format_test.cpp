// The dialog format language: parser, entry layout, scanners.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "format.h"
#include "vok_dialog.h"

using vokdlg::Item;
using vokdlg::ItemKind;
using vokdlg::Layout;

namespace {

// Checks the format language that describes dialogs, in which a '%', optional numbers and a letter
// make up a directive. The parser turns a format into a Layout of items; values() and texts() pick
// out the numeric and the text entries, whose counts, labels, ranges and sizes are compared with
// tables. The same strings also go through vok_fmt_count and a separate walk with vok_options, so
// that parser and scanner have to agree on the number of slots. The last two tests drive the
// scanners directly, each call going on from where the one before it stopped.
constexpr const char kFullSet[] = "%=sSbBdDlvRXCc[]tTmMNPiIjkJfFgGHh<^x|{}'!AaZz?~|>n";
// The closing pair of buttons in the order Cancel, Ok. Only the first 'd' carries numbers, and the
// second takes them over.
constexpr const char kPair[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failure the caller goes on with whatever the parser left in L.
Layout parse(const std::string& f) {
  Layout L;
  std::string err;
  EXPECT_TRUE(vokdlg::parse_format(f.c_str(), L, &err)) << f << ": " << err;
  return L;
}

// The pointers lead into L.items, so they hold only as long as the Layout lives and its items are
// not changed.
std::vector<const Item*> values(const Layout& L) {
  std::vector<const Item*> v;
  for (const Item& it : L.items)
    if (it.kind == ItemKind::Entry && it.value_index >= 0) v.push_back(&it);
  return v;
}

std::vector<const Item*> texts(const Layout& L) {
  std::vector<const Item*> v;
  for (const Item& it : L.items)
    if (it.kind == ItemKind::Entry && it.text_index >= 0) v.push_back(&it);
  return v;
}

// Gives the label as the user sees it, with '~' shown as a blank and the '`' marks taken out. The
// null says that the hotkey is not wanted.
std::string label(const Item* it) { return vokdlg::shown_label(it->label, nullptr); }

// Blank lines and lines starting with '#' are skipped. A file that cannot be opened gives an empty
// list, which the size check in the test then reports.
std::vector<std::string> read_fixture() {
  std::vector<std::string> out;
  std::ifstream in(std::string(VOK_DIALOG_TEST_DATA) + "/dialog_formats.txt");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// The count of value slots as a walk with the directive scanner sees them.
int walk_values(const char* f) {
  int n = 0;
  for (const char* p = f; p && *p;) {
    p = vok_options(p, kFullSet, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!p || !*p) break;
    if (*p == '{') {  // a preset block is literal text
      // Jumps past the closing "%}", because directives inside the block would otherwise be
      // counted as slots. If the block is never closed, the walk goes on right after the '{'.
      const char* e = std::strstr(p, "%}");
      p = e ? e + 2 : p + 1;
      continue;
    }
    // These letters hold a number; text letters such as 't' and 'A' are left out. The end of the
    // string was ruled out above, which matters because strchr would also find the terminating
    // zero.
    if (std::strchr("bBcCdDsSiIjJfFgG", *p)) ++n;
    ++p;
  }
  return n;
}

}  // namespace

TEST(DialogFormat, EveryFormatOfTheSystemParses) {
  std::vector<std::string> formats = read_fixture();
  ASSERT_GT(formats.size(), 250u);
  int pairs = 0;
  for (const std::string& f : formats) {
    Layout L;
    std::string err;
    ASSERT_TRUE(vokdlg::parse_format(f.c_str(), L, &err)) << "[" << f << "]: " << err;
    // Two separate readings of the same format have to give the same count.
    EXPECT_EQ(L.n_values, walk_values(f.c_str())) << f;
    // Query formats end with the button pair: Cancel, then Ok.
    if (f.find("%l`Cancel%d%l`Ok") != std::string::npos ||
        f.find("%l`Cancel %d%l`Ok") != std::string::npos ||
        f.find("%lCancel %d%lOk") != std::string::npos) {
      ++pairs;
      auto v = values(L);
      ASSERT_GE(v.size(), 2u) << f;
      // Here a quick-save button follows the pair, so Cancel moves to third from the end and the
      // general check below would look at the wrong entries.
      if (f.find("%l`Save") != std::string::npos) {
        // The Save dialog: Cancel, Ok, then its quick-save button.
        EXPECT_EQ(label(v[v.size() - 3]), "Cancel");
        EXPECT_EQ(label(v[v.size() - 1]), "Save");
        continue;
      }
      EXPECT_EQ(label(v[v.size() - 2]), "Cancel") << f;
      EXPECT_EQ(label(v[v.size() - 1]), "Ok") << f;
      EXPECT_EQ(v.back()->letter, 'd') << f;
    }
  }
  // Guards against the search strings above no longer matching, in which case the pair checks
  // would pass without looking at anything.
  EXPECT_GT(pairs, 60);
}

// In these rows text_start is 0 when there are no value slots and 1 when there are. A field switch
// by 2 adds to that and gives 3, whether it is written "%2<" or "%<2".
struct CountCase {
  const char* name;
  std::string fmt;
  int values, texts, text_start;
};

TEST(DialogFormat, EntryCountsOfTheEditorsDialogs) {
  // The text goes through snprintf, so the '%' of each directive is doubled. Only the two numbers
  // and the closing pair are filled in, and "%%80:%d:0:%dt" comes out as "%80:12:0:48t".
  char note[600];
  std::snprintf(note, sizeof note,
                "%%n Note: %%74:3t %%n Comment:%%n %%80:%d:0:%dt%%2^  %%n %%0:2:0b%%lright|center|left "
                "%%0:2:1b%%lhoriz|below|above %%0:2:1b%%lshort|medium|long %%0b%%lpoint|bullet "
                "%%b%%lC-Comment %%n %%b%%lSmall|Tall %%[%%d%%lDelete%s",
                12, 48, kPair);
  std::string layout5 = " Define interface format for unit      %20t : %n Associated activation window (if any) %30t %n "
                        "%1h%71:15:0:40t %2^ %n%0Z%lVariable~names";
  // Adds five fields from " @0 = %12t " to " @4 = %12t ", with a line break after the fourth and
  // after the last. With the three text entries before them and the one after, the row expects 9
  // texts.
  for (int i = 0; i < 5; ++i) {
    char e[40];
    std::snprintf(e, sizeof e, " @%d = %%%dt ", i, 12);
    layout5 += e;
    if (i % 4 == 3 || i == 4) layout5 += "%n";
  }
  layout5 += "%-2Z%lList~of~associated~popup~commands: %1'%71:4:0:5t %2^ %n - for cascaded menus enclose "
             "command subgroups in {}-brackets %n %[%d%l`Mod~Field %d%l`Del~Field%] "
             "%0:1b%l~Choose~container~|~Choose~thread_box~ %[%0:1:0:28d%l`Insert~defs~of~outer~scope %n "
             "%0:1:0:10d%lTest %d%l`Cancel %d%l`Ok%]%H ";
  const CountCase cases[] = {
      {"exit", "  Quit Zel: Are you sure? %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 2, 0, 1},
      {"find",
       " Specify search pattern: %n               %47t %n and search in %![%1b%l`Folders %b%l`Circuit "
       "%b%l`Dialog~Window~Entries %] %n%0z%lMode%[               %1b%l exact match %n               %b%l "
       "ignore case %n               %b%l allow wildcards '*' '?' '[..]' '[^..]' %] %n                  "
       "(specify '|' for line breaks on icons) %n%-2z%lReplace         with: %47t %n               "
       "%d%l`Replace~&~Next %d%lR`eplace~&~prev %d%lRe`place~&~Quit %n               "
       "%0:1:0:15d%lFind~`Next %d%lFind~`Prev %d%l`Quit %H",
       12, 2, 1},
      {"load",
       " Load file from directory: %n %1'%78:-32:2:1A%2^%n Filter with : %2'%{*.VOK*%}%66t %n Loading mode: "
       "%0:1:0:16b%lcircuit~&~data|only~circuit %0:1b%lsilent~loading|verbose~loading "
       "%0:2b%lnewest~version|exact~version|closest~version %n Selected file: %n %80:1:65t %n "
       "%[%0:1:0:10d%l`Cancel %d%l`Ok%]%H",
       5, 3, 1},
      {"save",
       " Save to file: %n %80:1:65t %n %[%0:1:1:25b%l`Entire~Circuit %b%l`Displayed~Subcircuit%] "
       "%0:1:1:10b%l`Gzip%n %0:2:2:25b%lSame~*.VOK-circuit~`file|Separate~*.vok~`file|No~`file for data.      "
       "%[%0:1:0:10d%l`Cancel %d%l`Ok%]%n %0l%n Use circuit name for quick save:                    "
       "%0:1:0:10d%l`Save%n %80:1:65t%H",
       7, 2, 1},
      {"prefs",
       " Set Preferences: %n Circuit    :     #0         #1         #2         #3         #4 %n Run # Steps: "
       "%1i %1i %1i %1i %1i %n Do adapt?  : %b%lNo|Adapt %b%lNo|Adapt %b%lNo|Adapt %b%lNo|Adapt %b%lNo|Adapt %n "
       "The following settings are shared among all circuits: %n Modes      : %b%l`HideOnRun "
       "%b%l`Trace~Off|`Trace~On %0:1:0:15b%l[unused] %n              %0:1:1:10b%lCon`firm major delete's %n"
       "              %0:1:0b%lN`o|All`ow user-interrupt in loops (No=faster) %n              "
       "%0:2:0:21b%l`Show~nothing|`Show~info|`Show~data when on connector%n Src Code to: %40t %n Grid snap  : "
       "%5i %n %R%l`Ok%H",
       17, 7, 1},
      {"code",
       " Write source code to file: %n %60t %n Use source template file: %n %60t %n Use make template file: %n "
       "%60t %n %1'%[%0:1:0:31b%lMake~main()~program|Make~linkable~*.o~file %n Parameter values via %n "
       "%0:1:0:15b%lDeclaration %0:1:0:15b%largv[]-array %0:1:1:15b%lPreprocessor%] %n "
       "%1'%1:0:0:15b%lsep.~*.h-file|no~*.h-file %[%d%l`Cancel %d%l`Ok%]%H ",
       7, 3, 1},
      {"note", note, 9, 2, 1},
      {"define layout, 5 variables", layout5, 7, 9, 1},
      {"alert", " Illegal icon! %n %R", 0, 0, 0},
      {"text only", " callback: %n  %40t %n", 0, 1, 0},
      {"viewer", "%2.3^%n %n %c%l`Ok %>Ctrl-G for Find %n", 1, 0, 1},
      {"hide window", "%H%X%l~Unhide~Zel~", 0, 0, 0},
      {"field switch", " %i %2< %f %d %t", 3, 3, 3},
      {"field switch written after", " %i %<2 %f %t", 2, 3, 3},
      {"empty", "", 0, 0, 0},
  };
  for (const CountCase& c : cases) {
    Layout L = parse(c.fmt);
    EXPECT_EQ(L.n_values, c.values) << c.name;
    EXPECT_EQ(L.n_texts, c.texts) << c.name;
    EXPECT_EQ(L.text_start, c.text_start) << c.name;
    // None of the counts can be -1, so an output that is not written shows up.
    int numeric = -1, ntexts = -1, start = -1;
    vok_fmt_count(c.fmt.c_str(), &numeric, &ntexts, &start);
    EXPECT_EQ(numeric, c.values) << c.name;
    EXPECT_EQ(ntexts, c.texts) << c.name;
    EXPECT_EQ(start, c.text_start) << c.name;
  }
}

TEST(DialogFormat, InitialValuesRadioGroupsAndLabels) {
  // Save: Entire on (Displayed inherits "on" but the group keeps the first), Gzip on, "No file" chosen.
  Layout save = parse(
      " Save to file: %n %80:1:65t %n %[%0:1:1:25b%l`Entire~Circuit %b%l`Displayed~Subcircuit%] "
      "%0:1:1:10b%l`Gzip%n %0:2:2:25b%lSame|Separate|No %[%0:1:0:10d%l`Cancel %d%l`Ok%]");
  auto v = values(save);
  ASSERT_EQ(v.size(), 6u);
  // The third number is the initial value: "%0:1:1:25b" starts at 1, and "%0:2:2:25b" starts at 2,
  // its third alternative.
  EXPECT_EQ(vokdlg::initial_value(*v[0]), 1);
  EXPECT_EQ(vokdlg::initial_value(*v[1]), 1);  // raw; the group settles it (dialog tests)
  // The two buttons stand inside one bracket pair and share a group, in which only one may be on.
  EXPECT_EQ(v[0]->group, v[1]->group);
  EXPECT_GE(v[0]->group, 0);
  EXPECT_EQ(vokdlg::choice_count(*v[3]), 3);
  EXPECT_EQ(vokdlg::initial_value(*v[3]), 2);
  EXPECT_EQ(label(v[4]), "Cancel");
  char hk = 0;
  EXPECT_EQ(vokdlg::shown_label(v[0]->label, &hk), "Entire Circuit");
  // The hotkey is the character after the '`', wherever it stands in the label.
  EXPECT_EQ(hk, 'E');
  std::vector<char> keys;
  auto alts = vokdlg::label_alternatives("N`o|All`ow", &keys);
  ASSERT_EQ(alts.size(), 2u);
  EXPECT_EQ(alts[1], "Allow");
  EXPECT_EQ(keys[0], 'o');
  // The alternatives are split at '|' and each has its own mark, so two of them may end up with
  // the same key.
  EXPECT_EQ(keys[1], 'o');

  // Numbers stay in force for the next slots of that letter.
  Layout pair = parse(kPair);
  auto b = values(pair);
  ASSERT_EQ(b.size(), 2u);
  // nargs counts what is written at the slot itself, here nothing, while eff holds the numbers in
  // force. Ok thus gets 0:1:0:10 from Cancel, and the last of them is 10.
  EXPECT_EQ(b[1]->nargs, 0);
  EXPECT_EQ(b[1]->eff_nargs, 4);
  EXPECT_EQ(b[1]->eff[3], 10);

  // A toggle without alternatives, whatever range it inherits.
  Layout menu = parse("%!<khaki>%H%0:4:0:10b%lC0|C1|C2|C3|C4%n%0:1d%lRedra`w%n%b%l`Hide%[%n%0:1d%l`Info%]");
  auto m = values(menu);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(vokdlg::choice_count(*m[0]), 5);
  // Hide takes over the range 0 to 4 from the first slot, but its label has no '|', so it stays a
  // plain on/off toggle with 2 choices.
  EXPECT_EQ(vokdlg::choice_count(*m[2]), 2);
  EXPECT_EQ(m[0]->colour, "khaki");
  EXPECT_TRUE(menu.help_keys);

  // Descending choice: the first alternative is the value 1.
  Layout code = parse("%1:0:0:15b%lsep.~*.h-file|no~*.h-file");
  EXPECT_EQ(vokdlg::choice_count(*values(code)[0]), 2);
}

TEST(DialogFormat, TextEntriesPresetsAndGeometry) {
  // The expected numbers follow from width, lines, extra characters and extra lines: capacity is
  // (first + third) * (|second| + fourth). "%78:-32:2:1A" gives (78 + 2) * (32 + 1) = 2640
  // characters on 33 lines, and "%71:4:0:5t" gives 71 * 9 = 639. Missing numbers fall back to 12
  // characters and one line, and fractions are cut off, so 2.9 counts as 2.
  struct G {
    const char* fmt;
    int capacity, lines;
  } cases[] = {
      {"%t", 12, 1},           {"%60t", 60, 1},        {"%74:3t", 222, 3},
      {"%80:1:65t", 145, 1},   {"%71:4:0:5t", 639, 9}, {"%70:-10:0:100t", 7700, 110},
      {"%2.9:1.5t", 2, 1},     {"%78:-32:2:1A", 2640, 33},
  };
  for (const G& g : cases) {
    Layout L = parse(g.fmt);
    auto t = texts(L);
    ASSERT_EQ(t.size(), 1u) << g.fmt;
    int cap = 0, lines = 0;
    vokdlg::text_geometry(*t[0], &cap, &lines, nullptr);
    EXPECT_EQ(cap, g.capacity) << g.fmt;
    EXPECT_EQ(lines, g.lines) << g.fmt;
  }
  Layout L = parse(" Filter with : %2'%{*.VOK*%}%66t %n %1h%71:15:0:40t %2^ %{%n %[ literal %}%t");
  auto t = texts(L);
  ASSERT_EQ(t.size(), 3u);
  // The preset stands in front of the entry it fills, so it belongs to the "%66t" that follows.
  EXPECT_EQ(t[0]->preset, "*.VOK*");
  EXPECT_EQ(t[0]->selector, 2);
  EXPECT_TRUE(t[1]->text_area);
  // "%2^" is written after its entry and applies backwards to it.
  EXPECT_EQ(t[1]->scroll, 2);
  EXPECT_EQ(t[2]->preset, "%n %[ literal ");
  // Only the "%n" outside the preset breaks the line. The one inside it is plain text, or there
  // would be 3 lines.
  EXPECT_EQ(L.lines, 2);

  // Ranges: fewer than two numbers leave the value unbounded.
  float lo, hi;
  // The Layout from parse is a temporary that lives until the end of this statement. The item must
  // be used within the same expression and its pointer not kept for later.
  vokdlg::value_range(*values(parse("%5i"))[0], &lo, &hi);
  EXPECT_LT(lo, -1e38f);
  vokdlg::value_range(*values(parse("%100:1:3i"))[0], &lo, &hi);
  // The bounds are written high first here and still come back in ascending order.
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(vokdlg::initial_value(*values(parse("%100:1:3i"))[0]), 3);
  EXPECT_EQ(vokdlg::initial_value(*values(parse("%-180:180:0f"))[0]), 0);
  EXPECT_FLOAT_EQ(vokdlg::initial_value(*values(parse("%0.002:1e8:2f"))[0]), 2);
}

TEST(DialogFormat, MalformedFormatsAreRefusedWithAReason) {
  struct Bad {
    const char* fmt;
    const char* why;
  } cases[] = {
      {"abc %", "end"},
      {"%3:4", "letter"},
      {"%1:2:3:4:5d", "four"},
      {"%Y", "unknown"},
      {"%{never closed %t", "%}"},
      {"%!<red", ">"},
      {"%!x", "%!"},
      {"%999<", "250"},
  };
  for (const Bad& b : cases) {
    char err[200] = "";
    EXPECT_EQ(vok_fmt_check(b.fmt, err, sizeof err), 0) << b.fmt;
    EXPECT_NE(std::strstr(err, b.why), nullptr) << b.fmt << ": " << err;
    EXPECT_NE(std::strstr(err, "offset"), nullptr) << err;
    // A refused format has no counts, and -1 keeps it apart from one that has no slots.
    EXPECT_EQ(vok_fmt_count(b.fmt, nullptr, nullptr, nullptr), -1);
  }
  // Groups left open or closed twice are tolerated (the menu and note formats rely on it).
  EXPECT_EQ(vok_fmt_check("%[%d%lDelete %[%d%lCancel%d%lOk%]%H ", nullptr, 0), 1);
  EXPECT_EQ(vok_fmt_check("%]%]", nullptr, 0), 1);
  // A null format passes like an empty one. The null buffer with size 0 tells the check that no
  // reason is wanted.
  EXPECT_EQ(vok_fmt_check(nullptr, nullptr, 0), 1);
}

TEST(DialogScanners, DirectiveScannerWalksDirectivesAndReportsNumbers) {
  // The byte 0xa7 serves as a directive letter outside ASCII. The blank after it ends the hex
  // escape, which would otherwise take in the following 'e'.
  const char* f = "%2:5:5M%I %d %% 100%x %-2.5e3:1:2:3:4P %1\xa7 end";
  const char* set = "MIdP\xa7";
  int n = -1;
  float a = 0, b = 0, c = 0, d = 0;
  const char* p = vok_options(f, set, &n, &a, &b, &c, &d);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 'M');
  EXPECT_EQ(n, 3);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(c, 5);
  // The scanner stops on the letter, not behind it, so it can go on from there; the '%' of the
  // next directive is still ahead.
  p = vok_options(p, set, &n, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(*p, 'I');
  EXPECT_EQ(n, 0);
  p = vok_options(p + 1, set, &n, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(*p, 'd');
  p = vok_options(p + 1, set, &n, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(*p, '%');  // bare '%' of "%%": not a letter of the set
  // Both signs of "%%" have to be stepped over here, but only one for the "%x" below.
  p = vok_options(p + 2, set, &n, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(*p, '%');  // "%x": bare as well
  p = vok_options(p + 1, set, &n, &a, &b, &c, &d);
  EXPECT_EQ(*p, 'P');
  // n tells how many numbers were written, not how many were stored. Of -2.5e3:1:2:3:4 the fourth,
  // 3, ends up in d and the 4 is dropped.
  EXPECT_EQ(n, 5);  // five written, four kept
  EXPECT_FLOAT_EQ(a, -2500);
  EXPECT_EQ(d, 3);
  p = vok_options(p + 1, set, &n, &a, nullptr, nullptr, nullptr);
  // Plain char may be signed, in which case the byte compares as a negative number unless it is
  // cast.
  EXPECT_EQ(static_cast<unsigned char>(*p), 0xa7);
  EXPECT_EQ(a, 1);
  p = vok_options(p + 1, set, &n, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  // At the end the scanner answers a pointer to the terminating zero. Null comes back only for a
  // null format.
  EXPECT_EQ(*p, 0);
  EXPECT_EQ(vok_options(nullptr, set, &n, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Never a number from "inf", "nan" or hex.
  p = vok_options("%inf %0x1f", "ix", &n, &a, nullptr, nullptr, nullptr);
  EXPECT_EQ(*p, 'i');
  EXPECT_EQ(n, 0);
  p = vok_options(p + 1, "ix", &n, &a, nullptr, nullptr, nullptr);
  EXPECT_EQ(*p, 'x');
  EXPECT_EQ(n, 1);
  // In "%0x1f" the number ends at the 0 and 'x' is the letter. strtod on its own would read the
  // whole as 31, just as it would take "inf" for infinity.
  EXPECT_EQ(a, 0);
}

TEST(DialogScanners, ParsefieldAdvancesOverArgumentLists) {
  const char* f = "niI%0:1:0:10d text %% %l`Cancel %3.5t%0:6:?topic %1e40f";
  const char* pos = f;
  int argc = 0;
  float args[4];
  std::string letters;
  std::vector<int> counts;
  // A return of 0 ends the walk at the end of the string. pos is moved on by each call, so the
  // loop needs no step of its own.
  while (char c = parsefield(&pos, "niIfFbBdDsStTl[]H?", &argc, args)) {
    letters += c;
    counts.push_back(argc);
  }
  // The leading "niI" has no '%' and yields nothing, although all three letters are in the set.
  // "%%" is passed over as well.
  EXPECT_EQ(letters, "dlt?f");
  // "%0:6:?" counts 2, because the colon in front of the letter adds no number.
  EXPECT_EQ(counts, (std::vector<int>{4, 0, 1, 2, 1}));
  EXPECT_EQ(*pos, 0);
  EXPECT_FLOAT_EQ(args[0], 3.4028234e38f);  // saturated, not infinite
  const char* none = nullptr;
  // A null position answers 0, the same as the end of the text.
  EXPECT_EQ(parsefield(&none, "d", &argc, args), 0);
}
