// Wire units: the joins between a field of one icon and a field of another,
// the connection tables shared by the wires into one destination field, and
// the WIRE entries of circuit files.
#ifndef ZEL_MODEL_WIRES_H
#define ZEL_MODEL_WIRES_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "zel_plugin.h"

// Path of a wire: the middle of its inner run, the run's height and half the
// distance between its two verticals (circuit coordinates).
struct WireShape {
  float x, y, offset;
};

// One per destination field: which source pin feeds each destination pin.
struct WireConnectionTable {
  int32_t share_count;       // further wires sharing the table (0: one wire)
  int32_t pin_count;         // npins_of the destination field when made or grown
  int32_t* SrcOf;            // per destination pin: source pin, or -1 when free
  unitptr* WireThatFeeds;    // per destination pin: the wire that made it
};

struct WireRecord {
  unitptr source;            // icon holding the source field
  unitptr destination;       // icon holding the destination field
  WireShape* shape;          // owned
  WireConnectionTable* psWireDef;
  int32_t colour;
  int32_t dest_is_output;
  int32_t source_is_output;
  int32_t dest_field;        // field id on its side of the destination's wrapped unit
  int32_t source_field;      // field id on its side of the source's wrapped unit
};

extern unitptr guSelectedWire;
extern unitptr guHighlightedWire;
extern int giPreserveOrigWires;

// Entries of a table (max(pin count, 1)).
int ZelWireTableSize(const WireConnectionTable* t);
WireRecord* ZelWireRecord(unitptr wire);

unitptr wire_unit(unitptr a, unitptr b, vok_field* fa, vok_field* fb, int colour, int mode, unitptr container);
int AddConnectionFromTo(WireRecord* r, int source_pin, int dest_pin, unitptr wire);
void getFieldsFromWireVarptr(vok_field** source, vok_field** dest, WireRecord* r);
int isWireUnit(const def_unittype* u);
// After the destination end of a wire changed (field index or field): new
// wires into that field find its table through this one.
void ZelReindexWire(unitptr wire);
// Makes the join that table entry k (source pin s) stands for: a whole-field
// pair as whole fields, else the two pins. <0 refused.
int ZelJoinEntry(vok_field* dst, vok_field* src, int k, int s);
unitptr findWireTo(vok_field* dest, unitptr wire);
unitptr WireBetween(vok_field* a, vok_field* b, unitptr container);
int isConnected(unitptr icon, unitptr unit);
int isLegalConnection(unitptr a, unitptr b, int a_is_output, int b_is_output);
int ZelWireConnectedToIcon(unitptr wire, unitptr icon);
int exec_wire_unit(unitptr wire);
int ctrl_wire_unit(int code, unitptr wire);
// Sends W_REDRAW to every wire inside icon, at any depth: a loaded packed
// connection, saved without pins, is joined again.
void ZelRedrawWiresOf(unitptr icon);
int remove_wire_unit(unitptr wire);
int save_wire_unit(FILE* fp, unitptr wire);
// While one is open, the place of a unit in its host's queue as the wire
// entries write it (queue_unit(u, -1)) comes from an index made by one walk
// of the host's queue, made again when the queue changed; scopes nest.
struct ZelQueuePlaces {
  ZelQueuePlaces();
  ~ZelQueuePlaces();
  ZelQueuePlaces(const ZelQueuePlaces&) = delete;
  ZelQueuePlaces& operator=(const ZelQueuePlaces&) = delete;
};
int ZelQueuePlaceOf(unitptr u);
int load_wire_unit(FILE* fp, unitptr container);
// The units of the container's queue by place while a reader reads its wire
// entries (units appended later are found in the queue); none ends it.
void ZelSetWirePlaces(unitptr container, const std::vector<unitptr>* places);
int DescribeWire(unitptr u);
// A wire carrying none of its table's entries.
int ZelWireIsVoid(unitptr wire);

// Re-attaches every wire of the old icon's host that touches the old icon
// to the new icon (its source end when that is the old icon, else its
// destination); nothing when the icons are the same. The unit arguments are
// not read.
void ZelChangeWiresToNewUnit(unitptr old_icon, unitptr old_unit, unitptr new_icon, unitptr new_unit);
// Removes an icon and the wires that touch it.
int ZelRemoveIconWithWires(unitptr icon);

// Joins of fields by their own sides.
int joinpins_ff(vok_field* a, vok_field* b, int pa, int pb);
int joinfields_ff(vok_field* a, vok_field* b);
int isTypeCompatiblePair(vok_field* a, vok_field* b);
int isFullyTypeCompatiblePair(vok_field* a, vok_field* b);

#endif
