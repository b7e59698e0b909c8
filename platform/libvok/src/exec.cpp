// Execution, adaptation and control of units; exceptions; trace levels.
#include "core_internal.h"
#include "kinds_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vok {

// Read on every execution: initial-exec TLS avoids a lookup call per access.
__attribute__((tls_model("initial-exec"))) thread_local def_unittype *t_current_unit = nullptr;
// Points to a flag that another thread may set to end this thread's work; null means that there is
// no such flag to watch.
__attribute__((tls_model("initial-exec"))) thread_local const std::atomic<bool> *t_stop_request = nullptr;

// Each thread has its own state, so an exception raised in one thread is not seen or cleared by
// another.
ExceptionState &exception_state() {
  thread_local ExceptionState s;
  return s;
}

// The host takes the place of the unit, so vok_errunit does not hand out a pointer to a unit that
// is gone. Without a host it becomes null.
void forget_unit_in_exceptions(def_unittype *u) {
  ExceptionState &s = exception_state();
  if (s.unit == u) s.unit = u->host;
}

// Has to be called from within a catch block: the bare throw raises the current exception again to
// find its type, and without one the program would be terminated.
std::string caught_exception_text() {
  try {
    throw;
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "unknown C++ exception";
  }
}

// Turns a C++ exception from an exec method into a pending exception of this thread and returns
// VOK_EXEC_EXCEPTION. Building the text may itself throw, for instance for lack of memory; the
// second attempt then gives just the unit's name.
__attribute__((cold, noinline)) int exec_method_threw(def_unittype *u) noexcept {
  try {
    return vok_throw("C++", "%s: %s", u->name, caught_exception_text().c_str());
  } catch (...) {
    return vok_throw("C++", "%s", u->name);
  }
}

// Serves the save, load, adapt and ctrl methods. Unlike exec_method_threw it leaves the exception
// state alone, gives a warning and answers -1 like a failed method. It too must run inside a catch
// block.
__attribute__((cold, noinline)) int method_threw(const char *method, const char *unit) noexcept {
  try {
    vok_warning("%s method of unit %s: %s\n", method, unit, caught_exception_text().c_str());
  } catch (...) {
  }
  return -1;
}

}  // namespace vok

using namespace vok;

namespace {

int (*g_exit_routine)(void) = nullptr;
void (*g_help_cmd)(const char *) = nullptr;

// Negative levels are stored with 16 added, so 14 reads as -2 and 15 as -1. vok_trace does the
// reverse.
inline int trace_of(uint64_t f) {
  int t = static_cast<int>(f & VOK_F_TRACE_MASK);
  return t >= 14 ? t - 16 : t;
}

// The destructor puts the previous unit back on each way out, also when an exception passes
// through.
struct CurrentUnit {
  def_unittype *prev;
  explicit CurrentUnit(def_unittype *u) : prev(t_current_unit) { t_current_unit = u; }
  ~CurrentUnit() { t_current_unit = prev; }
};

inline bool stop_requested() {
  // Relaxed order suffices for polling, since no other data is read on the strength of this flag.
  return t_stop_request && t_stop_request->load(std::memory_order_relaxed);
}

// Tells whether the unit's exec runs the subunits itself. exec_queue_of must not walk such a queue
// a second time.
bool walks_own_queue(const def_unittype *u) {
  if (u->exec == vok_exec_thread_box) return true;
  const vok_unit_kind *k = vok_kind_of_exec(u->exec);
  return k && (k->kflags & VOK_KIND_OWN_QUEUE);
}

// The operands are not subunits: they are the nopnd units that follow u in the same queue.
void mark_operands(def_unittype *u) { kinds::mark_operands(u->next, u->nopnd); }

// An operator of the iterator form: called with null, then again after each
// pass over its operands while it answers its own unit.
int run_iterator(def_unittype *u) {
  // The pointer is stored with the one-argument type of exec and has to be called with its real
  // type of two arguments, hence the cast back.
  auto it = reinterpret_cast<vok_iterator_fn>(reinterpret_cast<void (*)(void)>(u->exec));
  def_unittype *r = it(nullptr, u);
  // An operator that answers something other than u to the first call runs its operands zero
  // times.
  while (r == u) {
    bool stop = false;
    int sr = kinds::run_pass(u->next, u->nopnd, kinds::PASS_EXEC, &stop);
    if (sr < 0) {
      // The operands are marked on the error path as well as after the loop, and exec_body does it
      // when the operator throws.
      mark_operands(u);
      return sr;
    }
    // A stop reported by the pass or a user break ends the iteration normally, with result 0.
    if (stop || vok_user_break()) break;
    r = it(u, u);
  }
  mark_operands(u);
  return 0;
}

// Declared ahead because execution is recursive: walk calls exec_one, which comes back to walk
// through exec_body for a unit with subunits.
int exec_one(def_unittype *u);

int finish(def_unittype *u, int r) {
  // The global counter or flag is looked at first, so rtflags matters only while g_copy_joins is
  // set.
  if ((u->flags & VOK_F_CONVERT) ||
      (g_copy_joins.load(std::memory_order_relaxed) && (u->rtflags & VOK_RT_COPY_OUTPUTS)))
    vok_do_all_output_type_conversions(u);
  VOK_TRACE = 0;
  return r;
}

// Walks u's queue starting with result r. `abort` tells that r is an error
// code to return at once.
int walk(def_unittype *u, int r, bool &abort) {
  // Callers must look at abort as well as the result, since a negative result may also be an
  // exception that still goes through finish.
  abort = false;
  for (def_unittype *s = u->first; s; s = s->next) {
    // A stop request is no error: the result reached so far is returned and the remaining units
    // are not run.
    if (stop_requested()) return r;
    // The next unit's record is read right after this one runs.
    if (def_unittype *n = s->next) {
      // The three addresses may lie on different cache lines, so each is fetched by itself.
      __builtin_prefetch(&n->flags);
      __builtin_prefetch(&n->nopnd);
      __builtin_prefetch(n);
    }
    int sr = exec_one(s);
    if (sr >= 0) {
      // The last unit decides the result of the queue. Results 1, 3 and 0 in a row give 0.
      r = sr;
      continue;
    }
    if (sr == VOK_EXEC_CONTINUE) {
      r = 0;
      continue;
    }
    // A break ends this queue and counts as 0 for the host, so queues further out go on.
    if (sr == VOK_EXEC_BREAK) return 0;
    if (sr != VOK_EXEC_EXCEPTION) {
      vok_warning(" exec_unit(%s): return value (%d)\n indicates error condition!\n", s->name, sr);
      abort = true;
      return sr;
    }
    // Exception: the next exception handlers after the failing unit may
    // catch it; other units are passed over.
    vok_set_errunit(u);
    def_unittype *h = s->next;
    while (h && !vok_is_exception_handler(h)) h = h->next;
    // Without a handler here the exception becomes the result of the host, and the walk over the
    // host's own queue searches in turn.
    if (!h) return VOK_EXEC_EXCEPTION;
    for (;;) {
      // The handler runs with its flag off and gets it back whatever it answers, so that the next
      // exception still finds it.
      h->flags &= ~VOK_F_EXCEPTION_HANDLER;
      int hr = exec_one(h);
      h->flags |= VOK_F_EXCEPTION_HANDLER;
      if (hr != VOK_EXEC_EXCEPTION) {
        vok_clear_exception();
        r = hr == VOK_EXEC_CONTINUE ? 0 : hr;
        // The loop goes on behind the handler. If A fails in the queue A, B, handler, C, then B is
        // not run and C comes next.
        s = h;
        break;
      }
      // A handler that raises an exception itself passes it to a handler directly behind it. With
      // another kind of unit in between, the exception leaves this queue.
      if (!h->next || !vok_is_exception_handler(h->next)) return VOK_EXEC_EXCEPTION;
      h = h->next;
    }
  }
  return r;
}

// The rare cases of exec_body, kept out of its way.
__attribute__((noinline, cold)) int exec_negative(def_unittype *u, int r) {
  if (r == VOK_EXEC_EXCEPTION) {
    // Called on the way out of the failing unit, before its hosts get their turn, so the innermost
    // unit is the one recorded.
    vok_set_errunit(u);
    return finish(u, r);
  }
  if (r == VOK_EXEC_BREAK) return finish(u, r);
  vok_warning("exec_unit(%s): return value (%d)\n indicates error condition!\n", u->name, r);
  return r;
}

// The unit's own result r is the start value for the walk and stays the result when no subunit
// runs. After an abort the code is returned without the output conversions in finish.
__attribute__((noinline)) int exec_queue_of(def_unittype *u, int r) {
  if (walks_own_queue(u)) return finish(u, r);
  bool abort;
  r = walk(u, r, abort);
  return abort ? r : finish(u, r);
}

inline bool converts(const def_unittype *u, uint32_t mark) {
  return (u->flags & VOK_F_CONVERT) ||
         (g_copy_joins.load(std::memory_order_relaxed) && (u->rtflags & mark));
}

// Order matters here: inputs are converted before the method reads them, then come the method and
// its subunits, and outputs are converted last, when the values are final. Exceptions from the
// method end here as VOK_EXEC_EXCEPTION.
int exec_body(def_unittype *u) {
  if (__builtin_expect(converts(u, VOK_RT_COPY_INPUTS), 0)) vok_do_all_input_type_conversions(u);
  int r;
  try {
    // A unit with operands whose exec function is not registered is taken for the iterator form
    // and called with two arguments.
    if (__builtin_expect(u->nopnd > 0, 0) && u->exec && !exec_is_registered(u->exec))
      r = run_iterator(u);
    else
      r = u->exec ? u->exec(u) : 0;
  } catch (...) {
    // The circuit goes on: the exception is the failing unit's.
    if (u->nopnd > 0) mark_operands(u);
    r = exec_method_threw(u);
  }
  if (__builtin_expect(r < 0, 0)) {
    // VOK_EXEC_CONTINUE from the unit's own method counts as 0, and its subunits still run.
    if (r != VOK_EXEC_CONTINUE) return exec_negative(u, r);
    r = 0;
  }
  if (u->first) return exec_queue_of(u, r);
  if (__builtin_expect(converts(u, VOK_RT_COPY_OUTPUTS), 0)) vok_do_all_output_type_conversions(u);
  VOK_TRACE = 0;
  return r;
}

// Used in server mode. Subunits come through here again while the guard of their host is held, so
// AccessGuard has to allow nesting within a thread.
__attribute__((noinline)) int exec_locked(def_unittype *u) {
  AccessGuard access;
  CurrentUnit current(u);
  return exec_body(u);
}

inline int exec_one(def_unittype *u) {
  // A unit that is passed over answers 0, and walk takes that as the latest result of the queue.
  if (vok_exec_passes_over(u)) return 0;
  if (__builtin_expect(g_server_mode.load(std::memory_order_relaxed), 0)) return exec_locked(u);
  // exec_body does not throw: it catches what a method lets out.
  def_unittype *prev = t_current_unit;
  // Set and restored by hand instead of through CurrentUnit, which works because exec_body lets no
  // exception out.
  t_current_unit = u;
  int r = exec_body(u);
  t_current_unit = prev;
  return r;
}

struct CtrlName {
  const char *name;
  int code;
};
// The table is searched from the top by exact, case-sensitive comparison.
const CtrlName kCtrlNames[] = {
    {"I_RND", I_RND},           {"I_NOR", I_NOR},
    {"I_ZERO", I_ZERO},         {"I_USER", I_USER},
    {"I_OPEN", I_OPEN},         {"I_CLOSE", I_CLOSE},
    {"INIT", -7},               {"W_REDRAW", W_REDRAW},
    {"W_CLEAR", W_CLEAR},       {"W_RESCL", W_RESCL},
    {"W_XRESCL", W_XRESCL},     {"W_YRESCL", W_YRESCL},
    {"W_RESTORE", W_RESTORE},   {"W_CLOSE", W_CLOSE},
    {"W_OPEN", W_OPEN},         {"W_PENUP", W_PENUP},
    {"W_PENDOWN", W_PENDOWN},   {"VOK_PLOT_NOBOX", VOK_PLOT_NOBOX},
    {"VOK_PLOT_BOX", VOK_PLOT_BOX}, {"RESET", -21},
    {"VOK_PLOT_XLIN", VOK_PLOT_XLIN}, {"VOK_PLOT_XLOG", VOK_PLOT_XLOG},
    {"VOK_PLOT_YLIN", VOK_PLOT_YLIN}, {"VOK_PLOT_YLOG", VOK_PLOT_YLOG},
    {"W_FINDHOST", W_FINDHOST}, {"C_END_RUN", C_END_RUN},
    {"W_MODIFIED", W_MODIFIED}, {"W_GETWID", W_GETWID},
    {"C_BEGIN_RUN", C_BEGIN_RUN}, {"W_SAVEPOS", W_SAVEPOS},
    {"W_LOADPOS", W_LOADPOS},   {"W_RESIZED", W_RESIZED},
    {"W_DEFAULTSIZE", W_DEFAULTSIZE}, {"T_STOPTHREADS", T_STOPTHREADS},
    {"T_GETPINS", T_GETPINS},   {"T_SETPINS", T_SETPINS},
    {"W_NOEDIT", W_NOEDIT},     {"W_EDIT", W_EDIT},
    {"W_MAPALL", W_MAPALL},     {"W_UNMAPALL", W_UNMAPALL},
    {"VOK_ARRAY_UPDATE", VOK_ARRAY_UPDATE},
};

// Tells whether a code also goes to the subunits. Codes left out concern one unit alone, and 0 is
// what VokCtrlModeStrToNum gives for an unknown name.
bool forwarded(int code) {
  return code != W_GETWID && code != VOK_CTRL_ANNOTATE && code != VOK_ARRAY_UPDATE && code != 0;
}

// Controls the unit before its subunits and returns the unit's own result; what the subunits
// answer is dropped.
int ctrl_tree(int code, def_unittype *u) {
  // A thread box stops whatever ctrl method it was given.
  if (code == T_STOPTHREADS && u->exec == vok_exec_thread_box && u->ctrl != thread_box_ctrl)
    thread_box_ctrl(code, u);
  int r;
  try {
    r = u->ctrl ? u->ctrl(code, u) : vok_ctrl0(code, u);
  } catch (...) {
    r = method_threw("ctrl", u->name);
  }
  if (!forwarded(code)) return r;
  for (def_unittype *s = u->first; s;) {
    // The successor is fetched first because the control method may remove s, after which s->next
    // could not be read.
    def_unittype *next = s->next;
    ctrl_tree(code, s);
    // A control method may remove units; stop at one that is gone.
    if (next && is_not_unit(next)) break;
    s = next;
  }
  return r;
}

int adapt_tree(def_unittype *u) {
  // A disabled unit keeps its entire subtree from being adapted, not just itself.
  if (u->flags & VOK_F_DISABLED) return 0;
  int r;
  try {
    r = u->adapt ? u->adapt(u) : 0;
  } catch (...) {
    r = method_threw("adapt", u->name);
  }
  for (def_unittype *s = u->first; s; s = s->next) adapt_tree(s);
  return r;
}

}  // namespace

extern "C" {

// Optional hook that vok_user_break calls; a nonzero answer means a break.
VOK_API int (*vok_usrbreak)(void) = nullptr;

VOK_API int exec_unit(def_unittype *u) {
  // Just null is caught here, so the caller has to pass a real unit. The other entry points below
  // also ask is_not_unit.
  if (!u) {
    error_msg(2, "exec_unit", 1, nullptr);
    return -1;
  }
  return exec_one(u);
}

// Runs the queue of u without its own exec method. The abort flag is not needed, since walk has
// already put the error code into its result.
VOK_API int vok_exec_subunits(def_unittype *u) {
  if (!u || is_not_unit(u)) return -1;
  AccessGuard access;
  bool abort;
  int r = walk(u, 0, abort);
  return r;
}

VOK_API int adapt_unit(def_unittype *u) {
  if (!u || is_not_unit(u)) {
    error_msg(2, "adapt_unit", 1, nullptr);
    return -1;
  }
  AccessGuard access;
  CurrentUnit current(u);
  return adapt_tree(u);
}

VOK_API int ctrl_unit(int code, def_unittype *u) {
  if (!u || is_not_unit(u)) {
    error_msg(2, "ctrl_unit", 1, nullptr);
    return -1;
  }
  AccessGuard access;
  return ctrl_tree(code, u);
}

// Default control for units without a ctrl method. The window id is -1 when the backend cannot
// tell it, and other codes answer 0 unless the unit has a window and the backend can control it.
VOK_API int vok_ctrl0(int code, def_unittype *u) {
  const vok_backend &b = backend();
  if (code == W_GETWID) return b.window_id ? b.window_id(u) : -1;
  if (u && u->win && b.window_ctrl) return b.window_ctrl(code, u);
  return 0;
}

VOK_API void error_checking(def_unittype *u, int flags) {
  // VOK_CHECK_QUEUED leaves out the is_not_unit test, so the caller then vouches for the pointer;
  // null is still refused.
  if (!u || (!(flags & VOK_CHECK_QUEUED) && is_not_unit(u))) {
    vok_warning("error_checking: %p is no unit!\n", static_cast<void *>(u));
    return;
  }
  // Neighbours must point back at the unit, and a unit without a predecessor or successor must be
  // the first or last of its host.
  if ((u->prev && u->prev->next != u) || (u->next && u->next->prev != u) ||
      (u->host && !u->prev && u->host->first != u) || (u->host && !u->next && u->host->last != u))
    vok_warning("error_checking(%s): broken queue links!\n", u->name);
  if ((u->ninp && !u->inp) || (u->nout && !u->out) || u->ninp < 0 || u->nout < 0)
    vok_warning("error_checking(%s): broken field arrays!\n", u->name);
}

VOK_API void vok_trace(int level, def_unittype *u, int value) {
  if (is_not_unit(u)) return;
  if (level < -2) level = -2;
  if (level > 7) level = 7;
  // Levels are limited to -2 to 7 above, so -2 is stored as 14 and -1 as 15 and neither can be
  // mistaken for a positive level.
  uint64_t bits = static_cast<uint64_t>(level < 0 ? level + 16 : level);
  u->flags = (u->flags & ~VOK_F_TRACE_MASK) | bits;
  // A nonzero value passes the level on to the complete subtree, as each call hands value down
  // again.
  if (value)
    for (def_unittype *s = u->first; s; s = s->next) vok_trace(level, s, value);
}

VOK_API int vok_trace_level_of(const def_unittype *u) { return u ? trace_of(u->flags) : 0; }

VOK_API int VokCtrlModeStrToNum(const char *name) {
  if (!name) return 0;
  for (const CtrlName &c : kCtrlNames)
    if (std::strcmp(c.name, name) == 0) return c.code;
  return 0;
}

// Splits the text into words of letters, digits, '_' and '-', with anything else as a separator.
// The new array begins with the number of codes: "5, -7" gives 2, 5, -7. Unknown words cause a
// warning and are left out.
VOK_API int *piMakeModeArray(const char *txt) {
  std::vector<int> codes;
  const char *s = txt ? txt : "";
  while (*s) {
    while (*s && !(std::isalnum(static_cast<unsigned char>(*s)) || *s == '_' || *s == '-')) ++s;
    const char *b = s;
    while (*s && (std::isalnum(static_cast<unsigned char>(*s)) || *s == '_' || *s == '-')) ++s;
    if (s == b) continue;
    std::string w(b, s - b);
    char *end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    // Only a word that is a number to its very end is taken as a code; others are looked up by
    // name.
    if (end && *end == 0)
      codes.push_back(static_cast<int>(v));
    else if (int c = VokCtrlModeStrToNum(w.c_str()))
      codes.push_back(c);
    else
      vok_warning("piMakeModeArray: unknown control mode \"%s\"\n", w.c_str());
  }
  // The extra element holds the count, so even an empty text gives a valid array with a leading 0.
  int *a = static_cast<int *>(xcalloc(codes.size() + 1, sizeof(int)));
  a[0] = static_cast<int>(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) a[i + 1] = codes[i];
  return a;
}

// --- exceptions -------------------------------------------------------

VOK_API const char *vok_errtype(void) {
  ExceptionState &s = exception_state();
  // The text belongs to this thread's state and holds until the next throw or clear.
  return s.pending ? s.type.c_str() : "";
}

VOK_API const char *vok_errtext(void) {
  ExceptionState &s = exception_state();
  return s.pending ? s.text.c_str() : "";
}

VOK_API def_unittype *vok_errunit(void) {
  ExceptionState &s = exception_state();
  return s.pending ? s.unit : nullptr;
}

VOK_API void vok_set_errunit(def_unittype *u) {
  ExceptionState &s = exception_state();
  // A method may return VOK_EXEC_EXCEPTION without having called vok_throw; the state is then made
  // pending here under a general type.
  if (!s.pending) {
    s.pending = true;
    if (s.type.empty()) s.type = "exception";
  }
  // The first unit recorded stays, so calls by hosts further out do not hide where the exception
  // began.
  if (!s.unit) s.unit = u;
}

VOK_API void vok_clear_exception(void) {
  ExceptionState &s = exception_state();
  s.pending = false;
  s.type.clear();
  s.text.clear();
  s.unit = nullptr;
}

VOK_API int vok_throw(const char *kind, const char *fmt, ...) {
  ExceptionState &s = exception_state();
  va_list ap;
  va_start(ap, fmt);
  // The text is complete before the state changes, so the arguments may include vok_errtext() of
  // the previous exception.
  std::string text = fmt ? vformat_str(fmt, ap, false) : std::string();
  va_end(ap);
  s.pending = true;
  s.type = kind && *kind ? kind : "exception";
  s.text = text;
  // Left open for vok_set_errunit, which exec_negative calls for the failing unit.
  s.unit = nullptr;
  return VOK_EXEC_EXCEPTION;
}

// --- current unit, breaks, help ---------------------------------------

VOK_API def_unittype *vok_current_unit(void) { return t_current_unit; }
VOK_API void vok_no_current_unit(void) { t_current_unit = nullptr; }

// The previous unit is returned so that the caller can put it back afterwards.
VOK_API def_unittype *vok_set_current_unit(def_unittype *u) {
  def_unittype *prev = t_current_unit;
  t_current_unit = u;
  return prev;
}

VOK_API void set_vok_exit_routine(int (*fn)(void)) { g_exit_routine = fn; }

// The exit routine asks the user and must not be polled: the user-break
// hook calls it once it has seen the break key.
VOK_API int vok_user_break(void) {
  // A pending stop request answers at once, without calling the hook.
  if (stop_requested()) return 1;
  if (vok_usrbreak && vok_usrbreak()) return 1;
  return 0;
}

VOK_API int (*vok_exit_routine(void))(void) { return g_exit_routine; }

VOK_API void vok_register_help_cmd(int flags, void (*fn)(const char *name)) {
  (void)flags;
  g_help_cmd = fn;
}

VOK_API void vok_help(const char *name) {
  if (g_help_cmd) g_help_cmd(name ? name : "");
}

}  // extern "C"
