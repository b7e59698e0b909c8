// The Define Layout window, its layout text and the Define dialog.
#include "model/define_layout.h"

#include "model/icons.h"

int ZelDefineUnit(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && r->user_dialog_def ? 1 : 0;
}
