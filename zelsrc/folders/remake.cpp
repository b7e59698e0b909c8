// Rebuilding an icon from its current dialog values.
#include "folders/remake.h"

#include <string>

#include "model/derive.h"
#include "model/executor.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/variables.h"
#include "model/wires.h"

#include <cstdlib>
#include <cstring>

unitptr RemakeIcon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w || !icon->host) return icon;
  unitptr host = icon->host;
  std::string name = w->name;
  vok_unname_unit(0, w);
  unitptr n = derive_icon_from(icon, host);
  if (!n) {
    vok_name_unit(name.c_str(), w);
    gZelModelHooks.collect_error(" Error: Unable to make new circuit! %n", -1);
    gZelModelHooks.collect_error(" I recommend you save your work and start again!\n", 1);
    gZelModelHooks.alert(gZelModelHooks.collect_error(nullptr, 2));
    ZelResolveVarsWithSlotsOf(host);
    return icon;
  }
  unitptr nw = ZelWrappedUnit(n);
  if (!CanReplace(w, nw)) {
    vok_name_unit(name.c_str(), w);
    gZelModelHooks.alert(
        "       Error: Cannot modify unit: %n Acceptable modifications must not change %n    dimensions of "
        "connected fields %n      ");
    if (icon == guRootIcon) {
      // The new root record took the user dialog over: it goes back.
      IconRecord* o = ZelIconRecord(icon);
      IconRecord* r = ZelIconRecord(n);
      o->user_dialog = r->user_dialog;
      o->user_dialog_def = r->user_dialog_def;
      o->user_dialog_fmt = r->user_dialog_fmt;
      o->origin = r->origin;
      r->user_dialog = r->user_dialog_def = nullptr;
      r->user_dialog_fmt = nullptr;
      r->origin = nullptr;
    }
    RemoveUnit(n);
    return icon;
  }
  vok_name_unit(name.c_str(), nw);
  vok_swap_subset_of_corresponding_pins(w, nw);
  if (w != guCircuitRoot) ZelTakePlaceOf(icon, n);
  ZelChangeWiresToNewUnit(icon, w, n, nw);
  if (w == guCircuitRoot) {
    gZelModelHooks.new_root_icon(n);
    ZelGlobalVarIcon(n);
  } else {
    ZelResolveVarsWithSlotsOf(host);
  }
  unitptr shown = gZelModelHooks.circuit_icon();
  if (shown == icon) gZelModelHooks.show_in_circuit_window(n);
  else if (shown && n->host == shown) gZelModelHooks.draw_icon(n);
  ZelVariablesForgetIcon(icon);
  ZelRemoveIconWithWires(icon);
  ZelFindWindowHosts(n);
  ZelExecInitMethods(n);
  return n;
}

unitptr ZelRemakeIcon(unitptr icon) {
  vok_clear_exception();
  unitptr scope = guCurrentVarIcon;
  // A scope inside the icon goes with it: the host is then the scope.
  bool inside = false;
  for (unitptr u = scope; u && !inside; u = u->host) inside = u == icon;
  unitptr host = icon ? icon->host : nullptr;
  ZelResolveVarsWithSlotsOf(host);
  unitptr n = RemakeIcon(icon);
  ZelResolveVarsWithSlotsOf(inside ? host : scope);
  if (n) ZelReportAnyInitializationErrors(n);
  return n;
}

// ---- remake units ------------------------------------------------------------

unitptr zel_remake_unit(const char* spec, unitptr host) {
  unsigned char mine[8] = {0};
  unitptr u = remake_unit_internal(spec, 0, 0, mine, host);
  if (u) u->exec = exec_zel_remake_unit;
  return u;
}

unitptr zel_remake_unit(int, int, VokIconDef_*, unitptr host) {
  SRCLINE("   $ = #(@0,f$,v$,@);\n");
  // The wrapper block that the operand wrapping opens closes here.
  if (unitptr icon = ZelGetIcon()) {
    IconRecord* r = ZelIconRecord(icon);
    std::free(r->src2);
    r->src2 = VokStrDup("}\n");
  }
  std::string spec = TVAL(0);
  return zel_remake_unit(spec.c_str(), host);
}

int isRemakeIcon(unitptr icon) {
  if (!isIconUnit(icon)) return 0;
  unitptr w = ZelWrappedUnit(icon);
  return w && w->exec == exec_zel_remake_unit ? 1 : 0;
}

int exec_zel_remake_unit(unitptr u) {
  (void)u;
  return 0;
}
