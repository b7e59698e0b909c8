// The position records of a unit's data block ("P x y w h [open [text]]"):
// any text is read record by record; a record read writes and reads back to
// the same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vok.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* f = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
  if (!f) return 0;
  for (int k = 0; k < 64; ++k) {
    const long before = std::ftell(f);
    int x = 1, y = 2, w = 3, h = 4, open = 5;
    char* rest = vok_read_posinfo(f, &x, &y, &w, &h, &open);
    if (!rest) std::abort();
    if (x != 1 || w != 3) {
      // A record was read: write it back and read it again.
      char* buf = nullptr;
      size_t len = 0;
      FILE* out = open_memstream(&buf, &len);
      vok_write_posinfo(out, x, y, w, h, open == 5 ? 0 : open, rest);
      std::fclose(out);
      FILE* in = fmemopen(buf, len, "r");
      int x2, y2, w2, h2, o2;
      char* rest2 = vok_read_posinfo(in, &x2, &y2, &w2, &h2, &o2);
      std::fclose(in);
      if (x2 != x || y2 != y || w2 != w || h2 != h) std::abort();
      std::free(rest2);
      std::free(buf);
    }
    std::free(rest);
    if (std::ftell(f) == before) break;
  }
  std::fclose(f);
  return 0;
}
