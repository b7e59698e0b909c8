// The header reader of folder directories' icon files on arbitrary text, and
// the manual text reader on the same bytes: labels stay within 19
// characters without '~', flags within the two the header may set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "folders/folder_dirs.h"
#include "folders/folder_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!fp) return 0;
  uint32_t flags = 0;
  std::string label;
  int ok = ZelReadIconFileHeader(fp, &flags, &label);
  std::fclose(fp);
  if (ok != 0 && ok != 1) std::abort();
  if (flags & ~static_cast<uint32_t>(ZEL_TYPE_DIR_CONTAINER | 0x1)) std::abort();
  if (label.size() > 19 || label.find('~') != std::string::npos) std::abort();
  fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!fp) return 0;
  char* text = ZelRetrieveManpage(fp);
  std::fclose(fp);
  if (text && std::strlen(text) < 69) std::abort();
  std::free(text);
  return 0;
}
