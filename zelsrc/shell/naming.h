// Naming of icons: the name check, and the naming dialog for the icon at a
// point or the selected one.
#ifndef ZEL_SHELL_NAMING_H
#define ZEL_SHELL_NAMING_H

#include "zel_plugin.h"

// Names the icon; null on success, else the message (a dialog format) to show.
const char* ZelNameIcon(const char* name, unitptr icon);
void ZelNameIconAtPos(int x, int y);
void ZelNameSelectedIcon();

#endif
