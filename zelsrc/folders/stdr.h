// The built-in folder stdr.
#ifndef ZEL_FOLDERS_STDR_H
#define ZEL_FOLDERS_STDR_H

#include "zel_plugin.h"

// Writes prefix and text (leading blanks skipped) into out, cut at the first
// blank and to 19 characters; out holds at least 20 bytes.
char* MkLengthLimitedName(char* out, const char* text, const char* prefix);

ZelIconRow* ZelStdrRows();
VokIconDef_* ZelStdrContainerDef();
VokIconDef_* ZelStdrVoidUnitDef();

#endif
