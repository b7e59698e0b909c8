// Container interfaces: the kind switch, the row limit and the button rules
// of the Modify_Unit table (25 rows per side, entry e is row (e - 1) / 2 of
// the input side for odd e, of the output side for even e; its continuation
// flag is numeric value 3(e - 1), its dimension text text field e).
#include "model/interfaces.h"

#include <cstdlib>
#include <cstring>

#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icons.h"

namespace {

constexpr int kRows = 25;

const char kInsideField[] =
    "%n Cannot insert new field within %n a composite field. First reposition %n cursor to start of field! %n"
    "            %R";
const char kNoSpace[] = "%n Not enough space to insert %n new entries in dialog window. %n         %R";
const char kUseDelFld[] = "%n Use \"Del Fld\" button to delete %n a whole field at once %n       %R";
const char kUnknown[] = "%n unknown action %n%R";

void refuse(const char* text) {
  if (gZelModelHooks.alert) gZelModelHooks.alert(text);
}

bool entry_exists(int e) { return e >= 1 && e <= 2 * kRows; }

bool blank_row(unitptr w, int e) {
  if (!entry_exists(e)) return true;
  const char* t = ZelTextOfField(w, e);
  return !t || isBlankField(t);
}

bool continues(unitptr w, int e) {
  if (!entry_exists(e)) return false;
  float* v = ZelValuePin(w, 0, 3 * (e - 1));
  return v && *v > 0;
}

// The entry of the side's 25th row.
int last_row_entry(int e) { return 2 * (kRows - 1) + 1 + (e - 1) % 2; }

}  // namespace

int ZelMaxContainerEntries() { return kRows; }

void ZelSetContainerType(int thread_box, unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u) return;
  const bool unnamed = !vok_is_named_unit(u);
  int r = thread_box ? vok_enforce_thread_box_type(u) : vok_enforce_container_type(u);
  if (r < 0) return;
  if (unnamed) {
    ZelSetIconLabel(thread_box ? "thread|box" : "con|tainer", icon);
    return;
  }
  IconRecord* rec = ZelIconRecord(icon);
  const char* from = thread_box ? "CONTAINER" : "thread_box";
  if (rec && rec->unit_name && std::strcmp(rec->unit_name, from) == 0) {
    std::free(rec->unit_name);
    rec->unit_name = strdup(thread_box ? "thread_box" : "CONTAINER");
  }
}

int AllowAction(unitptr w, int action, int cursor, int field, int nfields, int* pending) {
  const int pend = pending ? *pending : -1;
  const bool blank = blank_row(w, cursor);
  const bool cont = continues(w, cursor);
  const bool full = !blank_row(w, last_row_entry(cursor));
  switch (action) {
    case ZEL_ACT_INS_FLD:
    case ZEL_ACT_DUP_FLD:
      if (blank) return 0;
      if (cont) {
        refuse(kInsideField);
        return 0;
      }
      if (full) {
        refuse(kNoSpace);
        return 0;
      }
      return 1;
    case ZEL_ACT_DEL_FLD:
      if (blank && pend >= 0 && field == pend) return -1;
      if (field < 0 || field >= nfields) return 0;
      return 1;
    case ZEL_ACT_FLD_UP:
      if (blank && pend >= 0 && field == pend) return -1;  // the empty row itself
      if (field <= 0) return 0;
      if (pend >= 0 && pend == field) return -2;  // the empty row lies just above
      return 1;
    case ZEL_ACT_FLD_DOWN:
      if (blank && pend >= 0 && field == pend) return -1;
      if (field >= nfields - 1) return 0;
      if (pend >= 0 && pend == field + 1) return -2;  // the empty row lies just below
      return 1;
    case ZEL_ACT_PIN_UP:
      if (blank) return 0;
      if (cont) return 1;
      return field > 0 ? 2 : 0;
    case ZEL_ACT_DUP_PIN:
      if (blank) return 0;
      if (full) {
        refuse(kNoSpace);
        return 0;
      }
      return 1;
    case ZEL_ACT_DEL_PIN:
      if (blank && pend >= 0 && field == pend) return -1;
      if (cont) return 1;
      if (continues(w, cursor + 2)) return 1;
      refuse(kUseDelFld);
      return 0;
    case ZEL_ACT_PIN_DOWN:
      if (blank) return 0;
      if (continues(w, cursor + 2)) return 1;
      return field < nfields - 1 ? 2 : 0;
    default:
      refuse(kUnknown);
      return 0;
  }
}
