// The popup commands of icons: the default list, the menu an icon shows,
// carrying out a chosen item (built-in commands, inner units, control modes),
// expanding by-reference icons, setting user dialog entries from assignments
// "@N=value", and the right-button Define shortcut of dialog windows.
#ifndef ZEL_MODEL_POPUP_CMDS_H
#define ZEL_MODEL_POPUP_CMDS_H

#include "zel_plugin.h"

// Raised when the Define Layout dialog was asked for from inside a user
// dialog; cleared when the define function is switched off.
extern int giZelDefineCommand2WasCalled;

// 1 when the list is the default list, alone or behind a version item
// "Version <major>.<minor>,"; else 0.
int ZelTestDefaultCommands(const char* list);
// The items the icon shows (a new text): its list without newlines; in a
// circuit that cannot be modified without "Define,Name,".
char* ZelMakeCommandMenu(unitptr icon);
// Carries out one chosen item on the icon (leading ':' skipped): an inner
// unit of that name, a built-in command, or a control mode by name; else an
// alert. Returns 1 when something was carried out, 0 after the alert.
int ZelExecuteCommand(const char* command, unitptr icon);
// Turns a by-reference icon (and with recursive the icons inside it, at every
// depth) into a normal icon.
void ZelExpandByReferenceDefinition(unitptr icon, int recursive);
// Sets value entry n (from 0) of a user dialog window from an assignment
// "@n=value": 1 on success, 0 on refusal (reported through error_msg). The
// caller refreshes the window.
int MkUserWdwEntry(unitptr window, int n, const char* value);

// The Define shortcut (button 3 in a dialog window).
void ZelEnableDefineFunction1(unitptr icon);
void ZelEnableDefineFunction2(unitptr icon);
void ZelDisableDefineFunction();
int ZelDefineCommand1(unitptr icon);
int ZelDefineCommand2(unitptr icon);
int ZelDefineCommand2WasCalled();

#endif
