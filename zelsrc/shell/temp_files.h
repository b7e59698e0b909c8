// Temporary files of the editor (copies and rebuilds of icons go through the
// circuit writer and reader): made with mkstemp, private to the user.
#ifndef ZEL_SHELL_TEMP_FILES_H
#define ZEL_SHELL_TEMP_FILES_H

#include <cstdio>
#include <string>

// Opens a new temporary file "/tmp/zel......" for update; its name goes to
// *path. Null (reported) when none can be made.
FILE* ZelOpenTempFile(std::string* path);
// Closes and deletes it.
void ZelCloseTempFile(FILE* fp, const std::string& path);

// Test hook: the next n temporary files cannot be made.
void ZelFailNextTempFiles(int n);

#endif
