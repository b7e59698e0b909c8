// Swapping two selected icons, and moving selected icons out of a container
// into its host with their wires.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "canvas/canvas_hooks.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wire_routing.h"
#include "canvas/wrap.h"
#include "canvas/wrap_util.h"
#include "model/fields.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/scopes.h"
#include "model/wires.h"

using zelwrap::IconOfField;
using zelwrap::PinIndex;

// ---- swap ------------------------------------------------------------------------

void ZelSwapSelectedUnits() {
  unitptr C = zelwrap::Shown();
  if (!C || ZelCircuitIsNotModifyable()) return;
  if (ZelNumSelectedIcons(C) != 2) {
    gZelModelHooks.alert(" Don't know which pair of icons to swap! %n (nr of selected icons differs from two) %n            ");
    return;
  }
  unitptr A = nullptr, B = nullptr;
  for (unitptr s = C->first; s; s = s->next)
    if (isIconUnit(s) && isSelected(s)) (A ? B : A) = s;
  unitptr wa = ZelWrappedUnit(A), wb = ZelWrappedUnit(B);
  if (!wa || !wb || !CanReplace(wa, wb) || !CanReplace(wb, wa)) {
    gZelModelHooks.alert(" Unable to swap selected icons: %n interfaces differ too much! %n         ");
    return;
  }
  ZelDisableUndo();
  std::vector<unitptr> wires;
  for (unitptr s = C->first; s; s = s->next) {
    WireRecord* r = ZelWireRecord(s);
    if (!r) continue;
    bool touches = (r->source != C && isSelected(r->source)) || (r->destination != C && isSelected(r->destination));
    if (touches) wires.push_back(s);
  }
  std::string path;
  FILE* fp = gZelCanvasHooks.open_temp_file(&path);
  if (!fp) {
    // Without the file the wires could not come back: nothing is changed.
    gZelModelHooks.alert("Error: cannot write temp file for undo!%n");
    gpcUndoFile.clear();
    return;
  }
  gpcUndoFile = path;
  zelwrap::SaveWires(fp, wires);
  std::fclose(fp);
  for (unitptr w : wires) remove_unit(w);
  // A and B exchange their places in both queues, and their positions.
  auto exchange = [](unitptr a, unitptr b) {
    int ia = queue_unit(a, -1), ib = queue_unit(b, -1);
    if (ia > ib) {
      std::swap(a, b);
      std::swap(ia, ib);
    }
    queue_unit(b, ia);
    queue_unit(a, ib);
  };
  exchange(A, B);
  exchange(wa, wb);
  float ax, ay, bx, by;
  ZelIconPos(A, &ax, &ay);
  ZelIconPos(B, &bx, &by);
  ZelSetIconPos(A, bx, by);
  ZelSetIconPos(B, ax, ay);
  zelwrap::LoadWires(gpcUndoFile, C);
  ZelDisableUndo();
  zelwrap::Redraw();
}

// ---- move with wires -------------------------------------------------------------

namespace {

// Removes each distinct field number once, highest first.
void remove_fields(unitptr container, std::vector<int> numbers, int is_out) {
  std::sort(numbers.begin(), numbers.end(), std::greater<int>());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (int k : numbers) ZelRemoveField(k, is_out, container);
}

// The entries a wire carries: (source pin, destination pin).
std::vector<std::pair<int, int>> entries_of(unitptr wire) {
  std::vector<std::pair<int, int>> v;
  WireRecord* r = ZelWireRecord(wire);
  WireConnectionTable* t = r ? r->psWireDef : nullptr;
  for (int k = 0; t && k < ZelWireTableSize(t); ++k)
    if (t->SrcOf[k] >= 0 && t->WireThatFeeds[k] == wire) v.emplace_back(t->SrcOf[k], k);
  return v;
}

// A whole-field entry: a single pin feeding every pin of the other field.
bool whole_field(vok_field* src, vok_field* dst, int s) {
  return src && dst && s >= 0 && s < src->npins && src->npins == 1 && is_legal_sv(dst, src->pins[s]);
}

// The wires that will be made, one per field pair and host.
class Plan {
 public:
  void add(unitptr host, unitptr si, vok_field* sf, unitptr di, vok_field* df, int s, int d) {
    auto key = std::make_pair(sf, df);
    auto it = index_.find(key);
    if (it == index_.end()) {
      it = index_.emplace(key, wires_.size()).first;
      wires_.push_back(ZelNewWire{host, si, di, sf, df, {}});
    }
    auto& e = wires_[it->second].entries;
    if (std::find(e.begin(), e.end(), std::make_pair(s, d)) == e.end()) e.emplace_back(s, d);
  }
  std::vector<ZelNewWire>& wires() { return wires_; }

 private:
  std::map<std::pair<vok_field*, vok_field*>, size_t> index_;
  std::vector<ZelNewWire> wires_;
};

}  // namespace

void RemoveOldInputFields(unitptr container, unitptr host, const std::vector<ZelCrossingWire>& list) {
  (void)host;
  std::vector<int> numbers;
  for (const ZelCrossingWire& c : list)
    if (c.inbound && c.destination == container && c.dest_field >= 0) numbers.push_back(c.dest_field);
  remove_fields(container, numbers, 0);
}

void RemoveOldOutputFields(unitptr container, const std::vector<ZelCrossingWire>& list) {
  std::vector<int> numbers;
  for (const ZelCrossingWire& c : list)
    if (!c.inbound && c.source == container && c.source_field >= 0) numbers.push_back(c.source_field);
  remove_fields(container, numbers, 1);
}

void StoreWireForDeletion(std::vector<std::pair<vok_field*, vok_field*>>* list, vok_field* a, vok_field* b) {
  auto pair = std::make_pair(a, b);
  if (std::find(list->begin(), list->end(), pair) == list->end()) list->push_back(pair);
}

namespace {

// Whether an old outer wire of S still carries something after the move: a
// pin of S's input it feeds is read by an icon that stays, or a pin of S's
// output it reads is written by one.
bool still_used(unitptr wire, unitptr S) {
  WireRecord* r = ZelWireRecord(wire);
  vok_field *xf = nullptr, *yf = nullptr;
  getFieldsFromWireVarptr(&xf, &yf, r);
  if (!xf || !yf) return false;
  for (auto [x, y] : entries_of(wire)) {
    if (r->destination == S) {
      bool whole = whole_field(xf, yf, x);
      for (int p = whole ? 0 : y; p < (whole ? yf->npins : y + 1) && p < yf->npins; ++p)
        if (NumReaders3(yf->pins[p], S) > 0) return true;
    } else if (x < xf->npins) {
      vok_pin* w = xf->pins[x]->writer;
      unitptr icon = w ? IconOfField(f_of_pin(w), S) : nullptr;
      if (icon && icon != S && !isSelected(icon)) return true;
    }
  }
  return false;
}

}  // namespace

void SpliceWiresAndRemoveOldOuterWires(unitptr S, unitptr D, const std::vector<ZelCrossingWire>& crossing,
                                       std::vector<ZelNewWire>* made) {
  unitptr sw = ZelWrappedUnit(S);
  Plan plan;
  // New fields of S: one per field of a moved or staying icon that feeds
  // across the border, with that field's format.
  std::map<vok_field*, vok_field*> new_input_of, new_output_of;
  auto new_field = [&](std::map<vok_field*, vok_field*>& fields, vok_field* feeding, int is_out) {
    auto it = fields.find(feeding);
    if (it != fields.end()) return it->second;
    int k = is_out ? sw->nout : sw->ninp;
    ZelAddField(k, fmt_of_f(feeding), is_out, S);
    vok_field* f = is_out ? sw->out[k] : sw->inp[k];
    fields.emplace(feeding, f);
    return f;
  };
  std::vector<std::pair<vok_field*, vok_field*>> deletions;

  for (const ZelCrossingWire& c : crossing) {
    if (!c.source_f || !c.dest_f) continue;
    std::vector<std::pair<int, int>> entries = entries_of(c.wire);
    if (c.source == S) {
      // S's input to a moved icon: the moved icon reads the outside source.
      bool fed = false;
      for (unitptr s = D->first; s; s = s->next) {
        WireRecord* r = ZelWireRecord(s);
        if (!r || r->destination != S || r->dest_is_output || r->dest_field != c.source_field) continue;
        vok_field *xf = nullptr, *sf = nullptr;
        getFieldsFromWireVarptr(&xf, &sf, r);
        if (!xf) continue;
        fed = true;
        for (auto [x, y] : entries_of(s))
          for (auto [sp, k] : entries)
            if (y == sp || whole_field(xf, sf, x)) plan.add(D, r->source, xf, c.destination, c.dest_f, x, k);
        if (!still_used(s, S)) StoreWireForDeletion(&deletions, xf, sf);
      }
      if (!fed)
        std::fprintf(stderr, "zel: input field %d of unit %s has no writer outside; field %d of unit %s stays unfed\n",
                     c.source_field, sw->name, c.dest_field, u_of_f(c.dest_f)->name);
    } else if (c.destination == S) {
      // A moved icon into S's output: it feeds the outside readers directly.
      for (unitptr s = D->first; s; s = s->next) {
        WireRecord* r = ZelWireRecord(s);
        if (!r || r->source != S || !r->source_is_output || r->source_field != c.dest_field) continue;
        vok_field *of = nullptr, *yf = nullptr;
        getFieldsFromWireVarptr(&of, &yf, r);
        if (!yf) continue;
        for (auto [k2, y] : entries_of(s))
          for (auto [sp, k] : entries)
            if (k2 == k || whole_field(c.source_f, c.dest_f, sp) || whole_field(of, yf, k2))
              plan.add(D, c.source, c.source_f, r->destination, yf, sp, y);
        if (!still_used(s, S)) StoreWireForDeletion(&deletions, of, yf);
      }
    } else if (!c.inbound) {
      // A moved icon feeds one that stays: a new input field of S.
      vok_field* f = new_field(new_input_of, c.source_f, 0);
      for (auto [sp, k] : entries) {
        plan.add(D, c.source, c.source_f, S, f, sp, sp);
        plan.add(S, S, f, c.destination, c.dest_f, sp, k);
      }
    } else {
      // One that stays feeds a moved icon: a new output field of S.
      vok_field* f = new_field(new_output_of, c.source_f, 1);
      for (auto [sp, k] : entries) {
        plan.add(S, c.source, c.source_f, S, f, sp, sp);
        plan.add(D, S, f, c.destination, c.dest_f, sp, k);
      }
    }
  }
  for (auto [a, b] : deletions)
    if (unitptr w = WireBetween(a, b, D)) remove_unit(w);
  *made = std::move(plan.wires());
}

int ZelMoveSelectedUnitsWithWires(unitptr S, unitptr D, int mode) {
  (void)mode;
  zelwrap::Show(D);
  if (!S || !D || ZelCircuitIsNotModifyable() || !S->first) return 0;
  bool any = false;
  for (unitptr s = S->first; s && !any; s = s->next) any = isIconUnit(s) && isSelected(s);
  if (!any) return 0;

  // S's outer wires: the fields of S they name are removed at the end when
  // nothing is joined to them any more. (S counts as the selected icon of D.)
  std::vector<ZelCrossingWire> outer;
  for (unitptr s = D->first; s; s = s->next) {
    WireRecord* r = ZelWireRecord(s);
    if (!r || (r->source != S && r->destination != S) || r->source == r->destination) continue;
    outer.push_back(ZelCrossingWireOf(s, r, r->destination == S ? 1 : 0));
  }

  zelwrap::Show(S);
  if (isSelected(S)) ZelDeselectIcon(S);
  if (guSelectedIcon == S) guSelectedIcon = nullptr;
  std::vector<ZelNewWire> made;
  SpliceWiresAndRemoveOldOuterWires(S, D, MakeWireList(S), &made);

  zelwrap::Show(D);
  // The last wrap can no longer be undone.
  ZelDisableUndo();
  gZelCanvasHooks.move_icons(S, D, nullptr);

  for (ZelNewWire& n : made) {
    unitptr w = wire_unit(n.source, n.destination, n.source_f, n.dest_f, 0, -1, n.host);
    RepositionLastIcon(n.host);
    WireRecord* r = ZelWireRecord(w);
    if (!r) {
      std::fprintf(stderr, "zel: cannot wire field %d of unit %s to field %d of unit %s\n", id_of_f(n.source_f),
                   u_of_f(n.source_f)->name, id_of_f(n.dest_f), u_of_f(n.dest_f)->name);
      continue;
    }
    for (auto [s, d] : n.entries) AddConnectionFromTo(r, s, d, w);
  }

  RemoveOldOutputFields(S, outer);
  RemoveOldInputFields(S, D, outer);

  ZelUpdateScopes(0, S);
  zelwrap::Redraw();
  gZelModelHooks.set_busy_cursor();
  zelwrap::Show(S);
  unitptr box = gZelCanvasHooks.info_box(" optimizing Inner Wires... ");
  ZelImproveWiresOf(S);
  if (box) remove_unit(box);
  zelwrap::Show(D);
  box = gZelCanvasHooks.info_box(" optimizing Outer wires... ");
  ZelImproveWiresOf(D);
  if (box) remove_unit(box);
  gZelModelHooks.set_normal_cursor();
  zelwrap::Redraw();
  return 0;
}
