// Step, Run and Control: running circuits from the editor, breaking a run,
// sending control codes, and the report of runtime exceptions.
#ifndef ZEL_SHELL_RUN_H
#define ZEL_SHELL_RUN_H

#include "zel_plugin.h"

extern int giZelExitFlag;
extern int giCurrentStep;

// Steps the displayed circuit icon by icon, or the icon alone.
void ZelCmdStep(unitptr icon);
void CmdStep(unitptr icon, int single);
// Executes the one selected icon of the displayed container once (its wrapped
// unit through the runtime), when it may be modified; pending keys are dropped.
void ZelExecuteSelectedIcon();
// Runs the displayed circuit n times; Esc asks whether to break.
void ZelCmdRun(int n);
// The runtime's user-break hook: polls a key at most every 200 ms.
int ZelCheckUsrBreak();
// Asks whether to break the run; sets and returns giZelExitFlag.
int zel_exit_routine();
void ZelClearExitFlag();
int ZelExitFlag();
// Title of the icon below `icon` that wraps the unit: label without '|'
// and "-<serial>", or "(native VOK unit)". Static buffer, valid until the next call.
const char* ZelIconTitleFromOrig(unitptr unit, unitptr icon);
// The Control dialog; code is a first code to send (0: none).
void ZelCmdCtrl(unitptr dialog, int code);
// The Control dialog the Control button runs.
void ZelSetControlDialog(unitptr dialog);
unitptr ZelControlDialog();

// Writes the pending exception to standard error: the heading (a format
// taking the exception's kind), the failing unit's icon and each enclosing
// icon up to the one shown, and the description; clears the exception.
void ZelReportRuntimeException(const char* heading, unitptr shown_icon);

// The steps of -x on the circuit shown: count executions of the runtime's
// exec_unit, each followed by adapt_unit when adapt is set. Returns count.
int ZelRunSteps(int count, int adapt);

#endif
