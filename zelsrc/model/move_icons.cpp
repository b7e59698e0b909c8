#include "model/move_icons.h"

#include "model/icons.h"

int giShiftOfCopy = 25;
unitptr guStrictCopyOrig = nullptr;

void ZelCheckAndUpdateSubIcons(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->wrapped || ZelIconExportsMethods(icon) || vok_is_thread_box(r->wrapped)) return;
  unitptr u = r->wrapped->first;
  for (unitptr s = icon->first; s && u; s = s->next) {
    // Wires and notes of the icon queue have no place among the wrapped units.
    if (!isIconUnit(s)) continue;
    IconRecord* sr = ZelIconRecord(s);
    if (sr && sr->wrapped != u) sr->wrapped = u;
    ZelCheckAndUpdateSubIcons(s);
    u = u->next;
  }
}
