/*
 * Turns a search query into word-count vectors. computeMV fetches the result pages, stores them in
 * a MySQL table and fills one bag of words per document; createDict then stems the words and gives
 * them ids, and createMV makes a vector component of each word counted more than once. These steps
 * share member state and depend on this order. The bags are kept afterwards, so a change of the
 * HTML filter repeats the last two steps without a new search.
 */
#include "mvGenerator.h"

#include <algorithm>
#include <mysql.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "ChildProcess.h"
#include "EnglishStemmer.h"
#include "googleApi.h"

namespace {

// Words of HTML markup, left out of the dictionary while the filter is on.
const char* const kTagWords[] = {
    "html", "head", "body", "title", "isindex", "link", "meta", "address", "h#", "p", "hr", "center",
    "math", "div", "a", "img", "b", "i", "u", "s", "big", "sub", "sup", "tt", "small", "strong",
    "code", "cite", "em", "abbrev", "samp", "var", "dfn", "author", "person", "kbd", "q", "acronym",
    "delete", "ins", "table", "ul", "ol", "dl", "menu", "form", "dir", "bgcolor", "text", "vlink",
    "background", "caption", "tr", "cellpadding", "allign", "border", "cellspacing", "width", "nbsp", "http"};

// The texts doSearch hands back, released with the arrays.
struct SearchResults {
  char** titles = nullptr;
  char** snippets = nullptr;
  char** urls = nullptr;
  // Stays 0 until the search has returned, so the destructor does not index null arrays.
  int n = 0;
  void release(int i) {
    std::free(titles[i]);
    std::free(snippets[i]);
    std::free(urls[i]);
    // Cleared so that a second release does nothing: createBOW releases each document early, and
    // the destructor goes over all of them again.
    titles[i] = snippets[i] = urls[i] = nullptr;
  }
  ~SearchResults() {
    for (int i = 0; i < n; ++i) release(i);
    std::free(titles);
    std::free(snippets);
    std::free(urls);
  }
};

// Largest value a TEXT column holds.
const size_t kMaxColumnBytes = 65535;

bool endsWith(const char* s, size_t n, const char* tail) {
  size_t t = std::strlen(tail);
  // The length test comes first, since a shorter text would make the pointer start before s.
  return n >= t && std::memcmp(s + n - t, tail, t) == 0;
}

// Only web and ftp resources are fetched.
bool fetchableUrl(const char* url) {
  for (const char* scheme : {"http://", "https://", "ftp://"}) {
    if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) return true;
  }
  return false;
}

// Builds an SQL literal for the report text: it's becomes 'it\'s'. With a connection the client
// library escapes by the connection's character set; without one, just quotes and backslashes are
// escaped.
std::string quoted(MYSQL* db, const char* value) {
  std::string out = "'";
  size_t n = std::strlen(value);
  // The library's escaping needs room for every byte doubled plus a terminator.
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

mvGenerator::mvGenerator()
    : dictionary(100),
      componentOf(100),
      dataset(nullptr),
      tagWords(std::begin(kTagWords), std::end(kTagWords)),
      htmlFiltering(true),
      smallTag("#-small"),
      largeTag("#-large"),
      yearTag("#-year"),
      db(nullptr) {
  sqlBuffer.reserve(50000);
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/textmining.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp replaces the X's in place and needs a writable, zero-terminated buffer.
  buf.push_back(0);
  // If this fails, m_sWorkDir is not set, and the download and conversion steps test for that.
  if (mkdtemp(buf.data())) m_sWorkDir = buf.data();
  else std::perror("mvGenerator: could not create a private directory");
  // The object exists even when connecting fails, so users of db test connected() and not the
  // pointer.
  db = new CMySQL("google");
}

mvGenerator::~mvGenerator() {
  doCleanUp(true);
  delete db;
  if (!m_sWorkDir.empty()) {
    std::error_code ec;
    // The overload with an error code reports file system errors there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(m_sWorkDir, ec);
  }
}

// Returns 1 only if page text was appended to *text. Failures of the download or conversion are
// not passed on directly; they show when site2String finds no file or an empty one.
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

// Leaves the page in the temporary file. The return value is 1 even when nothing was fetched, so
// it says nothing about success.
int mvGenerator::safeSite(char* url) {
  std::printf("downloading page %s\n", url);
  std::fflush(stdout);
  // Without this, a failed download would leave the previous page to be read as this one.
  std::remove(tmpHtml().c_str());
  if (m_sWorkDir.empty()) {
    std::printf("\tno private directory: page not fetched\n");
  } else if (!fetchableUrl(url)) {
    std::printf("\tnot an http, https or ftp URL: page not fetched\n");
  } else {
    textmining::ChildLimits limits;
    // The arguments go to wget without a shell, so characters such as & in the URL need no
    // quoting. The "--" ends the options.
    textmining::runProgram({"wget", "-q", "-O", tmpHtml(), "--timeout=7", "--tries=1", "--", url}, m_sWorkDir,
                           limits);
  }
  std::printf("\tdone\n");
  return 1;
}

void mvGenerator::convertPdf() {
  std::printf("\tconverting pdf-file\n");
  // Moving the download away frees the name tmpHtml() for the converted text, which is where
  // site2String looks for it.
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
    // Appending by length keeps zero bytes that a page may contain.
    text->append(buf, got);
    total += got;
  }
  // An empty file counts as a failure, so the caller falls back to the snippet.
  if (total == 0) {
    std::printf("mvGenerator->site2String: Something went wrong on caching this website. Probably a timeout occured.\n");
    std::fclose(f);
    return 0;
  }
  if (std::fclose(f) != 0) std::perror("mvGenerator->site2String: could not close temporary file");
  return 1;
}

// Removes everything from each '<' to the next '>', beginning at from. For "a<b>c</b>d" the c
// moves to position 1 and the d to position 2, and the final resize leaves "acd". An unclosed tag
// cuts the text: "ab<c" becomes "ab".
void mvGenerator::rmHTMLTags(std::string* s, int from) {
  if (from < 0) from = 0;
  // A start beyond the end finds nothing and leaves the string unchanged.
  std::string::size_type open = s->find('<', static_cast<std::string::size_type>(from));
  if (open == std::string::npos) return;
  // One pass: the text between the tags is moved down over them; a '<' without
  // a '>' ends the text.
  std::string::size_type out = open;
  while (open != std::string::npos) {
    const std::string::size_type close = s->find('>', open);
    if (close == std::string::npos) break;
    const std::string::size_type next = s->find('<', close + 1);
    const std::string::size_type end = next == std::string::npos ? s->size() : next;
    // out <= close + 1: a forward copy never overwrites what it still reads.
    std::copy(s->begin() + static_cast<std::ptrdiff_t>(close + 1), s->begin() + static_cast<std::ptrdiff_t>(end),
              s->begin() + static_cast<std::ptrdiff_t>(out));
    // Advances by the number of bytes just copied, those between this '>' and the next '<' or the
    // end.
    out += end - close - 1;
    open = next;
  }
  s->resize(out);
}

// Each run starts with an empty table. If there is no table yet, the DROP fails, its result is
// ignored and the CREATE follows.
void mvGenerator::resetDocumentTable() {
  if (!db->connected()) return;
  mysql_query(db->handle(), "DROP TABLE document");
  mysql_query(db->handle(),
              "CREATE TABLE document (id int NOT NULL auto_increment, _id int, date date, title text, text text, "
              "key(id), key(_id), URL text)");
}

// Returns 1 only if the row was stored. Without a connection, with a text that is too long or
// after a failed statement, it prints a shortened form of the query and returns 0.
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
  // The title is measured after its tags are gone; body and URL are measured as passed in.
  if (cleanTitle.size() > kMaxColumnBytes || bodyLen > kMaxColumnBytes || urlLen > kMaxColumnBytes) {
    std::printf("writeToDB: document %d is too long for the table (at most %zu bytes a text)\n", number,
                kMaxColumnBytes);
  } else if (h) {
    const char* sql = url ? "INSERT INTO document VALUES (?, ?, '2000-01-01', ?, ?, ?)"
                          : "INSERT INTO document VALUES (?, ?, '2000-01-01', ?, ?)";
    MYSQL_STMT* st = mysql_stmt_init(h);
    if (st && mysql_stmt_prepare(st, sql, std::strlen(sql)) == 0) {
      int id = number;
      // The bindings hold pointers to lens, id and the texts, so all of these must live until the
      // statement has been executed.
      unsigned long lens[3] = {cleanTitle.size(), bodyLen, urlLen};
      MYSQL_BIND b[5];
      // Zeroed fields mean default handling, so just the type, buffer and lengths need to be set.
      std::memset(b, 0, sizeof b);
      // The first two parameters, id and _id, share one variable and get the same number.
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
    // A statement whose prepare failed must be closed as well.
    if (st) mysql_stmt_close(st);
  }
  if (stored) return 1;

  std::string head = sqlBuffer.substr(0, 120);
  std::string tail = sqlBuffer.size() > 10 ? sqlBuffer.substr(sqlBuffer.size() - 10) : sqlBuffer;
  std::printf("the following query could not be executed:\n\t%s [...] %s\n", head.c_str(), tail.c_str());
  return 0;
}

// The target may be null; the dictionary is then still built, but no vectors are delivered.
// Otherwise the pointer is kept for setHtmlFiltering and controlFunc, so the dataset must outlive
// those calls.
void mvGenerator::computeMV(CDataset<float>* target, char* query, int maxDocuments) {
  if (!bags.empty()) doCleanUp(true);
  words.clear();
  wordCounts.clear();
  dataset = target;
  if (dataset) dataset->clear();
  resetDocumentTable();
  // Word ids start at 1. This placeholder and the zero count below fill index 0, so that an id is
  // also the index into both vectors.
  words.emplace_back();
  wordCounts.push_back(0);
  createBOW(query, maxDocuments);
  createDict();
  createMV();
}

void mvGenerator::createBOW(char* query, int maxDocuments) {
  std::printf("Creating bag of words...\n");
  if (!query) {
    std::printf("No query\n");
    return;
  }
  SearchResults results;
  // The arrays belong to results from here on and are freed on every way out, including an
  // exception.
  int n = doSearch(query, &results.titles, &results.snippets, &results.urls, maxDocuments);
  if (n < 0) {
    std::printf("mvGenerator->createBOW: the search failed: no documents.\n");
    n = 0;
  }
  results.n = n;

  int done = 0;
  try {
    std::string text;
    text.reserve(50000);
    // One bag per result is created up front; document number i uses slot i - 1.
    bags.resize(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
      char* title = results.titles[i - 1];
      char* snippet = results.snippets[i - 1];
      char* url = results.urls[i - 1];
      text.clear();
      bool stored = false;
      if (url && *url) {
        std::printf("\t[%d/%d] ", i, n);
        // The page is used only if it was read, is longer than the snippet and could be stored.
        // The checks run in this order, so nothing is written for a page that failed to load.
        if (readWebSite(url, &text) == 1 && std::strlen(snippet) < text.size() &&
            writeToDB(i, title, text.data(), url) == 1) {
          stored = true;
          text += ' ';
          text += title;
        }
      }
      if (!stored) {
        // Fallback: the snippet is stored in place of the page. The buffer is not cleared, so page
        // text that was read but not stored is counted along with snippet and title.
        writeToDB(i, title, snippet, url);
        text += ' ';
        text += snippet;
        text += ' ';
        text += title;
      }
      bag& b = bags[static_cast<size_t>(i - 1)];
      b.clear();
      // Must follow the database write, because getBagOfWords changes the text in place.
      getBagOfWords(text.data(), b);
      results.release(i - 1);
      // Advanced only when the document is complete, so the handler below knows how many bags to
      // keep.
      done = i;
    }
  } catch (const std::bad_alloc&) {
    std::printf("mvGenerator->createBOW: Memory allocation failed! Aborting.\n");
    std::printf("mvGenerator->createBOW: the run goes on with the first %d documents.\n", done);
    // Drops the unfinished bag and the unused ones, so that later steps see complete documents
    // only.
    if (bags.size() > static_cast<size_t>(done)) bags.resize(static_cast<size_t>(done));
  }
  std::printf("done.\n\n");
}

// Needs index 0 of words and wordCounts to be filled already. An empty bag still adds an empty
// entry, so docVectors keeps the order of the bags.
void mvGenerator::createDict() {
  std::printf("createDict: Creating dictionaries...\n");
  if (bags.empty()) {
    std::printf("createDict: done.\n\n");
    return;
  }
  stemming::EnglishStemmer stem;
  int32_t nextId = 1;
  for (const bag& b : bags) {
    WordCounts counts(100);
    for (const auto& [word, count] : b) {
      // Tested before stemming, since the list holds the words in unstemmed form.
      if (htmlFiltering && tagWords.count(word)) continue;
      std::string s = word;
      // The number classes are labels, not words, and must reach the dictionary unchanged.
      if (s != smallTag && s != largeTag && s != yearTag) stem(s);
      auto it = dictionary.find(s);
      if (it == dictionary.end()) {
        // The id handed out is the index at which the two pushes below place the word: the first
        // new word gets id 1 and lands in words[1].
        it = dictionary.emplace(s, nextId++).first;
        words.push_back(s);
        wordCounts.push_back(0);
      }
      int32_t id = it->second;
      wordCounts[static_cast<size_t>(id)] += count;
      // Added, not assigned, because several words of one bag can share a stem: "run" twice and
      // "runs" once give 3.
      counts[id] += count;
    }
    docVectors.push_back(std::move(counts));
  }
  std::printf("createDict: done.\n\n");
}

void mvGenerator::createMV() {
  std::printf("createMV: Creating attribute vectors...\n");
  std::printf("\tcomputing significant words...\n");
  int32_t k = 0;
  for (size_t id = 1; id < wordCounts.size(); ++id) {
    // The count is the total over all documents. With totals 3, 1 and 2 for ids 1 to 3, ids 1 and
    // 3 become components 0 and 1, and k ends at 2.
    if (wordCounts[id] > 1) {
      componentOf[static_cast<int32_t>(id)] = k++;
      // Pushed in step with k, so components[c] is the text of component c.
      components.push_back(words[id]);
    }
  }
  std::printf("\twriting to attribute vectors...\n");
  const CDenseVector<float> noOutput(0);
  for (const WordCounts& doc : docVectors) {
    CDenseVector<float> v(k);
    for (const auto& [id, count] : doc) {
      auto c = componentOf.find(id);
      // Words that appeared just once in the whole collection have no component and are left out.
      if (c != componentOf.end()) v.setElement(c->second, static_cast<float>(count));
    }
    if (dataset) dataset->appendItem(CDatasetItem<float>(v, noOutput, 1));
  }
  std::printf("createMV: done.\n\nProcessed %zu documents\n", docVectors.size());
}

// Setting the current value again does nothing. Without bags just the flag changes, and it takes
// effect in the next computeMV.
void mvGenerator::setHtmlFiltering(bool on) {
  if (on == htmlFiltering) return;
  htmlFiltering = on;
  if (bags.empty()) return;
  // Keeps the bags, which hold the unfiltered words and so serve both settings.
  doCleanUp(false);
  if (dataset) dataset->clear();
  // The cleanup emptied both vectors, so the entry at index 0 has to be put back before ids are
  // given out.
  words.emplace_back();
  wordCounts.push_back(0);
  createDict();
  createMV();
}

// Clears what was derived from the bags, and the bags too if all is true. The dataset and the
// database table are not touched.
void mvGenerator::doCleanUp(bool all) {
  std::printf("\ncleaning up...\n");
  if (all) {
    for (bag& b : bags) b.clear();
    bags.clear();
  }
  dictionary.clear();
  wordCounts.clear();
  docVectors.clear();
  words.clear();
  componentOf.clear();
  components.clear();
  std::printf("done.\n");
}

// Prints the components with their word ids, then each vector in the dataset with the word behind
// every element.
void mvGenerator::controlFunc() {
  std::printf("\nComponent-Map:\n\tComp\tID\tStr\n");
  for (size_t k = 0; k < components.size(); ++k) {
    auto it = dictionary.find(components[k]);
    std::printf("\t%zu\t%d\t%s\n", k, it == dictionary.end() ? 0 : it->second, components[k].c_str());
  }
  if (!dataset) return;
  for (int j = 0; j < dataset->items(); ++j) {
    std::printf("\nDocNr: %d\n", j);
    const CVector<float>& in = (*dataset)[j].inputVector();
    for (int i = 0; i < in.dimension(); ++i) {
      // An element without a matching component is printed with an empty name instead of reading
      // past the list.
      const char* stem = static_cast<size_t>(i) < components.size() ? components[static_cast<size_t>(i)].c_str() : "";
      std::printf("%s:\t\t%.1f times\n", stem, static_cast<double>(in.getElement(i)));
    }
  }
}
