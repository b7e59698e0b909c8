// The Find command: icons found by their titles in the folders or in the
// circuit, and text found (and replaced) in the text entries of the icons'
// dialog windows.
#ifndef ZEL_SHELL_FIND_H
#define ZEL_SHELL_FIND_H

#include <string>

#include "zel_plugin.h"

// Runs the search window until Quit or Replace & Quit, or until no place to
// search is chosen; then releases the menu's Find button and closes it.
void ZelSearchPattern(unitptr menu);
// The pattern in text by mode (0 exact, 1 ignoring case, 2 wildcards):
// without start forward from text, with start (the beginning of the whole
// text) backward from text down to start. The match, its length in length;
// null and 0 without one.
const char* zel_strstr(const char* text, const char* start, const char* pattern, int mode, int* length);
// The title pattern of a search text: '_' and '|' outside a bracket
// expression match either character (a line break of a title is '|').
std::string zel_label_pattern(const char* pattern);
// The icon the running search stands at, or none.
unitptr ZelFoundIcon();
// The search window (made on first use), or none.
unitptr ZelSearchWindow();

#endif
