/*
 * Queries a SOAP search service page by page and copies titles, snippets and URLs into malloc'ed
 * arrays for the caller. Settings are read anew on each search. The arrays are handed over only
 * after the last page has arrived; on an error before that, everything collected so far is freed
 * and the out-parameters stay null.
 */
#include "googleApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "soapGoogleSearchProxy.h"

namespace {

const size_t kMaxTitle = 199;
const size_t kMaxSnippet = 199;
const size_t kMaxUrl = 499;

struct SearchSettings {
  std::string host;
  std::string key;
};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

SearchSettings readSettings() {
  SearchSettings s;
  if (const char* file = std::getenv("TEXTMINING_SETTINGS")) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      size_t eq = line.find('=');
      // Skips blank lines, comments and lines without an equals sign. The value starts after the
      // first one, so it may contain more of them.
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
      if (name == "host") s.host = value;
      else if (name == "key") s.key = value;
    }
  }
  // The environment is read last and so overrides the file, even with an empty value.
  if (const char* h = std::getenv("TEXTMINING_SEARCH_HOST")) s.host = h;
  if (const char* k = std::getenv("TEXTMINING_SEARCH_KEY")) s.key = k;
  return s;
}

// A new text of at most `max` bytes of `text` (empty for a missing element).
char* copyCut(const char* text, size_t max) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > max) n = max;
  // The extra byte holds the terminator and keeps the size above zero, so null here means out of
  // memory and not an empty text.
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) return nullptr;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}

void freeResults(char** a, int n) {
  if (!a) return;
  // Slots that were never filled are null from calloc, and free accepts those.
  for (int i = 0; i < n; ++i) std::free(a[i]);
  std::free(a);
}

int pageSize(const api__GoogleSearchResult* r) {
  // A missing or malformed page counts as empty, which spares the callers these checks.
  if (!r || !r->resultElements || !r->resultElements->__ptr || r->resultElements->__size < 0) return 0;
  return r->resultElements->__size;
}

}  // namespace

extern "C" int doSearch(const char* query, char*** titles, char*** snippets, char*** urls, int limit) {
  *titles = *snippets = *urls = nullptr;
  std::printf("\tdoSearch: starting (%s)...\n", query ? query : "");

  SearchSettings settings = readSettings();
  if (settings.host.empty() || settings.key.empty()) {
    std::fprintf(stderr, "doSearch: no search service configured (TEXTMINING_SEARCH_HOST, TEXTMINING_SEARCH_KEY)\n");
    return -1;
  }
  std::string endpoint = settings.host;
  if (endpoint.find("://") == std::string::npos) endpoint = "http://" + endpoint;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  endpoint += "/search/beta2";

  GoogleSearchProxy proxy(SOAP_IO_DEFAULT, SOAP_XML_TREE);
  // The proxy keeps this pointer, so endpoint must live and stay unchanged as long as requests are
  // made.
  proxy.soap_endpoint = endpoint.c_str();
  proxy.soap->connect_timeout = 30;
  proxy.soap->send_timeout = 60;
  proxy.soap->recv_timeout = 60;

  // Local copies supply writable character buffers for the request.
  std::string key = settings.key, q = query ? query : "";
  char empty[] = "", lr[] = "lang_en", ie[] = "latin1", oe[] = "latin1";
  api__doGoogleSearchResponse response;
  auto request = [&](int start, int maxResults) {
    return proxy.doGoogleSearch(&key[0], &q[0], start, maxResults, true, empty, false, lr, ie, oe, response);
  };

  // The first page always asks for ten results, because the estimated total is known only from its
  // answer.
  if (request(0, 10) != SOAP_OK) {
    proxy.soap_stream_fault(std::cerr);
    proxy.destroy();
    return -1;
  }

  long long estimated = response.return_ ? response.return_->estimatedTotalResultsCount : 0;
  if (estimated < 0) estimated = 0;
  int n = limit < 0 ? 0 : limit;
  // The smaller of limit and estimate counts: limit 50 and estimate 23 give n = 23, fetched as 10,
  // 10 and 3.
  if (estimated < n) n = static_cast<int>(estimated);

  // At least one slot is allocated, so a null array means a failed allocation even when there are
  // no results.
  size_t slots = static_cast<size_t>(n > 0 ? n : 1);
  char** t = static_cast<char**>(std::calloc(slots, sizeof(char*)));
  char** s = static_cast<char**>(std::calloc(slots, sizeof(char*)));
  char** u = static_cast<char**>(std::calloc(slots, sizeof(char*)));
  if (!t || !s || !u) {
    std::free(t); std::free(s); std::free(u);
    proxy.destroy();
    std::fprintf(stderr, "doSearch: out of memory for %d results\n", n);
    return -1;
  }

  int received = 0;
  for (;;) {
    int size = pageSize(response.return_);
    // The second condition protects the arrays when a page holds more results than are still
    // wanted.
    for (int i = 0; i < size && received < n; ++i) {
      const api__ResultElement& e = response.return_->resultElements->__ptr[i];
      t[received] = copyCut(e.title, kMaxTitle);
      s[received] = copyCut(e.snippet, kMaxSnippet);
      u[received] = copyCut(e.URL, kMaxUrl);
      if (!t[received] || !s[received] || !u[received]) {
        // The current slot may be partly filled, hence received + 1.
        freeResults(t, received + 1); freeResults(s, received + 1); freeResults(u, received + 1);
        proxy.destroy();
        std::fprintf(stderr, "doSearch: out of memory\n");
        return -1;
      }
      std::printf("\t\trecieved (%d/%d): %s\n", received + 1, n, t[received]);
      ++received;
    }
    if (received >= n) break;
    // The estimate was too high. Stopping here also keeps the loop from asking for empty pages
    // forever.
    if (size == 0) {
      n = received;
      break;
    }
    // Releases the previous page's data; its texts have been copied by now.
    proxy.destroy();
    int want = n - received < 10 ? n - received : 10;
    if (request(received, want) != SOAP_OK) {
      proxy.soap_stream_fault(std::cerr);
      freeResults(t, received); freeResults(s, received); freeResults(u, received);
      proxy.destroy();
      return -1;
    }
  }

  *titles = t;
  *snippets = s;
  *urls = u;
  proxy.destroy();
  std::printf("\tdoSearch: done\n");
  return n;
}
