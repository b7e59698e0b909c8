// Server mode: the access lock taken by the execution entry points and
// released on every return path, and the vokserver.so stand-in on 127.0.0.1.
#include "core_test_util.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using vt::CoreTest;
using namespace std::chrono_literals;

namespace {

// True when another thread can take the access lock within the limit.
bool lock_free_for_others(std::chrono::milliseconds limit = 2000ms) {
  auto fut = std::async(std::launch::async, [] {
    vok_reserve_access();
    vok_release_access();
  });
  return fut.wait_for(limit) == std::future_status::ready;
}

std::atomic<int> g_held_inside{-1};
int g_result = 0;
int checking_exec(def_unittype *) {
  // Inside the execution another thread must wait for the lock.
  auto got = std::make_shared<std::atomic<bool>>(false);
  std::thread([got] {
    vok_reserve_access();
    *got = true;
    vok_release_access();
  }).detach();
  std::this_thread::sleep_for(30ms);
  g_held_inside = *got ? 0 : 1;
  if (g_result == VOK_EXEC_EXCEPTION) return vok_throw("badarg", "from the checking unit");
  return g_result;
}

int nested_exec(def_unittype *u) {
  // Nested execution from the same thread takes the lock again.
  return exec_unit(static_cast<def_unittype *>(u->object));
}

}  // namespace

class Server : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    vok_enable_server_mode();
    ASSERT_TRUE(vok_server_mode());
  }
};

TEST_F(Server, AccessLockIsReleasedOnEveryReturnPath) {
  struct Case {
    int result;
    uint64_t flags;
    const char *what;
  } cases[] = {
      {0, 0, "success"},
      {VOK_EXEC_CONTINUE, 0, "continue"},
      {VOK_EXEC_BREAK, 0, "break"},
      {VOK_EXEC_EXCEPTION, 0, "exception"},
      {-7, 0, "error code"},
  };
  for (auto &c : cases) {
    def_unittype *box = void_unit(0, 0, top);
    def_unittype *u = primitive_unit(VOK_HOST, box);
    u->exec = checking_exec;
    u->flags |= c.flags;
    primitive_unit(VOK_HOST, box);
    g_result = c.result;
    g_held_inside = -1;
    exec_unit(box);
    EXPECT_EQ(g_held_inside.load(), 1) << c.what;
    EXPECT_TRUE(lock_free_for_others()) << c.what;
    vok_clear_exception();
    remove_unit(box);
  }
  // Skipped and disabled units return before the lock.
  def_unittype *s = primitive_unit(VOK_HOST, top);
  s->exec = checking_exec;
  s->flags |= VOK_F_SKIP_ONCE;
  exec_unit(s);
  s->flags |= VOK_F_DISABLED;
  exec_unit(s);
  EXPECT_TRUE(lock_free_for_others());
  // Exception caught by a handler, nested execution, adapt and ctrl.
  def_unittype *box = void_unit(0, 0, top);
  def_unittype *bad = primitive_unit(VOK_HOST, box);
  bad->exec = [](def_unittype *) { return vok_throw("x", "y"); };
  primitive_unit(VOK_HOST, vok_exception_handler(box));
  EXPECT_EQ(exec_unit(box), 0);
  EXPECT_TRUE(lock_free_for_others());
  def_unittype *target = primitive_unit(VOK_HOST, top);
  target->exec = checking_exec;
  g_result = 0;
  def_unittype *outer = primitive_unit(VOK_HOST, top);
  outer->exec = nested_exec;
  outer->object = target;
  g_held_inside = -1;
  EXPECT_EQ(exec_unit(outer), 0);
  EXPECT_EQ(g_held_inside.load(), 1);
  EXPECT_TRUE(lock_free_for_others());
  adapt_unit(top);
  ctrl_unit(RESET, top);
  EXPECT_TRUE(lock_free_for_others());
  // The editor's own bracket nests with the runtime's.
  vok_reserve_access();
  exec_unit(target);
  vok_release_access();
  EXPECT_TRUE(lock_free_for_others());
}

namespace {
std::atomic<int> g_remote_runs{0};
int remote_exec(def_unittype *) {
  ++g_remote_runs;
  return 3;
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void send_text(int fd, const std::string &text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// The next answer line; "closed" when the server closed the connection first.
std::string answer_line(int fd) {
  std::string out;
  char c;
  for (;;) {
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n != 1) return out.empty() ? "closed" : out;
    if (c == '\n') return out;
    out += c;
  }
}

std::string g_secret;

// One request on a new connection that first presents the secret (when
// given; a secret of "-" presents none).
std::string request(int port, const std::string &line, const std::string &secret = g_secret) {
  int fd = connect_to(port);
  if (fd < 0) return "connect failed";
  send_text(fd, (secret == "-" ? "" : secret + "\n") + line + "\n");
  std::string out = answer_line(fd);
  ::close(fd);
  return out;
}

std::string file_text(const std::string &path) {
  std::string s;
  if (FILE *f = std::fopen(path.c_str(), "r")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    std::fclose(f);
  }
  return s;
}
}  // namespace

TEST_F(Server, VokServerExecutesRequestsOnLoopback) {
  def_unittype *root = void_unit(0, 0, top);
  def_unittype *u = primitive_unit(VOK_HOST, root);
  vok_name_unit("remote_target", u);
  u->exec = remote_exec;
  def_unittype *bad = primitive_unit(VOK_HOST, root);
  vok_name_unit("remote_bad", bad);
  bad->exec = [](def_unittype *) { return vok_throw("badop", "remote failure"); };
  static char name[] = "test-server";
  static def_unittype *server_root;
  server_root = root;
  __gpcVokServerName = name;
  __gpuVokServerRoot = &server_root;
  // The secret file is made at the first start, readable by the user only.
  const std::string secret_file = ::testing::TempDir() + "/vokserver_secret";
  std::remove(secret_file.c_str());
  setenv("VOKSERVER_SECRET", secret_file.c_str(), 1);
  setenv("VOKSERVER_IDLE_SECONDS", "2", 1);
  void *h = dlopen(VOKSERVER_PATH, RTLD_LAZY | RTLD_GLOBAL);
  ASSERT_NE(h, nullptr) << dlerror();
  ASSERT_EQ(__gpcVokServerError, nullptr) << __gpcVokServerError;
  struct stat st {};
  ASSERT_EQ(::stat(secret_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  g_secret = file_text(secret_file);
  ASSERT_EQ(g_secret.size(), 49u);
  g_secret.pop_back();
  auto port_fn = reinterpret_cast<int (*)(void)>(dlsym(h, "vokserver_port"));
  ASSERT_NE(port_fn, nullptr);
  int port = port_fn();
  ASSERT_GT(port, 0);
  EXPECT_EQ(request(port, "EXEC remote_target"), "OK 3");
  EXPECT_EQ(g_remote_runs.load(), 1);
  EXPECT_EQ(request(port, "EXEC missing"), "ERR no such unit");
  EXPECT_EQ(request(port, "EXEC remote_bad"), "EXC badop: remote failure");
  EXPECT_EQ(request(port, "DELETE everything"), "ERR unknown request");
  // RUN: values into the first input field, those of the first output field back.
  char *two[1] = {const_cast<char *>("s2")};
  def_unittype *sum = primitive_unit3(1, two, 1, two, root);
  vok_name_unit("remote_sum", sum);
  sum->exec = [](def_unittype *v) {
    *vok_out_cell(v, 0, 0) = *vok_inp_cell(v, 0, 0) + *vok_inp_cell(v, 0, 1);
    *vok_out_cell(v, 0, 1) = *vok_inp_cell(v, 0, 0) * *vok_inp_cell(v, 0, 1);
    return 0;
  };
  const struct {
    const char *line, *answer;
  } runs[] = {{"RUN remote_sum 1.5 4", "OK 0 5.5 6"},
              {"RUN remote_sum 2", "OK 0 6 8"},  // pin 1 keeps its value
              {"RUN remote_sum 1 2 3 4", "OK 0 3 2"},
              {"RUN remote_sum 1 x", "ERR bad value"},
              {"RUN remote_sum nan", "ERR bad value"},
              {"RUN remote_sum 1e999", "ERR bad value"},
              {"RUN missing 1", "ERR no such unit"},
              {"RUN ", "ERR no such unit"},
              {"RUN remote_bad 1", "EXC badop: remote failure"}};
  for (const auto &r : runs) EXPECT_EQ(request(port, r.line), r.answer) << r.line;
  EXPECT_EQ(request(port, std::string(3000, 'x')), "ERR line too long");
  // While the editor holds the access lock, a request waits.
  vok_reserve_access();
  auto fut = std::async(std::launch::async, [port] { return request(port, "EXEC remote_target"); });
  EXPECT_EQ(fut.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(g_remote_runs.load(), 1);
  vok_release_access();
  EXPECT_EQ(fut.get(), "OK 3");
  EXPECT_EQ(g_remote_runs.load(), 2);

  // Without the right secret first: one refusal line, the connection closed,
  // nothing run.
  for (const std::string &wrong : {std::string("-"), std::string("wrong"), g_secret + "x", std::string()}) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    send_text(fd, (wrong == "-" ? "" : wrong + "\n") + "EXEC remote_target\n");
    EXPECT_EQ(answer_line(fd), "ERR not authorized") << wrong;
    EXPECT_EQ(answer_line(fd), "closed") << wrong;
    ::close(fd);
  }
  EXPECT_EQ(g_remote_runs.load(), 2);
  // Several requests on one connection.
  {
    int fd = connect_to(port);
    send_text(fd, g_secret + "\nEXEC remote_target\r\nEXEC remote_target\n");
    EXPECT_EQ(answer_line(fd), "OK 3");
    EXPECT_EQ(answer_line(fd), "OK 3");
    ::close(fd);
  }
  EXPECT_EQ(g_remote_runs.load(), 4);

  // Idle clients do not block the others: while some hold connections (one
  // silent, one trusted and idle, one half-way through a line), a request is
  // answered at once.
  int silent = connect_to(port), idle = connect_to(port), half = connect_to(port);
  ASSERT_GE(silent, 0);
  send_text(idle, g_secret + "\n");
  send_text(half, g_secret + "\nEXEC remo");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(request(port, "EXEC remote_target"), "OK 3");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // After the idle time the server closes them.
  for (int fd : {silent, idle, half}) {
    EXPECT_EQ(answer_line(fd), "closed");
    ::close(fd);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  // More connections than the server serves at once: the ones beyond wait
  // and are served in turn.
  std::vector<std::future<std::string>> many;
  for (int i = 0; i < 12; ++i)
    many.push_back(std::async(std::launch::async, [port] { return request(port, "EXEC remote_target"); }));
  for (auto &f : many) EXPECT_EQ(f.get(), "OK 3");
  dlclose(h);
  __gpuVokServerRoot = nullptr;
  unsetenv("VOKSERVER_SECRET");
  unsetenv("VOKSERVER_IDLE_SECONDS");
}

// A secret file that others may read, or one without a usable secret, stops
// the server from starting (each in a process of its own, which loads the
// library afresh).
TEST(ServerSecret, ASecretFileOthersCanReadIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char *text;
    mode_t mode;
    const char *error;
  } cases[] = {{"0123456789abcdef0123\n", 0644, "mode 600"},
               {"0123456789abcdef0123\n", 0620, "mode 600"},
               {"short\n", 0600, "shorter than 16"}};
  const std::string path = ::testing::TempDir() + "/vokserver_open_secret";
  for (const auto &c : cases) {
    std::remove(path.c_str());
    {
      FILE *f = std::fopen(path.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(c.text, f);
      std::fclose(f);
    }
    ::chmod(path.c_str(), c.mode);
    EXPECT_EXIT(
        {
          setenv("VOKSERVER_SECRET", path.c_str(), 1);
          void *h = dlopen(VOKSERVER_PATH, RTLD_LAZY | RTLD_GLOBAL);
          auto port_fn = h ? reinterpret_cast<int (*)(void)>(dlsym(h, "vokserver_port")) : nullptr;
          const bool refused = h && __gpcVokServerError && std::strstr(__gpcVokServerError, c.error) && port_fn &&
                               port_fn() == 0;
          _exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.error;
  }
}
