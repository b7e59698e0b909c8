#include "ogzstream.h"

ogzstream::ogzstream() : std::ostream(&buf) {}

// Opened after the ostream has set up the stream state, so a refusal stays visible.
ogzstream::ogzstream(const char* name, int mode) : std::ostream(&buf) {
  open(name, mode);
}
