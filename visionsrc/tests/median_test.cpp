/*
 * Compares CMedianFilter, CRankFilter and CsimpleMedian with slow models that gather and sort each
 * window, and adds small cases worked by hand. The three differ at the border: the median uses the
 * clipped window, the rank filter keeps the input pixel, and CsimpleMedian writes 0. Inputs come
 * from seeded generators, so a failing case can be repeated. The checks of CMedianFilter's results
 * run at each level from kernelLevels(), and whole images are compared bit for bit by sameImage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CException.h"
#include "CMedianFilter.h"
#include "kernel_levels.h"
#include "pixel_traits.h"
#include "test_images.h"

namespace {

// Window values of (x, y), clipped at the border, sorted.
template <typename T>
std::vector<T> sortedWindow(const CImage<T>& img, int c, int x, int y, int half) {
  // With half 1 in a large enough image a corner yields 4 values, an edge 6 and the inside 9. The
  // centre must lie in the image, so the result is never empty. Images with NaN must not come
  // here, because NaN breaks the ordering std::sort relies on.
  std::vector<T> v;
  for (int xx = x - half; xx <= x + half; ++xx)
    for (int yy = y - half; yy <= y + half; ++yy)
      if (xx >= 0 && yy >= 0 && xx < img.width() && yy < img.height()) v.push_back(img.getPixel(xx, yy, c));
  std::sort(v.begin(), v.end());
  return v;
}

template <typename T>
CImage<T> referenceMedian(const CImage<T>& img, int size) {
  // An even size acts like the odd size below it: 3 and 4 both give half 1.
  const int half = (size - 1) / 2;
  CImage<T> out(img.width(), img.height(), img.channels());
  for (int c = 0; c < img.channels(); ++c)
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const std::vector<T> v = sortedWindow(img, c, x, y, half);
        // Takes the lower middle value when the count is even: index 1 of 4 values, index 2 of 6,
        // and the true middle, index 4, of 9.
        out.setPixel(x, y, c, v[(v.size() + 1) / 2 - 1]);
      }
  return out;
}

template <typename T>
CImage<T> referenceRank(const CImage<T>& img, int size, int rank) {
  const int half = (size - 1) / 2;
  CImage<T> out(img.width(), img.height(), img.channels());
  for (int c = 0; c < img.channels(); ++c)
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const std::vector<T> v = sortedWindow(img, c, x, y, half);
        // A clipped window keeps the input pixel. For an even size this holds everywhere: size 4
        // gathers at most 9 values, fewer than 16, so the whole image is expected back unchanged.
        // For odd sizes the rank must lie in 0 .. size * size - 1.
        out.setPixel(x, y, c, static_cast<int>(v.size()) < size * size ? img.getPixel(x, y, c) : v[rank]);
      }
  return out;
}

// Random image with few distinct values, so that windows hold repeats.
template <typename T>
CImage<T> coarseImage(int w, int h, int c, unsigned seed) {
  // Dividing by 37, flooring and multiplying by 3 leaves seven values for 8 bit pixels (0, 3 ..
  // 18) and at most twelve for the default float range (-9 .. 24). 16 bit pixels still keep up to
  // 1772 values.
  CImage<T> img = randomImage<T>(w, h, c, seed);
  for (int k = 0; k < c; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img.setPixel(x, y, k, static_cast<T>(std::floor(static_cast<double>(img.getPixel(x, y, k)) / 37) * 3));
  return img;
}

// Width and height pairs. The narrow ones make large windows overhang on both sides: at size 9 the
// window of (0, 3) covers the whole 1x7 image. 37x21 has room for complete windows at all tested
// sizes.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {1, 7}, {3, 3}, {8, 5}, {37, 21}, {2, 40}};

}  // namespace

template <typename T>
class MedianTest : public ::testing::Test {};
// PixelTypes makes each typed test run for 8 bit, 16 bit and float pixels.
TYPED_TEST_SUITE(MedianTest, PixelTypes);

TYPED_TEST(MedianTest, MedianAgainstSortedWindows) {
  unsigned seed = 1;
  for (int size = 1; size <= 9; ++size)
    for (auto [w, h] : kSizes)
      for (bool coarse : {false, true}) {
        // The coarse variant adds many equal values per window, where a selection that miscounts
        // ties would go wrong. The seed advances with each image, so no two cases share their
        // random sequence.
        const CImage<TypeParam> in =
            coarse ? coarseImage<TypeParam>(w, h, 2, seed++) : randomImage<TypeParam>(w, h, 2, seed++);
        CMedianFilter<TypeParam> f;
        f.setSize(size);
        FOR_EACH_KERNEL_LEVEL(level) {
          EXPECT_TRUE(sameImage(runFilter(f, in), referenceMedian(in, size))) << "size " << size << " image " << w << "x" << h;
        }
      }
}

TYPED_TEST(MedianTest, RankAgainstSortedWindows) {
  unsigned seed = 500;
  for (int size : {1, 2, 3, 4, 5})
    for (auto [w, h] : kSizes) {
      const CImage<TypeParam> in = coarseImage<TypeParam>(w, h, 1, seed++);
      // Minimum, middle and maximum: ranks 0, 4 and 8 for size 3. For size 1 all three are 0, and
      // for even sizes the expected image is the input itself.
      for (int rank : {0, size * size / 2, size * size - 1}) {
        CRankFilter<TypeParam> f;
        f.setSize(size);
        f.setRank(rank);
        EXPECT_TRUE(sameImage(runFilter(f, in), referenceRank(in, size, rank))) << size << " " << rank;
      }
    }
}

// Where the window fits into the image, the median is the rank filter at the
// middle rank; at the border the median's window is clipped, the rank
// filter's pixel kept.
TYPED_TEST(MedianTest, MedianIsTheRankFilterAtTheMiddleRankInside) {
  unsigned seed = 900;
  // Odd sizes only, since at even sizes the rank filter returns its input and there would be
  // nothing to compare with the median.
  for (int size : {1, 3, 5, 7})
    for (auto [w, h] : kSizes) {
      const CImage<TypeParam> in = coarseImage<TypeParam>(w, h, 1, seed++);
      CMedianFilter<TypeParam> median;
      median.setSize(size);
      CRankFilter<TypeParam> rank;
      rank.setSize(size);
      // For an odd count n the index n / 2 equals the median's (n + 1) / 2 - 1: both are 4 for 9
      // values.
      rank.setRank(size * size / 2);
      const CImage<TypeParam> r = runFilter(rank, in);
      const int half = size / 2;
      FOR_EACH_KERNEL_LEVEL(level) {
        const CImage<TypeParam> m = runFilter(median, in);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // Images smaller than the window have no such pixel and pass without a comparison. A
            // failed ASSERT leaves the test at once, and the scoped level object still restores
            // the best level.
            if (x >= half && y >= half && x < w - half && y < h - half)
              ASSERT_EQ(m.getPixel(x, y, 0), r.getPixel(x, y, 0)) << "size " << size << " at " << x << "," << y;
          }
      }
    }
}

// The expected image is the filter's own plain-level output, because a sorted reference is not
// defined with NaN. The bitwise comparison lets a NaN match itself and tells -0 from +0, which sit
// side by side so that they share windows.
TEST(MedianFloat, NaNAndNegativeZeroFollowThePlainLoop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int size : {3, 5}) {
    CImage<float> in = coarseImage<float>(17, 11, 1, 77);
    in.setPixel(4, 4, 0, nan);
    in.setPixel(9, 2, 0, -0.0f);
    in.setPixel(10, 2, 0, 0.0f);
    CMedianFilter<float> f;
    f.setSize(size);
    // Declared outside the block so that it outlives the scoped level, which must end before the
    // loop sets levels of its own.
    CImage<float> plain(1, 1, 1);
    {
      ScopedKernelLevel scoped(zv::KERNELS_PLAIN);
      plain = runFilter(f, in);
    }
    FOR_EACH_KERNEL_LEVEL(level) { EXPECT_TRUE(sameImage(runFilter(f, in), plain)); }
  }
}

TEST(MedianCases, BrightPixelCornerAndEvenSize) {
  FOR_EACH_KERNEL_LEVEL(level) {
    CImage<unsigned char> img(5, 5, 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) img.setPixel(x, y, 0, 50);
    img.setPixel(2, 2, 0, 255);
    img.setPixel(0, 0, 0, 10);
    img.setPixel(1, 0, 0, 20);
    img.setPixel(0, 1, 0, 30);
    img.setPixel(1, 1, 0, 40);
    // No size is set, so this relies on the default window behaving as 3x3. Around (2, 2) it holds
    // 40, seven times 50 and 255, whose middle is 50.
    CMedianFilter<unsigned char> f;
    const CImage<unsigned char> out = runFilter(f, img);
    EXPECT_EQ(out.getPixel(2, 2, 0), 50);
    EXPECT_EQ(out.getPixel(0, 0, 0), 20);  // 10, 20, 30, 40: the lower middle value
    // Size 4 has half 1, so the result must equal that of the default size.
    f.setSize(4);
    EXPECT_TRUE(sameImage(runFilter(f, img), out));
    // The size arrives as a float and is truncated: 5.9 acts as 5.
    float p = 5.9f;
    f.setParameters(&p);
    EXPECT_TRUE(sameImage(runFilter(f, img), referenceMedian(img, 5)));
  }
}

TEST(MedianCases, RankErosionDilationAndEvenSizes) {
  CImage<unsigned short> img = coarseImage<unsigned short>(6, 5, 1, 3);
  CRankFilter<unsigned short> f;
  // Rank 0 of the default 3x3 window is the minimum (erosion) and rank 8 the maximum (dilation).
  // Border pixels keep their input value in both.
  f.setRank(0);
  const CImage<unsigned short> eroded = runFilter(f, img);
  f.setRank(8);
  const CImage<unsigned short> dilated = runFilter(f, img);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const std::vector<unsigned short> v = sortedWindow(img, 0, x, y, 1);
      const bool border = x == 0 || y == 0 || x == 5 || y == 4;
      EXPECT_EQ(eroded.getPixel(x, y, 0), border ? img.getPixel(x, y, 0) : v.front());
      EXPECT_EQ(dilated.getPixel(x, y, 0), border ? img.getPixel(x, y, 0) : v.back());
    }
  for (int size : {2, 4}) {
    f.setSize(size);
    // Rank 1 is valid for both sizes, so the unchanged image comes from the even size and not from
    // a refusal.
    f.setRank(1);
    EXPECT_TRUE(sameImage(runFilter(f, img), img));
  }
  // Size first, then rank; truncation makes them 3 and 4, the middle of nine values.
  const float params[2] = {3.7f, 4.2f};
  f.setParameters(params);
  EXPECT_TRUE(sameImage(runFilter(f, img), referenceRank(img, 3, 4)));
}

TEST(MedianCases, BadParametersThrowBeforeTheOutputChanges) {
  CImage<float> in(4, 4, 1), out(2, 2, 1);
  CRankFilter<float> unset;
  unset.setInput(&in);
  unset.setOutput(&out);
  EXPECT_THROW(unset.exec(), CException);  // rank not set
  unset.setRank(9);
  EXPECT_THROW(unset.exec(), CException);  // outside 0 .. 8
  // A valid rank is set first so that the following throw can only come from size 0.
  unset.setRank(2);
  unset.setSize(0);
  EXPECT_THROW(unset.exec(), CException);
  CMedianFilter<float> m;
  m.setSize(-1);
  m.setInput(&in);
  m.setOutput(&out);
  EXPECT_THROW(m.exec(), CException);
  // The output still has its old size after all four refused runs, so the parameters are checked
  // before the output is resized.
  EXPECT_EQ(out.width(), 2);
}

template <typename T>
class SimpleMedianTest : public ::testing::Test {};
TYPED_TEST_SUITE(SimpleMedianTest, PixelTypes);

TYPED_TEST(SimpleMedianTest, RingZeroInteriorMedian) {
  CImage<TypeParam> img(5, 5, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) img.setPixel(x, y, 0, static_cast<TypeParam>((x * 7 + y * 3) % 10));
  // The inner 3x3 block is overwritten with 1 .. 9 row by row. Only the window of (2, 2) lies
  // wholly in it, giving the median 5. The ring around it is mostly nonzero, so zeros there must
  // come from the filter.
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) img.setPixel(x, y, 0, static_cast<TypeParam>(1 + (x - 1) + 3 * (y - 1)));
  img.setName("five");
  img.setChannelInfo("info", 0);
  CsimpleMedian<TypeParam> f(1);
  CImage<TypeParam> out(5, 5, 1);
  testing::internal::CaptureStderr();
  f.exec(&img, &out);
  const std::string trace = testing::internal::GetCapturedStderr();
  // The position 0 given to rfind makes this a test of the beginning only. The radius 1 passed to
  // the constructor shows up as mask size 9, that is (2 * 1 + 1) squared.
  EXPECT_EQ(trace.rfind("CImage: CsimpleMedian:33: exec inp:", 0), 0u) << trace;
  EXPECT_NE(trace.find(") MaskSize:9\n"), std::string::npos) << trace;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool ring = x == 0 || y == 0 || x == 4 || y == 4;
      if (ring) EXPECT_EQ(out.getPixel(x, y, 0), TypeParam(0));
    }
  EXPECT_EQ(out.getPixel(2, 2, 0), TypeParam(5));
  EXPECT_STREQ(out.getName(), "five");
  EXPECT_STREQ(out.getChannelInfo(0), "info");
}

TYPED_TEST(SimpleMedianTest, AgainstSortedWindowsAndCopies) {
  const CImage<TypeParam> in = coarseImage<TypeParam>(13, 9, 2, 11);
  // Radius 0 has no border and must copy the image. Radius 7 leaves no interior in 13x9, so all of
  // the output must be 0.
  for (int r : {0, 1, 2, 3, 7}) {
    CsimpleMedian<TypeParam> f(r);
    CImage<TypeParam> out(13, 9, 2);
    testing::internal::CaptureStderr();
    f.exec(&in, &out);
    testing::internal::GetCapturedStderr();
    for (int c = 0; c < 2; ++c)
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
          const bool border = y < r || y >= 9 - r || x < r || x >= 13 - r;
          const std::vector<TypeParam> v = sortedWindow(in, c, x, y, r);
          ASSERT_EQ(out.getPixel(x, y, c), border ? TypeParam(0) : v[v.size() / 2]) << r << " " << x << " " << y;
        }
    if (r == 0) EXPECT_TRUE(sameImage(out, in));
  }
}

TYPED_TEST(SimpleMedianTest, ResizeMessageAndRefusals) {
  const CImage<TypeParam> in = coarseImage<TypeParam>(6, 4, 3, 2);
  CsimpleMedian<TypeParam> f(1);
  CImage<TypeParam> out(2, 2, 1);
  testing::internal::CaptureStderr();
  f.exec(&in, &out);
  const std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_NE(msg.find("\nCImage: CsimpleMedian:43: different size of input and output images! doing resize!\n"),
            std::string::npos)
      << msg;
  EXPECT_EQ(out.width(), 6);
  EXPECT_EQ(out.channels(), 3);
  // Deep copies are needed here: if the two images shared planes, a write into one would also
  // alter the other and the final comparison would notice nothing.
  CImage<TypeParam> same = in.deepCopy();
  const CImage<TypeParam> before = same.deepCopy();
  testing::internal::CaptureStderr();
  try {
    f.exec(&same, &same);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "CsimpleMedian: target image must differ from source image!");
  }
  CsimpleMedian<TypeParam> negative(-2);
  CImage<TypeParam> untouched(2, 2, 1);
  EXPECT_THROW(negative.exec(&in, &untouched), CException);
  // Ends the capture begun before the in-place run, which also spans the negative radius; its text
  // is not checked.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sameImage(same, before));
  EXPECT_EQ(untouched.width(), 2);
  // With no channels there is nothing to filter, yet the name must still reach the output.
  CImage<TypeParam> none(3, 3, 0);
  none.setName("none");
  CImage<TypeParam> target(3, 3, 0);
  testing::internal::CaptureStderr();
  f.exec(&none, &target);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(target.getName(), "none");
}
