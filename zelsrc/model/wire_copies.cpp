// Wires that join two fields as a whole.
#include "model/wire_copies.h"

#include "model/wires.h"

int isFullConnection(unitptr wire) {
  WireRecord* r = isWireUnit(wire) ? ZelWireRecord(wire) : nullptr;
  if (!r) return 0;
  vok_field *s = nullptr, *d = nullptr;
  getFieldsFromWireVarptr(&s, &d, r);
  if (!s || !d || !isFullyTypeCompatiblePair(s, d)) return 0;
  WireConnectionTable* t = r->psWireDef;
  if (!t || t->pin_count <= 0) return 1;
  for (int j = 0; j < t->pin_count; ++j)
    if (!t->SrcOf || t->SrcOf[j] != j || !t->WireThatFeeds || t->WireThatFeeds[j] != wire) return 0;
  return 1;
}

int isFullConnection1(unitptr wire) {
  WireRecord* r = isWireUnit(wire) ? ZelWireRecord(wire) : nullptr;
  if (!r) return 0;
  vok_field *s = nullptr, *d = nullptr;
  getFieldsFromWireVarptr(&s, &d, r);
  if (!s || !d) return 0;
  bool sv = (d->npins > 0 && is_legal_sv(s, d->pins[0])) || (s->npins > 0 && is_legal_sv(d, s->pins[0]));
  if (!sv) return isFullConnection(wire);
  WireConnectionTable* t = r->psWireDef;
  return t && t->SrcOf && t->WireThatFeeds && ZelWireTableSize(t) > 0 && t->SrcOf[0] == 0 &&
                 t->WireThatFeeds[0] == wire
             ? 1
             : 0;
}
