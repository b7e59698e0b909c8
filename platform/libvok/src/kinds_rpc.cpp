// Remote-procedure units: a unit whose work a server does. The client speaks
// the line protocol of the vokserver library: the secret on the first line,
// then "RUN <unit> <value>..." answered by "OK <result> <value>...".
#include "kinds_internal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace vok;
using namespace vok::kinds;

namespace {

constexpr int kPins = 2;             // values sent and received
constexpr int kTimeoutMs = 30000;    // an answer arrives within this time
constexpr size_t kMaxAnswer = 1023;  // the server's line limit

struct Client {
  std::string host, port;
  int fd = -1;
  std::mutex lock;
};

struct RpcData {
  Client* client = nullptr;
  int procedure = 0;
  std::vector<std::string> args;
};

// The secret of the server: the first line of $VOKSERVER_SECRET, else
// "~/.vokserver_secret", when the file is the user's own and private.
bool read_secret(std::string* out) {
  std::string path;
  if (const char* p = std::getenv("VOKSERVER_SECRET"); p && *p) {
    path = p;
  } else {
    const char* home = std::getenv("HOME");
    path = std::string(home && *home ? home : ".") + "/.vokserver_secret";
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char buf[256];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
    n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  buf[std::strcspn(buf, "\r\n")] = 0;
  *out = buf;
  return out->size() >= 16;
}

bool send_all(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool read_line(int fd, std::string* line) {
  line->clear();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int pr = ::poll(&p, 1, kTimeoutMs);
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) return false;
    char c;
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (line->size() >= kMaxAnswer) return false;
    *line += c;
  }
}

void disconnect(Client* c) {
  if (c->fd >= 0) ::close(c->fd);
  c->fd = -1;
}

// Connects and authorizes: an empty EXEC must be answered as a missing unit.
bool connect_client(Client* c) {
  disconnect(c);
  std::string secret;
  if (!read_secret(&secret)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(c->host.c_str(), c->port.c_str(), &hints, &res) != 0) return false;
  for (addrinfo* a = res; a && c->fd < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) c->fd = fd;
    else ::close(fd);
  }
  ::freeaddrinfo(res);
  if (c->fd < 0) return false;
  std::string answer;
  if (!send_all(c->fd, secret + "\nEXEC \n") || !read_line(c->fd, &answer) || answer != "ERR no such unit") {
    disconnect(c);
    return false;
  }
  return true;
}

// One request and its answer; a broken connection is made again once.
bool request(Client* c, const std::string& line, std::string* answer) {
  std::lock_guard<std::mutex> g(c->lock);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (c->fd < 0 && !connect_client(c)) return false;
    if (send_all(c->fd, line + "\n") && read_line(c->fd, answer)) return true;
    disconnect(c);
  }
  return false;
}

// The server's name of the unit: the definition text without its directory
// and last suffix.
std::string remote_name(const RpcData* d) {
  std::string def = d->args.size() > 1 ? d->args[1] : "";
  size_t slash = def.rfind('/');
  if (slash != std::string::npos) def = def.substr(slash + 1);
  size_t dot = def.rfind('.');
  if (dot != std::string::npos) def.resize(dot);
  return def;
}

bool plain_word(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (std::isspace(c) || std::iscntrl(c)) return false;
  return true;
}

int remove_rpc(def_unittype* u) {
  delete static_cast<RpcData*>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

int ctrl_rpc(int code, def_unittype* u) {
  // Preparing the transfer of data and positions (-31, -33) needs nothing here.
  if (code == -31 || code == -33) return 0;
  return vok_ctrl0(code, u);
}

int save_rpc(FILE* fp, def_unittype* u) {
  auto* d = static_cast<RpcData*>(u->kind_data);
  if (!fp || !d) return -1;
  std::fprintf(fp, "RPCUNIT %d %d\n", d->procedure, static_cast<int>(d->args.size()));
  for (const std::string& a : d->args) {
    vok_fprintf_str(fp, a.c_str());
    std::fputc('\n', fp);
  }
  std::fputs("DATA\n", fp);
  return vok_save_default(fp, u);
}

int load_rpc(FILE* fp, def_unittype* u) {
  if (!datasection_of_rpcunit(fp)) return -1;
  return vok_load_default(fp, u);
}

const vok_unit_methods kRpcMethods = {exec_rpcunit, nullptr, ctrl_rpc, load_rpc, save_rpc, remove_rpc};

const bool registered = [] {
  register_kind("rpc_unit", exec_rpcunit, remove_rpc, 0);
  return true;
}();

}  // namespace

VOK_API void* rpc_clnt_init(const char* host) {
  if (!host || !*host) return nullptr;
  std::string h = host;
  size_t colon = h.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == h.size()) return nullptr;
  auto* c = new Client;
  c->host = h.substr(0, colon);
  c->port = h.substr(colon + 1);
  if (c->host.size() > 2 && c->host.front() == '[' && c->host.back() == ']')
    c->host = c->host.substr(1, c->host.size() - 2);
  if (!connect_client(c)) {
    delete c;
    return nullptr;
  }
  return c;
}

VOK_API void rpc_clnt_destroy(void* client) {
  auto* c = static_cast<Client*>(client);
  if (!c) return;
  disconnect(c);
  delete c;
}

VOK_API def_unittype* rpc_unit(void* client, int procedure, int argc, char** args, def_unittype* host) {
  if (!client || argc < 0 || (argc > 0 && !args)) return nullptr;
  auto* d = new RpcData;
  d->client = static_cast<Client*>(client);
  d->procedure = procedure;
  for (int k = 0; k < argc; ++k) d->args.push_back(args[k] ? args[k] : "");
  if (procedure != 99 || !plain_word(remote_name(d))) {
    delete d;
    return nullptr;
  }
  std::string desc = "s" + std::to_string(kPins);
  def_unittype* u = attach(make_unit("rpc_unit", {desc}, {desc}, host, exec_rpcunit), d, remove_rpc);
  if (u) vok_apply_methods(u, &kRpcMethods);
  return u;
}

VOK_API int vok_is_rpc_unit(const def_unittype* u) { return u && !is_not_unit(u) && u->exec == exec_rpcunit ? 1 : 0; }

// Procedure 99: the server runs the unit of that name with the input values
// and sends its output values back.
VOK_API int exec_rpcunit(def_unittype* u) {
  auto* d = static_cast<RpcData*>(u->kind_data);
  if (!d || !d->client) return vok_throw("rpc", "remote unit without a client");
  std::ostringstream line;
  line << "RUN " << remote_name(d);
  for (int k = 0; k < kPins; ++k) {
    float* v = vok_inp_cell(u, 0, k);
    char buf[32];
    std::snprintf(buf, sizeof buf, " %.9g", v ? static_cast<double>(*v) : 0.0);
    line << buf;
  }
  std::string answer;
  if (!request(d->client, line.str(), &answer))
    return vok_throw("rpc", "no answer from the server %s:%s", d->client->host.c_str(), d->client->port.c_str());
  if (answer.compare(0, 3, "OK ") != 0) return vok_throw("rpc", "%s", answer.c_str());
  std::istringstream in(answer.substr(3));
  int result = 0;
  in >> result;
  for (int k = 0; k < kPins; ++k) {
    double v = 0;
    if (!(in >> v)) break;
    if (float* out = vok_out_cell(u, 0, k)) *out = static_cast<float>(v);
  }
  return result;
}

VOK_API int datasection_of_rpcunit(FILE* fp) {
  if (!fp) return 0;
  char line[1100];
  while (std::fgets(line, sizeof line, fp)) {
    line[std::strcspn(line, "\r\n")] = 0;
    if (std::strcmp(line, "DATA") == 0) return 1;
  }
  return 0;
}
