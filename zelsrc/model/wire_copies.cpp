// Copies of wires and interface fields fitted to wires.
//
// Every table entry recorded here is a join the runtime made: an entry whose
// join is refused stays free.
#include "model/wire_copies.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "model/executor.h"
#include "model/fields.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/move_icons.h"
#include "model/wires.h"

namespace {

vok_pin* pin_of(vok_field* f, int k) { return f && k >= 0 && k < f->npins ? f->pins[k] : nullptr; }

// The field of the same side and index in another unit.
vok_field* copy_of_field(vok_field* f, unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!f || !u) return nullptr;
  int k = id_of_f(f);
  if (f->is_out) return k >= 0 && k < u->nout ? u->out[k] : nullptr;
  return k >= 0 && k < u->ninp ? u->inp[k] : nullptr;
}

// One connection: entry k of the table, which is pin k of the destination field, fed by pin s of
// the source field.
struct Entry {
  int k, s;
};

// The entries of a table that the wire carries.
std::vector<Entry> entries_of(unitptr wire, const WireConnectionTable* t) {
  // The table can also name other wires, so an entry counts only when WireThatFeeds is this wire.
  // A null table gives an empty list.
  std::vector<Entry> v;
  for (int k = 0; t && k < ZelWireTableSize(t); ++k)
    if (t->SrcOf[k] >= 0 && t->WireThatFeeds[k] == wire) v.push_back({k, t->SrcOf[k]});
  return v;
}

unitptr new_wire(unitptr s, unitptr d, vok_field* fs, vok_field* fd, unitptr container) {
  unitptr w = wire_unit(s, d, fs, fd, 0, -1, container);
  if (w) gZelModelHooks.reposition_last_icon(container);
  return w;
}

// Joins and records entry k of the new wire's table.
void connect(unitptr w, vok_field* fs, vok_field* fd, int k, int s) {
  WireConnectionTable* t = ZelWireRecord(w)->psWireDef;
  if (k >= ZelWireTableSize(t)) return;
  if (ZelJoinEntry(fd, fs, k, s) >= 0) {
    t->SrcOf[k] = s;
    t->WireThatFeeds[k] = w;
  }
}

void place(unitptr w, double x, double y, const float* offset) {
  WireShape* sh = ZelWireRecord(w)->shape;
  sh->x = static_cast<float>(x);
  sh->y = static_cast<float>(y);
  if (offset) sh->offset = *offset;
}

bool is_dyn_letter(char c) { return c == 'c' || c == 'i' || c == 'f'; }

char dynarray_letter(const vok_pin* p) {
  for (char c : {'c', 'i', 'f'})
    if (vok_is_dynarray_p(p, c)) return c;
  return 0;
}

// The type letter a field format gives a pin: a dynamic array by its elements.
char letter_of(const vok_pin* p) {
  char c = dynarray_letter(p);
  return c ? c : t_of_p(p);
}

void expand(vok_field* f, const std::string& text) {
  size_t n = text.size();
  bool typed = n >= 3 && text[0] == '<' && text[n - 1] == '>';
  // "<F>" and its like go to expand_field as they stand; other text in angle brackets becomes
  // "v0".
  if (typed && n == 3 && std::strchr("CIF", text[1])) typed = false;
  expand_field(f, 0, typed ? "v0" : text.c_str());
}

}  // namespace

// Full means that each entry k is fed by pin k of the source over this wire; a permuted or partial
// table gives 0.
int isFullConnection(unitptr wire) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r || !r->psWireDef) return 0;
  vok_field *fs = nullptr, *fd = nullptr;
  getFieldsFromWireVarptr(&fs, &fd, r);
  if (!fs || !fd || !isFullyTypeCompatiblePair(fs, fd)) return 0;
  const WireConnectionTable* t = r->psWireDef;
  for (int k = 0; k < t->pin_count; ++k)
    if (t->SrcOf[k] != k || t->WireThatFeeds[k] != wire) return 0;
  return 1;
}

int isFullConnection1(unitptr wire) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r || !r->psWireDef) return 0;
  vok_field *fs = nullptr, *fd = nullptr;
  getFieldsFromWireVarptr(&fs, &fd, r);
  if (fs && fd && (is_legal_sv(fd, pin_of(fs, 0)) || is_legal_sv(fs, pin_of(fd, 0))))
    return r->psWireDef->SrcOf[0] == 0 && r->psWireDef->WireThatFeeds[0] == wire ? 1 : 0;
  return isFullConnection(wire);
}

// Wires a copied icon as the original was wired. sc and dc are the copies of the source and
// destination icon, null for an end that was not copied. With both, the connections are repeated
// between the copies; with dc alone, the old source feeds the copy as well; with sc alone, the
// copy needs free pins at the old destination and looks in the same field first, then in the next
// one. Null means that no wire was made.
unitptr InstallCopyOfWire(unitptr wire, unitptr sc, unitptr dc, unitptr container) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r || !container || (!sc && !dc)) return nullptr;
  vok_field *fs = nullptr, *fd = nullptr;
  getFieldsFromWireVarptr(&fs, &fd, r);
  if (!fs || !fd) return nullptr;
  const WireConnectionTable* t = r->psWireDef;
  const WireShape sh = *r->shape;
  const double c = giShiftOfCopy;
  std::vector<Entry> mine = entries_of(wire, t);

  if (sc && dc) {
    vok_field* fs2 = copy_of_field(fs, sc);
    vok_field* fd2 = copy_of_field(fd, dc);
    if (!fs2 || !fd2) return nullptr;
    bool full = isFullConnection(wire) != 0;
    unitptr w = new_wire(sc, dc, fs2, fd2, container);
    if (!w) return nullptr;
    WireConnectionTable* t2 = ZelWireRecord(w)->psWireDef;
    if (npins_of(fs2) < 0 && (full || !mine.empty())) {
      // A packed pair: joined as a whole and recorded as entry 0.
      if (joinfields_ff(fd2, fs2) >= 0) {
        t2->SrcOf[0] = 0;
        t2->WireThatFeeds[0] = w;
      }
    } else if (full) {
      for (int i = 0; i < npins_of(fs2); ++i) connect(w, fs2, fd2, i, i);
    } else {
      for (const Entry& e : mine) connect(w, fs2, fd2, e.k, e.s);
    }
    WireShape* s2 = ZelWireRecord(w)->shape;
    // Both ends lie at copies, so the wire moves by the whole shift; with one end copied it goes
    // half as far.
    s2->x = sh.x + static_cast<float>(giShiftOfCopy);
    s2->y = sh.y - static_cast<float>(giShiftOfCopy);
    s2->offset = sh.offset;
    return w;
  }

  // One end stays at its old icon, which lies in the wire's own container.
  if (wire->host != container) return nullptr;

  if (dc) {
    vok_field* fd2 = copy_of_field(fd, dc);
    if (!fd2) return nullptr;
    unitptr w = new_wire(r->source, dc, fs, fd2, container);
    if (!w) return nullptr;
    for (const Entry& e : mine) connect(w, fs, fd2, e.k, e.s);
    // A shift of 20 adds 10 to x and takes 10 from y here; when the source is the copy, the signs
    // are reversed.
    place(w, sh.x + c / 2, sh.y - c / 2, nullptr);
    return w;
  }

  vok_field* fs2 = copy_of_field(fs, sc);
  if (!fs2) return nullptr;
  // The next pin of the same destination field.
  if (npins_of(fs) == 1 && mine.size() == 1 && !is_legal_sv(fd, pin_of(fs, 0))) {
    // Example: a one-pin source feeds entry 1 of a four-pin field whose entries 0 and 1 are in
    // use. If entry 2 is free and the types agree, the copy feeds entry 2.
    int k = mine[0].k, s = mine[0].s;
    bool all_in_use = true;
    // Entries 0 to k must all be in use, so a field with a gap before k is not extended here and
    // the next field is tried.
    for (int i = 0; i <= k; ++i) all_in_use = all_in_use && t->SrcOf[i] >= 0;
    if (all_in_use && k + 1 < npins_of(fd) && k + 1 < ZelWireTableSize(t) && t->SrcOf[k + 1] < 0 &&
        compatible_pp(pin_of(fs2, s), pin_of(fd, k + 1))) {
      unitptr w = new_wire(sc, r->destination, fs2, fd, container);
      if (!w) return nullptr;
      connect(w, fs2, fd, k + 1, s);
      place(w, sh.x - c / 2, sh.y + c / 2, nullptr);
      return w;
    }
  }
  // The same connections into the next field of the destination icon.
  unitptr u = ZelWrappedUnit(r->destination);
  if (!u || fd->is_out) return nullptr;
  int next = id_of_f(fd) + 1;
  if (next >= u->ninp) return nullptr;
  vok_field* fd2 = u->inp[next];
  if (npins_of(fd2) != npins_of(fd)) return nullptr;
  // When the old field takes the source as a whole, a writer on any pin checked in the next field
  // rules it out; otherwise just the pins that match entries in use are checked. The checks come
  // before new_wire, so a refusal leaves no half-made wire.
  bool whole = is_legal_sv(fd, pin_of(fs, 0)) != 0;
  for (int k = 0; k < ZelWireTableSize(t); ++k) {
    bool used = t->SrcOf[k] >= 0;
    if (!used && !whole) continue;
    vok_pin* p = pin_of(fd2, k);
    if (p && p->writer) return nullptr;
    if (used && t->SrcOf[k] < fs2->npins && !compatible_pp(pin_of(fs2, t->SrcOf[k]), p)) return nullptr;
  }
  unitptr w = new_wire(sc, r->destination, fs2, fd2, container);
  if (!w) return nullptr;
  for (const Entry& e : mine) connect(w, fs2, fd2, e.k, e.s);
  place(w, sh.x - c / 2, sh.y + c / 2, nullptr);
  return w;
}

// Makes the copy and does not just test for it: the result is the new wire from s to d, with the
// old connections and shape, or null. Each entry is checked for range and type before the wire is
// made, so a mismatch leaves nothing behind.
unitptr ZelWireCanBeCopied(unitptr s, unitptr d, vok_field* fs, vok_field* fd, unitptr old_wire, unitptr container) {
  WireRecord* r = ZelWireRecord(old_wire);
  if (!r || !fs || !fd) return nullptr;
  std::vector<Entry> mine = entries_of(old_wire, r->psWireDef);
  for (const Entry& e : mine)
    if (e.s >= npins_of(fs) || e.k >= npins_of(fd) || !compatible_pp(pin_of(fs, e.s), pin_of(fd, e.k))) return nullptr;
  unitptr w = new_wire(s, d, fs, fd, container);
  if (!w) return nullptr;
  for (const Entry& e : mine) connect(w, fs, fd, e.k, e.s);
  *ZelWireRecord(w)->shape = *r->shape;
  return w;
}

// Shapes the pins of a field after the connections of a wire. An output field gets, at pin k, the
// type of destination pin k and the dimension of the source pin; an input field gets, at pin s,
// the type of source pin s and the dimension of the destination pin. A pin that fails makes the
// result 0, but the others are still tried.
int ModifyFieldForWire(unitptr old_wire, int field, int is_out, unitptr unit) {
  WireRecord* r = ZelWireRecord(old_wire);
  if (!r || !unit) return 0;
  vok_field* f = nullptr;
  if (is_out) f = field >= 0 && field < unit->nout ? unit->out[field] : nullptr;
  else f = field >= 0 && field < unit->ninp ? unit->inp[field] : nullptr;
  if (!f) return 0;
  vok_field *fs = nullptr, *fd = nullptr;
  getFieldsFromWireVarptr(&fs, &fd, r);
  const WireConnectionTable* t = r->psWireDef;
  int result = 1;
  for (int k = 0; t && k < t->pin_count; ++k) {
    int s = t->SrcOf[k];
    if (s < 0 || t->WireThatFeeds[k] != old_wire) continue;
    vok_pin* sp = pin_of(fs, s);
    vok_pin* dp = pin_of(fd, k);
    if (!sp || !dp) {
      result = 0;
      continue;
    }
    char letter = is_out ? letter_of(dp) : letter_of(sp);
    int dim = is_out ? dim_of_p(sp) : dim_of_p(dp);
    if (!std::strchr("stv<", letter)) dim = 0;
    result &= define_pin(letter, dim, f, is_out ? k : s) ? 1 : 0;
  }
  ZelSetFormatNumber(f);
  return result;
}

// Steps over one pin definition and adds its pins to counter. In "s3v3f" the steps add 3, 1 and 1,
// because a number after 's' counts pins and after other letters it does not. Unknown characters
// and an unclosed '<' are passed one character at a time without counting; null marks the end.
const char* next_pindef_in_fmt(const char* p, int* counter) {
  if (!p || !*p) return nullptr;
  char c = *p;
  if (std::strchr("sciftvx", c)) {
    const char* q = p + 1;
    int n = 0;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
      if (n < 100000000) n = n * 10 + (*q - '0');
      digits = true;
      ++q;
    }
    if (counter) *counter += c == 's' ? (digits && n > 0 ? n : 1) : 1;
    return q;
  }
  if (c == '<') {
    const char* e = std::strchr(p, '>');
    if (!e) return p + 1;
    if (counter) *counter += 1;
    return e + 1;
  }
  return p + 1;
}

std::string ZelRewriteInputFormat(const char* format, vok_field* f) {
  std::string out;
  const char* p = format ? format : "";
  if (f && f->npins == 1 && dynarray_letter(f->pins[0])) {
    // A field of one dynamic array: "<F>" and the like are written "f0".
    while (*p) {
      char l = p[0] ? static_cast<char>(std::tolower(static_cast<unsigned char>(p[1]))) : 0;
      if (p[0] == '<' && is_dyn_letter(l) && p[2] == '>') {
        out += l;
        out += '0';
        p += 3;
      } else {
        out += *p++;
      }
    }
    return out;
  }
  int index = 0;
  while (*p) {
    char c = *p;
    if (c == '<') {
      char l = static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
      if (p[1] && is_dyn_letter(l) && p[2] == '>') {
        vok_pin* pin = f && index < npins_of(f) ? pin_of(f, index) : nullptr;
        // A bracketed type becomes a letter with the pin's present dimension: "<F>" at an 'f' pin
        // of dimension 16 gives "f16". If the pin is missing or of another type, the brackets
        // stay.
        if (pin && t_of_p(pin) == l) out += l + std::to_string(pin->dim);
        else out.append(p, 3);
        p += 3;
        ++index;
        continue;
      }
      const char* e = std::strchr(p, '>');
      size_t len = e ? static_cast<size_t>(e - p) + 1 : std::strlen(p);
      out.append(p, len);
      p += len;
      ++index;
      continue;
    }
    if (!std::strchr("sciftvx", c)) {
      vok_error("vok3: %d: illegal format char: '%c'\n", 2314, c);
      ++p;
      continue;
    }
    const char* q = next_pindef_in_fmt(p, &index);
    out.append(p, static_cast<size_t>(q - p));
    p = q;
  }
  return out;
}

std::string ZelRewriteOutputFormat(const char* format, vok_field* f) {
  std::string out;
  int index = 0;
  for (const char* p = format ? format : ""; p && *p;) {
    // The pin index is taken before the step moves it on. With a dynamic array at pin 1, "sf2"
    // becomes "s-": the '-' replaces the whole definition, digits included.
    int at = index;
    const char* q = next_pindef_in_fmt(p, &index);
    if (is_dyn_letter(*p) && f && at < f->npins && vok_is_dynarray_p(f->pins[at], '*')) out += '-';
    else out.append(p, static_cast<size_t>(q - p));
    p = q;
  }
  return out;
}

// An index past the last field adds a field, and a negative index means field 0. A format equal to
// the present one changes nothing.
void ZelModifyOrAddField(int i, const char* format, int is_out, unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u || !format) return;
  if (i < 0) i = 0;
  if (i >= (is_out ? u->nout : u->ninp)) {
    ZelAddField(i, format, is_out, icon);
    return;
  }
  vok_field* f = is_out ? u->out[i] : u->inp[i];
  if (std::strcmp(fmt_of_f(f), format) == 0) return;
  if (is_out) {
    expand(f, ZelRewriteOutputFormat(format, f));
    return;
  }
  bool one_dynarray = f->npins == 1 && dynarray_letter(f->pins[0]);
  std::string text = ZelRewriteInputFormat(format, f);
  if (one_dynarray) {
    expand_field(f, 0, text.c_str());
    return;
  }
  expand(f, text);
  // Dynamic arrays read through the field's pins are pointed at the new pins.
  for (int k = 0; k < f->npins && k < npins_of(f); ++k) {
    vok_pin* pin = f->pins[k];
    char l = dynarray_letter(pin);
    if (!l) continue;
    // Only readers that hold an array of the same element type are changed; readers of another
    // type keep what they have.
    for (vok_pin* c = headr_of(pin); c; c = succr_of(c))
      if (vok_is_dynarray_p(c, l)) {
        vok_set_dynarray_p(c, pin);
        update_dynarray_rdrs(c);
      }
  }
}
