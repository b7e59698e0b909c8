// Icon types of folder directories: icons made by loading the type's circuit
// (loadable icons), by-reference instances with their origin and "Version"
// entry, and the version rules between a circuit and its folders.
#ifndef ZEL_MODEL_LOADABLE_H
#define ZEL_MODEL_LOADABLE_H

#include "zel_plugin.h"

// The creation dialog of the last loadable icon was confirmed unchanged.
extern int giLoadableIconNotModified;
// The last loadable icon is to be a by-reference instance.
extern int giLoadableIconIsByReference;

// 1 when the named folder (none: the first loaded folder that defines the
// type with a constructor) defines the type with a constructor; the folder's
// index is recorded in the type's run-time record. 0 without folders, for a
// folder that is not loaded, and for a type only folder directories serve.
int is_compiled_unit(const char* type, const char* folder);
// The path of the named folder (none: the first loaded folder that holds the
// type); none when that folder is not loaded or holds no such type. The
// folder's version "%d.%d" goes to version_out (50 bytes) when given.
const char* folder_path_and_version_for_loadable_icon(const char* type, const char* folder,
                                                      char* version_out);
// The origin "type folder folder-version icon-version" ("-" for no folder,
// "0.0" for an unknown version); setting it marks the icon by reference.
void ZelSetIconOrigin(const char* type, const char* folder, const char* folder_version,
                      const char* icon_version, unitptr icon);
// The origin of a by-reference instance, else none.
const char* ZelGetIconOrigin(unitptr icon);
// 1 when the versions are equal, or of one major number while neither the
// exact nor the closest version is asked for; otherwise warns and gives 0.
int FolderVersionsOk(const char* icon, const char* folder, const char* requested, const char* available);
// The first popup entry becomes "Version major.minor" when the list has more.
void CorrectVersionInPopupCmd(int major, int minor, unitptr icon);
// A by-reference instance without a "Version" entry gets one in front.
void ZelAddVersionCmd(unitptr icon);
// Runs the user dialog of a loaded container as its creation dialog: 1 to go
// on, 0 when cancelled or without icon.
int ZelDialogToCreateLoadableIcon(unitptr icon);
// 1 when a type, folder or version name read from a file may become part of
// a path: not empty, no '/', no "..", no blank or control character and none
// of the characters a folder type name never holds ("|><,;$'`?*!&%").
int ZelNameIsSafeForPath(const char* name);
// The loadable branch of icon_unit: the icon read from the type's circuit in
// its folder directory, or none.
unitptr ZelMakeLoadableIcon(int x, int y, const char* type, const char* folder, const char* version,
                            unitptr host);

#endif
