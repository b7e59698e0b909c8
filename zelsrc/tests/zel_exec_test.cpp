// The editor's executor with spy units returning scripted codes, the init
// methods, Step, Run, Control, the steps of -x, and the error printer in
// batch mode and with scripted dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/executor.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/errors.h"
#include "shell/main_loop.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

using Log = std::vector<std::string>;

// These three lie apart from the codes a scenario hands to the executor: spy_exec acts on them and
// returns something else, so they must not collide with a real return value in a script.
constexpr int kThrow = 1000;    // the spy raises an exception (vok_throw)
constexpr int kSetExit = 1001;  // the spy sets the editor's stop flag, returns 0
constexpr int kWarn = 1002;     // the spy raises a runtime warning, returns 0

// A unit that logs its runs and answers the next code of its script (the
// last one again when the script is used up).
struct Spy {
  std::string name;
  std::vector<int> codes;
  size_t calls = 0;
  int adapts = 0;
  int trace = 99;  // VOK_TRACE during the last run
  std::vector<int> ctrl;
};
// A deque, because u->object points straight at its elements and push_back on a deque leaves those
// addresses valid; a vector would move them when it grows. Entries are not erased, so a record
// outlives its unit.
std::deque<Spy> g_spies;
Log g_log;
Log g_messages;  // texts the recording printer got

// The name is logged and VOK_TRACE noted before the code is looked at, so a run that ends in an
// exception leaves the same traces as a normal one. The call count picks the code: {0, kThrow, 0}
// throws on the second call and returns 0 from the third on.
int spy_exec(unitptr u) {
  Spy* s = static_cast<Spy*>(u->object);
  g_log.push_back(s->name);
  s->trace = VOK_TRACE;
  int c = s->codes.empty() ? 0 : s->codes[std::min(s->calls, s->codes.size() - 1)];
  ++s->calls;
  if (c == kThrow) return vok_throw("badarg", "%s failed", s->name.c_str());
  if (c == kSetExit) {
    giZelExitFlag = 1;
    return 0;
  }
  if (c == kWarn) {
    vok_warning("%s: level too high\n", s->name.c_str());
    return 0;
  }
  return c;
}
int spy_adapt(unitptr u) { return ++static_cast<Spy*>(u->object)->adapts; }
int spy_ctrl(int code, unitptr u) {
  static_cast<Spy*>(u->object)->ctrl.push_back(code);
  return vok_ctrl0(code, u);
}

// Creates the unit in the queue of host, so the order of the calls is the order of execution. The
// name matters for the reports: warnings and vok_errunit()->name show it, and a unit called
// "_init" is found as an init method.
unitptr spy(unitptr host, const char* name, std::vector<int> codes = {0}, uint64_t flags = 0) {
  unitptr u = primitive_unit(VOK_HOST, host);
  vok_name_unit(name, u);
  g_spies.push_back(Spy{name, std::move(codes)});
  u->object = &g_spies.back();
  u->exec = spy_exec;
  u->adapt = spy_adapt;
  u->ctrl = spy_ctrl;
  u->flags |= flags;
  return u;
}
Spy& of(unitptr u) { return *static_cast<Spy*>(u->object); }

// Builds the report line the tests compare character by character. The title is padded to 25
// columns, so "spy-5" is followed by 20 blanks before the two that precede the bracket.
std::string From(const char* title, const char* unit) {
  char b[200];
  std::snprintf(b, sizeof b, "From    icon  %-25s  (unit %s)\n", title, unit);
  return b;
}
std::string Inside(const char* title, const char* unit) {
  char b[200];
  std::snprintf(b, sizeof b, "[inside icon  %-25s] (unit %s)\n", title, unit);
  return b;
}

void record(const char* text) { g_messages.push_back(text ? text : "(null)"); }

// Standard input read from a text for the life of the object.
struct StdinFrom {
  int saved;
  // The whole text goes into a pipe before anything reads it, so it has to fit the pipe's buffer,
  // or write would block. With the write end closed a reader meets end of input after the last
  // character instead of waiting.
  explicit StdinFrom(const std::string& text) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(p[1]);
    saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
  }
  ~StdinFrom() {
    dup2(saved, 0);
    close(saved);
  }
};

class ExecTest : public ::testing::Test {
 protected:
  unitptr top = nullptr;   // a container under the root, removed after the test
  unitptr icon = nullptr;  // the icon of a container shown in the circuit window
  unitptr saved_shown = nullptr;

  void SetUp() override {
    zt::SetUpEditor();
    top = void_unit(0, 0, ROOT);
    g_log.clear();
    g_messages.clear();
    giZelExitFlag = 0;
    giPrefAdapt = 0;
    vok_clear_exception();
    set_vok_errorhandler(record, nullptr);
    saved_shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  }
  void TearDown() override {
    set_vok_errorhandler(nullptr, nullptr);
    // The window goes back to the earlier icon before the shown one is removed; otherwise it would
    // keep pointing at a removed unit. The spies under top go last.
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = saved_shown;
    if (icon) RemoveUnit(icon);
    remove_unit(top);
    vok_clear_exception();
    VOK_TRACE = 0;
  }

  // A container icon under the root icon, shown in the circuit window.
  unitptr ShowContainer() {
    icon = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = icon;
    return icon;
  }
  // A spy wrapped by an icon inside the container icon `host`.
  unitptr SpyIcon(unitptr host, const char* name, std::vector<int> codes = {0}, const char* label = nullptr,
                  int serial = 1) {
    // The spy lies in the unit the host icon wraps and its icon lies in the host icon, so both
    // trees have the same nesting, which lets a report name the enclosing icons. The default
    // serial 1 gives titles like "a-1".
    unitptr u = spy(ZelWrappedUnit(host), name, std::move(codes));
    unitptr i = icon_unit(0, 0, nullptr, nullptr, nullptr, u, host);
    zel_set_iconlabel(i, label ? label : name);
    ZelIconRecord(i)->serial = serial;
    return i;
  }
};

// ---- the executor ---------------------------------------------------------------

struct Scenario {
  const char* what;
  std::function<unitptr(unitptr host)> build;  // returns the unit to execute
  int runs;
  Log log;
  int result;
  const char* errunit;  // the unit the pending exception names, "" for none
  Log warnings;
  bool same_in_runtime;  // the runtime's exec_unit gives the same
};

// Each row builds a small tree of spies, executes its top unit and compares the log, the result,
// the unit of the pending exception and the warnings. Every log begins with the top unit because a
// unit's own method runs before its subunits.
TEST_F(ExecTest, ExecutorScenarios) {
  const int X = VOK_EXEC_EXCEPTION;
  const int C = VOK_EXEC_CONTINUE;
  const int B = VOK_EXEC_BREAK;
  std::vector<Scenario> table = {
      {"results of a queue",
       [](unitptr h) {
         unitptr t = spy(h, "T");
         spy(t, "a", {0}), spy(t, "b", {5}), spy(t, "c", {3});
         return t;
       },
       1, {"T", "a", "b", "c"}, 3, "", {}, true},
      {"skipped once with its subunits, then run",
       [](unitptr h) {
         // Two runs: the first passes over s together with s1 and takes the flag away, the second
         // runs both. The log holds both runs one after the other.
         unitptr t = spy(h, "T");
         spy(t, "a");
         unitptr s = spy(t, "s", {0}, VOK_F_SKIP_ONCE);
         spy(s, "s1");
         spy(t, "c");
         return t;
       },
       2, {"T", "a", "c", "T", "a", "s", "s1", "c"}, 0, "", {}, true},
      {"-254 goes on and counts as 0",
       [](unitptr h) {
         unitptr t = spy(h, "T");
         spy(t, "a", {C}), spy(t, "b", {6}), spy(t, "c", {C});
         return t;
       },
       1, {"T", "a", "b", "c"}, 0, "", {}, true},
      {"-255 of a subunit stops the queue, the host returns 0",
       [](unitptr h) {
         // The 2 of a is dropped as well: a break ends the queue with 0, and c's 9 is not reached.
         unitptr t = spy(h, "T");
         spy(t, "a", {2}), spy(t, "b", {B}), spy(t, "c", {9});
         return t;
       },
       1, {"T", "a", "b"}, 0, "", {}, true},
      {"-255 of the unit itself: subunits not run",
       [](unitptr h) {
         unitptr t = spy(h, "T", {B});
         spy(t, "a");
         return t;
       },
       1, {"T"}, B, "", {}, true},
      {"exception in 2 of 4, handler at 4 catches",
       [](unitptr h) {
         // From the exception on, plain units are passed over, so s3 is missing in the log, until
         // a unit with the handler flag runs. Its 0 clears the pending exception and becomes the
         // result.
         unitptr t = spy(h, "T");
         spy(t, "s1"), spy(t, "s2", {kThrow}), spy(t, "s3"), spy(t, "s4", {0}, VOK_F_EXCEPTION_HANDLER);
         return t;
       },
       1, {"T", "s1", "s2", "s4"}, 0, "", {}, true},
      {"exception in 2 of 4 without handler",
       [](unitptr h) {
         unitptr t = spy(h, "T");
         spy(t, "s1"), spy(t, "s2", {kThrow}), spy(t, "s3"), spy(t, "s4");
         return t;
       },
       1, {"T", "s1", "s2"}, X, "s2", {}, true},
      {"exception passed up one level and caught there",
       [](unitptr h) {
         // T has no handler, so s2 is skipped and the exception goes up to O. There x is passed
         // over in the same way and H catches; its 4 is the result of O.
         unitptr o = spy(h, "O");
         unitptr t = spy(o, "T");
         spy(t, "s1", {kThrow}), spy(t, "s2");
         spy(o, "x");
         spy(o, "H", {4}, VOK_F_EXCEPTION_HANDLER);
         return o;
       },
       1, {"O", "T", "s1", "H"}, 4, "", {}, true},
      {"a handler that rethrows hands on to the next handler",
       [](unitptr h) {
         unitptr t = spy(h, "T");
         spy(t, "s1", {kThrow}), spy(t, "H1", {X}, VOK_F_EXCEPTION_HANDLER);
         spy(t, "H2", {0}, VOK_F_EXCEPTION_HANDLER);
         return t;
       },
       1, {"T", "s1", "H1", "H2"}, 0, "", {}, true},
      {"a handler that rethrows before a plain unit ends the walk",
       [](unitptr h) {
         // The plain unit x after the rethrowing handler ends the search, so H2 is not tried. The
         // pending exception still names s1, where it was raised, not H1.
         unitptr t = spy(h, "T");
         spy(t, "s1", {kThrow}), spy(t, "H1", {X}, VOK_F_EXCEPTION_HANDLER), spy(t, "x");
         spy(t, "H2", {0}, VOK_F_EXCEPTION_HANDLER);
         return t;
       },
       1, {"T", "s1", "H1"}, X, "s1", {}, true},
      {"after a caught exception the plain units that follow stay passed over",
       [](unitptr h) {
         // The 7 of x would show up as the result if the walk went back to normal after H; the
         // expected 2 is H's own.
         unitptr t = spy(h, "T");
         spy(t, "s1", {kThrow}), spy(t, "H", {2}, VOK_F_EXCEPTION_HANDLER), spy(t, "x", {7});
         return t;
       },
       1, {"T", "s1", "H"}, 2, "", {}, false},
      {"the unit's own exception",
       [](unitptr h) {
         unitptr t = spy(h, "T", {kThrow});
         spy(t, "a");
         return t;
       },
       1, {"T"}, X, "T", {}, true},
      {"another negative code of a subunit, repeated at each level",
       [](unitptr h) {
         // Three warnings for one code: s2's own execution writes the text without a leading
         // blank, then the queue of T complains of s2 and the queue of O complains of T, both with
         // a blank. The queue stops at each level, so s3 and after do not run.
         unitptr o = spy(h, "O");
         unitptr t = spy(o, "T");
         spy(t, "s1"), spy(t, "s2", {-7}), spy(t, "s3");
         spy(o, "after");
         return o;
       },
       1, {"O", "T", "s1", "s2"}, -7, "",
       {"exec_unit(s2): return value (-7)\n indicates error condition!\n",
        " exec_unit(s2): return value (-7)\n indicates error condition!\n",
        " exec_unit(T): return value (-7)\n indicates error condition!\n"},
       true},
      {"another negative code of the unit itself",
       [](unitptr h) {
         unitptr t = spy(h, "T", {-9});
         spy(t, "a");
         return t;
       },
       1, {"T"}, -9, "", {"exec_unit(T): return value (-9)\n indicates error condition!\n"}, true},
      {"disabled units and handlers are passed over by the walk",
       [](unitptr h) {
         unitptr t = spy(h, "T");
         spy(t, "d", {0}, VOK_F_DISABLED), spy(t, "H", {0}, VOK_F_EXCEPTION_HANDLER), spy(t, "b", {8});
         return t;
       },
       1, {"T", "b"}, 8, "", {}, true},
      {"the stop flag ends the walk before the next subunit",
       [](unitptr h) {
         unitptr t = spy(h, "T");
         spy(t, "a", {kSetExit}), spy(t, "b");
         return t;
       },
       1, {"T", "a"}, 0, "", {}, false},
  };
  for (const Scenario& sc : table) {
    for (int runtime = 0; runtime < (sc.same_in_runtime ? 2 : 1); ++runtime) {
      SCOPED_TRACE(std::string(sc.what) + (runtime ? " (runtime's exec_unit)" : ""));
      // A fresh tree for each executor, as the first one may have cleared a skip flag or moved the
      // spies along their scripts.
      unitptr host = void_unit(0, 0, top);
      unitptr u = sc.build(host);
      g_log.clear();
      g_messages.clear();
      giZelExitFlag = 0;
      int r = 0;
      for (int k = 0; k < sc.runs; ++k) r = runtime ? exec_unit(u) : zel_exec_unit(u);
      EXPECT_EQ(g_log, sc.log);
      EXPECT_EQ(r, sc.result);
      unitptr e = vok_errunit();
      EXPECT_EQ(e ? std::string(e->name) : "", sc.errunit);
      EXPECT_EQ(g_messages, sc.warnings);
      EXPECT_EQ(VOK_TRACE, 0);
      // Several rows end with the exception still pending; it must go before the next row reads
      // vok_errunit(), and before the unit it names is removed.
      vok_clear_exception();
      remove_unit(host);
      giZelExitFlag = 0;
    }
  }
}

TEST_F(ExecTest, TraceLevelsFollowTheFlags) {
  // The low four bits are read as a signed number: 3 stays 3, 14 becomes -2 and 15 becomes -1. The
  // starting level of 5 is seen by none of the four, since T sets its own before its subunits run.
  unitptr t = spy(top, "T", {0}, 15);  // low bits 15: trace -1
  unitptr inherits = spy(t, "a");      // no bit of the mask: the level left by T
  unitptr own = spy(t, "b", {0}, 3);
  unitptr minus2 = spy(t, "c", {0}, 14);
  VOK_TRACE = 5;
  EXPECT_EQ(zel_exec_unit(t), 0);
  EXPECT_EQ(of(t).trace, -1);
  EXPECT_EQ(of(inherits).trace, -1);
  EXPECT_EQ(of(own).trace, 3);
  EXPECT_EQ(of(minus2).trace, -2);
  EXPECT_EQ(VOK_TRACE, 0);

  // A unit with no bit of the mask keeps the level set before.
  unitptr plain = spy(top, "plain");
  VOK_TRACE = 4;
  zel_exec_unit(plain);
  EXPECT_EQ(of(plain).trace, 4);
}

TEST_F(ExecTest, SkipFlagIsClearedAndHandlerFlagRestored) {
  unitptr t = spy(top, "T");
  unitptr s = spy(t, "s", {0}, VOK_F_SKIP_ONCE);
  unitptr bad = spy(t, "bad", {kThrow});
  unitptr h = spy(t, "h", {0}, VOK_F_EXCEPTION_HANDLER);
  // s is passed over and loses its mark, bad raises, h catches, and the walk returns 0. h must
  // come out with its handler flag still set, or the second walk below would have nobody to catch
  // bad's repeated exception.
  EXPECT_EQ(zel_exec_unit(t), 0);
  EXPECT_EQ(s->flags & VOK_F_SKIP_ONCE, 0u);
  EXPECT_EQ(of(s).calls, 0u);
  EXPECT_EQ(of(bad).calls, 1u);
  EXPECT_EQ(of(h).calls, 1u);
  EXPECT_NE(h->flags & VOK_F_EXCEPTION_HANDLER, 0u);
  EXPECT_EQ(vok_errunit(), nullptr);  // caught
  EXPECT_EQ(zel_exec_unit(t), 0);
  EXPECT_EQ(of(s).calls, 1u);
}

TEST_F(ExecTest, FieldPairsAreTypeCompatibleWhenSomePinsAre) {
  char s2[] = "s2", t20[] = "t20", s1t20[] = "s1t20";
  char* num[] = {s2};
  char* txt[] = {t20};
  char* mixed[] = {s1t20};
  unitptr numbers = primitive_unit3(1, num, 1, num, top);
  unitptr texts = primitive_unit3(1, txt, 1, txt, top);
  unitptr both = primitive_unit3(1, mixed, 1, mixed, top);
  struct {
    vok_field* a;
    vok_field* b;
    int some;
  } cases[] = {
      {numbers->out[0], numbers->inp[0], 1}, {numbers->inp[0], numbers->out[0], 1},  // either order
      {numbers->out[0], texts->inp[0], 0},   {texts->out[0], both->inp[0], 1},
      {both->out[0], numbers->inp[0], 1},    {nullptr, numbers->inp[0], 0},
  };
  // One matching pin is enough: the text output meets the text part of the mixed input and gives
  // 1, while numbers against texts share nothing and give 0. A null field gives 0 in both
  // functions.
  for (const auto& c : cases) EXPECT_EQ(isTypeCompatiblePair(c.a, c.b), c.some);
  EXPECT_EQ(isFullyTypeCompatiblePair(numbers->out[0], numbers->inp[0]),
            vok_compatible_ff_0(numbers->out[0], numbers->inp[0]) ? 1 : 0);
  EXPECT_EQ(isFullyTypeCompatiblePair(nullptr, numbers->inp[0]), 0);
}

// ---- init methods -----------------------------------------------------------------

TEST_F(ExecTest, InitContainersRunAfterALoadOnlyWithAutoStart) {
  ShowContainer();
  unitptr init_icon = zt::MakeContainerIcon(icon, nullptr, {});
  unitptr init = ZelWrappedUnit(init_icon);
  vok_name_unit("_init", init);
  unitptr inside = spy(init, "inside");
  // A method-exporting unit is searched for its own "_init" subunit.
  unitptr cls = spy(ZelWrappedUnit(icon), "cls");
  // cls is not named "_init" itself. Its flag makes the search look among its subunits, where it
  // finds _init and leaves other alone.
  cls->flags |= VOK_F_EXPORTS_METHODS;
  unitptr method_init = spy(cls, "_init");
  unitptr other = spy(cls, "other");
  icon_unit(0, 0, nullptr, nullptr, nullptr, cls, icon);

  int buffer = ZelGetCurrentCircuit();
  gasCircuit[buffer].auto_start_disabled = 0;
  ZelFindWindowHosts(icon);
  EXPECT_EQ(ZelExecInitMethods(icon), 1);
  ZelReportAnyInitializationErrors(icon);
  EXPECT_EQ(of(inside).calls, 1u);
  EXPECT_EQ(of(method_init).calls, 1u);
  EXPECT_EQ(of(other).calls, 0u);
  EXPECT_EQ(of(cls).calls, 0u);
  EXPECT_NE(std::find(of(method_init).ctrl.begin(), of(method_init).ctrl.end(), W_REDRAW), of(method_init).ctrl.end());

  // A buffer whose auto start is off, made current and left again.
  int other_buffer = (buffer + 1) % 5;
  gasCircuit[other_buffer].auto_start_disabled = 1;
  ZelSetCurrentCircuit(other_buffer);
  // Auto start is looked up for the current buffer, not for the icon passed in: the same icon
  // gives 0 now, and inside keeps its one call.
  EXPECT_EQ(ZelExecInitMethods(icon), 0);
  EXPECT_EQ(of(inside).calls, 1u);
  ZelSetCurrentCircuit(buffer);
  gasCircuit[other_buffer].auto_start_disabled = 0;
  EXPECT_EQ(ZelAutoStartEnabled(), 1);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, icon);
}

TEST_F(ExecTest, InitializationErrorIsReportedWithTheIconNesting) {
  ShowContainer();
  unitptr init_icon = zt::MakeContainerIcon(icon, nullptr, {});
  zel_set_iconlabel(init_icon, "in|it");
  ZelIconRecord(init_icon)->serial = 2;
  unitptr init = ZelWrappedUnit(init_icon);
  vok_name_unit("_init", init);
  unitptr bad = spy(init, "bad", {kThrow});
  unitptr bad_icon = icon_unit(0, 0, nullptr, nullptr, nullptr, bad, init_icon);
  zel_set_iconlabel(bad_icon, "spy");
  // The title does not double the minus: serial -5 gives "spy-5" and not "spy--5". The '|' of the
  // other label is dropped too, which gives "init-2".
  ZelIconRecord(bad_icon)->serial = -5;
  testing::internal::CaptureStderr();
  // The exception has to stay pending until the report, which then clears it; that is why the
  // second report below is silent.
  ZelExecInitMethods(icon);
  ZelReportAnyInitializationErrors(icon);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "\n***** INITIALIZATION RUNTIME ERROR [VOK exception badarg]:\n" + From("spy-5", "bad") +
                Inside("init-2", "_init") + "DESCRIPTION:\nbad failed\n");
  EXPECT_EQ(vok_errunit(), nullptr);
  testing::internal::CaptureStderr();
  ZelReportAnyInitializationErrors(icon);  // nothing pending: nothing written
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- Step, Run, Control -------------------------------------------------------

TEST_F(ExecTest, StepRunsEachTopLevelIconBetweenBeginAndEndOfRun) {
  ShowContainer();
  unitptr a = SpyIcon(icon, "a");
  unitptr b = SpyIcon(icon, "b", {kThrow});
  unitptr c = SpyIcon(icon, "c");
  giPrefAdapt = 1;
  testing::internal::CaptureStderr();
  // With no icon given, Step goes through the icons of the shown circuit one by one. The exception
  // of b does not keep c from running, and each of the three gets one begin code, one end code and
  // one adaptation.
  ZelCmdStep(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_log, (Log{"a", "b", "c"}));  // the exception does not stop the step
  for (unitptr i : {a, b, c}) {
    Spy& s = of(ZelWrappedUnit(i));
    EXPECT_EQ(s.ctrl, (std::vector<int>{C_BEGIN_RUN, C_END_RUN})) << s.name;
    EXPECT_EQ(s.adapts, 1) << s.name;  // adapted also after the exception
  }
  EXPECT_NE(err.find("***** RUNTIME ERROR [VOK exception badarg]:\nFrom    icon  b-1"), std::string::npos) << err;
  EXPECT_EQ(vok_errunit(), nullptr);
  EXPECT_EQ(giZelExitFlag, 0);

  // One icon alone runs though it is marked to be skipped; the mark stays.
  unitptr wa = ZelWrappedUnit(a);
  wa->flags |= VOK_F_SKIP_ONCE;
  g_log.clear();
  ZelCmdStep(a);
  EXPECT_EQ(g_log, (Log{"a"}));
  EXPECT_NE(wa->flags & VOK_F_SKIP_ONCE, 0u);
}

TEST_F(ExecTest, ExceptionReportNamesTheRaisingUnitAndEachEnclosingIcon) {
  ShowContainer();
  unitptr box = icon;
  // Three nested containers inside the shown one, labelled "c|1" to "c|3"; with the '|' removed
  // and the serial added, the titles read c1-1 to c3-3. The report lists them from the innermost
  // outwards and leaves out the shown container.
  for (int depth = 1; depth <= 3; ++depth) {
    box = zt::MakeContainerIcon(box, nullptr, {});
    std::string label = "c|" + std::to_string(depth);
    zel_set_iconlabel(box, label.c_str());
    ZelIconRecord(box)->serial = depth;
    vok_name_unit(("box" + std::to_string(depth)).c_str(), ZelWrappedUnit(box));
  }
  SpyIcon(box, "deep", {kThrow}, "sp|y", 7);
  spy(ZelWrappedUnit(box), "native", {kThrow});  // no icon wraps it
  testing::internal::CaptureStderr();
  ZelCmdStep(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "***** RUNTIME ERROR [VOK exception badarg]:\n" + From("spy-7", "deep") + Inside("c3-3", "box3") +
                Inside("c2-2", "box2") + Inside("c1-1", "box1") + "DESCRIPTION:\ndeep failed\n");
  // The next step: the first raiser is gone, the native unit is named.
  of(ZelWrappedUnit(box->first)).codes = {0};
  testing::internal::CaptureStderr();
  ZelCmdStep(nullptr);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(From("(native VOK unit)", "native")), std::string::npos) << err;
  EXPECT_STREQ(ZelIconTitleFromOrig(top, icon), "(native VOK unit)");
}

TEST_F(ExecTest, StepRefusesAThreadBoxCircuit) {
  unitptr tb = thread_box(0, nullptr, 0, nullptr, ZelWrappedUnit(guRootIcon));
  icon = icon_unit(0, 0, nullptr, nullptr, nullptr, tb, guRootIcon);
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = icon;
  unitptr inside = SpyIcon(icon, "inside");
  ZelCmdStep(nullptr);
  EXPECT_EQ(of(ZelWrappedUnit(inside)).calls, 0u);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_NE(g_messages[0].find("Current circuit is a thread_box"), std::string::npos);
}

TEST_F(ExecTest, RunExecutesTheCircuitNTimesAndReportsExceptions) {
  ShowContainer();
  unitptr a = SpyIcon(icon, "a", {0, kThrow, 0});
  Spy& s = of(ZelWrappedUnit(a));
  unitptr circuit = ZelWrappedUnit(icon);
  // Both lambdas log into g_messages, so the order of control codes and adaptations can be checked
  // in one list: one code before the first pass, an adaptation for each of the four passes,
  // another code after the last.
  circuit->ctrl = [](int code, unitptr u) {
    g_messages.push_back("ctrl " + std::to_string(code));
    return vok_ctrl0(code, u);
  };
  circuit->adapt = [](unitptr) {
    g_messages.push_back("adapt");
    return 0;
  };
  giPrefAdapt = 1;
  testing::internal::CaptureStderr();
  ZelCmdRun(4);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.calls, 4u);  // an exception does not end the run
  EXPECT_EQ(s.adapts, 4);
  EXPECT_EQ(g_messages, (Log{"ctrl -51", "adapt", "adapt", "adapt", "adapt", "ctrl -39"}));
  EXPECT_NE(err.find(From("a-1", "a")), std::string::npos) << err;
  EXPECT_NE(err.find("DESCRIPTION:\na failed\n"), std::string::npos);
  EXPECT_EQ(giCurrentStep, 4);

  g_messages.clear();
  ZelCmdRun(0);
  EXPECT_EQ(s.calls, 4u);
  EXPECT_EQ(g_messages, (Log{"ctrl -51", "ctrl -39"}));
}

TEST_F(ExecTest, BatchBreakQuestionReadsTheAnswerFromStandardInput) {
  vok_set_batchmode(1);
  giCurrentStep = 3;
  giPrefSteps = 10;
  set_vok_exit_routine(zel_exit_routine);
  {
    // The x is no answer and is read over; the y that follows is taken and echoed, which is why
    // the captured text ends in "y" and a newline.
    StdinFrom in("xy");
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_exit_routine(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" Break execution & return to command level? \n      (after 3 of 10 steps)  \n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(err.size() > 2 && err.compare(err.size() - 2, 2, "y\n") == 0) << err;
  }
  // Yes moves the step counter to the planned 10, so a loop that counts up to giPrefSteps has
  // nothing left to do.
  EXPECT_EQ(giCurrentStep, 10);
  EXPECT_EQ(vok_exit_routine(), &zel_exit_routine);  // installed again
  {
    StdinFrom in("N");
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_exit_routine(), 0);
    testing::internal::GetCapturedStderr();
  }
  // Esc typed in batch mode: the user-break hook asks; polled again at once
  // it does not read the keyboard (200 ms).
  {
    StdinFrom in(std::string("\x1b") + "y");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZelCheckUsrBreak(), 1);
    testing::internal::GetCapturedStderr();
  }
  giZelExitFlag = 0;
  {
    StdinFrom in(std::string("\x1b") + "y");
    EXPECT_EQ(ZelCheckUsrBreak(), 0);
  }
  set_vok_exit_routine(nullptr);
  giZelExitFlag = 0;
}

TEST_F(ExecTest, ControlSendsTheChosenCodeToTheTargets) {
  ShowContainer();
  unitptr circuit = ZelWrappedUnit(icon);
  unitptr root = ZelWrappedUnit(guRootIcon);
  // Static, because ctrl is a plain function pointer: a lambda with captures would not convert to
  // it, but it may name static variables. They outlive the test and are therefore cleared first.
  static std::vector<int> circuit_codes, root_codes;
  circuit_codes.clear();
  root_codes.clear();
  circuit->ctrl = [](int code, unitptr u) {
    circuit_codes.push_back(code);
    return vok_ctrl0(code, u);
  };
  // The root unit stays after the test, so its own ctrl is kept and put back at the end; the
  // circuit's needs no such care, as TearDown removes it.
  vok_ctrl_fn root_ctrl = root->ctrl;
  root->ctrl = [](int code, unitptr u) {
    root_codes.push_back(code);
    return vok_ctrl0(code, u);
  };
  unitptr dialog = E_input_window(__LINE__, __FILE__, 0, "Control 115 -35 290 400 ", kZelControlFormat, ROOT);
  ASSERT_NE(dialog, nullptr);
  vok_script_clear();
  // The four answers drive one dialog that stays open until Ok: INIT sends -7 to the circuit,
  // AllUnits sends it to the root, then -60 is typed into entry 22 and sent. The circuit sees all
  // three codes, the root the last two.
  vok_script_answer("Control", "INIT");
  vok_script_answer("Control", "AllUnits");
  vok_script_answer("Control", "22=-60 Send_it");
  vok_script_answer("Control", "Ok");
  ZelCmdCtrl(dialog, 0);
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(vok_script_unanswered(), 0);
  // INIT to the circuit; the targets are one radio group, so with AllUnits
  // the code goes to the root, which passes it on to the circuit; then the
  // typed code likewise.
  EXPECT_EQ(circuit_codes, (std::vector<int>{-7, -7, -60}));
  EXPECT_EQ(root_codes, (std::vector<int>{-7, -60}));
  root->ctrl = root_ctrl;
  remove_unit(dialog);
}

// ---- the steps of -x -----------------------------------------------------------------

TEST_F(ExecTest, StepsOfMinusXRunThePrintCountAndEnd) {
  ShowContainer();
  unitptr a = SpyIcon(icon, "a");
  Spy& s = of(ZelWrappedUnit(a));
  char empty[8] = "";
  char* vars[21] = {empty};
  ZelLoopArgs args{vars, nullptr, nullptr, 3, 0, "", "", "", 1, 0};
  ZelLoopState* st = ZelLoopBegin(args);
  int code = -1;
  testing::internal::CaptureStderr();
  // A return of 0 means that the program ends, with its exit status in code, and 1 that it stays.
  // ZelLoopEnd follows in both cases, for it takes back the state from ZelLoopBegin.
  EXPECT_EQ(ZelLoopStart(st, &code), 0);
  std::string err = testing::internal::GetCapturedStderr();
  ZelLoopEnd(st);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err, "3 steps completed.\n");
  EXPECT_EQ(s.calls, 3u);
  EXPECT_EQ(s.adapts, 3);

  // Without -a no adaptation; a negative count runs and stays.
  ZelLoopArgs stay{vars, nullptr, nullptr, -2, 0, "", "", "", 0, 0};
  st = ZelLoopBegin(stay);
  testing::internal::CaptureStderr();
  // The count is taken by its size: -2 makes two passes, so calls go from 3 to 5, and the sign
  // means that the program stays.
  EXPECT_EQ(ZelLoopStart(st, &code), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ZelLoopEnd(st);
  EXPECT_EQ(s.calls, 5u);
  EXPECT_EQ(s.adapts, 3);
  EXPECT_EQ(ZelRunSteps(2, 1), 2);  // the same steps, after a load
  EXPECT_EQ(s.calls, 7u);
  EXPECT_EQ(s.adapts, 5);
}

TEST(ExecProgram, MinusXWithoutACircuitRunsAndEnds) {
  std::string dir = zt::TempDir("steps");
  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "2", "-f", "/nonexistent"}, {"DISPLAY="});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 steps completed.\n"), std::string::npos) << r.err;
}

// ---- the error printer -----------------------------------------------------------

class Printer : public ExecTest {
 protected:
  void SetUp() override {
    // The base class installs record as printer, so it has to run first; the real ErrorPrinter
    // then takes its place, and warnings no longer end up in g_messages.
    ExecTest::SetUp();
    ZelInitErrorReporting();
    set_vok_errorhandler(ErrorPrinter, ErrorHandler);
    ZelEnableErrorReport();
    vok_script_clear();
  }
  void TearDown() override {
    // These settings outlast a test: batch mode, reports switched off by an answer of No, leftover
    // scripts. The current unit is cleared before the base class removes the units, so that it
    // does not point at a removed one.
    vok_set_batchmode(1);
    ZelEnableErrorReport();
    vok_script_clear();
    vok_set_current_unit(nullptr);
    ExecTest::TearDown();
  }
};

TEST_F(Printer, BatchReportGoesToStandardErrorAndReadsTheAnswer) {
  vok_set_batchmode(1);
  WARNINGS_FOUND = 0;
  ERRORS_FOUND = 0;
  {
    StdinFrom in("xn");
    testing::internal::CaptureStderr();
    // The %% leaves the formatting of vok_warning as one percent sign. The printer must not format
    // the text again, or "% f" would be taken for a conversion.
    vok_warning("disk 50%% full\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " disk 50% full\n When continuing: report further errors/warnings? \n\nEnter 'y' or 'n' -->: n\n");
  }
  // No: nothing more is shown for this thread, and the counters keep counting.
  testing::internal::CaptureStderr();
  vok_warning("again\n");
  vok_error("an error\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(WARNINGS_FOUND, 2);
  EXPECT_EQ(ERRORS_FOUND, 1);
  // The next pass of the main loop enables reports; a line and file part is cut out.
  ZelEnableErrorReport();
  {
    StdinFrom in("");  // no more input counts as yes
    testing::internal::CaptureStderr();
    // The printer cuts from " in line" to the closing bracket, so "syntax error near x" is left,
    // with a blank put in front.
    vok_error("syntax error in line 3 of \"a.prg\") near x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " syntax error near x When continuing: report further errors/warnings? \n\nEnter 'y' or 'n' -->: y\n");
  }
  EXPECT_EQ(ERRORS_FOUND, 2);
}

TEST_F(Printer, BatchStepWarningOfAUnitIsAnsweredOnStandardInput) {
  vok_set_batchmode(1);
  ShowContainer();
  SpyIcon(icon, "warner", {kWarn});
  int warnings = WARNINGS_FOUND;
  {
    StdinFrom in("n");
    testing::internal::CaptureStderr();
    ZelCmdStep(nullptr);
    ZelCmdStep(nullptr);  // reports are off for this thread now
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " warner: level too high\n When continuing: report further errors/warnings? \n\nEnter 'y' or 'n' "
              "-->: n\n");
  }
  EXPECT_EQ(WARNINGS_FOUND, warnings + 2);
}

TEST_F(Printer, SkipRemembersFiveMessagesPerThread) {
  vok_set_batchmode(0);  // dialogs, answered by the script without a display
  WARNINGS_FOUND = 0;
  vok_script_answer("Choice", "0=1 Ok");  // the Skip toggle
  for (int k = 0; k < 5; ++k) vok_warning("same warning\n");
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(vok_script_unanswered(), 0);  // shown once
  EXPECT_EQ(WARNINGS_FOUND, 5);           // Skip keeps the counters
  for (int k = 1; k <= 5; ++k) {
    vok_script_answer("Choice", "0=1 Ok");
    vok_warning("warning %d\n", k);
  }
  EXPECT_EQ(vok_script_pending(), 0);
  vok_warning("warning 5\n");  // still remembered
  EXPECT_EQ(vok_script_unanswered(), 0);
  vok_script_answer("Choice", "Ok");
  vok_warning("same warning\n");  // pushed out by the five newer ones
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(vok_script_unanswered(), 0);

  // Skipping in another thread does not silence this one.
  std::thread([] {
    vok_script_answer("Choice", "0=1 Ok");
    vok_warning("thread warning\n");
  }).join();
  vok_script_answer("Choice", "Cancel");  // No: reports off for this thread
  vok_warning("thread warning\n");
  EXPECT_EQ(vok_script_pending(), 0);
  vok_warning("anything\n");
  EXPECT_EQ(vok_script_unanswered(), 0);
  // Five plus five from the two loops, then warning 5, same warning, thread warning twice and
  // anything: 15, shown or not.
  EXPECT_EQ(WARNINGS_FOUND, 15);
}

TEST_F(Printer, DisplayShowsTheIconOfTheCurrentUnit) {
  vok_set_batchmode(0);
  ShowContainer();
  unitptr a = SpyIcon(icon, "a");
  unitptr other = SpyIcon(icon, "b");
  // The other icon is selected first, so the check shows that D moves the selection and does not
  // just add to it.
  ZelSelectIcon(other);
  vok_set_current_unit(ZelWrappedUnit(a));
  EXPECT_EQ(getErrorIconFromOrig1(ZelWrappedUnit(a), guRootIcon), a);
  vok_script_answer("Choice", "D");
  vok_script_answer("Choice", "Ok");
  vok_warning("from a\n");
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(vok_script_unanswered(), 0);
  EXPECT_TRUE(isSelected(a));
  EXPECT_FALSE(isSelected(other));
  EXPECT_EQ(guSelectedIcon, a);
  // A plain unit inside a wrapped container names the container's icon.
  unitptr native = primitive_unit(VOK_HOST, ZelWrappedUnit(a));
  EXPECT_EQ(getErrorIconFromOrig1(native, guRootIcon), a);
  EXPECT_EQ(getErrorIconFromOrig1(top, guRootIcon), nullptr);
}

// The graphics lock comes before the error mutex in every thread: a thread
// that reports while the main thread holds the graphics lock waits for it
// without holding the mutex, so the main thread can report meanwhile.
TEST_F(Printer, ReportsOfTwoThreadsTakeTheLocksInOneOrder) {
  vok_set_batchmode(1);
  StdinFrom in("yy");
  vok_get_graphics();
  std::atomic<bool> done{false};
  std::thread t([&] {
    vok_warning("from the thread\n");
    done = true;
  });
  // Gives the thread time to reach the graphics lock while this thread holds it; without the pause
  // the two reports might not overlap.
  usleep(100000);
  testing::internal::CaptureStderr();
  // This thread reports while it still holds the graphics lock, so the lock has to let its owner
  // take it again.
  vok_warning("from the main thread\n");
  vok_release_graphics();
  for (int k = 0; k < 500 && !done; ++k) usleep(10000);
  std::string err = testing::internal::GetCapturedStderr();
  if (!done) {
    std::fprintf(stderr, "deadlock between the two reports\n");
    // join would wait for ever on a stuck thread, and destroying a joinable std::thread ends in
    // std::terminate, so the process leaves at once.
    _exit(1);
  }
  t.join();
  EXPECT_NE(err.find("from the main thread"), std::string::npos);
  EXPECT_NE(err.find("from the thread"), std::string::npos);
}

TEST(Collection, MessagesAreJoinedInFrontAndBehind) {
  zt::SetUpEditor();
  ZelCollectErrorMsg("", 0);
  // The second argument places the text: 1 puts it behind and -1 in front, so the error line added
  // second comes out before the "a" line added first.
  ZelCollectErrorMsg(" \"a\" or subunit: cannot update! %n", 1);
  ZelCollectErrorMsg(" Error: Unable to make new circuit! %n", -1);
  EXPECT_STREQ(ZelCollectErrorMsg(" I recommend you save your work and start again! %n", 1),
               " Error: Unable to make new circuit! %n \"a\" or subunit: cannot update! %n I recommend you save your "
               "work and start again! %n");
  // Copied into a std::string, because the next call works on the same collection and leaves it
  // empty.
  std::string whole = ZelCollectErrorMsg("", 0);
  EXPECT_EQ(whole.rfind(" Error:", 0), 0u);
  EXPECT_STREQ(ZelCollectErrorMsg("", 2), "");
}

}  // namespace
