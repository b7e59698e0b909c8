/*
 * Ties each entry of the command menu to its labels, its button group and the function behind it,
 * with one table as the source. The label arrays are derived from it at compile time, while the
 * live function table starts nearly empty and is filled as ZelInstallCommands is called for each
 * installer. ZelDispatchCommands looks for pressed buttons, runs at most one command from each of
 * the two groups and turns to the folder buttons when the second group had none. A pressed entry
 * with no function yet only gives a warning.
 */
#include "shell/commands.h"

#include <array>
#include <string>

#include "canvas/note_commands.h"
#include "canvas/note_edit.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/scopes.h"
#include "shell/circuits.h"
#include "shell/folder_menu.h"
#include "shell/html_command.h"
#include "shell/load.h"
#include "shell/make_code.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "shell/prefs.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "shell/find.h"
#include "shell/info_test.h"

namespace {

// The buttons' own calls of commands that take more than the menu.
void step_button(unitptr) { ZelCmdStep(nullptr); }
void run_button(unitptr) { ZelCmdRun(giPrefSteps); }
// The dialog is opened before the command works on it; without a dialog the press has no effect.
void control_button(unitptr) {
  unitptr dialog = ZelControlDialog();
  if (!dialog) return;
  ctrl_unit(W_OPEN, dialog);
  ZelCmdCtrl(dialog, 0);
}
// The state comes from the main loop because a move spans two presses and has to outlive this
// call.
void move_button(unitptr) { ZelCmdMove(ZelLoopMoveState()); }
void save_button(unitptr) { ZelCmdSave(nullptr, guQuerySaveFile); }
void clear_button(unitptr) { ZelCmdClear(0); }

// Marks rows whose command is held back while the Hide button is on.
constexpr bool kRests = true;

}  // namespace

// clang-format off
constexpr ZelCommand gasZelCommandTable[] = {
  // entry            name           short name     group  rests   installer            function
  {ZEL_CMD_INFO,     "`Info",       "`Info",       1,     false,  ZEL_INSTALL_AT_ONCE, ZelCmdInfo},
  {ZEL_CMD_FIND,     "`Find",       "`Find",       1,     false,  ZEL_INSTALL_AT_ONCE, ZelSearchPattern},
  {ZEL_CMD_PREFS,    "`Pref's",     "`Pref",       1,     false,  ZEL_INSTALL_EDITOR,  ZelCmdPrefs},
  {ZEL_CMD_QUIT,     "`Quit",       "`Quit",       1,     false,  ZEL_INSTALL_EDITOR,  ZelCmdQuit},
  {ZEL_CMD_STEP,     "S`tep",       "S`tep",       1,     false,  ZEL_INSTALL_RUN,     step_button},
  {ZEL_CMD_RUN,      "`Run",        "`Run",        1,     false,  ZEL_INSTALL_RUN,     run_button},
  {ZEL_CMD_CONTROL,  "Control",     "Ctrl",        2,     false,  ZEL_INSTALL_RUN,     control_button},
  {ZEL_CMD_MAKECODE, "Ma`keCode",   "Ma`ke",       2,     false,  ZEL_INSTALL_EDITOR,  ZelCmdMakeCode},
  {ZEL_CMD_NAME,     "`Name",       "`Name",       2,     false,  ZEL_INSTALL_EDITOR,  ZelCmdName},
  {ZEL_CMD_DEFINE,   "`Define",     "`Defn",       2,     false,  ZEL_INSTALL_EDITOR,  ZelCmdDefine},
  {ZEL_CMD_ADDNOTE,  "`Add~Note",   "`Addn",       2,     kRests, ZEL_INSTALL_AT_ONCE, ZelCmdAddNote},
  {ZEL_CMD_MOVE,     "Mo`ve",       "Mo`ve",       2,     kRests, ZEL_INSTALL_EDITOR,  move_button},
  {ZEL_CMD_COPY,     "`Copy",       "`Copy",       2,     kRests, ZEL_INSTALL_EDITOR,  ZelCmdCopy},
  {ZEL_CMD_LOAD,     "`Load",       "`Load",       2,     false,  ZEL_INSTALL_FILE,    ZelCmdLoadButton},
  {ZEL_CMD_SAVE,     "`Save_As",    "`Save",       2,     false,  ZEL_INSTALL_FILE,    save_button},
  {ZEL_CMD_HTML,     "Ht`ml",       "Ht`ml",       2,     kRests, ZEL_INSTALL_AT_ONCE, ZelCmdHtml},
  {ZEL_CMD_CLEAR,    "Cl`ear",      "Cl`ea",       2,     false,  ZEL_INSTALL_FILE,    clear_button},
  {ZEL_CMD_REDRAW,   "Redra`w",     "~Redra`w~~",  2,     false,  ZEL_INSTALL_AT_ONCE, ZelCmdRedraw},
  {ZEL_CMD_HIDE,     "`Hide",       "`Hide",       0,     false,  ZEL_INSTALL_AT_ONCE, nullptr},
  {ZEL_CMD_CIRCUIT,  "Circuit#0|Circuit#1|Circuit#2|Circuit#3|Circuit#4",
                     "Circuit#0|Circuit#1|Circuit#2|Circuit#3|Circuit#4",
                                                   0,     false,  ZEL_INSTALL_AT_ONCE, nullptr},
};
// clang-format on

constexpr int giZelCommandTableSize = sizeof gasZelCommandTable / sizeof gasZelCommandTable[0];

namespace {

using Labels = std::array<const char*, ZEL_MENU_COMMANDS>;

// Labels are placed by entry number, so rows may stand in any order. An entry without a row would
// keep a null label, which the assertion below rules out.
constexpr Labels labels_of(bool compact) {
  Labels a{};
  for (const ZelCommand& c : gasZelCommandTable) a[c.entry] = compact ? c.short_name : c.name;
  return a;
}

// Every menu entry has exactly one row.
constexpr bool one_row_per_entry() {
  int rows[ZEL_MENU_COMMANDS] = {};
  for (const ZelCommand& c : gasZelCommandTable) {
    // The range is checked before the count, so a wrong entry number gives the assertion's message
    // rather than an index outside the array.
    if (c.entry < 0 || c.entry >= ZEL_MENU_COMMANDS) return false;
    ++rows[c.entry];
  }
  for (int n : rows)
    if (n != 1) return false;
  return true;
}
static_assert(one_row_per_entry(), "every menu entry needs exactly one row of the command table");

constexpr Labels kFull = labels_of(false);
constexpr Labels kCompact = labels_of(true);

// A null entry means that its installer has not run or that the row has no function; run() then
// warns.
ZelCommandFn g_commands[ZEL_MENU_COMMANDS] = {};
bool g_ready = false;
// Entries in the order they were run, including those that had no function. It grows until
// ZelClearDispatchRecord is called.
std::vector<int> g_record;

// The rows marked ZEL_INSTALL_AT_ONCE are filled in at first use. g_ready keeps later calls from
// overwriting what ZelSetCommand has put there.
ZelCommandFn* commands() {
  if (!g_ready) {
    g_ready = true;
    for (const ZelCommand& c : gasZelCommandTable)
      if (c.installer == ZEL_INSTALL_AT_ONCE) g_commands[c.entry] = c.fn;
  }
  return g_commands;
}

// A menu without this pin counts as not pressed.
bool pressed(unitptr menu, int entry) {
  float* v = ZelValuePin(menu, 0, entry);
  return v && *v > 0;
}

// A label as the menu shows it: no hot-key mark, '~' a blank.
std::string shown_label(const char* label) {
  // "`Add~Note" comes out as "Add Note".
  std::string s;
  for (const char* p = label; p && *p; ++p)
    if (*p != '`') s += *p == '~' ? ' ' : *p;
  return s;
}

// A command whose code is not part of this build says so; nothing is done.
void run(unitptr menu, int entry) {
  // Noted before the function is called, so a command that dispatches others stands ahead of them
  // in the record.
  g_record.push_back(entry);
  if (ZelCommandFn fn = commands()[entry]) fn(menu);
  else vok_warning("zel: the command %s is not available in this build\n", shown_label(gacZelCommands[entry]).c_str());
}

// The commands after which the commands of a clicked command note run.
bool runs_note_commands(int entry) {
  switch (entry) {
    case ZEL_CMD_CONTROL: case ZEL_CMD_MAKECODE: case ZEL_CMD_DEFINE: case ZEL_CMD_ADDNOTE: case ZEL_CMD_COPY:
    case ZEL_CMD_LOAD: case ZEL_CMD_SAVE: case ZEL_CMD_CLEAR: case ZEL_CMD_REDRAW:
      return true;
    default:
      return false;
  }
}

// Table order decides when several buttons of a group are down: the first runs and the rest wait
// for another call. Hide and the circuit choice have group 0, which is never asked for, so they
// are not run from here.
int first_pressed(unitptr menu, int group) {
  for (const ZelCommand& c : gasZelCommandTable) {
    if (c.group != group) continue;
    int e = c.entry;
    if (pressed(menu, e)) {
      // A resting command runs nothing but still counts as handled, so in group 2 the folder
      // buttons are not tried either.
      if (c.rests_while_hidden && pressed(menu, ZEL_CMD_HIDE)) return 1;
      run(menu, e);
      if (runs_note_commands(e)) ZelDoAnnotationCommands();
      // The button is drawn released again: a dialog of the command may have
      // taken its release. (The command may have rebuilt the menu.)
      if (float* v = guMenue ? ZelValuePin(guMenue, 0, e) : nullptr)
        if (*v > 0) {
          *v = 0;
          vok_set_widgets(guMenue, -1);
        }
      return 1;
    }
  }
  return 0;
}

}  // namespace

// A const object at namespace scope is local to its source file unless declared extern, which lets
// other files use the array. kFull exists for the whole run, so the pointer stays valid.
extern const char* const* const gacZelCommands = kFull.data();
extern const char* const* const gacZelShortCommands = kCompact.data();

// Fills in the rows of one installer and leaves the others alone. Calling it again puts the
// table's functions back over any that ZelSetCommand has set for those rows.
void ZelInstallCommands(int installer) {
  ZelCommandFn* live = commands();
  for (const ZelCommand& c : gasZelCommandTable)
    if (c.installer == installer) live[c.entry] = c.fn;
}

// Entry 0 and numbers outside the menu are ignored. A null function makes the command unavailable,
// so pressing it gives the warning.
void ZelSetCommand(int entry, ZelCommandFn fn) {
  if (entry > 0 && entry < ZEL_MENU_COMMANDS) commands()[entry] = fn;
}

int ZelDispatchCommands(unitptr menu) {
  if (!menu) return 0;
  // Group 1 goes first, and both groups are tried on every call, so the result runs from 0 to 2.
  int n = first_pressed(menu, 1);
  int m = first_pressed(menu, 2);
  // No command of the second group: the folder buttons behind the commands.
  if (!m) {
    // The folder action may hand back a different menu, so guMenue takes whatever it returns.
    guMenue = ZelDoFolderButtonAction(ZEL_MENU_COMMANDS, ZelCompactMenu() ? gacZelShortCommands : gacZelCommands, menu);
    ZelDoAnnotationCommands();
  }
  return n + m;
}

const std::vector<int>& ZelDispatchRecord() { return g_record; }
void ZelClearDispatchRecord() { g_record.clear(); }

void ZelCmdRedraw(unitptr menu) {
  // Hidden windows are skipped, and menu may be null when the command does not come from a button.
  for (int k : {ZEL_WDW_MODULES, ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE, ZEL_WDW_MENU})
    if (gasIconWdw[k].visible) ZelRedrawIconWdw(&gasIconWdw[k]);
  ZelUpdateScopes(-1, gasIconWdw[ZEL_WDW_CIRCUIT].shown);
  if (guCircuitRoot) ctrl_unit(W_REDRAW, guCircuitRoot);
  if (menu) ctrl_unit(W_REDRAW, menu);
}
