// Helpers of wrap, swap and move with wires (canvas/wrap.cpp, swap_move.cpp).
#ifndef ZEL_CANVAS_WRAP_UTIL_H
#define ZEL_CANVAS_WRAP_UTIL_H

#include <cstdio>
#include <string>
#include <vector>

#include "canvas/wrap.h"
#include "zel_plugin.h"

namespace zelwrap {

// The icon of the container whose wrapped unit is unit (the container itself
// for its own wrapped unit), or none.
unitptr IconOfUnit(unitptr unit, unitptr container);
unitptr IconOfField(vok_field* f, unitptr container);
// The pin's index in its field, or -1.
int PinIndex(vok_pin* p);
// The container shown in the circuit window; Show makes another one shown
// (without drawing) and returns the one it replaced.
unitptr Shown();
unitptr Show(unitptr container);
void Redraw();
bool SelectedIn(unitptr icon, unitptr container);
// Readers of the pin among the selected (or the unselected) icons of the
// container; appended to *store when given.
int CountReaders(int* flag, vok_pin* pin, unitptr container, bool selected, std::vector<vok_pin*>* store);
// Pins an entry takes in its field.
int FieldSize(const ZelInterfacePin& e);
// The count and the wire blocks of an undo file; reading them back into the
// container (false, with the alert, when the file or its count cannot be read).
void SaveWires(FILE* fp, const std::vector<unitptr>& wires);
bool LoadWires(const std::string& path, unitptr container);

}  // namespace zelwrap

#endif
