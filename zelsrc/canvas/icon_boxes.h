// The layout of a folder's icon box: its prototypes in rows across the
// Modules window, or across the bottom menu of the compact layout.
#ifndef ZEL_CANVAS_ICON_BOXES_H
#define ZEL_CANVAS_ICON_BOXES_H

#include "zel_plugin.h"

int ZelArrangeIcons(unitptr box);

#endif
