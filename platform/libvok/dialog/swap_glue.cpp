// A dialog record follows its content when two units exchange contents.
#include "dialog_state.h"
#include "model.h"
#include "swap_hooks.h"

namespace {

void repoint_dialogs(def_unittype* a, def_unittype* b) {
  if (vokdlg::Dialog* d = vokdlg::built_dialog_of(a)) d->unit = a;
  if (vokdlg::Dialog* d = vokdlg::built_dialog_of(b)) d->unit = b;
}

struct Registration {
  Registration() { vok::add_swap_hook(repoint_dialogs); }
} registration;

}  // namespace
