// The ".Z" decoder: the input follows the two magic bytes (its first byte is
// the flags byte). Whatever the codes, the content length, a whole read and a
// read at an offset agree with each other; malformed codes are refused.
#include <vector>

#include "CCompressedIFStream.h"
#include "vision_io_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzzPath("lzw");
  std::vector<uint8_t> file = {0x1F, 0x9D};
  file.insert(file.end(), data, data + size);
  fuzzWrite(path, file.data(), file.size());
  CCompressedIFStream in;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  const long length = in.contentLength();
  if (length < 0) {
    // Malformed codes: a read may still deliver the bytes before them.
    char b[64];
    in.CRead(b, 0, sizeof b);
    return 0;
  }
  if (length > (1L << 26)) return 0;
  std::vector<char> whole(static_cast<size_t>(length) + 1, 0);
  const int n = static_cast<int>(length);
  if (n > 0 && in.CRead(whole.data(), 0, n) != 1) std::abort();
  if (in.CRead(whole.data(), 0, n + 1) != 0) std::abort();  // one byte past the end
  if (n > 2) {
    const int offset = n / 3, count = n - offset - 1;
    std::vector<char> part(static_cast<size_t>(count));
    if (in.CRead(part.data(), offset, count) != 1) std::abort();
    for (int i = 0; i < count; ++i)
      if (part[static_cast<size_t>(i)] != whole[static_cast<size_t>(offset + i)]) std::abort();
  }
  return 0;
}
