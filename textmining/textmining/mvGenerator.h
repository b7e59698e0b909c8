// mvGenerator: turns the results of a web search into one attribute vector per
// document: the documents are stored in the table `document`, each becomes a
// bag of words, the stems of all bags form a dictionary, and the stems met
// more than once in the whole collection are the vector components.
// Progress is written to standard output.
#ifndef TEXTMINING_MVGENERATOR_H
#define TEXTMINING_MVGENERATOR_H

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "CDataset.h"
#include "CMySQL.h"
#include "ParseText.h"

class mvGenerator {
 public:
  typedef std::unordered_map<std::string, int32_t, HashString, HashStringCompare> Dictionary;
  typedef std::unordered_map<int32_t, int32_t> WordCounts;

  mvGenerator();
  // Cleans up (with its output) and closes the connection.
  ~mvGenerator();
  mvGenerator(const mvGenerator&) = delete;
  mvGenerator& operator=(const mvGenerator&) = delete;

  // The whole pipeline for up to maxDocuments search results: the dataset
  // (not owned; it must outlive the generator's use of it) is emptied and
  // gets one item per document: the component counts as input, an empty
  // output, the id 1. The table `document` is recreated.
  void computeMV(CDataset<float>* dataset, char* query, int maxDocuments);
  // Switches the tag-word filter; after a run the dictionary and the vectors
  // are rebuilt from the same bags, without a search or database access.
  void setHtmlFiltering(bool on);
  // The component map and every document vector, on standard output.
  void controlFunc();

  // The steps of computeMV, in this order.
  void createBOW(char* query, int maxDocuments);
  void createDict();
  void createMV();
  // Empties the derived tables, and the bags when all is true.
  void doCleanUp(bool all);

  // What a run built.
  const std::vector<bag>& getBags() const { return bags; }
  const Dictionary& getDictionary() const { return dictionary; }
  const std::vector<int32_t>& getWordCounts() const { return wordCounts; }
  const std::vector<WordCounts>& getDocVectors() const { return docVectors; }
  const std::vector<std::string>& getWords() const { return words; }
  const std::vector<std::string>& getComponents() const { return components; }
  bool getHtmlFiltering() const { return htmlFiltering; }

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

  std::vector<bag> bags;
  Dictionary dictionary;
  std::vector<int32_t> wordCounts;
  std::vector<WordCounts> docVectors;
  std::vector<std::string> words;
  WordCounts componentOf;
  std::vector<std::string> components;
  CDataset<float>* dataset;
  std::set<std::string> tagWords;
  bool htmlFiltering;
  std::string smallTag, largeTag, yearTag;
  CMySQL* db;
  std::string sqlBuffer;
  std::string m_sWorkDir;
};

#endif
