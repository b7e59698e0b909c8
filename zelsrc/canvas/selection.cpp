// Selection of icons, queue order and grid snapping.
#include "canvas/selection.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/wires.h"

int giPrefSnap = 0;

namespace {

bool selected_bit(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  return r && (r->flags & ZEL_ICON_SELECTED);
}

void set_bit(unitptr icon, bool on) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r) return;
  if (on) r->flags |= ZEL_ICON_SELECTED;
  else r->flags &= ~ZEL_ICON_SELECTED;
}

// Draws one icon again in the circuit window.
void redraw_in_circuit(unitptr icon) { ZelRedrawUnitIn(icon, &gasIconWdw[ZEL_WDW_CIRCUIT]); }

}  // namespace

void ZelSelectIcon(unitptr icon) { set_bit(icon, true); }

void ZelDeselectIcon(unitptr icon) {
  set_bit(icon, false);
  if (icon == guSelectedIcon) guSelectedIcon = nullptr;
}

int toggleIconSelectState(unitptr u) {
  if (!isIconUnit(u)) return 0;
  set_bit(u, !selected_bit(u));
  return 1;
}

unitptr ZelFirstSelectedIcon(unitptr container) {
  for (unitptr s = container ? container->first : nullptr; s; s = s->next)
    if (isIconUnit(s) && selected_bit(s)) return s;
  return nullptr;
}

int isSelected(unitptr u) {
  if (!u) return 0;
  if (isWireUnit(u)) {
    // A wire counts its selected end icons.
    WireRecord* r = ZelWireRecord(u);
    if (!r) return 0;
    int n = 0;
    for (unitptr end : {r->source, r->destination})
      if (end && isIconUnit(end) && isSelected(end)) ++n;
    return n;
  }
  if (!isIconUnit(u)) return 0;
  return u == guSelectedIcon || selected_bit(u);
}

int ZelNumSelectedIcons(unitptr container) {
  int n = 0;
  unitptr one = nullptr;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next)
    if (isIconUnit(s) && isSelected(s)) {
      ++n;
      one = s;
    }
  if (n == 1) guSelectedIcon = one;
  return n;
}

int ZelSelectIconsInRegion(int xmin, int ymin, int xmax, int ymax, unitptr container) {
  guSelectedIcon = nullptr;
  int changed = 0;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    float x, y;
    ZelIconPos(s, &x, &y);
    bool inside = x > xmin && x + 80 < xmax && y > ymin && y + 80 < ymax;
    if (selected_bit(s) != inside) ++changed;
    set_bit(s, inside);
    if (inside) guSelectedIcon = s;
  }
  return changed;
}

int deselectSubIcons(int select, unitptr container, int redraw) {
  int changed = 0;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    bool on = selected_bit(s);
    if (select ? on : !on) continue;
    if (select) ZelSelectIcon(s);
    else ZelDeselectIcon(s);
    ++changed;
    if (redraw) redraw_in_circuit(s);
  }
  return changed;
}

void ZelDeselectSubicons(unitptr container) {
  for (unitptr s = container ? container->first : nullptr; s; s = s->next)
    if (isIconUnit(s)) ZelDeselectIcon(s);
}

int setIconSelected(unitptr icon, int toggle, unitptr container) {
  if (!icon || !isIconUnit(icon)) return deselectSubIcons(0, container, 1);
  if (!toggle) {
    int n = deselectSubIcons(0, container, 1);
    ZelSelectIcon(icon);
    guSelectedIcon = icon;
    return n;
  }
  toggleIconSelectState(icon);
  if (selected_bit(icon)) guSelectedIcon = icon;
  else guSelectedIcon = ZelFirstSelectedIcon(container);
  redraw_in_circuit(icon);
  return 1;
}

static void select_step(unitptr container, bool forward) {
  if (!container) return;
  unitptr target = nullptr;
  bool wrapped = false;
  if (guSelectedIcon && guSelectedIcon->host == container) {
    unitptr n = forward ? guSelectedIcon->next : guSelectedIcon->prev;
    if (n && isIconUnit(n)) target = n;
  }
  if (!target) {
    for (unitptr s = forward ? container->first : container->last; s; s = forward ? s->next : s->prev)
      if (isIconUnit(s)) {
        target = s;
        break;
      }
    wrapped = true;
  }
  if (!target) return;
  int n = setIconSelected(target, 0, container);
  if (n > 0 || wrapped) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
}

void ZelSelectNextIcon(unitptr container) { select_step(container, true); }
void ZelSelectPrevIcon(unitptr container) { select_step(container, false); }

void ZelNoHighlights(unitptr container) {
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    IconRecord* r = isIconUnit(s) ? ZelIconRecord(s) : nullptr;
    if (!r || !(r->flags & ZEL_ICON_HIGHLIGHTED)) continue;
    r->flags &= ~ZEL_ICON_HIGHLIGHTED;
    IconWindow* w = nullptr;
    if (gasIconWdw[ZEL_WDW_MODULES].visible && gasIconWdw[ZEL_WDW_MODULES].shown == container)
      w = &gasIconWdw[ZEL_WDW_MODULES];
    else if (gasIconWdw[ZEL_WDW_CIRCUIT].visible && gasIconWdw[ZEL_WDW_CIRCUIT].shown == container)
      w = &gasIconWdw[ZEL_WDW_CIRCUIT];
    ZelRedrawUnitIn(s, w);
  }
}

// Kinds of units met in a live queue: their exec method tells them apart
// without asking the runtime whether each is a unit.
static bool queued_wire(unitptr u) { return u->exec == exec_wire_unit; }
static bool queued_note(unitptr u) { return u->exec == exec_annotation_unit; }
static bool queued_icon(unitptr u) { return u->exec == exec_icon_unit; }

unitptr guDeferPlacementIn = nullptr;

void RepositionLastIcon(unitptr container) {
  if (container && container == guDeferPlacementIn) return;
  unitptr last = container && !is_not_unit(container) ? container->last : nullptr;
  if (!last || queued_note(last)) return;
  if (queued_wire(last)) {
    if (last->prev && queued_note(last->prev)) queue_unit(last->prev, 99999);
    return;
  }
  unitptr notes = nullptr;
  for (unitptr s = container->first; s && !notes; s = s->next)
    if (queued_note(s)) notes = s;
  // Wires, then the notes, follow the icons: the run of them at the end
  // stays, any further up go to the end.
  unitptr s = last->prev;
  while (s && (queued_wire(s) || s == notes)) s = s->prev;
  while (s) {
    unitptr before = s->prev;
    if (queued_wire(s)) queue_unit(s, 99999);
    s = before;
  }
  if (notes && container->last != notes) queue_unit(notes, 99999);
  // The icon's place in the order of positions, before the wires at the latest.
  int index = 0;
  bool is_icon = queued_icon(last);
  float lx = 0, ly = 0;
  ZelIconPos(last, &lx, &ly);
  for (unitptr u = container->first; u && u != last; u = u->next, ++index) {
    if (queued_wire(u) || u == notes) break;
    if (!is_icon || !queued_icon(u)) break;
    float x, y;
    ZelIconPos(u, &x, &y);
    if (lx > x || (lx == x && y >= ly)) continue;
    break;
  }
  queue_unit(last, index);
  if (unitptr w = ZelWrappedUnit(last)) queue_unit(w, index);
}

void ZelPlaceAppendedIcons(unitptr container, const std::vector<unitptr>& appended) {
  if (!container || is_not_unit(container) || appended.empty()) return;
  unitptr wrapped = ZelWrappedUnit(container);
  // The queue: the icons in order of positions, then the wires, then the
  // notes. Then the copies merge into the icons as one at a time would.
  std::vector<unitptr> icons, wires, notes, fresh;
  std::unordered_set<unitptr> is_new(appended.begin(), appended.end());
  bool plain = wrapped != nullptr;
  for (unitptr s = container->first; s && plain; s = s->next) {
    if (is_new.count(s)) fresh.push_back(s);
    else if (queued_icon(s)) (wires.empty() && notes.empty() ? icons : wires).push_back(s);
    else if (queued_wire(s)) wires.push_back(s);
    else if (queued_note(s)) notes.push_back(s);
    else plain = false;
  }
  auto key_less = [](unitptr a, unitptr b) {
    float ax, ay, bx, by;
    ZelIconPos(a, &ax, &ay);
    ZelIconPos(b, &bx, &by);
    return ax < bx || (ax == bx && ay > by);
  };
  for (unitptr w : wires) plain = plain && queued_wire(w);
  for (size_t k = 1; plain && k < icons.size(); ++k) plain = !key_less(icons[k], icons[k - 1]);
  for (unitptr c : fresh) plain = plain && queued_icon(c) && ZelWrappedUnit(c) && ZelWrappedUnit(c)->host == wrapped;
  std::vector<unitptr> inner;
  if (plain) {
    std::unordered_map<unitptr, unitptr> icon_of;
    for (unitptr s : icons) icon_of[ZelWrappedUnit(s)] = s;
    for (unitptr s : fresh) icon_of[ZelWrappedUnit(s)] = s;
    size_t k = 0;
    for (unitptr u = wrapped->first; u && plain; u = u->next, ++k) plain = icon_of.count(u) != 0;
    plain = plain && k == icons.size() + fresh.size();
  }
  if (!plain) {
    // Anything else: one at a time.
    for (unitptr c : appended) {
      queue_unit(c, 99999);
      if (unitptr w = ZelWrappedUnit(c)) queue_unit(w, 99999);
      RepositionLastIcon(container);
    }
    return;
  }
  // A sorted queue stays sorted: each copy goes behind those not after it.
  std::vector<unitptr> order(icons);
  order.insert(order.end(), fresh.begin(), fresh.end());
  std::stable_sort(order.begin(), order.end(), key_less);
  for (unitptr s : order) inner.push_back(ZelWrappedUnit(s));
  std::vector<unitptr> all(order);
  all.insert(all.end(), wires.begin(), wires.end());
  all.insert(all.end(), notes.begin(), notes.end());
  vok_reorder_queue(container, all.data(), static_cast<int>(all.size()));
  vok_reorder_queue(wrapped, inner.data(), static_cast<int>(inner.size()));
}

unitptr DesignatedPrevIcon(float x, float y, unitptr container) {
  unitptr before = nullptr;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelIconPos(s, &ix, &iy);
    if (x > ix || (x == ix && iy > y)) before = s;
    else break;
  }
  return before;
}

// Nearest grid point; floor keeps the grid regular left of and below 0.
static float snap(float v, int step) {
  return static_cast<float>(std::floor((static_cast<double>(v) + step * 0.5) / step) * step);
}

void snapIcon(unitptr icon) {
  if (giPrefSnap <= 0 || !icon) return;
  float x, y;
  ZelIconPos(icon, &x, &y);
  ZelSetIconPos(icon, snap(x, giPrefSnap), snap(y, giPrefSnap));
}

int getNumIconsInQueue(unitptr container) { return NumSubiconsOf(container); }

int NumSubIcons(unitptr u) {
  int n = 0;
  for (unitptr s = u ? u->first : nullptr; s; s = s->next)
    if (isIconUnit(s)) n += 1 + NumSubIcons(s);
  return n;
}

unitptr getTopLevelIcon(unitptr icon) {
  for (unitptr u = icon; u; u = u->host)
    if (isIconUnit(u) && ZelIconRecord(u) && !ZelIconRecord(u)->def) return u;
  return nullptr;
}

int isVirtualIcon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w && w->exec == exec_virtual_unit;
}

unitptr getUltimateOperandOfVirtualIcon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w) return nullptr;
  while (w && w->exec == exec_virtual_unit) {
    int k = getOperandPositionOfVirtualUnit(w);
    w = w->host ? nth_successor_of(w->host, k) : nullptr;
    icon = icon->host ? nth_successor_of(icon->host, k) : nullptr;
    if (!w || !icon) return nullptr;
  }
  return icon;
}

void markOperatorsAndOperands(unitptr container) {
  if (!container) return;
  for (unitptr s = container->first; s; s = s->next)
    if (IconRecord* r = isIconUnit(s) ? ZelIconRecord(s) : nullptr) r->operator_flag = r->operand_mark = 0;
  int k = 0;
  for (unitptr s = container->first; s; s = s->next) {
    IconRecord* r = isIconUnit(s) ? ZelIconRecord(s) : nullptr;
    unitptr w = r ? r->wrapped : nullptr;
    if (!w) continue;
    r->operator_flag = isOperator(w) ? 1 : 0;
    if (!r->operator_flag || (w->host && (w->host->flags & 0x8000))) continue;
    if (w->nopnd > 0) {
      int left = w->nopnd;
      for (unitptr o = s->next; o && left > 0; o = o->next)
        if (isIconUnit(o)) {
          ZelIconRecord(o)->operand_mark = 1;
          --left;
        }
    } else if (w->nopnd == 0) {
      for (unitptr sub = w->first; sub; sub = sub->next) {
        if (sub->exec != exec_virtual_unit) continue;  // remote operands: not marked
        unitptr opnd = k ? nth_successor_of(sub->host, k) : getOperandOf(sub);
        if (!opnd || opnd->host != w->host) continue;
        for (unitptr o = s->next; o; o = o->next)
          if (isIconUnit(o) && ZelWrappedUnit(o) == opnd) {
            ZelIconRecord(o)->operand_mark |= 1;
            break;
          }
      }
    }
  }
}

vok_field* findCopyOfField(vok_field* f, unitptr u) {
  if (!f || !u) return nullptr;
  int k = id_of_f(f);
  if (f->is_out) return k >= 0 && k < u->nout ? u->out[k] : nullptr;
  return k >= 0 && k < u->ninp ? u->inp[k] : nullptr;
}

unitptr findCopyOfIcon(unitptr icon, unitptr* sources, unitptr* copies) {
  for (int k = 0; sources && sources[k]; ++k)
    if (sources[k] == icon) return copies[k];
  return nullptr;
}

void ZelShowVarUsage(int kind, float x0, float y0, float x1, float y1) {
  if (kind == 1 || kind == 2) {
    vok_color(kind == 1 ? 3 : 1);
    ZelRectf(x0, y0, x1, y1);
  } else if (kind == 3) {
    ZelRectf2(3, 1, x0, y0, x1, y1);
  }
}
