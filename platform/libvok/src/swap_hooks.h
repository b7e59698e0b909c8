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

}  // namespace vok
