/*
 * Loads documents, word vectors and topic labels from MySQL tables into a CDataset. One connection
 * lives as long as the CMysqlDatabase object, and each loader pings it before its first query.
 * Rows are turned into items or pyramids through dense vectors that most loaders reuse from row to
 * row. Topics come in a second pass, which looks up the id of each newly loaded document. Most
 * failures print an error line and return false, and what was loaded up to then stays in the
 * dataset.
 */
#include "MysqlDatabase.h"

#include <mysql.h>
#include <sys/types.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CDenseVector.h"
#include "CPyramidOfWords.h"
#include "CSparseVector.h"
#include "SqlStatement.h"
#include "SqlText.h"

using mysqldb::quoteIdentifier;

namespace {

// Passing null to printf for %s is undefined, so a readable word takes its place.
const char* shown(const char* s) { return s ? s : "(null)"; }

void errorLine(const std::string& error) { std::printf("CMysqlDatabase:: ERROR \"%s\"\n", error.c_str()); }

// Every `every` counts a line that the next one overwrites on a terminal.
void progress(const char* what, int n, int every) {
  // The line ends with a newline and the escape sequence for one line up, so the next line written
  // covers it.
  if (n % every == 0) std::fprintf(stderr, "CMysqlDatabase:: %7d %s stored\n\x1b[A", n, what);
}

void finalLine(const char* what, int n) { std::fprintf(stderr, "CMysqlDatabase:: %7d %s stored\n", n, what); }

// SQL counts are 64 bits wide. A count of 3000000000 becomes INT_MAX instead of wrapping to a
// negative number.
int clampInt(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

// The value as it reads when written with six decimals.
double sixDecimals(float v) {
  // The largest float needs 39 digits before the point, so 64 bytes are enough. The float nearest
  // 0.1 comes back as the double 0.1, without the digits that a plain conversion would add.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return mysqldb::toDouble(buf);
}

// Returns the text without copying it if the field already holds text, and otherwise formats it
// into scratch. The result points into one of the two and must be used before that one changes.
std::string_view textOf(const mysqldb::Field& f, std::string& scratch) {
  if (f.kind == mysqldb::Field::Text) return f.text;
  scratch = f.str();
  return scratch;
}

}  // namespace

CDatabaseException::CDatabaseException(const std::string& m, const char* f, int l)
    : message(m), file(f ? f : ""), line(l) {}

CDatabaseException::~CDatabaseException() = default;

std::string CDatabaseException::getMessage() const { return message; }

CMysqlDatabaseException::CMysqlDatabaseException(const std::string& m, MYSQL* connection, const char* f, int l)
    : CDatabaseException(m, f, l), mysqlError(connection ? mysql_error(connection) : "") {}

std::string CMysqlDatabaseException::getMessage() const { return message + mysqlError; }

CMysqlDatabase::CMysqlDatabase(const char* host, const char* user, const char* password, const char* database,
                               int port)
    : m_pConnection(mysql_init(nullptr)) {
  if (!m_pConnection)
    throw CMysqlDatabaseException("Could not make a connection handle", nullptr, __FILE__, __LINE__);
  // Set before connecting, so that a later ping can reopen a connection the server has dropped.
  my_bool reconnect = 1;
  mysql_options(m_pConnection, MYSQL_OPT_RECONNECT, &reconnect);
  // Port 0 means the default port. A negative port is turned into 0, since the cast to unsigned
  // would make it a huge number.
  if (!mysql_real_connect(m_pConnection, host, user, password, database,
                          static_cast<unsigned>(port < 0 ? 0 : port), nullptr, 0)) {
    // The exception reads the error text from the handle in its constructor, so it is built before
    // the handle is closed. The destructor does not run for a constructor that throws, so the
    // handle must be closed here.
    CMysqlDatabaseException e("Connection failed", m_pConnection, __FILE__, __LINE__);
    mysql_close(m_pConnection);
    m_pConnection = nullptr;
    throw e;
  }
  m_sDatabase = database ? database : "";
}

CMysqlDatabase::~CMysqlDatabase() {
  if (m_pConnection) mysql_close(m_pConnection);
}

// Statements prepared before a reconnect are lost, so the loaders ping first and prepare
// afterwards. A connection that is still down shows up as an error of the next query.
void CMysqlDatabase::ping() { mysql_ping(m_pConnection); }

// Inserts quotedTable into the SQL as it stands, so the caller must have quoted it. If the query
// fails, count keeps its old value and error holds the reason.
bool CMysqlDatabase::countRows(const std::string& quotedTable, long long& count, std::string& error) {
  auto rows = mysqldb::query(m_pConnection, "SELECT COUNT(*) FROM " + quotedTable, &error);
  if (!rows) return false;
  count = rows->next() ? rows->field(0).toLongLong() : 0;
  return true;
}

// Takes the number of rows in the table named topicTable plus _info as the number of topics. This
// count fixes the length of the topic vectors and the highest topic number accepted.
bool CMysqlDatabase::topicCount(const char* topicTable, int& count) {
  std::printf("CMysqlDatabase:: retrieving %s list\n", topicTable);
  long long n = 0;
  std::string error;
  // The suffix is added before quoting, so that the whole name lies inside one pair of quotes.
  if (!countRows(quoteIdentifier(std::string(topicTable) + "_info"), n, error)) {
    errorLine(error);
    return false;
  }
  count = clampInt(n);
  return true;
}

// Runs the prepared select for one id and sets a 1 for each topic found. Topics are numbered from
// 1: with 5 topics, the rows 1 and 4 give (1, 0, 0, 1, 0). An id without rows gives a zero vector
// and still returns true; on false the error is left in select.
bool CMysqlDatabase::topicVector(mysqldb::Statement& select, int id, int topics, CDenseVector<float>& vector) {
  select.reset();
  select.bind(id);
  auto rows = select.query();
  if (!rows) return false;
  vector.zeros();
  while (rows->next()) {
    int topic = rows->field(0).toInt();
    // A number outside the range would index past the vector. The row is skipped with a warning
    // and the load goes on.
    if (topic < 1 || topic > topics) {
      std::printf("CMysqlDatabase:: WARNING: topic %d of item %d is not between 1 and %d: skipped\n", topic, id,
                  topics);
      continue;
    }
    vector.setElement(topic - 1, 1.0f);
  }
  return true;
}

// Starts at first, the index of the first item added by the current load, so that items already in
// the dataset keep their outputs. If a query fails midway, the items before it keep their new
// topic vectors.
bool CMysqlDatabase::loadTopics(CDataset<float>& dataset, int first, const char* topicTable, int topics) {
  // Prepared once and then run with a new id for each item.
  mysqldb::Statement select(m_pConnection, "SELECT `topic` FROM " + quoteIdentifier(topicTable) + " WHERE `id` = ?");
  if (!select.ok()) {
    errorLine(select.error());
    return false;
  }
  CDenseVector<float> vector(topics);
  int stored = 0;
  for (int i = first; i < dataset.items(); ++i) {
    if (!topicVector(select, dataset[i].id(), topics, vector)) {
      errorLine(select.error());
      return false;
    }
    dataset[i].setOutputVector(CSparseVector<float>(vector));
    progress("topics", ++stored, 100);
  }
  finalLine("topics", stored);
  return true;
}

// Column numbers count from 1 in the order DESC lists them, and both ranges include their ends.
// The result has the id in field 0, then the nIn inputs, then the nOut outputs. Fields follow the
// table's order, so the input range must come before the output range and not overlap it.
bool CMysqlDatabase::loadData(CDataset<float>& dataset, const char* table, int inFirst, int inLast, int outFirst,
                              int outLast) {
  ping();
  // A range that starts below 1 or ends before it starts counts as empty. Columns 2 to 4 give 3
  // inputs.
  int nIn = inFirst > 0 && inLast >= inFirst ? inLast - inFirst + 1 : 0;
  int nOut = outFirst > 0 && outLast >= outFirst ? outLast - outFirst + 1 : 0;
  std::string quoted = quoteIdentifier(table ? table : "");
  std::string error;
  auto desc = mysqldb::query(m_pConnection, "DESC " + quoted, &error);
  if (!desc) {
    errorLine(error);
    return false;
  }
  std::string select = "SELECT `id`";
  for (int column = 1; desc->next(); ++column) {
    std::string name = desc->field(0).str();
    std::printf("%s %d\n", name.c_str(), column);
    if ((column >= inFirst && column <= inLast) || (column >= outFirst && column <= outLast))
      select += ", " + quoteIdentifier(name);
  }
  select += " FROM " + quoted;
  std::printf("%s\n", select.c_str());
  auto rows = mysqldb::query(m_pConnection, select, &error);
  if (!rows) {
    errorLine(error);
    return false;
  }
  CDenseVector<float> in(nIn), out(nOut);
  while (rows->next()) {
    for (int k = 0; k < nIn; ++k) in.setElement(k, static_cast<float>(rows->field(1 + k).toDouble()));
    // With 3 inputs, the first output is field 4, behind the id and the inputs.
    for (int k = 0; k < nOut; ++k) out.setElement(k, static_cast<float>(rows->field(1 + nIn + k).toDouble()));
    dataset.appendItem(CDatasetItem<float>(in, out, rows->field(0).toInt()));
    progress("items", dataset.items(), 1000);
  }
  finalLine("items", dataset.items());
  return true;
}

// Reads each document as a string of bytes in which byte i is the value of dimension i, so the
// vector is as long as the string. A failing document query throws CDatabaseException, whereas
// topic errors return false.
bool CMysqlDatabase::fetchBagOfWords(CDataset<float>& dataset, const char* query, const char* topicTable) {
  ping();
  std::printf("CMysqlDatabase::fetchBagOfWords(%s, %s)\n", shown(query), shown(topicTable));
  bool withTopics = topicTable && *topicTable;
  int topics = 0;
  // The topic count is needed before the rows are read, because each item is created with an
  // output vector of that length.
  if (withTopics && !topicCount(topicTable, topics)) return false;
  std::string error = "no query";
  auto rows = query ? mysqldb::query(m_pConnection, query, &error) : nullptr;
  if (!rows) throw CDatabaseException(error, __FILE__, __LINE__);
  std::printf("We have %d topics\n", topics);

  // Remembers where the new items begin, so that loadTopics passes over the older ones.
  int first = dataset.items();
  std::string scratch;
  while (rows->next()) {
    std::string_view bytes = textOf(rows->field(1), scratch);
    CDenseVector<float> dense(static_cast<int>(bytes.size()));
    // Whether plain char is signed depends on the platform. The cast fixes it, so byte 200 reads
    // as -56 everywhere.
    for (size_t i = 0; i < bytes.size(); ++i)
      dense.setElement(static_cast<int>(i), static_cast<float>(static_cast<signed char>(bytes[i])));
    dataset.appendItem(
        CDatasetItem<float>(CSparseVector<float>(dense), CDenseVector<float>(topics), rows->field(0).toInt()));
    progress("items", dataset.items(), 100);
  }
  finalLine("items", dataset.items());
  if (!withTopics) {
    finalLine("topics", dataset.items());
    return true;
  }
  return loadTopics(dataset, first, topicTable, topics);
}

// The dictionary query defines the dimensions, and the document query gives each id a text of word
// tokens that are looked up in it. A token's value depends on the mode: difference from the mean,
// weighted value or plain count. The dataset's info text is set at the very end, so it is not
// changed by a load that fails.
bool CMysqlDatabase::fetchBagOfWords(CDataset<float>& dataset, const char* dictQuery, const char* query,
                                     const char* topicTable, int weighted) {
  ping();
  if (!dictQuery || !query) {
    errorLine("no query");
    return false;
  }
  // Movie mode is chosen by the text of the query. It changes which dictionary column is read and
  // how a value is computed.
  bool movie = std::strstr(query, "movieBags") != nullptr;
  long long documents = 0;
  std::string error;
  std::vector<std::string> table = mysqldb::tableAfterFrom(query);
  // The number of documents is just printed in this method, so a failed count does not stop the
  // load.
  if (table.empty() || !countRows(mysqldb::quoteQualified(table), documents, error)) documents = 0;
  std::printf("We have %d documents\n", clampInt(documents));

  std::printf("%s\n", dictQuery);
  auto dict = mysqldb::query(m_pConnection, dictQuery, &error);
  if (!dict) {
    errorLine(error);
    return false;
  }
  std::unordered_map<int, int> dimensionOf;
  std::vector<float> factor;  // the mean (movie mode) or the weight of each dimension
  while (dict->next()) {
    // A word's dimension is its position among the dictionary rows, taken before factor grows. If
    // an id comes twice, the later row's dimension is the one used, and the earlier one stays
    // without words.
    dimensionOf[dict->field(0).toInt()] = static_cast<int>(factor.size());
    factor.push_back(dict->field(movie ? 1 : 3).toFloat());
  }
  int dimensions = static_cast<int>(factor.size());
  std::printf("We have %d dimensions\n", dimensions);

  // A table name of three characters or fewer counts as no topic table.
  bool withTopics = topicTable && std::strlen(topicTable) > 3;
  int topics = 0;
  if (withTopics && !topicCount(topicTable, topics)) return false;
  std::printf("We have %d topics\n", topics);

  std::printf("%s\n", query);
  auto rows = mysqldb::query(m_pConnection, query, &error);
  if (!rows) {
    errorLine(error);
    return false;
  }
  int first = dataset.items();
  CDenseVector<float> vector(dimensions);
  std::vector<mysqldb::WordToken> tokens;
  std::string scratch;
  // Items start without outputs; loadTopics sets them afterwards if there is a topic table.
  const CDenseVector<float> noOutput(0);
  while (rows->next()) {
    vector.zeros();
    tokens.clear();
    mysqldb::parseWordTokens(textOf(rows->field(1), scratch), tokens);
    for (const auto& t : tokens) {
      auto it = dimensionOf.find(t.id);
      // Words that the dictionary does not list are ignored.
      if (it == dimensionOf.end()) continue;
      int j = it->second;
      // In movie mode a value of 4 with a mean of 3.5 gives 0.5. Otherwise a weight of 2 and a
      // value of 3 give 6, and without weighting the token's count is used alone.
      double value = movie ? t.value - static_cast<double>(factor[static_cast<size_t>(j)])
                     : weighted ? static_cast<double>(factor[static_cast<size_t>(j)]) * t.value
                                : static_cast<double>(t.count);
      vector.setElement(j, static_cast<float>(value));
    }
    // A document without any nonzero value is left out, so the dataset can grow by fewer items
    // than the query has rows.
    if (vector.euclideanLength(false) > 0) {
      dataset.appendItem(CDatasetItem<float>(CSparseVector<float>(vector), noOutput, rows->field(0).toInt()));
      progress("items", dataset.items(), 100);
    }
  }
  finalLine("items", dataset.items());
  if (withTopics && !loadTopics(dataset, first, topicTable, topics)) return false;

  std::string info = m_sDatabase + ":" + dictQuery + ":" + query;
  if (withTopics) info += std::string(":") + topicTable;
  dataset.setInfo(info);
  return true;
}

// Cuts the range from levelMin to levelMax into numLevels equal slices and builds a separate
// dictionary for each, with slice 0 at the top. Each document then gets one vector per slice. The
// result is attached to the dataset as metadata and not as items.
bool CMysqlDatabase::fetchPyramidOfWords(CDataset<float>& dataset, int numLevels, int levelMin, int levelMax,
                                         const char* condition, const char* query, const char* topicTable,
                                         int weighted) {
  ping();
  if (numLevels < 0 || !query) {
    errorLine(numLevels < 0 ? "a negative number of levels" : "no query");
    return false;
  }
  // Held by a unique_ptr while dictionaries and documents are read, so that an early return frees
  // the whole set.
  auto pyramids = std::make_unique<CPyramidOfWords<float>>(numLevels);
  std::vector<std::map<int, int>> dimensionOf(static_cast<size_t>(numLevels));
  std::vector<CDenseVector<float>> levels(static_cast<size_t>(numLevels));

  std::printf("CMysqlDatabase::fetchPyramidOfWords()\n");
  long long documents = 0;
  std::string error;
  std::vector<std::string> table = mysqldb::tableAfterFrom(query);
  if (table.empty() || !countRows(mysqldb::quoteQualified(table), documents, error)) documents = 0;
  std::printf("We have %d documents\n", clampInt(documents));

  // Without levels there is nothing to divide, and the step is 0.
  float step = numLevels > 0 ? static_cast<float>(levelMax - levelMin) / static_cast<float>(numLevels) : 0.0f;
  std::string sql = "SELECT `id`, `word`, `numdocs` FROM `dict_hyper` WHERE `level` >= ? AND `level` < ?";
  // The parentheses keep an OR inside the condition from getting round the level bounds. The
  // condition goes into the SQL as written.
  if (condition && *condition) sql += std::string(" AND (") + condition + ")";
  mysqldb::Statement select(m_pConnection, sql);
  auto& words = pyramids->words();
  auto& weights = pyramids->weights();
  std::string scratch;
  for (int l = 0; l < numLevels; ++l) {
    words.emplace_back();
    weights.emplace_back();
    // For levels 0 to 10 in 5 slices the step is 2: slice 0 covers 8 to 10 and slice 4 covers 0 to
    // 2. The upper bound is excluded, so a word exactly at levelMax falls into no slice.
    float lo = std::fma(-static_cast<float>(l + 1), step, static_cast<float>(levelMax));
    float hi = lo + step;
    select.reset();
    // Rounding to six decimals removes small float differences, such as those between the lower
    // bound of one slice and the upper bound of the next.
    select.bind(sixDecimals(lo)).bind(sixDecimals(hi));
    auto rows = select.query();
    if (!rows) {
      errorLine(select.error());
      return false;
    }
    auto& map = dimensionOf[static_cast<size_t>(l)];
    while (rows->next()) {
      int id = rows->field(0).toInt();
      // The size of the map is the next free dimension and must stay equal to the lengths of the
      // word and weight lists. A repeated id would add to the lists but not to the map.
      if (map.count(id)) {
        std::printf("CMysqlDatabase:: WARNING: word id %d repeated in level %d: its first dimension stays\n", id, l);
        continue;
      }
      int k = static_cast<int>(map.size());
      map[id] = k;
      words.back().emplace_back(textOf(rows->field(1), scratch));
      double numdocs = rows->field(2).toDouble();
      float weight = 0.0f;
      if (numdocs > 0) {
        // The weight is the logarithm of all documents over those containing the word: with 1000
        // documents and numdocs 10 it is ln(100), about 4.6. Rare words count for more.
        weight = static_cast<float>(std::log(static_cast<double>(static_cast<float>(documents)) / numdocs));
      } else {
        // The word keeps its dimension, so that the lists stay aligned, but has no influence when
        // weighting is on.
        std::printf("CMysqlDatabase:: WARNING: word id %d has numdocs %g: weight 0\n", id, numdocs);
      }
      weights.back().push_back(weight);
    }
    std::printf("Level %2d (%5.2f <= level < %5.2f): %5zd dimensional\n", l, static_cast<double>(lo),
                static_cast<double>(hi), static_cast<ssize_t>(map.size()));
    // The dictionary of this level is now complete, so the vector can be given its final length.
    // It is reused for each document.
    levels[static_cast<size_t>(l)] = CDenseVector<float>(static_cast<int>(map.size()));
  }

  auto rows = mysqldb::query(m_pConnection, query, &error);
  if (!rows) {
    errorLine(error);
    return false;
  }
  std::vector<mysqldb::WordToken> tokens;
  for (int c = 0; rows->next(); ++c) {
    for (auto& v : levels) v.zeros();
    tokens.clear();
    mysqldb::parseWordTokens(textOf(rows->field(1), scratch), tokens);
    for (const auto& t : tokens) {
      // The search does not stop at the first match, because an id may occur in the dictionaries
      // of several levels.
      for (int l = 0; l < numLevels; ++l) {
        const auto& map = dimensionOf[static_cast<size_t>(l)];
        auto it = map.find(t.id);
        if (it == map.end()) continue;
        float value = static_cast<float>(t.count);
        if (weighted) value *= weights[static_cast<size_t>(l)][static_cast<size_t>(it->second)];
        levels[static_cast<size_t>(l)].setElement(it->second, value);
      }
    }
    progress("pyramids", c, 100);
    // Takes copies of the level vectors, which are therefore free for the next row. Documents
    // without known words are kept here as zero vectors.
    pyramids->addPyramid(rows->field(0).toInt(), levels.data());
  }
  finalLine("pyramids", pyramids->size());
  // From here on an early return no longer deletes the set. The plain pointer is still needed
  // below to add the topics.
  CPyramidOfWords<float>* set = pyramids.release();
  dataset.setMetaData(set);

  char counts[64];
  // For 120 documents and 5 levels the text ends in :META:PYRAMIDS:120:5.
  std::snprintf(counts, sizeof counts, ":META:PYRAMIDS:%d:%d", set->size(), numLevels);
  std::string info = m_sDatabase + ":" + (condition ? condition : "") + ":" + query + counts;
  if (!topicTable || std::strlen(topicTable) < 4) {
    dataset.setInfo(info);
    return true;
  }

  int topics = 0;
  // If reading the topics fails, the pyramids stay attached to the dataset, but its info text is
  // not set.
  if (!topicCount(topicTable, topics)) return false;
  std::printf("We have %d topics\n", topics);
  mysqldb::Statement topicSelect(m_pConnection,
                                 "SELECT `topic` FROM " + quoteIdentifier(topicTable) + " WHERE `id` = ?");
  if (!topicSelect.ok()) {
    errorLine(topicSelect.error());
    return false;
  }
  CDenseVector<float> vector(topics);
  // addTopics gives its vector to the next pyramid without one, so the loop must go through the
  // pyramids in order and skip none. A document without topics gets a zero vector for the same
  // reason.
  for (int p = 0; p < set->size(); ++p) {
    if (!topicVector(topicSelect, set->id(p), topics, vector)) {
      errorLine(topicSelect.error());
      return false;
    }
    // The set takes ownership of the new vector.
    set->addTopics(new CSparseVector<float>(vector));
    progress("topics", p + 1, 100);
  }
  finalLine("topics", set->size());
  dataset.setInfo(info + ":" + topicTable);
  return true;
}
