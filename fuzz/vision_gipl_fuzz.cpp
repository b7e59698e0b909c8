// GIPL volumes, plain or packed with Unix compress: read into 16-bit and float
// images of the same size, or refused.
#include "CImageFormats.h"
#include "vision_io_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzzPath("gipl");
  fuzzWrite(path, data, size);
  CImage<unsigned short> shorts(1, 1, 1);
  CImage<float> floats(1, 1, 1);
  const int a = loadGIPL(shorts, path.c_str());
  const int b = loadGIPL(floats, path.c_str());
  // The pixel size decides which volumes fit in 32-bit byte counts, so only
  // two successes are compared.
  if (a == 1 && b == 1 &&
      (shorts.width() != floats.width() || shorts.height() != floats.height() || shorts.channels() != floats.channels()))
    std::abort();
  return 0;
}
