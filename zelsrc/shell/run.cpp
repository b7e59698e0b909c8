// Step, Run and Control.
#include "shell/app_windows.h"
#include "shell/run.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/note_commands.h"
#include "canvas/bottom_menu.h"
#include "canvas/selection.h"
#include "canvas/wire_draw.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/class_methods.h"
#include "model/icons.h"
#include "model/wires.h"
#include "model/text_buffer.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/errors.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

// Set to 1 when the user confirms a break. ZelCmdRun tests it after each step and clears it when
// the run ends.
int giZelExitFlag = 0;
int giCurrentStep = 0;

namespace {

unitptr g_control_dialog = nullptr;

// Times of the user-break check.
timeval g_last_call{}, g_prev_call{}, g_due{};

// The -HOME path while a command runs; the previous one comes back after.
struct HomePath {
  char* prev = nullptr;
  HomePath() {
    if (gpcZelAlternateHomePath) prev = vok_set_homepath(gpcZelAlternateHomePath);
  }
  ~HomePath() {
    if (prev) {
      // vok_set_homepath returns the path it replaces; that one and prev are both freed here.
      std::free(vok_set_homepath(prev));
      std::free(prev);
    }
  }
};

unitptr shown_icon() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

bool later(const timeval& a, const timeval& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec > b.tv_usec);
}


}  // namespace

void ZelClearExitFlag() { giZelExitFlag = 0; }
int ZelExitFlag() { return giZelExitFlag; }

// The sign of the serial is dropped: label "ad|d" with serial -7 gives "add-7". Titles longer than
// 99 characters are cut.
const char* ZelIconTitleFromOrig(unitptr unit, unitptr icon) {
  static char title[100];
  unitptr found = getIconFromOrig(unit, icon);
  if (!found) {
    std::snprintf(title, sizeof title, "%s", "(native VOK unit)");
    return title;
  }
  IconRecord* r = ZelIconRecord(found);
  std::string label = r && r->label ? r->label : "";
  std::string clean;
  for (char c : label)
    if (c != '|') clean += c;
  int serial = r ? r->serial : 0;
  std::snprintf(title, sizeof title, "%s-%d", clean.c_str(), serial < 0 ? -serial : serial);
  return title;
}

void ZelReportRuntimeException(const char* heading, unitptr shown) {
  unitptr top = ZelWrappedUnit(shown);
  vok_fprintf(stderr, heading, vok_errtype());
  if (unitptr failing = vok_errunit()) {
    vok_fprintf(stderr, "From    icon  %-25s  (unit %s)\n", ZelIconTitleFromOrig(failing, shown), failing->name);
    // Climbs from the failing unit through its hosts. For a unit in A, in B, in the shown circuit,
    // it prints A and B and stops at top. A unit without a host ends the climb too and is not
    // printed.
    for (unitptr h = failing->host; h && h != top && h->host; h = h->host)
      vok_fprintf(stderr, "[inside icon  %-25s] (unit %s)\n", ZelIconTitleFromOrig(h, shown), h->name);
  }
  vok_fprintf(stderr, "DESCRIPTION:\n%s\n", vok_errtext());
  // A report left pending would give the next exception this one's unit.
  vok_clear_exception();
}

// single is 1 for an icon stepped by itself and 0 for each icon in a pass over the circuit. Only a
// single step clears the skip flag, so that the icon really executes, and puts the old flags back
// at the end.
void CmdStep(unitptr icon, int single) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u) return;
  uint64_t kept = u->flags;
  if (single) u->flags &= ~VOK_F_SKIP_ONCE;
  int window = vok_winget();
  ZelBeginRunOfNotes(icon);
  ctrl_unit(C_BEGIN_RUN, u);
  vok_infer_thread_safety_for(u);
  if (single && vok_is_active_thread_box(u)) {
    if (!ZelErrorPrinterActive()) {
      // The graphics lock is given up completely while waiting, because a thread that needs it to
      // finish would otherwise never stop. A lock held twice is released twice and then taken
      // twice, so the caller's count is unchanged.
      int held = vok_graphics_held();
      for (int k = 0; k < held; ++k) vok_release_graphics();
      ctrl_unit(T_STOPTHREADS, u);
      while (vok_has_active_threads(u)) ::usleep(1000);
      for (int k = 0; k < held; ++k) vok_get_graphics();
    }
    vok_winset(window);
    exec_icon_unit(icon);
    ctrl_unit(C_END_RUN, u);
    u->flags = kept;
    return;
  }
  if (zel_exec_unit(u) == VOK_EXEC_EXCEPTION)
    ZelReportRuntimeException("***** RUNTIME ERROR [VOK exception %s]:\n", shown_icon());
  vok_no_current_unit();
  // Cleared before the adapt call, which would otherwise still see the flag; the full restore of
  // the flags comes only after C_END_RUN.
  if (single) u->flags &= ~VOK_F_RAN_AS_OPERAND;
  if (giPrefAdapt) zel_adapt_unit(u);
  vok_winset(window);
  ctrl_unit(C_END_RUN, u);
  if (single) u->flags = kept;
}

void ZelCmdStep(unitptr icon) {
  HomePath home;
  ZelSetBusyCursor();
  vok_XSync();
  giZelExitFlag = 0;
  if (giPrefTrace) TRACE_ON = 1;
  if (icon) {
    CmdStep(icon, 1);
  } else if (unitptr shown = shown_icon()) {
    if (vok_is_thread_box(ZelWrappedUnit(shown))) {
      AlertBox(" Current circuit is a thread_box: %n cannot be executed while inside! %n          ");
    } else {
      for (unitptr s = shown->first; s;) {
        // Fetched before the step, so the walk does not depend on s once its unit has run.
        unitptr next = s->next;
        if (isIconUnit(s)) CmdStep(s, 0);
        s = next;
      }
    }
  }
  TRACE_ON = 0;
  vok_sleep(0.1);
  ZelSetNormalCursor();
  giZelExitFlag = 0;
}

void ZelExecuteSelectedIcon() {
  unitptr icon = ZelSingleSelectedIcon();
  unitptr u = ZelWrappedUnit(icon);
  if (!u || !ZelIconAllowsModify(icon)) return;
  unitptr host = icon->host;
  // A unit with operands directly inside a container that exports methods is not executed here;
  // only the pending keys are dropped.
  bool class_operator = host && isIconUnit(host) && ZelIconExportsMethods(host) && u->nopnd > 0;
  if (!class_operator) {
    UndrawVoidWires(guSelectedWire, host);
    TRACE_ON = giPrefTrace ? 1 : 0;
    giZelExitFlag = 0;
    ZelSetBusyCursor();
    HomePath home;
    uint64_t kept = u->flags;
    u->flags &= ~VOK_F_SKIP_ONCE;
    // As Step does: the run begins, and an exception is reported and cleared.
    ZelBeginRunOfNotes(icon);
    ctrl_unit(C_BEGIN_RUN, u);
    ZelActivateAutoExit(icon);
    // The error type is tested as well, so an exception left pending behind another return value
    // is still reported and cleared.
    if (exec_unit(u) == VOK_EXEC_EXCEPTION || *vok_errtype())
      ZelReportRuntimeException("***** RUNTIME ERROR [VOK exception %s]:\n", shown_icon());
    u->flags &= ~VOK_F_RAN_AS_OPERAND;
    if (giPrefAdapt) adapt_unit(u);
    ctrl_unit(C_END_RUN, u);
    u->flags = kept;
    TRACE_ON = 0;
  }
  while (vok_XGetKey()) {
  }
}

// Hides the editor windows if the preference says so, closes the menu, runs, and then undoes each
// of these. With n of 0 the menu stays open and no step is executed, but the begin and end codes
// are still sent.
void ZelCmdRun(int n) {
  unitptr u = ZelWrappedUnit(shown_icon());
  if (!u) return;
  ZelSetBusyCursor();
  if (giPrefTrace) TRACE_ON = 1;
  const int kEditorWdws[] = {ZEL_WDW_MODULES, ZEL_WDW_CLIPBOARD, ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE};
  int visible[4] = {0, 0, 0, 0};
  bool hide = ZelPrefHide() != 0;
  if (hide)
    for (int k = 0; k < 4; ++k) {
      // Remembered so that the end of the run reopens only the windows that were open before.
      visible[k] = gasIconWdw[kEditorWdws[k]].visible;
      UpdateWdw(&gasIconWdw[kEditorWdws[k]], 0);
    }
  if (n != 0 && guMenue) {
    ctrl_unit(-31, guMenue);
    ctrl_unit(W_CLOSE, guMenue);
    gasIconWdw[ZEL_WDW_MENU].id = -1;
  }
  set_vok_exit_routine(zel_exit_routine);
  {
    // The enclosing block ends the life of home, so the previous path is back before the editor
    // windows reappear.
    HomePath home;
    vok_no_current_unit();
    ZelBeginRunOfNotes(shown_icon());
    ctrl_unit(C_BEGIN_RUN, u);
    vok_infer_thread_safety_for(u);
    giCurrentStep = 0;
    while (n > 0) {
      if (zel_exec_unit(u) == VOK_EXEC_EXCEPTION)
        ZelReportRuntimeException("***** RUNTIME ERROR [VOK exception %s]:\n", shown_icon());
      if (giPrefAdapt) zel_adapt_unit(u);
      // Tested twice: here for a break raised during the step, and below for the answer to an Esc
      // key read between steps.
      if (giZelExitFlag) break;
      if (vok_XGetKey() == 65307) zel_exit_routine();
      if (giZelExitFlag) break;
      // With n of 3 the counter goes 1, 2, 3 and the loop ends, so during a step it holds the
      // number of steps already finished.
      if (++giCurrentStep >= n) break;
    }
    set_vok_exit_routine(nullptr);
    giZelExitFlag = 0;
    vok_winset(VOK_NO_WINDOW);
    ctrl_unit(C_END_RUN, u);
    TRACE_ON = 0;
    if (guMenue) {
      ctrl_unit(W_OPEN, guMenue);
      vok_no_current_unit();
      gasIconWdw[ZEL_WDW_MENU].id = vok_find_window_from_u(guMenue);
    } else {
      vok_no_current_unit();
    }
  }
  if (hide)
    for (int k = 0; k < 4; ++k) UpdateWdw(&gasIconWdw[kEditorWdws[k]], visible[k]);
  ZelSetNormalCursor();
}

int ZelCheckUsrBreak() {
  g_prev_call = g_last_call;
  gettimeofday(&g_last_call, nullptr);
  if (!vok_is_main_thread()) return 0;
  // Before the due time the flag is returned without polling. A clock that has not moved forward
  // since the previous call polls anyway, so setting it back cannot silence the check until the
  // old due time. The first call polls because g_due starts at zero.
  if (later(g_last_call, g_prev_call) && !later(g_last_call, g_due)) return giZelExitFlag;
  bool esc = vok_batchmode() ? vok_keystroke() == 27 : vok_XGetKey() == 65307;
  if (esc) zel_exit_routine();
  // The clock is read again because the question may have stayed open for long; the 200 ms count
  // from the answer.
  timeval now;
  gettimeofday(&now, nullptr);
  g_due = now;
  g_due.tv_usec += 200000;
  // Carries into the seconds: 900000 + 200000 = 1100000 becomes one second more and 100000
  // microseconds.
  if (g_due.tv_usec > 999999) {
    g_due.tv_sec += 1;
    g_due.tv_usec -= 1000000;
  }
  return giZelExitFlag;
}

int zel_exit_routine() {
  // The installed routine is taken out while the question is open, so that it cannot be called
  // again from within it, and is put back after the answer.
  int (*installed)(void) = vok_exit_routine();
  if (vok_batchmode()) {
    set_vok_exit_routine(nullptr);
    vok_fprintf(stderr,
                "\n********************************************\n Break execution & return to command level? \n"
                "      (after %d of %d steps)  \n********************************************\n(enter 'y' or "
                "'n' to continue) --> ",
                giCurrentStep, giPrefSteps);
    for (;;) {
      int c = vok_keystroke();
      if (c < 0) c = 'n';  // no more input: the run goes on
      // Zero means no key yet; the short sleep keeps the wait from using the processor fully.
      if (c == 0) {
        ::usleep(10000);
        continue;
      }
      // strchr also finds the terminating zero, so a c of 0 must have been handled before this
      // line.
      if (!std::strchr("yYnN", c)) continue;
      vok_fprintf(stderr, "%c\n", c);
      if (c == 'y' || c == 'Y') {
        // A confirmed break also moves the step counter to the full count.
        giCurrentStep = giPrefSteps;
        giZelExitFlag = 1;
      } else {
        giZelExitFlag = 0;
      }
      break;
    }
    set_vok_exit_routine(installed);
    return giZelExitFlag;
  }
  vok_get_graphics();
  int window = vok_winget();
  set_vok_exit_routine(nullptr);
  std::string text = zel::Format(
      "%%H Break execution & return to command level? %%n      (after %d of %d steps)  %%n", giCurrentStep,
      giPrefSteps);
  unitptr box = ChooseBox(text.c_str());
  vok_bell();
  vok_wait_until_no_key_pressed();
  // Without a box the answer counts as no, and the run goes on.
  int answer = box ? QueryLoop(box) : 0;
  if (box) remove_unit(box);
  vok_winset(window);
  vok_release_graphics();
  if (answer != 0) {
    giZelExitFlag = 1;
    giCurrentStep = giPrefSteps;
  } else {
    giZelExitFlag = 0;
  }
  set_vok_exit_routine(installed);
  return giZelExitFlag;
}

void ZelSetControlDialog(unitptr dialog) { g_control_dialog = dialog; }
unitptr ZelControlDialog() { return g_control_dialog; }

// Entries 0 to 21 pick a code by their position in kCodes, and entry 23 sends the number typed in
// entry 22 instead. Entries 24, 25 and 26 choose the targets: the selected icon, the shown one and
// the root. Entry 27 ends the dialog.
void ZelCmdCtrl(unitptr dialog, int code) {
  if (!dialog) return;
  static const int kCodes[22] = {INIT,     RESET,     I_ZERO,   I_RND,    I_NOR,     I_USER,    I_OPEN,   I_CLOSE,
                                 W_REDRAW, W_CLEAR,   W_OPEN,   W_CLOSE,  W_PENUP,   W_PENDOWN, W_XRESCL, W_YRESCL,
                                 W_RESCL,  W_RESTORE, W_NOEDIT, W_EDIT,   T_GETPINS, T_SETPINS};
  auto value = [&](int entry) -> float {
    float* v = ZelValuePin(dialog, 0, entry);
    return v ? *v : 0.0f;
  };
  for (;;) {
    // Codes are sent at the top of the loop, so the caller's first code goes out before the dialog
    // runs. A code picked in the dialog goes out on the next pass, and not at all if entry 27 is
    // set in the same pass.
    if (code != 0) {
      if (value(24) > 0 && guSelectedIcon)
        if (unitptr w = ZelWrappedUnit(guSelectedIcon)) ctrl_unit(code, w);
      if (value(25) > 0)
        if (unitptr w = ZelWrappedUnit(shown_icon())) ctrl_unit(code, w);
      if (value(26) > 0)
        if (unitptr w = ZelWrappedUnit(guRootIcon)) ctrl_unit(code, w);
    }
    exec_unit(dialog);
    // If several entries are set, the highest one wins.
    for (int e = 0; e < 22; ++e)
      if (value(e) > 0) code = kCodes[e];
    if (value(23) > 0) code = static_cast<int>(value(22));
    if (value(27) > 0) break;
  }
  ctrl_unit(W_CLOSE, dialog);
}

// A count of 0 or less executes nothing and is returned unchanged; 0 is returned when no unit is
// shown.
int ZelRunSteps(int count, int adapt) {
  unitptr unit = ZelWrappedUnit(shown_icon());
  if (!unit) return 0;
  for (int k = 0; k < count; ++k) {
    exec_unit(unit);
    if (adapt) adapt_unit(unit);
  }
  return count;
}
