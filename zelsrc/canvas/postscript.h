// The PostScript twins of the drawing routines: while the runtime writes an
// EPS drawing (fpPostScript set, no measuring pass) they write the same
// figures in circuit units.
#ifndef ZEL_CANVAS_POSTSCRIPT_H
#define ZEL_CANVAS_POSTSCRIPT_H

#include "zel_plugin.h"

// True while the twins write (a stream is open and no measuring pass runs).
bool ZelPSActive();
void ps_text(const char* text);  // writes the text as it is
void ps_move2i(int x, int y);
void ps_cmov2i(int x, int y);
void ps_draw2i(int x, int y);
void ps_rectfi(int x1, int y1, int x2, int y2);
void ps_arrowfi(int kind, int x1, int y1, int x2, int y2);
void ps_circ2i(int x, int y, int r);
void ps_drawtile(int x1, int y1, int x2, int y2, int fill, int a, int b);
void ps_charstr(const char* text);
void ps_color(int colour);
void ps_dashed(int on);
// Forgets the last colour written (a new drawing starts).
void ZelResetPSColor();

#endif
