// The editor's layer over the runtime's dialog windows: modal runs with the
// Cancel/Ok convention, message boxes and the text helpers of dialog texts.
#ifndef ZEL_SHELL_DIALOGS_H
#define ZEL_SHELL_DIALOGS_H

#include <string>

#include "model/field_values.h"
#include "zel_plugin.h"

unitptr makeQueryWdw(const char* title, const char* fmt, int below);
int QueryLoop(unitptr window);
int ZelDialogToCreateIcon(unitptr window);
int ZelDialogToCreateIcon1(unitptr window, int mode);
int ZelQueryWdwValuesDiffer(unitptr window, unitptr copy, int skip);
// The Load dialog: a directory typed into the selected-file entry (a text
// ending in '/') moves the browser there and keeps the dialog open.
int ZelQueryFile(unitptr window);
unitptr InfoBox(const char* text);
int AlertBox(const char* text);
unitptr ChooseBox(const char* text);
int CountLinesInFmt(const char* fmt);
int findWdwHeight(const char* fmt);
char* mkBaseName(const char* name);
char* ZelPathFromFile(const char* name);
void mkFileNames(const char* spec, std::string* circuit, std::string* data, std::string* help);
// mkLengthLimitedDescription and fPinVal: model/field_values.h.

#endif
