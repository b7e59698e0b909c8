// The attribute-vector generator end to end: our search service and HTTP
// server on 127.0.0.1, the document table in the private MariaDB server.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "EnglishStemmer.h"
#include "LoopbackHttp.h"
#include "SearchService.h"
#include "mvGenerator.h"

namespace {

// Gives an empty string for an unset variable, as building a std::string from a null pointer is
// undefined.
std::string env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}

// Expected components are computed with the stemmer itself where the stem is not obvious, so the
// tests do not spell out its rules.
std::string stemOf(std::string w) {
  stemming::EnglishStemmer stem;
  stem(w);
  return w;
}

// The rows of `document`, each as "id|_id|date|title|text|URL".
std::vector<std::string> documentRows() {
  MYSQL* db = mysql_init(nullptr);
  mysql_options(db, MYSQL_SET_CHARSET_NAME, "latin1");
  std::vector<std::string> rows;
  if (!mysql_real_connect(db, "127.0.0.1", env("ZEL_TEST_DB_USER").c_str(), env("ZEL_TEST_DB_PASSWORD").c_str(),
                          "google", static_cast<unsigned>(std::atoi(env("ZEL_TEST_DB_PORT").c_str())), nullptr, 0)) {
    // ADD_FAILURE does not leave the function, so mysql_close below still frees the handle that
    // mysql_init made, and the caller gets an empty list.
    ADD_FAILURE() << mysql_error(db);
  } else if (mysql_query(db, "SELECT id, _id, date, title, text, URL FROM document ORDER BY id") == 0) {
    MYSQL_RES* res = mysql_store_result(db);
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
      std::string row;
      // A NULL column is written as the word NULL, which keeps it apart from an empty string such
      // as the missing URL of the third document.
      for (int i = 0; i < 6; ++i) row += std::string(i ? "|" : "") + (r[i] ? r[i] : "NULL");
      rows.push_back(row);
    }
    mysql_free_result(res);
  }
  mysql_close(db);
  return rows;
}

// Component stem -> value of each item's input.
std::vector<std::map<std::string, float>> vectorsByStem(const mvGenerator& gen, const CDataset<float>& ds) {
  std::vector<std::map<std::string, float>> out;
  for (int j = 0; j < ds.items(); ++j) {
    std::map<std::string, float> m;
    const CVector<float>& in = ds.getItem(j).inputVector();
    // Input i belongs to component i, so the dataset and the generator must come from the same
    // run. Keying by stem frees the tests from the order in which components were numbered.
    for (int i = 0; i < in.dimension(); ++i) m[gen.getComponents()[static_cast<size_t>(i)]] = in.getElement(i);
    out.push_back(m);
  }
  return out;
}

// Together with the title this page holds tiger three times, hunt twice and the connect family
// three times. The widths 100 and 50 fall into different number classes, so each is met only once
// and becomes no component.
const char* kPage =
    "<html><body><table width=\"100\">Tigers hunt. The tiger hunts deer. connect connected connecting</table>"
    "<table width=\"50\"></table></body></html>";

// Sets up both servers and a generator that is pointed at them through the environment. Members
// are destroyed in reverse order, so the generator goes first and the servers it talks to outlive
// it.
class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"http_proxy", "https_proxy", "ftp_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(p);
    setenv("MYSQL_HOST", env("ZEL_TEST_DB_HOST").c_str(), 1);
    setenv("MYSQL_USER", env("ZEL_TEST_DB_USER").c_str(), 1);
    setenv("MYSQL_PWD", env("ZEL_TEST_DB_PASSWORD").c_str(), 1);
    setenv("MYSQL_TCP_PORT", env("ZEL_TEST_DB_PORT").c_str(), 1);
    setenv("TEXTMINING_SEARCH_HOST", server.host().c_str(), 1);
    setenv("TEXTMINING_SEARCH_KEY", "0123456789abcdef0123456789abcdef", 1);
    unsetenv("TEXTMINING_SETTINGS");
    http.serve("/tiger.html", kPage);
    // One result with a page, one whose page gives a 404 and one without a URL: the three ways a
    // document can get its text.
    results = {
        {"<b>Tiger</b> facts", "short", http.url("/tiger.html")},
        {"Lions", "Lions hunt zebras in 1999 and 2001", http.url("/missing.html")},
        {"Empty url", "tigers everywhere", ""},
    };
    gen = std::make_unique<mvGenerator>();
  }
  // Runs the pipeline and returns its standard output; standard error is caught and dropped. A
  // null query is passed on as a null pointer. Do not call it while a capture is active, since
  // googletest allows only one for each stream.
  std::string run(CDataset<float>& ds, const char* query, int limit) {
    std::string q = query ? query : "";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    gen->computeMV(&ds, query ? &q[0] : nullptr, limit);
    testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
  SearchServer server;
  LoopbackHttp http;
  std::vector<FixedResult> results;
  std::unique_ptr<mvGenerator> gen;
};

}  // namespace

TEST_F(Generator, DocumentsBecomeRowsAndVectors) {
  // The estimate equals the number of results, so the search can deliver all three.
  server.setResults(results, 3);
  CDataset<float> ds;
  ds.appendItem(CDatasetItem<float>(3, 3));  // emptied by the run
  std::string out = run(ds, "tigers", 10);

  std::vector<std::string> rows = documentRows();
  ASSERT_EQ(rows.size(), 3u) << out;
  EXPECT_EQ(rows[0], "1|1|2000-01-01|Tiger facts|" + std::string(kPage) + "|" + http.url("/tiger.html"));
  // A page that is not fetched, or no URL: the snippet is stored.
  EXPECT_EQ(rows[1], "2|2|2000-01-01|Lions|Lions hunt zebras in 1999 and 2001|" + http.url("/missing.html"));
  EXPECT_EQ(rows[2], "3|3|2000-01-01|Empty url|tigers everywhere|");
  EXPECT_NE(out.find("\t[1/3] downloading page"), std::string::npos) << out;
  EXPECT_NE(out.find("createMV: done.\n\nProcessed 3 documents\n"), std::string::npos) << out;

  // Stems met more than once in the collection are the components; tag words are left out.
  const auto& comps = gen->getComponents();
  // Totals over the collection: tiger 4, hunt 3, connect 3, lion 2 and two years. Words such as
  // deer or zebras occur once and drop out.
  std::vector<std::string> expected = {"tiger", "hunt", stemOf("connect"), "lion", "#-year"};
  EXPECT_EQ(std::set<std::string>(comps.begin(), comps.end()), std::set<std::string>(expected.begin(), expected.end()));
  ASSERT_EQ(ds.items(), 3);
  for (int j = 0; j < ds.items(); ++j) {
    EXPECT_EQ(ds[j].id(), 1);
    EXPECT_EQ(ds[j].outputDimension(), 0);
    EXPECT_EQ(ds[j].inputDimension(), 5);
  }
  auto v = vectorsByStem(*gen, ds);
  // connect, connected and connecting add up in their document.
  EXPECT_EQ(v[0], (std::map<std::string, float>{{"tiger", 3}, {"hunt", 2}, {"connect", 3}, {"lion", 0}, {"#-year", 0}}));
  EXPECT_EQ(v[1], (std::map<std::string, float>{{"tiger", 0}, {"hunt", 1}, {"connect", 0}, {"lion", 2}, {"#-year", 2}}));
  EXPECT_EQ(v[2], (std::map<std::string, float>{{"tiger", 1}, {"hunt", 0}, {"connect", 0}, {"lion", 0}, {"#-year", 0}}));
  EXPECT_EQ(gen->getDictionary().count(stemOf("table")), 0u);
  EXPECT_EQ(gen->getDictionary().count("width"), 0u);
  EXPECT_EQ(gen->getDictionary().count("deer"), 1u);  // once: in the dictionary, no component

  // Without the filter the vectors are rebuilt from the same bags, with no search,
  // fetch or database access.
  size_t requests = server.requests().size();
  int hits = http.hits();
  testing::internal::CaptureStdout();
  // The generator still points at ds from the last run and refills it here, so ds must be alive.
  gen->setHtmlFiltering(false);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(server.requests().size(), requests);
  EXPECT_EQ(http.hits(), hits);
  EXPECT_EQ(documentRows(), rows);
  ASSERT_EQ(ds.items(), 3);
  v = vectorsByStem(*gen, ds);
  // Two tables with an opening and a closing tag each give 4; width stands only in the opening
  // tags and gives 2.
  EXPECT_EQ(v[0][stemOf("table")], 4);
  EXPECT_EQ(v[0]["width"], 2);
  EXPECT_EQ(v[0]["html"], 2);
  // The bag is made from the title with its tags, although the stored row holds it without them.
  EXPECT_EQ(v[0]["b"], 2);  // the title's bold tags
  EXPECT_EQ(v[0]["tiger"], 3);
  EXPECT_EQ(ds[0].inputDimension(), static_cast<int>(gen->getComponents().size()));

  // Back on: the first vectors again.
  testing::internal::CaptureStdout();
  gen->setHtmlFiltering(true);
  testing::internal::GetCapturedStdout();
  // The five components of the filtered run return, so switching the filter off lost nothing from
  // the bags.
  EXPECT_EQ(ds[0].inputDimension(), 5);
}

// An empty run must leave the generator fit for a full one, and a smaller run after that must
// leave nothing of the larger one behind.
TEST_F(Generator, NoResultsThenResults) {
  server.setResults({}, 0);
  CDataset<float> ds;
  std::string out = run(ds, "nothing", 10);
  EXPECT_EQ(ds.items(), 0);
  EXPECT_NE(out.find("Processed 0 documents\n"), std::string::npos) << out;
  EXPECT_TRUE(documentRows().empty());

  server.setResults(results, 3);
  run(ds, "tigers", 10);
  ASSERT_EQ(ds.items(), 3);
  // Word ids count from 1 behind one placeholder.
  const auto& words = gen->getWords();
  ASSERT_GT(words.size(), 1u);
  EXPECT_EQ(words[0], "");
  EXPECT_EQ(gen->getWordCounts().size(), words.size());
  // The word list and the dictionary are inverse to each other: words[id] gives the text and the
  // dictionary gives the id back. Id 0 is taken by the placeholder, so the dictionary has one
  // entry less than the list.
  for (size_t id = 1; id < words.size(); ++id) EXPECT_EQ(gen->getDictionary().at(words[id]), static_cast<int>(id));
  EXPECT_EQ(gen->getDictionary().size(), words.size() - 1);

  // A later run with fewer results replaces everything.
  server.setResults({results[2], results[2]}, 2);
  // Both results lack a URL, so the documents come from their snippets alone; rows, items and bags
  // all drop from three to two.
  run(ds, "tigers", 10);
  EXPECT_EQ(ds.items(), 2);
  EXPECT_EQ(documentRows().size(), 2u);
  EXPECT_EQ(gen->getBags().size(), 2u);
}

// The query "fault" matches the default fault text of SearchServer. A failed search and a missing
// query both go through the pipeline to its end and give an empty dataset instead of stopping the
// program.
TEST_F(Generator, SearchFaultOrNoQueryGiveNoDocuments) {
  server.setResults(results, 3);
  CDataset<float> ds;
  std::string out = run(ds, "fault", 10);  // the service answers with a fault
  EXPECT_NE(out.find("the search failed"), std::string::npos) << out;
  EXPECT_EQ(ds.items(), 0);
  EXPECT_NE(out.find("Processed 0 documents"), std::string::npos) << out;

  out = run(ds, nullptr, 10);
  EXPECT_NE(out.find("Creating bag of words...\nNo query\n"), std::string::npos) << out;
  EXPECT_EQ(ds.items(), 0);
}

TEST_F(Generator, ControlFunc) {
  testing::internal::CaptureStdout();
  gen->controlFunc();
  // Before the first run there are no components and no vectors, so only the heading is printed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nComponent-Map:\n\tComp\tID\tStr\n");

  server.setResults(results, 3);
  CDataset<float> ds;
  run(ds, "tigers", 10);
  testing::internal::CaptureStdout();
  gen->controlFunc();
  std::string out = testing::internal::GetCapturedStdout();
  const auto& comps = gen->getComponents();
  for (size_t k = 0; k < comps.size(); ++k) {
    // A row holds the component number, the dictionary id and the stem. The first two differ:
    // components count from 0, ids from 1 and over words that are no component as well.
    std::string line = "\t" + std::to_string(k) + "\t" + std::to_string(gen->getDictionary().at(comps[k])) + "\t" +
                       comps[k] + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  // Documents are numbered from 0, so 2 is the last of the three.
  EXPECT_NE(out.find("\nDocNr: 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nDocNr: 0\n"), std::string::npos);
  EXPECT_NE(out.find("connect:\t\t3.0 times\n"), std::string::npos) << out;
}
