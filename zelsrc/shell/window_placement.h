// Placement of the windows that units open: the window specification the
// editor hands to a constructor, and the list of the windows each circuit
// opened, in opening order.
#ifndef ZEL_SHELL_WINDOW_PLACEMENT_H
#define ZEL_SHELL_WINDOW_PLACEMENT_H

#include "zel_plugin.h"

#define ZEL_RECENT_WINDOWS 400

// Per circuit buffer: window ids in opening order (VOK_NO_WINDOW when the
// slot has none); slot 0 is the command menu's window when it was open at
// the start, else VOK_NO_WINDOW.
extern int gaiRecentWdw[5][ZEL_RECENT_WINDOWS];
// Where a row of unit windows starts: right of the command menu.
extern int giZelLeftMargin;
// 1 from a placement until the window it placed is recorded.
extern int giWindowPlacementNeedsFinish;

char* zel_window_placement_internal(char* dst, const char* title, int x, int y, int w, int h);
// Records the window the unit just opened as its circuit's most recent one.
void zel_finish_window_placement(unitptr unit);
// At start-up after the command menu opened, and when it is rebuilt (slot 0
// and the margin only).
void ZelInitializeWindowPlacement();
void ZelReinitializeWindowPlacement();
// Right after the runtime is initialised: the editor's exported pointers
// (placement, SRCLINE, pcTVAL) and the runtime's variable finder.
void ZelInitFunctions();

#endif
