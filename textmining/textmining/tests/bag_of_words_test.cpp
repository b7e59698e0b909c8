/*
 * Checks how text is turned into a bag of words, how the words are hashed and how a bag is saved.
 * The word cases go through bagOf(), which runs getBagOfWords on a copy of the text and returns an
 * ordered map that can be compared and printed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "ParseText.h"

namespace {

// The parser takes a writable buffer, so it gets a copy and the case table stays unchanged.
std::map<std::string, int> bagOf(const std::string& text) {
  std::string buf = text;
  bag b;
  b["stale"] = 3;  // a bag passed in with entries comes back refilled
  getBagOfWords(&buf[0], b);
  return std::map<std::string, int>(b.begin(), b.end());
}

}  // namespace

// Numbers fall into classes: 1941 to 2009 are years whatever their sign, also in hexadecimal
// (0x7D0 is 2000); otherwise 99 is small and 100 large. A point splits, so "3.14" counts as two
// small numbers, while digits inside a word are dropped and "mp3" becomes "mp".
TEST(BagOfWords, NormalisesWordsAndClassifiesNumbers) {
  const struct { const char* text; std::map<std::string, int> bag; } cases[] = {
      {"", {}},
      {" \t\n\r\v\f", {}},
      {"Hello, (World)!", {{"hello", 1}, {"world", 1}}},
      {"((a))", {{"a", 1}}},
      {"$1,000 $5", {{"#-large", 1}, {"#-small", 1}}},
      {"1941 2009 -1950 0x7D0", {{"#-year", 4}}},
      {"1940 2010 100", {{"#-large", 3}}},
      {"99 0 -99 7th", {{"#-small", 4}}},
      {"99999999999999999999999 -99999999999999999999999", {{"#-large", 2}}},
      {"e-mail - --", {{"e-mail", 1}, {"-", 1}, {"--", 1}}},
      {"mp3 h1", {{"mp", 1}, {"h", 1}}},
      {"!!! &amp;", {{"amp", 1}}},
      {"a.b/c:d=e<f>g", {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 1}}},
      {"Word word WORD", {{"word", 3}}},
      {"3.14", {{"#-small", 2}}},
      {"caf\xe9 na\xefve", {{"caf", 1}, {"nave", 1}}},
      {"((x", {{"x", 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(bagOf(c.text), c.bag) << "text: " << c.text;
}

TEST(BagOfWords, HashIsTheMultiplicativeStringHash) {
  HashString h;
  EXPECT_EQ(h(""), 0u);
  EXPECT_EQ(h("a"), 97u);
  // Each step multiplies by 5 and adds the next byte: 5 * 97 + 98 = 583.
  EXPECT_EQ(h("ab"), static_cast<size_t>(5 * 97 + 98));
  // Signed bytes, and the low 32 bits widened with their sign.
  EXPECT_EQ(h("\xff"), static_cast<size_t>(-1));
  std::string longWord(40, 'z');
  uint64_t v = 0;
  // Forty letters overflow even 64 bits, but wrapping leaves the low 32 bits right, and only those
  // enter the expected value.
  for (char c : longWord) v = 5 * v + static_cast<uint64_t>(c);
  EXPECT_EQ(h(longWord), static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)))));
}

TEST(BagOfWords, SaveWritesCountTabWordLines) {
  bag b;
  b["alpha"] = 2;
  b["#-year"] = 1;
  std::string path = ::testing::TempDir() + "bag.txt";
  save(path.c_str(), b);
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  // The lines are searched for anywhere in the file, so their order does not matter.
  EXPECT_NE(text.find("2\talpha\n"), std::string::npos);
  EXPECT_NE(text.find("1\t#-year\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

  testing::internal::CaptureStderr();
  save("/nonexistent-dir/bag.txt", b);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open file\n");
}
