// The command menu: a dialog window of the circuit selector, Redraw, Hide and
// the command buttons, in a full and a compact layout.
#ifndef ZEL_SHELL_MENU_H
#define ZEL_SHELL_MENU_H

#include <string>

#include "zel_plugin.h"

enum { ZEL_MENU_COMMANDS = 20 };
extern const char* const gacZelCommands[ZEL_MENU_COMMANDS];
extern const char* const gacZelShortCommands[ZEL_MENU_COMMANDS];

// The dialog format of the first n labels of a table (without folder buttons).
std::string ZelMenuFormat(int n, const char* const* commands);
unitptr ZelCreateMenuUnit(int n, const char* const* commands);
void ZelRemoveMenuUnit(unitptr menu);
void ZelEnableCompactMenu();
void ZelDisableCompactMenu();
int ZelCompactMenu();

#endif
