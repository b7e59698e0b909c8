/*
 * Places the icons of one folder in rows from the top left, storing positions through
 * ZelSetIconPos without drawing anything. A first pass counts the icons so that the row pitch can
 * be settled, and a second hands out the places; units that are not icons take none.
 */
#include "canvas/icon_boxes.h"

#include <algorithm>
#include <cmath>

#include "canvas/canvas_hooks.h"
#include "canvas/icon_draw.h"
#include "canvas/windows.h"
#include "model/icons.h"

int ZelArrangeIcons(unitptr box) {
  if (!box || is_not_unit(box)) return 0;
  int n = 0;
  for (unitptr s = box->first; s; s = s->next)
    if (isIconUnit(s)) ++n;
  const bool compact = gZelCanvasHooks.compact_gui() != 0;
  const IconWindow& area = gasIconWdw[compact ? ZEL_WDW_CIRCUIT : ZEL_WDW_MODULES];
  const float W = static_cast<float>(area.w);
  const float H = compact ? std::trunc(0.32f * static_cast<float>(area.h)) : static_cast<float>(area.h);
  const float ih = 80.0f - static_cast<float>(giZelSqueezeDy) * gfVokCurrentFontDy;
  const float dx = compact && n > 20 ? 89.0f : 95.0f;
  if (n == 0) return 0;
  float dy = ih + 15.0f;
  const int rows = static_cast<int>(std::trunc((H - 15.0f) / dy));
  // A window narrower than a column still holds one.
  const int columns = std::max(1, static_cast<int>(std::trunc((W - 15.0f) / dx)));
  if (n > rows * columns) {
    // More icons than places: the rows are pressed together (one row stays as it is).
    const int used = (n + columns - 1) / columns;
    // The top row sits at H - ih - 15, so this pitch puts the last row at 15: with H 400, ih 60
    // and 4 rows, dy is 310 / 3 and y runs from 325 down to 15.
    if (used > 1) dy = (H - 30.0f - ih) / static_cast<float>(used - 1);
  }
  float x = 15.0f, y = H - ih - 15.0f;
  for (unitptr s = box->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    ZelSetIconPos(s, x, y);
    x += dx;
    if (x + dx >= W) {
      x = 15.0f;
      y -= dy;
    }
  }
  return 0;
}
