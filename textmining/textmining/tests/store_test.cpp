// The document store against the private MariaDB server.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mvGenerator.h"

namespace {

// An unset variable reads as an empty string, because a std::string must not be built from the
// null pointer that getenv then returns.
std::string env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}

// Each test calls this before it constructs its mvGenerator. The overwrite flag 1 replaces what an
// earlier test left in the environment, so a wrong password set by one test does not reach the
// next.
void useTestDatabase(const std::string& password) {
  setenv("MYSQL_HOST", env("ZEL_TEST_DB_HOST").c_str(), 1);
  setenv("MYSQL_USER", env("ZEL_TEST_DB_USER").c_str(), 1);
  setenv("MYSQL_PWD", password.c_str(), 1);
  setenv("MYSQL_TCP_PORT", env("ZEL_TEST_DB_PORT").c_str(), 1);
}

// urlNull is kept apart because url is empty both for SQL NULL and for an empty string.
struct Row {
  std::string id, _id, date, title, text, url;
  bool urlNull;
};

// Reads the table back over its own connection, independent of the generator under test. A failed
// connection is recorded as a test failure and gives an empty vector.
std::vector<Row> readRows() {
  MYSQL* db = mysql_init(nullptr);
  // latin1 has one byte per character, so a byte such as 0xe9 stands alone and is not taken as
  // part of a multi-byte sequence.
  mysql_options(db, MYSQL_SET_CHARSET_NAME, "latin1");
  unsigned port = static_cast<unsigned>(std::atoi(env("ZEL_TEST_DB_PORT").c_str()));
  std::vector<Row> rows;
  if (!mysql_real_connect(db, "127.0.0.1", env("ZEL_TEST_DB_USER").c_str(), env("ZEL_TEST_DB_PASSWORD").c_str(),
                          "google", port, nullptr, 0)) {
    ADD_FAILURE() << mysql_error(db);
    mysql_close(db);
    return rows;
  }
  if (mysql_query(db, "SELECT id, _id, date, title, text, URL FROM document ORDER BY id") == 0) {
    MYSQL_RES* res = mysql_store_result(db);
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
      // The lengths belong to the row just fetched, so they are asked for again after every
      // mysql_fetch_row.
      unsigned long* l = mysql_fetch_lengths(res);
      rows.push_back({std::string(r[0], l[0]), std::string(r[1], l[1]), std::string(r[2], l[2]),
                      std::string(r[3], l[3]), std::string(r[4], l[4]), r[5] ? std::string(r[5], l[5]) : "",
                      r[5] == nullptr});
    }
    mysql_free_result(res);
  }
  mysql_close(db);
  return rows;
}

}  // namespace

TEST(DocumentStore, RowsAreStoredByteForByte) {
  useTestDatabase(env("ZEL_TEST_DB_PASSWORD"));
  mvGenerator gen;
  gen.resetDocumentTable();
  // The title is expected back without its tags, while the text below must return unchanged.
  std::string title1 = "<b>Tiger</b> facts";
  // Quotes, backslashes and a closing parenthesis would end the SQL literal early if they were
  // pasted in unescaped.
  std::string text1 = "it's \"quoted\" \\ back\\slash\n'); DROP TABLE document; --";
  std::string url1 = "http://127.0.0.1/a?b='c'&d=\"e\"";
  std::string high;
  // Starts at 1 because the text is passed without a length, so a zero byte could not be carried.
  for (int c = 1; c < 256; ++c) high += static_cast<char>(c);
  std::string title2 = "caf\xe9 \xff", url2 = "";
  EXPECT_EQ(gen.writeToDB(1, &title1[0], &text1[0], &url1[0]), 1);
  EXPECT_EQ(gen.writeToDB(2, &title2[0], &high[0], &url2[0]), 1);

  auto rows = readRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "1");
  EXPECT_EQ(rows[0]._id, "1");
  EXPECT_EQ(rows[0].date, "2000-01-01");
  EXPECT_EQ(rows[0].title, "Tiger facts");
  EXPECT_EQ(rows[0].text, text1);
  EXPECT_EQ(rows[0].url, url1);
  EXPECT_EQ(rows[1].title, title2);
  EXPECT_EQ(rows[1].text, high);
  EXPECT_EQ(rows[1].url, "");
  EXPECT_FALSE(rows[1].urlNull);
}

TEST(DocumentStore, RefusedRowsAreReported) {
  useTestDatabase(env("ZEL_TEST_DB_PASSWORD"));
  mvGenerator gen;
  gen.resetDocumentTable();
  char title[] = "t";
  char text[] = "short text";
  testing::internal::CaptureStdout();
  EXPECT_EQ(gen.writeToDB(1, title, text, nullptr), 0);  // five values for six columns
  std::string out = testing::internal::GetCapturedStdout();
  // A statement shorter than 120 characters is printed whole, then its last 10.
  EXPECT_EQ(out,
            "the following query could not be executed:\n\tINSERT INTO document VALUES (1, 1, '2000-01-01', 't', "
            "'short text') [...] ort text')\n");

  // A MariaDB TEXT column holds at most 65535 bytes.
  std::string huge(70000, 'x');
  char url[] = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(gen.writeToDB(2, title, &huge[0], url), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("too long"), std::string::npos) << out;
  EXPECT_TRUE(readRows().empty());
}

TEST(DocumentStore, WrongPasswordGivesAClearError) {
  useTestDatabase("definitely-wrong");
  testing::internal::CaptureStdout();
  {
    // The inner scope destroys the generator before the capture ends, so anything it prints until
    // then is checked too.
    mvGenerator gen;
    char t[] = "t", x[] = "x", u[] = "";
    EXPECT_EQ(gen.writeToDB(1, t, x, u), 0);
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR: Could not connect to database \"google\" on host \"127.0.0.1\"\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Access denied"), std::string::npos) << out;
  // The error output must not reveal the password.
  EXPECT_EQ(out.find("definitely-wrong"), std::string::npos);
  EXPECT_NE(out.find("the following query could not be executed:"), std::string::npos);
}
