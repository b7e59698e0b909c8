// Server thread for remote execution requests; 127.0.0.1 only.
#include "vok.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <vector>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <list>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Longest accepted line in bytes, the newline not counted but a carriage return before it counted;
// serve() ends the connection at byte 1024.
constexpr size_t kMaxLine = 1023;
// Connections served at once; more wait in the listen queue.
constexpr int kMaxClients = 8;
constexpr int kBacklog = 64;
constexpr int kDefaultIdleSeconds = 30;

// Only constant-initialised state here: the load-time constructor may run
// before the dynamic initialisers of this file.
std::atomic<bool> g_stop{false};
// Raised by server_main() before a worker starts and lowered by the worker once its socket is
// closed.
std::atomic<int> g_clients{0};
std::atomic<int> g_accepted{0};  // connections served since the start
std::thread *g_thread = nullptr;
int g_listen = -1;
int g_port = 0;
// Written before the server thread is created and only read afterwards, so it needs no lock.
int g_idle_ms = kDefaultIdleSeconds * 1000;
// Static storage, because __gpcVokServerError keeps pointing into it after the setter has
// returned.
char g_error[512];
char g_secret[256];

void set_error(const char *what) {
  std::snprintf(g_error, sizeof g_error, "vokserver: %s: %s", what, std::strerror(errno));
  __gpcVokServerError = g_error;
}

void set_error_text(const char *text) {
  std::snprintf(g_error, sizeof g_error, "vokserver: %s", text);
  __gpcVokServerError = g_error;
}

// Takes the digits after the last colon, or the whole name without one: "host:4000" and "4000"
// both give 4000. Null, an empty number, trailing text and values outside 0 to 65535 give 0, with
// which bind() picks a free port.
int port_from_name(const char *name) {
  if (!name) return 0;
  const char *p = std::strrchr(name, ':');
  p = p ? p + 1 : name;
  char *end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p || *end || v < 0 || v > 65535) return 0;
  return static_cast<int>(v);
}

// The secret file: $VOKSERVER_SECRET, else "~/.vokserver_secret".
std::string secret_path() {
  // A variable that is set but empty counts as unset.
  if (const char *p = std::getenv("VOKSERVER_SECRET"); p && *p) return p;
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.vokserver_secret";
}

// Reads the secret (the file's first line), making the file with a random
// secret at the first start. A file that others may read or write, or that is
// not the user's own regular file, is refused.
bool load_secret() {
  const std::string path = secret_path();
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    unsigned char raw[24];
    size_t got = 0;
    while (got < sizeof raw) {
      // getrandom may be interrupted or deliver fewer bytes than asked, so the loop goes on until
      // all 24 are filled.
      ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        set_error("getrandom");
        return false;
      }
      got += static_cast<size_t>(n);
    }
    std::string text;
    static const char hex[] = "0123456789abcdef";
    // Two hex digits per byte, high half first: 0xa3 becomes "a3", and 24 bytes give 48
    // characters.
    for (unsigned char c : raw) text += {hex[c >> 4], hex[c & 15]};
    text += "\n";
    // O_EXCL lets one creator win when two processes start together; the loser gets EEXIST and
    // reads the winner's secret below.
    int w = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w >= 0) {
      // A short write counts as failure, and the file is then removed so that the next start does
      // not take a cut secret for a whole one.
      const bool ok = ::write(w, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(w) == 0;
      ::close(w);
      if (!ok) {
        ::unlink(path.c_str());
        set_error(("writing " + path).c_str());
        return false;
      }
    } else if (errno != EEXIST) {
      set_error(("creating " + path).c_str());
      return false;
    }
    // A new file goes through the same checks and the same reading as one that was already there.
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    set_error(("opening " + path).c_str());
    return false;
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so the file examined is the one read below. The mask
  // 077 covers all group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves 0.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    set_error_text((path + " must be the user's own file, readable by the user only (mode 600)").c_str());
    return false;
  }
  // Same size as g_secret, which lets the copy at the end take the whole array; one byte is kept
  // for the terminator.
  char buf[sizeof g_secret];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n < 0) n = 0;
  buf[n] = 0;
  buf[std::strcspn(buf, "\r\n")] = 0;
  if (std::strlen(buf) < 16) {
    set_error_text((path + ": the secret on its first line is missing or shorter than 16 characters").c_str());
    return false;
  }
  std::memcpy(g_secret, buf, sizeof g_secret);
  return true;
}

// Compares in time independent of where the texts differ.
bool secret_matches(const std::string &line) {
  // The loop runs over the length of the secret whatever the line holds, with missing characters
  // taken as 0. The length test goes into diff first, so a longer line that begins with the secret
  // still fails.
  const size_t n = std::strlen(g_secret);
  unsigned diff = line.size() == n ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(g_secret[i]) ^ static_cast<unsigned char>(i < line.size() ? line[i] : 0);
  return diff == 0;
}

// Repeats until everything is sent, since send may take only a part. MSG_NOSIGNAL turns a vanished
// peer into an error return instead of a SIGPIPE that would end the process. After false the
// caller gives up the connection.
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

// A unit named below the server root (under the access lock).
def_unittype *named_unit(const std::string &name) {
  // ROOT stands in when the server root pointer, or what it points to, is null.
  def_unittype *root = __gpuVokServerRoot && *__gpuVokServerRoot ? *__gpuVokServerRoot : ROOT;
  return name.empty() ? nullptr : find_unit_by_name(name.c_str(), root, -1);
}

// The argument is the tail put after the result code: with "\n" and a result of 0 the answer is
// "OK 0\n". The exception text is copied into the answer before the exception is cleared.
std::string executed(def_unittype *u, std::string ok) {
  int r = exec_unit(u);
  if (r == VOK_EXEC_EXCEPTION) {
    std::string out = std::string("EXC ") + vok_errtype() + ": " + vok_errtext() + "\n";
    vok_clear_exception();
    return out;
  }
  ok = "OK " + std::to_string(r) + ok;
  return ok;
}

// RUN <unit> <value>...: the values into the scalar pins of the unit's first
// input field, the unit executed, the values of its first output field back.
std::string run_request(const std::string &args) {
  std::istringstream in(args);
  std::string name;
  in >> name;
  std::vector<double> values;
  for (std::string w; in >> w;) {
    char *end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    // strtod also accepts "nan", "inf" and overflowing numbers such as 1e999, which isfinite turns
    // away. All values are parsed before the unit is touched, so a bad one leaves every pin as it
    // was.
    if (end == w.c_str() || *end || !std::isfinite(v)) return "ERR bad value\n";
    values.push_back(v);
  }
  def_unittype *u = named_unit(name);
  if (!u) return "ERR no such unit\n";
  int nin = u->ninp > 0 && u->inp[0] ? npins_of(u->inp[0]) : 0;
  // Surplus values are ignored, and pins without a value keep what they held.
  for (int k = 0; k < nin && k < static_cast<int>(values.size()); ++k)
    if (float *cell = vok_inp_cell(u, 0, k)) *cell = static_cast<float>(values[static_cast<size_t>(k)]);
  int r = exec_unit(u);
  if (r == VOK_EXEC_EXCEPTION) {
    std::string out = std::string("EXC ") + vok_errtype() + ": " + vok_errtext() + "\n";
    vok_clear_exception();
    return out;
  }
  std::string out = "OK " + std::to_string(r);
  int nout = u->nout > 0 && u->out[0] ? npins_of(u->out[0]) : 0;
  for (int k = 0; k < nout; ++k) {
    float *cell = vok_out_cell(u, 0, k);
    char buf[40];
    // Nine significant digits are enough to restore a float exactly. A pin without a cell is
    // reported as 0, which keeps the later values at their positions.
    std::snprintf(buf, sizeof buf, " %.9g", cell ? static_cast<double>(*cell) : 0.0);
    out += buf;
  }
  return out + "\n";
}

// The answers repeat nothing of the request.
std::string answer(const std::string &line) {
  // The blank belongs to the keyword, so a bare "EXEC" or "RUN" is an unknown request.
  bool exec = line.compare(0, 5, "EXEC ") == 0, run = line.compare(0, 4, "RUN ") == 0;
  if (!exec && !run) return "ERR unknown request\n";
  // Held over lookup, execution and the reading of results. There is no return before the release
  // below, and errors from run_request() come back through it too.
  vok_reserve_access();
  std::string out;
  if (run) {
    out = run_request(line.substr(4));
  } else {
    // EXEC takes the rest of the line as the name, inner blanks included, while RUN ends the name
    // at the first white space.
    std::string name = line.substr(5);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    def_unittype *u = named_unit(name);
    out = u ? executed(u, "\n") : "ERR no such unit\n";
  }
  vok_release_access();
  return out;
}

// One connection: the secret on the first line, then one answer per request
// line. A line must be complete within the idle time.
void serve(int fd) {
  // Outlives the single recv call: a request may arrive in pieces, and one read may hold several
  // requests.
  std::string line;
  bool trusted = false;
  char buf[512];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_idle_ms);
  while (!g_stop) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    pollfd p{fd, POLLIN, 0};
    // The short timeout lets the loop look at g_stop and the deadline about ten times a second.
    int pr = ::poll(&p, 1, 100);
    if (pr < 0 && errno != EINTR) return;
    if (pr <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\n') {
        line += buf[i];
        if (line.size() > kMaxLine) {
          send_all(fd, trusted ? "ERR line too long\n" : "ERR not authorized\n");
          return;
        }
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!trusted) {
        if (!secret_matches(line)) {
          send_all(fd, "ERR not authorized\n");
          return;
        }
        // A correct secret gets no reply; the first answer the client sees belongs to its second
        // line.
        trusted = true;
      } else if (!send_all(fd, answer(line))) {
        return;
      }
      line.clear();
      // Renewed after a complete line, not on each byte, so a slow trickle of characters does not
      // keep a connection open.
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_idle_ms);
    }
  }
}

// Kept in a std::list because each thread holds a reference to its own Worker, which must not move
// when others are added or erased.
struct Worker {
  std::thread thread;
  std::atomic<bool> done{false};
};

void server_main() {
  std::list<Worker> workers;
  auto reap = [&workers](bool all) {
    for (auto it = workers.begin(); it != workers.end();)
      if (all || it->done) {
        // Joined before erasing, since destroying a std::thread that is still joinable terminates
        // the program.
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
  };
  while (!g_stop) {
    reap(false);
    // At the bound, further connections wait in the listen queue.
    if (g_clients >= kMaxClients) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    pollfd p{g_listen, POLLIN, 0};
    int pr = ::poll(&p, 1, 100);
    if (pr <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(g_listen, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only peers on the loopback interface are served.
    if (peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
      ::close(fd);
      continue;
    }
    // Counted here and not in the thread, so that the next turn of the loop already sees the new
    // connection.
    ++g_clients;
    ++g_accepted;
    Worker &w = workers.emplace_back();
    w.thread = std::thread([fd, &w] {
      serve(fd);
      ::close(fd);
      --g_clients;
      // Set last, so that a join in reap(false) finds a thread with nothing left to do.
      w.done = true;
    });
  }
  reap(true);
}

// Runs when the library is loaded. On an error it returns with g_thread null and g_port 0, and the
// reason is in __gpcVokServerError.
__attribute__((constructor)) void vokserver_start() {
  vok_init();
  if (const char *t = std::getenv("VOKSERVER_IDLE_SECONDS")) {
    const long v = std::strtol(t, nullptr, 10);
    // Text that is no number gives 0 and keeps the default. The upper bound keeps the product
    // within int: 86399 * 1000 = 86399000.
    if (v > 0 && v < 86400) g_idle_ms = static_cast<int>(v * 1000);
  }
  if (!load_secret()) return;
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
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 || ::listen(fd, kBacklog) < 0) {
    // Called before close(), which could change errno. The label also covers a failed listen().
    set_error("bind");
    ::close(fd);
    return;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  // Read back from the socket, because with port 0 the system has chosen the number.
  g_port = ntohs(a.sin_port);
  // Must be set before the thread starts, which polls it at once.
  g_listen = fd;
  g_thread = new std::thread(server_main);
}

__attribute__((destructor)) void vokserver_stop() {
  // The flag comes first, then the join, and the socket is closed last, because server_main() uses
  // it until it returns.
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
// Connections accepted from loopback peers since the server started.
extern "C" __attribute__((visibility("default"))) int vokserver_clients(void) { return g_accepted; }
