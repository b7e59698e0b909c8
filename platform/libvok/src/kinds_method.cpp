// Method calls: use_method.
#include "kinds_internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

enum OutMode { OUT_REFERENCE, OUT_REDIRECT, OUT_COPY };

struct MethodCallData {
  std::string name;
  bool connected_only = false;
  OutMode out_mode = OUT_REFERENCE;
};

int remove_method_call(def_unittype *u) {
  delete static_cast<MethodCallData *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

bool is_method(const def_unittype *t) {
  return (t->flags & VOK_F_EXPORTS_METHODS) || (t->host && (t->host->flags & VOK_F_EXPORTS_METHODS));
}

// The method the call names, or null.
def_unittype *resolve(def_unittype *u) {
  auto *d = static_cast<MethodCallData *>(u->kind_data);
  if (!d || d->name.empty() || !u->host) return nullptr;
  def_unittype *t = find_unit_by_name(d->name.c_str(), u->host, -1);
  if (!t || t == u || vok_is_subunit(u, t) || !is_method(t)) return nullptr;
  return t;
}

// Descriptor text of a field's pins.
std::string desc_of(const vok_field *f) {
  std::string s;
  for (int k = 0; f && k < f->npins; ++k) {
    const vok_pin *p = f->pins[k];
    if (!p) continue;
    if (p->type == 's')
      s += "s1";
    else if (p->type == '<')
      s += std::string("<") + (p->tname ? p->tname : "F") + ">";
    else
      s += p->type + std::to_string(p->dim);
  }
  return s.empty() ? std::string("s1") : s;
}

bool same_storage(const vok_pin *a, const vok_pin *b) {
  return a->type == b->type && a->dim == b->dim && std::strchr("sfict", a->type) && a->val && b->val;
}

// The call's input values into the method's inputs.
void pass_inputs(def_unittype *u, def_unittype *t, const MethodCallData *d) {
  for (int k = 0; k < u->ninp && k < t->ninp; ++k) {
    vok_field *src = u->inp[k], *dst = t->inp[k];
    if (!src || !dst) continue;
    if (!d->connected_only) {
      copy_field_values(dst, src);
      continue;
    }
    for (int i = 0; i < src->npins && i < dst->npins; ++i)
      if (src->pins[i] && src->pins[i]->writer) copy_pin_value(dst->pins[i], src->pins[i]);
  }
}

// The method calls running in this thread, innermost last: a method may ask
// for its caller and use the caller's pins itself.
struct CallFrame {
  def_unittype *method;
  def_unittype *caller;
  bool handed_out;  // the method was given its caller
  bool omit_copy;   // and wrote the caller's outputs itself
};
thread_local std::vector<CallFrame> t_calls;

struct CallScope {
  CallScope(def_unittype *t, def_unittype *u) { t_calls.push_back({t, u, false, false}); }
  ~CallScope() { t_calls.pop_back(); }
  bool omit() const { return t_calls.back().omit_copy; }
};

// Runs one call of the method: with redirection the method's output pins write
// into the caller's storage; otherwise its outputs are copied afterwards.
template <class Call>
int call_method(def_unittype *u, def_unittype *t, const MethodCallData *d, Call call) {
  CallScope scope(t, u);
  pass_inputs(u, t, d);
  std::vector<std::pair<vok_pin *, void *>> redirected;
  if (d->out_mode == OUT_REDIRECT)
    for (int k = 0; k < u->nout && k < t->nout; ++k) {
      vok_field *mine = u->out[k], *theirs = t->out[k];
      for (int i = 0; mine && theirs && i < mine->npins && i < theirs->npins; ++i) {
        vok_pin *a = mine->pins[i], *b = theirs->pins[i];
        if (!a || !b || !same_storage(a, b) || (b->flags & VOK_PF_ALIAS)) continue;
        redirected.emplace_back(b, b->val);
        b->val = a->val;
      }
    }
  int r = call();
  // The pins may be gone when the method removed itself.
  if (!is_not_unit(t))
    for (auto &[pin, own] : redirected) pin->val = own;
  if (r < 0 && r != VOK_EXEC_CONTINUE && r != VOK_EXEC_BREAK) return r;
  if (is_not_unit(t)) return 0;
  if (scope.omit()) {
    publish_outputs(u);
    return 0;
  }
  for (int k = 0; k < u->nout && k < t->nout; ++k) {
    vok_field *mine = u->out[k], *theirs = t->out[k];
    for (int i = 0; mine && theirs && i < mine->npins && i < theirs->npins; ++i) {
      vok_pin *a = mine->pins[i], *b = theirs->pins[i];
      if (!a || !b) continue;
      bool done = d->out_mode == OUT_REDIRECT && same_storage(a, b) && !(b->flags & VOK_PF_ALIAS);
      if (!done) copy_pin_value(a, b);
    }
  }
  publish_outputs(u);
  return 0;
}

// An operator method of the iterator form called by a unit with operands of its
// own: the iteration runs the call's operands, which read the call's outputs and
// write its inputs, in place of the units after the method.
int iterate_method(def_unittype *u, def_unittype *t, const MethodCallData *d) {
  auto it = reinterpret_cast<vok_iterator_fn>(reinterpret_cast<void (*)(void)>(t->exec));
  def_unittype *next = nullptr;
  int r = call_method(u, t, d, [&] {
    next = it(nullptr, t);
    return 0;
  });
  while (r >= 0 && next == t && !is_not_unit(t)) {
    bool stop = false;
    int sr = run_pass(u->next, u->nopnd, PASS_EXEC, &stop);
    if (sr < 0) r = sr;
    if (r < 0 || stop || vok_user_break()) break;
    r = call_method(u, t, d, [&] {
      next = it(t, t);
      return 0;
    });
  }
  mark_operands(u->next, u->nopnd);
  return r < 0 ? r : 0;
}

int exec_method_call(def_unittype *u) {
  auto *d = static_cast<MethodCallData *>(u->kind_data);
  def_unittype *t = resolve(u);
  if (!t) return vok_throw("badarg", "use_method(%s): method %s not found", u->name, d->name.c_str());
  if (u->nopnd > 0 && t->nopnd > 0 && t->exec && !vok_kind_of_exec(t->exec)) return iterate_method(u, t, d);
  return call_method(u, t, d, [t] {
    uint64_t marks = t->flags & (VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
    t->flags &= ~(VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
    int r = exec_unit(t);
    if (!is_not_unit(t)) t->flags |= marks;
    return r;
  });
}

const bool registered = [] {
  register_kind("use_method", exec_method_call, remove_method_call, 0);
  return true;
}();

}  // namespace

int vok::kinds::run_method_call(def_unittype *u) { return exec_method_call(u); }

extern "C" {

VOK_API def_unittype *use_method(const char *name, int n_in, char **in_desc, int n_out, char **out_desc,
                                 const char *mode, def_unittype *host) {
  if (!name || isBlankField(name) || n_in < 0 || n_out < 0 || (n_in && !in_desc) || (n_out && !out_desc)) {
    error_msg(30, "use_method", 1, nullptr);
    return nullptr;
  }
  if (is_not_unit(host)) {
    error_msg(2, "use_method", 1, nullptr);
    return nullptr;
  }
  auto *d = new MethodCallData;
  d->name = name;
  const char *m = mode ? mode : "";
  d->connected_only = std::strstr(m, "%C") != nullptr;
  d->out_mode = std::strstr(m, "%O") ? OUT_COPY : std::strstr(m, "%o") ? OUT_REDIRECT : OUT_REFERENCE;
  std::vector<std::string> in, out;
  for (int k = 0; k < n_in; ++k) in.emplace_back(in_desc[k] ? in_desc[k] : "s1");
  for (int k = 0; k < n_out; ++k) out.emplace_back(out_desc[k] ? out_desc[k] : "s1");
  if (!n_in && !n_out) {
    // No interface given: the method's own, when it exists already.
    def_unittype *t = find_unit_by_name(name, host, -1);
    if (t && is_method(t)) {
      for (int k = 0; k < t->ninp; ++k) in.push_back(desc_of(t->inp[k]));
      for (int k = 0; k < t->nout; ++k) out.push_back(desc_of(t->out[k]));
    }
  }
  return attach(make_unit("use_method", in, out, host, exec_method_call), d, remove_method_call);
}

VOK_API def_unittype *vok_caller_of_method(def_unittype *method) {
  if (t_calls.empty()) return nullptr;
  CallFrame &f = t_calls.back();
  if (f.method != method || f.handed_out || is_not_unit(f.caller)) return nullptr;
  f.handed_out = true;
  return f.caller;
}

VOK_API void vok_omit_next_copy_for_method(void) {
  if (!t_calls.empty() && t_calls.back().handed_out) t_calls.back().omit_copy = true;
}

namespace {
std::atomic<int> g_use_method_warnings{1};

// Appends fields described by the method's to the call's side, up to the
// method's count.
void grow_side(def_unittype *u, const def_unittype *t, int is_out) {
  int have = is_out ? u->nout : u->ninp;
  int want = is_out ? t->nout : t->ninp;
  if (have >= want) return;
  vok_field **&arr = is_out ? u->out : u->inp;
  auto *grown = static_cast<vok_field **>(std::realloc(arr, sizeof(vok_field *) * static_cast<size_t>(want)));
  if (!grown) return;
  arr = grown;
  for (int k = have; k < want; ++k) {
    vok_field *f = mk_f(0, is_out, u);
    expand_field(f, 0, desc_of(is_out ? t->out[k] : t->inp[k]).c_str());
    arr[k] = f;
  }
  (is_out ? u->nout : u->ninp) = want;
}
}  // namespace

VOK_API void vok_ctrl_use_method_warnings(int on) { g_use_method_warnings = on ? 1 : 0; }

VOK_API int vok_unresolved_reference(def_unittype *u) {
  return !is_not_unit(u) && vok_is_use_method(u) && !resolve(u) ? 1 : 0;
}

VOK_API void vok_update_method(def_unittype *ref) {
  if (is_not_unit(ref) || !vok_is_use_method(ref)) return;
  def_unittype *t = resolve(ref);
  if (!t) return;
  // A call made before its method existed has the method's interface now.
  grow_side(ref, t, 0);
  grow_side(ref, t, 1);
}

VOK_API void vok_reconnect_use_method(def_unittype *u) {
  // A call finds its method by name when it runs, so nothing is cached to
  // renew; with tracing, calls whose method is now out of reach are named.
  if (is_not_unit(u)) return;
  for (def_unittype *s = u->first; s; s = s->next) vok_reconnect_use_method(s);
  if (vok_is_use_method(u) && VOK_TRACE > 0 && g_use_method_warnings && !resolve(u))
    vok_warning("use_method(%s): method %s not found after a move\n", u->name,
                static_cast<MethodCallData *>(u->kind_data)->name.c_str());
}

VOK_API def_unittype *vok_ref_of_method(def_unittype *u) {
  if (!vok_is_use_method(u)) return nullptr;
  return resolve(u);
}

}  // extern "C"
