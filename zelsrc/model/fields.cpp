// Fields and pins of wired icons. Wires name fields by index and, through the
// connection table of their destination field, pins by index; every change
// below keeps those indexes on the same fields and pins.
#include "model/fields.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "model/hooks.h"
#include "model/icons.h"

namespace {

// Returns a reference, so a caller that reallocates the array can store the new pointer back into
// the unit.
vok_field**& fields_of(unitptr u, int is_out) { return is_out ? u->out : u->inp; }
int32_t& count_of(unitptr u, int is_out) { return is_out ? u->nout : u->ninp; }

vok_field* field_at(unitptr icon, int is_out, int k) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u || k < 0 || k >= count_of(u, is_out)) return nullptr;
  return fields_of(u, is_out)[k];
}

// The wires of the icon's host queue and of its own queue.
std::vector<unitptr> wires_at(unitptr icon) {
  // Collects the wires into a separate list, so callers may create or remove wires while walking
  // it. A null icon gives an empty list.
  std::vector<unitptr> v;
  for (unitptr q : {icon ? icon->host : nullptr, icon}) {
    if (!q) continue;
    for (unitptr s = q->first; s; s = s->next) {
      WireRecord* r = isWireUnit(s) ? ZelWireRecord(s) : nullptr;
      if (r && (r->source == icon || r->destination == icon)) v.push_back(s);
    }
  }
  return v;
}

// The side is compared as well as the index, because inputs and outputs are both numbered from 0.
// The flags are compared as truth values, so any nonzero value means output.
bool is_source_end(const WireRecord* r, unitptr icon, int is_out, int f) {
  return r->source == icon && (r->source_is_output != 0) == (is_out != 0) && r->source_field == f;
}
bool is_dest_end(const WireRecord* r, unitptr icon, int is_out, int f) {
  return r->destination == icon && (r->dest_is_output != 0) == (is_out != 0) && r->dest_field == f;
}

bool connected(const vok_pin* p) { return p && (w_of(p) || headr_of(p)); }

void report(const char* where, const char* what) { error_msg(1, where, 0, what); }

// A scalar pin with its own zeroed value.
vok_pin* scalar_pin(vok_field* f) {
  // The value lives in the pin's own cell, so val points into the pin itself. A bytewise copy of
  // such a pin would still point at the old cell.
  vok_pin* p = mk_p(f);
  p->cell = 0;
  p->val = &p->cell;
  return p;
}

// A dynamic array of bytes, ints or floats ('c', 'i', 'f'), or none.
char dynarray_letter(const vok_pin* p) {
  for (char c : {'c', 'i', 'f'})
    if (vok_is_dynarray_p(p, c)) return c;
  return 0;
}
const char* dyn_type_name(char letter) { return letter == 'c' ? "C" : letter == 'i' ? "I" : "F"; }

// Only the pointer array and the pin count change here. The caller has to keep k within 0 to
// npins, and afterwards refresh the format number and shift the connection tables.
void insert_pins(vok_field* f, int k, const std::vector<vok_pin*>& pins) {
  if (pins.empty()) return;
  std::vector<vok_pin*> all(f->pins, f->pins + f->npins);
  all.insert(all.begin() + k, pins.begin(), pins.end());
  f->pins = static_cast<vok_pin**>(std::realloc(f->pins, sizeof(vok_pin*) * all.size()));
  std::memcpy(f->pins, all.data(), sizeof(vok_pin*) * all.size());
  f->npins = static_cast<int32_t>(all.size());
}

// Closes the gap without freeing the pins: ZelRemovePin has already removed its pin, and
// ZelMovePinRegions has handed the pins to another field. With 6 pins, k 1 and n 2, the last 3
// pointers move down.
void erase_pins(vok_field* f, int k, int n) {
  std::memmove(f->pins + k, f->pins + k + n, sizeof(vok_pin*) * static_cast<size_t>(f->npins - k - n));
  f->npins -= n;
}

// A pin inside a vector is owned by the vector, which in turn is owned by the field. For such a
// pin the vector's owner is changed and the pin's own link stays.
void set_pin_owner(vok_pin* p, vok_field* f) {
  if (p->flags & VOK_PF_IN_VECTOR) {
    if (p->owner) static_cast<vok_vector*>(p->owner)->owner = f;
  } else {
    p->owner = f;
  }
}

}  // namespace

// A field whose only pin is a vector gets the negated dimension, any other field its pin count:
// one float vector of 3 gives -3, three scalars give 3. Run it after every change to the pins.
void ZelSetFormatNumber(vok_field* f) {
  if (!f) return;
  vok_pin* p = f->npins == 1 ? f->pins[0] : nullptr;
  bool vector = p && ((p->flags & VOK_PF_IN_VECTOR) || (p->type == 'f' && p->dim > 0));
  f->fmtnum = vector ? -p->dim : f->npins;
}

// Inserts n unfed entries at position at, or removes -n entries from there. SrcOf and
// WireThatFeeds are parallel arrays and must change together; -1 and null mark an entry that no
// wire feeds.
void shift_wire_outputs(WireConnectionTable* t, int at, int n) {
  if (!t) return;
  // A negative pin count is treated as a table of one entry.
  int len = t->pin_count < 0 ? 1 : t->pin_count;
  int size = ZelWireTableSize(t);
  std::vector<int32_t> src(t->SrcOf, t->SrcOf + size);
  std::vector<unitptr> by(t->WireThatFeeds, t->WireThatFeeds + size);
  // The copies are first padded, then cut to exactly len, so the positions below are valid even if
  // the stored size differs from the pin count.
  src.resize(static_cast<size_t>(len > size ? len : size), -1);
  by.resize(src.size(), nullptr);
  src.resize(static_cast<size_t>(len));
  by.resize(static_cast<size_t>(len));
  if (at < 0) at = 0;
  if (at > len) at = len;
  if (n > 0) {
    src.insert(src.begin() + at, static_cast<size_t>(n), -1);
    by.insert(by.begin() + at, static_cast<size_t>(n), nullptr);
  } else if (n < 0) {
    // A removal stops at the end of the table: with 3 entries, at 1 and n -5, only 2 go.
    int m = -n < len - at ? -n : len - at;
    src.erase(src.begin() + at, src.begin() + at + m);
    by.erase(by.begin() + at, by.begin() + at + m);
  }
  t->pin_count = static_cast<int32_t>(src.size());
  // An empty table keeps one unfed cell, so the arrays are never reallocated to size zero, while
  // pin_count still says 0.
  size_t cells = src.empty() ? 1 : src.size();
  src.resize(cells, -1);
  by.resize(cells, nullptr);
  t->SrcOf = static_cast<int32_t*>(std::realloc(t->SrcOf, sizeof(int32_t) * cells));
  t->WireThatFeeds = static_cast<unitptr*>(std::realloc(t->WireThatFeeds, sizeof(unitptr) * cells));
  std::memcpy(t->SrcOf, src.data(), sizeof(int32_t) * cells);
  std::memcpy(t->WireThatFeeds, by.data(), sizeof(unitptr) * cells);
}

// Makes the connection tables follow n pins inserted at position at, or -n pins removed there. For
// a removal, no entry may still take its value from a removed pin, since such an entry would be
// shifted onto an earlier one. Callers therefore refuse connected pins or redirect the entries
// first.
void ShiftFibersOfField(unitptr icon, int f, int is_out, int at, int n) {
  if (!icon || n == 0) return;
  // Remembers the tables already shifted. Without it, a field fed by two wires would have its
  // shared table shifted twice.
  std::set<WireConnectionTable*> shifted;
  for (unitptr w : wires_at(icon)) {
    WireRecord* r = ZelWireRecord(w);
    WireConnectionTable* t = r->psWireDef;
    if (!t) continue;
    // The field's own table: the wires into it share it.
    if (is_dest_end(r, icon, is_out, f) && shifted.insert(t).second) shift_wire_outputs(t, at, n);
    // A field feeding other tables: the entries this wire carries follow the pins.
    if (is_source_end(r, icon, is_out, f))
      for (int k = 0; k < ZelWireTableSize(t); ++k)
        if (t->WireThatFeeds[k] == w && t->SrcOf[k] >= at) t->SrcOf[k] += n;
  }
}

// Adds n to the field index of each wire end on this side at or behind field k. When a field is
// removed, k is the first field behind it and n is -1.
void ShiftWiresOfIcon(int k, int is_out, int n, unitptr icon) {
  for (unitptr w : wires_at(icon)) {
    WireRecord* r = ZelWireRecord(w);
    if (r->source == icon && (r->source_is_output != 0) == (is_out != 0) && r->source_field >= k) r->source_field += n;
    if (r->destination == icon && (r->dest_is_output != 0) == (is_out != 0) && r->dest_field >= k) {
      r->dest_field += n;
      // Runs once dest_field holds its new index; a change at the source end alone does not need
      // it here.
      ZelReindexWire(w);
    }
  }
}

// Inserts a field at k, filling any gap before it with empty fields: with 2 fields and k 4, empty
// ones go to 2 and 3 and the new one to 4. A null format leaves the field as mk_f made it. Wires
// at or behind k move up by one. The result is 0 even if the icon wraps no unit.
int ZelAddField(int k, const char* format, int is_out, unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u) return 0;
  if (k < 0) k = 0;
  int count = count_of(u, is_out);
  std::vector<vok_field*> all(fields_of(u, is_out), fields_of(u, is_out) + count);
  while (static_cast<int>(all.size()) < k) all.push_back(mk_f(0, is_out, u));
  vok_field* f = mk_f(0, is_out, u);
  if (format) expand_field(f, 0, format);
  all.insert(all.begin() + k, f);
  vok_field** arr = static_cast<vok_field**>(std::realloc(fields_of(u, is_out), sizeof(vok_field*) * all.size()));
  std::memcpy(arr, all.data(), sizeof(vok_field*) * all.size());
  fields_of(u, is_out) = arr;
  count_of(u, is_out) = static_cast<int32_t>(all.size());
  ShiftWiresOfIcon(k, is_out, 1, icon);
  return 0;
}

// Returns 1 when the field was removed, 0 when there is none at k, and -1 when a pin is connected
// or a wire still ends at the field. All checks come before the first change, so a refusal leaves
// everything as it was.
int ZelRemoveField(int k, int is_out, unitptr icon) {
  vok_field* f = field_at(icon, is_out, k);
  if (!f) return 0;
  for (int i = 0; i < f->npins; ++i)
    if (connected(f->pins[i])) return -1;
  // A wire ending at the field, even one carrying nothing, would be left on
  // another field.
  for (unitptr w : wires_at(icon)) {
    WireRecord* r = ZelWireRecord(w);
    if (is_source_end(r, icon, is_out, k) || is_dest_end(r, icon, is_out, k)) return -1;
  }
  unitptr u = ZelWrappedUnit(icon);
  int count = count_of(u, is_out);
  rm_f(f);
  vok_field** arr = fields_of(u, is_out);
  std::memmove(arr + k, arr + k + 1, sizeof(vok_field*) * static_cast<size_t>(count - k - 1));
  // The fields behind k moved down one place, so their wires follow: after removing field 2 of 5,
  // wires on 3 and 4 name 2 and 3.
  if (k < count - 1) ShiftWiresOfIcon(k + 1, is_out, -1, icon);
  count_of(u, is_out) = count - 1;
  return 1;
}

int ZelSwapFields(unitptr icon, int i, int j, int is_out) {
  vok_field* fi = field_at(icon, is_out, i);
  vok_field* fj = field_at(icon, is_out, j);
  if (!fi || !fj) return 0;
  if (i == j) return 1;
  vok_field** arr = fields_of(ZelWrappedUnit(icon), is_out);
  arr[i] = fj;
  arr[j] = fi;
  // Maps i to j and j to i and leaves other indexes alone, so it can be applied to each wire end
  // on this side.
  auto other = [i, j](int32_t& id) { id = id == i ? j : (id == j ? i : id); };
  for (unitptr w : wires_at(icon)) {
    WireRecord* r = ZelWireRecord(w);
    if (r->source == icon && (r->source_is_output != 0) == (is_out != 0)) other(r->source_field);
    if (r->destination == icon && (r->dest_is_output != 0) == (is_out != 0)) {
      other(r->dest_field);
      ZelReindexWire(w);
    }
  }
  return 1;
}

// The template supplies only the type. For scalars, or without a template, n 3 makes three scalar
// pins, n -3 one float vector of 3, and n 0 nothing. Other types give one pin of dimension n,
// except that '<' with n 0 makes a dynamic array with the template's element type. Returns the
// first new pin, or null if none was made.
vok_pin* ZelAddPin(vok_pin* tmpl, int n, int k, vok_field* f, unitptr icon) {
  if (!f) return nullptr;
  if (k < 0) k = 0;
  if (k > f->npins) k = f->npins;
  char type = tmpl ? t_of_p(tmpl) : 's';
  std::vector<vok_pin*> made;
  if (type == 's') {
    if (n > 0) {
      made.push_back(mk_typed_p(f, 's', 1));
      for (int i = 1; i < n; ++i) made.push_back(scalar_pin(f));
    } else if (n < 0) {
      made.push_back(mk_typed_p(f, 'f', -n));
    }
  } else if (type != '<' || n != 0) {
    vok_pin* p = mk_typed_p(f, type, n);
    if (type == '<' && vok_typename_of(tmpl)) vok_typedef_for_p(p, vok_typename_of(tmpl));
    made.push_back(p);
  } else if (char c = dynarray_letter(tmpl)) {
    vok_pin* p = mk_typed_p(f, '<', 0);
    alloc_p(p, '<', 1);
    vok_typedef_for_p(p, dyn_type_name(c));
    made.push_back(p);
  }
  if (made.empty()) return nullptr;
  insert_pins(f, k, made);
  ZelSetFormatNumber(f);
  // Shifts by the number of pins made, not by n: a vector of 3 is one pin and takes one table
  // entry.
  ShiftFibersOfField(icon, id_of_f(f), is_out_f(f), k, static_cast<int>(made.size()));
  return made.front();
}

// Returns 0 and changes nothing if the pin is missing or connected. A field that loses its last
// pin stays in the unit, empty.
int ZelRemovePin(int k, vok_field* f, unitptr icon) {
  if (!f || k < 0 || k >= f->npins || connected(f->pins[k])) return 0;
  rm_p(f->pins[k]);
  erase_pins(f, k, 1);
  ZelSetFormatNumber(f);
  ShiftFibersOfField(icon, id_of_f(f), is_out_f(f), k, -1);
  return 1;
}

// Replaces the pin at k with one of another type or dimension. Returns 0 on success or when the
// pin already matches, and -1, after a report, when it is missing or connected. The new pin takes
// the same slot, so the tables shift only when several scalars replace it.
int ZelModifyPin(char type, int n, int k, int field, int is_out, unitptr icon) {
  vok_field* f = field_at(icon, is_out, field);
  vok_pin* p = f && k >= 0 && k < f->npins ? f->pins[k] : nullptr;
  if (!p) {
    report("ZelModifyPin", "no such pin!");
    return -1;
  }
  if (t_of_p(p) == type && p->dim == n) return 0;
  // Its wires would be left on a freed pin.
  if (connected(p)) {
    report("ZelModifyPin", "pin is connected!");
    return -1;
  }
  rm_p(p);
  if (type == 's' && n >= 1) {
    f->pins[k] = scalar_pin(f);
    // The slot already holds the first scalar, so n - 1 more go behind it, and ZelAddPin shifts
    // the tables for them. With n 1 this call adds nothing.
    ZelAddPin(nullptr, n - 1, k + 1, f, icon);
  } else if ((type == 'c' || type == 'i' || type == 'f') && n == 0) {
    f->pins[k] = mk_typed_p(f, '<', 0);
    define_pin('<', 1, f, k);
    vok_typedef_for_p(f->pins[k], dyn_type_name(type));
  } else {
    f->pins[k] = mk_typed_p(f, type, n);
  }
  ZelSetFormatNumber(f);
  return 0;
}

// Checks the part of the range that lies within the field: with 4 pins, from 2 and count 5, pins 2
// and 3 are tested. An empty range or a null field counts as unconnected.
int ScalarPinsUnconnected(vok_field* f, int from, int count) {
  if (!f) return 1;
  int end = from + count < f->npins ? from + count : f->npins;
  for (int k = from < 0 ? 0 : from; k < end; ++k)
    if (connected(f->pins[k])) return 0;
  return 1;
}

// Swaps two neighbouring regions; b must equal a + n, otherwise nothing happens. The pins are
// swapped first, then the tables in three steps. With a 1, n 2, b 3, m 3, two entries are opened
// at 6, the entries of pins 1 and 2 are copied there, and the old ones at 1 are removed. The
// second region ends up at 1 to 3 and the first at 4 and 5.
void ZelSwapAdjacentPinRegionsOfField(unitptr icon, int field, int is_out, int a, int n, int b, int m) {
  vok_field* f = field_at(icon, is_out, field);
  if (!f || n <= 0 || m <= 0 || b != a + n || a < 0 || b + m > f->npins) return;
  std::vector<vok_pin*> first(f->pins + a, f->pins + a + n);
  std::memmove(f->pins + a, f->pins + b, sizeof(vok_pin*) * static_cast<size_t>(m));
  std::memcpy(f->pins + a + m, first.data(), sizeof(vok_pin*) * static_cast<size_t>(n));
  ShiftFibersOfField(icon, field, is_out, b + m, n);
  std::set<WireConnectionTable*> copied;
  for (unitptr w : wires_at(icon)) {
    WireRecord* r = ZelWireRecord(w);
    WireConnectionTable* t = r->psWireDef;
    if (!t) continue;
    if (is_dest_end(r, icon, is_out, field) && copied.insert(t).second)
      for (int i = 0; i < n; ++i) {
        t->SrcOf[b + m + i] = t->SrcOf[a + i];
        t->WireThatFeeds[b + m + i] = t->WireThatFeeds[a + i];
      }
    // Entries fed by the first region are redirected to its temporary place, in the example from 1
    // and 2 to 6 and 7. Otherwise the final removal would shift them onto wrong pins.
    if (is_source_end(r, icon, is_out, field))
      for (int k = 0; k < ZelWireTableSize(t); ++k)
        if (t->WireThatFeeds[k] == w && t->SrcOf[k] >= a && t->SrcOf[k] < a + n) t->SrcOf[k] += b + m - a;
  }
  ShiftFibersOfField(icon, field, is_out, a, -n);
}

// Moves n pins from position sp of field sf to position dp of field df, or to a new field inserted
// at df, and takes their connections along. Returns -1 for illegal regions, 1 when the emptied
// source field was removed, else 0. After a 1, fields behind the source have moved down by one.
int ZelMovePinRegions(unitptr icon, int is_out, int sf, int sp, int n, int df, int dp, int new_field) {
  vok_field* from = field_at(icon, is_out, sf);
  vok_field* to = new_field ? nullptr : field_at(icon, is_out, df);
  unitptr u = ZelWrappedUnit(icon);
  bool ok = from && n > 0 && sp >= 0 && sp + n <= from->npins;
  if (ok && new_field) ok = df >= 0 && df <= count_of(u, is_out);
  else if (ok) ok = to && sf != df && dp >= 0 && dp <= to->npins;
  if (!ok) {
    report("ZelMovePinRegions", "illegal pin regions!");
    return -1;
  }
  if (new_field) {
    ZelAddField(df, nullptr, is_out, icon);
    // The new field pushed the source field up if it stood at or behind df, so its index is
    // corrected before both pointers are fetched.
    if (sf >= df) ++sf;
    dp = 0;
    from = field_at(icon, is_out, sf);
    to = field_at(icon, is_out, df);
  }
  std::vector<vok_pin*> moved(from->pins + sp, from->pins + sp + n);
  // Until erase_pins runs near the end, both fields list the moved pins. The loop below relies on
  // this, because the source field's table and the wires still use the old pin positions.
  insert_pins(to, dp, moved);
  for (vok_pin* p : moved) set_pin_owner(p, to);
  ZelSetFormatNumber(to);
  ShiftFibersOfField(icon, df, is_out, dp, n);

  // Goes through the host's queue and the icon's own queue separately, so that a replacement wire
  // is created in the same queue as the wire it takes over from.
  for (unitptr container : {icon->host, icon}) {
    if (!container) continue;
    std::vector<unitptr> doomed;
    for (unitptr w : wires_at(icon)) {
      if (w->host != container) continue;
      WireRecord* r = ZelWireRecord(w);
      WireConnectionTable* t = r->psWireDef;
      bool src_end = is_source_end(r, icon, is_out, sf), dst_end = is_dest_end(r, icon, is_out, sf);
      if (!t || (!src_end && !dst_end)) continue;
      // A wire matters only if it serves a moved pin. If the source field feeds it, the pin
      // numbers in SrcOf are tested; if the wire feeds the source field, the table positions are.
      bool carries = false;
      for (int k = 0; k < ZelWireTableSize(t) && !carries; ++k)
        if (t->WireThatFeeds[k] == w)
          carries = src_end ? t->SrcOf[k] >= sp && t->SrcOf[k] < sp + n : (k >= sp && k < sp + n && t->SrcOf[k] >= 0);
      if (!carries) continue;
      vok_field *fs = nullptr, *fd = nullptr;
      getFieldsFromWireVarptr(&fs, &fd, r);
      vok_field* other = src_end ? fd : fs;
      unitptr other_icon = src_end ? r->destination : r->source;
      // An existing wire between the two fields is reused; a new one is made and shaped only if
      // there is none.
      unitptr w2 = WireBetween(to, other, container);
      if (!w2) {
        unitptr shown = gZelModelHooks.show_in_circuit_window(container);
        w2 = wire_unit(icon, other_icon, to, other, 0, 0, container);
        if (WireRecord* r2 = ZelWireRecord(w2)) {
          float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
          vok_field *s2 = nullptr, *d2 = nullptr;
          getFieldsFromWireVarptr(&s2, &d2, r2);
          gZelModelHooks.field_pos(r2->source, s2, &x1, &y1);
          gZelModelHooks.field_pos(r2->destination, d2, &x2, &y2);
          gZelModelHooks.improve_wire_shape(r2->source, static_cast<int>(x1), static_cast<int>(y1), r2->destination,
                                            static_cast<int>(x2), static_cast<int>(y2), r2->shape);
        }
        gZelModelHooks.show_in_circuit_window(shown);
      }
      WireRecord* r2 = ZelWireRecord(w2);
      if (!r2 || !r2->psWireDef) continue;
      bool keeps = false;
      if (src_end) {
        // Both wires feed the other end's table.
        for (int k = 0; k < ZelWireTableSize(t); ++k) {
          if (t->WireThatFeeds[k] != w || t->SrcOf[k] < 0) continue;
          if (t->SrcOf[k] >= sp && t->SrcOf[k] < sp + n) {
            // Renumbers from the old region to the new one: with sp 2 and dp 5, source pin 3
            // becomes 6.
            t->SrcOf[k] = t->SrcOf[k] - sp + dp;
            t->WireThatFeeds[k] = w2;
          } else {
            keeps = true;
          }
        }
      } else {
        // The moved pins are fed here, so their entries go from the old field's table to the new
        // field's table. The source pin numbers stay, and the old entries are cleared before they
        // are cut out below.
        WireConnectionTable* t2 = r2->psWireDef;
        for (int i = 0; i < n && dp + i < ZelWireTableSize(t2); ++i) {
          if (t->WireThatFeeds[sp + i] != w || t->SrcOf[sp + i] < 0) continue;
          t2->SrcOf[dp + i] = t->SrcOf[sp + i];
          t2->WireThatFeeds[dp + i] = w2;
          t->SrcOf[sp + i] = -1;
          t->WireThatFeeds[sp + i] = nullptr;
        }
        for (int k = 0; k < ZelWireTableSize(t); ++k) keeps = keeps || (t->WireThatFeeds[k] == w && t->SrcOf[k] >= 0);
      }
      // A wire that still carries other pins stays beside the new one; one left with nothing is
      // removed after the loop.
      if (!keeps) doomed.push_back(w);
    }
    for (unitptr w : doomed) remove_unit(w);
  }

  erase_pins(from, sp, n);
  ZelSetFormatNumber(from);
  // The entries of the moved pins went with them; those behind close up.
  ShiftFibersOfField(icon, sf, is_out, sp, -n);
  // ZelRemoveField refuses while a wire still ends at the field; the empty field then stays and
  // the result is 0.
  if (from->npins == 0 && ZelRemoveField(sf, is_out, icon) == 1) return 1;
  return 0;
}

// Exchanges the values of two compatible pins and leaves the wiring alone. Different dimensions
// are accepted only between two pins of type 't', 'v' or '<'.
void SwapValuesOfPinPair(vok_pin* p, vok_pin* q) {
  if (!p || !q) return;
  if (!compatible_pp(p, q)) {
    error_msg(1, "SwapValuesOfPinPair", 0, "pins are not compatible!");
    return;
  }
  char tp = t_of_p(p), tq = t_of_p(q);
  if (p->dim != q->dim) {
    if (!((tp == 't' && tq == 't') || (tp == 'v' && tq == 'v') || (tp == '<' && tq == '<'))) {
      error_msg(1, "SwapValuesOfPinPair", 0, "pins have different dimensions!");
      return;
    }
  }
  auto elem = [](char t) { return t == 'c' ? 1 : 4; };
  if (p->dim == q->dim && tp != tq) {
    for (char t : {tp, tq})
      if (t != 'f' && t != 'i' && t != 'c') {
        error_msg(0, "SwapValuesOfPins", 0, "illegal type!");
        return;
      }
    size_t np = static_cast<size_t>(p->dim) * elem(tp), nq = static_cast<size_t>(q->dim) * elem(tq);
    // Both values are copied before either pin is retyped, because the conversion works on the
    // pins' own storage. Each pin then takes the other's type and bytes.
    std::vector<char> vp(static_cast<char*>(p->val), static_cast<char*>(p->val) + np);
    std::vector<char> vq(static_cast<char*>(q->val), static_cast<char*>(q->val) + nq);
    install_type(p, tq);
    do_type_conversions(p, tq);
    install_type(q, tp);
    do_type_conversions(q, tp);
    if (p->val) std::memcpy(p->val, vq.data(), nq);
    if (q->val) std::memcpy(q->val, vp.data(), np);
    return;
  }
  // Both pins have the same type from here on, since differing types have returned above. For '<',
  // 'v' and 'x' nothing is swapped and nothing is reported.
  switch (tp) {
    case '<':
    case 'v':
    case 'x':
      return;
    case 's': {
      float v = *static_cast<float*>(p->val);
      *static_cast<float*>(p->val) = *static_cast<float*>(q->val);
      *static_cast<float*>(q->val) = v;
      return;
    }
    case 'c':
    case 'f':
    case 'i': {
      size_t len = static_cast<size_t>(p->dim) * elem(tp);
      std::vector<char> tmp(static_cast<char*>(p->val), static_cast<char*>(p->val) + len);
      std::memcpy(p->val, q->val, len);
      std::memcpy(q->val, tmp.data(), len);
      return;
    }
    case 't': {
      // Whole texts: a buffer too small for the other text grows.
      std::string a = p->val ? std::string(static_cast<char*>(p->val), strnlen(static_cast<char*>(p->val), static_cast<size_t>(p->dim))) : "";
      std::string b = q->val ? std::string(static_cast<char*>(q->val), strnlen(static_cast<char*>(q->val), static_cast<size_t>(q->dim))) : "";
      for (auto [pin, text] : {std::pair<vok_pin*, const std::string*>{p, &b}, {q, &a}}) {
        // Both pins are checked before either is written, so a refusal leaves both texts whole. An
        // alias pin is refused when its buffer would have to grow.
        if (static_cast<int>(text->size()) >= pin->dim && (pin->flags & VOK_PF_ALIAS)) {
          error_msg(1, "SwapValuesOfPinPair", 0, "pins have different dimensions!");
          return;
        }
      }
      for (auto [pin, text] : {std::pair<vok_pin*, const std::string*>{p, &b}, {q, &a}}) {
        // The terminator needs a place too: a text of 8 characters makes a buffer of 8 grow to 9.
        // A larger buffer keeps its size.
        if (static_cast<int>(text->size()) >= pin->dim) {
          int dim = static_cast<int>(text->size()) + 1;
          pin->val = std::realloc(pin->val, static_cast<size_t>(dim));
          pin->dim = dim;
        }
        std::memcpy(pin->val, text->c_str(), text->size() + 1);
      }
      return;
    }
    default:
      error_msg(0, "SwapValuesOfPins", 0, "illegal type!");
  }
}

// Walks inputs, then outputs, over the fields and pins that both units have; surplus ones are left
// alone. Only the first unit's pins are tested for connections, inputs and outputs each by their
// own link.
void SwapValuesOfCorrespondingPinsIfFreeOnArg1(unitptr a, unitptr b) {
  if (!a || !b) return;
  for (int side = 0; side < 2; ++side) {
    int nf = count_of(a, side) < count_of(b, side) ? count_of(a, side) : count_of(b, side);
    for (int i = 0; i < nf; ++i) {
      vok_field* fa = fields_of(a, side)[i];
      vok_field* fb = fields_of(b, side)[i];
      int np = fa->npins < fb->npins ? fa->npins : fb->npins;
      for (int k = 0; k < np; ++k) {
        vok_pin* pa = fa->pins[k];
        if (side == 0 ? w_of(pa) != nullptr : headr_of(pa) != nullptr) continue;
        SwapValuesOfPinPair(pa, fb->pins[k]);
      }
    }
  }
}

void WriteWire(unitptr wire) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r) return;
  // An end that is no icon is named as bad without being unwrapped; other names are cut to 80
  // characters.
  auto name = [](unitptr icon) -> std::string {
    if (!isIconUnit(icon)) return "BAD POINTER";
    unitptr u = ZelWrappedUnit(icon);
    return std::string(u ? u->name : "").substr(0, 80);
  };
  std::fprintf(stderr, "SI %s SF %d DI %s DF %d\n", name(r->source).c_str(), r->source_field,
               name(r->destination).c_str(), r->dest_field);
}
