// Application windows: the windows a container icon names as its own. Closing
// one of them (once armed) ends the program; entering one tells the main loop
// the icon to start.
#ifndef ZEL_SHELL_APP_WINDOWS_H
#define ZEL_SHELL_APP_WINDOWS_H

#include "zel_plugin.h"

struct ZelAppWindow {
  char* title;     // none: a free record
  char* argument;  // none when the declaration has none
  unitptr icon;
  ZelAppWindow* next;
};
// Newest first.
extern ZelAppWindow* gpFirstAppWindow;

// Registers "<title> [<argument>]" for the icon; 1 when nothing was registered.
int ZelRegisterAppWindow(const char* declaration, unitptr icon);
void ZelUnregisterAppIcon(unitptr icon);
// The old icon's declaration moves to the new icon, which is registered.
void ZelReregisterAppWindow(unitptr old_icon, unitptr new_icon);
void NotifyRegistrationOfWindow(int window);
// Arms the auto-exit of the icon's registered windows.
void ZelActivateAutoExit(unitptr icon);
// The icon whose registered window the window is (or is embedded in), with
// the window armed; none.
unitptr ZelSelectedAppIcon(int window);
// The array of window ids: reserved slots first, then the registered windows
// that exist; its length.
int ZelUpdateArrayOfRegisteredWindows(int reserved);
int* ZelArrayOfRegisteredWindows();
int IsSubunitOf(unitptr unit, unitptr tree);
// Frees every record (end of the program, tests).
void ZelFreeAppWindows();

#endif
