// Start-up of the editor: options, init file, environment, the runtime and
// the editor's windows and dialogs.
#ifndef ZEL_SHELL_STARTUP_H
#define ZEL_SHELL_STARTUP_H

#include "shell/main_loop.h"
#include "model/install.h"
#include "zel_main.h"
#include "zel_plugin.h"

extern int giLoadWhichVersion;
extern int giIgnoreData;
extern int giModuleWdwOn;
extern int giCircuitWdwOn;
extern int giWireEditWdwOn;
extern int giHTMLViewer;
extern char gacZelHome[256];
extern int giContainerLabelColor;
extern unitptr guPrefs;
extern unitptr guQueryLoadFile;
extern unitptr guQuerySaveFile;
extern unitptr guQueryCodeFile;
extern unitptr guQueryPrintFile;
extern unitptr guDefaultDefWdw;

int ZelNewGui();
int ZelPrefHide();
int ZelEmbedMode();
int ZelExactVersion();
int ZelClosestVersion();
int ZelUseHTMLViewer();
void ZelSetLabelColors(const char* command, const char* folder);
const char* ZelCmdLabelColor();
const char* ZelFolderLabelColor();
int ZelContainerLabelColor();
const char* ZelBrowser();

// Everything zel_main does before the loop. Returns -1 when the loop is to
// run (its arguments in *args), else the exit code.
int ZelStartUp(int argc, char** argv, ZelLoopArgs* args);

// Formats of the dialogs made at start-up.
extern const char* const kZelLoadFormat;
extern const char* const kZelSaveFormat;
extern const char* const kZelControlFormat;

// A dialog under ROOT with the geometry of the Enter dialogs (Load, Save, Code).
unitptr ZelMakeEnterDialog(const char* fmt);

#endif
