// MTX files, plain (zlib passes them through) or gzip-compressed: every input
// is either read into an image of the stated size or refused, the image
// unchanged.
#include "CImageFormats.h"
#include "vision_io_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& path = fuzzPath("mtx");
  // The first byte chooses plain or gzip-compressed content.
  fuzzWrite(path, data + 1, size - 1, data[0] & 1);
  CImage<unsigned char> bytes(1, 1, 1);
  CImage<float> floats(1, 1, 1);
  const int a = loadMTX(bytes, path.c_str());
  const int b = loadMTX(floats, path.c_str());
  // The pixel size decides which planes fit in 32-bit byte counts, so only
  // two successes are compared.
  if (a == 1 && b == 1 &&
      (bytes.width() != floats.width() || bytes.height() != floats.height() || bytes.channels() != floats.channels()))
    std::abort();
  if (a == 0 && (bytes.width() != 1 || bytes.channels() != 1)) std::abort();
  if (b == 0 && (floats.width() != 1 || floats.channels() != 1)) std::abort();
  return 0;
}
