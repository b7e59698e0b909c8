// Word pyramids from `dict_hyper` and token bags, against the private MariaDB server.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CPyramidOfWords.h"
#include "CSparseVector.h"
#include "TestDatabase.h"

namespace {

std::vector<float> elements(const CVector<float>& v) {
  std::vector<float> out;
  for (int i = 0; i < v.dimension(); ++i) out.push_back(v.getElement(i));
  return out;
}

class Pyramids : public ::testing::Test {
 protected:
  void SetUp() override {
    db.exec({
        "DROP TABLE IF EXISTS dict_hyper, mdb_pdocs, mdb_ptopics, mdb_ptopics_info",
        "CREATE TABLE dict_hyper (id INT, word VARCHAR(40), numdocs INT, level FLOAT)",
        // Levels 0 .. 10 in two slices: [5, 10) is level 0, [0, 5) level 1.
        "INSERT INTO dict_hyper VALUES (1, 'alpha', 1, 7), (4, 'delta', 4, 5), (3, 'gamma', 1, 10),"
        " (2, 'beta', 2, 2), (5, 'eps', 0, 0), (2, 'beta2', 1, 3)",
        "CREATE TABLE mdb_pdocs (id INT, bag TEXT)",
        "INSERT INTO mdb_pdocs VALUES (11, '1:3'), (12, '3:5 77:1'), (13, '2:1 5:2 4:3'), (14, '4:1 1:1')",
        "CREATE TABLE mdb_ptopics (id INT, topic INT)",
        "INSERT INTO mdb_ptopics VALUES (11, 2), (13, 1), (13, 9)",
        "CREATE TABLE mdb_ptopics_info (topic INT, name TEXT)",
        "INSERT INTO mdb_ptopics_info VALUES (1, 'a'), (2, 'b')",
    });
  }
  // Runs the loader; the pyramid set is released with the fixture.
  CPyramidOfWords<float>* fetch(CDataset<float>& ds, int levels, const char* condition, const char* topics,
                                int weighted, Captured* out = nullptr, bool expect = true) {
    auto mdb = db.open();
    Captured c = capture([&] {
      EXPECT_EQ(mdb->fetchPyramidOfWords(ds, levels, 0, 10, condition, query, topics, weighted), expect);
    });
    if (out) *out = c;
    auto* p = static_cast<CPyramidOfWords<float>*>(ds.metaData());
    if (p) owned.emplace_back(p);
    return p;
  }
  TestDatabase db;
  const char* query = "SELECT id, bag FROM mdb_pdocs ORDER BY id";
  std::vector<std::unique_ptr<CPyramidOfWords<float>>> owned;
};

}  // namespace

TEST_F(Pyramids, LevelsAreSlicedFromTheTop) {
  CDataset<float> ds;
  Captured c;
  auto* p = fetch(ds, 2, nullptr, nullptr, 0, &c);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(c.out.find("CMysqlDatabase::fetchPyramidOfWords()\nWe have 4 documents\n"
                       "Level  0 ( 5.00 <= level < 10.00):     2 dimensional\n"),
            std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("Level  1 ( 0.00 <= level <  5.00):     2 dimensional\n"), std::string::npos) << c.out;
  // A repeated word id in a level keeps its first dimension; numdocs 0 gives weight 0.
  EXPECT_NE(c.out.find("word id 2 repeated in level 1"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("word id 5 has numdocs 0"), std::string::npos) << c.out;
  EXPECT_EQ(p->words(), (std::vector<std::vector<std::string>>{{"alpha", "delta"}, {"beta", "eps"}}));
  ASSERT_EQ(p->weights().size(), 2u);
  EXPECT_FLOAT_EQ(p->weights()[0][0], std::log(4.0f));
  EXPECT_FLOAT_EQ(p->weights()[0][1], 0.0f);  // in all 4 documents
  EXPECT_FLOAT_EQ(p->weights()[1][0], std::log(2.0f));
  EXPECT_FLOAT_EQ(p->weights()[1][1], 0.0f);
  EXPECT_NE(c.err.find("CMysqlDatabase::       4 pyramids stored\n"), std::string::npos) << c.err;

  ASSERT_EQ(p->size(), 4);
  EXPECT_EQ(ds.items(), 0);  // the items are not touched
  EXPECT_EQ(p->id(0), 11);
  // One word of count 3 scales to 1.0; a document whose words lie in no level keeps zeros.
  EXPECT_TRUE(dynamic_cast<const CSparseVector<float>*>(&p->level(0, 0)));
  EXPECT_EQ(elements(p->level(0, 0)), (std::vector<float>{1, 0}));
  EXPECT_EQ(elements(p->level(0, 1)), (std::vector<float>{0, 0}));
  EXPECT_EQ(elements(p->level(1, 0)), (std::vector<float>{0, 0}));  // gamma at 10 is in no level
  EXPECT_EQ(elements(p->level(1, 1)), (std::vector<float>{0, 0}));
  EXPECT_EQ(elements(p->level(2, 0)), (std::vector<float>{0, 1}));
  std::vector<float> l1 = elements(p->level(2, 1));
  ASSERT_EQ(l1.size(), 2u);
  EXPECT_FLOAT_EQ(l1[0], 1 / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(l1[1], 2 / std::sqrt(5.0f));
  EXPECT_FALSE(p->hasTopics(0));
  EXPECT_EQ(ds.getInfo(), std::string("zeltest::") + query + ":META:PYRAMIDS:4:2");
}

TEST_F(Pyramids, WeightedConditionedAndWithTopics) {
  CDataset<float> ds;
  // The condition is joined in parentheses, so its OR stays inside the level bounds.
  auto* p = fetch(ds, 2, "word = 'alpha' OR word = 'beta' OR word = 'delta'", "mdb_ptopics", 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->words(), (std::vector<std::vector<std::string>>{{"alpha", "delta"}, {"beta"}}));
  // Document 14: alpha weighted ln 4, delta (in every document) weight 0.
  EXPECT_EQ(elements(p->level(3, 0)), (std::vector<float>{1, 0}));
  EXPECT_EQ(elements(p->level(2, 0)), (std::vector<float>{0, 0}));
  ASSERT_TRUE(p->hasTopics(3));
  EXPECT_EQ(elements(p->topicVector(0)), (std::vector<float>{0, 1}));
  EXPECT_EQ(elements(p->topicVector(1)), (std::vector<float>{0, 0}));
  EXPECT_EQ(elements(p->topicVector(2)), (std::vector<float>{1, 0}));  // topic 9 skipped
  EXPECT_EQ(ds.getInfo(), std::string("zeltest:word = 'alpha' OR word = 'beta' OR word = 'delta':") + query +
                              ":META:PYRAMIDS:4:2:mdb_ptopics");
}

TEST_F(Pyramids, NoLevelsAndFailures) {
  CDataset<float> ds;
  auto* p = fetch(ds, 0, nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size(), 4);
  EXPECT_EQ(p->levels(), 0);
  EXPECT_EQ(ds.getInfo(), std::string("zeltest::") + query + ":META:PYRAMIDS:4:0");

  // A failed dictionary query attaches nothing (and releases what it built).
  CDataset<float> failed;
  Captured c;
  EXPECT_EQ(fetch(failed, 2, "no_such_column = 1", nullptr, 0, &c, false), nullptr);
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR \"Unknown column 'no_such_column'"), std::string::npos) << c.out;
  EXPECT_EQ(failed.getInfo(), "none");

  // A failed topic count leaves the pyramids attached and the info text unchanged.
  CDataset<float> noTopics;
  p = fetch(noTopics, 1, nullptr, "mdb_pdocs", 0, &c, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size(), 4);
  EXPECT_EQ(noTopics.getInfo(), "none");
}
