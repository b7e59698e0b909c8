// Drawing of icons into the current editor window.
#ifndef ZEL_CANVAS_ICON_DRAW_H
#define ZEL_CANVAS_ICON_DRAW_H

#include "zel_plugin.h"

// The icon's square and its label, in the window being drawn.
void ZelDrawIcon(unitptr icon);

#endif
