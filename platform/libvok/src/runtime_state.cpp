// Start-up, modes, the unit-kind registry and the back-end seam.
#include "core_internal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
VOK_API def_unittype *ROOT = nullptr;
VOK_API const char *gpcVokVersion = "VOK 7.9 17/07/02 ZV";
VOK_API int COMPRESS_ON = 0;
VOK_API int VOK_TRACE = 0;
VOK_API int TRACE_ON = 0;
VOK_API vok_selector in_[VOK_MAX_SELECTORS];
VOK_API vok_selector out_[VOK_MAX_SELECTORS];
}

namespace {

std::atomic<int> g_batchmode{0};
std::atomic<int> g_verbose{1};
std::thread::id g_main_thread;
std::once_flag g_init_once;

std::vector<std::string> &argv_store() {
  static std::vector<std::string> v;
  return v;
}

// Kinds: a fixed table searched by exec address without a lock. Entries are
// written before the count is published; registration may happen in static
// constructors of plug-ins, before vok_init.
constexpr int kMaxKinds = 256;
struct KindTable {
  std::mutex m;  // serialises writers
  vok_unit_kind kinds[kMaxKinds];
  std::atomic<int> count{0};
};
KindTable &kind_table() {
  static KindTable *t = new KindTable;  // outlives every static destructor
  return *t;
}

vok_backend &backend_store() {
  static vok_backend b{};
  return b;
}

struct SelectorInit {
  SelectorInit() {
    for (int i = 0; i < VOK_MAX_SELECTORS; ++i) {
      in_[i] = {i, 0};
      out_[i] = {i, 1};
    }
  }
} g_selector_init;

}  // namespace

namespace vok {

const vok_backend &backend() { return backend_store(); }

bool exec_is_registered(vok_exec_fn fn) { return vok_kind_of_exec(fn) != nullptr; }

}  // namespace vok

extern "C" {

VOK_API const vok_unit_kind *vok_kind_of_exec(vok_exec_fn fn) {
  if (!fn) return nullptr;
  vok::register_core_kinds();
  KindTable &t = kind_table();
  int n = t.count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (t.kinds[i].exec == fn) return &t.kinds[i];
  return nullptr;
}

VOK_API int vok_register_unit_kind(const vok_unit_kind *kind) {
  if (!kind || !kind->exec || !kind->name) return -1;
  KindTable &t = kind_table();
  std::lock_guard<std::mutex> lk(t.m);
  int n = t.count.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    vok_unit_kind &k = t.kinds[i];
    if (k.exec == kind->exec) {
      if (std::strcmp(k.name, kind->name) != 0) return -1;
      k.remove = kind->remove;
      k.kflags = kind->kflags;
      return 0;
    }
  }
  if (n == kMaxKinds) return -1;
  vok_unit_kind k = *kind;
  k.name = strdup(kind->name);
  t.kinds[n] = k;
  t.count.store(n + 1, std::memory_order_release);
  return 0;
}

VOK_API const vok_unit_kind *vok_kind_of(const def_unittype *u) {
  if (!u) return nullptr;
  return vok_kind_of_exec(u->exec);
}

VOK_API const vok_unit_kind *vok_kind_by_name(const char *name) {
  if (!name) return nullptr;
  vok::register_core_kinds();
  KindTable &t = kind_table();
  int n = t.count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(t.kinds[i].name, name) == 0) return &t.kinds[i];
  return nullptr;
}

VOK_API int vok_is_kind(const def_unittype *u, const char *name) {
  const vok_unit_kind *k = vok_kind_of(u);
  return k && name && std::strcmp(k->name, name) == 0;
}

VOK_API void vok_apply_methods(def_unittype *u, const vok_unit_methods *m) {
  if (!u || !m) return;
  if (m->exec) u->exec = m->exec;
  if (m->adapt) u->adapt = m->adapt;
  if (m->ctrl) u->ctrl = m->ctrl;
  if (m->load) u->load = m->load;
  if (m->save) u->save = m->save;
  if (m->remove) u->remove = m->remove;
}

VOK_API void vok_set_backend(const vok_backend *b) {
  if (b)
    backend_store() = *b;
  else
    backend_store() = vok_backend{};
}

VOK_API const vok_backend *vok_get_backend(void) { return &backend_store(); }

VOK_API void vok_init(void) {
  std::call_once(g_init_once, [] {
    g_main_thread = std::this_thread::get_id();
    vok::register_core_kinds();
    def_unittype *r = vok::new_unit(nullptr, "ROOT");
    r->exec = vok_exec_void_unit;
    std::strcpy(r->name, "ROOT");
    r->rtflags |= VOK_RT_NAMED;
    ROOT = r;
    const char *home = std::getenv("ZELHOME");
    if (home && *home && !vok_exists_filename_substitution("$ZELHOME"))
      vok_define_filename_substitution("$ZELHOME", home);
    const char *arch = std::getenv("ARCH");
    if (!vok_exists_filename_substitution("$ARCH"))
      vok_define_filename_substitution("$ARCH", arch && *arch ? arch : "linux");
  });
}

VOK_API void init_vok(void) { vok_init(); }

VOK_API void vok_register_argv(int argc, char **argv) {
  auto &v = argv_store();
  v.clear();
  for (int i = 0; i < argc && argv && argv[i]; ++i) v.emplace_back(argv[i]);
}

VOK_API void vok_set_batchmode(int on) { g_batchmode = on ? 1 : 0; }
VOK_API int vok_batchmode(void) { return g_batchmode; }
VOK_API void vok_set_verbose(int level) { g_verbose = level; }
VOK_API int vok_verbose(void) { return g_verbose; }

VOK_API int vok_is_main_thread(void) {
  return g_main_thread == std::thread::id() || g_main_thread == std::this_thread::get_id();
}

}  // extern "C"
