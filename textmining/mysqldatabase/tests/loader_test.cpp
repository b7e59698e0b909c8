// The dataset loaders against the private MariaDB server, over tables made here.
#include <gtest/gtest.h>
#include <mysql.h>

#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CSparseVector.h"
#include "TestDatabase.h"

namespace {

// Reads every position through getElement(), so zeros of a sparse vector appear too and both
// vector kinds compare with a plain list. Comparison is exact, which works because the test values
// are all exact in binary.
std::vector<float> elements(const CVector<float>& v) {
  std::vector<float> out;
  for (int i = 0; i < v.dimension(); ++i) out.push_back(v.getElement(i));
  return out;
}

// Each test gets a fresh fixture, with its own connection and newly made tables.
class Loaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tables stay behind after a test, and the plain CREATE TABLE statements below fail on an
    // existing one, so a table added here must also go into the DROP list.
    db.exec({
        "DROP TABLE IF EXISTS `mdb ``odd`` data`, mdb_bags, mdb_topics, mdb_topics_info, abc, abc_info,"
        " mdb_dict, mdb_tbags, movieBags, mdb_movie_dict",
        // Column names with a blank and a backquote; id is column 1.
        "CREATE TABLE `mdb ``odd`` data` (id INT, `a b` FLOAT, `c``d` DOUBLE, e INT)",
        "INSERT INTO `mdb ``odd`` data` VALUES (7, 1.5, -2.25, 3), (8, 0, 1e3, -4)",
        "CREATE TABLE mdb_bags (id INT, bag BLOB)",
        "INSERT INTO mdb_bags VALUES (1, x'01FF007F80'), (2, ''), (3, NULL)",
        "CREATE TABLE mdb_topics (id INT, topic INT)",
        "INSERT INTO mdb_topics VALUES (1, 1), (1, 3), (2, 2), (2, 7), (2, 0), (3, 3), (3, 3)",
        "CREATE TABLE mdb_topics_info (topic INT, name TEXT)",
        "INSERT INTO mdb_topics_info VALUES (1, 'sport'), (2, 'art'), (3, 'war')",
        "CREATE TABLE abc (id INT, topic INT)",
        "INSERT INTO abc VALUES (1, 2)",
        "CREATE TABLE abc_info (topic INT, name TEXT)",
        "INSERT INTO abc_info VALUES (1, 'x'), (2, 'y')",
        // Dictionary rows: id, mean, unused, weight.
        "CREATE TABLE mdb_dict (id INT, mean FLOAT, other INT, weight FLOAT)",
        "INSERT INTO mdb_dict VALUES (10, 1, 0, 0.5), (20, 2, 0, 2), (30, 0.5, 0, 4)",
        "CREATE TABLE mdb_tbags (id INT, bag TEXT)",
        "INSERT INTO mdb_tbags VALUES (1, '10:3 20:1 99:5 junk'), (2, '99:4 98:1'), (3, '30:2.5'), (4, '')",
        "CREATE TABLE movieBags (id INT, bag TEXT)",
        "INSERT INTO movieBags VALUES (5, '10:4 20:2'), (6, '10:1')",
    });
  }
  TestDatabase db;
};

}  // namespace

// Columns are counted from 1 and both ends of a range are included: inputs are columns 2 to 3, the
// output is column 4. Row (7, 1.5, -2.25, 3) gives id 7, input {1.5, -2.25} and output {3}.
TEST_F(Loaders, LoadDataSelectsColumnsByNumber) {
  auto mdb = db.open();
  CDataset<float> ds;
  // The name is passed bare, with single backquotes; the printed statement shows the loader
  // quoting and doubling them.
  char table[] = "mdb `odd` data";
  Captured c = capture([&] { EXPECT_TRUE(mdb->loadData(ds, table, 2, 3, 4, 4)); });
  EXPECT_NE(c.out.find("id 1\na b 2\nc`d 3\ne 4\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("SELECT `id`, `a b`, `c``d`, `e` FROM `mdb ``odd`` data`\n"), std::string::npos) << c.out;
  EXPECT_NE(c.err.find("CMysqlDatabase::       2 items stored\n"), std::string::npos) << c.err;
  ASSERT_EQ(ds.items(), 2);
  EXPECT_EQ(ds[0].id(), 7);
  EXPECT_EQ(elements(ds[0].inputVector()), (std::vector<float>{1.5f, -2.25f}));
  EXPECT_EQ(elements(ds[0].outputVector()), (std::vector<float>{3}));
  EXPECT_EQ(elements(ds[1].inputVector()), (std::vector<float>{0, 1000}));
  EXPECT_EQ(elements(ds[1].outputVector()), (std::vector<float>{-4}));

  // Loaders append; a range starting at 0 gives no elements.
  capture([&] {
    // The first call adds items 2 and 3 with outputs only, the second items 4 and 5 with inputs
    // only, which makes six with the two already loaded.
    EXPECT_TRUE(mdb->loadData(ds, table, 0, 0, 4, 4));
    EXPECT_TRUE(mdb->loadData(ds, table, 2, 3, 0, 0));
  });
  ASSERT_EQ(ds.items(), 6);
  EXPECT_EQ(ds[2].inputDimension(), 0);
  EXPECT_EQ(elements(ds[3].outputVector()), (std::vector<float>{-4}));
  EXPECT_EQ(elements(ds[4].inputVector()), (std::vector<float>{1.5f, -2.25f}));
  EXPECT_EQ(ds[5].outputDimension(), 0);

  // A missing table is reported by a false result and a printed line, and the items loaded earlier
  // stay.
  c = capture([&] { EXPECT_FALSE(mdb->loadData(ds, "no such table", 1, 2, 0, 0)); });
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR \""), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("doesn't exist"), std::string::npos) << c.out;
  EXPECT_EQ(ds.items(), 6);
}

// Each byte of a bag is one signed element, so x'01FF007F80' gives 1, -1, 0, 127, -128. The zero
// byte in the middle must not end the bag.
TEST_F(Loaders, ByteBagsWithTopics) {
  auto mdb = db.open();
  CDataset<float> ds;
  Captured c = capture([&] {
    EXPECT_TRUE(mdb->fetchBagOfWords(ds, "SELECT id, bag FROM mdb_bags ORDER BY id", "mdb_topics"));
  });
  EXPECT_NE(c.out.find("CMysqlDatabase::fetchBagOfWords(SELECT id, bag FROM mdb_bags ORDER BY id, mdb_topics)\n"
                       "CMysqlDatabase:: retrieving mdb_topics list\nWe have 3 topics\n"),
            std::string::npos)
      << c.out;
  // Topic numbers outside 1 .. 3 are skipped with a warning.
  EXPECT_NE(c.out.find("topic 7 of item 2"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("topic 0 of item 2"), std::string::npos) << c.out;
  EXPECT_NE(c.err.find("CMysqlDatabase::       3 items stored\n"), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("CMysqlDatabase::       3 topics stored\n"), std::string::npos) << c.err;
  ASSERT_EQ(ds.items(), 3);
  const CVector<float>& bag = ds[0].inputVector();
  EXPECT_TRUE(dynamic_cast<const CSparseVector<float>*>(&bag));
  EXPECT_EQ(elements(bag), (std::vector<float>{1, -1, 0, 127, -128}));
  // Five dimensions but four stored values, as the zero byte is not counted.
  EXPECT_EQ(bag.getNumNonZero(), 4);
  // An empty bag and a NULL bag both stay as items without elements, unlike in the token form,
  // which skips rows that give nothing.
  EXPECT_EQ(ds[1].inputDimension(), 0);
  EXPECT_EQ(ds[2].inputDimension(), 0);
  EXPECT_TRUE(dynamic_cast<const CSparseVector<float>*>(&ds[0].outputVector()));
  // The three rows of mdb_topics_info set the output size, and topic n sets element n - 1: topics
  // 1 and 3 give {1, 0, 1}.
  EXPECT_EQ(elements(ds[0].outputVector()), (std::vector<float>{1, 0, 1}));
  EXPECT_EQ(elements(ds[1].outputVector()), (std::vector<float>{0, 1, 0}));
  // Item 3 lists topic 3 twice, yet the element is 1 and not 2.
  EXPECT_EQ(elements(ds[2].outputVector()), (std::vector<float>{0, 0, 1}));

  // Without a topic table the outputs are empty; a three-letter topic table is used.
  CDataset<float> plain, three;
  capture([&] {
    EXPECT_TRUE(mdb->fetchBagOfWords(plain, "SELECT id, bag FROM mdb_bags", nullptr));
    EXPECT_TRUE(mdb->fetchBagOfWords(three, "SELECT id, bag FROM mdb_bags WHERE id = 1", "abc"));
  });
  EXPECT_EQ(plain.items(), 3);
  EXPECT_EQ(plain[0].outputDimension(), 0);
  ASSERT_EQ(three.items(), 1);
  // abc_info has two rows and item 1 has topic 2, hence {0, 1}.
  EXPECT_EQ(elements(three[0].outputVector()), (std::vector<float>{0, 1}));
}

// Two kinds of failure are told apart: a bag query that fails throws, while a missing topic table
// only returns false.
TEST_F(Loaders, ByteBagFailures) {
  auto mdb = db.open();
  CDataset<float> ds;
  Captured c = capture([&] {
    // Caught inside the captured call, because an exception leaving it would skip the code that
    // ends the capture.
    try {
      mdb->fetchBagOfWords(ds, "SELECT id, bag FROM no_such_bags", nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const CDatabaseException& e) {
      EXPECT_NE(e.getMessage().find("no_such_bags"), std::string::npos) << e.getMessage();
      EXPECT_NE(e.getFile().find("MysqlDatabase"), std::string::npos);
      EXPECT_GT(e.getLine(), 0);
    }
    // A topic table without its _info table: the error line, nothing loaded.
    EXPECT_FALSE(mdb->fetchBagOfWords(ds, "SELECT id, bag FROM mdb_bags", "mdb_bags"));
  });
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR \"Table 'zeltest.mdb_bags_info' doesn't exist\"\n"), std::string::npos)
      << c.out;
  EXPECT_EQ(ds.items(), 0);
}

// The dictionary order fixes the dimensions: ids 10, 20 and 30 become elements 0, 1 and 2. In
// '10:3 20:1 99:5 junk' the id 99 is not in the dictionary and junk has no colon, so {3, 1, 0}
// remains.
TEST_F(Loaders, TokenBagsPlainWeightedAndMovie) {
  auto mdb = db.open();
  const char* dict = "SELECT id, mean, other, weight FROM mdb_dict ORDER BY id";
  const char* bags = "SELECT id, bag FROM mdb_tbags ORDER BY id";
  CDataset<float> plain, weighted, movie;
  Captured c = capture([&] { EXPECT_TRUE(mdb->fetchBagOfWords(plain, dict, bags, nullptr, 0)); });
  // The count of 4 documents is that of the table rows, before the two unusable ones are skipped.
  EXPECT_NE(c.out.find("We have 4 documents\n" + std::string(dict) + "\nWe have 3 dimensions\nWe have 0 topics\n" +
                       bags + "\n"),
            std::string::npos)
      << c.out;
  // Row 2 names only ids outside the dictionary and row 4 nothing: both skipped.
  ASSERT_EQ(plain.items(), 2);
  EXPECT_EQ(plain[0].id(), 1);
  EXPECT_TRUE(dynamic_cast<const CSparseVector<float>*>(&plain[0].inputVector()));
  EXPECT_EQ(elements(plain[0].inputVector()), (std::vector<float>{3, 1, 0}));
  EXPECT_EQ(elements(plain[1].inputVector()), (std::vector<float>{0, 0, 2}));  // 2.5 read as an integer
  EXPECT_EQ(plain[1].outputDimension(), 0);
  EXPECT_EQ(plain.getInfo(), std::string("zeltest:") + dict + ":" + bags);

  // With the last argument 1, values are multiplied by the weight in the fourth dictionary column:
  // 3 * 0.5 = 1.5 and 1 * 2 = 2. The fraction now counts, as 2.5 * 4 = 10.
  capture([&] { EXPECT_TRUE(mdb->fetchBagOfWords(weighted, dict, bags, "mdb_topics", 1)); });
  ASSERT_EQ(weighted.items(), 2);
  EXPECT_EQ(elements(weighted[0].inputVector()), (std::vector<float>{1.5f, 2, 0}));
  EXPECT_EQ(elements(weighted[1].inputVector()), (std::vector<float>{0, 0, 10}));
  EXPECT_EQ(elements(weighted[0].outputVector()), (std::vector<float>{1, 0, 1}));
  // The second item has id 3, since row 2 was skipped, so topics must be matched by id and not by
  // position.
  EXPECT_EQ(elements(weighted[1].outputVector()), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(weighted.getInfo(), std::string("zeltest:") + dict + ":" + bags + ":mdb_topics");

  // The second form ignores a topic table of three characters.
  CDataset<float> three;
  c = capture([&] { EXPECT_TRUE(mdb->fetchBagOfWords(three, dict, bags, "abc", 0)); });
  EXPECT_EQ(c.out.find("retrieving"), std::string::npos);
  EXPECT_EQ(three[0].outputDimension(), 0);
  EXPECT_EQ(three.getInfo(), std::string("zeltest:") + dict + ":" + bags);

  // Movie mode: the value minus the dimension's mean (the second column).
  const char* movies = "SELECT id, bag FROM movieBags ORDER BY id";
  // The last argument is 1 as in the weighted run, but here the means apply: 4 - 1 = 3 and 2 - 2 =
  // 0, where weights would have given 2 and 4. Id 30 is absent from the bag and stays 0 instead of
  // becoming -0.5.
  capture([&] { EXPECT_TRUE(mdb->fetchBagOfWords(movie, dict, movies, nullptr, 1)); });
  ASSERT_EQ(movie.items(), 1);  // movie 6 gives 1 - 1 = 0 everywhere
  EXPECT_EQ(movie[0].id(), 5);
  EXPECT_EQ(elements(movie[0].inputVector()), (std::vector<float>{3, 0, 0}));
}

TEST_F(Loaders, TokenBagFailuresAndQuotedTables) {
  auto mdb = db.open();
  CDataset<float> ds;
  Captured c = capture([&] {
    EXPECT_FALSE(mdb->fetchBagOfWords(ds, "SELECT nothing FROM nowhere", "SELECT id, bag FROM mdb_tbags", nullptr, 0));
    // The text ends right at FROM with no blank after it, so no table name can be taken from it
    // and the document count is 0. The query itself then fails as well.
    EXPECT_FALSE(mdb->fetchBagOfWords(ds, "SELECT id, mean, other, weight FROM mdb_dict", "SELECT broken FROM",
                                      nullptr, 0));
  });
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR \"Table 'zeltest.nowhere' doesn't exist\""), std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("We have 0 documents\n"), std::string::npos) << c.out;
  EXPECT_EQ(ds.items(), 0);

  // The table after "FROM " is counted under its quoted name.
  db.exec({"CREATE TABLE IF NOT EXISTS `mdb ``odd`` bags` (id INT, bag TEXT)", "DELETE FROM `mdb ``odd`` bags`",
           "INSERT INTO `mdb ``odd`` bags` VALUES (1, '10:1'), (2, '20:1')"});
  c = capture([&] {
    EXPECT_TRUE(mdb->fetchBagOfWords(ds, "SELECT id, mean, other, weight FROM mdb_dict",
                                     "SELECT id, bag FROM `mdb ``odd`` bags`", nullptr, 0));
    // A name with a database part is counted too, as two parts joined by a dot.
    EXPECT_TRUE(mdb->fetchBagOfWords(ds, "SELECT id, mean, other, weight FROM mdb_dict",
                                     "SELECT id, bag FROM zeltest.mdb_tbags", nullptr, 0));
  });
  EXPECT_NE(c.out.find("We have 2 documents\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("We have 4 documents\n"), std::string::npos) << c.out;
  // Both rows of the first table are usable but only two of the four in mdb_tbags, so 2 + 2 items
  // are stored.
  EXPECT_EQ(ds.items(), 4);
}

TEST_F(Loaders, ConnectionFailureAndRenewal) {
  try {
    db.open("definitely-wrong");
    ADD_FAILURE() << "no exception";
  } catch (const CMysqlDatabaseException& e) {
    std::string m = e.getMessage();
    // Searching backwards from position 0 matches only at the start, so this checks the beginning
    // of the message. The next check makes sure that the password does not appear in it.
    EXPECT_EQ(m.rfind("Connection failedAccess denied for user 'zeltest'", 0), 0u) << m;
    EXPECT_EQ(m.find("definitely-wrong"), std::string::npos);
  }

  // The server drops the connection; the next operation renews it.
  auto mdb = db.open();
  // The thread id is the server's number for this connection. KILL is sent over the fixture's own
  // connection, so only the one under test is dropped.
  unsigned long id = mysql_thread_id(mdb->handle());
  db.exec({"KILL " + std::to_string(id)});
  CDataset<float> ds;
  capture([&] { EXPECT_TRUE(mdb->loadData(ds, "mdb `odd` data", 2, 2, 0, 0)); });
  EXPECT_EQ(ds.items(), 2);
  // A different id proves that the load ran over a new connection.
  EXPECT_NE(mysql_thread_id(mdb->handle()), id);
}
