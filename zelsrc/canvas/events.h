// The event record of the editor's windows, the focus object under the
// pointer and the registry of the mouse action that holds the pointer.
#ifndef ZEL_CANVAS_EVENTS_H
#define ZEL_CANVAS_EVENTS_H

#include <X11/Xlib.h>

#include <cstdint>

#include "zel_plugin.h"

struct IconWindow;

// Codes beside the X event types (2 KeyPress ... 8 LeaveNotify).
enum { ZEL_EV_FOCUS_GAINED = 9, ZEL_EV_FOCUS_LOST = 10, ZEL_EV_PROBE = 999 };

struct EditorEvent {
  int32_t code;          // X event type, or 999 probe, 10 focus lost, 9 focus gained, 0 synthetic
  uint64_t key;          // vok_XGetKey of the event
  int32_t button;        // button of a press or release, else 0
  int32_t window;        // runtime window id
  int32_t held[3];       // buttons 1 to 3 held
  int32_t x, y;          // circuit coordinates, y upward
  IconWindow* wdw;       // the editor window of the event, or none
  XEvent xevent;         // copy of the X event
};

typedef int (*ZelAction)(EditorEvent* ev, void* data);

EditorEvent* ZelGetCurrentEvent();
void ZelSetCurrentEvent(EditorEvent* ev);
void ZelRegisterAction(ZelAction action, void* data);
int ZelRegisterStickyAction(ZelAction action, void* data);
void ZelInvalidateAsFocusObj(unitptr unit);
void UpdateFocusObj(EditorEvent* ev, int keep_focus);
// The focus search for the pointer's place in an editor window (no event needed).
void UpdateFocusObjFromPointer(IconWindow* w, int keep_focus);
unitptr ZelFocusObj();
ZelAction ZelRegisteredAction();
void* ZelRegisteredActionData();
int ZelActionIsSticky();

// Fills the current event record from an X event and its runtime window id;
// returns the record (its window record none when the event is in no shown
// editor window).
EditorEvent* ZelFillEvent(const XEvent* xev, int window_id);

// For the loop: the focus object's adapt method for a key event (in its own
// window), and the registered action with its data (0 when there is none).
void ZelAdaptFocusObjForKey();
int ZelRunRegisteredAction(EditorEvent* ev);
// The action the last event was handed to (none before the first).
ZelAction ZelLastActionRun();

#endif
