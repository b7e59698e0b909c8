// Prototypes in the folders' icon boxes, manual pages and examples of icon
// types, and the manual text of a saved circuit.
#ifndef ZEL_FOLDERS_FOLDER_MENU_H
#define ZEL_FOLDERS_FOLDER_MENU_H

#include <cstdio>

#include "zel_plugin.h"

// The prototype of an icon in the folders' boxes (its slot in *slot), or none.
unitptr FindPrototypeOfIcon(unitptr icon, int* slot);
// 1 when the first directory prototype of that label (in the named folder,
// or in any) is marked to be made by reference.
int ZelInstantiateAsReference(const char* label, const char* folder);
// RedefineIcon: include/zel_plugin.h (exported for folder libraries).
// Flags the types whose manual page ("man/cat3/<page>.3") or example
// ("man/examples/<page>.VOK[.gz]") lies in a package directory of the slots.
int ZelRegisterManpagesForFolders(int first, int count, const char* home);
int ZelRegisterExamplesForFolders(int first, int count, const char* home);
int ZelRegisterManpages(const char* home);
int ZelRegisterExamples(const char* home);
// The manual text at the top of a saved circuit (new text), or none.
char* ZelRetrieveManpage(FILE* fp);

#endif
