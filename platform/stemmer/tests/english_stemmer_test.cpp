/*
 * Compares the stems of a table of words with the expected ones, using one stemmer for the whole
 * table, and checks that an empty word stays empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "EnglishStemmer.h"

TEST(EnglishStemmer, GivesPorter2Stems) {
  const struct { const char* word; const char* stem; } cases[] = {
      {"connections", "connect"}, {"connected", "connect"}, {"connecting", "connect"},
      {"generously", "generous"}, {"dying", "die"},         {"running", "run"},
      {"agreed", "agre"},         {"happily", "happili"},   {"news", "news"},
      {"skies", "sky"},           {"a", "a"},               {"e-mail", "e-mail"},
  };
  stemming::EnglishStemmer stem;
  for (const auto& c : cases) {
    // A fresh copy for each case, since the stemmer overwrites its argument.
    std::string w = c.word;
    stem(w);
    EXPECT_EQ(w, c.stem) << c.word;
  }
}

TEST(EnglishStemmer, LeavesEmptyWordEmpty) {
  stemming::EnglishStemmer stem;
  std::string w;
  stem(w);
  EXPECT_EQ(w, "");
}
