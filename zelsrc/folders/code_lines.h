// The code-line language of icon constructors and the C text of dialog
// values, container arguments and string expressions in generated programs.
#ifndef ZEL_FOLDERS_CODE_LINES_H
#define ZEL_FOLDERS_CODE_LINES_H

#include <cstdio>
#include <string>
#include <vector>

#include "zel_plugin.h"

// The body of a C string literal for text (no quotes): backslash, double
// quote and control characters escaped, "??" written "?\?" (no trigraph).
// With code_safe the characters the code-line language rewrites ('$', '@',
// '#') are written as octal escapes, so that a literal a constructor puts
// into its code line comes out of ExpandSrcLine as it went in. With chain a
// line break ends the literal after its "\n" and the next line opens a new
// one (a chain of adjacent literals, one per line).
std::string ZelCStringBody(const char* text, bool code_safe = false, bool chain = false);
// The same between double quotes.
std::string ZelCStringLiteral(const char* text, bool code_safe = false, bool chain = false);

// The C name of an icon in the file being generated: ZelMakeName, with "_2",
// "_3", ... on a later icon whose ZelMakeName another icon has already.
std::string ZelCodeName(unitptr icon);
// Forgets the names handed out (at the start and end of a generation).
void ZelResetCodeNames();

// Argument list of a container's user dialog (global: of the global-variable
// dialog): count; kinds 'i', 'f', 't' and slots in entry order.
int ZelFindArgsAndTheirTypesAndSlotNrsFor(unitptr icon, int global, char* kinds, int* slots);
int ZelFindArgs(unitptr icon, int global, std::vector<char>* kinds, std::vector<int>* slots);
// "iArg", "fArg" or "tArg".
const char* ZelArgName(char kind);

// What "#(" of a code line names: the icon's user name, or its unit's type
// label, cut at its first '#'.
std::string ZelCodeRuntimeName(unitptr icon);
// The C text of a dialog value (kind 'v' numeric slot, 't' text slot), new
// string (free); null after an error.
char* ZelVarStr(char kind, int slot, unitptr dialog);
// Source line 1 (which 1 or -1) or 2 (2 or -2) of the icon, expanded; the
// buffer is overwritten by the next call.
char* ExpandSrcLine(unitptr icon, const char* host_var, int which);
// A C expression for a text that refers to variables; new string (free).
char* MakeStatementForStringSubst(const char* text, unitptr scope_icon);
// The argument expressions of a call of a container function.
void ZelMakeCodeForConstructor(FILE* out, int n, const char* kinds, const int* slots, unitptr icon);
// The indentation made longer (or shorter, never below empty); null makes one.
char* ZelChangeIndentation(char* indent, int change);
// Replaces the two characters at `at` by the unit's window height, width, x
// or y; the text must have room for the number. 1, or 0 for another letter.
int ZelInsertWindowSize(char* at, char letter, unitptr unit);
// The number that "$h", "$w", "$x", "$y" stand for (0 for another letter).
int ZelWindowSizeValue(char letter, unitptr unit);

#endif
