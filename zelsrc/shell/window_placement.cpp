/*
 * Decides where the window of a new unit goes and remembers which windows each circuit has opened.
 * zel_window_placement_internal writes the window specification and raises a flag; once the unit
 * exists, zel_finish_window_placement lowers the flag and records the window's id, after which the
 * next window is placed. Both work on the list of the current circuit.
 */
#include "shell/window_placement.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "canvas/windows.h"
#include "model/move_icons.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "shell/circuits.h"

int gaiRecentWdw[5][ZEL_RECENT_WINDOWS];
int giZelLeftMargin = 0;
int giWindowPlacementNeedsFinish = 0;

char* (*zel_window_placement)(char* dst, const char* title, int x, int y, int w, int h) =
    zel_window_placement_internal;

namespace {

// Static storage starts as zeros, and 0 would pass for a window id, so the lists are cleared
// before main runs.
struct ClearLists {
  ClearLists() {
    for (auto& list : gaiRecentWdw)
      for (int& id : list) id = VOK_NO_WINDOW;
  }
} clear_lists;

int* current_list() {
  int c = ZelGetCurrentCircuit();
  if (c < 0 || c >= 5) c = 0;
  return gaiRecentWdw[c];
}

// A slot holds a live window while some unit owns it. Slot 0 starts every
// row: the command menu's window (which no unit of the runtime's window
// table owns) or no window.
bool slot_counts(const int* list, int k) {
  int id = list[k];
  if (k == 0) return true;
  return id >= 0 && vok_find_u_from_window(id) != nullptr;
}

bool is_blank(const char* t) {
  for (; t && *t; ++t)
    if (!std::isspace(static_cast<unsigned char>(*t))) return false;
  return true;
}

// After the most recent unit window of the current circuit, on its bottom
// line; a new row at the left margin when the window would pass the screen.
void place_after_recent(int w, int h, int& x, int& y) {
  // Counts live slots up to the first dead one. A closed window thus ends the row early, and its
  // slot is the one the next recorded window takes.
  const int* list = current_list();
  int k = 0;
  while (k < ZEL_RECENT_WINDOWS && slot_counts(list, k)) ++k;
  const int border = giVokWdwBorderwidth;
  if (k == 0) {
    x = giZelLeftMargin;
    y = border - giVokWdwTitlebarwidth;
  } else if (list[k - 1] == VOK_NO_WINDOW) {
    x = 2 * border;
    y = 0;
  } else if (vok_winget() == VOK_NO_WINDOW) {
    y = border - giVokWdwTitlebarwidth;
    x = 1 + 2 * border;
  } else {
    // Origin and size are read from the current window, so the recent one is selected for a moment
    // and the former one restored.
    int saved = vok_winget();
    vok_winset(list[k - 1]);
    int lx = 0, ly = 0, lw = 0, lh = 0;
    vok_getorigin(&lx, &ly);
    vok_getsize(&lw, &lh);
    vok_winset(saved);
    x = lx + lw + 2 * border;
    // Lines up the bottom edges: a window at y 500, 150 high, puts one 100 high at y 550. If that
    // passes the right edge, border 5 and title bar 20 move it up to 550 - 125 = 425.
    y = ly + lh - h;
  }
  if (x + w > giVokScreenDx) {
    x = giZelLeftMargin;
    y = y - (border + giVokWdwTitlebarwidth + h);
  }
}

}  // namespace

char* zel_window_placement_internal(char* dst, const char* title, int x, int y, int w, int h) {
  unitptr icon = ZelGetIcon();
  unitptr unit = icon ? ZelWrappedUnit(icon) : nullptr;
  int own = unit ? vok_find_window_from_u_or_subunit(unit) : VOK_NO_WINDOW;
  // A copy being made opens its windows where the source's are.
  if (own == VOK_NO_WINDOW && guStrictCopyOrig) own = vok_find_window_from_u_or_subunit(guStrictCopyOrig);
  // x and y both 0 mean that no position was asked for; any other pair is kept as given.
  if (own != VOK_NO_WINDOW && x == 0 && y == 0) vok_get_geometry(own, &x, &y, nullptr, nullptr);
  if (x == 0 && y == 0) place_after_recent(w, h, x, y);

  std::string name;
  if (!is_blank(title)) {
    name = title;
  } else {
    // An untitled window is named after its icon: label "Hop|A" with serial 7 becomes "Hop_A-7".
    IconRecord* r = icon ? ZelIconRecord(icon) : nullptr;
    char buf[64];
    std::snprintf(buf, sizeof buf, "-%d", r ? r->serial : 0);
    name = std::string(r && r->label ? r->label : "") + buf;
    size_t bar = name.find('|');
    if (bar != std::string::npos) name[bar] = '_';
  }
  // One word: the runtime reads the name up to the first blank.
  for (char& c : name)
    if (std::isspace(static_cast<unsigned char>(c))) c = '~';
  if (name.size() > 300) name.resize(300);
  // A height of 0 is left out of the specification. dst must hold ZEL_WINDOW_PLACEMENT_MAX bytes.
  if (h != 0)
    std::snprintf(dst, ZEL_WINDOW_PLACEMENT_MAX, "VOK:%s %d %d %d %d", name.c_str(), x, y, w, h);
  else
    std::snprintf(dst, ZEL_WINDOW_PLACEMENT_MAX, "VOK:%s %d %d %d", name.c_str(), x, y, w);
  giWindowPlacementNeedsFinish = 1;
  return dst;
}

void zel_finish_window_placement(unitptr unit) {
  if (!giWindowPlacementNeedsFinish) return;
  // Lowered even if the unit opened no window, so a later unit isn't recorded for this placement.
  giWindowPlacementNeedsFinish = 0;
  int id = unit ? vok_find_window_from_u_or_subunit(unit) : VOK_NO_WINDOW;
  if (id == VOK_NO_WINDOW) return;
  int* list = current_list();
  // Starts at 1 because slot 0 is kept for the command menu.
  for (int k = 1; k < ZEL_RECENT_WINDOWS; ++k)
    if (!slot_counts(list, k)) {
      list[k] = id;
      return;
    }
  std::fprintf(stderr, "zel1-4:%d This should not happen\n", 154);
}

void ZelReinitializeWindowPlacement() {
  const IconWindow& m = gasIconWdw[ZEL_WDW_MENU];
  int id = m.visible && m.id >= 0 ? m.id : VOK_NO_WINDOW;
  int mx = 0, mw = 0;
  if (id >= 0) vok_get_geometry(id, &mx, nullptr, &mw, nullptr);
  // Slot 0 alone changes, so the recorded unit windows survive a rebuild of the menu. A menu at x
  // 10, 90 wide, with border 5 gives a margin of 110; without a menu it is 10.
  for (auto& list : gaiRecentWdw) list[0] = id;
  giZelLeftMargin = id >= 0 ? mx + mw + 2 * giVokWdwBorderwidth : 2 * giVokWdwBorderwidth;
}

void ZelInitializeWindowPlacement() {
  for (auto& list : gaiRecentWdw)
    for (int& id : list) id = VOK_NO_WINDOW;
  ZelReinitializeWindowPlacement();
}

void ZelInitFunctions() {
  zel_window_placement = zel_window_placement_internal;
  ZelSetSRCLINEPointer();
  ZelSetTVALPointer();
  vok_set_zel_varfinder(ZelFindVariable);
}
