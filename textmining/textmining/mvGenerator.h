// mvGenerator: turns the results of a web search into documents stored in the
// table `document`: page fetching and the document store.
#ifndef TEXTMINING_MVGENERATOR_H
#define TEXTMINING_MVGENERATOR_H

#include <string>

#include "CMySQL.h"

class mvGenerator {
 public:
  mvGenerator();
  ~mvGenerator();
  mvGenerator(const mvGenerator&) = delete;
  mvGenerator& operator=(const mvGenerator&) = delete;

  // Page fetching. The temporary files "tmp.html" and "tmp.pdf" live in a
  // private directory of this generator.
  int readWebSite(char* url, std::string* text);
  int safeSite(char* url);
  void convertPdf();
  int site2String(std::string* text);
  void rmHTMLTags(std::string* s, int from);

  // Document store: one row of the table `document`; 1 when stored.
  int writeToDB(int number, char* title, char* text, char* url);

  // Drops and recreates the table `document`; results are ignored.
  void resetDocumentTable();

  const std::string& workDir() const { return m_sWorkDir; }

 private:
  std::string tmpHtml() const { return m_sWorkDir + "/tmp.html"; }
  std::string tmpPdf() const { return m_sWorkDir + "/tmp.pdf"; }

  CMySQL* db;
  std::string sqlBuffer;
  std::string m_sWorkDir;
};

#endif
