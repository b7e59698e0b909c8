// Wrapping the selected icons of the shown container into a new container
// with exactly the interface the crossing wires need, and undoing the last
// wrap; swapping two selected icons and moving selected icons out of a
// container into its host, keeping their wires.
#ifndef ZEL_CANVAS_WRAP_H
#define ZEL_CANVAS_WRAP_H

#include <string>
#include <utility>
#include <vector>

#include "zel_plugin.h"

struct WireRecord;

// A wire of a container with exactly one selected end (the container itself
// never counts as selected).
struct ZelCrossingWire {
  int inbound;             // 1: the destination end is selected, 0: the source end
  unitptr source;          // icon of the source field (none: the record is void)
  unitptr destination;     // icon of the destination field
  int source_field;        // field numbers on their sides; -1: taken care of
  int dest_field;
  vok_field* source_f;     // the same fields, found when the list was made
  vok_field* dest_f;
  unitptr wire;            // the wire itself (none in new-wire records)
};

// One pin of an interface: an input pin list entry stands for a source pin
// and the pins reading it, an output entry for a writer pin and the one pin
// it writes.
struct ZelInterfacePin {
  vok_pin* pin;                  // the outside pin (inputs: the source; outputs: the writer)
  int field;                     // the field it gives or belongs to, and its index there
  int index;
  std::vector<vok_pin*> readers;
  int dim;                       // outputs: dimension of a float-vector destination of a scalar writer
};

// The undo file of the last wrap (empty: nothing can be undone) and the
// container it made.
extern std::string gpcUndoFile;
extern unitptr guContainer;

// The crossing-wire record of a wire unit and its record.
ZelCrossingWire ZelCrossingWireOf(unitptr wire, WireRecord* r, int inbound);
// The wires of the container with exactly one selected end, in queue order.
std::vector<ZelCrossingWire> MakeWireList(unitptr container);
// Readers of the pin that belong to selected icons of the container (the
// container itself counts when it is selected); *flag is set when a float
// vector reads the pin while it is a scalar. NumReaders3 counts the readers
// among the unselected icons instead.
int NumReaders(int* flag, vok_pin* pin, unitptr container);
int NumReaders3(vok_pin* pin, unitptr container);
// Appends the readers NumReaders counts.
void StoreReaderPins(std::vector<vok_pin*>* readers, vok_pin* pin, unitptr container);
// The item format of one side, "{...}"; *count gets the number of items.
std::string MakeFormat(int* count, const std::vector<ZelInterfacePin>& list);

// Returns the new container icon, or none when nothing was done.
unitptr ZelWrapSelectedUnits();
void ZelUnwrapUnits();
// Deletes the undo file and forgets it; every edit of the circuit calls it first.
void ZelDisableUndo();

// Swaps the two selected icons of the shown container: places in the queue,
// positions and wires.
void ZelSwapSelectedUnits();
// Moves the selected icons of source into destination, the container holding
// it, keeping every connection; returns 0. mode is not used.
int ZelMoveSelectedUnitsWithWires(unitptr source, unitptr destination, int mode);

// Building blocks of the move with wires. A wire to be made: its two
// fields with their icons, the container that will hold it, and the table
// entries (source pin, destination pin).
struct ZelNewWire {
  unitptr host;
  unitptr source, destination;
  vok_field *source_f, *dest_f;
  std::vector<std::pair<int, int>> entries;
};
// For the crossing wires of S (its selected icons moving into its host D):
// the wires that will keep every connection (new interface fields of S are
// added for connections to icons that stay), and the old outer wires of D
// that nothing will use any more, removed.
void SpliceWiresAndRemoveOldOuterWires(unitptr S, unitptr D, const std::vector<ZelCrossingWire>& crossing,
                                       std::vector<ZelNewWire>* made);
// Notes the wire between the two fields once.
void StoreWireForDeletion(std::vector<std::pair<vok_field*, vok_field*>>* list, vok_field* a, vok_field* b);
void RemoveOldInputFields(unitptr container, unitptr host, const std::vector<ZelCrossingWire>& list);
void RemoveOldOutputFields(unitptr container, const std::vector<ZelCrossingWire>& list);

#endif
