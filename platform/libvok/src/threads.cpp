// Locks (graphics, server access, mutexes), thread boxes and idle tasks.
#include "core_internal.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A lock its owner may take again; it keeps a hold count. The owner's
// nested takes and releases touch no mutex: only the owner ever finds its
// own id in owner_.
class OwnedLock {
 public:
  void lock(bool recursive = true) {
    auto me = std::this_thread::get_id();
    if (recursive && owner_.load(std::memory_order_relaxed) == me) {
      count_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return count_.load(std::memory_order_relaxed) == 0; });
    owner_.store(me, std::memory_order_relaxed);
    count_.store(1, std::memory_order_relaxed);
  }
  bool try_lock(bool recursive) {
    auto me = std::this_thread::get_id();
    if (recursive && owner_.load(std::memory_order_relaxed) == me) {
      count_.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
    std::unique_lock<std::mutex> lk(m_);
    if (count_.load(std::memory_order_relaxed) != 0) return false;
    owner_.store(me, std::memory_order_relaxed);
    count_.store(1, std::memory_order_relaxed);
    return true;
  }
  bool unlock() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    if (count_.load(std::memory_order_relaxed) > 1) {
      count_.fetch_sub(1, std::memory_order_relaxed);
      return true;
    }
    {
      std::lock_guard<std::mutex> lk(m_);
      owner_.store(std::thread::id(), std::memory_order_relaxed);
      count_.store(0, std::memory_order_relaxed);
    }
    cv_.notify_all();
    return true;
  }
  int held() {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()
               ? count_.load(std::memory_order_relaxed)
               : 0;
  }
  // Releases every hold of the calling thread; returns how many.
  int release_all() {
    int n = held();
    if (n == 0) return 0;
    {
      std::lock_guard<std::mutex> lk(m_);
      owner_.store(std::thread::id(), std::memory_order_relaxed);
      count_.store(0, std::memory_order_relaxed);
    }
    cv_.notify_all();
    return n;
  }
  void reacquire(int n) {
    if (n <= 0) return;
    lock();
    count_.store(n, std::memory_order_relaxed);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<int> count_{0};
};

OwnedLock &graphics_lock() {
  static OwnedLock *l = new OwnedLock;
  return *l;
}
OwnedLock &access_lock() {
  static OwnedLock *l = new OwnedLock;
  return *l;
}

struct VokMutex {
  bool recursive;
  OwnedLock lock;
};

struct ThreadBox {
  std::mutex m;
  std::condition_variable cv;
  std::thread th;
  bool pending = false;
  std::atomic<bool> stop{false};
  std::atomic<bool> active{false};
};

ThreadBox *box_of(const def_unittype *u) { return static_cast<ThreadBox *>(u->kind_data); }

void report_thread_exception(def_unittype *u) {
  vok_warning("thread_box %s: exception [%s] not caught:\n%s\n", u->name, vok_errtype(), vok_errtext());
  vok_clear_exception();
}

void box_main(def_unittype *u, ThreadBox *tb) {
  vok::t_stop_request = &tb->stop;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(tb->m);
      tb->cv.wait(lk, [&] { return tb->pending || tb->stop.load(); });
      if (tb->stop) break;
      tb->pending = false;
    }
    // The thread outlives whatever its sub-circuit throws.
    try {
      int r = vok_exec_subunits(u);
      if (r == VOK_EXEC_EXCEPTION || vok_errunit()) report_thread_exception(u);
    } catch (...) {
      vok::method_threw("thread_box", u->name);
      vok_clear_exception();
    }
    if (tb->stop) break;
  }
  vok::t_stop_request = nullptr;
  tb->active = false;
}

// Joins a thread without holding the graphics lock, which it may need.
void join_released(std::thread &th) {
  if (!th.joinable()) return;
  int held = graphics_lock().release_all();
  th.join();
  graphics_lock().reacquire(held);
}

struct IdleTask {
  int id;
  int (*fn)(void *);
  void *arg;
  double interval_ms;
  std::chrono::steady_clock::time_point last;
};
std::mutex g_idle_mutex;
std::vector<IdleTask> &idle_tasks() {
  static std::vector<IdleTask> v;
  return v;
}
int g_idle_next = 1;
std::atomic<bool> g_idle_enabled{true};

}  // namespace

namespace vok {

std::atomic<bool> g_server_mode{false};

void thread_box_stop_and_join(def_unittype *u) {
  ThreadBox *tb = box_of(u);
  if (!tb) return;
  {
    std::lock_guard<std::mutex> lk(tb->m);
    tb->stop = true;
  }
  tb->cv.notify_all();
  join_released(tb->th);
}

void thread_box_free(def_unittype *u) {
  ThreadBox *tb = box_of(u);
  if (!tb) return;
  thread_box_stop_and_join(u);
  delete tb;
  u->kind_data = nullptr;
}

int thread_box_ctrl(int code, def_unittype *u) {
  if (code == T_STOPTHREADS) {
    if (ThreadBox *tb = box_of(u)) {
      {
        std::lock_guard<std::mutex> lk(tb->m);
        tb->stop = true;
      }
      tb->cv.notify_all();
    }
  }
  return vok_ctrl0(code, u);
}

}  // namespace vok

using namespace vok;

extern "C" {

VOK_API char *__gpcVokServerName = nullptr;
VOK_API def_unittype **__gpuVokServerRoot = nullptr;
VOK_API char *__gpcVokServerError = nullptr;

VOK_API void vok_get_graphics(void) { graphics_lock().lock(); }

VOK_API void vok_release_graphics(void) {
  if (!graphics_lock().unlock()) vok_message(1, "vok_release_graphics: lock not held by this thread\n");
}

VOK_API int vok_graphics_held(void) { return graphics_lock().held(); }

VOK_API void *vok_create_mutex(int recursive) {
  auto *m = new VokMutex;
  m->recursive = recursive != 0;
  return m;
}

VOK_API int vok_lock_mutex(void *m) {
  if (!m) return -1;
  auto *vm = static_cast<VokMutex *>(m);
  vm->lock.lock(vm->recursive);
  return 0;
}

VOK_API int vok_trylock_mutex(void *m) {
  if (!m) return -1;
  auto *vm = static_cast<VokMutex *>(m);
  return vm->lock.try_lock(vm->recursive) ? 0 : 1;
}

VOK_API int vok_unlock_mutex(void *m) {
  if (!m) return -1;
  return static_cast<VokMutex *>(m)->lock.unlock() ? 0 : -1;
}

VOK_API void vok_destroy_mutex(void *m) { delete static_cast<VokMutex *>(m); }

VOK_API void vok_enable_server_mode(void) { g_server_mode = true; }
VOK_API int vok_server_mode(void) { return g_server_mode ? 1 : 0; }
VOK_API void vok_reserve_access(void) { access_lock().lock(); }

VOK_API void vok_release_access(void) {
  if (!access_lock().unlock()) vok_message(1, "vok_release_access: lock not held by this thread\n");
}

// --- thread boxes -----------------------------------------------------

VOK_API int vok_exec_thread_box(def_unittype *u) {
  if (!u) return -1;
  auto *tb = box_of(u);
  if (!tb) u->kind_data = tb = new ThreadBox;
  std::unique_lock<std::mutex> lk(tb->m);
  if (tb->active && !tb->stop) {
    tb->pending = true;
    lk.unlock();
    tb->cv.notify_all();
    return 0;
  }
  lk.unlock();
  join_released(tb->th);  // a stopped thread ends first
  lk.lock();
  tb->stop = false;
  tb->pending = true;
  tb->active = true;
  tb->th = std::thread(box_main, u, tb);
  return 0;
}

VOK_API int vok_is_active_thread_box(const def_unittype *u) {
  if (!vok_is_thread_box(u)) return 0;
  ThreadBox *tb = box_of(u);
  return tb && tb->active ? 1 : 0;
}

static int count_active(const def_unittype *u) {
  int n = vok_is_active_thread_box(u);
  for (const def_unittype *s = u->first; s; s = s->next) n += count_active(s);
  return n;
}

VOK_API int vok_has_active_threads(def_unittype *u) {
  if (is_not_unit(u)) return 0;
  return count_active(u);
}

VOK_API int vok_enforce_thread_box_type(def_unittype *u) {
  if (is_not_unit(u)) return -1;
  if (vok_is_thread_box(u)) return 0;
  if (!vok_is_container_unit(u)) return -1;
  u->exec = vok_exec_thread_box;
  u->ctrl = thread_box_ctrl;
  label(u, "thread_box");
  return 0;
}

VOK_API int vok_enforce_container_type(def_unittype *u) {
  if (is_not_unit(u)) return -1;
  if (vok_is_container_unit(u)) return 0;
  if (!vok_is_thread_box(u)) return -1;
  thread_box_free(u);
  u->exec = vok_exec_container;
  u->ctrl = vok_ctrl0;
  label(u, "CONTAINER");
  return 0;
}

static bool infer_safety(def_unittype *u) {
  bool container = vok_is_container_unit(u) || vok_is_thread_box(u);
  if (!container) return (u->flags & VOK_F_THREAD_SAFE) != 0;
  bool safe = true;
  for (def_unittype *s = u->first; s; s = s->next)
    if (!infer_safety(s)) safe = false;
  if (safe)
    u->flags |= VOK_F_THREAD_SAFE;
  else
    u->flags &= ~VOK_F_THREAD_SAFE;
  return safe;
}

VOK_API void vok_infer_thread_safety_for(def_unittype *u) {
  if (!is_not_unit(u)) infer_safety(u);
}

// --- idle tasks -------------------------------------------------------

VOK_API int vok_add_idle_task(int (*fn)(void *arg), void *arg, double interval_ms) {
  if (!fn) return -1;
  std::lock_guard<std::mutex> lk(g_idle_mutex);
  int id = g_idle_next++;
  idle_tasks().push_back({id, fn, arg, interval_ms, std::chrono::steady_clock::time_point()});
  return id;
}

VOK_API void vok_remove_idle_task(int id) {
  std::lock_guard<std::mutex> lk(g_idle_mutex);
  auto &v = idle_tasks();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].id == id) {
      v.erase(v.begin() + static_cast<long>(i));
      return;
    }
}

VOK_API int vok_has_idle_tasks(int flags) {
  (void)flags;
  if (!g_idle_enabled) return 0;
  std::lock_guard<std::mutex> lk(g_idle_mutex);
  return idle_tasks().empty() ? 0 : 1;
}

VOK_API void vok_service_idle_tasks(int flags) {
  (void)flags;
  if (!g_idle_enabled) return;
  auto now = std::chrono::steady_clock::now();
  std::vector<IdleTask> due;
  {
    std::lock_guard<std::mutex> lk(g_idle_mutex);
    for (IdleTask &t : idle_tasks()) {
      double ms = std::chrono::duration<double, std::milli>(now - t.last).count();
      if (t.last == std::chrono::steady_clock::time_point() || ms >= t.interval_ms) {
        t.last = now;
        due.push_back(t);
      }
    }
  }
  for (IdleTask &t : due)
    if (t.fn(t.arg)) vok_remove_idle_task(t.id);
}

VOK_API void vok_enable_idle_tasks(int on) { g_idle_enabled = on != 0; }

VOK_API void vok_sleep(double seconds) {
  if (seconds < 0) seconds = -seconds;
  else if (backend().flush)
    backend().flush();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // extern "C"
