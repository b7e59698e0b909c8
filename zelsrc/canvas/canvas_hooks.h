// What the canvas needs of the shell above it: message boxes, the shown
// circuit's name and run settings, a few preferences, and stepping and copying
// an icon. The canvas includes nothing of shell/; the shell fills this table
// when the editor's library is loaded (shell/model_hooks.cpp). Left alone, the
// fields do what a canvas without a shell needs: no box is shown and nothing
// is asked (a question answers no), the circuit has no name.
#ifndef ZEL_CANVAS_HOOKS_H
#define ZEL_CANVAS_HOOKS_H

#include <cstdio>
#include <string>

#include "zel_plugin.h"

struct ZelCanvasHooks {
  // ---- message boxes (alerts and query windows are the model's hooks) ------
  unitptr (*info_box)(const char* text);    // InfoBox
  unitptr (*choose_box)(const char* text);  // ChooseBox
  int (*query_loop)(unitptr window);        // QueryLoop: 1 for Ok

  // ---- the circuit shown in the circuit window -------------------------------
  const char* (*circuit_name)();              // ZelGetCircuitName
  const char* (*circuit_path)();              // ZelGetCircuitPath
  void (*redefine_load_path)(const char* dir);  // ZelRedefineLoadPath
  int (*pref_steps)();                        // giPrefSteps
  int (*pref_adapt)();                        // giPrefAdapt
  int (*pref_confirm)();                      // giPrefConfirm: ask before removing
  int (*container_label_colour)();            // ZelContainerLabelColor
  int (*compact_gui)();                       // ZelNewGui

  // ---- icons -----------------------------------------------------------------
  void (*step_icon)(unitptr icon);                      // ZelCmdStep
  unitptr (*copy_of_icon)(unitptr icon, unitptr host);  // ZelCopyOfIcon
  int (*shift_of_copy)();                               // giShiftOfCopy

  // ---- preferences -----------------------------------------------------------
  void (*store_pin_info_mode)(int mode);  // ZelUpdatePinInfoModeInPrefs

  // ---- naming notes and command notes ----------------------------------------
  int (*name_icon)(const char* name, unitptr icon);  // ZelNameIcon: 1 named, 0 refused

  // ---- commands of command notes ---------------------------------------------
  void (*load_circuit)(const char* file, int mode);  // ZelCmdLoad with a file ("" asks)
  void (*run_steps)(int n);                          // ZelCmdRun
  void (*define_example_dir)();                      // ZelDefineDefaultExampleDir

  // ---- examples ----------------------------------------------------------------
  void (*load_example)(unitptr icon);  // ZelLoadExampleFor with the icon's folder
  void (*man_page)(unitptr icon);      // ManPageForIcon with the icon's folder
  void (*copy_into_folder)(unitptr icon);  // ZelCopyIconIntoLoadableFolder

  // ---- modification ------------------------------------------------------------
  void (*modify_dummy_icon)(unitptr icon);  // ZelModifyDummyIcon: it cannot be modified
  int (*is_remote_icon)(unitptr icon);       // isRemoteIcon
  const char* (*remote_host_of)(unitptr icon);  // getRemoteHostOf
  unitptr (*fetch_remote_icon)(unitptr icon);   // the local icon in its place

  // ---- wrapping and moving icons -----------------------------------------------
  int (*move_icons)(unitptr from, unitptr to, const char* prefixes);  // ZelMoveIcons
  FILE* (*open_temp_file)(std::string* path);                          // ZelOpenTempFile
  int (*selected_icons_use_local_variables)();                         // ZelSelectedIconsUseLocalVariables
  void (*show_info)(const char* text_file, const char* html_file);      // ZelCmdShowInfo
};

extern ZelCanvasHooks gZelCanvasHooks;

#endif
