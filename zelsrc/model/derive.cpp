// Derivation of icons and wires from changed definitions.
#include "model/derive.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/executor.h"
#include "model/fields.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/move_icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "model/wire_copies.h"
#include "model/wires.h"

// While 1, derive_wire_from may queue a wire whose ends are not ready. finish sets it to 0 for its
// own attempt, so a wire that still cannot be made yields null instead of entering the queue
// again, and work_off comes to an end.
int giAllowDeferredWire = 1;
// Set by derive_icon_from_0 on failure; while it is set, each further call returns null at once,
// so the failure unwinds through all levels. derive_icon_from clears it again, or the next
// derivation would be refused too.
int giCancelDeriveIcon = 0;

namespace {

// A wire that waits for the end of the derivation: its placeholder holds its
// place in the new host; the references are the method calls it waited for.
struct DeferredWire {
  unitptr old_wire;
  unitptr placeholder;
  unitptr ref1;
  // ref1 belongs to the source end and ref2 to the destination end; each is null when that end
  // does not wait for a method reference.
  unitptr ref2;
  unitptr new_host;
};
// Worked off from the front. Finishing one entry can take out others through FinishDerivedWires,
// so no iterator may be kept across finish.
std::list<DeferredWire> g_queue;

// Icons whose units were remade: their contents move over whole at the end.
std::vector<std::pair<unitptr, unitptr>> g_excluded;

// Per new container icon: the new icon made from each old inner icon.
std::unordered_map<unitptr, std::unordered_map<unitptr, unitptr>> g_copies;

IconRecord* record(unitptr icon) { return isIconUnit(icon) ? ZelIconRecord(icon) : nullptr; }

bool remade(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w && (w->flags & VOK_F_REMADE);
}

const char* name_of(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w && w->name[0] ? w->name : "?";
}

const char* label_of(unitptr icon) {
  IconRecord* r = record(icon);
  return r && r->label ? r->label : name_of(icon);
}

void collect(const std::string& text) { gZelModelHooks.collect_error(text.c_str(), 1); }

// Null for a missing unit, a negative id or one past the unit's fields, so wire ends can be looked
// up here without a check beforehand.
vok_field* field_of(unitptr unit, int is_out, int id) {
  if (!unit || id < 0) return nullptr;
  if (is_out) return id < unit->nout ? unit->out[id] : nullptr;
  return id < unit->ninp ? unit->inp[id] : nullptr;
}

// The new end of an old wire end: the new host for the old container's own
// interface, else the copy of the old icon.
unitptr new_end(unitptr old_end, unitptr old_host, unitptr new_host) {
  if (old_end == old_host) return new_host;
  // An inner icon enters this table only once its own derivation has succeeded. A wire that stands
  // before one of its end icons in the child list therefore gets null here.
  auto h = g_copies.find(new_host);
  if (h == g_copies.end()) return nullptr;
  auto c = h->second.find(old_end);
  return c == h->second.end() ? nullptr : c->second;
}

// Returns the wrapped unit rather than the icon, as finish hands it to vok_ref_of_method and
// vok_update_method.
unitptr unresolved_ref(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w && vok_is_use_method(w) && vok_unresolved_reference(w) ? w : nullptr;
}

// The result is the placeholder, which callers cannot tell from a finished wire by its being
// non-null. Without a placeholder nothing is queued and the result is null.
unitptr defer(unitptr wire, unitptr new_host, unitptr ref1, unitptr ref2) {
  unitptr placeholder = primitive_unit(VOK_HOST, new_host);
  if (!placeholder) return nullptr;
  g_queue.push_back({wire, placeholder, ref1, ref2, new_host});
  return placeholder;
}

// Makes one deferred wire; the entry is taken out of the queue by the caller.
void finish(const DeferredWire& e) {
  // The wires still queued inside the container a method refers to are made first, so that
  // vok_update_method finds that container with its wires in place. This may recurse into
  // work_off; the entry being finished is already out of the queue and cannot come up twice.
  for (unitptr ref : {e.ref1, e.ref2}) {
    if (!ref || is_not_unit(ref)) continue;
    unitptr target = vok_ref_of_method(ref);
    if (target && ZelIsContainerOrThreadBox(target)) FinishDerivedWires(target);
    vok_update_method(ref);
  }
  giAllowDeferredWire = 0;
  unitptr w = e.old_wire && !is_not_unit(e.old_wire) ? derive_wire_from(e.old_wire, e.new_host) : nullptr;
  giAllowDeferredWire = 1;
  // The placeholder goes in either case.
  if (e.placeholder && !is_not_unit(e.placeholder)) remove_unit(e.placeholder);
  if (!w) {
    WireRecord* r = ZelWireRecord(e.old_wire);
    vok_warning(" Could not instantiate deferred wire between units \n \"%s\" (src) and \"%s\" (dest)\n",
                r ? name_of(r->source) : "?", r ? name_of(r->destination) : "?");
  }
}

void work_off(bool (*which)(const DeferredWire&, unitptr), unitptr container) {
  for (auto it = g_queue.begin(); it != g_queue.end();) {
    if (!which(*it, container)) {
      ++it;
      continue;
    }
    // The entry is copied and erased before the work starts, because erasing destroys it. With A,
    // B and C queued, finishing A may also finish B, the very entry the iterator points to after
    // the erase, hence the restart from the beginning.
    DeferredWire e = *it;
    it = g_queue.erase(it);
    finish(e);
    it = g_queue.begin();  // finishing may have worked off other entries
  }
}

bool any_entry(const DeferredWire&, unitptr) { return true; }
// The container given is a wrapped unit while the entry holds the host's icon, so the icon is
// unwrapped for the comparison.
bool entry_of(const DeferredWire& e, unitptr container) { return ZelWrappedUnit(e.new_host) == container; }

// A pin connected in the old unit: an input with a writer (dynamic arrays
// handed over by "*" not counted for value pins), an output with readers.
bool connected_pin(vok_pin* p, int is_out) {
  if (!p) return false;
  if (is_out) return w_of(p) != nullptr;
  if (!headr_of(p)) return false;
  char t = t_of_p(p);
  if (std::strchr("scif<", t) && vok_is_dynarray_p(p, '*')) return false;
  return true;
}

// The one type letter of the old field's pins, 0 when they differ.
char one_letter(vok_field* f) {
  if (!f || f->npins <= 0) return 0;
  char l = t_of_p(f->pins[0]);
  for (int k = 1; k < f->npins; ++k)
    if (t_of_p(f->pins[k]) != l) return 0;
  return l;
}

// Types the new container's interface by the old one's connected fields.
void first_typing_pass(unitptr old_unit, unitptr new_unit) {
  for (int is_out = 0; is_out < 2; ++is_out) {
    int n_old = is_out ? old_unit->nout : old_unit->ninp;
    int n_new = is_out ? new_unit->nout : new_unit->ninp;
    vok_field** fields_new = is_out ? new_unit->out : new_unit->inp;
    for (int i = 0; i < n_old && i < n_new; ++i) {
      vok_field* fo = field_of(old_unit, is_out, i);
      vok_field* fn = fields_new[i];
      if (!fo || !fn) continue;
      bool connected = false;
      for (int k = 0; k < fo->npins && k < fn->npins && !connected; ++k)
        connected = connected_pin(fo->pins[k], is_out);
      if (!connected) continue;
      char l = one_letter(fo);
      bool dyn_out = is_out && fn->npins > 0 && vok_is_dynarray_p(fn->pins[0], '*');
      // A field of a single letter is replaced as a whole. Mixed fields, and outputs whose first
      // new pin is a dynamic array, keep their pins; only those of type f, i or c are remade, with
      // size 0, which leaves the size open for wires or the second pass.
      if (l && !dyn_out) {
        vok_field* typed = mk_typed_f(new_unit, is_out, l);
        rm_f(fn);
        fields_new[i] = typed;
        ZelSetFormatNumber(typed);
        continue;
      }
      for (int k = 0; k < fn->npins; ++k) {
        vok_pin* p = fn->pins[k];
        char t = t_of_p(p);
        if (t != 'f' && t != 'i' && t != 'c') continue;
        vok_pin* q = mk_typed_p(fn, t, 0);
        rm_p(p);
        fn->pins[k] = q;
      }
      ZelSetFormatNumber(fn);
    }
  }
}

// Runs after the contents are derived and fills only what the wires left open, with the letter and
// sizes of the old field. If the old pins are f of sizes 3 and 5 and the new ones f of size 2 and
// an untyped one, the first stays at 2 and the second becomes f of size 5.
void second_typing_pass(unitptr old_unit, unitptr new_unit) {
  for (int is_out = 0; is_out < 2; ++is_out) {
    int n_old = is_out ? old_unit->nout : old_unit->ninp;
    int n_new = is_out ? new_unit->nout : new_unit->ninp;
    for (int i = 0; i < n_old && i < n_new; ++i) {
      vok_field* fo = field_of(old_unit, is_out, i);
      vok_field* fn = field_of(new_unit, is_out, i);
      char l = one_letter(fo);
      if (!fn || !l) continue;
      for (int k = 0; k < fo->npins && k < fn->npins; ++k) {
        vok_pin* p = fn->pins[k];
        if (p && t_of_p(p) != 'x' && dim_of_p(p) != 0) continue;
        vok_pin* q = mk_typed_p(fn, l, dim_of_p(fo->pins[k]));
        if (p) rm_p(p);
        fn->pins[k] = q;
      }
      ZelSetFormatNumber(fn);
    }
  }
}

// A pin of the field still untyped or without size.
bool open_pins(vok_field* f) {
  for (int k = 0; f && k < f->npins; ++k)
    if (!f->pins[k] || t_of_p(f->pins[k]) == 'x' || dim_of_p(f->pins[k]) == 0) return true;
  return false;
}

char* dup(const char* s) { return s ? VokStrDup(s) : nullptr; }

// The new root icon: a new root container with an icon under the icon root,
// taking over the old record's user dialog, id, origin and names.
unitptr make_root_shell(unitptr icon) {
  IconRecord* o = record(icon);
  unitptr root_host = guCircuitRoot ? guCircuitRoot->host : nullptr;
  unitptr c = ZelMakeContainer(root_host);
  if (!c) return nullptr;
  unitptr shell = icon_unit(0, 0, nullptr, nullptr, nullptr, c, icon->host);
  IconRecord* n = record(shell);
  if (!n) return nullptr;
  // The dialogs and the origin are shared by pointer, so for a while two records refer to them.
  // Either derive_icon_from_0 clears them in the old record on success, or release_root_shell
  // clears them in the new one. The names are duplicated, so each record has its own.
  n->user_dialog = o->user_dialog;
  n->user_dialog_def = o->user_dialog_def;
  n->user_dialog_fmt = o->user_dialog_fmt;
  n->unique_id = o->unique_id;
  n->origin = o->origin;
  n->user_name = dup(o->user_name);
  if (o->label) zel_set_iconlabel(shell, o->label);
  n->appl_window = dup(o->appl_window);
  n->nvars = o->nvars;
  n->var_names = o->nvars > 0 ? static_cast<char**>(std::calloc(static_cast<size_t>(o->nvars), sizeof(char*))) : nullptr;
  for (int k = 0; k < o->nvars; ++k) n->var_names[k] = dup(o->var_names[k]);
  return shell;
}

// Takes back what a root shell had taken over, before it is thrown away.
void release_root_shell(unitptr shell) {
  if (IconRecord* n = record(shell)) {
    n->user_dialog = n->user_dialog_def = nullptr;
    n->user_dialog_fmt = nullptr;
    n->origin = nullptr;
  }
}

void drop_shell(unitptr shell, bool root) {
  if (!shell || is_not_unit(shell)) return;
  // Must come before RemoveUnit: the old root icon still uses the dialogs and the origin that the
  // shell's record points to.
  if (root) release_root_shell(shell);
  g_copies.erase(shell);
  RemoveUnit(shell);
}

// The numeric entries of the icon's dialogs are computed again from their
// texts with the current values of the variables they refer to: the
// constructor of the copy reads them. A user dialog answers to the host, the
// other dialogs to the icon's own user dialog, when it has one.
void retranslate(unitptr icon) {
  IconRecord* r = record(icon);
  if (!r) return;
  // The caller's variable scope is kept and set again at the end, as both steps in between change
  // it.
  unitptr scope = guCurrentVarIcon;
  unitptr host = icon->host && isIconUnit(icon->host) ? icon->host : nullptr;
  if (r->user_dialog && host && ZelWindowUsesVariables(r->user_dialog)) {
    ZelResolveVarsWithSlotsOf(host);
    ZelRetranslateVariablesOfWindow(r->user_dialog);
  }
  ZelResolveVarsWithSlotsOf(r->user_dialog ? icon : host);
  for (unitptr w : {r->creation_dialog, r->param_dialog})
    if (w && !is_not_unit(w) && ZelWindowUsesVariables(w)) ZelRetranslateVariablesOfWindow(w);
  ZelResolveVarsWithSlotsOf(scope);
}

}  // namespace

int ZelNumDeferredWires() { return static_cast<int>(g_queue.size()); }
int ZelNumExcludedIcons() { return static_cast<int>(g_excluded.size()); }

// Derives one icon with its contents into host, calling itself for inner icons. The result is a
// strict copy, a shell filled unit by unit, or a shell left without contents; null means failure,
// with giCancelDeriveIcon set. Wires may still be waiting in the queue when it returns, so
// derive_icon_from has to finish the job.
unitptr derive_icon_from_0(unitptr icon, unitptr host) {
  if (giCancelDeriveIcon) return nullptr;
  IconRecord* o = record(icon);
  if (!o || !host) {
    giCancelDeriveIcon = 1;
    return nullptr;
  }
  if (icon != guRootIcon) retranslate(icon);
  // With neither a user dialog definition of its own nor a window of global variables, the icon is
  // copied whole, contents included, and nothing inside it is derived singly.
  if (!o->user_dialog_def && !GlobalVarWdw()) {
    unitptr copy = gZelModelHooks.strict_copy_of_icon(icon, host);
    if (!copy) {
      giCancelDeriveIcon = 1;
      return nullptr;
    }
    if (remade(icon)) g_excluded.emplace_back(icon, copy);
    return copy;
  }

  bool root = icon == guRootIcon;
  unitptr shell = nullptr;
  if (!root) {
    unitptr first = icon->first, last = icon->last;
    uint32_t by_ref = o->flags & ZEL_ICON_BY_REFERENCE;
    // The child list is detached so that the strict copy makes the bare icon only; the loop below
    // derives the contents. List and flag are put back before the result is tested, so the old
    // icon is whole again even when the copy fails.
    icon->first = icon->last = nullptr;
    o->flags &= ~ZEL_ICON_BY_REFERENCE;
    shell = gZelModelHooks.strict_copy_of_icon(icon, host);
    icon->first = first;
    icon->last = last;
    o->flags |= by_ref;
    if (shell && by_ref) {
      IconRecord* n = record(shell);
      n->flags |= ZEL_ICON_BY_REFERENCE;
      std::free(n->origin);
      n->origin = dup(o->origin);
    }
  } else {
    shell = make_root_shell(icon);
  }
  if (!shell) {
    giCancelDeriveIcon = 1;
    return nullptr;
  }
  // The shell stays empty here: derive_icon_from passes the pair to ZelReplaceIcon once all wires
  // are done.
  if (remade(icon)) {
    g_excluded.emplace_back(icon, shell);
    return shell;
  }
  if (ZelIconExportsMethods(icon)) return shell;

  unitptr old_unit = o->wrapped;
  unitptr new_unit = ZelWrappedUnit(shell);
  bool typed = old_unit && new_unit && ZelIsContainerOrThreadBox(old_unit) && ZelIsContainerOrThreadBox(new_unit);
  if (typed) first_typing_pass(old_unit, new_unit);

  unitptr result = shell;
  for (unitptr s = icon->first; s && result; s = s->next) {
    // Set anew for every unit, because deriving an inner icon with contents points the variable
    // lookup at that icon's own shell.
    ZelResolveVarsWithSlotsOf(shell);
    if (isIconUnit(s)) {
      unitptr c = derive_icon_from_0(s, shell);
      if (!c) {
        collect(zel::Format(" \"%s\" or subunit: cannot update! %%n", zel::EscapeForFormat(name_of(s)).c_str()));
        giCancelDeriveIcon = 1;
        result = nullptr;
        break;
      }
      g_copies[shell][s] = c;
    } else if (isWireUnit(s)) {
      // The result is not looked at: a wire that cannot be made does not cancel the derivation of
      // its container, unlike an inner icon that fails.
      derive_wire_from(s, shell);
    } else if (gZelModelHooks.is_annotation_unit(s)) {
      gZelModelHooks.copy_annotation_unit(s, shell);
    }
  }
  if (result && typed) second_typing_pass(old_unit, new_unit);
  if (!result) {
    drop_shell(shell, root);
    return nullptr;
  }
  // Only now does the old root give up its dialogs and origin to the shell; had anything failed
  // earlier, it would still hold them.
  if (root && !giCancelDeriveIcon) {
    o->user_dialog = o->user_dialog_def = nullptr;
    o->user_dialog_fmt = nullptr;
    o->origin = nullptr;
  }
  return shell;
}

// Makes the counterpart of an old wire in new_host. The result is the new wire, a placeholder when
// the wire was queued, or null. Whatever is not ready leads to the queue while giAllowDeferredWire
// is 1; at 0 the wire is tried with what is there.
unitptr derive_wire_from(unitptr wire, unitptr new_host) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r || !new_host) return nullptr;
  unitptr old_host = wire->host;
  vok_field *fs_old = nullptr, *fd_old = nullptr;
  getFieldsFromWireVarptr(&fs_old, &fd_old, r);
  unitptr s = new_end(r->source, old_host, new_host);
  unitptr d = new_end(r->destination, old_host, new_host);
  // An end not derived yet (the wire comes before it in the queue) is
  // waited for.
  if (!s || !d) return giAllowDeferredWire ? defer(wire, new_host, nullptr, nullptr) : nullptr;

  unitptr ref_s = s != new_host ? unresolved_ref(s) : nullptr;
  unitptr ref_d = d != new_host ? unresolved_ref(d) : nullptr;
  if ((ref_s || ref_d) && giAllowDeferredWire) return defer(wire, new_host, ref_s, ref_d);

  bool from_interface = r->source == old_host;
  bool to_interface = r->destination == old_host;
  unitptr su = ZelWrappedUnit(s), du = ZelWrappedUnit(d);
  vok_field* fs = field_of(su, r->source_is_output, r->source_field);
  vok_field* fd = field_of(du, r->dest_is_output, r->dest_field);

  // An interface field of the new container takes its format from the field at the other end of
  // the wire. For a wire running straight from the interface to the interface, the source side is
  // the one adapted, provided the destination field exists.
  bool adapted = false;
  if (from_interface && fd) {
    if (isFullConnection(wire)) ZelModifyOrAddField(r->source_field, std::string(fmt_of_f(fd)).c_str(), 0, new_host);
    else ModifyFieldForWire(wire, r->source_field, 0, su);
    // Changing the interface can replace its fields, so unit and field are looked up again; the
    // earlier pointers must not be used any more.
    su = ZelWrappedUnit(s);
    fs = field_of(su, r->source_is_output, r->source_field);
    ZelSetFormatNumber(fs);
    adapted = true;
  } else if (to_interface && fs) {
    if (isFullConnection(wire)) ZelModifyOrAddField(r->dest_field, std::string(fmt_of_f(fs)).c_str(), 1, new_host);
    else ModifyFieldForWire(wire, r->dest_field, 1, du);
    du = ZelWrappedUnit(d);
    fd = field_of(du, r->dest_is_output, r->dest_field);
    ZelSetFormatNumber(fd);
    adapted = true;
  }
  if (!fs || !fd) return nullptr;

  if (!from_interface && !to_interface && giAllowDeferredWire &&
      ((ZelIsContainerOrThreadBox(su) && open_pins(fs)) || (ZelIsContainerOrThreadBox(du) && open_pins(fd))))
    return defer(wire, new_host, nullptr, nullptr);

  // The copy shift is 0 while the wire is copied and is put back on success and failure alike.
  int shift = giShiftOfCopy;
  giShiftOfCopy = 0;
  unitptr w = nullptr;
  // The wire is copied as it stands when both ends still match their old fields, when it is a full
  // connection between compatible fields, or when an interface field has just been fitted to it.
  // Otherwise ZelWireCanBeCopied has to find a way, and if it finds none the user is alerted and
  // the result is null.
  bool same = fs_old && fd_old && isFullyTypeCompatiblePair(fs_old, fs) && isFullyTypeCompatiblePair(fd_old, fd);
  if (same || (vok_compatible_ff(fs, fd) && isFullConnection1(wire)) || adapted) {
    w = InstallCopyOfWire(wire, s, d, new_host);
  } else {
    w = ZelWireCanBeCopied(s, d, fs, fd, wire, new_host);
    if (!w) {
      std::string old_s = fs_old ? fmt_of_f(fs_old) : "";
      std::string old_d = fd_old ? fmt_of_f(fd_old) : "";
      std::string new_s = fmt_of_f(fs);
      std::string new_d = fmt_of_f(fd);
      // zel::Format turns %%n into %n, which is left for the alert to read; names and formats are
      // escaped so that a percent sign in them is not read the same way.
      auto esc = [](const std::string& t) { return zel::EscapeForFormat(t.c_str()); };
      std::string text = zel::Format(
          " Warning [container icon %s]: %%n wire between fields %d of %s and %d of %s %%n don't know how to "
          "generalize to new field sizes! %%n (old fmts were: \"%s\" \"%s\"; \n  new fmts are:  \"%s\" \"%s\"; %%n",
          esc(label_of(new_host)).c_str(), r->source_field, esc(label_of(s)).c_str(), r->dest_field,
          esc(label_of(d)).c_str(), esc(old_s).c_str(), esc(old_d).c_str(), esc(new_s).c_str(), esc(new_d).c_str());
      gZelModelHooks.alert(text.c_str());
    }
  }
  giShiftOfCopy = shift;
  return w;
}

// Takes the wrapped container, not its icon, and finishes only the wires queued directly in it.
void FinishDerivedWires(unitptr container) { work_off(entry_of, container); }

// Runs a whole derivation: icons first, then the queued wires, then the exchange of the remade
// icons. The tables of copies must last until the queue is empty, since new_end still reads them
// for deferred wires. The window mask and the copy shift are reset on failure too.
unitptr derive_icon_from(unitptr icon, unitptr host) {
  gZelModelHooks.collect_error("", 0);
  vok_mask_windows(1);
  int shift = giShiftOfCopy;
  giShiftOfCopy = 0;
  unitptr n = derive_icon_from_0(icon, host);
  if (!n) {
    // Every shell went, and the placeholders with them.
    giCancelDeriveIcon = 0;
    g_queue.clear();
  } else {
    ZelDeselectAllSubicons(n);
  }
  work_off(any_entry, nullptr);
  vok_immediate_join();
  for (auto& [old_icon, copy] : g_excluded) {
    // The mark is taken off even after a failed derivation, so that it does not carry over into
    // the next one; the replacement itself needs a new icon and both units still in existence.
    if (unitptr w = ZelWrappedUnit(old_icon)) w->flags &= ~VOK_F_REMADE;
    if (n && !is_not_unit(old_icon) && !is_not_unit(copy)) ZelReplaceIcon(old_icon, copy);
  }
  g_excluded.clear();
  g_copies.clear();
  giShiftOfCopy = shift;
  if (n) ctrl_unit(-38, ZelWrappedUnit(n));
  vok_mask_windows(0);
  return n;
}
