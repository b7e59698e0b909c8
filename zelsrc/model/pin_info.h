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

int ZelSetIconId(unitptr icon);
void ZelReleaseId(unitptr icon);

#endif
