/*
 * Checks the CImage operations that cut, resize, turn, zoom, clip or rescale pictures, using tiny
 * images whose results can be worked out by hand. Regions, rotations and zooms come back as new
 * images, whereas resizing, clipping and range scaling change the image they are called on, planes
 * shared with another image included in the case of range scaling. Typed tests branch on float
 * where integer types must round or truncate. Results are mostly read back through rowsOf as
 * doubles, top row first, so one expected list can serve several pixel types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CException.h"
#include "CImage.h"
#include "test_images.h"

template <typename T>
class GeometryTest : public ::testing::Test {};
TYPED_TEST_SUITE(GeometryTest, PixelTypes);

TYPED_TEST(GeometryTest, RegionPartlyOutside) {
  CImage<TypeParam> img = imageFromRows<TypeParam>(2, 2, {1, 2, 3, 4});
  img.setName("src");
  img.setChannelInfo("ch", 0);
  // The region starts one pixel left of and above the image, so source pixel (0, 0) lands at (1,
  // 1) and the uncovered places are zero.
  CImage<TypeParam> r = img.getRegion(-1, -1, 3, 3);
  EXPECT_EQ(rowsOf(r), std::vector<double>({0, 0, 0, 0, 1, 2, 0, 3, 4}));
  EXPECT_STREQ(r.getName(), "src");
  EXPECT_STREQ(r.getChannelInfo(0), "ch");
  EXPECT_EQ(rowsOf(img.getRegion(5, 5, 2, 1)), std::vector<double>({0, 0}));
  EXPECT_EQ(img.getRegion(0, 0, 0, 0).pixels(), 0);
  TypeParam buf[2];
  // This form writes into a caller's buffer, here row 1 of channel 0. Unlike the form that returns
  // an image, it does not fill with zeros but throws when the region leaves the picture.
  img.getRegion(0, 1, 0, 2, 1, buf);
  EXPECT_EQ(buf[0], TypeParam(3));
  EXPECT_EQ(buf[1], TypeParam(4));
  EXPECT_THROW(img.getRegion(0, 1, 0, 2, 2, buf), CException);  // row 2 does not exist
}

TYPED_TEST(GeometryTest, ResizeDetachesKeepsOrReplacesPlanes) {
  CImage<TypeParam> a = imageFromRows<TypeParam>(2, 2, {1, 2, 3, 4});
  a.setName("keep");
  a.setChannelInfo("c0", 0);
  CImage<TypeParam> other(1, 1, 1);
  other = a;
  // The size does not change, yet the call gives a its own planes. That is why the 9 written below
  // stays out of other, which shared the plane until now.
  a.resize(2, 2, 1);
  EXPECT_FALSE(a.isAttached());
  EXPECT_FALSE(other.isAttached());
  EXPECT_EQ(rowsOf(a), std::vector<double>({1, 2, 3, 4}));
  a.setPixel(0, 0, 0, 9);
  EXPECT_EQ(other.getPixel(0, 0, 0), TypeParam(1));

  // While width and height stay the same, existing planes keep their pixels and info, and added
  // channels start zeroed with the default text.
  a.resize(2, 2, 3);
  ASSERT_EQ(a.channels(), 3);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(9));
  EXPECT_STREQ(a.getChannelInfo(0), "c0");
  EXPECT_STREQ(a.getChannelInfo(2), "No info");
  EXPECT_EQ(a.getPixel(1, 1, 2), TypeParam(0));
  a.resize(2, 2, 1);
  EXPECT_EQ(a.channels(), 1);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(9));

  // A new width replaces every plane, so pixels and channel info are lost. The name belongs to the
  // image and survives.
  a.resize(3, 2, 2);
  EXPECT_EQ(a.width(), 3);
  EXPECT_EQ(a.channels(), 2);
  EXPECT_EQ(a.getPixel(0, 0, 0), TypeParam(0));
  EXPECT_STREQ(a.getChannelInfo(0), "No info");
  EXPECT_STREQ(a.getName(), "keep");
  a.resize(0, 0, 0);
  EXPECT_EQ(a.channels(), 0);
}

TYPED_TEST(GeometryTest, RotateZeroLeavesLastColumnAndRowZero) {
  CImage<TypeParam> img(4, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) img.setPixel(x, y, 0, static_cast<TypeParam>(1 + x + 4 * y));
  img.setName("named");
  // Even a turn by zero degrees leaves the last column and row at zero: the 4 and 8 at the right
  // edge and the whole bottom row 9 to 12 are gone.
  CImage<TypeParam> r = img.rotate(0, -1, -1);
  EXPECT_EQ(rowsOf(r), std::vector<double>({1, 2, 3, 0, 5, 6, 7, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(r.getName(), "No name");
}

TYPED_TEST(GeometryTest, RotateQuarterTurnMovesRightToAbove) {
  CImage<TypeParam> img(5, 5, 1);
  img.setPixel(3, 2, 0, 100);
  // The marked pixel is one step right of the centre (2, 2) and ends one step above it, at y = 1.
  // The tolerance leaves room for floating-point sine and cosine.
  CImage<TypeParam> r = img.rotate(90, 2, 2);
  EXPECT_NEAR(static_cast<double>(r.getPixel(2, 1, 0)), 100.0, 0.01);
  EXPECT_EQ(r.getPixel(3, 2, 0), TypeParam(0));
  EXPECT_EQ(r.getPixel(2, 3, 0), TypeParam(0));
}

TYPED_TEST(GeometryTest, ScaleNearestUpByTwo) {
  CImage<TypeParam> img = imageFromRows<TypeParam>(2, 2, {1, 2, 3, 4});
  CImage<TypeParam> r = img.scale(2, SCALE_NEAREST);
  // Source column 0 covers three output columns and column 1 only the last, and rows behave alike,
  // so the 4 appears just in the final corner.
  EXPECT_EQ(rowsOf(r), std::vector<double>({1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 3, 3, 3, 4}));
  EXPECT_STREQ(r.getName(), "No name");
}

TYPED_TEST(GeometryTest, ScaleBilinear) {
  CImage<TypeParam> img = imageFromRows<TypeParam>(2, 2, {0, 10, 20, 30});
  CImage<TypeParam> r = img.scale(2, SCALE_BILINEAR);
  ASSERT_EQ(r.width(), 4);
  // Positions 0.125, 0.375, 0.625, 0.875: value 10 x + 20 y.
  const double expectFloat[4] = {3.75, 11.25, 18.75, 26.25};
  // Along the diagonal x equals y, so the value is 30 times the position: 0.125 gives 3.75.
  // Integer types round it to 4 and do not cut it to 3.
  const double expectInt[4] = {4, 11, 19, 26};
  const int at[4][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  for (int k = 0; k < 4; ++k) {
    const double v = static_cast<double>(r.getPixel(at[k][0], at[k][1], 0));
    if (std::is_same_v<TypeParam, float>)
      EXPECT_FLOAT_EQ(v, expectFloat[k]);
    else
      EXPECT_EQ(v, expectInt[k]);
  }
}

TYPED_TEST(GeometryTest, ScaleBlockAverage) {
  CImage<TypeParam> img(5, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) img.setPixel(x, y, 0, static_cast<TypeParam>(x + 2 * y));
  img.setPixel(4, 0, 0, 200);  // last column is not used
  // Width 5 holds two whole blocks of 2, so column 4 with its 200 drops out. Integer types cut the
  // mean here, 3.5 to 3, where bilinear scaling rounds.
  CImage<TypeParam> r = img.scale(0.5f, SCALE_AVERAGE);
  ASSERT_EQ(r.width(), 2);
  ASSERT_EQ(r.height(), 2);
  // Block (0,0): 0,1,2,3 -> 1.5; (1,0): 2,3,4,5 -> 3.5; (0,1): 4,5,6,7 -> 5.5; (1,1): 7.5.
  if (std::is_same_v<TypeParam, float>)
    EXPECT_EQ(rowsOf(r), std::vector<double>({1.5, 3.5, 5.5, 7.5}));
  else
    EXPECT_EQ(rowsOf(r), std::vector<double>({1, 3, 5, 7}));
  // The height is 2 although 4 * 0.4 is 1.6, so the size is not the product cut down. It fits
  // whole blocks of edge 2, from 1 / 0.4 = 2.5 cut to 2.
  CImage<TypeParam> r4 = img.scale(0.4f, SCALE_AVERAGE);
  EXPECT_EQ(r4.width(), 2);
  EXPECT_EQ(r4.height(), 2);
  EXPECT_EQ(img.scale(0.001f, SCALE_AVERAGE).pixels(), 0);
}

TYPED_TEST(GeometryTest, ScaleRejectsBadZoomAndMethod) {
  CImage<TypeParam> img(4, 4, 1);
  // Averaging is refused at zoom 1, and the last call asks for a size far beyond the range of int.
  // NaN makes every ordered comparison false, so a plain test for zoom <= 0 would let it through.
  EXPECT_THROW(img.scale(1.0f, SCALE_AVERAGE), CException);
  EXPECT_THROW(img.scale(2.0f, static_cast<TScaleMethod>(7)), CException);
  EXPECT_THROW(img.scale(0.0f, SCALE_NEAREST), CException);
  EXPECT_THROW(img.scale(-1.0f, SCALE_BILINEAR), CException);
  EXPECT_THROW(img.scale(std::numeric_limits<float>::quiet_NaN(), SCALE_NEAREST), CException);
  EXPECT_THROW(img.scale(1e30f, SCALE_NEAREST), CException);
}

TYPED_TEST(GeometryTest, InterpolateRangeAndRounding) {
  CImage<TypeParam> img = imageFromRows<TypeParam>(3, 1, {0, 10, 21});
  // Halfway between 10 and 21 is 15.5, which integer types round to 16.
  const double v = static_cast<double>(img.interpolate(1.5f, 0, 0));
  EXPECT_EQ(v, (std::is_same_v<TypeParam, float> ? 15.5 : 16.0));
  EXPECT_EQ(static_cast<double>(img.interpolate(2, 0, 0)), 21.0);
  // Valid x runs from 0 to width - 1 = 2 inclusive. The range has to be tested before any cast to
  // int, since -0.5 would become 0 and 2.5 would become 2.
  for (float x : {-0.5f, 2.5f, 3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    try {
      img.interpolate(x, 0, 0);
      FAIL() << x;
    } catch (const CException& e) {
      EXPECT_STREQ(e.what(), "badarg:value");
    }
  }
  EXPECT_THROW(img.interpolate(0, 0.5f, 0), CException);
}

TYPED_TEST(GeometryTest, ClipPercentageAllChannels) {
  CImage<TypeParam> img(10, 1, 1);
  for (int x = 0; x < 10; ++x) img.setPixel(x, 0, 0, static_cast<TypeParam>(9 - x));
  // Ten percent of ten pixels skips one sorted place at the bottom and twenty percent skips two at
  // the top: low = sorted[1] = 1, high = sorted[10 - 1 - 2] = 7.
  img.clipPercentage(10, 20, false);
  EXPECT_EQ(rowsOf(img), std::vector<double>({7, 7, 7, 6, 5, 4, 3, 2, 1, 1}));
}

TYPED_TEST(GeometryTest, ClipPercentagePerChannel) {
  CImage<TypeParam> img(5, 1, 2);
  for (int x = 0; x < 5; ++x) {
    img.setPixel(x, 0, 0, static_cast<TypeParam>(x));
    img.setPixel(x, 0, 1, static_cast<TypeParam>(10 * x));
  }
  CImage<TypeParam> both = img.deepCopy();
  img.clipPercentage(20, 20, true);  // positions 1 and 3 of 5 in each channel
  EXPECT_EQ(rowsOf(img, 0), std::vector<double>({1, 1, 2, 3, 3}));
  EXPECT_EQ(rowsOf(img, 1), std::vector<double>({10, 10, 20, 30, 30}));
  both.clipPercentage(20, 20, false);  // low = sorted[2] = 1, high = sorted[7] = 20 of 0,0,1,2,3,4,10,20,30,40
  EXPECT_EQ(rowsOf(both, 0), std::vector<double>({1, 1, 2, 3, 4}));
  EXPECT_EQ(rowsOf(both, 1), std::vector<double>({1, 10, 20, 20, 20}));
}

TYPED_TEST(GeometryTest, ClipPercentageOutOfRangeThrowsAndLeavesPixels) {
  CImage<TypeParam> img(10, 1, 1);
  for (int x = 0; x < 10; ++x) img.setPixel(x, 0, 0, static_cast<TypeParam>(x));
  for (auto [lo, hi] : {std::pair{-10.f, 0.f}, std::pair{100.f, 0.f}, std::pair{0.f, 100.f}, std::pair{0.f, -20.f},
                        std::pair{std::numeric_limits<float>::quiet_NaN(), 0.f}}) {
    // The percentages must be checked before any pixel is written, because the same image goes
    // through all these failing calls and is compared afterwards.
    EXPECT_THROW(img.clipPercentage(lo, hi, false), CException) << lo << " " << hi;
    EXPECT_THROW(img.clipPercentage(lo, hi, true), CException);
  }
  EXPECT_EQ(rowsOf(img), std::vector<double>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  CImage<TypeParam> empty(0, 3, 2);
  // With no pixels or no channels there is no sorted value to pick, and the call must return
  // quietly.
  empty.clipPercentage(10, 10, false);
  CImage<TypeParam> noChannels(3, 3, 0);
  noChannels.clipPercentage(10, 10, true);
}

TEST(GeometryValues, ClipPercentageSortsNaNLast) {
  CImage<float> img(4, 1, 1);
  const float v[4] = {3, std::numeric_limits<float>::quiet_NaN(), 1, 2};
  img.setChannelData(v, 0, 0);
  // NaN takes up a place in the sorted list, so it counts towards the 50 percent. It also needs
  // its own ordering rule, because plain < on NaN breaks what std::sort requires.
  img.clipPercentage(0, 50, false);  // low = sorted[0] = 1, high = sorted[4 - 1 - 2] = 2
  EXPECT_EQ(img.getPixel(0, 0, 0), 2.0f);
  EXPECT_EQ(img.getPixel(2, 0, 0), 1.0f);
}

TEST(GeometryValues, ScaleRangeWholeImageAndPerChannel) {
  CImage<unsigned char> img(6, 1, 2);
  for (int x = 0; x < 6; ++x) {
    img.setPixel(x, 0, 0, static_cast<unsigned char>(10 + x));
    img.setPixel(x, 0, 1, static_cast<unsigned char>(15 + x));
  }
  CImage<unsigned char> per = img.deepCopy();
  // One range serves both channels, from 10 in channel 0 to 20 in channel 1, so 15 lies exactly
  // halfway in either. Per channel, each own range is stretched to the full 0 to 255.
  img.scaleRange(0, 255, false);
  EXPECT_EQ(img.getPixel(0, 0, 0), 0);
  EXPECT_EQ(img.getPixel(5, 0, 0), 128);  // 127.5 rounds to the even 128
  EXPECT_EQ(img.getPixel(0, 0, 1), 128);
  EXPECT_EQ(img.getPixel(5, 0, 1), 255);
  per.scaleRange(0, 255, true);
  EXPECT_EQ(per.getPixel(0, 0, 0), 0);
  EXPECT_EQ(per.getPixel(5, 0, 0), 255);
  EXPECT_EQ(per.getPixel(0, 0, 1), 0);
  EXPECT_EQ(per.getPixel(5, 0, 1), 255);
  CImage<unsigned char> shared(1, 1, 1);
  shared = per;
  // The lists hold one entry per channel, new limits first and old ones after. The image writes
  // into its planes without detaching, so shared sees 255 become 10 and 100.
  per.scalelRange({0, 0}, {10, 100}, {0, 0}, {255, 255});
  EXPECT_EQ(shared.getPixel(5, 0, 0), 10);
  EXPECT_EQ(shared.getPixel(5, 0, 1), 100);
  EXPECT_THROW(per.scalelRange({0}, {10}, {0}, {255}), CException);
  CImage<unsigned char> empty(0, 0, 0);
  empty.scaleRange(0, 1, false);
}

TEST(GeometryValues, FindMinMaxAllChannels) {
  CImage<unsigned short> img(3, 1, 2);
  const unsigned short c0[3] = {5, 3, 9}, c1[3] = {4, 1, 6};
  img.setChannelData(c0, 0, 0);
  img.setChannelData(c1, 1, 0);
  unsigned short lo = 77, hi = 77;
  img.findMinMax(lo, hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 9);
  EXPECT_EQ(img.min(1), 1);
  EXPECT_EQ(img.max(0), 9);
  // Bins are 5 wide: 3 goes into the first, and 5, lying on the edge, goes with 9 into the second.
  EXPECT_EQ(img.histogram(0, 0, 10, 2), std::vector<int>({1, 2}));
  CImage<unsigned short> empty(0, 0, 1);
  empty.findMinMax(lo, hi);
  // An image without pixels leaves the caller's variables as they were, so the 1 from the earlier
  // call remains.
  EXPECT_EQ(lo, 1);
}

TEST(GeometryValues, OnePixelImage) {
  CImage<float> one(1, 1, 1);
  one.setPixel(0, 0, 0, 4.5f);
  EXPECT_EQ(one.interpolate(0, 0, 0), 4.5f);
  // The only pixel is both last column and last row, the part that rotation leaves at zero.
  EXPECT_EQ(one.rotate(30, -1, -1).getPixel(0, 0, 0), 0.0f);
  EXPECT_EQ(one.scale(3, SCALE_NEAREST).getPixel(2, 2, 0), 4.5f);
  one.clipPercentage(0, 0, true);
  EXPECT_EQ(one.getPixel(0, 0, 0), 4.5f);
}
