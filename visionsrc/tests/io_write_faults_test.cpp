// MTX and GIPL files on a full disk and under a kill half-way through a large
// write: the old file stays byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "CImage.h"
#include "CImageFormats.h"
#include "write_faults.h"

namespace fs = std::filesystem;

namespace {

std::string scratch(const char* name) {
  const fs::path dir = fs::path(::testing::TempDir()) / "vision_write_faults";
  fs::create_directories(dir);
  fs::remove(dir / name);
  return (dir / name).string();
}

// Random pixels, so that the compressed MTX file is as large as the image.
CImage<float> image(int w, int h, int channels) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 255);
  CImage<float> img(w, h, channels);
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, c, u(rng));
  return img;
}

TEST(VisionIoWriteFaults, MtxAndGiplFilesSurviveAFullDiskAndAKill) {
  std::streambuf* shown = std::cout.rdbuf(nullptr);  // the writers report on standard output
  const CImage<float> small = image(4, 3, 2), big = image(1024, 1024, 2);  // 8 MB
  for (const char* name : {"image.mtx", "image.gipl"}) {
    const bool mtx = name[6] == 'm';
    const std::string path = scratch(name);
    auto save = [&](const CImage<float>& img) {
      return (mtx ? saveMTX(img, path.c_str()) : saveGIPL(img, path.c_str())) == 1;
    };
    ASSERT_TRUE(save(small)) << name;
    const std::string old = zelfaults::bytesOf(path);
    auto write = [&] { return save(big); };
    EXPECT_EQ(zelfaults::writeWithFileLimit(1 << 20, write), 1) << name;
    EXPECT_EQ(zelfaults::bytesOf(path), old) << name;
    EXPECT_EQ(zelfaults::tempsBeside(path), 0) << name;
    EXPECT_TRUE(zelfaults::killDuringWrite(path, 1 << 18, write)) << name;
    EXPECT_EQ(zelfaults::bytesOf(path), old) << name;
    ASSERT_TRUE(save(small)) << name;
    EXPECT_EQ(zelfaults::tempsBeside(path), 0) << name;
    EXPECT_EQ(zelfaults::bytesOf(path), old) << name;
  }
  std::cout.rdbuf(shown);
}

}  // namespace
