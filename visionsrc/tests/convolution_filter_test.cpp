#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CConvolutionFilter.h"
#include "CException.h"
#include "kernel_levels.h"
#include "pixel_traits.h"
#include "test_images.h"

namespace {

// The edge-repeating convolution as a direct loop: products added one by one
// into the output pixel (truncated one by one at the integer depths).
template <typename T>
CImage<T> referenceClamped(const CImage<T>& in, const std::vector<float>& mask, int size) {
  const int w = in.width(), h = in.height(), half = (size - 1) / 2;
  CImage<T> out(w, h, in.channels());
  for (int k = 0; k < in.channels(); ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        T acc = 0;
        for (int j = 0; j < size; ++j)
          for (int i = 0; i < size; ++i) {
            const int yy = std::min(std::max(y - half + j, 0), h - 1);
            const int xx = std::min(std::max(x - half + i, 0), w - 1);
            const float p = static_cast<float>(in.getPixel(xx, yy, k)) * mask[j * size + i];
            if constexpr (std::is_same_v<T, float>)
              acc += p;
            else
              acc = static_cast<T>(static_cast<uint32_t>(acc) + static_cast<uint32_t>(truncToInt32(p)));
          }
        out.setPixel(x, y, k, acc);
      }
  return out;
}

std::vector<float> generated(int size, float type, float orientation, float zoom) {
  std::vector<float> mask(std::max(size * size, 1), 12345.0f);
  CConvolutionFilter<float> f(size, type, orientation, zoom, 0);
  f.pfMask = mask.data();
  f.MaskGenerator(size, type, orientation, zoom);
  return mask;
}

double sumIf(const std::vector<float>& m, bool negative) {
  double s = 0;
  for (float v : m)
    if ((v < 0) == negative) s += v;
  return s;
}

}  // namespace

TEST(MaskGenerator, AverageAndGauss) {
  for (float v : generated(3, 9, 0, 1)) EXPECT_FLOAT_EQ(v, 1.0f / 9);
  const std::vector<float> g = generated(3, 0, 0, 1);
  EXPECT_NEAR(g[4], 0.3319, 1e-4);
  for (int k : {1, 3, 5, 7}) EXPECT_NEAR(g[k], 0.1221, 1e-4);
  for (int k : {0, 2, 6, 8}) EXPECT_NEAR(g[k], 0.0449, 1e-4);
  EXPECT_NEAR(sumIf(g, false), 1.0, 1e-6);
}

TEST(MaskGenerator, FirstDerivativeTurnsWithOrientation) {
  const std::vector<float> m = generated(5, 1, 0, 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(m[2 * 5 + i], 0.0f);            // centre row: B = 0
    EXPECT_LT(m[3 * 5 + i] * m[1 * 5 + i], 0);  // opposite signs above and below
  }
  EXPECT_NEAR(sumIf(m, false), 1.0, 1e-6);
  EXPECT_NEAR(sumIf(m, true), -1.0, 1e-6);
  const std::vector<float> t = generated(5, 1, 90, 1);
  for (int j = 0; j < 5; ++j) {
    EXPECT_NEAR(t[j * 5 + 2], 0.0f, 1e-6);
    EXPECT_LT(t[j * 5 + 3] * t[j * 5 + 1], 0);
  }
}

TEST(MaskGenerator, UnknownTypeAndSizeOne) {
  for (float v : generated(4, 12, 30, 2)) EXPECT_FLOAT_EQ(v, -1.0f / 16);
  for (float type : {0.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f, 9.7f}) EXPECT_FLOAT_EQ(generated(1, type, 20, 1)[0], 1.0f) << type;
  // Below size 1 nothing is written.
  EXPECT_EQ(generated(0, 0, 0, 1)[0], 12345.0f);
  // Every type gives finite weights; the positive ones sum to 1, the negative ones to -1.
  for (int type = 0; type <= 9; ++type)
    for (int size : {2, 3, 6, 7}) {
      const std::vector<float> m = generated(size, static_cast<float>(type), 33, 1.7f);
      bool anyPositive = false, anyNegative = false;
      for (float v : m) {
        ASSERT_TRUE(std::isfinite(v)) << type << " " << size;
        anyPositive = anyPositive || v > 0;
        anyNegative = anyNegative || v < 0;
      }
      if (anyPositive) EXPECT_NEAR(sumIf(m, false), 1.0, 1e-5) << type << " " << size;
      if (anyNegative) EXPECT_NEAR(sumIf(m, true), -1.0, 1e-5) << type << " " << size;
    }
}

template <typename T>
class ConvolutionFilterTest : public ::testing::Test {};
TYPED_TEST_SUITE(ConvolutionFilterTest, PixelTypes);

TYPED_TEST(ConvolutionFilterTest, GeneratedMasksAgainstReference) {
  unsigned seed = 1;
  for (int type = 0; type <= 10; ++type)
    for (int size : {1, 2, 3, 4, 5, 7, 12}) {
      const float orientation = static_cast<float>(17 * type), zoom = 0.7f + 0.3f * size;
      std::vector<float> mask(size * size);
      CConvolutionFilter<TypeParam> f(size, static_cast<float>(type), orientation, zoom, 0);
      f.pfMask = mask.data();
      for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{9, 11}, std::pair{45, 6}}) {
        const CImage<TypeParam> in = randomImage<TypeParam>(w, h, 2, seed++);
        const std::vector<float> expectMask = generated(size, static_cast<float>(type), orientation, zoom);
        FOR_EACH_KERNEL_LEVEL(level) {
          CImage<TypeParam> out(1, 1, 1);
          f.exec(&in, &out);
          ASSERT_EQ(std::memcmp(mask.data(), expectMask.data(), sizeof(float) * size * size), 0);
          EXPECT_TRUE(sameImage(out, referenceClamped(in, mask, size)))
              << "type " << type << " size " << size << " image " << w << "x" << h;
        }
      }
    }
}

TYPED_TEST(ConvolutionFilterTest, ExternalMaskAndInPlace) {
  std::mt19937 gen(4);
  std::vector<float> mask(25);
  for (float& v : mask) v = std::uniform_real_distribution<float>(-2, 3)(gen);
  const std::vector<float> kept = mask;
  CConvolutionFilter<TypeParam> f(5, 0, 0, 1, 1);
  f.pfMask = mask.data();
  const CImage<TypeParam> in = randomImage<TypeParam>(30, 17, 1, 8);
  FOR_EACH_KERNEL_LEVEL(level) {
    CImage<TypeParam> out(1, 1, 1);
    f.exec(&in, &out);
    EXPECT_EQ(mask, kept);
    EXPECT_TRUE(sameImage(out, referenceClamped(in, mask, 5)));
    CImage<TypeParam> inPlace = in.deepCopy();
    f.exec(&inPlace, &inPlace);
    EXPECT_TRUE(sameImage(inPlace, out));
  }
}

// Masks whose taps share weights, on images wide enough for the row blocks
// of every depth and with widths that leave a rest: huge weights whose
// products leave the 32-bit range, signed zeros, a few distinct values.
TYPED_TEST(ConvolutionFilterTest, SharedWeightsAgainstReference) {
  const std::vector<std::vector<float>> masks = {
      std::vector<float>(9, 1e6f),
      {0.0f, -0.0f, 0.0f, -0.0f, 0.5f, -0.0f, 0.0f, -0.0f, 0.0f},
      {-3.5f, 2, 2, -3.5f, 0.25f, 0.25f, 2, 2, -3.5f, 0.25f, 2, -3.5f, 0.25f, 2, 0.25f, -3.5f},
  };
  unsigned seed = 40;
  for (const std::vector<float>& m : masks) {
    const int size = static_cast<int>(std::lround(std::sqrt(m.size())));
    std::vector<float> mask = m;
    CConvolutionFilter<TypeParam> f(size, 0, 0, 1, 1);
    f.pfMask = mask.data();
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{131, 4}, std::pair{200, 3}}) {
      const CImage<TypeParam> in = randomImage<TypeParam>(w, h, 1, seed++);
      const CImage<TypeParam> expect = referenceClamped(in, mask, size);
      FOR_EACH_KERNEL_LEVEL(level) {
        CImage<TypeParam> out(1, 1, 1);
        f.exec(&in, &out);
        EXPECT_TRUE(sameImage(out, expect)) << "size " << size << " image " << w << "x" << h;
      }
    }
  }
}

// 8-bit images under masks whose shared weights take the 16-bit products:
// the mask generator's Gaussians, thirds (whose float products round up to
// whole numbers), the largest weight below 1 with zeros, and weights of 1 and
// above that keep the float products. Rows hold every pixel value and are
// wide enough for the 32- and 16-pixel blocks and the tail.
TEST(ConvolutionFilterCases, BytesWithSharedWeightsAgainstReference) {
  const float third = 1.0f / 3, big = 0.99999994f;
  const std::vector<std::vector<float>> masks = {
      generated(5, 0, 0, 1.5f),
      generated(7, 0, 0, 2.0f),
      {third, third, third, third, 0.5f, third, third, third, third},
      {0, big, 0, big, big, big, 0, big, 0},
      {1, 0.5f, 1, 0.5f, 0.25f, 0.5f, 1, 0.5f, 1},
      {3.5f, 0.125f, 3.5f, 0.125f, 0.125f, 0.125f, 3.5f, 0.125f, 3.5f},
  };
  for (const std::vector<float>& m : masks) {
    const int size = static_cast<int>(std::lround(std::sqrt(m.size())));
    std::vector<float> mask = m;
    CConvolutionFilter<unsigned char> f(size, 0, 0, 1, 1);
    f.pfMask = mask.data();
    for (auto [w, h] : {std::pair{1, 2}, std::pair{17, 5}, std::pair{256, 3}, std::pair{301, 9}}) {
      CImage<unsigned char> in(w, h, 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) in.setPixel(x, y, 0, static_cast<unsigned char>((x * 97 + y * 31 + x * y) % 256));
      in.setPixel(0, 0, 0, 255);
      const CImage<unsigned char> expect = referenceClamped(in, mask, size);
      FOR_EACH_KERNEL_LEVEL(level) {
        CImage<unsigned char> out(1, 1, 1);
        f.exec(&in, &out);
        EXPECT_TRUE(sameImage(out, expect)) << "size " << size << " first weight " << m[0] << " image " << w << "x" << h;
      }
    }
  }
}

// Float images take several output rows at a time, each row ending with a
// block that overlaps the one before: sides 3, 5 and 7 (and 9, one row at a
// time) with zero and negative weights, widths around the blocks, heights
// below and above a group of rows, and signed zeros, infinities and NaN, which
// the zero weights must meet as the plain loop does.
TEST(ConvolutionFilterCases, FloatRowsAgainstReference) {
  std::vector<float> signedZeros = generated(5, 1, 0, 1);  // a centre row of zeros
  signedZeros[0] = -0.0f;
  const std::vector<std::vector<float>> masks = {
      generated(3, 0, 0, 1), signedZeros, generated(7, 0, 0, 2.0f), generated(7, 3, 40, 1.3f),
      generated(9, 2, 10, 1.5f),
  };
  unsigned draw = 310;
  for (const std::vector<float>& m : masks) {
    const int size = static_cast<int>(std::lround(std::sqrt(m.size())));
    std::vector<float> mask = m;
    CConvolutionFilter<float> f(size, 0, 0, 1, 1);
    f.pfMask = mask.data();
    for (int w : {1, 2, 17, 64, 301})
      for (int h : {1, 2, 10, 13})
        for (int kind : {0, 1, 2}) {
          // One kind of non-finite value per image, so that every NaN has the same bits.
          CImage<float> in = randomImage<float>(w, h, 1, draw++);
          if (kind > 0) {
            for (int y = 0; y < h; ++y) in.setPixel(w - 1, y, 0, -0.0f);
            in.setPixel(w / 2, h / 2, 0,
                        kind == 1 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity());
          }
          const CImage<float> expect = referenceClamped(in, mask, size);
          FOR_EACH_KERNEL_LEVEL(level) {
            CImage<float> out(1, 1, 1);
            f.exec(&in, &out);
            EXPECT_TRUE(sameImage(out, expect)) << "size " << size << " image " << w << "x" << h << " kind " << kind;
          }
        }
  }
}

TEST(ConvolutionFilterCases, AverageOfConstants) {
  std::vector<float> mask(9);
  FOR_EACH_KERNEL_LEVEL(level) {
    CImage<float> f9(6, 4, 1);
    f9.clear(-1);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) f9.setPixel(x, y, 0, 9);
    CConvolutionFilter<float> avg(3, 9, 0, 1, 0);
    avg.pfMask = mask.data();
    CImage<float> out(6, 4, 1);
    avg.exec(&f9, &out);
    for (double v : rowsOf(out)) EXPECT_NEAR(v, 9.0, 1e-5);
    CImage<unsigned char> b10(5, 5, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) b10.setPixel(x, y, 0, 10);
    CConvolutionFilter<unsigned char> avg8(3, 9, 0, 1, 0);
    avg8.pfMask = mask.data();
    CImage<unsigned char> out8(1, 1, 7);
    avg8.exec(&b10, &out8);
    EXPECT_EQ(out8.channels(), 1);
    EXPECT_EQ(rowsOf(out8), std::vector<double>(25, 9));
  }
}

TEST(ConvolutionFilterCases, SizeOneCopiesAndSizeZeroClears) {
  float one = 0;
  CImage<unsigned short> in = randomImage<unsigned short>(4, 3, 2, 2);
  CConvolutionFilter<unsigned short> f(1, 0, 0, 1, 0);
  f.pfMask = &one;
  CImage<unsigned short> out(1, 1, 1);
  f.exec(&in, &out);
  EXPECT_TRUE(sameImage(out, in));
  CConvolutionFilter<unsigned short> zero(0, 0, 0, 1, 0);
  zero.exec(&in, &out);  // no mask array needed
  EXPECT_EQ(rowsOf(out, 1), std::vector<double>(12, 0));
  CConvolutionFilter<unsigned short> missing(3, 0, 0, 1, 0);
  EXPECT_THROW(missing.exec(&in, &out), CException);
  CImage<unsigned short> noRows(5, 0, 2);
  f.exec(&noRows, &out);
  EXPECT_EQ(out.width(), 5);
  EXPECT_EQ(out.height(), 0);
  EXPECT_EQ(CConvolutionFilter<float>::clip2range(0, -3, 9), 0);
  EXPECT_EQ(CConvolutionFilter<float>::clip2range(0, 12, 9), 9);
  EXPECT_EQ(CConvolutionFilter<float>::clip2range(0, 4, 9), 4);
  EXPECT_EQ(f.inputDepth(), 16);
  EXPECT_EQ(f.outputDepth(), 16);
}
