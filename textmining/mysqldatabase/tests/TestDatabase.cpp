/*
 * Gives tests a raw client connection to the server named by environment variables, for preparing
 * tables and reading them back, and opens database objects under test on the same server. Failures
 * are recorded in the running test and do not throw.
 */
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>

std::string testEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// An unset port variable becomes 0, which makes the client use its default port.
TestDatabase::TestDatabase() : m_db(mysql_init(nullptr)) {
  unsigned port = static_cast<unsigned>(std::atoi(testEnv("ZEL_TEST_DB_PORT").c_str()));
  if (!mysql_real_connect(m_db, testEnv("ZEL_TEST_DB_HOST").c_str(), testEnv("ZEL_TEST_DB_USER").c_str(),
                          testEnv("ZEL_TEST_DB_PASSWORD").c_str(), testEnv("ZEL_TEST_DB_NAME").c_str(), port,
                          nullptr, 0)) {
    ADD_FAILURE() << "connect: " << mysql_error(m_db);
  }
}

TestDatabase::~TestDatabase() { mysql_close(m_db); }

void TestDatabase::exec(const std::vector<std::string>& statements) {
  for (const auto& s : statements) {
    if (mysql_real_query(m_db, s.data(), s.size()) != 0) {
      ADD_FAILURE() << s << ": " << mysql_error(m_db);
      // Later statements still run after a failed one.
      continue;
    }
    if (MYSQL_RES* r = mysql_store_result(m_db)) mysql_free_result(r);
  }
}

// The query must give a result set. An SQL NULL comes back as the text "NULL", so it looks the
// same as that string.
std::vector<std::string> TestDatabase::column(const std::string& sql) {
  std::vector<std::string> out;
  if (mysql_real_query(m_db, sql.data(), sql.size()) != 0) {
    ADD_FAILURE() << sql << ": " << mysql_error(m_db);
    return out;
  }
  MYSQL_RES* r = mysql_store_result(m_db);
  while (MYSQL_ROW row = mysql_fetch_row(r)) out.push_back(row[0] ? row[0] : "NULL");
  mysql_free_result(r);
  return out;
}

std::unique_ptr<CMysqlDatabase> TestDatabase::open(const std::string& password) {
  return std::make_unique<CMysqlDatabase>(testEnv("ZEL_TEST_DB_HOST").c_str(), testEnv("ZEL_TEST_DB_USER").c_str(),
                                          password.c_str(), testEnv("ZEL_TEST_DB_NAME").c_str(),
                                          std::atoi(testEnv("ZEL_TEST_DB_PORT").c_str()));
}
