// Parameters and modification of icons.
#include "model/class_methods.h"

#include "model/hooks.h"
#include "model/icons.h"

namespace {

unitptr referenced_icon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  unitptr ref = w ? vok_ref_of_method(w) : nullptr;
  unitptr found = ref ? getIconFromOrig(ref, guRootIcon) : nullptr;
  return found ? found : icon;
}

}  // namespace

int IconHasParameters(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(referenced_icon(icon)) : nullptr;
  if (!r) return 0;
  if (unitptr d = r->param_dialog) {
    // A numeric entry besides Cancel and Ok, or a text entry.
    return (d->nout > 0 && d->out[0]->npins >= 3) || d->nout > 1 ? 1 : 0;
  }
  // Methods of a class take their dialog from the class's method forms, which
  // give none so far.
  return 0;
}

int ZelIconAllowsModify(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return 0;
  return r->def || gZelModelHooks.is_dummy_icon(icon) ? 1 : 0;
}
