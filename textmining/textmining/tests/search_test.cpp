// The web-search client against our own service on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SearchService.h"
#include "googleApi.h"

namespace {

// The index is part of each text, so a result that is lost, repeated or out of place shows up in
// the comparison.
std::vector<FixedResult> makeResults(int n) {
  std::vector<FixedResult> r;
  for (int i = 0; i < n; ++i)
    r.push_back({"title " + std::to_string(i), "snippet " + std::to_string(i), "http://127.0.0.1/doc" + std::to_string(i)});
  return r;
}

// Owns what doSearch hands out: three arrays and the strings in them, released with free(). The
// loop relies on n being the number of filled entries; free() accepts the null arrays of an unused
// object.
struct Results {
  char** titles = nullptr;
  char** snippets = nullptr;
  char** urls = nullptr;
  int n = 0;
  ~Results() {
    for (int i = 0; i < n; ++i) { std::free(titles[i]); std::free(snippets[i]); std::free(urls[i]); }
    std::free(titles); std::free(snippets); std::free(urls);
  }
};

class SearchClient : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEXTMINING_SEARCH_HOST", server.host().c_str(), 1);
    setenv("TEXTMINING_SEARCH_KEY", "0123456789abcdef0123456789abcdef", 1);
    unsetenv("TEXTMINING_SETTINGS");
  }
  int search(const char* q, int limit, Results& r) {
    r.n = doSearch(q, &r.titles, &r.snippets, &r.urls, limit);
    // An error becomes 0 so that the destructor has nothing to walk through. Tests that must tell
    // an error from an empty result call doSearch directly.
    if (r.n < 0) r.n = 0;
    return r.n;
  }
  SearchServer server;
};

}  // namespace

TEST_F(SearchClient, RequestsPagesAsTheLimitNeeds) {
  // Pages are pairs of start and size. A limit of 25 takes 10, 10 and 5, while a limit of 5 still
  // asks for 10 and keeps 5. In the fourth case the second page brings only 2 results, so the next
  // one starts at 12, the number received so far, and not at 20.
  const struct { int available, estimate, limit, expectedN; std::vector<std::pair<int, int>> pages; } cases[] = {
      {1000, 1000, 5, 5, {{0, 10}}},
      {1000, 1000, 25, 25, {{0, 10}, {10, 10}, {20, 5}}},
      {3, 3, 10, 3, {{0, 10}}},
      // The estimate promises more than the service delivers: stop at the empty page.
      {12, 500, 30, 12, {{0, 10}, {10, 10}, {12, 10}}},
      {0, 0, 10, 0, {{0, 10}}},
      // A negative estimate is no result count.
      {5, -7, 10, 0, {{0, 10}}},
  };
  for (const auto& c : cases) {
    server.setResults(makeResults(c.available), c.estimate);
    // The server's log grows over all cases, so this marks where the requests of the present case
    // begin.
    size_t before = server.requests().size();
    Results r;
    int n = search("tigers", c.limit, r);
    ASSERT_EQ(n, c.expectedN) << "limit " << c.limit << " estimate " << c.estimate;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(std::string(r.titles[i]), "title " + std::to_string(i));
      EXPECT_EQ(std::string(r.snippets[i]), "snippet " + std::to_string(i));
      EXPECT_EQ(std::string(r.urls[i]), "http://127.0.0.1/doc" + std::to_string(i));
    }
    auto seen = server.requests();
    ASSERT_EQ(seen.size() - before, c.pages.size()) << "limit " << c.limit;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      EXPECT_EQ(seen[before + i].start, c.pages[i].first);
      EXPECT_EQ(seen[before + i].maxResults, c.pages[i].second);
    }
  }
}

TEST_F(SearchClient, SendsTheFixedParameters) {
  server.setResults(makeResults(1), 1);
  Results r;
  // Quotes, the ampersand and angle brackets have a meaning in XML; the query must reach the
  // service unchanged all the same.
  ASSERT_EQ(search("it's \"quoted\" & <b>", 1, r), 1);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].key, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(seen[0].q, "it's \"quoted\" & <b>");
  EXPECT_TRUE(seen[0].filter);
  EXPECT_FALSE(seen[0].safeSearch);
  EXPECT_EQ(seen[0].restrict_, "");
  EXPECT_EQ(seen[0].lr, "lang_en");
  EXPECT_EQ(seen[0].ie, "latin1");
  EXPECT_EQ(seen[0].oe, "latin1");
}

TEST_F(SearchClient, CutsLongTextsAndFillsMissingOnes) {
  std::vector<FixedResult> res(2);
  // Title and snippet are cut to 199 characters, the address of 609 characters to 499.
  res[0] = {std::string(300, 't'), std::string(250, 's'), "http://x/" + std::string(600, 'u')};
  // Elements missing from the reply must come back as empty strings, not as null pointers, so a
  // caller can use them as they are.
  res[1].hasTitle = res[1].hasSnippet = res[1].hasUrl = false;
  server.setResults(res, 2);
  Results r;
  ASSERT_EQ(search("q", 10, r), 2);
  EXPECT_EQ(std::string(r.titles[0]), std::string(199, 't'));
  EXPECT_EQ(std::string(r.snippets[0]), std::string(199, 's'));
  EXPECT_EQ(std::strlen(r.urls[0]), 499u);
  EXPECT_STREQ(r.titles[1], "");
  EXPECT_STREQ(r.snippets[1], "");
  EXPECT_STREQ(r.urls[1], "");
}

TEST_F(SearchClient, FaultIsReportedNotFatal) {
  server.setResults(makeResults(3), 3);
  // The pointers start unset, so the null found in t below was written by doSearch itself.
  char **t, **s, **u;
  testing::internal::CaptureStderr();
  int n = doSearch("fault", &t, &s, &u, 10);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(t, nullptr);
  // The text is the fault string of the service, which shows that its reason is passed on to the
  // user.
  EXPECT_NE(err.find("Invalid query"), std::string::npos) << err;
}

TEST_F(SearchClient, UnreachableOrUnconfiguredServiceIsAnError) {
  char **t, **s, **u;
  // Without a key the call must fail; below, with a key set, it fails because the connection is
  // refused.
  unsetenv("TEXTMINING_SEARCH_KEY");
  EXPECT_EQ(doSearch("q", &t, &s, &u, 10), -1);
  setenv("TEXTMINING_SEARCH_KEY", "k", 1);
  setenv("TEXTMINING_SEARCH_HOST", "http://127.0.0.1:1", 1);  // nothing listens there
  testing::internal::CaptureStderr();
  EXPECT_EQ(doSearch("q", &t, &s, &u, 10), -1);
  testing::internal::GetCapturedStderr();
}

TEST_F(SearchClient, KeyIsNeverPrinted) {
  server.setResults(makeResults(2), 2);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Results r;
  search("q", 2, r);
  char **t, **s, **u;
  // A refused query prints through other code than a good one, so both run inside the same
  // capture.
  doSearch("fault", &t, &s, &u, 2);
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("0123456789abcdef0123456789abcdef"), std::string::npos);
  // Finding a progress line proves that output was caught, so the key is not absent merely because
  // nothing was printed. The spelling is that of the program's message and must match it.
  EXPECT_NE(out.find("\t\trecieved (1/2): title 0\n"), std::string::npos) << out;
}
