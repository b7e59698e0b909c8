#include "canvas/icon_draw.h"

#include <cstring>
#include <string>

#include "canvas/titles.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/dialogs.h"

// Icons draw only while their window is being drawn.
void ZelDrawIcon(unitptr icon) {
  IconWindow* w = gpsCurrentIconWdw;
  IconRecord* r = ZelIconRecord(icon);
  if (!w || !r || w->id < 0 || !w->visible || icon == w->shown) return;
  float x = 0, y = 0;
  ZelIconPos(icon, &x, &y);
  int x1 = static_cast<int>(x * gfZelXScale), y1 = static_cast<int>(y * gfZelYScale);
  int x2 = static_cast<int>((x + 80) * gfZelXScale), y2 = static_cast<int>((y + 80) * gfZelYScale);
  int colour = (r->flags & ZEL_ICON_SELECTED) ? 15 : 12;
  if (r->flags & ZEL_ICON_HIGHLIGHTED) colour = (r->flags & ZEL_ICON_SELECTED) ? 19 : 18;
  vok_draw_tile(x1, y1, x2, y2, colour, 16, 17);
  vok_color(0);
  ZelDrawTitle(r->label, 0, r->serial, icon, x + 40, y + 46);
}
