/*
 * Decides what the mouse does at each spot of an icon or container, and carries out those actions.
 * During the focus search adapt_icon_unit gets a probe, finds the zone under the pointer and
 * registers an action with the icon or a static pick as data; ZelRunRegisteredAction later passes
 * it the real event. The picks keep a field or command menu with its popup alive between events.
 * An icon about to be deleted must go through ZelForgetIconInHotZones, or the picks would still
 * point to it.
 */
#include "canvas/hot_zones.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/bottom_menu.h"
#include "canvas/canvas_hooks.h"
#include "canvas/draw.h"
#include "canvas/icon_draw.h"
#include "canvas/pointer_actions.h"
#include "canvas/popup.h"
#include "canvas/selection.h"
#include "canvas/titles.h"
#include "canvas/wire_draw.h"
#include "canvas/windows.h"
#include "canvas/wrap.h"
#include "folders/folders.h"
#include "model/class_methods.h"
#include "model/field_values.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/executor.h"
#include "model/modify.h"
#include "model/loadable.h"
#include "model/pin_info.h"
#include "model/popup_cmds.h"
#include "canvas/scope_draw.h"
#include "model/scopes.h"
#include "model/text_buffer.h"
#include "model/wires.h"

unitptr guHighlightedIcon = nullptr;
// 0 shows no popup over a pin, 1 its info text, 2 its values.
int giDisplayFieldInfo = 0;

namespace {

// Registered actions receive pointers to these picks, so they must outlive the call that fills
// them. They own their popups, and g_commands also owns its command text, which is released with
// free.
ZelFieldPick g_pick = {nullptr, nullptr, nullptr};
ZelFieldPick g_box_pick = {nullptr, nullptr, nullptr};
ZelCommandPick g_commands = {nullptr, nullptr, nullptr};

bool in_zone(int row, float rx, float ry) {
  const IconGeometryEntry& z = gpsIconDef[row];
  // Edges are excluded, so adjoining zones do not both match: x = 25 belongs neither to row 3 (10
  // to 25) nor to row 4 (25 to 40).
  return z.x < rx && rx < z.x + z.w && z.y < ry && ry < z.y + z.h;
}

// A window offers an action only if its letter occurs in the window's action string; a window
// without a string offers none.
bool allows(IconWindow* w, char letter) { return w && w->actions && std::strchr(w->actions, letter); }

bool button1_press(const EditorEvent* ev) { return ev->code == ButtonPress && ev->button == 1; }

void redraw(unitptr icon, IconWindow* w) { ZelRedrawUnitIn(icon, w); }

}  // namespace

int ZelSelectsIcon(int rx, int ry) { return rx > 0 && rx < 80 && ry > 0 && ry < 80; }

// Maps a point relative to the icon to the field whose share of the strip it lies in, and returns
// the wrapped unit. On a miss it returns nullptr and leaves *field untouched.
unitptr selectsField(vok_field** field, unitptr icon, int rx, int ry) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w || ry <= 0 || ry >= 80) return nullptr;
  vok_field** side = nullptr;
  int n = 0;
  if (rx > 0 && rx < 10) {
    side = w->inp;
    n = w->ninp;
  } else if (rx > 70 && rx < 80) {
    side = w->out;
    n = w->nout;
  }
  if (!side || n <= 0) return nullptr;
  // Field 0 is at the top, as in getFieldGeom. With 4 fields, ry = 70 gives 4 * 10 / 80 = 0 and ry
  // = 30 gives 4 * 50 / 80 = 2.
  int k = static_cast<int>(n * (80 - ry) / 80);
  if (k < 0 || k >= n) return nullptr;
  *field = side[k];
  return w;
}

unitptr ZelSelectsBoxField(vok_field** field, unitptr container, int x, int y) {
  IconWindow* w = nullptr;
  for (int k : {ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE})
    if (container && gasIconWdw[k].shown == container) w = &gasIconWdw[k];
  if (!w || w->w <= 0 || w->h <= 0) return nullptr;
  IconWindow* saved = gpsCurrentIconWdw;
  // getFieldGeom scales by the current window, so the container's window is made current for the
  // test and the former one restored on hit and miss alike.
  gpsCurrentIconWdw = w;
  float ix, iy;
  ZelGetIconPos(container, &ix, &iy);
  // Window coordinates are first brought to the 80-unit square to find the field: in a window 800
  // wide, x = 40 becomes 4, within the input strip. The point must then also lie on the bar
  // itself.
  int rx = static_cast<int>(x * 80.0f / w->w), ry = static_cast<int>(y * 80.0f / w->h);
  vok_field* f = nullptr;
  unitptr hit = nullptr;
  float x1, y1, x2, y2, pitch;
  if (selectsField(&f, container, rx, ry) && getFieldGeom(container, f, &x1, &y1, &x2, &y2, &pitch) &&
      x >= x1 && x <= x2 && y >= y1 && y <= y2) {
    *field = f;
    hit = container;
  }
  gpsCurrentIconWdw = saved;
  return hit;
}

void zel_query_pointer(IconWindow* w, int32_t* x, int32_t* y, unsigned* state) {
  if (!w || w->id < 0) return;
  // The window stays the runtime's current one after the call.
  vok_winset(w->id);
  int px = 0, py = 0;
  vok_query_pointer(vok_XWindow(), &px, &py, state);
  // The runtime's y is turned back into a distance from the top and then converted as in
  // ZelFillEvent, so a queried pointer and an event at the same place agree.
  float h = static_cast<float>(w->h);
  *x = static_cast<int32_t>(px / gfZelXScale);
  *y = static_cast<int32_t>((h - 1) - ((h * gfZelYScale - 1) - py) / gfZelYScale);
}

// Wraps any integer into 0 to 2: 3 becomes 0, and -1 becomes 2 because 3 is added before the
// second remainder.
void ZelSetPinInfoMode(int mode) { giDisplayFieldInfo = ((mode % 3) + 3) % 3; }

const ZelFieldPick* ZelLastFieldPick() { return &g_pick; }
const ZelCommandPick* ZelLastCommandPick() { return &g_commands; }

// The outcome is the registered action, not the return value, which is 0 on every path. Order
// matters throughout: an earlier zone returns before later ones are tested.
int adapt_icon_unit(unitptr icon) {
  EditorEvent* ev = ZelGetCurrentEvent();
  IconRecord* r = ZelIconRecord(icon);
  if (!ev || !r) return 0;
  IconWindow* win = ev->wdw;
  bool compact_circuit = gZelCanvasHooks.compact_gui() && icon == gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  if (compact_circuit && ZelServeBottomMenu(icon, ev)) return 0;
  // A container shown in its window acts as background. For a probe, a class showing its methods
  // offers closing, otherwise a pin bar starts a wire, and elsewhere the circuit window offers
  // area selection.
  if (icon == gasIconWdw[ZEL_WDW_CIRCUIT].shown || icon == gasIconWdw[ZEL_WDW_WIRE].shown) {
    bool circuit = icon == gasIconWdw[ZEL_WDW_CIRCUIT].shown;
    if (ev->code == KeyPress && ev->key == 'a') {
      ZelToggleCircuitDisplay();
      ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    } else if (ev->code == ZEL_EV_PROBE) {
      vok_field* f = nullptr;
      if (ZelIconExportsMethods(icon)) {
        ZelRegisterAction(CloseIconAction, icon);
      } else if (ZelSelectsBoxField(&f, icon, ev->x, ev->y) && !ZelCircuitIsNotModifyable()) {
        g_box_pick = {icon, f, nullptr};
        ZelRegisterAction(StartWireFromContainerPinAction, &g_box_pick);
      } else if (circuit) {
        ZelRegisterAction(SelectAreaAction, icon);
      }
    }
    return 0;
  }
  // The scope is tested before the icon's own zones, since its handle need not lie inside the
  // icon.
  if (ZelSelectsScope(ev->x, ev->y, icon)) {
    if (ev->code == ZEL_EV_PROBE && !ZelCircuitIsNotModifyable()) {
      ZelRegisterAction(ZelAdjustScopeAction, icon);
      ZelHighlightScope(icon);
    }
    return 0;
  }
  float ix, iy;
  ZelGetIconPos(icon, &ix, &iy);
  // From here on the pointer is relative to the icon's lower left corner, the system gpsIconDef
  // uses.
  int rx = ev->x - static_cast<int>(ix), ry = ev->y - static_cast<int>(iy);
  if (ev->code == ZEL_EV_PROBE) ZelUnhighlightScope(icon);
  // A probe highlights and then goes on to the zones below to register an action, whereas the
  // focus codes only change the highlight and return.
  if (ev->code == ZEL_EV_PROBE && ZelSelectsIcon(rx, ry)) {
    r->flags |= ZEL_ICON_HIGHLIGHTED;
    redraw(icon, win);
    guHighlightedIcon = icon;
  } else if (ev->code == ZEL_EV_FOCUS_GAINED) {
    r->flags |= ZEL_ICON_HIGHLIGHTED;
    redraw(icon, win);
    guHighlightedIcon = icon;
    return 0;
  } else if (ev->code == ZEL_EV_FOCUS_LOST) {
    if (r->flags & ZEL_ICON_HIGHLIGHTED) {
      r->flags &= ~ZEL_ICON_HIGHLIGHTED;
      if (guHighlightedIcon == icon) guHighlightedIcon = nullptr;
      redraw(icon, win);
    }
    return 0;
  }
  // Icons in the modules window are drawn squeezed by some text height. Zones tested with ryq are
  // shifted by that amount, the others use ry; in other windows q is 0 and both agree.
  int q = icon->host && icon->host == gasIconWdw[ZEL_WDW_MODULES].shown
              ? static_cast<int>(giZelSqueezeDy * gfVokCurrentFontDy + 2)
              : 0;
  int ryq = ry + q;
  if (win) gpsCurrentIconWdw = win;
  if (!ZelSelectsIcon(rx, ry)) return 0;
  if (ev->code == KeyPress) {
    if (win && win->index == ZEL_WDW_CIRCUIT && ev->key == 's') {
      if (toggleIconSelectState(icon)) redraw(icon, win);
      return 0;
    }
  } else if (ev->code == KeyRelease) {
    return 0;
  }
  // Methods shown inside a class icon cannot be moved, removed or rewired here, nor can anything
  // in a circuit that is not modifiable.
  bool host_exports = icon->host && isIconUnit(icon->host) && ZelIconExportsMethods(icon->host);
  bool modifiable = !host_exports && !ZelCircuitIsNotModifyable();
  vok_field* f = nullptr;
  // Pin strips come before the button zones. Staying on the same field keeps the pick and its open
  // popup; a new field frees the old popup first.
  if (allows(win, 'w') && selectsField(&f, icon, rx, ry)) {
    if (g_pick.icon != icon || g_pick.field != f) {
      ZelFreePopup(g_pick.popup);
      g_pick = {icon, f, nullptr};
    }
    // Where wires may not be changed, the pin still offers its information popup.
    ZelRegisterAction(modifiable ? AttachWireAction : FieldInfoAction, &g_pick);
    return 0;
  }
  float fx = static_cast<float>(rx), fy = static_cast<float>(ry), fq = static_cast<float>(ryq);
  bool modules = win && win->index == ZEL_WDW_MODULES;
  // Registered even when no zone matches, so that the icon claims the pointer and the focus search
  // does not go on to wires or the container.
  ZelAction a = NoAction;
  // Some zones serve two buttons, so the order of the tests decides: zone 5 is the command menu if
  // the window allows 'c', and the manual page if it allows '?'.
  if (in_zone(1, fx, fq) && modifiable) a = DragIconAction;
  else if (in_zone(3, fx, fy) && allows(win, '+')) a = OpenIconAction;
  else if (in_zone(4, fx, fy) && allows(win, 'h') && ZelIconAllowsModify(icon)) a = ModifyIconAction;
  else if (in_zone(7, fx, fy) && allows(win, 'x') && modifiable) a = RemoveIconAction;
  else if (in_zone(5, fx, fy) && allows(win, 'c') && !host_exports) a = FileIOAction;
  else if (in_zone(5, fx, fq) && allows(win, '?')) a = ManPageAction;
  else if (in_zone(6, fx, fq) && allows(win, '?')) a = ExampleAction;
  else if (in_zone(3, fx, fq) && modules && isLoadableFolder(giCurrentFolder)) a = IconCreateAction;
  else if (in_zone(6, fx, fy) && allows(win, 'e')) a = IconExecAction;
  if (a == FileIOAction) {
    // The menu is rebuilt for the icon, so the previous text and popup are released before the
    // pick is overwritten.
    std::free(g_commands.commands);
    ZelFreePopup(g_commands.popup);
    g_commands = {icon, ZelMakeCommandMenu(icon), nullptr};
    ZelRegisterAction(a, &g_commands);
    return 0;
  }
  ZelRegisterAction(a, icon);
  return 0;
}

int NoAction(EditorEvent*, void*) { return 0; }
// Opens containers and class icons as circuits. For other icons it brings up a parameter dialog:
// the icon's own, the class's method form, or the host's when a method has no parameters itself.
int OpenIconAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  if (!button1_press(ev) || !isIconUnit(icon)) return 0;
  unitptr w = ZelWrappedUnit(icon);
  if ((w && ZelIsContainerOrThreadBox(w)) || ZelIconExportsMethods(icon)) {
    OpenIcon(icon);
    return 0;
  }
  unitptr host = icon->host;
  bool host_exports = isIconUnit(host) && ZelIconExportsMethods(host);
  unitptr ref = w ? vok_ref_of_method(w) : nullptr;
  // A method counts as a class method if it lies in a class icon or if the method it refers to has
  // a host that exports methods.
  bool class_method = host_exports || (ref && ref->host && (ref->host->flags & VOK_F_EXPORTS_METHODS));
  unitptr dialog_of = nullptr;
  if (IconHasParameters(icon)) {
    // The dialogs of a class's methods come from the class's method forms.
    if (class_method) {
      ZelParameterizeClassMethod(icon);
      return 0;
    }
    dialog_of = icon;
  } else if (host_exports && IconHasParameters(host)) {
    unitptr outer = host->host;
    // The class's dialog stands in for the method's only when the class icon is not itself inside
    // another class icon.
    if (!(isIconUnit(outer) && ZelIconExportsMethods(outer))) dialog_of = host;
  }
  if (!dialog_of) return 0;
  ctrl_icon_unit(0, dialog_of);
  if (gpsCurrentIconWdw) ZelRedrawIconWdw(gpsCurrentIconWdw);
  return 0;
}
int ModifyIconAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  if (!button1_press(ev) || !isIconUnit(icon)) return 0;
  vok_clear_exception();
  if (unitptr now = ModifySelectedIcon(icon)) ZelReportAnyInitializationErrors(now);
  return 0;
}

// Returns the icon now in place, which may differ from the argument, or nullptr if there is none.
// Callers must go on with the result and not with the old pointer.
unitptr ModifySelectedIcon(unitptr icon) {
  if (!isIconUnit(icon)) return nullptr;
  unitptr host = icon->host;
  UndrawVoidWires(guSelectedWire, host);
  // The icon may be replaced: whether its unit changed is told by the queue
  // of the host's unit, which stays.
  unitptr host_unit = ZelWrappedUnit(host);
  uint64_t queue_before = host_unit ? host_unit->queue_gen : 0;
  unitptr now = icon;
  unitptr w = ZelWrappedUnit(icon);
  // The special kinds are tested first, because ZelModifyIcon1 handles what is left and may
  // replace the icon. The virtual, dummy and class method cases keep the same icon.
  if (gZelCanvasHooks.is_remote_icon(icon)) {
    const char* remote = gZelCanvasHooks.remote_host_of(icon);
    // Box texts use % codes such as %n, so the host name is escaped to be shown literally. If no
    // box can be made, the answer counts as no.
    std::string question = std::string("%n Revert remote icon on host %n  \"") +
                           zel::EscapeForFormat(remote ? remote : "") + "\" to local? %n";
    unitptr box = gZelCanvasHooks.choose_box(question.c_str());
    int yes = box ? gZelCanvasHooks.query_loop(box) : 0;
    if (box) remove_unit(box);
    if (yes) {
      now = gZelCanvasHooks.fetch_remote_icon(icon);
      ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    }
  } else if (w && vok_is_virtual_method(w)) {
    ZelModifyVirtualMethod(icon);
  } else if (gZelModelHooks.is_dummy_icon(icon)) {
    gZelCanvasHooks.modify_dummy_icon(icon);
  } else if (isIconUnit(host) && ZelIconExportsMethods(host)) {
    ZelModifyClassMethod(icon);
  } else {
    now = ZelModifyIcon1(icon, nullptr);
  }
  if (!now) return nullptr;
  ZelUpdateScopes(-1, now->host);
  // A different queue generation means the host's units changed, and only then are window hosts
  // looked up and init methods run again.
  bool changed = host_unit && host_unit->queue_gen != queue_before;
  if (changed) {
    ZelFindWindowHosts(now);
    ZelExecInitMethods(now);
  }
  if (unitptr u = ZelWrappedUnit(now)) ctrl_unit(-48, u);
  return now;
}

// Must run while the icon pointer is still comparable and before its memory can be reused. The
// command text stays in g_commands until the next menu is built, which frees it.
void ZelForgetIconInHotZones(unitptr icon) {
  if (!icon) return;
  if (guHighlightedIcon == icon) guHighlightedIcon = nullptr;
  if (g_commands.icon == icon) {
    ZelFreePopup(g_commands.popup);
    g_commands.popup = nullptr;
    g_commands.icon = nullptr;
  }
  for (ZelFieldPick* p : {&g_pick, &g_box_pick})
    if (p->icon == icon) {
      ZelFreePopup(p->popup);
      *p = {nullptr, nullptr, nullptr};
    }
}

int RemoveIconAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  if (!button1_press(ev) || !isIconUnit(icon)) return 0;
  // Checked before the question and any change, so a running thread box stays as it is.
  if (vok_is_active_thread_box(ZelWrappedUnit(icon))) {
    gZelModelHooks.alert(" Cannot remove thread_box %n       while running      %n        ");
    return 0;
  }
  // Asks only if the preference is set and the icon contains units; class icons go without a
  // question. A box that cannot be made counts as no.
  if (gZelCanvasHooks.pref_confirm() && HasSubunits(icon) && !ZelIconExportsMethods(icon)) {
    unitptr box = gZelCanvasHooks.choose_box(" Delete the selected unit? %n     [has subunits!] %n");
    int answer = box ? gZelCanvasHooks.query_loop(box) : 0;
    if (box) remove_unit(box);
    if (answer == 0) return 0;
  }
  ZelDisableUndo();
  RmSelectedWireIfVoid();
  // Nothing may point into the icon once it is gone.
  for (unitptr u = guSelectedIcon; u; u = u->host)
    if (u == icon) guSelectedIcon = nullptr;
  // Climbing the hosts also catches a highlighted icon nested at any depth inside the one to be
  // removed, just as for the selected icon.
  for (unitptr u = guHighlightedIcon; u; u = u->host)
    if (u == icon) guHighlightedIcon = nullptr;
  // Read before the removal, because the icon can no longer be used afterwards. An emptied host
  // sets the load path back to the current directory.
  unitptr host = icon->host;
  ZelSetInteractiveMode(1);
  ZelRemoveIconWithWires(icon);
  if (NumSubiconsOf(host) == 0) gZelCanvasHooks.redefine_load_path(".");
  ZelSetInteractiveMode(0);
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  ZelUpdateScopes(1, shown);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  return 0;
}

// One menu use spans several events: the press opens the popup, motion moves the choice, and the
// release takes the result and closes it.
int FileIOAction(EditorEvent* ev, void* data) {
  auto* pick = static_cast<ZelCommandPick*>(data);
  if (!pick || !isIconUnit(pick->icon)) return 0;
  if (ev->code == ButtonPress) {
    if (!pick->popup) {
      const IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
      pick->popup = ZelPopupMenuForUnit(pick->commands, ev->x, ev->y, 0, c.w, c.h, ZelWrappedUnit(pick->icon));
    }
    ZelShowPopup(ev->x, ev->y, pick->popup);
  } else if (ev->code == MotionNotify) {
    if (pick->popup) ZelPointerMotionForPopup(ev, pick->popup);
  } else if (ev->code == ButtonRelease && pick->popup) {
    ZelButtonReleaseForPopup(pick->popup);
    // The result is fetched before the popup is freed, and belongs to this function. The popup
    // pointer is cleared before the command runs, so a command that removes the icon finds no
    // popup to free again.
    char* chosen = ZelGetPopupResult(pick->popup);
    ZelFreePopup(pick->popup);
    pick->popup = nullptr;
    RmSelectedWireIfVoid();
    // An empty item (as a menu without Define and Name shows) is no command.
    if (chosen && *chosen) ZelExecuteCommand(chosen, pick->icon);
    std::free(chosen);
  }
  return 0;
}
int ManPageAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  if (button1_press(ev) && isIconUnit(icon)) gZelCanvasHooks.man_page(icon);
  return 0;
}
int ExampleAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  if (button1_press(ev) && isIconUnit(icon)) gZelCanvasHooks.load_example(icon);
  return 0;
}

// Steps a single icon through the shell's hook. An exception handler only gets a note beside the
// pointer, and the current unit is reset on each path that gets past the press test.
int IconExecAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  if (!button1_press(ev) || !isIconUnit(icon)) return 0;
  unitptr host = icon->host;
  unitptr w = ZelWrappedUnit(icon);
  bool method = host && isIconUnit(host) && ZelIconExportsMethods(host);
  if (method && w && w->nopnd > 0) {  // an operator among the methods of a class
    vok_no_current_unit();
    return 0;
  }
  UndrawVoidWires(guSelectedWire, host);
  if (w && (w->flags & VOK_F_EXCEPTION_HANDLER)) {
    const IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
    std::free(ZelPopup("is exception handler: no execution!", ev->x, ev->y, 0, c.w, c.h, w));
  } else {
    gZelCanvasHooks.step_icon(icon);
    // A thread box is redrawn after the step, since stepping it may change the state its icon
    // shows.
    if (w && vok_is_thread_box(w)) ZelRedrawUnitIn(icon, &gasIconWdw[ZEL_WDW_CIRCUIT]);
  }
  vok_no_current_unit();
  return 0;
}

// ---- field information -------------------------------------------------------

namespace {

// The field of the pick's icon under the event's point is the pick's own.
bool same_field(const EditorEvent* ev, const ZelFieldPick* pick) {
  // Uses the same rounded position and truncation as adapt_icon_unit, so both agree on the field.
  float ix, iy;
  ZelGetIconPos(pick->icon, &ix, &iy);
  vok_field* f = nullptr;
  return selectsField(&f, pick->icon, ev->x - static_cast<int>(ix), ev->y - static_cast<int>(iy)) &&
         f == pick->field;
}

// The point lies on the field's bar (bounds included).
bool on_bar(const EditorEvent* ev, const ZelFieldPick* pick) {
  float x1, y1, x2, y2;
  if (!getFieldGeom(pick->icon, pick->field, &x1, &y1, &x2, &y2, nullptr)) return false;
  float x = static_cast<float>(ev->x), y = static_cast<float>(ev->y);
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// The popup of the pin information mode: the info text or the values.
bool open_field_popup(const EditorEvent* ev, ZelFieldPick* pick) {
  // Mode 0 opens nothing. The caller must have closed any earlier popup, since the result is read
  // from pick->popup.
  if (giDisplayFieldInfo == 1) {
    const char* t = ZelGetInfoFor(id_of_f(pick->field), is_out_f(pick->field), pick->icon);
    std::string text = t ? t : "[no info]";
    pick->popup = ZelDisplayFieldInfo(text.c_str(), ev->x, ev->y, -15, pick->field, pick->icon);
  } else if (giDisplayFieldInfo == 2) {
    pick->popup = ZelDisplayFieldValues(ev->x, ev->y, -15, pick->field, pick->icon);
  }
  return pick->popup != nullptr;
}

void close_field_popup(ZelFieldPick* pick) {
  ZelFreePopup(pick->popup);
  pick->popup = nullptr;
}

std::string text_of(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string text_of(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  // Texts longer than 255 characters are cut to fit the buffer.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace

// Returns true when the popup has used up the event, and false when the caller should handle it.
// self is the caller's own action, registered again so that it keeps receiving events while the
// popup is open.
bool ZelFieldPopupStep(EditorEvent* ev, ZelFieldPick* pick, ZelAction self) {
  if (ev->code == ButtonPress && ev->button == 2) {
    // Button 2 goes from 0 to 1 to 2 and back to 0, stores the mode, and replaces the popup to
    // match.
    ZelSetPinInfoMode(giDisplayFieldInfo + 1);
    gZelCanvasHooks.store_pin_info_mode(giDisplayFieldInfo);
    close_field_popup(pick);
    if (open_field_popup(ev, pick)) {
      ZelRegisterStickyAction(self, pick);
    } else {
      // The sticky action must be released first, because UpdateFocusObj returns at once while one
      // is held.
      ZelRegisterStickyAction(nullptr, nullptr);
      UpdateFocusObj(ev, 1);
    }
    return true;
  }
  if (pick->popup) {
    bool circuit = ev->wdw && ev->wdw->index == ZEL_WDW_CIRCUIT;
    // While the pointer is inside the popup it stays open and keeps the events; a button press or
    // leaving it closes it.
    if (circuit && ev->code != ButtonPress && ZelInsidePopup(ev->x, ev->y, pick->popup)) {
      if (ev->code == MotionNotify) DescribeFieldInTitle(pick->field);
      return true;
    }
    close_field_popup(pick);
    ZelRegisterStickyAction(nullptr, nullptr);
    // A press of button 1 on the same field closes the popup and is still passed on, so the same
    // click can serve the caller, with the action no longer sticky.
    if (button1_press(ev) && same_field(ev, pick)) {
      ZelRegisterAction(self, pick);
      return false;
    }
    UpdateFocusObj(ev, 1);
    return true;
  }
  IconRecord* r = ZelIconRecord(pick->icon);
  bool skipped = r && (r->flags & ZEL_ICON_SKIP);
  // Hovering over the bar opens the popup. The opening call stands last in the chain, so nothing
  // is created unless the other conditions hold.
  if (!skipped && !button1_press(ev) && same_field(ev, pick) && on_bar(ev, pick) && open_field_popup(ev, pick)) {
    ZelRegisterStickyAction(self, pick);
    return true;
  }
  return false;
}

int FieldInfoAction(EditorEvent* ev, void* data) {
  auto* pick = static_cast<ZelFieldPick*>(data);
  if (!pick || !isIconUnit(pick->icon) || !pick->field) return 0;
  if (ZelFieldPopupStep(ev, pick, FieldInfoAction)) return 0;
  if (ev->code == MotionNotify) DescribeFieldInTitle(pick->field);
  return 0;
}

// Builds a one-line summary: direction, field number and size, then values for numeric fields or
// the types for others. A field without pins gives an empty string.
std::string ZelFieldDescription(vok_field* f) {
  if (!f || f->npins <= 0 || !f->pins[0]) return std::string();
  vok_pin* first = f->pins[0];
  const char* io = is_out_f(f) ? "Out" : "In";
  char t = t_of_p(first);
  bool dynamic = f->npins == 1 && vok_is_dynarray_p(first, '*');
  std::string d;
  int n = std::abs(dim_of(f));
  char element = 0;
  if (dynamic) {
    n = vok_dim_of_dynarray_p(first);
    d = text_of("%sput field %d, %d els:", io, id_of_f(f), n);
    const char* name = vok_typename_of(first);
    // The type name's first letter in lower case serves as element type, so an array named with F
    // is read as 'f'.
    element = name ? static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))) : 0;
  } else {
    bool packed = is_packed(f) && t != 't' && t != '<' && t != 'v';
    d = text_of("%s %sput field %d, %d %s.", packed ? "packed" : "", io, id_of_f(f),
                packed ? dim_of_p(first) : f->npins, packed ? "els:" : "pins");
    // Colour 7 means mixed pin types, so values cannot be read with one type and the types are
    // listed instead.
    if (getFieldColor(f) == 7) {
      d += "Types: ";
      mkLengthLimitedDescription(&d, fmt_of_f(f), 200);
      return d;
    }
    if (!packed && !has_only_scalar_pins(f)) {
      if (f->npins == 1 && t == 't') {
        std::string v = first->val ? static_cast<const char*>(first->val) : "";
        // A long text keeps its start and end: 50 characters are shown as the first 30, two dots
        // and the last 10.
        if (v.size() > 31) v = v.substr(0, 30) + ".." + v.substr(v.size() - 10);
        d += " Value: \"" + v + "\"";
        return d.substr(0, 200);
      }
      d += "Types: ";
      mkLengthLimitedDescription(&d, vok_borrowed_fmt_of_f(f), 200);
      return d;
    }
  }
  // Shows the first four and last two values. With n = 10 these are 0 to 3, dots, 8 and 9; with n
  // = 5 the second loop starts at 4, so no value is repeated.
  int head = std::min(n, 4);
  for (int k = 0; k < head; ++k) d += text_of(" %g", static_cast<double>(fPinVal(f, k, t, element)));
  if (n > 6) d += " ...";
  for (int k = std::max(head, n - 2); k < n; ++k) d += text_of(" %g", static_cast<double>(fPinVal(f, k, t, element)));
  if (dynamic) d += " [dynamic]";
  return d.substr(0, 200);
}

void DescribeFieldInTitle(vok_field* field) {
  std::string d = ZelFieldDescription(field);
  vok_color(1);
  vok_wintitle(d.c_str());
  vok_color(0);
}

int CloseIconAction(EditorEvent* ev, void*) {
  // Button 3 closes the open container; the registered data is not needed, as ZelCloseIcon takes
  // no icon.
  if (ev->code == ButtonPress && ev->button == 3) ZelCloseIcon();
  return 0;
}

// The "=" box of a prototype in a loadable folder: new icons of the type are
// made by reference, or no longer, unless a constructor makes the type.
int IconCreateAction(EditorEvent* ev, void* data) {
  unitptr icon = static_cast<unitptr>(data);
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!button1_press(ev) || !r || !r->def) return 0;
  const char* type = gZelModelHooks.icon_type_name(r->def);
  // The folder index may be out of range when no folder is current, so it is checked before the
  // table is read.
  const char* folder = giCurrentFolder >= 0 && giCurrentFolder < NUMICONFOLDERS ? gasFolders[giCurrentFolder].name : nullptr;
  if (!type || is_compiled_unit(type, folder) || (ZelTypeRecordOf(r->def)->flags & 0x100)) return 0;
  // Toggles, so a second press turns creation by reference off again.
  r->flags ^= ZEL_ICON_BY_REFERENCE;
  exec_unit(icon);
  return 0;
}
