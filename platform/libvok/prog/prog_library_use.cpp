// Whether a shared library may be closed: values of pin types whose hooks lie
// in it, and programs and objects of its class libraries.
#include <dlfcn.h>

#include "core_internal.h"
#include "prog_classlib.h"

namespace {

// Nonzero when addr lies in the shared object that handle refers to.
bool inObject(const void* addr, void* handle) {
  Dl_info info{};
  if (!addr || !handle || !dladdr(addr, &info) || !info.dli_fname) return false;
  void* h = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  bool same = h == handle;
  dlclose(h);
  return same;
}

int typedValuesIn(void* handle) {
  int n = 0;
  for (def_unittype* u : vok::registry_units())
    for (int side = 0; side < 2; ++side) {
      vok_field** fs = side ? u->out : u->inp;
      int nf = side ? u->nout : u->ninp;
      for (int i = 0; fs && i < nf; ++i) {
        vok_field* f = fs[i];
        for (int k = 0; f && k < f->npins; ++k) {
          vok_pin* p = f->pins[k];
          if (!p || p->type != '<' || !p->tname || vok::is_dyn_type(p->tname)) continue;
          void* own = (p->flags & VOK_PF_ALIAS) ? p->own : p->val;
          vok::TypeHooks h{};
          if (own && vok::type_hooks(p->tname, &h) &&
              (inObject(reinterpret_cast<const void*>(h.free_fn), handle) ||
               inObject(reinterpret_cast<const void*>(h.copy), handle)))
            ++n;
        }
      }
    }
  return n;
}

}  // namespace

extern "C" {

VOK_API int vok_library_in_use(void* handle) {
  if (!handle) return 0;
  return typedValuesIn(handle) + vokprog::libraryUsersIn(inObject, handle);
}

VOK_API void vok_forget_library(void* handle) {
  if (handle) vokprog::forgetLibrariesIn(inObject, handle);
}

}  // extern "C"
