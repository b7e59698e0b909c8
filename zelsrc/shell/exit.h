// The normal end of the editor: the exit-status file and the orderly take-down.
#ifndef ZEL_SHELL_EXIT_H
#define ZEL_SHELL_EXIT_H

#include "zel_plugin.h"

// Writes the saved state of the five dialogs; a file that cannot be written is skipped silently.
void SaveStatus(const char* path, unitptr prefs, unitptr load, unitptr save, unitptr code, unitptr print);
void zel_cleanup(int full);

#endif
