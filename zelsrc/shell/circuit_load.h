// What a load needs beyond the buffers: the load directory for a unit loaded
// into a circuit, its check before a save.
#ifndef ZEL_SHELL_CIRCUIT_LOAD_H
#define ZEL_SHELL_CIRCUIT_LOAD_H

#include <cstdio>

#include "shell/circuits.h"
#include "zel_plugin.h"

// Removes the emptied root icon of a load (not the container it wraps).
void ZelRemoveLoadedIcon(unitptr loaded);
void ZelUpdateLoadPathFor(unitptr icon, const char* dir);
// 1 when the file may be saved (its directory matches "$LOAD_DIR", or the
// user agreed to replace the tokens), 0 to stop.
int ZelLoadPathOkForSave(unitptr icon, const char* file);
const char* ZelGetLoadPath();

#endif
