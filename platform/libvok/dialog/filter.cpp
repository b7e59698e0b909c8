// The input filter that turns a typed entry text into its value.
#include <cmath>
#include <cstring>

#include "vok_core.h"
#include "vok_dialog.h"

const float VOK_BLANK_ENTRY = -1.0e30f;
int VOK_I_HIDEWID = 0;
int VOK_F_HIDEWID = 0;

extern "C" int vok_default_filter(const char* txt, char slot, float* value) {
  char s = static_cast<char>(slot | 0x20);  // lower case
  if (s != 'f' && s != 'g' && s != 'i' && s != 'j') return 1;
  bool optional = s == 'g' || s == 'j';
  if (isBlankField(txt)) {
    if (!optional) return 0;
    if (value) *value = VOK_BLANK_ENTRY;
    return 1;
  }
  float v = 0;
  if (!vok_eval_expr(txt, &v)) return 0;
  if ((s == 'i' || s == 'j') && v != std::trunc(v)) return 0;
  if (value) *value = v;
  return 1;
}

