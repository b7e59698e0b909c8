// The circuit file reader on arbitrary text: the circuit section, then the
// data or position section, then the writer on what was loaded. The
// circuit is removed again after every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/main_loop.h"

namespace {

void quiet(const char*) {}

void clear_root() {
  if (!ZelEmptyRootIcon(guRootIcon)) std::abort();  // a unit that cannot be removed
  guSelectedIcon = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZelSetUpHeadlessEditor(1);
  gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
  gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
  set_vok_errorhandler(quiet, nullptr);
#ifdef ZEL_VISION_LIBRARY
  // The image folder, so that circuits of its units are built.
  ZelAddDynamicFolder(ZEL_VISION_LIBRARY, "zelvision");
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!fp) return 0;
  ZelSetXStretchFactor(1.0f);
  load_icon_unit(fp, guRootIcon);
  if (VokDataFileFollows(fp, guRootIcon) == 1) ZelLoadDataIntoCircuit(fp, guRootIcon);
  std::fclose(fp);
  // What was loaded can be written.
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  ZelSaveCircuit(out, guRootIcon);
  SaveData(out, guRootIcon);
  std::fclose(out);
  std::free(buf);
  clear_root();
  giPrefSteps = 10;
  giDoHide = 0;
  return 0;
}
