// Dummy units: stand-ins for units of types that no loaded folder defines;
// they keep their circuit text and data and write both back unchanged.
#ifndef ZEL_SHELL_CIRCUIT_DUMMY_H
#define ZEL_SHELL_CIRCUIT_DUMMY_H

#include <string>

#include "zel_plugin.h"

// The record attached to a dummy's wrapped unit as its variable pointer.
struct DummyRecord {
  char* type;       // type name as read
  char* head;       // "\nBEGIN <type> { "
  char* kept;       // from the anchor to the ENDOF line and a final "#"
  char* data;       // kept text of the data block, none before one was read
  int old_format;   // read from the old format
};

DummyRecord* ZelDummyRecordOf(unitptr icon);
std::string ZelDummyTypeName(unitptr icon);
int remove_dummy_icon(unitptr icon);
int ctrl_dummy_icon(int code, unitptr icon);

#endif
