// Shared by the learning library's fuzzers: the readers take paths or file
// streams, so every input is written to a scratch file of this process first,
// and their reports on standard output and error are kept quiet.
#ifndef ZEL_MLBASE_FUZZ_COMMON_H
#define ZEL_MLBASE_FUZZ_COMMON_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

inline const std::string& mlFuzzPath(const char* name) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / (std::string("zel_fuzz_") + name + "_" + std::to_string(getpid())))
          .string();
  return path;
}

inline void mlFuzzWrite(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline void mlFuzzQuiet() {
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
}

#endif
