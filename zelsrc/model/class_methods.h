// Class containers and their method icons: what an icon offers of its
// parameter dialog and of modification.
#ifndef ZEL_MODEL_CLASS_METHODS_H
#define ZEL_MODEL_CLASS_METHODS_H

#include "zel_plugin.h"

// 1 when the icon (or, for a method reference, the referenced unit's icon)
// offers a parameter dialog.
int IconHasParameters(unitptr icon);
// 1 when the icon offers modification.
int ZelIconAllowsModify(unitptr icon);

#endif
