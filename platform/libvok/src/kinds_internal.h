// Shared helpers of the built-in unit kinds (kinds_*.cpp).
#pragma once

#include "core_internal.h"

#include <string>
#include <vector>

namespace vok::kinds {

// Pass modes of the iterating operators.
enum PassMode { PASS_EXEC, PASS_EXEC_ADAPT, PASS_ADAPT, PASS_EXEC_THEN_ADAPT };
// Reads "%a", "%A", "%p" of a mode text.
PassMode pass_mode_of(const char *mode);

// A unit of the descriptor texts under host, labelled and with its exec
// method; null (reported under who) when the host is no unit or a
// descriptor is malformed.
def_unittype *make_unit(const char *who, const std::vector<std::string> &in,
                        const std::vector<std::string> &out, def_unittype *host, vok_exec_fn exec);

// Descriptor of a channel of dim elements: "s1" or "f<dim>".
std::string channel_desc(int dim);

// One pass over the n units from first: marks of earlier passes are
// cleared, marks that operators among them set are honoured. Returns 0, or
// the failing result; *brk tells that an operand answered VOK_EXEC_BREAK.
int run_pass(def_unittype *first, int n, PassMode mode, bool *brk);
// Marks the n units from first skip-once as operands.
void mark_operands(def_unittype *first, int n);

// Registers a kind of this module.
void register_kind(const char *name, vok_exec_fn exec, vok_remove_fn remove, unsigned kflags);

// Output conversions after an operator wrote its outputs between passes.
void publish_outputs(def_unittype *u);

// Copies the values of src's pins into dst's pins (pin by pin, numeric
// kinds converted, texts cut); dst pins showing a writer's value are left.
void copy_field_values(vok_field *dst, vok_field *src);
// The same for one pin.
void copy_pin_value(vok_pin *dst, vok_pin *src);

// Gives a made unit its kind record and remove method; without a unit the
// record is dropped. Returns u.
template <class T>
def_unittype *attach(def_unittype *u, T *d, vok_remove_fn remove) {
  if (!u) {
    delete d;
    return nullptr;
  }
  u->kind_data = d;
  u->remove = remove;
  return u;
}

// Writes a pin's value (own storage of an output, or an input's value).
void *pin_storage(vok_pin *p);

// The exec of a use_method unit.
int run_method_call(def_unittype *u);

}  // namespace vok::kinds
