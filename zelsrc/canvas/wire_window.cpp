#include "canvas/wire_window.h"

#include "canvas/windows.h"
#include "model/wires.h"

int ZelShowWire() {
  IconWindow& w = gasIconWdw[ZEL_WDW_WIRE];
  if (!w.visible || w.id < 0) return 0;
  IconWindow* remembered = gpsCurrentIconWdw;
  if (!guSelectedWire) {
    vok_winset(w.id);
    vok_color(13);
    vok_clear();
    if (remembered && remembered->visible && remembered->id >= 0) vok_winset(remembered->id);
    return 0;
  }
  // A selected wire keeps what the window shows.
  return 0;
}
