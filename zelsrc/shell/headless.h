// An editor without windows in the calling process: the runtime, the
// circuit roots, the built-in folders and the substitution hooks. For tests,
// benchmarks and fuzz harnesses.
#ifndef ZEL_SHELL_HEADLESS_H
#define ZEL_SHELL_HEADLESS_H

#include "zel_plugin.h"

// Once per process; batch nonzero runs dialogs from scripted answers.
void ZelSetUpHeadlessEditor(int batch);

// Removes every unit inside a root icon and its header values (name, user
// dialog, variable names, application window); 0 when a unit would not go.
int ZelEmptyRootIcon(unitptr root_icon);

#endif
