// The synopsis reader of folder directories on arbitrary text: the names it
// returns are bounded, unmarked of their '^' and carry one mark each.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "folders/folder_dirs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!fp) return 0;
  ZelSynopsis syn;
  int n = ZelReadSynopsis(fp, &syn);
  std::fclose(fp);
  if (n < 0 || n > 100 || static_cast<size_t>(n) != syn.names.size() || syn.names.size() != syn.marked.size())
    std::abort();
  for (const std::string& name : syn.names)
    if (name.empty() || name[0] == '^' || name.size() > 255) std::abort();
  return 0;
}
