// The Html command.
#include "shell/html_command.h"

#include "canvas/annotations.h"
#include "canvas/bottom_menu.h"
#include "canvas/draw.h"
#include "canvas/windows.h"
#include "folders/html_doc.h"
#include "shell/dialogs.h"
#include "shell/startup.h"

namespace {

IconWindow* circuit_window() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }
int visible() { return circuit_window()->visible && circuit_window()->id >= 0 ? 1 : 0; }
// A negative id means the window does not exist, and the generator then gets VOK_NO_WINDOW instead
// of the raw value.
int window_id() { return circuit_window()->id >= 0 ? circuit_window()->id : VOK_NO_WINDOW; }
void place(int* x, int* y) {
  *x = circuit_window()->x;
  *y = circuit_window()->y;
}
void scales(float* sx, float* sy) {
  *sx = gfZelXScale;
  *sy = gfZelYScale;
}
void set_bottom_menu(int open) {
  if (open) ZelEnableBottomMenu();
  else ZelDisableBottomMenu();
}
int run_dialog(unitptr dialog) { return QueryLoop(dialog) != 0 ? 1 : 0; }

}  // namespace

// The generator reaches the editor only through this table of function pointers. The local
// functions adapt window fields and return values to the hook signatures; the others are editor
// functions entered directly.
void ZelInstallHtmlDocHooks() {
  ZelHtmlDocHooks& h = gZelHtmlDocHooks;
  h.circuit_window_visible = visible;
  h.circuit_window_id = window_id;
  h.circuit_window_place = place;
  h.open_circuit = ZelOpenCircuit;
  h.annotation_unit = ZelAnnotationUnitOf;
  h.notes_page = ZelHTMLDocAnnotationUnit;
  h.area_tags = ZelAddAreaTagsForAnnotation;
  h.icon_pos = ZelGetIconPos;
  h.scales = scales;
  h.bottom_menu_open = ZelBottomMenuActive;
  h.set_bottom_menu = set_bottom_menu;
  h.make_dialog = ZelMakeEnterDialog;
  h.run_dialog = run_dialog;
}

void ZelCmdHtml(unitptr) {
  // The hooks are assigned again on each run, so the command does not depend on an earlier
  // installation; repeating it stores the same pointers.
  ZelInstallHtmlDocHooks();
  ZelGenerateHtmlDoc(circuit_window()->shown);
}
