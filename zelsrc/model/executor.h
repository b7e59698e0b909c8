// The editor's executor: a unit with its subunits under the skip flags,
// trace levels, type conversions and exception handlers; the init methods
// that run after a circuit is loaded, copied or shown; field type tests.
#ifndef ZEL_MODEL_EXECUTOR_H
#define ZEL_MODEL_EXECUTOR_H

#include "zel_plugin.h"

// Executes a unit and its subunit queue. >= 0 success, VOK_EXEC_EXCEPTION
// with the exception left pending, VOK_EXEC_BREAK when the unit's own exec
// method broke, or the other negative code a unit returned.
int zel_exec_unit(unitptr u);
int zel_adapt_unit(unitptr u);

// Control code -38 to the root icon's unit, then W_REDRAW to the icon's unit.
void ZelFindWindowHosts(unitptr icon);
// The "_init" units under the icon, when the current buffer allows auto
// start (busy cursor meanwhile); 1, or 0 when auto start is off.
int ZelExecInitMethods(unitptr icon);
void ZelExecInitMethods0(unitptr icon);
void ExecInitMethods(unitptr u);
// For a functional unit that no icon wraps.
void ZelExecInitMethodsForOrig(unitptr u);
// Reports a pending exception left by the init methods, with the icon nesting.
void ZelReportAnyInitializationErrors(unitptr icon);

// Some pin of the output field and some pin of the other are compatible.
int isTypeCompatiblePair(vok_field* a, vok_field* b);
int isFullyTypeCompatiblePair(vok_field* a, vok_field* b);

void ZelMemUsage();

#endif
