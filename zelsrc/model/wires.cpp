// Wire units, their connection tables and their WIRE entries.
//
// A table entry in use means the runtime holds the join it names. A
// whole-field connection (a vector pin against a field of as many scalar
// pins) is recorded as one entry and joined and undone with all its pins.
#include "model/wires.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"

// Creates, loads, saves, redraws and removes the wires between icon fields. A wire unit stores a
// pointer to its record, which names both ends by icon, side and field id; the fields are looked
// up from these when needed. wire_unit builds the record and takes over the table of a wire
// already entering the same destination field, or makes a new one. Interactive connections then
// pass through AddConnectionFromTo or a packed whole-field join, while load_wire_unit asks for no
// joins and makes them from the file's pin list. The index of destination fields and the
// queue-place index are shared state that must follow changes to wires and queues.
unitptr guSelectedWire = nullptr;
unitptr guHighlightedWire = nullptr;
// While nonzero, remove_wire_unit still clears the wire's table entries and frees its data but
// leaves the runtime joins in place.
int giPreserveOrigWires = 0;

namespace {

vok_pin* pin_of(vok_field* f, int k) { return f && k >= 0 && k < f->npins ? f->pins[k] : nullptr; }

// Ids index the output or input array of the unit the icon wraps, not of the icon itself. An id
// out of range or a missing array gives null, which callers treat as a field that is not there.
vok_field* field_of(unitptr icon, int is_out, int id) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u || id < 0) return nullptr;
  if (is_out) return id < u->nout && u->out ? u->out[id] : nullptr;
  return id < u->ninp && u->inp ? u->inp[id] : nullptr;
}

vok_selector selector_of(vok_field* f) { return vok_selector{id_of_f(f), is_out_f(f)}; }

// At least one slot is allocated even when pin_count is zero or negative (packed), because entry 0
// also records whole-field connections. Slots start at -1, since 0 is a valid source pin. The
// zeroed share_count means one wire uses the table.
WireConnectionTable* new_table(int pin_count) {
  auto* t = static_cast<WireConnectionTable*>(std::calloc(1, sizeof(WireConnectionTable)));
  t->pin_count = pin_count;
  int n = pin_count > 1 ? pin_count : 1;
  t->SrcOf = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
  t->WireThatFeeds = static_cast<unitptr*>(std::calloc(n, sizeof(unitptr)));
  for (int k = 0; k < n; ++k) t->SrcOf[k] = -1;
  return t;
}

void clear_entry(WireConnectionTable* t, int k) {
  t->SrcOf[k] = -1;
  t->WireThatFeeds[k] = nullptr;
}

vok_field* source_field_of_wire(unitptr wire) {
  vok_field* f = nullptr;
  if (WireRecord* r = ZelWireRecord(wire)) getFieldsFromWireVarptr(&f, nullptr, r);
  return f;
}

// Makes the join an entry stands for: whole-field pairs as whole fields.
int join_entry(vok_field* dst, vok_field* src, int k, int s) {
  // Either side may be the vector: a one-pin source whose pin fits the whole destination, or a
  // one-pin destination whose pin fits the whole source. Both are joined field to field;
  // everything else joins source pin s to destination pin k.
  vok_pin* sp = pin_of(src, s);
  vok_pin* dp = pin_of(dst, k);
  if (sp && src->npins == 1 && is_legal_sv(dst, sp)) return joinfields_ff(dst, src);
  if (dp && dst->npins == 1 && is_legal_sv(src, dp)) return joinfields_ff(dst, src);
  return joinpins_ff(dst, src, k, s);
}

// Undoes the join of entry k (source pin s): every destination pin that the
// source pin feeds for a whole-field entry, else destination pin k.
void unjoin_entry(vok_field* dst, vok_field* src, int k, int s) {
  if (!dst || !src) return;
  vok_pin* sp = pin_of(src, s);
  // A source pin that fits the whole destination may feed many pins there, so each pin it writes
  // is undone, not just pin k.
  if (sp && is_legal_sv(dst, sp)) {
    for (int m = 0; m < dst->npins; ++m)
      if (dst->pins[m] && dst->pins[m]->writer == sp) unjoin_pq(dst->pins[m], sp);
    return;
  }
  vok_pin* dp = pin_of(dst, k);
  // The writer is compared with the wire's own source field first, so a pin that is now fed from
  // another field keeps its join.
  if (dp && dp->writer && f_of_pin(dp->writer) == src) unjoin_pq(dp, dp->writer);
}

struct Removed {
  int k, s;
  unitptr carrier;
};

// Clears entry k after undoing its join; remembered for a restore.
void take_out(WireConnectionTable* t, vok_field* dst, vok_field* fallback_src, int k,
              std::vector<Removed>* removed) {
  int s = t->SrcOf[k];
  unitptr c = t->WireThatFeeds[k];
  // The entry may belong to another wire sharing the table, with a different source field. The
  // source is therefore read from the wire that made the entry, and the caller's source serves
  // only when no such wire is recorded.
  vok_field* csrc = isWireUnit(c) ? source_field_of_wire(c) : fallback_src;
  unjoin_entry(dst, csrc, k, s);
  removed->push_back({k, s, c});
  clear_entry(t, k);
}

void restore(WireConnectionTable* t, vok_field* dst, vok_field* fallback_src, const std::vector<Removed>& removed) {
  for (const Removed& e : removed) {
    vok_field* csrc = isWireUnit(e.carrier) ? source_field_of_wire(e.carrier) : fallback_src;
    // An entry is written back only after the runtime has accepted the join again, so a refused
    // one stays free instead of naming a join that does not exist.
    if (csrc && join_entry(dst, csrc, e.k, e.s) >= 0) {
      t->SrcOf[e.k] = e.s;
      t->WireThatFeeds[e.k] = e.carrier;
    }
  }
}

std::string icon_name(unitptr icon) {
  if (!isIconUnit(icon)) return "?";
  return ZelMakeName2String("|", "", icon);
}

const char* unit_name(unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  return u ? u->name : "?";
}

// The queue of the container whose wires the circuit reader reads now.
unitptr g_places_of = nullptr;
// Borrowed from the caller of ZelSetWirePlaces, not copied: the vector must outlive the reading
// and be withdrawn with a null pointer afterwards.
const std::vector<unitptr>* g_places = nullptr;

unitptr icon_at_place(unitptr container, int place) {
  // Place -1 stands for the container itself, whose own fields a wire can reach from inside; other
  // negative places name nothing. Places beyond the borrowed vector are searched in the queue, and
  // units that are not icons are refused.
  if (place == -1) return container;
  if (place < 0) return nullptr;
  unitptr s = container == g_places_of && g_places && static_cast<size_t>(place) < g_places->size()
                  ? (*g_places)[static_cast<size_t>(place)]
                  : SubunitAtPos(place, container);
  return isIconUnit(s) ? s : nullptr;
}

}  // namespace

void ZelSetWirePlaces(unitptr container, const std::vector<unitptr>* places) {
  g_places_of = places ? container : nullptr;
  g_places = places;
}

int ZelWireTableSize(const WireConnectionTable* t) { return !t ? 0 : (t->pin_count > 1 ? t->pin_count : 1); }

WireRecord* ZelWireRecord(unitptr wire) {
  if (!isWireUnit(wire) || !wire->vp_start) return nullptr;
  // The unit's variable pointer keeps a position, so it is rewound before the record pointer is
  // read.
  vp_reset(wire);
  void* p = vp_get(wire);
  return p ? *static_cast<WireRecord**>(p) : nullptr;
}

// A wire is recognised by its exec method, so a unit counts as one only after wire_unit has
// applied the wire methods to it.
int isWireUnit(const def_unittype* u) { return u && !is_not_unit(u) && u->exec == exec_wire_unit ? 1 : 0; }

void getFieldsFromWireVarptr(vok_field** source, vok_field** dest, WireRecord* r) {
  if (source) *source = r ? field_of(r->source, r->source_is_output, r->source_field) : nullptr;
  if (dest) *dest = r ? field_of(r->destination, r->dest_is_output, r->dest_field) : nullptr;
}

int joinpins_ff(vok_field* a, vok_field* b, int pa, int pb) {
  if (!a || !b) return -1;
  return join(u_of_f(a), u_of_f(b), selector_of(a), selector_of(b), pa, pb);
}

int joinfields_ff(vok_field* a, vok_field* b) {
  if (!a || !b) return -1;
  return joinfields(u_of_f(a), u_of_f(b), selector_of(a), selector_of(b));
}

// isTypeCompatiblePair and isFullyTypeCompatiblePair: the executor's (model/executor.cpp).

int isLegalConnection(unitptr a, unitptr b, int a_is_output, int b_is_output) {
  // Legal here means two different units and exactly one output side. wire_unit does not apply
  // this test; it also accepts two outputs or two inputs, as between a container and an icon
  // inside it.
  return a != b && ((a_is_output != 0) != (b_is_output != 0)) ? 1 : 0;
}

int ZelWireConnectedToIcon(unitptr wire, unitptr icon) {
  WireRecord* r = ZelWireRecord(wire);
  return r && isIconUnit(icon) && (r->source == icon || r->destination == icon) ? 1 : 0;
}

int isConnected(unitptr icon, unitptr unit) { return ZelWireConnectedToIcon(unit, icon); }

namespace {

// Grows the table of a wire whose destination field has gained pins.
void grow_table(WireRecord* r) {
  vok_field* f = nullptr;
  getFieldsFromWireVarptr(nullptr, &f, r);
  if (!f) {
    std::printf("zel3:%d fields not yet made!\n", 210);
    return;
  }
  WireConnectionTable* t = r->psWireDef;
  int n = npins_of(f);
  if (t && n > t->pin_count) {
    int old = ZelWireTableSize(t);
    // Slots and pin_count differ for counts below 1. Going from 0 to 1 pin changes only pin_count,
    // since one slot exists already; going from 1 to 3 reallocates and clears slots 1 and 2.
    if (n > old) {
      t->SrcOf = static_cast<int32_t*>(std::realloc(t->SrcOf, sizeof(int32_t) * n));
      t->WireThatFeeds = static_cast<unitptr*>(std::realloc(t->WireThatFeeds, sizeof(unitptr) * n));
      for (int k = old; k < n; ++k) clear_entry(t, k);
    }
    t->pin_count = n;
  }
}

// A wire into each destination field (icon, side, field id), so that a new
// wire finds the table it shares without walking its container's queue.
struct DestKey {
  unitptr icon;
  int side, id;
  bool operator==(const DestKey& o) const { return icon == o.icon && side == o.side && id == o.id; }
};
struct DestKeyHash {
  size_t operator()(const DestKey& k) const {
    return std::hash<const void*>()(k.icon) ^ (static_cast<size_t>(k.id) * 2654435761u) ^ static_cast<size_t>(k.side);
  }
};
// A function-local static, so the map is constructed on first use. Keys hold raw icon pointers, so
// a hit must be checked against the wire's present record before it is believed.
std::unordered_map<DestKey, unitptr, DestKeyHash>& wire_into() {
  static std::unordered_map<DestKey, unitptr, DestKeyHash> m;
  return m;
}

DestKey key_of(const WireRecord* r) { return {r->destination, r->dest_is_output, r->dest_field}; }

// The wire sharing the new wire's table: the one the index names when it
// still ends at that field in the same container; otherwise the first in
// queue order, as findWireTo finds it.
unitptr wire_sharing_table(vok_field* dest, unitptr di, unitptr wire) {
  DestKey key{di, is_out_f(dest), id_of_f(dest)};
  auto& m = wire_into();
  auto it = m.find(key);
  // A miss is taken to mean that no wire enters the field and the queue is not searched, so wires
  // have to be indexed when made and again after their destination changes.
  if (it == m.end()) return nullptr;
  unitptr c = it->second;
  // The indexed wire may be gone, moved to another container or attached elsewhere since. It is
  // accepted only if it is still a wire with the same host and its record still gives the same
  // key.
  WireRecord* r = c != wire && isWireUnit(c) && c->host == wire->host ? ZelWireRecord(c) : nullptr;
  if (r && key_of(r) == key && r->psWireDef) {
    grow_table(r);
    return c;
  }
  m.erase(it);
  return findWireTo(dest, wire);
}

void index_wire(unitptr wire, WireRecord* r) { wire_into()[key_of(r)] = wire; }

// A removed wire leaves the index; a wire still sharing its table takes its place.
void unindex_wire(unitptr wire, WireRecord* r) {
  auto& m = wire_into();
  auto it = m.find(key_of(r));
  // Another wire may have replaced this one under the key, since index_wire overwrites; that entry
  // is left alone.
  if (it == m.end() || it->second != wire) return;
  m.erase(it);
  // Needs the table and the host link intact, so it has to run before remove_wire_unit releases
  // the table or deletes the unit. A share_count of 0 means no other wire can take over, and the
  // walk is skipped.
  if (!r->psWireDef || r->psWireDef->share_count == 0 || !wire->host) return;
  for (unitptr s = wire->host->first; s; s = s->next) {
    if (s == wire || !isWireUnit(s)) continue;
    WireRecord* o = ZelWireRecord(s);
    if (o && o->psWireDef == r->psWireDef) {
      m[key_of(o)] = s;
      return;
    }
  }
}

}  // namespace

int ZelJoinEntry(vok_field* dst, vok_field* src, int k, int s) { return join_entry(dst, src, k, s); }

void ZelReindexWire(unitptr wire) {
  if (WireRecord* r = ZelWireRecord(wire)) index_wire(wire, r);
}

unitptr findWireTo(vok_field* dest, unitptr wire) {
  if (!dest || !wire || !wire->host) return nullptr;
  unitptr du = u_of_f(dest);
  int side = is_out_f(dest), id = id_of_f(dest);
  for (unitptr s = wire->host->first; s; s = s->next) {
    if (s == wire || !isWireUnit(s)) continue;
    WireRecord* r = ZelWireRecord(s);
    // Compares wrapped units rather than icons, so two icons around the same unit count as the
    // same destination.
    if (!r || ZelWrappedUnit(r->destination) != du || r->dest_is_output != side || r->dest_field != id) continue;
    grow_table(r);
    return s;
  }
  return nullptr;
}

unitptr WireBetween(vok_field* a, vok_field* b, unitptr container) {
  // Searches from the end of the queue, so of several wires between the two fields the last in the
  // queue is returned. The order of a and b does not matter.
  for (unitptr s = container ? container->last : nullptr; s; s = s->prev) {
    if (!isWireUnit(s)) continue;
    vok_field *fs = nullptr, *fd = nullptr;
    getFieldsFromWireVarptr(&fs, &fd, ZelWireRecord(s));
    if (!fs || !fd) continue;
    if ((fs == a && fd == b) || (fs == b && fd == a)) return s;
  }
  return nullptr;
}

// Connects source pin i to destination pin j for wire w, first removing whatever occupies that
// place. Removed entries, including those of other wires sharing the table, are remembered and
// joined again if the runtime refuses the new join. Returns the join's result, or -1 when a field
// or the table is missing or a pin is out of range.
int AddConnectionFromTo(WireRecord* r, int i, int j, unitptr w) {
  vok_field *src = nullptr, *dst = nullptr;
  getFieldsFromWireVarptr(&src, &dst, r);
  WireConnectionTable* t = r ? r->psWireDef : nullptr;
  if (!src || !dst || !t || j < 0 || j >= ZelWireTableSize(t) || i < 0) return -1;
  std::vector<Removed> removed;
  if (t->SrcOf[j] >= 0) {
    take_out(t, dst, src, j, &removed);
  } else if (t->SrcOf[0] >= 0) {
    // A whole-field connection occupies the field.
    unitptr c0 = t->WireThatFeeds[0];
    vok_field* c0src = isWireUnit(c0) ? source_field_of_wire(c0) : src;
    vok_pin* s0 = pin_of(c0src, t->SrcOf[0]);
    // Entry 0 may be an ordinary pin connection, which can stay beside pin j. It is taken out only
    // if its source pin fits the whole destination and so covers pin j as well.
    if (s0 && is_legal_sv(dst, s0)) take_out(t, dst, src, 0, &removed);
  }
  vok_pin* sp = pin_of(src, i);
  if (sp && is_legal_sv(dst, sp)) {
    // The whole field is taken: every other connection into it goes.
    for (int k = 0; k < ZelWireTableSize(t); ++k)
      if (t->SrcOf[k] >= 0) take_out(t, dst, src, k, &removed);
  }
  // Joined only after the old connections are undone, so that the destination pins are free; the
  // table is written once the result is known.
  int res = join_entry(dst, src, j, i);
  if (res >= 0) {
    t->SrcOf[j] = i;
    t->WireThatFeeds[j] = w;
  } else {
    restore(t, dst, src, removed);
  }
  return res;
}

// Makes a wire between fa on a and fb on b, whichever way round they are given. Mode 0 or below
// makes no connection and keeps the plain shape. A positive mode refines the shape and connects
// vector or packed fields, and mode 2 also connects scalar pins one to one. Returns null on
// failure; a returned wire can still be void, for example when the runtime refuses the join.
unitptr wire_unit(unitptr a, unitptr b, vok_field* fa, vok_field* fb, int colour, int mode, unitptr container) {
  (void)colour;
  if (!container || is_not_unit(container)) {
    error_msg(2, "wire_unit", 1, nullptr);
    return nullptr;
  }
  if (!fa || !fb) return nullptr;
  unitptr w = primitive_unit(0, 0, container);
  if (!w) {
    error_msg(30, "wire_unit", 1, nullptr);
    return nullptr;
  }
  unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
  bool a_source;
  int ao = is_out_f(fa), bo = is_out_f(fb);
  if (ao && !bo) a_source = true;
  else if (!ao && bo) a_source = false;
  else if (ao) a_source = wa && wb && wa->host == wb;
  else a_source = !(wa && wb && wa->host == wb);
  unitptr si = a_source ? a : b, di = a_source ? b : a;
  vok_field* sf = a_source ? fa : fb;
  vok_field* df = a_source ? fb : fa;
  int spins = npins_of(sf), dpins = npins_of(df);

  auto* shape = static_cast<WireShape*>(std::calloc(1, sizeof(WireShape)));
  WireConnectionTable* t = nullptr;
  if (unitptr other = wire_sharing_table(df, di, w)) {
    WireRecord* orec = ZelWireRecord(other);
    t = orec ? orec->psWireDef : nullptr;
    // Counts the wires beyond the first, so remove_wire_unit frees the table when the count is
    // already 0.
    if (t) t->share_count++;
  }
  if (!t) t = new_table(dpins);
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  gZelModelHooks.field_pos(si, sf, &x1, &y1);
  gZelModelHooks.field_pos(di, df, &x2, &y2);
  shape->x = (x1 + x2) / 2;
  shape->y = (y1 + y2) / 2;
  // A wire running to the right needs no detour. One running back is given a negative offset of
  // half the distance plus 15: from x 200 to x 100 it is -(50 + 15) = -65.
  shape->offset = x2 > x1 ? 0.0f : -(std::abs(x1 - x2) / 2 + 15);
  if (mode > 0)
    gZelModelHooks.improve_wire_shape(si, static_cast<int>(x1), static_cast<int>(y1), di, static_cast<int>(x2), static_cast<int>(y2),
                       shape);

  auto* r = static_cast<WireRecord*>(std::calloc(1, sizeof(WireRecord)));
  r->source = si;
  r->destination = di;
  r->shape = shape;
  r->psWireDef = t;
  r->colour = 0;
  r->dest_is_output = is_out_f(df);
  r->source_is_output = is_out_f(sf);
  r->dest_field = id_of_f(df);
  r->source_field = id_of_f(sf);
  // Stores the 8-byte pointer itself in the unit, not the record's contents; ZelWireRecord reads
  // it back from there.
  v_put(w, 8, &r);
  index_wire(w, r);
  vok_apply_methods(w, &gZelModelHooks.wire_methods);

  if (mode > 0) {
    if (is_legal_sv(df, pin_of(sf, 0)) || is_legal_sv(sf, pin_of(df, 0))) {
      AddConnectionFromTo(r, 0, 0, w);
    } else if (spins < 0 || dpins < 0) {
      // Negative pin counts mark packed fields, and these connect only when both counts are equal.
      // The new wire is already complete and indexed here, so remove_unit has to take it away
      // again.
      if (spins != dpins) {
        gZelModelHooks.alert("             Cannot connect: %n Packed Fields have incompatible dimension! %n");
        remove_unit(w);
        return nullptr;
      }
      findWireTo(df, w);
      // Other wires into the field give way; when the runtime refuses the
      // join, their connection comes back and the new wire stays void.
      std::vector<Removed> removed;
      for (int k = 0; k < ZelWireTableSize(t); ++k)
        if (t->SrcOf[k] >= 0) take_out(t, df, sf, k, &removed);
      if (joinfields_ff(df, sf) >= 0) {
        t->SrcOf[0] = 0;
        t->WireThatFeeds[0] = w;
        for (unitptr s = container->first; s;) {
          // Read before a possible removal, after which s must not be touched. The shared table
          // survives the loop because the new wire still uses it.
          unitptr next = s->next;
          if (s != w && isWireUnit(s)) {
            WireRecord* o = ZelWireRecord(s);
            if (o && o->psWireDef == t) remove_unit(s);
          }
          s = next;
        }
      } else {
        restore(t, df, sf, removed);
      }
    } else if (isFullyTypeCompatiblePair(sf, df)) {
      // Under mode 1 a fully compatible pair gets a wire but no pin connections.
      if (mode == 2)
        for (int k = 0; k < dpins; ++k) AddConnectionFromTo(r, k, k, w);
    } else if (mode == 2) {
      int free_pins = 0;
      for (int k = 0; k < ZelWireTableSize(t) && k < df->npins; ++k)
        if (t->SrcOf[k] < 0) ++free_pins;
      // Fills the gaps when the free destination pins exactly match the source's pins in number.
      // With pins 0 and 1 of 5 taken and a 3-pin source, source pins 0, 1, 2 go to pins 2, 3, 4.
      // An incompatible pair is left open but still uses up its source pin, so the later pairs
      // keep their order.
      if (free_pins == spins) {
        int s = 0;
        for (int k = 0; k < ZelWireTableSize(t) && k < df->npins; ++k) {
          if (t->SrcOf[k] >= 0) continue;
          if (compatible_pp(pin_of(sf, s), pin_of(df, k))) AddConnectionFromTo(r, s, k, w);
          ++s;
        }
      }
    }
  }
  label(w, "wire_unit");
  return w;
}

int exec_wire_unit(unitptr wire) {
  // A wire that is both highlighted and selected is drawn as highlighted.
  int colour = wire == guHighlightedWire ? 3 : (wire == guSelectedWire ? 7 : 0);
  gZelModelHooks.draw_wire(wire, colour, 0);
  return 0;
}

// Makes again the joins this wire recorded, leaving entries made by other wires of the shared
// table to their own redraw. A packed connection has only entry 0 and is joined as whole fields.
int ctrl_wire_unit(int code, unitptr wire) {
  if (code != W_REDRAW) return 0;
  WireRecord* r = ZelWireRecord(wire);
  WireConnectionTable* t = r ? r->psWireDef : nullptr;
  if (!t) return 0;
  vok_field *src = nullptr, *dst = nullptr;
  getFieldsFromWireVarptr(&src, &dst, r);
  if (!src || !dst) return 0;
  if (t->pin_count < 0) {
    if (t->SrcOf[0] >= 0 && t->WireThatFeeds[0] == wire) joinfields_ff(src, dst);
    return 0;
  }
  for (int k = 0; k < ZelWireTableSize(t); ++k)
    if (t->SrcOf[k] >= 0 && t->WireThatFeeds[k] == wire) join_entry(dst, src, k, t->SrcOf[k]);
  return 0;
}

void ZelRedrawWiresOf(unitptr icon) {
  for (unitptr s = icon ? icon->first : nullptr; s; s = s->next) {
    if (isWireUnit(s)) ctrl_wire_unit(W_REDRAW, s);
    else if (isIconUnit(s)) ZelRedrawWiresOf(s);
  }
}

int remove_wire_unit(unitptr wire) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r) return DELETE_DEFAULT(wire);
  vok_field *src = nullptr, *dst = nullptr;
  // With the fields left null, the loop below clears entries without undoing any join.
  if (!giPreserveOrigWires) getFieldsFromWireVarptr(&src, &dst, r);
  std::free(r->shape);
  r->shape = nullptr;
  // Comes before the table is released, because finding a successor compares table pointers.
  unindex_wire(wire, r);
  if (WireConnectionTable* t = r->psWireDef) {
    for (int k = 0; k < ZelWireTableSize(t); ++k) {
      // Entries made by other wires stay, since the table may go on serving them.
      if (t->SrcOf[k] < 0 || t->WireThatFeeds[k] != wire) continue;
      int s = t->SrcOf[k];
      clear_entry(t, k);
      if (!giPreserveOrigWires) unjoin_entry(dst, src, k, s);
    }
    if (t->share_count == 0) {
      std::free(t->SrcOf);
      std::free(t->WireThatFeeds);
      std::free(t);
    } else {
      t->share_count--;
    }
    r->psWireDef = nullptr;
  }
  gZelModelHooks.forget_focus(wire);
  if (guSelectedWire == wire) guSelectedWire = nullptr;
  if (guHighlightedWire == wire) guHighlightedWire = nullptr;
  int res = DELETE_DEFAULT(wire);
  // Freed after DELETE_DEFAULT, because the unit holds the pointer to the record until then.
  std::free(r);
  return res;
}

int ZelWireIsVoid(unitptr wire) {
  WireRecord* r = ZelWireRecord(wire);
  WireConnectionTable* t = r ? r->psWireDef : nullptr;
  if (!t) return 1;
  // Entries of other wires in a shared table do not count: a wire can be void although its
  // destination field is fully connected.
  for (int k = 0; k < ZelWireTableSize(t); ++k)
    if (t->SrcOf[k] >= 0 && t->WireThatFeeds[k] == wire) return 0;
  return 1;
}

namespace {

// A host's queue as it was indexed: its generation, ends and length.
struct PlaceIndex {
  uint64_t gen = 0;
  unitptr first = nullptr, last = nullptr;
  int count = -1;
  std::vector<std::pair<unitptr, int>> place;  // (unit, place), by unit: one block, not a node per unit
  // Generation, both ends and length must all match, so a queue changed since the walk causes a
  // new one instead of giving old places.
  bool current(unitptr h) const {
    return gen == vok_queue_generation(h) && first == h->first && last == h->last && count == h->nsub;
  }
};
int g_index_depth = 0;
std::unordered_map<unitptr, PlaceIndex> g_indexes;

}  // namespace

ZelQueuePlaces::ZelQueuePlaces() { ++g_index_depth; }
ZelQueuePlaces::~ZelQueuePlaces() {
  // Closing the outermost scope drops all indexes, so no unit pointers are kept between saves.
  if (--g_index_depth == 0) g_indexes.clear();
}

// Without an open scope, or for a unit without a host, this is a plain queue_unit call. Otherwise
// the host's queue is walked once, numbered from 0 and sorted by address for binary search, so
// saving many wires does not walk the queue for each end.
int ZelQueuePlaceOf(unitptr u) {
  if (!g_index_depth || is_not_unit(u) || !u->host) return queue_unit(u, -1);
  unitptr h = u->host;
  auto found = g_indexes.find(h);
  if (found == g_indexes.end() || !found->second.current(h)) {
    PlaceIndex& ix = g_indexes[h];
    ix.gen = vok_queue_generation(h);
    ix.first = h->first;
    ix.last = h->last;
    ix.count = h->nsub;
    ix.place.clear();
    ix.place.reserve(static_cast<size_t>(std::max(h->nsub, 0)));
    int k = 0;
    for (unitptr s = h->first; s; s = s->next) ix.place.emplace_back(s, k++);
    // std::less gives a total order even for unrelated pointers, which a bare < does not promise;
    // the search below has to use the same order.
    std::sort(ix.place.begin(), ix.place.end(),
              [](const auto& a, const auto& b) { return std::less<unitptr>()(a.first, b.first); });
    found = g_indexes.find(h);
  }
  const auto& place = found->second.place;
  auto at = std::lower_bound(place.begin(), place.end(), u,
                             [](const auto& e, unitptr v) { return std::less<unitptr>()(e.first, v); });
  return at != place.end() && at->first == u ? at->second : queue_unit(u, -1);
}

int save_wire_unit(FILE* fp, unitptr wire) {
  WireRecord* r = ZelWireRecord(wire);
  if (!fp || !r) return 0;
  vok_field *src = nullptr, *dst = nullptr;
  getFieldsFromWireVarptr(&src, &dst, r);
  // An end that is the container of the other end is written as place -1. A wire from input 0 of
  // the container to input 2 of its first unit thus starts "-1 0 -> 0 2".
  int sp = r->destination && r->destination->host == r->source ? -1 : ZelQueuePlaceOf(r->source);
  int dp = r->source && r->source->host == r->destination ? -1 : ZelQueuePlaceOf(r->destination);
  int sid = src ? id_of_f(src) : r->source_field;
  int did = dst ? id_of_f(dst) : r->dest_field;
  const WireShape& s = *r->shape;
  // The forced sign on the offset separates it from y without a comma: x 10, y 20 and offset -65
  // give "%10,20-65", which the reader splits again at the sign.
  std::fprintf(fp, "\nWIRE          %d %d -> %d %d %%%g,%g%+g\n", sp, sid, dp, did, static_cast<double>(s.x),
               static_cast<double>(s.y), static_cast<double>(s.offset));
  WireConnectionTable* t = r->psWireDef;
  std::vector<int> carried;
  // Packed connections are written with a count of 0. load_wire_unit marks entry 0 for them, and
  // W_REDRAW makes the join.
  if (t && t->pin_count >= 0)
    for (int k = 0; k < ZelWireTableSize(t); ++k)
      if (t->SrcOf[k] >= 0 && t->WireThatFeeds[k] == wire) carried.push_back(k);
  std::fprintf(fp, "CONNECTIONS:  %d", static_cast<int>(carried.size()));
  for (int k : carried) std::fprintf(fp, " %d->%d", t->SrcOf[k], k);
  std::fprintf(fp, "\n");
  return 0;
}

// Reads one wire entry in either format, told apart by a leading 'W', and makes the wire in
// container. An entry with a missing icon, field or pin is reported and left out. The return value
// is 0 in every case, so callers cannot learn from it whether a wire was made.
int load_wire_unit(FILE* fp, unitptr container) {
  if (!fp) return 0;
  skip_comments(fp, '#');
  int first = std::fgetc(fp);
  if (first != EOF) std::ungetc(first, fp);
  bool new_format = first == 'W';
  int sp = -2, sid = -1, dp = -2, did = -1, s_out = 1, d_out = 0;
  float shape[3] = {0, 0, 0};
  int nshape = 0;
  char buf[100] = {0};
  int scanned = 0;
  if (new_format) {
    if (!std::fgets(buf, 99, fp)) buf[0] = 0;
    // A line longer than the buffer is read to its end, so that the next read starts at the
    // connection list.
    if (!std::strchr(buf, '\n')) {
      int c;
      while ((c = std::fgetc(fp)) != EOF && c != '\n') {
      }
    }
    if (giTraceLoading) std::fprintf(stderr, "%s", buf);
    // The %n position is not counted in the result. It tells the shape scan below where to go on;
    // with fewer than 4 numbers there is no position and no shape is read.
    if (std::sscanf(buf, "%*s %d %d %*s %d %d%n", &sp, &sid, &dp, &did, &scanned) < 4) scanned = 0;
    // This format stores no sides, so they follow from the places: an icon in the queue is left by
    // an output and entered by an input, while the container (-1) is left by its input and entered
    // by its output.
    s_out = sp >= 0 ? 1 : 0;
    d_out = dp < 0 ? 1 : 0;
  } else {
    int ignored = 0;
    if (std::fscanf(fp, "%d %d %d %d %d %d %d", &sp, &sid, &s_out, &dp, &did, &d_out, &ignored) != 7) sp = dp = -2;
  }
  skip_comments(fp, '#');
  if (new_format) {
    nshape = scanned > 0 ? std::sscanf(buf + scanned, " %*[%]%f,%f%f", &shape[0], &shape[1], &shape[2]) : 0;
    if (nshape < 0) nshape = 0;
    // Skips the word before the count.
    if (std::fscanf(fp, "%*s") == EOF) nshape = nshape > 0 ? nshape : 0;
  } else {
    float ignored[3];
    nshape = std::fscanf(fp, "%f %f %f %f %f %f", &shape[0], &shape[1], &shape[2], &ignored[0], &ignored[1],
                         &ignored[2]);
    if (nshape > 3) nshape = 3;
    if (nshape < 0) nshape = 0;
  }
  skip_comments(fp, '#');
  int count = 0;
  if (std::fscanf(fp, "%d", &count) != 1) count = 0;
  std::vector<std::pair<int, int>> pins;  // source pin, destination pin
  bool unreadable = false;
  for (int k = 0; k < count; ++k) {
    int a = 0, b = 0;
    // The older format lists the destination pin first, the newer one the source pin. The whole
    // list is read before the ends are checked, so an entry left out for a missing icon or field
    // has still been consumed.
    int got = new_format ? std::fscanf(fp, " %d->%d", &a, &b) : std::fscanf(fp, "%d %d", &b, &a);
    if (got != 2) {
      unreadable = true;
      break;
    }
    pins.emplace_back(a, b);
  }

  unitptr si = icon_at_place(container, sp), di = icon_at_place(container, dp);
  if (!si || !di || (si == di)) {
    vok_warning("zel: the wire entry %d %d -> %d %d names no icon of %s [wire left out]\n", sp, sid, dp, did,
                unit_name(container));
    return 0;
  }
  vok_field* sf = field_of(si, s_out, sid);
  vok_field* df = field_of(di, d_out, did);
  if (!sf || !df) {
    vok_warning("failed to connect field %d of %s to \nfield %d of %s due to interface change in %s\n", sid,
                unit_name(si), did, unit_name(di), unit_name(sf ? di : si));
    return 0;
  }
  if (unreadable) {
    vok_warning("zel: unreadable connection list of the wire from %s to %s [wire left out]\n", unit_name(si),
                unit_name(di));
    return 0;
  }
  // Packed fields report a negative count, so its size is used, and never less than the pins the
  // field really has. A count of -4 allows source pins 0 to 3.
  int nsrc = npins_of(sf) < 0 ? -npins_of(sf) : sf->npins;
  if (nsrc < sf->npins) nsrc = sf->npins;
  int ndst = npins_of(df) > 1 ? npins_of(df) : 1;
  // All pairs are checked before the wire is made, so one bad pin leaves out the whole entry
  // rather than a half-connected wire.
  for (auto& c : pins)
    if (c.first < 0 || c.first >= nsrc || c.second < 0 || c.second >= ndst) {
      vok_warning("zel: no pin %d of field %d of %s or no pin %d of field %d of %s [wire left out]\n", c.first,
                  sid, unit_name(si), c.second, did, unit_name(di));
      return 0;
    }

  // Mode -1 sets up record, table and a default shape without any join; the joins below come from
  // the file alone.
  unitptr w = wire_unit(si, di, sf, df, 0, -1, container);
  WireRecord* r = ZelWireRecord(w);
  if (!r) return 0;
  if (nshape < 3 && new_format) vok_warning("error when reading wire!\n");
  float* dst_shape[3] = {&r->shape->x, &r->shape->y, &r->shape->offset};
  // Only the values actually read replace the default shape, so a short entry keeps the computed
  // rest.
  for (int k = 0; k < nshape; ++k) *dst_shape[k] = shape[k];
  r->shape->x *= gZelModelHooks.x_stretch_factor();
  WireConnectionTable* t = r->psWireDef;
  if (t->pin_count < 0) {
    // Marked in use without a join, unlike other entries; ctrl_wire_unit makes the join when
    // W_REDRAW arrives.
    t->SrcOf[0] = 0;
    t->WireThatFeeds[0] = w;
  }
  if (giTraceLoading && count) std::fprintf(stderr, "reading %d connections...", count);
  for (auto& c : pins) {
    if (c.second >= ZelWireTableSize(t)) continue;
    if (join_entry(df, sf, c.second, c.first) < 0) {
      std::fprintf(stderr, "failure to connect %s-%d %s_%d[%d] to %s-%d %s_%d[%d]\n", icon_name(si).c_str(),
                   ZelIconRecord(si) ? ZelIconRecord(si)->serial : -1, s_out ? "out" : "inp", sid, c.first,
                   icon_name(di).c_str(), ZelIconRecord(di) ? ZelIconRecord(di)->serial : -1, d_out ? "out" : "inp",
                   did, c.second);
      // A refused pair leaves its entry free and the remaining pairs are still tried, so the wire
      // may load partly connected or void.
      continue;
    }
    t->SrcOf[c.second] = c.first;
    t->WireThatFeeds[c.second] = w;
  }
  if (giTraceLoading && count) std::fprintf(stderr, " done.\n");
  return 0;
}

int DescribeWire(unitptr u) {
  if (!u || is_not_unit(u) || !isWireUnit(u)) return -1;
  std::printf("Wire unit u=%p:\n", static_cast<void*>(u));
  WireRecord* r = ZelWireRecord(u);
  WireConnectionTable* t = r ? r->psWireDef : nullptr;
  // Prints the whole shared table, so entries made by other wires appear too; the printed wire
  // reference tells them apart.
  for (int k = 0; k < ZelWireTableSize(t); ++k)
    std::printf("%d->%d (SrcOf[%d]=%d) (wire ref=%p)\n", t->SrcOf[k], k, k, t->SrcOf[k],
                static_cast<void*>(t->WireThatFeeds[k]));
  return 0;
}

void ZelChangeWiresToNewUnit(unitptr old_icon, unitptr, unitptr new_icon, unitptr) {
  if (!old_icon || old_icon == new_icon || is_not_unit(old_icon) || !old_icon->host) return;
  for (unitptr s = old_icon->host->first; s; s = s->next) {
    if (!ZelWireConnectedToIcon(s, old_icon)) continue;
    WireRecord* r = ZelWireRecord(s);
    if (r->source == old_icon) r->source = new_icon;
    else r->destination = new_icon;
  }
}

int ZelRemoveIconWithWires(unitptr icon) {
  if (!icon || is_not_unit(icon)) return 0;
  unitptr host = icon->host;
  bool restart = true;
  // Starts again from the head after each removal, since the removed unit's next link can no
  // longer be followed. The icon goes last, while its fields are still there for the wires to undo
  // their joins.
  while (restart && host) {
    restart = false;
    for (unitptr s = host->first; s; s = s->next)
      if (ZelWireConnectedToIcon(s, icon)) {
        remove_unit(s);
        restart = true;
        break;
      }
  }
  RemoveUnit(icon);
  return 0;
}
