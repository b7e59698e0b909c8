// The event record, the focus object and the action registry.
#include "canvas/events.h"

#include <cstring>

#include "canvas/annotations.h"
#include "canvas/hot_zones.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/wires.h"

namespace {

// The record ZelFillEvent overwrites for each event, and the fallback when ZelSetCurrentEvent gets
// null. Copy what must outlive the next event.
EditorEvent g_event;
EditorEvent* g_current = &g_event;
// Button state is kept between events and corrected in ZelFillEvent when a release went unseen.
int32_t g_held[3] = {0, 0, 0};

unitptr guFocusObj = nullptr;
IconWindow* gpsFocusWdw = nullptr;
// The winner of the search in progress; it becomes guFocusObj only after the old focus object has
// been told of its loss.
unitptr guNextFocusObj = nullptr;
IconWindow* gpsNextFocusWdw = nullptr;
ZelAction gEventHandler = nullptr;
void* gpEventData = nullptr;
int giPersistent = 0;
ZelAction gLastRun = nullptr;

void adapt(unitptr u) {
  if (u && !is_not_unit(u) && u->adapt) u->adapt(u);
}

// Runs a unit's adapt method with its window current (editor and runtime window).
void adapt_in(unitptr u, IconWindow* w) {
  // The unit may belong to another window than the one being searched, so both the editor's and
  // the runtime's current window are switched for the call and put back afterwards.
  IconWindow* saved = gpsCurrentIconWdw;
  int saved_id = vok_winget();
  bool switch_wdw = w && w != gpsCurrentIconWdw;
  if (switch_wdw) {
    gpsCurrentIconWdw = w;
    if (w->id >= 0) vok_winset(w->id);
  }
  adapt(u);
  if (switch_wdw) {
    gpsCurrentIconWdw = saved;
    if (saved_id != vok_winget()) vok_winset(saved_id);
  }
}

// Asks a candidate; true when it registered an action.
bool ask(unitptr u) {
  // Clearing gEventHandler before the search is what makes this test valid: a candidate claims the
  // pointer by registering an action from its adapt method.
  if (!u || is_not_unit(u)) return false;
  adapt(u);
  return gEventHandler != nullptr;
}

}  // namespace

EditorEvent* ZelGetCurrentEvent() { return g_current; }
void ZelSetCurrentEvent(EditorEvent* ev) { g_current = ev ? ev : &g_event; }

void ZelRegisterAction(ZelAction action, void* data) {
  // The first registration wins. Later ones are ignored until UpdateFocusObj, a sticky
  // registration or an invalidation clears the handler.
  if (gEventHandler) return;
  gEventHandler = action;
  gpEventData = data;
  giPersistent = 0;
}

// Replaces whatever is registered, and a sticky action blocks the focus search until it is
// released. Passing a null action releases it.
int ZelRegisterStickyAction(ZelAction action, void* data) {
  gEventHandler = action;
  gpEventData = data;
  giPersistent = action != nullptr ? 1 : 0;
  return giPersistent;
}

void ZelInvalidateAsFocusObj(unitptr unit) {
  // Drops the focus together with the action and its data, even a sticky one, so none of them
  // keeps pointing to the unit. Nothing happens for a unit that is not the focus object.
  if (!unit || unit != guFocusObj) return;
  guFocusObj = nullptr;
  gpsFocusWdw = nullptr;
  gEventHandler = nullptr;
  gpEventData = nullptr;
  giPersistent = 0;
}

unitptr ZelFocusObj() { return guFocusObj; }
ZelAction ZelRegisteredAction() { return gEventHandler; }
void* ZelRegisteredActionData() { return gpEventData; }
int ZelActionIsSticky() { return giPersistent; }

// Picks the unit under the pointer and leaves its action registered. Icon adapt methods read
// ZelGetCurrentEvent, so ev must be the current event for them to see the codes set here.
void UpdateFocusObj(EditorEvent* ev, int keep_focus) {
  if (giPersistent) return;
  if (!ev || !ev->wdw) return;
  unitptr c = ev->wdw->shown;
  guNextFocusObj = nullptr;
  gpsNextFocusWdw = nullptr;
  gEventHandler = nullptr;
  gpEventData = nullptr;
  // The container is not kept as focus object, so it gets no focus-lost call.
  if (guFocusObj == c) {
    guFocusObj = nullptr;
    gpsFocusWdw = nullptr;
  }
  int code = ev->code;
  // Candidates see a probe instead of the real event; the real code is restored at the end for the
  // action that runs next.
  ev->code = ZEL_EV_PROBE;
  if (gpsCurrentIconWdw && gpsCurrentIconWdw->id >= 0) vok_winset(gpsCurrentIconWdw->id);

  // Candidates in order: the container's notes, the focus object (when
  // kept and no wire), the icons from the last to the first, the wires from
  // the first to the last, the container itself.
  unitptr found = nullptr;
  if (unitptr notes = ZelAnnotationUnitOf(c))
    if (ask(notes)) found = notes;
  if (!found && keep_focus && guFocusObj && !is_not_unit(guFocusObj) && !isWireUnit(guFocusObj))
    if (ask(guFocusObj)) found = guFocusObj;
  if (!found && c)
    for (unitptr s = c->last; s && !found; s = s->prev)
      if (isIconUnit(s) && ask(s)) found = s;
  if (!found && c)
    for (unitptr s = c->first; s && !found; s = s->next)
      if (isWireUnit(s) && ask(s)) found = s;
  if (!found && c && ask(c)) found = c;
  if (found) {
    guNextFocusObj = found;
    gpsNextFocusWdw = gpsCurrentIconWdw;
  }

  // The loss is reported before the gain, and in the old object's own window. If the container
  // wins, its action stays registered but no focus object remains.
  if (guNextFocusObj != guFocusObj) {
    if (guFocusObj && !is_not_unit(guFocusObj)) {
      ev->code = ZEL_EV_FOCUS_LOST;
      adapt_in(guFocusObj, gpsFocusWdw);
    }
    if (guNextFocusObj != c) {
      ev->code = ZEL_EV_FOCUS_GAINED;
      if (guNextFocusObj) adapt(guNextFocusObj);
      guFocusObj = guNextFocusObj;
      gpsFocusWdw = gpsNextFocusWdw;
    } else {
      guFocusObj = nullptr;
      gpsFocusWdw = nullptr;
    }
  }
  ev->code = code;
}

void UpdateFocusObjFromPointer(IconWindow* w, int keep_focus) {
  if (!w || w->id < 0 || !w->visible) return;
  // Searches with a copy, so the last event's record stays intact. The copy is made current for
  // the adapt methods and must be replaced before returning, as it lives on the stack.
  EditorEvent probe = g_event;
  probe.wdw = w;
  probe.window = w->id;
  probe.code = MotionNotify;
  unsigned state = 0;
  zel_query_pointer(w, &probe.x, &probe.y, &state);
  EditorEvent* saved = g_current;
  g_current = &probe;
  UpdateFocusObj(&probe, keep_focus);
  g_current = saved;
}

// Runs the focus object's adapt method for a key event (in its own window).
void ZelAdaptFocusObjForKey() {
  if (guFocusObj && !is_not_unit(guFocusObj)) adapt_in(guFocusObj, gpsFocusWdw);
}

EditorEvent* ZelFillEvent(const XEvent* xev, int window_id) {
  EditorEvent& e = g_event;
  std::memcpy(&e.xevent, xev, sizeof(XEvent));
  e.wdw = nullptr;
  e.code = xev->type;
  e.window = window_id;
  for (IconWindow& w : gasIconWdw) {
    if (w.id == window_id && w.id >= 0 && w.visible) {
      e.wdw = &w;
      gpsCurrentIconWdw = &w;
      int px = 0, py = 0;
      switch (xev->type) {
        case KeyPress:
        case KeyRelease: px = xev->xkey.x, py = xev->xkey.y; break;
        case ButtonPress:
        case ButtonRelease: px = xev->xbutton.x, py = xev->xbutton.y; break;
        case MotionNotify: px = xev->xmotion.x, py = xev->xmotion.y; break;
        case EnterNotify:
        case LeaveNotify: px = xev->xcrossing.x, py = xev->xcrossing.y; break;
        default: break;
      }
      e.x = static_cast<int32_t>(px / gfZelXScale);
      // X counts y downward from the top, the circuit upward from the bottom: at scale 1 in a
      // window 400 high, py = 0 gives 399.
      e.y = static_cast<int32_t>((w.h - 1) - py / gfZelYScale);
      break;
    }
  }
  if (xev->type == ButtonPress || xev->type == ButtonRelease) {
    e.button = static_cast<int32_t>(xev->xbutton.button);
    if (e.button >= 1 && e.button <= 3) g_held[e.button - 1] = xev->type == ButtonPress ? 1 : 0;
  } else {
    e.button = 0;
    // A recorded button may have been released without an event arriving here. A release still
    // queued is put back, to be handled in its turn; otherwise the runtime is asked for the true
    // state.
    if (g_held[0] || g_held[1] || g_held[2]) {
      XEvent rel;
      Display* d = vok_XDisplay();
      if (d && XCheckMaskEvent(d, ButtonReleaseMask, &rel)) {
        vok_put_back_event(&rel);
      } else {
        int h[3] = {0, 0, 0};
        vok_query_buttons(h);
        for (int k = 0; k < 3; ++k) g_held[k] = h[k];
      }
    }
  }
  for (int k = 0; k < 3; ++k) e.held[k] = g_held[k];
  e.key = vok_XGetKey();
  g_current = &e;
  return &e;
}

// The registered action with its data, for the loop.
ZelAction ZelLastActionRun() { return gLastRun; }

int ZelRunRegisteredAction(EditorEvent* ev) {
  if (!gEventHandler) return 0;
  // Recorded before the call, since the action may replace or clear the registration. The return
  // value says that an action ran, not what it returned.
  gLastRun = gEventHandler;
  gEventHandler(ev, gpEventData);
  return 1;
}
