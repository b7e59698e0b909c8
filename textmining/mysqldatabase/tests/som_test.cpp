// Self-organising maps saved to and loaded from the private MariaDB server.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CScalarMetric.h"
#include "CSOM.h"
#include "SqlStatement.h"
#include "TestDatabase.h"

namespace {

// The catalogue holds one row per saved map. Its unique key on name makes a save fail when the
// name is already listed, which the `msom_stale` case relies on. IF NOT EXISTS leaves an existing
// table and its other rows in place, so SetUp clears just the names starting with msom.
const char* kCatalogue =
    "CREATE TABLE IF NOT EXISTS soms (name VARCHAR(200), rawdata VARCHAR(64), vectortable VARCHAR(64),"
    " somdata VARCHAR(255), traindata VARCHAR(255), type VARCHAR(16), metric INT, topology INT, size INT,"
    " nodes INT, dim INT, dictquery TEXT, topics TEXT, UNIQUE KEY (name))";

std::vector<float> elements(const CVector<float>& v) {
  std::vector<float> out;
  for (int i = 0; i < v.dimension(); ++i) out.push_back(v.getElement(i));
  return out;
}

// Compares bit patterns, not values: with == a NaN would differ from itself and -0.0 would equal
// 0.0, so a round trip that lost the sign of zero would pass unnoticed.
bool sameBytes(const CVector<float>& a, const CVector<float>& b) {
  std::vector<float> x = elements(a), y = elements(b);
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// Node 1 starts with the three values that a text or rounding round trip would spoil; with dim 3
// its whole prototype consists of them. The other values follow a formula: node 0 gives -3.3,
// about -3.18, about -3.05, and node 2 starts near 243.6.
float prototypeElement(int node, int k) {
  if (node == 1 && k == 0) return std::numeric_limits<float>::quiet_NaN();
  if (node == 1 && k == 1) return -0.0f;
  if (node == 1 && k == 2) return 1e-40f;  // subnormal
  return static_cast<float>(node * 1000 + k) * 0.1234567f - 3.3f;
}

// Nodes of the map's topology with prototypes of dim elements, labels,
// statistics (node 0 without hits, assigned topic 2.9, variances all
// negative), topic values and two training hits each.
void fill(CSOM<float>& som, int dim, int topics) {
  // The loop runs over nodeCount, so callers set the topology before they call this.
  for (int i = 0; i < som.nodeCount; ++i) {
    CDenseVector<float> p(dim);
    for (int k = 0; k < dim; ++k) p.setElement(k, prototypeElement(i, k));
    som.setUnit(i, p);
    som.setLabel(i, "node " + std::to_string(i) + " 'q`");
    // Element 0 is the hit count, so node 0 later forces a division by zero. Element 1 is the
    // assigned topic, whose fraction the table drops (2.9 becomes 2). Element 2 needs more than
    // six decimals to survive, and element 4 is the variance.
    CDenseVector<float> stats(std::vector<float>{static_cast<float>(i), 2.9f, 1.2345678f / static_cast<float>(i + 1),
                                                  0.1f * static_cast<float>(i), -1.5f - static_cast<float>(i), 7.25f});
    CDenseVector<float> values(topics);
    for (int k = 0; k < topics; ++k) values.setElement(k, static_cast<float>((k + 1) * i) + 0.3f);
    som.nodeStats.appendItem(CDatasetItem<float>(stats, values, -1));
    // The item number tells its node: items 100+i and 200+i belong to node i, so item 205 must
    // come back at node 5. A map of 6 nodes gives 12 item rows.
    som.nodeHits.push_back({{0.5f * static_cast<float>(i) + 0.1f, 100 + i}, {1.0f / 3.0f, 200 + i}});
  }
}

// Each save and load opens its own connection, so a map that loads back must have come from the
// tables and not from state kept in the database object. The raw connection of the fixture checks
// the tables independently.
class SomStore : public ::testing::Test {
 protected:
  void SetUp() override {
    db.exec({kCatalogue, "DELETE FROM soms WHERE name LIKE 'msom%'"});
    // Table names are read from the schema because the tests create names with backticks, quotes
    // and spaces; doubling the backticks keeps the DROP valid. This must come before the CREATE
    // below, since `msom_topics_info` matches the same pattern and a leftover would make that
    // CREATE fail.
    for (const auto& t : db.column("SELECT CONCAT('`', REPLACE(table_name, '`', '``'), '`') FROM"
                                   " information_schema.tables WHERE table_schema = 'zeltest' AND"
                                   " table_name LIKE 'msom%'"))
      db.exec({"DROP TABLE " + t});
    // Topic 2 is inserted before topic 1, so the expected names "one", "two" show that the loader
    // orders by topic number and not by insertion.
    db.exec({"CREATE TABLE msom_topics_info (topic INT, name TEXT)",
             "INSERT INTO msom_topics_info VALUES (2, 'two'), (1, 'one')"});
  }
  bool save(CSOM<float>& som, const char* name, int mapOnly, Captured* out = nullptr) {
    auto mdb = db.open();
    bool ok = false;
    // The output is handed back on failure too, so that a failing ASSERT can print what the save
    // reported.
    Captured c = capture([&] { ok = mdb->saveSOM(som, name, mapOnly); });
    if (out) *out = c;
    return ok;
  }
  bool load(CSOM<float>& som, const char* name, int fields, Captured* out = nullptr) {
    auto mdb = db.open();
    bool ok = false;
    Captured c = capture([&] { ok = mdb->loadSOM(som, name, 5, fields); });
    if (out) *out = c;
    return ok;
  }
  // Every row of a query, its columns joined by '|'.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    // A failing query is recorded as a test failure and gives an empty list, so the caller carries
    // on with its remaining checks.
    if (mysql_real_query(db.raw(), sql.data(), sql.size()) != 0) {
      ADD_FAILURE() << sql << ": " << mysql_error(db.raw());
      return out;
    }
    MYSQL_RES* r = mysql_store_result(db.raw());
    unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      std::string line;
      // SQL NULL becomes the text NULL, which keeps the column positions intact and tells it from
      // an empty string.
      for (unsigned i = 0; i < n; ++i) line += std::string(i ? "|" : "") + (row[i] ? row[i] : "NULL");
      out.push_back(line);
    }
    mysql_free_result(r);
    return out;
  }
  // "(none)" marks a query without rows, so it can't be mistaken for a first row that holds an
  // empty string.
  std::string one(const std::string& sql) {
    auto v = db.column(sql);
    return v.empty() ? "(none)" : v[0];
  }
  TestDatabase db;
};

}  // namespace

TEST_F(SomStore, SavedMapLoadsBackExactly) {
  CSOM<float> som;
  som.setCartesianTopology({2, 3});
  som.trainingInfo = "zeltest:dict:query:msom_topics";
  // Three names for five topic values: the save must fill the gap with the column names `topic4`
  // and `topic5`. The backtick in the third name tests the quoting of column names.
  som.topicNames = {"alpha", "be ta", "gam`ma"};
  fill(som, 100, 5);
  Captured c;
  ASSERT_TRUE(save(som, "msom_a", 0, &c)) << c.out;
  EXPECT_NE(c.out.find("CMysqlDatabase:: saving SOM for [zeltest:dict:query:msom_topics] in [msom_a]\n"
                       "acDbName = zeltest:dict:query:msom_topics\nfull info available\n"),
            std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("UPDATE `msom_a_train` SET `ring` = 1\n"), std::string::npos) << c.out;

  EXPECT_EQ(db.column("SELECT CONCAT_WS('|', name, rawdata, somdata, traindata, type, metric, topology, size, nodes,"
                      " dim, dictquery, topics) FROM soms WHERE name = 'msom_a'"),
            (std::vector<std::string>{"msom_a|zeltest|msom_a_som|msom_a_train|SOM|0|2|3|6|100|dict|query:msom_topics"}));
  EXPECT_EQ(db.column("SELECT column_name FROM information_schema.columns WHERE table_schema = 'zeltest' AND"
                      " table_name = 'msom_a_som' ORDER BY ordinal_position"),
            (std::vector<std::string>{"_node", "_ring", "_label", "_prototype", "_hits_train", "_hits_reldomain",
                                      "_assigned_topic", "_purity", "_avg_dist", "_variance", "alpha", "be ta",
                                      "gam`ma", "topic4", "topic5"}));
  // DISTINCT folding six rows into one proves that all nodes agree: topic 2.9 stored as 2, ring 1,
  // and a prototype of 100 floats at 4 bytes each, 400 bytes.
  EXPECT_EQ(db.column("SELECT DISTINCT CONCAT(_assigned_topic, '/', _ring, '/', LENGTH(_prototype)) FROM msom_a_som"),
            (std::vector<std::string>{"2/1/400"}));
  EXPECT_EQ(one("SELECT COUNT(*) FROM msom_a_train WHERE ring = 1"), "12");
  EXPECT_EQ(one("SELECT CONCAT(item, '/', node) FROM msom_a_train ORDER BY item DESC LIMIT 1"), "205/5");
  // The exact float, not six decimals: 1.2345678 / 3 keeps digits beyond the sixth.
  EXPECT_EQ(one("SELECT COUNT(*) FROM msom_a_som WHERE _purity = CAST(1.2345678 AS FLOAT)"), "1");

  CSOM<float> back;
  ASSERT_TRUE(load(back, "msom_a", 0, &c)) << c.out;
  EXPECT_NE(c.out.find("CMysqlDatabase:: loading SOM from [msom_a]\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("FROM `msom_a_som` ORDER BY `_node`\n\n"), std::string::npos) << c.out;
  ASSERT_TRUE(back.topology);
  EXPECT_EQ(back.topology->type, 1);
  EXPECT_EQ(back.nodeCount, 6);
  EXPECT_EQ(back.trainingInfo, "zeltest.");
  EXPECT_TRUE(back.dataMetric()->isA("CEuclideanMetric"));
  // The names come from `msom_topics_info`, found through the topic table in the training info,
  // and take precedence over the saved column names alpha, "be ta" and so on.
  EXPECT_EQ(back.topicNames, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(back.units.items(), 6);
  // Six node items are followed by two more: item 6 holds the minimum and item 7 the maximum of
  // each element over the nodes.
  ASSERT_EQ(back.nodeStats.items(), 8);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.getLabel(i), som.getLabel(i));
    EXPECT_TRUE(sameBytes(back.units[i].inputVector(), som.units[i].inputVector()));
    std::vector<float> stats = elements(back.nodeStats[i].inputVector());
    // The loader extends the six saved statistics to eleven. Among the added ones, element 7 is
    // the largest prototype element.
    ASSERT_EQ(stats.size(), 11u);
    std::vector<float> saved = elements(som.nodeStats[i].inputVector());
    saved[1] = 2;
    EXPECT_EQ(std::vector<float>(stats.begin(), stats.begin() + 6), saved);
    EXPECT_EQ(stats[6], 0);
    CDenseVector<float> p(som.units[i].inputVector());
    float top = p.maxElement();
    // Compared as bytes because node 1 has a NaN in its prototype, and a NaN maximum would fail an
    // equality check.
    EXPECT_EQ(std::memcmp(&stats[7], &top, sizeof top), 0);
    std::vector<float> topics = elements(back.nodeStats[i].outputVector());
    ASSERT_EQ(topics.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      // Loading divides each topic value by the node's hits: node 2 saved 2.3 for its first topic
      // and gets 2.3 / 2 = 1.15 back. Node 0 has 0.3 / 0, which is infinity.
      float expected = som.nodeStats[i].outputVector().getElement(k) / static_cast<float>(i);
      if (i == 0) {
        EXPECT_TRUE(std::isinf(topics[static_cast<size_t>(k)]));  // 0 hits
      } else {
        EXPECT_EQ(topics[static_cast<size_t>(k)], expected);
      }
    }
  }
  // Minimum and maximum: the variances are all negative, so the largest is -1.5.
  std::vector<float> lo = elements(back.nodeStats[6].inputVector()), hi = elements(back.nodeStats[7].inputVector());
  EXPECT_EQ(lo[0], 0);
  EXPECT_EQ(hi[0], 5);
  EXPECT_EQ(lo[4], -6.5f);
  EXPECT_EQ(hi[4], -1.5f);
  EXPECT_EQ(lo[10], 0);
  EXPECT_EQ(hi[10], 0);
  std::vector<float> tlo = elements(back.nodeStats[6].outputVector()), thi = elements(back.nodeStats[7].outputVector());
  ASSERT_EQ(tlo.size(), 5u);
  // The first topic gives (i + 0.3) / i, which shrinks as i grows, so node 5 holds the minimum 5.3
  // / 5. The maximum is the infinity of node 0.
  EXPECT_EQ(tlo[0], 5.3f / 5);
  EXPECT_TRUE(std::isinf(thi[0]));
}

TEST_F(SomStore, GrowingHierarchicalMapRingsAndFieldsOne) {
  CSOM<float> som;
  som.setHyperbolicTopology(2, 2, 0);  // nodes 0 | 1 2 | 3 4 5 6
  // The type is changed after the topology exists and before saving; it is what makes the
  // catalogue say HgHSOM, and it comes back as 8.
  som.topology->type = 8;
  som.setDataMetric(new CScalarMetric<float>());
  som.trainingInfo = "zeltest:dict:query:msom_topics";
  fill(som, 3, 2);
  // A negative hit count marks a node as inactive. After loading, the flag for node 4 is false and
  // its hit count reads 0, not -3.
  static_cast<CDenseVector<float>&>(som.nodeStats[4].inputVector()).setElement(0, -3);  // an inactive node
  Captured c;
  ASSERT_TRUE(save(som, "msom_h", 0, &c)) << c.out;
  EXPECT_NE(c.out.find("Adding ring info for 3 domains\n"
                       "UPDATE `msom_h_train` SET `ring` = 1 WHERE `node` BETWEEN 1 AND 2\n"
                       "UPDATE `msom_h_train` SET `ring` = 2 WHERE `node` BETWEEN 3 AND 6\n"),
            std::string::npos)
      << c.out;
  EXPECT_EQ(one("SELECT CONCAT_WS('|', type, metric, topology, size, nodes, dim) FROM soms WHERE name = 'msom_h'"),
            "HgHSOM|4|2|2|7|3");
  EXPECT_EQ(db.column("SELECT CONCAT(_node, ':', _ring) FROM msom_h_som ORDER BY _node"),
            (std::vector<std::string>{"0:0", "1:1", "2:1", "3:2", "4:2", "5:2", "6:2"}));
  // The item table gets ring updates for rings 1 and 2 only, so items of node 0 keep a NULL ring,
  // while the node table does store ring 0. IFNULL is needed because CONCAT with a NULL argument
  // gives NULL.
  EXPECT_EQ(db.column("SELECT DISTINCT CONCAT(node, ':', IFNULL(ring, 'NULL')) FROM msom_h_train ORDER BY node"),
            (std::vector<std::string>{"0:NULL", "1:1", "2:1", "3:2", "4:2", "5:2", "6:2"}));

  // fields 1: labels, no prototypes; the scalar metric and the active flags come back.
  CSOM<float> back;
  // With fields 1 the query selects NULL in place of the prototype, so no units are built and the
  // largest prototype element, statistic 7, stays 0.
  ASSERT_TRUE(load(back, "msom_h", 1, &c)) << c.out;
  EXPECT_NE(c.out.find("SELECT `_node`, `_label`, NULL, "), std::string::npos) << c.out;
  ASSERT_TRUE(back.topology);
  EXPECT_EQ(back.topology->type, 8);
  EXPECT_EQ(back.nodeCount, 7);
  EXPECT_TRUE(back.dataMetric()->isA("CScalarMetric"));
  EXPECT_EQ(back.units.items(), 0);
  EXPECT_EQ(back.getLabel(3), som.getLabel(3));
  ASSERT_EQ(back.nodeStats.items(), 9);
  EXPECT_EQ(back.topology->active, (std::vector<bool>{true, true, true, true, false, true, true}));
  EXPECT_EQ(back.nodeStats[4].inputVector().getElement(0), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(back.nodeStats[i].inputVector().getElement(7), 0) << i;
  // The names of the topic table named in the map's info.
  EXPECT_EQ(back.topicNames, (std::vector<std::string>{"one", "two"}));
}

TEST_F(SomStore, TrainingInfoSplitAndQuotedNames) {
  // The info is split at its first two colons into rawdata, dictquery and topics; the last part
  // keeps further colons, as in "query:topictable". A missing part becomes "nn", and text without
  // a colon falls back to defaults throughout. In "db::" the parts are present but empty:
  // CONCAT_WS skips NULL but keeps empty strings, so "db||" proves they were stored as empty.
  struct Case {
    const char* name;
    const char* info;
    const char* row;
    const char* message;
  } cases[] = {
      {"msom_i`1", "db:dict", "db|dict|nn", "full info available\n"},
      {"msom_i 2", "db:dict:query:topictable", "db|dict|query:topictable", "full info available\n"},
      {"msom_i'3", "no colon", "soms|nn|nn", "using default names...\n"},
      {"msom_i4", "db::", "db||", "full info available\n"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    CSOM<float> som;
    // No units are filled in, so the map saves with dim 0 and its node and item tables stay empty.
    som.setCartesianTopology({1, 1});
    som.trainingInfo = t.info;
    Captured c;
    ASSERT_TRUE(save(som, t.name, 0, &c)) << c.out;
    EXPECT_NE(c.out.find(t.message), std::string::npos) << c.out;
    auto mdb = db.open();
    mysqldb::Statement q(mdb->handle(), "SELECT CONCAT_WS('|', rawdata, dictquery, topics), dim FROM soms WHERE name = ?");
    // Binding the name avoids escaping the quotes and backticks in it.
    q.bind(std::string_view(t.name));
    auto rows = q.query();
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->field(0).str(), t.row);
    EXPECT_EQ(rows->field(1).toInt(), 0);
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM `msom_i``1_som`"), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM `msom_i'3_train`"), "0");
}

TEST_F(SomStore, MapOnlyWritesOnlyTheItemTable) {
  CSOM<float> som;
  som.setCartesianTopology({1, 2});
  som.trainingInfo = "zeltest:d:q:msom_topics";
  fill(som, 2, 1);
  ASSERT_TRUE(save(som, "msom_m", 0));
  // A wrong ring is planted to show that a map-only save rewrites `_ring` in an existing node
  // table; it must read 1 again afterwards.
  db.exec({"UPDATE msom_m_som SET _ring = 5"});
  // The extra hit is added after the full save, so item 300 can reach `msom_m_map` only through
  // the map-only save: 2 nodes with 2 hits each plus this one make 5 rows.
  som.nodeHits[1].push_back({2.5f, 300});
  Captured c;
  ASSERT_TRUE(save(som, "msom_m", 1, &c)) << c.out;
  EXPECT_EQ(c.out.find("saving SOM"), std::string::npos) << c.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM soms WHERE name LIKE 'msom_m%'"), "1");
  EXPECT_EQ(db.column("SELECT CONCAT(item, ':', node, ':', dist, ':', ring) FROM msom_m_map ORDER BY item"),
            (std::vector<std::string>{"100:0:0.1:1", "101:1:0.6:1", "200:0:0.333333:1", "201:1:0.333333:1",
                                      "300:1:2.5:1"}));
  EXPECT_EQ(db.column("SELECT DISTINCT _ring FROM msom_m_som"), (std::vector<std::string>{"1"}));

  // Map-only onto a name without a node table.
  ASSERT_TRUE(save(som, "msom_m2", 1, &c)) << c.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msom_m2_map"), "5");
  // Exactly one table shows that a map-only save creates neither a node table nor a training
  // table. The escaped underscore matches literally instead of standing for any character.
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'zeltest' AND"
                " table_name LIKE 'msom\\_m2%'"),
            "1");
}

TEST_F(SomStore, FailedSavesLeaveTheDatabaseAsItWas) {
  CSOM<float> good;
  good.setCartesianTopology({1, 2});
  good.trainingInfo = "zeltest:d:q:msom_topics";
  fill(good, 4, 2);
  ASSERT_TRUE(save(good, "msom_f", 0));
  ASSERT_TRUE(save(good, "msom_f", 1));
  db.exec({"INSERT INTO soms (name, rawdata) VALUES ('msom_stale', 'x')"});
  // The table list reveals leftover or dropped tables, the checksums reveal changed contents, and
  // the catalogue rows reveal a stray or altered entry. Take the first snapshot after all the
  // setup saves and inserts, or those would count as changes.
  auto snapshot = [&] {
    std::vector<std::string> s = db.column(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = 'zeltest' AND table_name LIKE"
        " 'msom%' ORDER BY table_name");
    for (const auto& t : {"msom_f_som", "msom_f_train", "msom_f_map"}) {
      auto sum = rows(std::string("CHECKSUM TABLE ") + t + " EXTENDED");
      s.insert(s.end(), sum.begin(), sum.end());
    }
    auto catalogue = rows("SELECT * FROM soms WHERE name LIKE 'msom%' ORDER BY name");
    s.insert(s.end(), catalogue.begin(), catalogue.end());
    return s;
  };
  const std::vector<std::string> before = snapshot();

  CSOM<float> refusedTopic, longLabel, noStats, noTopology;
  refusedTopic.setCartesianTopology({1, 1});
  // 65 characters is one more than MariaDB allows in a column name, so creating the node table
  // fails.
  refusedTopic.topicNames = {"fine", std::string(65, 'x')};
  fill(refusedTopic, 4, 2);
  longLabel.setCartesianTopology({1, 3});
  fill(longLabel, 4, 2);
  longLabel.setLabel(2, std::string(300, 'l'));  // beyond a tinytext, after two rows are in
  noStats.setCartesianTopology({1, 2});
  fill(noStats, 4, 2);
  // With the last item gone only node 0 has statistics, so the save must report node 1.
  noStats.nodeStats.removeLastItem();
  // The cases fail at different depths, from a map refused outright to a catalogue row refused
  // once the tables are filled. Several reuse `msom_g`, which works because each failed save must
  // remove what it created.
  struct Case {
    const char* what;
    CSOM<float>* som;
    const char* name;
    int mapOnly;
    const char* error;
  } cases[] = {
      {"second save under one name", &good, "msom_f", 0, "ERROR: [Table 'msom_f_som' already exists]"},
      {"second map-only save", &good, "msom_f", 1, "ERROR: [Table 'msom_f_map' already exists]"},
      {"topic name refused", &refusedTopic, "msom_g", 0, "' is too long]"},
      {"label refused halfway", &longLabel, "msom_g", 0, "ERROR: [Data too long for column '_label'"},
      {"catalogue row refused last", &good, "msom_stale", 0, "ERROR: [Duplicate entry 'msom_stale'"},
      {"statistics missing", &noStats, "msom_g", 0, "ERROR: [node 1 has no statistics]"},
      {"no topology", &noTopology, "msom_g", 0, "ERROR: [the map has no topology]"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    Captured c;
    EXPECT_FALSE(save(*t.som, t.name, t.mapOnly, &c));
    EXPECT_NE(c.out.find(t.error), std::string::npos) << c.out;
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(SomStore, LoadSkipsForeignRowsAndShortPrototypes) {
  CSOM<float> som;
  som.setCartesianTopology({2, 2});
  // There is no `msom_no_topics_info` table, which forces the loader to take the topic names from
  // the node table's columns.
  som.trainingInfo = "zeltest:d:q:msom_no_topics";
  fill(som, 3, 2);
  ASSERT_TRUE(save(som, "msom_netflix_s", 0));
  // Valid nodes are 0 to 3, so 99 and -1 test both sides of the range. The 4-byte prototype falls
  // short of the 12 bytes that three floats need; that node still loads its label and statistics,
  // just no prototype.
  db.exec({"UPDATE msom_netflix_s_som SET _node = 99 WHERE _node = 3",
           "INSERT INTO msom_netflix_s_som (_node, _label, _hits_train) VALUES (-1, 'minus', 1)",
           "UPDATE msom_netflix_s_som SET _prototype = x'01020304' WHERE _node = 1"});
  CSOM<float> back;
  Captured c;
  ASSERT_TRUE(load(back, "msom_netflix_s", 4, &c)) << c.out;
  EXPECT_NE(c.out.find("WARNING: node -1 is not a node of the map (4 nodes): row skipped"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("WARNING: node 99 is not a node of the map"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("WARNING: the prototype of node 1 has 4 bytes, not 12: not loaded"), std::string::npos)
      << c.out;
  // Nodes 0 to 2 remain, plus the minimum and maximum items. Indexing the items by node below
  // holds because the skipped rows leave no gap before node 2.
  ASSERT_EQ(back.nodeStats.items(), 3 + 2);
  EXPECT_EQ(back.getLabel(1), som.getLabel(1));
  EXPECT_EQ(back.units[1].inputDimension(), 0);
  EXPECT_TRUE(sameBytes(back.units[2].inputVector(), som.units[2].inputVector()));
  // The map's name holds "netflix": statistic 1 counts the prototype elements above 0.1.
  EXPECT_EQ(back.nodeStats[0].inputVector().getElement(1), 3);  // -3.3, -3.18, -3.05
  EXPECT_EQ(back.nodeStats[1].inputVector().getElement(1), 0);  // not loaded
  EXPECT_EQ(back.nodeStats[1].inputVector().getElement(7), 0);
  EXPECT_EQ(back.nodeStats[2].inputVector().getElement(1), 3);
  // Topic values of the node items, by node.
  EXPECT_EQ(elements(back.nodeStats[2].outputVector()), (std::vector<float>{2.3f / 2, 4.3f / 2}));
  // Without the topic table the names are the node table's topic columns.
  EXPECT_EQ(back.topicNames, (std::vector<std::string>{"topic1", "topic2"}));

  CSOM<float> none;
  EXPECT_FALSE(load(none, "msom_none", 0, &c));
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR [msom_none not in database]\n"), std::string::npos) << c.out;
  // The catalogue row stays while its node table goes, so this load gets past the name lookup and
  // fails on the missing table, unlike the unknown name above.
  db.exec({"DROP TABLE msom_netflix_s_som"});
  EXPECT_FALSE(load(none, "msom_netflix_s", 0, &c));
  EXPECT_NE(c.out.find("CMysqlDatabase:: ERROR [Table 'zeltest.msom_netflix_s_som' doesn't exist]\n"),
            std::string::npos)
      << c.out;
}
