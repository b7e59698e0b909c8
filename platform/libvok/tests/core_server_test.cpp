// Server mode: the access lock taken by the execution entry points and
// released on every return path, and the vokserver.so stand-in on 127.0.0.1.
#include "core_test_util.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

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

std::string request(int port, const std::string &line) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return "connect failed";
  }
  std::string msg = line + "\n";
  (void)!::send(fd, msg.data(), msg.size(), 0);
  std::string out;
  char c;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') out += c;
  ::close(fd);
  return out;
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
  void *h = dlopen(VOKSERVER_PATH, RTLD_LAZY | RTLD_GLOBAL);
  ASSERT_NE(h, nullptr) << dlerror();
  ASSERT_EQ(__gpcVokServerError, nullptr) << __gpcVokServerError;
  auto port_fn = reinterpret_cast<int (*)(void)>(dlsym(h, "vokserver_port"));
  ASSERT_NE(port_fn, nullptr);
  int port = port_fn();
  ASSERT_GT(port, 0);
  EXPECT_EQ(request(port, "EXEC remote_target"), "OK 3");
  EXPECT_EQ(g_remote_runs.load(), 1);
  EXPECT_EQ(request(port, "EXEC missing"), "ERR no unit missing");
  EXPECT_EQ(request(port, "EXEC remote_bad"), "EXC badop: remote failure");
  EXPECT_EQ(request(port, "DELETE everything"), "ERR unknown request");
  EXPECT_EQ(request(port, std::string(3000, 'x')), "ERR line too long");
  // While the editor holds the access lock, a request waits.
  vok_reserve_access();
  auto fut = std::async(std::launch::async, [port] { return request(port, "EXEC remote_target"); });
  EXPECT_EQ(fut.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(g_remote_runs.load(), 1);
  vok_release_access();
  EXPECT_EQ(fut.get(), "OK 3");
  EXPECT_EQ(g_remote_runs.load(), 2);
  dlclose(h);
  __gpuVokServerRoot = nullptr;
}
