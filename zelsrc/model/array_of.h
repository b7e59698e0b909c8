// Copies of units built from their icons, and the array_of unit whose
// elements are such copies of its operand; the array index token "$#".
#ifndef ZEL_MODEL_ARRAY_OF_H
#define ZEL_MODEL_ARRAY_OF_H

#include "zel_plugin.h"

// zel_array_of, the array_of unit with the editor's control method, is
// declared in zel_plugin.h.
int ctrl_zel_array_of(int code, unitptr unit);

// A functional copy of the unit the icon wraps, made under host; with
// substitute the variable references and "$#" of the icon's creation dialog
// get this copy's values. None when the icon wraps no unit or the copy failed.
unitptr CopyOrigFromIcon(unitptr icon, int substitute, unitptr host);
unitptr CopyOrigFromIcon0(unitptr icon, unitptr host);
// Re-makes inside copy the pin connections the wire carries in the container
// that was copied; 1, or 0 (reported) when an end has no counterpart there.
int CopyConnectionsOfWire(unitptr wire, unitptr copy);
// The array_of icon whose index applies to the texts of window, searched
// below root; none.
unitptr ArrayIconForIndexSubstInWdw(unitptr window, unitptr root);
// The replacement of "$#" in window: the current index components joined by
// ',', else "$#" (a new text, free()).
char* ZelSubstituteArrayIndexToken(unitptr window);
// An icon's unit rebuilt: the new array record takes the old own index.
void ZelSwapParametersForArrayOf(unitptr old_unit, unitptr new_unit);

#endif
