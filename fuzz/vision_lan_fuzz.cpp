// ERDAS LAN files: read into an image of the header's size or refused with the
// image unchanged.
#include "CImageFormats.h"
#include "vision_io_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzzPath("lan");
  fuzzWrite(path, data, size);
  CImage<unsigned char> img(1, 1, 1);
  img.setPixel(0, 0, 0, 42);
  const int r = loadLAN(img, path.c_str());
  if (r == 0 && (img.width() != 1 || img.channels() != 1 || img.getPixel(0, 0, 0) != 42)) std::abort();
  return 0;
}
