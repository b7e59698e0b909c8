// Method icons of class containers, virtual method bindings, what an icon
// offers, and the user dialog group.
#include "model/class_methods.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/variables.h"

namespace {

// Finds the method form that belongs to an icon inside class containers and runs its dialogs, and
// looks after virtual method bindings and the user dialog fields of icon records. outermost_class
// climbs the hosts and builds the path, form_of matches that path against the forms of the
// outermost container's type, and the modify, parameter and query methods build on it. Both button
// texts put Cancel and Ok last, and the code that reads the parameter dialog's values counts on
// that order.
const char* const kModifyButtons = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char* const kParameterButtons = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// A method reference stands for the unit it refers to; without one, or when that unit has no icon,
// the icon itself is used.
unitptr referenced_icon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  unitptr ref = w ? vok_ref_of_method(w) : nullptr;
  unitptr found = ref ? getIconFromOrig(ref, guRootIcon) : nullptr;
  return found ? found : icon;
}

bool exports_methods(unitptr icon) { return isIconUnit(icon) && ZelIconExportsMethods(icon); }

// The outermost class container around a method icon, and the method path.
unitptr outermost_class(unitptr icon, std::string* path) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w || !exports_methods(icon->host)) return nullptr;
  *path = w->name;
  unitptr current = icon->host;
  // The outermost container's name stays out of the path: method m in B inside the outermost A
  // gives "B:m", m directly in A gives "m".
  while (exports_methods(current->host)) {
    unitptr cw = ZelWrappedUnit(current);
    *path = std::string(cw ? cw->name : "") + ":" + *path;
    current = current->host;
  }
  return current;
}

ZelMethodForm* form_of(unitptr icon, VokIconDef_** def) {
  std::string path;
  unitptr outer = outermost_class(icon, &path);
  IconRecord* r = outer ? ZelIconRecord(outer) : nullptr;
  if (!r || !r->def) return nullptr;
  // The type is handed out even when no form matches the path.
  if (def) *def = r->def;
  for (ZelMethodForm* f = ZelTypeRecordOf(r->def)->forms; f; f = f->next)
    if (f->method && path == f->method) return f;
  return nullptr;
}

// '%' doubled: a text put into a dialog format stays text.
std::string fmt_text(const char* s) {
  std::string r;
  for (const char* p = s ? s : ""; *p; ++p) {
    if (*p == '%') r += '%';
    r += *p;
  }
  return r;
}

unitptr make_dialog(const char* title, const std::string& fmt) {
  // Without the hook no window is made, and the callers treat that as a dialog that did not open.
  return gZelModelHooks.query_window ? gZelModelHooks.query_window(title, fmt.c_str(), 0) : nullptr;
}

char* dup_or_null(const char* s) { return s ? VokStrDup(s) : nullptr; }

}  // namespace

ZelMethodForm* FmtsOfMethodIcon(unitptr icon) { return isIconUnit(icon) ? form_of(icon, nullptr) : nullptr; }

char* ZelMethodPathOf(unitptr icon) {
  std::string path;
  if (!isIconUnit(icon) || !outermost_class(icon, &path)) return nullptr;
  return VokStrDup(path.c_str());
}

void ZelModifyClassMethod(unitptr icon) {
  ZelMethodForm* f = FmtsOfMethodIcon(icon);
  if (!f || !f->fmt) return;
  unitptr w = make_dialog("Modify", std::string(f->fmt) + kModifyButtons);
  if (!w) return;
  gZelModelHooks.query_loop(w);
  remove_unit(w);
}

int ZelParameterizeClassMethod(unitptr icon) {
  if (!isIconUnit(icon)) return 0;
  unitptr target = icon;
  unitptr w = ZelWrappedUnit(icon);
  if (unitptr ref = w ? vok_ref_of_method(w) : nullptr)
    if (unitptr found = getIconFromOrig(ref, guRootIcon)) target = found;
  VokIconDef_* def = nullptr;
  ZelMethodForm* f = form_of(target, &def);
  if (!f || !f->param_fn || !f->param_fmt) return 0;
  IconRecord* tr = ZelIconRecord(target);
  // The target's own type, when it has one, goes to the parameter function in place of the
  // outermost class's.
  if (tr && tr->def) def = tr->def;
  unitptr d = make_dialog("Parameter", std::string(f->param_fmt) + kParameterButtons);
  if (!d) return 0;
  ctrl_unit(W_OPEN, d);
  // Keeps the pressed button's value readable after exec_unit, since the loop ends on it.
  vok_disable_button_reset(1);
  int n = ZelNumValues(d);
  // Cancel and Ok are the last two values: of 5, they are values 3 and 4, and the parameter
  // function is told of 3.
  float* cancel = n >= 2 ? ZelValuePin(d, 0, n - 2) : nullptr;
  float* ok = n >= 1 ? ZelValuePin(d, 0, n - 1) : nullptr;
  do {
    exec_unit(d);
  } while (!(cancel && *cancel != 0) && !(ok && *ok != 0));
  vok_disable_button_reset(0);
  int applied = 0;
  if (ok && *ok != 0) {
    gZelModelHooks.set_busy_cursor();
    ZelSetIcon(target);
    ZelSetDialogWindow(d);
    unitptr unit = ZelWrappedUnit(target);
    ZelIconParameterFn fn = f->param_fn;
    zel_plugin_guard(gZelModelHooks.icon_type_name(def), 0,
                     [&] { return fn(n - 2, d->nout - 1, def, unit); });
    // Cleared before d is removed below, so that the current dialog window does not point to a
    // removed one.
    ZelSetDialogWindow(nullptr);
    gZelModelHooks.set_normal_cursor();
    applied = 1;
  }
  ctrl_unit(W_CLOSE, d);
  remove_unit(d);
  return applied;
}

int ZelModifyVirtualMethod(unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u || !vok_is_virtual_method(u)) return 0;
  // The names go into a dialog format, where a single '%' would start a directive.
  std::string name = fmt_text(u->name), bound = fmt_text(vok_get_name_of_virtual_method(u));
  std::string fmt = "  Modify binding to method parameter \"" + name + "\": %n  ";
  if (vok_method_is_bound(u))
    fmt += "Name of currently bound unit is: %n  %{" + bound + "%}%40t %n";
  else
    fmt += "Name of current candidate unit is: %n  %{" + bound +
           "%}%40t %n  [is not bound; non-existent or unresolved] %n";
  // The form's fields follow the binding entry, which thus stays text field 1 as the code below
  // expects.
  if (ZelMethodForm* f = FmtsOfMethodIcon(icon))
    if (f->fmt) fmt += f->fmt;
  fmt += kModifyButtons;
  unitptr w = make_dialog("Modify", fmt);
  if (!w) return 0;
  // The entry shows the binding as it is.
  vok_input_wdw_strcpy(w, 1, vok_get_name_of_virtual_method(u) ? vok_get_name_of_virtual_method(u) : "");
  ctrl_unit(T_GETPINS, w);
  int changed = 0;
  if (gZelModelHooks.query_loop(w) == 1) {
    const char* t = pcTVAL ? pcTVAL(w, 0) : ZelTextOfField(w, 1);
    vok_set_name_of_virtual_method(u, t ? t : "");
    gZelModelHooks.redraw_circuit_window();
    // Ok counts as a change even when the name is the same.
    changed = 1;
  }
  remove_unit(w);
  return changed;
}

void ZelCopyParametersForVirtualMethods(unitptr source, unitptr copy) {
  if (!source || !copy || is_not_unit(source) || is_not_unit(copy)) return;
  if (!(source->flags & VOK_F_EXPORTS_METHODS)) return;
  for (unitptr s = source->first, c = copy->first; s && c; s = s->next, c = c->next) {
    // Units passed over still advance both chains, so the pairing by position holds.
    if (vok_is_return_unit(s) || vok_is_no_op(s) || (c->flags & VOK_F_DISABLED)) continue;
    if (vok_is_virtual_method(s) && vok_is_virtual_method(c)) {
      const char* name = vok_get_name_of_virtual_method(s);
      // An empty name is not carried over; the copy keeps its own binding.
      if (name && *name) vok_set_name_of_virtual_method(c, name);
    }
    // A container whose flag is not set ends the descent there.
    if (s->first && c->first) ZelCopyParametersForVirtualMethods(s, c);
  }
}

int IconHasParameters(unitptr icon) {
  if (!isIconUnit(icon)) return 0;
  unitptr target = referenced_icon(icon);
  IconRecord* r = ZelIconRecord(target);
  if (!r) return 0;
  // An existing parameter dialog decides alone; the method form is asked only without one.
  if (unitptr d = r->param_dialog) {
    // A numeric entry besides Cancel and Ok, or a text entry.
    return (d->nout > 0 && d->out[0]->npins >= 3) || d->nout > 1 ? 1 : 0;
  }
  if (!exports_methods(target->host)) return 0;
  ZelMethodForm* f = FmtsOfMethodIcon(target);
  return f && f->param_fn && f->param_fmt ? 1 : 0;
}

int ZelIconAllowsModify(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return 0;
  if (r->def || (r->wrapped && vok_is_virtual_method(r->wrapped)) || gZelModelHooks.is_dummy_icon(icon)) return 1;
  ZelMethodForm* f = FmtsOfMethodIcon(icon);
  return f && f->fmt ? 1 : 0;
}

int ZelIconHasUserWdw(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && r->user_dialog ? 1 : 0;
}

void ZelMoveUserWdws(unitptr from, unitptr to) {
  IconRecord* a = isIconUnit(from) ? ZelIconRecord(from) : nullptr;
  IconRecord* b = isIconUnit(to) ? ZelIconRecord(to) : nullptr;
  if (!a || !b || a == b) return;
  // Both records hold the same windows and texts after this, so `from` must go through
  // ZelClearUserWdws before either group is freed.
  b->user_dialog = a->user_dialog;
  b->user_dialog_def = a->user_dialog_def;
  b->user_dialog_fmt = a->user_dialog_fmt;
  b->nvars = a->nvars;
  b->var_names = a->var_names;
}

void ZelCopyUserWdws(unitptr from, unitptr to) {
  IconRecord* a = isIconUnit(from) ? ZelIconRecord(from) : nullptr;
  IconRecord* b = isIconUnit(to) ? ZelIconRecord(to) : nullptr;
  if (!a || !b || a == b) return;
  b->user_dialog = a->user_dialog ? copy_of_input_window(a->user_dialog, 0, 0, ROOT) : nullptr;
  b->user_dialog_def = a->user_dialog_def ? copy_of_input_window(a->user_dialog_def, 0, 0, ROOT) : nullptr;
  b->user_dialog_fmt = dup_or_null(a->user_dialog_fmt);
  b->nvars = a->nvars;
  b->var_names = nullptr;
  if (a->var_names && a->nvars > 0) {
    // One slot more than the names, left null by calloc; the texts are copied so each record has
    // its own to free.
    b->var_names = static_cast<char**>(std::calloc(static_cast<size_t>(a->nvars) + 1, sizeof(char*)));
    for (int k = 0; k < a->nvars; ++k) b->var_names[k] = dup_or_null(a->var_names[k]);
  }
}

void ZelClearUserWdws(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return;
  r->user_dialog = nullptr;
  r->user_dialog_def = nullptr;
  r->user_dialog_fmt = nullptr;
  r->nvars = 0;
  r->var_names = nullptr;
}

void NoGlobalVariables(unitptr first) {
  for (unitptr s = first; s; s = s->next) {
    IconRecord* r = isIconUnit(s) ? ZelIconRecord(s) : nullptr;
    if (!r) continue;
    // Only this bit goes: a var_use of 3 becomes 1.
    r->var_use &= ~2u;
    NoGlobalVariables(s->first);
  }
}
