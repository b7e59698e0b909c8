/*
 * Checks CShadingFilter against a direct box-mean model and against small images with results
 * worked by hand. In mode 0 the output is the pixel minus the mean of its window, in mode 1 the
 * mean itself; at the border the mean covers only pixels inside the image. setParameters takes
 * three floats in the order mode, size, constant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CException.h"
#include "CShadingFilter.h"
#include "kernel_levels.h"
#include "pixel_traits.h"
#include "test_images.h"

namespace {

// Box mean over the pixels inside the image, then pixel minus mean.
template <typename T>
CImage<T> referenceShading(const CImage<T>& in, int size, int mode) {
  const int W = in.width(), H = in.height(), half = size / 2;
  CImage<T> out(W, H, in.channels());
  for (int c = 0; c < in.channels(); ++c)
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y) {
        // Summed in float and column by column. The results are compared bit for bit, so a double
        // sum or another order could round differently for float pixels.
        float sum = 0;
        int count = 0;
        for (int i = 0; i < size; ++i)
          for (int j = 0; j < size; ++j) {
            const int xx = x - half + i, yy = y - half + j;
            if (xx < 0 || yy < 0 || xx >= W || yy >= H) continue;
            sum += 1.0f * static_cast<float>(in.getPixel(xx, yy, c));
            ++count;
          }
        // The centre lies in the image, so count is at least 1. The mean takes the pixel type
        // before the subtraction, so integer images subtract a whole number.
        const T mean = wrapPixel<T>(sum / static_cast<float>(count));
        T v = mean;
        if (mode == 0) {
          if constexpr (std::is_same_v<T, float>)
            v = in.getPixel(x, y, c) - mean;
          else
            v = static_cast<T>(in.getPixel(x, y, c) - mean);
        }
        out.setPixel(x, y, c, v);
      }
  return out;
}

}  // namespace

template <typename T>
class ShadingTest : public ::testing::Test {};
TYPED_TEST_SUITE(ShadingTest, PixelTypes);

TYPED_TEST(ShadingTest, AgainstReference) {
  unsigned seed = 3;
  // Odd sizes only, because an even size makes exec throw.
  for (int size : {1, 3, 5, 9})
    for (int mode : {0, 1})
      for (auto [w, h] : {std::pair{1, 1}, std::pair{4, 3}, std::pair{33, 20}}) {
        const CImage<TypeParam> in = randomImage<TypeParam>(w, h, 2, seed++);
        CShadingFilter<TypeParam> f;
        f.setSize(size);
        const float p[3] = {static_cast<float>(mode), static_cast<float>(size), 0};
        f.setParameters(p);
        FOR_EACH_KERNEL_LEVEL(level) {
          EXPECT_TRUE(sameImage(runFilter(f, in), referenceShading(in, size, mode))) << size << " " << mode;
        }
      }
}

TEST(ShadingCases, RampConstantAndDarkPixel) {
  // On a linear ramp a full window's mean equals its centre pixel, so the inside becomes 0. At (0,
  // 0) the clipped 2x2 window has mean 1.25, which leaves -1.25.
  CImage<float> ramp(8, 6, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ramp.setPixel(x, y, 0, 0.5f * x + 2.0f * y);
  CShadingFilter<float> f;
  const CImage<float> flat = runFilter(f, ramp);
  for (int y = 1; y < 5; ++y)
    for (int x = 1; x < 7; ++x) EXPECT_NEAR(flat.getPixel(x, y, 0), 0.0f, 1e-5);
  EXPECT_GT(std::fabs(flat.getPixel(0, 0, 0)), 0.1f);

  CImage<unsigned char> c(5, 5, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) c.setPixel(x, y, 0, 90);
  CShadingFilter<unsigned char> g;
  EXPECT_EQ(rowsOf(runFilter(g, c)), std::vector<double>(25, 0));
  const float background[3] = {1, 3, 0};
  g.setParameters(background);
  EXPECT_EQ(rowsOf(runFilter(g, c)), std::vector<double>(25, 90));

  // The nine pixels around the centre now sum to 720, mean 80. The centre gives 0 - 80, which is
  // 176 modulo 256, and its neighbours give 90 - 80 = 10.
  c.setPixel(2, 2, 0, 0);
  const float corrected[3] = {0, 3, 0};
  g.setParameters(corrected);
  const CImage<unsigned char> out = runFilter(g, c);
  EXPECT_EQ(out.getPixel(2, 2, 0), 176);  // 0 - 80 wraps
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x)
      if (x != 2 || y != 2) EXPECT_EQ(out.getPixel(x, y, 0), 10);
}

TEST(ShadingCases, ParametersAndRefusals) {
  CShadingFilter<unsigned char> b;
  // The constant takes the pixel type: 7.9 becomes 7 for 8 bit images and stays 7.9 for float.
  const float p[3] = {1, 5, 7.9f};
  b.setParameters(p);
  EXPECT_EQ(b.mode(), 1);
  EXPECT_EQ(b.size(), 5);
  EXPECT_EQ(b.constant(), 7);
  CShadingFilter<float> f;
  f.setParameters(p);
  EXPECT_FLOAT_EQ(f.constant(), 7.9f);
  f.setConstant(2.5f);
  EXPECT_FLOAT_EQ(f.constant(), 2.5f);
  CImage<float> in(4, 4, 1), out(2, 2, 1);
  f.setInput(&in);
  f.setOutput(&out);
  // An even, a zero and a negative size are each refused before the output is resized.
  for (int bad : {4, 0, -3}) {
    f.setSize(bad);
    EXPECT_THROW(f.exec(), CException) << bad;
    EXPECT_EQ(out.width(), 2);
  }
}
