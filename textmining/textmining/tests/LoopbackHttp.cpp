/*
 * Answers HTTP requests with fixed bodies, or a 404 for an unknown path, from one background
 * thread. The constructor binds and listens before it starts that thread, so the port is known and
 * connections can queue once the object exists. run() takes one connection at a time and passes it
 * to handle(), which shares the map and the hit counter with the test thread under m_mutex.
 */
#include "LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LoopbackHttp::LoopbackHttp() {
  m_listen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back its number for url().
  addr.sin_port = 0;
  if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 16) != 0)
    throw std::runtime_error("LoopbackHttp: bind failed");
  socklen_t len = sizeof addr;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { run(); });
}

LoopbackHttp::~LoopbackHttp() {
  m_stop = true;
  m_thread.join();
  close(m_listen);
}

void LoopbackHttp::serve(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bodies[path] = body;
}

int LoopbackHttp::hits() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hits;
}

void LoopbackHttp::run() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    // The 100 ms limit lets the loop look at m_stop again; with an endless wait the destructor's
    // join could hang.
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept(m_listen, nullptr, nullptr);
    if (fd >= 0) {
      handle(fd);
      close(fd);
    }
  }
}

void LoopbackHttp::handle(int fd) {
  std::string request;
  char buf[4096];
  // The header may come in pieces, so read up to its blank line; a client silent for two seconds
  // gets no answer and is not counted.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  std::string path;
  size_t sp = request.find(' ');
  // "GET /a.html HTTP/1.0" gives sp = 3 and the path "/a.html".
  if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
  std::string response;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_hits;
    auto it = m_bodies.find(path);
    if (it == m_bodies.end()) {
      response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      response = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
    }
  }
  size_t off = 0;
  while (off < response.size()) {
    ssize_t n = write(fd, response.data() + off, response.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}
