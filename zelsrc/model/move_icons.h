// Moving the selected icons of one container into another, and replacing an
// icon's variable references by their values.
#ifndef ZEL_MODEL_MOVE_ICONS_H
#define ZEL_MODEL_MOVE_ICONS_H

#include "zel_plugin.h"

// Moves the selected units of from into to; the references of the prefix
// characters ("$@", "@" or none) are replaced by their values. Returns the
// number moved, 0 when refused.
int ZelMoveIcons(unitptr from, unitptr to, const char* prefixes);
int ZelMoveIcons0(unitptr from, unitptr to, const char* prefixes);
// The icon's user dialog with the prefixes, its creation and parameter dialogs
// as the traversal rule says (scope: the current one).
void ReplaceVarsByValuesForIcon(int first, const char* prefixes, unitptr icon);
// Bits of the variables an icon uses (1 container, 2 global), stored in its record.
int ZelIconUsesVariables(unitptr icon);
int ZelWindowUsesVariables(unitptr window);

// A copy of the icon with its data in host, made by writing the icon as
// circuit text and reading it back (the icon units' save and load methods);
// none when that fails or no circuit writer and reader are part of the build.
unitptr ZelCopyOfIcon(unitptr icon, unitptr host);
// Copies the selected icons of from into to; the copies are selected. Returns their number.
int ZelCopySelectedIcons(unitptr from, unitptr to);
// Removes the selected icons with their wires and the selected notes of a
// container (all = 0), or every icon with its wires and every note unit.
void ZelClearIconBox(unitptr container, int all);
// Where a copy lies beside its source.
extern int giShiftOfCopy;

#endif
