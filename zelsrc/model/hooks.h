// What the circuit model and the folder table need of the layers above them.
// The model includes nothing of canvas/, shell/ or folders/, the folders
// nothing of canvas/ or shell/: the layers above fill their fields of this one
// table when the editor's library is loaded (canvas/model_hooks.cpp,
// shell/model_hooks.cpp, folders/folders.cpp). Left alone, the fields do what
// a model without windows needs: nothing is drawn, alerts go to the runtime's
// alert box, dialogs are not made, no folder knows a type.
#ifndef ZEL_MODEL_HOOKS_H
#define ZEL_MODEL_HOOKS_H

#include <cstdio>

#include "zel_plugin.h"

struct WireShape;

struct ZelModelHooks {
  // ---- methods of the model's unit kinds ------------------------------------
  // The model sets exec, ctrl and remove; canvas/ adds adapt, shell/ the
  // circuit reader and writer (load, save).
  vok_unit_methods icon_methods;
  vok_unit_methods wire_methods;

  // ---- canvas/ ---------------------------------------------------------------
  void (*draw_icon)(unitptr icon);                                   // ZelDrawIcon
  void (*snap_icon)(unitptr icon);                                   // snapIcon: to the grid
  int (*draw_wire)(unitptr wire, int colour, int straighten);         // draw_wire_unit
  int (*field_pos)(unitptr icon, vok_field* f, float* x, float* y);   // getFieldPos
  void (*improve_wire_shape)(unitptr source, int x1, int y1, unitptr dest, int x2, int y2,
                             WireShape* shape);
  void (*draw_all_scopes)(int colour, unitptr container);             // ZelDrawAllScopes
  void (*set_busy_cursor)();
  void (*set_normal_cursor)();
  unitptr (*circuit_icon)();                                          // shown in the circuit window
  void (*circuit_window)(int* x, int* y, int* w, int* h);             // its place and size
  void (*redraw_circuit_window)();                                    // when it is open
  void (*forget_focus)(unitptr unit);                                 // ZelInvalidateAsFocusObj
  int (*arrange_icons)(unitptr box);                                  // a folder's icon box
  // The title of the note on field pin of a container icon's side, or none.
  const char* (*annotation_title_for_field)(int pin, int is_output, unitptr icon);
  void (*reposition_last_icon)(unitptr container);                    // RepositionLastIcon
  // Makes the circuit window show the container without drawing; returns
  // the one it showed (field positions inside a container depend on it).
  unitptr (*show_in_circuit_window)(unitptr container);
  // The field notes of a container across an interface edit (Store, Change
  // and UpdateAnnotationsOfFields) and the Wire window shown again.
  void (*store_field_notes)(unitptr icon, int** inputs, int** outputs);
  void (*change_field_notes)(unitptr icon, int* list, int k, int operation);
  void (*update_field_notes)(unitptr icon, int* inputs, int* outputs);
  int (*show_wire)();
  void (*disable_undo)();                                             // ZelDisableUndo: an edit forgets the last wrap
  // Notes: the annotation unit test, their references replaced by values
  // (ReplaceVarsByValuesForAnnotation), a copy of a note unit into an icon.
  int (*is_annotation_unit)(const def_unittype* unit);
  void (*replace_vars_in_annotation)(const char* prefixes, unitptr unit);
  unitptr (*copy_annotation_unit)(unitptr unit, unitptr icon);
  // Icons appended in order are placed without walking the queue while on
  // (ZelOrderedAppends); calls nest.
  void (*ordered_appends)(int on);
  // Sets the Wire window's visible flag; returns the one it had.
  int (*wire_window_visible)(int visible);

  // ---- shell/ ----------------------------------------------------------------
  int (*exit_requested)();                                            // giZelExitFlag
  int (*auto_start_enabled)();                                        // of the current buffer
  void (*report_runtime_exception)(const char* heading, unitptr shown_icon);
  int (*alert)(const char* text);                                     // AlertBox
  unitptr (*query_window)(const char* title, const char* fmt, int below);  // makeQueryWdw
  int (*dialog_to_create_icon)(unitptr window, int mode);             // ZelDialogToCreateIcon1
  void (*name_icon_at_pos)(int x, int y);                             // ZelNameIconAtPos
  // Gives the icon a user name (ZelNameIcon): null, or the refusal's message.
  const char* (*name_icon)(const char* name, unitptr icon);
  float (*x_stretch_factor)();                                        // of the circuit being read
  int (*current_circuit)();                                           // buffer number
  void (*finish_window_placement)(unitptr unit);                      // the windows a constructor opened
  int (*is_dummy_icon)(unitptr icon);                                 // a stand-in for an unknown type
  FILE* (*open_file)(const char* path, const char* mode);             // ZelOpenFile ("rgz": gunzip)
  int (*close_file)(FILE* fp, const char* mode);                      // ZelCloseFile
  int (*ask_yes_no)(const char* text);                                // ChooseBox and QueryLoop: 1 for yes
  void (*clear_icon_box)(unitptr box, int all);                       // ZelClearIconBox
  int (*version_mode)();                                              // 0 newest, 1 exact, 2 closest
  void (*unregister_app_icon)(unitptr icon);                          // ZelUnregisterAppIcon
  int (*register_app_window)(const char* declaration, unitptr icon);  // ZelRegisterAppWindow
  // A copy of the icon from its circuit text alone, in host (ZelStrictCopyOfIcon).
  unitptr (*strict_copy_of_icon)(unitptr icon, unitptr host);
  // The error collector (ZelCollectErrorMsg: mode 0 starts anew, 1 appends).
  const char* (*collect_error)(const char* text, int mode);
  // Moves every icon, wire between them and note of from into to (ZelMoveIcons0).
  void (*move_all_icons)(unitptr from, unitptr to);
  // The icon becomes the current buffer's root icon, its unit the circuit
  // root (ZelNewCircuitRoot).
  void (*new_root_icon)(unitptr icon);
  unitptr (*info_box)(const char* text);                              // InfoBox
  unitptr (*choose_box)(const char* text);                            // ChooseBox
  int (*query_loop)(unitptr window);                                  // QueryLoop: 1 Ok changed, -1 Ok, 0 Cancel
  int (*run_user_dialog)(unitptr window);                             // ZelDialogToCreateIcon
  // The Define Layout dialog of a container (ZelDefineUnit).
  void (*define_unit)(unitptr icon);
  // The manual-page query of an open user dialog (on or off).
  void (*manpage_query)(int on);

  // ---- folders/ --------------------------------------------------------------
  // The type of the icon name in the first folder that has it; its slot in *slot.
  VokIconDef_* (*find_icon_type)(const char* name, int* slot);
  // The icon name of a type (getIconNameByDef), or none.
  const char* (*icon_type_name)(VokIconDef_* def);

  // ---- icons of folder directories (loadable and by-reference icons) --------
  // folders/: the number of loaded folders, a slot's name, its type of that
  // icon name (searchFolderForDef), its path (none: built in), its versions,
  // and whether the directory prototype of that label is made by reference.
  int (*folder_count)();
  const char* (*folder_name)(int slot);
  VokIconDef_* (*folder_icon_def)(const char* name, int slot);
  const char* (*folder_path)(int slot);
  void (*folder_versions)(int slot, int* major, int* minor);
  int (*instantiate_as_reference)(const char* label, const char* folder);
  // shell/: the circuit reader (load_icon_unit), the data section that may
  // follow a circuit (VokDataFileFollows) and the load path of an icon read
  // from the file (ZelUpdateLoadPathFor with its directory).
  int (*load_circuit)(FILE* fp, unitptr host);
  int (*data_follows)(FILE* fp, unitptr icon);
  void (*update_load_path)(unitptr icon, const char* file);
};

extern ZelModelHooks gZelModelHooks;

#endif
