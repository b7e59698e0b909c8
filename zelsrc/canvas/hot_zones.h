// Mouse dispatch of icons: the hot zone under the pointer picks the action.
#ifndef ZEL_CANVAS_HOT_ZONES_H
#define ZEL_CANVAS_HOT_ZONES_H

#include <string>

#include "canvas/events.h"
#include "zel_plugin.h"

extern unitptr guHighlightedIcon;
extern int giDisplayFieldInfo;

int ZelSelectsIcon(int rx, int ry);
// The wrapped unit when the icon-relative point lies on a field's slot; the field in *field.
unitptr selectsField(vok_field** field, unitptr icon, int rx, int ry);
// For the container shown in the Circuit or Wire window: the container when
// the window point lies on one of its edge field bars (the field in *field).
unitptr ZelSelectsBoxField(vok_field** field, unitptr container, int x, int y);
void ZelSetPinInfoMode(int mode);
// The pointer in circuit coordinates of the window (made current), and the button state.
void zel_query_pointer(IconWindow* w, int32_t* x, int32_t* y, unsigned* state);
int adapt_icon_unit(unitptr icon);

struct ZelPopupMenu;

// What an action on a field gets: the icon, the field and its open info popup.
struct ZelFieldPick {
  unitptr icon;
  vok_field* field;
  ZelPopupMenu* popup;
};
// The pick of the last field action registered.
const ZelFieldPick* ZelLastFieldPick();

// What the command button's action gets: the icon, the items of its menu
// (owned) and the menu while it is open.
struct ZelCommandPick {
  unitptr icon;
  char* commands;
  ZelPopupMenu* popup;
};
const ZelCommandPick* ZelLastCommandPick();

int NoAction(EditorEvent* ev, void* data);
int DragIconAction(EditorEvent* ev, void* data);
int IconOpAction(EditorEvent* ev, void* data);
int OpenIconAction(EditorEvent* ev, void* data);
int ModifyIconAction(EditorEvent* ev, void* data);
// Modifies one icon (its dialog, and the rebuild that follows); the icon now
// in place, or none.
unitptr ModifySelectedIcon(unitptr icon);
// A removed icon is no longer highlighted nor the subject of a pick.
void ZelForgetIconInHotZones(unitptr icon);
int RemoveIconAction(EditorEvent* ev, void* data);
int FileIOAction(EditorEvent* ev, void* data);
int ManPageAction(EditorEvent* ev, void* data);
int ExampleAction(EditorEvent* ev, void* data);
int IconCreateAction(EditorEvent* ev, void* data);
int IconExecAction(EditorEvent* ev, void* data);
int AttachWireAction(EditorEvent* ev, void* data);
int FieldInfoAction(EditorEvent* ev, void* data);
int SelectAreaAction(EditorEvent* ev, void* data);
int StartWireFromContainerPinAction(EditorEvent* ev, void* data);
int CloseIconAction(EditorEvent* ev, void* data);

// A description of the field in the current window's title.
void DescribeFieldInTitle(vok_field* field);
// The text DescribeFieldInTitle shows (at most 200 characters).
std::string ZelFieldDescription(vok_field* field);
// The part of AttachWireAction and FieldInfoAction that shows the pin's info
// text or values: true when the event was handled there.
bool ZelFieldPopupStep(EditorEvent* ev, ZelFieldPick* pick, ZelAction self);

#endif
