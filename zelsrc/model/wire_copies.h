// Wires that join two fields as a whole.
#ifndef ZEL_MODEL_WIRE_COPIES_H
#define ZEL_MODEL_WIRE_COPIES_H

#include "zel_plugin.h"

// 1 when the wire's fields are compatible as a whole and every destination
// pin j of its table is fed from source pin j through this wire.
int isFullConnection(unitptr wire);
// As isFullConnection; when one field takes the other as a single value,
// full when source pin 0 feeds destination pin 0 through this wire.
int isFullConnection1(unitptr wire);

#endif
