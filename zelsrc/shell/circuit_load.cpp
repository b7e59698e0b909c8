#include "shell/circuit_load.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/titles.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/main_loop.h"

namespace {

unitptr g_loading_message = nullptr;

unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown ? gasIconWdw[ZEL_WDW_CIRCUIT].shown : guRootIcon; }

bool buffer_usable(int n) {
  const CircuitBuffer& b = gasCircuit[n];
  return !b.root_icon || !b.root_icon->first || b.free_mark;
}

bool ask_ok(const char* text) {
  unitptr box = ChooseBox(text);
  if (!box) return false;
  int r = QueryLoop(box);
  remove_unit(box);
  return r != 0;
}

// Moves one unit of the loaded icon into the destination; an icon's
// functional unit follows into the destination's container.
void move_unit(unitptr u, unitptr destination) {
  vok_change_host0(u, destination);
  if (!isIconUnit(u)) return;
  unitptr w = ZelWrappedUnit(u);
  unitptr to = ZelWrappedUnit(destination);
  if (w && to && w->host != to) vok_change_host0(w, to);
  RepositionLastIcon(destination);
}

}  // namespace

void ZelEmptyIconBox(unitptr icon) {
  if (!icon || is_not_unit(icon)) return;
  while (icon->last) {
    unitptr s = icon->last;
    if (guSelectedIcon == s) guSelectedIcon = nullptr;
    RemoveUnit(s);
    if (!is_not_unit(s) && icon->last == s) break;
  }
}

void ZelDropUserDefinition(unitptr icon) {
  IconRecord* r = icon && isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return;
  if (r->user_dialog_def && !is_not_unit(r->user_dialog_def)) remove_unit(r->user_dialog_def);
  if (r->user_dialog && !is_not_unit(r->user_dialog)) remove_unit(r->user_dialog);
  std::free(r->user_dialog_fmt);
  r->user_dialog_def = r->user_dialog = nullptr;
  r->user_dialog_fmt = nullptr;
}

unitptr ZelLoadCircuitFileIntoBuffer(int ask, int auto_start, FILE* fp) {
  if (!fp) return nullptr;
  int wire_visible = gasIconWdw[ZEL_WDW_WIRE].visible;
  gasIconWdw[ZEL_WDW_WIRE].visible = 0;
  set_vok_inputfilter(zel_input_filter);
  int kind = vok_file_type(fp);
  unitptr shown = displayed();
  if ((fp == stdin || kind == 1) && shown && shown->first) {
    int cur = ZelGetCurrentCircuit();
    int found = -1;
    for (int n = cur; n >= 0 && found < 0; --n)
      if (buffer_usable(n)) found = n;
    for (int n = cur + 1; n < 5 && found < 0; ++n)
      if (buffer_usable(n)) found = n;
    if (found >= 0 && found != cur) {
      if (float* sel = guMenue ? ZelValuePin(guMenue, 0, 0) : nullptr) {
        *sel = static_cast<float>(found);
        vok_set_widgets(guMenue, -1);
      }
      ZelSetCurrentCircuit(found);
    }
    shown = displayed();
    if (found < 0 && shown->first) {
      if (ask && !ask_ok(" All available circuit buffers in use! %n Overwrite current buffer with new circuit? %n        ")) {
        gasIconWdw[ZEL_WDW_WIRE].visible = wire_visible;
        return nullptr;
      }
      ZelEmptyIconBox(shown);
      ZelDropUserDefinition(shown);
    }
  }
  if (auto_start) ZelEnableAutoStart();
  else ZelDisableAutoStart();
  unitptr fresh = icon_unit(0, 0, nullptr, nullptr, nullptr, guCircuitRoot, ROOT);
  if (!vok_batchmode() && !giEmbedMode) {
    g_loading_message = makeQueryWdw("Info", "%n%n%n%n       Loading and building circuits...       %n%n%n%n%n", 0);
    ZelSetBusyCursor();
  }
  if (vok_XFlush) vok_XFlush();
  ZelGlobalVarIcon(fresh);
  load_icon_unit(fp, fresh);
  ZelGlobalVarIcon(guRootIcon);
  gasIconWdw[ZEL_WDW_WIRE].visible = wire_visible;
  return fresh;
}

void ZelReplaceCurrentCircuitWithBuffer(unitptr loaded, unitptr destination, int take_user_windows) {
  if (!loaded || !destination) return;
  IconRecord* from = ZelIconRecord(loaded);
  IconRecord* to = ZelIconRecord(destination);
  if (take_user_windows && from && to && from->user_dialog) {
    ZelDropUserDefinition(destination);
    to->user_dialog = from->user_dialog;
    to->user_dialog_def = from->user_dialog_def;
    to->user_dialog_fmt = from->user_dialog_fmt;
    for (int k = 0; k < to->nvars; ++k) std::free(to->var_names ? to->var_names[k] : nullptr);
    std::free(to->var_names);
    to->var_names = from->var_names;
    to->nvars = from->nvars;
    from->user_dialog = from->user_dialog_def = nullptr;
    from->user_dialog_fmt = nullptr;
    from->var_names = nullptr;
    from->nvars = 0;
  }
  std::vector<unitptr> units;
  for (unitptr s = loaded->first; s; s = s->next) units.push_back(s);
  for (unitptr u : units) move_unit(u, destination);
  ZelDeselectAllSubicons(destination);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) {
    if (gasIconWdw[ZEL_WDW_CIRCUIT].id >= 0) vok_winset(gasIconWdw[ZEL_WDW_CIRCUIT].id);
    ZelUpdateCircuitWindowTitle(nullptr);
  }
}

void ZelRemoveLoadedIcon(unitptr loaded) {
  if (!loaded || is_not_unit(loaded)) return;
  // It wraps the buffer's root container, which stays.
  if (IconRecord* r = ZelIconRecord(loaded))
    if (r->wrapped == guCircuitRoot) r->wrapped = nullptr;
  RemoveUnit(loaded);
}

void ZelRedefineLoadPath(const char* dir) {
  CircuitBuffer& b = gasCircuit[ZelGetCurrentCircuit()];
  vok_define_filename_substitution("$LOAD_DIR", ".");
  std::free(b.load_dir);
  b.load_dir = nullptr;
  if (dir) {
    vok_define_filename_substitution("$LOAD_DIR", dir);
    b.load_dir = VokStrDup(dir);
  }
}

const char* ZelGetLoadPath() { return gasCircuit[ZelGetCurrentCircuit()].load_dir; }

void ZelUpdateLoadPathFor(unitptr icon, const char* dir) {
  const char* d = dir ? dir : ".";
  bool other = false;
  for (unitptr s = guRootIcon ? guRootIcon->first : nullptr; s && !other; s = s->next)
    if (isIconUnit(s) && s != icon) other = true;
  if (!other) {
    ZelRedefineLoadPath(d);
    return;
  }
  const char* cur = ZelGetLoadPath();
  if (icon && (!cur || std::strcmp(cur, d) != 0)) ZelReplaceToken_1(icon, "$LOAD_DIR", d);
}

int ZelLoadPathOkForSave(unitptr icon, const char* file) {
  char* dir = ZelPathFromFile(file);
  std::string d = dir ? dir : ".";
  std::free(dir);
  const char* cur = ZelGetLoadPath();
  if (!icon || (cur && d == cur)) return 1;
  int count = 0;
  if (icon != guRootIcon) count = ZelReplaceToken_1(icon, "$LOAD_DIR", nullptr);
  else
    for (unitptr s = icon->first; s; s = s->next) count += ZelReplaceToken_1(s, "$LOAD_DIR", nullptr);
  if (count == 0) return 1;
  std::string text = zel::Format(
      " When trying to save circuit to directory %%n \"%s\" : %%n current value of $LOAD_DIR is %%n \"%s\" "
      "%%n i.e, not consistent with chosen directory! %%n Substitute all $LOAD_DIR vars (%d instances) %%n by "
      "their current value and continue with save? %%n",
      zel::EscapeForFormat(d.c_str()).c_str(), zel::EscapeForFormat(cur ? cur : "").c_str(), count);
  if (text.size() > 1000) text.resize(1000);
  if (!ask_ok(text.c_str())) return 0;
  const char* value = cur ? cur : ".";
  if (icon != guRootIcon) ZelReplaceToken_1(icon, "$LOAD_DIR", value);
  else
    for (unitptr s = icon->first; s; s = s->next) ZelReplaceToken_1(s, "$LOAD_DIR", value);
  return 1;
}

void ZelUpdateCircuitWindowTitle(const char* path) {
  if (path) ZelSetCircuitName(path);
  if (!gasIconWdw[ZEL_WDW_CIRCUIT].visible) return;
  int prev = vok_winget();
  if (gasIconWdw[ZEL_WDW_CIRCUIT].id >= 0) vok_winset(gasIconWdw[ZEL_WDW_CIRCUIT].id);
  ZelDefaultCircuitWdwTitle();
  if (prev >= 0) vok_winset(prev);
}

void EndLoadingMessage() {
  if (g_loading_message && !is_not_unit(g_loading_message)) remove_unit(g_loading_message);
  g_loading_message = nullptr;
  ZelSetNormalCursor();
}
