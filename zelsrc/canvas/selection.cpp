// Selection of icons, queue order and grid snapping.
#include "canvas/selection.h"
#include "canvas/note_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  if (!icon || !isIconUnit(icon)) {
    ZelDeselectAnnotations(container, 1);
    return deselectSubIcons(0, container, 1);
  }
  if (!toggle) {
    ZelDeselectAnnotations(container, 0);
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

namespace {

// Kind tests for units taken from a queue: they are live, no registry lookup.
bool icon_kind(unitptr u) { return u->exec == exec_icon_unit; }
bool wire_kind(unitptr u) { return u->exec == exec_wire_unit; }
bool note_kind(unitptr u) { return u->exec == exec_annotation_unit; }

// Whether an icon at (lx, ly) comes after one at (x, y).
bool comes_after(float x, float y, float lx, float ly) { return lx > x || (lx == x && y >= ly); }

// Inside a run of appends (ZelOrderedAppends) the state of the container's
// queue after the last call: its icons in order (the last one at lx, ly),
// then its wires, then its annotation unit when it has one, nothing else.
// A queue that changed by exactly one append since then gets its new last
// icon or wire placed without walking it.
int g_append_runs = 0;
struct OrderedQueue {
  unitptr container = nullptr;
  uint64_t gen = 0;
  unitptr last_icon = nullptr;  // none when the queue held no icon
  unitptr last_wire = nullptr;
  unitptr notes = nullptr;
  int icons = 0;
  float lx = 0, ly = 0;
  // The wrapped unit placed last (at index icons - 1 of its host's queue)
  // and the generation of that queue after it.
  unitptr last_wrapped = nullptr;
  uint64_t wrapped_gen = 0;
} g_ordered;

// What ZelChangeHostOfWrapped saw of the wrapped unit it moved last: the
// unit before it in its queue and that queue's generation before and after.
struct WrappedMove {
  unitptr unit = nullptr, before = nullptr;
  uint64_t gen_before = 0, gen_after = 0;
} g_wrapped_move;

// queue_unit(w, index) for the icons' wrapped unit. When w came from just
// after the wrapped unit placed last, in the same queue with no other change
// since, the unit now at index - 1 is that one: w goes after it, no walk.
void place_wrapped(unitptr w, int index) {
  OrderedQueue& o = g_ordered;
  const WrappedMove& m = g_wrapped_move;
  // Equal generations mean the same queue, unchanged: last_wrapped still in it.
  if (o.last_wrapped && m.unit == w && m.gen_before == o.wrapped_gen && m.before == o.last_wrapped &&
      m.gen_after == vok_queue_generation(w->host) && w->host == o.last_wrapped->host) {
    vok_queue_after(w, o.last_wrapped);
    o.last_wrapped = w;
  } else {
    o.last_wrapped = queue_unit(w, index) == index ? w : nullptr;
  }
  o.wrapped_gen = vok_queue_generation(w->host);
  g_wrapped_move = WrappedMove();
}

// Records the queue's state when it has the form above.
void note_order(unitptr container) {
  g_ordered.container = nullptr;
  if (!g_append_runs) return;
  OrderedQueue o;
  o.container = container;
  unitptr s = container->first;
  for (; s && icon_kind(s); s = s->next) {
    float x, y;
    ZelIconPos(s, &x, &y);
    if (o.last_icon && !comes_after(o.lx, o.ly, x, y)) return;
    o.last_icon = s;
    o.lx = x;
    o.ly = y;
    ++o.icons;
  }
  for (; s && wire_kind(s); s = s->next) o.last_wire = s;
  if (s && note_kind(s)) o.notes = s, s = s->next;
  if (s) return;
  o.gen = vok_queue_generation(container);
  g_ordered = o;
}

// Places L, appended to a queue recorded in order, when that needs no walk:
// a wire, or an icon that goes last among the icons of a queue without
// wires. The annotation unit moves behind it.
bool place_after_ordered(unitptr container, unitptr last) {
  OrderedQueue& o = g_ordered;
  if (!g_append_runs || o.container != container || vok_queue_generation(container) != o.gen + 1) return false;
  unitptr tail = o.notes ? o.notes : o.last_wire ? o.last_wire : o.last_icon;
  if (!tail || last->prev != tail) return false;
  if (wire_kind(last)) {
    if (o.notes) queue_unit(o.notes, 99999);
    o.last_wire = last;
    o.gen = vok_queue_generation(container);
    return true;
  }
  if (o.last_wire || !icon_kind(last)) return false;
  float lx, ly;
  ZelIconPos(last, &lx, &ly);
  if (o.last_icon) {
    float x, y;
    ZelIconPos(o.last_icon, &x, &y);
    if (x != o.lx || y != o.ly || !comes_after(x, y, lx, ly)) return false;
  }
  if (o.notes) queue_unit(o.notes, 99999);
  if (unitptr w = ZelWrappedUnit(last)) place_wrapped(w, o.icons);
  o.last_icon = last;
  o.lx = lx;
  o.ly = ly;
  ++o.icons;
  o.gen = vok_queue_generation(container);
  return true;
}

}  // namespace

ZelOrderedAppends::ZelOrderedAppends() { ++g_append_runs; }
ZelOrderedAppends::~ZelOrderedAppends() {
  if (--g_append_runs == 0) g_ordered = OrderedQueue();
}

unitptr guDeferPlacementIn = nullptr;

void RepositionLastIcon(unitptr container) {
  if (container && container == guDeferPlacementIn) return;
  unitptr last = container ? container->last : nullptr;
  if (!last || ZelIsAnnotationUnit(last)) return;
  if (place_after_ordered(container, last)) return;
  g_ordered.container = nullptr;
  if (wire_kind(last)) {
    // Only the notes right before it need to move behind it.
    if (last->prev && note_kind(last->prev)) queue_unit(last->prev, 99999);
    note_order(container);
    return;
  }
  unitptr notes = ZelAnnotationUnitOf(container);
  // Wires, then the notes, follow the icons.
  for (unitptr s = last->prev; s;) {
    unitptr before = s->prev;
    if (wire_kind(s)) queue_unit(s, 99999);
    s = before;
  }
  if (notes) queue_unit(notes, 99999);
  int index = 0;
  bool is_icon = icon_kind(last);
  float lx = 0, ly = 0;
  ZelIconPos(last, &lx, &ly);
  for (unitptr s = container->first; s && s != last; s = s->next, ++index) {
    if (wire_kind(s) || note_kind(s)) return;
    if (!is_icon || !icon_kind(s)) break;
    float x, y;
    ZelIconPos(s, &x, &y);
    if (comes_after(x, y, lx, ly)) continue;
    break;
  }
  queue_unit(last, index);
  unitptr w = ZelWrappedUnit(last);
  int w_index = w ? queue_unit(w, index) : -1;
  note_order(container);
  if (g_ordered.container == container && w && w_index == index && index == g_ordered.icons - 1) {
    g_ordered.last_wrapped = w;
    g_ordered.wrapped_gen = vok_queue_generation(w->host);
  }
}

void ZelChangeHostOfWrapped(unitptr wrapped, unitptr host, int with_links) {
  WrappedMove m;
  if (g_append_runs && wrapped && !is_not_unit(wrapped)) {
    m.unit = wrapped;
    m.before = wrapped->prev;
    m.gen_before = vok_queue_generation(wrapped->host);
  }
  if (with_links) vok_change_host(wrapped, host);
  else vok_change_host0(wrapped, host);
  if (m.unit) {
    if (wrapped->host != host) m = WrappedMove();
    m.gen_after = vok_queue_generation(host);
  }
  g_wrapped_move = m;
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
    else if (icon_kind(s)) (wires.empty() && notes.empty() ? icons : wires).push_back(s);
    else if (wire_kind(s)) wires.push_back(s);
    else if (note_kind(s)) notes.push_back(s);
    else plain = false;
  }
  auto key_less = [](unitptr a, unitptr b) {
    float ax, ay, bx, by;
    ZelIconPos(a, &ax, &ay);
    ZelIconPos(b, &bx, &by);
    return ax < bx || (ax == bx && ay > by);
  };
  for (unitptr w : wires) plain = plain && wire_kind(w);
  for (size_t k = 1; plain && k < icons.size(); ++k) plain = !key_less(icons[k], icons[k - 1]);
  for (unitptr c : fresh) plain = plain && icon_kind(c) && ZelWrappedUnit(c) && ZelWrappedUnit(c)->host == wrapped;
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
