// Matching of the Find command: the text search by mode and direction, and
// the title pattern in which '_' and '|' stand for each other.
#include <gtest/gtest.h>

#include <string>

#include "shell/find.h"

namespace {

TEST(Find, TextSearchByModeAndDirection) {
  const char* text = "abcABCabc";
  const struct {
    int from;  // search position in text
    bool backward;
    const char* pattern;
    int mode;
    int at;  // match offset, -1 for none
    int length;
  } cases[] = {
      {0, false, "bc", 0, 1, 2},
      {0, false, "ABC", 0, 3, 3},
      {0, false, "abcd", 0, -1, 0},   // would run past the end
      {1, false, "abc", 0, 6, 3},     // exact skips "ABC"
      {1, false, "ABC", 1, 3, 3},     // ignoring case finds it
      {4, false, "abc", 1, 6, 3},
      {0, false, "a?c", 2, 0, 3},
      {1, false, "[A-Z]?C", 2, 3, 3},
      {0, false, "b*B", 2, 1, 4},     // the matched length, not the pattern's
      {0, false, "[^abc]", 2, 3, 1},
      {0, false, "x*", 2, -1, 0},
      {8, true, "abc", 0, 6, 3},
      {5, true, "abc", 0, 0, 3},      // from inside "ABC" down to the start
      {5, true, "abc", 1, 3, 3},
      {0, true, "abc", 0, 0, 3},      // backward from the start: only there
      {0, true, "bc", 0, -1, 0},
      {8, true, "?B", 2, 3, 2},
      {0, false, "", 0, -1, 0},       // an empty pattern finds nothing
  };
  for (const auto& c : cases) {
    int length = -7;
    const char* found = zel_strstr(text + c.from, c.backward ? text : nullptr, c.pattern, c.mode, &length);
    const std::string what = std::string(c.pattern) + " mode " + std::to_string(c.mode) + " from " +
                             std::to_string(c.from) + (c.backward ? " backward" : "");
    EXPECT_EQ(found ? static_cast<int>(found - text) : -1, c.at) << what;
    EXPECT_EQ(length, c.length) << what;
  }
}

TEST(Find, TitlePatternTakesUnderscoreAndLineBreakAlike) {
  const struct {
    const char* pattern;
    const char* title;
    bool match;
  } cases[] = {
      {"a_b", "a_b", true},  {"a_b", "a|b", true},  {"a|b", "a_b", true},  {"a_b", "axb", false},
      {"[_]", "_", true},    {"[_]", "|", false},   {"[^_]b", "|b", true}, {"[^_]b", "_b", false},
      {"x*_y", "x1|y", true},
  };
  for (const auto& c : cases) {
    const std::string p = zel_label_pattern(c.pattern);
    EXPECT_EQ(vok_strmatch1(c.title, p.c_str()) > 0, c.match) << c.pattern << " on " << c.title << " as " << p;
  }
  EXPECT_EQ(zel_label_pattern("a_b[_]|"), "a[_|]b[_][_|]");
}

}  // namespace
