// Keeping a container icon's sub-icons on the units of its wrapped container.
#ifndef ZEL_MODEL_MOVE_ICONS_H
#define ZEL_MODEL_MOVE_ICONS_H

#include "zel_plugin.h"

// Where a copy lies beside its source (x + shift, y - shift); 0 while a
// container is derived.
extern int giShiftOfCopy;
// The wrapped unit of the source of a strict copy while the copy is read.
extern unitptr guStrictCopyOrig;

// Makes the icons inside a container icon wrap the units inside its wrapped
// container again, place by place in queue order, to any depth.
void ZelCheckAndUpdateSubIcons(unitptr icon);

#endif
