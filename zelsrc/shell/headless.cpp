#include "shell/headless.h"

#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/install.h"
#include "model/variables.h"
#include "shell/circuits.h"

void ZelSetUpHeadlessEditor(int batch) {
  static bool done = false;
  if (done) return;
  done = true;
  vok_set_batchmode(batch ? 1 : 0);
  vok_init();
  ZelResetWindowTable();
  ZelSetTVALPointer();
  ZelSetSRCLINEPointer();
  vok_set_zel_varfinder(ZelFindVariable);
  set_vok_inputfilter(zel_input_filter);
  ZelMakeRootIcons();
  ZelInitializeCompiledFolders();
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  ZelSetCurrentCircuit(0);
  ZelGlobalVarIcon(guRootIcon);
}
