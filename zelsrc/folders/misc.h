// The built-in folder misc: grid iterations, record merging and splitting,
// counters, arrays of units, remake units, one-shot and looping operators,
// sleeping, unit paths, 3-D to 2-D transforms, Voronoi tessellations and
// pin casts.
#ifndef ZEL_FOLDERS_MISC_H
#define ZEL_FOLDERS_MISC_H

#include "zel_plugin.h"

// The folder's records (Zel_V_of_misc, gasIconsOfFolder_misc and one
// ICONDEF_<icon> per icon are exported as well).
extern "C" {
extern ZelFolderRecord gsFolder_misc;
extern VokIconDef_ ICONDEF_for_loop;
extern VokIconDef_ ICONDEF_zelrpc;
extern VokIconDef_ ICONDEF_exception_handler;
}

#endif
