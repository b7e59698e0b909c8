// The marker set record reader on arbitrary text, into sets of each direction
// configuration (the first byte picks it): every per-marker array holds num
// markers afterwards, and a record it takes is written and read back alike.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "markers2d.h"
#include "markers2d_fuzz_util.h"
#include "vok.h"

namespace {

// Builds a set from the chosen option text, loads the remaining bytes into it and walks its
// arrays, whether or not the record was taken. A taken record is saved and loaded into a second
// set with the same options, which is saved in turn. The two texts must match, so the comparison
// covers whatever the writer emits without naming fields here.
void quiet(const char*) {}

const char* const kOptions[] = {"", "%d", "%d%d", "%D", "%2A%D", "%O%N", "%1:2P%3:4:5:6P%d", "%B%D%3:4P"};

MarkerSet* fresh(const char* options) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    vok_set_batchmode(1);
    vok_init();
    set_vok_errorhandler(quiet, nullptr);
  }
  void* argv[3];
  int mode = 1;
  // The constructor is handed store + 1, so index -1 from there still falls inside the array.
  int store[4] = {0, 0, 0, 0};
  argv[0] = const_cast<char*>("VOK:fuzz 0 0 64 64");
  argv[1] = const_cast<char*>(options);
  argv[2] = &mode;
  return static_cast<MarkerSet*>(ms_marker_set(store + 1, argv));
}

std::string saved(MarkerSet* ms) { return SavedText(ms_SAVE_marker_set, ms); }

int load(MarkerSet* ms, const std::string& text) { return LoadText(ms_LOAD_marker_set, ms, text); }

void check(const MarkerSet* ms) {
  const MarkerBase* mb = &ms->base;
  if (mb->num < 0 || mb->num > mb->capacity) std::abort();
  // The volatile sum keeps these reads from being optimized away, so a sanitizer sees the arrays
  // touched up to num.
  volatile float sum = 0;
  for (int i = 0; i < mb->num; ++i) {
    sum = sum + mb->pos[2 * i] + mb->pos[2 * i + 1];
    sum = sum + static_cast<float>(ms->colors[i] + ms->sizes[i] + ms->symbols[i]);
    if (ms->dir) sum = sum + ms->dir[2 * i] + ms->dir[2 * i + 1];
    if (ms->dir2) sum = sum + ms->dir2[2 * i] + ms->dir2[2 * i + 1];
  }
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // With 8 option texts, byte 10 picks index 2, "%d%d".
  const char* options = kOptions[data[0] % (sizeof kOptions / sizeof kOptions[0])];
  MarkerSet* ms = fresh(options);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Empty text counts as refused without opening a stream.
  int r = text.empty() ? -1 : load(ms, text);
  check(ms);
  if (r >= 0) {
    std::string once = saved(ms);
    MarkerSet* again = fresh(options);
    if (load(again, once) < 0) std::abort();
    check(again);
    if (saved(again) != once) std::abort();
    ms_FREE_marker_set(again);
  }
  ms_FREE_marker_set(ms);
  return 0;
}
