// Server thread for remote execution requests; 127.0.0.1 only.
#include "vok.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr size_t kMaxLine = 1023;

// Only constant-initialised state here: the load-time constructor may run
// before the dynamic initialisers of this file.
std::atomic<bool> g_stop{false};
std::thread *g_thread = nullptr;
int g_listen = -1;
int g_port = 0;
char g_error[256];

void set_error(const char *what) {
  std::snprintf(g_error, sizeof g_error, "vokserver: %s: %s", what, std::strerror(errno));
  __gpcVokServerError = g_error;
}

int port_from_name(const char *name) {
  if (!name) return 0;
  const char *p = std::strrchr(name, ':');
  p = p ? p + 1 : name;
  char *end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p || *end || v < 0 || v > 65535) return 0;
  return static_cast<int>(v);
}

bool send_all(int fd, const std::string &s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string answer(const std::string &line) {
  if (line.compare(0, 5, "EXEC ") != 0) return "ERR unknown request\n";
  std::string name = line.substr(5);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  vok_reserve_access();
  def_unittype *root = __gpuVokServerRoot && *__gpuVokServerRoot ? *__gpuVokServerRoot : ROOT;
  def_unittype *u = name.empty() ? nullptr : find_unit_by_name(name.c_str(), root, -1);
  std::string out;
  if (!u) {
    out = "ERR no unit " + name + "\n";
  } else {
    int r = exec_unit(u);
    if (r == VOK_EXEC_EXCEPTION) {
      out = std::string("EXC ") + vok_errtype() + ": " + vok_errtext() + "\n";
      vok_clear_exception();
    } else {
      out = "OK " + std::to_string(r) + "\n";
    }
  }
  vok_release_access();
  return out;
}

void serve(int fd) {
  std::string line;
  char buf[512];
  while (!g_stop) {
    pollfd p{fd, POLLIN, 0};
    int pr = ::poll(&p, 1, 100);
    if (pr < 0 && errno != EINTR) break;
    if (pr <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\n') {
        line += buf[i];
        if (line.size() > kMaxLine) {
          send_all(fd, "ERR line too long\n");
          return;
        }
        continue;
      }
      if (!send_all(fd, answer(line))) return;
      line.clear();
    }
  }
}

void server_main() {
  while (!g_stop) {
    pollfd p{g_listen, POLLIN, 0};
    int pr = ::poll(&p, 1, 100);
    if (pr <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept(g_listen, reinterpret_cast<sockaddr *>(&peer), &len);
    if (fd < 0) continue;
    // Only peers on the loopback interface are served.
    if (peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127) serve(fd);
    ::close(fd);
  }
}

__attribute__((constructor)) void vokserver_start() {
  vok_init();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    set_error("socket");
    return;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port_from_name(__gpcVokServerName)));
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 || ::listen(fd, 4) < 0) {
    set_error("bind");
    ::close(fd);
    return;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  g_port = ntohs(a.sin_port);
  g_listen = fd;
  g_thread = new std::thread(server_main);
}

__attribute__((destructor)) void vokserver_stop() {
  g_stop = true;
  if (g_thread) {
    g_thread->join();
    delete g_thread;
    g_thread = nullptr;
  }
  if (g_listen >= 0) ::close(g_listen);
  g_listen = -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vokserver_port(void) { return g_port; }
