// Rebuilding an icon from its current dialog values (remake units, the Find
// command's replace step, REMAKE notes).
#ifndef ZEL_FOLDERS_REMAKE_H
#define ZEL_FOLDERS_REMAKE_H

#include <cstdio>

#include "zel_plugin.h"

// Derives a new icon from icon in its host and puts it in the old one's
// place; the new icon, or icon itself when the rebuild failed or was refused.
unitptr RemakeIcon(unitptr icon);
// RemakeIcon within the icon's host's variable scope, the pending exception
// cleared and initialisation errors reported.
unitptr ZelRemakeIcon(unitptr icon);

// The remake unit of the item text ("%k=v" items) in host, with the
// editor's exec method; null when the runtime refuses the text.
unitptr zel_remake_unit(const char* spec, unitptr host);
// The icon constructor of remake icons: text entry 0 holds the items; records
// the icon's code lines.
unitptr zel_remake_unit(int, int, VokIconDef_*, unitptr host);
// Writes the inputs into the operand's dialog and rebuilds the operand.
int exec_zel_remake_unit(unitptr u);
// 1 for an icon wrapping a remake unit.
int isRemakeIcon(unitptr icon);

// Code generation. The descriptor buffer of zel_argstr_of_primitive_unit
// holds ZEL_REMAKE_DESC_MAX characters.
#define ZEL_REMAKE_DESC_MAX 8192
// The wrapper function "fu<N>" that rebuilds the remake icon's operand.
void ZelWriteCodeForRemake(FILE* out, const char* indentation, unitptr icon);
// The statement that packs the operand's arguments before the remake icon's
// own code line ("{  va_list vu<N> = vok_wrap_args_of(...);").
void ZelMakeCodeToWrapArgsOfRemakeOpnd(unitptr icon, FILE* out, const char* indentation, const char* name);
// The argument expressions of a primitive operand's references (new
// string) and their descriptor, with the remake items (slot codes) that
// feed them.
char* zel_argstr_of_primitive_unit(unitptr operand, const int* slot_codes, int n, char* descriptor);

#endif
