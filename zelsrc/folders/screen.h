// The built-in folder screen: windows, plots, pointer input and drawing.
#ifndef ZEL_FOLDERS_SCREEN_H
#define ZEL_FOLDERS_SCREEN_H

#include "zel_plugin.h"

// The folder's records (Zel_V_of_screen, gasIconsOfFolder_screen and one
// ICONDEF_<icon> per icon are exported as well).
extern "C" {
extern ZelFolderRecord gsFolder_screen;
extern VokIconDef_ ICONDEF_xyplot;
}

#endif
