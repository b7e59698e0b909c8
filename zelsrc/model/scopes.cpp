/*
 * Keeps a rectangle around the operands of operator icons and converts between it and the
 * operator's operand count and offset. ZelSetScope derives the rectangle from those numbers;
 * ZelQueryScope finds which icons it covers, and ZelUpdateOperator writes the answer back to the
 * unit and its dialog. ZelUpdateScopes does this for a whole container, writing back before it
 * rebuilds. Operands are counted by position in the container's chain while the rectangle is
 * tested by x, so the chain is expected to run from left to right.
 */
#include "model/scopes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/variables.h"

int giScopeColor = 1;

std::vector<unitptr> ZelIconsOfContainer(unitptr container) {
  std::vector<unitptr> v;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next)
    if (isIconUnit(s)) v.push_back(s);
  return v;
}

int ZelIconX(unitptr icon) {
  float x, y;
  ZelIconPos(icon, &x, &y);
  return static_cast<int>(x);
}

int ZelIconY(unitptr icon) {
  float x, y;
  ZelIconPos(icon, &x, &y);
  return static_cast<int>(y);
}

namespace {

// The subicon whose unit is a virtual for-operator or program operator.
unitptr virtual_operator(unitptr icon) {
  for (unitptr s = icon ? icon->first : nullptr; s; s = s->next) {
    unitptr w = ZelWrappedUnit(s);
    if (w && (vok_is_virtual_for_op(w) || vok_is_virtual_prog_op(w))) return s;
  }
  return nullptr;
}

void drop_scope(IconRecord* r) {
  std::free(r->scope);
  r->scope = nullptr;
}

}  // namespace

ZelScope* ZelScopeOf(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r ? static_cast<ZelScope*>(r->scope) : nullptr;
}

void ZelSetScope(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->wrapped) return;
  unitptr w = r->wrapped;
  unitptr v = virtual_operator(icon);
  // A virtual operator inside the icon keeps its count in opnd_offset, where ZelUpdateOperator
  // stores it; otherwise nopnd of the wrapped unit counts.
  int n = v ? ZelWrappedUnit(v)->opnd_offset : w->nopnd;
  if (n == 0) {
    drop_scope(r);
    return;
  }
  if (!r->scope) r->scope = std::calloc(1, sizeof(ZelScope));
  ZelScope* sc = static_cast<ZelScope*>(r->scope);
  sc->shown = 1;
  std::vector<unitptr> icons = ZelIconsOfContainer(icon->host);
  int o = static_cast<int>(std::find(icons.begin(), icons.end(), icon) - icons.begin());
  if (o >= static_cast<int>(icons.size())) return;
  int start = o, take = n + 1;  // the operator and the next n icons
  // A negative count comes with a separate offset: count -2, offset 1 and the operator at index 3
  // enclose icons 4 and 5. Offset 0 encloses the operator and the next two.
  if (n < 0) {
    n = -n;
    int off = w->opnd_offset;
    sc->offset = off;
    if (off > 0) start = o + off, take = n;
    else if (off < 0) {
      start = o + off;
      take = n;
      // The operands would begin before the first icon. Left then lies beyond right and bottom
      // above top, so no icon counts as inside and no click hits an edge.
      if (start < 0) {
        sc->left = 99997, sc->bottom = 99994, sc->right = 82, sc->top = 85;
        return;
      }
    } else {
      take = n + 1;
    }
  }
  int end = std::min(static_cast<int>(icons.size()), start + take);
  if (start >= end) return;
  int xmin = 1 << 30, xmax = -(1 << 30), ymin = 1 << 30, ymax = -(1 << 30);
  for (int k = start; k < end; ++k) {
    xmin = std::min(xmin, ZelIconX(icons[k]));
    xmax = std::max(xmax, ZelIconX(icons[k]));
    ymin = std::min(ymin, ZelIconY(icons[k]));
    ymax = std::max(ymax, ZelIconY(icons[k]));
  }
  int x_prev = start > 0 ? ZelIconX(icons[start - 1]) : 0;
  // Without an icon after them the gap is a wide one, wherever the icons stand
  // (a fixed x would cut off operands that lie beyond it).
  int x_next = end < static_cast<int>(icons.size()) ? ZelIconX(icons[end]) : xmax + 86;
  // Leaves 2 units of room, or half the gap when the neighbour is close: xmin 104 after an icon at
  // 100 gives 102.
  sc->left = xmin - x_prev > 5 ? xmin - 2 : xmin - static_cast<int>((xmin - x_prev) * 0.5);
  int g = x_next - xmax >= 6 ? 2 : static_cast<int>((x_next - xmax) * 0.5);
  // ZelQueryScope compares x with right - 79, so the last operand falls inside and a next icon
  // even 1 unit further falls outside.
  sc->right = xmax + 80 + g;
  sc->bottom = ymin - 5;
  sc->top = ymax + 85;
}

int ZelQueryScope(int* offset, int* count, unitptr icon) {
  ZelScope* sc = ZelScopeOf(icon);
  if (!sc) return 0;
  std::vector<unitptr> icons = ZelIconsOfContainer(icon->host);
  int o = -1, l = -1, f = -1;
  for (int i = 0; i < static_cast<int>(icons.size()); ++i) {
    if (icons[i] == icon) o = i;
    int x = ZelIconX(icons[i]);
    if (x < sc->right - 79) {
      l = i;
      if (f < 0 && x >= sc->left) f = i;
    }
  }
  if (f >= 0) {
    // The operator is not its own operand: at index 2, icons 3 to 5 inside give count 3, and icons
    // 2 to 5 inside also give 3, both with offset 1.
    int c = l - f + ((o < f || o > l) ? 1 : 0);
    int off = f - o;
    if (f >= o) off = std::max(off, 1);
    if (c > 0) {
      *count = c;
      *offset = std::max(off, -o);
      return c;
    }
  }
  // Reached when nothing but perhaps the operator lies inside: one operand is assumed, or none for
  // a virtual for-operator.
  unitptr w = ZelWrappedUnit(icon);
  *count = w && vok_is_virtual_for_op(w) ? 0 : 1;
  *offset = std::max(l - o, -o);
  return *count;
}

void ZelUpdateOperator(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->wrapped) return;
  int off = 0, c = 0;
  ZelQueryScope(&off, &c, icon);
  if (unitptr v = virtual_operator(icon)) {
    if (c <= 0) return;
    unitptr vw = ZelWrappedUnit(v);
    IconRecord* vr = ZelIconRecord(v);
    if (vok_is_virtual_for_op(vw) && vr && vr->creation_dialog) {
      if (float* p = ZelValuePin(vr->creation_dialog, 0, 1)) *p = static_cast<float>(c);
      vok_input_wdw_strcpy(vr->creation_dialog, 1, std::to_string(c).c_str());
      ctrl_unit(T_GETPINS, vr->creation_dialog);
      ZelIconUsesVariables(v);
    }
    vw->opnd_offset = c;
    return;
  }
  unitptr w = r->wrapped;
  unitptr d = r->creation_dialog;
  if (w->nopnd == 0 || !d || c <= 0) return;
  ZelScope* sc = ZelScopeOf(icon);
  if (w->flags & 0x100) {
    if (float* p = ZelValuePin(d, 0, 0)) *p = static_cast<float>(off);
    vok_input_wdw_strcpy(d, 1, std::to_string(off).c_str());
    w->opnd_offset = off;
    if (float* p = ZelValuePin(d, 0, 1)) *p = static_cast<float>(c);
    vok_input_wdw_strcpy(d, 2, std::to_string(c).c_str());
    // The negated count is the form for which ZelSetScope also reads the offset.
    w->nopnd = -c;
  } else if (vok_is_switch_op_unit(w)) {
    if (sc) sc->count = w->nopnd, sc->offset = 0;
  } else if (!vok_is_use_method(w) && !vok_is_use_named_unit(w) && !vok_is_prog_unit(w) &&
             std::string("IiJj").find(input_win_itemtype_at(0, d)) != std::string::npos) {
    w->nopnd = c;
    float* p = ZelValuePin(d, 0, 0);
    // The sign of the entry survives: -3 with five operands becomes -5, while nopnd gets 5.
    int value = p && *p < 0 ? -c : c;
    if (p) *p = static_cast<float>(value);
    vok_input_wdw_strcpy(d, 1, std::to_string(value).c_str());
  } else {
    w->nopnd = c;
    return;
  }
  ctrl_unit(T_GETPINS, d);
  ZelIconUsesVariables(icon);
}

void ZelUpdateScopes(int mode, unitptr container) {
  std::vector<unitptr> icons = ZelIconsOfContainer(container);
  if (mode != 0) gZelModelHooks.draw_all_scopes(13, container);
  if (mode < 0)
    for (unitptr i : icons) ZelSetScope(i);
  // Writing back comes first because it reads the old rectangles, which the next loop replaces by
  // ones fitted to the new counts.
  for (unitptr i : icons)
    if (ZelScopeOf(i)) ZelUpdateOperator(i);
  for (unitptr i : icons) ZelSetScope(i);
  if (mode != 0) gZelModelHooks.draw_all_scopes(giScopeColor, container);
}

// Rebuilds from the stored numbers without writing back, so selected operators keep their operand
// counts; icons without a scope are passed over.
void ZelMinimizeScopeChanges(unitptr container) {
  for (unitptr i : ZelIconsOfContainer(container)) {
    IconRecord* r = ZelIconRecord(i);
    if (r && (r->flags & ZEL_ICON_SELECTED) && r->scope) ZelSetScope(i);
  }
}

// An edge is hit up to 4 units away. The right edge is tested first, so it wins in a very narrow
// rectangle.
int ZelSelectsScope(int x, int y, unitptr icon) {
  ZelScope* sc = ZelScopeOf(icon);
  if (!sc || !(sc->bottom < y && y < sc->top)) return 0;
  if (std::abs(x - sc->right) < 5) return 1;
  if (std::abs(x - sc->left) < 5) return -1;
  return 0;
}
