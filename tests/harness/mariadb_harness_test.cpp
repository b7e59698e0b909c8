// The private MariaDB server is reachable on loopback and round-trips a row.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// getenv returns null for an unset variable, and a std::string must not be built from null. An
// unset variable therefore reads as empty, and an empty port becomes 0 through atoi.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Returns an open connection that the caller must close, or null after recording a failure.
// ADD_FAILURE is used because the ASSERT macros need a function returning void.
MYSQL* connectTcp(const std::string& password) {
  MYSQL* db = mysql_init(nullptr);
  unsigned int proto = MYSQL_PROTOCOL_TCP;
  // For the host name localhost the client library would otherwise pick the Unix socket.
  mysql_options(db, MYSQL_OPT_PROTOCOL, &proto);
  unsigned int port = static_cast<unsigned int>(std::atoi(env("ZEL_TEST_DB_PORT").c_str()));
  if (!mysql_real_connect(db, env("ZEL_TEST_DB_HOST").c_str(), env("ZEL_TEST_DB_USER").c_str(),
                          password.c_str(), env("ZEL_TEST_DB_NAME").c_str(), port, nullptr, 0)) {
    // The error text belongs to the handle, so it is read before mysql_close frees it.
    ADD_FAILURE() << "connect: " << mysql_error(db);
    mysql_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

TEST(Harness, MariaDbOnLoopbackRoundTripsARow) {
  // Stops before any statement runs if the host is not loopback, since the test creates a table
  // and empties it.
  ASSERT_EQ(env("ZEL_TEST_DB_HOST"), "127.0.0.1");
  MYSQL* db = connectTcp(env("ZEL_TEST_DB_PASSWORD"));
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(mysql_query(db, "CREATE TABLE IF NOT EXISTS harness_probe (id INT PRIMARY KEY, txt BLOB)"), 0)
      << mysql_error(db);
  // The table outlives a run. Old rows must go, or the insert of id 7 would violate the primary
  // key.
  ASSERT_EQ(mysql_query(db, "DELETE FROM harness_probe"), 0);

  // The quote and the backslash would need escaping inside SQL text, and the byte 0xE9 at the end
  // is not valid UTF-8. Binding the value to a BLOB column must bring all of them back unchanged.
  const char payload[] = "it's a \\ probe \xe9";
  MYSQL_STMT* st = mysql_stmt_init(db);
  const char* sql = "INSERT INTO harness_probe (id, txt) VALUES (?, ?)";
  ASSERT_EQ(mysql_stmt_prepare(st, sql, std::strlen(sql)), 0) << mysql_stmt_error(st);
  int id = 7;
  // Leaves out the terminating zero, so 1 is taken off sizeof.
  unsigned long len = sizeof payload - 1;
  MYSQL_BIND b[2] = {};
  b[0].buffer_type = MYSQL_TYPE_LONG;
  b[0].buffer = &id;
  b[1].buffer_type = MYSQL_TYPE_BLOB;
  b[1].buffer = const_cast<char*>(payload);
  b[1].buffer_length = len;
  b[1].length = &len;
  ASSERT_EQ(mysql_stmt_bind_param(st, b), 0);
  ASSERT_EQ(mysql_stmt_execute(st), 0) << mysql_stmt_error(st);
  mysql_stmt_close(st);

  ASSERT_EQ(mysql_query(db, "SELECT id, txt FROM harness_probe"), 0);
  MYSQL_RES* res = mysql_store_result(db);
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(mysql_num_rows(res), 1u);
  MYSQL_ROW row = mysql_fetch_row(res);
  // A BLOB is compared by its length, since it need not end at the first zero byte.
  unsigned long* lens = mysql_fetch_lengths(res);
  EXPECT_STREQ(row[0], "7");
  EXPECT_EQ(std::string(row[1], lens[1]), std::string(payload, len));
  mysql_free_result(res);
  mysql_close(db);
}

TEST(Harness, MariaDbRefusesAWrongPassword) {
  MYSQL* db = mysql_init(nullptr);
  unsigned int proto = MYSQL_PROTOCOL_TCP;
  mysql_options(db, MYSQL_OPT_PROTOCOL, &proto);
  unsigned int port = static_cast<unsigned int>(std::atoi(env("ZEL_TEST_DB_PORT").c_str()));
  // The host and port are those of the working connection, so the password is what makes this
  // attempt fail.
  EXPECT_EQ(mysql_real_connect(db, "127.0.0.1", env("ZEL_TEST_DB_USER").c_str(), "not-the-password",
                               env("ZEL_TEST_DB_NAME").c_str(), port, nullptr, 0),
            nullptr);
  EXPECT_EQ(mysql_errno(db), 1045u);  // access denied
  // A handle needs closing even when the connection attempt failed.
  mysql_close(db);
}

// The administrators log in through the server's socket only: root has no
// password-less login over TCP.
TEST(Harness, MariaDbRootHasNoPasswordlessTcpLogin) {
  unsigned int port = static_cast<unsigned int>(std::atoi(env("ZEL_TEST_DB_PORT").c_str()));
  // Both spellings are tried with TCP forced, because localhost would otherwise go through the
  // socket.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    MYSQL* db = mysql_init(nullptr);
    unsigned int proto = MYSQL_PROTOCOL_TCP;
    mysql_options(db, MYSQL_OPT_PROTOCOL, &proto);
    EXPECT_EQ(mysql_real_connect(db, host, "root", "", nullptr, port, nullptr, 0), nullptr) << host;
    // The code shows that the server answered and refused. A server that cannot be reached gives a
    // different error.
    EXPECT_EQ(mysql_errno(db), 1045u) << host << ": " << mysql_error(db);
    mysql_close(db);
  }
}
