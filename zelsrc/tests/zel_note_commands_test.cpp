// Command notes (parser, load modes, running), naming and manual notes,
// field notes, selecting and moving notes, and notes leaving the editor as
// PostScript and as the HTML notes page.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/canvas_hooks.h"
#include "canvas/note_commands.h"
#include "canvas/note_edit.h"
#include "canvas/pointer_actions.h"
#include "canvas/postscript.h"
#include "canvas/selection.h"
#include "folders/folders.h"
#include "canvas/windows.h"
#include "folders/html_text.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "shell/run.h"
#include "zel_test_util.h"

namespace {

using zt::Written;

// The pending list as words per line.
std::vector<std::vector<std::string>> Pending() {
  std::vector<std::vector<std::string>> lines;
  // Both levels end in a null pointer. A null list gives an empty result, while a line without
  // words still adds an empty inner vector, which is how the tests tell the two apart.
  for (char*** l = gpppcZelAnnotationCommand; l && *l; ++l) {
    lines.emplace_back();
    for (char** w = *l; *w; ++w) lines.back().push_back(*w);
  }
  return lines;
}

// The parser takes writable strings, so the title goes into a local buffer with its own
// terminator. That buffer is gone when this returns, and tests run the pending list afterwards, so
// the list must hold its words itself and not point into the title.
std::vector<std::vector<std::string>> Parsed(const std::string& title) {
  std::vector<char> t(title.begin(), title.end());
  t.push_back(0);
  char* titles[1] = {t.data()};
  ParseAnnotationCommands(0, 1, titles);
  return Pending();
}

// Each test gets an icon around an empty unit, an annotation unit inside that icon and the record
// of its notes. Tests pass `unit` where the notes' own unit is wanted and `host` where a function
// has to find the notes through the icon, or has to refuse an icon.
class NoteCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    zt::CaptureMessages();
    // The table is global and tests overwrite entries with their own recorders, so the whole table
    // is copied first and put back in TearDown.
    saved = gZelCanvasHooks;
    host = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
    unit = annotation_unit(host);
    rec = ZelAnnotationRecord(unit);
  }
  void TearDown() override {
    // The pending list is global too. Freeing it here keeps commands that a test parsed but did
    // not run from reaching the next test.
    ZelFreeAnnotationCommands();
    gZelCanvasHooks = saved;
    zt::ReleaseMessages();
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  ZelCanvasHooks saved;
  unitptr host = nullptr, unit = nullptr;
  AnnotationRecord* rec = nullptr;
};

TEST_F(NoteCommands, Parser) {
  using Lines = std::vector<std::vector<std::string>>;
  // Longer than the 500 characters one word can hold: the rest is not dropped but starts a second
  // word, so 600 become 500 and 100.
  std::string long_word(600, 'x');
  std::string hundred_and_five;
  // With "RUN" in front this makes 106 words. The first 100 stay, so index 0 is "RUN" and index 99
  // is "w98".
  for (int k = 0; k < 105; ++k) hundred_and_five += "w" + std::to_string(k) + " ";
  // A blank line stays as a line without words. A backslash before a line end joins the lines
  // without adding a space, so "a" and "b" become "ab", while the space after the second join
  // still separates "c" and "d". A backslash with no line end after it is an ordinary word.
  struct Case {
    std::string title;
    Lines want;
  } cases[] = {
      {"@COMMAND\n@LOAD -N f.VOK\nRUN 10", {{"@COMMAND"}, {"@LOAD", "-N", "f.VOK"}, {"RUN", "10"}}},
      {"@COMMAND\n#RUN 5\n  #RUN 6", {{"@COMMAND"}, {"#RUN", "6"}}},  // '#' first: a comment
      {"@COMMAND\n\n\t\nSTEP", {{"@COMMAND"}, {}, {}, {"STEP"}}},
      {"@COMMAND\nPRINTF a\\\nb c\\\n d", {{"@COMMAND"}, {"PRINTF", "ab", "c", "d"}}},  // continuation
      {"@COMMAND\n" + long_word, {{"@COMMAND"}, {std::string(500, 'x'), std::string(100, 'x')}}},
      {"", {}},
      {"#only a comment", {}},
      {"\\", {{"\\"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.title), c.want) << c.title;
  Lines many = Parsed("RUN " + hundred_and_five);
  // Asserted and not just expected, because the lines below index into the result.
  ASSERT_EQ(many.size(), 1u);
  ASSERT_EQ(many[0].size(), 100u);  // further words are dropped
  EXPECT_EQ(many[0][99], "w98");
  // An index outside the titles keeps what is pending.
  char* none[1] = {nullptr};
  ParseAnnotationCommands(1, 1, none);
  EXPECT_EQ(Pending().size(), 1u);
  // A null title at a valid index differs from the bad index above: it replaces the pending list
  // with an empty one.
  ParseAnnotationCommands(0, 1, none);
  EXPECT_TRUE(Pending().empty());
}

// The mode is a base plus a flag: 1 for a plain load, 4 with -N, 8 with -R, and 2 added for -F. So
// "-F" alone gives 1 + 2 = 3, and "-N -R -F" gives 4 + 2 = 6. The first word that is not an option
// is the file, so "h" after "g" is ignored, and an unknown option such as "-X" is skipped.
TEST_F(NoteCommands, LoadModes) {
  struct Case {
    std::vector<const char*> words;
    int mode;
    const char* file;
  } cases[] = {
      {{"@LOAD", "f.vok"}, 1, "f.vok"},
      {{"@LOAD", "-F", "f.vok"}, 3, "f.vok"},
      {{"@LOAD", "f.vok", "-N"}, 4, "f.vok"},
      {{"@LOAD", "-R", "f.vok"}, 8, "f.vok"},
      {{"@LOAD", "-N", "-R", "-F", "g", "h"}, 6, "g"},  // -N is tested first
      {{"@LOAD", "-F"}, 3, nullptr},                   // asks for the file
      {{"@LOAD", "-X", "x"}, 1, "x"},
  };
  for (const Case& c : cases) {
    std::vector<char*> w;
    for (const char* s : c.words) w.push_back(const_cast<char*>(s));
    // The words end in a null pointer, as the lines of the pending list do.
    w.push_back(nullptr);
    // A starting value that no case expects shows that the function itself writes null when no
    // file is named. EXPECT_STREQ takes two null pointers as equal.
    const char* file = "unset";
    EXPECT_EQ(ZelAnnotationLoadMode(w.data(), &file), c.mode) << c.words.size();
    EXPECT_STREQ(file, c.file);
  }
}

// The hook lambdas capture nothing, so they record their calls in these globals. They outlive a
// test, which is why the test clears them first.
std::vector<std::pair<std::string, int>> g_loads;
std::vector<int> g_runs;
int g_steps = 0;

TEST_F(NoteCommands, RunningThePendingList) {
  g_loads.clear();
  g_runs.clear();
  g_steps = 0;
  gZelCanvasHooks.load_circuit = [](const char* f, int m) { g_loads.emplace_back(f, m); };
  gZelCanvasHooks.run_steps = [](int n) { g_runs.push_back(n); };
  gZelCanvasHooks.step_icon = [](unitptr) { ++g_steps; };
  // Static, so that the lambda below can reach it without a capture.
  static std::vector<std::string> infos;
  infos.clear();
  auto kept_info = gZelCanvasHooks.show_info;
  gZelCanvasHooks.show_info = [](const char* t, const char* h) { infos.push_back(std::string(t) + "|" + (h ? h : "-")); };
  // Expected from this list: "RUN" without a number and the lower-case "run 3" do nothing,
  // "@LOADNEXT" loads with mode 4 as "-N" does, and a load without a file passes an empty name on
  // to the hook.
  Parsed(
      "@COMMAND\n@LOAD -N f.VOK\nRUN 10\nRUN\nSTEP\n@LOADNEXT\n@LOADNEXT g\nrun 3\n@INFO\n@INFO name\n@INFO a b\nREMAKE 1\n"
      "@LOAD -R\nRUN 0x10");
  ZelDoAnnotationCommands();
  // Running uses the list up: the pointer is null afterwards, so a second call finds no work and
  // the four loads recorded stay four.
  EXPECT_EQ(gpppcZelAnnotationCommand, nullptr);
  std::vector<std::pair<std::string, int>> loads{{"f.VOK", 4}, {"", 4}, {"g", 4}, {"", 8}};
  EXPECT_EQ(g_loads, loads);
  EXPECT_EQ(g_runs, (std::vector<int>{10, 0}));  // decimal: "0x10" reads as 0
  EXPECT_EQ(g_steps, 1);
  // "@INFO" without a name does nothing; with one it shows the info.
  EXPECT_EQ(infos, (std::vector<std::string>{"name|-", "a|b"}));
  gZelCanvasHooks.show_info = kept_info;
  EXPECT_FALSE(zt::Said("REMAKE is not available"));  // it acts at the root
  // Nothing pending: nothing runs.
  ZelDoAnnotationCommands();
  EXPECT_EQ(g_loads.size(), 4u);
}

// PRINTF in a child whose standard output and error are files.
TEST_F(NoteCommands, Printf) {
  // mkstemp writes the final name over the X's, so these are arrays and not pointers to literals.
  char out[] = "/tmp/zel-printf-out-XXXXXX", err[] = "/tmp/zel-printf-err-XXXXXX";
  int fo = mkstemp(out), fe = mkstemp(err);
  ASSERT_GE(fo, 0);
  ASSERT_GE(fe, 0);
  // PRINTF writes to the process's own standard output and error. A child can redirect both to
  // files without disturbing the output of the test program.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fo, 1);
    dup2(fe, 2);
    Parsed("@COMMAND\nPRINTF one%s\nPRINTF -E two\nPRINTF -E\nPRINTF\nPRINTF x -E three");
    ZelDoAnnotationCommands();
    // _exit does not flush stdio buffers, so without this the text could be lost. _exit is used
    // because the child must not go on into the test framework's own shutdown.
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  // The child has to be finished before its files are read.
  waitpid(pid, &status, 0);
  auto slurp = [](const char* name) {
    std::ifstream f(name);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  // The text comes out as it stands: "%s" is not taken as a format and no line end is added.
  // "PRINTF" without a word writes nothing.
  EXPECT_EQ(slurp(out), "one%s");
  // "-E" anywhere in the line selects standard error, and then the word at index 2 is printed.
  // "PRINTF -E two" gives "two", "PRINTF x -E three" gives "-E", and "PRINTF -E" has no such word
  // and adds nothing.
  EXPECT_EQ(slurp(err), "two-E");  // the third word, whatever it is
  close(fo);
  close(fe);
  unlink(out);
  unlink(err);
}

// The one name the hook turns down. Names are recorded before the answer, so a refused name still
// shows up in g_names.
const char* g_refuse = nullptr;
std::vector<std::string> g_names;

// At the start of a run the notes are gone through in order and their names offered to the hook.
// An accepted note loses NOPOINTER, a refused one gets it, and the refusal ends the pass. "NAME:"
// needs a space and then a name, so the notes at 1 and 2 are passed over, and the 700 character
// name arrives uncut.
TEST_F(NoteCommands, NamingNotes) {
  g_names.clear();
  g_refuse = "bad";
  gZelCanvasHooks.name_icon = [](const char* name, unitptr) {
    g_names.push_back(name);
    return std::strcmp(name, g_refuse) == 0 ? 0 : 1;
  };
  std::string long_name(700, 'n');
  ZelAppendNote(rec, 10, 10, ZEL_NOTE_NOPOINTER, "NAME: first", "");
  ZelAppendNote(rec, 20, 20, 0, "NAME:nospace", "");
  ZelAppendNote(rec, 30, 30, 0, ">NAME:    ", "");
  ZelAppendNote(rec, 40, 40, 0, ("NAME: " + long_name).c_str(), "");
  ZelAppendNote(rec, 50, 50, 0, "NAME: bad", "");
  ZelAppendNote(rec, 60, 60, 0, "NAME: after", "");
  ctrl_unit(C_BEGIN_RUN, unit);
  EXPECT_EQ(g_names, (std::vector<std::string>{"first", long_name, "bad"}));
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_NOPOINTER, 0u);
  EXPECT_EQ(rec->attr[4] & ZEL_NOTE_NOPOINTER, ZEL_NOTE_NOPOINTER);
  // The note after the refused one was not reached: its name is absent from g_names and its flag
  // is as it was appended.
  EXPECT_EQ(rec->attr[5] & ZEL_NOTE_NOPOINTER, 0u);
}

TEST_F(NoteCommands, ManualIdentifier) {
  // Null means that there is no MANPAGE note at all. A note without a usable identifier gives an
  // empty string instead, so callers can tell the two apart.
  EXPECT_EQ(ZelIconManpageDefinesIdent(host), nullptr);
  // Leading '>' are skipped, then blanks and colons after the keyword. The identifier runs over
  // letters, digits and underscores: "ident-2" stops at the dash and gives "ident", and
  // "MANPAGE-x" has nothing before the dash and gives "".
  struct Case {
    const char* title;
    const char* ident;
  } cases[] = {
      {"MANPAGE: ident-2", "ident"}, {"MANPAGE", ""},       {">>MANPAGE :: my_fn9 rest", "my_fn9"},
      {"MANPAGE-x", ""},             {"MANPAGEname", "name"},
  };
  for (const Case& c : cases) {
    ZelAppendNote(rec, 0, 0, 0, "first note", "");
    ZelAppendNote(rec, 0, 0, 0, c.title, "");
    // The first MANPAGE note decides. If this one were used, the result would be "later".
    ZelAppendNote(rec, 0, 0, 0, "MANPAGE later", "");
    const char* got = ZelIconManpageDefinesIdent(host);
    ASSERT_NE(got, nullptr) << c.title;
    EXPECT_STREQ(got, c.ident) << c.title;
    // Shrinking the record to no notes gives the next case a fresh set of three.
    realloc_annotation_var(0, rec);
  }
}

// An entry's index is the note and its value the field the note belongs to. Removing field 2 turns
// its own entry into -1 and lowers 3 to 2. Inserting after field 1 raises 2 and 3 by one.
// Operations 2 and 3 swap field k with the one before or after it, and an unknown operation
// changes nothing. The negative entries in the input pass through as they are.
TEST_F(NoteCommands, FieldNoteLists) {
  for (int k = 0; k < 5; ++k) ZelAppendNote(rec, k, k, 0, "n", "");
  struct Case {
    std::vector<int> before;
    int k, operation;
    std::vector<int> after;
  } cases[] = {
      {{0, 1, 2, 3, -10}, 2, 0, {0, 1, -1, 2, -10}},  // field 2 removed
      {{0, 1, 2, 3, -1}, 1, 1, {0, 1, 3, 4, -1}},     // inserted after field 1
      {{0, 1, 2, 3, -10}, 2, 2, {0, 2, 1, 3, -10}},   // 2 with 1
      {{0, 1, 2, 3, -10}, 2, 3, {0, 1, 3, 2, -10}},   // 2 with 3
      {{0, 1, 2, 3, -10}, 0, 9, {0, 1, 2, 3, -10}},
  };
  for (const Case& c : cases) {
    std::vector<int> list = c.before;
    ZelChangeAnnotationsOfFields(host, list.data(), c.k, c.operation);
    EXPECT_EQ(list, c.after) << c.k << " " << c.operation;
  }
  // Outside the Circuit window nothing is stored; the update frees what it gets.
  gpsCurrentIconWdw = &gasIconWdw[ZEL_WDW_MODULES];
  int *in = nullptr, *out = nullptr;
  ZelStoreAnnotationsOfFields(host, &in, &out);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(out, nullptr);
  // Ownership of both blocks goes to the function. Their contents are never set, so in this window
  // it may free them but must not read them.
  ZelUpdateAnnotationsOfFields(host, static_cast<int*>(std::malloc(8)), static_cast<int*>(std::malloc(8)));
  EXPECT_EQ(rec->n, 5);
}

TEST_F(NoteCommands, SelectingAndMovingNotes) {
  ZelAppendNote(rec, 10, 10, 0, "a", "");
  ZelAppendNote(rec, 50, 50, ZEL_NOTE_SELECTED, "b", "");
  ZelAppendNote(rec, 100, 100, ZEL_NOTE_SELECTED, "c", "");
  ZelAppendNote(rec, 60, 30, 0, "d", "");  // on the rectangle's edge: outside
  // The result counts changes, not selected notes: "a" becomes selected and "c" loses its
  // selection, while "b" was selected already and is not counted. That is why the same call
  // returns 0 the second time.
  EXPECT_EQ(ZelSelectAnnotationsInRegion(0, 0, 60, 60, unit), 2);  // a in, c out
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_SELECTED, ZEL_NOTE_SELECTED);
  EXPECT_EQ(rec->attr[2] & ZEL_NOTE_SELECTED, 0u);
  EXPECT_EQ(rec->attr[3] & ZEL_NOTE_SELECTED, 0u);
  EXPECT_EQ(ZelSelectAnnotationsInRegion(0, 0, 60, 60, unit), 0);
  EXPECT_EQ(ZelSelectAnnotationsInRegion(0, 0, 60, 60, nullptr), 0);
  EXPECT_EQ(ZelSelectAnnotationsInRegion(0, 0, 60, 60, host), 0);  // not an annotation unit

  // The arguments are the shift in x and y, then the window's width and height. A zero shift
  // reports that nothing moved.
  EXPECT_EQ(ZelTranslateSelectedAnnotations(0, 0, 200, 200, unit), 0);
  EXPECT_EQ(ZelTranslateSelectedAnnotations(-30, 1000, 200, 200, unit), 1);
  EXPECT_EQ(rec->x[0], 5);    // 10 - 30 raised to 5
  EXPECT_EQ(rec->y[0], 195);  // held 5 below the top
  // 50 - 30 lies inside the limits, so this note moves by the full distance. Each note is limited
  // on its own, and the distance between notes can change at a border.
  EXPECT_EQ(rec->x[1], 20);
  EXPECT_EQ(rec->y[1], 195);
  EXPECT_EQ(rec->x[3], 60);  // not selected: stays
  // A window narrower than 10: the lower bound wins.
  EXPECT_EQ(ZelTranslateSelectedAnnotations(1, 1, 4, 4, unit), 1);
  EXPECT_EQ(rec->x[0], 5);
  EXPECT_EQ(rec->y[0], 5);
  EXPECT_EQ(ZelTranslateSelectedAnnotations(1, 1, 100, 100, host), 0);

  // Unlike the two functions above, this one takes the icon and finds the notes inside it.
  ZelDeselectAnnotations(host, 0);
  for (int i = 0; i < rec->n; ++i) EXPECT_EQ(rec->attr[i] & ZEL_NOTE_SELECTED, 0u);
  EXPECT_EQ(ZelTranslateSelectedAnnotations(5, 5, 100, 100, unit), 0);
}

// With `breaks` set, a line end is replaced by <br> and not kept beside it. The umlauts and the
// sharp s are single Latin-1 bytes and get named entities, but \xe9 has none here and is passed on
// as the byte it is.
TEST(HtmlText, Entities) {
  struct Case {
    const char* text;
    int breaks;
    const char* want;
  } cases[] = {
      {"a<b & \"c\" >", 0, "a&lt;b &amp; &quot;c&quot; &gt;"},
      {"one\ntwo", 0, "one\ntwo"},
      {"one\ntwo\n", 1, "one<br>two<br>"},
      {"\xe4\xf6\xfc\xc4\xd6\xdc\xdf\xe9", 0, "&auml;&ouml;&uuml;&Auml;&Ouml;&Uuml;&szlig;\xe9"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char* got = ZelStrToHTMLStr(c.text, c.breaks);
    EXPECT_STREQ(got, c.want) << c.text;
    // The result is allocated with malloc and belongs to the caller.
    std::free(got);
  }
  EXPECT_EQ(ZelStrToHTMLStr(nullptr, 1), nullptr);
  // Each '&' grows to the five characters of "&amp;", so 5000 become 25000. The result buffer
  // therefore cannot be sized from the input length alone.
  std::string many(5000, '&');
  char* grown = ZelStrToHTMLStr(many.c_str(), 0);
  EXPECT_EQ(std::strlen(grown), 25000u);
  std::free(grown);
}

TEST_F(NoteCommands, NotesPage) {
  const std::string head =
      "<html>\n<head>\n   <meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n</head>\n"
      "<body bgcolor=\"#ffffff\">\n";
  // Without notes the page still has its complete head and tail.
  EXPECT_EQ(Written([&](FILE* f) { ZelHTMLDocAnnotationUnit(f, "#ffffff", unit); }), head + "</body>\n</html>\n");
  ZelAppendNote(rec, 0, 0, 0, "A <b> & \"q\"\nline", "comment\ntwo\n\n");
  ZelAppendNote(rec, 0, 0, 0, "second", "");
  std::string page = Written([&](FILE* f) { ZelHTMLDocAnnotationUnit(f, "#ffffff", unit); });
  EXPECT_EQ(page, head +
                      "<p>\n<p><b><A NAME=\"annotation-0\"></A>\nA &lt;b&gt; &amp; &quot;q&quot;<br>line</b>\n"
                      "<p>comment<br>two\n"
                      "<p>\n<p><b><A NAME=\"annotation-1\"></A>\nsecond</b>\n<p>\n"
                      "</body>\n</html>\n");
  // The page leaves out the comment's trailing line ends, but the record keeps them, so the
  // trimming must not happen in the stored text.
  EXPECT_STREQ(rec->comment[0], "comment\ntwo\n\n");
  // The page passes tidy (exit status below 2: warnings at most).
  char name[] = "/tmp/zel-notes-page-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, page.data(), page.size()), static_cast<ssize_t>(page.size()));
  close(fd);
  std::string cmd = std::string("tidy -errors -q ") + name + " >/dev/null 2>&1";
  // The shell returns 127 when it cannot find tidy, which fails the check below, so this test
  // needs the tool installed.
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_LT(WEXITSTATUS(status), 2);
  unlink(name);
}

class NotePostScript : public NoteCommands {
 protected:
  void SetUp() override {
    NoteCommands::SetUp();
    vok_font(3);  // 6x13, descent 2
    // At scale 1 a note's coordinates appear unchanged in the PostScript, so the expected texts
    // can use them directly.
    gfZelXScale = gfZelYScale = 1.0f;
  }
  // Runs the drawing of note i with the PostScript stream set and returns what was written. The
  // stream and the measuring flag are globals and are reset straight after the call, so that later
  // drawing does not go to a file that is already done with.
  std::string Twin(int i, const char* text = nullptr, int measuring = 0) {
    return Written([&](FILE* f) {
      ZelResetPSColor();
      fpPostScript = f;
      giFindPSDimensions = measuring;
      ps_draw_annotation(i, rec, text);
      fpPostScript = nullptr;
      giFindPSDimensions = 0;
    });
  }
};

TEST_F(NotePostScript, TwinOfANote) {
  // Right of a point anchor, short pointer: circle, line, text, stroke.
  ZelAppendNote(rec, 100, 100, 0, "a(b)\\c", "");
  // The pointer starts at 101, on the edge of the circle of radius 1 around the anchor at 100.
  // Parentheses and the backslash delimit or escape PostScript strings, so each gets a backslash
  // in front.
  EXPECT_EQ(Twin(0),
            "newpath\nN 100 100 1 0 360 arc S\n101 100 M\n115 100 L\n122 95 M\n"
            "(a\\(b\\)\\\\c) show\nS\n");
  // A highlighted tile note prints on a colour 15 tile; two lines go down by the font height.
  ZelAppendNote(rec, 100, 100, ZEL_NOTE_NOPOINTER | ZEL_NOTE_HIGHLIGHT | ZEL_NOTE_BULLET, "top\nlow", "");
  std::string tile = Twin(1);
  // Position 0 means that the tile is the first thing written, so the circle and the text are
  // drawn over it.
  EXPECT_EQ(tile.find("newpath\n1 SLW\n0.650000 setgray\n"), 0u) << tile;
  EXPECT_NE(tile.find("N 100 100 4 0 360 arc S\n"), std::string::npos) << tile;
  EXPECT_NE(tile.find("(top) show\n"), std::string::npos);
  size_t a = tile.find(" M\n(top)"), b = tile.find(" M\n(low)");
  (void)a;
  ASSERT_NE(b, std::string::npos);
  int x0, y0, x1, y1, x0b, y0b;
  // The position is on the line before the text. Two characters before "(top)" lies its "M", and
  // the line end found backwards from there is the one just ahead of "x y M". For the second text,
  // b already points into that line.
  std::sscanf(tile.c_str() + tile.rfind('\n', tile.find("(top)") - 2) + 1, "%d %d", &x0, &y0);
  std::sscanf(tile.c_str() + tile.rfind('\n', b) + 1, "%d %d", &x0b, &y0b);
  (void)x1, (void)y1;
  EXPECT_EQ(x0b, x0);
  // PostScript's y grows upwards, so the lower line has the smaller value: one font height of 13.
  EXPECT_EQ(y0 - y0b, 13);
  // Any length prints whole.
  std::string long_title(1200, 'q');
  ZelAppendNote(rec, 10, 10, 0, long_title.c_str(), "");
  EXPECT_NE(Twin(2).find("(" + long_title + ") show\n"), std::string::npos);
  // The measuring pass writes nothing.
  EXPECT_EQ(Twin(0, nullptr, 1), "");
}

}  // namespace

namespace {

// "@LOAD -F" spares the overwrite question only for a buffer unchanged since
// its last load or save.
TEST(NoteLoad, ForcedLoadAsksForAChangedBuffer) {
  zt::SetUpEditor();
  zt::CaptureMessages();
  // Saving writes m.VOK into the current directory, so the test works in a temporary one and
  // returns to this path at the end.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  std::string dir = zt::TempDir("note-load");
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  vok_script_clear();
  int cur = ZelGetCurrentCircuit();
  // Adds one program icon at x. The dialogs open inside icon_unit, so their answers are queued
  // first. The assertions return from the lambda only, not from the test.
  auto plain = [](int x) {
    VokIconDef_* def = searchFolderForDef("prog_unit", 0);
    ASSERT_NE(def, nullptr);
    vok_script_answer("Create_Unit*", "0=\"method main(out float s \\\"s\\\") { s = s + 1; }\" Ok");
    // The second answer is queued only if the definition's format differs from this one. An answer
    // nobody asks for would stay in the queue and spoil the check for an empty queue further down.
    if (def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", "Ok");
    ASSERT_NE(icon_unit(x, 100, "prog_unit", nullptr, nullptr, nullptr, guRootIcon), nullptr);
    RepositionLastIcon(guRootIcon);
  };
  plain(100);
  // Saving takes the root icon but the unchanged test takes a buffer number, so both must mean the
  // same circuit.
  ASSERT_EQ(gasCircuit[cur].root_icon, guRootIcon);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "m", "W", 0), 1);
  EXPECT_EQ(ZelCircuitBufferUnchanged(cur), 1);
  plain(300);
  EXPECT_EQ(ZelCircuitBufferUnchanged(cur), 0);

  // Changed: the question comes, and a no keeps the buffer.
  int loads = ZelLoadCount();
  vok_script_answer("Choice*", "Cancel");
  // 8 is the mode of "-R" and 2 the flag of "-F", as in LoadModes.
  ZelLoadFromNote("m.VOK", 2 | 8);
  // An empty queue proves that the question was really put and took the "Cancel".
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(ZelLoadCount(), loads);
  int icons = 0;
  for (unitptr s = guRootIcon->first; s; s = s->next) icons += isIconUnit(s);
  EXPECT_EQ(icons, 2);

  // Saved again: no question, the file is loaded over it.
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "m", "W", 0), 1);
  // No answer is queued this time, since no question is expected.
  ZelLoadFromNote("m.VOK", 2 | 8);
  EXPECT_EQ(ZelLoadCount(), loads + 1);
  EXPECT_EQ(ZelCircuitBufferUnchanged(ZelGetCurrentCircuit()), 1);
  vok_script_clear();
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  zt::ReleaseMessages();
  // Leave the directory before deleting it, or later tests would run in one that no longer exists.
  ASSERT_EQ(::chdir(cwd), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

namespace {

// A run starts with the naming notes of the containers in the circuit.
TEST(NamingNotes, RunNamesTheirIcons) {
  zt::SetUpEditor();
  zt::CaptureMessages();
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  unitptr first = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr second = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  AnnotationRecord* a = ZelAnnotationRecord(annotation_unit(first));
  AnnotationRecord* b = ZelAnnotationRecord(annotation_unit(second));
  ZelAppendNote(a, 10, 10, 0, "NAME: box1", "");
  ZelAppendNote(b, 10, 10, 0, "NAME: box1", "");  // taken: refused
  ZelAppendNote(b, 20, 20, 0, "NAME: box2", "");  // not reached
  ZelCmdRun(1);
  // An accepted name is stored twice, in the wrapped unit and in the icon's record.
  EXPECT_STREQ(ZelWrappedUnit(first)->name, "box1");
  EXPECT_STREQ(ZelIconRecord(first)->user_name, "box1");
  EXPECT_EQ(a->attr[0] & ZEL_NOTE_NOPOINTER, 0u);
  EXPECT_EQ(b->attr[0] & ZEL_NOTE_NOPOINTER, ZEL_NOTE_NOPOINTER);
  EXPECT_STRNE(ZelWrappedUnit(second)->name, "box2");
  // Step starts a run as well.
  realloc_annotation_var(0, b);
  ZelAppendNote(b, 20, 20, 0, "NAME: box2", "");
  ZelCmdStep(nullptr);
  EXPECT_STREQ(ZelWrappedUnit(second)->name, "box2");
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  zt::ReleaseMessages();
}

}  // namespace

namespace {

// Selected notes move with the selected icons, and deselecting the icons
// deselects them.
TEST(NotesWithIcons, MoveAndDeselect) {
  zt::SetUpEditor();
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  cw->shown = guRootIcon;
  const int w = cw->w, h = cw->h;
  // Moved notes are held 5 inside the window's width and height. With no size both would be pinned
  // to the lower bound and the shift could not be seen.
  if (cw->w <= 0 || cw->h <= 0) {
    cw->w = 600;
    cw->h = 400;
  }
  unitptr icon =
      icon_unit(100, 100, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
  RepositionLastIcon(guRootIcon);
  unitptr notes = annotation_unit(guRootIcon);
  AnnotationRecord* rec = ZelAnnotationRecord(notes);
  ZelAppendNote(rec, 50, 50, ZEL_NOTE_SELECTED, "moves", "");
  ZelAppendNote(rec, 60, 60, 0, "stays", "");
  float x0, y0;
  ZelIconPos(icon, &x0, &y0);
  ZelRepositionIcons(static_cast<int>(x0) + 40, static_cast<int>(y0) + 20, cw, icon);
  float x1, y1;
  ZelIconPos(icon, &x1, &y1);
  // The notes are compared with the distance the icon really went, not with the 40 and 20 asked
  // for, so an adjustment of the icon's position does not matter here.
  int dx = static_cast<int>(x1) - static_cast<int>(x0), dy = static_cast<int>(y1) - static_cast<int>(y0);
  // With no movement the checks below would pass without showing anything.
  ASSERT_NE(dx, 0);
  EXPECT_EQ(rec->x[0], 50 + dx);
  EXPECT_EQ(rec->y[0], 50 + dy);
  EXPECT_EQ(rec->x[1], 60);
  // Clicking an icon alone deselects the notes.
  setIconSelected(icon, 0, guRootIcon);
  EXPECT_EQ(rec->attr[0] & ZEL_NOTE_SELECTED, 0u);
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  // The window table is global, so the size goes back to what it was.
  cw->w = w;
  cw->h = h;
}

}  // namespace
