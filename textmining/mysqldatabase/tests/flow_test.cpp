// The flow of documents over a stored map: the item table of a saved map
// joined with the table `document` that the text-mining library writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CSOM.h"
#include "TestDatabase.h"
#include "mvGenerator.h"

namespace {

struct Step {
  std::vector<int> nodes;
  std::string date;
  unsigned long seconds;
  bool operator==(const Step& o) const { return nodes == o.nodes && date == o.date && seconds == o.seconds; }
};

std::ostream& operator<<(std::ostream& os, const Step& s) {
  os << "{";
  for (int n : s.nodes) os << n << " ";
  return os << s.date << " " << s.seconds << "}";
}

std::vector<Step> steps(const CSOM<float>& som) {
  std::vector<Step> out;
  for (const auto& f : som.flow) out.push_back({f.nodes, f.date, f.seconds});
  return out;
}

// The text-mining library's connection reads the server from the
// environment; the client library takes the port once, at its first use.
const bool environmentSet = [] {
  setenv("MYSQL_HOST", testEnv("ZEL_TEST_DB_HOST").c_str(), 1);
  setenv("MYSQL_USER", testEnv("ZEL_TEST_DB_USER").c_str(), 1);
  setenv("MYSQL_PWD", testEnv("ZEL_TEST_DB_PASSWORD").c_str(), 1);
  setenv("MYSQL_TCP_PORT", testEnv("ZEL_TEST_DB_PORT").c_str(), 1);
  return true;
}();

class SomFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    db.exec({"CREATE TABLE IF NOT EXISTS soms (name VARCHAR(200), rawdata VARCHAR(64), vectortable VARCHAR(64),"
             " somdata VARCHAR(255), traindata VARCHAR(255), type VARCHAR(16), metric INT, topology INT, size INT,"
             " nodes INT, dim INT, dictquery TEXT, topics TEXT, UNIQUE KEY (name))",
             "DELETE FROM soms WHERE name = 'mflow'", "DROP TABLE IF EXISTS mflow_som, mflow_train"});
    // Five documents through the text-mining library, then dates of our own.
    capture([] {
      mvGenerator gen;
      gen.resetDocumentTable();
      for (int i = 1; i <= 5; ++i) {
        std::string title = "title " + std::to_string(i), text = "text", url = "";
        EXPECT_EQ(gen.writeToDB(i, &title[0], &text[0], &url[0]), 1);
      }
    });
    db.exec({"UPDATE google.document SET date = '2000-01-03' WHERE id = 1",
             "UPDATE google.document SET date = '2000-01-02' WHERE id IN (3, 4)",
             "UPDATE google.document SET date = '2000-01-05' WHERE id = 5"});

    // A map of three ring entries (two domains): node 0 | 1 | 2 3. Each of
    // documents 1 to 4 falls on ring 1 and on ring 2; document 5 only on
    // ring 1, item 9 (no document) on ring 2.
    map.setHyperbolicTopology(1, 2, 0);
    map.topology->type = 4;
    map.trainingInfo = "google:dict:query:none";
    for (int i = 0; i < 4; ++i) {
      map.setUnit(i, CDenseVector<float>(2));
      map.nodeStats.appendItem(CDatasetItem<float>(CDenseVector<float>(6), CDenseVector<float>(0), -1));
    }
    map.nodeHits = {{}, {{0.1f, 1}, {0.1f, 2}, {0.1f, 3}, {0.1f, 4}, {0.1f, 5}}, {{0.2f, 2}, {0.2f, 4}},
                    {{0.3f, 1}, {0.3f, 3}, {0.3f, 9}}};
    auto mdb = db.open();
    Captured c = capture([&] { EXPECT_TRUE(mdb->saveSOM(map, "mflow", 0)); });
    ASSERT_FALSE(HasFailure()) << c.out;
  }
  TestDatabase db;
  CSOM<float> map;
};

}  // namespace

TEST_F(SomFlow, DocumentsInDateOrderOneRowPerDomain) {
  auto mdb = db.open();
  CSOM<float> som;
  Captured c = capture([&] {
    EXPECT_TRUE(mdb->loadSOM(som, "mflow", 0, 0));
    EXPECT_TRUE(mdb->loadFlow(som, "mflow", "mflow_train"));
  });
  ASSERT_TRUE(som.topology);
  EXPECT_EQ(som.topology->rings.size(), 3u);
  EXPECT_NE(c.out.find("CMysqlDatabase:: loading flow data for SOM [mflow] from [mflow_train]\n"), std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("domains: 2\nfirst ok\nSQL done.\n"), std::string::npos) << c.out;
  // 10 rows: a flow of 5; the join leaves out item 9 and document 5's lone
  // row ends an incomplete group.
  std::vector<Step> expected = {{{1, 2}, "2000-01-01", 0},
                                {{1, 3}, "2000-01-02", 86400},
                                {{1, 2}, "2000-01-02", 86400},
                                {{1, 3}, "2000-01-03", 2 * 86400},
                                {{}, "", 0}};
  EXPECT_EQ(steps(som), expected);

  // One domain on a Cartesian map: every row is a step of its own.
  CSOM<float> grid;
  grid.setCartesianTopology({2, 2});
  c = capture([&] { EXPECT_TRUE(mdb->loadFlow(grid, "mflow", "mflow_train")); });
  EXPECT_NE(c.out.find("domains: 1\n"), std::string::npos) << c.out;
  ASSERT_EQ(grid.flow.size(), 10u);
  EXPECT_EQ(steps(grid)[0], (Step{{1}, "2000-01-01", 0}));
  EXPECT_EQ(steps(grid)[8], (Step{{1}, "2000-01-05", 4 * 86400}));
  EXPECT_EQ(steps(grid)[9], (Step{{}, "", 0}));
}

TEST_F(SomFlow, RefusedMaps) {
  auto mdb = db.open();
  CSOM<float> none, ringless, unknown;
  ringless.setCartesianTopology({1, 1});
  ringless.topology->rings.clear();
  unknown.setCartesianTopology({1, 1});
  Captured c = capture([&] {
    EXPECT_FALSE(mdb->loadFlow(none, "mflow", "mflow_train"));
    EXPECT_FALSE(mdb->loadFlow(ringless, "mflow", "mflow_train"));
    EXPECT_FALSE(mdb->loadFlow(unknown, "mflow_absent", "mflow_train"));
    EXPECT_FALSE(mdb->loadFlow(unknown, "mflow", "mflow_no_table"));
  });
  EXPECT_NE(c.out.find("ERROR: SOM object [0x"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("] contains now topology information\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR [SOM mflow has no domains"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR [mflow_absent not in database]\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR [Table 'zeltest.mflow_no_table' doesn't exist]\n"), std::string::npos)
      << c.out;
  EXPECT_TRUE(ringless.flow.empty());
}
