// Recorded sources written by tests: a header of settings and frames made by
// a function of the frame number, the column and the row.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vfl_source.h"

namespace vflt {

struct Source {
  std::string settings;  // lines "key value\n" after the first line
  int palette = VIDEO_PALETTE_RGB24;
  int width = 8, height = 6;
  int count = 4;
  // Byte of frame k at plane offset i (plane 0: BGR bytes or Y; 1: U; 2: V),
  // column x, row y.
  std::function<unsigned char(int k, int plane, int x, int y)> pixel = [](int k, int, int, int) {
    return static_cast<unsigned char>(k);
  };

  std::string text() const {
    std::string t = "ZELV4L1 1\n";
    t += std::string("palette ") + (palette == VIDEO_PALETTE_RGB24 ? "rgb24" : "yuv420") + "\n";
    t += "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
    t += settings;
    t += "data " + std::to_string(count) + "\n";
    for (int k = 0; k < count; ++k) {
      std::vector<unsigned char> f(vfl::frameBytes(palette, width, height));
      if (palette == VIDEO_PALETTE_RGB24) {
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) f[(static_cast<size_t>(y) * width + x) * 3 + c] = pixel(k, c, x, y);
      } else {
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) f[static_cast<size_t>(y) * width + x] = pixel(k, 0, x, y);
        for (int y = 0; y < height / 2; ++y)
          for (int x = 0; x < width / 2; ++x) {
            f[vfl::uOffset(width, height) + static_cast<size_t>(y) * (width / 2) + x] = pixel(k, 1, x, y);
            f[vfl::vOffset(width, height) + static_cast<size_t>(y) * (width / 2) + x] = pixel(k, 2, x, y);
          }
      }
      t.append(reinterpret_cast<const char*>(f.data()), f.size());
    }
    return t;
  }

  bool write(const std::string& path) const {
    std::string t = text();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
    return std::fclose(f) == 0 && ok;
  }
};

}  // namespace vflt
