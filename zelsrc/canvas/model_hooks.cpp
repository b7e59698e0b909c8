// The canvas's part of the model's hooks: drawing icons, wires and scopes,
// the cursor, and the circuit window.
#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/events.h"
#include "canvas/hot_zones.h"
#include "canvas/icon_boxes.h"
#include "canvas/icon_draw.h"
#include "canvas/note_commands.h"
#include "canvas/scope_draw.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wire_draw.h"
#include "canvas/wire_window.h"
#include "canvas/wire_routing.h"
#include "canvas/wrap.h"
#include "model/hooks.h"

namespace {

// Connects the model to the canvas by storing canvas functions in the gZelModelHooks table, so
// that model code draws, routes wires and edits notes through pointers. The small functions here
// adapt the Circuit window's entry in gasIconWdw to the plain signatures the table wants. The
// table is filled during static initialisation, so a hook called from an earlier initialiser does
// not yet find these entries.
unitptr circuit_icon() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

void circuit_window(int* x, int* y, int* w, int* h) {
  const IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
  *x = c.x;
  *y = c.y;
  *w = c.w;
  *h = c.h;
}

// Hands back the container shown before, so that a caller can switch for a while and then restore
// it. Nothing is redrawn here.
unitptr show_in_circuit_window(unitptr container) {
  unitptr old = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = container;
  return old;
}

void redraw_circuit_window() {
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
}

bool fill() {
  ZelModelHooks& h = gZelModelHooks;
  h.icon_methods.adapt = adapt_icon_unit;
  h.wire_methods.adapt = adapt_wire_unit;
  h.draw_icon = ZelDrawIcon;
  h.snap_icon = snapIcon;
  h.draw_wire = draw_wire_unit;
  h.field_pos = getFieldPos;
  h.improve_wire_shape = improve_wire_shape;
  h.draw_all_scopes = ZelDrawAllScopes;
  h.set_busy_cursor = ZelSetBusyCursor;
  h.set_normal_cursor = ZelSetNormalCursor;
  h.circuit_icon = circuit_icon;
  // A unit about to go must leave both places that may still refer to it, the focus object and the
  // hot zones.
  h.forget_focus = [](unitptr u) {
    ZelInvalidateAsFocusObj(u);
    ZelForgetIconInHotZones(u);
  };
  h.arrange_icons = ZelArrangeIcons;
  h.annotation_title_for_field = ZelTitleOfAnnotationForField;
  h.reposition_last_icon = RepositionLastIcon;
  h.show_in_circuit_window = show_in_circuit_window;
  h.store_field_notes = ZelStoreAnnotationsOfFields;
  h.change_field_notes = ZelChangeAnnotationsOfFields;
  h.update_field_notes = ZelUpdateAnnotationsOfFields;
  h.disable_undo = ZelDisableUndo;
  h.show_wire = ZelShowWire;
  h.is_annotation_unit = ZelIsAnnotationUnit;
  h.replace_vars_in_annotation = ReplaceVarsByValuesForAnnotation;
  h.copy_annotation_unit = ZelCopyOfAnnotationUnit;
  // Changes just the flag and returns its old value for a later restore.
  h.wire_window_visible = [](int visible) {
    int was = gasIconWdw[ZEL_WDW_WIRE].visible;
    gasIconWdw[ZEL_WDW_WIRE].visible = visible;
    return was;
  };
  h.circuit_window = circuit_window;
  h.redraw_circuit_window = redraw_circuit_window;
  return true;
}

// The initialiser is what runs fill(); the value itself is not read.
[[maybe_unused]] const bool g_filled = fill();

}  // namespace
