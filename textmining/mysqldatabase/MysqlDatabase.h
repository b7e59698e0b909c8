// CMysqlDatabase: loads learning data from a MariaDB/MySQL database into
// datasets: numeric columns of a table, byte and token bags with topic
// vectors, and word pyramids; stores and loads self-organising maps.
//
// Values enter statements as bound parameters; table, database and column
// names are quoted as identifiers. SQL text given by the caller (queries,
// conditions) runs unchanged. Each loader appends to the dataset and returns
// whether it completed; on a failed statement it writes
// "CMysqlDatabase:: ERROR \"<server's text>\"" and keeps what it appended.
// Progress goes to standard error, other messages to standard output.
//
// Topic tables: a topic table T has rows (`id`, `topic`), topics numbered
// from 1; T_info lists the topics, one row each (`topic`, `name`). An item's
// topic vector is sparse, of dimension the number of topics, with 1.0 at
// topic - 1 for each of its topics.
#ifndef MYSQLDATABASE_MYSQLDATABASE_H
#define MYSQLDATABASE_MYSQLDATABASE_H

#include <cstdint>
#include <string>

#include "CDataset.h"

typedef struct st_mysql MYSQL;

namespace mysqldb {
class Statement;
}

template <class T>
class CSOM;

class CDatabaseException {
 public:
  CDatabaseException(const std::string& message, const char* file, int line);
  virtual ~CDatabaseException();
  virtual std::string getMessage() const;
  const std::string& getFile() const { return file; }
  int getLine() const { return line; }

 protected:
  std::string message;
  std::string file;
  int32_t line;
};

class CMysqlDatabaseException : public CDatabaseException {
 public:
  // Takes the connection's error text now (empty without a connection).
  CMysqlDatabaseException(const std::string& message, MYSQL* connection, const char* file, int line);
  // The message immediately followed by the server's text.
  std::string getMessage() const override;

 protected:
  std::string mysqlError;
};

class CMysqlDatabase {
 public:
  // Connects over the given host and port (no socket, no flags; a dropped
  // connection is renewed by the next operation). Throws
  // CMysqlDatabaseException: "Connection failed" and the server's text, or
  // when no connection handle can be made.
  CMysqlDatabase(const char* host, const char* user, const char* password, const char* database, int port);
  ~CMysqlDatabase();
  CMysqlDatabase(const CMysqlDatabase&) = delete;
  CMysqlDatabase& operator=(const CMysqlDatabase&) = delete;

  // Columns numbered from 1 in table order: inputs inFirst .. inLast, outputs
  // outFirst .. outLast (a first number of 0 or less gives no elements, but
  // its columns up to the last number are still selected), the id from `id`.
  bool loadData(CDataset<float>& dataset, const char* table, int inFirst, int inLast, int outFirst, int outLast);

  // Rows (id, byte string): one input element per byte, as a signed 8-bit
  // number, in a sparse vector; the output the item's topic vector (zeros
  // without a topic table). Throws CDatabaseException when the query fails.
  bool fetchBagOfWords(CDataset<float>& dataset, const char* query, const char* topicTable);

  // Dictionary rows (id, mean, -, weight) give the dimensions; rows (id,
  // "id:value ...") the sparse input vectors (movie mode, when the query
  // names "movieBags": value minus mean; weighted: weight times value; else
  // the value as an integer). All-zero rows are skipped. A topic table name
  // of 3 characters or fewer means none. Sets the dataset's info text.
  bool fetchBagOfWords(CDataset<float>& dataset, const char* dictQuery, const char* query,
                       const char* topicTable, int weighted);

  // Word pyramids from `dict_hyper` (`id`, `word`, `numdocs`, `level`) and
  // rows (id, "wordid:count ..."): attaches a new CPyramidOfWords<float> to
  // the dataset as its metadata (the caller deletes it) and sets the info
  // text. The condition is SQL text; it is joined in parentheses.
  bool fetchPyramidOfWords(CDataset<float>& dataset, int numLevels, int levelMin, int levelMax,
                           const char* condition, const char* query, const char* topicTable, int weighted);

  // Self-organising maps. A map named N has a row in the catalogue table
  // `soms` (made by the deployment), the node table N_som and the item table
  // N_train of its training hits; map-only mode writes only the item table,
  // as N_map. Numbers are stored as the exact floats. A save that fails
  // writes "ERROR: [<server's text>]", removes the tables it made and returns
  // false; the catalogue row is written last, once all else is stored.
  bool saveSOM(CSOM<float>& som, const char* name, int mapOnly);
  // Topology, metric, labels, prototypes (fields 0 or bit value 4; the label
  // column is `_keywords` with bit value 2), node statistics and topic values
  // of a stored map. Rows of nodes outside 0 .. nodeCount - 1 and prototypes
  // shorter than dim floats are skipped with a warning. False after an error
  // line; what was set on the map stays.
  bool loadSOM(CSOM<float>& som, const char* name, int topologyArg, int fields);
  // The map's flow from an item table joined with the table `document` of
  // the map's training database, in date order: one flow item per document,
  // one row per domain. A map without domains is refused.
  bool loadFlow(CSOM<float>& som, const char* somName, const char* table);

  MYSQL* handle() const { return m_pConnection; }
  const std::string& databaseName() const { return m_sDatabase; }

 private:
  void ping();
  // Row count of a quoted table; false with the server's text.
  bool countRows(const std::string& quotedTable, long long& count, std::string& error);
  // "retrieving ... list" and the topic count of T_info; false after the error line.
  bool topicCount(const char* topicTable, int& count);
  // The topic vectors of the items from index first on, replacing their outputs.
  bool loadTopics(CDataset<float>& dataset, int first, const char* topicTable, int topics);
  // The topic vector of one id through a prepared statement of the topic table.
  bool topicVector(mysqldb::Statement& select, int id, int topics, CDenseVector<float>& vector);

  MYSQL* m_pConnection;
  std::string m_sDatabase;
};

#endif
