// Icon units: the record every icon carries, their constructors and their
// remove and control methods.
#include "model/icons.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/install.h"
#include "model/loadable.h"
#include "model/pin_info.h"
#include "model/variables.h"
#include "model/wires.h"

unitptr guRootIcon = nullptr;
unitptr guCircuitRoot = nullptr;
unitptr guSelectedIcon = nullptr;
unitptr guSourceIconForCopy = nullptr;

namespace {

// Implicit target of zel_set_iconlabel1 and zel_set_icon_commands, which take no icon argument.
// remove_icon_unit clears it, so it does not outlive its icon.
unitptr g_current_icon = nullptr;
int g_interactive = 0;
void (*g_end_call)(unitptr) = nullptr;

void free_text(char*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace

// The icon's value area holds a pointer to the record, not the record itself, hence the double
// dereference. The read position is reset first so that vp_get starts at the beginning. The kind
// of unit is not tested: callers that may hold something other than an icon check isIconUnit
// before.
IconRecord* ZelIconRecord(unitptr icon) {
  if (!icon || is_not_unit(icon) || !icon->vp_start) return nullptr;
  vp_reset(icon);
  void* p = vp_get(icon);
  return p ? *static_cast<IconRecord**>(p) : nullptr;
}

unitptr ZelWrappedUnit(unitptr icon) {
  if (!isIconUnit(icon)) return nullptr;
  IconRecord* r = ZelIconRecord(icon);
  return r ? r->wrapped : nullptr;
}

char* ZelDefaultCommands() { return VokStrDup("Adapt,Define,Name,Save,Load,Misc"); }

// The old label is freed before the text is read, so the text must not point into it. Null just
// removes the label. Copying at most 19 characters into 20 zeroed bytes keeps the terminator.
void zel_set_iconlabel(unitptr icon, const char* text) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return;
  free_text(r->label);
  if (text) {
    r->label = static_cast<char*>(std::calloc(20, 1));
    std::strncpy(r->label, text, 19);
  }
}

const char* ZelSetIconLabel(const char* label, unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return nullptr;
  if (!label) {
    vok_warning("ZelSetIconLabel: illegal request to set label to NULL\n");
    return r->label;
  }
  // A label that is no longer than the present one is written into the same buffer, so pointers
  // handed out earlier stay valid. A longer one gets a new buffer and invalidates them. The record
  // owns the returned text.
  if (r->label && std::strlen(label) <= std::strlen(r->label)) std::strcpy(r->label, label);
  else zel_set_iconlabel(icon, label);
  return r->label;
}

// Takes the first word of the text as the label of the current icon and returns 1 when more text
// follows it: "abc def" sets "abc" and gives 1, "abc " gives 0.
int zel_set_iconlabel1(const char* text) {
  IconRecord* r = ZelIconRecord(g_current_icon);
  if (!r || !text) return 0;
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* e = p;
  while (*e && !std::isspace(static_cast<unsigned char>(*e))) ++e;
  std::string word(p, static_cast<size_t>(e - p));
  // A word of 25 letters becomes its first 17 plus two dots, 19 characters in all, which just fits
  // the 20-byte label buffer.
  if (word.size() >= 20) word = word.substr(0, 17) + "..";
  if (!r->label || std::strlen(r->label) < word.size()) zel_set_iconlabel(g_current_icon, word.c_str());
  else std::strcpy(r->label, word.c_str());
  while (*e && std::isspace(static_cast<unsigned char>(*e))) ++e;
  return *e ? 1 : 0;
}

void zel_set_icon_commands(const char* text) {
  IconRecord* r = ZelIconRecord(g_current_icon);
  if (!r) return;
  free_text(r->popup_commands);
  r->popup_commands = VokStrDup(text ? text : "");
}

// An icon's position is stored in the first two pins of its first output field, as floats. Icons
// without them are silently left alone.
void ZelSetIconPos(unitptr icon, float x, float y) {
  if (!icon || icon->nout < 1 || icon->out[0]->npins < 2) return;
  *static_cast<float*>(icon->out[0]->pins[0]->val) = x;
  *static_cast<float*>(icon->out[0]->pins[1]->val) = y;
}

// The zeros are written before the guard, so the caller has defined coordinates even when the icon
// carries no position.
void ZelIconPos(unitptr icon, float* x, float* y) {
  *x = *y = 0;
  if (!icon || icon->nout < 1 || icon->out[0]->npins < 2) return;
  *x = *static_cast<float*>(icon->out[0]->pins[0]->val);
  *y = *static_cast<float*>(icon->out[0]->pins[1]->val);
}

// Works on the icons below the given one at every depth; the given icon keeps its own selection.
void ZelDeselectAllSubicons(unitptr icon) {
  if (!icon) return;
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) {
      if (IconRecord* r = ZelIconRecord(s)) r->flags &= ~ZEL_ICON_SELECTED;
      if (s == guSelectedIcon) guSelectedIcon = nullptr;
      ZelDeselectAllSubicons(s);
    }
}

int ZelIconIsByReference(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && (r->flags & ZEL_ICON_BY_REFERENCE) ? 1 : 0;
}

// ---- constructors ----------------------------------------------------------

unitptr icon_unit(int x, int y, const char* type, const char* folder, const char* version,
                  unitptr wrapped, unitptr host) {
  // A type no constructor makes is read from its folder directory's
  // circuit; a type no folder knows gets the constructor's warning.
  if (type && !wrapped && !is_compiled_unit(type, folder)) {
    // Naming a folder is enough to try loading. Without one, the slots are searched until one
    // knows the type; with a folder count of 0 the call falls through to icon_unit_fp, which warns
    // and returns null.
    bool loadable = folder != nullptr;
    for (int k = 0; !loadable && k < gZelModelHooks.folder_count(); ++k)
      loadable = gZelModelHooks.folder_icon_def(type, k) != nullptr;
    if (loadable) return ZelMakeLoadableIcon(x, y, type, folder, version, host);
  }
  unitptr icon = icon_unit_fp(nullptr, x, y, type, nullptr, wrapped, host);
  if (icon) {
    ZelDeselectAllSubicons(icon);
    gZelModelHooks.snap_icon(icon);
  }
  return icon;
}

// Builds an icon in steps whose order matters: find the type, make the bare unit, attach its
// record, install or adopt the wrapped unit, then set position, host and names. Null is returned
// for a bad host, an unknown type or a failed installation. With a null type the icon has no
// definition and its serial is -1.
unitptr icon_unit_fp(FILE* fp, int x, int y, const char* type, int* failed, unitptr wrapped,
                     unitptr host) {
  if (!host || is_not_unit(host)) {
    error_msg(2, "icon_unit", 1, nullptr);
    return nullptr;
  }
  int thread_box = 0;
  VokIconDef_* def = nullptr;
  if (type) {
    const char* t = type;
    // A thread box shares the container's definition; only the flag passed to ZelInstallIcon tells
    // them apart.
    if (std::strcmp(t, "thread_box") == 0) {
      t = "container";
      thread_box = 1;
    }
    int k = 0;
    def = gZelModelHooks.find_icon_type(t, &k);
    if (def) ZelTypeRecordOf(def)->folder = k;
    if (!def) {
      if (std::strcmp(type, "AREA:") == 0)
        vok_warning(
            " Encountered new keyword \"AREA:\" in *.VOK file: \n this was created due to a bug that has "
            "now been fixed.\n Please replace each occurrence of \"AREA:\" by\n the required correct keyword "
            "\"BOUNDING_AREA:\", \n [don't forget the colon ':'!],\n then restart Zel to reload your corrected "
            "file! \n");
      else
        vok_warning(" Unavailable icon type: \n \"%s\"\n [will insert dummy substitute instead] \n", type);
      return nullptr;
    }
  }
  // The icon starts under ROOT and joins the host's queue at change_host below, once the checks
  // for failure have passed.
  unitptr icon = primitive_unit(0, 1, 2, ROOT);
  if (!icon) {
    error_msg(30, "icon_unit", 1, nullptr);
    return nullptr;
  }
  if (fp) ZelResolveVarsWithSlotsOf(host);
  vok_apply_methods(icon, &gZelModelHooks.icon_methods);

  // Zeroed memory matters: remove_icon_unit frees every text in the record, including those never
  // set.
  IconRecord* r = static_cast<IconRecord*>(std::calloc(1, sizeof(IconRecord)));
  r->wrapped = wrapped;
  r->last_saved = VokStrDup("");
  r->last_loaded = VokStrDup("");
  r->popup_commands = ZelDefaultCommands();
  r->src1 = VokStrDup("");
  r->src2 = VokStrDup("");
  if (def) {
    IconDefRuntime* rt = ZelTypeRecordOf(def);
    r->def = def;
    if (def->label) {
      r->label = static_cast<char*>(std::calloc(20, 1));
      std::strncpy(r->label, def->label, 19);
    }
    r->manpage = def->manpage;
    r->serial = rt->created;
    // Balanced by the decrement in remove_icon_unit, which the failure path below also goes
    // through.
    rt->live++;
  } else {
    r->serial = -1;
  }
  // Stores the 8 bytes of the pointer. This must precede installation and the failure path, since
  // both find the record through the icon.
  v_put(icon, 8, &r);

  VOK_I_HIDEWID = 30;
  VOK_F_HIDEWID = 30;
  unitptr made = wrapped;
  if (!wrapped) made = ZelInstallIcon(fp, thread_box, failed, icon, host);
  VOK_I_HIDEWID = 0;
  VOK_F_HIDEWID = 0;

  // Removing the icon runs remove_icon_unit, which frees the record too, so r must not be touched
  // afterwards.
  if ((failed && *failed) || !made || !r->wrapped) {
    remove_unit(icon);
    return nullptr;
  }
  ZelSetIconPos(icon, static_cast<float>(x), static_cast<float>(y));
  change_host(icon, host);

  unitptr w = r->wrapped;
  if (vok_is_named_unit(w)) {
    if (!r->user_name) r->user_name = VokStrDup(w->name);
    if (!r->unit_name) r->unit_name = VokStrDup(w->name);
  }
  // An unnamed unit that exports methods gets a generated name, unless that name contains '#' or
  // ':' or is already found under the unit's host. The user name keeps the full text while the
  // unit gets at most 21 characters without bars: "a|b" is kept as the user name and the unit is
  // called "ab".
  if (ZelIconExportsMethods(icon) && !vok_is_named_unit(w)) {
    std::string name = ZelMakeName3String("", "", icon);
    if (name.find('#') == std::string::npos && name.find(':') == std::string::npos) {
      std::string clean = name.substr(0, 21);
      clean.erase(std::remove(clean.begin(), clean.end(), '|'), clean.end());
      if (!w->host || !find_unit_by_name(clean.c_str(), w->host, 0)) {
        free_text(r->user_name);
        r->user_name = VokStrDup(name.c_str());
        // Copied before vok_name_unit, so the record keeps the name the unit had until now.
        if (!r->unit_name) r->unit_name = VokStrDup(w->name);
        vok_name_unit(clean.c_str(), w);
      }
    }
  }
  label(icon, "icon_unit");
  return icon;
}

// ---- methods ------------------------------------------------------------------

int exec_icon_unit(unitptr icon) {
  // Executing an icon only draws it. The address of this function is also the mark isIconUnit
  // tests, so giving an icon another exec makes it stop counting as an icon.
  gZelModelHooks.draw_icon(icon);
  return 0;
}

// Global references to the icon are dropped first, then the wrapped unit, dialogs and texts go,
// and the record is freed last because the steps before still read it.
int remove_icon_unit(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  gZelModelHooks.forget_focus(icon);
  ZelVariablesForgetIcon(icon);
  if (g_current_icon == icon) g_current_icon = nullptr;
  ZelForgetSourceLineOf(icon);
  if (guSelectedIcon == icon) guSelectedIcon = nullptr;
  if (guSourceIconForCopy == icon) guSourceIconForCopy = nullptr;
  if (!r) return DELETE_DEFAULT(icon);
  unitptr w = r->wrapped;
  // Cleared before the unit is removed, so code that reaches this icon meanwhile finds no wrapped
  // unit and cannot remove it a second time.
  r->wrapped = nullptr;
  if (r->def) ZelReleaseId(icon);
  // Pin infos are attached also when the constructor made no unit. An icon
  // that wraps the circuit root (a buffer's root icon, the icon a load reads
  // into) leaves the root in place; its record goes all the same.
  ZelFreeInfoOfIcon(icon);
  if (w && w != guCircuitRoot) {
    unitptr host = icon->host;
    // Inside an icon that exports methods, the wrapped unit is left in place when its icon goes.
    bool method_of_class = host && isIconUnit(host) && ZelIconExportsMethods(host);
    if (!method_of_class && !is_not_unit(w)) remove_unit(w);
  }
  {
    IconDefRuntime* rt = r->def ? ZelTypeRecordOf(r->def) : nullptr;
    if (r->user_dialog && !is_not_unit(r->user_dialog)) remove_unit(r->user_dialog);
    if (r->user_dialog_def && !is_not_unit(r->user_dialog_def)) remove_unit(r->user_dialog_def);
    // The type record may keep this dialog as the last confirmed one. It then has to survive the
    // icon, or kept_dialog would dangle; the parameter dialog follows the same rule.
    if (r->creation_dialog && !is_not_unit(r->creation_dialog) && (!rt || r->creation_dialog != rt->kept_dialog))
      remove_unit(r->creation_dialog);
    if (r->param_dialog && !is_not_unit(r->param_dialog) && (!rt || r->param_dialog != rt->kept_params))
      remove_unit(r->param_dialog);
    free_text(r->label);
    free_text(r->user_name);
    free_text(r->unit_name);
    free_text(r->popup_commands);
    free_text(r->user_dialog_fmt);
    free_text(r->src1);
    free_text(r->src2);
    free_text(r->last_saved);
    free_text(r->last_loaded);
    free_text(r->origin);
    gZelModelHooks.unregister_app_icon(icon);
    free_text(r->appl_window);
    std::free(r->scope);
    r->scope = nullptr;
    for (int k = 0; k < r->nvars; ++k) std::free(r->var_names[k]);
    std::free(r->var_names);
    r->var_names = nullptr;
    r->nvars = 0;
  }
  if (r->def) ZelTypeRecordOf(r->def)->live--;
  int res = DELETE_DEFAULT(icon);
  std::free(r);
  return res;
}

// Removes an icon and all icons below it while their wrapped units stay alive. Clearing the
// wrapped pointer is what makes remove_icon_unit skip the unit.
void remove_icon_without_orig(unitptr icon) {
  if (!icon || is_not_unit(icon)) return;
  while (icon->last) {
    unitptr s = icon->last;
    remove_icon_without_orig(s);
    // Stops when a subunit is still there after its removal; otherwise the loop would never end.
    if (!is_not_unit(s) && icon->last == s) break;
  }
  if (isIconUnit(icon))
    if (IconRecord* r = ZelIconRecord(icon)) r->wrapped = nullptr;
  if (icon->remove) icon->remove(icon);
  else vok_remove0(icon);
}

// With -1, queue_unit reports a place; with a number, it moves the unit there. The wrapped units
// are moved like their icons, so both queues keep the same order. Icons of different hosts are
// left alone.
void ZelTakePlaceOf(unitptr old_icon, unitptr new_icon) {
  if (!old_icon || !new_icon || old_icon->host != new_icon->host) return;
  queue_unit(new_icon, queue_unit(old_icon, -1));
  unitptr a = ZelWrappedUnit(old_icon), b = ZelWrappedUnit(new_icon);
  if (a && b && a->host && a->host == b->host) queue_unit(b, queue_unit(a, -1));
}

// For a container, the new icon is emptied and receives the old one's contents, while the old icon
// itself remains. For other types, the old icon is removed and the new one takes over its wrapped
// unit, giving up its own.
void ZelReplaceIcon(unitptr old_icon, unitptr new_icon) {
  IconRecord* o = isIconUnit(old_icon) ? ZelIconRecord(old_icon) : nullptr;
  IconRecord* n = isIconUnit(new_icon) ? ZelIconRecord(new_icon) : nullptr;
  if (!o || !n || old_icon == new_icon) return;
  unitptr selected_wire = guSelectedWire;
  if (isContainer(n->wrapped)) {
    // The scan starts again after each removal because the removed wire's next pointer can no
    // longer be followed. Wires go before the icons they connect.
    for (bool again = true; again;) {
      again = false;
      for (unitptr s = new_icon->first; s; s = s->next)
        if (isWireUnit(s)) {
          remove_unit(s);
          again = true;
          break;
        }
    }
    while (unitptr s = new_icon->first) RemoveUnit(s);
    // The wires of old's own fields are written down by the places of their
    // inner ends and made again from new's fields once the icons moved.
    std::vector<unitptr> places;
    for (unitptr s = old_icon->first; s; s = s->next) places.push_back(s);
    FILE* fp = std::tmpfile();
    int count = 0;
    if (fp)
      for (unitptr s = old_icon->first; s; s = s->next)
        if (isWireUnit(s) && isConnected(old_icon, s)) {
          save_wire_unit(fp, s);
          ++count;
        }
    gZelModelHooks.move_all_icons(old_icon, new_icon);
    if (fp) {
      // Reading starts at the beginning and loads exactly as many wires as were written, in the
      // same order.
      std::rewind(fp);
      ZelSetWirePlaces(new_icon, &places);
      for (int k = 0; k < count; ++k) load_wire_unit(fp, new_icon);
      // The list is a local variable, so the pointer to it is withdrawn before it goes out of
      // scope.
      ZelSetWirePlaces(new_icon, nullptr);
      std::fclose(fp);
    }
  } else {
    for (bool again = true; again && old_icon->host;) {
      again = false;
      for (unitptr s = old_icon->host->first; s; s = s->next)
        if (ZelWireConnectedToIcon(s, old_icon)) {
          remove_unit(s);
          again = true;
          break;
        }
    }
    unitptr a = o->wrapped;
    unitptr b = n->wrapped;
    unitptr host_unit = ZelWrappedUnit(new_icon->host);
    if (a && host_unit) vok_change_host(a, host_unit);
    // Without this, removing the old icon would destroy the unit that the new icon is about to
    // take over.
    o->wrapped = nullptr;
    giPreserveOrigWires = 1;
    remove_icon_without_orig(old_icon);
    giPreserveOrigWires = 0;
    if (a && b) {
      // The new icon's own unit must live until its pins are swapped, its place is passed on and
      // its wires are moved to the old unit; only then is it removed, with redraws held back.
      int place = queue_unit(b, -1);
      vok_swap_subset_of_corresponding_pins(b, a);
      queue_unit(a, place);
      ZelChangeWiresToNewUnit(new_icon, b, new_icon, a);
      vok_defer_redraws();
      remove_unit(b);
      vok_do_deferred_redraws();
      ctrl_unit(T_SETPINS, a);
      n->wrapped = a;
    } else if (a) {
      n->wrapped = a;
    }
  }
  // Removing wires can clear the selected wire, so the display is refreshed when a selection was
  // lost.
  if (selected_wire && !guSelectedWire) gZelModelHooks.show_wire();
}

// Code 0 runs the parameter dialog; other codes go to the wrapped unit, except W_FINDHOST, which
// is answered with 0 here.
int ctrl_icon_unit(int code, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r || !r->wrapped) return 0;
  if (code == W_FINDHOST) return 0;
  if (code != 0) {
    // The wrapped unit's own method: its subunits are reached through their icons.
    unitptr w = r->wrapped;
    if (!w->ctrl) return vok_ctrl0(code, w);
    return zel_plugin_guard(w->name, -1, [&] { return w->ctrl(code, w); });
  }
  // Code 0: the Parameters dialog.
  VokIconDef_* def = r->def;
  unitptr dialog = r->param_dialog;
  if (!dialog || !def) return 0;
  bool byref = (r->flags & ZEL_ICON_BY_REFERENCE) != 0;
  int wx, wy, ww, wh;
  gZelModelHooks.circuit_window(&wx, &wy, &ww, &wh);
  vok_move_input_window(dialog, wx, wy);
  if (vok_get_warping(8)) vok_warp_to_button("Cancel", dialog);
  // Copied before the user can edit anything, so that cancelling can restore the values.
  unitptr backup = copy_of_input_window(dialog, 0, 0, ROOT);
  if (byref) ZelWarnUserInTitle(dialog, icon);
  int n = ZelNumValues(dialog);
  // The last two values of the first field are Cancel and Ok: with 5 values they are numbers 3 and
  // 4. A field with one value has only Ok.
  float* cancel = n >= 2 ? ZelValuePin(dialog, 0, n - 2) : nullptr;
  float* ok = n >= 1 ? ZelValuePin(dialog, 0, n - 1) : nullptr;
  ctrl_unit(W_OPEN, dialog);
  // Runs the dialog until one of the two buttons is set. For an icon by reference it runs once and
  // counts as cancelled, so edits are not kept.
  for (;;) {
    exec_unit(dialog);
    vok_disable_button_reset(1);
    if (byref) break;
    if ((cancel && *cancel != 0) || (ok && *ok != 0)) break;
  }
  bool cancelled = byref || (cancel && *cancel != 0);
  if (cancelled) {
    ctrl_unit(W_CLOSE, dialog);
    if (backup) copy_input_window_items(0, 251, dialog, backup);
  }
  vok_disable_button_reset(0);
  ZelSetSourceLineBuffer(icon, 2);
  gZelModelHooks.set_busy_cursor();
  // Makes this the current icon before fun2 runs, so label and command calls made inside it reach
  // the right icon.
  ZelSetIcon(icon);
  ZelSetDialogWindow(dialog);
  if (def->fun2)
    zel_plugin_guard(gZelModelHooks.icon_type_name(def), 0, [&] {
      // The 2 leaves out Cancel and Ok: a format number of 5 passes 3 parameters. The second count
      // is that of the fields after the first.
      return def->fun2(dialog->out[0]->fmtnum - 2, dialog->nout - 1, def, r->wrapped);
    });
  gZelModelHooks.set_normal_cursor();
  if (backup) remove_unit(backup);
  ctrl_unit(W_CLOSE, dialog);
  return VOK_EXEC_CONTINUE;
}

// ---- type tests and helpers ---------------------------------------------------

int isIconUnit(const def_unittype* u) { return u && !is_not_unit(u) && u->exec == exec_icon_unit ? 1 : 0; }
// Containers are recognised by their exec function alone, which is why ZelMakeContainer sets it
// explicitly.
int isContainer0(const def_unittype* u) { return u && u->exec == vok_exec_void_unit ? 1 : 0; }
int isContainer1(const def_unittype* u) { return u && u->exec == vok_exec_container ? 1 : 0; }
int isContainer(const def_unittype* u) { return isContainer0(u) || isContainer1(u); }
int ZelIsContainerOrThreadBox(const def_unittype* u) { return isContainer(u) || vok_is_thread_box(u); }

// Returns the flag bit itself, not 1, so test it against zero and keep the 64-bit type.
uint64_t ZelIconExportsMethods(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w ? (w->flags & VOK_F_EXPORTS_METHODS) : 0;
}

int ZelIsNamedIcon(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && r->user_name ? 1 : 0;
}

int NumSubiconsOf(unitptr u) {
  int n = 0;
  for (unitptr s = u ? u->first : nullptr; s; s = s->next)
    if (isIconUnit(s)) ++n;
  return n;
}

int ZelReadsCircuitText(unitptr icon) {
  return isIconUnit(icon) && icon->load && icon->load != vok_load_default ? 1 : 0;
}

int ZelWritesCircuitText(unitptr icon) {
  return isIconUnit(icon) && icon->save && icon->save != vok_save_default ? 1 : 0;
}

int CanReplace(unitptr old_unit, unitptr new_unit) { return vok_can_replace(old_unit, new_unit); }

// Searches depth first, beginning with the root itself, and descends only through icons. The first
// match wins.
unitptr getIconFromOrig(unitptr unit, unitptr root) {
  if (!unit || !root || is_not_unit(root)) return nullptr;
  if (isIconUnit(root) && ZelWrappedUnit(root) == unit) return root;
  for (unitptr s = root->first; s; s = s->next)
    if (isIconUnit(s))
      if (unitptr found = getIconFromOrig(unit, s)) return found;
  return nullptr;
}

unitptr ZelMakeContainer(unitptr host) {
  unitptr c = void_unit(0, 0, host);
  if (c) c->exec = vok_exec_void_unit;
  return c;
}

// Subunits are removed from last to first before the unit's own remove method runs. ROOT and
// invalid units are refused with -1.
int RemoveUnit(unitptr u) {
  if (!u || u == ROOT || is_not_unit(u)) {
    error_msg(2, "RemoveUnit", 1, nullptr);
    return -1;
  }
  while (u->last) {
    unitptr s = u->last;
    RemoveUnit(s);
    if (!is_not_unit(s) && u->last == s) break;
  }
  if (u->remove) return u->remove(u);
  return vok_remove0(u);
}

// Returns the result of the last subunit, 0 if there is none or it has no exec; the unit's own
// result is dropped. The next pointer is read after each call, so a subunit must not remove itself
// while executing.
int exec_queue(unitptr u) {
  if (!u) return 0;
  if (u->exec) u->exec(u);
  int r = 0;
  for (unitptr s = u->first; s; s = s->next) r = s->exec ? s->exec(s) : 0;
  return r;
}

int HasSubunits(unitptr u) { return u && u->first ? 1 : 0; }

// Counts from 0: with three subunits, 2 gives the third and 3 gives null, as does a negative
// number.
unitptr SubunitAtPos(int n, unitptr u) {
  unitptr s = u ? u->first : nullptr;
  for (; s && n > 0; --n) s = s->next;
  return n == 0 ? s : nullptr;
}

void ZelSetInteractiveMode(int on) {
  g_interactive = on ? 1 : 0;
  // The manual-page command is registered with the runtime by the manual pages.
}

int ZelInteractiveMode() { return g_interactive; }

void ZelSetEndCall(void (*fn)(unitptr)) { g_end_call = fn; }

// The callback serves once. It is cleared before the call, so it may register a successor, and it
// is dropped even when the icon is null.
void ZelEndCall(unitptr icon) {
  void (*fn)(unitptr) = g_end_call;
  g_end_call = nullptr;
  if (icon && fn) fn(ZelWrappedUnit(icon));
}

void ZelSetIcon(unitptr icon) { g_current_icon = icon; }
unitptr ZelGetIcon() { return g_current_icon; }
