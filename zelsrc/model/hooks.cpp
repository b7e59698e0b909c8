#include "model/hooks.h"

#include "model/icons.h"
#include "model/wires.h"

namespace {

void no_unit(unitptr) {}
int no_draw(unitptr, int, int) { return 0; }
int no_field_pos(unitptr, vok_field*, float* x, float* y) {
  *x = *y = 0;
  return 0;
}
void no_shape(unitptr, int, int, unitptr, int, int, WireShape*) {}
void no_scopes(int, unitptr) {}
void nothing() {}
unitptr no_icon() { return nullptr; }
void no_window(int* x, int* y, int* w, int* h) { *x = *y = *w = *h = 0; }
int no() { return 0; }
int yes() { return 1; }
void report(const char* heading, unitptr) {
  vok_fprintf(stderr, heading, vok_errtype());
  vok_fprintf(stderr, "DESCRIPTION:\n%s\n", vok_errtext());
  vok_clear_exception();
}
int alert(const char* text) {
  vok_alert_box(text);
  return 0;
}
unitptr no_query(const char*, const char*, int) { return nullptr; }
int no_dialog(unitptr, int) { return 0; }
float unstretched() { return 1.0f; }
VokIconDef_* no_type(const char*, int*) { return nullptr; }

}  // namespace

ZelModelHooks gZelModelHooks = {
    {exec_icon_unit, nullptr, ctrl_icon_unit, nullptr, nullptr, remove_icon_unit},
    {exec_wire_unit, nullptr, ctrl_wire_unit, load_wire_unit, save_wire_unit, remove_wire_unit},
    no_unit, no_draw, no_field_pos, no_shape, no_scopes, nothing, nothing, no_icon, no_window, nothing,
    no, yes, report, alert, no_query, no_dialog, no_unit, unstretched, no, no_type,
};
