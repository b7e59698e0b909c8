// The command table: every button of the command menu with its labels, its
// dispatch group and its function. The menu's labels, the order in which
// pressed buttons are dispatched and the installers all read the table.
#ifndef ZEL_SHELL_COMMANDS_H
#define ZEL_SHELL_COMMANDS_H

#include <vector>

#include "zel_plugin.h"

// Menu entries of the command buttons (the button's place in the menu).
enum {
  ZEL_CMD_CIRCUIT = 0, ZEL_CMD_REDRAW, ZEL_CMD_HIDE, ZEL_CMD_INFO, ZEL_CMD_FIND, ZEL_CMD_PREFS, ZEL_CMD_STEP,
  ZEL_CMD_RUN, ZEL_CMD_CONTROL, ZEL_CMD_MAKECODE, ZEL_CMD_NAME, ZEL_CMD_DEFINE, ZEL_CMD_ADDNOTE, ZEL_CMD_MOVE,
  ZEL_CMD_LOAD, ZEL_CMD_COPY, ZEL_CMD_SAVE, ZEL_CMD_CLEAR, ZEL_CMD_HTML, ZEL_CMD_QUIT,
  ZEL_MENU_COMMANDS
};

typedef void (*ZelCommandFn)(unitptr menu);

// Who makes a command live: at once, or the part of the editor that needs it
// ready first (the main loop's run and editing commands, the file commands
// after the start-up options were read).
enum { ZEL_INSTALL_AT_ONCE = 0, ZEL_INSTALL_RUN, ZEL_INSTALL_EDITOR, ZEL_INSTALL_FILE };

// One row of the command table.
struct ZelCommand {
  int entry;               // ZEL_CMD_*
  const char* name;        // label of the full menu, '`' before the hot key
  const char* short_name;  // label of the compact menu
  int group;               // dispatch group: 1 before 2; 0 the main loop handles it
  bool rests_while_hidden; // does nothing while Hide is pressed
  int installer;           // ZEL_INSTALL_*
  ZelCommandFn fn;         // none: not part of this build
};

// The rows in dispatch order within each group.
extern const ZelCommand gasZelCommandTable[];
extern const int giZelCommandTableSize;

// Makes the commands of one installer live.
void ZelInstallCommands(int installer);
// Replaces the live command of one menu entry.
void ZelSetCommand(int entry, ZelCommandFn fn);

// Runs the first pressed command of the first group (Info, Find, Pref's,
// Quit, Step, Run), then the first of the second group. Answers how many ran.
int ZelDispatchCommands(unitptr menu);
// The entries dispatched, in order, since the record was last cleared.
const std::vector<int>& ZelDispatchRecord();
void ZelClearDispatchRecord();

void ZelCmdRedraw(unitptr menu);

#endif
