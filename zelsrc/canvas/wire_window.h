// The Wire window: the selected wire's pins in two columns.
#ifndef ZEL_CANVAS_WIRE_WINDOW_H
#define ZEL_CANVAS_WIRE_WINDOW_H

#include "zel_plugin.h"

// Draws the Wire window for the selected wire: without one the window is
// cleared. Nothing when the window is hidden; the current editor window
// stays as it was. Returns 0.
int ZelShowWire();

struct EditorEvent;

// The destination pin whose line lies under the pointer, -1 for none.
extern int giEditedWire;

// Prepares the box for the mouse handling of the Wire window: the box's
// field counts become the column sizes and the Wire window stays current.
void ZelInitWireBox(unitptr box);
// The box's adapt method: on the focus probe in the Wire window it prepares
// the box and registers ZelEditWireEvent.
int adapt_wire_box(unitptr box);
// Makes a connection by a drag from a pin of one column to one of the
// other, removes one by a click on its line.
int ZelEditWireEvent(EditorEvent* ev, void* box);
// Both columns: pin k of a column a bar from x to x + width centred at
// y0 - k * pitch; flat bars above 25 pins.
int ZelDrawPins(int nl, const int* lcol, int nr, const int* rcol, float lx, float ly0, float lw, float lp, float rx,
                float ry0, float rw, float rp);
// A line for each connection the wire carries and a mark on its pin; pins
// fed by other wires get only the mark, in the background colour.
int ZelDrawWires(unitptr wire, int background, float lx, float ly0, float lw, float lp, float rx, float ry0,
                 float rw, float rp);

#endif
