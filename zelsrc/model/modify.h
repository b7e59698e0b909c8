// The modify protocol: applying an icon's user dialog and rebuilding the
// icon from it (a container is derived anew and put in the old one's place,
// another icon's constructor runs again), and the Modify container dialog of
// void-unit containers.
#ifndef ZEL_MODEL_MODIFY_H
#define ZEL_MODEL_MODIFY_H

#include "zel_plugin.h"

// Raised when the Define Layout dialog is asked for from inside a user
// dialog; cleared when the define function is switched off.
extern int giZelDefineCommand2WasCalled;

// Applies the icon's current user dialog without showing it; the icon now
// in place (the old one or its replacement).
unitptr ZelModifyIcon(unitptr icon);
// Shows the user dialog first; Ok without a change does nothing. *cancelled
// becomes 1 on Cancel, 0 when a container was rebuilt.
unitptr ZelModifyIcon0(unitptr icon, int* cancelled);
// As ZelModifyIcon0, but Ok always rebuilds.
unitptr ZelModifyIcon1(unitptr icon, int* cancelled);
// The Modify container dialog of a void-unit container; returns the icon.
unitptr ZelModifyVoidUnit(unitptr icon);
// 1 when the AddField format is one of s, c, i, f, t directly followed by
// an integer (the check of the Modify container dialog).
int ZelLegalAddFieldFormat(const char* format);

// Waiting for a container's threads after T_STOPTHREADS: polls every 20 ms;
// after this many seconds the user may wait on or give up (for tests).
void ZelSetThreadWaitSeconds(double seconds);

#endif
