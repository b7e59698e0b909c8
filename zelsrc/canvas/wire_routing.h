// Routing of wires: the cheapest shape on a grid of candidates, scored by the
// icons crossed, the crossings with other wires and the length.
#ifndef ZEL_CANVAS_WIRE_ROUTING_H
#define ZEL_CANVAS_WIRE_ROUTING_H

#include "zel_plugin.h"

struct WireShape;

extern int giIconDX;
extern int giIconDY;

void improve_wire_shape(unitptr source, int x1, int y1, unitptr dest, int x2, int y2, WireShape* shape);
void ZelImproveWiresOf(unitptr container);
int num_icons_in_path(int x1, int y1, int a, int y, int b, int x2, int y2, int source_place, int dest_place,
                      const int* cx, const int* cy, int n);
float intersections_of_wire(float x1, float y1, float x2, float y2, const WireShape* shape, unitptr first);
int vertical_intersects_wireshape(float x1, float y1, float a, float y, float b, float x2, float y2, float X,
                                  float ya, float yb);

#endif
