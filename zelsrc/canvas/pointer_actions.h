// Pointer actions that follow the mouse from a press to its release: moving
// and dropping icons, new icons from a folder's prototypes, the rubber band
// and new wires. (The actions are declared with the hot zones that register
// them.)
#ifndef ZEL_CANVAS_POINTER_ACTIONS_H
#define ZEL_CANVAS_POINTER_ACTIONS_H

#include "canvas/events.h"
#include "zel_plugin.h"

struct IconWindow;

int InstallOrRemoveWire(vok_field* a, vok_field* b, unitptr A, unitptr B, unitptr container);
unitptr supply_new_icon(int x, int y, VokIconDef_* def);
void ZelHighlightIcon(int on, unitptr icon);
int ZelShiftKeyPressed();
// Puts a dragged icon at (x, y) and moves the other selected icons and the
// wires between them along; 1 when anything else moved.
int ZelRepositionIcons(int x, int y, IconWindow* window, unitptr icon);

#endif
