#include "shell/exit.h"

#include <cstdio>
#include <initializer_list>

#include "canvas/wrap.h"
#include "folders/folders.h"
#include "folders/remote.h"
#include "shell/circuits.h"
#include "shell/main_loop.h"

void SaveStatus(const char* path, unitptr prefs, unitptr load, unitptr save, unitptr code, unitptr print) {
  FILE* fp = path ? std::fopen(path, "w") : nullptr;
  if (!fp) return;
  for (unitptr d : {prefs, load, save, code, print})
    if (d && !is_not_unit(d)) save_unit(fp, d);
  std::fclose(fp);
}

void zel_cleanup(int full) {
  ZelDisableUndo();
  if (giEmbedMode) return;
  zel_rpc_cleanup(ROOT);
  ctrl_unit(I_CLOSE, ROOT);
  set_vok_errorhandler(nullptr, nullptr);
  if (full) {
    ZelClearAllCircuits();
    ZelUnloadAllLibraries();
  }
}
