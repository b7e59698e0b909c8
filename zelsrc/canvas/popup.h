// Popup menus drawn into the Circuit window: an icon's commands, cascaded
// submenus, and the info popups of pins. A menu is a definition text of
// items; items may show live pin values, filled in when the menu opens. A
// choice is the item's key after the keys of the cascade items that led to
// it, joined by ':'.
#ifndef ZEL_CANVAS_POPUP_H
#define ZEL_CANVAS_POPUP_H

#include "canvas/events.h"
#include "zel_plugin.h"

// The item delimiter (",", or "\n" while an info popup is made).
extern char gacPopupMenuDelim[2];
// Where a menu opens relative to the pointer: 0 above right, 1 above left,
// 2 below left, 3 below right, 4 one character lower.
extern int giPopupHotspot;
extern int giPopupFeedback;    // 1: the item under the pointer is highlighted, the chosen one flashed
extern int giZelReparsePopup;  // 1: value slots are filled in
extern int giPopupSeparator;   // gap under the first item of the next menu drawn (screen units)

enum { ZEL_POPUP_MAX_ENTRIES = 100 };

// An event-driven menu (all texts owned).
struct ZelPopupMenu {
  char* prefix;      // key path of the menu, none at the top
  char* definition;  // freed once parsed
  int buttons;       // watched buttons (below)
  float xmax, ymax;  // the window's size in circuit units
  unitptr container; // where item keys name units
  int shown;
  int level;
  char* entries[ZEL_POPUP_MAX_ENTRIES + 1];  // items, each cascade item followed by "'<its submenu>"
  int items, longest;
  float x1, y1, x2, y2;  // the menu's area in circuit units
  float cascade_zone;
  int released[3];
  int last_x, last_y;
  int inside;
  int highlight;        // item under the pointer, -1 none
  int highlight_entry;  // its entry
  char* result;
};

// Parses a definition into entries (room for ZEL_POPUP_MAX_ENTRIES and the
// end mark; owned by the caller); the number of items and the longest shown
// length in *items and *longest. Returns the number of entries.
int ParseMenuDefinition(const char* definition, char** entries, int* items, int* longest);
// Fills the value slots of the items in place; the new longest shown length.
int ReparseMenu(char** entries, const char* prefix, unitptr container);
void ZelFreeMenuEntries(char** entries);
// The text an item shows (without a hidden key).
const char* ZelShownItemText(const char* item);

ZelPopupMenu* ZelPopupMenuForUnit(const char* definition, int x, int y, int buttons, int xmax, int ymax,
                                  unitptr container);
void ZelShowPopup(int x, int y, ZelPopupMenu* popup);
// 1 while the menu is still operated and the pointer inside it.
int ZelPointerMotionForPopup(EditorEvent* ev, ZelPopupMenu* popup);
void ZelButtonReleaseForPopup(ZelPopupMenu* popup);
// A copy of the result (the caller frees it), or none.
char* ZelGetPopupResult(ZelPopupMenu* popup);
int ZelInsidePopup(int x, int y, const ZelPopupMenu* popup);
void ZelFreePopup(ZelPopupMenu* popup);

// Runs a menu modally at (x, y); the result (the caller frees it) or none.
char* ZelPopup(const char* definition, int x, int y, int buttons, int xmax, int ymax, unitptr container);
char* Popup1(const char* prefix, const char* definition, int x, int y, int buttons, int xmax, int ymax,
             unitptr container, int level = 0);
// The first item of the next menu drawn stands apart (0.2 font heights).
void ZelSetPopupSeparator();
// The info popup of a pin: right of and above the pointer for an output
// field, left of it for an input field. The caller frees it.
ZelPopupMenu* ZelDisplayFieldInfo(const char* text, int x, int y, int buttons, vok_field* field, unitptr icon);
// The values of a field in an info popup.
ZelPopupMenu* ZelDisplayFieldValues(int x, int y, int buttons, vok_field* field, unitptr icon);
// The pointer in circuit units of the current window and the three buttons;
// 1 when it lies inside the window.
int getMouseState(int* x, int* y, int buttons[3]);

#endif
