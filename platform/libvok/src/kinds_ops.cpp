// Operators of the built-in kinds: for_op, virtual_for_op, for_loop,
// multi_for_op, one_op, if_op, switch_op, ctrl_op and while_idle.
#include "kinds_internal.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

// Frees the kind's private data as a T, then hands the unit to vok_remove0. T has to be the type
// the constructor allocated, since kind_data carries no type of its own. Deleting null is
// harmless, so a unit without data passes through.
template <class T>
int remove_with(def_unittype *u) {
  delete static_cast<T *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// Unchecked cast. The exec methods dereference the result at once, so a constructor has to set
// kind_data before the unit can run.
template <class T>
T *data_of(def_unittype *u) {
  return static_cast<T *>(u->kind_data);
}

// Whole-number limit of a float pin value (NaN and negatives run nothing).
int limit_of(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0. A
  // value of 0.9 gives 0 and 3.7 gives 3.
  if (!(v >= 1.0f)) return 0;
  // INT_MAX rounds up to 2147483648 as a float, so whatever gets past this test fits an int and
  // the cast below is defined.
  if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// --- iterating operators ------------------------------------------------

struct IterData {
  PassMode mode = PASS_EXEC;
  bool once = false;       // for_loop "%o"
  bool count_out = false;  // for_loop "%v"
  // Used by for_loop with "%o" and by one_op: cleared by a run, set again by RESET in rearm_ctrl.
  bool armed = true;
  // multi_for_op
  int rows = 0;
};

// Runs `limit` passes over m units from inner and n units from outer.
int iterate(def_unittype *u, IterData *d, def_unittype *inner, int m, def_unittype *outer, int n) {
  // Read once, so an operand that changes this input during the loop does not change the number of
  // passes.
  int limit = limit_of(X(u, 0, 0));
  float *out = vok_out_cell(u, 0, 0);
  *out = 0;
  int r = 0, done = 0;
  for (int i = 0; i < limit; ++i) {
    *out = static_cast<float>(i);
    // The index goes out before the pass so that the operands see the current one. A limit of 3
    // publishes 0, 1 and 2.
    publish_outputs(u);
    bool brk = false;
    r = run_pass(inner, m, d->mode, &brk);
    // The outer units run only after an inner pass that returned 0 without a break.
    if (r == 0 && !brk && n > 0) r = run_pass(outer, n, d->mode, &brk);
    // A pass that breaks or fails is counted too: a break during index 1 leaves done at 2.
    ++done;
    if (r < 0 || brk || vok_user_break()) break;
  }
  // With "%v" the final output is the number of passes begun, replacing the last index.
  if (d->count_out) {
    *out = static_cast<float>(done);
    publish_outputs(u);
  }
  // Both groups are marked however the loop ended, even when the limit allowed no pass.
  mark_operands(inner, m);
  mark_operands(outer, n);
  return r < 0 ? r : 0;
}

int exec_for_op(def_unittype *u) { return iterate(u, data_of<IterData>(u), u->next, u->nopnd, nullptr, 0); }

// The inner operands follow the unit itself, while the outer ones follow its host. Their number is
// kept in opnd_offset, which here is a count and not a position.
int exec_virtual_for_op(def_unittype *u) {
  def_unittype *outer = u->host ? u->host->next : nullptr;
  return iterate(u, data_of<IterData>(u), u->next, u->nopnd, outer, u->opnd_offset);
}

int exec_for_loop(def_unittype *u) {
  IterData *d = data_of<IterData>(u);
  // An "%o" loop that has already run still marks its operands, but makes no pass until RESET arms
  // it.
  if (d->once && !d->armed) {
    mark_operands(u->next, u->nopnd);
    return 0;
  }
  // Cleared before the passes, so a loop that fails or breaks also counts as having run.
  d->armed = false;
  return iterate(u, d, u->next, u->nopnd, nullptr, 0);
}

// Runs the operands on the first execution and merely marks them on later ones, until RESET. A
// failed pass is not repeated, because armed is cleared before it starts.
int exec_one_op(def_unittype *u) {
  IterData *d = data_of<IterData>(u);
  int r = 0;
  if (d->armed) {
    d->armed = false;
    bool brk;
    r = run_pass(u->next, u->nopnd, PASS_EXEC, &brk);
  }
  mark_operands(u->next, u->nopnd);
  return r;
}

// Sets the run-once state again on RESET, then leaves every code, RESET included, to the default
// handling.
int rearm_ctrl(int code, def_unittype *u) {
  if (code == RESET) data_of<IterData>(u)->armed = true;
  return vok_ctrl0(code, u);
}

// Row d of the grid: index limit from input field 0, range from fields 1, 2.
int exec_multi_for_op(def_unittype *u) {
  IterData *d = data_of<IterData>(u);
  int rows = d->rows;
  std::vector<int> lim(rows), idx(rows, 0);
  for (int k = 0; k < rows; ++k) {
    // The limits are fixed here for the whole run, and the sign of a step count is ignored.
    lim[k] = limit_of(std::fabs(X(u, 0, k)));
    // One empty row makes the whole grid empty, so no pass is made and the outputs keep their
    // values.
    if (lim[k] == 0) {
      mark_operands(u->next, u->nopnd);
      return 0;
    }
  }
  int r = 0;
  // The test for the end comes after the pass. That is sound because each limit is at least 1
  // here, so the all-zero index is a valid first grid point.
  for (;;) {
    for (int k = 0; k < rows; ++k) {
      // Output field 0 gets the index and field 1 the matching value, with both ends of the range
      // included. Five steps from 0 to 1 give 0, 0.25, 0.5, 0.75 and 1. A single step yields the
      // start value and avoids dividing by zero. The range is read again for each pass.
      float from = X(u, 1, k), to = X(u, 2, k);
      *vok_out_cell(u, 0, k) = static_cast<float>(idx[k]);
      *vok_out_cell(u, 1, k) =
          lim[k] > 1 ? from + static_cast<float>(idx[k]) * (to - from) / static_cast<float>(lim[k] - 1) : from;
    }
    publish_outputs(u);
    bool brk = false;
    r = run_pass(u->next, u->nopnd, d->mode, &brk);
    if (r < 0 || brk || vok_user_break()) break;
    // Counts like an odometer with row 0 fastest: a row that reaches its limit returns to 0 and
    // carries into the next. Limits 2 and 3 give (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). The
    // carry then leaves the last row, k equals rows, and the run ends after six passes.
    int k = 0;
    while (k < rows && ++idx[k] >= lim[k]) idx[k++] = 0;
    if (k == rows) break;
  }
  mark_operands(u->next, u->nopnd);
  return r < 0 ? r : 0;
}

// --- if_op ----------------------------------------------------------------

struct IfData {
  std::string expr;
};

// The cast matters because isalnum is undefined for negative char values.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The expression with x0..x9 replaced by the values.
std::string substituted(const std::string &e, const float *x) {
  std::string r;
  for (size_t i = 0; i < e.size(); ++i) {
    // Only a whole token counts: the x1 in "max1" and in "x10" stays as it is, because a letter or
    // digit touches it.
    if (e[i] == 'x' && i + 1 < e.size() && std::isdigit(static_cast<unsigned char>(e[i + 1])) &&
        (i == 0 || !ident_char(e[i - 1])) && (i + 2 >= e.size() || !ident_char(e[i + 2]))) {
      char buf[48];
      // The parentheses keep a negative value intact: "3-x0" with -2 becomes "3-(-2)". Nine
      // significant digits are enough to carry a float without loss.
      std::snprintf(buf, sizeof buf, "(%.9g)", static_cast<double>(x[e[i + 1] - '0']));
      r += buf;
      ++i;
      continue;
    }
    r += e[i];
  }
  return r;
}

int exec_if_op(def_unittype *u) {
  float x[10];
  for (int k = 0; k < 10; ++k) x[k] = X(u, 0, k);
  float v = 0;
  // The text is built and evaluated anew on each run. On failure the outputs keep their earlier
  // values, and the operands are marked before the exception is raised.
  if (!vok_eval_expr(substituted(data_of<IfData>(u)->expr, x).c_str(), &v)) {
    mark_operands(u->next, u->nopnd);
    return vok_throw("badarg", "if_op(%s): %s", u->name, vok_eval_error());
  }
  // Any nonzero value is true, -0.5 included. The outputs are the value, its truth and the
  // negation, published before the operands so that these can read them.
  bool truth = v != 0.0f;
  *vok_out_cell(u, 0, 0) = v;
  *vok_out_cell(u, 1, 0) = truth ? 1.0f : 0.0f;
  *vok_out_cell(u, 2, 0) = truth ? 0.0f : 1.0f;
  publish_outputs(u);
  int r = 0;
  if (truth) {
    bool brk;
    r = run_pass(u->next, u->nopnd, PASS_EXEC, &brk);
  }
  mark_operands(u->next, u->nopnd);
  return r;
}

// --- switch_op --------------------------------------------------------------

struct SwitchData {
  // Label k belongs to operand k + 1 after the unit. If there is a default, its operand comes
  // after those of the labels.
  std::vector<std::string> labels;
  bool has_default = false;
};

// Strips spaces, tabs and newlines at both ends and keeps inner ones. Null and all-blank input
// give an empty string.
std::string trimmed(const char *s) {
  std::string t = s ? s : "";
  size_t a = t.find_first_not_of(" \t\n");
  if (a == std::string::npos) return std::string();
  size_t b = t.find_last_not_of(" \t\n");
  return t.substr(a, b - a + 1);
}

int exec_switch_op(def_unittype *u) {
  SwitchData *d = data_of<SwitchData>(u);
  std::string key;
  vok_field *tf = u->ninp > 0 ? u->inp[0] : nullptr;
  if (tf && tf->npins > 0 && tf->pins[0]->type == 't') key = trimmed(static_cast<const char *>(tf->pins[0]->val));
  // Without a text the number in input field 1 is the key, in %g form: 2.0 becomes "2", so a label
  // "2.0" would not match it. The key is therefore not empty after this, and an empty label cannot
  // be chosen.
  if (key.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(X(u, 1, 0)));
    key = buf;
  }
  int pick = -1;
  // Of equal labels the first wins.
  for (size_t k = 0; k < d->labels.size(); ++k)
    if (d->labels[k] == key) {
      pick = static_cast<int>(k);
      break;
    }
  // The default lies one past the labels: with three labels it is pick 3, the fourth operand.
  // Without a default the pick stays -1, which is published, and nothing runs.
  if (pick < 0 && d->has_default) pick = static_cast<int>(d->labels.size());
  *vok_out_cell(u, 0, 0) = static_cast<float>(pick);
  publish_outputs(u);
  int r = 0;
  if (pick >= 0) {
    def_unittype *op = nth_successor_of(u, pick + 1);
    if (op) {
      bool brk;
      r = run_pass(op, 1, PASS_EXEC, &brk);
    }
  }
  // The operands that were not chosen are marked as well.
  mark_operands(u->next, u->nopnd);
  return r;
}

// --- ctrl_op ------------------------------------------------------------------

struct CtrlData {
  std::vector<int> triggers, responses;
  // Nesting count of sends in progress. It stops at 8, which bounds ctrl_op units that reach each
  // other in a circle.
  int depth = 0;
};

// The first element is the count: {2, 5, 7} gives 5 and 7. Null, or a count outside 1 to 99999,
// gives an empty list.
std::vector<int> code_list(const int *a) {
  std::vector<int> v;
  if (a && a[0] > 0 && a[0] < 100000) v.assign(a + 1, a + 1 + a[0]);
  return v;
}

// Walks the chain from the unit itself, forward for a positive position and backward for a
// negative one. Offset 0 is taken as 1. With offset -1, operands 0, 1 and 2 are the previous unit,
// the unit itself and the next one; the middle one yields null so that the unit does not control
// itself.
def_unittype *ctrl_operand(def_unittype *u, int k) {
  int pos = u->opnd_offset == 0 ? 1 : u->opnd_offset;
  pos += k;
  def_unittype *s = u;
  for (; s && pos > 0; --pos) s = s->next;
  for (; s && pos < 0; ++pos) s = s->prev;
  return s == u ? nullptr : s;
}

// The count is stored negative by ctrl_op, hence the magnitude. Positions outside the chain are
// skipped.
void send_to_operands(def_unittype *u, int code) {
  int n = u->nopnd < 0 ? -u->nopnd : u->nopnd;
  for (int k = 0; k < n; ++k)
    if (def_unittype *s = ctrl_operand(u, k)) ctrl_unit(code, s);
}

int ctrl_ctrl_op(int code, def_unittype *u) {
  CtrlData *d = data_of<CtrlData>(u);
  if (d && d->depth < 8) {
    for (size_t k = 0; k < d->triggers.size(); ++k) {
      if (d->triggers[k] != code) continue;
      // Responses pair with triggers by position, a short list repeats its last entry, and an
      // empty one forwards the code itself. Triggers {1, 2, 3} with responses {7, 8} turn code 3
      // into 8.
      int resp = d->responses.empty() ? code
                 : k < d->responses.size() ? d->responses[k]
                                           : d->responses.back();
      ++d->depth;
      send_to_operands(u, resp);
      --d->depth;
      // Only the first matching trigger answers, so a repeated code is sent once.
      break;
    }
  }
  return vok_ctrl0(code, u);
}

int exec_ctrl_op(def_unittype *u) {
  CtrlData *d = data_of<CtrlData>(u);
  // Execution sends the responses only when there are no triggers; otherwise the unit acts through
  // its ctrl method alone. Every operand gets one code before the next code is sent.
  if (d->triggers.empty() && d->depth < 8) {
    ++d->depth;
    for (int code : d->responses) send_to_operands(u, code);
    --d->depth;
  }
  return 0;
}

// --- while_idle -------------------------------------------------------------------

struct IdleData {
  // The idle callback receives only this structure, so it needs the way back to its unit.
  def_unittype *unit = nullptr;
  // Identifier of the pending idle task; a negative value means none.
  int task = -1;
  bool allow_concurrent = true;
  double interval_ms = 100;
};

// May be called repeatedly, since the identifier is cleared afterwards.
void stop_idle(IdleData *d) {
  if (d->task >= 0) vok_remove_idle_task(d->task);
  d->task = -1;
}

// One idle step: runs the operands once and returns 0 to stay scheduled or 1 to end the task. A
// break or a nonzero result ends it.
int idle_run(void *arg) {
  auto *d = static_cast<IdleData *>(arg);
  def_unittype *u = d->unit;
  if (is_not_unit(u)) return 1;
  if (!d->allow_concurrent) vok_get_graphics();
  bool brk = false;
  int r = run_pass(u->next, u->nopnd, PASS_EXEC, &brk);
  // Released before the result is examined, so neither return below leaves the graphics held.
  if (!d->allow_concurrent) vok_release_graphics();
  mark_operands(u->next, u->nopnd);
  if (r == 0 && !brk) return 0;
  // Reported and cleared here, because a result from an idle task has no executing host to go back
  // to.
  if (r == VOK_EXEC_EXCEPTION) {
    vok_warning("while_idle(%s): %s: %s\n", u->name, vok_errtype(), vok_errtext());
    vok_clear_exception();
  } else if (r < 0) {
    vok_warning("while_idle(%s): operand failed (%d), idle task ended\n", u->name, r);
  }
  // The task ends through the return value, so only the identifier is reset. The next execution
  // can then start a new one.
  d->task = -1;
  return 1;
}

int exec_while_idle(def_unittype *u) {
  IdleData *d = data_of<IdleData>(u);
  // Repeated executions keep the running task instead of adding another with the same data.
  if (d->task < 0) d->task = vok_add_idle_task(idle_run, d, d->interval_ms);
  mark_operands(u->next, u->nopnd);
  return 0;
}

int ctrl_while_idle(int code, def_unittype *u) {
  if (code == RESET || code == I_CLOSE) stop_idle(data_of<IdleData>(u));
  return vok_ctrl0(code, u);
}

int remove_while_idle(def_unittype *u) {
  // The task holds a pointer to the data, so it has to stop before the data is freed.
  stop_idle(data_of<IdleData>(u));
  return remove_with<IdleData>(u);
}

// Initialised when the library is loaded, which makes the kinds known by name. No ctrl method is
// passed here; the constructors set those on the unit.
const bool registered = [] {
  register_kind("for_op", exec_for_op, remove_with<IterData>, VOK_KIND_OPERATOR);
  register_kind("virtual_for_op", exec_virtual_for_op, remove_with<IterData>, VOK_KIND_OPERATOR);
  register_kind("for_loop", exec_for_loop, remove_with<IterData>, VOK_KIND_OPERATOR);
  register_kind("multi_for_op", exec_multi_for_op, remove_with<IterData>, VOK_KIND_OPERATOR);
  register_kind("one_op", exec_one_op, remove_with<IterData>, VOK_KIND_OPERATOR);
  register_kind("if_op", exec_if_op, remove_with<IfData>, VOK_KIND_OPERATOR);
  register_kind("switch_op", exec_switch_op, remove_with<SwitchData>, VOK_KIND_OPERATOR);
  register_kind("ctrl_op", exec_ctrl_op, remove_with<CtrlData>, VOK_KIND_OPERATOR);
  register_kind("while_idle", exec_while_idle, remove_while_idle, VOK_KIND_OPERATOR);
  return true;
}();

// Common constructor of the three loops with a single limit; exec decides which one it becomes.
// The limit is kept in an input pin as a float, so whole numbers above 16777216 may be rounded.
// Limits below 1 are accepted and run nothing.
def_unittype *iter_unit(const char *who, int m, int limit, const char *mode, def_unittype *host,
                        vok_exec_fn exec) {
  if (m < 0) {
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  def_unittype *u = make_unit(who, {"s1"}, {"s1"}, host, exec);
  if (!u) return nullptr;
  auto *d = new IterData;
  d->mode = pass_mode_of(mode);
  u->kind_data = d;
  u->remove = remove_with<IterData>;
  u->nopnd = m;
  X(u, 0, 0) = static_cast<float>(limit);
  return u;
}

}  // namespace

extern "C" {

VOK_API def_unittype *for_op(int m, int n, const char *mode, def_unittype *host) {
  return iter_unit("for_op", m, n, mode, host, exec_for_op);
}

VOK_API def_unittype *virtual_for_op(int m_inner, int n_outer, int iterations, const char *mode,
                                     def_unittype *host) {
  // Checked here because iter_unit sees only the inner count.
  if (n_outer < 0) {
    error_msg(30, "virtual_for_op", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = iter_unit("virtual_for_op", m_inner, iterations, mode, host, exec_virtual_for_op);
  if (u) u->opnd_offset = n_outer;
  return u;
}

VOK_API def_unittype *for_loop(int m, int n, const char *mode, def_unittype *host) {
  def_unittype *u = iter_unit("for_loop", m, n, mode, host, exec_for_loop);
  if (!u) return nullptr;
  IterData *d = data_of<IterData>(u);
  d->once = mode && std::strstr(mode, "%o");
  d->count_out = mode && std::strstr(mode, "%v");
  // Without this method a RESET would not arm an "%o" loop again.
  u->ctrl = rearm_ctrl;
  return u;
}

VOK_API def_unittype *multi_for_op(int m, int rows, int *steps, float *from, float *to,
                                   const char *mode, def_unittype *host) {
  // The step counts are required, whereas a missing from or to array falls back to 0 and 1.
  if (m < 0 || rows <= 0 || rows > 64 || !steps) {
    error_msg(30, "multi_for_op", 1, nullptr);
    return nullptr;
  }
  // With three rows each field is "s3": the inputs are limits, starts and ends, the outputs are
  // indices and values.
  std::string s = "s" + std::to_string(rows);
  def_unittype *u = make_unit("multi_for_op", {s, s, s}, {s, s}, host, exec_multi_for_op);
  if (!u) return nullptr;
  auto *d = new IterData;
  d->mode = pass_mode_of(mode);
  d->rows = rows;
  u->kind_data = d;
  u->remove = remove_with<IterData>;
  u->nopnd = m;
  for (int k = 0; k < rows; ++k) {
    X(u, 0, k) = static_cast<float>(std::abs(steps[k]));
    X(u, 1, k) = from ? from[k] : 0.0f;
    X(u, 2, k) = to ? to[k] : 1.0f;
  }
  return u;
}

VOK_API def_unittype *one_op(int n, void *unused, def_unittype *host) {
  (void)unused;
  if (n < 0) {
    error_msg(30, "one_op", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = make_unit("one_op", {}, {}, host, exec_one_op);
  if (!u) return nullptr;
  // Only the armed flag of this data is used.
  u->kind_data = new IterData;
  u->remove = remove_with<IterData>;
  u->ctrl = rearm_ctrl;
  u->nopnd = n;
  return u;
}

VOK_API def_unittype *if_op(int n, const char *expr, def_unittype *host) {
  std::string e = trimmed(expr);
  float x[10];
  // Trial run with every variable at 1, so that an unreadable text is refused at creation. Errors
  // that mention "finite", "range" or "zero" depend on the values and are let through, as for
  // 1/(x0-1). The test relies on those words in the evaluator's messages.
  for (float &v : x) v = 1.0f;
  float v = 0;
  // A value that is not finite at x = 1 is no fault of the text.
  if (n < 0 || e.empty() ||
      (!vok_eval_expr(substituted(e, x).c_str(), &v) && !std::strstr(vok_eval_error(), "finite") &&
       !std::strstr(vok_eval_error(), "range") && !std::strstr(vok_eval_error(), "zero"))) {
    vok_error("if_op: cannot read the expression \"%s\"%s%s\n", expr ? expr : "", e.empty() ? "" : ": ",
              e.empty() ? "" : vok_eval_error());
    return nullptr;
  }
  def_unittype *u = make_unit("if_op", {"s10"}, {"s1", "s1", "s1"}, host, exec_if_op);
  if (!u) return nullptr;
  u->kind_data = new IfData{e};
  u->remove = remove_with<IfData>;
  u->nopnd = n;
  return u;
}

VOK_API def_unittype *switch_op(int signed_count, char **labels, def_unittype *host) {
  int n = signed_count < 0 ? -signed_count : signed_count;
  if (n == 0 || !labels) {
    error_msg(30, "switch_op", 1, nullptr);
    return nullptr;
  }
  auto *d = new SwitchData;
  // Trimmed like the key at run time, so a plain comparison is enough there.
  for (int k = 0; k < n; ++k) d->labels.push_back(trimmed(labels[k]));
  // A positive count asks for a default operand: 3 means three labels and four operands, -3 three
  // labels and three operands.
  d->has_default = signed_count > 0;
  def_unittype *u = make_unit("switch_op", {"t64", "s1"}, {"s1"}, host, exec_switch_op);
  if (!u) {
    // The data exists before the unit and has no owner yet, so it is freed here.
    delete d;
    return nullptr;
  }
  u->kind_data = d;
  u->remove = remove_with<SwitchData>;
  u->nopnd = n + (d->has_default ? 1 : 0);
  return u;
}

VOK_API def_unittype *ctrl_op(int first_pos, int n_ops, int *triggers, int *responses,
                              def_unittype *host) {
  if (n_ops < 0) {
    error_msg(30, "ctrl_op", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = make_unit("ctrl_op", {}, {}, host, exec_ctrl_op);
  if (!u) return nullptr;
  auto *d = new CtrlData;
  // Both lists are copied, so the caller's arrays are not needed afterwards.
  d->triggers = code_list(triggers);
  d->responses = code_list(responses);
  u->kind_data = d;
  u->remove = remove_with<CtrlData>;
  u->ctrl = ctrl_ctrl_op;
  u->flags |= VOK_F_KEEPS_OFFSET;
  u->nopnd = -n_ops;
  // Relative to this unit; a negative position starts among the units before it.
  u->opnd_offset = first_pos;
  return u;
}

VOK_API def_unittype *while_idle(int n, int allow_concurrent, void *unused, def_unittype *host,
                                 float interval_ms) {
  (void)unused;
  // The negated comparison refuses NaN along with negative intervals.
  if (n < 0 || !(interval_ms >= 0)) {
    error_msg(30, "while_idle", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = make_unit("while_idle", {}, {}, host, exec_while_idle);
  if (!u) return nullptr;
  auto *d = new IdleData;
  d->unit = u;
  d->allow_concurrent = allow_concurrent != 0;
  d->interval_ms = interval_ms;
  u->kind_data = d;
  // The plain remove_with would free the data while an idle task could still refer to it.
  u->remove = remove_while_idle;
  u->ctrl = ctrl_while_idle;
  u->nopnd = n;
  return u;
}

// The kind is recognised by its exec function, not by its name.
VOK_API int vok_is_switch_op_unit(const def_unittype *u) {
  return u && u->exec == exec_switch_op && !is_not_unit(u) ? 1 : 0;
}

VOK_API int vok_is_virtual_for_op(const def_unittype *u) {
  return u && u->exec == exec_virtual_for_op && !is_not_unit(u) ? 1 : 0;
}

}  // extern "C"
