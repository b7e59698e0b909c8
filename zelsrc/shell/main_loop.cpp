// The main loop: the circuit named at start, the steps of -x, then the
// events of the editor's windows.
#include "shell/main_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/note_commands.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/errors.h"
#include "shell/exit.h"
#include "shell/info_test.h"
#include "shell/keys.h"
#include "canvas/events.h"
#include "shell/load.h"
#include "shell/make_code.h"
#include "shell/run.h"
#include "shell/prefs.h"
#include "shell/startup.h"

// Drives the editor from start-up to exit. ZelLoopBegin copies the start values into a state
// object and installs the commands, ZelLoopStart loads the named circuit and runs the first steps,
// and ZelLoopIteration then handles at most one event per call until it returns 0 with the exit
// code. The start has to come before the iterations, and ZelLoopEnd releases what the state holds.
// Menu events end in command_dispatch, which may run the steps again through execution_block;
// events of the editing windows go to the focus update and the registered action.
struct ZelLoopState {
  ZelLoopArgs a;
  FILE* fifo = nullptr;
  bool lock_held = false;
  bool alt3 = false;
};

namespace {

int window_ids[5];
ZelMoveState g_move;
// Points at the fifo member of the state begun last, which lets ZelCloseInputFifo close the stream
// without having the state.
FILE** g_fifo = nullptr;

// The steps of -x. Returns 0 when the program ends (exit code in *exit_code).
int execution_block(ZelLoopState* st, int stay_hidden, int* exit_code) {
  char* prev_home = nullptr;
  if (gpcZelAlternateHomePath) prev_home = vok_set_homepath(gpcZelAlternateHomePath);
  ZelSetBusyCursor();
  vok_offscreen_windows(0);
  int steps = st->a.steps;
  int remembered = vok_winget();
  // A positive count ends the program after the steps, a negative one returns to the editor: -5
  // runs 5 steps and goes on, 5 runs 5 steps, prints the message and ends with exit code 0. In
  // embed mode the sign is kept and the menu is left alone.
  int count = steps;
  if (!giEmbedMode) {
    count = steps < 0 ? -steps : steps;
    if (giPrefSteps != 0 && guMenue) {
      ctrl_unit(W_CLOSE, guMenue);
      gasIconWdw[ZEL_WDW_MENU].id = -1;
    }
  }
  vok_no_current_unit();
  unitptr unit = ZelWrappedUnit(gasIconWdw[ZEL_WDW_CIRCUIT].shown);
  if (st->a.all_tests) {
    ZelDoAllTests();
    count = 0;
  } else if (unit) {
    ZelRunSteps(count, st->a.adapt);
  }
  std::fflush(stdout);
  if (vok_batchmode()) vok_normal_stdin();
  if (steps > 0 && !giEmbedMode) {
    std::fprintf(stderr, "%d steps completed.\n", count);
    std::free(prev_home);
    *exit_code = 0;
    return 0;
  }
  if (!stay_hidden && !giEmbedMode) {
    vok_winset(remembered);
    if (guMenue) {
      ctrl_unit(W_OPEN, guMenue);
      gasIconWdw[ZEL_WDW_MENU].id = vok_find_window_from_u(guMenue);
    }
  }
  if (prev_home) {
    std::free(vok_set_homepath(prev_home));
    std::free(prev_home);
  }
  ZelSetNormalCursor();
  return 1;
}

// The commands after a command-menu event: the circuit selector, then the
// steps of -x again.
int command_dispatch(ZelLoopState* st, int* exit_code) {
  if (!guMenue) return 1;
  if (float* sel = ZelValuePin(guMenue, 0, 0)) {
    int v = static_cast<int>(*sel);
    // Pin 0 of the menu selects the circuit. A changed selection uses up the event: the switch is
    // made, and commands and steps wait for a later one.
    if (v != ZelGetCurrentCircuit()) {
      ZelSetCurrentCircuit(v);
      return 1;
    }
  }
  vok_no_current_unit();
  if (float* hide = ZelValuePin(guMenue, 0, 2)) ZelCmdHide(*hide > 0, guMenue);
  int steps = st->a.steps;
  if (steps != 0 || giEmbedMode) {
    int hidden = steps < 0 ? giDoHide : 0;
    int r = execution_block(st, hidden, exit_code);
    if (r == 1 && !hidden && !giEmbedMode) ZelDispatchCommands(guMenue);
    return r;
  }
  ZelDispatchCommands(guMenue);
  return 1;
}

bool is_fifo_name(const char* name) {
  const char* colon = std::strrchr(name, ':');
  if (!colon || std::strlen(name) <= 1) return false;
  // The last colon decides, and it must open the name or follow a slash: ":in" and "/tmp/:in" name
  // a FIFO, "a:b" and a lone ":" do not.
  return colon == name || colon[-1] == '/';
}

bool no_button_held(const EditorEvent* ev) { return !ev->held[0] && !ev->held[1] && !ev->held[2]; }

}  // namespace

ZelLoopState* ZelLoopBegin(const ZelLoopArgs& args) {
  ZelLoopState* st = new ZelLoopState;
  // The struct is copied but not the texts behind vars, and ZelLoopStart may shift vars[0] in
  // place.
  st->a = args;
  ZelInstallCommands(ZEL_INSTALL_RUN);
  ZelSetControlDialog(args.control);
  g_move = ZelMoveState{};
  g_fifo = &st->fifo;
  ZelSetExitDialog(args.exit_dialog);
  ZelInstallCommands(ZEL_INSTALL_EDITOR);
  ZelSetMakeCodeDefaults(args.vars ? args.vars[0] : nullptr, args.src_template, args.mak_template);
  return st;
}

ZelMoveState* ZelLoopMoveState() { return &g_move; }

void ZelCloseInputFifo() {
  if (g_fifo && *g_fifo) {
    std::fclose(*g_fifo);
    *g_fifo = nullptr;
  }
}

void ZelLoopEnd(ZelLoopState* st) {
  // Cleared before the delete, or ZelCloseInputFifo would follow a pointer into freed memory. The
  // pointer of a newer state is left as it is.
  if (st && g_fifo == &st->fifo) g_fifo = nullptr;
  if (st && st->fifo) std::fclose(st->fifo);
  if (st && st->lock_held) vok_release_graphics();
  delete st;
}

int ZelLoopStart(ZelLoopState* st, int* exit_code) {
  char** vars = st->a.vars;
  if (!vars || !vars[0] || !vars[0][0]) {
    vok_XSync();
    if (vok_XFlush) vok_XFlush();
    // The steps of -x run on the circuit shown, loaded or not: a batch run
    // would otherwise wait for events that never come.
    if (st->a.steps == 0 && !giEmbedMode) return 1;
    int stay_hidden = st->a.steps < 0 ? giDoHide : 0;
    return execution_block(st, stay_hidden, exit_code);
  }
  gpsCurrentIconWdw = &gasIconWdw[ZEL_WDW_MODULES];
  const char* name = vars[0];
  while (*name == ' ') ++name;
  if (is_fifo_name(name)) {
    // Without O_NONBLOCK the open would wait until a writer opens the FIFO.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      std::fprintf(stderr, "failed to open fifo \"%s\"!\n", name);
      *exit_code = 1;
      return 0;
    }
    st->fifo = ::fdopen(fd, "r");
    if (!st->fifo) {
      ::close(fd);
      std::fprintf(stderr, "failed to make fileptr for Fifo \"%s\"!\n", name);
      *exit_code = 1;
      return 0;
    }
    vok_warning("zel: reading circuits from the input FIFO is not available in this build\n");
    return 1;
  }
  // ZelCmdLoad takes the whole array, so leading blanks are removed in the array itself. The
  // ranges overlap, hence memmove, and the + 1 carries the terminator along.
  if (name != vars[0]) std::memmove(vars[0], name, std::strlen(name) + 1);
  guMenue = ZelCmdLoad(vars, st->a.load_mode);
  ZelEnableErrorReport();
  if (st->a.gensrc && *st->a.gensrc) {
    // After a failed load no code is generated, because the circuit shown is not the one asked
    // for. This branch returns before the steps, so -x has no effect together with -gensrc.
    int written = !ZelLastLoadFailed() && ZelMakeCodeCommand(st->a.gensrc);
    if (!written) std::fprintf(stderr, "zel: -gensrc %s: the generated files were not written\n", st->a.gensrc);
    if (vok_batchmode()) vok_normal_stdin();
    *exit_code = written ? 0 : 1;
    return 0;
  }
  if (st->a.steps == 0 && !giEmbedMode) {
    ZelDoAnnotationCommands();
    return 1;
  }
  if (ZelLastLoadFailed() && !giEmbedMode) {
    // Nothing is run on what was there before: the steps of a run that
    // ends ends with the failure; otherwise the editor goes on.
    if (st->a.steps > 0) {
      *exit_code = 1;
      return 0;
    }
    return 1;
  }
  int stay_hidden = st->a.steps < 0 ? giDoHide : 0;
  return execution_block(st, stay_hidden, exit_code);
}

int ZelLoopIteration(ZelLoopState* st, int* exit_code) {
  if (ZelTerminationRequested()) ZelTerminate();
  guMenue = gasIconWdw[ZEL_WDW_MENU].shown;
  vok_no_current_unit();
  ZelSetNormalCursor();
  ZelEnableErrorReport();
  ZelResolveVarsWithSlotsOf(gasIconWdw[ZEL_WDW_CIRCUIT].shown);

  // Idle tasks run only while no event is waiting, with one service call per iteration, so input
  // is looked at again after each call.
  if (vok_has_idle_tasks(0) && !vok_peek_event()) {
    vok_service_idle_tasks(0);
    return 1;
  }
  for (int k = 0; k < 5; ++k) window_ids[k] = gasIconWdw[k].id;

  XEvent xev;
  xev.type = 0;
  // The lock is given up for the wait, which may last long, and taken again after it.
  if (st->lock_held) {
    vok_release_graphics();
    st->lock_held = false;
  }
  int id = vok_wait_for_event(&xev);
  vok_get_graphics();
  st->lock_held = true;
  if (xev.type == 0) {
    if (ZelTerminationRequested()) ZelTerminate();
    // Nothing came (no display): wait a little instead of spinning.
    if (!vok_XDisplay()) ::usleep(50000);
    return 1;
  }

  if (int fk = vok_function_key()) {
    vok_do_function_key_cmd(fk);
    return 1;
  }
  if (st->alt3 && guMenue) {
    // Pin 0, the circuit selector, and pin 2, the hide switch, keep their values; the other pins
    // up to 19 are cleared.
    for (int k = 1; k < 20; ++k)
      if (k != 2)
        if (float* v = ZelValuePin(guMenue, 0, k)) *v = 0;
    vok_set_widgets(guMenue, -1);
  }

  EditorEvent* ev = ZelFillEvent(&xev, id);
  if (!ev->wdw) return 1;
  if (ev->wdw->id >= 0) vok_winset(ev->wdw->id);
  int slot = ev->wdw->index;
  if (slot == ZEL_WDW_CLIPBOARD) return 1;

  bool editor_wdw = slot == ZEL_WDW_MODULES || slot == ZEL_WDW_CIRCUIT || slot == ZEL_WDW_WIRE;
  // Menu events are handled here unless an action is registered, which then gets them instead.
  // Codes 2 to 6 are the X key, button and motion events.
  if (!editor_wdw && !ZelRegisteredAction()) {
    if (ev->code < 2 || ev->code > 6 || !guMenue) return 1;
    // The event was already taken from the queue, so it is put back for exec_unit to find; the
    // lock is released around that call.
    vok_put_back_event(&xev);
    gpsCurrentIconWdw = ev->wdw;
    vok_release_graphics();
    st->lock_held = false;
    exec_unit(guMenue);
    vok_get_graphics();
    st->lock_held = true;
    vok_winset(id);
    vok_remove_events1_except(0x2003c, 5, window_ids);
    switch (ZelCheckAndDoAltCmd(guMenue)) {
      case 1: return 1;
      case 3: st->alt3 = true; break;
      default: break;
    }
    return command_dispatch(st, exit_code);
  }

  if (ev->code == KeyPress || ev->code == KeyRelease) {
    ZelAdaptFocusObjForKey();
    unitptr shown = ev->wdw->shown;
    if (shown && !is_not_unit(shown) && shown->adapt) shown->adapt(shown);
  } else if (no_button_held(ev) && (ev->code == MotionNotify || ev->code == EnterNotify || ev->code == LeaveNotify)) {
    UpdateFocusObj(ev, ev->code == MotionNotify);
  }
  ZelRunRegisteredAction(ev);
  if (ev->code == ButtonRelease && no_button_held(ev)) UpdateFocusObj(ev, 1);
  return 1;
}

void zel_main_loop(char** vars, unitptr control, unitptr exit_dialog, int steps, int all_tests,
                   const char* gensrc, const char* src_template, const char* mak_template, int adapt,
                   int load_mode) {
  ZelLoopArgs a{vars, control, exit_dialog, steps, all_tests, gensrc, src_template, mak_template, adapt, load_mode};
  ZelLoopState* st = ZelLoopBegin(a);
  int code = 0;
  if (ZelLoopStart(st, &code))
    while (ZelLoopIteration(st, &code)) {
    }
  std::fflush(stdout);
  std::exit(code);
}
