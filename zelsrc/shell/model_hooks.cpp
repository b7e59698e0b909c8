// The shell's part of the model's hooks: the circuit reader and writer as
// methods of icon units, dialogs and alerts, the exit flag, the buffers.
#include "model/hooks.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/run.h"
#include "shell/window_placement.h"

namespace {

int exit_requested() { return giZelExitFlag; }

bool fill() {
  ZelModelHooks& h = gZelModelHooks;
  h.icon_methods.load = load_icon_unit;
  h.icon_methods.save = save_icon_unit;
  h.exit_requested = exit_requested;
  h.auto_start_enabled = ZelAutoStartEnabled;
  h.report_runtime_exception = ZelReportRuntimeException;
  h.alert = AlertBox;
  h.query_window = makeQueryWdw;
  h.dialog_to_create_icon = ZelDialogToCreateIcon1;
  h.x_stretch_factor = ZelXStretchFactor;
  h.current_circuit = ZelGetCurrentCircuit;
  h.finish_window_placement = zel_finish_window_placement;
  h.is_dummy_icon = isDummyIcon;
  return true;
}

[[maybe_unused]] const bool g_filled = fill();

}  // namespace
