// Reading dialog windows: the current dialog of icon constructors, the
// format functions, copying entries between windows, and unit names.
#ifndef ZEL_MODEL_DIALOG_ENTRIES_H
#define ZEL_MODEL_DIALOG_ENTRIES_H

#include "zel_plugin.h"

// The full directive set of every format walk.
extern const char* const kZelDirectiveSet;

// The dialog that IVAL, FVAL, TVAL and HASVAR read.
void ZelSetDialogWindow(unitptr window);
unitptr ZelGetDialogWindow();

// Raw access to a dialog's pins: value pin i of output field `field`, and
// the text buffer of output field `field` (null when it has none).
float* ZelValuePin(unitptr window, int field, int i);
char* ZelTextOfField(unitptr window, int field);
// Number of pins of output field 0 (the value entries, closing pair included).
int ZelNumValues(unitptr window);

int num_input_entries_of_fmt(const char* fmt);
int num_input_entries_of(unitptr window);
char input_win_itemtype_at(int n, unitptr window);
char find_input_win_item_at(int n, unitptr window, int* text_pos, int* num_pos);
int findTextFieldOfNumVal(int n, const char* fmt);
void simplifyNumVals(unitptr window);
// True when simplifyNumVals would change nothing; reads a cold dialog as it is.
bool ZelNumValsAreSimple(unitptr window);
int copy_input_window_items(int skip, int max, unitptr dst, unitptr src);

// Names of an icon's unit. The buffers hold ZEL_NAME_BUF bytes; longer names
// are cut there.
#define ZEL_NAME_BUF 512
char* ZelMakeName(char* buf, unitptr icon);
char* ZelMakeName1(char* buf, unitptr icon);
char* ZelMakeName2(char* buf, const char* drop, const char* upper, unitptr icon);
char* ZelMakeName3(char* buf, const char* drop, const char* upper, unitptr icon);

#include <string>
std::string ZelMakeNameString(unitptr icon);
std::string ZelMakeName1String(unitptr icon);
std::string ZelMakeName2String(const char* drop, const char* upper, unitptr icon);
std::string ZelMakeName3String(const char* drop, const char* upper, unitptr icon);

// v truncated toward zero, saturated to the int range; NaN gives 0.
int ZelTruncToInt(double v);

#endif
