// Unit references: use_named_unit and virtual_unit.
#include "kinds_internal.h"

#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

// Data of both reference kinds. A named unit finds its target by name and a virtual unit by
// position after its host. Both then go through run_reference, which copies inputs to the target,
// executes it and copies outputs back.
struct RefData {
  std::string name;   // use_named_unit
  int position = 0;   // virtual_unit
  // Entry k names the target's field that is paired with this unit's own field k.
  std::vector<int> in_refs, out_refs;
};

// Shared by both kinds, as both keep a RefData.
int remove_ref(def_unittype *u) {
  delete static_cast<RefData *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// Field descriptors of a tag list up to VOK_HOST; false when malformed.
bool fields_of_tags(const int *tags, unsigned start_tag, std::vector<std::string> *out) {
  // No list means no fields, which is valid.
  if (!tags) return true;
  // The bound ends the scan of a list that lacks its terminator; such a list counts as malformed.
  for (int i = 0; i < 100000; ++i) {
    unsigned t = static_cast<unsigned>(tags[i]);
    if (t == VOK_HOST) return true;
    if (t == start_tag) {
      out->emplace_back();
      continue;
    }
    // A type tag needs a field opened by the start tag before it.
    if (out->empty()) return false;
    // Each type tag takes the following integer as its size. Start tag, VOK_SCALAR, 3, VOK_FLOAT,
    // 10, VOK_HOST give one field "s3f10".
    int n = tags[++i];
    if (n < 0 || n > (1 << 24)) return false;
    std::string &d = out->back();
    switch (t) {
      case VOK_SCALAR:
        // A scalar size of 0 means one scalar; other types keep the 0.
        d += "s" + std::to_string(n > 0 ? n : 1);
        break;
      case VOK_FLOAT: d += "f" + std::to_string(n); break;
      case VOK_INT: d += "i" + std::to_string(n); break;
      case VOK_BYTE: d += "c" + std::to_string(n); break;
      case VOK_STRING: d += "t" + std::to_string(n); break;
      case VOK_VOID: d += "v" + std::to_string(n); break;
      default: return false;
    }
  }
  return false;
}

std::vector<int> refs_of(const int *refs, size_t n) {
  std::vector<int> v(n, 0);
  // The first element of the array is skipped, so it needs n + 1 entries. Without an array every
  // field is paired with field 0 of the target.
  for (size_t k = 0; refs && k < n; ++k) v[k] = refs[k + 1];
  return v;
}

vok_field *ref_field(def_unittype *t, int ref, bool out) {
  int n = out ? t->nout : t->ninp;
  // Negative numbers count from the end: with three fields -1 is field 2, while -4 falls outside
  // and gives null.
  int k = ref < 0 ? n + ref : ref;
  if (k < 0 || k >= n) return nullptr;
  return (out ? t->out : t->inp)[k];
}

// Copies inputs in, runs the target, copies outputs back.
int run_reference(def_unittype *u, def_unittype *t, const char *who, bool operand) {
  RefData *d = static_cast<RefData *>(u->kind_data);
  if (!t)
    return vok_throw("badarg", "%s(%s): referenced unit %s not found", who, u->name,
                     d->name.empty() ? std::to_string(d->position).c_str() : d->name.c_str());
  // Running a unit that contains this reference would lead back here without end.
  if (t == u || vok_is_subunit(u, t))
    return vok_throw("badarg", "%s(%s): unit %s encloses the reference", who, u->name, t->name);
  for (size_t k = 0; k < d->in_refs.size() && static_cast<int>(k) < u->ninp; ++k) {
    vok_field *f = ref_field(t, d->in_refs[k], false);
    if (!f) return vok_throw("badarg", "%s(%s): %s has no input field %d", who, u->name, t->name, d->in_refs[k]);
    copy_field_values(f, u->inp[k]);
  }
  // Both marks are lifted while the target runs. Afterwards an operand gets both set, whereas a
  // named unit gets back the ones it had.
  uint64_t marks = t->flags & (VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
  t->flags &= ~(VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
  int r = exec_unit(t);
  t->flags |= operand ? (VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND) : marks;
  // A failure leaves the outputs as they were. Continue and break requests still copy the outputs
  // and then end here, since the reference returns 0.
  if (r < 0 && r != VOK_EXEC_CONTINUE && r != VOK_EXEC_BREAK) return r;
  for (size_t k = 0; k < d->out_refs.size() && static_cast<int>(k) < u->nout; ++k) {
    vok_field *f = ref_field(t, d->out_refs[k], true);
    if (!f) return vok_throw("badarg", "%s(%s): %s has no output field %d", who, u->name, t->name, d->out_refs[k]);
    // The destination comes first: here this unit receives, while above the target did.
    copy_field_values(u->out[k], f);
  }
  return 0;
}

int exec_use_named_unit(def_unittype *u) {
  RefData *d = static_cast<RefData *>(u->kind_data);
  // Looked up on every run, so a target replaced by another unit of the same name is found.
  // Without a host there is nothing to search, and run_reference raises the exception.
  def_unittype *t = u->host ? find_unit_by_name(d->name.c_str(), u->host, -1) : nullptr;
  return run_reference(u, t, "use_named_unit", false);
}

// Takes over d: it is freed here on failure and by remove_ref once the unit owns it.
def_unittype *reference_unit(const char *who, int *in_desc, int *in_refs, int *out_desc, int *out_refs,
                             def_unittype *host, vok_exec_fn exec, RefData *d) {
  std::vector<std::string> in, out;
  // Both lists are read before a unit is made, so a malformed one leaves nothing behind but the
  // error.
  if (!fields_of_tags(in_desc, VOK_INP, &in) || !fields_of_tags(out_desc, VOK_OUT, &out)) {
    delete d;
    error_msg(30, who, 1, nullptr);
    return nullptr;
  }
  def_unittype *u = make_unit(who, in, out, host, exec);
  if (!u) {
    delete d;
    return nullptr;
  }
  // Sized by the parsed fields, which gives each field its reference.
  d->in_refs = refs_of(in_refs, in.size());
  d->out_refs = refs_of(out_refs, out.size());
  u->kind_data = d;
  u->remove = remove_ref;
  return u;
}

const bool registered = [] {
  register_kind("use_named_unit", exec_use_named_unit, remove_ref, 0);
  register_kind("virtual_unit", exec_virtual_unit, remove_ref, 0);
  return true;
}();

}  // namespace

extern "C" {

// The operand is resolved anew on each run and is left marked as already run.
VOK_API int exec_virtual_unit(def_unittype *u) {
  return run_reference(u, getOperandOf(u), "virtual_unit", true);
}

VOK_API def_unittype *use_named_unit(const char *name, int *in_desc, int *in_refs, int *out_desc,
                                     int *out_refs, def_unittype *host) {
  // Only the name itself is checked; whether such a unit exists shows when the reference runs.
  if (!name || isBlankField(name)) {
    error_msg(30, "use_named_unit", 1, nullptr);
    return nullptr;
  }
  auto *d = new RefData;
  d->name = name;
  return reference_unit("use_named_unit", in_desc, in_refs, out_desc, out_refs, host, exec_use_named_unit, d);
}

VOK_API def_unittype *virtual_unit(int position, int *in_desc, int *in_refs, int *out_desc,
                                   int *out_refs, def_unittype *host) {
  // Position 0 is accepted, but getOperandOf finds no unit for it.
  if (position < 0) {
    error_msg(30, "virtual_unit", 1, nullptr);
    return nullptr;
  }
  auto *d = new RefData;
  d->position = position;
  def_unittype *u = reference_unit("virtual_unit", in_desc, in_refs, out_desc, out_refs, host, exec_virtual_unit, d);
  if (u) u->opnd_offset = position;
  return u;
}

VOK_API int getOperandPositionOfVirtualUnit(def_unittype *virt) {
  // The cast below is valid only for this kind. The 0 for other units reads as "no operand" in
  // getOperandOf.
  if (!vok_is_virtual_unit(virt)) return 0;
  return static_cast<RefData *>(virt->kind_data)->position;
}

// Counts from the host of the virtual unit, not from the unit itself: position 1 is the first unit
// after the host.
VOK_API def_unittype *getOperandOf(def_unittype *virt) {
  int k = getOperandPositionOfVirtualUnit(virt);
  if (k <= 0 || !virt->host) return nullptr;
  return nth_successor_of(virt->host, k);
}

VOK_API int vok_is_use_named_unit(const def_unittype *u) {
  return u && u->exec == exec_use_named_unit && !is_not_unit(u) ? 1 : 0;
}

// Compares the exec function, so a unit given another exec no longer counts as virtual.
VOK_API int vok_is_virtual_unit(const def_unittype *u) {
  return u && u->exec == exec_virtual_unit && !is_not_unit(u) ? 1 : 0;
}

}  // extern "C"
