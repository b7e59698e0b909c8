/*
 * Interprets a comma-separated callback text and runs its items in order. VokPickCB_ByName cuts a
 * private copy into items, and runItem either calls a function or lets parse_callback_args split
 * off the value part, stores the value in a pin and executes the unit. An exception or continue
 * result from a unit ends the list early.
 */
#include "VokPickCB.h"

#include <cstdlib>
#include <cstring>

#include "vok.h"

namespace {

// One part of the value part; true when an expression was read.
bool readPart(char*& p, double& v) {
  char* end = p;
  // The end pointer staying at the start is the sign that no expression was read. One ':' behind
  // the expression is consumed with it.
  double d = vok_expr_to_double(p, &end, ":");
  if (end == p) return false;
  v = d;
  p = end;
  if (*p == ':') ++p;
  return true;
}

// A field or pin number; values beyond int saturate, NaN gives -1.
int toIndex(double v) {
  // Only NaN differs from itself. It and the out-of-range values are handled before the cast,
  // which would be undefined for them.
  if (!(v == v)) return -1;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

void runItem(char* item, def_unittype* owner, int& r) {
  if (item[0] == '^' && std::strstr(item, "()")) {
    if (!vok_dlcall(item + 1)) vok_warning("unable to call function \"%s\"\n", item + 1);
    return;
  }
  float value = 0;
  int field = -1, pin = 0;
  char* name = item;
  parse_callback_args(item, &name, value, field, pin);
  def_unittype* u = find_unit_by_name(name, owner ? owner->host : nullptr, -1);
  if (!u) {
    vok_error("unable to find callback unit \"%s\"\n", name);
    return;
  }
  // Without a value part field stays -1, so a plain unit name only executes the unit.
  if (field >= 0) {
    if (field >= u->ninp || pin < 0 || pin >= npins_of(u->inp[field])) {
      vok_error("illegal destination pin inp_%d[%d] \n specified for callback unit \"%s\"! \n", field, pin, name);
    } else {
      vok_pin* p = u->inp[field]->pins[pin];
      // The value is stored as a float, so a pin of another type is refused.
      if (t_of_p(p) != 's')
        vok_error("unable to copy data into callback \nunit \"%s\": incompatible input pin_%d[%d]=%c%d!\n", name,
                  field, pin, t_of_p(p), dim_of_p(p));
      else
        *f_of_p(p) = value;
    }
  }
  r = exec_unit(u);
}

}  // namespace

int parse_callback_args(char* text, char** end, float& value, int& field, int& pin) {
  char* p = text;
  double v = 0;
  field = -1;
  *end = text;
  // For "2.5:1:0:unit" the value is 2.5, field 1, pin 0, *end points at "unit" and the result is
  // 3. Without a value part, value and pin keep what the caller put there.
  if (!readPart(p, v)) return 0;
  value = static_cast<float>(v);
  field = 0;
  pin = 0;
  int parts = 1;
  if (readPart(p, v)) {
    field = toIndex(v);
    parts = 2;
    if (readPart(p, v)) {
      pin = toIndex(v);
      parts = 3;
    }
  }
  *end = p;
  return parts;
}

void VokPickCB_ByName(void* record) {
  auto* rec = static_cast<sVokPickCB_Names_t*>(record);
  if (!rec || !rec->names) return;
  // Walked on a copy: a callback may replace the record it runs from.
  char* text = strdup(rec->names);
  def_unittype* owner = rec->unit;
  int r = 0;
  for (char* p = text; p && *p;) {
    char* comma = std::strchr(p, ',');
    if (comma) *comma = 0;
    // A leading, doubled or trailing comma produces such an item, and items behind it are not run.
    if (!*p) break;  // an empty item ends the list
    runItem(p, owner, r);
    if (r == VOK_EXEC_EXCEPTION || r == VOK_EXEC_CONTINUE) break;
    p = comma ? comma + 1 : nullptr;
  }
  std::free(text);
}

void Free_VokPickCB_Names(void* record) {
  auto* rec = static_cast<sVokPickCB_Names_t*>(record);
  if (!rec) return;
  // Names and record are released with free, so both have to come from malloc.
  std::free(rec->names);
  std::free(rec);
}
