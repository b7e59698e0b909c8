/*
 * Runs the Find window in a loop: each pass releases the buttons, waits in exec_unit, settles a
 * dialog window found earlier and then looks for the next title or text. The position is kept in a
 * SearchState local to ZelSearchPattern, so a search goes on from the last match; g_search points
 * to it meanwhile and keeps a second search from starting. Titles are compared while step walks
 * the icon tree. Dialog texts pass through match_dialog, show_icon and show_text, and the next
 * press goes through handle_found, which needs the copy of the values that show_text took.
 */
#include "shell/find.h"

#include <cctype>
#include <cstring>

#include "canvas/selection.h"
#include "canvas/titles.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "folders/remake.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/text_buffer.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/folder_menu.h"
#include "shell/manpages.h"

namespace {

// Value entries of the search window.
enum {
  // The order is that of the value fields in kSearchFormat. The loops from kReplaceNext to kQuit
  // need the six buttons to stay together at the end.
  kFolders = 0, kCircuit, kDialogs, kExact, kIgnoreCase, kWildcards,
  kReplaceNext, kReplacePrev, kReplaceQuit, kFindNext, kFindPrev, kQuit
};

// Its two text fields are read as text(1), the pattern, and text(2), the replacement; moving a
// field shifts these numbers or the entries above.
const char kSearchFormat[] =
    " Specify search pattern: %n               %47t %n and search in %![%1b%l`Folders %b%l`Circuit "
    "%b%l`Dialog~Window~Entries %] %n%0z%lMode%[               %1b%l exact match %n               %b%l "
    "ignore case %n               %b%l allow wildcards '*' '?' '[..]' '[^..]' %] %n                  "
    "(specify '|' for line breaks on icons) %n%-2z%lReplace         with: %47t %n               "
    "%d%l`Replace~&~Next %d%lR`eplace~&~prev %d%lRe`place~&~Quit %n               %0:1:0:15d%lFind~`Next "
    "%d%lFind~`Prev %d%l`Quit %H";

unitptr g_window = nullptr;
struct SearchState;
const SearchState* g_search = nullptr;  // the running search

struct SearchState {
  bool backward = false;
  int mode = 0;
  std::string label;
  unitptr icon = nullptr;  // the current icon, none before the first search
  // Bounds the walk: step stops on reaching it and does not return it.
  unitptr root = nullptr;
  // True until the starting position itself has been tried; later searches begin one step past the
  // last match.
  bool first = true;
  // In dialog entries: the window searched, its kind (0 parameters,
  // 1 creation, 2 user dialog), the entry and the match.
  unitptr window = nullptr;
  int kind = -1;
  int entry = -1;
  // Place of the match in the entry's text; -1 when the entry has not been searched yet, so that
  // it is taken from its end or beginning.
  int offset = -1;
  int length = 0;
  unitptr copy = nullptr;  // the window's values when it was found
  // Set when match_dialog moves to another window or an icon is remade; show_text then opens the
  // window instead of only redrawing it.
  bool fresh = false;
  unitptr info = nullptr;  // the box about unsaved changes
};

float value(int entry) {
  float* v = ZelValuePin(g_window, 0, entry);
  return v ? *v : 0;
}
void set_value(unitptr w, int entry, float x) {
  if (float* v = ZelValuePin(w, 0, entry)) *v = x;
}
// The first input value of a dialog (its blocking mode).
void set_first_input(unitptr w, float x) {
  if (!w || w->ninp < 2) return;
  vok_field* f = w->inp[w->ninp - 2];
  if (f && f->npins > 0 && f->pins[0]->val) *static_cast<float*>(f->pins[0]->val) = x;
}
const char* text(int field) {
  const char* t = ZelTextOfField(g_window, field);
  return t ? t : "";
}

unitptr dialog_of_kind(unitptr icon, int kind) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r) return nullptr;
  switch (kind) {
    case 0: return r->param_dialog;
    case 1: return r->creation_dialog;
    default: return r->user_dialog;
  }
}

// A negative entry counts as not pressed, which covers windows with too few values for an Ok or
// Cancel.
bool pressed(unitptr w, int entry) {
  float* v = entry >= 0 ? ZelValuePin(w, 0, entry) : nullptr;
  return v && *v > 0;
}
int ok_entry(unitptr w) { return ZelNumValues(w) - 1; }
int cancel_entry(unitptr w) { return ZelNumValues(w) - 2; }

// The found window closed: Ok and Cancel plain buttons again, blocking mode 1.
void close_found(unitptr w) {
  // The unit may have been removed since it was found, for instance with its icon, so it is
  // checked before use.
  if (!w || is_not_unit(w)) return;
  int n = ZelNumValues(w);
  if (n >= 2) {
    vok_change_button_type('d', 0, n - 2, w);
    vok_change_button_type('d', 0, n - 1, w);
  }
  ctrl_unit(W_CLOSE, w);
  set_first_input(w, 1.0f);
  vok_set_initial_token(nullptr, 0);
}

void drop_copy(SearchState& s) {
  if (s.copy) remove_unit(s.copy);
  s.copy = nullptr;
}
void drop_info(SearchState& s) {
  if (s.info) remove_unit(s.info);
  s.info = nullptr;
}

// The mark is character 14, then offset and length: a match of 3 characters at offset 5 gives "5
// 3" after that character. It must be set before the window is opened or redrawn.
void highlight(const SearchState& s) {
  vok_set_initial_token(zel::Format("%c%d %d", 14, s.offset, s.length).c_str(), s.entry);
}

bool is_icon(unitptr u) { return u && isIconUnit(u); }
unitptr next_icon_sibling(unitptr u) {
  for (u = u->next; u && !is_icon(u); u = u->next) {}
  return u;
}
unitptr prev_icon_sibling(unitptr u) {
  for (u = u->prev; u && !is_icon(u); u = u->prev) {}
  return u;
}
unitptr first_icon(unitptr u) {
  for (u = u ? u->first : nullptr; u && !is_icon(u); u = u->next) {}
  return u;
}
unitptr last_icon(unitptr u) {
  for (u = u ? u->last : nullptr; u && !is_icon(u); u = u->prev) {}
  return u;
}

// The icon after u in a walk of the tree below root (none at its end).
unitptr step(unitptr u, unitptr root, bool backward) {
  if (!u || u == root) return nullptr;
  // Forward, an icon comes before its contents; backward is the exact reverse. With A holding B
  // and C, followed by D, forward gives A, B, C, D and backward from D gives C, B, A.
  if (!backward) {
    if (unitptr f = first_icon(u)) return f;
    // No icons inside: climbs until some level has a next sibling, but not beyond root.
    for (; u && u != root; u = u->host)
      if (unitptr n = next_icon_sibling(u)) return n;
    return nullptr;
  }
  // The icon just before is the deepest last one inside the previous sibling; without a sibling it
  // is the host.
  if (unitptr p = prev_icon_sibling(u)) {
    while (unitptr l = last_icon(p)) p = l;
    return p;
  }
  return u->host && u->host != root ? u->host : nullptr;
}

// The title an icon is found by; empty when it has none.
std::string title_of(unitptr icon, bool circuit) {
  IconRecord* r = ZelIconRecord(icon);
  unitptr w = ZelWrappedUnit(icon);
  // When the circuit shows icon types, the search has to compare those and not the labels, with
  // the wrapped unit's name as fallback.
  if (circuit && giDisplayIconTypes) {
    if (r && r->unit_name && *r->unit_name) return r->unit_name;
    return w ? w->name : "";
  }
  if (w && vok_is_named_unit(w)) return w->name;
  return r && r->label ? r->label : "";
}

// Finds the next text match in the dialog windows from the state's position.
int match_dialog(SearchState& s, int probe) {
  // The position is worked on in local copies and written back only on a real match, so a probe or
  // a failed search leaves the state as it was. With probe set, the result tells whether the next
  // match lies in the window already found.
  unitptr icon = s.icon;
  int kind = s.kind, entry = s.entry, offset = s.offset;
  bool started = s.first;
  const char* pattern = text(1);
  while (icon) {
    if (kind < 0) kind = s.backward ? 2 : 0;
    for (; kind >= 0 && kind <= 2; kind += s.backward ? -1 : 1) {
      unitptr w = dialog_of_kind(icon, kind);
      if (!w || !vok_is_input_window_unit(w)) {
        entry = -1;
        continue;
      }
      // Entry 0 is not searched: the range is 1 to nout - 1 in both directions.
      if (entry < 0) entry = s.backward ? w->nout - 1 : 1;
      for (; entry >= 1 && entry < w->nout; entry += s.backward ? -1 : 1) {
        vok_field* f = w->out[entry];
        if (!f || f->npins < 1 || t_of_p(f->pins[0]) != 't') {
          offset = -1;
          continue;
        }
        const char* t = ZelTextOfField(w, entry);
        int n = t ? static_cast<int>(std::strlen(t)) : 0;
        const char* at = nullptr;
        int len = 0;
        if (n > 0) {
          if (!s.backward) {
            // Goes on one character past the last match, so overlapping ones are found too: "aa"
            // in "aaa" matches at 0, then at 1. Before the first search the starting offset itself
            // is included.
            int from = offset < 0 ? 0 : offset + (started ? 0 : 1);
            if (from < n) at = zel_strstr(t + from, nullptr, pattern, s.mode, &len);
          } else {
            // Backward, a last match at 3 continues from 2; a match at 0 gives -1, and the entry
            // is finished.
            int from = offset < 0 ? n - 1 : offset - (started ? 0 : 1);
            if (from >= 0) at = zel_strstr(t + from, t, pattern, s.mode, &len);
          }
        }
        started = false;
        if (at) {
          if (probe) return w == s.window;
          // Leaving a window closes it and drops its copy before the state takes the new one, as
          // both belong to the old window.
          if (w != s.window) {
            drop_copy(s);
            close_found(s.window);
            s.fresh = true;
          }
          s.icon = icon;
          s.kind = kind;
          s.window = w;
          s.entry = entry;
          s.offset = static_cast<int>(at - t);
          s.length = len;
          s.first = false;
          return 1;
        }
        // The old offset holds for the first entry only; the next is searched from its end or
        // beginning. The entry and the kind are reset likewise further out.
        offset = -1;
      }
      entry = -1;
    }
    kind = -1;
    started = false;
    icon = step(icon, s.root, s.backward);
  }
  return 0;
}

void show_icon(SearchState& s, unitptr icon, int place, unitptr menu, bool title_search) {
  unitptr host = icon->host;
  if (place == kFolders) {
    // Climbs to the ancestor directly below root, which is compared with the folders' boxes to
    // learn which folder holds the icon; without a match folder stays -1.
    unitptr top = icon;
    while (top->host && top->host != s.root) top = top->host;
    int folder = -1;
    for (int k = 0; k < NUMICONFOLDERS && folder < 0; ++k)
      if (ZelIconBoxOfFolder(k) == top) folder = k;
    if (folder >= 0 && menu) {
      ZelSetButtonForFolder(0, giCurrentFolder, ZEL_MENU_COMMANDS, menu);
      ZelSetButtonForFolder(1, folder, ZEL_MENU_COMMANDS, menu);
    }
    ZelDeselectAllSubicons(host);
    ZelSelectIcon(icon);
    IconWindow& mw = gasIconWdw[ZEL_WDW_MODULES];
    if (folder >= 0 && folder != giCurrentFolder) ZelDisplayFolder(folder);
    else if (mw.visible && mw.id >= 0) ZelRedrawIconWdw(&mw);
  } else {
    // Dialog searches come here too: the circuit window is switched to the level that holds the
    // icon.
    IconWindow& cw = gasIconWdw[ZEL_WDW_CIRCUIT];
    cw.shown = host;
    ZelCircuitIsModifyable(host);
    ZelDeselectAllSubicons(host);
    ZelSelectIcon(icon);
    if (cw.visible && cw.id >= 0) ZelRedrawIconWdw(&cw);
  }
  // A title found is shown marked, not left selected.
  if (title_search) ZelDeselectAllSubicons(host);
}

// A found text: its window opened (new) or the match highlighted in it.
void show_text(SearchState& s) {
  unitptr w = s.window;
  if (s.fresh || !s.copy) {
    drop_copy(s);
    // Copied before anything in the window is touched, so that a later difference means an edit or
    // a replacement, and Cancel can bring the old values back.
    s.copy = copy_of_input_window(w, 0, 0, ROOT);
    set_first_input(w, 3.0f);
    int n = ZelNumValues(w);
    if (n >= 2) {
      // Ok and Cancel start released and change type while the window is shown; handle_found reads
      // them on a later pass, and close_found restores type 'd'.
      set_value(w, n - 2, 0);
      set_value(w, n - 1, 0);
      vok_change_button_type('b', 0, n - 2, w);
      vok_change_button_type('b', 0, n - 1, w);
    }
    ZelSetManPage(nullptr, 1);
    highlight(s);
    vok_register_window2(w);
    ctrl_unit(W_OPEN, w);  // takes the highlight
    s.fresh = false;
  } else {
    highlight(s);
    ctrl_unit(W_REDRAW, w);
  }
}

// The Cancel of the found window: its values back, the rest of its matches skipped.
void discard(SearchState& s) {
  // The values are restored first, so the skipping below sees the old texts. It advances while the
  // next match is still in this window: standing at the first of three matches, it ends at the
  // third, and the next search leaves the window.
  unitptr w = s.window;
  if (s.copy) copy_input_window_items(0, 251, w, s.copy);
  set_value(w, cancel_entry(w), 0);
  ctrl_unit(T_GETPINS, w);
  while (match_dialog(s, 1)) match_dialog(s, 0);
  drop_info(s);
}

// Handles the open found window before the search goes on; false to wait
// for the user again.
bool handle_found(SearchState& s, bool replace) {
  unitptr w = s.window;
  if (!w || is_not_unit(w)) return true;
  if (pressed(w, cancel_entry(w))) {
    discard(s);
    return true;
  }
  if (!s.copy) return true;
  // While the box about unsaved changes is up, an earlier pass has already stopped at this match
  // and may have replaced it, so the region is not replaced again.
  if (replace && !s.info && vok_replace_region(w, text(2))) {
    ctrl_unit(T_SETPINS, w);
    ctrl_unit(W_REDRAW, w);
  }
  if (!ZelQueryWdwValuesDiffer(w, s.copy, 2)) {
    drop_info(s);
    return true;
  }
  // Edits are undone here, but the search may go on.
  if (ZelCircuitIsNotModifyable()) {
    AlertBox(" Sorry - cannot accept modifications: %n Circuit is not modifyable! %n");
    copy_input_window_items(0, 251, w, s.copy);
    ctrl_unit(T_GETPINS, w);
    drop_info(s);
    return true;
  }
  // As long as the next match is in the same window, the changes stay pending and Ok is not asked
  // for yet.
  if (match_dialog(s, 1)) return true;
  if (pressed(w, ok_entry(w))) {
    set_value(w, ok_entry(w), 0);
    // Changed parameters stay in the window as they are; creation and user dialogs take effect by
    // making the icon anew.
    if (s.kind != 0) {
      // The remake removes the old icon with its windows: closed first.
      close_found(w);
      s.fresh = true;
      unitptr made = ZelRemakeIcon(s.icon);
      // The old icon is gone, so the state moves to the new one and its window of the same kind;
      // otherwise the next step would start from a removed unit.
      if (made && made != s.icon) {
        RepositionLastIcon(made->host);
        s.icon = made;
        s.window = dialog_of_kind(made, s.kind);
      }
    }
    // Without the copy the accepted values are no longer compared; show_text takes a new one at
    // the next match.
    drop_copy(s);
    drop_info(s);
    return true;
  }
  // The box is put up once; further presses without an answer only ring the bell.
  if (!s.info) {
    s.info = InfoBox(
        " Contents of dialog window were modified: %n Please choose either %n   Cancel - to discard your changes %n "
        "  OK     - to apply your changes %n & select next operation in the Search window %n");
  }
  vok_bell();
  return false;
}

void end_found(SearchState& s) {
  drop_copy(s);
  drop_info(s);
  close_found(s.window);
  s.window = nullptr;
  s.kind = s.entry = s.offset = -1;
}

int places() {
  // One bit per place, so a single comparison shows a changed choice: circuit and dialogs give 6,
  // and 0 means that nothing is left to search.
  return (value(kFolders) > 0 ? 1 : 0) | (value(kCircuit) > 0 ? 2 : 0) | (value(kDialogs) > 0 ? 4 : 0);
}

}  // namespace

const char* zel_strstr(const char* text, const char* start, const char* pattern, int mode, int* length) {
  if (length) *length = 0;
  if (!text || !pattern || !*pattern) return nullptr;
  size_t n = std::strlen(pattern);
  // Gives the length matched at p, or 0 for no match there; the loops below only choose the
  // positions to try.
  auto at = [&](const char* p) -> int {
    switch (mode) {
      case 0: return std::strncmp(p, pattern, n) == 0 ? static_cast<int>(n) : 0;
      case 1:
        for (size_t k = 0; k < n; ++k)
          if (!p[k] || std::tolower(static_cast<unsigned char>(p[k])) !=
                           std::tolower(static_cast<unsigned char>(pattern[k])))
            return 0;
        return static_cast<int>(n);
      default: return vok_strmatch1(p, pattern);
    }
  };
  if (!start) {
    for (const char* p = text; *p; ++p)
      if (int m = at(p)) {
        if (length) *length = m;
        return p;
      }
    return nullptr;
  }
  // Only the beginning of a match is bounded by text; its end may lie beyond. In "abcabc" from
  // index 5, "abc" is found at 3.
  for (const char* p = text;; --p) {
    if (*p)
      if (int m = at(p)) {
        if (length) *length = m;
        return p;
      }
    // Checked after the comparison, so that start itself is tried and p does not move below it.
    if (p <= start) break;
  }
  return nullptr;
}

std::string zel_label_pattern(const char* pattern) {
  std::string out;
  for (const char* p = pattern ? pattern : ""; *p; ++p) {
    if (*p == '[') {
      const char* q = p + 1;
      // A ']' directly after '[' or '[^' belongs to the set and does not close it.
      if (*q == '^') ++q;
      if (*q == ']') ++q;
      while (*q && *q != ']') ++q;
      // A '[' that is not closed falls through as an ordinary character. For example "a_b[_x]"
      // becomes "a[_|]b[_x]".
      if (*q) {
        out.append(p, static_cast<size_t>(q - p + 1));
        p = q;
        continue;
      }
    }
    if (*p == '_' || *p == '|') out += "[_|]";
    else out += *p;
  }
  return out;
}

unitptr ZelSearchWindow() {
  if (!g_window) g_window = E_input_window(__LINE__, __FILE__, 0, "Find 115 -80 0 0", kSearchFormat, ROOT);
  return g_window;
}

unitptr ZelFoundIcon() { return g_search ? g_search->icon : nullptr; }

void ZelSearchPattern(unitptr menu) {
  if (!ZelSearchWindow() || g_search) return;
  SearchState s;
  g_search = &s;
  int chosen = places();
  if (vok_get_warping(4)) vok_warp_to_button("Quit", g_window);
  ctrl_unit(W_OPEN, g_window);
  for (;;) {
    // Released before each wait, or the last press would be acted on again.
    for (int k = kReplaceNext; k <= kQuit; ++k) set_value(g_window, k, 0);
    // Without a user (no display and no scripted answer) the search ends.
    int unanswered = vok_script_unanswered();
    exec_unit(g_window);
    if (vok_script_unanswered() != unanswered) break;
    s.mode = value(kWildcards) > 0 ? 2 : value(kIgnoreCase) > 0 ? 1 : 0;
    bool replace = value(kReplaceNext) > 0 || value(kReplacePrev) > 0 || value(kReplaceQuit) > 0;
    // Only the replacement is refused: Next and Prev still move the search on.
    if (replace && value(kFolders) > 0) AlertBox(" Sorry - cannot replace label in folders! %n");
    else if (replace && value(kCircuit) > 0) AlertBox(" Sorry - cannot replace label in circuit! %n");
    // When the changes are undecided, the loop waits again with window and position kept, even if
    // Quit was pressed.
    if (s.window && value(kDialogs) > 0 && !handle_found(s, replace)) continue;
    bool any = false;
    for (int k = kReplaceNext; k <= kQuit; ++k) any = any || value(k) > 0;
    int now = places();
    // A position in one place means nothing in another, so the found window is closed and the
    // search starts afresh.
    if (now != chosen) {
      chosen = now;
      end_found(s);
      s.icon = s.root = nullptr;
      s.first = true;
      if (!now) break;
    }
    if (!any) continue;
    // Tested after handle_found, so that the last replacement is made before the search ends.
    if (value(kQuit) > 0 || value(kReplaceQuit) > 0) break;
    s.backward = value(kFindPrev) > 0 || value(kReplacePrev) > 0;
    s.label = zel_label_pattern(text(1));
    int place = value(kFolders) > 0 ? kFolders : value(kCircuit) > 0 ? kCircuit : kDialogs;
    if (!s.icon) {
      if (place == kFolders) {
        s.icon = ZelIconBoxOfFolder(0);
        s.root = s.icon ? s.icon->host : nullptr;
      } else {
        // Starts at the selected icon, or else the first one of the circuit shown, but the walk is
        // bounded by the root icon and can leave that circuit.
        unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
        s.icon = shown ? ZelFirstSelectedIcon(shown) : nullptr;
        if (!s.icon) s.icon = first_icon(shown);
        s.root = guRootIcon;
      }
      s.first = true;
      s.kind = s.entry = s.offset = -1;
      if (!s.icon) {
        vok_bell();
        continue;
      }
    }
    if (place == kDialogs) {
      if (match_dialog(s, 0)) {
        show_icon(s, s.icon, place, menu, false);
        show_text(s);
      } else {
        vok_bell();
      }
      continue;
    }
    unitptr u = s.first ? s.icon : step(s.icon, s.root, s.backward);
    s.first = false;
    for (; u; u = step(u, s.root, s.backward)) {
      std::string t = title_of(u, place == kCircuit);
      if (!t.empty() && vok_strmatch1(t.c_str(), s.label.c_str()) > 0) break;
    }
    // s.icon is left alone, so the next press goes on from the last title found; the walk does not
    // wrap around.
    if (!u) {
      vok_bell();
      continue;
    }
    s.icon = u;
    show_icon(s, u, place, menu, true);
  }
  // The found window is closed and the copy released while the state still exists; g_search must
  // be cleared before the function returns.
  end_found(s);
  g_search = nullptr;
  if (menu) {
    set_value(menu, ZEL_CMD_FIND, 0);
    ctrl_unit(T_GETPINS, menu);
  }
  ctrl_unit(W_CLOSE, g_window);
}
