// The editor's executor and the init methods.
#include "model/executor.h"

#include <cstring>

#include "model/hooks.h"
#include "model/icons.h"

namespace {

int exec_checked(unitptr u, int check);

// The runtime's access lock in server mode, for the whole execution.
struct AccessBracket {
  bool held;
  AccessBracket() : held(vok_server_mode() != 0) {
    if (held) vok_reserve_access();
  }
  ~AccessBracket() {
    if (held) vok_release_access();
  }
};

// Input conversions are due with flag 0x400, and for pins the runtime
// joined with a conversion.
inline bool converts_inputs(const def_unittype* u) {
  return (u->flags & VOK_F_CONVERT) || (u->rtflags & VOK_RT_COPY_INPUTS);
}
inline bool converts_outputs(const def_unittype* u) {
  return (u->flags & VOK_F_CONVERT) || (u->rtflags & VOK_RT_COPY_OUTPUTS);
}

int finish(unitptr u, int r) {
  if (__builtin_expect(converts_outputs(u), 0)) vok_do_all_output_type_conversions(u);
  VOK_TRACE = 0;
  return r;
}

// Thread boxes and program units walk their queues themselves.
bool walks_queue(const def_unittype* u) {
  if (u->exec == vok_exec_void_unit || u->exec == vok_exec_container) return true;
  const vok_unit_kind* k = vok_kind_of_exec(u->exec);
  return !(k && (k->kflags & VOK_KIND_OWN_QUEUE));
}

// An operator whose exec slot holds an iterator: only the runtime can run it.
inline bool is_iterator(const def_unittype* u) {
  return __builtin_expect(u->nopnd > 0, 0) && u->exec && !vok_kind_of_exec(u->exec);
}

// The exception handlers after the failing subunit s of u.
int handle_exception(unitptr u, unitptr s) {
  vok_set_errunit(u);
  int r = VOK_EXEC_EXCEPTION;
  for (unitptr h = s->next; h; h = h->next) {
    if (!vok_is_exception_handler(h)) continue;
    h->flags &= ~VOK_F_EXCEPTION_HANDLER;
    int hr = exec_checked(h, VOK_CHECK_QUEUED);
    h->flags |= VOK_F_EXCEPTION_HANDLER;
    r = hr;
    if (hr != VOK_EXEC_EXCEPTION) {
      vok_clear_exception();
      continue;
    }
    if (!h->next || !vok_is_exception_handler(h->next)) return finish(u, VOK_EXEC_EXCEPTION);
  }
  return finish(u, r);
}

// Steps 4 to 8: the unit's own method, its queue, the result.
int run_unit(unitptr u) {
  if (__builtin_expect(converts_inputs(u), 0)) vok_do_all_input_type_conversions(u);
  // A C++ exception that a folder library's method lets out is the unit's
  // runtime exception "C++".
  int r = u->exec ? zel_plugin_guard_exec("C++", u->name, [u] { return u->exec(u); }) : 0;
  if (__builtin_expect(r < 0, 0)) {
    if (r == VOK_EXEC_EXCEPTION) {
      vok_set_errunit(u);
      return finish(u, r);
    }
    if (r == VOK_EXEC_BREAK) return finish(u, r);
    if (r != VOK_EXEC_CONTINUE) {
      vok_warning("exec_unit(%s): return value (%d)\n indicates error condition!\n", u->name, r);
      return r;
    }
    r = 0;
  }
  if (!u->first || !walks_queue(u)) return finish(u, r);
  for (unitptr s = u->first; s; s = s->next) {
    if (gZelModelHooks.exit_requested()) return r;
    int sr = exec_checked(s, VOK_CHECK_QUEUED);
    if (sr >= 0) {
      r = sr;
      continue;
    }
    if (sr == VOK_EXEC_CONTINUE) {
      r = 0;
      continue;
    }
    if (sr == VOK_EXEC_BREAK) return finish(u, 0);
    if (sr == VOK_EXEC_EXCEPTION) return handle_exception(u, s);
    vok_warning(" exec_unit(%s): return value (%d)\n indicates error condition!\n", s->name, sr);
    return sr;
  }
  return finish(u, r);
}

}  // namespace

int zel_exec_unit(unitptr u) {
  if (!u) {
    error_msg(2, "zel_exec_unit", 1, nullptr);
    return -1;
  }
  return exec_checked(u, 0);
}

namespace {

// Subunits reached through a queue are units: the registry need not be asked.
int exec_checked(unitptr u, int check) {
  error_checking(u, check);
  if (vok_exec_passes_over(u)) return 0;
  if (is_iterator(u)) return exec_unit(u);
  AccessBracket access;
  unitptr prev = vok_set_current_unit(u);
  int r = run_unit(u);
  vok_set_current_unit(prev);
  return r;
}

}  // namespace

int zel_adapt_unit(unitptr u) { return adapt_unit(u); }

// ---- init methods ------------------------------------------------------------

void ZelFindWindowHosts(unitptr icon) {
  if (unitptr root = ZelWrappedUnit(guRootIcon)) ctrl_unit(W_FINDHOST, root);
  if (unitptr w = ZelWrappedUnit(icon)) ctrl_unit(W_REDRAW, w);
}

void ExecInitMethods(unitptr u) {
  if (!u) return;
  if (std::strcmp(u->name, "_init") == 0) exec_unit(u);
  if (u->flags & VOK_F_EXPORTS_METHODS)
    for (unitptr s = u->first; s; s = s->next) ExecInitMethods(s);
}

void ZelExecInitMethods0(unitptr icon) {
  if (!isIconUnit(icon)) return;
  unitptr w = ZelWrappedUnit(icon);
  if (!w) return;
  if (!isContainer(w)) {
    ExecInitMethods(w);
    return;
  }
  if (std::strcmp(w->name, "_init") == 0) {
    exec_unit(w);
    return;
  }
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) ZelExecInitMethods0(s);
}

int ZelExecInitMethods(unitptr icon) {
  if (!gZelModelHooks.auto_start_enabled()) return 0;
  gZelModelHooks.set_busy_cursor();
  ZelExecInitMethods0(icon);
  gZelModelHooks.set_normal_cursor();
  return 1;
}

void ZelExecInitMethodsForOrig(unitptr u) {
  if (!u || !gZelModelHooks.auto_start_enabled()) return;
  if (!isContainer(u)) {
    ExecInitMethods(u);
    return;
  }
  for (unitptr s = u->first; s; s = s->next)
    if (vok_is_named_unit(s)) ExecInitMethods(s);
}

void ZelReportAnyInitializationErrors(unitptr icon) {
  if (!icon || !vok_errunit()) return;
  gZelModelHooks.report_runtime_exception("\n***** INITIALIZATION RUNTIME ERROR [VOK exception %s]:\n",
                                          gZelModelHooks.circuit_icon());
}

// ---- type tests ----------------------------------------------------------------

int isTypeCompatiblePair(vok_field* a, vok_field* b) {
  if (!a || !b) return 0;
  vok_field* out = a;
  vok_field* other = b;
  if (!is_out_f(a) && is_out_f(b)) {
    out = b;
    other = a;
  }
  for (int i = 0; i < out->npins; ++i)
    for (int k = 0; k < other->npins; ++k)
      if (compatible_pp(out->pins[i], other->pins[k])) return 1;
  return 0;
}

int isFullyTypeCompatiblePair(vok_field* a, vok_field* b) { return a && b && vok_compatible_ff_0(a, b) ? 1 : 0; }

void ZelMemUsage() {}
