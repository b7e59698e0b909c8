// The marker base record reader on arbitrary text: a record it takes leaves
// a consistent object that writes a record reading back to the same one; a
// record it refuses leaves num within the storage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "markers2d.h"
#include "markers2d_fuzz_util.h"
#include "vok.h"

namespace {

void quiet(const char*) {}

MarkerBase* fresh() {
  static bool ready = false;
  if (!ready) {
    ready = true;
    vok_set_batchmode(1);
    vok_init();
    set_vok_errorhandler(quiet, nullptr);
  }
  return static_cast<MarkerBase*>(mb_marker_base(nullptr, nullptr));
}

std::string saved(MarkerBase* mb) { return SavedText(save_marker_base, mb); }

int load(MarkerBase* mb, const std::string& text) { return LoadText(load_marker_base, mb, text); }

void check(const MarkerBase* mb) {
  if (mb->num < 0 || mb->num > mb->capacity) std::abort();
  volatile float sum = 0;
  for (int i = 0; i < 2 * mb->num; ++i) sum = sum + mb->pos[i];
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  MarkerBase* mb = fresh();
  const std::string text(reinterpret_cast<const char*>(data), size);
  int r = load(mb, text);
  check(mb);
  if (r >= 0) {
    // What was written reads back to the same record.
    std::string once = saved(mb);
    MarkerBase* again = fresh();
    if (load(again, once) < 0) std::abort();
    check(again);
    if (saved(again) != once) std::abort();
    mb_FREE_marker_base(again);
  }
  mb_FREE_marker_base(mb);
  return 0;
}
