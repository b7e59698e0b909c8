// Pin help texts given by constructors, and unique icon ids.
#ifndef ZEL_MODEL_PIN_INFO_H
#define ZEL_MODEL_PIN_INFO_H

#include <cstdarg>

#include "zel_plugin.h"

struct PinInfoRecord {
  int method_count;
  int method_capacity;
  char** methods;
  int current_method;   // -1: the unit itself
  int text_count;
  int text_capacity;
  char** texts;
  int* keys;            // isOutput + 2 * (pin + 251 * (method + 1))
};

void SetInfoFor(int pin, int is_output, const char* fmt, va_list ap);
void ZelInstallInfoForIcon(unitptr icon);
void ZelFreeInfoOfIcon(unitptr icon);
// The text of a pin of an icon's own record (method: -1 the unit), or none.
const char* ZelInfoTextOf(unitptr icon, int pin, int is_output, int method);
void ZelDropPendingInfo();

// The text of a pin of an icon: a method icon's from its class, a
// container's from the note on the field, else the icon's own; none when
// there is none. The text belongs to the record or to a buffer the next call
// reuses; callers copy it.
const char* ZelGetInfoFor(int pin, int is_output, unitptr icon);

int ZelSetIconId(unitptr icon);
// Marks the icon's id (read from a circuit file) as taken in its type's map
// of the current buffer, so that no new icon repeats it.
void ZelMarkIconId(unitptr icon);
void ZelReleaseId(unitptr icon);
// After icons moved into circuit buffer new_circuit: the icon, and unless it
// exports methods every icon inside it, gets a new id from that buffer's map.
void ZelAdaptIconIdsForNewCircuit(unitptr icon, int old_circuit, int new_circuit);

#endif
