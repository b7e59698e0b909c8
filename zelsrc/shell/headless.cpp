/*
 * Builds the editor's state step by step and empties circuit roots for reuse. Setup goes from the
 * runtime through window table, functions and root icons to the folders, and then makes circuit 0
 * the displayed one. Emptying a root keeps the root icon itself, so it can be filled again.
 */
#include "shell/headless.h"

#include <cstdlib>

#include "canvas/selection.h"
#include "model/icons.h"
#include "shell/window_placement.h"

#include "canvas/icon_boxes.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/install.h"
#include "model/variables.h"
#include "shell/circuits.h"

void ZelSetUpHeadlessEditor(int batch) {
  // The flag is set before the work starts, so a later call returns at once and its batch argument
  // has no effect.
  static bool done = false;
  if (done) return;
  done = true;
  vok_set_batchmode(batch ? 1 : 0);
  vok_init();
  ZelResetWindowTable();
  ZelInitFunctions();
  set_vok_inputfilter(zel_input_filter);
  ZelMakeRootIcons();
  ZelInitializeCompiledFolders();
  ZelRemoveHiddenIcons();
  for (int k = 0; k < NUMICONFOLDERS; ++k) ZelArrangeIcons(ZelIconBoxOfFolder(k));
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  ZelSetCurrentCircuit(0);
  ZelGlobalVarIcon(guRootIcon);
  ZelInitializeWindowPlacement();
}

int ZelEmptyRootIcon(unitptr root_icon) {
  IconRecord* r = ZelIconRecord(root_icon);
  if (!r) return 0;
  bool selected_inside = false;
  for (unitptr u = guSelectedIcon; u && !selected_inside; u = u->host) selected_inside = u->host == root_icon;
  while (root_icon->last) {
    unitptr s = root_icon->last;
    RemoveUnit(s);
    // A unit that stays last after its removal would keep this loop running forever. The header
    // values are untouched on this return, but units removed earlier are gone.
    if (root_icon->last == s) return 0;
  }
  if (selected_inside) guSelectedIcon = nullptr;
  if (r->user_dialog) remove_unit(r->user_dialog);
  if (r->user_dialog_def) remove_unit(r->user_dialog_def);
  r->user_dialog = r->user_dialog_def = nullptr;
  std::free(r->user_dialog_fmt);
  r->user_dialog_fmt = nullptr;
  std::free(r->user_name);
  r->user_name = nullptr;
  std::free(r->appl_window);
  r->appl_window = nullptr;
  for (int k = 0; k < r->nvars; ++k) std::free(r->var_names[k]);
  std::free(r->var_names);
  r->var_names = nullptr;
  r->nvars = 0;
  return 1;
}
