// The array operator array_of: element copies of its operand, run in index
// order with the element's index current.
#include "kinds_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

// Declared early because record_of compares against it and its body calls record_of.
int exec_array_of(def_unittype *u);

// The exec function marks an array unit: for other units kind_data is never read as an array
// record.
vok_array_record *record_of(const def_unittype *u) {
  if (is_not_unit(u) || u->exec != exec_array_of) return nullptr;
  return static_cast<vok_array_record *>(u->kind_data);
}

// Writes one output cell per dimension and then publishes, so that readers joined by conversion
// see the new index before the element runs.
void show_index(vok_array_record *r) {
  for (int k = 0; k < r->ndims; ++k) *vok_out_cell(r->unit, 0, k) = static_cast<float>(r->index[k]);
  publish_outputs(r->unit);
}

int exec_array_of(def_unittype *u) {
  vok_array_record *r = record_of(u);
  def_unittype *op = u->next;
  if (!r || !op) return 0;
  int result = 0;
  for (int i = 0; i < r->count; ++i) {
    // The operand itself stands at own_index, where elements holds no entry; the other places come
    // from the table, and empty ones are skipped.
    def_unittype *e = i == r->own_index ? op : r->elements ? r->elements[i] : nullptr;
    if (!e || is_not_unit(e)) continue;
    vok_set_array_index(i, r);
    show_index(r);
    bool brk = false;
    // The operand goes through run_pass, which first clears the marks that mark_operands set after
    // the previous run.
    int res = i == r->own_index ? run_pass(op, 1, PASS_EXEC, &brk) : exec_unit(e);
    // A break ends the loop but still returns 0, unlike a negative result, which is handed to the
    // caller.
    if (brk || res == VOK_EXEC_BREAK || vok_user_break()) break;
    if (res < 0) {
      result = res;
      break;
    }
  }
  // Outside the loop the current index is that of the operand, also after a break or an error. The
  // output cells keep the last index shown.
  vok_set_array_index(r->own_index, r);
  mark_operands(op, 1);
  return result;
}

int remove_array_of(def_unittype *u) {
  vok_array_record *r = record_of(u);
  if (r) {
    // The elements' queue was kept aside: it goes with the unit.
    if (r->first && !u->first) {
      u->first = r->first;
      u->last = r->last;
      r->first = r->last = nullptr;
      while (u->last) {
        def_unittype *s = u->last;
        remove_unit(s);
        if (!is_not_unit(s) && u->last == s) u->last = s->prev;
      }
    }
    std::free(r->elements);
    std::free(r);
    u->kind_data = nullptr;
  }
  return vok_remove0(u);
}

// Takes over the elements a generated program made into its array.
int ctrl_array_elements(int code, def_unittype *u) {
  vok_array_record *r = record_of(u);
  if (code != VOK_ARRAY_UPDATE || !r) return vok_ctrl0(code, u);
  if (r->pending) {
    // The entry at own_index stays null because the operand takes that place.
    for (int i = 0; i < r->count; ++i) r->elements[i] = i == r->own_index ? nullptr : r->pending[i];
    r->pending = nullptr;
    // Moves the unit's queue into the record and empties the unit's own; remove_array_of hands it
    // back so that the elements are removed with the array.
    r->first = u->first;
    r->last = u->last;
    u->first = u->last = nullptr;
  }
  vok_set_array_index(r->own_index, r);
  return 0;
}

// The initializer runs when the library's static objects are set up, which registers the kind
// without an explicit call.
const bool registered = [] {
  register_kind("array_of", exec_array_of, remove_array_of, VOK_KIND_OPERATOR);
  return true;
}();

}  // namespace

extern "C" {

VOK_API def_unittype *array_of(int ndims, int *dims, const char *options, def_unittype *host) {
  (void)options;
  if (ndims < 1 || ndims > 5 || !dims) {
    error_msg(30, "array_of", 1, nullptr);
    return nullptr;
  }
  long long count = 1;
  for (int k = 0; k < ndims; ++k) {
    if (dims[k] < 1) {
      error_msg(30, "array_of", 1, nullptr);
      return nullptr;
    }
    count *= dims[k];
    // Checked after each factor, so the long long product cannot overflow: the count so far is at
    // most INT_MAX / 2 and the next factor fits an int.
    if (count > INT_MAX / 2) {
      error_msg(30, "array_of", 1, nullptr);
      return nullptr;
    }
  }
  // The same text describes input and output, one scalar per dimension: two dimensions give s2.
  std::string desc = "s" + std::to_string(ndims);
  def_unittype *u = make_unit("array_of", {desc}, {desc}, host, exec_array_of);
  if (!u) return nullptr;
  auto *r = static_cast<vok_array_record *>(std::calloc(1, sizeof(vok_array_record)));
  r->elements = static_cast<def_unittype **>(std::calloc(static_cast<size_t>(count), sizeof(def_unittype *)));
  r->count = static_cast<int32_t>(count);
  r->unit = u;
  r->ndims = ndims;
  for (int k = 0; k < ndims; ++k) r->dims[k] = dims[k];
  r->current = -1;
  u->kind_data = r;
  u->remove = remove_array_of;
  u->nopnd = 1;
  v_put(u, 8, &r);
  return u;
}

VOK_API def_unittype *vok_array_of_elements(int ndims, int *dims, def_unittype **elements, def_unittype *host) {
  def_unittype *u = array_of(ndims, dims, nullptr, host);
  if (!u) return nullptr;
  // Only the pointer is kept. The caller's table must stay valid until VOK_ARRAY_UPDATE, when
  // ctrl_array_elements copies its entries.
  record_of(u)->pending = elements;
  u->ctrl = ctrl_array_elements;
  return u;
}

VOK_API int vok_is_array_unit(const def_unittype *u) { return record_of(u) ? 1 : 0; }

VOK_API vok_array_record *vok_array_record_of(const def_unittype *u) { return record_of(u); }

// Bit 0 of flags silences the messages; the result is null either way when there is no array unit
// or no operand.
VOK_API def_unittype *find_operand_for_array_of(int flags, const char *where, def_unittype *u) {
  if (!record_of(u)) {
    if (!(flags & 1)) error_msg(0, where ? where : "array_of", 0, "no array unit!");
    return nullptr;
  }
  if (!u->next && !(flags & 1)) error_msg(0, where ? where : "array_of", 0, "array unit without operand!");
  return u->next;
}

VOK_API void vok_set_array_index(int i, void *record) {
  auto *r = static_cast<vok_array_record *>(record);
  if (!r) return;
  // An index out of range means no current element: vok_current_array_index then returns null,
  // although the old components stay in index.
  if (i < 0 || i >= r->count) {
    r->current = -1;
    return;
  }
  r->current = i;
  // The first component runs fastest.
  for (int k = 0; k < r->ndims; ++k) {
    // With dims 3 and 2, i = 4 gives 4 % 3 = 1 and leaves 1, then 1 % 2 = 1, so the index is (1,
    // 1).
    r->index[k] = i % r->dims[k];
    i /= r->dims[k];
  }
}

VOK_API int *vok_current_array_index(def_unittype *u) {
  // Climbs from u through its hosts and stops at the nearest array unit, even when that one has no
  // current element; outer arrays are not asked.
  for (def_unittype *h = u; h && !is_not_unit(h); h = h->host)
    if (vok_array_record *r = record_of(h)) return r->current >= 0 ? r->index : nullptr;
  return nullptr;
}

VOK_API int vok_dim_of_array_unit(def_unittype *u) {
  vok_array_record *r = record_of(u);
  return r ? r->ndims : 0;
}

}  // extern "C"
