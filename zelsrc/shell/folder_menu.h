// The folder buttons behind the command entries of the command menu, and the
// folder shown in the Modules window.
#ifndef ZEL_SHELL_FOLDER_MENU_H
#define ZEL_SHELL_FOLDER_MENU_H

#include "zel_plugin.h"

// The menu format followed by the folder and group toggles (new text, freed by
// the caller); *counter gets the number of toggles appended.
char* ZelAppendMenuFmt(const char* fmt, int* counter, const char* command_colour, const char* group_colour,
                       const char* folder_colour);
void ZelSetButtonForFolder(int on, int folder, int ncommands, unitptr menu);
// Acts on the folder buttons behind the ncommands command entries; returns the
// command menu to use from then on (a new one after a group opened or closed).
unitptr ZelDoFolderButtonAction(int ncommands, const char* const* labels, unitptr menu);
void ZelDisplayFolder(int folder);

// What a toggle behind the commands stands for: a folder slot, or a group
// (folder -1).
struct ZelFolderButton {
  int folder;
  int group;
};
int ZelNumFolderButtons();
const ZelFolderButton* ZelFolderButtonAt(int k);

#endif
