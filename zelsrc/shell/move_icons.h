// Moving and copying the selected icons of one container into another.
#ifndef ZEL_SHELL_MOVE_ICONS_H
#define ZEL_SHELL_MOVE_ICONS_H

#include "model/move_icons.h"
#include "zel_plugin.h"

// Moves the selected units of from into to; the references of the prefix
// characters ("$@", "@" or none) are replaced by their values. Returns the
// number moved, 0 when refused.
int ZelMoveIcons(unitptr from, unitptr to, const char* prefixes);
int ZelMoveIcons0(unitptr from, unitptr to, const char* prefixes);

// A copy of the icon with its data in host, made by writing the icon as
// circuit text and reading it back (the icon units' save and load methods);
// none when that fails or no circuit writer and reader are part of the build.
unitptr ZelCopyOfIcon(unitptr icon, unitptr host);
// The same from the circuit text alone (no data), a by-reference icon in
// its short form: the copies derivation makes.
unitptr ZelStrictCopyOfIcon(unitptr icon, unitptr host);
// Copies the selected icons of from into to with the wires that touch them
// (between copies, or to the end not copied) and the selected notes; the copies are selected. Returns their number.
int ZelCopySelectedIcons(unitptr from, unitptr to);
// Removes the selected icons with their wires and the selected notes of a
// container (all = 0), or every icon with its wires and every note unit.
void ZelClearIconBox(unitptr container, int all);
// Inverts the disabled flag of the selected icons of the circuit window.
void ZelToggleIgnoreSelectedIcons();
// 1 when a selected icon of the circuit window refers to container variables.
int ZelSelectedIconsUseLocalVariables();

#endif
