// Self-organising maps in the database: saveSOM, loadSOM and loadFlow of
// CMysqlDatabase.
#include <mysql.h>
#include <mysqld_error.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CException.h"
#include "CScalarMetric.h"
#include "CSOM.h"
#include "MysqlDatabase.h"
#include "SqlStatement.h"
#include "SqlText.h"

using mysqldb::quoteIdentifier;

namespace {

// Passing a null pointer to printf's %s is undefined, and loadSOM and loadFlow print their name
// arguments before they test them for null.
const char* shown(const char* s) { return s ? s : "(null)"; }

void saveError(const std::string& error) { std::printf("ERROR: [%s]\n", error.c_str()); }

void loadError(const std::string& error) { std::printf("CMysqlDatabase:: ERROR [%s]\n", error.c_str()); }

// A text value as it would read in SQL, for statements shown on the output.
std::string shownText(std::string_view text) {
  // Quotes and backslashes are doubled, so O'Neil reads 'O''Neil'. The result only goes to the
  // output; the statement itself gets the value as a bound parameter.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

// saveSOM stores these strings in the catalogue's `type` column and loadSOM compares against the
// same four, so both places must change together. An unknown type gives null, which makes saveSOM
// refuse the map before it creates a table.
const char* typeName(int type) {
  switch (type) {
    case CSOMTopology::CARTESIAN: return "SOM";
    case CSOMTopology::HYPERBOLIC: return "HSOM";
    case CSOMTopology::HIERARCHICAL_HYPERBOLIC: return "HHSOM";
    case CSOMTopology::GROWING_HIERARCHICAL_HYPERBOLIC: return "HgHSOM";
    default: return nullptr;
  }
}

// Accepts null because loadSOM may reach it with a map that has no topology, when the stored type
// matches none of the known names.
bool hierarchical(const CSOMTopology* t) {
  return t && (t->type == CSOMTopology::HIERARCHICAL_HYPERBOLIC ||
               t->type == CSOMTopology::GROWING_HIERARCHICAL_HYPERBOLIC);
}

// The largest j >= 1 with rings[j].first <= node; 0 without one or with a
// single entry, -1 without rings.
int ringOf(const CSOMTopology& t, int node) {
  // The last match wins, so the first nodes of the rings must ascend. With rings starting at 0, 1
  // and 9, node 5 gives ring 1, node 12 gives ring 2 and node 0 gives ring 0.
  if (t.rings.empty()) return -1;
  int ring = 0;
  for (size_t j = 1; j < t.rings.size(); ++j)
    if (t.rings[j].first <= node) ring = static_cast<int>(j);
  return ring;
}

// Statistic 1 (the assigned topic) truncated to an int.
int truncated(float v) {
  // Converting a NaN or an out-of-range float to int is undefined in C++, so these cases are
  // settled before the cast.
  if (std::isnan(v)) return 0;
  // The literal rounds up to 2147483648.0f; the next smaller float, 2147483520, still fits an int.
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

// The tables one save has made, dropped again unless the save completes.
class MadeTables {
 public:
  explicit MadeTables(MYSQL* db) : m_db(db) {}
  // Runs on each early return of saveSOM. MySQL commits table creation implicitly, so a rollback
  // could not remove the tables and they are dropped one by one, newest first. A failing drop is
  // reported and the rest still go.
  ~MadeTables() {
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
      std::string error;
      if (!mysqldb::execute(m_db, "DROP TABLE " + *it, &error)) saveError(error);
    }
  }
  // A copy would drop the same tables a second time, or drop them after the original was told to
  // keep them.
  MadeTables(const MadeTables&) = delete;
  MadeTables& operator=(const MadeTables&) = delete;
  // Creates a table by a statement holding only quoted identifiers.
  bool create(const std::string& quotedTable, const std::string& sql) {
    // The name is recorded only after the statement succeeded. If the table already exists,
    // creation fails and that older table is not dropped by the destructor.
    std::string error;
    if (!mysqldb::execute(m_db, sql, &error)) {
      saveError(error);
      return false;
    }
    m_tables.push_back(quotedTable);
    return true;
  }
  // Forgets the names without touching the tables, which leaves the destructor nothing to drop.
  void keep() { m_tables.clear(); }

 private:
  MYSQL* m_db;
  std::vector<std::string> m_tables;
};

// Both overloads write the error line themselves, so a caller only has to return false.
bool run(MYSQL* db, const std::string& sql) {
  std::string error;
  if (mysqldb::execute(db, sql, &error)) return true;
  saveError(error);
  return false;
}

bool run(mysqldb::Statement& st) {
  if (st.execute()) return true;
  saveError(st.error());
  return false;
}

// Keeps the smaller and the larger of each element, but for element 3 of
// nodes beyond the node list of a hierarchical map the smaller stays.
void updateRange(CDenseVector<float>& lo, CDenseVector<float>& hi, const CDenseVector<float>& v,
                 bool keepLowest3) {
  // The dimension of v sets the range, so lo and hi must be at least as long. A NaN fails both
  // comparisons and leaves the limits as they were.
  for (int k = 0; k < v.dimension(); ++k) {
    float x = v.getElement(k);
    if (x > hi.getElement(k)) hi.setElement(k, x);
    // The upper limit has already been updated here; only the lower one is held back. In the node
    // statistics element 3 is `_avg_dist`.
    if (k == 3 && keepLowest3) continue;
    if (x < lo.getElement(k)) lo.setElement(k, x);
  }
}

}  // namespace

// Checks the map first, then writes the node table, the item table with its ring column and
// finally the catalogue row. Any return before made.keep() drops the tables created so far, so a
// new step that can fail belongs before that call.
bool CMysqlDatabase::saveSOM(CSOM<float>& som, const char* name, int mapOnly) {
  ping();
  if (!name || !*name) {
    saveError("a map needs a name");
    return false;
  }
  if (!som.topology || !typeName(som.topology->type)) {
    saveError(som.topology ? "the map's topology type " + std::to_string(som.topology->type) + " has no name"
                           : "the map has no topology");
    return false;
  }
  const CSOMTopology& topology = *som.topology;
  const std::string base(name);
  const int nodes = som.units.items();
  MadeTables made(m_pConnection);

  // These defaults reach the catalogue when the training info holds no colon; with a single colon
  // only the topics default remains.
  std::string rawdata = "soms", dictquery = "nn", topics = "nn";
  const std::string somTable = quoteIdentifier(base + "_som");
  if (!mapOnly) {
    const std::string& info = som.trainingInfo;
    std::printf("CMysqlDatabase:: saving SOM for [%s] in [%s]\n", info.c_str(), name);
    std::printf("acDbName = %s\n", info.c_str());
    size_t first = info.find(':');
    if (first != std::string::npos) {
      std::printf("full info available\n");
      // The info is split at its first two colons, and later colons stay in the last part.
      // "db:query:cols:themes" gives "db", "query" and "cols:themes", from which loadSOM later
      // takes "themes" as the topic table.
      rawdata = info.substr(0, first);
      size_t second = info.find(':', first + 1);
      if (second != std::string::npos) {
        dictquery = info.substr(first + 1, second - first - 1);
        topics = info.substr(second + 1);
      } else {
        dictquery = info.substr(first + 1);
      }
    } else {
      std::printf("using default names...\n");
    }

    // Everything a node row reads must be there before anything is written.
    const int dim = nodes > 0 ? som.units[0].inputDimension() : 0;
    // The first node's prototype sets the length for the whole table: a shorter one is refused
    // here, a longer one is cut to dim when its row is written.
    for (int i = 0; i < nodes; ++i) {
      std::string fault;
      // This test must come first, since the next one indexes nodeStats with i. Six statistics are
      // required because the insert binds elements 0 to 5.
      if (i >= som.nodeStats.items())
        fault = "node " + std::to_string(i) + " has no statistics";
      else if (som.nodeStats[i].inputDimension() < 6)
        fault = "the statistics of node " + std::to_string(i) + " have fewer than 6 elements";
      else if (som.units[i].inputDimension() < dim)
        fault = "the prototype of node " + std::to_string(i) + " has fewer than " + std::to_string(dim) + " elements";
      if (!fault.empty()) {
        saveError(fault);
        return false;
      }
    }

    // Node table.
    const int topicCount = som.nodeStats.items() > 0 ? som.nodeStats[0].outputDimension() : 0;
    // CREATE and INSERT both take their column names from here, so they agree. Where no name is
    // known the number serves: with two names, k = 2 gives "topic3".
    auto topicColumn = [&](int k) {
      return quoteIdentifier(k < static_cast<int>(som.topicNames.size()) ? som.topicNames[static_cast<size_t>(k)]
                                                                         : "topic" + std::to_string(k + 1));
    };
    // The leading underscore separates the fixed columns from the topic columns: loadSOM takes
    // each column without one as a topic, so a new fixed column needs it too.
    std::string create = "CREATE TABLE " + somTable +
                         " (`_node` INT, `_ring` INT, `_label` TINYTEXT, `_prototype` BLOB, `_hits_train` FLOAT,"
                         " `_hits_reldomain` FLOAT, `_assigned_topic` INT, `_purity` FLOAT, `_avg_dist` FLOAT,"
                         " `_variance` FLOAT";
    for (int k = 0; k < topicCount; ++k) create += ", " + topicColumn(k) + " FLOAT";
    if (!made.create(somTable, create + ")")) return false;

    // One insert statement per topic-vector dimension met.
    std::map<int, std::unique_ptr<mysqldb::Statement>> inserts;
    std::vector<float> prototype(static_cast<size_t>(dim));
    for (int i = 0; i < nodes; ++i) {
      const CDatasetItem<float>& stats = som.nodeStats[i];
      const int topicValues = stats.outputDimension();
      // The first access for a dimension creates a null pointer, which the next lines replace by a
      // prepared statement; later nodes of that dimension reuse it. A node with fewer topic values
      // than the table has topic columns leaves the others NULL.
      auto& insert = inserts[topicValues];
      if (!insert) {
        std::string sql = "INSERT INTO " + somTable +
                          " (`_node`, `_ring`, `_label`, `_hits_train`, `_assigned_topic`, `_purity`, `_avg_dist`,"
                          " `_variance`, `_hits_reldomain`";
        for (int k = 0; k < topicValues; ++k) sql += ", " + topicColumn(k);
        sql += ", `_prototype`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?";
        for (int k = 0; k < topicValues; ++k) sql += ", ?";
        insert = std::make_unique<mysqldb::Statement>(m_pConnection, sql + ", ?)");
        if (!insert->ok()) {
          saveError(insert->error());
          return false;
        }
      }
      const CVector<float>& s = stats.inputVector();
      insert->reset();
      insert->bind(i).bind(ringOf(topology, i)).bind(som.getLabel(i));
      insert->bind(s.getElement(0)).bind(truncated(s.getElement(1)));
      // Elements 2 to 5 are purity, average distance, variance and relative domain hits, in the
      // order of the column list above. loadSOM reads them back into the same positions.
      for (int k = 2; k <= 5; ++k) insert->bind(s.getElement(k));
      for (int k = 0; k < topicValues; ++k) insert->bind(stats.outputVector().getElement(k));
      const CVector<float>& unit = som.units[i].inputVector();
      // The blob is dim consecutive floats in the machine's own byte order, 12 bytes for dim 3
      // with 4-byte floats; loadSOM copies them back unchanged. The buffer is shared by all nodes,
      // so each row is executed before the next one refills it.
      for (int k = 0; k < dim; ++k) prototype[static_cast<size_t>(k)] = unit.getElement(k);
      insert->bindBlob(prototype.data(), prototype.size() * sizeof(float));
      if (!run(*insert)) return false;
    }
    // Adding the keys after the rows spares the server from updating the indexes on each insert.
    if (!run(m_pConnection, "ALTER TABLE " + somTable + " ADD KEY (`_node`), ADD KEY (`_ring`)")) return false;
  }

  // Item table of the training hits (or of a mapped data set).
  const std::string itemName = base + (mapOnly ? "_map" : "_train");
  const std::string itemTable = quoteIdentifier(itemName);
  if (!made.create(itemTable, "CREATE TABLE " + itemTable + " (`item` INT, `node` INT, `dist` FLOAT)")) return false;
  {
    mysqldb::Statement insert(m_pConnection,
                              "INSERT INTO " + itemTable + " (`node`, `item`, `dist`) VALUES (?, ?, ?)");
    if (!insert.ok()) {
      saveError(insert.error());
      return false;
    }
    // nodeHits may be shorter than the node list; nodes beyond its end simply get no item rows.
    for (int i = 0; i < nodes && i < static_cast<int>(som.nodeHits.size()); ++i) {
      for (const auto& hit : som.nodeHits[static_cast<size_t>(i)]) {
        insert.reset();
        // A hit is a pair of distance and item number, so second is bound before first to match
        // the column list.
        insert.bind(i).bind(static_cast<int>(hit.second)).bind(hit.first);
        if (!run(insert)) return false;
      }
    }
  }
  // The new `ring` column is NULL in every row until the updates below fill it.
  if (!run(m_pConnection, "ALTER TABLE " + itemTable + " ADD KEY (`node`), ADD KEY (`item`), ADD KEY (`dist`)") ||
      !run(m_pConnection, "ALTER TABLE " + itemTable + " ADD COLUMN `ring` INT"))
    return false;

  // Without hierarchy the whole map counts as a single ring, number 1. This also replaces the
  // `_ring` values that ringOf supplied for the node rows.
  if (!hierarchical(&topology)) {
    mysqldb::Statement ring(m_pConnection, "UPDATE " + itemTable + " SET `ring` = ?");
    std::printf("UPDATE %s SET `ring` = 1\n", itemTable.c_str());
    ring.bind(1);
    if (!run(ring) || !run(m_pConnection, "ALTER TABLE " + itemTable + " ADD KEY (`ring`)")) return false;
    // Last, as it changes a table this save may not have made: in map-only
    // mode the map's node table, when it exists.
    mysqldb::Statement nodeRing(m_pConnection, "UPDATE " + somTable + " SET `_ring` = ?");
    // In map-only mode a missing node table is acceptable and the update is skipped. Any other
    // preparation error still goes to run, which reports it and ends the save.
    if (nodeRing.ok() || !mapOnly || nodeRing.errorCode() != ER_NO_SUCH_TABLE) {
      nodeRing.bind(1);
      if (!run(nodeRing)) return false;
    }
  } else {
    std::printf("Adding ring info for %d domains\n", static_cast<int>(topology.rings.size()));
    mysqldb::Statement ring(m_pConnection, "UPDATE " + itemTable + " SET `ring` = ? WHERE `node` BETWEEN ? AND ?");
    // Entry 0 is passed over, which matches the numbering of ringOf. Both ends of a range count:
    // if entry 2 is (9, 24), the items of nodes 9 to 24 get ring 2. Items of nodes outside these
    // ranges keep NULL.
    for (size_t j = 1; j < topology.rings.size(); ++j) {
      const auto& r = topology.rings[j];
      std::printf("UPDATE %s SET `ring` = %d WHERE `node` BETWEEN %d AND %d\n", itemTable.c_str(),
                  static_cast<int>(j), r.first, r.second);
      ring.reset();
      ring.bind(static_cast<int>(j)).bind(static_cast<int>(r.first)).bind(static_cast<int>(r.second));
      if (!run(ring)) return false;
    }
    if (!run(m_pConnection, "ALTER TABLE " + itemTable + " ADD KEY (`ring`)")) return false;
  }

  if (!mapOnly) {
    // The catalogue row last: a map is listed only once it is stored whole.
    const CMetric<float>* metric = som.dataMetric();
    // A missing or unrecognised metric is stored as -1. Of these codes loadSOM acts only on 4.
    int metricCode = metric && metric->isA("CScalarMetric") ? 4 : metric && metric->isA("CEuclideanMetric") ? 0 : -1;
    std::vector<int32_t> sizes;
    topology.getSize(sizes);
    // Two size columns are read below, so a single size of 10 becomes 10 and 0. Of a longer list
    // only the first two are stored.
    sizes.resize(sizes.size() < 2 ? 2 : sizes.size(), 0);
    mysqldb::Statement catalogue(m_pConnection,
                                 "INSERT INTO `soms` (`name`, `rawdata`, `somdata`, `traindata`, `type`, `metric`,"
                                 " `topology`, `size`, `nodes`, `dim`, `dictquery`, `topics`)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The binds follow the column list one for one; the two derived names must match the tables
    // created above, since they tell where the map is stored.
    catalogue.bind(base).bind(rawdata).bind(base + "_som").bind(base + "_train").bind(typeName(topology.type));
    catalogue.bind(metricCode).bind(static_cast<int>(sizes[0])).bind(static_cast<int>(sizes[1]));
    catalogue.bind(static_cast<int>(som.nodeCount)).bind(nodes > 0 ? som.units[0].inputDimension() : 0);
    catalogue.bind(dictquery).bind(topics);
    if (!run(catalogue)) return false;
  }
  made.keep();
  return true;
}

// Reads the catalogue row, sets up the topology, then fills one statistics item per accepted node
// row. Two more items at the end hold the lowest and highest values, so nodeStats is longer than
// the node list it describes. A second pass over the node table adds the topic values to the same
// items.
bool CMysqlDatabase::loadSOM(CSOM<float>& som, const char* name, int topologyArg, int fields) {
  ping();
  std::printf("CMysqlDatabase:: loading SOM from [%s]\n", shown(name));
  if (!name) {
    loadError("no map name");
    return false;
  }
  const std::string base(name);
  const char* catalogueSql =
      "SELECT `rawdata`, `vectortable`, `type`, `somdata`, `topology`, `size`, `dim`, `metric`, `topics`"
      " FROM `soms` WHERE `name` = ?";
  mysqldb::Statement catalogue(m_pConnection, catalogueSql);
  catalogue.bind(base);
  // Cutting the last character removes the question mark, so the line shows the name in its place,
  // as in `name` = 'news'.
  std::printf("%s\n", (std::string(catalogueSql, std::strlen(catalogueSql) - 1) + shownText(base)).c_str());
  auto row = catalogue.query();
  if (!row) {
    loadError(catalogue.error());
    return false;
  }
  if (!row->next()) {
    loadError(base + " not in database");
    return false;
  }
  // Everything needed later is copied out of the row before row.reset() gives up the result.
  const std::string rawdata = row->field(0).str();
  som.trainingInfo = rawdata + "." + row->field(1).str();
  const std::string type = row->field(2).str();
  const int size1 = row->field(4).toInt(), size2 = row->field(5).toInt();
  // The dimension sizes the vectors and the raw buffer below, where a negative number would turn
  // into a huge size.
  const int dim = row->field(6).toInt() < 0 ? 0 : row->field(6).toInt();
  const int metricCode = row->field(7).toInt();
  const std::string topics = row->field(8).str();
  size_t colon = topics.rfind(':');
  const std::string topicTable = colon == std::string::npos ? "" : topics.substr(colon + 1);
  row.reset();

  // A type that matches none of the names sets no topology and is not an error; the map keeps the
  // one it had.
  try {
    if (type == "SOM") {
      som.setCartesianTopology({size1, size2});
      som.topology->type = CSOMTopology::CARTESIAN;
    } else if (type == "HSOM" || type == "HHSOM" || type == "HgHSOM") {
      som.setHyperbolicTopology(size1, size2, topologyArg);
      // The three hyperbolic kinds share one setup call, so the exact kind is recorded afterwards.
      som.topology->type = type == "HSOM"    ? CSOMTopology::HYPERBOLIC
                           : type == "HHSOM" ? CSOMTopology::HIERARCHICAL_HYPERBOLIC
                                             : CSOMTopology::GROWING_HIERARCHICAL_HYPERBOLIC;
      if (type == "HgHSOM") som.topology->active.resize(static_cast<size_t>(som.nodeCount), false);
    }
  } catch (const CException& e) {
    loadError(e.what());
    return false;
  }
  // Other codes leave the map's present metric in place.
  if (metricCode == 4) som.setDataMetric(new CScalarMetric<float>());

  // Node rows.
  const char* labelColumn = fields & 2 ? "`_keywords`" : "`_label`";
  // With fields 0 prototypes come with `_label`, with 2 there are `_keywords` and no prototypes,
  // with 6 both keywords and prototypes.
  const bool withPrototypes = fields == 0 || (fields & 4);
  const std::string somTable = quoteIdentifier(base + "_som");
  // Selecting NULL in place of an unwanted prototype keeps the field numbers fixed, so the
  // statistics are fields 3 to 8 either way.
  std::string sql = std::string("SELECT `_node`, ") + labelColumn + ", " + (withPrototypes ? "`_prototype`" : "NULL") +
                    ", `_hits_train`, `_assigned_topic`, `_purity`, `_avg_dist`, `_variance`, `_hits_reldomain`"
                    " FROM " + somTable + " ORDER BY `_node`";
  std::printf("%s\n\n", sql.c_str());
  mysqldb::Statement select(m_pConnection, sql);
  auto rows = select.query();
  if (!rows) {
    loadError(select.error());
    return false;
  }

  // The limits start at the opposite extremes, so the first row replaces both. With no rows they
  // stay at these values.
  CDenseVector<float> prototype(dim), stats(11), lowest(11, FLT_MAX), highest(11, -FLT_MAX);
  const CDenseVector<float> none(0);
  const int held = som.nodeStats.items();
  som.nodeStats.clear();
  som.nodeStats.reserve(held > som.units.items() ? held : som.units.items());
  // Skipped or absent rows make item positions differ from node numbers: with rows for nodes 0 and
  // 2 only, node 2 is item 1. If a node occurs twice, its later item is the one found.
  std::map<int, int> itemOfNode;
  const bool netflix = base.find("netflix") != std::string::npos;
  const CSOMTopology* topology = som.topology.get();
  const int listed = topology ? static_cast<int>(topology->nodeList.size()) : 0;
  std::vector<float> raw(static_cast<size_t>(dim));
  while (rows->next()) {
    const int n = rows->field(0).toInt();
    if (n < 0 || n >= som.nodeCount) {
      std::printf("CMysqlDatabase:: WARNING: node %d is not a node of the map (%d nodes): row skipped\n", n,
                  som.nodeCount);
      continue;
    }
    som.setLabel(n, rows->field(1).str());
    if (withPrototypes) {
      mysqldb::Field blob = rows->field(2);
      size_t bytes = blob.kind == mysqldb::Field::Text ? blob.text.size() : 0;
      // A longer blob is accepted and its excess ignored; for dim 3 and 4-byte floats at least 12
      // bytes are needed.
      if (bytes < raw.size() * sizeof(float)) {
        std::printf("CMysqlDatabase:: WARNING: the prototype of node %d has %zu bytes, not %zu: not loaded\n", n,
                    bytes, raw.size() * sizeof(float));
        // Clears the values of the previous row, which would otherwise enter this node's
        // statistics below. The map's own unit is left unchanged.
        prototype.zeros();
      } else {
        // memcpy is used because the text bytes need not be aligned for floats.
        if (!raw.empty()) std::memcpy(raw.data(), blob.text.data(), raw.size() * sizeof(float));
        for (int k = 0; k < dim; ++k) prototype.setElement(k, raw[static_cast<size_t>(k)]);
        som.setUnit(n, prototype);
      }
    }
    for (int k = 0; k < 6; ++k) stats.setElement(k, rows->field(3 + static_cast<unsigned>(k)).toFloat());
    if (topology && topology->type == CSOMTopology::GROWING_HIERARCHICAL_HYPERBOLIC) {
      // In a growing map a negative hit count marks an inactive node; the mark moves to the active
      // list and the statistic becomes 0.
      bool active = stats.getElement(0) >= 0;
      if (!active) stats.setElement(0, 0);
      if (static_cast<size_t>(n) < topology->active.size()) som.topology->active[static_cast<size_t>(n)] = active;
    }
    // For these maps element 1 holds, in place of the assigned topic, the number of prototype
    // elements with a magnitude above 0.1: 0.05, -0.3 and 0.2 give 2.
    if (netflix) {
      int large = 0;
      for (int k = 0; k < dim; ++k) large += std::fabs(prototype.getElement(k)) > 0.1f;
      stats.setElement(1, static_cast<float>(large));
    }
    stats.setElement(7, dim > 0 ? prototype.maxElement() : 0.0f);
    som.nodeStats.appendItem(CDatasetItem<float>(stats, none, -1));
    itemOfNode[n] = som.nodeStats.items() - 1;
    updateRange(lowest, highest, stats, hierarchical(topology) && n > listed);
  }
  rows.reset();
  // These two must stay the last items, lowest before highest, because the end of the method finds
  // them by position.
  som.nodeStats.appendItem(CDatasetItem<float>(lowest, none, -1));
  som.nodeStats.appendItem(CDatasetItem<float>(highest, none, -1));

  // Topic columns: those not beginning with an underscore, in table order.
  std::string error;
  auto desc = mysqldb::query(m_pConnection, "DESC " + somTable, &error);
  if (!desc) {
    loadError(error);
    return false;
  }
  std::vector<std::string> columns;
  while (desc->next()) {
    std::string column = desc->field(0).str();
    if (column.empty() || column[0] != '_') columns.push_back(column);
  }
  desc.reset();
  const int topicCount = static_cast<int>(columns.size());

  som.topicNames.clear();
  // The names come from the map's training database. A failure here is no error: the column names
  // of the node table serve instead.
  auto names = mysqldb::query(m_pConnection,
                              "SELECT `topic`, `name` FROM " + mysqldb::quoteQualified({rawdata, topicTable + "_info"}) +
                                  " ORDER BY `topic`",
                              &error);
  if (names) {
    while (names->next()) som.topicNames.push_back(names->field(1).str());
  } else {
    som.topicNames = columns;
  }
  names.reset();

  std::string values = "SELECT `_node`";
  for (const auto& c : columns) values += ", " + quoteIdentifier(c);
  mysqldb::Statement topicSelect(m_pConnection, values + " FROM " + somTable);
  auto topicRows = topicSelect.query();
  if (!topicRows) {
    loadError(topicSelect.error());
    return false;
  }
  CDenseVector<float> topicValues(topicCount), topicLowest(topicCount, FLT_MAX), topicHighest(topicCount, -FLT_MAX);
  while (topicRows->next()) {
    const int n = topicRows->field(0).toInt();
    auto it = itemOfNode.find(n);
    // Rows skipped in the first pass have no item and are skipped here too.
    if (it == itemOfNode.end()) continue;
    CDatasetItem<float>& item = som.nodeStats[it->second];
    // The stored topic values are divided by the node's training hits: 30 at 120 hits becomes
    // 0.25.
    const float hits = item.inputVector().getElement(0);
    for (int k = 0; k < topicCount; ++k)
      topicValues.setElement(k, topicRows->field(1 + static_cast<unsigned>(k)).toFloat() / hits);
    item.setOutputVector(topicValues);
    updateRange(topicLowest, topicHighest, topicValues, hierarchical(topology) && n > listed);
  }
  const int count = som.nodeStats.items();
  som.nodeStats[count - 2].setOutputVector(topicLowest);
  som.nodeStats[count - 1].setOutputVector(topicHighest);
  return true;
}

// Sizes the flow from the row count of the item table, then reads the joined rows in order and
// turns each run of as many rows as there are domains into one flow item. This relies on each
// document having exactly one row per domain.
bool CMysqlDatabase::loadFlow(CSOM<float>& som, const char* somName, const char* table) {
  ping();
  if (!som.topology) {
    std::printf("ERROR: SOM object [%p] contains now topology information\n", static_cast<void*>(&som));
    return false;
  }
  std::printf("CMysqlDatabase:: loading flow data for SOM [%s] from [%s]\n", shown(somName), shown(table));
  if (!somName || !table) {
    loadError("no map or table name");
    return false;
  }
  mysqldb::Statement catalogue(m_pConnection, "SELECT `rawdata` FROM `soms` WHERE `name` = ?");
  catalogue.bind(std::string_view(somName));
  auto row = catalogue.query();
  if (!row) {
    loadError(catalogue.error());
    return false;
  }
  if (!row->next()) {
    loadError(std::string(somName) + " not in database");
    return false;
  }
  const std::string rawdata = row->field(0).str();
  row.reset();
  const std::string itemTable = quoteIdentifier(table);
  long long count = 0;
  std::string error;
  if (!countRows(itemTable, count, error)) {
    loadError(error);
    return false;
  }

  const int rings = static_cast<int>(som.topology->rings.size());
  // Entry 0 of the rings is no domain of its own when others follow: 4 entries give 3 domains, a
  // single entry gives 1.
  const int domains = rings >= 2 ? rings - 1 : rings;
  // Also keeps the division below from dividing by zero.
  if (domains == 0) {
    loadError(std::string("SOM ") + somName + " has no domains (its topology has no rings)");
    return false;
  }
  // 300 rows with 3 domains make 100 flow items. The count covers the item table alone, so rows
  // without a matching document still take up room.
  som.setFlowSize(static_cast<int>(count / domains > INT_MAX ? INT_MAX : count / domains));

  const std::string document = mysqldb::quoteQualified({rawdata, "document"});
  // Sorting by item after date keeps the rows of documents with equal dates together, which the
  // grouping below depends on; sorting by node fixes the order inside a group.
  const std::string sql = "SELECT `node`, `item`, `date`, UNIX_TIMESTAMP(`date`) FROM " + itemTable + ", " +
                          document + " WHERE " + document + ".`id` = `item` ORDER BY `date`, `item`, `node`";
  std::printf("%s\n", sql.c_str());
  auto rows = mysqldb::query(m_pConnection, sql, &error);
  if (!rows) {
    loadError(error);
    return false;
  }
  std::printf("domains: %d\n", domains);
  std::vector<int> nodes(static_cast<size_t>(domains));
  long long origin = 0;
  int inGroup = 0, index = 0;
  for (bool first = true; rows->next(); first = false) {
    const long long time = rows->field(3).toLongLong();
    // Rows come in date order, so the first one supplies the time from which the others are
    // measured.
    if (first) {
      origin = time;
      std::printf("first ok\n");
    }
    nodes[static_cast<size_t>(inGroup++)] = rows->field(0).toInt();
    // With 3 domains two rows are only collected and the third completes the item. An incomplete
    // group at the end is not stored.
    if (inGroup < domains) continue;
    inGroup = 0;
    if (index >= static_cast<int>(som.flow.size())) {
      std::printf("CMysqlDatabase:: WARNING: more documents than the flow's %zu: the rest is left out\n",
                  som.flow.size());
      break;
    }
    const std::string date = rows->field(2).str();
    // Times are passed as seconds since the first row: 1000 with origin 400 gives 600. An earlier
    // time becomes 0, since a negative difference would wrap to a huge unsigned number.
    som.setFlowItem(index++, nodes.data(), date.c_str(),
                    time > origin ? static_cast<unsigned long>(time - origin) : 0UL);
  }
  std::printf("SQL done.\n");
  return true;
}
