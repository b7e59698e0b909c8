// Notes: the annotation record, the ANNOTATIONS block, quoted text lines,
// carrying notes between icons and the manual block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/selection.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

using zt::Said;

// The fields stand in the order of ZelAppendNote's arguments after the record, so a test can list
// its notes in braces.
struct Note {
  int x, y;
  uint32_t attr;
  const char* title;
  const char* comment;
};

// Each test starts with one empty container, host, below the root icon and adds further containers
// as it needs them. Tests may leave their icons behind, since TearDown empties the root.
class Notes : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    zt::CaptureMessages();
    host = Container();
  }
  // Stops the capture begun in SetUp, then removes the root's last unit until none is left. This
  // also takes the containers made by Container and Loaded, so no notes reach the next test.
  void TearDown() override {
    zt::ReleaseMessages();
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  // An icon needs a unit to wrap, so an empty void unit is first made inside the root's wrapped
  // unit and then given to the new icon under the root.
  static unitptr Container() {
    return icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
  }
  // Reuses the icon's annotation unit if it has one, so a second call on the same icon appends to
  // the same record and the earlier notes keep their indexes. CommentsOfGeneratedCode and
  // ManualBlock count on this.
  static AnnotationRecord* With(unitptr icon, const std::vector<Note>& notes) {
    unitptr u = ZelAnnotationUnitOf(icon);
    if (!u) u = annotation_unit(icon);
    AnnotationRecord* r = ZelAnnotationRecord(u);
    for (const Note& n : notes) ZelAppendNote(r, n.x, n.y, n.attr, n.title, n.comment);
    return r;
  }
  static std::string Saved(unitptr icon) {
    return zt::Written([&](FILE* f) { save_annotation_unit(f, ZelAnnotationUnitOf(icon)); });
  }
  // Reads text into a fresh container; the result of the reader in *result.
  static unitptr Loaded(const std::string& text, int* result = nullptr, std::string* rest = nullptr) {
    unitptr icon = Container();
    // Mode "r" means that the stream never writes to the text, which is why the const_cast is
    // acceptable here.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    int r = load_annotation_unit(f, icon);
    if (result) *result = r;
    // Whatever the reader left in the stream is collected, so a test can check exactly where it
    // stopped.
    if (rest) {
      rest->clear();
      int c;
      while ((c = std::fgetc(f)) != EOF) rest->push_back(static_cast<char>(c));
    }
    std::fclose(f);
    return icon;
  }
  static AnnotationRecord* RecOf(unitptr icon) { return ZelAnnotationRecord(ZelAnnotationUnitOf(icon)); }

  unitptr host = nullptr;
};

// Pins the written form: an empty line, the count, then per note its numbers with a colon, the
// quoted title, an empty line and the quoted comment lines. The last comment line is ended
// although the text "first\nsecond" has no final line end.
TEST_F(Notes, BlockOfOneNote) {
  With(host, {{120, 340, 86, "Title", "first\nsecond"}});
  EXPECT_EQ(Saved(host),
            "\nANNOTATIONS: 1\n"
            "120 340 86 :\n"
            "\"Title\"\n"
            "\n"
            "\"first\"\n"
            "\"second\"\n");
}

// The notes cover empty texts, negative coordinates, quotes, backslashes, inner empty lines and
// leading blanks. The second save can equal the first even though reading adds a line end to some
// comments, because "x" and "x\n" are written as the same quoted line.
TEST_F(Notes, RoundTripIsByteIdentical) {
  With(host, {
                 {120, 340, 86, "Title", "first\nsecond"},
                 {0, 0, 0, "", ""},
                 {5, 6, 0x200 | 0x80 | 0x800, "", "comment only\n"},
                 {-7, 9, 0x400 | 0x200, "@COMMAND\n@LOAD -N demo\nRUN 10", ""},
                 {30, 40, 0x43, "say \"hi\" \\ back\\slash", "a \"quoted\" \\ line\n\nafter empty\n"},
                 {1, 2, 0x100, "three\nline\ntitle", "\n"},
                 {3, 4, 0x2, "   leading blanks", "  and here\n  too"},
             });
  std::string first = Saved(host);
  // Starts at 1 so that the 0 expected below can come only from the reader.
  int result = 1;
  std::string rest;
  unitptr copy = Loaded(first + "ENDOF container }\n", &result, &rest);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rest, "ENDOF container }\n");  // the reader stops at the next item
  EXPECT_EQ(Saved(copy), first);
  AnnotationRecord* r = RecOf(copy);
  ASSERT_EQ(r->n, 7);
  EXPECT_STREQ(r->title[0], "Title");
  EXPECT_STREQ(r->comment[0], "first\nsecond\n");  // the comment gains a final line end
  EXPECT_STREQ(r->title[1], "");
  EXPECT_STREQ(r->comment[1], "");
  EXPECT_STREQ(r->title[2], "");
  EXPECT_STREQ(r->comment[2], "comment only\n");
  // 0x200, 0x80 and 0x800 together: the selection bit 0x80 and the highlight bit 0x800 are saved
  // and read back like the others.
  EXPECT_EQ(r->attr[2], 0xa80u);
  EXPECT_STREQ(r->title[3], "@COMMAND\n@LOAD -N demo\nRUN 10");
  EXPECT_EQ(r->x[3], -7);
  EXPECT_STREQ(r->title[4], "say \"hi\" \\ back\\slash");
  EXPECT_STREQ(r->comment[4], "a \"quoted\" \\ line\n\nafter empty\n");
  EXPECT_STREQ(r->title[5], "three\nline\ntitle");
  // A comment of one bare line end is written as one empty quoted line and so stays distinct from
  // an empty comment, which writes no line at all.
  EXPECT_STREQ(r->comment[5], "\n");
  EXPECT_STREQ(r->title[6], "   leading blanks");
  EXPECT_TRUE(zt::Messages().empty());
}

// Writes each text, compares the bytes, then reads them back. The reader ends every line, so a
// text that is not empty comes back with a final line end whether or not it had one.
TEST_F(Notes, QuotedTextLines) {
  // The indent applies from the second line on: with 13, "a\nb" gives "a" at the margin and "b"
  // after 13 blanks, so the caller can put a label before the first line.
  struct Case {
    const char* text;
    int indent;
    const char* written;
  } cases[] = {
      {"", 0, ""},
      {"one", 0, "\"one\"\n"},
      {"one\n", 0, "\"one\"\n"},
      {"a\n\nb", 0, "\"a\"\n\"\"\n\"b\"\n"},
      {"a\nb", 13, "\"a\"\n             \"b\"\n"},
      {"q\"b\\", 0, "\"q\\\"b\\\\\"\n"},
  };
  for (const Case& c : cases) {
    char* buf = nullptr;
    size_t len = 0;
    // The buffer and its length are valid only once the stream has been closed, and the buffer is
    // then the caller's to free.
    FILE* f = open_memstream(&buf, &len);
    aux_write_text_lines(f, c.indent, c.text);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, len), c.written) << c.text;
    std::string back(buf, len);
    std::free(buf);
    // The size includes the terminating NUL, so even the empty text gives a stream of one byte
    // instead of a zero length.
    f = fmemopen(back.data(), back.size() + 1, "r");
    char* t = aux_read_text_lines(f, nullptr);
    std::string expect = c.text;
    if (!expect.empty() && expect.back() != '\n') expect += '\n';
    EXPECT_EQ(t, expect) << c.text;
    std::free(t);
    std::fclose(f);
  }
  // The first line handed over by the caller, the rest from the stream.
  std::string more = "  \"second \\\"q\\\" \\\\\"\n   \nNEXT";
  FILE* f = fmemopen(more.data(), more.size(), "r");
  // The reader returns a malloc'ed string. It joins the given line with the quoted line from the
  // stream, then skips the blank line and stops before NEXT.
  char* t = aux_read_text_lines(f, "   \"first \\\"\"\n");
  EXPECT_STREQ(t, "first \"\nsecond \"q\" \\\n");
  std::free(t);
  EXPECT_EQ(std::fgetc(f), 'N');  // white space after the text is skipped
  std::fclose(f);
  // Not beginning with a quote: empty, nothing read.
  f = fmemopen(more.data(), more.size(), "r");
  t = aux_read_text_lines(f, "LABEL");
  EXPECT_STREQ(t, "");
  std::free(t);
  // The first blank of the stream is still there: a given line without a quote makes the reader
  // return before it touches the stream.
  EXPECT_EQ(std::fgetc(f), ' ');
  std::fclose(f);
  // An unclosed quote keeps the rest of its line.
  std::string open = "\"no end\n";
  f = fmemopen(open.data(), open.size(), "r");
  t = aux_read_text_lines(f, nullptr);
  EXPECT_STREQ(t, "no end\n");
  std::free(t);
  std::fclose(f);
}

// The title's 1000 characters include one quote, so with its escape and the two outer quotes the
// written line has 1003 characters. A reader that cut long lines into pieces would return extra
// line ends or lose the escape in the middle.
TEST_F(Notes, LongLinesReadBackWhole) {
  std::string title(1000, 'T'), comment(700, 'c');
  title[500] = '"';
  With(host, {{1, 2, 0, title.c_str(), comment.c_str()}});
  std::string first = Saved(host);
  unitptr copy = Loaded(first);
  AnnotationRecord* r = RecOf(copy);
  ASSERT_EQ(r->n, 1);
  EXPECT_EQ(r->title[0], title);
  EXPECT_EQ(r->comment[0], comment + "\n");
  EXPECT_EQ(Saved(copy), first);
}

TEST_F(Notes, ReaderVariants) {
  // Count 0: no annotation unit; the line is consumed.
  std::string rest;
  int result = 1;
  unitptr a = Loaded("ANNOTATIONS: 0\nENDOF x }\n", &result, &rest);
  EXPECT_EQ(result, 0);
  // A count of 0 must not leave an empty annotation unit behind.
  EXPECT_EQ(ZelAnnotationUnitOf(a), nullptr);
  EXPECT_EQ(rest, "ENDOF x }\n");

  // Comments before and inside, lines without a colon passed over.
  unitptr b = Loaded("# a comment\nANNOTATIONS: 2\n# inside\n10 20 3 :\n\"t1\"\n\n\"c1\"\nstray line\n30 40 0 :\n\"t2\"\n");
  AnnotationRecord* r = RecOf(b);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->n, 2);
  EXPECT_EQ(r->x[0], 10);
  EXPECT_EQ(r->attr[0], 3u);
  EXPECT_STREQ(r->title[0], "t1");
  EXPECT_STREQ(r->comment[0], "c1\n");
  // The stray line has no colon, so it is neither added to the comment of t1 nor taken for a note.
  EXPECT_STREQ(r->title[1], "t2");
  EXPECT_STREQ(r->comment[1], "");
  EXPECT_TRUE(zt::Messages().empty());

  // A wrong keyword is reported and the block read on.
  unitptr c = Loaded("ANNOTATION: 1\n1 2 0 :\n\"x\"\n");
  EXPECT_TRUE(Said("unexpected token: \"ANNOTATION:\" (\"ANNOTATIONS:\" expected!)"));
  ASSERT_NE(RecOf(c), nullptr);
  EXPECT_EQ(RecOf(c)->n, 1);

  // The older form: numbers and comment-line count before the colons, the
  // title after them with one line per further colon.
  giNewFormat = 0;
  // In "5 6 64 2 ::" the numbers are x, y, attributes and two comment lines. The two colons make a
  // title of two lines, so one more line is read for the title and the next two for the comment.
  // "7 8 0 0 : lone" has one title line and no comment.
  unitptr d = Loaded("2\n5 6 64 2 :: first title line\nsecond title line\ncomment 1\ncomment 2\n7 8 0 0 : lone\n");
  // giNewFormat is global and chooses the form the reader expects, so it is set back before the
  // ANNOTATIONS blocks below are read.
  giNewFormat = 1;
  r = RecOf(d);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->n, 2);
  EXPECT_STREQ(r->title[0], "first title line\nsecond title line");
  EXPECT_STREQ(r->comment[0], "comment 1\ncomment 2\n");
  EXPECT_EQ(r->attr[0], 64u);
  EXPECT_STREQ(r->title[1], "lone");
  EXPECT_STREQ(r->comment[1], "");
  EXPECT_EQ(r->x[1], 7);

  // The attribute word keeps all its bits.
  unitptr e = Loaded("ANNOTATIONS: 2\n1 2 -1 :\n\"t\"\n1 2 4294967295 :\n\"u\"\n");
  ASSERT_EQ(RecOf(e)->n, 2);
  EXPECT_EQ(RecOf(e)->attr[0], 0xffffffffu);
  EXPECT_EQ(RecOf(e)->attr[1], 0xffffffffu);
  // Whichever spelling of the full attribute word is written, reading it and writing it again must
  // give the same text.
  EXPECT_EQ(Saved(Loaded(Saved(e))), Saved(e));

  // Loading into an icon that has notes adds to its one annotation unit.
  std::string more = "ANNOTATIONS: 1\n9 9 0 :\n\"added\"\n";
  FILE* f = fmemopen(more.data(), more.size(), "r");
  EXPECT_EQ(load_annotation_unit(f, d), 0);
  std::fclose(f);
  // This counts annotation units, not notes: the three notes share one unit.
  EXPECT_EQ(ZelGetNumAnnotationsInQueue(d), 1);
  EXPECT_EQ(RecOf(d)->n, 3);
}

// Notes read before a fault are kept while the result is -1. A count of 3 with one note present
// therefore gives one note, a message and -1.
TEST_F(Notes, MalformedAndTruncatedBlocks) {
  // With notes at 0 the count was accepted and the unit made, but no note followed. With -1 the
  // reader gave up at the keyword or the count, before making a unit. A null message means that
  // the block is accepted with result 0.
  struct Case {
    const char* text;
    int notes;  // -1: no annotation unit
    const char* message;
  } cases[] = {
      {"ANNOTATIONS: 3\n1 2 0 :\n\"only one\"\n", 1, "scanf_annotation: unexpected end of file!"},
      {"ANNOTATIONS: 2147483647\n1 2 0 :\n\"huge count\"\n", 1, "2147483646 of 2147483647 notes missing"},
      {"ANNOTATIONS: 99999999999999999999\n", 0, "unexpected end of file!"},
      {"ANNOTATIONS: -4\n1 2 0 :\n", -1, "unreadable count of notes"},
      {"ANNOTATIONS: lots\n", -1, "unreadable count of notes"},
      {"ANNOTATIONS:", -1, "unreadable count of notes"},
      {"", -1, "unexpected token"},
      {"ANNOTATIONS: 1\nno colon anywhere\n", 0, "unexpected end of file!"},
      {"ANNOTATIONS: 1\nx y z :\n\"t\"\n", 1, "unreadable numbers"},
      {"ANNOTATIONS: 1\n99999999999 -99999999999 7 :\n\"far\"\n", 1, nullptr},
      {"ANNOTATIONS: 1\n1 2 0 :\n\"unclosed title\n\n\"c", 1, nullptr},
  };
  for (const Case& c : cases) {
    // Without this, Said could find the message of an earlier case.
    zt::ClearMessages();
    int result = 0;
    unitptr icon = Loaded(c.text, &result);
    AnnotationRecord* r = RecOf(icon);
    if (c.notes < 0) {
      EXPECT_EQ(r, nullptr) << c.text;
    } else {
      ASSERT_NE(r, nullptr) << c.text;
      EXPECT_EQ(r->n, c.notes) << c.text;
      // Even a note cut off in the middle must have both strings, since other code reads them
      // without a test for null.
      for (int i = 0; i < r->n; ++i) {
        EXPECT_NE(r->title[i], nullptr);
        EXPECT_NE(r->comment[i], nullptr);
      }
    }
    if (c.message) {
      EXPECT_TRUE(Said(c.message)) << c.text;
      EXPECT_EQ(result, -1) << c.text;
    } else {
      EXPECT_EQ(result, 0) << c.text;
    }
    RemoveUnit(icon);
  }
  // Far coordinates are held at the ends of the notes' range.
  unitptr icon = Loaded("ANNOTATIONS: 1\n99999999999 -99999999999 7 :\n\"far\"\n");
  EXPECT_EQ(RecOf(icon)->x[0], kZelNoteCoordLimit);
  EXPECT_EQ(RecOf(icon)->y[0], -kZelNoteCoordLimit);
}

// Blocks found by fuzzing: far coordinates once overflowed the bounding box,
// the frame and the pointer arrow. Each is read, measured and drawn.
TEST_F(Notes, FarNotesAreMeasuredAndDrawnInRange) {
  // The corpus is found through this environment variable; the test fails if it is not set.
  const char* dir = std::getenv("ZEL_SOURCE_DIR");
  ASSERT_NE(dir, nullptr);
  const std::string corpus = std::string(dir) + "/fuzz/corpus/zel_notes/";
  for (const char* name : {"notes_bbox_overflow.bin", "notes_overflow_note_output_133.bin",
                           "notes_overflow_annotation_draw_107.bin", "notes_overflow_draw_24.bin"}) {
    std::string bytes;
    {
      FILE* f = std::fopen((corpus + name).c_str(), "rb");
      ASSERT_NE(f, nullptr) << name;
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
      std::fclose(f);
    }
    ASSERT_FALSE(bytes.empty());
    // The lowest bit of the first byte chooses the older or the newer form, and the rest is the
    // block itself. The flag is set back right after the read, before an assertion can leave the
    // test.
    giNewFormat = bytes[0] & 1;
    unitptr icon = Loaded(bytes.substr(1));
    giNewFormat = 1;
    AnnotationRecord* r = RecOf(icon);
    ASSERT_NE(r, nullptr) << name;
    ASSERT_GT(r->n, 0) << name;
    for (int i = 0; i < r->n; ++i) {
      EXPECT_LE(std::abs(r->x[i]), kZelNoteCoordLimit) << name;
      EXPECT_LE(std::abs(r->y[i]), kZelNoteCoordLimit) << name;
      int x0, y0, x1, y1;
      // A corner that overflowed would wrap round to the other sign, which would show as a box
      // with its corners in the wrong order.
      ZelAnnotationBoundingBox(i, r, nullptr, &x0, &y0, &x1, &y1);
      EXPECT_LE(x0, x1) << name;
      EXPECT_LE(y0, y1) << name;
    }
    exec_unit(r->unit);
    RemoveUnit(icon);
  }
  // Coordinates from a unit's input cells are held the same way.
  EXPECT_EQ(ZelNoteCoordinate(1e30), kZelNoteCoordLimit);
  EXPECT_EQ(ZelNoteCoordinate(-1e30), -kZelNoteCoordLimit);
  // NaN compares false with both limits, so clamping alone would not catch it; it becomes 0.
  EXPECT_EQ(ZelNoteCoordinate(std::nan("")), 0);
  // The fraction is cut off towards zero: -12.7 gives -12, not -13.
  EXPECT_EQ(ZelNoteCoordinate(-12.7), -12);
}

TEST_F(Notes, RecordOperations) {
  AnnotationRecord* r = With(host, {{1, 1, 0, "n0", ""}, {2, 2, 0, "n1", ""}, {3, 3, 0, "n2", "c2"}});
  // The valid indexes are 0 to 2, so 3 is just past the end. The result says whether a note was
  // removed.
  EXPECT_EQ(remove_annotation(3, r), 0);
  EXPECT_EQ(remove_annotation(-1, r), 0);
  // The gap is filled with the last note, so indexes held from before a removal may name another
  // note or none.
  EXPECT_EQ(remove_annotation(1, r), 1);
  ASSERT_EQ(r->n, 2);
  EXPECT_STREQ(r->title[1], "n2");  // the last note moved into the slot
  EXPECT_STREQ(r->comment[1], "c2");
  EXPECT_EQ(r->x[1], 3);
  EXPECT_EQ(remove_annotation(1, r), 1);
  EXPECT_EQ(remove_annotation(0, r), 1);
  // The last removal frees the arrays and clears their pointers, but the unit stays and takes a
  // new note below.
  EXPECT_EQ(r->n, 0);
  EXPECT_EQ(r->x, nullptr);
  EXPECT_EQ(r->title, nullptr);

  // -399 appends a note from the input fields.
  unitptr u = r->unit;
  *vok_inp_cell(u, 0, 0) = 12.7f;
  *vok_inp_cell(u, 0, 1) = -3.9f;
  VokInpStrCpy(u, 1, 0, "new title");
  VokInpStrCpy(u, 2, 0, "new comment");
  EXPECT_EQ(*vok_inp_cell(u, 3, 0), 1.0f);
  EXPECT_EQ(ctrl_unit(VOK_CTRL_ANNOTATE, u), 0);
  ASSERT_EQ(r->n, 1);
  // Input cells are floats and are cut towards zero: 12.7 gives 12 and -3.9 gives -3.
  EXPECT_EQ(r->x[0], 12);
  EXPECT_EQ(r->y[0], -3);
  EXPECT_STREQ(r->title[0], "new title");
  EXPECT_STREQ(r->comment[0], "new comment");
  EXPECT_EQ(r->attr[0], 0u);
  EXPECT_TRUE(ZelIsAnnotationUnit(u));
  EXPECT_FALSE(ZelIsAnnotationUnit(host));
  EXPECT_STREQ(u->label, "annotation_unit");
}

// Alignment fills bits 0 and 1, placement bits 2 and 3, length bits 4 and 5; bullet is 0x40 and
// C-comment 0x100. So 2, 1, 1 with bullet gives 2 + 4 + 0x10 + 0x40 = 0x56. Length 3 stands for no
// pointer and sets 0x200 instead of the length bits.
TEST_F(Notes, Attributes) {
  // The third case shows that 0x880, selection and highlight, survives while the rest is rebuilt.
  // A title that begins with @COMMAND after any number of ">" gets 0x600, even with no blank
  // behind the keyword; "@COMMAN" loses an old 0x400. Values of 7 end as 3 in their two bits.
  struct Case {
    int align, place, length, bullet, ccomment;
    const char* title;
    uint32_t before, after;
  } cases[] = {
      {2, 1, 1, 1, 0, "t", 0, 0x56},
      {0, 0, 3, 0, 1, "t", 0, 0x300},
      {1, 2, 2, 0, 0, "t", 0x880 | 0x77f, 0x880 | 0x29},
      {0, 0, 0, 0, 0, ">>@COMMAND x", 0, 0x600},
      {0, 0, 0, 0, 0, "@COMMANDx", 0x400, 0x600},
      {0, 0, 0, 0, 0, "@COMMAN", 0x400, 0},
      {7, 7, 0, 0, 0, "t", 0, 0xf},
  };
  AnnotationRecord* r = With(host, {{0, 0, 0, "", ""}});
  for (const Case& c : cases) {
    // The record owns its titles as malloc'ed strings, so the old one is freed and a heap copy put
    // in. The title must be in place before the call, which looks for the keyword in it.
    std::free(r->title[0]);
    r->title[0] = VokStrDup(c.title);
    r->attr[0] = c.before;
    setAnnotationAttributes(c.align, c.place, c.length, c.bullet, c.ccomment, 0, r);
    EXPECT_EQ(r->attr[0], c.after) << c.title << " " << c.align << c.place << c.length;
  }
}

// Bit 0x80 marks a note as selected, and ZelMoveAnnotations carries just those notes and returns
// their number. The source and the destination must differ: the same icon twice gives 0.
TEST_F(Notes, CarryingNotes) {
  AnnotationRecord* r = With(host, {{1, 1, 0x80, "s0", "c0"},
                                    {2, 2, 0, "n1", ""},
                                    {3, 3, 0x80 | 0x40, "s2", ""},
                                    {4, 4, 0, "n3", ""}});
  unitptr other = Container();
  EXPECT_EQ(ZelMoveAnnotations(host, host), 0);
  EXPECT_EQ(ZelMoveAnnotations(host, other), 2);
  ASSERT_EQ(r->n, 2);
  // The notes left behind keep their order. Filling gaps with the last note, as remove_annotation
  // does, would have put n3 first.
  EXPECT_STREQ(r->title[0], "n1");
  EXPECT_STREQ(r->title[1], "n3");
  AnnotationRecord* o = RecOf(other);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->n, 2);
  EXPECT_STREQ(o->title[0], "s0");
  EXPECT_STREQ(o->comment[0], "c0");
  // The moved note is still selected and keeps its bullet bit: 0x80 + 0x40.
  EXPECT_EQ(o->attr[1], 0xc0u);
  EXPECT_EQ(ZelMoveAnnotations(host, other), 0);  // nothing selected

  // Copies go beside their sources, selected; the sources are deselected.
  EXPECT_EQ(ZelCopySelectedAnnotations(other, other), 2);
  ASSERT_EQ(o->n, 4);
  EXPECT_EQ(o->x[2], 1 + 25);
  EXPECT_EQ(o->y[2], 1 - 25);
  EXPECT_EQ(o->attr[0], 0u);
  EXPECT_EQ(o->attr[2], 0x80u);
  EXPECT_STREQ(o->title[3], "s2");

  // Moving all notes: refused when the destination has notes.
  EXPECT_EQ(ZelMoveAllAnnotations(host, other), 0);
  EXPECT_TRUE(Said("destination must not yet have any annotations (refused request)"));
  unitptr third = Container();
  unitptr u = ZelAnnotationUnitOf(host);
  // The result is 1 although two notes go, because the unit itself changes its host. Pointers to
  // the unit and its record therefore stay valid.
  EXPECT_EQ(ZelMoveAllAnnotations(host, third), 1);
  EXPECT_EQ(ZelAnnotationUnitOf(host), nullptr);
  EXPECT_EQ(ZelAnnotationUnitOf(third), u);
  EXPECT_EQ(u->host, third);

  // A copy of a whole unit; deleting the selected notes of the last ones
  // removes the emptied unit.
  unitptr c = ZelCopyOfAnnotationUnit(ZelAnnotationUnitOf(other), third);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ZelAnnotationRecord(c)->n, 4);
  EXPECT_STREQ(ZelAnnotationRecord(c)->title[2], "s0");
  remove_unit(c);
  // Without a destination the selected notes are deleted. These are the two copies made above,
  // since their sources were deselected.
  EXPECT_EQ(ZelMoveAnnotations(other, nullptr), 2);
  EXPECT_EQ(o->n, 2);
  o->attr[0] = o->attr[1] = 0x80;
  // This removes the unit together with its record, so o must not be used after this call.
  EXPECT_EQ(ZelMoveAnnotations(other, nullptr), 2);
  EXPECT_EQ(ZelAnnotationUnitOf(other), nullptr);
}

TEST_F(Notes, ManualBlock) {
  std::string out;
  // Keeps the text in out and passes on the function's own result, which is 0 when no note has a
  // MANPAGE title.
  auto prepend = [&](unitptr icon) {
    int r = 0;
    out = zt::Written([&](FILE* f) { r = PrependManpage(f, icon); });
    return r;
  };
  EXPECT_EQ(prepend(host), 0);
  With(host, {{0, 0, 0, "plain", "x"}, {0, 0, 0x200, ">MANPAGE demo_ident", "first line\nsecond line\n"},
              {0, 0, 0, "MANPAGE later", "not this"}});
  // The first matching note is used and the later one ignored. A leading ">" is allowed and is
  // written out with the title.
  EXPECT_EQ(prepend(host), 1);
  // The "# " line before the end mark comes from the comment's final line end. The second block
  // has none, because its comment does not end with one.
  EXPECT_EQ(out, "#@>MANPAGE demo_ident\n# first line\n# second line\n# \n#@END\n");
  unitptr two = Container();
  With(two, {{0, 0, 0, "MANPAGE: x\nmore", "a\nrest"}});
  EXPECT_EQ(prepend(two), 1);
  EXPECT_EQ(out, "#@MANPAGE: x\n# more\n# a\n# rest\n#@END\n");
}

}  // namespace

namespace {

TEST_F(Notes, AnnotationUnitStaysLastInTheQueue) {
  With(host, {{0, 0, 0, "n", ""}});
  unitptr notes = ZelAnnotationUnitOf(host);
  EXPECT_EQ(host->last, notes);
  RepositionLastIcon(host);  // the annotation unit last: nothing moves
  EXPECT_EQ(host->last, notes);
  unitptr wrapped_host = ZelWrappedUnit(host);
  // A new icon joins the queue behind the notes, so RepositionLastIcon has to follow each
  // icon_unit to bring the annotation unit back to the end.
  unitptr a = icon_unit(50, 10, nullptr, nullptr, nullptr, void_unit(0, 0, wrapped_host), host);
  RepositionLastIcon(host);
  unitptr b = icon_unit(20, 10, nullptr, nullptr, nullptr, void_unit(0, 0, wrapped_host), host);
  RepositionLastIcon(host);
  // Both icons have y 10, and b with x 20 comes before a with x 50 although it was made later. The
  // queue of wrapped units is put in the same order.
  EXPECT_EQ(host->first, b);
  EXPECT_EQ(host->first->next, a);
  EXPECT_EQ(host->last, notes);
  EXPECT_EQ(wrapped_host->first, ZelWrappedUnit(b));
  EXPECT_EQ(ZelGetNumAnnotationsInQueue(host), 1);
}

}  // namespace

namespace {

using zt::Written;

TEST_F(Notes, CommentsOfGeneratedCode) {
  unitptr unit = nullptr;
  // The lambda holds unit by reference, so it may be defined before the unit exists. A null icon
  // asks for the notes that lie on no icon.
  auto loose = [&](FILE* f) { ZelPrintAnnotations(f, "    ", unit, nullptr); };
  With(host, {{500, 500, 0, "plain", "not a C-Comment"}});
  unit = ZelAnnotationUnitOf(host);
  EXPECT_EQ(Written(loose), "");
  // An icon at (100, 100): a note at (120, 150) lies on it.
  unitptr on = icon_unit(100, 100, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(host)), host);
  RepositionLastIcon(host);
  With(host, {{10, 10, 0x100, "first", "line one\nline two\n\n"},
              {120, 150, 0x100, "on the icon", "icon comment"},
              {20, 20, 0x100, "MANPAGE x", "manual"},
              {30, 30, 0x100, "second", "ends */ here  "}});
  EXPECT_EQ(Written(loose),
            "    /*\n"
            "     * line one\n"
            "     * line two     * ends @/ here\n"
            "     */\n");
  // The replacement and the trimming are done on a copy; the note keeps its text. Index 4 counts
  // the plain note added first.
  EXPECT_STREQ(ZelAnnotationRecord(unit)->comment[4], "ends */ here  ");
  EXPECT_EQ(Written([&](FILE* f) { ZelPrintAnnotations(f, "", unit, on); }), "/*\n * icon comment\n */\n");

  // With 0 the title is printed as a one-line comment, with 1 the note's comment as a block. A
  // comment of white space alone gives no block, as the blank icon below shows.
  EXPECT_EQ(Written([&](FILE* f) { ZelPrintManText(f, 0, host); }), "\n\n/* MANPAGE x */");
  EXPECT_EQ(Written([&](FILE* f) { ZelPrintManText(f, 1, host); }), "/*\nmanual\n\n*/\n");
  unitptr blank = Container();
  With(blank, {{0, 0, 0, ">MANPAGE */", "   \n"}});
  EXPECT_EQ(Written([&](FILE* f) { ZelPrintManText(f, 1, blank); }), "");
  EXPECT_EQ(Written([&](FILE* f) { ZelPrintManText(f, 0, blank); }), "\n\n/* >MANPAGE @/ */");
}

TEST_F(Notes, ImageMapAreas) {
  // The areas depend on text widths, so the font must be set first: "Hi" is 2 * 6 = 12 wide, from
  // 122 to 134.
  vok_font(3);  // 6x13
  With(host, {{100, 200, 0x40, "Hi", ""}, {300, 100, 0x201, "tile", ""}, {50, 60, 0x66, "l", ""}});
  // Image maps count y from the top, so 540, the height of the picture, is used to turn the values
  // round: a frame from 193 to 206 becomes 540 - 206 = 334 to 540 - 193 = 347.
  EXPECT_EQ(Written([&](FILE* f) { ZelAddAreaTagsForAnnotation(f, 540, "notes.html", ZelAnnotationUnitOf(host)); }),
            // frame 122,193-134,206 widened by 16 + 12 to the left
            "<AREA COORDS=\"94,334, 134,347\" HREF=\"notes.html#annotation-0\" TARGET=\"LOWER\">\n"
            // centred, no pointer: the frame 288,93-312,106
            "<AREA COORDS=\"288,434, 312,447\" HREF=\"notes.html#annotation-1\" TARGET=\"LOWER\">\n"
            // left of the anchor, below, long: x1 + 14, y1 + 68 (frame 44,-15-50,-2)
            "<AREA COORDS=\"44,474, 64,555\" HREF=\"notes.html#annotation-2\" TARGET=\"LOWER\">\n");
}

}  // namespace

namespace {

// Replaces variables in the record itself, unlike drawing, which leaves the title as typed. Here
// the name gain, marked by "@", gives way to the value "G" from the container's dialog.
TEST_F(Notes, VariablesInTitles) {
  const std::string end = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
  unitptr c = zt::MakeContainerIcon(guRootIcon, (" a %40t " + end).c_str(), {"gain"});
  unitptr dialog = ZelIconRecord(c)->user_dialog;
  VokOutStrCpy(dialog, 1, 0, "G");
  vok_set_widgets(dialog, -1);
  AnnotationRecord* r = With(c, {{0, 0, 0, "gain is @gain", "@gain stays"}, {0, 0, 0, "no $ here", ""}});
  // Without a prefix nothing can be recognised as a variable, so the title stays as it is.
  ReplaceVarsByValuesForAnnotation(nullptr, r->unit);
  EXPECT_STREQ(r->title[0], "gain is @gain");
  ReplaceVarsByValuesForAnnotation("@", r->unit);
  EXPECT_STREQ(r->title[0], "gain is G");
  // Just titles are replaced; a variable in a comment remains as written.
  EXPECT_STREQ(r->comment[0], "@gain stays");
  EXPECT_STREQ(r->title[1], "no $ here");
}

}  // namespace
