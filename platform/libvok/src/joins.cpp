// Joins of pins and fields, their compatibility, and the conversions that
// bring converting joins up to date.
//
// A join of two pins of the same type makes the reader show the writer's
// value (val points at it, the reader's own value waits in `own`). A join
// that needs a conversion keeps the reader's storage; the value is converted
// into it before the reader executes and after the writer executed.
#include "core_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Classes by which pins meet: compatible_pp asks them whether two pins may join, and pull_input
// which conversion to run. ANY joins everything except NONE, while VOBJ otherwise meets only OBJ
// and VOBJ.
enum Cat { ANY, NUM, TXT, OBJ, VOBJ, NONE };

Cat cat_of(const vok_pin *p) {
  switch (p->type) {
    case 'x':
      return ANY;
    case 's':
    case 'f':
    case 'i':
    case 'c':
      return NUM;
    case 't':
      return TXT;
    case 'v':
      return VOBJ;
    case '<':
      // A dynamic array counts as a number, so an f3 or a scalar can feed it and be fed by it;
      // other named types convert only through their type hooks.
      return vok::is_dyn_type(p->tname) ? NUM : OBJ;
    default:
      return NONE;
  }
}

// A negative or too large field index gives nullptr, which join and joinfields turn into -1.
vok_field *field_at(def_unittype *u, vok_selector s) {
  if (is_not_unit(u) || s.field < 0) return nullptr;
  if (s.is_out) return s.field < u->nout ? u->out[s.field] : nullptr;
  return s.field < u->ninp ? u->inp[s.field] : nullptr;
}

// Element view of a numeric pin: storage, count and element letter.
struct Elems {
  void *ptr;
  int n;
  char type;  // 'f', 'i', 'c'
};

Elems elems_of(vok_pin *p, void *v) {
  // Missing storage counts as zero elements, so the shorter-length rule in pull_input then copies
  // nothing.
  if (!v) return {nullptr, 0, 'f'};
  if (p->type == 's') return {v, 1, 'f'};
  if (p->type == '<') {
    auto *d = static_cast<vok_dynarray *>(v);
    return {d->buf, d->count, d->elem};
  }
  return {v, p->dim, p->type};
}

int esize(char t) { return t == 'c' ? 1 : 4; }

// Same representation: the reader can show the writer's value directly.
bool same_repr(const vok_pin *w, const vok_pin *r, const def_unittype *reader_unit) {
  // These two must alias: pull_input has no conversion for ANY or VOBJ, so a copy join would carry
  // no value.
  if (r->type == 'x' || w->type == 'x') return true;
  if (r->type == 'v' || w->type == 'v') return true;
  if (w->type != r->type) return false;
  switch (w->type) {
    case 's':
      return true;
    case 'f':
    case 'i':
    case 'c':
    case 't':
      // Lengths must match too: f3 to f4 becomes a copy join that fills three elements of the
      // reader's own storage.
      return w->dim == r->dim;
    case '<':
      if (w->tname != r->tname) return false;
      // Units that convert typed pins keep their own objects.
      return vok::is_dyn_type(w->tname) || !(reader_unit && (reader_unit->flags & VOK_F_CONVERT));
    default:
      return false;
  }
}

// Puts r at the head of the writer's list, so the newest reader comes first. The caller must make
// sure r has no writer yet, since next_reader is overwritten and the old list would be cut.
void link_reader(vok_pin *w, vok_pin *r) {
  r->writer = w;
  r->next_reader = w->first_reader;
  w->first_reader = r;
}

// The offset counts floats: wofs 2 shows the writer's third element. Offset 0 or a null value
// passes the pointer on unchanged.
void *shown_value(const vok_pin *w, const vok_pin *r) {
  if (r->wofs && w->val) return static_cast<float *>(w->val) + r->wofs;
  return w->val;
}

}  // namespace

namespace vok {

// Number of readers flagged VOK_PF_COPY. Whoever sets that flag must add one here, because
// unjoin_pin subtracts one when it finds it.
std::atomic<int> g_copy_joins{0};

// Both buffers must hold n elements of their own type, and must not overlap when the types are
// equal, because of memcpy. Mixed types go through double, which holds each int32 exactly.
void convert_values(void *dst, char dt, const void *src, char st, int n) {
  if (dt == st) {
    std::memcpy(dst, src, static_cast<size_t>(n) * esize(dt));
    return;
  }
  for (int i = 0; i < n; ++i) {
    double v = st == 'i' ? static_cast<const int32_t *>(src)[i]
               : st == 'c' ? static_cast<const unsigned char *>(src)[i]
                           : static_cast<const float *>(src)[i];
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Bytes keep only the low
    // eight bits: 300 becomes 44 and -1 becomes 255.
    if (dt == 'i')
      static_cast<int32_t *>(dst)[i] = static_cast<int32_t>(v);
    else if (dt == 'c')
      static_cast<unsigned char *>(dst)[i] = static_cast<unsigned char>(static_cast<int64_t>(v) & 0xff);
    else
      static_cast<float *>(dst)[i] = static_cast<float>(v);
  }
}


// Each aliasing reader holds its own copy of the pointer, so a changed val must be handed down the
// whole chain. Copy readers need no recursion here, because pull_input refreshes their readers
// itself.
void refresh_readers(vok_pin *p) {
  if (!p) return;
  for (vok_pin *r = p->first_reader; r; r = r->next_reader) {
    if (r->flags & VOK_PF_ALIAS) {
      r->val = shown_value(p, r);
      refresh_readers(r);
    } else if (r->flags & VOK_PF_COPY) {
      pull_input(r);
    }
  }
}

void pull_input(vok_pin *r) {
  vok_pin *w = r->writer;
  // An alias shares the writer's storage, so converting into it would write over the writer's
  // value.
  if (!w || (r->flags & VOK_PF_ALIAS)) return;
  // This must come before the ordinary conversion: r->writer names only the first of the writer
  // field's pins, and the path below would copy that one scalar alone.
  if (r->flags & VOK_PF_FIELDVIEW) {
    vok_field *wf = f_of_pin(w);
    float *dst = static_cast<float *>(r->val);
    if (!wf || !dst) return;
    // Element i comes from pin i, up to the shorter of the two. A pin that is missing, has no
    // value or is not a scalar gives 0.
    int n = wf->npins < r->dim ? wf->npins : r->dim;
    for (int i = 0; i < n; ++i) {
      vok_pin *q = wf->pins[i];
      dst[i] = q && q->val && q->type == 's' ? *static_cast<float *>(q->val) : 0.0f;
    }
    refresh_readers(r);
    return;
  }
  Cat cw = cat_of(w), cr = cat_of(r);
  if (cw == NUM && cr == NUM) {
    Elems s = elems_of(w, w->val);
    if (r->type == '<') {  // dynamic reader takes the writer's length
      auto *d = static_cast<vok_dynarray *>(r->val);
      if (!d) return;
      // The buffer only grows: five elements into a capacity of 3 reallocate to 5, and a later
      // value of two keeps that room. A length of zero still allocates one element, so buf is not
      // left null.
      if (d->capacity < s.n || !d->buf) {
        d->buf = xrealloc(d->buf, static_cast<size_t>(s.n > 0 ? s.n : 1) * esize(d->elem));
        d->capacity = s.n;
      }
      d->count = s.n;
    }
    // Taken only after the resize above, which may have moved the buffer and has changed the
    // count.
    Elems t = elems_of(r, r->val);
    // The shorter side sets the length; with f5 feeding f3 three elements are converted, and with
    // f3 feeding f5 the last two keep their old values.
    int n = s.n < t.n ? s.n : t.n;
    if (s.ptr && t.ptr && n > 0) convert_values(t.ptr, t.type, s.ptr, s.type, n);
  } else if (cw == TXT && cr == TXT) {
    char *dst = static_cast<char *>(r->val);
    const char *src = static_cast<const char *>(w->val);
    if (dst && src && r->dim > 0) {
      // A text pin of dim 8 takes at most seven characters, and the last byte is always set to
      // zero because strncpy does not end a text it cuts.
      std::strncpy(dst, src, static_cast<size_t>(r->dim) - 1);
      dst[r->dim - 1] = 0;
    }
  } else if (cw == OBJ && cr == OBJ) {
    TypeHooks h{};
    if (!w->val || !type_hooks(r->tname, &h) || !h.copy) return;
    if (h.compatible && r->val && !h.compatible(r->val, w->val)) return;
    // The hook's return value becomes the reader's object, so val may change here; the refresh
    // below then repoints readers that alias r.
    r->val = h.copy(r->val, w->val);
  }
  refresh_readers(r);
}

void unjoin_pin(vok_pin *r) {
  vok_pin *w = r->writer;
  if (!w) return;
  // Walking the links rather than the pins lets the head of the list and a later entry be taken
  // out in the same way.
  for (vok_pin **pp = &w->first_reader; *pp; pp = &(*pp)->next_reader) {
    if (*pp == r) {
      *pp = r->next_reader;
      break;
    }
  }
  // An aliasing reader gets back the value it had before the join, whereas a copy reader keeps the
  // last converted value in its own storage.
  if (r->flags & VOK_PF_ALIAS) {
    r->val = r->own;
    r->own = nullptr;
  }
  if (r->flags & VOK_PF_COPY) g_copy_joins.fetch_sub(1, std::memory_order_relaxed);
  r->flags &= ~(VOK_PF_ALIAS | VOK_PF_COPY | VOK_PF_FIELDVIEW);
  r->writer = nullptr;
  r->next_reader = nullptr;
  r->wofs = 0;
  // Must follow the restoring of val, since pins that alias r still hold the old writer's address.
  refresh_readers(r);
  cast_input_unjoined(r);
}

void unjoin_all_of_unit(def_unittype *u) {
  for (int side = 0; side < 2; ++side) {
    vok_field **arr = side ? u->out : u->inp;
    int n = side ? u->nout : u->ninp;
    for (int i = 0; i < n && arr; ++i) {
      vok_field *f = arr[i];
      if (!f) continue;
      for (int k = 0; k < f->npins; ++k) {
        vok_pin *p = f->pins[k];
        if (!p) continue;
        // The loop below takes the head each time, because unjoin_pin removes it from the list and
        // clears its next_reader; stepping along the list would end after one reader.
        if (p->writer) unjoin_pin(p);
        while (p->first_reader) unjoin_pin(p->first_reader);
      }
    }
  }
}

}  // namespace vok

using namespace vok;

// Which of two fields writes: an output writes to an input; between two
// inputs the host's field feeds the inner one, between two outputs the inner
// field feeds the host's. Returns 1 when a writes, 0 when b writes, -1 when
// the pair cannot be oriented.
static int a_writes(const vok_field *a, const vok_field *b) {
  if (a->is_out != b->is_out) return a->is_out ? 1 : 0;
  bool a_outer = vok_is_subunit(b->owner, a->owner) != 0;
  bool b_outer = vok_is_subunit(a->owner, b->owner) != 0;
  // Equal answers leave no direction. Two inputs of the same unit, for example, have no writer
  // among them.
  if (a_outer == b_outer) return -1;
  if (!a->is_out) return a_outer ? 1 : 0;
  return a_outer ? 0 : 1;
}

static int join_pins(vok_pin *w, vok_pin *r, int wofs) {
  if (!w || !r || w == r) return -1;
  // Repeating a join with the same writer and offset succeeds and changes nothing. A pin has one
  // writer at most, so another one is refused until the pin is unjoined.
  if (r->writer) return r->writer == w && r->wofs == wofs ? 0 : -1;
  vok_field *rf = f_of_pin(r);
  def_unittype *ru = rf ? rf->owner : nullptr;
  if (wofs) {
    // A scalar reader shows one element of the writer's float vector.
    if (w->type != 'f' || r->type != 's' || wofs < 0 || wofs >= w->dim) return -1;
  } else if (!compatible_pp(w, r)) {
    return -1;
  }
  link_reader(w, r);
  r->wofs = wofs;
  if (wofs || same_repr(w, r, ru)) {
    // The reader's own pointer must be saved before val is overwritten; unjoin_pin puts it back.
    r->own = r->val;
    r->val = shown_value(w, r);
    r->flags |= VOK_PF_ALIAS;
    refresh_readers(r);
  } else {
    r->flags |= VOK_PF_COPY;
    g_copy_joins.fetch_add(1, std::memory_order_relaxed);
    // These unit flags tell that conversions may be due. unjoin_pin does not clear them, so a set
    // flag does not prove that a copy join still exists.
    if (ru) ru->rtflags |= VOK_RT_COPY_INPUTS;
    vok_field *wf = f_of_pin(w);
    if (wf && wf->owner) wf->owner->rtflags |= VOK_RT_COPY_OUTPUTS;
    // Converts at once, so the reader has the writer's present value before either unit executes.
    pull_input(r);
  }
  return 0;
}

extern "C" {

VOK_API int compatible_pp(const vok_pin *p, const vok_pin *q) {
  if (!p || !q) return 0;
  Cat a = cat_of(p), b = cat_of(q);
  if (a == NONE || b == NONE) return 0;
  if (a == ANY || b == ANY) return 1;
  if (a == NUM && b == NUM) return 1;
  if (a == TXT && b == TXT) return 1;
  if ((a == VOBJ && (b == OBJ || b == VOBJ)) || (b == VOBJ && a == OBJ)) return 1;
  if (a == OBJ && b == OBJ) {
    if (!p->tname || !q->tname || std::strcmp(p->tname, q->tname) != 0) return 0;
    TypeHooks h{};
    // Only when both pins hold objects can the type's hook compare them. Otherwise equal type
    // names are enough, and pull_input asks the hook again once there are values.
    if (p->val && q->val && type_hooks(p->tname, &h) && h.compatible)
      return h.compatible(p->val, q->val) ? 1 : 0;
    return 1;
  }
  return 0;
}

// True for a vector pin that matches a field of scalars one to one, such as an f3 pin and three
// scalar pins.
VOK_API int is_legal_sv(vok_field *f, vok_pin *p) {
  if (!f || !p || f->npins < 1) return 0;
  if (!has_only_scalar_pins(f)) return 0;
  return p->type == 'f' && p->dim == f->npins;
}

// One matching pair of pins is enough here, in any position; vok_compatible_ff_0 wants the fields
// to match as a whole.
VOK_API int vok_compatible_ff(const vok_field *a, const vok_field *b) {
  if (!a || !b) return 0;
  for (int i = 0; i < a->npins; ++i)
    for (int k = 0; k < b->npins; ++k)
      if (compatible_pp(a->pins[i], b->pins[k])) return 1;
  return 0;
}

VOK_API int vok_compatible_ff_0(const vok_field *a, const vok_field *b) {
  if (!a || !b) return 0;
  if (a->npins == 1 && is_legal_sv(const_cast<vok_field *>(b), a->pins[0])) return 1;
  if (b->npins == 1 && is_legal_sv(const_cast<vok_field *>(a), b->pins[0])) return 1;
  if (is_packed(a) && has_only_scalar_pins(b) && a->pins[0]->dim == b->npins) return 1;
  if (is_packed(b) && has_only_scalar_pins(a) && b->pins[0]->dim == a->npins) return 1;
  if (a->npins != b->npins) return 0;
  for (int i = 0; i < a->npins; ++i)
    if (!compatible_pp(a->pins[i], b->pins[i])) return 0;
  return 1;
}

VOK_API int join(def_unittype *ua, def_unittype *ub, vok_selector sa, vok_selector sb, int pa,
                 int pb) {
  vok_field *fa = field_at(ua, sa), *fb = field_at(ub, sb);
  if (!fa || !fb || pa < 0 || pb < 0) return -1;
  int dir = a_writes(fa, fb);
  if (dir < 0) return -1;
  vok_field *wf = dir ? fa : fb, *rf = dir ? fb : fa;
  int wp = dir ? pa : pb, rp = dir ? pb : pa;
  // A pin index beyond a packed field's single pin names an element.
  int wofs = 0;
  // With a packed f3 writer, index 2 becomes pin 0 with offset 2, and the scalar reader aliases
  // the third element. Index 0 gives offset 0, so join_pins makes a copy join that converts the
  // first element.
  if (is_packed(wf) && (wp > 0 || (rp < rf->npins && rf->pins[rp]->type == 's' && wf->pins[0]->dim > 1))) {
    wofs = wp;
    wp = 0;
  }
  // Checked after the translation, as an element index would exceed the packed field's one pin.
  // The upper bound of the offset is checked in join_pins.
  if (wp >= wf->npins || rp >= rf->npins) return -1;
  return join_pins(wf->pins[wp], rf->pins[rp], wofs);
}

VOK_API int joinfields(def_unittype *ua, def_unittype *ub, vok_selector sa, vok_selector sb) {
  vok_field *fa = field_at(ua, sa), *fb = field_at(ub, sb);
  if (!fa || !fb) return -1;
  int dir = a_writes(fa, fb);
  if (dir < 0) return -1;
  vok_field *wf = dir ? fa : fb, *rf = dir ? fb : fa;
  if (rf->npins == 1 && is_legal_sv(wf, rf->pins[0])) {
    // The reader's vector gathers the writer's scalar pins.
    vok_pin *r = rf->pins[0];
    if (r->writer) return -1;
    // The reader hangs on the first scalar pin only; VOK_PF_FIELDVIEW makes pull_input gather from
    // the rest. The other pins' reader lists do not show this join.
    link_reader(wf->pins[0], r);
    r->flags |= VOK_PF_COPY | VOK_PF_FIELDVIEW;
    g_copy_joins.fetch_add(1, std::memory_order_relaxed);
    rf->owner->rtflags |= VOK_RT_COPY_INPUTS;
    wf->owner->rtflags |= VOK_RT_COPY_OUTPUTS;
    pull_input(r);
    return 0;
  }
  // Scalar pin i reads element i. For an f3 writer, pins 1 and 2 alias their elements, while pin 0
  // has offset 0 and gets a copy join.
  if (is_packed(wf) && has_only_scalar_pins(rf) && wf->pins[0]->dim == rf->npins && rf->npins > 1) {
    for (int i = 0; i < rf->npins; ++i)
      if (join_pins(wf->pins[0], rf->pins[i], i) < 0 && i == 0) return -1;
    return 0;
  }
  int n = wf->npins < rf->npins ? wf->npins : rf->npins;
  int done = 0;
  for (int i = 0; i < n; ++i)
    if (join_pins(wf->pins[i], rf->pins[i], 0) == 0) ++done;
  // One joined pair makes the call a success, even if other pairs were refused; so does a field
  // without pins.
  return done > 0 || n == 0 ? 0 : -1;
}

// The pins may come in either order. For a gathered vector any pin of the writing field will do,
// hence the comparison of fields, and the whole vector is unjoined.
VOK_API void unjoin_pq(vok_pin *p, vok_pin *q) {
  if (!p || !q) return;
  if (q->writer == p)
    unjoin_pin(q);
  else if (p->writer == q)
    unjoin_pin(p);
  else if (p->flags & VOK_PF_FIELDVIEW && p->writer && f_of_pin(p->writer) == f_of_pin(q))
    unjoin_pin(p);
  else if (q->flags & VOK_PF_FIELDVIEW && q->writer && f_of_pin(q->writer) == f_of_pin(p))
    unjoin_pin(q);
}

// Joins are made at once; nothing waits for this call.
VOK_API void vok_immediate_join(void) {}

// For a pin in the middle of a chain the writer is preferred; headr_of prefers the newest reader.
// They differ only for pins that have both.
VOK_API vok_pin *w_of(const vok_pin *p) {
  if (!p) return nullptr;
  return p->writer ? p->writer : p->first_reader;
}

VOK_API vok_pin *headr_of(const vok_pin *p) {
  if (!p) return nullptr;
  return p->first_reader ? p->first_reader : p->writer;
}

VOK_API vok_pin *succr_of(const vok_pin *r) { return r ? r->next_reader : nullptr; }

VOK_API void vok_do_all_input_type_conversions(def_unittype *u) {
  if (is_not_unit(u)) return;
  for (int i = 0; i < u->ninp; ++i) {
    vok_field *f = u->inp[i];
    if (!f) continue;
    for (int k = 0; k < f->npins; ++k) {
      vok_pin *p = f->pins[k];
      if (!p || !p->writer) continue;
      // same_repr looked at VOK_F_CONVERT when the join was made, so a unit flagged later may
      // still alias here. The join becomes a copy join, provided the reader has its own object to
      // convert into.
      if ((p->flags & VOK_PF_ALIAS) && p->type == '<' && !is_dyn_type(p->tname) && p->own &&
          (u->flags & VOK_F_CONVERT)) {
        // Converting units work on their own objects.
        p->val = p->own;
        p->own = nullptr;
        p->flags = (p->flags & ~VOK_PF_ALIAS) | VOK_PF_COPY;
        g_copy_joins.fetch_add(1, std::memory_order_relaxed);
        u->rtflags |= VOK_RT_COPY_INPUTS;
      }
      if (p->flags & VOK_PF_COPY) pull_input(p);
    }
  }
}

// Only direct readers are visited; pull_input passes the new values on to the readers behind them.
VOK_API void vok_do_all_output_type_conversions(def_unittype *u) {
  if (is_not_unit(u)) return;
  for (int i = 0; i < u->nout; ++i) {
    vok_field *f = u->out[i];
    if (!f) continue;
    for (int k = 0; k < f->npins; ++k) {
      vok_pin *p = f->pins[k];
      if (!p) continue;
      for (vok_pin *r = p->first_reader; r; r = r->next_reader)
        if (r->flags & VOK_PF_COPY) pull_input(r);
    }
  }
}

}  // extern "C"
