// The Load command as far as the editor has it: the file specification with
// its folder items.
#ifndef ZEL_SHELL_LOAD_H
#define ZEL_SHELL_LOAD_H

#include <string>
#include <vector>

#include "zel_plugin.h"

// Splits a file specification into its file name and folder items.
int ZelParseFileSpec(const char* spec, std::vector<std::string>* items);
// Loads from a request of 21 texts (specification, @0..@19); returns the
// command menu unit, or none when nothing was loaded.
unitptr ZelCmdLoad(char** request, int mode);

#endif
