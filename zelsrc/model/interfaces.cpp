// Container interfaces: the kind switch, the row limit and the button rules
// of the Modify_Unit table (25 rows per side, entry e is row (e - 1) / 2 of
// the input side for odd e, of the output side for even e; its continuation
// flag is numeric value 3(e - 1), its dimension text text field e).
#include "model/interfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/dialog_entries.h"
#include "model/fields.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "model/wires.h"
#include "vok_dialog.h"

namespace {

// Shows a container's inputs and outputs as an editable table and turns edits and button presses
// into field and pin operations on the unit. ZelModifyContainer loops over four steps: write the
// table, run the dialog, apply at most one row edit, then apply the pressed buttons at the cursor
// row. The unit holds the real state and the window is rewritten from it in every pass. rows_of
// must split fields into rows exactly as ZelMakeInterfaceDescInWdw1 does, because a window row
// number indexes its result. AllowAction judges the buttons from the texts and flags in the
// window.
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

// Entries run from 1 to 50. The readers below treat others as blank and not continuing, so
// AllowAction may ask for cursor + 2 even from a last row.
bool entry_exists(int e) { return e >= 1 && e <= 2 * kRows; }

bool blank_row(unitptr w, int e) {
  if (!entry_exists(e)) return true;
  const char* t = ZelTextOfField(w, e);
  return !t || isBlankField(t);
}

// A positive flag means the row belongs to the same field as the row above it on its side.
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
  // Three scalar pins give 3, one pin of dimension 8 gives -8, a mix of kinds gives 0. A single
  // pin of dimension 0 also gives 0, so callers take their pin-by-pin path and still get one row.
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

// Row 2 of the output side is entry 2 * 2 + 1 + 1 = 6, so its flag, type and dimension go to
// values 15, 16 and 17 and its text to field 6. An empty text stores 0 as the number.
void write_row(unitptr w, int side, int row, int cont, int type, const char* dim) {
  int e = 2 * row + 1 + side;
  for (int k = 0; k < 3; ++k)
    if (float* v = ZelValuePin(w, 0, 3 * (e - 1) + k))
      *v = k == 0 ? static_cast<float>(cont) : k == 1 ? static_cast<float>(type) : static_cast<float>(std::atoi(dim));
  VokOutStrCpy(w, e, 0, dim);
}

}  // namespace

// Fields that plain_dim can express take one row, others one row per vector pin or run of scalars.
// The type argument is used for the empty row alone.
void ZelMakeInterfaceDescInWdw1(unitptr unit, unitptr w, int field, int side, int type) {
  if (!unit || !w) return;
  ctrl_unit(T_GETPINS, w);
  for (int s = 0; s < 2; ++s) {
    int n = s ? unit->nout : unit->ninp;
    int row = 0, last_type = 0;
    auto put = [&](int cont, int t, int dim) {
      // Rows past the 25th are dropped, so a long interface is shown cut off, not written outside
      // the table.
      if (row >= kRows) return;
      write_row(w, s, row++, cont, t, zel::Format("%d", dim).c_str());
    };
    for (int k = 0; k < n && k < kRows; ++k) {
      // The empty row is written just before its field and moves the later rows down by one. Its
      // blank text is how AllowAction recognises it.
      if (s == side && k == field && row < kRows) write_row(w, s, row++, 0, type, "");
      vok_field* f = s ? unit->out[k] : unit->inp[k];
      // A missing field uses no row; rows_of skips it too, which keeps the row numbers equal.
      if (!f) continue;
      int d = plain_dim(f);
      // A field without pins still gets a row: type and dimension start at 0, and the scalar rule
      // below raises the dimension to 1.
      if (d != 0 || f->npins <= 0) {
        int dim = 0;
        int t = f->npins > 0 ? type_choice(f->pins[0], &dim) : 0;
        if (t < 0) {
          describe_pin(f->pins[0]);
          error_msg(0, "ZelMakeInterfaceDesc", 0, "illegal pin type");
          // A pin of unknown kind takes the type of the row before it, so the choice shown stays
          // within 0 to 5.
          t = last_type;
        }
        // The sign of plain_dim is dropped here: -8 shows as 8, a run of three scalars as 3. Where
        // type_choice reported 0 for a dynamic array, that 0 is kept.
        if (t == 0 || (f->npins == 1 && dim != 0)) dim = d < 0 ? -d : d;
        if (t == 0 && dim == 0) dim = 1;
        put(0, t, dim);
        last_type = t;
        continue;
      }
      bool first = true;
      // Neighbouring scalars share one row. Pins s, s, f of dimension 4, s become the rows scalar
      // 2, float[] 4 and scalar 1, the last two flagged as continuing the field.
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
    // Rows beyond the side's fields are overwritten with blanks, which clears numbers left from an
    // earlier, longer interface.
    for (int i = 0; i < kShort; ++i) {
      vok_field* f = i < n ? (s ? unit->out[i] : unit->inp[i]) : nullptr;
      VokOutStrCpy(w, 2 * i + 1 + s, 0, f ? zel::Format("%d", f->fmtnum).c_str() : "  ");
    }
  }
  ctrl_unit(T_GETPINS, w);
}

// A field takes at least one table row, so the row count also bounds the fields per side.
int ZelMaxContainerEntries() { return kRows; }

void ZelSetContainerType(int thread_box, unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u) return;
  // Taken before the type is enforced, so the choice between new label and new name rests on the
  // unit as it came in.
  const bool unnamed = !vok_is_named_unit(u);
  int r = thread_box ? vok_enforce_thread_box_type(u) : vok_enforce_container_type(u);
  // When the unit refuses the type, label and recorded name stay as they were.
  if (r < 0) return;
  if (unnamed) {
    ZelSetIconLabel(thread_box ? "thread|box" : "con|tainer", icon);
    return;
  }
  IconRecord* rec = ZelIconRecord(icon);
  const char* from = thread_box ? "CONTAINER" : "thread_box";
  // The recorded name changes only if it is the generic name of the other kind; a name given by
  // the user is kept. The record owns the string, hence free and strdup.
  if (rec && rec->unit_name && std::strcmp(rec->unit_name, from) == 0) {
    std::free(rec->unit_name);
    rec->unit_name = strdup(thread_box ? "thread_box" : "CONTAINER");
  }
}

// The caller passes field equal to nfields when the cursor is below the last used row, and the
// range tests then refuse deleting or moving down.
int AllowAction(unitptr w, int action, int cursor, int field, int nfields, int* pending) {
  const int pend = pending ? *pending : -1;
  const bool blank = blank_row(w, cursor);
  const bool cont = continues(w, cursor);
  // Text in the 25th row of the cursor's side means that one more row would not fit.
  const bool full = !blank_row(w, last_row_entry(cursor));
  switch (action) {
    case ZEL_ACT_INS_FLD:
    case ZEL_ACT_DUP_FLD:
      if (blank) return 0;
      // A continuing row lies inside a composite field, and a new field there would split it.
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
      // The empty row carries the number of the field it precedes. Blank text together with that
      // number therefore identifies it, while the field's own row has text.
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
      // 1 swaps the row with its neighbour inside the field. 2 is returned at the field's first
      // row and means a move into the field above, which the top field lacks.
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
      // A row may go as a pin if its field has other rows: either it continues the row above or
      // the next row continues it. The sole row of a field is left to Del Fld.
      if (cont) return 1;
      if (continues(w, cursor + 2)) return 1;
      refuse(kUseDelFld);
      return 0;
    case ZEL_ACT_PIN_DOWN:
      if (blank) return 0;
      // The next row's flag tells whether the field goes on below; if not, the pin would leave for
      // the next field.
      if (continues(w, cursor + 2)) return 1;
      return field < nfields - 1 ? 2 : 0;
    default:
      refuse(kUnknown);
      return 0;
  }
}

// ---- the Modify_Unit dialog -------------------------------------------------

namespace {

constexpr int kValues = 150;     // 25 rows x 2 sides x 3 values
constexpr int kToggle = kValues;  // the thread-box toggle
// Values 0 to 149 are the table, 150 is the toggle, and the buttons start at 151.
constexpr int kButtons = kValues + 1;
// The order must match the buttons in modify_format, because a button is read at kButtons plus its
// number here.
enum { B_INS_FLD, B_DUP_FLD, B_DEL_FLD, B_FLD_UP, B_PIN_UP, B_PIN_UP2, B_RELABEL, B_DUP_PIN, B_DEL_PIN,
       B_FLD_DOWN, B_PIN_DOWN, B_PIN_DOWN2, B_OK, B_COUNT };

const char kGap[] = " Do not leave gaps %n before new entries! %n      %R ";
const char kFlag[] = "%n you cannot change a field in this way! %n Use the Ins/Del/Move pin commands instead! %n";
const char kTypeConnected[] = " A type change is only accepted %n for unconnected pins! %n               %R ";
const char kZeroDim[] =
    " Dimension of zero only allowed %n for char[]/int[]/float[] type. %n (Creates a dynamic array. %n          %R ";
const char kDimConnected[] = " To make a dimension change first %n disconnect the pin! %n            %R";
const char kIllegalDim[] = " Illegal dimension entry! %n         %R %n";
const char kVariables[] =
    " Variables are not needed here and will become %n replaced by their values next time! (Container %n"
    " dimensions follow wire dimensions automatically!) %n                    %R";
const char kDelConnectedPin[] = " Cannot delete connected pin! %n             %R";
const char kDelConnectedField[] = " Cannot delete connected field! %n             %R";
// Indexed by the type choice, so the order must agree with both type_choice and the choice list in
// modify_format.
const char kTypeLetters[] = "sfictv";

std::string modify_format() {
  std::string f;
  for (int r = 0; r < kRows; ++r) {
    // Writing inp before out in each row creates the interleaved numbering, odd entries for inputs
    // and even for outputs, on which all index arithmetic here rests.
    for (const char* side : {"inp", "out"}) {
      f += r == 0 ? std::string(" %0:0:0:4b%l") + side + "|" + side : std::string(" %0:1:0:4b%l") + side + "|-";
      f += " %0:5:0:8b%lfloat|float[]|int[]|char[]|string|special %j";
    }
    f += " %n";
  }
  f += " Type will be  %b%l~~~~~plain~container~~~~~|thread_box";
  f += " %[%d%lIns~Fld %d%lDup~Fld %d%lDel~Fld %d%lFld~Up %d%lPin~Up %d%lPin~UP %n %d%lRe`label %d%lDup~Pin "
       "%d%lDel~Pin %d%lFld~Down %d%lPin~Down %d%lPin~DOWN %n %d%l`OK%]%H";
  return f;
}

// What one row of the table stands for.
struct Row {
  // pin is the row's first pin within the field and len the pins it covers: the length of a scalar
  // run, or 1 for a vector pin. The default field of -1 marks a row that stands for nothing yet.
  int field = -1, pin = 0, len = 1, type = 0, dim = 0;
  bool empty = false;  // the empty row of the pending field
};

// With field 0 of three scalars, field 1 of s, s, f and an empty row pending before field 1, the
// result is: field 0 with len 3, the empty row with field 1, field 1 pin 0 with len 2, field 1 pin
// 2 with len 1.
std::vector<Row> rows_of(unitptr u, int s, int pending, int pending_side) {
  std::vector<Row> rows;
  int n = s ? u->nout : u->ninp;
  for (int k = 0; k < n && k < kRows; ++k) {
    if (s == pending_side && k == pending) {
      Row e;
      e.field = k;
      e.empty = true;
      rows.push_back(e);
    }
    vok_field* f = s ? u->out[k] : u->inp[k];
    if (!f) continue;
    if (plain_dim(f) != 0 || f->npins <= 0) {
      Row r;
      r.field = k;
      r.len = f->npins;
      int dim = 0;
      r.type = f->npins > 0 ? std::max(type_choice(f->pins[0], &dim), 0) : 0;
      r.dim = r.type == 0 ? f->npins : dim;
      if (r.type != 0) r.len = 1;
      rows.push_back(r);
      continue;
    }
    for (int p = 0; p < f->npins;) {
      Row r;
      r.field = k;
      r.pin = p;
      r.type = std::max(type_choice(f->pins[p], &r.dim), 0);
      if (r.type == 0) {
        while (p + r.len < f->npins && t_of_p(f->pins[p + r.len]) == 's') ++r.len;
        r.dim = r.len;
      }
      rows.push_back(r);
      p += r.len;
    }
  }
  // Cut to the table's height, as the window writer does, so no index exceeds the rows on screen.
  if (static_cast<int>(rows.size()) > kRows) rows.resize(kRows);
  return rows;
}

// A missing pin yields a shared dummy, so callers can read and assign without a null test.
float& value(unitptr w, int k) {
  static float none = 0;
  float* v = ZelValuePin(w, 0, k);
  return v ? *v : none;
}

std::string text_of(unitptr w, int e) {
  const char* t = ZelTextOfField(w, e);
  return t ? t : "";
}

// Type 1 with dimension 8 gives "f8", with dimension 0 "<F>"; the special type gives "v1" whatever
// the dimension.
std::string field_format(int type, int dim) {
  char c = kTypeLetters[type];
  if (dim == 0 && (c == 'f' || c == 'i' || c == 'c')) return c == 'f' ? "<F>" : c == 'i' ? "<I>" : "<C>";
  return zel::Format("%c%d", c, c == 'v' ? 1 : dim);
}

// Out-of-range numbers give null, including the number nfields used for a cursor below the last
// row.
vok_field* field_of(unitptr u, int s, int k) {
  int n = s ? u->nout : u->ninp;
  return k >= 0 && k < n ? (s ? u->out[k] : u->inp[k]) : nullptr;
}

void bell() { std::fputs("\a", stderr); }

}  // namespace

int ZelModifyContainer(unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u || !gZelModelHooks.query_window) return 0;
  const std::string fmt = modify_format();
  unitptr w = gZelModelHooks.query_window("Modify_Unit", fmt.c_str(), 0);
  if (!w) return 0;
  gZelModelHooks.disable_undo();
  if (vok_is_thread_box(u)) value(w, kToggle) = 1;
  if (vok_get_warping(8)) vok_warp_pointer_to_button("OK", w);
  int* notes[2] = {nullptr, nullptr};
  // The notes are kept beside the interface during the dialog. change_field_notes must follow each
  // change of field order with its code, as used here: 0 removed, 1 inserted after the given
  // field, 2 swapped with the one above, 3 with the one below.
  gZelModelHooks.store_field_notes(icon, &notes[0], &notes[1]);
  // These outlive a pass: cursor is an entry number from 1, pending the field before which the
  // empty row stands, or -1. The empty row exists in the table alone until it gets a dimension.
  int cursor = 1, pending = -1, pending_side = 0;
  for (;;) {
    ZelMakeInterfaceDescInWdw1(u, w, pending, pending_side, 0);
    std::vector<Row> rows[2] = {rows_of(u, 0, pending, pending_side), rows_of(u, 1, pending, pending_side)};
    float before[kValues];
    std::string texts[2 * kRows + 1];
    // The snapshot must be taken between writing the table and running the dialog; differences
    // from it are the user's edits.
    for (int k = 0; k < kValues; ++k) before[k] = value(w, k);
    for (int e = 1; e <= 2 * kRows; ++e) texts[e] = text_of(w, e);
    // Cleared before the dialog runs, so that a positive value afterwards means a press in this
    // pass.
    for (int b = 0; b < B_COUNT; ++b) value(w, kButtons + b) = 0;
    vok_set_text_focus(w, cursor - 1);  // text entries count from 0 there
    exec_unit(w);
    if (int e = vok_last_text_entry(w); e >= 0 && e < 2 * kRows) cursor = e + 1;
    bool pressed[B_COUNT];
    for (int b = 0; b < B_COUNT; ++b) pressed[b] = value(w, kButtons + b) > 0;

    // The one row change taken in this pass: a dimension before a type.
    int changed = -1;
    bool dim_change = false;
    for (int e = 1; e <= 2 * kRows; ++e) {
      const int s = (e - 1) % 2, r = (e - 1) / 2, base = 3 * (e - 1);
      const int used = static_cast<int>(rows[s].size());
      bool cont = value(w, base) != before[base];
      bool type = value(w, base + 1) != before[base + 1];
      bool dim = text_of(w, e) != texts[e];
      if (!cont && !type && !dim) continue;
      auto undo = [&] {
        value(w, base) = before[base];
        value(w, base + 1) = before[base + 1];
        VokOutStrCpy(w, e, 0, texts[e].c_str());
      };
      // The row right after the last used one may be filled and adds a field. With 3 used rows,
      // row index 3 is accepted and 4 is undone.
      if (r > used) {
        undo();
        bell();
        refuse(kGap);
        continue;
      }
      if (cont) {
        // The flag follows from the field structure, so it is put back; a type or dimension edit
        // in the same row is still considered.
        value(w, base) = before[base];
        refuse(kFlag);
        if (!type && !dim) continue;
      }
      // The first edit wins, except that a dimension edit displaces an earlier edit of type alone,
      // whose choice is then restored. Further edits are undone.
      if (changed < 0 || (dim && !dim_change)) {
        if (changed > 0) {
          int c = 3 * (changed - 1);
          value(w, c + 1) = before[c + 1];
        }
        changed = e;
        dim_change = dim;
      } else {
        undo();
      }
    }

    if (changed > 0) {
      const int e = changed, s = (e - 1) % 2, r = (e - 1) / 2, base = 3 * (e - 1);
      const bool exists = r < static_cast<int>(rows[s].size());
      Row row = exists ? rows[s][r] : Row{};
      int type = static_cast<int>(value(w, base + 1));
      if (type < 0 || type > 5) type = 0;
      const bool type_change = value(w, base + 1) != before[base + 1];
      vok_field* f = exists ? field_of(u, s, row.field) : nullptr;
      std::string txt = text_of(w, e);
      bool ok = true;
      // Pins with wires keep their type. The test covers the whole scalar run, since a type change
      // would replace all of it.
      if (type_change && exists && !row.empty && f && !ScalarPinsUnconnected(f, row.pin, row.len)) {
        value(w, base + 1) = before[base + 1];
        refuse(kTypeConnected);
        ok = false;
      }
      if (ok && isBlankField(txt.c_str())) {
        // An emptied row is deleted: Del Pin or Del Fld for this pass.
        VokOutStrCpy(w, e, 0, texts[e].c_str());
        // Dropping the other presses, OK included, keeps the dialog open after the deletion.
        for (bool& b : pressed) b = false;
        if (exists && !row.empty) {
          cursor = e;
          // Emptying a later row removes its own pins, while emptying a field's first row asks for
          // the whole field.
          if (row.pin > 0) pressed[B_DEL_PIN] = true;
          else pressed[B_DEL_FLD] = true;
        }
        ok = false;
      }
      float v = 0;
      if (ok && !vok_eval_expr(pcTVAL_internal(w, e - 1), &v)) {
        refuse(kIllegalDim);
        ok = false;
      }
      int dim = static_cast<int>(v);
      // Types 1 to 3 are the array kinds, where 0 stands for a dynamic array.
      if (ok && dim == 0 && type != 1 && type != 2 && type != 3) {
        refuse(kZeroDim);
        ok = false;
      }
      // A connected vector pin keeps its dimension. Scalar rows are exempt because their dimension
      // is a pin count, changed below by adding or removing pins.
      if (ok && exists && !row.empty && row.type != 0 && f && dim != row.dim &&
          !ScalarPinsUnconnected(f, row.pin, 1)) {
        refuse(kDimConnected);
        ok = false;
      }
      // This only informs: the edit goes on with the evaluated number.
      if (ok && (txt.find('$') != std::string::npos || txt.find('@') != std::string::npos)) refuse(kVariables);
      if (ok && kTypeLetters[type] == 'v') dim = 1;
      const int nfields = s ? u->nout : u->ninp;
      if (ok) {
        // Giving the empty row a dimension creates the field at its place. The note goes in after
        // field pending - 1, before pending is cleared.
        if (exists && row.empty) {
          ZelAddField(pending, field_format(type, dim).c_str(), s, icon);
          gZelModelHooks.change_field_notes(icon, notes[s], pending - 1, 1);
          pending = -1;
        } else if (!exists) {
          ZelAddField(nfields, field_format(type, dim).c_str(), s, icon);
        } else if (f && row.type == 0 && type == 0) {
          if (dim > row.len) {
            // New scalars go right behind the run: pin 2 with len 3 raised to 5 adds two pins at
            // index 5.
            ZelAddPin(nullptr, dim - row.len, row.pin + row.len, f, icon);
          } else if (dim < row.len) {
            int removed = 0;
            // Removing from the end keeps the remaining indices valid. Pin 2 with len 5 cut to 3
            // removes pins 6 and 5, and stops at the first that cannot go.
            for (int k = row.pin + row.len - 1; k >= row.pin + dim; --k, ++removed)
              if (ZelRemovePin(k, f, icon) <= 0) break;
            if (removed < row.len - dim) vok_warning("Could only remove %d pins!\n", removed);
          }
        } else if (f && row.type == 0) {
          int removed = 0;
          // To turn a scalar run into one vector pin, all but its first pin are removed and that
          // pin is converted. If some pins stay, the type is left alone.
          for (int k = row.pin + row.len - 1; k > row.pin; --k, ++removed)
            if (ZelRemovePin(k, f, icon) <= 0) break;
          if (removed < row.len - 1)
            vok_warning("Could only remove %d pins!\nType change is not possible!\n", removed);
          else
            ZelModifyPin(kTypeLetters[type], dim, row.pin, row.field, s, icon);
        } else if (f) {
          bool go = true;
          if (type == 0 && dim > 1000) {
            std::string q = zel::Format(" Really replace vector pin %s[%d][%d] by %d scalar pins? %%n",
                                        s ? "out" : "inp", row.field, row.pin, dim);
            // Without a question hook the answer counts as no, so more than 1000 scalar pins are
            // never created unasked from a vector pin.
            go = gZelModelHooks.ask_yes_no && gZelModelHooks.ask_yes_no(q.c_str()) == 1;
          }
          if (go) ZelModifyPin(kTypeLetters[type], dim, row.pin, row.field, s, icon);
        }
      }
      // Rebuilt so that the buttons below work on the interface as the row edit left it.
      rows[0] = rows_of(u, 0, pending, pending_side);
      rows[1] = rows_of(u, 1, pending, pending_side);
    }

    // The buttons, at the cursor row.
    const int s = (cursor - 1) % 2, r = (cursor - 1) / 2;
    auto cur = [&]() -> Row { return r < static_cast<int>(rows[s].size()) ? rows[s][r] : Row{}; };
    Row row = cur();
    int nfields = s ? u->nout : u->ninp;
    // Below the used rows the field number becomes nfields, which field_of and the range tests
    // reject.
    int field = r < static_cast<int>(rows[s].size()) ? row.field : nfields;
    // The cursor moves two entries per row, so moving past a field needs its row count; the empty
    // row is left out.
    auto rows_in_field = [&](int k) {
      int n = 0;
      for (const Row& x : rows[s]) n += x.field == k && !x.empty;
      return n;
    };
    auto allow = [&](int action) { return AllowAction(w, action, cursor, field, nfields, &pending); };
    if (pressed[B_DEL_PIN] && allow(ZEL_ACT_DEL_PIN) == 1) {
      vok_field* f = field_of(u, s, field);
      if (f && row.type == 0) {
        int removed = 0;
        for (int k = row.pin + row.len - 1; k >= row.pin; --k, ++removed)
          if (ZelRemovePin(k, f, icon) <= 0) break;
        if (removed < row.len) vok_warning("could only remove %d pins!\n", removed);
      } else if (f) {
        if (ScalarPinsUnconnected(f, row.pin, 1)) ZelRemovePin(row.pin, f, icon);
        else refuse(kDelConnectedPin);
      }
    }
    if (pressed[B_DEL_FLD]) {
      int a = allow(ZEL_ACT_DEL_FLD);
      if (a == -1) {
        // Deleting the empty row just forgets it; the unit is untouched.
        pending = -1;
      } else if (a == 1) {
        vok_field* f = field_of(u, s, field);
        if (f && vok_is_connected_f(f)) {
          refuse(kDelConnectedField);
        } else if (ZelRemoveField(field, s, icon) == 1) {
          gZelModelHooks.change_field_notes(icon, notes[s], field, 0);
          // The fields behind the removed one move down a number, and the pending position with
          // them.
          if (pending > field) --pending;
        }
      }
    }
    if (pressed[B_FLD_UP]) {
      int a = allow(ZEL_ACT_FLD_UP);
      if (a == 1) {
        // Counted before the swap, while rows still shows the old order. If the field above has 2
        // rows, the cursor goes from entry 7 to 3 and stays on the moved field.
        int above = rows_in_field(field - 1);
        ZelSwapFields(icon, field - 1, field, s);
        gZelModelHooks.change_field_notes(icon, notes[s], field, 2);
        cursor -= 2 * above;
        if (pending == field - 1 && pending_side == s) pending = field;  // stays before its field
      } else if (a < 0) {
        cursor -= 2;  // over the empty row
      }
    }
    if (pressed[B_FLD_DOWN]) {
      int a = allow(ZEL_ACT_FLD_DOWN);
      if (a == 1) {
        int below = rows_in_field(field + 1);
        ZelSwapFields(icon, field, field + 1, s);
        gZelModelHooks.change_field_notes(icon, notes[s], field, 3);
        cursor += 2 * below;
        // The empty row stood before the moving field and goes along with it.
        if (pending == field && pending_side == s) pending = field + 1;
      } else if (a < 0) {
        cursor += 2;
      }
    }
    if (pressed[B_PIN_UP] || pressed[B_PIN_UP2]) {
      int a = allow(ZEL_ACT_PIN_UP);
      if (a == 1 && r > 0) {
        Row prev = rows[s][r - 1];
        // Both regions are given by first pin and length, the upper one first; a scalar run moves
        // as one block.
        ZelSwapAdjacentPinRegionsOfField(icon, field, s, prev.pin, prev.type == 0 ? prev.len : 1, row.pin,
                                         row.type == 0 ? row.len : 1);
        cursor -= 2;
      } else if (a == 2 && !pressed[B_PIN_UP2]) {
        // Crossing into another field is left to the second button of the pair, here and in Pin
        // Down.
        bell();  // Pin Up stays inside a field
      } else if (a == 2) {
        const int n = row.type == 0 ? row.len : 1;
        int moved;
        if (pending == field && pending_side == s) {
          // Into a new field in place of the empty row above.
          moved = ZelMovePinRegions(icon, s, field, row.pin, n, field, 0, 1);
          // A negative result means nothing moved. 1 means the source field lost its last pins and
          // is gone, so its note is removed too, at field + 1 because the new field now precedes
          // it.
          if (moved >= 0) {
            gZelModelHooks.change_field_notes(icon, notes[s], field - 1, 1);
            pending = -1;
            cursor -= 2;
            if (moved == 1) gZelModelHooks.change_field_notes(icon, notes[s], field + 1, 0);
          }
        } else if (vok_field* above = field_of(u, s, field - 1)) {
          // The pins go to the end of the field above, keeping their order on screen.
          moved = ZelMovePinRegions(icon, s, field, row.pin, n, field - 1, above->npins, 0);
          if (moved == 1) {
            gZelModelHooks.change_field_notes(icon, notes[s], field, 0);
            if (pending > field) --pending;
          }
        }
      }
    }
    if (pressed[B_PIN_DOWN] || pressed[B_PIN_DOWN2]) {
      int a = allow(ZEL_ACT_PIN_DOWN);
      if (a == 1 && r + 1 < static_cast<int>(rows[s].size())) {
        Row next = rows[s][r + 1];
        ZelSwapAdjacentPinRegionsOfField(icon, field, s, row.pin, row.type == 0 ? row.len : 1, next.pin,
                                         next.type == 0 ? next.len : 1);
        cursor += 2;
      } else if (a == 2 && !pressed[B_PIN_DOWN2]) {
        bell();
      } else if (a == 2) {
        const int n = row.type == 0 ? row.len : 1;
        // If the empty row lies just below, the pins form a new field there instead of joining the
        // next one.
        const bool into_empty = pending == field + 1 && pending_side == s;
        int moved = ZelMovePinRegions(icon, s, field, row.pin, n, field + 1, 0, into_empty ? 1 : 0);
        if (moved >= 0 && into_empty) {
          gZelModelHooks.change_field_notes(icon, notes[s], field, 1);
          pending = -1;
        }
        // The insertion note comes first, then the source field's note is dropped if that field
        // vanished; its number is still valid as the new field lies behind it.
        if (moved == 1) {
          gZelModelHooks.change_field_notes(icon, notes[s], field, 0);
          if (pending > field) --pending;
        }
        if (moved >= 0) cursor += 2;
      }
    }
    if (pressed[B_INS_FLD] && allow(ZEL_ACT_INS_FLD) == 1) {
      // Nothing is added to the unit yet; the next pass shows the empty row to be filled in.
      pending = field;
      pending_side = s;
    }
    if (pressed[B_DUP_FLD] && allow(ZEL_ACT_DUP_FLD) == 1) {
      if (vok_field* f = field_of(u, s, field)) {
        // The format is copied into a string before the unit changes. The copy goes right behind
        // its original, and the cursor moves onto it.
        std::string ff = fmt_of_f(f);
        int n = rows_in_field(field);
        ZelAddField(field + 1, ff.c_str(), s, icon);
        gZelModelHooks.change_field_notes(icon, notes[s], field, 1);
        if (pending > field) ++pending;
        cursor += 2 * n;
      }
    }
    if (pressed[B_DUP_PIN] && allow(ZEL_ACT_DUP_PIN) == 1) {
      if (vok_field* f = field_of(u, s, field)) {
        // A scalar run is duplicated by a negative count without a source pin, a vector pin by
        // passing the pin itself.
        if (row.type == 0) ZelAddPin(nullptr, -row.len, row.pin + row.len, f, icon);
        else ZelAddPin(f->pins[row.pin], row.dim, row.pin + 1, f, icon);
        cursor += 2;
      }
    }
    if (pressed[B_RELABEL]) {
      ctrl_unit(0, icon);
      ctrl_unit(W_REDRAW, w);
    }
    if (cursor < 1) cursor = 1 + s;
    // Tested last, so a row edit or another button of the same pass still takes effect before the
    // dialog ends.
    if (pressed[B_OK]) break;
  }
  gZelModelHooks.update_field_notes(icon, notes[0], notes[1]);
  for (int s = 0; s < 2; ++s) {
    int n = s ? u->nout : u->ninp;
    for (int k = 0; k < n; ++k) {
      vok_field* f = s ? u->out[k] : u->inp[k];
      // Fields of one pin that is neither scalar nor text get a negative format number. Taking the
      // absolute value first keeps it negative when the dialog is run again.
      if (f && f->npins == 1 && t_of_p(f->pins[0]) != 's' && t_of_p(f->pins[0]) != 't')
        f->fmtnum = -std::abs(f->fmtnum);
    }
  }
  // The toggle is read from the window, so this must precede its removal.
  ZelSetContainerType(value(w, kToggle) > 0, icon);
  remove_unit(w);
  if (guSelectedWire && guSelectedWire->host == icon->host) gZelModelHooks.show_wire();
  return 0;
}
