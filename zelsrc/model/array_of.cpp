// Copies of units from their icons and the editor's array_of control.
#include "model/array_of.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/move_icons.h"
#include "model/variables.h"
#include "model/wires.h"

namespace {

// Builds working copies of wrapped units from their icons and keeps the elements of an array unit
// in step with its operand. ctrl_zel_array_of compares the operand and its stamp with the record:
// on a match it passes the code on to the elements, otherwise it rebuilds them through
// CopyOrigFromIcon and loads the operand's saved data into them. Containers are copied
// recursively, units first and then wires, whose ends CopyConnectionsOfWire pairs by queue
// position. The array index is set before an element is made, because "$#" is replaced while
// copying.
vok_array_record* array_record(unitptr u) {
  if (!u || is_not_unit(u) || !vok_is_array_unit(u) || !u->vp_start) return nullptr;
  vp_reset(u);
  void* p = vp_get(u);
  return p ? *static_cast<vok_array_record**>(p) : nullptr;
}

// A text entry (output field 1 on, a text pin) of the window holds "$#".
bool has_index_token(unitptr window) {
  if (!window || is_not_unit(window)) return false;
  for (int f = 1; f < window->nout; ++f) {
    vok_field* fl = window->out[f];
    if (fl->npins > 0 && fl->pins[0]->type == 't') {
      const char* t = ZelTextOfField(window, f);
      if (t && std::strstr(t, "$#")) return true;
    }
  }
  return false;
}

vok_field* copy_of_field(vok_field* f, unitptr u) {
  if (!f || !u) return nullptr;
  int k = id_of_f(f);
  if (f->is_out) return k >= 0 && k < u->nout ? u->out[k] : nullptr;
  return k >= 0 && k < u->ninp ? u->inp[k] : nullptr;
}

// The unit at inner's place in copy's queue, walking the copied container's
// queue beside it.
unitptr counterpart(unitptr inner, unitptr original, unitptr copy) {
  if (!inner || !original || !copy) return nullptr;
  // Pairs by position only, so the copy must have been filled in the original's order; the walk
  // ends with the shorter queue.
  for (unitptr a = original->first, b = copy->first; a && b; a = a->next, b = b->next)
    if (a == inner) return b;
  return nullptr;
}

}  // namespace

extern "C" unitptr zel_array_of(int ndims, int* dims, const char* options, unitptr host) {
  unitptr u = array_of(ndims, dims, options, host);
  if (u) u->ctrl = ctrl_zel_array_of;
  return u;
}

int ctrl_zel_array_of(int code, unitptr unit) {
  if (code == -38 || code == C_BEGIN_RUN) return 0;
  vok_array_record* rec = array_record(unit);
  if (!rec || !rec->elements) return 0;
  unitptr op = find_operand_for_array_of(0, "ctrl_unit(array_of)", unit);
  if (!op) return 0;
  // The same operand: a removed one's address may have gone to a new unit.
  if (op == rec->operand && vok_unit_stamp(op) == rec->operand_stamp) {
    if (code == VOK_ARRAY_UPDATE) {
      vok_set_array_index(rec->own_index, rec);
      return 0;
    }
    for (int i = 0; i < rec->count; ++i) {
      // The slot at own_index holds a void copy, not a working element, so no code is sent to it.
      if (i == rec->own_index) continue;
      unitptr e = rec->elements[i];
      if (!e || is_not_unit(e)) {
        error_msg(0, "ctrl_unit(array_of)", i, "skipped undefined array el #%d!");
        continue;
      }
      ctrl_unit(code, e);
    }
    return 0;
  }
  // A new operand: the elements are built again from its icon.
  if (isOperator(op)) {
    error_msg(0, "ctrl_unit(array_of)", 0, "illegal: operand is operator!");
    return 0;
  }
  unitptr icon = getIconFromOrig(op, guRootIcon);
  if (!icon) return 0;
  // The operand's data, read back into every element: an anonymous file.
  FILE* fp = std::tmpfile();
  if (!fp) {
    error_msg(1, "array_of", 0, "cannot create array elements [unable to open temp file]");
    return 0;
  }
  save_unit(fp, op);
  std::fflush(fp);
  int kept_src = SetDontAddSrcLine(1);
  ZelCheckAndUpdateSubIcons(icon);
  IconRecord* ir = ZelIconRecord(icon);
  int subst = ir && has_index_token(ir->creation_dialog) ? 1 : 0;
  for (int i = 0; i < rec->count; ++i) {
    vok_set_array_index(i, rec);
    unitptr e = nullptr;
    if (i == rec->own_index) {
      e = mk_void_copy_of(op, unit);
    } else {
      e = CopyOrigFromIcon(icon, subst, unit);
      if (e) ZelExecInitMethodsForOrig(e);
    }
    // The old element goes only after the new one was tried; the cleared slot then makes a failed
    // element show as undefined in the forwarding loop above.
    if (unitptr old = rec->elements[i]) {
      if (!is_not_unit(old)) remove_unit(old);
      rec->elements[i] = nullptr;
    }
    if (!e) {
      error_msg(0, "array_of", i, "failure to create %d-th array element!");
      continue;
    }
    rec->elements[i] = e;
    // Every element shows the operand's name (the runtime's, cut to its length).
    std::snprintf(e->name, sizeof e->name, "%s", op->name);
    // The elements all read the same saved data, so the file starts over for each.
    std::rewind(fp);
    load_unit(fp, e);
    if (TRACE_ON) std::printf("arr %d: created %d-ith Copy = %s \n", 1, i, e->name);
  }
  SetDontAddSrcLine(kept_src);
  std::fclose(fp);
  // Written last: after an early return above the record still names the former operand, and the
  // next call tries the rebuild again.
  rec->operand = op;
  rec->operand_stamp = vok_unit_stamp(op);
  // The elements were made with unit as host; their chain moves into the record and the unit's own
  // queue is left empty.
  rec->first = unit->first;
  rec->last = unit->last;
  unit->first = unit->last = nullptr;
  vok_set_array_index(rec->own_index, rec);
  return 0;
}

unitptr CopyOrigFromIcon0(unitptr icon, unitptr host) { return CopyOrigFromIcon(icon, 0, host); }

// A container becomes a void copy filled from the icon's chain; another unit is made by calling
// its type's creation function with the icon's dialog.
unitptr CopyOrigFromIcon(unitptr icon, int substitute, unitptr host) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  unitptr w = r ? r->wrapped : nullptr;
  if (!w || is_not_unit(w)) return nullptr;
  unitptr d = r->creation_dialog;
  unitptr u = nullptr;
  bool container = isContainer(w) != 0;
  if (container) {
    u = mk_void_copy_of(w, host);
    if (u) u->exec = vok_exec_container;
  } else {
    if (!r->def || !r->def->fun1) return nullptr;
    ZelSetIcon(icon);
    unitptr dialog = d;
    if (substitute && d) {
      // References are replaced in a copy of the dialog, so the icon's own keeps its "$#" for the
      // next element.
      dialog = copy_of_input_window(d, 0, 0, ROOT);
      unitptr kept_icon = guCurrentVarIcon, kept_def = guCurrentDefWdw;
      ZelResolveVarsWithSlotsOf(icon->host);
      // The copy stands for the icon's dialog while "$#" is looked up.
      r->creation_dialog = dialog;
      ReplaceVarsByValuesForWdw(0, "$@", dialog);
      // ArrayIconForIndexSubstInWdw finds the icon by comparing window pointers, hence the swap;
      // the original goes back before the copy is removed.
      r->creation_dialog = d;
      guCurrentVarIcon = kept_icon;
      guCurrentDefWdw = kept_def;
    }
    ZelSetDialogWindow(dialog);
    // Two numeric values are left out, and text fields start at output field 1: fmtnum 5 and nout
    // 3 give 3 entries and 2 text fields, no dialog gives -2 and -1.
    int entries = dialog && dialog->nout > 0 ? dialog->out[0]->fmtnum - 2 : -2;
    int fields = dialog ? dialog->nout - 1 : -1;
    VokIconDef_* def = r->def;
    u = zel_plugin_guard(gZelModelHooks.icon_type_name(def), nullptr,
                         [&] { return def->fun1(entries, fields, def, host); });
    if (dialog != d && dialog) remove_unit(dialog);
    ZelSetDialogWindow(d);
    gZelModelHooks.finish_window_placement(u);
  }
  if (!u) return nullptr;
  if (u->host != host) change_host(u, host);
  copy_input_values(u, w);
  if (container) {
    unitptr kept_icon = guCurrentVarIcon, kept_def = guCurrentDefWdw;
    ZelResolveVarsWithSlotsOf(icon);
    bool ok = true;
    for (unitptr s = icon->first; s && ok; s = s->next) {
      if (!isIconUnit(s)) continue;
      IconRecord* sr = ZelIconRecord(s);
      int sub = substitute && sr && has_index_token(sr->creation_dialog) ? 1 : 0;
      CopyOrigFromIcon(s, sub, u);
    }
    // Wires come second, since both ends must already have counterparts. One failure drops the
    // whole copy.
    for (unitptr s = icon->first; s && ok; s = s->next)
      if (isWireUnit(s)) ok = CopyConnectionsOfWire(s, u) != 0;
    guCurrentVarIcon = kept_icon;
    guCurrentDefWdw = kept_def;
    if (!ok) {
      remove_unit(u);
      return nullptr;
    }
  }
  return u;
}

int CopyConnectionsOfWire(unitptr wire, unitptr copy) {
  WireRecord* r = ZelWireRecord(wire);
  if (!r || !copy) return 0;
  unitptr s = r->source, d = r->destination;
  vok_field *sf = nullptr, *df = nullptr;
  getFieldsFromWireVarptr(&sf, &df, r);
  unitptr original = wire->host ? ZelWrappedUnit(wire->host) : nullptr;
  unitptr ms = nullptr, md = nullptr;
  // When one end is the host of the other, it is the container itself and maps to copy, not to a
  // unit in its queue.
  if (s && d && s == d->host) ms = copy;
  else ms = counterpart(ZelWrappedUnit(s), original, copy);
  if (s && d && d == s->host) md = copy;
  else md = counterpart(ZelWrappedUnit(d), original, copy);
  if (!ms || !md) {
    vok_warning("zel: a wire of the copied container has no counterpart in the copy; its connections are not "
                "made\n");
    return 0;
  }
  vok_field* cs = copy_of_field(sf, ms);
  vok_field* cd = copy_of_field(df, md);
  WireConnectionTable* t = r->psWireDef;
  if (!cs || !cd || !t) return 1;
  // The table is indexed by destination pin and may hold other wires' entries. With SrcOf {2, -1,
  // 0} fed by this wire, source pin 2 joins pin 0 and source pin 0 joins pin 2.
  for (int k = 0; k < ZelWireTableSize(t); ++k)
    if (t->WireThatFeeds && t->WireThatFeeds[k] == wire && t->SrcOf && t->SrcOf[k] >= 0)
      joinpins_ff(cs, cd, t->SrcOf[k], k);
  return 1;
}

// Depth first: a matching icon takes the array icon just before it in the queue, then its
// designated_prev; with neither, the search goes on through its inner icons and later siblings.
unitptr ArrayIconForIndexSubstInWdw(unitptr window, unitptr root) {
  if (!window || !root || is_not_unit(root)) return nullptr;
  for (unitptr s = root->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    IconRecord* r = ZelIconRecord(s);
    if (r && (r->creation_dialog == window || r->user_dialog == window || r->param_dialog == window)) {
      unitptr p = s->prev;
      if (p && isIconUnit(p) && vok_is_array_unit(ZelWrappedUnit(p))) return p;
      unitptr dp = r->designated_prev;
      if (dp && isIconUnit(dp) && vok_is_array_unit(ZelWrappedUnit(dp))) return dp;
    }
    if (unitptr found = ArrayIconForIndexSubstInWdw(window, s)) return found;
  }
  return nullptr;
}

char* ZelSubstituteArrayIndexToken(unitptr window) {
  unitptr a = ArrayIconForIndexSubstInWdw(window, guRootIcon);
  unitptr u = a ? ZelWrappedUnit(a) : nullptr;
  int* idx = u ? vok_current_array_index(u) : nullptr;
  if (!idx) return VokStrDup("$#");
  std::string s;
  // The first input's fmtnum gives the number of components, at most five are written: index {2,
  // 0} becomes "2,0". Without an input one component is taken.
  int n = u->ninp > 0 ? u->inp[0]->fmtnum : 1;
  for (int k = 0; k < n && k < 5; ++k) {
    if (k) s += ',';
    s += std::to_string(idx[k]);
  }
  return VokStrDup(s.c_str());
}

void ZelSwapParametersForArrayOf(unitptr old_unit, unitptr new_unit) {
  vok_array_record* a = array_record(old_unit);
  vok_array_record* b = array_record(new_unit);
  if (!a || !b) return;
  // Only own_index changes sides; each record keeps its elements.
  int32_t t = a->own_index;
  a->own_index = b->own_index;
  b->own_index = t;
}
