// The private test server of tests/harness: a raw connection for making the
// tables of a test, and CMysqlDatabase objects on the same database.
#ifndef MYSQLDATABASE_TEST_TESTDATABASE_H
#define MYSQLDATABASE_TEST_TESTDATABASE_H

#include <memory>
#include <string>
#include <vector>

#include "MysqlDatabase.h"

typedef struct st_mysql MYSQL;

std::string testEnv(const char* name);

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  // Runs each statement; a failure fails the test.
  void exec(const std::vector<std::string>& statements);
  // The first column of every row of a query.
  std::vector<std::string> column(const std::string& sql);
  std::unique_ptr<CMysqlDatabase> open(const std::string& password = testEnv("ZEL_TEST_DB_PASSWORD"));
  MYSQL* raw() const { return m_db; }

 private:
  MYSQL* m_db = nullptr;
};

// Captured standard output and standard error of a call.
struct Captured {
  std::string out, err;
};
template <class F>
Captured capture(F f);

#include <gtest/gtest.h>

template <class F>
Captured capture(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

#endif
