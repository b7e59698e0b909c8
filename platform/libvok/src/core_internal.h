// Internal interface between the source files of the libvok core.
#pragma once

#include "vok.h"

#include <atomic>
#include <string>
#include <vector>

namespace vok {

// Live-unit registry (is_not_unit never dereferences the pointer it tests).
void registry_add(def_unittype *u);
void registry_remove(def_unittype *u);
bool registry_has(const void *p);
// The live units now (a copy).
std::vector<def_unittype *> registry_units();

// Allocation that reports and aborts on exhaustion (records must exist).
void *xcalloc(size_t n, size_t size);
void *xmalloc(size_t size);
void *xrealloc(void *p, size_t size);
char *xstrdup(const char *s);

// Unit construction helpers.
def_unittype *new_unit(def_unittype *host, const char *type_label);
void append_field(def_unittype *u, vok_field *f);
void link_to_host(def_unittype *u, def_unittype *host);
bool parse_field_desc(vok_field *f, const char *desc, bool keep_star);
void free_field_pins(vok_field *f);
void free_pin_value(vok_pin *p);
void unjoin_all_of_unit(def_unittype *u);
void unjoin_pin(vok_pin *p);
void refresh_readers(vok_pin *p);
// Called when an input pin lost its writer (a cast unit then shows nothing).
void cast_input_unjoined(vok_pin *r);
void pull_input(vok_pin *p);
// Converts n elements between 'f' (float), 'i' (int32) and 'c' (byte).
void convert_values(void *dst, char dt, const void *src, char st, int n);

// Registered types.
const char *intern_type_name(const char *name);
struct TypeHooks {
  vok_compatible_fn compatible;
  vok_copy_fn copy;
  vok_free_fn free_fn;
  vok_describe_fn describe;
};
bool type_hooks(const char *name, TypeHooks *out);
bool is_dyn_type(const char *tname);
char dyn_elem_of(const char *tname);

// Kinds of the core, registered on first use.
void register_core_kinds();
bool exec_is_registered(vok_exec_fn fn);

// Names.
void assign_default_name(def_unittype *u);
// Parameters bound by name: every binding brought up to date after a name or
// host changed; the bindings to u and to its subunits ended before u goes; a
// parameter that goes leaves the registry.
void virtual_rebind_all();
void virtual_unbind_targets_in(def_unittype *u);
void virtual_forget(def_unittype *u);

bool name_taken_among(const def_unittype *host, const char *name, const def_unittype *except);

// Execution state.
struct ExceptionState {
  bool pending = false;
  std::string type;
  std::string text;
  def_unittype *unit = nullptr;
};
ExceptionState &exception_state();
void forget_unit_in_exceptions(def_unittype *u);

extern std::atomic<bool> g_server_mode;
// Number of joins in copy mode; while it is 0 the executor reads no
// conversion marks.
extern std::atomic<int> g_copy_joins;
extern __attribute__((tls_model("initial-exec"))) thread_local def_unittype *t_current_unit;
extern __attribute__((tls_model("initial-exec"))) thread_local const std::atomic<bool> *t_stop_request;

// The last resort at the plug-in boundary, called inside a catch block for
// an exception that left a unit's method (plug-ins guard their own methods).
// The exception's text, "unknown C++ exception" for one of no std type:
std::string caught_exception_text();
// An exec method: the runtime exception "C++" with the text "<unit>: <what>";
// returns VOK_EXEC_EXCEPTION.
int exec_method_threw(def_unittype *u) noexcept;
// Another method ("ctrl", "adapt", "load", "save", "remove"): the warning
// "<method> method of unit <unit>: <what>"; returns -1.
int method_threw(const char *method, const char *unit) noexcept;

// Thread boxes.
void thread_box_stop_and_join(def_unittype *u);
void thread_box_free(def_unittype *u);
int thread_box_ctrl(int code, def_unittype *u);

// Messages.
enum class MsgKind { info = 0, warning = 1, error = 2, alert = 3 };
void deliver_message(MsgKind kind, const std::string &text);
std::string vformat_str(const char *fmt, va_list ap, bool trace_codes);

// Back end.
const vok_backend &backend();

// Lock held for the duration of a scope when server mode is on.
class AccessGuard {
 public:
  AccessGuard() : held_(g_server_mode.load(std::memory_order_relaxed)) {
    if (held_) vok_reserve_access();
  }
  ~AccessGuard() {
    if (held_) vok_release_access();
  }
  AccessGuard(const AccessGuard &) = delete;
  AccessGuard &operator=(const AccessGuard &) = delete;

 private:
  bool held_;
};

}  // namespace vok
