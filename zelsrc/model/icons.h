// Icon units and their records, and the small unit tests and helpers that
// every part of the editor uses.
#ifndef ZEL_MODEL_ICONS_H
#define ZEL_MODEL_ICONS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zel_plugin.h"

struct PinInfoRecord;

// Flags of an icon record.
enum : uint32_t {
  ZEL_ICON_SELECTED = 1,
  ZEL_ICON_BY_REFERENCE = 2,
  ZEL_ICON_HIGHLIGHTED = 4,
  ZEL_ICON_SKIP = 8,
};

// One of an icon's own dialogs. A loaded icon's dialogs may be cold (no
// pins: vok_dialog_drop_pins); taking the unit makes its pins, so whoever
// reads the fields finds them. cold() gives the unit as it is, for the
// dialog calls that work on a cold dialog (writing its entries, removal).
class IconDialog {
 public:
  operator unitptr() const { return unit_ ? vok_dialog_pins(unit_) : nullptr; }
  unitptr operator->() const { return *this; }
  IconDialog& operator=(unitptr u) {
    unit_ = u;
    return *this;
  }
  explicit operator bool() const { return unit_ != nullptr; }
  unitptr cold() const { return unit_; }
  friend bool operator==(const IconDialog& a, const def_unittype* b) { return a.unit_ == b; }
  friend bool operator!=(const IconDialog& a, const def_unittype* b) { return a.unit_ != b; }
  friend bool operator==(const IconDialog& a, const IconDialog& b) { return a.unit_ == b.unit_; }
  friend bool operator!=(const IconDialog& a, const IconDialog& b) { return a.unit_ != b.unit_; }
  friend bool operator==(const IconDialog& a, std::nullptr_t) { return a.unit_ == nullptr; }
  friend bool operator!=(const IconDialog& a, std::nullptr_t) { return a.unit_ != nullptr; }

 private:
  unitptr unit_;  // no initializer: records come from calloc
};

// The editor's record of one icon: the first variable pointer of its unit.
struct IconRecord {
  unitptr wrapped;           // the functional unit, or none
  IconDialog creation_dialog;  // "Create_Unit" dialog
  unitptr user_dialog;       // a container's user dialog (its variables @0..)
  unitptr user_dialog_def;   // window that defines the user dialog
  IconDialog param_dialog;   // "Parameters" dialog, or none
  unitptr code_twin;         // icon used by code generation
  char* user_dialog_fmt;     // format of the user dialog (owned)
  char* label;               // at most 19 characters, '|' breaks the line (owned)
  char* user_name;           // name given by the user (owned)
  char* unit_name;           // the wrapped unit's runtime name as last recorded (owned)
  const char* manpage;       // manual page of the type (not owned)
  char* popup_commands;      // comma-separated popup commands (owned)
  char* src1;                // code line recorded by the constructor (owned)
  char* src2;                // code line recorded when the parameters were applied (owned)
  uint32_t flags;            // ZEL_ICON_*
  uint32_t operand_mark;     // the icon lies in an operator's scope
  uint32_t operator_flag;    // the wrapped unit is an operator
  int32_t serial;            // the type's creation count when made; -1 without type
  uint32_t var_use;          // 1: own dialogs use container variables; 2: global ones below
  VokIconDef_* def;          // the type's definition, or none
  void* scope;               // operator scope record (owned)
  char* last_saved;          // data file of the last popup Save (owned)
  char* last_loaded;         // data file of the last popup Load (owned)
  char* origin;              // "type folder version icon-version" of a by-reference instance
  char* appl_window;         // APPLWINDOW specification (owned)
  unitptr designated_prev;   // sub-icon after which the icon is queued
  PinInfoRecord* pin_info;   // pin help texts (owned)
  int32_t nvars;             // number of variable names
  char** var_names;          // names of the container's variables (owned)
  int32_t unique_id;         // id within its type and circuit, 0 until given
};

// The root icon of the current circuit buffer and the root container it wraps.
extern unitptr guRootIcon;
extern unitptr guCircuitRoot;
// The icon selected last (drawn selected even without its flag).
extern unitptr guSelectedIcon;
// The container the Copy command copies from (none: the shown one).
extern unitptr guSourceIconForCopy;

// The record of an icon (or of any editor unit that keeps its record first).
IconRecord* ZelIconRecord(unitptr icon);
unitptr ZelWrappedUnit(unitptr icon);

unitptr icon_unit(int x, int y, const char* type, const char* folder, const char* version,
                  unitptr wrapped, unitptr host);
unitptr icon_unit_fp(FILE* fp, int x, int y, const char* type, int* failed, unitptr wrapped,
                     unitptr host);
int exec_icon_unit(unitptr icon);
int remove_icon_unit(unitptr icon);
int ctrl_icon_unit(int code, unitptr icon);
void remove_icon_without_orig(unitptr icon);
// Moves the contents (a container's icons, notes and interface wires) or the
// functional unit of icon old into icon new, keeping the wires; old is
// removed in the second case.
void ZelReplaceIcon(unitptr old_icon, unitptr new_icon);
// The new icon and its wrapped unit take the queue places of the old ones
// (so that a rebuilt icon runs where the old one ran).
void ZelTakePlaceOf(unitptr old_icon, unitptr new_icon);
// The icon's lower left corner (output field 0, pins 0 and 1).
void ZelSetIconPos(unitptr icon, float x, float y);
void ZelIconPos(unitptr icon, float* x, float* y);
void ZelDeselectAllSubicons(unitptr icon);
int ZelIconIsByReference(unitptr icon);
char* ZelDefaultCommands();
// Sets the icon's label (at most 19 characters are kept).
void zel_set_iconlabel(unitptr icon, const char* label);
// Sets the icon's label: a null label is refused with a warning; a label no
// longer than the current one is copied in place, a longer one cut to 19
// characters. Returns the label now stored.
const char* ZelSetIconLabel(const char* label, unitptr icon);
// The icon under construction takes the first word of the text as its label
// (a word of 20 or more characters becomes its first 17 and ".."); 1 when
// non-blank text follows the word.
int zel_set_iconlabel1(const char* text);
// Replaces the popup command list of the icon under construction.
void zel_set_icon_commands(const char* text);

// The circuit reader and writer are the load and save methods of icon units
// (in place of the runtime's default data methods) once they are installed.
int ZelReadsCircuitText(unitptr icon);
int ZelWritesCircuitText(unitptr icon);

// Unit type tests.
int isIconUnit(const def_unittype* u);
int isContainer0(const def_unittype* u);
int isContainer1(const def_unittype* u);
int isContainer(const def_unittype* u);
int ZelIsContainerOrThreadBox(const def_unittype* u);
uint64_t ZelIconExportsMethods(unitptr icon);
int ZelIsNamedIcon(unitptr icon);
int NumSubiconsOf(unitptr u);
// The icon below root (depth first) whose wrapped unit is unit, or none.
unitptr getIconFromOrig(unitptr unit, unitptr root);
int CanReplace(unitptr old_unit, unitptr new_unit);

unitptr ZelMakeContainer(unitptr host);
int RemoveUnit(unitptr u);
int exec_queue(unitptr u);
int HasSubunits(unitptr u);
unitptr SubunitAtPos(int n, unitptr u);

void ZelSetInteractiveMode(int on);
int ZelInteractiveMode();
void ZelSetEndCall(void (*fn)(unitptr));
void ZelEndCall(unitptr icon);

// The icon being made or changed (the owner of the current source line).
void ZelSetIcon(unitptr icon);
unitptr ZelGetIcon();

#endif
