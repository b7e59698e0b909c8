// The shell's part of the model's and the canvas's hooks: the circuit reader
// and writer as methods of icon units, dialogs and alerts, the exit flag, the
// buffers, the preferences the canvas shows, stepping and copying an icon.
#include <cstdlib>

#include "canvas/canvas_hooks.h"
#include "folders/folder_menu.h"
#include "folders/folders.h"
#include "folders/remote.h"
#include "model/hooks.h"
#include "shell/app_windows.h"
#include "shell/copy_to_folder.h"
#include "shell/manpages.h"
#include "model/icons.h"
#include "canvas/annotations.h"
#include "canvas/selection.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/errors.h"
#include "shell/file_access.h"
#include "shell/main_loop.h"
#include "shell/load.h"
#include "shell/move_icons.h"
#include "shell/naming.h"
#include "shell/prefs.h"
#include "shell/run.h"
#include "shell/startup.h"
#include "shell/temp_files.h"
#include "shell/window_placement.h"
#include "shell/info_test.h"

namespace {

int exit_requested() { return giZelExitFlag; }
int pref_steps() { return giPrefSteps; }
int pref_adapt() { return giPrefAdapt; }
int pref_confirm() { return giPrefConfirm; }
int shift_of_copy() { return giShiftOfCopy; }
FILE* open_file(const char* path, const char* mode) { return ZelOpenFile(path, nullptr, mode); }
int ask_yes_no(const char* text) {
  unitptr box = ChooseBox(text);
  if (!box) return 0;
  int yes = QueryLoop(box) != 0;
  remove_unit(box);
  return yes;
}
// The example of the folder whose box holds the icon's prototype.
void load_example(unitptr icon) {
  int slot = giCurrentFolder;
  FindPrototypeOfIcon(icon, &slot);
  ZelLoadExampleFor(icon, slot);
}
// The manual page of the icon's type, from the folder whose box holds its prototype.
void man_page(unitptr icon) {
  int slot = giCurrentFolder;
  FindPrototypeOfIcon(icon, &slot);
  ManPageForIcon(nullptr, icon, slot);
}
void move_all_icons(unitptr from, unitptr to) {
  ZelSelectIconsInRegion(-1, -1, 99999, 99999, from);
  ZelMoveAllAnnotations(from, to);
  ZelMoveIcons0(from, to, nullptr);
  ZelDeselectSubicons(to);
}
// The creation and modification dialogs of an icon: the query key shows
// the manual page of its type.
int dialog_with_query(unitptr window, int mode) {
  ZelEnableQueryFunction(ZelGetIcon());
  int answer = ZelDialogToCreateIcon1(window, mode);
  ZelDisableQueryFunction();
  return answer;
}
int version_mode() { return ZelExactVersion() ? 1 : ZelClosestVersion() ? 2 : 0; }
void update_load_path(unitptr icon, const char* file) {
  char* dir = ZelPathFromFile(file);
  ZelUpdateLoadPathFor(icon, dir);
  std::free(dir);
}

bool fill() {
  ZelModelHooks& h = gZelModelHooks;
  // Icons are read from circuit text before any circuit was loaded too (a wrap).
  ZelInstallCircuitReader();
  h.icon_methods.load = load_icon_unit;
  h.icon_methods.save = save_icon_unit;
  h.exit_requested = exit_requested;
  h.auto_start_enabled = ZelAutoStartEnabled;
  h.report_runtime_exception = ZelReportRuntimeException;
  h.alert = AlertBox;
  h.query_window = makeQueryWdw;
  h.dialog_to_create_icon = dialog_with_query;
  h.name_icon_at_pos = ZelNameIconAtPos;
  h.name_icon = ZelNameIcon;
  h.x_stretch_factor = ZelXStretchFactor;
  h.current_circuit = ZelGetCurrentCircuit;
  h.finish_window_placement = zel_finish_window_placement;
  h.is_dummy_icon = isDummyIcon;
  h.open_file = open_file;
  h.close_file = ZelCloseFile;
  h.ask_yes_no = ask_yes_no;
  h.clear_icon_box = ZelClearIconBox;
  h.version_mode = version_mode;
  h.unregister_app_icon = ZelUnregisterAppIcon;
  h.register_app_window = ZelRegisterAppWindow;
  h.load_circuit = load_icon_unit;
  h.data_follows = VokDataFileFollows;
  h.update_load_path = update_load_path;
  h.strict_copy_of_icon = ZelStrictCopyOfIcon;
  h.collect_error = ZelCollectErrorMsg;
  h.move_all_icons = move_all_icons;
  h.new_root_icon = [](unitptr icon) {
    ZelNewCircuitRoot(ZelWrappedUnit(icon));
    gasCircuit[ZelGetCurrentCircuit()].root_icon = icon;
    guRootIcon = icon;
  };
  h.info_box = InfoBox;
  h.choose_box = ChooseBox;
  h.query_loop = QueryLoop;
  h.run_user_dialog = ZelDialogToCreateIcon;

  ZelCanvasHooks& c = gZelCanvasHooks;
  c.info_box = InfoBox;
  c.show_info = ZelCmdShowInfo;
  c.choose_box = ChooseBox;
  c.query_loop = QueryLoop;
  c.circuit_name = ZelGetCircuitName;
  c.circuit_path = ZelGetCircuitPath;
  c.redefine_load_path = ZelRedefineLoadPath;
  c.pref_steps = pref_steps;
  c.pref_adapt = pref_adapt;
  c.pref_confirm = pref_confirm;
  c.container_label_colour = ZelContainerLabelColor;
  c.compact_gui = ZelNewGui;
  c.step_icon = ZelCmdStep;
  c.copy_of_icon = ZelCopyOfIcon;
  c.shift_of_copy = shift_of_copy;
  c.modify_dummy_icon = ZelModifyDummyIcon;
  c.is_remote_icon = isRemoteIcon;
  c.remote_host_of = getRemoteHostOf;
  c.fetch_remote_icon = fetch_remote_icon;
  c.store_pin_info_mode = ZelUpdatePinInfoModeInPrefs;
  c.name_icon = [](const char* name, unitptr icon) { return ZelNameIcon(name, icon) ? 0 : 1; };
  c.load_circuit = ZelLoadFromNote;
  c.run_steps = ZelCmdRun;
  c.define_example_dir = ZelDefineDefaultExampleDir;
  c.load_example = load_example;
  c.man_page = man_page;
  c.copy_into_folder = ZelCopyIconIntoLoadableFolder;
  c.move_icons = ZelMoveIcons;
  c.open_temp_file = ZelOpenTempFile;
  c.selected_icons_use_local_variables = ZelSelectedIconsUseLocalVariables;
  return true;
}

[[maybe_unused]] const bool g_filled = fill();

}  // namespace
