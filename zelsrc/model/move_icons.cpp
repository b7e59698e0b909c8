#include "model/move_icons.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "canvas/selection.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "shell/circuits.h"

namespace {

bool lies_in_selected_icon_of(unitptr to, unitptr from) {
  for (unitptr u = to; u && u != ROOT; u = u->host)
    if (u->host == from && isIconUnit(u) && isSelected(u)) return true;
  return false;
}

bool plain_container(unitptr u) { return isContainer0(u) != 0; }

int move(unitptr from, unitptr to, const char* prefixes, bool with_links) {
  if (!from || !to || from == to || !isIconUnit(from) || !isIconUnit(to)) return 0;
  bool from_sel = isSelected(from), to_sel = isSelected(to);
  ZelDeselectIcon(from);
  ZelDeselectIcon(to);
  if (guSelectedIcon == from || guSelectedIcon == to || from_sel || to_sel) guSelectedIcon = nullptr;
  if (lies_in_selected_icon_of(to, from)) return 0;
  ZelDeselectSubicons(to);
  ZelResolveVarsWithSlotsOf(from);
  unitptr to_wrapped = ZelWrappedUnit(to);
  if (!to_wrapped) return 0;
  int n = 0;
  // The selected icons in queue order; the list is taken first, moving changes the queue.
  std::vector<unitptr> moving;
  for (unitptr s = from->first; s; s = s->next)
    if (isIconUnit(s) && isSelected(s)) moving.push_back(s);
  for (unitptr icon : moving) {
    if (with_links) vok_change_host(icon, to);
    else vok_change_host0(icon, to);
    if (unitptr w = ZelWrappedUnit(icon)) {
      if (with_links) vok_change_host(w, to_wrapped);
      else vok_change_host0(w, to_wrapped);
    }
    RepositionLastIcon(to);
    if (prefixes && *prefixes) ReplaceVarsByValuesForIcon(0, prefixes, icon);
    ZelIconUsesVariables(icon);
    ++n;
  }
  return n;
}

int uses(const char* text) {
  int bits = 0;
  for (const char* p = text; p && *p && bits != 3; ++p)
    if ((*p == '@' || *p == '$') &&
        (std::isalnum(static_cast<unsigned char>(p[1])) || p[1] == '_'))
      bits |= *p == '@' ? 1 : 2;
  return bits;
}

}  // namespace

int ZelMoveIcons(unitptr from, unitptr to, const char* prefixes) { return move(from, to, prefixes, true); }
int ZelMoveIcons0(unitptr from, unitptr to, const char* prefixes) { return move(from, to, prefixes, false); }

void ReplaceVarsByValuesForIcon(int first, const char* prefixes, unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !prefixes) return;
  if (r->user_dialog) ReplaceVarsByValuesForWdw(first, prefixes, r->user_dialog);
  const char* p = prefixes;
  if (r->user_dialog && !plain_container(r->wrapped)) p = std::strchr(prefixes, '$') ? "$" : nullptr;
  if (p) {
    ReplaceVarsByValuesForWdw(first, p, r->creation_dialog);
    ReplaceVarsByValuesForWdw(first, p, r->param_dialog);
  }
}

int ZelWindowUsesVariables(unitptr window) {
  if (!window || is_not_unit(window) || window->nout < 2) return 0;
  int bits = 0;
  for (int f = 1; f < window->nout && bits != 3; ++f) bits |= uses(ZelTextOfField(window, f));
  return bits;
}

int ZelIconUsesVariables(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return 0;
  int bits = r->user_dialog ? ZelWindowUsesVariables(r->user_dialog)
                            : ZelWindowUsesVariables(r->creation_dialog) | ZelWindowUsesVariables(r->param_dialog);
  if (!(bits & 2))
    for (unitptr s = icon->first; s; s = s->next)
      if (isIconUnit(s) && ZelIconUsesVariables(s) >= 2) bits |= 2;
  r->var_use = static_cast<uint32_t>(bits);
  return bits;
}
