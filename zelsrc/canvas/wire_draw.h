// Drawing of wires, their straightening after icon moves, and the mouse
// adjustment of their shapes.
#ifndef ZEL_CANVAS_WIRE_DRAW_H
#define ZEL_CANVAS_WIRE_DRAW_H

#include "canvas/events.h"
#include "zel_plugin.h"

struct WireShape;

int draw_wire_unit(unitptr wire, int colour, int straighten);
void ZelRedrawWires();
void ZelUndrawMovedWires();
int ZelStraightenMovedWires();
void move_wire(unitptr unit, int dx, int dy);
void straightenWireShape(WireShape* shape, int erase, float x1, float y1, float x2, float y2);
int icons_crossed_by_vseg_of(const WireShape* shape, float ya, float yb);
int adjustWireShape(WireShape* shape, int px, int py, int apply, float tolerance, float x1, float y1, float x2,
                    float y2);
int adapt_wire_unit(unitptr wire);
int AdjustWireAction(EditorEvent* ev, void* wire);
void UndrawVoidWires(unitptr keep, unitptr container);
void RmSelectedWireIfVoid();
// The connection points of the wire's two fields; 0 when a field is missing.
int ZelWireEnds(unitptr wire, float* x1, float* y1, float* x2, float* y2);

#endif
