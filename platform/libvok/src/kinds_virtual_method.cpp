// Parameters bound by name (virtual_method) and the method-call exec.
#include "kinds_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vok;
using namespace vok::kinds;

namespace {

struct VirtualParam {
  std::string name;
  vok_accept_fn accept = nullptr;
  vok_notify_fn notify = nullptr;
  def_unittype *bound = nullptr;
  vok_remove_fn own_remove = nullptr;  // the remove method param had before
};

// Every live parameter; the bindings are brought up to date from here.
std::vector<def_unittype *> &registry() {
  static std::vector<def_unittype *> r;
  return r;
}
int g_depth = 0;       // rebinding in progress
bool g_again = false;  // a change came in meanwhile

VirtualParam *data_of(def_unittype *p) {
  if (is_not_unit(p) || !(p->flags & VOK_F_VIRTUAL_PARAM)) return nullptr;
  auto &r = registry();
  if (std::find(r.begin(), r.end(), p) == r.end()) return nullptr;
  return static_cast<VirtualParam *>(p->kind_data);
}

// The unit the name names from where the parameter's owner lives; never the
// owner or one of its subunits.
def_unittype *resolve(def_unittype *p, VirtualParam *d) {
  if (d->name.empty() || isBlankField(d->name.c_str())) return nullptr;
  def_unittype *owner = p->host;
  if (!owner) return nullptr;
  def_unittype *start = owner->host ? owner->host : owner;
  def_unittype *t = find_unit_by_name(d->name.c_str(), start, -1);
  if (!t || t == owner || vok_is_subunit(t, owner)) return nullptr;
  return t;
}

void set_binding(def_unittype *p, VirtualParam *d, def_unittype *t) {
  if (d->bound == t) return;
  if (d->bound) {
    d->bound = nullptr;
    if (d->notify) d->notify(p, nullptr);
  }
  // The notification may have removed the parameter.
  if (is_not_unit(p) || !t || is_not_unit(t)) return;
  if (d->accept && !d->accept(t)) return;
  d->bound = t;
  if (d->notify) d->notify(p, t);
}

void rebind(def_unittype *p) {
  VirtualParam *d = data_of(p);
  if (d) set_binding(p, d, resolve(p, d));
}

int remove_virtual_param(def_unittype *p) {
  VirtualParam *d = data_of(p);
  vok_remove_fn own = d ? d->own_remove : nullptr;
  if (d) virtual_forget(p);
  return own ? own(p) : vok_remove0(p);
}

}  // namespace

void vok::virtual_rebind_all() {
  if (registry().empty()) return;
  if (g_depth) {
    g_again = true;
    return;
  }
  ++g_depth;
  int rounds = 0;
  do {
    g_again = false;
    std::vector<def_unittype *> all = registry();  // notifications may add or drop
    for (def_unittype *p : all) rebind(p);
  } while (g_again && ++rounds < 8);
  --g_depth;
}

void vok::virtual_unbind_targets_in(def_unittype *u) {
  if (registry().empty() || !u) return;
  std::vector<def_unittype *> all = registry();
  for (def_unittype *p : all) {
    VirtualParam *d = data_of(p);
    if (d && d->bound && (d->bound == u || vok_is_subunit(d->bound, u))) set_binding(p, d, nullptr);
  }
}

void vok::virtual_forget(def_unittype *u) {
  auto &r = registry();
  if (r.empty() || !u) return;
  auto it = std::find(r.begin(), r.end(), u);
  if (it != r.end()) {
    auto *d = static_cast<VirtualParam *>(u->kind_data);
    // The binding ends while the parameter's host still exists.
    if (d && d->bound) {
      d->bound = nullptr;
      if (d->notify) d->notify(u, nullptr);
    }
    r.erase(std::find(r.begin(), r.end(), u));
    u->kind_data = nullptr;
    delete d;
  }
  virtual_unbind_targets_in(u);
}

extern "C" {

VOK_API def_unittype *virtual_method(const char *name, def_unittype *param, vok_accept_fn accept,
                                     vok_notify_fn notify, int flags, def_unittype *host) {
  (void)flags;
  if (is_not_unit(param) || data_of(param) || param->kind_data) {
    error_msg(30, "virtual_method", 1, nullptr);
    return nullptr;
  }
  if (!is_not_unit(host) && param->host != host) change_host(param, host);
  auto *d = new VirtualParam;
  d->name = name ? name : "";
  d->accept = accept;
  d->notify = notify;
  d->own_remove = param->remove;
  param->kind_data = d;
  param->remove = remove_virtual_param;
  param->flags |= VOK_F_VIRTUAL_PARAM;
  registry().push_back(param);
  rebind(param);
  return param;
}

VOK_API const char *vok_get_name_of_virtual_method(def_unittype *param) {
  VirtualParam *d = data_of(param);
  return d ? d->name.c_str() : nullptr;
}

VOK_API void vok_set_name_of_virtual_method(def_unittype *param, const char *name) {
  VirtualParam *d = data_of(param);
  if (!d) return;
  std::string n = name ? name : "";
  if (n == d->name) return;
  set_binding(param, d, nullptr);
  if (is_not_unit(param)) return;
  d->name = n;
  rebind(param);
}

VOK_API def_unittype *vok_bound_unit_of_virtual_method(def_unittype *param) {
  VirtualParam *d = data_of(param);
  return d ? d->bound : nullptr;
}

VOK_API int vok_is_virtual_method(const def_unittype *u) {
  return !is_not_unit(u) && (u->flags & VOK_F_VIRTUAL_PARAM) && data_of(const_cast<def_unittype *>(u)) ? 1 : 0;
}

VOK_API int vok_method_is_bound(def_unittype *u) {
  VirtualParam *d = vok_is_virtual_method(u) ? data_of(u) : nullptr;
  return d && d->bound && !is_not_unit(d->bound) ? 1 : 0;
}

VOK_API int exec_use_method(def_unittype *u) {
  if (vok_is_use_method(u)) return run_method_call(u);
  VirtualParam *d = data_of(u);
  if (!d || !d->bound || is_not_unit(d->bound)) return 0;
  def_unittype *t = d->bound;
  for (int k = 0; k < u->ninp && k < t->ninp; ++k) copy_field_values(t->inp[k], u->inp[k]);
  return exec_unit(t);
}

}  // extern "C"
