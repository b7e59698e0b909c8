// Container and global variables: references "@n", "@name", "@{name}" to the
// user dialog of the container in scope and "$n", ... to the user dialog of the
// circuit's root icon, and their substitution into dialog texts.
#ifndef ZEL_MODEL_VARIABLES_H
#define ZEL_MODEL_VARIABLES_H

#include <string>

#include "model/rewrite_vars.h"
#include "zel_plugin.h"

// Values that refer to variables are resolved again, at most this deep; a
// deeper chain (a variable that refers to itself, directly or through others)
// is reported once and left unresolved.
#define ZEL_MAX_VARIABLE_DEPTH 32

extern unitptr guCurrentVarIcon;
extern unitptr guCurrentDefWdw;

int ZelResolveVarsWithSlotsOf(unitptr unit);
void ZelSetDesignatedHostIcon(unitptr icon);
unitptr ZelDesignatedHostIcon();
unitptr ZelGlobalVarIcon(unitptr icon);
unitptr GlobalVarWdw();
void ZelEnableArrayIndexSubstitution();
void ZelDisableArrayIndexSubstitution();
int ZelArrayIndexSubstitutionEnabled();

// The reference at *pos (a prefix character): its number, or -1 (nothing moves).
int GetVarNum(const char** pos, const char** name, int* length);
int SubstituteVariables(int first, const char* prefixes, std::string* out, const char* text,
                        unitptr array_window, unitptr user_window);
int ZelSubstituteVariables(int first, const char* prefixes, char* dst, const char* text,
                           unitptr array_window, unitptr user_window);
char* ValStr(int number, unitptr window);
char* ZelTranslateStr(const char* text, char slot, unitptr array_window, unitptr scope_icon);
char* pcTVAL_internal(unitptr window, int i);
void ZelSetTVALPointer();
// A typed entry text with its variable references substituted (in a buffer
// that the next call reuses).
char* ZelSubstituteEntryText(const char* text);
// The editor's filter of typed entries (installed with set_vok_inputfilter):
// substitutes variables, then evaluates by slot letter; nonzero accepts.
int zel_input_filter(const char* text, char slot, float* value);
int ZelFindVariable(const char* text, int* start, int* end);
int ZelRetranslateVariablesOfWindow(unitptr window);
int ZelRetranslateVariables(unitptr icon);

// The replacement of the index token "$#" in a dialog: the current index of
// the array icon before the dialog's icon, or "$#".
std::string ZelArrayIndexToken(unitptr array_window);

// Bits of the variables an icon uses (1 container, 2 global), stored in its record.
int ZelIconUsesVariables(unitptr icon);
int ZelWindowUsesVariables(unitptr window);

// Forgets a removed icon wherever it is a scope (variable icon, designated
// host, global-variable icon).
void ZelVariablesForgetIcon(unitptr icon);

// Chains cut by the depth limit since start (for tests and reports).
int ZelVariableDepthOverruns();

#endif
