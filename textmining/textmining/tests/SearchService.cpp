/*
 * Runs a SOAP search service on a loopback port that answers from a result list set by the test. A
 * background thread accepts and serves one request after another; the service object reaches back
 * into its SearchServer for the results, the estimate and the log of requests. Its mutex covers
 * the whole handling of a request, so setResults() and requests() see it either before or after a
 * call, not halfway.
 */
#include "SearchService.h"

#include <sys/socket.h>
#include <netinet/in.h>

#include <stdexcept>

#include "soapGoogleSearchService.h"

namespace {

class FixedSearchService : public GoogleSearchService {
 public:
  explicit FixedSearchService(SearchServer* owner) : GoogleSearchService(SOAP_IO_DEFAULT, SOAP_XML_TREE), m_owner(owner) {}

  GoogleSearchService* copy() override { return new FixedSearchService(m_owner); }

  int doGoogleSearch(char* key, char* q, int start, int maxResults, bool filter, char* restrict_, bool safeSearch,
                     char* lr, char* ie, char* oe, api__doGoogleSearchResponse& response) override {
    std::lock_guard<std::mutex> lock(m_owner->mutex);
    // Logged before the fault check, so refused queries show up in requests() too. Absent strings
    // are logged as empty ones.
    m_owner->seen.push_back({key ? key : "", q ? q : "", lr ? lr : "", ie ? ie : "", oe ? oe : "",
                             restrict_ ? restrict_ : "", start, maxResults, filter, safeSearch});
    if (q && m_owner->m_faultQuery == q) return soap_senderfault("Invalid query", "the service refuses it");

    // Allocated in the soap context, as are the strings below, so they live until the reply is
    // sent and destroy() in run() releases them.
    auto* result = soap_new_api__GoogleSearchResult(soap);
    result->estimatedTotalResultsCount = m_owner->estimate;
    result->resultElements = soap_new_api__ResultElementArray(soap);
    int total = static_cast<int>(m_owner->results.size());
    // With 12 results, start 10 and maxResults 10, to is cut from 20 to 12 and count is 2; start
    // 12 gives count 0 and a null array.
    int from = start < 0 ? 0 : start, to = from + (maxResults < 0 ? 0 : maxResults);
    if (to > total) to = total;
    int count = from < to ? to - from : 0;
    result->resultElements->__size = count;
    result->resultElements->__ptr = count ? soap_new_api__ResultElement(soap, count) : nullptr;
    for (int i = 0; i < count; ++i) {
      const FixedResult& r = m_owner->results[static_cast<size_t>(from + i)];
      api__ResultElement& e = result->resultElements->__ptr[i];
      // A null pointer leaves the element without a title, which is how a test shows the client an
      // incomplete result.
      e.title = r.hasTitle ? soap_strdup(soap, r.title.c_str()) : nullptr;
      e.snippet = r.hasSnippet ? soap_strdup(soap, r.snippet.c_str()) : nullptr;
      e.URL = r.hasUrl ? soap_strdup(soap, r.url.c_str()) : nullptr;
    }
    response.return_ = result;
    return SOAP_OK;
  }

 private:
  SearchServer* m_owner;
};

}  // namespace

SearchServer::SearchServer() {
  auto* service = new FixedSearchService(this);
  m_service = service;
  service->soap->accept_timeout = -200000;  // 200 ms, so the loop sees the stop flag
  service->soap->bind_flags = SO_REUSEADDR;
  if (!soap_valid_socket(service->bind("127.0.0.1", 0, 10))) throw std::runtime_error("bind failed");
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(service->soap->master, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { run(); });
}

// The thread uses the service until run() returns, so it must be joined before the service is
// deleted.
SearchServer::~SearchServer() {
  m_stop = true;
  m_thread.join();
  delete static_cast<FixedSearchService*>(m_service);
}

void SearchServer::setResults(std::vector<FixedResult> r, int e) {
  std::lock_guard<std::mutex> lock(mutex);
  results = std::move(r);
  estimate = e;
}

std::vector<SeenRequest> SearchServer::requests() {
  std::lock_guard<std::mutex> lock(mutex);
  return seen;
}

void SearchServer::run() {
  auto* service = static_cast<FixedSearchService*>(m_service);
  while (!m_stop) {
    if (!soap_valid_socket(service->accept())) continue;  // time-out: look at the flag again
    service->serve();
    service->destroy();
  }
}
