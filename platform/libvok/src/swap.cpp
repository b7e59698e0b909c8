// Exchange of unit contents in place, the transfer of corresponding pins to
// a replacement unit, the lookup of referenced units and the kind tests of
// method units.
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "core_internal.h"
#include "swap_hooks.h"

#include <atomic>

namespace vok {
namespace {

std::vector<SwapHook> &swap_hooks() {
  static std::vector<SwapHook> hooks;
  return hooks;
}
std::mutex &swap_hooks_mutex() {
  static std::mutex m;
  return m;
}

void own_fields(def_unittype *u) {
  for (int i = 0; i < u->ninp && u->inp; ++i)
    if (u->inp[i]) u->inp[i]->owner = u;
  for (int i = 0; i < u->nout && u->out; ++i)
    if (u->out[i]) u->out[i]->owner = u;
}

// Marks of the executor that follow a unit's input and output pins.
void mark_copy_joins(def_unittype *u) {
  u->rtflags &= ~(VOK_RT_COPY_INPUTS | VOK_RT_COPY_OUTPUTS);
  for (int side = 0; side < 2; ++side) {
    vok_field **arr = side ? u->out : u->inp;
    int n = side ? u->nout : u->ninp;
    for (int i = 0; i < n && arr; ++i) {
      vok_field *f = arr[i];
      for (int k = 0; f && k < f->npins; ++k) {
        vok_pin *p = f->pins[k];
        if (!p) continue;
        if (p->flags & VOK_PF_COPY) u->rtflags |= VOK_RT_COPY_INPUTS;
        for (vok_pin *r = p->first_reader; r; r = r->next_reader)
          if (r->flags & VOK_PF_COPY) u->rtflags |= VOK_RT_COPY_OUTPUTS;
      }
    }
  }
}

// Pins that may stand in for each other: same letter and size, and the same
// registered type.
bool corresponding(const vok_pin *p, const vok_pin *q) {
  if (!p || !q || p->type != q->type || p->dim != q->dim) return false;
  if ((p->flags | q->flags) & VOK_PF_IN_VECTOR) return false;
  if (p->type == '<') return p->tname == q->tname || (p->tname && q->tname && !std::strcmp(p->tname, q->tname));
  return true;
}

}  // namespace

namespace {
std::atomic<FieldsHook> g_fields_hook{nullptr};
}

void set_fields_hook(FieldsHook fn) { g_fields_hook.store(fn); }

void ensure_fields(def_unittype *u) {
  if (!u || u->inp || u->out || !u->kind_data) return;
  if (FieldsHook h = g_fields_hook.load()) h(u);
}

void add_swap_hook(SwapHook fn) {
  std::lock_guard<std::mutex> lk(swap_hooks_mutex());
  swap_hooks().push_back(fn);
}

}  // namespace vok

using namespace vok;

extern "C" {

VOK_API void vok_swap_units1(def_unittype *a, def_unittype *b, int flags) {
  (void)flags;
  if (is_not_unit(a) || is_not_unit(b)) {
    error_msg(2, "vok_swap_units1", 1, nullptr);
    return;
  }
  if (a == b) return;
  if (vok_is_active_thread_box(a) || vok_is_active_thread_box(b)) {
    vok_warning("vok_swap_units1: %s and %s: a running thread box keeps its content\n", a->name, b->name);
    return;
  }
  // Everything but the place in the queues: host, subunits and neighbours stay.
  std::swap(a->inp, b->inp);
  std::swap(a->out, b->out);
  std::swap(a->ninp, b->ninp);
  std::swap(a->nout, b->nout);
  std::swap(a->nopnd, b->nopnd);
  std::swap(a->opnd_offset, b->opnd_offset);
  std::swap(a->exec, b->exec);
  std::swap(a->remove, b->remove);
  std::swap(a->adapt, b->adapt);
  std::swap(a->ctrl, b->ctrl);
  std::swap(a->load, b->load);
  std::swap(a->save, b->save);
  std::swap(a->vp_start, b->vp_start);
  std::swap(a->vp_cursor, b->vp_cursor);
  char name[VOK_UNIT_NAME_LEN];
  std::memcpy(name, a->name, sizeof name);
  std::memcpy(a->name, b->name, sizeof name);
  std::memcpy(b->name, name, sizeof name);
  std::swap(a->flags, b->flags);
  std::swap(a->label, b->label);
  std::swap(a->object, b->object);
  std::swap(a->win, b->win);
  std::swap(a->kind_data, b->kind_data);
  std::swap(a->rtflags, b->rtflags);
  std::swap(a->serial, b->serial);
  // Pins keep their records, so the joins on the far side still reach them;
  // only the fields learn their new unit.
  own_fields(a);
  own_fields(b);
  std::vector<SwapHook> hooks;
  {
    std::lock_guard<std::mutex> lk(swap_hooks_mutex());
    hooks = swap_hooks();
  }
  for (SwapHook h : hooks) h(a, b);
}

VOK_API void vok_swap_subset_of_corresponding_pins(def_unittype *from, def_unittype *to) {
  if (is_not_unit(from) || is_not_unit(to)) {
    error_msg(2, "vok_swap_subset_of_corresponding_pins", 1, nullptr);
    return;
  }
  if (from == to) return;
  for (int side = 0; side < 2; ++side) {
    vok_field **fa = side ? from->out : from->inp, **ta = side ? to->out : to->inp;
    int n = side ? (from->nout < to->nout ? from->nout : to->nout)
                 : (from->ninp < to->ninp ? from->ninp : to->ninp);
    for (int i = 0; i < n && fa && ta; ++i) {
      vok_field *f = fa[i], *t = ta[i];
      if (!f || !t) continue;
      int m = f->npins < t->npins ? f->npins : t->npins;
      for (int k = 0; k < m; ++k) {
        if (!corresponding(f->pins[k], t->pins[k])) continue;
        // The pin records change places: value, joins and readers go along.
        std::swap(f->pins[k], t->pins[k]);
        f->pins[k]->owner = f;
        t->pins[k]->owner = t;
      }
    }
  }
  mark_copy_joins(from);
  mark_copy_joins(to);
}

VOK_API int vok_is_use_method(const def_unittype *u) { return vok_is_kind(u, "use_method"); }

VOK_API int vok_is_virtual_prog_op(const def_unittype *u) { return vok_is_kind(u, "virtual_prog_op"); }

VOK_API def_unittype *vok_find_referenced_unit(const char *name, def_unittype *u) {
  if (!name || !*name || is_not_unit(u)) return nullptr;
  def_unittype *at = u;
  const char *p = name;
  for (;;) {
    const char *colon = std::strchr(p, ':');
    std::string head = colon ? std::string(p, static_cast<size_t>(colon - p)) : std::string(p);
    if (head.empty()) return nullptr;
    def_unittype *found = find_unit_by_name(head.c_str(), at, 0);
    if (!found) return nullptr;
    // A method reference stands for the unit it refers to.
    for (int hops = 0; hops < 64; ++hops) {
      def_unittype *ref = vok_ref_of_method(found);
      if (!ref || ref == found) break;
      found = ref;
    }
    if (!colon) return found;
    at = found;
    p = colon + 1;
  }
}

}  // extern "C"
