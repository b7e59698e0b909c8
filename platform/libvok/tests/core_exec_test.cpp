// Execution: exec results in queues, skip flags and trace levels, exceptions
// with handlers, operators and their operands, control codes reaching
// subunits, adaptation and the back-end seam.
#include "core_test_util.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using vt::CoreTest;

namespace {

// Units that log their runs and answer a preset result. The result is kept
// in the unit's object slot.
std::vector<std::string> g_log;
int g_seen_trace = 0;

int logged_exec(def_unittype *u) {
  g_log.emplace_back(u->name);
  g_seen_trace = VOK_TRACE;
  return static_cast<int>(reinterpret_cast<intptr_t>(u->object));
}

int throwing_exec(def_unittype *u) {
  g_log.emplace_back(u->name);
  return vok_throw("badarg", "unit %s failed", u->name);
}

int rethrowing_exec(def_unittype *u) {
  g_log.emplace_back(u->name);
  return VOK_EXEC_EXCEPTION;
}

def_unittype *logged(def_unittype *host, const char *name, int result = 0) {
  def_unittype *u = primitive_unit(VOK_HOST, host);
  vok_name_unit(name, u);
  u->exec = logged_exec;
  u->object = reinterpret_cast<void *>(static_cast<intptr_t>(result));
  return u;
}

std::map<std::string, std::vector<int>> g_codes;
int logging_ctrl(int code, def_unittype *u) {
  g_codes[u->name].push_back(code);
  return vok_ctrl0(code, u);
}

int g_adapts = 0;
int counting_adapt(def_unittype *) { return ++g_adapts; }

// Folder-style operator in the iterator form: runs its operands three times.
int g_iterations = 0;
def_unittype *three_times(void *value, def_unittype *u) {
  if (!value) g_iterations = 0;
  return ++g_iterations <= 3 ? u : nullptr;
}

// A second one, running its operands twice.
int g_inner = 0;
def_unittype *twice(void *value, def_unittype *u) {
  if (!value) g_inner = 0;
  return ++g_inner <= 2 ? u : nullptr;
}

int g_breaks_after = -1, g_break_polls = 0;
int break_after(void) { return ++g_break_polls > g_breaks_after ? 1 : 0; }

}  // namespace

class Exec : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    g_log.clear();
    g_codes.clear();
  }
};

TEST_F(Exec, QueueResultsFollowTheExecCodes) {
  struct Case {
    std::vector<int> results;
    int expect;
    std::vector<std::string> ran;
  } cases[] = {
      {{0, 5}, 5, {"u0", "u1"}},
      {{3, VOK_EXEC_CONTINUE}, 0, {"u0", "u1"}},
      {{VOK_EXEC_CONTINUE, 4}, 4, {"u0", "u1"}},
      {{1, VOK_EXEC_BREAK, 2}, 0, {"u0", "u1"}},
      {{1, -7, 2}, -7, {"u0", "u1"}},
      {{}, 0, {}},
  };
  for (auto &c : cases) {
    def_unittype *box = void_unit(0, 0, top);
    for (size_t i = 0; i < c.results.size(); ++i) logged(box, ("u" + std::to_string(i)).c_str(), c.results[i]);
    g_log.clear();
    msgs().clear();
    EXPECT_EQ(exec_unit(box), c.expect);
    EXPECT_EQ(g_log, c.ran);
    if (c.expect == -7) EXPECT_NE(msgs().all().find("exec_unit(u1): return value (-7)\n indicates error condition!"), std::string::npos);
    remove_unit(box);
  }
  // A unit's own break ends its run before its subunits.
  def_unittype *b = logged(top, "breaker", VOK_EXEC_BREAK);
  logged(b, "never");
  g_log.clear();
  EXPECT_EQ(exec_unit(b), VOK_EXEC_BREAK);
  EXPECT_EQ(g_log, (std::vector<std::string>{"breaker"}));
  // A return unit ends the queue of its host.
  def_unittype *m = void_unit(0, 0, top);
  logged(m, "first");
  return_unit(m);
  logged(m, "method");
  g_log.clear();
  EXPECT_EQ(exec_unit(m), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"first"}));
}

TEST_F(Exec, FlagsSkipDisableAndSetTheTraceLevel) {
  def_unittype *box = void_unit(0, 0, top);
  def_unittype *a = logged(box, "a"), *b = logged(box, "b"), *c = logged(box, "c");
  logged(a, "a_sub");
  a->flags |= VOK_F_SKIP_ONCE;
  b->flags |= VOK_F_DISABLED;
  c->flags |= 15;  // trace level -1
  g_log.clear();
  exec_unit(box);
  EXPECT_EQ(g_log, (std::vector<std::string>{"c"}));
  EXPECT_EQ(g_seen_trace, -1);
  EXPECT_FALSE(a->flags & VOK_F_SKIP_ONCE);
  g_log.clear();
  exec_unit(box);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a", "a_sub", "c"}));
  // Without a bit of the mask the trace level is what the enclosing unit left.
  c->flags &= ~VOK_F_TRACE_MASK;
  VOK_TRACE = 5;
  exec_unit(c);
  EXPECT_EQ(g_seen_trace, 5);
  // A container's exec method does its own work only; the executor walks.
  g_log.clear();
  EXPECT_EQ(vok_exec_void_unit(box), 0);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Exec, AKindsMethodRecordSetsOnlyItsOwnSlots) {
  def_unittype *u = logged(top, "kind");
  vok_ctrl_fn ctrl = u->ctrl;
  vok_load_fn load = u->load;
  vok_remove_fn remove = u->remove;
  const vok_unit_methods methods = {logged_exec, counting_adapt, nullptr, nullptr, nullptr, nullptr};
  vok_apply_methods(u, &methods);
  EXPECT_EQ(u->exec, logged_exec);
  EXPECT_EQ(u->adapt, counting_adapt);
  EXPECT_EQ(u->ctrl, ctrl);
  EXPECT_EQ(u->load, load);
  EXPECT_EQ(u->remove, remove);
  const vok_unit_methods control = {nullptr, nullptr, logging_ctrl, nullptr, nullptr, nullptr};
  vok_apply_methods(u, &control);
  EXPECT_EQ(u->ctrl, logging_ctrl);
  EXPECT_EQ(u->exec, logged_exec);
  vok_apply_methods(u, nullptr);  // no record: nothing changes
  vok_apply_methods(nullptr, &control);
  EXPECT_EQ(u->adapt, counting_adapt);
}

TEST_F(Exec, ExceptionsAreCaughtByALaterHandler) {
  // u1 ok, u2 throws, u3 ok, handler returns 0 -> u3 skipped, handler once.
  def_unittype *box = void_unit(0, 0, top);
  logged(box, "u1");
  def_unittype *bad = logged(box, "u2");
  bad->exec = throwing_exec;
  logged(box, "u3");
  def_unittype *h = vok_exception_handler(box);
  vok_name_unit("handler", h);
  logged(h, "in_handler");
  g_log.clear();
  EXPECT_EQ(exec_unit(box), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"u1", "u2", "in_handler"}));
  EXPECT_EQ(vok_errunit(), nullptr);
  EXPECT_TRUE(h->flags & VOK_F_EXCEPTION_HANDLER);
  // Without an exception the handler is passed over.
  bad->exec = logged_exec;
  g_log.clear();
  EXPECT_EQ(exec_unit(box), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"u1", "u2", "u3"}));
}

TEST_F(Exec, UncaughtExceptionNamesTheFailingUnit) {
  def_unittype *outer = void_unit(0, 0, top);
  def_unittype *inner = void_unit(0, 0, outer);
  logged(inner, "before");
  def_unittype *bad = logged(inner, "bad");
  bad->exec = throwing_exec;
  logged(inner, "after");
  logged(outer, "outer_after");
  g_log.clear();
  EXPECT_EQ(exec_unit(outer), VOK_EXEC_EXCEPTION);
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "bad"}));
  // The first unit recorded stays, though every level records itself.
  EXPECT_EQ(vok_errunit(), bad);
  EXPECT_STREQ(vok_errtype(), "badarg");
  EXPECT_STREQ(vok_errtext(), "unit bad failed");
  vok_clear_exception();
  EXPECT_EQ(vok_errunit(), nullptr);
  EXPECT_STREQ(vok_errtype(), "");
}

// Methods that let a C++ exception out, as a careless plug-in's would.
int cpp_throwing_exec(def_unittype *u) {
  g_log.emplace_back(u->name);
  throw std::runtime_error("exec failed");
}
int cpp_throwing_ctrl(int code, def_unittype *u) {
  if (code == W_REDRAW) throw std::runtime_error("ctrl failed");
  return vok_ctrl0(code, u);
}
int cpp_throwing_adapt(def_unittype *) { throw 42; }
int cpp_throwing_save(FILE *, def_unittype *) { throw std::runtime_error("save failed"); }
int cpp_throwing_load(FILE *, def_unittype *) { throw std::runtime_error("load failed"); }
int cpp_throwing_remove(def_unittype *) { throw std::runtime_error("remove failed"); }
def_unittype *cpp_throwing_iterator(void *, def_unittype *) { throw std::runtime_error("iterator failed"); }

TEST_F(Exec, CppExceptionsOfExecMethodsBecomeRuntimeExceptions) {
  def_unittype *box = void_unit(0, 0, top);
  logged(box, "before");
  def_unittype *bad = logged(box, "bad");
  bad->exec = cpp_throwing_exec;
  logged(box, "after");
  EXPECT_EQ(exec_unit(box), VOK_EXEC_EXCEPTION);
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "bad"}));
  EXPECT_EQ(vok_errunit(), bad);
  EXPECT_STREQ(vok_errtype(), "C++");
  EXPECT_STREQ(vok_errtext(), "bad: exec failed");
  vok_clear_exception();
  // A handler catches it as any other exception, and the circuit runs on.
  def_unittype *h = vok_exception_handler(box);
  logged(h, "in_handler");
  g_log.clear();
  EXPECT_EQ(exec_unit(box), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "bad", "in_handler"}));
  EXPECT_EQ(vok_errunit(), nullptr);
  // An operator in the iterator form: its operands are not run in the queue.
  def_unittype *ops = void_unit(0, 0, top);
  def_unittype *op = primitive_unit(VOK_HOST, ops);
  vok_name_unit("op", op);
  op->exec = VOK_ITERATOR(cpp_throwing_iterator);
  op->nopnd = 1;
  logged(ops, "operand");
  g_log.clear();
  EXPECT_EQ(exec_unit(ops), VOK_EXEC_EXCEPTION);
  EXPECT_TRUE(g_log.empty());
  EXPECT_STREQ(vok_errtext(), "op: iterator failed");
}

TEST_F(Exec, CppExceptionsOfOtherMethodsAreWarnings) {
  def_unittype *box = void_unit(0, 0, top);
  def_unittype *bad = logged(box, "bad");
  bad->ctrl = cpp_throwing_ctrl;
  bad->adapt = cpp_throwing_adapt;
  bad->save = cpp_throwing_save;
  bad->load = cpp_throwing_load;
  def_unittype *good = logged(box, "good");
  good->ctrl = logging_ctrl;
  good->adapt = counting_adapt;
  g_adapts = 0;
  // Control codes and adaptation still reach the units after it.
  ctrl_unit(W_REDRAW, box);
  EXPECT_EQ(g_codes["good"], (std::vector<int>{W_REDRAW}));
  EXPECT_NE(msgs().all().find("ctrl method of unit bad: ctrl failed"), std::string::npos) << msgs().all();
  adapt_unit(box);
  EXPECT_EQ(g_adapts, 1);
  EXPECT_NE(msgs().all().find("adapt method of unit bad: unknown C++ exception"), std::string::npos);
  // The data section keeps its frame; the other units' blocks follow.
  FILE *fp = tmpfile();
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(save_unit(fp, box), -1);
  EXPECT_NE(msgs().all().find("save method of unit bad: save failed"), std::string::npos);
  rewind(fp);
  EXPECT_EQ(load_unit(fp, box), -1);
  EXPECT_NE(msgs().all().find("load method of unit bad: load failed"), std::string::npos);
  fclose(fp);
  // A unit whose remove method throws is removed all the same.
  bad->remove = cpp_throwing_remove;
  EXPECT_EQ(remove_unit(bad), -1);
  EXPECT_TRUE(is_not_unit(bad));
  EXPECT_NE(msgs().all().find("remove method of unit bad: remove failed"), std::string::npos);
  EXPECT_EQ(queue_of(box), (std::vector<def_unittype *>{good}));
  EXPECT_EQ(vok_errunit(), nullptr);
}

def_unittype *g_current_seen = nullptr;
int current_exec(def_unittype *) {
  g_current_seen = vok_current_unit();
  return 0;
}

TEST_F(Exec, CurrentUnitIsSetDuringExecutionAndBySetter) {
  def_unittype *u = logged(top, "cur");
  u->exec = current_exec;
  vok_no_current_unit();
  exec_unit(u);
  EXPECT_EQ(g_current_seen, u);
  EXPECT_EQ(vok_current_unit(), nullptr);  // the previous one is back
  // An executor outside the runtime sets it itself and restores the previous one.
  EXPECT_EQ(vok_set_current_unit(u), nullptr);
  EXPECT_EQ(vok_current_unit(), u);
  EXPECT_EQ(vok_set_current_unit(nullptr), u);
  EXPECT_EQ(vok_current_unit(), nullptr);
}

std::vector<std::string> g_checks;
void record_check(const char *txt) { g_checks.emplace_back(txt ? txt : ""); }

TEST_F(Exec, ErrorCheckingWarnsAboutBrokenRecords) {
  set_vok_errorhandler(record_check, nullptr);
  def_unittype *a = logged(top, "ca");
  def_unittype *b = logged(top, "cb");
  error_checking(a, 0);
  error_checking(b, VOK_CHECK_QUEUED);
  EXPECT_TRUE(g_checks.empty());
  def_unittype *saved = a->next;
  a->next = nullptr;  // b's predecessor no longer leads to it
  error_checking(b, VOK_CHECK_QUEUED);
  error_checking(b, 0);
  a->next = saved;
  ASSERT_EQ(g_checks.size(), 2u);
  EXPECT_EQ(g_checks[0], "error_checking(cb): broken queue links!\n");
  // Without the flag a pointer that is no unit is reported, not read.
  static char not_a_unit[sizeof(def_unittype)];
  error_checking(reinterpret_cast<def_unittype *>(not_a_unit), 0);
  ASSERT_EQ(g_checks.size(), 3u);
  EXPECT_NE(g_checks[2].find("is no unit"), std::string::npos);
  set_vok_errorhandler(nullptr, nullptr);
}

TEST_F(Exec, HandlersThatRethrowPassTheExceptionOn) {
  struct Case {
    std::vector<char> handlers;  // 'r' rethrows, 'c' catches, 'x' a plain unit between
    int expect;
  } cases[] = {
      {{'r'}, VOK_EXEC_EXCEPTION},
      {{'r', 'c'}, 0},
      {{'r', 'x', 'c'}, VOK_EXEC_EXCEPTION},
      {{'x', 'c'}, 0},
      {{}, VOK_EXEC_EXCEPTION},
  };
  for (auto &c : cases) {
    def_unittype *box = void_unit(0, 0, top);
    logged(box, "bad")->exec = throwing_exec;
    int i = 0;
    for (char k : c.handlers) {
      std::string n = std::string(1, k) + std::to_string(i++);
      if (k == 'x') {
        logged(box, n.c_str());
        continue;
      }
      def_unittype *h = vok_exception_handler(box);
      vok_name_unit(n.c_str(), h);
      def_unittype *body = logged(h, (n + "_body").c_str());
      if (k == 'r') body->exec = rethrowing_exec;
    }
    EXPECT_EQ(exec_unit(box), c.expect) << c.handlers.size();
    EXPECT_EQ(vok_errunit() != nullptr, c.expect == VOK_EXEC_EXCEPTION);
    vok_clear_exception();
    remove_unit(box);
  }
}

TEST_F(Exec, IteratorOperatorsRunTheirOperandsOncePerIteration) {
  def_unittype *box = void_unit(0, 0, top);
  logged(box, "before");
  def_unittype *op = primitive_unit(VOK_HOST, box);
  vok_name_unit("op", op);
  op->nopnd = 2;
  op->exec = VOK_ITERATOR(three_times);
  logged(box, "x");
  logged(box, "y");
  logged(box, "after");
  EXPECT_TRUE(isOperator(op));
  g_log.clear();
  EXPECT_EQ(exec_unit(box), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "x", "y", "x", "y", "x", "y", "after"}));
  // The walk passed over the operands and cleared their skip marks.
  for (def_unittype *s = box->first; s; s = s->next) EXPECT_FALSE(s->flags & VOK_F_SKIP_ONCE) << s->name;
  // Run directly, the operator runs them as well.
  g_log.clear();
  exec_unit(op);
  EXPECT_EQ(g_log.size(), 6u);
  g_log.clear();
  exec_unit(box);
  EXPECT_EQ(g_log.size(), 8u);
  // The user break stops the iteration.
  g_breaks_after = 1;
  g_break_polls = 0;
  vok_usrbreak = break_after;
  g_log.clear();
  exec_unit(op);
  vok_usrbreak = nullptr;
  EXPECT_EQ(g_log, (std::vector<std::string>{"x", "y", "x", "y"}));
  // An operator among the operands: its own operands run only through it.
  {
    def_unittype *outer = void_unit(0, 0, top);
    def_unittype *o = primitive_unit(VOK_HOST, outer);
    o->nopnd = 2;
    o->exec = VOK_ITERATOR(three_times);
    def_unittype *inner = primitive_unit(VOK_HOST, outer);
    inner->nopnd = 1;
    inner->exec = VOK_ITERATOR(twice);
    logged(outer, "z");
    g_log.clear();
    EXPECT_EQ(exec_unit(outer), 0);
    EXPECT_EQ(g_log, std::vector<std::string>(6, "z"));
    remove_unit(outer);
  }
  // A no_op keeps its successors from the walk.
  def_unittype *q = void_unit(0, 0, top);
  no_op(2, q);
  logged(q, "p1");
  logged(q, "p2");
  logged(q, "p3");
  g_log.clear();
  exec_unit(q);
  EXPECT_EQ(g_log, (std::vector<std::string>{"p3"}));
}

TEST_F(Exec, ControlCodesReachSubunitsDepthFirst) {
  def_unittype *a = logged(top, "a"), *a1 = logged(a, "a1"), *a11 = logged(a1, "a11"), *b = logged(top, "b");
  for (def_unittype *u : {top, a, a1, a11, b}) u->ctrl = logging_ctrl;
  vok_name_unit("top", top);
  EXPECT_EQ(ctrl_unit(RESET, top), 0);
  for (const char *n : {"top", "a", "a1", "a11", "b"}) EXPECT_EQ(g_codes[n], (std::vector<int>{RESET})) << n;
  // W_GETWID is the unit's own answer; -1 without a window back end.
  g_codes.clear();
  EXPECT_EQ(ctrl_unit(W_GETWID, top), -1);
  EXPECT_EQ(g_codes.size(), 1u);
  EXPECT_EQ(ctrl_unit(VOK_ARRAY_UPDATE, a), 0);
  EXPECT_EQ(g_codes.count("a1"), 0u);
  // Adaptation walks the same tree.
  g_adapts = 0;
  for (def_unittype *u : {a, a1, a11, b}) u->adapt = counting_adapt;
  adapt_unit(top);
  EXPECT_EQ(g_adapts, 4);
  // Control-mode names.
  EXPECT_EQ(VokCtrlModeStrToNum("T_STOPTHREADS"), -60);
  EXPECT_EQ(VokCtrlModeStrToNum("nonsense"), 0);
  int *modes = piMakeModeArray("W_REDRAW, RESET -38");
  ASSERT_EQ(modes[0], 3);
  EXPECT_EQ(modes[1], W_REDRAW);
  EXPECT_EQ(modes[2], RESET);
  EXPECT_EQ(modes[3], -38);
  std::free(modes);
}

namespace {
int g_window_codes = 0;
int fake_window_ctrl(int code, def_unittype *) {
  ++g_window_codes;
  return code;
}
int fake_window_id(def_unittype *u) { return u->win ? 42 : -1; }
std::vector<def_unittype *> g_closed;
void fake_remove_windows(def_unittype *u) { g_closed.push_back(u); }
}  // namespace

TEST_F(Exec, WindowBackEndFillsTheSeam) {
  vok_backend b{};
  b.window_ctrl = fake_window_ctrl;
  b.window_id = fake_window_id;
  b.remove_windows = fake_remove_windows;
  vok_set_backend(&b);
  def_unittype *u = primitive_unit(VOK_HOST, top);
  u->win = reinterpret_cast<struct winfo *>(u);  // any non-null record
  EXPECT_EQ(ctrl_unit(W_GETWID, u), 42);
  EXPECT_EQ(ctrl_unit(W_OPEN, u), W_OPEN);
  EXPECT_EQ(g_window_codes, 1);
  g_closed.clear();
  u->win = nullptr;
  remove_unit(u);
  EXPECT_EQ(g_closed, (std::vector<def_unittype *>{u}));
  vok_set_backend(nullptr);
  EXPECT_EQ(vok_get_backend()->window_id, nullptr);
}
