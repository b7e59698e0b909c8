// Helpers of the window tests: rendering EPS with ghostscript and reading PNG files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The editor's exports of the PostScript output; the test programs define them.
extern "C" {
extern FILE* fpPostScript;
extern int giFindPSDimensions;
}

namespace vokt {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // top row first, as the file stores it
  uint32_t at(int x, int yFromTop) const;
};

bool readPng(const std::string& path, Image* out);
// Renders an EPS file to PNG with gs (no shell); returns gs's exit status, -1 when gs is missing.
int renderEps(const std::string& eps, const std::string& png, int dpi = 72);
std::string readFile(const std::string& path);
// The w x h pixels of the current window (bottom row first) and one of them as 0xrrggbb.
std::vector<uint8_t> readWindow(int w, int h);
uint32_t pixelAt(const std::vector<uint8_t>& buf, int w, int x, int y);
std::string tempPath(const std::string& name);
int countOf(const std::string& hay, const std::string& needle);

}  // namespace vokt
