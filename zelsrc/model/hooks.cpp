/*
 * Lets the model run without windows, folders or a circuit reader. The table at the end starts out
 * filled with the small functions above it, and a higher layer takes over by writing its own
 * function into a field, so the model can call a hook without testing it for null. Many defaults
 * just return a neutral value such as 0, null or an empty string, while a few do real work:
 * opening plain files, naming a unit, emptying a box.
 */
#include "model/hooks.h"

#include "model/define_layout.h"
#include "model/icons.h"
#include "model/wires.h"

namespace {

void no_unit(unitptr) {}
int no_registration(const char*, unitptr) { return 1; }
int no_draw(unitptr, int, int) { return 0; }
// Both coordinates are written without a null test, so the caller must pass real addresses.
int no_field_pos(unitptr, vok_field*, float* x, float* y) {
  *x = *y = 0;
  return 0;
}
void no_shape(unitptr, int, int, unitptr, int, int, WireShape*) {}
void no_scopes(int, unitptr) {}
void nothing() {}
unitptr no_icon() { return nullptr; }
unitptr no_show(unitptr) { return nullptr; }
// Either address may be null; one that is given receives a null list, so the caller never reads an
// uninitialised pointer.
void no_store(unitptr, int** a, int** b) {
  if (a) *a = nullptr;
  if (b) *b = nullptr;
}
void no_change(unitptr, int*, int, int) {}
void no_update(unitptr, int*, int*) {}
int no_wire_shown() { return 0; }
int not_annotation(const def_unittype*) { return 0; }
void no_annotation_vars(const char*, unitptr) {}
unitptr no_annotation_copy(unitptr, unitptr) { return nullptr; }
int no_wire_window(int) { return 0; }
void no_ordering(int) {}
unitptr no_copy(unitptr, unitptr) { return nullptr; }
const char* no_collection(const char*, int) { return ""; }
void no_move(unitptr, unitptr) {}
unitptr no_box(const char*) { return nullptr; }
int no_loop(unitptr) { return 0; }
void no_function(int) {}
void define_unit(unitptr icon) { ZelDefineUnit(icon); }
void no_window(int* x, int* y, int* w, int* h) { *x = *y = *w = *h = 0; }
int no() { return 0; }
int yes() { return 1; }
// The heading is itself a format string that receives the error type, so it needs a matching
// conversion. Type and text are printed before the exception is cleared.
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
void no_point(int, int) {}
// Null means success here. An icon that wraps no unit is refused with the same text as a name that
// is taken.
const char* name_wrapped(const char* name, unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w && vok_name_unit(name, w) ? nullptr : " This name is already in use! %n          %R";
}
int no_layout(unitptr) { return 0; }
const char* no_title(int, int, unitptr) { return nullptr; }
int not_dummy(unitptr) { return 0; }
float unstretched() { return 1.0f; }
// The slot is left unwritten, so a caller must initialise it or use it only after a type was
// found, as icon_unit_fp does.
VokIconDef_* no_type(const char*, int*) { return nullptr; }
const char* no_name(VokIconDef_*) { return nullptr; }
// The mode is ignored and the file opened for plain reading; a null path gives null, just like a
// failed open.
FILE* open_plain(const char* path, const char*) { return path ? std::fopen(path, "r") : nullptr; }
int close_plain(FILE* fp, const char*) { return fp ? std::fclose(fp) : 0; }
int answer_no(const char*) { return 0; }
const char* no_folder(int) { return nullptr; }
VokIconDef_* no_folder_type(const char*, int) { return nullptr; }
void no_versions(int, int* major, int* minor) {
  if (major) *major = 0;
  if (minor) *minor = 0;
}
int not_by_reference(const char*, const char*) { return 0; }
int no_load(FILE*, unitptr) { return -1; }
int no_data(FILE*, unitptr) { return 0; }
void no_load_path(unitptr, const char*) {}
// The head is read afresh on each pass because RemoveUnit destroys it, so a remembered next
// pointer could dangle. The second argument has no effect.
void remove_all(unitptr box, int) {
  while (box && box->first) RemoveUnit(box->first);
}

}  // namespace

// Initialisers must follow the declaration order of the struct, and a hook left out would be null
// and crash its first caller. A new field therefore needs a default here as well.
ZelModelHooks gZelModelHooks = {
    .icon_methods = {exec_icon_unit, nullptr, ctrl_icon_unit, nullptr, nullptr, remove_icon_unit},
    .wire_methods = {exec_wire_unit, nullptr, ctrl_wire_unit, load_wire_unit, save_wire_unit, remove_wire_unit},
    .draw_icon = no_unit,
    .snap_icon = no_unit,
    .draw_wire = no_draw,
    .field_pos = no_field_pos,
    .improve_wire_shape = no_shape,
    .draw_all_scopes = no_scopes,
    .set_busy_cursor = nothing,
    .set_normal_cursor = nothing,
    .circuit_icon = no_icon,
    .circuit_window = no_window,
    .redraw_circuit_window = nothing,
    .forget_focus = no_unit,
    .arrange_icons = no_layout,
    .annotation_title_for_field = no_title,
    .reposition_last_icon = no_unit,
    .show_in_circuit_window = no_show,
    .store_field_notes = no_store,
    .change_field_notes = no_change,
    .update_field_notes = no_update,
    .show_wire = no_wire_shown,
    .disable_undo = nothing,
    .is_annotation_unit = not_annotation,
    .replace_vars_in_annotation = no_annotation_vars,
    .copy_annotation_unit = no_annotation_copy,
    .ordered_appends = no_ordering,
    .wire_window_visible = no_wire_window,
    .exit_requested = no,
    .auto_start_enabled = yes,
    .report_runtime_exception = report,
    .alert = alert,
    .query_window = no_query,
    .dialog_to_create_icon = no_dialog,
    .name_icon_at_pos = no_point,
    .name_icon = name_wrapped,
    .x_stretch_factor = unstretched,
    .current_circuit = no,
    .finish_window_placement = no_unit,
    .is_dummy_icon = not_dummy,
    .open_file = open_plain,
    .close_file = close_plain,
    .ask_yes_no = answer_no,
    .clear_icon_box = remove_all,
    .version_mode = no,
    .unregister_app_icon = no_unit,
    .register_app_window = no_registration,
    .strict_copy_of_icon = no_copy,
    .collect_error = no_collection,
    .move_all_icons = no_move,
    .new_root_icon = no_unit,
    .info_box = no_box,
    .choose_box = no_box,
    .query_loop = no_loop,
    .run_user_dialog = no_loop,
    .define_unit = define_unit,
    .manpage_query = no_function,
    .find_icon_type = no_type,
    .icon_type_name = no_name,
    .folder_count = no,
    .folder_name = no_folder,
    .folder_icon_def = no_folder_type,
    .folder_path = no_folder,
    .folder_versions = no_versions,
    .instantiate_as_reference = not_by_reference,
    .load_circuit = no_load,
    .data_follows = no_data,
    .update_load_path = no_load_path,
};
