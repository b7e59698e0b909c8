// Thread boxes in threads of their own, the graphics lock, mutexes, idle
// tasks and reports from several threads.
#include "core_test_util.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

using vt::CoreTest;
using namespace std::chrono_literals;

namespace {

// Drives thread boxes from the main thread and watches them through shared atomics and the
// recorded messages. Executing a box returns before its sub-circuit has run, and T_STOPTHREADS
// only asks for a stop, so the tests poll with a time limit for both. The fixture resets the
// shared counters before each test; the lock and mutex tests use plain threads instead of boxes.
std::atomic<int> g_runs{0};
// -1 means that no unit has run yet, so a test can wait for any value from 0 up and then check
// which one it was.
std::atomic<int> g_on_main{-1};
std::atomic<bool> g_release{false};
std::thread::id g_thread_id;
// Guards g_thread_id, which is written in the box's thread and read in the main one.
std::mutex g_id_mutex;

// Records first, then waits for g_release and counts last. A test can thus see the box active
// while g_runs is still 0.
int record_thread(def_unittype *) {
  {
    std::lock_guard<std::mutex> lk(g_id_mutex);
    g_thread_id = std::this_thread::get_id();
  }
  // Stored after the id, so once a test sees a value of 0 or more the id is already there.
  g_on_main = vok_is_main_thread();
  while (!g_release) std::this_thread::sleep_for(1ms);
  ++g_runs;
  return 0;
}

// The short sleep stretches a run: 200 such units take at least 200 ms, which leaves time for a
// stop to arrive between them.
int busy_exec(def_unittype *) {
  ++g_runs;
  std::this_thread::sleep_for(1ms);
  return 0;
}

// Polls every 2 ms and returns as soon as the condition holds, so a generous limit costs time only
// when a test fails.
template <class F>
bool eventually(F f, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // One last try, for a condition that came true during the final sleep.
  return f();
}

def_unittype *box_with(def_unittype *host, int (*exec)(def_unittype *), int n = 1) {
  def_unittype *tb = thread_box(0, nullptr, 0, nullptr, host);
  for (int i = 0; i < n; ++i) primitive_unit(VOK_HOST, tb)->exec = exec;
  return tb;
}

}  // namespace

class Threads : public CoreTest {
 protected:
  // g_release must be false again, or record_thread would run straight through after a test that
  // had opened it.
  void SetUp() override {
    CoreTest::SetUp();
    g_runs = 0;
    g_release = false;
    g_on_main = -1;
  }
};

TEST_F(Threads, ThreadBoxRunsItsSubCircuitInItsOwnThread) {
  def_unittype *tb = box_with(top, record_thread);
  EXPECT_STREQ(tb->name, "thread_box");
  EXPECT_FALSE(vok_is_active_thread_box(tb));
  // The execution returns at once; the sub-circuit runs in the box's thread.
  EXPECT_EQ(exec_unit(top), 0);
  EXPECT_TRUE(eventually([] { return g_on_main.load() >= 0; }));
  EXPECT_EQ(g_on_main.load(), 0);
  {
    std::lock_guard<std::mutex> lk(g_id_mutex);
    EXPECT_NE(g_thread_id, std::this_thread::get_id());
  }
  EXPECT_EQ(g_runs.load(), 0);
  EXPECT_TRUE(vok_is_active_thread_box(tb));
  EXPECT_EQ(vok_has_active_threads(top), 1);
  g_release = true;
  EXPECT_TRUE(eventually([] { return g_runs.load() == 1; }));
  // The thread waits for the next execution.
  EXPECT_TRUE(vok_is_active_thread_box(tb));
  // g_release is still set, so this second run does not wait and the count goes to 2.
  exec_unit(tb);
  EXPECT_TRUE(eventually([] { return g_runs.load() == 2; }));
  // T_STOPTHREADS through the host reaches the box; the editor polls.
  ctrl_unit(T_STOPTHREADS, top);
  EXPECT_TRUE(eventually([&] { return vok_has_active_threads(top) == 0; }));
  // Executed again, the box starts a new thread.
  exec_unit(tb);
  EXPECT_TRUE(eventually([] { return g_runs.load() == 3; }));
  // A box whose ctrl method was replaced stops all the same.
  tb->ctrl = vok_ctrl0;
  ctrl_unit(T_STOPTHREADS, top);
  EXPECT_TRUE(eventually([&] { return vok_has_active_threads(top) == 0; }));
}

TEST_F(Threads, StopEndsABusySubCircuitBetweenUnits) {
  def_unittype *tb = box_with(top, busy_exec, 200);
  exec_unit(tb);
  // Waits until a few units have run, so that the stop arrives in the middle of the sub-circuit
  // and not before it starts.
  EXPECT_TRUE(eventually([] { return g_runs.load() > 3; }));
  ctrl_unit(T_STOPTHREADS, tb);
  EXPECT_TRUE(eventually([&] { return vok_has_active_threads(tb) == 0; }, 2000ms));
  int after = g_runs.load();
  // Fewer than 200 shows that the run was cut short; the unchanged count 20 ms later shows that no
  // unit went on after the box was reported inactive.
  EXPECT_LT(after, 200);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(g_runs.load(), after);
}

TEST_F(Threads, RemovingARunningThreadBoxJoinsItsThread) {
  def_unittype *outer = void_unit(0, 0, top);
  def_unittype *tb = box_with(outer, busy_exec, 1000);
  vok_get_graphics();  // the main thread holds it, as the editor's loop does
  exec_unit(tb);
  EXPECT_TRUE(eventually([] { return g_runs.load() > 0; }));
  // The removal has to end the thread although the caller holds the graphics lock, and must hand
  // the lock back at the same depth of 1.
  EXPECT_EQ(remove_unit(outer), 0);
  EXPECT_TRUE(is_not_unit(tb));
  EXPECT_EQ(vok_graphics_held(), 1);
  vok_release_graphics();
  int after = g_runs.load();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(g_runs.load(), after);
}

TEST_F(Threads, UncaughtExceptionInAThreadIsReportedThere) {
  def_unittype *tb = thread_box(0, nullptr, 0, nullptr, top);
  primitive_unit(VOK_HOST, tb)->exec = [](def_unittype *) { return vok_throw("badop", "in thread"); };
  exec_unit(tb);
  EXPECT_TRUE(eventually([&] { return msgs().all().find("in thread") != std::string::npos; }));
  EXPECT_NE(msgs().all().find("[badop]"), std::string::npos);
  // The main thread has no exception pending.
  EXPECT_EQ(vok_errunit(), nullptr);
  ctrl_unit(T_STOPTHREADS, tb);
  EXPECT_TRUE(eventually([&] { return vok_has_active_threads(tb) == 0; }));
}

TEST_F(Threads, CppExceptionInAThreadIsReportedAndTheThreadLivesOn) {
  def_unittype *tb = thread_box(0, nullptr, 0, nullptr, top);
  primitive_unit(VOK_HOST, tb)->exec = busy_exec;
  def_unittype *bad = primitive_unit(VOK_HOST, tb);
  vok_name_unit("bad", bad);
  bad->exec = [](def_unittype *) -> int { throw std::runtime_error("thrown in thread"); };
  for (int run = 1; run <= 3; ++run) {
    exec_unit(tb);
    // The count rises before the second unit throws, so the report may come later and needs a wait
    // of its own.
    EXPECT_TRUE(eventually([&] { return g_runs.load() == run; })) << run;
    EXPECT_TRUE(eventually([&] {
      const std::string all = msgs().all();
      size_t n = 0;
      // Counts the reports so far. Run 2 must show exactly two, which proves both that the thread
      // survived the first exception and that none is reported twice.
      for (size_t p = all.find("bad: thrown in thread"); p != std::string::npos; p = all.find("bad: thrown in thread", p + 1)) ++n;
      return n == static_cast<size_t>(run);
    })) << msgs().all();
  }
  EXPECT_NE(msgs().all().find("thread_box thread_box: exception [C++] not caught:"), std::string::npos) << msgs().all();
  EXPECT_TRUE(vok_is_active_thread_box(tb));
  EXPECT_EQ(vok_errunit(), nullptr);
  ctrl_unit(T_STOPTHREADS, tb);
  EXPECT_TRUE(eventually([&] { return vok_has_active_threads(tb) == 0; }));
}

TEST_F(Threads, GraphicsLockIsRecursiveForItsOwner) {
  vok_get_graphics();
  vok_get_graphics();
  EXPECT_EQ(vok_graphics_held(), 2);
  std::atomic<bool> got{false};
  std::thread other([&] {
    // The depth is counted for the calling thread: 0 here, while the main thread holds the lock
    // twice.
    EXPECT_EQ(vok_graphics_held(), 0);
    vok_release_graphics();  // not the owner: ignored
    vok_get_graphics();
    got = true;
    vok_release_graphics();
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(got);
  // The depth falls from 2 to 1, so the other thread must go on waiting; only the second release
  // lets it in.
  vok_release_graphics();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(got);
  vok_release_graphics();
  other.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(vok_graphics_held(), 0);
}

TEST_F(Threads, MutexesAndIdleTasks) {
  void *m = vok_create_mutex(1);
  EXPECT_EQ(vok_lock_mutex(m), 0);
  EXPECT_EQ(vok_lock_mutex(m), 0);
  EXPECT_EQ(vok_unlock_mutex(m), 0);
  EXPECT_EQ(vok_unlock_mutex(m), 0);
  // Two locks were matched by two unlocks, so a third finds nothing to release.
  EXPECT_EQ(vok_unlock_mutex(m), -1);
  // Try-lock: the owner takes it again, another thread is refused until it is free.
  EXPECT_EQ(vok_trylock_mutex(m), 0);
  EXPECT_EQ(vok_trylock_mutex(m), 0);
  // Starts at a value that none of the tested results (0 taken, 1 busy, -1 no mutex) uses, so a
  // call that never ran would be noticed.
  int other_result = -2;
  std::thread([&] { other_result = vok_trylock_mutex(m); }).join();
  EXPECT_EQ(other_result, 1);
  EXPECT_EQ(vok_unlock_mutex(m), 0);
  EXPECT_EQ(vok_unlock_mutex(m), 0);
  std::thread([&] {
    other_result = vok_trylock_mutex(m);
    if (other_result == 0) vok_unlock_mutex(m);
  }).join();
  EXPECT_EQ(other_result, 0);
  EXPECT_EQ(vok_trylock_mutex(nullptr), -1);
  vok_destroy_mutex(m);

  // Static, because the task is a plain function pointer and its lambda cannot capture. It is set
  // back to 0 in case the test runs again in the same process.
  static int calls;
  calls = 0;
  // Returning 1 asks for removal: the first call gives 0 and stays, the second gives 1 and leaves
  // the list.
  int id = vok_add_idle_task([](void *) { return ++calls >= 2 ? 1 : 0; }, nullptr, 0.0);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(vok_has_idle_tasks(0));
  vok_enable_idle_tasks(0);
  EXPECT_FALSE(vok_has_idle_tasks(0));
  vok_service_idle_tasks(0);
  EXPECT_EQ(calls, 0);
  vok_enable_idle_tasks(1);
  vok_service_idle_tasks(0);
  vok_service_idle_tasks(0);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(vok_has_idle_tasks(0));  // the task asked to be removed
  // A task with an interval waits for it.
  static int slow;
  slow = 0;
  int sid = vok_add_idle_task([](void *) { ++slow;
    return 0;
  }, nullptr, 10000.0);
  vok_service_idle_tasks(0);
  vok_service_idle_tasks(0);
  // The first service runs the new task at once; the second falls within the interval and skips
  // it.
  EXPECT_EQ(slow, 1);
  // This task returns 0 and would stay registered, so it has to be taken out by its id.
  vok_remove_idle_task(sid);
  EXPECT_FALSE(vok_has_idle_tasks(0));
}

TEST_F(Threads, ReportsFromThreadsArriveWhole) {
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([t] {
      for (int i = 0; i < 50; ++i) vok_warning("thread %d message %d %S", t, i, "done");
    });
  for (auto &t : ts) t.join();
  // 4 threads with 50 messages each make 200. The threads are joined by now, so the items can be
  // read below without the mutex.
  EXPECT_EQ(msgs().count(), 200u);
  EXPECT_EQ(WARNINGS_FOUND, 200);
  for (auto &m : msgs().items) {
    EXPECT_EQ(m.first, 1);
    EXPECT_NE(m.second.find(" done"), std::string::npos);
  }
}
