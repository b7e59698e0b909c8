// The table of editor windows, their redraw, resize and expose handling, and cursors.
#include "canvas/windows.h"

#include <cstdio>
#include <initializer_list>

#include "canvas/bottom_menu.h"
#include "canvas/draw.h"
#include "canvas/selection.h"
#include "canvas/titles.h"
#include "canvas/wire_window.h"
#include "model/icons.h"
#include "model/install.h"

IconWindow gasIconWdw[5];
IconWindow* gpsCurrentIconWdw = nullptr;
float gfZelXScale = 1.0f;
float gfZelYScale = 1.0f;

extern "C" {
FILE* fpPostScript = nullptr;
int giFindPSDimensions = 0;
}

namespace {

// The first field must equal the position in the table, since the code compares index with the
// ZEL_WDW_ constants. Every slot but the Clipboard starts with visible 1 and id -999, so drawing
// code has to test id as well as visible.
const IconWindow kInitial[5] = {
    {0, "ZEL:Modules", "s?", -999, 1, 13, 115, 0, 301, 540, nullptr},
    {1, "ZEL:Clipboard", "mSrxph", -999, 0, 13, 115, 0, 301, 100, nullptr},
    {2, "ZEL:Circuit#0", "mSrxc+-wphef", -999, 1, 13, 430, 0, 710, 540, nullptr},
    {3, "ZEL:Wire", "", -999, 1, 13, 1155, 0, 110, 540, nullptr},
    {4, "ZEL", "", -999, 1, 12, 0, 0, 0, 0, nullptr},
};

// True while the busy cursor is set. It is a flag and not a count, so one ZelSetNormalCursor ends
// any number of ZelSetBusyCursor calls.
bool g_busy = false;

}  // namespace

void ZelResetWindowTable() {
  // Only the table is rewritten: no window is closed here, and the scales and the cursor state
  // keep their values.
  for (int k = 0; k < 5; ++k) gasIconWdw[k] = kInitial[k];
  gpsCurrentIconWdw = nullptr;
}

IconWindow* ZelIconWindowOfId(int id) {
  // Several slots can share -1 or -999, so a negative id must not match any of them.
  for (IconWindow& w : gasIconWdw)
    if (w.id == id && id >= 0) return &w;
  return nullptr;
}

unitptr ZelShownUnit(int slot) { return slot >= 0 && slot < 5 ? gasIconWdw[slot].shown : nullptr; }

void UpdateWdw(IconWindow* w, int visible) {
  if (!w || w->visible == visible) return;
  w->visible = visible;
  if (visible) {
    // The runtime's background colour is borrowed for the opening of this window and put back
    // afterwards.
    int saved = 0;
    vok_get_background(&saved);
    vok_set_background(w->color);
    vok_color(w->color);
    // The id has to be stored before ZelRedrawIconWdw is called, which returns at once for a
    // negative id.
    w->id = vok_open_window(w->x, w->y, static_cast<int>(w->w * gfZelXScale), static_cast<int>(w->h * gfZelYScale),
                            w->title);
    vok_set_background(saved);
    vok_setfont(giVokWidgetFont);
    ZelRedrawIconWdw(w);
    vok_set_resize_notify_method(w->id, ZelResizeNotify);
  } else {
    int prev = vok_winget();
    vok_winset(w->id);
    // The position is read back before the window closes, so that the next opening puts it where
    // the user left it.
    vok_getorigin(&w->x, &w->y);
    vok_winclose();
    if (gpsCurrentIconWdw == w) gpsCurrentIconWdw = nullptr;
    w->id = -1;
    if (prev != w->id) vok_winset(prev);
  }
}

int ZelRedrawIconWdw(IconWindow* w) {
  if (!w || !w->visible || w->index == ZEL_WDW_MENU || w->id < 0) return 0;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  // This must come before the title is set, because ZelDefaultCircuitWdwTitle does nothing unless
  // the circuit window is the current editor window. Both the editor's and the runtime's current
  // window are restored below.
  gpsCurrentIconWdw = w;
  vok_winset(w->id);
  if (w->index == ZEL_WDW_CIRCUIT) ZelDefaultCircuitWdwTitle();
  else vok_wintitle(w->title);
  bool locked = w->index == ZEL_WDW_CIRCUIT && ZelCircuitIsNotModifyable();
  vok_color(w->index == ZEL_WDW_CIRCUIT ? (locked ? 14 : 13) : w->color);
  vok_clear();
  if (locked) DrawLineGrid(0, 0, static_cast<int>(w->w * gfZelXScale), static_cast<int>(w->h * gfZelYScale));
  if (w->index == ZEL_WDW_CIRCUIT && w->shown && !is_not_unit(w->shown)) markOperatorsAndOperands(w->shown);
  if (w->shown && !is_not_unit(w->shown)) exec_queue(w->shown);
  if (w->index == ZEL_WDW_CIRCUIT) ZelRedrawBottomMenu();
  gpsCurrentIconWdw = prev;
  if (prev_id != VOK_NO_WINDOW) vok_winset(prev_id);
  if (w->index == ZEL_WDW_WIRE) ZelShowWire();
  return 0;
}

void ZelRedrawUnitIn(unitptr u, IconWindow* w) {
  if (!u || !u->exec || !w || w->id < 0 || !w->visible) return;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  gpsCurrentIconWdw = w;
  vok_winset(w->id);
  u->exec(u);
  gpsCurrentIconWdw = prev;
  if (prev_id != VOK_NO_WINDOW) vok_winset(prev_id);
}

void ZelResizeNotify(int id) {
  if (id < 0) return;
  IconWindow* w = ZelIconWindowOfId(id);
  int prev = vok_winget();
  vok_winset(id);
  // The handler is detached while the size is changed, so that vok_winresize cannot lead back into
  // this function. It is attached again at the end.
  vok_set_resize_notify_method(id, nullptr);
  if (w && (w->index == ZEL_WDW_WIRE || w->index == ZEL_WDW_CIRCUIT || w->index == ZEL_WDW_MODULES)) {
    // These three windows have a fixed size: whatever the user dragged them to, they return to the
    // table's size times the scale. Other windows get the runtime's own handling.
    vok_winresize(static_cast<int>(w->w * gfZelXScale), static_cast<int>(w->h * gfZelYScale), 1);
    ZelRedrawIconWdw(w);
  } else {
    vok_resize_notify(id);
  }
  vok_set_resize_notify_method(id, ZelResizeNotify);
  if (prev != VOK_NO_WINDOW) vok_winset(prev);
}

int ZelExposeEventHandler(int id) {
  IconWindow* w = ZelIconWindowOfId(id);
  if (!w) return 0;
  if (w->index == ZEL_WDW_CIRCUIT || w->index == ZEL_WDW_MODULES || w->index == ZEL_WDW_WIRE) {
    ZelRedrawIconWdw(w);
    return 1;
  }
  return 0;
}

namespace {
// Recursion goes through icons only; a wire or other unit inside an icon ends its branch. An icon
// without a wrapped unit is still searched for icons within it.
void map_windows(unitptr u, bool map) {
  if (!u || is_not_unit(u) || !isIconUnit(u)) return;
  if (unitptr w = ZelWrappedUnit(u)) {
    if (map) vok_map_all_windows(w);
    else vok_unmap_all_windows(w);
  }
  for (unitptr s = u->first; s; s = s->next) map_windows(s, map);
}
}  // namespace

void ZelMapWindowsOf(unitptr icon) { map_windows(icon, true); }
void ZelUnmapWindowsOf(unitptr icon) { map_windows(icon, false); }

static void set_cursor(int shape) {
  // Windows that are hidden or were never opened have a negative id and are passed over.
  for (int k : {ZEL_WDW_CIRCUIT, ZEL_WDW_MODULES, ZEL_WDW_WIRE})
    if (gasIconWdw[k].id >= 0) vok_set_cursor(gasIconWdw[k].id, shape);
  if (vok_XFlush) vok_XFlush();
}

void ZelSetNormalCursor() {
  if (!g_busy) return;
  g_busy = false;
  set_cursor(-1);
}

void ZelSetBusyCursor() {
  if (g_busy) return;
  g_busy = true;
  set_cursor(-2);
}
