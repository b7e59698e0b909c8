// The folder table, the run-time records of icon types, and the loading of
// plug-in folder libraries.
#ifndef ZEL_FOLDERS_FOLDERS_H
#define ZEL_FOLDERS_FOLDERS_H

#include <cstdint>
#include <cstdio>

#include "model/icon_types.h"
#include "zel_plugin.h"

#define ZEL_MAX_FOLDERS 99

// Information of one folder slot.
struct FolderInfo {
  char* path;           // library or directory path; none for a built-in folder
  char* package_path;   // ':'-separated directories, newest first
  void* handle;         // library handle
  int32_t group;        // folder group of the command menu
  int32_t major, minor; // versions of a directory folder
  int32_t explicit_path;
  unitptr icon_box;     // icon holding one prototype per icon type
};

struct FolderSlot {
  FolderInfo* info;
  char* name;
  ZelIconRow* rows;
};

extern FolderSlot gasFolders[ZEL_MAX_FOLDERS];
extern int NUMICONFOLDERS;
extern int giCurrentFolder;
extern unitptr guFolderRoot;

void ZelInitializeCompiledFolders();
// The built-in folders, in slot order; hides the types without a prototype.
void ZelFillCompiledFolders();
// Installs a folder record {0, name, rows ended by a null definition}: a new
// slot, or the current group for a folder of that name; a prototype per row.
int ZelAddCompiledFolder(const ZelFolderRecord* record);
// The editor's home directory (package path of every folder).
void ZelSetFolderHome(const char* home);
const char* ZelFolderHome();
// An empty icon box under guFolderRoot.
unitptr ZelNewIconBox();
// Shows and forgets the name clashes collected while a folder was added.
void ZelReportFolderClashes(const char* name);
void ZelGetFolderVersions(int slot, int* major, int* minor);
// Icons of the slot's types outside its box of prototypes.
int ZelLiveIconsOfFolder(int slot);
// Frees the slot's rows, their run-time records and a directory's own definitions.
void ZelReleaseFolderRows(int slot);

VokIconDef_* searchFolderForDef(const char* icon_name, int slot);
const char* getIconNameByDef(VokIconDef_* def);
FolderSlot* ZelFindFolderByName(const char* name);
int ZelFolderIndex(const FolderSlot* slot);
// Prints the format (one %s: the library's base name) once for each library
// folder that defines an icon of the tree, in the order the walk meets them.
void ZelForUsedFoldersFprintf(FILE* stream, const char* format, unitptr root);
const char* ZelPathOfFolder(int slot);
const char* ZelPackagePathOfFolder(int slot);
unitptr ZelIconBoxOfFolder(int slot);
int isLoadableFolder(int slot);
char* ZelRemoveTrailingChar(char* text, char c);
// Puts dir in front of the slot's package path (none: no change).
void ZelPrependPath(int slot, const char* dir);

int ZelAddDynamicFolder(const char* path, const char* folder_spec);
int ZelAddDynamicIcon(void* handle, const char* folder, const char* icon);
int ZelAppendOrWithdrawFolder(const char* spec);
int ZelAddFoldersFromFile(FILE* fp, const char* search_path, const char* name, int flag);
// While set, ZelAddFoldersFromFile adds a folder that is not loaded yet only
// when the gate answers 1 (folder name, its file); folders already loaded
// are left as they are.
extern int (*gZelFolderLoadGate)(const char* folder, const char* file);
void ZelSetFolderGroup(const char* group);
void ZelRemoveHiddenIcons();
void ZelUnloadAllLibraries();
// Writes the "{folders}" section for the icons of a circuit.
void ZelWriteReferencedFolders(FILE* fp, unitptr root);
// Folder groups: group 0 (no group) on the first call only.
void ZelInitializeFolderGroups();
int ZelGetFolderGroupId();
void ZelSetFolderGroupId(int id);
// The slot joins the current group; leaves its group.
void ZelAddToCurrentFolderGroup(int slot);
void ZelRemoveFromFolderGroup(int slot);
// A slot's group id, a group's name and number of folders.
int ZelGroupOfFolder(int slot);
void ZelSetGroupOfFolder(int slot, int group);
const char* ZelFolderGroupName(int group);
int ZelFolderGroupSize(int group);
// Number of groups (group 0, no group, included); a group's open state.
int ZelNumFolderGroups();
int ZelFolderGroupIsOpen(int group);
void ZelSetFolderGroupOpen(int group, int open);

#endif
