#include "shell/commands.h"

#include <string>

#include "canvas/windows.h"
#include "folders/folder_menu.h"
#include "model/dialog_entries.h"
#include "model/scopes.h"
#include "shell/circuits.h"
#include "shell/main_loop.h"
#include "shell/menu.h"

namespace {

ZelCommandFn g_commands[ZEL_MENU_COMMANDS] = {};
std::vector<int> g_record;

const int kFirstGroup[] = {ZEL_CMD_INFO, ZEL_CMD_FIND, ZEL_CMD_PREFS, ZEL_CMD_QUIT, ZEL_CMD_STEP, ZEL_CMD_RUN};
const int kSecondGroup[] = {ZEL_CMD_CONTROL, ZEL_CMD_MAKECODE, ZEL_CMD_NAME, ZEL_CMD_DEFINE, ZEL_CMD_ADDNOTE,
                            ZEL_CMD_MOVE, ZEL_CMD_COPY, ZEL_CMD_LOAD, ZEL_CMD_SAVE, ZEL_CMD_HTML, ZEL_CMD_CLEAR,
                            ZEL_CMD_REDRAW};

bool pressed(unitptr menu, int entry) {
  float* v = ZelValuePin(menu, 0, entry);
  return v && *v > 0;
}

// A label as the menu shows it: no hot-key mark, '~' a blank.
std::string shown_label(const char* label) {
  std::string s;
  for (const char* p = label; p && *p; ++p)
    if (*p != '`') s += *p == '~' ? ' ' : *p;
  return s;
}

// A command whose code is not part of this build says so; nothing is done.
void run(unitptr menu, int entry) {
  g_record.push_back(entry);
  if (g_commands[entry]) g_commands[entry](menu);
  else vok_warning("zel: the command %s is not available in this build\n", shown_label(gacZelCommands[entry]).c_str());
}

template <size_t N>
int first_pressed(unitptr menu, const int (&group)[N]) {
  for (int e : group)
    if (pressed(menu, e)) {
      // Move, Copy and Html do nothing while Hide is pressed.
      if ((e == ZEL_CMD_MOVE || e == ZEL_CMD_COPY || e == ZEL_CMD_HTML || e == ZEL_CMD_ADDNOTE) &&
          pressed(menu, ZEL_CMD_HIDE))
        return 1;
      run(menu, e);
      // The button is drawn released again: a dialog of the command may have
      // taken its release. (The command may have rebuilt the menu.)
      if (float* v = guMenue ? ZelValuePin(guMenue, 0, e) : nullptr)
        if (*v > 0) {
          *v = 0;
          vok_set_widgets(guMenue, -1);
        }
      return 1;
    }
  return 0;
}

}  // namespace

void ZelSetCommand(int entry, ZelCommandFn fn) {
  if (entry > 0 && entry < ZEL_MENU_COMMANDS) g_commands[entry] = fn;
}

int ZelDispatchCommands(unitptr menu) {
  if (!menu) return 0;
  if (!g_commands[ZEL_CMD_REDRAW]) g_commands[ZEL_CMD_REDRAW] = ZelCmdRedraw;
  int n = first_pressed(menu, kFirstGroup);
  int m = first_pressed(menu, kSecondGroup);
  // No command of the second group: the folder buttons behind the commands.
  if (!m) guMenue = ZelDoFolderButtonAction(ZEL_MENU_COMMANDS, ZelCompactMenu() ? gacZelShortCommands : gacZelCommands, menu);
  return n + m;
}

const std::vector<int>& ZelDispatchRecord() { return g_record; }
void ZelClearDispatchRecord() { g_record.clear(); }

void ZelCmdRedraw(unitptr menu) {
  for (int k : {ZEL_WDW_MODULES, ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE, ZEL_WDW_MENU})
    if (gasIconWdw[k].visible) ZelRedrawIconWdw(&gasIconWdw[k]);
  ZelUpdateScopes(-1, gasIconWdw[ZEL_WDW_CIRCUIT].shown);
  if (guCircuitRoot) ctrl_unit(W_REDRAW, guCircuitRoot);
  if (menu) ctrl_unit(W_REDRAW, menu);
}
