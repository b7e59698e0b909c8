// Constructors of the core's unit kinds, their exec methods, the kind table
// entries and the kind tests.
#include "core_internal.h"
#include "swap_hooks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace vok;

namespace {

// Kinds are told apart by the address of their exec method, and several of
// the core's methods do the same (answer 0 or VOK_EXEC_BREAK). Each of them
// stores a tag of its own here, so that no folding of identical code, by the
// compiler or by the linker, can give two kinds one address.
std::atomic<int> g_kind_tag{0};

// Relaxed order is enough, as the store serves to keep the function bodies distinct and orders no
// other data between threads.
inline void kind_tag(int tag) { g_kind_tag.store(tag, std::memory_order_relaxed); }

int exec_no_op(def_unittype *u) {
  // The operands are kept from the queue walk once.
  def_unittype *s = u->next;
  // With nopnd 2, the two siblings that follow u get both flags. The test on s ends the loop early
  // when fewer siblings follow than nopnd says.
  for (int i = 0; i < u->nopnd && s; ++i, s = s->next) s->flags |= VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND;
  return 0;
}

// Does the same as exec_break_unit apart from the tag. vok_is_return_unit compares this address,
// so the two must stay separate functions with different tags.
int exec_return_unit(def_unittype *u) {
  (void)u;
  kind_tag(1);
  return VOK_EXEC_BREAK;
}

int exec_break_unit(def_unittype *u) {
  (void)u;
  kind_tag(2);
  return VOK_EXEC_BREAK;
}

int exec_exception_handler(def_unittype *u) {
  (void)u;
  kind_tag(3);
  return 0;
}

// Units are made before their fields, so that a unit's fields, pins and
// values follow its record in memory; the unit joins its host when complete.
vok_field *add_field(def_unittype *u, int is_out) {
  vok_field *f = mk_f(0, is_out, u);
  append_field(u, f);
  return f;
}

// Turns one tag and its argument into descriptor text for parse_field_desc. The list is taken by
// reference so that what is read here is also consumed for the caller; a new case must read
// exactly the arguments its tag carries, or the tags after it are misread.
bool add_elem(vok_field *f, unsigned tag, va_list &ap) {
  switch (tag) {
    case VOK_SCALAR: {
      int n = va_arg(ap, int);
      std::string d;
      // A count of 3 gives "s1s1s1", three scalar pins in a row.
      for (int i = 0; i < n; ++i) d += "s1";
      return parse_field_desc(f, d.c_str(), false);
    }
    case VOK_FLOAT:
    case VOK_INT:
    case VOK_BYTE:
    case VOK_STRING:
    case VOK_VOID: {
      int n = va_arg(ap, int);
      char letter = tag == VOK_FLOAT ? 'f' : tag == VOK_INT ? 'i' : tag == VOK_BYTE ? 'c' : tag == VOK_STRING ? 't' : 'v';
      // VOK_FLOAT with 8 gives "f8"; a negative count is written as 0.
      std::string d = std::string(1, letter) + std::to_string(n < 0 ? 0 : n);
      return parse_field_desc(f, d.c_str(), false);
    }
    case VOK_TYPED: {
      const char *name = va_arg(ap, const char *);
      if (!name || !*name) return false;
      std::string d = std::string("<") + name + ">";
      return parse_field_desc(f, d.c_str(), false);
    }
    default:
      return false;
  }
}

// Stops at the first missing or rejected descriptor. The fields made so far, the failing one
// included, are already on u, so the caller has to remove the unit on false. A null descs is
// accepted when n is 0.
bool fields_from_descs(def_unittype *u, int n, char **descs, int is_out) {
  for (int i = 0; i < n; ++i) {
    vok_field *f = add_field(u, is_out);
    if (!descs || !descs[i] || !parse_field_desc(f, descs[i], false)) return false;
  }
  return true;
}

// Shared by the constructors that take descriptor arrays. The host is tested before anything is
// built; a failure gives error 2 for the host or 30 for the fields, both under the name in who,
// and null.
def_unittype *container_from_descs(const char *who, int nin, char **infmt, int nout, char **outfmt,
                                   def_unittype *host, const char *lab, vok_exec_fn exec) {
  if (is_not_unit(host)) {
    error_msg(2, who, 1, nullptr);
    return nullptr;
  }
  // Made without a host, so a unit whose descriptors fail can be removed before it was ever
  // linked; link_to_host comes last, once fields and exec are set.
  def_unittype *u = new_unit(nullptr, lab);
  if (nin < 0 || nout < 0 || !fields_from_descs(u, nin, infmt, 0) || !fields_from_descs(u, nout, outfmt, 1)) {
    vok_remove0(u);
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  u->exec = exec;
  link_to_host(u, host);
  return u;
}

// These units get no fields here, so they can be made in their host at once. who doubles as the
// name in the error message and as the type label.
def_unittype *control_unit(const char *who, def_unittype *host, vok_exec_fn exec) {
  if (is_not_unit(host)) {
    error_msg(2, who, 1, nullptr);
    return nullptr;
  }
  def_unittype *u = new_unit(host, who);
  u->exec = exec;
  return u;
}

}  // namespace

namespace vok {

void register_core_kinds() {
  static std::once_flag once;
  // Concurrent first callers wait here until the whole table is registered; later calls do
  // nothing.
  std::call_once(once, [] {
    const vok_unit_kind kinds[] = {
        {"primitive", exec_do_nothing, vok_remove0, 0},
        {"void_unit", vok_exec_void_unit, vok_remove0, VOK_KIND_CONTAINER},
        {"container", vok_exec_container, vok_remove0, VOK_KIND_CONTAINER},
        {"thread_box", vok_exec_thread_box, vok_remove0, VOK_KIND_CONTAINER | VOK_KIND_OWN_QUEUE},
        {"no_op", exec_no_op, vok_remove0, VOK_KIND_OPERATOR},
        {"return_unit", exec_return_unit, vok_remove0, 0},
        {"break_unit", exec_break_unit, vok_remove0, 0},
        {"exception_handler", exec_exception_handler, vok_remove0, VOK_KIND_CONTAINER},
    };
    for (const vok_unit_kind &k : kinds) vok_register_unit_kind(&k);
  });
}

}  // namespace vok

extern "C" {

// Kept apart from vok_exec_void_unit and vok_exec_container, though all three answer 0:
// vok_is_container_unit accepts those two addresses and must reject this one.
VOK_API int exec_do_nothing(def_unittype *u) {
  (void)u;
  kind_tag(4);
  return 0;
}

VOK_API int vok_exec_void_unit(def_unittype *u) {
  (void)u;
  kind_tag(5);
  return 0;
}

VOK_API int vok_exec_container(def_unittype *u) {
  (void)u;
  kind_tag(6);
  return 0;
}

// Builds a unit from either of two argument forms, told apart by the first value. It reads from a
// copy of the list, so the caller's ap0 is not advanced and the caller still ends it. The host is
// the last argument, so unlike in container_from_descs the unit exists before the host can be
// tested.
VOK_API def_unittype *primitive_unitv(unsigned tag, va_list ap0) {
  va_list ap;
  va_copy(ap, ap0);
  def_unittype *u = new_unit(nullptr, "primitive_unit");
  def_unittype *host = nullptr;
  bool ok = true;
  // A first value outside VOK_INP to VOK_FLOAT is an input count. A count inside that range would
  // be read as a tag, so the tag values must stay clear of usable counts.
  if (tag < VOK_INP || tag > VOK_FLOAT) {
    // Numeric form: (nin, nout, pins per input field..., pins per output field..., host).
    int nin = static_cast<int>(tag);
    int nout = va_arg(ap, int);
    // A negative count passed as unsigned is negative again after the cast. The limits are tested
    // before further reading because these counts decide how many arguments are taken from the
    // list.
    if (nin < 0 || nout < 0 || nin > 100000 || nout > 100000) {
      ok = false;
    } else {
      // Inputs come first, then outputs, as in the argument order. For (2, 1, 3, 1, 4, host) the
      // inputs get 3 and 1 scalar pins and the output gets 4.
      for (int side = 0; side < 2; ++side) {
        int n = side ? nout : nin;
        for (int i = 0; i < n; ++i) {
          int pins = va_arg(ap, int);
          vok_field *f = add_field(u, side);
          std::string d;
          for (int k = 0; k < pins; ++k) d += "s1";
          parse_field_desc(f, d.c_str(), false);
        }
      }
      host = va_arg(ap, def_unittype *);
    }
  } else {
    vok_field *cur = nullptr;
    unsigned t = tag;
    // Bounds the walk over the tags. If the bound is reached, host is still null and is left to
    // the host test below.
    for (int guard = 0; ok && guard < 100000; ++guard) {
      // For VOK_INP, VOK_SCALAR, 2, VOK_FLOAT, 8, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host, the
      // input field is given "s1s1" and then "f8", the output field "s1", and the walk ends here.
      if (t == VOK_HOST) {
        host = va_arg(ap, def_unittype *);
        break;
      }
      // The first 0 is already in t; the second is read and dropped so that the next argument is
      // the host.
      if (t == 0) {  // (..., 0, 0, host)
        (void)va_arg(ap, unsigned);
        host = va_arg(ap, def_unittype *);
        break;
      }
      if (t == VOK_INP || t == VOK_OUT) {
        // Later element tags go to the field opened last. An element before the first VOK_INP or
        // VOK_OUT finds cur null and fails the call.
        cur = add_field(u, t == VOK_OUT);
      } else if (!cur || !add_elem(cur, t, ap)) {
        ok = false;
        break;
      }
      t = va_arg(ap, unsigned);
    }
  }
  va_end(ap);
  // The unit is not linked yet, so removal leaves no trace in a host. The same holds for the host
  // failure below.
  if (!ok) {
    vok_remove0(u);
    error_msg(30, "primitive_unit", 1, nullptr);
    return nullptr;
  }
  if (is_not_unit(host)) {
    vok_remove0(u);
    error_msg(2, "primitive_unit", 1, nullptr);
    return nullptr;
  }
  link_to_host(u, host);
  return u;
}

VOK_API def_unittype *primitive_unit(unsigned tag, ...) {
  va_list ap;
  va_start(ap, tag);
  def_unittype *u = primitive_unitv(tag, ap);
  va_end(ap);
  return u;
}

VOK_API def_unittype *primitive_unit3(int nin, char **indesc, int nout, char **outdesc,
                                      def_unittype *host) {
  def_unittype *u = container_from_descs("primitive_unit3", nin, indesc, nout, outdesc, host,
                                         "primitive_unit", exec_do_nothing);
  return u;
}

VOK_API def_unittype *void_unit(int nin, int nout, def_unittype *host) {
  if (is_not_unit(host)) {
    error_msg(2, "void_unit", 1, nullptr);
    return nullptr;
  }
  if (nin < 0 || nout < 0) {
    error_msg(30, "void_unit", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = new_unit(nullptr, "void_unit");
  // Every field gets a single scalar pin: (3, 1, host) makes three inputs and one output of "s1".
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < (side ? nout : nin); ++i) parse_field_desc(add_field(u, side), "s1", false);
  u->exec = vok_exec_void_unit;
  link_to_host(u, host);
  return u;
}

// Each list starts with its number of fields, followed by the pin count of each: {2, 3, 1} makes
// two fields with 3 and 1 scalar pins. A null list makes no fields on that side.
VOK_API def_unittype *void_unit1(const int *in, const int *out, def_unittype *host) {
  if (is_not_unit(host)) {
    error_msg(2, "void_unit1", 1, nullptr);
    return nullptr;
  }
  def_unittype *u = new_unit(nullptr, "void_unit");
  for (int side = 0; side < 2; ++side) {
    const int *list = side ? out : in;
    if (!list) continue;
    for (int i = 0; i < list[0]; ++i) {
      std::string d;
      for (int k = 0; k < list[i + 1]; ++k) d += "s1";
      parse_field_desc(add_field(u, side), d.c_str(), false);
    }
  }
  u->exec = vok_exec_void_unit;
  link_to_host(u, host);
  return u;
}

VOK_API def_unittype *void_unit3(int nin, char **infmt, int nout, char **outfmt,
                                 def_unittype *host) {
  return container_from_descs("void_unit3", nin, infmt, nout, outfmt, host, "CONTAINER",
                              vok_exec_container);
}

VOK_API def_unittype *thread_box(int nin, char **infmt, int nout, char **outfmt,
                                 def_unittype *host) {
  def_unittype *u = container_from_descs("thread_box", nin, infmt, nout, outfmt, host,
                                         "thread_box", vok_exec_thread_box);
  // container_from_descs sets exec alone, so the control method is added here, and only on
  // success.
  if (u) u->ctrl = thread_box_ctrl;
  return u;
}

// Rebuilds the interface of u by way of its format texts, then copies the input values; output
// values are not copied. The result runs vok_exec_container whatever the exec method of u is.
VOK_API def_unittype *mk_void_copy_of(def_unittype *u, def_unittype *host) {
  if (is_not_unit(u)) {
    error_msg(30, "mk_void_copy_of", 1, nullptr);
    return nullptr;
  }
  // Must come before the field counts and arrays of u are read.
  ensure_fields(u);
  std::vector<std::string> in, out;
  for (int i = 0; i < u->ninp; ++i) in.emplace_back(fmt_of_f(u->inp[i]));
  for (int i = 0; i < u->nout; ++i) out.emplace_back(fmt_of_f(u->out[i]));
  // These pointers lead into the strings of in and out, so both vectors must be complete before
  // the pointers are taken and must outlive the call that uses them.
  std::vector<char *> pi, po;
  for (auto &s : in) pi.push_back(s.data());
  for (auto &s : out) po.push_back(s.data());
  def_unittype *c = container_from_descs("mk_void_copy_of", u->ninp, pi.data(), u->nout, po.data(),
                                         host, u->label ? u->label : "CONTAINER", vok_exec_container);
  if (c) copy_input_values(c, u);
  return c;
}

VOK_API def_unittype *no_op(int n, def_unittype *host) {
  def_unittype *u = control_unit("no_op", host, exec_no_op);
  // A negative n becomes 0; the unit still counts as an operator through its kind flag.
  if (u) u->nopnd = n > 0 ? n : 0;
  return u;
}

VOK_API def_unittype *return_unit(def_unittype *host) {
  return control_unit("return_unit", host, exec_return_unit);
}

VOK_API def_unittype *break_unit(def_unittype *host) {
  return control_unit("break_unit", host, exec_break_unit);
}

VOK_API def_unittype *vok_exception_handler(def_unittype *host) {
  def_unittype *u = control_unit("exception_handler", host, exec_exception_handler);
  if (u) u->flags |= VOK_F_EXCEPTION_HANDLER;
  return u;
}

// --- kind tests -------------------------------------------------------

VOK_API int isOperator(const def_unittype *u) {
  if (!u || is_not_unit(u)) return 0;
  if (u->nopnd != 0) return 1;
  const vok_unit_kind *k = vok_kind_of(u);
  return k && (k->kflags & VOK_KIND_OPERATOR) ? 1 : 0;
}

VOK_API int vok_is_thread_box(const def_unittype *u) {
  return u && !is_not_unit(u) && u->exec == vok_exec_thread_box ? 1 : 0;
}

VOK_API int vok_is_exception_handler(const def_unittype *u) {
  // Either mark is enough, so a flagged unit still passes if its exec method is exchanged.
  return u && !is_not_unit(u) && ((u->flags & VOK_F_EXCEPTION_HANDLER) || u->exec == exec_exception_handler) ? 1 : 0;
}

VOK_API int vok_is_no_op(const def_unittype *u) { return u && u->exec == exec_no_op && !is_not_unit(u) ? 1 : 0; }

VOK_API int vok_is_return_unit(const def_unittype *u) {
  return u && u->exec == exec_return_unit && !is_not_unit(u) ? 1 : 0;
}

// Narrower than VOK_KIND_CONTAINER: thread boxes and exception handlers carry that flag in the
// kind table but fail this test.
VOK_API int vok_is_container_unit(const def_unittype *u) {
  return u && !is_not_unit(u) && (u->exec == vok_exec_void_unit || u->exec == vok_exec_container) ? 1 : 0;
}

// --- copies and replacement -------------------------------------------

static void copy_pin_value(vok_pin *d, vok_pin *s) {
  // For an aliased pin the copy works on own, on both sides, and leaves val alone.
  void *dv = (d->flags & VOK_PF_ALIAS) ? d->own : d->val;
  void *sv = (s->flags & VOK_PF_ALIAS) ? s->own : s->val;
  if (!dv || !sv) return;
  // No conversion is made: pins of different types are passed over without a message.
  if (d->type != s->type) return;
  switch (d->type) {
    case 's':
      std::memcpy(dv, sv, 4);
      break;
    case 'f':
    case 'i':
    case 'c':
      // Arrays are copied whole or not at all. With dim 8, 'f' and 'i' move 32 bytes and 'c' moves
      // 8.
      if (d->dim == s->dim) std::memcpy(dv, sv, static_cast<size_t>(d->dim) * (d->type == 'c' ? 1 : 4));
      break;
    case 't': {
      auto *dt = static_cast<char *>(dv);
      // The size of the target decides: with dim 16 at most 15 characters are copied and byte 15
      // is set to 0, so a longer text is cut but stays terminated. With dim 0 nothing is written.
      std::strncpy(dt, static_cast<char *>(sv), d->dim > 0 ? d->dim - 1 : 0);
      if (d->dim > 0) dt[d->dim - 1] = 0;
      break;
    }
    case '<':
      // Type names are compared as pointers, not as text, so this relies on equal names sharing
      // one string.
      if (d->tname == s->tname && is_dyn_type(d->tname)) {
        auto *dd = static_cast<vok_dynarray *>(dv);
        auto *sd = static_cast<vok_dynarray *>(sv);
        int es = dd->elem == 'c' ? 1 : 4;
        // Grows the target when needed: capacity 4 and a source count of 10 with 4-byte elements
        // reallocates to 40 bytes. An empty source still yields a buffer of one element if there
        // was none. A buffer that is large enough keeps its capacity, and only count changes.
        if (dd->capacity < sd->count || !dd->buf) {
          dd->buf = xrealloc(dd->buf, static_cast<size_t>(sd->count > 0 ? sd->count : 1) * es);
          dd->capacity = sd->count;
        }
        if (sd->buf && sd->count) std::memcpy(dd->buf, sd->buf, static_cast<size_t>(sd->count) * es);
        dd->count = sd->count;
      } else if (d->tname == s->tname) {
        TypeHooks h{};
        // A type without a compatible hook is taken as compatible; one without a copy hook is left
        // uncopied.
        if (type_hooks(d->tname, &h) && h.copy && (!h.compatible || h.compatible(dv, sv))) {
          void *nv = h.copy(dv, sv);
          // The hook may return another object than dv, so the result goes back into the slot dv
          // was read from.
          if (d->flags & VOK_PF_ALIAS)
            d->own = nv;
          else
            d->val = nv;
        }
      }
      break;
    default:
      break;
  }
}

// Copies by position up to the smaller count of fields, and of pins within a field. If dst has 3
// inputs and src has 2, the third input keeps its value.
VOK_API void copy_input_values(def_unittype *dst, def_unittype *src) {
  if (is_not_unit(dst) || is_not_unit(src)) return;
  int n = dst->ninp < src->ninp ? dst->ninp : src->ninp;
  for (int i = 0; i < n; ++i) {
    vok_field *fd = dst->inp[i], *fs = src->inp[i];
    if (!fd || !fs) continue;
    int m = fd->npins < fs->npins ? fd->npins : fs->npins;
    for (int k = 0; k < m; ++k)
      if (fd->pins[k] && fs->pins[k]) copy_pin_value(fd->pins[k], fs->pins[k]);
  }
}

// A pin of the field is joined to a unit that is neither u nor inside it
// (the joins a container's interface has with its own inner units do not
// count: they are made again with the new unit).
static bool joined_outside(const vok_field *f, const def_unittype *u) {
  // A pin without a field, or a field without an owner, does not count as outside.
  auto outside = [u](const vok_pin *q) {
    const vok_field *g = q ? f_of_pin(q) : nullptr;
    const def_unittype *o = g ? g->owner : nullptr;
    return o && o != u && !vok_is_subunit(o, u);
  };
  for (int i = 0; f && i < f->npins; ++i) {
    const vok_pin *p = f->pins[i];
    if (!p) continue;
    // Both directions are tested for every pin, since a container's interface pin can have a
    // writer on one side and readers on the other.
    if (p->writer && outside(p->writer)) return true;
    for (const vok_pin *r = p->first_reader; r; r = r->next_reader)
      if (outside(r)) return true;
  }
  return false;
}

// Answers whether new_unit can take over the outside joins of old_unit, without changing either.
// Inside this function the parameter new_unit hides the helper of that name.
VOK_API int vok_can_replace(def_unittype *old_unit, def_unittype *new_unit) {
  if (is_not_unit(old_unit) || is_not_unit(new_unit)) return 0;
  for (int side = 0; side < 2; ++side) {
    int n_old = side ? old_unit->nout : old_unit->ninp;
    int n_new = side ? new_unit->nout : new_unit->ninp;
    vok_field **fo = side ? old_unit->out : old_unit->inp;
    vok_field **fn = side ? new_unit->out : new_unit->inp;
    for (int i = 0; i < n_old; ++i) {
      // Fields without outside joins put no demand on the new unit: if just the first of three
      // inputs is joined outside, a new unit with one matching input is enough.
      if (!joined_outside(fo[i], old_unit)) continue;
      // Fields are matched by position, so a joined field needs a counterpart at the same index.
      if (i >= n_new || !fn[i]) return 0;
      if (fo[i]->fmtnum != fn[i]->fmtnum) return 0;
      if (!vok_compatible_ff_0(fo[i], fn[i])) return 0;
    }
  }
  return 1;
}

}  // extern "C"
