// Icon geometry, field geometry and colours, and the editor's drawing
// primitives. Everything takes circuit coordinates (lower left origin) and
// draws into the current runtime window after scaling.
#ifndef ZEL_CANVAS_DRAW_H
#define ZEL_CANVAS_DRAW_H

#include "zel_plugin.h"

// One rectangle of an icon, relative to its lower left corner.
struct IconGeometryEntry {
  float x, y, w, h;
  int kind;           // colour index, or a negative value: neither drawn nor a zone
  const char* label;  // button letter, or none
};

enum { ZEL_ICON_ROWS = 15 };
extern const IconGeometryEntry gpsIconDef[ZEL_ICON_ROWS];

// The icon's position rounded to whole window units.
void ZelGetIconPos(unitptr icon, float* x, float* y);

void ZelDrawLine(int colour, float x1, float y1, float x2, float y2);
// A wire from (x1, y1) to (x2, y2) along its shape {x, y, offset}, with cut
// corners and its handle points.
void ZelDrawWireShape(const float* shape, int colour, float x1, float y1, float x2, float y2);
void ZelDrawBox(int a, int b, float x1, float y1, float x2, float y2);
void ZelDrawFrame(int a, int b, float x1, float y1, float x2, float y2);
void ZelDrawDashedFrame(int colour, float x1, float y1, float x2, float y2);
void ZelDrawDashedFrame2i(int x1, int y1, int x2, int y2, int colour);
void ZelDrawTile(int colour, int a, int b, float x1, float y1, float x2, float y2);
void ZelDrawArrow(int kind, int a, int b, int c, float x1, float y1, float x2, float y2);
// A horizontal rule from x1 to x2 at height y, window units.
void ZelDrawRule(int colour, int x1, int x2, int y);
void ZelRectf(float x1, float y1, float x2, float y2);
void ZelGridf(float x1, float y1, float x2, float y2);
void ZelRectf2(int a, int b, float x1, float y1, float x2, float y2);
void ZelRectf3(int colour, int a, int b, float x1, float y1, float x2, float y2);
void ZelTile3(int colour, int a, int b, float x1, float y1, float x2, float y2);
// Hatch of a rectangle in window units, colour 13.
void DrawLineGrid(int x1, int y1, int x2, int y2);

int getFieldGeom(unitptr icon, vok_field* f, float* x1, float* y1, float* x2, float* y2, float* pitch);
int getFieldPos(unitptr icon, vok_field* f, float* x, float* y);
int ZelPinColor(vok_pin* p);
int getFieldColor(vok_field* f);
int getPlainFieldDim(vok_field* f);


#endif
