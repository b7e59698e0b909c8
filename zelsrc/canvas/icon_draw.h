// Drawing of icons into the current editor window.
#ifndef ZEL_CANVAS_ICON_DRAW_H
#define ZEL_CANVAS_ICON_DRAW_H

#include "canvas/windows.h"
#include "zel_plugin.h"

// Height the icons of a folder's icon box lose at the top, in font heights.
extern int giZelSqueezeDy;

// Draws the icon into the current editor window: tile, frames, buttons and
// their marks, pin bars, title; an open container only its edge fields.
void ZelDrawIcon(unitptr icon);
void ZelDrawFields(unitptr icon, float ox, float oy, float scx, float scy);
void ZelDrawFields1(unitptr icon, vok_field** fields, int n, float ox, float oy, float scx, float scy);

// The sides of a rectangle that do not cross the container's icons.
void ZelDrawNonintersectingFrame(int colour, int dashed, unitptr container, float x1, float y1, float x2, float y2);
// Repaints an area {x min, x max, y min, y max} of icon positions of a window
// after a change; a moved icon (or none) is drawn last, on top.
void ZelRedrawAfterIconMove(unitptr moved, float old_x, float old_y, const int area[4], IconWindow* w);
void ZelRedrawArea(int x_min, int y_min, int x_max, int y_max);
// Set while ZelRedrawArea runs: operator and operand frames are left alone.
extern int giNoMarkings;

#endif
