// The Define Layout dialog: a container's user dialog (its variables, their
// names, the activation window, popup commands, label and kind) edited as a
// layout text of variable tokens, tried with Test and undone with Cancel.
#ifndef ZEL_MODEL_DEFINE_LAYOUT_H
#define ZEL_MODEL_DEFINE_LAYOUT_H

#include "zel_plugin.h"

// Runs the Define Layout dialog for a container icon (or the root icon, whose
// variables are the global ones); 1 when the icon has a user dialog
// definition afterwards, else 0.
int ZelDefineUnit(unitptr icon);

#endif
