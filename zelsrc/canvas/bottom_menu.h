// The bottom menu of the compact layout (no Modules window): a strip along
// the bottom of the Circuit window that shows the current folder's
// prototypes; and how the Circuit window descends into a container and
// climbs back out, with the commands on the one selected icon.
#ifndef ZEL_CANVAS_BOTTOM_MENU_H
#define ZEL_CANVAS_BOTTOM_MENU_H

#include "canvas/events.h"
#include "zel_plugin.h"

extern int giBottomMenuActive;
extern int giStableMenu;      // stays until toggled off
extern int giPrepareDisable;  // the pointer left the strip; it closes after the delay
extern float gfMenuHeight;    // the strip's share of the window height
extern float gfDelayTime;     // seconds between leaving the strip and its closing

int ZelIsInBottomMenuArea(int y);
int ZelBottomMenuActive();
void ZelSetDelayTime(float seconds);
void ZelEnableBottomMenu();
void ZelDisableBottomMenu();
void ZelRedrawBottomMenu();
// Drawing into the Circuit window leaves out the strip (compact layout only).
void ZelClipAboveBottomMenu();
// The bottom menu's share of the dispatch of the Circuit window's container
// (compact layout): true when the event ends there.
bool ZelServeBottomMenu(unitptr container, EditorEvent* ev);

// Descends into a container (or class container) icon of the displayed one.
void OpenIcon(unitptr icon);
// Shows any container icon in the Circuit window.
void OpenCircuit(unitptr icon);
void ZelOpenCircuit(unitptr icon);
// Climbs from the displayed container to its host; 1 when it did.
int ZelCloseIcon();
// Shows the icon where an error arose, selected, in its host.
void ZelDisplayError(unitptr icon);

// Commands on the selected icon; nothing unless exactly one icon of the
// displayed container is selected (executing it: shell/run.h).
void ZelOpenSelectedIcon();
void ZelParametersForSelectedIcon();
// Modifies the selected icon when it allows modification.
void ZelModifySelectedIcon();
// The one selected icon of the displayed container, or none.
unitptr ZelSingleSelectedIcon();

#endif
