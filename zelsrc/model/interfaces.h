// Container interfaces: the container-kind switch, the row limit of the
// Modify_Unit dialog and which of its buttons may act at the cursor row.
#ifndef ZEL_MODEL_INTERFACES_H
#define ZEL_MODEL_INTERFACES_H

#include "zel_plugin.h"

// Runs the Modify_Unit dialog on a container icon: its interface as a
// table, changed row by row and by the dialog's buttons. Returns 0.
int ZelModifyContainer(unitptr icon);
// The most fields per side a container may get.
int ZelMaxContainerEntries();
// Makes the icon's wrapped unit a thread box (nonzero) or a plain
// container; its label or recorded unit name follows.
void ZelSetContainerType(int thread_box, unitptr icon);

// Writes the interface table of a container unit into a Modify_Unit
// window; an empty row of the given type stands before field `field` of
// side `side` (none when field is -1).
void ZelMakeInterfaceDescInWdw1(unitptr unit, unitptr window, int field, int side, int type);
// The short description: text field 2i + 1 (inputs) and 2i + 2 (outputs)
// get the format numbers of the first 17 fields of each side.
void ZelMakeInterfaceDescInWdw0(unitptr unit, unitptr window);

// Modify_Unit button actions.
enum {
  ZEL_ACT_PIN_DOWN = -1,
  ZEL_ACT_FLD_DOWN = -3,
  ZEL_ACT_DEL_PIN = -4,
  ZEL_ACT_DUP_PIN = -5,
  ZEL_ACT_PIN_UP = -7,
  ZEL_ACT_FLD_UP = -9,
  ZEL_ACT_DEL_FLD = -10,
  ZEL_ACT_DUP_FLD = -11,
  ZEL_ACT_INS_FLD = -12
};
// Whether a button may act at the cursor entry (field: the cursor row's
// field, nfields: the fields of its side, *pending: the field before which
// an empty row is shown, or -1). 0 refuses (with the refusal text shown),
// 1 and 2 are the two kinds of a move, -1 and -2 concern the empty row only.
int AllowAction(unitptr window, int action, int cursor, int field, int nfields, int* pending);

#endif
