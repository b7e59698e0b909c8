// A minimal HTTP server on 127.0.0.1 for the tests: fixed bodies by path.
#ifndef TEXTMINING_TEST_LOOPBACKHTTP_H
#define TEXTMINING_TEST_LOOPBACKHTTP_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LoopbackHttp {
 public:
  LoopbackHttp();
  ~LoopbackHttp();
  void serve(const std::string& path, const std::string& body);
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // Counts requests whose header arrived in full, those answered with 404 included.
  int hits();

 private:
  void run();
  void handle(int fd);
  int m_listen = -1;
  int m_port = 0;
  // Written by the destructor and read by the server thread, hence atomic.
  std::atomic<bool> m_stop{false};
  // Guards m_bodies and m_hits, which both threads use.
  std::mutex m_mutex;
  std::map<std::string, std::string> m_bodies;
  int m_hits = 0;
  std::thread m_thread;
};

#endif
