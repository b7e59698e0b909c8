// Copies of wires (group copies and derived containers) and interface fields
// fitted to the wires that reach them.
#ifndef ZEL_MODEL_WIRE_COPIES_H
#define ZEL_MODEL_WIRE_COPIES_H

#include <string>

#include "zel_plugin.h"

// The copy of wire in container; a none copy keeps the old icon on that side.
unitptr InstallCopyOfWire(unitptr wire, unitptr source_copy, unitptr dest_copy, unitptr container);
// The counterpart of the old wire between new fields when all its connections fit.
unitptr ZelWireCanBeCopied(unitptr s, unitptr d, vok_field* fs, vok_field* fd, unitptr old_wire, unitptr container);
int ModifyFieldForWire(unitptr old_wire, int field, int is_out, unitptr unit);
void ZelModifyOrAddField(int field, const char* format, int is_out, unitptr icon);
// Where the definition after the one at text begins (none at the end); the
// pins of the definition at text are added to *counter.
const char* next_pindef_in_fmt(const char* text, int* counter);

// The texts ZelModifyOrAddField expands for field f: an input format with its
// "<C>", "<I>", "<F>" fitted to f's pins, an output format keeping f's "*"
// dynamic arrays ("-").
std::string ZelRewriteInputFormat(const char* format, vok_field* f);
std::string ZelRewriteOutputFormat(const char* format, vok_field* f);

// The wire joins its fields pin k to pin k throughout (isFullConnection1:
// or as a single-variable view through pin 0).
int isFullConnection(unitptr wire);
int isFullConnection1(unitptr wire);

#endif
