/*
 * Checks the convolution filters by running each over generated images and comparing the result
 * with a plain loop that applies the same mask to one channel. The typed tests do this for each
 * pixel type: they build a mask, configure a filter with it, and hand both to expectAllChannels,
 * which repeats the comparison at each kernel level. Mask and filter are configured separately, so
 * a change to one has to be made to the other. The remaining tests pin down numbers worked out by
 * hand, error messages, rejected arguments and the sharing of channels. Seeds are fixed, so a
 * failing case comes back with the same pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CConvolution.h"
#include "CException.h"
#include "kernel_levels.h"
#include "pixel_traits.h"
#include "test_images.h"

namespace {

// The convolution formula as a direct loop over one channel.
template <typename T>
CImage<T> referenceConvolution(const CImage<T>& img, int c, const std::vector<float>& mask, int mw, int mh,
                               float factor, bool absolute) {
  // Integer halves put the middle cell of an odd mask over the pixel: with mw = 5, hw is 2 and the
  // columns x - 2 to x + 2 are read.
  const int W = img.width(), H = img.height(), hw = mw / 2, hh = mh / 2;
  CImage<T> out(W, H, 1);
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      float sum = 0;
      int count = 0;
      for (int i = 0; i < mw; ++i)
        for (int j = 0; j < mh; ++j) {
          const int xx = x - hw + i, yy = y - hh + j;
          // Cells outside the image are left out of both sum and count. At a corner under a 3x3
          // mask only 2 x 2 = 4 cells remain.
          if (xx < 0 || xx >= W || yy < 0 || yy >= H) continue;
          // The mask is stored row by row and is not flipped: its first weight meets the pixel up
          // and to the left of (x, y).
          sum += mask[j * mw + i] * static_cast<float>(img.getPixel(xx, yy, c));
          ++count;
        }
      // A factor of 0 asks for the mean, which divides by the number of cells inside the image and
      // not by the sum of the weights. The centre cell is inside the image, so count is at least
      // 1.
      float v = factor != 0 ? factor * sum : sum / static_cast<float>(count);
      // The absolute value comes before the conversion to the pixel type. After it, a byte result
      // of -25 would already have wrapped to 231.
      if (absolute) v = std::fabs(v);
      out.setPixel(x, y, 0, wrapPixel<T>(v));
    }
  return out;
}

// The filter must already hold the mask and factor that are passed here for the reference.
// Channels are compared one at a time because the reference works on a single channel.
template <typename T>
void expectAllChannels(CConvolution<T>& f, const CImage<T>& in, const std::vector<float>& mask, int mw, int mh,
                       float factor, bool absolute) {
  FOR_EACH_KERNEL_LEVEL(level) {
    const CImage<T> out = runFilter(f, in);
    // Stops this helper when the counts differ, since the loop below indexes the output by the
    // input's channels.
    ASSERT_EQ(out.channels(), in.channels());
    for (int c = 0; c < in.channels(); ++c)
      EXPECT_TRUE(sameImage(out.extractChannel(c), referenceConvolution(in, c, mask, mw, mh, factor, absolute)))
          << "channel " << c << " mask " << mw << "x" << mh << " image " << in.width() << "x" << in.height();
  }
}

// Several of these images are smaller than the masks used on them. In the 1x1 image under a 17x17
// mask, only the centre cell contributes.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {2, 3}, {3, 1}, {7, 5}, {40, 33}, {70, 9}, {13, 40}};

// Sobel masks, row by row. The weights of each sum to zero, so flat areas cancel; the filter takes
// the absolute value, so the sign of a mask does not show in the result.
const float kSobel3x[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
const float kSobel3y[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
// The 5x5 x mask is the column 1, 4, 6, 4, 1 times the row 1, 2, 0, -2, -1; for example, its third
// row is 6, 12, 0, -12, -6.
const float kSobel5x[25] = {1, 2, 0, -2, -1, 4, 8, 0, -8, -4, 6, 12, 0, -12, -6, 4, 8, 0, -8, -4, 1, 2, 0, -2, -1};
const float kSobel5y[25] = {-1, -4, -6, -4, -1, -2, -8, -12, -8, -2, 0, 0, 0, 0, 0, 2, 8, 12, 8, 2, 1, 4, 6, 4, 1};

}  // namespace

template <typename T>
class ConvolutionTest : public ::testing::Test {};
// Each TYPED_TEST below is instantiated once per type in PixelTypes, with TypeParam naming the
// type.
TYPED_TEST_SUITE(ConvolutionTest, PixelTypes);

TYPED_TEST(ConvolutionTest, MeanAgainstReference) {
  // The seed grows with each image, so no two cases here share their random pixels by seed.
  unsigned seed = 1;
  for (auto [mw, mh] : {std::pair{3, 3}, std::pair{5, 3}, std::pair{1, 7}, std::pair{17, 17}, std::pair{45, 1}}) {
    CMeanFilter<TypeParam> f;
    f.setNeighborhood(mw, mh);
    // A mean is the all-ones mask with factor 0, so the border divisor comes from the reference's
    // count.
    const std::vector<float> ones(mw * mh, 1.0f);
    for (auto [w, h] : kSizes) expectAllChannels(f, randomImage<TypeParam>(w, h, 2, seed++), ones, mw, mh, 0, false);
  }
}

TYPED_TEST(ConvolutionTest, GaussAgainstReference) {
  unsigned seed = 100;
  for (float sigma : {0.5f, 1.0f, 2.0f, 3.0f}) {
    CGaussFilter<TypeParam> f;
    f.setBandwidth(sigma);
    // The mask as the formula gives it, built here again.
    const int n = 3 * static_cast<int>(std::ceil(sigma));
    // The side is made odd so that a centre cell exists: sigma 2 gives n = 6 and s = 7, sigma 1
    // gives n = 3 and s = 3.
    const int s = n % 2 ? n : n + 1;
    // m is the weight of the centre cell, from an integer division: 16 for side 3, 7 for side 7
    // and 5 for side 9.
    const int m = 50 / s, c = s / 2;
    std::vector<float> mask(s * s);
    float sum = 0;
    for (int a = 0; a < s; ++a)
      for (int b = 0; b < s; ++b) {
        // Weights are rounded to whole numbers. With sigma 1 the cell beside the centre is 16 x
        // 0.607 = 9.7, stored as 10.
        mask[a * s + b] = static_cast<float>(
            std::rint(std::exp(-static_cast<double>((a - c) * (a - c) + (b - c) * (b - c)) / (2.0 * sigma * sigma)) * m));
        sum += mask[a * s + b];
      }
    ASSERT_EQ(f.maskWidth(), s);
    // The factor 1 / sum is not zero, so the border is not divided by its own count: weights that
    // fall outside the image simply go missing from the result.
    for (auto [w, h] : kSizes) expectAllChannels(f, randomImage<TypeParam>(w, h, 1, seed++), mask, s, s, 1 / sum, false);
  }
}

TYPED_TEST(ConvolutionTest, SobelAgainstReference) {
  unsigned seed = 200;
  struct Case {
    int size;
    typename CSobelFilter<TypeParam>::TDirection dir;
    // Points to size x size weights, row by row; the vector below is built from exactly that
    // range.
    const float* mask;
    float factor;
  };
  for (const Case& k : {Case{3, CSobelFilter<TypeParam>::DIR_X, kSobel3x, 0.0626f},
                        Case{3, CSobelFilter<TypeParam>::DIR_Y, kSobel3y, 0.0626f},
                        Case{5, CSobelFilter<TypeParam>::DIR_X, kSobel5x, 0.0104266f},
                        Case{5, CSobelFilter<TypeParam>::DIR_Y, kSobel5y, 0.0104266f}}) {
    CSobelFilter<TypeParam> f(k.size, k.dir);
    const std::vector<float> mask(k.mask, k.mask + k.size * k.size);
    for (auto [w, h] : kSizes)
      expectAllChannels(f, randomImage<TypeParam>(w, h, 1, seed++), mask, k.size, k.size, k.factor, true);
  }
}

// Mixes whole and fractional weights with zero and non-zero factors, so both finishes, mean and
// scaling, are compared for both kinds of weight.
TYPED_TEST(ConvolutionTest, GenericMasksAgainstReference) {
  std::mt19937 gen(5);
  unsigned seed = 300;
  struct Mask {
    int w, h;
    float factor;
    bool integer;
  };
  for (const Mask& k : {Mask{7, 7, 0.3f, false}, Mask{3, 5, 0, true}, Mask{5, 5, 0.01f, true},
                        Mask{1, 1, 1, true}, Mask{9, 3, 0, false}, Mask{21, 21, 0.001f, true}}) {
    std::vector<float> mask(k.w * k.h);
    // Weights come from one generator in sequence, so inserting a mask into the list changes the
    // weights of the masks after it.
    for (float& v : mask)
      v = k.integer ? static_cast<float>(std::uniform_int_distribution<int>(-20, 20)(gen))
                    : std::uniform_real_distribution<float>(-1.5f, 2.f)(gen);
    CGenericConvolution<TypeParam> f;
    f.setParameters(mask.data(), k.factor, k.w, k.h);
    for (auto [w, h] : kSizes)
      expectAllChannels(f, randomImage<TypeParam>(w, h, 1, seed++), mask, k.w, k.h, k.factor, false);
  }
}

// The row kernels pad rows with zeros, take several output rows at once, end
// each row with a block that overlaps the one before and group integer taps by
// weight: widths around the block sizes (64 and 128 pixels at AVX-512), heights
// below and above a window, every kind of finish, and for float images signed
// zeros at the border and non-finite pixels where zero weights meet them.
TYPED_TEST(ConvolutionTest, PaddedRowsAgainstReference) {
  using T = TypeParam;
  std::mt19937 gen(31);
  auto integers = [&](int n, int lo, int hi) {
    std::vector<float> v(n);
    for (float& x : v) x = static_cast<float>(std::uniform_int_distribution<int>(lo, hi)(gen));
    return v;
  };
  // Copies the upper rows onto the lower ones in reverse order. With five rows, row 0 goes to row
  // 4 and row 1 to row 3, while the middle row stays as drawn.
  auto mirrorRows = [](std::vector<float> v, int w, int h) {
    for (int j = 0; j < h / 2; ++j)
      for (int i = 0; i < w; ++i) v[(h - 1 - j) * w + i] = v[j * w + i];
    return v;
  };
  std::vector<float> gauss5(25), gauss7(49), floats73(21), floats37(21);
  float sum5 = 0, sum7 = 0;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      sum5 += gauss5[a * 5 + b] = static_cast<float>(std::rint(std::exp(-((a - 2) * (a - 2) + (b - 2) * (b - 2)) / 2.0) * 10));
  for (int a = 0; a < 7; ++a)
    for (int b = 0; b < 7; ++b)
      sum7 += gauss7[a * 7 + b] = static_cast<float>(std::rint(std::exp(-((a - 3) * (a - 3) + (b - 3) * (b - 3)) / 8.0) * 7));
  // About one weight in four is exactly zero; only the others take a second draw from the
  // generator.
  for (float& v : floats73) v = std::uniform_int_distribution<int>(0, 3)(gen) == 0 ? 0.0f : std::uniform_real_distribution<float>(-1, 2)(gen);
  for (float& v : floats37) v = std::uniform_real_distribution<float>(-2, 2)(gen);
  // Index 9 is the start of row 3 in a mask three columns wide, the middle one of its seven rows.
  for (int i = 0; i < 3; ++i) floats37[9 + i] = 0.0f;  // a zero row
  struct Case {
    const char* name;
    int w, h;
    std::vector<float> mask;
    float factor;
    bool sobel;  // CSobelFilter: the absolute value
  };
  // In the case with factor 1000, nine weights of at least 2500 times a pixel of 100 already give
  // 2.25e9 after scaling, above 2^31. In the last entry the braces hold two pointers, which select
  // the vector's range constructor.
  const std::vector<Case> cases = {
      {"caller 5x5 Gaussian", 5, 5, gauss5, 1 / sum5, false},
      {"Gaussian 7x7", 7, 7, gauss7, 1 / sum7, false},
      {"mirrored signed 5x5, mean", 5, 5, mirrorRows(integers(25, -20, 20), 5, 5), 0, false},
      {"signed 3x7, scaled", 3, 7, integers(21, -9, 9), 0.37f, false},
      {"3x3 products past 2^31", 3, 3, integers(9, 2500, 3000), 1000, false},
      {"float 7x3 with zeros, mean", 7, 3, floats73, 0, false},
      {"float 3x7 with a zero row", 3, 7, floats37, 0.5f, false},
      {"row 9x1", 9, 1, integers(9, 1, 4), 0.05f, false},
      {"column 1x5, mean", 1, 5, integers(5, -3, 5), 0, false},
      {"Sobel 5x5", 5, 5, {kSobel5x, kSobel5x + 25}, 0.0104266f, true},
  };
  unsigned draw = 3100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CGenericConvolution<T> generic;
    CSobelFilter<T> sobel(5, CSobelFilter<T>::DIR_X);
    if (!k.sobel) generic.setParameters(k.mask.data(), k.factor, k.w, k.h);
    // Both filters are built, and the case picks one through the common base. The cast is needed
    // because the two classes are siblings and the conditional needs one common type.
    CConvolution<T>& f = k.sobel ? static_cast<CConvolution<T>&>(sobel) : generic;
    for (int w : {1, 2, 17, 64, 301})
      for (int h : {1, 2, 10, 13}) {
        CImage<T> in = randomImage<T>(w, h, 1, draw++);
        // Signed zeros, infinity and NaN exist for float only, so integer types skip this block at
        // compile time.
        if constexpr (std::is_same_v<T, float>) {
          for (int y = 0; y < h; ++y) in.setPixel(0, y, 0, -0.0f);
          // Small images stay finite. In the larger ones the two values land apart: at 17x10 the
          // infinity is at (8, 5) and the NaN at (16, 9).
          if (h > 4 && w > 3) {
            in.setPixel(w / 2, h / 2, 0, std::numeric_limits<float>::infinity());
            in.setPixel(w - 1, h - 1, 0, std::numeric_limits<float>::quiet_NaN());
          }
        }
        expectAllChannels(f, in, k.mask, k.w, k.h, k.factor, k.sobel);
      }
  }
}

TEST(ConvolutionFloat, NonFiniteValuesKeepTheirNaNs) {
  CImage<float> img = randomImage<float>(20, 12, 1, 9);
  img.setPixel(5, 5, 0, std::numeric_limits<float>::infinity());
  img.setPixel(12, 3, 0, std::numeric_limits<float>::quiet_NaN());
  img.setPixel(0, 0, 0, -std::numeric_limits<float>::infinity());
  CSobelFilter<float> f(3, CSobelFilter<float>::DIR_X);
  const std::vector<float> mask(kSobel3x, kSobel3x + 9);
  expectAllChannels(f, img, mask, 3, 3, 0.0626f, true);
  CImage<float> out = runFilter(f, img);
  // The window around (5, 4) contains neither the NaN at (12, 3) nor the corner's infinity, so the
  // NaN here can only come from the product. A kernel that skipped zero weights would lose it.
  EXPECT_TRUE(std::isnan(out.getPixel(5, 4, 0)));  // 0 x inf in the centre column
}

TEST(ConvolutionCases, ConstantImagesAndDivisors) {
  FOR_EACH_KERNEL_LEVEL(level) {
    CImage<unsigned char> c7(6, 5, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) c7.setPixel(x, y, 0, 7);
    CMeanFilter<unsigned char> mean3;
    mean3.setNeighborhood(3, 3);
    // The corners are the telling pixels: four cells sum to 28, which gives 7 when divided by 4
    // but would give 3 when divided by the full 9.
    EXPECT_EQ(rowsOf(runFilter(mean3, c7)), std::vector<double>(30, 7));
    CImage<unsigned char> c100(20, 20, 1);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) c100.setPixel(x, y, 0, 100);
    CMeanFilter<unsigned char> mean17;
    mean17.setNeighborhood(17, 17);
    // At a corner the 17x17 window covers 9 x 9 = 81 cells, and 8100 / 81 is again 100.
    EXPECT_EQ(rowsOf(runFilter(mean17, c100)), std::vector<double>(400, 100));
    CSobelFilter<unsigned char> sobel5(5, CSobelFilter<unsigned char>::DIR_X);
    CImage<unsigned char> s5 = runFilter(sobel5, c100);
    // Only pixels whose whole 5x5 window lies inside the image are checked; at the border the
    // cut-off weights no longer cancel.
    for (int y = 2; y < 18; ++y)
      for (int x = 2; x < 18; ++x) ASSERT_EQ(s5.getPixel(x, y, 0), 0);
  }
}

TEST(ConvolutionCases, SobelStepGivesTwentyFive) {
  FOR_EACH_KERNEL_LEVEL(level) {
    for (bool rising : {true, false}) {
      CImage<unsigned char> step(8, 6, 1);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) step.setPixel(x, y, 0, (x >= 4) == rising ? 100 : 0);
      CSobelFilter<unsigned char> sobel;
      CImage<unsigned char> out = runFilter(sobel, step);
      for (int y = 1; y < 5; ++y) {
        // At columns 3 and 4 one outer mask column lies on the bright side and the other on the
        // dark one: (1 + 2 + 1) x 100 x 0.0626 = 25.04, stored as 25. At columns 1 and 6 the
        // window is flat.
        EXPECT_EQ(out.getPixel(3, y, 0), 25);
        EXPECT_EQ(out.getPixel(4, y, 0), 25);
        EXPECT_EQ(out.getPixel(1, y, 0), 0);
        EXPECT_EQ(out.getPixel(6, y, 0), 0);
      }
      // setDirection(DIR_Y) takes the y mask: a vertical step has no y gradient.
      sobel.setDirection(CSobelFilter<unsigned char>::DIR_Y);
      CImage<unsigned char> outY = runFilter(sobel, step);
      EXPECT_EQ(outY.getPixel(3, 2, 0), 0);
    }
  }
}

TEST(ConvolutionCases, SobelSizeMessageAndFallback) {
  CSobelFilter<float> sobel;
  testing::internal::CaptureStdout();
  sobel.setNeighborhood(4, 4);
  // The message is compared byte for byte, including its leading space and line end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Only 3x3 anf 5x5 sobel filter implemented! Switching to 5x5\n");
  EXPECT_EQ(sobel.maskWidth(), 5);
  EXPECT_EQ(sobel.maskHeight(), 5);
  sobel.setParameters(3, 3);
  EXPECT_EQ(sobel.maskWidth(), 3);
  // An unknown direction leaves the filter without a mask: exec rejects it.
  CSobelFilter<float> none(3, static_cast<CSobelFilter<float>::TDirection>(2));
  // The output starts at a size different from the input's, so the width check at the end shows
  // that a failed exec did not resize it.
  CImage<float> in(3, 3, 1), out(2, 2, 1);
  none.setInput(&in);
  none.setOutput(&out);
  EXPECT_THROW(none.exec(), CException);
  EXPECT_EQ(out.width(), 2);
}

TEST(ConvolutionCases, GaussMaskSizes) {
  CGaussFilter<float> g;
  g.setBandwidth(1);
  EXPECT_EQ(g.maskWidth(), 3);
  CImage<float> impulse(3, 3, 1);
  impulse.setPixel(1, 1, 0, 80);
  CImage<float> out = runFilter(g, impulse);
  // The centre weight 16 of 80: the impulse of 80 gives 16 at the centre, 6 at a corner.
  EXPECT_FLOAT_EQ(out.getPixel(1, 1, 0), 16);
  EXPECT_FLOAT_EQ(out.getPixel(0, 0, 0), 6);
  EXPECT_FLOAT_EQ(out.getPixel(1, 0, 0), 10);
  g.setBandwidth(2);
  EXPECT_EQ(g.maskWidth(), 7);
  // The valid range ends at 16: from 16.5 the side would be 51, and 50 / 51 gives a centre weight
  // of 0. NaN is listed separately because it fails every ordered comparison.
  for (float bad : {0.0f, -1.0f, 16.5f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_THROW(g.setBandwidth(bad), CException) << bad;
  // A rejected bandwidth leaves the mask of the last accepted one in place.
  EXPECT_EQ(g.maskWidth(), 7);
  g.setBandwidth(16);
  EXPECT_EQ(g.maskWidth(), 49);
}

TEST(ConvolutionCases, GenericOneByOneWraps) {
  FOR_EACH_KERNEL_LEVEL(level) {
    CImage<unsigned char> img = imageFromRows<unsigned char>(4, 1, {1, 100, 128, 200});
    const float two = 2, minusOne = -1;
    CGenericConvolution<unsigned char> f;
    f.setParameters(&two, 1, 1, 1);
    // Results wrap modulo 256 instead of saturating: 2 x 128 = 256 becomes 0 and 2 x 200 = 400
    // becomes 144. Below, -100 becomes 156, and for 16 bits 80000 - 65536 = 14464.
    EXPECT_EQ(rowsOf(runFilter(f, img)), std::vector<double>({2, 200, 0, 144}));
    f.setParameters(&minusOne, 1, 1, 1);
    EXPECT_EQ(rowsOf(runFilter(f, img)), std::vector<double>({255, 156, 128, 56}));
    CImage<unsigned short> s = imageFromRows<unsigned short>(2, 1, {40000, 1});
    CGenericConvolution<unsigned short> g;
    g.setParameters(&two, 1, 1, 1);
    EXPECT_EQ(rowsOf(runFilter(g, s)), std::vector<double>({14464, 2}));
  }
}

TEST(ConvolutionCases, BadMasksAreRejected) {
  CGenericConvolution<unsigned char> f;
  const float mask[16] = {};
  // An even width, a zero height and a null mask are refused in turn. The array is large enough
  // for 4x3, so the first refusal is about the shape alone.
  EXPECT_THROW(f.setParameters(mask, 1, 4, 3), CException);
  EXPECT_THROW(f.setParameters(mask, 1, 3, 0), CException);
  EXPECT_THROW(f.setParameters(nullptr, 1, 3, 3), CException);
  CMeanFilter<unsigned char> m;
  EXPECT_THROW(m.setNeighborhood(2, 2), CException);
  CImage<unsigned char> in(2, 2, 1), out(1, 1, 1);
  f.setInput(&in);
  f.setOutput(&out);
  EXPECT_THROW(f.exec(), CException);  // no mask yet
  EXPECT_EQ(out.width(), 1);
  f.prohibitMMX();
}

TEST(ConvolutionCases, UnselectedChannelsStayShared) {
  CImage<float> in = randomImage<float>(5, 4, 3, 3);
  in.setChannelInfo("kept", 2);
  in.setName("input");
  CMeanFilter<float> f;
  f.setNeighborhood(3, 3);
  f.setInput(&in);
  // The '#' stands at channel 1 and leaves it out; channels 0 and 2 are filtered.
  f.selectChannel("X#X");
  CImage<float> out(1, 1, 1);
  f.setOutput(&out);
  f.exec();
  // The unselected channel is the input's own channel object, not a copy, while a filtered one is
  // new and has the output as its single owner. Channel info and image name still carry over.
  EXPECT_EQ(out.getChannelPtr(1), in.getChannelPtr(1));
  EXPECT_NE(out.getChannelPtr(2), in.getChannelPtr(2));
  EXPECT_STREQ(out.getChannelInfo(2), "kept");
  EXPECT_STREQ(out.getName(), "input");
  EXPECT_EQ(out.getChannel(2)->refs(), 1);
  EXPECT_TRUE(sameImage(out.extractChannel(2),
                        referenceConvolution(in, 2, std::vector<float>(9, 1.0f), 3, 3, 0, false)));
}
