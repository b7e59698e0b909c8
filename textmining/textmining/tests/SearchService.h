// A web-search service of our own for the tests: fixed result pages, bound to
// 127.0.0.1 only, served from a thread.
#ifndef TEXTMINING_TEST_SEARCHSERVICE_H
#define TEXTMINING_TEST_SEARCHSERVICE_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FixedResult {
  std::string title, snippet, url;
  bool hasTitle = true, hasSnippet = true, hasUrl = true;
};

struct SeenRequest {
  std::string key, q, lr, ie, oe, restrict_;
  int start, maxResults;
  bool filter, safeSearch;
};

class SearchServer {
 public:
  SearchServer();
  ~SearchServer();

  // Results the service really has, and the estimate it reports.
  void setResults(std::vector<FixedResult> results, int estimate);
  // Queries equal to this text get a SOAP fault.
  void setFaultQuery(const std::string& q) { m_faultQuery = q; }

  int port() const { return m_port; }
  std::string host() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<SeenRequest> requests();

  // Used by the service implementation.
  std::mutex mutex;
  std::vector<FixedResult> results;
  int estimate = 0;
  std::string m_faultQuery = "fault";
  std::vector<SeenRequest> seen;

 private:
  void run();
  std::atomic<bool> m_stop{false};
  int m_port = 0;
  void* m_service = nullptr;
  std::thread m_thread;
};

#endif
