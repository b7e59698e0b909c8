/*
 * Keeps the $LOAD_DIR token in unit texts consistent with the directory a circuit is loaded from
 * or saved to. The directory belongs to the current circuit buffer as a whole, so it can be
 * changed only while no other icon depends on it; otherwise the tokens of the one icon are
 * replaced by the path itself. Before a save, the same replacement is offered to the user when the
 * target directory differs.
 */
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

bool ask_ok(const char* text) {
  unitptr box = ChooseBox(text);
  if (!box) return false;
  int r = QueryLoop(box);
  remove_unit(box);
  return r != 0;
}

}  // namespace

void ZelRemoveLoadedIcon(unitptr loaded) {
  if (!loaded || is_not_unit(loaded)) return;
  // It wraps the buffer's root container, which stays.
  if (IconRecord* r = ZelIconRecord(loaded))
    if (r->wrapped == guCircuitRoot) r->wrapped = nullptr;
  RemoveUnit(loaded);
}

const char* ZelGetLoadPath() { return gasCircuit[ZelGetCurrentCircuit()].load_dir; }

void ZelUpdateLoadPathFor(unitptr icon, const char* dir) {
  const char* d = dir ? dir : ".";
  // One other icon in the root is enough to keep the buffer's directory, since that icon's tokens
  // may refer to it.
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
  // With a null value ZelReplaceToken_1 is used here for its count only. No token means that the
  // directories may differ without a question.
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
