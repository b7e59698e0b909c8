// The documentation generator without windows (Only texts and Statistics),
// its texts and names, the editable page's row reader and the PNG writer.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "folders/html_doc.h"
#include "folders/snapshot.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "shell/html_command.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file. A check that
// some text is absent therefore also passes on a missing page, so presence has to be tested with
// Exists.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True for directories as well as for files; the checks on /missing and /obsolete depend on that.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa". The needle must not be empty.
int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// An icon in host wrapping a unit of nin and nout scalar fields.
unitptr Prim(unitptr host, int nin, int nout, int id, const char* unit_name, const char* user_name = nullptr) {
  std::vector<char*> in(static_cast<size_t>(nin), const_cast<char*>("s1")),
      out(static_cast<size_t>(nout), const_cast<char*>("s1"));
  // The unit goes into the host's wrapped unit, while its icon below goes into the host itself.
  unitptr w = primitive_unit3(nin, in.data(), nout, out.data(), ZelWrappedUnit(host));
  std::snprintf(w->name, sizeof w->name, "%s", unit_name);
  // The x position follows from the id, so icons with different ids do not lie on each other: id 2
  // lands at 200, id 12 at 1200.
  unitptr icon = icon_unit(100 * id, 50, nullptr, nullptr, nullptr, w, host);
  IconRecord* r = ZelIconRecord(icon);
  // A fixed id makes the page names predictable: unit "pair" with id 2 gets pages named pair-2.
  r->unique_id = id;
  if (user_name) r->user_name = strdup(user_name);
  return icon;
}

// A known letter followed by digits alone becomes the type word and the count in brackets, ending
// in a newline. Formats that don't fit, such as "s1x", "q4" or a bare "s", come back as they are,
// with HTML characters escaped. A zero count and an empty format are accepted.
TEST(HtmlTexts, FieldFormats) {
  const struct {
    const char* fmt;
    const char* text;
  } cases[] = {{"t20", "string [20]\n"}, {"s1", "scalar [1]\n"},   {"f3", "float  [3]\n"},
               {"i7", "int    [7]\n"},   {"c0", "byte   [0]\n"},   {"<F>", "dyn float*"},
               {"<I>", "dyn int*"},      {"<C>", "dyn byte*"},      {"<img&>", "&lt;img&amp;&gt;"},
               {"s1x", "s1x"},           {"q4", "q4"},              {"s", "s"},
               {"", ""}};
  for (const auto& c : cases) {
    // The description is allocated with malloc and belongs to the caller, hence the free in each
    // round.
    char* s = FormatFieldDescription(c.fmt);
    EXPECT_STREQ(s, c.text) << c.fmt;
    std::free(s);
  }
}

TEST(HtmlTexts, SectionRows) {
  struct Row {
    // The table is 0 for INP and LOCAL, 1 for OUT and GLOBAL, and -1 when the tag holds only a row
    // number.
    int table;
    long row;
    // True for a :TEXT tag, false for a :TAG one.
    bool text;
    const char* value;
  };
  const struct {
    const char* page;
    const char* rest;  // where the page goes on
    std::vector<Row> rows;
  } cases[] = {
      {" $[INP0:TEXT]first\nline $[OUT1:TAG]t $[END] after", " after", {{0, 0, true, "first\nline "}, {1, 1, false, "t "}}},
      {"\n$[3:TEXT] x$[LOCAL2:TEXT]y$[GLOBAL0:TAG]z$[DESCRIPTION]", "$[DESCRIPTION]",
       {{-1, 3, true, " x"}, {0, 2, true, "y"}, {1, 0, false, "z"}}},
      {" plain text $[INP0:TEXT]x", "plain text $[INP0:TEXT]x", {}},
      {"$[0:TEXT]a$[SECTION:PARAMETERS]", "$[SECTION:PARAMETERS]", {{-1, 0, true, "a"}}},
      {"$[0:TEXT]$[X]$[0:TEXT", "", {{-1, 0, true, "$[X]$[0:TEXT"}}},
      {"$[99999999999999999999999:TEXT]big", "", {{-1, LONG_MAX, true, "big"}}},
      {"$[-1:TEXT]", "$[-1:TEXT]", {}},
      {"$[INP:TEXT]", "$[INP:TEXT]", {}},
      {"   ", "", {}},
  };
  for (const auto& c : cases) {
    std::string page = c.page;
    std::vector<ZelSectionRow> rows;
    // The reader returns the offset at which it stopped. It skips leading white space and takes
    // $[END] with it, but leaves a tag like $[DESCRIPTION] for whoever reads on. Where no valid
    // row tag comes first, as in "$[INP:TEXT]" or "$[-1:TEXT]", no rows result and the rest starts
    // at that text. A row number too large for a long is held at LONG_MAX.
    size_t end = ZelReadSectionRows(page, 0, &rows);
    EXPECT_EQ(page.substr(end), c.rest) << c.page;
    // This must be an ASSERT, since the loop below indexes both vectors by the same k.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.page;
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].table, c.rows[k].table) << c.page;
      EXPECT_EQ(rows[k].row, c.rows[k].row) << c.page;
      EXPECT_EQ(rows[k].text, c.rows[k].text) << c.page;
      EXPECT_EQ(rows[k].value, c.rows[k].value) << c.page;
    }
  }
}

// The class name ends before '#', and a trailing underscore is completed to "_unit": "vec_#7"
// gives "vec_unit". The base name turns the characters unfit for a file name into '_' and appends
// the id, so "../x<zz> a" with id 12 gives "___x_zz__a-12".
TEST(HtmlNames, ClassBaseAndDisplayNames) {
  zt::SetUpEditor();
  const struct {
    const char* unit;
    const char* user;
    const char* cls;
    const char* base;
    const char* shown;
  } cases[] = {
      {"counter", nullptr, "counter", "counter-12", ""},
      {"adder#3", "my adder", "adder", "adder-12", "my adder"},
      {"vec_#7", "  ", "vec_unit", "vec_unit-12", ""},
      {"../x<zz> a", "../x<zz>\"&'(1)", "../x<zz> a", "___x_zz__a-12", "..xzz&'1"},
  };
  for (const auto& c : cases) {
    unitptr icon = Prim(guRootIcon, 0, 0, 12, c.unit, c.user);
    EXPECT_EQ(ZelHtmlClassName(icon), c.cls) << c.unit;
    EXPECT_EQ(ZelHtmlBaseName(icon), c.base) << c.unit;
    IconRecord* r = ZelIconRecord(icon);
    // An empty expected name stands for the fallback: the icon's label, or "Unnamed" without one.
    // A user name of blanks alone counts as no name, as the "vec_#7" case shows.
    std::string shown = *c.shown ? c.shown : (r->label && *r->label ? r->label : "Unnamed");
    EXPECT_EQ(ZelHtmlDisplayName(icon), shown) << c.unit;
    RemoveUnit(icon);
  }
  unitptr bare = Prim(guRootIcon, 0, 0, 5, "x");
  IconRecord* r = ZelIconRecord(bare);
  unitptr w = r->wrapped;
  // An icon without a wrapped unit must still get names: the class is "?", which the base name
  // turns into "_", giving "_-5".
  r->wrapped = nullptr;
  EXPECT_EQ(ZelHtmlClassName(bare), "?");
  EXPECT_EQ(ZelHtmlBaseName(bare), "_-5");
  // The unit is put back before the removal, so RemoveUnit meets the record as it was built.
  r->wrapped = w;
  RemoveUnit(bare);
}

TEST(HtmlPng, OnePixelWithSignificantBitsAndUnwritablePaths) {
  std::string dir = zt::TempDir("html-png");
  std::string path = dir + "/one.png";
  const unsigned char rgb[3] = {10, 20, 30};
  ASSERT_EQ(write_pngfile(path.c_str(), 1, 1, rgb), 1);
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  // The identity transform leaves the samples as stored, so the depth, colour type and bytes
  // checked below are those in the file.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  EXPECT_EQ(png_get_image_width(png, info), 1u);
  EXPECT_EQ(png_get_image_height(png, info), 1u);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  png_color_8p sig = nullptr;
  // The call yields nonzero only if the file has an sBIT chunk. The pointer it sets leads into the
  // info structure, as the rows below do, so both are used before png_destroy_read_struct.
  ASSERT_TRUE(png_get_sBIT(png, info, &sig));
  EXPECT_EQ(sig->red, 8);
  EXPECT_EQ(sig->green, 8);
  EXPECT_EQ(sig->blue, 8);
  png_bytepp rows = png_get_rows(png, info);
  EXPECT_EQ(std::vector<unsigned char>(rows[0], rows[0] + 3), std::vector<unsigned char>(rgb, rgb + 3));
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  // The parent directory is missing, the path is itself a directory, or the path is empty: each
  // has to give 0.
  for (std::string bad : {dir + "/missing/x.png", dir, std::string("")}) {
    EXPECT_EQ(write_pngfile(bad.c_str(), 1, 1, rgb), 0) << bad;
  }
  // The writer must not create missing directories on its own.
  EXPECT_FALSE(Exists(dir + "/missing"));
}

// Runs without windows: Only texts and Statistics.
class HtmlTextsOnly : public ::testing::Test {
 protected:
  // The hook is a global, so the old one is saved for TearDown. Answering yes lets a run create
  // its output directory without a dialog. The directory carries the test's name, so that tests
  // don't write into each other's pages.
  void SetUp() override {
    zt::SetUpEditor();
    vok_define_filename_substitution("$ZELHOME", ZEL_SOURCE);
    saved_ask = gZelModelHooks.ask_yes_no;
    gZelModelHooks.ask_yes_no = [](const char*) { return 1; };
    zt::CaptureMessages();
    dir = zt::TempDir("html-doc-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  // Icons left under the root would turn up in the next test's pages, so the root is emptied from
  // its last child on.
  void TearDown() override {
    zt::ReleaseMessages();
    gZelModelHooks.ask_yes_no = saved_ask;
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  // An empty target means the fixture's own directory. The author holds an '&' so that the pages
  // show whether it was escaped.
  int Generate(int mode, const std::string& log = "", const std::string& target = "") {
    ZelHtmlRun run;
    run.dir = target.empty() ? dir : target;
    run.version = "1.0";
    run.author = "A & B";
    run.log = log;
    run.mode = mode;
    return ZelWriteHtmlDoc(guRootIcon, run);
  }
  std::string dir;
  int (*saved_ask)(const char*) = nullptr;
};

// The rows of the first table of a main page, split at the row tags.
std::vector<std::string> Rows(const std::string& page, const char* heading) {
  std::vector<std::string> rows;
  size_t at = page.find(heading);
  if (at == std::string::npos) return rows;
  size_t end = page.find("</table>", at);
  // The loop stops at the table's end. It also stops when no row is left, because npos is never
  // below end, even if end is npos itself.
  for (size_t p = page.find("<tr valign=\"top\">", at); p < end; p = page.find("<tr valign=\"top\">", p + 1)) {
    size_t q = page.find("</tr>", p);
    rows.push_back(page.substr(p, q - p));
  }
  return rows;
}

TEST_F(HtmlTextsOnly, PagesRowsRerunsAndObsoletePages) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelIconRecord(c)->unique_id = 1;
  ZelIconRecord(c)->user_name = strdup("<zz> \"q\" & 'a' ../x");
  // Both units are called "pair", so only the ids keep their pages apart.
  unitptr two = Prim(c, 2, 2, 2, "pair");
  unitptr three = Prim(c, 2, 2, 3, "pair");
  unitptr gone = Prim(guRootIcon, 1, 0, 4, "sink");
  // The editable pages are laid out before the first run, which must read them rather than write
  // its own.
  ASSERT_EQ(mkdir((dir + "/html").c_str(), 0700), 0);
  zt::WriteFile(dir + "/html/pair-2.html",
                "<p>$[NAME] $[NAME]</p>\n$[SECTION:INTERFACE]\n$[INP0:TEXT]alpha\n$[OUT1:TEXT] beta $[END]tail $[VERSION]\n");
  zt::WriteFile(dir + "/html/pair-3.html", "$[SECTION:INTERFACE] $[3:TEXT]gamma$[DESCRIPTION]\n");
  // With two inputs and two outputs, INP0 is row 0 and OUT1 is row 2 + 1 = 3. A bare $[3:TEXT]
  // counts through both tables and meets the same row 3.
  ASSERT_EQ(Generate(ZEL_HTML_TEXTS, "first <run>"), 1);
  std::string top = ZelHtmlBaseName(guRootIcon), cb = ZelHtmlBaseName(c);
  EXPECT_EQ(cb, ZelHtmlClassName(c) + "-1");
  for (const std::string& f : {"/START.html", "/auto/INDEX.html", "/auto/LOG.html", "/auto/pair-2-main.html",
                               "/auto/pair-3-main.html", "/auto/sink-4-main.html", "/html/sink-4.html"})
    EXPECT_TRUE(Exists(dir + f)) << f;
  EXPECT_TRUE(Exists(dir + "/auto/" + top + "-main.html"));
  EXPECT_TRUE(Exists(dir + "/auto/" + cb + "-main.html"));
  // Only texts: no picture pages and no pictures.
  EXPECT_FALSE(Exists(dir + "/auto/" + cb + "-wrapper.html"));
  EXPECT_FALSE(Exists(dir + "/auto/" + cb + "-circuit.png"));

  std::string two_page = Read(dir + "/auto/pair-2-main.html");
  // Only the first $[NAME] of the line is replaced; the second stays as typed.
  EXPECT_NE(two_page.find("<p>Unnamed-2 $[NAME]</p>"), std::string::npos) << two_page;
  EXPECT_NE(two_page.find("tail 1.0\n"), std::string::npos);
  auto rows = Rows(two_page, "INTERFACE</font>");
  // Two inputs and two outputs give four rows, in that order; rows the editable page doesn't
  // describe get the placeholder text.
  ASSERT_EQ(rows.size(), 4u) << two_page;
  EXPECT_NE(rows[0].find("alpha"), std::string::npos);
  EXPECT_NE(rows[3].find(" beta "), std::string::npos);
  EXPECT_NE(rows[1].find("[No description]"), std::string::npos);
  EXPECT_NE(rows[0].find("<td width=\"15%\">scalar [1]\n</td>"), std::string::npos) << rows[0];
  rows = Rows(Read(dir + "/auto/pair-3-main.html"), "INTERFACE</font>");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[3].find("gamma"), std::string::npos);
  EXPECT_EQ(rows[2].find("gamma"), std::string::npos);
  // The container's texts are escaped; its name has no '/' and no quote left.
  std::string index = Read(dir + "/auto/INDEX.html");
  // The display name loses '<', '>', '"' and '/', and its spaces become '_'; the '&' stays and is
  // escaped in the page.
  EXPECT_NE(index.find("\nzz_q_&amp;_'a'_..x</b>"), std::string::npos) << index;
  std::string cpage = Read(dir + "/auto/" + cb + "-main.html");
  EXPECT_EQ(cpage.find("<zz>"), std::string::npos);
  EXPECT_NE(cpage.find("by A &amp; B"), std::string::npos);

  // A second run keeps the editable pages and adds one log entry.
  std::string editable = Read(dir + "/html/pair-2.html"), log1 = Read(dir + "/auto/LOG.html");
  EXPECT_EQ(Count(log1, "<p><b>Version 1.0</b>"), 1);
  EXPECT_NE(log1.find("first &lt;run&gt;<br>"), std::string::npos);
  ASSERT_EQ(Generate(ZEL_HTML_TEXTS), 1);
  std::string log2 = Read(dir + "/auto/LOG.html");
  EXPECT_EQ(Count(log2, "<p><b>Version 1.0</b>"), 2);
  // New entries go above older ones, and an empty log text is replaced by a placeholder.
  EXPECT_LT(log2.find("[empty log message]"), log2.find("first &lt;run&gt;"));
  EXPECT_EQ(Read(dir + "/html/pair-2.html"), editable);
  // As long as each page still has its icon, no obsolete directory appears.
  EXPECT_FALSE(Exists(dir + "/obsolete"));

  // A deleted icon's pages move aside at the next run.
  RemoveUnit(gone);
  ASSERT_EQ(Generate(ZEL_HTML_TEXTS), 1);
  // Both the editable page and the generated main page are moved, so text typed by a user is kept.
  EXPECT_TRUE(Exists(dir + "/obsolete/sink-4.html"));
  EXPECT_TRUE(Exists(dir + "/obsolete/sink-4-main.html"));
  EXPECT_FALSE(Exists(dir + "/html/sink-4.html"));
  EXPECT_FALSE(Exists(dir + "/auto/sink-4-main.html"));
  EXPECT_TRUE(Exists(dir + "/html/pair-2.html"));
  (void)two;
  (void)three;
}

TEST_F(HtmlTextsOnly, StatisticsAndRefusals) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  Prim(c, 1, 1, 1, "a");
  Prim(c, 1, 1, 2, "b");
  std::string file = dir + ".stat";
  ZelHtmlRun run;
  // In statistics mode dir names the output file, and leading blanks are dropped.
  run.dir = "  " + file;
  run.mode = ZEL_HTML_STATISTICS;
  ASSERT_EQ(ZelWriteHtmlDoc(c, run), 1);
  // The last two numbers of row n match the icons with n inputs and with n outputs. Row 1 ends in
  // 2 2 for a and b; row 0 ends in 1 1 for the container itself.
  EXPECT_EQ(Read(file), "0 0 1 1\n1 1 2 2\n");
  // 300 output fields and more are counted without overrunning the table.
  unitptr wide = Prim(c, 0, 301, 3, "wide");
  ASSERT_EQ(ZelWriteHtmlDoc(c, run), 1);
  std::string stat = Read(file);
  // The table has 300 rows, 0 to 299, so the icon with 301 outputs adds no row of its own. Its
  // zero inputs raise the third number of row 0 from 1 to 2.
  EXPECT_EQ(Count(stat, "\n"), 300);
  EXPECT_EQ(stat.substr(0, 8), "0 0 2 1\n");
  RemoveUnit(wide);
  // A blank directory is refused and error reports stay on.
  run.dir = "   ";
  run.mode = ZEL_HTML_FULL;
  EXPECT_EQ(ZelWriteHtmlDoc(c, run), 0);
  EXPECT_TRUE(zt::Said("no directory name for output!"));
  // Earlier messages are cleared so that the next check can only be met by the vok_error below.
  zt::ClearMessages();
  vok_error("still reported\n");
  EXPECT_TRUE(zt::Said("still reported"));
  // Creating the directory refused.
  gZelModelHooks.ask_yes_no = [](const char*) { return 0; };
  run.dir = dir + "/no";
  EXPECT_EQ(ZelWriteHtmlDoc(c, run), 0);
  EXPECT_TRUE(zt::Said("command cancelled [no directory created]"));
  // An empty circuit: nothing but the directories.
  gZelModelHooks.ask_yes_no = [](const char*) { return 1; };
  unitptr empty = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  run.dir = dir + "/empty";
  // An empty circuit counts as success, though no start page is written.
  EXPECT_EQ(ZelWriteHtmlDoc(empty, run), 1);
  EXPECT_TRUE(zt::Said("circuit is empty"));
  EXPECT_FALSE(Exists(dir + "/empty/START.html"));
}

TEST_F(HtmlTextsOnly, TheCommandsDialogDrivesTheRunAndKeepsItsEntries) {
  Prim(guRootIcon, 1, 1, 1, "one");
  ZelInstallHtmlDocHooks();
  // The copy is taken after the installation, so the end of the test restores the installed hooks.
  auto saved = gZelHtmlDocHooks;
  gZelHtmlDocHooks.circuit_window_visible = [] { return 0; };
  EXPECT_EQ(ZelGenerateHtmlDoc(guRootIcon), 0);  // no Circuit window: nothing asked
  gZelHtmlDocHooks.circuit_window_visible = [] { return 1; };
  gZelHtmlDocHooks.circuit_window_id = [] { return VOK_NO_WINDOW; };
  dir = zt::TempDir("html-cmd");  // within the dialog's 72 characters
  // Entries are set by their number; entry 2 is left alone, and 3=2 selects the run without
  // picture pages.
  std::string answer = "0=\"" + dir + "\" 1=\"2.0\" 3=2 4=\"via dialog\" Ok";
  vok_script_answer("Enter*", answer.c_str());
  EXPECT_EQ(ZelGenerateHtmlDoc(guRootIcon), 1);
  // Nothing pending means that the dialog really came up and used the answer.
  EXPECT_EQ(vok_script_pending(), 0);
  std::string log = Read(dir + "/auto/LOG.html");
  EXPECT_NE(log.find("<p><b>Version 2.0</b>"), std::string::npos) << log;
  EXPECT_NE(log.find("via dialog<br>"), std::string::npos);
  EXPECT_TRUE(Exists(dir + "/auto/one-1-main.html"));
  EXPECT_FALSE(Exists(dir + "/auto/one-1-wrapper.html"));  // Only texts
  vok_script_answer("Enter*", "Cancel");
  EXPECT_EQ(ZelGenerateHtmlDoc(guRootIcon), 0);
  // Cancel must leave the log unchanged to the byte.
  EXPECT_EQ(Read(dir + "/auto/LOG.html"), log);
  // The dialog keeps its entries: Ok alone runs again into the same directory.
  vok_script_answer("Enter*", "Ok");
  EXPECT_EQ(ZelGenerateHtmlDoc(guRootIcon), 1);
  EXPECT_EQ(Count(Read(dir + "/auto/LOG.html"), "via dialog<br>"), 2);
  // The hooks are restored here and not in TearDown. The checks above are EXPECTs, which carry on
  // after a failure; an ASSERT among them could leave the test before this line.
  gZelHtmlDocHooks = saved;
}

}  // namespace
