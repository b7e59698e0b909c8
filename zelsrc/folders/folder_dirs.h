// Folder directories: directories of saved circuits loaded as folders, their
// versions, icon files, libraries in "o.$ARCH" and the synopsis.
#ifndef ZEL_FOLDERS_FOLDER_DIRS_H
#define ZEL_FOLDERS_FOLDER_DIRS_H

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zel_plugin.h"

// Type flags of icons of folder directories (beside ZEL_TYPE_*).
enum : uint32_t {
  ZEL_TYPE_DIR_CONTAINER = 0x40,
  ZEL_TYPE_FROM_DIRECTORY = 0x80,
};

// 1 loaded, 0 not, -1 a '+' spec whose folder is loaded.
int ZelAddLoadableOrDynamicFolder(const char* path, const char* spec);
int ZelAddLoadableFolder(const char* path, const char* spec);
// Icons added from one library of a folder directory.
int ZelAddContentsOfDynamicFolder(const char* libpath, const char* folder);
// Reads a directory folder again into its own slot; 1 or 0.
int ZelUpdateLoadableFolder(int slot);
// An open directory, or none; mode "C" creates a missing one, "c" asks first.
DIR* OpenDir(const char* path, const char* mode);
// Orders and marks the prototypes of the slot's box by dir/file.
void process_synopsis_file(const char* dir, const char* file, int slot);

// What a synopsis lists.
struct ZelSynopsis {
  std::string package;
  bool package_marked = false;  // '^' after the package name: every icon
  std::vector<std::string> names;
  std::vector<bool> marked;
};
// Reads the words of a synopsis; returns the number of names.
int ZelReadSynopsis(FILE* fp, ZelSynopsis* out);

// Reads the head of an icon file: 1 when it is a circuit, with its flags
// (ZEL_TYPE_HAS_MANPAGE, ZEL_TYPE_DIR_CONTAINER) and label (empty: none).
int ZelReadIconFileHeader(FILE* fp, uint32_t* flags, std::string* label);
// 1 when the program after "# CREATE WITH:" starts with a MANPAGE comment.
int HasProgManPage0(FILE* fp, char* line);

#endif
