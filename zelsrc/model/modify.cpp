// The modify protocol and the Modify container dialog.
#include "model/modify.h"

#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstring>
#include <string>

#include "model/derive.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/fields.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/interfaces.h"
#include "model/move_icons.h"
#include "model/popup_cmds.h"
#include "model/scopes.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "model/wires.h"

// Applies changes made in an icon's dialogs to the running circuit. The three public entry points
// call modify() with a variant that decides whether the user dialog is shown and whether Ok
// without a change goes on. A container or thread box must have no active threads before it is
// derived anew and swapped in for the old one, while another icon is rebuilt in place by its
// constructor. The name of the old unit is taken off before a rebuild and given to whichever unit
// stays. The flag below, raised during a user dialog, diverts a container to the layout definition
// instead of a rebuild.
int giZelDefineCommand2WasCalled = 0;

namespace {

// APPLY runs no dialog, DIALOG_IF_CHANGED stops at a negative answer (Ok without a change), and
// DIALOG_ALWAYS goes on with any answer but 0, which is Cancel.
enum Variant { APPLY, DIALOG_IF_CHANGED, DIALOG_ALWAYS };

// Length of one waiting period in stop_threads; the user is asked each time it runs out.
double g_wait_seconds = 5.0;

// None for anything that is not an icon, so callers need to test only the result.
IconRecord* record(unitptr icon) { return isIconUnit(icon) ? ZelIconRecord(icon) : nullptr; }

bool is_void_container(unitptr u) { return u && u->exec == vok_exec_void_unit; }

void define_off() { ZelDisableDefineFunction(); }

// Stops the container's threads, the graphics lock released while waiting;
// false when the user gives up waiting.
bool stop_threads(unitptr unit) {
  // The lock is given back only if it was held on entry. Keeping it while waiting could block a
  // thread that needs the graphics lock before it can end.
  bool held = vok_graphics_held() != 0;
  if (held) vok_release_graphics();
  ctrl_unit(T_STOPTHREADS, unit);
  auto start = std::chrono::steady_clock::now();
  bool stopped = true;
  while (vok_has_active_threads(unit)) {
    usleep(20000);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With the 5 seconds set above and polls 20 ms apart, at most about 250 polls pass before the
    // question comes up.
    if (waited < g_wait_seconds) continue;
    // The question is drawn on the screen, so the lock is taken for it and released again before
    // the waiting goes on.
    if (held) vok_get_graphics();
    bool wait_on = gZelModelHooks.ask_yes_no(
                       " The threads of the circuit have not stopped yet! %n Wait on? [otherwise the circuit %n stays "
                       "as it was] %n%H   ") != 0;
    if (held) vok_release_graphics();
    if (!wait_on) {
      // The threads may have ended while the question was open, so they are checked once more; a
      // refusal to wait then still counts as stopped.
      stopped = vok_has_active_threads(unit) == 0;
      break;
    }
    // Waiting on starts a full new period, otherwise the question would return at the next poll.
    start = std::chrono::steady_clock::now();
  }
  if (held) vok_get_graphics();
  return stopped;
}

// Rebuilds an icon that is no container in place: its constructor runs again.
unitptr rebuild_in_place(unitptr icon, const std::string& name) {
  IconRecord* r = record(icon);
  unitptr old_unit = r->wrapped;
  VOK_I_HIDEWID = VOK_F_HIDEWID = 30;
  // The name must be free before the constructor runs, so that the new unit can take it over
  // below.
  if (old_unit) vok_unname_unit(0, old_unit);
  // The icon itself is passed as the one to fill, so its address stays the same and pointers to it
  // held by callers remain usable.
  ZelInstallIcon(nullptr, 0, nullptr, icon, icon->host);
  // The wrapped unit is read from the record again, because the install may have put a different
  // unit there than old_unit.
  if (r->wrapped && !name.empty()) vok_name_unit(name.c_str(), r->wrapped);
  vok_immediate_join();
  VOK_I_HIDEWID = VOK_F_HIDEWID = 0;
  return icon;
}

// Hands the user dialog group a new root shell took over back to the old root.
void give_back_root_dialogs(unitptr from, unitptr to) {
  IconRecord* n = record(from);
  IconRecord* o = record(to);
  // Without both records nothing moves, and each icon keeps what it has.
  if (!n || !o) return;
  o->user_dialog = n->user_dialog;
  o->user_dialog_def = n->user_dialog_def;
  o->user_dialog_fmt = n->user_dialog_fmt;
  o->origin = n->origin;
  // The pointers are cleared here so that only one record holds them; the caller removes this icon
  // next, and that must not reach dialogs the old root uses again.
  n->user_dialog = n->user_dialog_def = nullptr;
  n->user_dialog_fmt = nullptr;
  n->origin = nullptr;
}

// Derives a new container icon and puts it in the old one's place; the icon
// now in place.
unitptr rebuild_container(unitptr icon, const std::string& name, bool* root_replaced) {
  IconRecord* r = record(icon);
  unitptr old_unit = r->wrapped;
  unitptr host = icon->host;
  bool root = icon == guRootIcon;
  // Hides the wire window during the exchange; the value returned is handed back at the end to
  // restore the former state.
  int wire_window = gZelModelHooks.wire_window_visible(0);
  vok_unname_unit(0, old_unit);
  // The sub-icons have to wrap the present units of the container before the new icon is derived
  // from them.
  ZelCheckAndUpdateSubIcons(icon);
  unitptr n = derive_icon_from(icon, host);
  unitptr result = icon;
  // Nothing was derived: the old unit gets its name back, the old icon stays in place and is
  // returned.
  if (!n) {
    if (!name.empty()) vok_name_unit(name.c_str(), old_unit);
    gZelModelHooks.collect_error(" Error: Unable to make new circuit! %n", 1);
    gZelModelHooks.collect_error(" I recommend you save your work and start again! %n", 1);
    gZelModelHooks.alert(gZelModelHooks.collect_error(nullptr, 2));
    ZelResolveVarsWithSlotsOf(host);
  } else if (!CanReplace(old_unit, ZelWrappedUnit(n))) {
    gZelModelHooks.alert(
        "       Error: Cannot modify unit: %n Acceptable modifications must not change %n    dimensions of "
        "connected fields %n      ");
    // Must come before RemoveUnit, while the rejected icon still has its record.
    if (root) give_back_root_dialogs(n, icon);
    RemoveUnit(n);
    if (!name.empty()) vok_name_unit(name.c_str(), old_unit);
  } else {
    unitptr new_unit = ZelWrappedUnit(n);
    if (!name.empty()) vok_name_unit(name.c_str(), new_unit);
    // The connections move from the old unit to the new one while both still exist; the old one is
    // removed only further down.
    vok_swap_subset_of_corresponding_pins(old_unit, new_unit);
    // A root icon has no place or wires in a surrounding circuit to take over, so it is announced
    // as the new root instead, and the flag makes modify() register its application window.
    if (root) {
      gZelModelHooks.new_root_icon(n);
      ZelGlobalVarIcon(n);
      if (gZelModelHooks.circuit_icon() == icon) gZelModelHooks.show_in_circuit_window(n);
      *root_replaced = true;
    } else {
      // The new icon takes its place first, then the wires are moved over to it, and only then are
      // the variables of the host resolved.
      ZelTakePlaceOf(icon, n);
      ZelChangeWiresToNewUnit(icon, old_unit, n, new_unit);
      ZelResolveVarsWithSlotsOf(host);
    }
    // Variables have to let go of the old icon before it is removed, or they would refer to an
    // icon that is gone.
    ZelVariablesForgetIcon(icon);
    ZelRemoveIconWithWires(icon);
    ctrl_unit(-38, n);
    ctrl_unit(W_REDRAW, n);
    result = n;
  }
  gZelModelHooks.wire_window_visible(wire_window);
  usleep(200000);
  return result;
}

unitptr modify(unitptr icon, int* cancelled, Variant variant) {
  IconRecord* r = record(icon);
  if (!r) return icon;
  if (variant == APPLY) vok_clear_exception();
  // A copy, since the unit that owns the text is unnamed and may be removed before the name is
  // given again.
  std::string name = r->wrapped ? r->wrapped->name : "";
  vok_ctrl_use_method_warnings(0);
  bool unmodifiable = !ZelCircuitIsModifyable(icon);
  bool root_replaced = false;
  unitptr now = icon;
  // The warnings switched off above are turned on again on every way out; this covers the exits
  // that leave the icon as it was.
  auto finish_early = [&](unitptr in_place) {
    vok_ctrl_use_method_warnings(1);
    ZelReportAnyInitializationErrors(in_place);
    return in_place;
  };

  // Icons with a user dialog are rebuilt from its values. Those without one go to the branch
  // below, which opens a modify dialog for containers and runs the constructor again for others.
  if (r->user_dialog) {
    int x = 0, y = 0, w = 0, h = 0;
    gZelModelHooks.circuit_window(&x, &y, &w, &h);
    vok_move_input_window(r->user_dialog, x, y);
    if (unmodifiable) vok_disable_text_input(1);
    if (variant != APPLY) {
      gZelModelHooks.manpage_query(1);
      ZelEnableDefineFunction2(icon);
      int answer = gZelModelHooks.run_user_dialog(r->user_dialog);
      // On Cancel, *cancelled becomes 1; on Ok without a change it is left as the caller set it.
      if (answer == 0 || (answer < 0 && variant == DIALOG_IF_CHANGED)) {
        if (answer == 0 && cancelled) *cancelled = 1;
        if (answer == 0 && unmodifiable && !ZelIsContainerOrThreadBox(r->wrapped) && giZelDefineCommand2WasCalled &&
            r->creation_dialog) {
          gZelModelHooks.dialog_to_create_icon(r->creation_dialog, 1);
          ctrl_unit(W_CLOSE, r->creation_dialog);
        }
        define_off();
        gZelModelHooks.manpage_query(0);
        vok_disable_text_input(0);
        ctrl_unit(C_BEGIN_RUN, icon);
        vok_ctrl_use_method_warnings(1);
        return icon;
      }
    }
    if (ZelIsContainerOrThreadBox(r->wrapped)) {
      if (vok_has_active_threads(r->wrapped)) {
        if (!gZelModelHooks.ask_yes_no(" WARNING: The chosen circuit %n      contains active threads! %n Stop these "
                                       "before attempting %n      to modify circuit?  %n%H   ") ||
            !stop_threads(r->wrapped)) {
          define_off();
          gZelModelHooks.manpage_query(0);
          vok_disable_text_input(0);
          return finish_early(icon);
        }
      }
      // The user asked for the layout during the dialog, so the definition is opened and the
      // rebuild is skipped.
      if (giZelDefineCommand2WasCalled) {
        define_off();
        gZelModelHooks.define_unit(icon);
        gZelModelHooks.redraw_circuit_window();
        gZelModelHooks.manpage_query(0);
        vok_disable_text_input(0);
        return finish_early(icon);
      }
      unitptr info = nullptr;
      if (variant != APPLY) {
        info = gZelModelHooks.info_box("%n%n%n%n           Rebuilding circuits...           %n%n%n%n%n");
        if (cancelled) *cancelled = 0;
      }
      now = rebuild_container(icon, name, &root_replaced);
      // The box may have gone during the rebuild, so it is removed only if it is still a unit.
      if (info && !is_not_unit(info)) remove_unit(info);
    } else {
      ZelEnableDefineFunction1(icon);
      ZelResolveVarsWithSlotsOf(icon);
      // The constructor runs again only when retranslating the variables reports something or the
      // install dialog is enabled; otherwise the icon stays untouched.
      if (ZelRetranslateVariables(icon) || ZelInstallDialogEnabled()) now = rebuild_in_place(icon, name);
    }
    // No wire from before the rebuild may stay selected, because its icon may have been replaced.
    guSelectedWire = nullptr;
    gZelModelHooks.show_wire();
    define_off();
    if (variant != APPLY) gZelModelHooks.manpage_query(0);
    vok_disable_text_input(0);
    ctrl_unit(C_BEGIN_RUN, now);
  } else {
    // Without a user dialog there are no values to apply silently.
    if (variant == APPLY) return finish_early(icon);
    if (unmodifiable) vok_disable_text_input(1);
    unitptr w = r->wrapped;
    if (w) vok_unname_unit(0, w);
    if (!ZelIsContainerOrThreadBox(w)) {
      rebuild_in_place(icon, name);
    } else if (is_void_container(w)) {
      ZelModifyVoidUnit(icon);
    } else {
      ZelModifyContainer(icon);
    }
    // Read from the record again, not from w, since the dialogs above may have changed the wrapped
    // unit.
    if (r->wrapped && !name.empty()) vok_name_unit(name.c_str(), r->wrapped);
    vok_immediate_join();
    ctrl_unit(C_BEGIN_RUN, icon);
  }

  unitptr shown = gZelModelHooks.circuit_icon();
  if (unitptr su = ZelWrappedUnit(shown)) vok_infer_thread_safety_for(su);
  gZelModelHooks.redraw_circuit_window();
  if (shown) ZelUpdateScopes(-1, shown);
  vok_ctrl_use_method_warnings(1);
  vok_disable_text_input(0);
  // A new root registers its application window again.
  if (root_replaced)
    if (IconRecord* nr = ZelIconRecord(now); nr && nr->appl_window) {
      // The translated text belongs to this function and is freed after registering; without a
      // translation the raw entry is used.
      char* translated = ZelTranslateStr(nr->appl_window, 't', nullptr, now);
      gZelModelHooks.register_app_window(translated ? translated : nr->appl_window, now);
      std::free(translated);
    }
  ZelReportAnyInitializationErrors(now);
  return now;
}

float value_of(unitptr box, int k) {
  // A missing pin reads as 0, which the callers treat as not chosen.
  float* v = ZelValuePin(box, 0, k);
  return v ? *v : 0;
}

// Runs a choice box; the box when Ok was pressed (the caller removes it), else none.
unitptr run_choice(const char* text) {
  unitptr box = gZelModelHooks.choose_box(text);
  if (!box) return nullptr;
  // A cancelled box is removed here, so a result of none leaves the caller nothing to clean up.
  if (gZelModelHooks.query_loop(box) == 0) {
    remove_unit(box);
    return nullptr;
  }
  return box;
}

}  // namespace

unitptr ZelModifyIcon(unitptr icon) { return modify(icon, nullptr, APPLY); }
unitptr ZelModifyIcon0(unitptr icon, int* cancelled) { return modify(icon, cancelled, DIALOG_IF_CHANGED); }
unitptr ZelModifyIcon1(unitptr icon, int* cancelled) { return modify(icon, cancelled, DIALOG_ALWAYS); }

void ZelSetThreadWaitSeconds(double seconds) { g_wait_seconds = seconds; }

int ZelLegalAddFieldFormat(const char* format) {
  // The pair may stand anywhere in the text: "f3" and "in f3" pass, "3f" and an empty or missing
  // format give 0.
  for (const char* p = format; p && *p; ++p)
    if (std::strchr("scift", *p) && std::isdigit(static_cast<unsigned char>(p[1]))) return 1;
  return 0;
}

unitptr ZelModifyVoidUnit(unitptr icon) {
  IconRecord* r = record(icon);
  if (!r || !r->wrapped) return icon;
  unitptr box = run_choice(" Modify container: %n %[%b%lAddField %b%lDelField %d%lAddPins %d%lDelPins %n "
                           "%0:1:1b%lRelabel%]");
  if (!box) return icon;
  // All choices are read before the box is removed, as their values live in its pins.
  bool add = value_of(box, 0) > 0, del = value_of(box, 1) > 0;
  bool pins = value_of(box, 2) > 0 || value_of(box, 3) > 0;
  bool relabel = value_of(box, 4) > 0;
  remove_unit(box);
  if (pins) return icon;
  unitptr u = r->wrapped;
  if (add) {
    unitptr b = run_choice(" Field to add is   %[%0:1:1b%lInput %b%lOutput%] %n position will be: %0:100:0i %n "
                           "field format: %{s1%}%30t %n [legal formats are s|c|i|f|t<number>] %n");
    if (!b) return icon;
    int is_out = value_of(b, 1) > 0 ? 1 : 0;
    int pos = ZelTruncToInt(value_of(b, 2));
    const char* t = ZelTextOfField(b, b->nout - 1);  // the format: the last text
    // Copied because the text belongs to the box removed on the next line.
    std::string format = t ? t : "";
    remove_unit(b);
    int count = is_out ? u->nout : u->ninp;
    // Limits the position to the existing fields: with 3 inputs, 7 becomes 3, which is one past
    // the last.
    if (pos > count) pos = count;
    if (pos < 0) pos = 0;
    if (!ZelLegalAddFieldFormat(format.c_str())) {
      error_msg(0, "Addfield", 0, "illegal field format!\n");
      return icon;
    }
    ZelAddField(pos, format.c_str(), is_out, icon);
    // The interface description in the creation dialog is made again to match the changed fields.
    ZelMakeInterfaceDescInWdw0(u, r->creation_dialog);
  } else if (del) {
    unitptr b = run_choice(" Field to remove is %[%0:1:1b%lInput %b%lOutput%] %n position is        %0:100i %n        ");
    if (!b) return icon;
    int is_out = value_of(b, 1) > 0 ? 1 : 0;
    int pos = ZelTruncToInt(value_of(b, 2));
    remove_unit(b);
    ZelRemoveField(pos, is_out, icon);
    ZelMakeInterfaceDescInWdw0(u, r->creation_dialog);
  } else if (relabel) {
    ctrl_icon_unit(0, icon);
  }
  return icon;
}
