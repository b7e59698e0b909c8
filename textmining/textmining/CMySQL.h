// CMySQL: the text-mining library's connection holder.
#ifndef TEXTMINING_CMYSQL_H
#define TEXTMINING_CMYSQL_H

typedef struct st_mysql MYSQL;

class CMySQL {
 public:
  // Connects to `database` with MYSQL_HOST, MYSQL_USER and MYSQL_PWD from the
  // environment (an unset variable leaves the client library's default). A failed
  // connection is reported on standard output; the object then stays unconnected
  // and every statement on it fails.
  explicit CMySQL(const char* database);
  ~CMySQL();
  CMySQL(const CMySQL&) = delete;
  CMySQL& operator=(const CMySQL&) = delete;

  MYSQL* handle() const { return m_pConnection; }
  bool connected() const { return m_bConnected; }

 private:
  MYSQL* m_pConnection;
  bool m_bConnected;
};

#endif
