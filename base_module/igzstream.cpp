#include "igzstream.h"

igzstream::igzstream() : std::istream(&buf) {}

// Opened after the istream has set up the stream state, so a refusal stays visible.
igzstream::igzstream(const char* name, int mode) : std::istream(&buf) {
  open(name, mode);
}
