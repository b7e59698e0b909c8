#include "model/move_icons.h"

#include "model/icons.h"

namespace {

bool skipped(unitptr u) {
  // Units of the icon queue that are no icons (wires, notes) have no place
  // among the wrapped container's units.
  return !isIconUnit(u);
}

}  // namespace

void ZelCheckAndUpdateSubIcons(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->wrapped || ZelIconExportsMethods(icon) || vok_is_thread_box(r->wrapped)) return;
  unitptr u = r->wrapped->first;
  for (unitptr s = icon->first; s && u; s = s->next) {
    if (skipped(s)) continue;
    IconRecord* sr = ZelIconRecord(s);
    if (sr && sr->wrapped != u) sr->wrapped = u;
    ZelCheckAndUpdateSubIcons(s);
    u = u->next;
  }
}
