// Statements of the database library: SQL text run as it stands (the caller's
// queries, statements holding only quoted identifiers) and prepared statements
// whose values are all bound parameters. Results are stored in the client and
// read row by row.
#ifndef MYSQLDATABASE_SQLSTATEMENT_H
#define MYSQLDATABASE_SQLSTATEMENT_H

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_stmt MYSQL_STMT;

namespace mysqldb {

// One value of a result row.
struct Field {
  enum Kind { Null, Integer, Real, Text };
  Kind kind = Null;
  long long integer = 0;
  double real = 0;
  std::string_view text;  // Text: the bytes as sent (valid until the next row)

  bool isNull() const { return kind == Null; }
  std::string str() const;
  double toDouble() const;
  float toFloat() const { return static_cast<float>(toDouble()); }
  long long toLongLong() const;
  int toInt() const;
};

class Rows {
 public:
  virtual ~Rows() = default;
  // Moves to the next row; false after the last.
  virtual bool next() = 0;
  virtual unsigned columns() const = 0;
  virtual unsigned long long count() const = 0;
  // A column beyond the row reads as NULL.
  virtual Field field(unsigned i) const = 0;
  virtual std::string columnName(unsigned i) const = 0;
};

// Runs SQL text unchanged. Null, with the server's error text, when the
// statement fails or gives no result set.
std::unique_ptr<Rows> query(MYSQL* db, const std::string& sql, std::string* error);
// Runs SQL text unchanged; false with the server's error text on failure.
bool execute(MYSQL* db, const std::string& sql, std::string* error);

class Statement {
 public:
  Statement(MYSQL* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // False when the statement could not be prepared (error() tells why).
  bool ok() const { return m_prepared; }
  const std::string& error() const { return m_sError; }
  // The server's error number of the last failure (0 when none).
  unsigned errorCode() const { return m_errorCode; }

  // Parameters in order; reset() starts a new list for the next run.
  Statement& bind(int value);
  Statement& bind(long long value);
  Statement& bind(double value);
  Statement& bind(float value);
  Statement& bind(std::string_view text);
  Statement& bindBlob(const void* data, size_t size);
  Statement& bindNull();
  void reset();

  // Runs the statement; false with error() on failure.
  bool execute();
  // Runs the statement and stores its result; null with error() on failure
  // or when it gives no result set. The rows stay valid until the next run.
  std::unique_ptr<Rows> query();
  unsigned long long affectedRows() const;

 private:
  bool run();
  void fail();

  MYSQL_STMT* m_pStmt = nullptr;
  bool m_prepared = false;
  std::string m_sError;
  unsigned m_errorCode = 0;
  struct Param {
    int type;
    long long integer;
    double real;
    float single;
    std::string bytes;
    unsigned long length;
    char isNull;
  };
  std::deque<Param> m_params;
};

}  // namespace mysqldb

#endif
