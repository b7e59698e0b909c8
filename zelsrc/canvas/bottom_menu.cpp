/*
 * Opens, draws and closes the strip at the bottom of the Circuit window, and changes which
 * container that window shows. ZelServeBottomMenu takes each event and opens the strip by key or
 * by pointer; once the pointer has left, later events pass through ZelDisableBottomMenu until the
 * delay has run out. The strip's state lies in the globals below, and gfMenuHeight decides the hit
 * area, the drawing and the clip alike. Opening and closing containers work on the window's shown
 * unit, which must be set before the redraws that follow.
 */
#include "canvas/bottom_menu.h"

#include <sys/time.h>

#include <cmath>

#include "canvas/canvas_hooks.h"
#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/icon_draw.h"
#include "canvas/pointer_actions.h"
#include "canvas/scope_draw.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wire_window.h"
#include "model/executor.h"
#include "model/modify.h"
#include "model/class_methods.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/move_icons.h"
#include "model/scopes.h"
#include "model/variables.h"
#include "model/wires.h"

int giBottomMenuActive = 0;
int giStableMenu = 0;
int giPrepareDisable = 0;
// Takes two values here: 0.02 closed and 0.32 open. It changes together with giBottomMenuActive.
float gfMenuHeight = 0.02f;
float gfDelayTime = 0.1f;

namespace {

// When the pointer was first noticed off the strip. It starts at zero, so before any such moment
// the elapsed time exceeds any ordinary delay.
timeval sTime{};

const uint64_t kRightShift = 65506;

IconWindow* circuit_window() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }
bool circuit_visible() { return circuit_window()->visible && circuit_window()->id >= 0; }
unitptr displayed() { return circuit_window()->shown; }
unitptr prototypes() { return gasIconWdw[ZEL_WDW_MODULES].shown; }

// Unscaled units, as ZelRectf and ZelDrawTile get them here; for vok_ drawing calls the values are
// multiplied by gfZelXScale or gfZelYScale first.
float height() { return static_cast<float>(circuit_window()->h); }
float width() { return static_cast<float>(circuit_window()->w); }

// Runs draw in the Circuit window with clipping off; the clip leaves out the strip after.
template <typename F>
void unclipped(F draw) {
  // Both the current window record and the vok window are switched, and both are put back, so
  // callers may be drawing elsewhere.
  IconWindow* w = circuit_window();
  if (!circuit_visible()) return;
  IconWindow* prev = gpsCurrentIconWdw;
  int prev_id = vok_winget();
  gpsCurrentIconWdw = w;
  if (prev_id != w->id) vok_winset(w->id);
  vok_no_clipping();
  draw();
  ZelClipAboveBottomMenu();
  gpsCurrentIconWdw = prev;
  if (prev_id != VOK_NO_WINDOW && prev_id != w->id) vok_winset(prev_id);
}

double seconds_since(const timeval& t) {
  timeval now;
  gettimeofday(&now, nullptr);
  // The microsecond part may be negative and still sums correctly: from 10.9 s to 11.1 s gives 1 -
  // 0.8 = 0.2.
  return static_cast<double>(now.tv_sec - t.tv_sec) + static_cast<double>(now.tv_usec - t.tv_usec) / 1e6;
}

// The small arrows at the strip's corners, kind 3 (up) on top of the open
// strip, kind 1 (down) at the bottom of the closed one.
void corner_arrows(int kind, float at) {
  // With height 500 and scale 1, a is 10 and d is 5: each arrow spans 5 to either side of its
  // centre, which lies 10 from the window's edge.
  float a = 0.02f * height();
  int d = static_cast<int>(a * gfZelYScale / 2);
  int y = static_cast<int>(at * gfZelYScale);
  for (float cx : {a, width() - a}) {
    int x = static_cast<int>(cx * gfZelXScale);
    vok_arrow(kind, x - d, y + 1, x + d, y + 2 * d, 10, 17, 16);
  }
}

// The prototype under the point (its squeezed height counted), or none.
unitptr prototype_at(int x, int y) {
  int q = static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2);
  for (unitptr s = prototypes() ? prototypes()->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelGetIconPos(s, &ix, &iy);
    if (ZelSelectsIcon(x - static_cast<int>(ix), y - static_cast<int>(iy) + q)) return s;
  }
  return nullptr;
}

void highlight_prototype_at(int x, int y) {
  // A highlight is cleared only if it belongs to the prototypes' container; one on a circuit icon
  // stays.
  if (unitptr p = prototype_at(x, y)) ZelHighlightIcon(1, p);
  else if (guHighlightedIcon && prototypes() && guHighlightedIcon->host == prototypes())
    ZelHighlightIcon(0, guHighlightedIcon);
}

// Marks a strip that became stable at its top corners.
void mark_stable() {
  unclipped([] {
    // 0.32 repeats the open strip's share, so this fits only while the strip is open. For height
    // 500 the left mark covers x 5 to 16 and y 150 to 159.
    float a = 0.02f * height(), m = 0.32f * height();
    vok_color(14);
    ZelRectf(a / 2, m - a, 1 + 1.5f * a, m - 1);
    ZelRectf(width() - 1.5f * a, m - a, width() - a / 2 + 1, m - 1);
  });
}

void show_wire_of(unitptr container) {
  if (guSelectedWire && (is_not_unit(guSelectedWire) || guSelectedWire->host != container)) guSelectedWire = nullptr;
  ZelShowWire();
}

bool by_reference_or_class(unitptr icon) { return ZelIconIsByReference(icon) || ZelIconExportsMethods(icon); }

}  // namespace

// y counts upwards from the window's bottom. With height 500 the closed strip takes y below 10,
// the open one y below 160.
int ZelIsInBottomMenuArea(int y) { return height() * gfMenuHeight > static_cast<float>(y) ? 1 : 0; }
int ZelBottomMenuActive() { return giBottomMenuActive; }
void ZelSetDelayTime(float seconds) { gfDelayTime = seconds; }

void ZelClipAboveBottomMenu() {
  if (!gZelCanvasHooks.compact_gui() || !circuit_visible()) return;
  int prev = vok_winget();
  vok_winset(circuit_window()->id);
  vok_clip_rectangle(0, static_cast<int>(gfMenuHeight * height() * gfZelYScale + 1),
                     static_cast<int>(width() * gfZelXScale), static_cast<int>(height() * gfZelYScale));
  if (prev != VOK_NO_WINDOW) vok_winset(prev);
}

void ZelEnableBottomMenu() {
  if (giBottomMenuActive) return;
  // Set before the redraw, which reads both the height and the active flag.
  gfMenuHeight = 0.32f;
  giBottomMenuActive = 1;
  ZelRedrawBottomMenu();
  // A delay of exactly 0 means the pointer opened the strip. The strip grows by 0.32 - 0.02 = 0.30
  // of the height, and the warp uses that distance less 10.
  if (gpsCurrentIconWdw == circuit_window() && gfDelayTime == 0.0f && circuit_visible()) {
    int prev = vok_winget();
    vok_winset(circuit_window()->id);
    vok_warp_pointer(0, static_cast<int>((0.3f * height() - 10) * gfZelYScale));
    if (prev != VOK_NO_WINDOW) vok_winset(prev);
  }
}

void ZelDisableBottomMenu() {
  // Does nothing until the delay has passed since sTime, so a caller may have to ask again.
  if (!giBottomMenuActive || seconds_since(sTime) <= gfDelayTime) return;
  // The state is reset before clip and redraw, so that both already work with the closed strip.
  giPrepareDisable = giBottomMenuActive = giStableMenu = 0;
  gfMenuHeight = 0.02f;
  ZelClipAboveBottomMenu();
  ZelRedrawIconWdw(circuit_window());
  if (gfDelayTime == 0.0f && circuit_visible()) {
    int prev = vok_winget();
    vok_winset(circuit_window()->id);
    vok_warp_pointer(0, static_cast<int>(-(0.3f * height() - 5) * gfZelYScale));
    if (prev != VOK_NO_WINDOW) vok_winset(prev);
  }
}

void ZelRedrawBottomMenu() {
  if (!gZelCanvasHooks.compact_gui() || !circuit_visible()) return;
  unclipped([] {
    float m = height() * gfMenuHeight;
    if (giBottomMenuActive) {
      ZelDrawTile(14, 16, 17, 0, 0, width() - 1, m);
      if (!giStableMenu) corner_arrows(3, m - 0.02f * height());
      if (unitptr box = prototypes())
        for (unitptr s = box->first; s; s = s->next)
          if (isIconUnit(s)) exec_unit(s);
    } else {
      ZelDrawTile(13, 16, 17, 1, 0, width() - 1, m);
      corner_arrows(1, 0);
    }
  });
}

bool ZelServeBottomMenu(unitptr container, EditorEvent* ev) {
  bool enabled = false;
  if (ev->code == KeyPress && ev->key == kRightShift && !ev->held[0]) {
    // Repeats of the key are swallowed here, so that a run of them counts as one toggle.
    while (vok_XGetKey() == kRightShift) {
    }
    // Small but not 0, which keeps ZelEnableBottomMenu from warping the pointer when the key opens
    // the strip.
    gfDelayTime = 0.01f;
    giPrepareDisable = 0;
    if (!giBottomMenuActive) {
      giStableMenu = 1;
      ZelEnableBottomMenu();
      enabled = true;
    } else if (giStableMenu) {
      ZelDisableBottomMenu();
      return true;
    } else {
      // The strip was open through the pointer; the key now pins it instead of closing it.
      giStableMenu = 1;
      mark_stable();
      return true;
    }
  } else if (ZelIsInBottomMenuArea(ev->y)) {
    // Coming back into the strip cancels a pending close.
    giPrepareDisable = 0;
    gfDelayTime = 0.0f;
    if (!giBottomMenuActive) ZelEnableBottomMenu();
    enabled = true;
  }
  if (enabled) {
    ZelRegisterAction(IconOpAction, container);
    highlight_prototype_at(ev->x, ev->y);
    return true;
  }
  // No timer runs: the first event off the strip starts the clock, and a later one closes it once
  // the delay is over. The event is not used up.
  if (giBottomMenuActive && !giStableMenu && ev->key != kRightShift) {
    if (!giPrepareDisable) {
      gettimeofday(&sTime, nullptr);
      giPrepareDisable = 1;
    } else {
      ZelDisableBottomMenu();
    }
  }
  return false;
}

// ---- opening and closing containers ------------------------------------------------

namespace {

// I becomes the displayed container.
void show_container(unitptr icon, bool class_container) {
  IconWindow* w = circuit_window();
  w->shown = icon;
  guSelectedWire = nullptr;
  if (!class_container) ZelResolveVarsWithSlotsOf(icon);
  show_wire_of(icon);
  ZelRedrawIconWdw(w);
  if (!class_container) {
    ZelUpdateScopes(0, icon);
    // ZelDrawAllScopes runs with the Circuit window as current one. Only the record is restored
    // afterwards; the vok window stays switched.
    IconWindow* prev = gpsCurrentIconWdw;
    gpsCurrentIconWdw = w;
    if (w->id >= 0) vok_winset(w->id);
    ZelDrawAllScopes(1, icon);
    gpsCurrentIconWdw = prev;
  }
  if (guHighlightedIcon) ZelHighlightIcon(0, guHighlightedIcon);
  guHighlightedIcon = nullptr;
}

// Icons that are neither containers, thread boxes nor exporters of methods are ignored. Class
// containers are locked against changes whatever lock_by_reference says.
void open_container(unitptr icon, bool lock_by_reference) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u) return;
  if (ZelIsContainerOrThreadBox(u)) {
    vok_infer_thread_safety_for(u);
    ZelCheckAndUpdateSubIcons(icon);
    if (lock_by_reference && ZelIconIsByReference(icon)) ZelMakeCircuitUnmodifyable(1);
    show_container(icon, false);
  } else if (ZelIconExportsMethods(icon)) {
    ZelMakeCircuitUnmodifyable(1);
    show_container(icon, true);
  }
}

}  // namespace

void OpenIcon(unitptr icon) {
  // Only a direct child of the displayed container is accepted; OpenCircuit has no such condition.
  if (!isIconUnit(icon) || !displayed() || icon->host != displayed() || !circuit_window()->visible) return;
  if (vok_is_active_thread_box(ZelWrappedUnit(icon))) return;
  open_container(icon, true);
}

void OpenCircuit(unitptr icon) {
  if (isIconUnit(icon)) open_container(icon, false);
}

void ZelOpenCircuit(unitptr icon) {
  if (icon && circuit_window()->visible) OpenCircuit(icon);
}

int ZelCloseIcon() {
  if (!circuit_window()->visible) return 0;
  unitptr d = displayed();
  if (!d) return 0;
  // The root has no host to climb to, so the answer is 0 even after a rebuild.
  if (d == guRootIcon) {
    // Climbing out of the root rebuilds it from its user dialog.
    IconRecord* r = ZelIconRecord(d);
    if (r && r->user_dialog) {
      vok_clear_exception();
      unitptr n = ZelModifyIcon1(d, nullptr);
      // The rebuild may answer another unit than d, so everything from here on uses n.
      circuit_window()->shown = n;
      ZelUpdateScopes(-1, n);
      ZelFindWindowHosts(n);
      ZelExecInitMethods(n);
      ZelReportAnyInitializationErrors(n);
    }
    return 0;
  }
  unitptr host = d->host;
  if (!isIconUnit(host)) return 0;
  guSelectedIcon = d;
  if (unitptr u = ZelWrappedUnit(d)) vok_infer_thread_safety_for(u);
  ZelIconUsesVariables(d);
  // The lock is lifted only when no enclosing container below the root needs it. With A by
  // reference holding class container B, closing B keeps the lock and closing A lifts it.
  if (ZelCircuitIsNotModifyable() && by_reference_or_class(d)) {
    bool locked = false;
    for (unitptr h = host; h && h != guRootIcon && isIconUnit(h); h = h->host)
      if (by_reference_or_class(h)) locked = true;
    if (!locked) ZelMakeCircuitUnmodifyable(0);
  }
  // The container just left becomes the only selected icon of its host, ready for the commands on
  // the selected icon.
  ZelDeselectSubicons(host);
  ZelSelectIcon(d);
  guSelectedIcon = d;
  guSelectedWire = nullptr;
  ZelShowWire();
  circuit_window()->shown = host;
  ZelResolveVarsWithSlotsOf(host);
  ZelShowWire();
  ZelUpdateScopes(-1, host);
  ZelNoHighlights(host);
  if (guHighlightedIcon && guHighlightedIcon->host == host) guHighlightedIcon = nullptr;
  ZelRedrawIconWdw(circuit_window());
  vok_sleep(0.2);
  return 1;
}

void ZelDisplayError(unitptr icon) {
  if (!icon || icon == guRootIcon || !icon->host) return;
  unitptr host = icon->host;
  // The selection is set before the host is shown, so the drawing can include it. OpenCircuit is
  // used because the host may lie anywhere in the circuit.
  ZelDeselectSubicons(host);
  setIconSelected(icon, 0, host);
  if (circuit_window()->visible) OpenCircuit(host);
}

// ---- commands on the selected icon -------------------------------------------------

unitptr ZelSingleSelectedIcon() { return ZelNumSelectedIcons(displayed()) == 1 ? guSelectedIcon : nullptr; }

void ZelOpenSelectedIcon() {
  unitptr icon = ZelSingleSelectedIcon();
  unitptr u = ZelWrappedUnit(icon);
  if (u && (ZelIsContainerOrThreadBox(u) || ZelIconExportsMethods(icon))) OpenIcon(icon);
}

void ZelModifySelectedIcon() {
  unitptr icon = ZelSingleSelectedIcon();
  if (icon && ZelIconAllowsModify(icon)) ModifySelectedIcon(icon);
}

void ZelParametersForSelectedIcon() {
  unitptr icon = ZelSingleSelectedIcon();
  if (!icon || !IconHasParameters(icon)) return;
  ctrl_icon_unit(0, icon);
  // Redraws whichever window is current after the call, not necessarily the Circuit window.
  if (gpsCurrentIconWdw) ZelRedrawIconWdw(gpsCurrentIconWdw);
}
