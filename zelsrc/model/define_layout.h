// The Define Layout dialog: a container's user dialog (its variables, their
// names, the activation window, popup commands, label and kind) edited as a
// layout text of variable tokens, tried with Test and undone with Cancel.
#ifndef ZEL_MODEL_DEFINE_LAYOUT_H
#define ZEL_MODEL_DEFINE_LAYOUT_H

#include <string>

#include "model/rewrite_vars.h"
#include "zel_plugin.h"

// Variables of one user dialog, at most.
#define ZEL_MAX_LAYOUT_VARS 251
// Characters of a layout text with an inserted outer definition, and of a new
// user format, the closing button group included.
#define ZEL_MAX_LAYOUT_LEN 3354

// The closing button group of every user dialog format.
extern const char* const kZelUserButtons;

// The tables of the pass being applied: slot specifications by number and the
// number of new variables (the renumbering table is model/rewrite_vars.h's).
extern char* gapcInpSpec[ZEL_MAX_LAYOUT_VARS];
extern int giNumVars;

// The slot letters of variables.
extern const char* const kZelVariableSlots;

// The Define Layout window for count variables (title without the colon that
// the window title gets).
unitptr makeMetaWdw2(int count, const char* title);
// The "Define Layout:" copy of a Define Layout window, for count variables.
unitptr NewDefineWindow(unitptr window, int count);
// The layout text of a user format: every variable slot becomes "@N=" and its
// specification (without: "@N"); fills gapcInpSpec and giNumVars. The
// format's closing button group is cut off first. A new text (free()).
char* LayoutStrFromFormatStr(const char* format, int with_spec);
// 1 when a slot of the old letter may become one of the new letter.
int ZelFormatChangeAllowed(char old_letter, char new_letter);
// At *src, just behind the token of variable n: writes the slot
// specification that follows "=" there when the change from old_spec is
// allowed (and moves *src behind it), else old_spec. 1 when the token's own
// (or the old) specification was written, 0 when an incompatible one was
// refused (with a warning).
int BacksubstituteInputSpec(const char** src, std::string* dst, int n, const char* old_spec);
// Parses an edited layout text back into a format (without the button
// group): fills gaiNewPosOfVar and giNumVars; old_count old variables whose
// specifications are in gapcInpSpec. When an inserted block is marked
// (insert_at >= 0, an offset in the layout), *first_inserted gets the new
// number of its first variable. 0 when more than ZEL_MAX_LAYOUT_VARS
// variables result (reported).
int ZelParseLayout(const char* layout, int old_count, std::string* format, int insert_at = -1,
                   int* first_inserted = nullptr);
// Asks whether variables that got no new number may become values; 1 to go on.
int AcceptNewLayout();
// Writes the icon's variable names into the name entries from `first` on.
void ZelSetVarnameDefs(unitptr window, unitptr icon, int first);

// Runs the Define Layout dialog for a container icon (or the root icon, whose
// variables are the global ones); 1 when the icon has a user dialog
// definition afterwards, else 0.
int ZelDefineUnit(unitptr icon);
// The directory of the dialog's undo copy (/tmp; none or empty: /tmp).
void ZelSetDefineUndoDir(const char* dir);

#endif
