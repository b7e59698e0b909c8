// The editor's keys outside the dialogs: the F1 help window, F12 (hide
// everything until "Unhide"), and the Alt keys of the command menu.
#ifndef ZEL_SHELL_KEYS_H
#define ZEL_SHELL_KEYS_H

#include "zel_plugin.h"

extern unitptr guF1Window;
extern int giF1WindowIsClosed;
extern unitptr guHideWindow;

void ZelCreateF1_Window();
void ZelCreateHideWindow();
// Toggles the help window; ZelDoF1Window only closes it when open.
void F1_function();
void ZelDoF1Window();
void F12_function();
// The Alt key of the menu's last event: 0 none, 1 done, 2 circuit selector
// set, 3 a menu button pressed through its hot key.
int ZelCheckAndDoAltCmd(unitptr menu);

#endif
