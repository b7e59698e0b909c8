// Dispatch of pressed command-menu buttons in their fixed order, and the
// commands that need nothing beyond the editor's windows.
#ifndef ZEL_SHELL_COMMANDS_H
#define ZEL_SHELL_COMMANDS_H

#include <vector>

#include "zel_plugin.h"

// Menu entries of the command buttons.
enum {
  ZEL_CMD_REDRAW = 1, ZEL_CMD_HIDE, ZEL_CMD_INFO, ZEL_CMD_FIND, ZEL_CMD_PREFS, ZEL_CMD_STEP, ZEL_CMD_RUN,
  ZEL_CMD_CONTROL, ZEL_CMD_MAKECODE, ZEL_CMD_NAME, ZEL_CMD_DEFINE, ZEL_CMD_ADDNOTE, ZEL_CMD_MOVE, ZEL_CMD_LOAD,
  ZEL_CMD_COPY, ZEL_CMD_SAVE, ZEL_CMD_CLEAR, ZEL_CMD_HTML, ZEL_CMD_QUIT
};

// The command of one menu entry; its owner installs it.
typedef void (*ZelCommandFn)(unitptr menu);
void ZelSetCommand(int entry, ZelCommandFn fn);

// Runs the first pressed command of the first group (Info, Find, Pref's,
// Quit, Step, Run), then the first of the second group. Answers how many ran.
int ZelDispatchCommands(unitptr menu);
// The entries dispatched, in order, since the record was last cleared.
const std::vector<int>& ZelDispatchRecord();
void ZelClearDispatchRecord();

void ZelCmdRedraw(unitptr menu);

#endif
