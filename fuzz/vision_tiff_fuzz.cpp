// TIFF pages: any file is read page by page or refused; every page handed
// over lies within the size announced at the beginning.
#include <cstdlib>

#include "tiff_pages.h"
#include "vision_io_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string& path = fuzzPath("tiff");
  fuzzWrite(path, data, size);
  int count = 0, maxW = 0, maxH = 0, seen = 0;
  readTiffPages(
      path.c_str(),
      [&](int pages, int w, int h) {
        count = pages;
        maxW = w;
        maxH = h;
        return true;
      },
      [&](const TiffPage& p) {
        if (p.index != seen++ || p.width > maxW || p.height > maxH || p.index >= count) std::abort();
        unsigned sum = 0;
        for (long k = 0; k < static_cast<long>(p.width) * p.height; ++k) sum += p.bytes[k];
        if (sum == 0xFFFFFFFFu) std::abort();
      });
  return 0;
}
