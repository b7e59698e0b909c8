/*
 * Sends SQL to the server and hands results back as rows that are read alike whether they came
 * from plain text or from a prepared statement. The free functions send text and get strings back;
 * a Statement collects bound values, sends them in run() and gets numbers in binary form. Callers
 * step with next() and take a Field from the current row, converting it as they need. Both kinds
 * of result are stored in the client before the first row is read, so the row count is known at
 * once.
 */
#include "SqlStatement.h"

#include <mysql.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "SqlText.h"

namespace mysqldb {

std::string Field::str() const {
  switch (kind) {
    case Integer: return std::to_string(integer);
    case Real: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", real);
      return buf;
    }
    case Text: return std::string(text);
    default: return "";
  }
}

double Field::toDouble() const {
  switch (kind) {
    case Integer: return static_cast<double>(integer);
    case Real: return real;
    // Qualified, because the plain name would find this member, which takes no argument.
    case Text: return mysqldb::toDouble(text);
    default: return 0.0;
  }
}

long long Field::toLongLong() const {
  switch (kind) {
    case Integer: return integer;
    case Real:
      // Negated so that NaN fails the test too. 9.2e18 lies just under the long long limit of
      // about 9.223e18; casting a value beyond that limit is undefined, so such values give 0.
      if (!(std::fabs(real) < 9.2e18)) return 0;
      return static_cast<long long>(real);
    case Text: return mysqldb::toLongLong(text);
    default: return 0;
  }
}

// Integers and text are clamped, 3000000000 becoming 2147483647, while a real such as 1e19 has
// already become 0 in toLongLong().
int Field::toInt() const {
  long long v = toLongLong();
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

namespace {

class TextRows : public Rows {
 public:
  explicit TextRows(MYSQL_RES* res) : m_res(res), m_columns(mysql_num_fields(res)) {}
  ~TextRows() override { mysql_free_result(m_res); }
  bool next() override {
    m_row = mysql_fetch_row(m_res);
    // The lengths belong to one row, so they are taken again after each fetch. They let a value
    // contain zero bytes.
    m_lengths = m_row ? mysql_fetch_lengths(m_res) : nullptr;
    return m_row != nullptr;
  }
  unsigned columns() const override { return m_columns; }
  unsigned long long count() const override { return mysql_num_rows(m_res); }
  Field field(unsigned i) const override {
    Field f;
    // A null pointer inside the row is an SQL NULL. Before the first next() and after the last row
    // there is no row at all, which reads the same way.
    if (!m_row || i >= m_columns || !m_row[i]) return f;
    f.kind = Field::Text;
    f.text = std::string_view(m_row[i], m_lengths[i]);
    return f;
  }
  std::string columnName(unsigned i) const override {
    if (i >= m_columns) return "";
    MYSQL_FIELD* fields = mysql_fetch_fields(m_res);
    return std::string(fields[i].name, fields[i].name_length);
  }

 private:
  MYSQL_RES* m_res;
  unsigned m_columns;
  MYSQL_ROW m_row = nullptr;
  unsigned long* m_lengths = nullptr;
};

class PreparedRows : public Rows {
 public:
  PreparedRows(MYSQL_STMT* stmt, MYSQL_RES* meta) : m_stmt(stmt), m_meta(meta) {
    m_columns = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // Sized once, before the loop: the bindings keep addresses of members of these elements, and a
    // later resize would leave them dangling.
    m_cols.resize(m_columns);
    m_binds.assign(m_columns, MYSQL_BIND());
    for (unsigned i = 0; i < m_columns; ++i) {
      Col& c = m_cols[i];
      MYSQL_BIND& b = m_binds[i];
      std::memset(&b, 0, sizeof b);
      c.name.assign(fields[i].name, fields[i].name_length);
      switch (fields[i].type) {
        case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_YEAR:
          // The client widens every integer type to the one 64-bit buffer, so field() has a single
          // integer member to read.
          c.kind = Field::Integer;
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &c.integer;
          b.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
          break;
        case MYSQL_TYPE_FLOAT:
          c.kind = Field::Real;
          b.buffer_type = MYSQL_TYPE_FLOAT;
          // The client writes a four-byte float here, so it needs its own member; isFloat tells
          // field() which of the two to read.
          b.buffer = &c.single;
          c.isFloat = true;
          break;
        case MYSQL_TYPE_DOUBLE:
          c.kind = Field::Real;
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &c.real;
          break;
        default:
          // Other types, such as decimals, dates and blobs, are fetched as bytes. 256 is only the
          // starting size, which next() raises when a value is longer.
          c.kind = Field::Text;
          c.buf.resize(256);
          b.buffer_type = MYSQL_TYPE_STRING;
          b.buffer = c.buf.data();
          b.buffer_length = c.buf.size();
          break;
      }
      b.length = &c.length;
      b.is_null = &c.isNull;
      b.error = &c.error;
    }
    m_bound = mysql_stmt_bind_result(m_stmt, m_binds.data()) == 0;
  }
  // The metadata is owned here, the statement handle is not: its stored result is released but the
  // handle stays open. These rows must therefore be destroyed before their Statement, and before
  // it runs again.
  ~PreparedRows() override {
    mysql_free_result(m_meta);
    mysql_stmt_free_result(m_stmt);
  }
  bool next() override {
    if (!m_bound) return false;
    int rc = mysql_stmt_fetch(m_stmt);
    // On truncation c.length still holds the full size. A value of 1000 bytes in a 256-byte buffer
    // makes the buffer grow to 1000, and the column is fetched again from offset 0. Columns that
    // fitted are left alone.
    if (rc == MYSQL_DATA_TRUNCATED) {
      bool grown = false;
      for (unsigned i = 0; i < m_columns; ++i) {
        Col& c = m_cols[i];
        if (c.kind != Field::Text || c.isNull || c.length <= c.buf.size()) continue;
        c.buf.resize(c.length);
        // Resizing may move the bytes, so the binding needs the new address as well as the new
        // size.
        m_binds[i].buffer = c.buf.data();
        m_binds[i].buffer_length = c.buf.size();
        grown = true;
        if (mysql_stmt_fetch_column(m_stmt, &m_binds[i], i, 0) != 0) return false;
      }
      // The client keeps its own copy of the bindings: the next rows go to
      // the grown buffers only once they are bound again.
      if (grown && mysql_stmt_bind_result(m_stmt, m_binds.data()) != 0) m_bound = false;
      // The current row is complete by now, even if binding again failed; that failure ends the
      // rows at the following call.
      rc = 0;
    }
    m_valid = rc == 0;
    return m_valid;
  }
  unsigned columns() const override { return m_columns; }
  unsigned long long count() const override { return mysql_stmt_num_rows(m_stmt); }
  Field field(unsigned i) const override {
    Field f;
    if (!m_valid || i >= m_columns || m_cols[i].isNull) return f;
    const Col& c = m_cols[i];
    f.kind = c.kind;
    if (c.kind == Field::Integer) f.integer = c.integer;
    else if (c.kind == Field::Real) f.real = c.isFloat ? c.single : c.real;
    else f.text = std::string_view(c.buf.data(), c.length < c.buf.size() ? c.length : c.buf.size());
    return f;
  }
  std::string columnName(unsigned i) const override { return i < m_columns ? m_cols[i].name : ""; }

 private:
  struct Col {
    Field::Kind kind = Field::Text;
    long long integer = 0;
    double real = 0;
    float single = 0;
    bool isFloat = false;
    std::vector<char> buf;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
    std::string name;
  };
  MYSQL_STMT* m_stmt;
  MYSQL_RES* m_meta;
  unsigned m_columns = 0;
  std::vector<Col> m_cols;
  std::vector<MYSQL_BIND> m_binds;
  bool m_bound = false;
  bool m_valid = false;
};

}  // namespace

// The error pointer may be null when the caller does not want the text.
std::unique_ptr<Rows> query(MYSQL* db, const std::string& sql, std::string* error) {
  if (mysql_real_query(db, sql.data(), sql.size()) != 0) {
    if (error) *error = mysql_error(db);
    return nullptr;
  }
  MYSQL_RES* res = mysql_store_result(db);
  if (!res) {
    // A missing result means either a statement without columns, such as an UPDATE, or a failure
    // while reading; the field count tells them apart.
    if (error) *error = mysql_field_count(db) == 0 ? "the statement gives no result set" : mysql_error(db);
    return nullptr;
  }
  return std::make_unique<TextRows>(res);
}

bool execute(MYSQL* db, const std::string& sql, std::string* error) {
  if (mysql_real_query(db, sql.data(), sql.size()) != 0) {
    if (error) *error = mysql_error(db);
    return false;
  }
  // A statement that made a result set anyway: read and drop it.
  if (MYSQL_RES* res = mysql_store_result(db)) mysql_free_result(res);
  return true;
}

// On failure the object still exists with m_prepared false. run() then returns at once and leaves
// m_sError as set here, so the reason stays readable.
Statement::Statement(MYSQL* db, const std::string& sql) {
  m_pStmt = db ? mysql_stmt_init(db) : nullptr;
  if (!m_pStmt) {
    m_sError = db ? mysql_error(db) : "no connection";
    return;
  }
  m_prepared = mysql_stmt_prepare(m_pStmt, sql.data(), sql.size()) == 0;
  if (!m_prepared) fail();
}

Statement::~Statement() {
  if (m_pStmt) mysql_stmt_close(m_pStmt);
}

void Statement::fail() {
  m_sError = m_pStmt ? mysql_stmt_error(m_pStmt) : "no statement";
  m_errorCode = m_pStmt ? mysql_stmt_errno(m_pStmt) : 0;
}

Statement& Statement::bind(int value) { return bind(static_cast<long long>(value)); }

Statement& Statement::bind(long long value) {
  Param p{};
  p.type = MYSQL_TYPE_LONGLONG;
  p.integer = value;
  m_params.push_back(std::move(p));
  return *this;
}

Statement& Statement::bind(double value) {
  Param p{};
  p.type = MYSQL_TYPE_DOUBLE;
  p.real = value;
  m_params.push_back(std::move(p));
  return *this;
}

// Kept apart from the double form so that the value is sent in single precision, without widening.
Statement& Statement::bind(float value) {
  Param p{};
  p.type = MYSQL_TYPE_FLOAT;
  p.single = value;
  m_params.push_back(std::move(p));
  return *this;
}

// The bytes are copied, so the caller's text may go away before the statement runs.
Statement& Statement::bind(std::string_view text) {
  Param p{};
  p.type = MYSQL_TYPE_STRING;
  p.bytes.assign(text);
  m_params.push_back(std::move(p));
  return *this;
}

Statement& Statement::bindBlob(const void* data, size_t size) {
  Param p{};
  p.type = MYSQL_TYPE_BLOB;
  p.bytes.assign(static_cast<const char*>(data), size);
  m_params.push_back(std::move(p));
  return *this;
}

Statement& Statement::bindNull() {
  Param p{};
  p.type = MYSQL_TYPE_NULL;
  p.isNull = 1;
  m_params.push_back(std::move(p));
  return *this;
}

// Values survive a run, so running again sends the same ones. Without a reset, binding two more to
// a statement of two makes four, which run() refuses.
void Statement::reset() { m_params.clear(); }

bool Statement::run() {
  if (!m_prepared) return false;
  // The bind call takes no count and reads as many entries as the statement has parameters, so a
  // shorter list would be read past its end.
  if (mysql_stmt_param_count(m_pStmt) != m_params.size()) {
    m_sError = "the statement takes " + std::to_string(mysql_stmt_param_count(m_pStmt)) + " values, " +
               std::to_string(m_params.size()) + " were given";
    return false;
  }
  std::vector<MYSQL_BIND> binds(m_params.size());
  for (size_t i = 0; i < m_params.size(); ++i) {
    Param& p = m_params[i];
    MYSQL_BIND& b = binds[i];
    std::memset(&b, 0, sizeof b);
    b.buffer_type = static_cast<enum_field_types>(p.type);
    // The bindings point into m_params, which must not change until the execution is over. Param
    // p{} zeroes isNull, so only bindNull() marks a null.
    b.is_null = &p.isNull;
    switch (p.type) {
      case MYSQL_TYPE_LONGLONG: b.buffer = &p.integer; break;
      case MYSQL_TYPE_DOUBLE: b.buffer = &p.real; break;
      case MYSQL_TYPE_FLOAT: b.buffer = &p.single; break;
      case MYSQL_TYPE_NULL: break;
      default:
        p.length = p.bytes.size();
        b.buffer = p.bytes.data();
        b.buffer_length = p.length;
        b.length = &p.length;
        break;
    }
  }
  // Without parameters there is nothing to bind and the call is skipped. A failed bind stops the
  // execution, and both failures take their text from the statement handle.
  if ((!binds.empty() && mysql_stmt_bind_param(m_pStmt, binds.data()) != 0) || mysql_stmt_execute(m_pStmt) != 0) {
    fail();
    return false;
  }
  return true;
}

bool Statement::execute() {
  if (!run()) return false;
  // Results nobody asked for are read and dropped.
  if (mysql_stmt_field_count(m_pStmt) > 0) {
    mysql_stmt_store_result(m_pStmt);
    mysql_stmt_free_result(m_pStmt);
  }
  return true;
}

std::unique_ptr<Rows> Statement::query() {
  if (!run()) return nullptr;
  MYSQL_RES* meta = mysql_stmt_result_metadata(m_pStmt);
  if (!meta) {
    m_sError = "the statement gives no result set";
    return nullptr;
  }
  // The metadata belongs to this function until PreparedRows takes it over, hence the release on
  // failure. Storing the whole result first is what makes count() exact.
  if (mysql_stmt_store_result(m_pStmt) != 0) {
    fail();
    mysql_free_result(meta);
    return nullptr;
  }
  return std::make_unique<PreparedRows>(m_pStmt, meta);
}

unsigned long long Statement::affectedRows() const { return m_pStmt ? mysql_stmt_affected_rows(m_pStmt) : 0; }

}  // namespace mysqldb
