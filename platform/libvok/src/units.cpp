// Unit records: the live-unit registry, construction, labels and names,
// queues and hosts, the variable-pointer list and removal.
#include "core_internal.h"
#include "record_pool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <mutex>
#include <vector>

namespace {

// The live units: an open-addressing set of their addresses (linear
// probing, deletion by backward shift), one probe of a flat table per lookup.
class LiveSet {
 public:
  void insert(const void *p) {
    // Growing before the table passes half full leaves an empty slot in reach of each probe, which
    // is what ends the loops here, in contains and in erase. At 1024 slots the 513th insert
    // doubles the table, since (512 + 1) * 2 = 1026 > 1024. The first insert grows from nothing
    // and so sets mask_ and shift_ before home uses them.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(p);
    while (slots_[i] && slots_[i] != p) i = (i + 1) & mask_;
    // An address that is already present lands on its own slot, so a repeated insert leaves the
    // count alone.
    if (!slots_[i]) ++count_;
    slots_[i] = p;
  }
  bool contains(const void *p) const {
    // Without slots shift_ is still 64, and a shift by the full width is undefined, so home must
    // not be reached.
    if (slots_.empty()) return false;
    for (size_t i = home(p);; i = (i + 1) & mask_) {
      if (slots_[i] == p) return true;
      if (!slots_[i]) return false;
    }
  }
  void erase(const void *p) {
    if (slots_.empty()) return;
    size_t i = home(p);
    while (slots_[i] != p) {
      if (!slots_[i]) return;
      i = (i + 1) & mask_;
    }
    // Shift back the entries of the run after i that may take the hole.
    for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
      // The entry at j may fill the hole at i only if its home is not after i on the way round the
      // table; otherwise a lookup starting at its home would miss it. With i = 5 and j = 7, home 5
      // gives 2 >= 2 and the entry moves, while home 6 gives 1 >= 2 and it stays. The masked
      // differences keep this right across the wrap.
      size_t h = home(slots_[j]);
      if (((j - h) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = nullptr;
    --count_;
  }
  size_t size() const { return count_; }
  // Visits in slot order, which is unrelated to the order of insertion. The callback must not
  // insert or erase, because both rearrange slots_ during the walk.
  template <class F> void for_each(F f) const {
    for (const void *p : slots_)
      if (p) f(p);
  }

 private:
  // The low four address bits are dropped, the rest is spread by the multiplication, and the top
  // bits of the product become the index.
  size_t home(const void *p) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> shift_);
  }
  void grow() {
    std::vector<const void *> old;
    old.swap(slots_);
    size_t n = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(n, nullptr);
    mask_ = n - 1;
    shift_ = 64;
    // Leaves shift_ at 64 minus log2 of n: 1024 slots take ten halvings, so shift_ is 54 and home
    // yields 0 to 1023. This needs a power of two, as does mask_.
    for (size_t k = n; k > 1; k >>= 1) --shift_;
    // The inserts below count the entries again. They cannot trigger another grow, as the old
    // entries fill at most a quarter of the doubled table.
    count_ = 0;
    for (const void *p : old)
      if (p) insert(p);
  }
  // A null slot means free, so null itself cannot be a member.
  std::vector<const void *> slots_;
  size_t mask_ = 0, count_ = 0;
  int shift_ = 64;
};

// LiveSet does no locking of its own; m must be held for every access to live.
struct Registry {
  std::mutex m;
  LiveSet live;
};
Registry &registry() {
  // Allocated once and not destroyed, so the registry can still be used while other static objects
  // are torn down at exit.
  static Registry *r = new Registry;
  return *r;
}

// Serial numbers of default names, per label.
std::mutex g_serial_mutex;
// Call with g_serial_mutex held. The transparent comparator lets a string_view be looked up
// without building a string.
std::map<std::string, int, std::less<>> &serials() {
  static std::map<std::string, int, std::less<>> s;
  return s;
}

// Variable-pointer list node; data follows, aligned for any scalar.
struct VpNode {
  VpNode *next;
  int32_t size;
  int32_t pad;
  alignas(max_align_t) unsigned char data[1];
};

// The data array is declared with one byte, so the real size is its offset plus the payload. A
// payload of 0 still gets that one byte.
size_t vp_node_size(int size) { return offsetof(VpNode, data) + (size > 0 ? size : 1); }

// Takes u out of its host's queue but leaves u->host set. The caller has to store the new host,
// the same one again, or null.
void unlink_from_host(def_unittype *u) {
  def_unittype *h = u->host;
  if (!h) return;
  if (u->prev)
    u->prev->next = u->next;
  else if (h->first == u)
    h->first = u->next;
  if (u->next)
    u->next->prev = u->prev;
  else if (h->last == u)
    h->last = u->prev;
  u->prev = u->next = nullptr;
  --h->nsub;
  // Each link or unlink advances the generation by one, so a move within one queue counts as two
  // changes.
  ++h->queue_gen;
}

// Expects u to be in no queue: its old neighbours are overwritten, not repaired.
void append_to_host(def_unittype *u, def_unittype *h) {
  u->host = h;
  u->next = nullptr;
  u->prev = h->last;
  if (h->last)
    h->last->next = u;
  else
    h->first = u;
  h->last = u;
  ++h->nsub;
  ++h->queue_gen;
}

void copy_name(char *dst, const char *src) {
  // strncpy pads the rest of dst with zeros, so the whole field is defined and vok_name_unit can
  // copy it as a block.
  std::strncpy(dst, src, VOK_UNIT_NAME_LEN - 1);
  dst[VOK_UNIT_NAME_LEN - 1] = 0;
}

}  // namespace

namespace vok {

void registry_add(def_unittype *u) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lk(r.m);
  r.live.insert(u);
}

void registry_remove(def_unittype *u) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lk(r.m);
  r.live.erase(u);
}

// Compares the address only and does not read through p, so a pointer to a unit already removed
// may be asked about.
bool registry_has(const void *p) {
  if (!p) return false;
  Registry &r = registry();
  std::lock_guard<std::mutex> lk(r.m);
  return r.live.contains(p);
}

// Returns a copy taken under the lock, so callers can walk it while units come and go. An entry
// may have been removed by the time it is reached.
std::vector<def_unittype *> registry_units() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lk(r.m);
  std::vector<def_unittype *> v;
  v.reserve(r.live.size());
  r.live.for_each([&](const void *p) { v.push_back(const_cast<def_unittype *>(static_cast<const def_unittype *>(p))); });
  return v;
}

void *xcalloc(size_t n, size_t size) {
  // Zero counts are raised to 1, so a null result can only mean failure and callers need no check.
  void *p = std::calloc(n ? n : 1, size ? size : 1);
  if (!p) {
    std::fputs("libvok: out of memory\n", stderr);
    std::abort();
  }
  return p;
}

// Memory from here is zeroed as well, since it goes through xcalloc.
void *xmalloc(size_t size) { return xcalloc(1, size); }

// A null p allocates afresh, which append_field relies on for a unit's first field. Bytes added by
// growing are not zeroed.
void *xrealloc(void *p, size_t size) {
  void *q = std::realloc(p, size ? size : 1);
  if (!q) {
    std::fputs("libvok: out of memory\n", stderr);
    std::abort();
  }
  return q;
}

char *xstrdup(const char *s) {
  if (!s) s = "";
  size_t n = std::strlen(s) + 1;
  char *d = static_cast<char *>(xmalloc(n));
  std::memcpy(d, s, n);
  return d;
}

// Only names that were given count; a sibling's default name does not block one. The comparison
// stops at the length copy_name keeps, so names that differ only beyond it are equal.
bool name_taken_among(const def_unittype *host, const char *name, const def_unittype *except) {
  // A unit without a host has no siblings to clash with.
  if (!host) return false;
  for (const def_unittype *s = host->first; s; s = s->next)
    if (s != except && (s->rtflags & VOK_RT_NAMED) &&
        std::strncmp(s->name, name, VOK_UNIT_NAME_LEN - 1) == 0)
      return true;
  return false;
}

void assign_default_name(def_unittype *u) {
  const char *lab = u->label ? u->label : "unit";
  // Containers and thread boxes keep their label as default name.
  if (std::strcmp(lab, "CONTAINER") == 0 || std::strcmp(lab, "thread_box") == 0) {
    // These take no serial number, so several siblings can share the same default name.
    copy_name(u->name, lab);
    return;
  }
  int n;
  {
    std::lock_guard<std::mutex> lk(g_serial_mutex);
    auto &m = serials();
    auto it = m.find(std::string_view(lab));
    if (it == m.end()) it = m.emplace(lab, 0).first;
    // Numbers start at 1 for each label and are not handed back: after "slider#1" and "slider#2"
    // the next one is "slider#3", even if both are gone.
    n = ++it->second;
  }
  u->serial = n;
  char buf[64];
  // At most 40 characters of label, the sign and the digits of an int stay within buf; copy_name
  // then cuts to the length of the name field.
  std::snprintf(buf, sizeof buf, "%.40s#%d", lab, n);
  copy_name(u->name, buf);
}

// Type labels are few and shared by every unit of a type: one copy of each.
char *intern_label(const char *type_label) {
  static std::mutex m;
  static auto *labels = new std::set<std::string, std::less<>>;  // nodes are stable, never destroyed
  std::string_view want = type_label ? type_label : "unit";
  std::lock_guard<std::mutex> lk(m);
  auto it = labels->find(want);
  if (it == labels->end()) it = labels->emplace(want).first;
  // The pointer leads into the shared set node, so it must be neither written through nor freed.
  // It stays valid when a unit is relabelled or removed.
  return const_cast<char *>(it->c_str());
}

// Builds a unit with the default methods, label, name and generation before registering it, so it
// is complete once a lookup can find it. A null host leaves it outside any queue.
def_unittype *new_unit(def_unittype *host, const char *type_label) {
  auto *u = take_record<def_unittype>();
  static const vok_unit_methods defaults = {exec_do_nothing, nullptr,          vok_ctrl0,
                                            vok_load_default, vok_save_default, vok_remove0};
  vok_apply_methods(u, &defaults);
  u->label = intern_label(type_label);
  // Each unit counts its queue's changes in a range of its own.
  static std::atomic<uint64_t> generations{0};
  // The first unit starts at 1 << 32, the second at 2 << 32. Queue changes count up in the lower
  // half, so two units' generations stay apart for fewer than 2^32 changes each. Relaxed order is
  // enough because only uniqueness matters.
  u->queue_gen = (generations.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
  assign_default_name(u);
  registry_add(u);
  if (host) append_to_host(u, host);
  return u;
}

void link_to_host(def_unittype *u, def_unittype *host) {
  // A unit that already has a host is left where it is; moving one is the work of change_host.
  if (host && !u->host) append_to_host(u, host);
}

void append_field(def_unittype *u, vok_field *f) {
  // The direction picks both the array and its counter, which must change together. vok_remove0
  // later releases the fields and the array.
  vok_field ***arr = f->is_out ? &u->out : &u->inp;
  int32_t *cnt = f->is_out ? &u->nout : &u->ninp;
  *arr = static_cast<vok_field **>(xrealloc(*arr, sizeof(vok_field *) * (*cnt + 1)));
  (*arr)[*cnt] = f;
  ++*cnt;
}

}  // namespace vok

using namespace vok;

extern "C" {

// Null counts as not a unit, so callers can test a pointer with this call alone.
VOK_API int is_not_unit(const void *p) { return registry_has(p) ? 0 : 1; }

VOK_API void label(def_unittype *u, const char *type_label) {
  if (is_not_unit(u)) return;
  u->label = intern_label(type_label);
  // A given name survives the new label, while a default name is rebuilt from it with a new serial
  // number.
  if (!(u->rtflags & VOK_RT_NAMED)) assign_default_name(u);
}

// Returns 1 when u bears the name afterwards and 0 when it was refused. An empty name takes the
// given one away and also answers 0.
VOK_API int vok_name_unit(const char *name, def_unittype *u) {
  if (is_not_unit(u)) return 0;
  if (!name || !*name) {
    vok_unname_unit(0, u);
    return 0;
  }
  char buf[VOK_UNIT_NAME_LEN];
  // Cutting to the stored length first makes the comparisons below judge the name as it would be
  // kept. u->name is not touched until the name is accepted.
  copy_name(buf, name);
  if ((u->rtflags & VOK_RT_NAMED) && std::strcmp(buf, u->name) == 0) return 1;
  if (name_taken_among(u->host, buf, u)) return 0;
  std::memcpy(u->name, buf, VOK_UNIT_NAME_LEN);
  u->rtflags |= VOK_RT_NAMED;
  virtual_rebind_all();
  return 1;
}

VOK_API void vok_unname_unit(int flags, def_unittype *u) {
  (void)flags;
  if (is_not_unit(u) || !(u->rtflags & VOK_RT_NAMED)) return;
  u->rtflags &= ~VOK_RT_NAMED;
  // Draws a fresh number, so the unit does not get back the default name it had before.
  assign_default_name(u);
  virtual_rebind_all();
}

VOK_API int vok_is_named_unit(const def_unittype *u) {
  return u && !is_not_unit(u) && (u->rtflags & VOK_RT_NAMED) ? 1 : 0;
}

VOK_API void vok_indicate_export_of_methods(def_unittype *u) {
  if (!is_not_unit(u)) u->flags |= VOK_F_EXPORTS_METHODS;
}

// --- queues and hosts -------------------------------------------------

VOK_API void change_host(def_unittype *u, def_unittype *host) {
  // Naming the present host again is allowed and moves u to the end of that queue.
  if (is_not_unit(u) || is_not_unit(host) || u == host) return;
  // A host from below u would close the host chain into a ring, and loops that climb it, such as
  // vok_is_subunit, would not end.
  if (vok_is_subunit(host, u)) {
    error_msg(2, "change_host", 1, nullptr);
    return;
  }
  unlink_from_host(u);
  append_to_host(u, host);
  virtual_rebind_all();
}

VOK_API void vok_change_host(def_unittype *u, def_unittype *host) {
  if (is_not_unit(u) || is_not_unit(host)) return;
  // If the move is refused, u->host is still the old one and the name check below runs among the
  // old siblings.
  change_host(u, host);
  // A given name must stay unique among the new siblings.
  if ((u->rtflags & VOK_RT_NAMED) && name_taken_among(u->host, u->name, u))
    vok_unname_unit(0, u);
}

VOK_API void vok_change_host0(def_unittype *u, def_unittype *host) { vok_change_host(u, host); }

// Puts the queue into the order of units, which must name each subunit of host exactly once. Any
// other list returns -1 with the queue as it was.
VOK_API int vok_reorder_queue(def_unittype *host, def_unittype **units, int n) {
  if (is_not_unit(host) || n < 0 || (n && !units)) return -1;
  int count = 0;
  for (def_unittype *s = host->first; s; s = s->next) ++count;
  if (count != n) return -1;
  for (int k = 0; k < n; ++k)
    if (!units[k] || units[k]->host != host) return -1;
  // Each unit once: marked by a null next while the list is taken apart.
  for (int k = 0; k < n; ++k) units[k]->prev = units[k];
  for (int k = 0; k < n; ++k) {
    if (units[k]->prev != units[k]) {
      // Turns the marks made so far back to non-null, so that the check after the loop sees the
      // failure.
      for (int j = 0; j < k; ++j) units[j]->prev = units[j];
      break;
    }
    units[k]->prev = nullptr;
  }
  bool distinct = true;
  for (int k = 0; k < n; ++k) distinct = distinct && units[k]->prev == nullptr;
  if (!distinct) {
    // Put the old links back.
    def_unittype *p = nullptr;
    for (def_unittype *s = host->first; s; s = s->next) {
      s->prev = p;
      p = s;
    }
    return -1;
  }
  // The count matches, all units belong to host and none repeats, so the array is a full
  // permutation and the links can be rewritten from it.
  for (int k = 0; k < n; ++k) {
    units[k]->prev = k > 0 ? units[k - 1] : nullptr;
    units[k]->next = k + 1 < n ? units[k + 1] : nullptr;
  }
  host->first = n ? units[0] : nullptr;
  host->last = n ? units[n - 1] : nullptr;
  // Every unit moved: out and in again.
  host->queue_gen += 2 * static_cast<uint64_t>(n ? n : 1);
  return 0;
}

// A negative pos asks for the present index and moves nothing. Otherwise u goes to that index and
// the index reached is returned, or -1 if u has no host.
VOK_API int queue_unit(def_unittype *u, int pos) {
  if (is_not_unit(u) || !u->host) return -1;
  def_unittype *h = u->host;
  if (pos < 0) {
    int idx = 0;
    for (def_unittype *s = h->first; s && s != u; s = s->next) ++idx;
    return idx;
  }
  // Unlinking first makes nsub and the positions count the queue without u. In A, B, C, moving A
  // to 1 looks at B, C and inserts before C, giving B, A, C.
  unlink_from_host(u);
  u->host = h;
  // Insert before the unit now at index pos (end when the queue is shorter),
  // found from the nearer end of the queue.
  const int n = h->nsub;
  if (pos >= n) {
    append_to_host(u, h);
    return n;
  }
  def_unittype *at;
  if (pos <= n / 2) {
    at = h->first;
    for (int k = 0; k < pos; ++k) at = at->next;
  } else {
    at = h->last;
    for (int k = n - 1; k > pos; --k) at = at->prev;
  }
  u->next = at;
  u->prev = at->prev;
  if (at->prev)
    at->prev->next = u;
  else
    h->first = u;
  at->prev = u;
  ++h->nsub;
  ++h->queue_gen;
  return pos;
}

// Reads u without asking the registry, so u must be null or a live unit.
VOK_API uint64_t vok_queue_generation(const def_unittype *u) { return u ? u->queue_gen : 0; }

// The upper half of the queue generation is the unit's number in the order of making.
VOK_API uint64_t vok_unit_stamp(const def_unittype *u) { return u ? u->queue_gen >> 32 : 0; }

VOK_API int vok_queue_after(def_unittype *u, def_unittype *after) {
  if (is_not_unit(u) || !u->host || u == after) return -1;
  def_unittype *h = u->host;
  if (after && (is_not_unit(after) || after->host != h)) return -1;
  unlink_from_host(u);
  u->host = h;
  // Looked up only after u is out: if u already followed after, after->next would have been u
  // itself. A null after means the front of the queue.
  def_unittype *at = after ? after->next : h->first;
  if (!at) {
    append_to_host(u, h);
    return 0;
  }
  u->next = at;
  u->prev = at->prev;
  if (at->prev)
    at->prev->next = u;
  else
    h->first = u;
  at->prev = u;
  ++h->nsub;
  ++h->queue_gen;
  return 0;
}

// k = 0 gives u itself, and running off the end of the queue gives null.
VOK_API def_unittype *nth_successor_of(def_unittype *u, int k) {
  if (is_not_unit(u) || k < 0) return nullptr;
  def_unittype *s = u;
  for (int i = 0; i < k && s; ++i) s = s->next;
  return s;
}

// True at any depth, but a unit is not its own subunit. Neither pointer is checked against the
// registry.
VOK_API int vok_is_subunit(const def_unittype *a, const def_unittype *b) {
  if (!a || !b) return 0;
  for (const def_unittype *h = a->host; h; h = h->host)
    if (h == b) return 1;
  return 0;
}

// Climbs from a's host and returns the nearest one that is b or has b below it. If a lies below b
// the answer is b; if b lies below a it is a's host, as a itself is not considered.
VOK_API def_unittype *vok_shared_host(def_unittype *a, def_unittype *b) {
  if (is_not_unit(a) || is_not_unit(b)) return nullptr;
  for (def_unittype *h = a->host; h; h = h->host)
    if (h == b || vok_is_subunit(b, h)) return h;
  return nullptr;
}

VOK_API def_unittype *vok_host_of(def_unittype *u) { return is_not_unit(u) ? nullptr : u->host; }

// Name search. A path "a:b:c" descends: a is found by the search rule, b among
// a's direct subunits, and so on.
static def_unittype *find_direct(const char *name, def_unittype *start) {
  for (def_unittype *s = start->first; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

// Nearer levels win over deeper ones, and queue order decides within a level. The name of start is
// not compared, and skip is left out with everything below it.
static def_unittype *find_below(const char *name, def_unittype *start, const def_unittype *skip) {
  // Breadth first.
  std::vector<def_unittype *> level{start};
  while (!level.empty()) {
    std::vector<def_unittype *> next;
    for (def_unittype *h : level) {
      for (def_unittype *s = h->first; s; s = s->next) {
        if (s == skip) continue;
        if (std::strcmp(s->name, name) == 0) return s;
        if (s->first) next.push_back(s);
      }
    }
    level.swap(next);
  }
  return nullptr;
}

VOK_API def_unittype *find_unit_by_name(const char *name, def_unittype *start, int depth) {
  if (!name || !*name || is_not_unit(start)) return nullptr;
  const char *colon = std::strchr(name, ':');
  std::string head = colon ? std::string(name, colon - name) : std::string(name);
  // Stored names are cut to this length, so a longer request has to be cut too or it could not
  // match.
  if (head.size() >= VOK_UNIT_NAME_LEN) head.resize(VOK_UNIT_NAME_LEN - 1);
  def_unittype *found = nullptr;
  if (depth == 0) {
    found = find_direct(head.c_str(), start);
  } else {
    found = find_below(head.c_str(), start, nullptr);
    // Outward through the hosts of start.
    const def_unittype *inner = start;
    // Each host is tested by name and then searched below, passing over the branch just searched.
    // The nearest match outward therefore wins.
    for (def_unittype *h = start->host; !found && h; inner = h, h = h->host) {
      if (std::strcmp(h->name, head.c_str()) == 0) {
        found = h;
        break;
      }
      found = find_below(head.c_str(), h, inner);
    }
  }
  if (!found || !colon) return found;
  // Depth 0 limits the rest of the path to direct subunits. There is no second try: if the first
  // unit found for the head lacks the next name, the result is null.
  return find_unit_by_name(colon + 1, found, 0);
}

// --- variable-pointer list --------------------------------------------

VOK_API void v_put(def_unittype *u, int size, const void *addr) {
  if (is_not_unit(u) || size < 0) return;
  auto *n = static_cast<VpNode *>(xcalloc(1, vp_node_size(size)));
  n->size = size;
  if (addr && size > 0) std::memcpy(n->data, addr, size);
  if (!u->vp_start) {
    u->vp_start = reinterpret_cast<unsigned char *>(n);
    // The read cursor is placed with the first record only; later records leave it alone.
    if (!u->vp_cursor) u->vp_cursor = u->vp_start;
    return;
  }
  auto *t = reinterpret_cast<VpNode *>(u->vp_start);
  while (t->next) t = t->next;
  t->next = n;
}

// Hands out the records in the order they were put, then null. The pointer leads into the list
// itself, so it is not to be freed and lasts until vok_remove0 releases the list.
VOK_API void *vp_get(def_unittype *u) {
  if (!u || !u->vp_cursor) return nullptr;
  auto *n = reinterpret_cast<VpNode *>(u->vp_cursor);
  u->vp_cursor = reinterpret_cast<unsigned char *>(n->next);
  return n->data;
}

// --- removal ----------------------------------------------------------

VOK_API int remove_unit(def_unittype *u) {
  if (is_not_unit(u)) {
    error_msg(2, "remove_unit", 1, nullptr);
    return -1;
  }
  // The thread is joined before any subunit goes, so that it cannot run units that are being taken
  // apart.
  if (vok_is_thread_box(u)) thread_box_stop_and_join(u);
  // Parameters bound to u or below it are told before anything goes.
  virtual_unbind_targets_in(u);
  while (u->last) {
    def_unittype *s = u->last;
    remove_unit(s);
    // Each round has to shorten the queue. A subunit that stays linked after its removal would
    // otherwise be picked again without end.
    if (!is_not_unit(s) && u->last == s) {  // its remove method kept it: take it out anyway
      unlink_from_host(s);
      s->host = nullptr;
    }
  }
  if (!u->remove) return vok_remove0(u);
  char name[sizeof u->name];
  // The method may release the record before it throws, so the name for the report is saved
  // beforehand.
  std::memcpy(name, u->name, sizeof name);
  try {
    return u->remove(u);
  } catch (...) {
    method_threw("remove", name);
  }
  // The unit goes all the same (its object may be lost).
  if (!is_not_unit(u)) vok_remove0(u);
  return -1;
}

// Ends the unit itself, and is what custom remove methods call last. Outside references are
// dropped first, then links, fields and list, and the record at the very end; u must not be used
// afterwards.
VOK_API int vok_remove0(def_unittype *u) {
  if (is_not_unit(u)) return -1;
  if (u == ROOT) {
    error_msg(2, "vok_remove0", 1, nullptr);
    return -1;
  }
  if (vok_is_thread_box(u)) {
    thread_box_stop_and_join(u);
    thread_box_free(u);
  }
  virtual_forget(u);
  if (backend().remove_windows) backend().remove_windows(u);
  forget_unit_in_exceptions(u);
  if (t_current_unit == u) t_current_unit = nullptr;
  unjoin_all_of_unit(u);
  // Subunits left behind move to the unit's host, or lose their host.
  while (u->first) {
    // Reached only when this is called without remove_unit, which empties the queue beforehand. If
    // H holds u and X, and u holds A and B, H ends up with X, A, B.
    def_unittype *s = u->first;
    unlink_from_host(s);
    if (u->host)
      append_to_host(s, u->host);
    else
      s->host = nullptr;
  }
  unlink_from_host(u);
  for (int side = 0; side < 2; ++side) {
    vok_field **arr = side ? u->out : u->inp;
    int n = side ? u->nout : u->ninp;
    for (int i = 0; i < n && arr; ++i)
      if (arr[i]) rm_f(arr[i]);
    std::free(arr);
  }
  for (auto *n = reinterpret_cast<VpNode *>(u->vp_start); n;) {
    VpNode *next = n->next;
    std::free(n);
    n = next;
  }
  // The address leaves the registry before the record is given back. The other way round, a new
  // unit placed at the same address could be struck off.
  registry_remove(u);
  give_record(u);
  return 0;
}

}  // extern "C"
