// The ANNOTATIONS block reader on arbitrary text: the notes read are written,
// read back, measured and drawn. The first byte picks the file format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "canvas/annotations.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"

namespace {

void quiet(const char*) {}

// The runtime, window table and root icon are set up once per process; each call then makes a
// fresh icon inside the root icon, which the caller must remove.
unitptr host_icon() {
  static bool ready = false;
  if (!ready) {
    ready = true;
    vok_set_batchmode(1);
    vok_init();
    ZelResetWindowTable();
    ZelMakeRootIcons();
    set_vok_errorhandler(quiet, nullptr);
  }
  return icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ZelWrappedUnit(guRootIcon)), guRootIcon);
}

// The stream's buffer and length are final only after fclose, so the copy is taken then; the
// buffer comes from malloc and is freed here.
std::string saved(unitptr icon) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  save_annotation_unit(f, ZelAnnotationUnitOf(icon));
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// An empty text, or a stream that cannot be opened, leaves the icon without notes.
void read_into(unitptr icon, const std::string& text) {
  if (text.empty()) return;
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) return;
  load_annotation_unit(f, icon);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  unitptr icon = host_icon();
  // The low bit decides: a first byte of 65 reads as format 1, 66 as format 0.
  giNewFormat = data[0] & 1;
  read_into(icon, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  // The second read below thus runs with format 1 even when the input was read with 0.
  giNewFormat = 1;
  if (AnnotationRecord* r = ZelAnnotationRecord(ZelAnnotationUnitOf(icon))) {
    for (int i = 0; i < r->n; ++i) {
      int x0, y0, x1, y1, p;
      getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, &p, i, r, nullptr);
      ZelAnnotationBoundingBox(i, r, nullptr, &x0, &y0, &x1, &y1);
    }
    // With no notes there is no first position to take, so the point 0,0 is tried.
    ZelAnnotationHit(r->n ? r->x[0] : 0, r->n ? r->y[0] : 0, r, nullptr);
    exec_unit(r->unit);
    std::string once = saved(icon);
    unitptr again = host_icon();
    read_into(again, once);
    // What was written reads back to as many notes.
    AnnotationRecord* b = ZelAnnotationRecord(ZelAnnotationUnitOf(again));
    // A missing record counts as zero notes.
    if ((b ? b->n : 0) != r->n) std::abort();
    RemoveUnit(again);
  }
  RemoveUnit(icon);
  return 0;
}
