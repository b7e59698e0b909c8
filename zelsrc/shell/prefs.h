// The commands the main loop carries out itself: Prefs and the preference
// values, Hide, Quit and Name.
#ifndef ZEL_SHELL_PREFS_H
#define ZEL_SHELL_PREFS_H

#include "canvas/events.h"
#include "model/icons.h"
#include "zel_plugin.h"

extern int giPrefHide;
extern int giPrefConfirm;
extern int giPrefSaveLoadableIconsWithData;

// The preferences from the Prefs dialog (also at start-up after the saved state).
void ZelReadPrefs();
void UpdateCircuitPrefs();
int ZelSetNewPrefs();
void ZelUpdatePinInfoModeInPrefs(int mode);

void ZelCmdPrefs(unitptr menu);
void ZelCmdHide(int hide, unitptr menu);
// The Exit dialog the Quit command asks (made at start-up).
void ZelSetExitDialog(unitptr dialog);
unitptr ZelExitDialog();
void ZelCmdQuit(unitptr menu);
void ZelCmdName(unitptr menu);
int FinishNameAction(EditorEvent* ev, void* box);
// Called before the program ends by Quit, when set.
extern void (*ZelWithdrawFromApplication)();

// The Define command: the Define Layout dialog of the shown container.
void ZelCmdDefine(unitptr menu);

// The Copy command; it copies from guSourceIconForCopy (none: the shown one).
void ZelCmdCopy(unitptr menu);

#endif
