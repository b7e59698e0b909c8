// Drawing of icons into the current editor window.
#ifndef ZEL_CANVAS_ICON_DRAW_H
#define ZEL_CANVAS_ICON_DRAW_H

#include "zel_plugin.h"

// Height the icons of a folder's icon box lose at the top, in font heights.
extern int giZelSqueezeDy;

// Draws the icon into the current editor window: tile, frames, buttons and
// their marks, pin bars, title; an open container only its edge fields.
void ZelDrawIcon(unitptr icon);
void ZelDrawFields(unitptr icon, float ox, float oy, float scx, float scy);
void ZelDrawFields1(unitptr icon, vok_field** fields, int n, float ox, float oy, float scx, float scy);

#endif
