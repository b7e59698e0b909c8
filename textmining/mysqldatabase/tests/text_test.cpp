// Identifier quoting, the table name after "FROM " and the token texts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "SqlText.h"

using namespace mysqldb;

// Each backquote inside the name is doubled before the enclosing pair is added, so an inner one
// cannot end the quoted name early.
TEST(SqlText, QuotesIdentifiersWithDoubledBackquotes) {
  EXPECT_EQ(quoteIdentifier("plain"), "`plain`");
  EXPECT_EQ(quoteIdentifier("a b"), "`a b`");
  EXPECT_EQ(quoteIdentifier("x`; DROP TABLE t; --"), "`x``; DROP TABLE t; --`");
  // Two inner backquotes become four, and the enclosing pair makes six.
  EXPECT_EQ(quoteIdentifier("``"), "``````");
  EXPECT_EQ(quoteIdentifier(""), "``");
  // Each part is quoted by itself, so the joining dot stays outside the quotes.
  EXPECT_EQ(quoteQualified({"db", "t`x"}), "`db`.`t``x`");
}

TEST(SqlText, TableAfterTheFirstFrom) {
  // An empty parts list means that no table name was found. A dot outside backquotes splits the
  // name, one inside them does not.
  const struct { const char* query; std::vector<std::string> parts; } cases[] = {
      {"SELECT id, bag FROM docs WHERE id > 3", {"docs"}},
      {"SELECT id, bag FROM docs,other", {"docs"}},
      {"SELECT * FROM docs", {"docs"}},
      {"SELECT * FROM google.docs d", {"google", "docs"}},
      {"SELECT * FROM `my ``odd`` table` WHERE 1", {"my `odd` table"}},
      {"SELECT * FROM `db`.`a.b`", {"db", "a.b"}},
      {"SELECT * FROM\tdocs", {}},  // only "FROM " with a blank counts
      {"SELECT * FROM  docs;", {"docs"}},
      {"SELECT * FROM docs\nWHERE 1", {"docs"}},
      {"SELECT a FROM x FROM y", {"x"}},
      {"select * from docs", {}},
      {"SELECT * FROM ", {}},
      {"SELECT * FROM ,docs", {}},
      {"SELECT * FROM `unclosed", {}},
      {"SELECT * FROM db.", {}},
  };
  // All rows share this line, so the query is streamed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(tableAfterFrom(c.query), c.parts) << c.query;
}

TEST(SqlText, WordTokens) {
  std::vector<WordToken> t;
  // White space separates the pieces and "junk" is dropped for want of a colon, so seven pieces
  // give six tokens.
  parseWordTokens("10:3 20:1.5  junk 7: :4 -2:-6\t99:2e1\n", t);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].id, 10);
  EXPECT_EQ(t[0].count, 3);
  EXPECT_DOUBLE_EQ(t[0].value, 3.0);
  EXPECT_EQ(t[1].id, 20);
  EXPECT_EQ(t[1].count, 1);  // read as an integer: the leading digits
  EXPECT_DOUBLE_EQ(t[1].value, 1.5);
  EXPECT_EQ(t[2].id, 7);
  EXPECT_EQ(t[2].count, 0);
  EXPECT_EQ(t[3].id, 0);  // no id before the colon
  EXPECT_EQ(t[3].count, 4);
  EXPECT_EQ(t[4].id, -2);
  EXPECT_EQ(t[4].count, -6);
  // The integer reading of 2e1 stops at the e and gives 2, while the floating-point reading gives
  // 20.
  EXPECT_EQ(t[5].count, 2);
  EXPECT_DOUBLE_EQ(t[5].value, 20.0);
  t.clear();
  // Both long numbers lie outside the int range and are expected to stop at its nearest limit, not
  // to wrap.
  parseWordTokens("5:99999999999999999999 -99999999999999999999:1", t);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].count, INT_MAX);
  EXPECT_EQ(t[1].id, INT_MIN);
  t.clear();
  parseWordTokens("", t);
  parseWordTokens("   no colons here ", t);
  EXPECT_TRUE(t.empty());
}

TEST(SqlText, NumbersAsAtoiAndAtofReadThem) {
  EXPECT_EQ(toInt(" +12abc"), 12);
  EXPECT_EQ(toInt("-7"), -7);
  EXPECT_EQ(toInt("x"), 0);
  EXPECT_EQ(toInt(""), 0);
  EXPECT_EQ(toInt("1e3"), 1);
  EXPECT_DOUBLE_EQ(toDouble(" 2.5x"), 2.5);
  EXPECT_DOUBLE_EQ(toDouble("-1e-3"), -0.001);
  EXPECT_DOUBLE_EQ(toDouble("abc"), 0.0);
  EXPECT_TRUE(std::isinf(toDouble("1e999")));
}
