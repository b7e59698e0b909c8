// Modules that keep a unit pointer next to a unit's content (dialog records,
// window records, program records) re-point it when two units exchange
// their contents.
#pragma once

#include "vok.h"

namespace vok {

// Called after a and b exchanged their contents: what belonged to a's
// former content now belongs to b, and the other way round.
using SwapHook = void (*)(def_unittype *a, def_unittype *b);
void add_swap_hook(SwapHook fn);

// A module that keeps a unit's pin values elsewhere until they are needed
// (a dialog unit without pins) makes its fields when a generic call of the
// core reaches them.
using FieldsHook = void (*)(def_unittype *u);
void set_fields_hook(FieldsHook fn);
// Called with a unit before its fields are read: a unit with no field
// arrays and a kind record gets its fields from the hook.
void ensure_fields(def_unittype *u);

}  // namespace vok
