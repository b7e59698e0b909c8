// The options file: any init file is read into the option values (the
// command line names it with "-@"); every text option stays terminated
// within its holder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("zel_fuzz_options_" + std::to_string(getpid()))).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string prog = "zel", at = "-@" + path;
  char* argv[] = {prog.data(), at.data(), nullptr};
  ZelStartup st;
  ZelReadOptions(2, argv, &st);
  if (st.init_missing) std::abort();
  for (const ZelOptionValues::Holder& h : st.opt.holders)
    if (std::memchr(h.text, 0, sizeof h.text) == nullptr) std::abort();
  return 0;
}
