// The built-in folder stdr.
#ifndef ZEL_FOLDERS_STDR_H
#define ZEL_FOLDERS_STDR_H

#include "zel_plugin.h"

// Writes prefix and text (leading blanks skipped) into out, cut at the first
// blank and to 19 characters; out holds at least 20 bytes.
char* MkLengthLimitedName(char* out, const char* text, const char* prefix);

// The folder's records (Zel_V_of_stdr, gasIconsOfFolder_stdr and one
// ICONDEF_<icon> per icon are exported as well).
extern "C" {
extern ZelFolderRecord gsFolder_stdr;
extern VokIconDef_ ICONDEF_container;
extern VokIconDef_ ICONDEF_void_unit;
}

#endif
