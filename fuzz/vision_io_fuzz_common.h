// Shared by the image file fuzzers: the readers take paths, so every input is
// written to a scratch file of this process first.
#ifndef ZEL_VISION_IO_FUZZ_COMMON_H
#define ZEL_VISION_IO_FUZZ_COMMON_H

#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

inline const std::string& fuzzPath(const char* name) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / (std::string("zel_fuzz_") + name + "_" + std::to_string(getpid())))
          .string();
  return path;
}

inline void fuzzWrite(const std::string& path, const uint8_t* data, size_t size, bool gzip = false) {
  if (gzip) {
    gzFile f = gzopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) gzwrite(f, data, static_cast<unsigned>(size));
    gzclose(f);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The readers report on standard output; the fuzzers keep it quiet.
inline void fuzzQuiet() {
  std::cout.rdbuf(nullptr);
}

#endif
