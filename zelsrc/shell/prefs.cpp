/*
 * Carries out editor commands on the circuit window and keeps the preference globals in step with
 * the entries of the guPrefs dialog. ZelReadPrefs copies entries into the globals; ZelSetNewPrefs
 * and ZelUpdatePinInfoModeInPrefs write the other way and then refresh the widgets. These
 * preference functions do nothing while guPrefs is null. Naming can take two events: ZelCmdName
 * registers FinishNameAction, and a later click in the circuit window completes it. Copy can
 * likewise span two calls, with guSourceIconForCopy holding the source in between.
 */
#include "shell/prefs.h"

#include <cstdlib>
#include <string>

#include "canvas/hot_zones.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/define_layout.h"
#include "model/dialog_entries.h"
#include "model/install.h"
#include "shell/move_icons.h"
#include "shell/naming.h"
#include "model/scopes.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/exit.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "shell/keys.h"

int giPrefHide = 0;
int giPrefConfirm = 1;
int giPrefSaveLoadableIconsWithData = 1;
void (*ZelWithdrawFromApplication)() = nullptr;

namespace {

unitptr g_exit_dialog = nullptr;

// Positions in the dialog's pin array. Steps and adapt have one entry per circuit, so circuit 2
// uses entries 2 and 7. The bases are five apart, so a circuit number must stay within 0 to 4.
enum { kSteps = 0, kAdapt = 5, kHideOnRun = 10, kTrace = 11, kConfirm = 13, kUserBreak = 14, kPinInfo = 15, kSnap = 16 };

// A missing pin reads as 0, which the on/off preferences take as off.
float entry(unitptr w, int k) {
  float* v = ZelValuePin(w, 0, k);
  return v ? *v : 0.0f;
}

void set_entry(unitptr w, int k, float value) {
  if (float* v = ZelValuePin(w, 0, k)) *v = value;
}

}  // namespace

void UpdateCircuitPrefs() {
  if (!guPrefs) return;
  int c = ZelGetCurrentCircuit();
  // The cast drops the fraction: an entry of 3.7 gives 3 steps.
  giPrefSteps = static_cast<int>(entry(guPrefs, kSteps + c));
  giPrefAdapt = entry(guPrefs, kAdapt + c) > 0 ? 1 : 0;
}

void ZelReadPrefs() {
  if (!guPrefs) return;
  UpdateCircuitPrefs();
  giPrefHide = entry(guPrefs, kHideOnRun) > 0;
  giPrefTrace = entry(guPrefs, kTrace) > 0;
  giPrefConfirm = entry(guPrefs, kConfirm) > 0;
  vok_usrbreak = entry(guPrefs, kUserBreak) > 0 ? vok_check_user_break : nullptr;
  ZelSetPinInfoMode(static_cast<int>(entry(guPrefs, kPinInfo)));
  giPrefSaveLoadableIconsWithData = 0;
  giPrefSnap = static_cast<int>(entry(guPrefs, kSnap));
}

// The reverse of UpdateCircuitPrefs for the current circuit. The step count is stored twice, as a
// number in the pin and as text in the field, and both must agree.
int ZelSetNewPrefs() {
  if (!guPrefs) return 0;
  int c = ZelGetCurrentCircuit();
  set_entry(guPrefs, kSteps + c, static_cast<float>(giPrefSteps));
  // The steps entry of circuit c is the text of output field c + 1.
  vok_input_wdw_strcpy(guPrefs, c + 1, std::to_string(giPrefSteps).c_str());
  ctrl_unit(T_GETPINS, guPrefs);
  set_entry(guPrefs, kAdapt + c, static_cast<float>(giPrefAdapt));
  vok_set_widgets(guPrefs, -1);
  return 0;
}

void ZelUpdatePinInfoModeInPrefs(int mode) {
  if (!guPrefs) return;
  set_entry(guPrefs, kPinInfo, static_cast<float>(mode));
  vok_set_widgets(guPrefs, -1);
}

void ZelCmdPrefs(unitptr) {
  if (!guPrefs) return;
  ctrl_unit(W_OPEN, guPrefs);
  exec_unit(guPrefs);
  ZelReadPrefs();
  ctrl_unit(W_CLOSE, guPrefs);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
}

void ZelCmdHide(int hide, unitptr menu) {
  // Must be exactly 0 or 1, because 1 - hide serves below as the wanted visible state.
  hide = hide ? 1 : 0;
  if (hide) ZelDoF1Window();
  if (menu) set_entry(menu, ZEL_CMD_HIDE, static_cast<float>(hide));
  if (menu) {
    int id = ctrl_unit(W_GETWID, menu);
    if (id >= 0) vok_winset(id);
    vok_set_widgets(menu, -1);
  }
  IconWindow& clip = gasIconWdw[ZEL_WDW_CLIPBOARD];
  if (clip.shown && !is_not_unit(clip.shown)) {
    if (hide) {
      ctrl_unit(W_CLOSE, clip.shown);
      clip.visible = 0;
    } else if (!clip.visible) {
      ctrl_unit(W_OPEN, clip.shown);
      clip.visible = 1;
    }
  }
  gpsCurrentIconWdw = &gasIconWdw[ZEL_WDW_MENU];
  const int on[3][2] = {{ZEL_WDW_MODULES, giModuleWdwOn}, {ZEL_WDW_CIRCUIT, giCircuitWdwOn},
                        {ZEL_WDW_WIRE, giWireEditWdwOn}};
  bool changed = false;
  for (const auto& w : on)
    if (w[1] && gasIconWdw[w[0]].visible != 1 - hide) {
      UpdateWdw(&gasIconWdw[w[0]], 1 - hide);
      changed = true;
    }
  if (changed) vok_sleep(0.1);
}

void ZelSetExitDialog(unitptr dialog) { g_exit_dialog = dialog; }
unitptr ZelExitDialog() { return g_exit_dialog; }

void ZelCmdQuit(unitptr) {
  unitptr exit_dialog = g_exit_dialog;
  if (!exit_dialog) return;
  ctrl_unit(W_OPEN, exit_dialog);
  vok_warp_pointer_to_button("Cancel", exit_dialog);
  float* cancel = ZelValuePin(exit_dialog, 0, 0);
  float* ok = ZelValuePin(exit_dialog, 0, 1);
  if (cancel) *cancel = 0;
  if (ok) *ok = 0;
  // Both pins were zeroed above, so a press from an earlier Quit cannot end the loop. If either
  // pin is missing, one pass is enough to leave it.
  do {
    exec_unit(exit_dialog);
  } while (cancel && ok && *cancel <= 0 && *ok <= 0);
  if (ok && *ok > 0) {
    SaveStatus(".zel_exitstatus", guPrefs, guQueryLoadFile, guQuerySaveFile, guQueryCodeFile, guQueryPrintFile);
    zel_cleanup(1);
    ZelCloseInputFifo();
    if (vok_batchmode()) vok_normal_stdin();
    if (ZelWithdrawFromApplication) ZelWithdrawFromApplication();
    std::fflush(stdout);
    std::exit(0);
  }
  // Reached only without Ok, since std::exit does not return.
  ctrl_unit(W_CLOSE, exit_dialog);
}

int FinishNameAction(EditorEvent* ev, void* box) {
  // Any other event leaves the box and the registration as they are, so the action keeps waiting
  // for a left click in the circuit window.
  if (!ev || ev->code != ButtonPress || ev->button != 1 || !ev->wdw || ev->wdw->index != ZEL_WDW_CIRCUIT) return 0;
  if (box && !is_not_unit(static_cast<unitptr>(box))) remove_unit(static_cast<unitptr>(box));
  ZelNameIconAtPos(ev->x, ev->y);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  ZelRegisterStickyAction(nullptr, nullptr);
  UpdateFocusObjFromPointer(&gasIconWdw[ZEL_WDW_CIRCUIT], 0);
  return 0;
}

void ZelCmdName(unitptr) {
  ZelSetNormalCursor();
  if (ZelNumSelectedIcons(gasIconWdw[ZEL_WDW_CIRCUIT].shown) == 1) {
    ZelNameSelectedIcon();
    return;
  }
  unitptr box = InfoBox(" Select to-be-named icon in %n  circuit window! ");
  ZelRegisterStickyAction(FinishNameAction, box);
}


void ZelCmdDefine(unitptr) {
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  if (!shown || ZelIconExportsMethods(shown)) return;
  const IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
  if (vok_get_warping(9) == 9) vok_warp_pointer(c.x, static_cast<int>(-0.7 * c.h));
  ZelDefineUnit(shown);
  ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
}

// In a modifiable container the selected icons are copied at once, from the stored source or else
// from the shown container itself. In an unmodifiable one, the first call can only store it as the
// source, and the user then presses Copy again in the destination. If that destination is
// unmodifiable too, the copy is cancelled and the source forgotten.
void ZelCmdCopy(unitptr) {
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  // The stored source may have been deleted between the two calls.
  if (guSourceIconForCopy && is_not_unit(guSourceIconForCopy)) guSourceIconForCopy = nullptr;
  if (!ZelCircuitIsNotModifyable()) {
    unitptr source = guSourceIconForCopy ? guSourceIconForCopy : shown;
    ZelSetBusyCursor();
    ZelCopySelectedIcons(source, shown);
    guSourceIconForCopy = nullptr;
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_WIRE]);
    ZelUpdateScopes(1, shown);
    ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    UpdateFocusObjFromPointer(&gasIconWdw[ZEL_WDW_CIRCUIT], 0);
    ZelSetNormalCursor();
    return;
  }
  if (!guSourceIconForCopy) {
    IconWindow* prev = gpsCurrentIconWdw;
    int prev_id = vok_winget();
    unitptr box = ChooseBox(" Select destination container %n and toggle Copy again! %n");
    if (box && QueryLoop(box) != 0) guSourceIconForCopy = shown;
    if (box) remove_unit(box);
    gpsCurrentIconWdw = prev;
    if (prev_id != VOK_NO_WINDOW) vok_winset(prev_id);
    return;
  }
  AlertBox(" Destination is unmodifyable %n instance! [Copy cancelled] %n        ");
  guSourceIconForCopy = nullptr;
}
