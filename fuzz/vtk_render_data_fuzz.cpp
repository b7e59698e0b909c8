// Any data block of a render unit is read or left, never read past its end;
// what is read stays in the camera.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <vtkCamera.h>

#include "vok.h"
#include "vok_vtk_data.h"

namespace {
void quiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static def_unittype* unit = [] {
    vok_set_batchmode(1);
    vok_init();
    set_vok_errorhandler(quiet, nullptr);
    return primitive_unit(0, 0, ROOT);
  }();
  static vtkCamera* camera = vtkCamera::New();
  if (size == 0) return 0;
  FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!fp) return 0;
  winfo wi{};
  wi.open = 1;
  read_render_data(fp, unit, camera, &wi);
  std::fclose(fp);
  std::free(wi.posinfo);
  return 0;
}
