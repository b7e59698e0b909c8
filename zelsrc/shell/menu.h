// The command menu: a dialog window of the circuit selector, Redraw, Hide and
// the command buttons, in a full and a compact layout.
#ifndef ZEL_SHELL_MENU_H
#define ZEL_SHELL_MENU_H

#include <string>

#include "shell/commands.h"
#include "zel_plugin.h"

// The labels of the command table by menu entry (full and compact menu).
extern const char* const* const gacZelCommands;
extern const char* const* const gacZelShortCommands;

// The dialog format of the first n labels of a table (without folder buttons).
std::string ZelMenuFormat(int n, const char* const* commands);
unitptr ZelCreateMenuUnit(int n, const char* const* commands);
void ZelRemoveMenuUnit(unitptr menu);
void ZelEnableCompactMenu();
void ZelDisableCompactMenu();
int ZelCompactMenu();

#endif
