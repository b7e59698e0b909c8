// Reading a circuit file into a circuit buffer, moving what was read into the
// displayed container, and the buffer's load directory.
#ifndef ZEL_SHELL_CIRCUIT_LOAD_H
#define ZEL_SHELL_CIRCUIT_LOAD_H

#include <cstdio>

#include "zel_plugin.h"

// Chooses a buffer for the stream (a whole circuit goes to an empty or
// free-marked one, else the current one after a question when ask is 1) and
// reads it into a fresh root icon, which is returned (none when declined).
// The stream stays open.
unitptr ZelLoadCircuitFileIntoBuffer(int ask, int auto_start, FILE* fp);
// Moves everything the loaded icon holds into the destination container;
// with take_user_windows its user dialog goes along.
void ZelReplaceCurrentCircuitWithBuffer(unitptr loaded, unitptr destination, int take_user_windows);
// Removes the emptied root icon of a load (not the container it wraps).
void ZelRemoveLoadedIcon(unitptr loaded);
void ZelRedefineLoadPath(const char* dir);
void ZelUpdateLoadPathFor(unitptr icon, const char* dir);
// 1 when the file may be saved (its directory matches "$LOAD_DIR", or the
// user agreed to replace the tokens), 0 to stop.
int ZelLoadPathOkForSave(unitptr icon, const char* file);
const char* ZelGetLoadPath();
// Removes every unit below the icon (icons, wires, notes).
void ZelEmptyIconBox(unitptr icon);
// Removes the icon's user dialog and its definition.
void ZelDropUserDefinition(unitptr icon);
void ZelUpdateCircuitWindowTitle(const char* path);
void EndLoadingMessage();

#endif
