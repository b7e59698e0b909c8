// Fields and pins of icons changed while they are wired: the wires' field
// indexes and connection tables follow every change.
#ifndef ZEL_MODEL_FIELDS_H
#define ZEL_MODEL_FIELDS_H

#include "model/wires.h"
#include "zel_plugin.h"

// n > 0 inserts n free entries at at, n <= 0 removes -n entries there.
void shift_wire_outputs(WireConnectionTable* t, int at, int n);
// After n pins were inserted (n > 0) or removed (n < 0) at pin at of a field.
void ShiftFibersOfField(unitptr icon, int field, int is_out, int at, int n);
// After n fields were inserted or removed at field index k of one side.
void ShiftWiresOfIcon(int k, int is_out, int n, unitptr icon);

int ZelAddField(int k, const char* format, int is_out, unitptr icon);
// 0 out of range, -1 connected (nothing changed), 1 removed.
int ZelRemoveField(int k, int is_out, unitptr icon);
int ZelSwapFields(unitptr icon, int i, int j, int is_out);

// The first added pin, or none.
vok_pin* ZelAddPin(vok_pin* tmpl, int n, int k, vok_field* f, unitptr icon);
int ZelRemovePin(int k, vok_field* f, unitptr icon);
// 0 done or nothing to do, -1 refused (out of range or connected).
int ZelModifyPin(char type, int n, int k, int field, int is_out, unitptr icon);
int ScalarPinsUnconnected(vok_field* f, int from, int count);
// The field's format number from its pins: minus the length of a single
// float-vector pin, else the pin count.
void ZelSetFormatNumber(vok_field* f);

void ZelSwapAdjacentPinRegionsOfField(unitptr icon, int field, int is_out, int a, int n, int b, int m);
// 1 when the source field became empty and was removed, 0 otherwise, -1
// refused (same field, pin regions out of range, destination entries in use).
int ZelMovePinRegions(unitptr icon, int is_out, int src_field, int src_pin, int n, int dst_field, int dst_pin,
                      int new_field);

void SwapValuesOfPinPair(vok_pin* p, vok_pin* q);
void SwapValuesOfCorrespondingPinsIfFreeOnArg1(unitptr a, unitptr b);

void WriteWire(unitptr wire);

#endif
