// The Wire window: the selected wire's pins in two columns.
#ifndef ZEL_CANVAS_WIRE_WINDOW_H
#define ZEL_CANVAS_WIRE_WINDOW_H

#include "zel_plugin.h"

// Draws the Wire window for the selected wire: without one the window is
// cleared. Nothing when the window is hidden; the current editor window
// stays as it was. Returns 0.
int ZelShowWire();

#endif
