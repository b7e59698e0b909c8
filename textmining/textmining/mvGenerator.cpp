#include "mvGenerator.h"

#include <mysql.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// Largest value a TEXT column holds.
const size_t kMaxColumnBytes = 65535;

bool endsWith(const char* s, size_t n, const char* tail) {
  size_t t = std::strlen(tail);
  return n >= t && std::memcmp(s + n - t, tail, t) == 0;
}

// Only web and ftp resources are fetched.
bool fetchableUrl(const char* url) {
  for (const char* scheme : {"http://", "https://", "ftp://"}) {
    if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) return true;
  }
  return false;
}

std::string quoted(MYSQL* db, const char* value) {
  std::string out = "'";
  size_t n = std::strlen(value);
  std::string buf(2 * n + 1, '\0');
  unsigned long len = db ? mysql_real_escape_string(db, &buf[0], value, n) : 0;
  if (!db) {
    for (size_t i = 0; i < n; ++i) {
      if (value[i] == '\'' || value[i] == '\\') out += '\\';
      out += value[i];
    }
  } else {
    out.append(buf, 0, len);
  }
  return out + "'";
}

}  // namespace

mvGenerator::mvGenerator() : db(nullptr) {
  sqlBuffer.reserve(50000);
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/textmining.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  if (mkdtemp(buf.data())) m_sWorkDir = buf.data();
  else std::perror("mvGenerator: could not create a private directory");
  db = new CMySQL("google");
}

mvGenerator::~mvGenerator() {
  delete db;
  if (!m_sWorkDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_sWorkDir, ec);
  }
}

int mvGenerator::readWebSite(char* url, std::string* text) {
  size_t n = std::strlen(url);
  if (n > 5 && endsWith(url, n, "pdf")) {
    safeSite(url);
    convertPdf();
    return site2String(text);
  }
  if (n > 5 && endsWith(url, n, "ps")) {
    std::printf("omitting ps-file\n");
    return 0;
  }
  safeSite(url);
  return site2String(text);
}

int mvGenerator::safeSite(char* url) {
  std::printf("downloading page %s\n", url);
  std::fflush(stdout);
  std::remove(tmpHtml().c_str());
  if (m_sWorkDir.empty()) {
    std::printf("\tno private directory: page not fetched\n");
  } else if (!fetchableUrl(url)) {
    std::printf("\tnot an http, https or ftp URL: page not fetched\n");
  } else {
    textmining::ChildLimits limits;
    textmining::runProgram({"wget", "-q", "-O", tmpHtml(), "--timeout=7", "--tries=1", "--", url}, m_sWorkDir,
                           limits);
  }
  std::printf("\tdone\n");
  return 1;
}

void mvGenerator::convertPdf() {
  std::printf("\tconverting pdf-file\n");
  if (!m_sWorkDir.empty() && std::rename(tmpHtml().c_str(), tmpPdf().c_str()) == 0) {
    // ps2ascii runs ghostscript with -dSAFER.
    textmining::ChildLimits limits;
    textmining::runProgram({"ps2ascii", tmpPdf(), tmpHtml()}, m_sWorkDir, limits);
  }
  std::printf("\tdone\n");
}

int mvGenerator::site2String(std::string* text) {
  errno = 0;
  FILE* f = std::fopen(tmpHtml().c_str(), "rb");
  if (!f) {
    std::perror("mvGenerator->site2String: could not open temporary file. Something went wrong on caching this website.\n");
    return 0;
  }
  char buf[8192];
  size_t total = 0, got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text->append(buf, got);
    total += got;
  }
  if (total == 0) {
    std::printf("mvGenerator->site2String: Something went wrong on caching this website. Probably a timeout occured.\n");
    std::fclose(f);
    return 0;
  }
  if (std::fclose(f) != 0) std::perror("mvGenerator->site2String: could not close temporary file");
  return 1;
}

void mvGenerator::rmHTMLTags(std::string* s, int from) {
  if (from < 0) from = 0;
  std::string::size_type open = s->find('<', static_cast<std::string::size_type>(from));
  while (open != std::string::npos) {
    std::string::size_type close = s->find('>', open);
    if (close == std::string::npos) s->erase(open);
    else s->erase(open, close - open + 1);
    open = s->find('<', open);
  }
}

void mvGenerator::resetDocumentTable() {
  if (!db->connected()) return;
  mysql_query(db->handle(), "DROP TABLE document");
  mysql_query(db->handle(),
              "CREATE TABLE document (id int NOT NULL auto_increment, _id int, date date, title text, text text, "
              "key(id), key(_id), URL text)");
}

int mvGenerator::writeToDB(int number, char* title, char* text, char* url) {
  std::string cleanTitle = title ? title : "";
  rmHTMLTags(&cleanTitle, 0);
  const char* body = text ? text : "";
  MYSQL* h = db->connected() ? db->handle() : nullptr;

  // The statement as text, for the report; the values go to the server as bound
  // parameters.
  sqlBuffer = "INSERT INTO document VALUES (" + std::to_string(number) + ", " + std::to_string(number) +
              ", '2000-01-01', " + quoted(h, cleanTitle.c_str()) + ", " + quoted(h, body);
  if (url) sqlBuffer += ", " + quoted(h, url);
  sqlBuffer += ")";

  bool stored = false;
  size_t bodyLen = std::strlen(body), urlLen = url ? std::strlen(url) : 0;
  if (cleanTitle.size() > kMaxColumnBytes || bodyLen > kMaxColumnBytes || urlLen > kMaxColumnBytes) {
    std::printf("writeToDB: document %d is too long for the table (at most %zu bytes a text)\n", number,
                kMaxColumnBytes);
  } else if (h) {
    const char* sql = url ? "INSERT INTO document VALUES (?, ?, '2000-01-01', ?, ?, ?)"
                          : "INSERT INTO document VALUES (?, ?, '2000-01-01', ?, ?)";
    MYSQL_STMT* st = mysql_stmt_init(h);
    if (st && mysql_stmt_prepare(st, sql, std::strlen(sql)) == 0) {
      int id = number;
      unsigned long lens[3] = {cleanTitle.size(), bodyLen, urlLen};
      MYSQL_BIND b[5];
      std::memset(b, 0, sizeof b);
      b[0].buffer_type = b[1].buffer_type = MYSQL_TYPE_LONG;
      b[0].buffer = b[1].buffer = &id;
      const char* values[3] = {cleanTitle.c_str(), body, url};
      for (int i = 0; i < (url ? 3 : 2); ++i) {
        b[2 + i].buffer_type = MYSQL_TYPE_STRING;
        b[2 + i].buffer = const_cast<char*>(values[i]);
        b[2 + i].buffer_length = lens[i];
        b[2 + i].length = &lens[i];
      }
      stored = mysql_stmt_bind_param(st, b) == 0 && mysql_stmt_execute(st) == 0;
    }
    if (st) mysql_stmt_close(st);
  }
  if (stored) return 1;

  std::string head = sqlBuffer.substr(0, 120);
  std::string tail = sqlBuffer.size() > 10 ? sqlBuffer.substr(sqlBuffer.size() - 10) : sqlBuffer;
  std::printf("the following query could not be executed:\n\t%s [...] %s\n", head.c_str(), tail.c_str());
  return 0;
}
