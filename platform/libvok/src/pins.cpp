// Fields, pins, their formats and values, dynamic arrays and the registry of
// pin types.
#include "core_internal.h"
#include "record_pool.h"
#include "swap_hooks.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Builds, describes, converts and frees the pins of a field and the values they hold. A format
// text is parsed into pins appended to a field; a pin's value lies in its inline cell, a heap
// buffer, a dynamic array record or, for a named type, wherever its registered hooks manage it. A
// joined pin may show its writer's value while keeping its own aside, so replacing a value goes
// together with undoing joins or refreshing readers. Type names are interned in one locked table,
// which lets pins hold and compare them as plain pointers.
struct TypeRec {
  vok_compatible_fn compatible = nullptr;
  vok_copy_fn copy = nullptr;
  vok_free_fn free_fn = nullptr;
  vok_describe_fn describe = nullptr;
  std::string base;
};

struct TypeTable {
  std::mutex m;
  std::map<std::string, TypeRec> types;  // nodes are stable: names are interned
};
TypeTable &types() {
  static TypeTable *t = new TypeTable;  // usable from static constructors, never destroyed
  return *t;
}

int value_size(char letter) {
  switch (letter) {
    case 's':
    case 'f':
    case 'i':
      return 4;
    case 'c':
      return 1;
    default:
      return 0;
  }
}

// Starts zeroed: no buffer, count 0, capacity 0. Record and buffer are separate allocations, and
// free_value releases both.
vok_dynarray *new_dynarray(char elem) {
  auto *d = static_cast<vok_dynarray *>(vok::xcalloc(1, sizeof(vok_dynarray)));
  d->elem = elem;
  return d;
}

// A count of zero or less still gets room for one element. Text gets one byte more for its
// terminator, so 't' with 256 allocates 257 bytes. Letters without storage of their own give null.
void *alloc_value(char letter, int n) {
  switch (letter) {
    case 's':
      return vok::xcalloc(1, 4);
    case 'f':
    case 'i':
      return vok::xcalloc(n > 0 ? n : 1, 4);
    case 'c':
      return vok::xcalloc(n > 0 ? n : 1, 1);
    case 't':
      return vok::xcalloc((n > 0 ? n : 1) + 1, 1);
    default:
      return nullptr;
  }
}

char elem_letter(char c) {
  switch (c) {
    case 'F':
    case 'f':
      return 'f';
    case 'I':
    case 'i':
      return 'i';
    case 'C':
    case 'c':
      return 'c';
    default:
      return 0;
  }
}

const char *dyn_name(char elem) {
  switch (elem) {
    case 'f':
      return "F";
    case 'i':
      return "I";
    default:
      return "C";
  }
}

std::string num(int n) { return std::to_string(n); }

}  // namespace

namespace vok {

// Finds the name or adds an entry without hooks, and returns the characters of the map key. Equal
// names therefore give the same pointer, which vok_typedef_for_p relies on. Entries are not erased
// here, so a pin can hold the pointer without owning it.
const char *intern_type_name(const char *name) {
  if (!name) return nullptr;
  TypeTable &t = types();
  std::lock_guard<std::mutex> lk(t.m);
  auto it = t.types.try_emplace(name).first;
  return it->first.c_str();
}

// Copies the hooks out under the lock so that callers run them after its release; a hook can then
// use the type table without deadlock. True means that the name is known, not that it has hooks.
bool type_hooks(const char *name, TypeHooks *out) {
  if (!name) return false;
  TypeTable &t = types();
  std::lock_guard<std::mutex> lk(t.m);
  auto it = t.types.find(name);
  if (it == t.types.end()) return false;
  out->compatible = it->second.compatible;
  out->copy = it->second.copy;
  out->free_fn = it->second.free_fn;
  out->describe = it->second.describe;
  return true;
}

bool is_dyn_type(const char *t) { return t && t[0] && !t[1] && elem_letter(t[0]) && t[0] < 'a'; }

char dyn_elem_of(const char *t) { return is_dyn_type(t) ? elem_letter(t[0]) : 0; }

static bool pin_is_dyn(const vok_pin *p) { return p->type == '<' && is_dyn_type(p->tname); }

static void free_value(char type, const char *tname, void *v) {
  if (!v) return;
  if (type == '<' || type == 'v') {
    if (type == '<' && is_dyn_type(tname)) {
      auto *d = static_cast<vok_dynarray *>(v);
      std::free(d->buf);
      std::free(d);
      return;
    }
    TypeHooks h{};
    // Without a free hook the value is left alone, because its layout isn't known here.
    if (tname && type_hooks(tname, &h) && h.free_fn) h.free_fn(v);
    return;
  }
  if (type == 'x') return;
  std::free(v);
}

// An aliased pin shows its writer's value in val and keeps its own in own, so freeing val would
// destroy the writer's data. The inline cell is part of the pin record and must not reach free.
void free_pin_value(vok_pin *p) {
  void *mine = (p->flags & VOK_PF_ALIAS) ? p->own : p->val;
  if (mine != &p->cell) free_value(p->type, p->tname, mine);
  p->val = nullptr;
  p->own = nullptr;
  p->flags &= ~VOK_PF_ALIAS;
}

void free_field_pins(vok_field *f) {
  for (int i = 0; i < f->npins; ++i) {
    if (!f->pins || !f->pins[i]) continue;
    rm_p(f->pins[i]);
  }
  std::free(f->pins);
  f->pins = nullptr;
  f->npins = 0;
  f->fmtnum = 0;
}

// Puts the field's shape into one number: a single packed float pin gives minus its dimension,
// anything else the pin count. "f16" gives -16, "s3" gives 3 and "f16 i2" gives 2.
static void set_fmtnum(vok_field *f) {
  if (f->npins == 1 && f->pins[0] && f->pins[0]->type == 'f' && f->pins[0]->dim > 0)
    f->fmtnum = -f->pins[0]->dim;
  else
    f->fmtnum = f->npins;
}

static vok_pin *push_pin(vok_field *f, vok_pin *p) {
  f->pins = static_cast<vok_pin **>(xrealloc(f->pins, sizeof(vok_pin *) * (f->npins + 1)));
  f->pins[f->npins++] = p;
  return p;
}

static_assert(sizeof(vok_pin) <= 72, "pin records stay small: tens of thousands of icons hold them");

// Makes a pin and a value to match its letter, but leaves adding it to the list to push_pin. For
// 'f', 'i' and 'c' a count of zero or less makes a dynamic array, so the type becomes '<' with the
// name "F", "I" or "C".
static vok_pin *new_pin(vok_field *f, char letter, int n, const char *tname) {
  auto *p = take_record<vok_pin>();
  p->owner = f;
  p->type = letter;
  if (letter == 's') {
    p->dim = 1;
    // A scalar needs no allocation: val points into the record itself, so a pin record can't be
    // moved or copied bytewise.
    p->val = &p->cell;
  } else if (letter == 'f' || letter == 'i' || letter == 'c') {
    if (n <= 0) {
      p->type = '<';
      p->tname = intern_type_name(dyn_name(letter));
      p->val = new_dynarray(letter);
    } else {
      p->dim = n;
      p->val = alloc_value(letter, n);
    }
  } else if (letter == 't') {
    p->dim = n > 0 ? n : 256;
    p->val = alloc_value('t', p->dim);
  } else if (letter == '<') {
    p->tname = intern_type_name(tname);
    if (is_dyn_type(p->tname)) p->val = new_dynarray(elem_letter(p->tname[0]));
  } else {  // 'v', 'x'
    p->dim = n;
  }
  return p;
}

// Parses a field format or descriptor text into pins appended to f.
// keep: pins of the old pin list that a "-" may keep, by position.
static bool parse_into(vok_field *f, const char *desc, vok_pin **keep, int nkeep) {
  // An unknown letter sets this to false but parsing goes on, so valid letters after it still make
  // pins. An unclosed type name ends parsing at once.
  bool ok = true;
  const char *s = desc ? desc : "";
  while (*s) {
    char c = *s++;
    if (c == ' ' || c == '\t' || c == '\n' || c == ',') continue;
    if (c == '<') {
      const char *e = std::strchr(s, '>');
      if (!e) {
        vok_warning("vok: unterminated type name in format \"%s\"\n", desc);
        return false;
      }
      std::string name(s, e - s);
      s = e + 1;
      push_pin(f, new_pin(f, '<', 0, name.empty() ? nullptr : name.c_str()));
      continue;
    }
    if (c == '-') {
      // The position counts the new pins so far, not the dashes. With old pins "<F><I>", the
      // format "s1 -" makes one scalar and then keeps old pin 1, the int array with its data. A
      // position without a dynamic array gets a new, empty float array.
      int at = f->npins;
      if (keep && at < nkeep && keep[at] && pin_is_dyn(keep[at])) {
        push_pin(f, keep[at]);
        keep[at]->owner = f;
        // Cleared because expand_field removes whatever is left in the old list and would
        // otherwise free the pin just moved.
        keep[at] = nullptr;
      } else {
        push_pin(f, new_pin(f, 'f', 0, nullptr));
      }
      continue;
    }
    if (!std::strchr("sficvtx", c)) {
      vok_warning("vok: illegal format char '%c' in \"%s\"\n", c, desc);
      ok = false;
      continue;
    }
    // Tells a missing number from a written zero: "f" is one packed float, while "f0" is a dynamic
    // array.
    bool has_num = std::isdigit(static_cast<unsigned char>(*s)) != 0;
    int n = has_num ? static_cast<int>(std::strtol(s, const_cast<char **>(&s), 10)) : -1;
    switch (c) {
      case 's': {
        // A count on 's' repeats the pin, while on other letters it sizes a single one: "s3" makes
        // three pins, "f3" one pin of three floats.
        int count = n > 0 ? n : 1;
        for (int i = 0; i < count; ++i) push_pin(f, new_pin(f, 's', 1, nullptr));
        break;
      }
      case 'f':
      case 'i':
      case 'c':
        push_pin(f, new_pin(f, c, has_num ? n : 1, nullptr));
        break;
      case 't':
        push_pin(f, new_pin(f, 't', has_num ? n : 0, nullptr));
        break;
      default:  // 'v', 'x'
        push_pin(f, new_pin(f, c, has_num ? n : 0, nullptr));
        break;
    }
  }
  set_fmtnum(f);
  return ok;
}

bool parse_field_desc(vok_field *f, const char *desc, bool keep_star) {
  (void)keep_star;
  return parse_into(f, desc, nullptr, 0);
}

}  // namespace vok

using namespace vok;

extern "C" {

// --- registered types -------------------------------------------------

VOK_API void vok_typedef(const char *name, vok_compatible_fn compatible, vok_copy_fn copy,
                         vok_free_fn free_fn) {
  if (!name || !*name) return;
  TypeTable &t = types();
  std::lock_guard<std::mutex> lk(t.m);
  TypeRec &r = t.types[name];
  r.compatible = compatible;
  r.copy = copy;
  r.free_fn = free_fn;
  // Passing no hooks at all also drops the description, so the type no longer counts as
  // registered. The entry itself stays, since pins may hold pointers to its key.
  if (!compatible && !copy && !free_fn) r.describe = nullptr;
}

VOK_API void vok_typedef_description(const char *name, vok_describe_fn describe) {
  if (!name) return;
  TypeTable &t = types();
  std::lock_guard<std::mutex> lk(t.m);
  t.types[name].describe = describe;
}

VOK_API void vok_typedef_basetype(const char *name, const char *base) {
  if (!name) return;
  TypeTable &t = types();
  std::lock_guard<std::mutex> lk(t.m);
  t.types[name].base = base ? base : "";
}

VOK_API int vok_type_is_registered(const char *name) {
  TypeHooks h{};
  // Interning alone puts a name in the table, so being found is not enough; a description without
  // other hooks doesn't count either.
  return type_hooks(name, &h) && (h.copy || h.compatible || h.free_fn) ? 1 : 0;
}

VOK_API const char *vok_typename_of(const vok_pin *p) {
  if (!p) return nullptr;
  if (p->type == '<') return p->tname;
  return nullptr;
}

VOK_API const char *vok_description_of_typed_pin(const vok_pin *p) {
  if (!p || p->type != '<' || !p->tname) return "";
  TypeHooks h{};
  if (!type_hooks(p->tname, &h) || !h.describe || !p->val) return "";
  const char *d = h.describe(p->val);
  return d ? d : "";
}

// --- fields -----------------------------------------------------------

VOK_API vok_field *mk_f(int flags, int is_out, def_unittype *u) {
  (void)flags;
  // Sets the owner but doesn't enter the field in the unit's arrays; until it is listed there,
  // id_of_f gives -1.
  auto *f = take_record<vok_field>();
  f->owner = u;
  f->is_out = is_out ? 1 : 0;
  return f;
}

VOK_API int expand_field(vok_field *f, int flags, const char *fmt) {
  (void)flags;
  if (!f) return 0;
  // Old pins stay available to "-" by position; the rest are freed.
  int nold = f->npins;
  vok_pin **old = f->pins;
  // Parsing appends to the list, so it must start empty for the positions to count from zero. The
  // old list is kept aside until the kept pins have been taken out.
  f->pins = nullptr;
  f->npins = 0;
  bool ok = parse_into(f, fmt, old, nold);
  for (int i = 0; i < nold; ++i)
    if (old && old[i]) rm_p(old[i]);
  std::free(old);
  return ok ? 1 : 0;
}

// The format of a field's pins; with borrowed, a pin joined to a writer
// (sharing its value, copying it or viewing its field) is described by the
// writer's pin.
static void describe_field(vok_field *f, bool borrowed, std::string &buf) {
  auto shown = [borrowed](vok_pin *p) -> vok_pin * {
    if (borrowed && p && p->writer) return p->writer;
    return p;
  };
  int i = 0;
  while (i < f->npins) {
    vok_pin *p = shown(f->pins[i]);
    if (!p) {
      ++i;
      continue;
    }
    switch (p->type) {
      case 's': {
        // The loop below moves i past the whole run of scalars, which is why this case skips the
        // common step at the end. Three scalars and a float array come out as "s3<F>".
        int n = 0;
        while (i < f->npins && shown(f->pins[i]) && shown(f->pins[i])->type == 's') ++n, ++i;
        buf += "s" + num(n);
        continue;
      }
      case 'f':
      case 'i':
      case 'c':
      case 't':
      case 'v':
        buf += p->type;
        buf += num(p->dim);
        break;
      case 'x':
        buf += "x";
        break;
      case '<':
        buf += "<";
        buf += p->tname ? p->tname : "";
        buf += ">";
        break;
      default:
        break;
    }
    ++i;
  }
}

VOK_API const char *fmt_of_f(vok_field *f) {
  // The text lasts until the next call on the same thread. The borrowed variant has a buffer of
  // its own, so one result of each can be in use together.
  thread_local std::string buf;
  buf.clear();
  if (f) describe_field(f, false, buf);
  return buf.c_str();
}

VOK_API const char *vok_borrowed_fmt_of_f(vok_field *f) {
  thread_local std::string buf;
  buf.clear();
  if (f) describe_field(f, true, buf);
  return buf.c_str();
}

// Releases pins and record but leaves the unit's field arrays as they are; a caller that listed
// the field there must drop that pointer.
VOK_API void rm_f(vok_field *f) {
  if (!f) return;
  free_field_pins(f);
  give_record(f);
}

VOK_API vok_field *mk_typed_f(def_unittype *u, int is_out, char letter) {
  vok_field *f = mk_f(0, is_out, u);
  char desc[4] = {letter, 0, 0, 0};
  // A lone '<' would be an unclosed type name to the parser, so it stands for a float array here.
  if (letter == '<') std::strcpy(desc, "<F>");
  parse_into(f, desc, nullptr, 0);
  return f;
}

VOK_API vok_pin *mk_p(vok_field *f) {
  auto *p = take_record<vok_pin>();
  p->owner = f;
  p->type = 's';
  p->dim = 1;
  return p;
}

VOK_API vok_pin *mk_typed_p(vok_field *f, char letter, int n) {
  if (letter == '<') {
    // Name and value stay null at first; vok_typedef_for_p or alloc_p supplies them later.
    auto *p = take_record<vok_pin>();
    p->owner = f;
    p->type = '<';
    p->dim = n;
    return p;
  }
  return new_pin(f, letter, letter == 's' ? 1 : n, nullptr);
}

// Gives the pin a new type and a fresh value; the old contents are lost. The old value is freed
// before the type letter changes, because free_value chooses the way to release it by that letter.
// A '<' pin without a name becomes a float array.
VOK_API void alloc_p(vok_pin *p, char letter, int n) {
  if (!p) return;
  if (p->writer) unjoin_pin(p);
  free_pin_value(p);
  p->type = letter;
  if (letter == '<') {
    if (!p->tname) p->tname = intern_type_name("F");
    if (is_dyn_type(p->tname)) p->val = new_dynarray(dyn_elem_of(p->tname));
    p->dim = 0;
  } else if (letter == 's') {
    p->dim = 1;
    p->cell = 0;
    p->val = &p->cell;
  } else {
    p->dim = n;
    p->val = alloc_value(letter, n);
  }
  // Readers may still hold the address of the freed value, so they are refreshed last, once type,
  // dimension and value agree.
  refresh_readers(p);
}

VOK_API int define_pin(char letter, int dim, vok_field *f, int k) {
  if (!f || k < 0 || k >= f->npins || !f->pins[k]) return 0;
  vok_pin *p = f->pins[k];
  if ((letter == 'f' || letter == 'i' || letter == 'c') && dim <= 0) {
    // Dimension 0 of bytes, ints or floats: a dynamic array, as in a format.
    alloc_p(p, 's', 1);
    p->tname = intern_type_name(dyn_name(letter));
    alloc_p(p, '<', 0);
  } else {
    alloc_p(p, letter, dim);
  }
  set_fmtnum(f);
  return 1;
}

// Cuts the joins on both sides before value and record go, so that no other pin keeps a link to
// them. The loop depends on unjoin_pin taking the reader off the list.
VOK_API void rm_p(vok_pin *p) {
  if (!p) return;
  if (p->writer) unjoin_pin(p);
  while (p->first_reader) unjoin_pin(p->first_reader);
  free_pin_value(p);
  give_record(p);
}

static bool numeric(char t) { return t == 's' || t == 'f' || t == 'i' || t == 'c'; }

// Between numeric types the values are converted and kept: four floats become four ints, while a
// change to 's' keeps element 0 alone. Any other change goes through alloc_p and loses the
// contents.
VOK_API void install_type(vok_pin *p, char letter) {
  if (!p || p->type == letter) return;
  if (numeric(p->type) && numeric(letter)) {
    int n = p->type == 's' ? 1 : p->dim;
    if (letter == 's') n = 1;
    void *mine = (p->flags & VOK_PF_ALIAS) ? p->own : p->val;
    float old_cell = p->cell;
    // The scalar is read from a stack copy, whose address also marks below that there is no heap
    // block to free.
    if (mine == &p->cell) mine = &old_cell;
    void *v = letter == 's' ? &p->cell : alloc_value(letter, n);
    if (mine) convert_values(v, letter == 's' ? 'f' : letter, mine, p->type == 's' ? 'f' : p->type, n);
    if (mine != &old_cell) std::free(mine);
    if (p->flags & VOK_PF_ALIAS)
      p->own = v;
    else
      p->val = v;
    p->type = letter;
    p->dim = n;
    refresh_readers(p);
    return;
  }
  alloc_p(p, letter, p->dim);
}

VOK_API void do_type_conversions(vok_pin *p, char letter) { install_type(p, letter); }

VOK_API char t_of_p(const vok_pin *p) { return p ? p->type : 0; }

VOK_API int dim_of_p(const vok_pin *p) {
  if (!p) return 0;
  // The length of a dynamic array changes at run time and is kept in its record, not in the pin's
  // dim.
  if (pin_is_dyn(p)) return p->val ? static_cast<vok_dynarray *>(p->val)->count : 0;
  if (p->type == 's') return 1;
  return p->dim;
}

VOK_API int dim_of(const vok_field *f) { return f ? f->fmtnum : 0; }
// Gives the same encoded number as dim_of, not the length of the pin list: a packed "f16" field
// gives -16, so it can't serve as a loop limit.
VOK_API int npins_of(const vok_field *f) { return f ? f->fmtnum : 0; }

// The position isn't stored but searched for by address, on the field's own side of the unit. A
// field without owner or not listed gives -1.
VOK_API int id_of_f(const vok_field *f) {
  if (!f || !f->owner) return -1;
  vok_field **arr = f->is_out ? f->owner->out : f->owner->inp;
  int n = f->is_out ? f->owner->nout : f->owner->ninp;
  for (int i = 0; i < n; ++i)
    if (arr[i] == f) return i;
  return -1;
}

VOK_API int is_out_f(const vok_field *f) { return f ? f->is_out : 0; }
VOK_API def_unittype *u_of_f(const vok_field *f) { return f ? f->owner : nullptr; }

VOK_API vok_field *f_of_pin(const vok_pin *p) {
  if (!p) return nullptr;
  // The owner pointer has two meanings: with this flag it is a vector, and the field is one step
  // further on.
  if (p->flags & VOK_PF_IN_VECTOR) return p->owner ? static_cast<vok_vector *>(p->owner)->owner : nullptr;
  return static_cast<vok_field *>(p->owner);
}

VOK_API int is_packed(const vok_field *f) {
  return f && f->npins == 1 && f->pins[0] && f->pins[0]->type == 'f' && f->pins[0]->dim > 0;
}

// A field without pins counts as scalar, since no pin contradicts it.
VOK_API int has_only_scalar_pins(const vok_field *f) {
  if (!f) return 0;
  for (int i = 0; i < f->npins; ++i)
    if (!f->pins[i] || f->pins[i]->type != 's') return 0;
  return 1;
}

// Gives null for ints, bytes and text, and for a dynamic float array that has no buffer yet. A
// pointer into a dynamic array is good until its buffer is replaced or grown.
VOK_API float *f_of_p(vok_pin *p) {
  if (!p || !p->val) return nullptr;
  if (p->type == 's' || p->type == 'f') return static_cast<float *>(p->val);
  if (pin_is_dyn(p) && dyn_elem_of(p->tname) == 'f') return static_cast<float *>(static_cast<vok_dynarray *>(p->val)->buf);
  return nullptr;
}

VOK_API int vok_is_connected_f(const vok_field *f) {
  if (!f) return 0;
  for (int i = 0; i < f->npins; ++i)
    if (f->pins[i] && (f->pins[i]->writer || f->pins[i]->first_reader)) return 1;
  return 0;
}

VOK_API void describe_pin(const vok_pin *p) {
  if (!p) {
    vok_fprintf(stderr, "pin (null)\n");
    return;
  }
  vok_field *f = f_of_pin(p);
  def_unittype *u = f ? f->owner : nullptr;
  vok_fprintf(stderr, "pin type '%c' dim %d%s%s%s of %s field %d of unit %s%s%s\n",
              p->type ? p->type : '?', dim_of_p(p), p->tname ? " <" : "", p->tname ? p->tname : "",
              p->tname ? ">" : "", f && f->is_out ? "output" : "input", f ? id_of_f(f) : -1,
              u ? u->name : "(none)", p->writer ? ", joined to a writer" : "",
              p->first_reader ? ", read by others" : "");
}

// Shared bounds check of the calls that address a pin by unit, field and index. ensure_fields must
// run before the counts are read. A refused index gives null, which the callers here turn into no
// action, a zero or a warning.
static vok_pin *pin_at(def_unittype *u, int is_out, int field, int pin) {
  if (is_not_unit(u) || field < 0) return nullptr;
  ensure_fields(u);
  if (field >= (is_out ? u->nout : u->ninp)) return nullptr;
  vok_field *f = (is_out ? u->out : u->inp)[field];
  if (!f || pin < 0 || pin >= f->npins) return nullptr;
  return f->pins[pin];
}

static void text_copy(vok_pin *p, const char *txt, bool append) {
  if (!p || p->type != 't') return;
  if (!txt) txt = "";
  // An aliased pin's val is the writer's text, so the write goes to the pin's own buffer.
  char **slot = reinterpret_cast<char **>((p->flags & VOK_PF_ALIAS) ? &p->own : &p->val);
  size_t have = *slot && append ? std::strlen(*slot) : 0;
  size_t need = have + std::strlen(txt);
  // Grows to just what is needed: with dim 256, appending 10 characters to 250 needs 260, so dim
  // becomes 261 and the buffer 262 bytes. Shorter texts reuse the buffer.
  if (!*slot || need >= static_cast<size_t>(p->dim)) {
    size_t cap = need + 1;
    char *nb = static_cast<char *>(xrealloc(*slot, cap + 1));
    if (!*slot) nb[0] = 0;
    if (!append) nb[0] = 0;
    *slot = nb;
    p->dim = static_cast<int32_t>(cap);
  }
  if (append)
    std::strcpy(*slot + have, txt);
  else
    std::strcpy(*slot, txt);
  if (!(p->flags & VOK_PF_ALIAS)) refresh_readers(p);
}

VOK_API void VokInpStrCpy(def_unittype *u, int field, int pin, const char *txt) {
  text_copy(pin_at(u, 0, field, pin), txt, false);
}
VOK_API void VokOutStrCpy(def_unittype *u, int field, int pin, const char *txt) {
  text_copy(pin_at(u, 1, field, pin), txt, false);
}
VOK_API void VokOutStrCat(def_unittype *u, int field, int pin, const char *txt) {
  text_copy(pin_at(u, 1, field, pin), txt, true);
}

// Refused accesses get the address of a per-thread dummy instead of null, so callers can read and
// write without a check. The dummy is shared by all such accesses, and its content means nothing.
static float *cell(def_unittype *u, int is_out, int f, int k) {
  static thread_local float dummy;
  if (is_not_unit(u) || f < 0) return &dummy;
  ensure_fields(u);
  if (f >= (is_out ? u->nout : u->ninp)) return &dummy;
  vok_field *fl = (is_out ? u->out : u->inp)[f];
  if (!fl || fl->npins <= 0) return &dummy;
  vok_pin *p0 = fl->pins[0];
  // In a field with a single packed pin k selects an element, elsewhere a pin: k 5 is the sixth
  // float of "f16", but the cell of the sixth pin of "s8".
  if (fl->npins == 1 && p0 && p0->type == 'f') return k >= 0 && k < p0->dim ? static_cast<float *>(p0->val) + k : &dummy;
  if (k < 0 || k >= fl->npins || !fl->pins[k]) return &dummy;
  float *v = f_of_p(fl->pins[k]);
  return v ? v : &dummy;
}

VOK_API float *vok_inp_cell(def_unittype *u, int f, int k) { return cell(u, 0, f, k); }
VOK_API float *vok_out_cell(def_unittype *u, int f, int k) { return cell(u, 1, f, k); }

// Reads two brace groups, inputs then outputs, with items split at ':'. "{s2:<F>}{f4}" gives two
// inputs, "s2" and "<F>", and one output, "f4". Text after the second group is not looked at.
static int parse_io_str(const char *txt, int *nin, char ***infmt, int *nout, char ***outfmt) {
  if (nin) *nin = 0;
  if (nout) *nout = 0;
  if (infmt) *infmt = nullptr;
  if (outfmt) *outfmt = nullptr;
  if (!txt) return -1;
  const char *s = txt;
  for (int side = 0; side < 2; ++side) {
    while (*s == ' ' || *s == '\t' || *s == '\n') ++s;
    if (*s != '{') return -1;
    ++s;
    const char *e = std::strchr(s, '}');
    if (!e) return -1;
    std::string body(s, e - s);
    s = e + 1;
    std::vector<std::string> items;
    size_t a = 0;
    // The end position is still allowed, so a trailing ':' yields one more, empty item; an empty
    // body yields none.
    while (a <= body.size() && !body.empty()) {
      size_t b = body.find(':', a);
      // A ':' inside "<...>" belongs to a type name.
      size_t lt = body.find('<', a);
      if (lt != std::string::npos && b != std::string::npos && lt < b) {
        size_t gt = body.find('>', lt);
        if (gt != std::string::npos) b = body.find(':', gt);
      }
      if (b == std::string::npos) b = body.size();
      std::string item = body.substr(a, b - a);
      for (char c : item)
        if (!std::strchr("sciftxv0123456789<>._ ", c) && !std::isalnum(static_cast<unsigned char>(c))) return -1;
      items.push_back(item);
      a = b + 1;
      if (b == body.size()) break;
    }
    // The extra zeroed slot ends the list with a null pointer, on which ParseVokIOStr depends when
    // it frees a refused list.
    char **list = static_cast<char **>(xcalloc(items.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < items.size(); ++i) list[i] = xstrdup(items[i].c_str());
    if (side == 0) {
      if (nin) *nin = static_cast<int>(items.size());
      if (infmt)
        *infmt = list;
      else {
        for (size_t i = 0; i < items.size(); ++i) std::free(list[i]);
        std::free(list);
      }
    } else {
      if (nout) *nout = static_cast<int>(items.size());
      if (outfmt)
        *outfmt = list;
      else {
        for (size_t i = 0; i < items.size(); ++i) std::free(list[i]);
        std::free(list);
      }
    }
  }
  return 0;
}

// A text refused on its second side hands back no list of its first.
VOK_API int ParseVokIOStr(const char *txt, int *nin, char ***infmt, int *nout, char ***outfmt) {
  // On success the caller owns both lists and the strings in them.
  int r = parse_io_str(txt, nin, infmt, nout, outfmt);
  if (r < 0) {
    for (char ***list : {infmt, outfmt}) {
      if (!list || !*list) continue;
      for (char **p = *list; *p; ++p) std::free(*p);
      std::free(*list);
      *list = nullptr;
    }
    if (nin) *nin = 0;
    if (nout) *nout = 0;
  }
  return r;
}

// --- dynamic arrays ---------------------------------------------------

VOK_API char vok_is_dynarray_p(const vok_pin *p, char which) {
  if (!p || !pin_is_dyn(p)) return 0;
  char e = dyn_elem_of(p->tname);
  // '*' asks for the flag that reassign sets and answers with the element letter. Other requests
  // answer with themselves on a match: on a float array 'F' gives 'F' and 'I' gives 0.
  if (which == '*') return (p->flags & VOK_PF_STAR) ? e : 0;
  return elem_letter(which) == e ? which : 0;
}

VOK_API int vok_dim_of_dynarray_p(const vok_pin *p) {
  return p && pin_is_dyn(p) && p->val ? static_cast<vok_dynarray *>(p->val)->count : 0;
}

VOK_API int vok_dim_of_dyn_inp(def_unittype *u, int in_field, int pin) {
  vok_pin *p = pin_at(u, 0, in_field, pin);
  if (!p) return 0;
  if (pin_is_dyn(p)) return vok_dim_of_dynarray_p(p);
  return dim_of_p(p);
}

// The pin takes over buf, which must come from malloc because it is released with free later.
// count is in elements, not bytes.
static void reassign(vok_pin *p, int count, void *buf) {
  if (!p || !pin_is_dyn(p)) {
    vok_warning("vok_reassign: pin is no dynamic array\n");
    return;
  }
  auto *d = static_cast<vok_dynarray *>(p->val);
  if (!d) p->val = d = new_dynarray(dyn_elem_of(p->tname));
  // The same buffer may be handed in again with another count, so it is freed only when it
  // differs.
  if (d->buf && d->buf != buf) std::free(d->buf);
  d->buf = count > 0 ? buf : (buf ? buf : nullptr);
  d->count = count > 0 ? count : 0;
  d->capacity = d->count;
  p->flags |= VOK_PF_STAR;
  refresh_readers(p);
}

VOK_API void vok_reassign(def_unittype *u, int out_field, int pin, int count, void *buf) {
  reassign(pin_at(u, 1, out_field, pin), count, buf);
}

VOK_API void vok_reassign_dynarray_p(vok_pin *p, int count, float *buf) { reassign(p, count, buf); }

VOK_API void vok_resize(def_unittype *u, int out_field, int pin, int n) {
  vok_pin *p = pin_at(u, 1, out_field, pin);
  if (!p || !pin_is_dyn(p) || n < 0) return;
  auto *d = static_cast<vok_dynarray *>(p->val);
  int es = value_size(d->elem);
  // Shrinking keeps buffer and capacity, so growing back within them needs no allocation.
  if (n > d->capacity || !d->buf) {
    d->buf = xrealloc(d->buf, static_cast<size_t>(n > 0 ? n : 1) * es);
    d->capacity = n;
  }
  // Clears new elements and leftovers of an earlier shrink. From 3 to 5 floats, bytes 12 to 19 are
  // zeroed; going 5, 2, 4 clears elements 2 and 3 without reallocating.
  if (n > d->count) std::memset(static_cast<char *>(d->buf) + static_cast<size_t>(d->count) * es, 0, static_cast<size_t>(n - d->count) * es);
  d->count = n;
  refresh_readers(p);
}

// Makes conn a reader of p. join works with field numbers and pin positions, so both pins are
// first looked up in their fields' lists; if either isn't found, no join is made.
VOK_API void vok_set_dynarray_p(vok_pin *conn, vok_pin *p) {
  if (!conn || !p) return;
  if (conn->writer) unjoin_pin(conn);
  vok_field *fa = f_of_pin(p);
  vok_field *fb = f_of_pin(conn);
  if (!fa || !fb) return;
  int ia = -1, ib = -1;
  for (int i = 0; i < fa->npins; ++i)
    if (fa->pins[i] == p) ia = i;
  for (int i = 0; i < fb->npins; ++i)
    if (fb->pins[i] == conn) ib = i;
  if (ia < 0 || ib < 0) return;
  join(fa->owner, fb->owner, vok_selector{id_of_f(fa), fa->is_out}, vok_selector{id_of_f(fb), fb->is_out}, ia, ib);
}

VOK_API void update_dynarray_rdrs(vok_pin *p) { refresh_readers(p); }

VOK_API void vok_typedef_for_p(vok_pin *p, const char *type) {
  if (!p || !type) return;
  const char *t = intern_type_name(type);
  // Comparing pointers is enough because both names are interned.
  if (p->type == '<' && p->tname == t) return;
  if (p->writer) unjoin_pin(p);
  bool to_dyn = is_dyn_type(t);
  // Between dynamic array types the record is reused. From "F" to "I" the buffer is dropped and
  // the count set to 0, since the old floats can't be read as ints.
  if (pin_is_dyn(p) && to_dyn) {
    auto *d = static_cast<vok_dynarray *>(p->val);
    if (d && d->elem != elem_letter(t[0])) {
      std::free(d->buf);
      d->buf = nullptr;
      d->count = d->capacity = 0;
      d->elem = elem_letter(t[0]);
    }
    if (!d) p->val = new_dynarray(elem_letter(t[0]));
  } else {
    // Done before the name changes, because the free hook is looked up by the old name.
    free_pin_value(p);
    if (to_dyn) p->val = new_dynarray(elem_letter(t[0]));
  }
  p->type = '<';
  p->tname = t;
  p->dim = 0;
  refresh_readers(p);
}

}  // extern "C"
