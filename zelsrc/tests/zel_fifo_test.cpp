// The input FIFO's reader: how the bytes that arrive are cut into messages,
// whatever the pieces they come in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/fifo.h"

namespace {

// The newline belongs to the end line: a marker without it does not close a message.
const std::string kEnd = ZEL_FIFO_END_MARKER "\n";

struct Got {
  int kind;
  std::string text;
};

// Feeds the text in pieces of the given size, taking messages after each
// piece, then the rest once the writer stopped.
std::vector<Got> Cut(const std::string& text, size_t piece) {
  // Messages are taken after every piece, so a reader that gave one out too early would be caught.
  // The final true tells it that the writer has stopped, and an unfinished message is then given
  // out as it stands.
  ZelFifoReader r;
  std::vector<Got> out;
  ZelFifoReader::Message m;
  for (size_t p = 0; p < text.size(); p += piece) {
    r.Feed(text.data() + p, std::min(piece, text.size() - p));
    while (r.Next(&m, false)) out.push_back({m.kind, m.text});
  }
  while (r.Next(&m, true)) out.push_back({m.kind, m.text});
  // Nothing may be left over at the end, not even comments or blank lines that formed no message.
  EXPECT_TRUE(r.Empty());
  return out;
}

TEST(FifoReader, MessagesWhateverThePieces) {
  const std::string circuit = "#<HTML><BODY><PRE>\n{header}\nBEGIN x\n" + kEnd;
  struct Case {
    const char* what;
    std::string text;
    std::vector<Got> expect;
  } cases[] = {
      {"commands, line by line", "@HIDE\n@UNHIDE\n", {{4, "@HIDE\n"}, {4, "@UNHIDE\n"}}},
      {"a last command without its newline", "@HIDE", {{4, "@HIDE\n"}}},
      {"a circuit up to its end line", circuit, {{1, circuit}}},
      {"two messages back to back", circuit + "/join\n{header}\n" + kEnd, {{1, circuit}, {2, "/join\n{header}\n" + kEnd}}},
      {"what follows the end line waits for the next", circuit + "@HIDE\n", {{1, circuit}, {4, "@HIDE\n"}}},
      {"no end line: what came when the writer stopped", "=DATA x\n1 2\n", {{3, "=DATA x\n1 2\n"}}},
      {"the marker inside a line ends nothing", "{header}\nx " ZEL_FIFO_END_MARKER "\n", {{1, "{header}\nx " ZEL_FIFO_END_MARKER "\n"}}},
      {"the end line needs its newline", "{h}\n" ZEL_FIFO_END_MARKER, {{1, "{h}\n" ZEL_FIFO_END_MARKER}}},
      {"comments and blanks alone are no message", "# note\n\n  \n", {}},
      {"other text", "hello\n" + kEnd, {{0, "hello\n" + kEnd}}},
  };
  // Small pieces split the markers and newlines at many places. The last size exceeds the text, so
  // everything arrives at once.
  for (const Case& c : cases)
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, c.text.size() + 1}) {
      std::vector<Got> got = Cut(c.text, piece);
      // A wrong count ends the test here, before the loop below could index past the shorter list.
      ASSERT_EQ(got.size(), c.expect.size()) << c.what << " in pieces of " << piece;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].kind, c.expect[k].kind) << c.what << " " << k;
        EXPECT_EQ(got[k].text, c.expect[k].text) << c.what << " " << k;
      }
    }
}

TEST(FifoReader, AStartedMessageWaitsForItsRest) {
  ZelFifoReader r;
  ZelFifoReader::Message m;
  r.Feed("{header}\nBEGIN a\n", 17);
  EXPECT_FALSE(r.Next(&m, false));
  // The end line arrives in two parts of 17 and 10 bytes, so the reader has to look for it across
  // pieces.
  r.Feed("##_____END_OF_VOK", 17);
  EXPECT_FALSE(r.Next(&m, false));
  r.Feed("FILE_____\n", 10);
  ASSERT_TRUE(r.Next(&m, false));
  EXPECT_EQ(m.text, "{header}\nBEGIN a\n" + kEnd);
}

TEST(FifoReader, KindsOfStreams) {
  struct Case {
    const char* text;
    int kind;
  } cases[] = {{"<HTML>", 1}, {"{header}", 1}, {"/x", 2}, {"=DATA", 3}, {"!x", 3}, {"-x", 3},
               {"@HIDE", 4}, {"BEGIN", 0}, {"#a\n #b\n\t{", 1}, {"#only", -1}, {"", -1}};
  // Leading blanks and comment lines are skipped before the kind is decided, so "#a\n #b\n\t{" is
  // judged by its brace and gives 1. Text with nothing else in it gives -1, which is different
  // from 0 for unrecognised text.
  for (const Case& c : cases) EXPECT_EQ(ZelFifoMessageKind(c.text, std::strlen(c.text)), c.kind) << c.text;
}

}  // namespace
