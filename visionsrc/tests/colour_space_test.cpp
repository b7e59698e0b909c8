/*
 * Checks the conversions between RGB and HSI and from YUV to RGB. The HSI filter has row kernels
 * for several instruction set levels, so its results are compared with the formulas written out
 * here, with the class's per-pixel function, and between the levels, over inputs chosen to reach
 * their special cases. Further tests measure the kernels' arccos and angle functions against the
 * library's and try the replacement of a division by a product. The YUV tests use worked pixels
 * and check clamping and refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CColorFilters.h"
#include "CException.h"
#include "CHsiRgbFilter.h"
#include "kernel_levels.h"
#include "pixel_traits.h"
#include "test_images.h"

namespace {

// RGB to HSI written out from the formulas.
void referenceHsi(float r, float g, float b, float& H, float& S, float& I) {
  // The sum is formed in float, multiplied in double and rounded back to float. Keep these steps
  // and the shortened constant: the tests compare whole pixels with this function, and another
  // order of rounding could change a last bit.
  I = static_cast<float>(static_cast<double>(r + g + b) * 0.3333333333);
  S = I > 0 ? 1 - std::min(std::min(r, g), b) / I : 0.0f;
  // Grey has no hue and would make both num and den zero, so it returns 0 before the division.
  if (r == b && r == g) {
    H = 0;
    return;
  }
  const double num = static_cast<double>(r) - (static_cast<double>(g) + static_cast<double>(b)) * 0.5;
  const double den = std::sqrt((static_cast<double>(r) - g) * (static_cast<double>(r) - g) +
                               (static_cast<double>(r) - b) * (static_cast<double>(g) - b));
  float theta = static_cast<float>(std::acos(num / den));
  if (b / I > g / I) theta = static_cast<float>(6.283185307179586 - static_cast<double>(theta));
  H = static_cast<float>(static_cast<double>(theta) / 6.283185307179586);
}

// Lays the listed pixels side by side in a single row, so a pixel's place in the list is its x.
template <typename T>
CImage<T> rgb(std::initializer_list<std::vector<double>> pixels) {
  CImage<T> img(static_cast<int>(pixels.size()), 1, 3);
  int x = 0;
  for (const auto& p : pixels) {
    for (int c = 0; c < 3; ++c) img.setPixel(x, 0, c, static_cast<T>(p[c]));
    ++x;
  }
  return img;
}

template <typename T>
std::vector<double> pixelAt(const CImage<T>& img, int x) {
  return {static_cast<double>(img.getPixel(x, 0, 0)), static_cast<double>(img.getPixel(x, 0, 1)),
          static_cast<double>(img.getPixel(x, 0, 2))};
}

// Mode 0 turns RGB into HSI and mode 1 turns HSI into RGB. The target starts as 1x1x1 and has to
// be sized by the filter.
template <typename T>
CImage<T> convert(const CImage<T>& in, int mode) {
  CHsiRgbFilter<T> f(mode);
  CImage<T> out(1, 1, 1);
  f.exec(&in, &out);
  return out;
}

}  // namespace

TEST(HsiCases, FloatToHsi) {
  FOR_EACH_KERNEL_LEVEL(level) {
    // Grey, red, green and blue: the pure colours have hues 0, 1/3 and 2/3, full saturation and
    // intensity 1/3.
    const CImage<float> out = convert(rgb<float>({{0.5, 0.5, 0.5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0);
    EXPECT_EQ(pixelAt(out, 0), std::vector<double>({0, 0, 0.5}));
    EXPECT_EQ(out.getPixel(1, 0, 0), 0.0f);
    EXPECT_EQ(out.getPixel(1, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(out.getPixel(1, 0, 2), 1.0f / 3);
    EXPECT_FLOAT_EQ(out.getPixel(2, 0, 0), 1.0f / 3);
    EXPECT_FLOAT_EQ(out.getPixel(3, 0, 0), 2.0f / 3);
  }
}

TEST(HsiCases, FloatToRgb) {
  const CImage<float> out = convert(rgb<float>({{0, 1, 1.0 / 3}, {0, 0, 0.25}, {0.3, 0.5, 0.4}, {0.9, 0.2, 0.6}}), 1);
  EXPECT_NEAR(out.getPixel(0, 0, 0), 1, 1e-6);
  EXPECT_NEAR(out.getPixel(0, 0, 1), 0, 1e-6);
  EXPECT_NEAR(out.getPixel(0, 0, 2), 0, 1e-6);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.getPixel(1, 0, c), 0.25, 1e-6);
  // Round trips of HSI values through RGB and back.
  for (int x : {2, 3}) {
    // The expected values pass through a float image first, so they carry the same rounding as the
    // input that was converted.
    const std::vector<double> hsi = pixelAt(rgb<float>({{0.3, 0.5, 0.4}, {0.9, 0.2, 0.6}}), x - 2);
    float H, S, I;
    referenceHsi(out.getPixel(x, 0, 0), out.getPixel(x, 0, 1), out.getPixel(x, 0, 2), H, S, I);
    EXPECT_NEAR(H, hsi[0], 1e-5);
    EXPECT_NEAR(S, hsi[1], 1e-5);
    EXPECT_NEAR(I, hsi[2], 1e-5);
  }
}

TEST(HsiCases, ByteImages) {
  FOR_EACH_KERNEL_LEVEL(level) {
    const CImage<unsigned char> out = convert(rgb<unsigned char>({{30, 60, 90}, {0, 60, 90}, {0, 0, 0}, {255, 255, 255}}), 0);
    // Intensity is (30 + 60 + 90) / 3 = 60, while saturation 1 - 30 / 60 = 0.5 is cut to 0. The
    // next pixel has a zero component, so its saturation is exactly 1 and survives.
    EXPECT_EQ(pixelAt(out, 0), std::vector<double>({0, 0, 60}));
    EXPECT_EQ(pixelAt(out, 1), std::vector<double>({0, 1, 50}));
    EXPECT_EQ(pixelAt(out, 2), std::vector<double>({0, 0, 0}));
    // 765 * 0.3333333333 is slightly below 255 in double. It is the rounding to float that gives
    // 255; cutting the double would give 254.
    EXPECT_EQ(pixelAt(out, 3), std::vector<double>({0, 0, 255}));
  }
}

TEST(HsiCases, GroupsModesAndSizes) {
  FOR_EACH_KERNEL_LEVEL(level) {
    CImage<float> four(2, 2, 4);
    four.setPixel(0, 0, 0, 1);
    CHsiRgbFilter<float> f(0);
    CImage<float> out(2, 2, 4);
    // Channels are converted in groups of three, so the fourth belongs to no group. The target
    // already has the right shape, so its 7, its name and its channel info must survive.
    out.setPixel(1, 1, 3, 7);
    out.setChannelInfo("kept", 0);
    out.setName("target");
    f.exec(&four, &out);
    EXPECT_EQ(out.getPixel(1, 1, 3), 7.0f);
    EXPECT_EQ(out.getPixel(0, 0, 1), 1.0f);
    EXPECT_STREQ(out.getChannelInfo(0), "kept");
    EXPECT_STREQ(out.getName(), "target");
    // Two channels make no complete group: the target takes the input's shape, but the 5 is not
    // carried over.
    CImage<float> two(3, 2, 2), sized(1, 1, 1);
    two.setPixel(0, 0, 0, 5);
    f.exec(&two, &sized);
    EXPECT_EQ(sized.width(), 3);
    EXPECT_EQ(sized.channels(), 2);
    EXPECT_EQ(sized.getPixel(0, 0, 0), 0.0f);
    // A mode other than 0 and 1 likewise sizes the target and converts nothing.
    f.SetMode(4);
    CImage<float> other(1, 1, 1);
    f.exec(&four, &other);
    EXPECT_EQ(other.channels(), 4);
    EXPECT_EQ(other.getPixel(0, 0, 0), 0.0f);
    // In place.
    CImage<float> img = rgb<float>({{0, 1, 0}});
    CHsiRgbFilter<float> g(0);
    g.exec(&img, &img);
    EXPECT_FLOAT_EQ(img.getPixel(0, 0, 0), 1.0f / 3);
  }
}

template <typename T>
class HsiTest : public ::testing::Test {};
TYPED_TEST_SUITE(HsiTest, PixelTypes);

TYPED_TEST(HsiTest, BothModesAgainstTheFormulas) {
  for (int mode : {0, 1}) {
    // Six channels make two groups. The width of 37 is no multiple of 4, 8 or 16, so rows do not
    // end on a full vector.
    CImage<TypeParam> in = randomImage<TypeParam>(37, 23, 6, 5 + mode, 0.0f, 1.0f);
    // Random floats would hardly ever hit equal components, so the grey shortcut and the cosine of
    // 1 at g = b are planted by hand.
    if (std::is_same_v<TypeParam, float>) {
      // Grey pixels and pixels with two equal components.
      in.setPixel(0, 0, 0, 0.25f), in.setPixel(0, 0, 1, 0.25f), in.setPixel(0, 0, 2, 0.25f);
      in.setPixel(1, 0, 0, 0.75f), in.setPixel(1, 0, 1, 0.25f), in.setPixel(1, 0, 2, 0.25f);
    }
    FOR_EACH_KERNEL_LEVEL(level) {
      const CImage<TypeParam> out = convert(in, mode);
      for (int k = 0; k < 2; ++k)
        for (int y = 0; y < 23; ++y)
          for (int x = 0; x < 37; ++x) {
            const float a = static_cast<float>(in.getPixel(x, y, 3 * k)), b = static_cast<float>(in.getPixel(x, y, 3 * k + 1)),
                        c = static_cast<float>(in.getPixel(x, y, 3 * k + 2));
            float o[3];
            if (mode == 0)
              referenceHsi(a, b, c, o[0], o[1], o[2]);
            else
              CHsiRgbFilter<TypeParam>::hsiToRgbPixel(a, b, c, o[0], o[1], o[2]);
            for (int j = 0; j < 3; ++j)
              ASSERT_TRUE(samePixel(out.getPixel(x, y, 3 * k + j), wrapPixel<TypeParam>(o[j])))
                  << "mode " << mode << " at " << x << "," << y << " group " << k << " value " << j;
          }
    }
  }
}

// Every 8-bit colour through the row kernels and through the per-pixel formula.
TEST(HsiExhaustive, EveryByteColour) {
  CImage<unsigned char> in(256, 256, 3);
  // Red runs along x and green along y and both stay put; only the blue plane is refilled on each
  // turn, which covers all 2^24 colours with one image.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      in.setPixel(x, y, 0, static_cast<unsigned char>(x));
      in.setPixel(x, y, 1, static_cast<unsigned char>(y));
    }
  for (int b = 0; b < 256; ++b) {
    in.clear(2);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) in.setPixel(x, y, 2, static_cast<unsigned char>(b));
    CImage<unsigned char> plain(1, 1, 1), fast(1, 1, 1);
    {
      // The inner block confines the plain level to the first conversion. Without it the second
      // would run at the same level and the comparison would show nothing.
      ScopedKernelLevel scoped(zv::KERNELS_PLAIN);
      plain = convert(in, 0);
    }
    fast = convert(in, 0);
    ASSERT_TRUE(sameImage(fast, plain)) << "blue " << b;
  }
}

TEST(HsiExhaustive, SixteenBitNearlyEqualComponents) {
  std::mt19937 gen(12);
  CImage<unsigned short> in(4096, 1, 3);
  for (int x = 0; x < 4096; ++x) {
    // The upper limit is 65534 so that g + 1 still fits 16 bits.
    const int g = std::uniform_int_distribution<int>(0, 65534)(gen);
    in.setPixel(x, 0, 0, static_cast<unsigned short>(x % 2 ? 65535 : std::uniform_int_distribution<int>(0, 65535)(gen)));
    // Green and blue differ by one. Blue is the larger except at each third pixel, so both
    // outcomes of the comparison that picks the half circle occur with nearly equal quotients.
    in.setPixel(x, 0, 1, static_cast<unsigned short>(x % 3 ? g : g + 1));
    in.setPixel(x, 0, 2, static_cast<unsigned short>(x % 3 ? g + 1 : g));
  }
  CImage<unsigned short> plain(1, 1, 1);
  {
    ScopedKernelLevel scoped(zv::KERNELS_PLAIN);
    plain = convert(in, 0);
  }
  FOR_EACH_KERNEL_LEVEL(level) { EXPECT_TRUE(sameImage(convert(in, 0), plain)); }
}

// A million float colours of several kinds (uniform, quantised, nearly equal
// components, large and tiny values, signed ones, components far apart in
// one pixel, r the mean of g and b, g = b, grey, non-finite and extreme
// values)
// through the row kernels, also in place, and through the per-pixel formula.
TEST(HsiExhaustive, FloatColoursBitForBit) {
  // A fixed seed keeps the generator's sequence the same from run to run.
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> unit(0, 1);
  CImage<float> in(1024, 1024, 3);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      float c[3];
      // The kind changes from pixel to pixel, so neighbours handled together in one vector are of
      // different kinds, and an unusual value must not disturb the ones beside it.
      switch ((x + y) % 10) {
        case 0:
          for (float& v : c) v = unit(gen);
          break;
        case 1:
          for (float& v : c) v = static_cast<float>(gen() % 256) / 255.0f;
          break;
        case 2:
          c[0] = unit(gen);
          c[1] = unit(gen);
          // Blue is the float directly above or below green.
          c[2] = std::nextafter(c[1], (gen() & 1) ? 2.0f : -1.0f);
          break;
        case 3:
          for (float& v : c) v = unit(gen) * 1e6f;
          break;
        case 4:
          // Products of two such values, around 1e-60, are zero in float but not in double.
          for (float& v : c) v = unit(gen) * 1e-30f;
          break;
        case 5:
          for (float& v : c) v = unit(gen) * 2 - 1;
          break;
        case 6:
          c[0] = unit(gen) * 1e30f, c[1] = unit(gen) * 1e-30f, c[2] = unit(gen);
          // Moves the huge value to any of the three channels; drawing index 0 leaves it in place.
          std::swap(c[0], c[gen() % 3]);
          break;
        case 7:
          c[1] = static_cast<float>(gen() % 256), c[2] = static_cast<float>(gen() % 256);
          // The halves are exact for such small integers, so r - (g + b) / 2 is exactly 0 and the
          // hue comes from the arccos of 0.
          c[0] = (c[1] + c[2]) / 2;
          break;
        case 8:
          // With g = b the cosine is 1 or -1 up to rounding, the ends of the arccos. One pixel in
          // four then becomes grey, of either sign and scaled by a power of two from 2^-30 to
          // 2^30.
          c[0] = static_cast<float>(gen() % 256) / 255.0f, c[1] = c[2] = unit(gen);
          if (gen() % 4 == 0)
            c[0] = c[1] = c[2] = ((gen() & 1) ? 1 : -1) * std::ldexp(c[1], static_cast<int>(gen() % 61) - 30);
          break;
        default:
          for (float& v : c) {
            // 1e-45f is the smallest subnormal float, and the sum of two values of 3.4e38f
            // overflows to infinity.
            const float special[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, 3.4e38f, 1.0f};
            v = special[gen() % 8];
          }
          break;
      }
      for (int k = 0; k < 3; ++k) in.setPixel(x, y, k, c[k]);
    }
  CImage<float> plain(1, 1, 1);
  {
    ScopedKernelLevel scoped(zv::KERNELS_PLAIN);
    plain = convert(in, 0);
  }
  FOR_EACH_KERNEL_LEVEL(level) {
    EXPECT_TRUE(sameImage(convert(in, 0), plain));
    // The in-place run overwrites its image, and in is needed again for the next level, so it
    // works on a copy.
    CImage<float> inPlace = in;
    CHsiRgbFilter<float> f(0);
    f.exec(&inPlace, &inPlace);
    EXPECT_TRUE(sameImage(inPlace, plain));
  }
}

namespace {

// Cosines in (-1, 1): every 2^-22 step, the approaches to +-1 and 64 doubles
// on either side of +-each switch.
std::vector<double> cosineGrid(const std::vector<double>& switches) {
  std::vector<double> x;
  // The values run from -1 + 2^-22 to 1 - 2^-22, and each is exact in double.
  for (long k = 1; k < (1L << 23); ++k) x.push_back(-1 + std::ldexp(static_cast<double>(k), -22));
  for (int e = 1; e <= 99; ++e)
    for (double d : {1.0, 1.5, 1.75})
      for (double s : {1.0, -1.0}) x.push_back(s * (1 - d * std::ldexp(1.0, -e - 1)));
  for (double at : switches)
    for (double s : {1.0, -1.0})
      for (int k = -64; k <= 64; ++k) x.push_back(s * (at + k * 0x1p-53));
  return x;
}

}  // namespace

// The division-free arccos of the fast path against the library's over its
// whole domain: every 2^-22 step of (-1, 1), the approaches to +-1 and the
// switch at +-1/2. The pixels take its value only where a relative 2^-40
// around it rounds to one float, so its error must stay far below that.
TEST(HsiExhaustive, ArccosError) {
  const std::vector<double> x = cosineGrid({0.5});
  std::vector<double> out(x.size());
  std::vector<void (*)(const double*, double*, long)> levels{zv::kernels_baseline::hsiArccos};
  // The AVX2 version joins the list only where the processor has those instructions; calling it
  // elsewhere would end the program.
  if (zv::bestKernelLevel() >= zv::KERNELS_AVX2) levels.push_back(zv::kernels_avx2::hsiArccos);
  for (auto arccos : levels) {
    arccos(x.data(), out.data(), static_cast<long>(x.size()));
    double worst = 0, at = 0;
    for (size_t k = 0; k < x.size(); ++k) {
      const double exact = std::acos(x[k]), err = std::fabs(out[k] - exact) / exact;
      if (!(err <= worst)) worst = err, at = x[k];
    }
    // 2^-46 is a sixty-fourth of the 2^-40 that the pixels allow for.
    EXPECT_LE(worst, 0x1p-46) << "at " << at;
    RecordProperty("worst", std::to_string(std::log2(worst)));
  }
}

// The angle of the AVX-512 path from a cosine and a sine against the
// library's arccos: every 2^-22 step of the cosine, the approaches to +-1
// and, on either side, where its table index changes (the smaller of |c|
// and s at (k + 1/2) 0.7072 / 15) and where |c| = s. The pixels take it only
// where 2^-40 (angle + 2^-6 / sine) around it rounds to one float, so its
// error must stay far below that.
TEST(HsiExhaustive, AngleError) {
  if (zv::bestKernelLevel() < zv::KERNELS_AVX512) GTEST_SKIP() << "no AVX-512";
  // The square root of 1/2 is the cosine at which |c| and the sine are equal.
  std::vector<double> switches{0.70710678118654757};
  for (int k = 0; k < 15; ++k) {
    // m runs from 0.0236 to 0.6836. The table index depends on the smaller of |c| and s, so it
    // changes both at a cosine of m and at the cosine whose sine is m; hence two entries for each
    // k.
    const double m = (k + 0.5) * 0.7072 / 15;
    switches.push_back(m);
    switches.push_back(std::sqrt(1 - m * m));
  }
  const std::vector<double> c = cosineGrid(switches);
  std::vector<double> sine(c.size()), out(c.size());
  // The product form keeps its accuracy near 1 and -1, where 1 - c * c would lose most digits to
  // the rounding of c * c.
  for (size_t k = 0; k < c.size(); ++k) sine[k] = std::sqrt((1 - c[k]) * (1 + c[k]));
  zv::kernels_avx512::hsiAngle(c.data(), sine.data(), out.data(), static_cast<long>(c.size()));
  double worst = 0, at = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    // The error is measured against the same sum that the pixels use, so the allowance grows as
    // the sine gets small near 1 and -1.
    const double exact = std::acos(c[k]), err = std::fabs(out[k] - exact) / (exact + 0x1p-6 / sine[k]);
    if (!(err <= worst)) worst = err, at = c[k];
  }
  EXPECT_LE(worst, 0x1p-44) << "at " << at;
  RecordProperty("worst", std::to_string(std::log2(worst)));
  // The tail shorter than a vector, and an exact sine of 0.
  const double cs[] = {1, -1, 0.5, -0.25, 0}, ss[] = {0, 0, 0.8660254037844386, 0.96824583655185426, 1};
  double few[5];
  zv::kernels_avx512::hsiAngle(cs, ss, few, 5);
  EXPECT_EQ(few[0], 0.0);
  EXPECT_EQ(few[1], 3.141592653589793);
  for (int k = 2; k < 5; ++k) EXPECT_NEAR(few[k], std::acos(cs[k]), std::acos(cs[k]) * 0x1p-44) << k;
}

// H = theta / 2 pi rounded to float is the product with the double nearest
// 1 / 2 pi rounded to float, for every float theta the hue can have.
TEST(HsiExhaustive, HueScaleByReciprocal) {
  // 6.2831855 is the float nearest to 2 pi; the loop goes one float beyond it.
  const float top = std::nextafter(6.2831855f, 7.0f);
  uint32_t end;
  std::memcpy(&end, &top, sizeof end);
  long differ = 0;
  // Positive floats have the same order as their bit patterns, so counting the patterns up from 0
  // visits each float up to the top, about 1.09 billion of them.
  for (uint32_t bits = 0; bits <= end; ++bits) {
    float theta;
    std::memcpy(&theta, &bits, sizeof theta);
    const double t = theta;
    // The reciprocal is itself rounded to double before the product, so equality is not
    // self-evident; rounding to float has to hide the difference.
    differ += static_cast<float>(t / 6.283185307179586) != static_cast<float>(t * (1 / 6.283185307179586));
  }
  EXPECT_EQ(differ, 0);
}

TEST(YuvCases, TableOfPixels) {
  struct Case {
    bool offset;
    std::vector<double> yuv, rgbOut;
  };
  // Without chroma the result is grey. V = 100 lifts red past 255, where it is clamped, and lowers
  // green from 200 to 128. With the offset, Y = 16 and chroma 128 stand for black. V = 200 pushes
  // green below 0, where it is clamped.
  for (const Case& c : {Case{false, {100, 0, 0}, {100, 100, 100}}, Case{false, {200, 0, 100}, {255, 128, 200}},
                        Case{true, {16, 128, 128}, {0, 0, 0}}, Case{false, {0, 0, 200}, {255, 0, 0}},
                        Case{false, {50, 100, 0}, {50, 15, 227}}}) {
    CImage<unsigned char> in(1, 1, 3);
    for (int k = 0; k < 3; ++k) in.setPixel(0, 0, k, static_cast<unsigned char>(c.yuv[k]));
    in.setName("yuv");
    CImage<unsigned char> out(1, 1, 1);
    CYuv2Rgb<unsigned char> f(c.offset);
    f.exec(&in, &out);
    EXPECT_EQ(pixelAt(out, 0), c.rgbOut) << c.yuv[0] << " " << c.yuv[1] << " " << c.yuv[2];
    EXPECT_STREQ(out.getChannelInfo(0), "R");
    EXPECT_STREQ(out.getChannelInfo(1), "G");
    EXPECT_STREQ(out.getChannelInfo(2), "B");
    EXPECT_STREQ(out.getName(), "yuv");
  }
}

TEST(YuvCases, FloatAndSixteenBitClampAt255) {
  CImage<float> f(1, 1, 3);
  // U and V are still 0 in the new image, so each output component is Y itself.
  f.setPixel(0, 0, 0, 300);
  CImage<float> fo(1, 1, 3);
  CYuv2Rgb<float>(false).exec(&f, &fo);
  EXPECT_EQ(pixelAt(fo, 0), std::vector<double>({255, 255, 255}));
  // Below the limit a float keeps its fraction.
  f.setPixel(0, 0, 0, 100.5f);
  CYuv2Rgb<float>(false).exec(&f, &fo);
  EXPECT_EQ(fo.getPixel(0, 0, 0), 100.5f);
  CImage<unsigned short> s(1, 1, 3);
  // The limit is 255 for 16-bit images too, not 65535.
  s.setPixel(0, 0, 0, 1000);
  CImage<unsigned short> so(1, 1, 1);
  CYuv2Rgb<unsigned short>(false).exec(&s, &so);
  EXPECT_EQ(pixelAt(so, 0), std::vector<double>({255, 255, 255}));
}

TEST(YuvCases, Refusals) {
  CImage<unsigned char> two(2, 2, 2), out(1, 1, 1);
  CYuv2Rgb<unsigned char> f(true);
  try {
    f.exec(&two, &out);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "CYuv2Rgb needs 3 Channels assuming to be Y,U and V!");
  }
  CImage<unsigned char> three(2, 2, 3);
  try {
    f.exec(&three, &three);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "CYuv2Rgb: target image must differ from source image!");
  }
  // Still 1, so the refusal of the two-channel input came before the target was touched.
  EXPECT_EQ(out.width(), 1);
  // An image without rows is no error: the target is sized and its channels are named although no
  // pixel is converted.
  CImage<unsigned char> empty(4, 0, 3);
  f.exec(&empty, &out);
  EXPECT_EQ(out.width(), 4);
  EXPECT_EQ(out.channels(), 3);
  EXPECT_STREQ(out.getChannelInfo(2), "B");
}
