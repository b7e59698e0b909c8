// The error printer: warnings, errors and messages of the runtime and of
// units, shown one report at a time for all threads, with the failing
// unit's icon; and the collection of rebuild messages.
#ifndef ZEL_SHELL_ERRORS_H
#define ZEL_SHELL_ERRORS_H

#include "zel_plugin.h"

// Makes the error mutex and the thread keys (first call only).
void ZelInitErrorReporting();
// The hooks given to set_vok_errorhandler.
void ErrorPrinter(const char* text);
void ErrorHandler();
// Forgets the calling thread's skipped messages and its reports-off mark.
void ZelEnableErrorReport();
// Silences reports of the calling thread until they are enabled again.
void ZelDisableErrorReport();
int ZelErrorPrinterActive();
// The icon below `icon` that shows the unit, else the deepest icon whose
// wrapped unit contains it; none when no icon does.
unitptr getErrorIconFromOrig1(unitptr unit, unitptr icon);
// ZelDisplayError, which shows where an error arose: canvas/bottom_menu.h.
// Mode 0 starts a new collection (returns the previous one), 1 appends,
// -1 puts the text in front; other modes return the current one.
const char* ZelCollectErrorMsg(const char* text, int mode);

#endif
