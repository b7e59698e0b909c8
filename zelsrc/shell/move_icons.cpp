#include "shell/move_icons.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/selection.h"
#include "model/class_methods.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/icons.h"
#include "model/variables.h"
#include "model/pin_info.h"
#include "model/wire_copies.h"
#include "model/wires.h"
#include "model/hooks.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/temp_files.h"

namespace {

bool lies_in_selected_icon_of(unitptr to, unitptr from) {
  for (unitptr u = to; u && u != ROOT; u = u->host)
    if (u->host == from && isIconUnit(u) && isSelected(u)) return true;
  return false;
}

int move(unitptr from, unitptr to, const char* prefixes, bool with_links) {
  if (!from || !to || from == to || !isIconUnit(from) || !isIconUnit(to)) return 0;
  bool from_sel = isSelected(from), to_sel = isSelected(to);
  ZelDeselectIcon(from);
  ZelDeselectIcon(to);
  if (guSelectedIcon == from || guSelectedIcon == to || from_sel || to_sel) guSelectedIcon = nullptr;
  if (lies_in_selected_icon_of(to, from)) return 0;
  ZelDeselectSubicons(to);
  unitptr to_wrapped = ZelWrappedUnit(to);
  if (!to_wrapped) return 0;
  int n = ZelMoveAnnotations(from, to);  // the selected notes
  // A wire with one end staying behind cannot follow: it goes, with its joins.
  for (bool again = true; again;) {
    again = false;
    for (unitptr s = from->first; s; s = s->next)
      if (isWireUnit(s) && isSelected(s) == 1) {
        remove_unit(s);
        again = true;
        break;
      }
  }
  ZelResolveVarsWithSlotsOf(from);
  // Icons coming from another buffer take ids of the new one; a circuit
  // being read lies in none and keeps the ids of its file.
  int from_circuit = ZelCircuitOfIcon(from), to_circuit = ZelCircuitOfIcon(to);
  // The selected icons and the wires between them in queue order; the list
  // is taken first, moving changes the queue.
  std::vector<unitptr> moving;
  ZelOrderedAppends in_order;
  for (unitptr s = from->first; s; s = s->next)
    if ((isIconUnit(s) && isSelected(s)) || (isWireUnit(s) && isSelected(s) == 2)) moving.push_back(s);
  for (unitptr icon : moving) {
    if (with_links) vok_change_host(icon, to);
    else vok_change_host0(icon, to);
    if (isWireUnit(icon)) {
      RepositionLastIcon(to);
      ctrl_unit(W_REDRAW, icon);
      ++n;
      continue;
    }
    if (unitptr w = ZelWrappedUnit(icon)) ZelChangeHostOfWrapped(w, to_wrapped, with_links);
    RepositionLastIcon(to);
    if (prefixes && *prefixes) ReplaceVarsByValuesForIcon(0, prefixes, icon);
    ZelIconUsesVariables(icon);
    if (from_circuit >= 0 && to_circuit >= 0 && from_circuit != to_circuit)
      ZelAdaptIconIdsForNewCircuit(icon, from_circuit, to_circuit);
    ++n;
  }
  // Method calls of the moved units find their methods in the new place.
  if (with_links)
    for (unitptr s = to->first; s; s = s->next)
      if (unitptr w = isIconUnit(s) ? ZelWrappedUnit(s) : nullptr) vok_reconnect_use_method(w);
  return n;
}

// Writes the icon as circuit text (with its data unless strict) and reads
// it back into host; the copy or none.
unitptr copy_through_text(unitptr icon, unitptr host, bool strict) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !host || !isIconUnit(host)) return nullptr;
  if (!ZelWritesCircuitText(icon) || !ZelReadsCircuitText(host)) {
    vok_warning("zel: copying icons needs the circuit writer and reader, which are not part of this build\n");
    return nullptr;
  }
  std::string path;
  FILE* fp = ZelOpenTempFile(&path);
  if (!fp) {
    AlertBox("Error: cannot write temp file for copy!%n");
    return nullptr;
  }
  if (icon != guRootIcon) ZelResolveVarsWithSlotsOf(icon->host);
  float x, y;
  ZelIconPos(icon, &x, &y);
  ZelSetIconPos(icon, x + static_cast<float>(giShiftOfCopy), y - static_cast<float>(giShiftOfCopy));
  uint32_t by_ref = r->flags & ZEL_ICON_BY_REFERENCE;
  // A strict copy keeps the short form of a by-reference icon; a copy takes
  // the whole block: a container's subunits, wires and notes come along.
  if (!strict) r->flags &= ~ZEL_ICON_BY_REFERENCE;
  ZelSaveIcon(fp, icon);
  if (!strict && r->wrapped) save_unit(fp, r->wrapped);
  r->flags |= by_ref;
  ZelSetIconPos(icon, x, y);
  std::rewind(fp);
  guSelectedIcon = nullptr;
  guStrictCopyOrig = strict ? r->wrapped : nullptr;
  int read = host->load(fp, host);
  guStrictCopyOrig = nullptr;
  unitptr copy = guSelectedIcon;
  if (read < 0 || !copy || copy->host != host) {
    if (copy && !is_not_unit(copy) && copy->host == host) RemoveUnit(copy);
    guSelectedIcon = nullptr;
    ZelCloseTempFile(fp, path);
    return nullptr;
  }
  IconRecord* cr = ZelIconRecord(copy);
  if (cr && by_ref) {
    cr->flags |= ZEL_ICON_BY_REFERENCE;
    std::free(cr->origin);
    cr->origin = r->origin ? VokStrDup(r->origin) : nullptr;
  }
  if (cr && cr->wrapped && !strict) {
    int trace = VOK_TRACE;
    VOK_TRACE = -1;
    if (load_unit(fp, cr->wrapped) < 0) error_msg(0, "Copy-Icon", 0, "error when copying data!");
    VOK_TRACE = trace;
    ctrl_unit(-38, cr->wrapped);
  }
  // The class's constructor made the virtual methods with its own bindings.
  if (cr && cr->wrapped) ZelCopyParametersForVirtualMethods(r->wrapped, cr->wrapped);
  ZelCloseTempFile(fp, path);
  return copy;
}

}  // namespace

int ZelMoveIcons(unitptr from, unitptr to, const char* prefixes) { return move(from, to, prefixes, true); }
int ZelMoveIcons0(unitptr from, unitptr to, const char* prefixes) { return move(from, to, prefixes, false); }

unitptr ZelCopyOfIcon(unitptr icon, unitptr host) { return copy_through_text(icon, host, false); }

unitptr ZelStrictCopyOfIcon(unitptr icon, unitptr host) { return copy_through_text(icon, host, true); }

int ZelCopySelectedIcons(unitptr from, unitptr to) {
  if (!from || !to) return 0;
  std::vector<unitptr> sources, wires;
  for (unitptr s = from->first; s; s = s->next) {
    if (isIconUnit(s) && isSelected(s)) sources.push_back(s);
    else if (isWireUnit(s) && isSelected(s) >= 1) wires.push_back(s);
  }
  // The copy of each source at the same place; none where copying failed.
  std::vector<unitptr> copies;
  std::unordered_map<unitptr, unitptr> copy_of;
  vok_mask_windows(1);
  // The copies take their places in the queue together, not one by one.
  unitptr deferred = guDeferPlacementIn;
  guDeferPlacementIn = to;
  for (unitptr s : sources)
    if (unitptr c = ZelCopyOfIcon(s, to)) {
      ZelSetIconId(c);
      copies.push_back(c);
      copy_of[s] = c;
    }
  guDeferPlacementIn = deferred;
  ZelPlaceAppendedIcons(to, copies);
  vok_mask_windows(0);
  for (unitptr c : copies) ZelSelectIcon(c);
  auto find = [&copy_of](unitptr icon) -> unitptr {
    auto it = copy_of.find(icon);
    return it == copy_of.end() ? nullptr : it->second;
  };
  for (unitptr w : wires) {
    WireRecord* r = ZelWireRecord(w);
    if (r) InstallCopyOfWire(w, find(r->source), find(r->destination), to);
  }
  ZelCopySelectedAnnotations(from, to);
  ZelDeselectSubicons(to);
  ZelFindWindowHosts(to);
  for (unitptr c : copies) {
    ZelSelectIcon(c);
    ZelExecInitMethods(c);
  }
  vok_immediate_join();
  return static_cast<int>(copies.size());
}

void ZelClearIconBox(unitptr container, int all) {
  if (!container || is_not_unit(container)) return;
  // Icons and note units, last first; their wires go with the icons.
  std::vector<unitptr> doomed;
  for (unitptr s = container->last; s; s = s->prev)
    if ((isIconUnit(s) && (all || isSelected(s))) || (all && ZelIsAnnotationUnit(s))) doomed.push_back(s);
  for (unitptr s : doomed) {
    if (guSelectedIcon == s) guSelectedIcon = nullptr;
    if (isIconUnit(s)) ZelRemoveIconWithWires(s);
    else RemoveUnit(s);
  }
  if (!all) ZelMoveAnnotations(container, nullptr);
}

void ZelToggleIgnoreSelectedIcons() {
  unitptr shown = gZelModelHooks.circuit_icon();
  if (!shown) return;
  for (unitptr s = shown->first; s; s = s->next) {
    if (!isIconUnit(s) || !isSelected(s)) continue;
    if (unitptr w = ZelWrappedUnit(s)) w->flags ^= VOK_F_DISABLED;
    exec_icon_unit(s);
  }
}

int ZelSelectedIconsUseLocalVariables() {
  unitptr shown = gZelModelHooks.circuit_icon();
  for (unitptr s = shown ? shown->first : nullptr; s; s = s->next) {
    IconRecord* r = isIconUnit(s) && isSelected(s) ? ZelIconRecord(s) : nullptr;
    if (!r) continue;
    int bits = r->user_dialog ? ZelWindowUsesVariables(r->user_dialog)
                              : ZelWindowUsesVariables(r->creation_dialog) | ZelWindowUsesVariables(r->param_dialog);
    if (bits & 1) return 1;
  }
  return 0;
}
