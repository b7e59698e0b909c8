/*
 * Opens a MySQL connection from environment settings on construction and closes its handle on
 * destruction. The handle can exist without a connection, so the two are tracked separately.
 */
#include "CMySQL.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>

CMySQL::CMySQL(const char* database) : m_pConnection(mysql_init(nullptr)), m_bConnected(false) {
  const char* host = std::getenv("MYSQL_HOST");
  const char* user = std::getenv("MYSQL_USER");
  const char* password = std::getenv("MYSQL_PWD");
  if (m_pConnection) {
    // Page bytes are stored unchanged: the service delivers latin1.
    mysql_options(m_pConnection, MYSQL_SET_CHARSET_NAME, "latin1");
    m_bConnected = mysql_real_connect(m_pConnection, host, user, password, database, 0, nullptr, 0) != nullptr;
  }
  if (!m_bConnected) {
    std::printf("ERROR: Could not connect to database \"%s\" on host \"%s\"\n", database ? database : "",
                host ? host : "");
    // A failed connect leaves the handle allocated, and it still carries the error text.
    if (m_pConnection) std::printf("\t%s\n", mysql_error(m_pConnection));
    std::fflush(stdout);
  }
}

CMySQL::~CMySQL() {
  if (m_pConnection) mysql_close(m_pConnection);
}
