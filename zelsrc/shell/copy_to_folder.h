// Copying an icon into the current folder when that is a folder directory:
// its circuit becomes a new (versioned) icon type there.
#ifndef ZEL_SHELL_COPY_TO_FOLDER_H
#define ZEL_SHELL_COPY_TO_FOLDER_H

#include "zel_plugin.h"

void ZelCopyIconIntoLoadableFolder(unitptr icon);

#endif
