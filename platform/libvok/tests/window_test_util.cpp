/*
 * Supplies the window tests with files and pixels: ghostscript is spawned to turn an EPS file into
 * a PNG, the PNG is decoded to packed RGB, and the current window is read back in the same
 * three-byte layout. The two pixel getters share one index formula; only the row order of their
 * data differs, top first for PNG and bottom first for windows. Neither checks its coordinates, so
 * callers stay inside the picture.
 */
#include "window_test_util.h"

#include <gtest/gtest.h>

#include "vok.h"

#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

// The editor exports these two; the test programs stand in for it.
extern "C" {
FILE* fpPostScript = nullptr;
int giFindPSDimensions = 0;
}

namespace vokt {

uint32_t Image::at(int x, int y) const {
  // With w = 160, pixel (5, 2) starts at byte (2 * 160 + 5) * 3 = 975.
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
  return (static_cast<uint32_t>(rgb[i]) << 16) | (static_cast<uint32_t>(rgb[i + 1]) << 8) | rgb[i + 2];
}

bool readPng(const std::string& path, Image* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  out->w = static_cast<int>(img.width);
  out->h = static_cast<int>(img.height);
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  bool ok = png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

int renderEps(const std::string& eps, const std::string& png, int dpi) {
#ifdef ZEL_GS
  std::string gs = ZEL_GS;
#else
  std::string gs;
#endif
  // CMake leaves a value ending in NOTFOUND when its search fails; that counts as no gs.
  if (gs.empty() || gs.find("NOTFOUND") != std::string::npos) return -1;
  std::string out = "-sOutputFile=" + png, res = "-r" + std::to_string(dpi);
  const char* argv[] = {gs.c_str(), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-dEPSCrop",
                        res.c_str(), out.c_str(), eps.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, gs.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  int st = 0;
  if (waitpid(pid, &st, 0) < 0) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<uint8_t> readWindow(int w, int h) {
  vok_XSync();
  std::vector<uint8_t> buf(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  EXPECT_EQ(vok_read_rgb_rect(buf.data(), w, h), 1);
  return buf;
}

uint32_t pixelAt(const std::vector<uint8_t>& buf, int w, int x, int y) {
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
  return (static_cast<uint32_t>(buf[i]) << 16) | (static_cast<uint32_t>(buf[i + 1]) << 8) | buf[i + 2];
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string tempPath(const std::string& name) {
  return "vok_window_" + std::to_string(getpid()) + "_" + name;
}

int countOf(const std::string& hay, const std::string& needle) {
  int n = 0;
  // Goes on after the whole match, so "aa" is found once in "aaa". The needle must not be empty,
  // or p would never advance.
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

}  // namespace vokt
