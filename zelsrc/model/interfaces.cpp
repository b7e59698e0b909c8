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
#include "model/text_buffer.h"
#include "vok_dialog.h"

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

// Dimension of a field shown as one row: minus the pin's dimension for a
// single pin, the pin count for scalars only, else 0.
int plain_dim(vok_field* f) {
  if (!f || f->npins <= 0) return 0;
  if (f->npins == 1) return -dim_of_p(f->pins[0]);
  for (int k = 0; k < f->npins; ++k)
    if (t_of_p(f->pins[k]) != 's') return 0;
  return f->npins;
}

// The type choice of a pin (0 to 5 for "sfictv"), its dimension as shown;
// -1 for a pin of no known kind.
int type_choice(vok_pin* p, int* dim) {
  *dim = dim_of_p(p);
  switch (t_of_p(p)) {
    case 's': return 0;
    case 'f': return 1;
    case 'i': return 2;
    case 'c': return 3;
    case 't': return 4;
    case 'v': return 5;
    case '<': {
      const char* name = vok_typename_of(p);
      if (name && name[1] == 0 && (name[0] == 'F' || name[0] == 'I' || name[0] == 'C')) {
        *dim = 0;
        return name[0] == 'F' ? 1 : name[0] == 'I' ? 2 : 3;
      }
      return 5;
    }
    default:
      return -1;
  }
}

void write_row(unitptr w, int side, int row, int cont, int type, const char* dim) {
  int e = 2 * row + 1 + side;
  for (int k = 0; k < 3; ++k)
    if (float* v = ZelValuePin(w, 0, 3 * (e - 1) + k))
      *v = k == 0 ? static_cast<float>(cont) : k == 1 ? static_cast<float>(type) : static_cast<float>(std::atoi(dim));
  VokOutStrCpy(w, e, 0, dim);
}

}  // namespace

void ZelMakeInterfaceDescInWdw1(unitptr unit, unitptr w, int field, int side, int type) {
  if (!unit || !w) return;
  ctrl_unit(T_GETPINS, w);
  for (int s = 0; s < 2; ++s) {
    int n = s ? unit->nout : unit->ninp;
    int row = 0, last_type = 0;
    auto put = [&](int cont, int t, int dim) {
      if (row >= kRows) return;
      write_row(w, s, row++, cont, t, zel::Format("%d", dim).c_str());
    };
    for (int k = 0; k < n && k < kRows; ++k) {
      if (s == side && k == field && row < kRows) write_row(w, s, row++, 0, type, "");
      vok_field* f = s ? unit->out[k] : unit->inp[k];
      if (!f) continue;
      int d = plain_dim(f);
      if (d != 0 || f->npins <= 0) {
        int dim = 0;
        int t = f->npins > 0 ? type_choice(f->pins[0], &dim) : 0;
        if (t < 0) {
          describe_pin(f->pins[0]);
          error_msg(0, "ZelMakeInterfaceDesc", 0, "illegal pin type");
          t = last_type;
        }
        if (t == 0 || (f->npins == 1 && dim != 0)) dim = d < 0 ? -d : d;
        if (t == 0 && dim == 0) dim = 1;
        put(0, t, dim);
        last_type = t;
        continue;
      }
      bool first = true;
      for (int p = 0; p < f->npins;) {
        int dim = 0, t = type_choice(f->pins[p], &dim), len = 1;
        if (t == 0) {
          while (p + len < f->npins && t_of_p(f->pins[p + len]) == 's') ++len;
          dim = len;
        } else if (t < 0) {
          describe_pin(f->pins[p]);
          error_msg(0, "ZelMakeInterfaceDesc", 0, "illegal pin type");
          t = last_type;
        }
        put(first ? 0 : 1, t, dim);
        last_type = t;
        first = false;
        p += len;
      }
    }
    if (row < kRows)
      for (int r = row; r < kRows; ++r) {
        int e = 2 * r + 1 + s;
        if (float* v = ZelValuePin(w, 0, 3 * (e - 1))) *v = 0;
        VokOutStrCpy(w, e, 0, "");
      }
  }
  ctrl_unit(T_GETPINS, w);
  vok_set_widgets(w);
}

void ZelMakeInterfaceDescInWdw0(unitptr unit, unitptr w) {
  if (!unit || !w) return;
  constexpr int kShort = 17;
  for (int s = 0; s < 2; ++s) {
    int n = s ? unit->nout : unit->ninp;
    for (int i = 0; i < kShort; ++i) {
      vok_field* f = i < n ? (s ? unit->out[i] : unit->inp[i]) : nullptr;
      VokOutStrCpy(w, 2 * i + 1 + s, 0, f ? zel::Format("%d", f->fmtnum).c_str() : "  ");
    }
  }
  ctrl_unit(T_GETPINS, w);
}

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
