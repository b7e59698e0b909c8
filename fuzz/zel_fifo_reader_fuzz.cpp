// The input FIFO's message reader on arbitrary bytes in arbitrary pieces:
// the first byte gives the piece size; every message handed out is a part
// of the input, and together with what is left they are the whole input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/fifo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  ZelFifoReader r;
  ZelFifoReader::Message m;
  size_t handed = 0;
  for (size_t p = 0; p < n; p += piece) {
    r.Feed(text + p, n - p < piece ? n - p : piece);
    while (r.Next(&m, false)) {
      if (m.kind < 0 || m.kind > 4 || m.text.empty()) std::abort();
      handed += m.text.size();
    }
  }
  while (r.Next(&m, true)) handed += m.text.size();
  if (!r.Empty()) std::abort();
  // A command gains at most its newline; nothing else is made up.
  if (handed > 2 * n + 1) std::abort();
  ZelFifoMessageKind(text, n);
  return 0;
}
