// The editor's windows: 0 Modules, 1 Clipboard, 2 Circuit, 3 Wire, 4 the
// command menu.
#ifndef ZEL_CANVAS_WINDOWS_H
#define ZEL_CANVAS_WINDOWS_H

#include "zel_plugin.h"

enum { ZEL_WDW_MODULES = 0, ZEL_WDW_CLIPBOARD = 1, ZEL_WDW_CIRCUIT = 2, ZEL_WDW_WIRE = 3, ZEL_WDW_MENU = 4 };

struct IconWindow {
  int index;             // slot, 0 to 4
  const char* title;     // title bar text
  const char* actions;   // letters of the mouse actions the window allows
  int id;                // runtime window id (-1 hidden, -999 never shown)
  int visible;           // 1 while open
  int color;             // background colour index
  int x, y;              // screen position (lower left)
  int w, h;              // size in circuit units
  unitptr shown;         // the unit whose contents the window shows
};

extern IconWindow gasIconWdw[5];
extern IconWindow* gpsCurrentIconWdw;
extern float gfZelXScale;
extern float gfZelYScale;

// Restores the table's initial values (start-up).
void ZelResetWindowTable();
IconWindow* ZelIconWindowOfId(int id);
unitptr ZelShownUnit(int slot);
void UpdateWdw(IconWindow* w, int visible);
int ZelRedrawIconWdw(IconWindow* w);
// Draws one unit again into an open editor window (its exec method).
void ZelRedrawUnitIn(unitptr u, IconWindow* w);
void ZelResizeNotify(int id);
int ZelExposeEventHandler(int id);
// Maps or unmaps the windows of the units wrapped by an icon and the icons inside.
void ZelMapWindowsOf(unitptr icon);
void ZelUnmapWindowsOf(unitptr icon);
void ZelSetNormalCursor();
void ZelSetBusyCursor();

#endif
