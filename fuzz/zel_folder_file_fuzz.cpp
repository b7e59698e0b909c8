// Folder files: any list of folder names and libraries is read; no library
// is opened (the harness refuses every dlopen made while the list is read),
// so the reader's handling of each entry and of failed loads is what runs.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "folders/folders.h"
#include "shell/headless.h"

namespace {
bool g_refuse = false;
void quiet(const char*) {}
}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
  if (g_refuse) return nullptr;
  using Open = void* (*)(const char*, int);
  static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  return real(file, mode);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZelSetUpHeadlessEditor(1);
  set_vok_errorhandler(quiet, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* f = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
  if (!f) return 0;
  g_refuse = true;
  const int loaded = ZelAddFoldersFromFile(f, nullptr, "fuzz", 1);
  g_refuse = false;
  std::fclose(f);
  if (loaded != 0) std::abort();
  return 0;
}
