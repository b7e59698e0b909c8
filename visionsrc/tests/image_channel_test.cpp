/*
 * Exercises one pixel plane of CImageChannel on its own: storage, reference count, info text, row
 * access and the value operations on its pixels. The typed tests run once for each type in
 * PixelTypes, while the ChannelValues tests fix the type because rounding, NaN and integer limits
 * decide their results. Each test builds its own planes, so no state passes between tests and
 * their order is free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "CException.h"
#include "CImageChannel.h"
#include "test_images.h"

template <typename T>
class ChannelTest : public ::testing::Test {};
TYPED_TEST_SUITE(ChannelTest, PixelTypes);

TYPED_TEST(ChannelTest, NewPlaneIsZeroAlignedWithRowTable) {
  CImageChannel<TypeParam> plane(3, 2);
  EXPECT_EQ(plane.depth(), static_cast<int>(sizeof(TypeParam) == 1 ? 8 : sizeof(TypeParam) == 2 ? 16 : 32));
  EXPECT_EQ(plane.refs(), 1);
  EXPECT_STREQ(plane.getChannelInfo(), "No info");
  // The first pixel sits on a 64-byte boundary, but rows are packed without padding: with width 3,
  // row 1 starts 3 values in, so later rows need not be aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.getDataPtr()) % 64, 0u);
  EXPECT_EQ(plane.getRowPtr(1), plane.getDataPtr() + 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(plane.getPixel(x, y), TypeParam(0));
}

TYPED_TEST(ChannelTest, PlaneWithoutPixelsHasNoStorage) {
  // The sizes are reported as given, even negative ones. For -2 by -3 the product is a positive 6,
  // so a check on the product alone would allocate storage here.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-2, -3}}) {
    CImageChannel<TypeParam> plane(w, h);
    EXPECT_EQ(plane.getDataPtr(), nullptr);
    EXPECT_EQ(plane.width(), w);
    EXPECT_EQ(plane.height(), h);
    EXPECT_EQ(plane.refs(), 1);
    EXPECT_STREQ(plane.getChannelInfo(), "No info");
    EXPECT_EQ(plane.min(), TypeParam(0));
    // The histogram still has the requested three bins when there is nothing to count, and the
    // calls below must cope with a null data pointer.
    EXPECT_TRUE(plane.histogram(0, 10, 3) == std::vector<int>({0, 0, 0}));
    plane.clear();
    plane.scaleRange(0, 1, 0, 2);
  }
}

TYPED_TEST(ChannelTest, CopyIsPrivateWithCountOne) {
  CImageChannel<TypeParam> plane(2, 2);
  plane.setPixel(1, 1, 7);
  plane.setChannelInfo("red");
  // Raising the source to 4 shows that the copy starts its own count at 1 instead of taking over
  // the number.
  for (int i = 0; i < 3; ++i) plane.incRefCounter();
  ASSERT_EQ(plane.refs(), 4);
  CImageChannel<TypeParam> copy(plane);
  EXPECT_EQ(copy.refs(), 1);
  EXPECT_EQ(copy.getPixel(1, 1), TypeParam(7));
  EXPECT_STREQ(copy.getChannelInfo(), "red");
  copy.setPixel(1, 1, 9);
  EXPECT_EQ(plane.getPixel(1, 1), TypeParam(7));
  EXPECT_NE(copy.getDataPtr(), plane.getDataPtr());
}

TYPED_TEST(ChannelTest, AssignmentCopiesPixelsKeepsOwnCount) {
  CImageChannel<TypeParam> a(2, 1), b(4, 3);
  a.setPixel(0, 0, 5);
  a.setChannelInfo("a");
  // With b at 2 and a at 1, the later check can tell a kept count from a copied one.
  b.incRefCounter();
  b = a;
  EXPECT_EQ(b.width(), 2);
  EXPECT_EQ(b.height(), 1);
  EXPECT_EQ(b.getPixel(0, 0), TypeParam(5));
  EXPECT_STREQ(b.getChannelInfo(), "a");
  EXPECT_EQ(b.refs(), 2);
  b = b;  // self-assignment changes nothing
  EXPECT_EQ(b.getPixel(0, 0), TypeParam(5));
}

TYPED_TEST(ChannelTest, InfoIsCutToSixtyFourCharacters) {
  CImageChannel<TypeParam> plane(1, 1);
  const std::string text(70, 'q');
  plane.setChannelInfo(text.c_str());
  EXPECT_EQ(std::string(plane.getChannelInfo()), std::string(64, 'q'));
}

TYPED_TEST(ChannelTest, ResizeLosesPixelsKeepsInfoAndCount) {
  CImageChannel<TypeParam> plane(4, 4);
  plane.setPixel(2, 2, 3);
  plane.setChannelInfo("keep");
  plane.incRefCounter();
  // Asking for the size the plane already has still zeroes the pixels.
  plane.resize(4, 4);
  EXPECT_EQ(plane.getPixel(2, 2), TypeParam(0));
  EXPECT_STREQ(plane.getChannelInfo(), "keep");
  EXPECT_EQ(plane.refs(), 2);
  plane.resize(2, 5);
  EXPECT_EQ(plane.width(), 2);
  // Row 4 starts 4 * 2 = 8 values in, so the row table follows the new width.
  EXPECT_EQ(plane.getRowPtr(4), plane.getDataPtr() + 8);
}

TYPED_TEST(ChannelTest, RowChecksThrowAndStopTheAccess) {
  CImageChannel<TypeParam> plane(3, 2);
  const TypeParam row[3] = {1, 2, 3};
  plane.setRowData(row, 1);
  EXPECT_EQ(plane.getPixel(2, 1), TypeParam(3));
  // The text of the exception matters as well as its type: it names the condition that failed, so
  // each bound is checked by its own message.
  try {
    plane.getRowPtr(-1);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_NE(std::string(e.what()).find("iRow >= 0"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("CImageChannel"), std::string::npos);
  }
  try {
    plane.setRowData(row, 2);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_NE(std::string(e.what()).find("iRow < iHeight"), std::string::npos) << e.what();
  }
}

TEST(ChannelValues, ScaleRangeRoundsIntegerPlanesToEven) {
  struct Case {
    double newMin, newMax, oldMin, oldMax;
    std::vector<double> in, byteOut, floatOut;
  };
  const Case cases[] = {
      {0, 1, 0, 2, {0, 1, 2}, {0, 0, 1}, {0, 0.5, 1}},
      {10, 20, 0, 2, {0, 1, 2}, {10, 15, 20}, {10, 15, 20}},
      // Values outside the old range clamp to the new one.
      {0, 10, 2, 4, {0, 3, 6}, {0, 5, 10}, {0, 5, 10}},
      // A flat old range maps everything to the new minimum.
      {5, 9, 3, 3, {3, 3, 3}, {5, 5, 5}, {5, 5, 5}},
  };
  for (const Case& c : cases) {
    CImageChannel<unsigned char> b(3, 1);
    CImageChannel<float> f(3, 1);
    for (int x = 0; x < 3; ++x) {
      b.setPixel(x, 0, static_cast<unsigned char>(c.in[x]));
      f.setPixel(x, 0, static_cast<float>(c.in[x]));
    }
    b.scaleRange(c.newMin, c.newMax, c.oldMin, c.oldMax);
    f.scaleRange(c.newMin, c.newMax, c.oldMin, c.oldMax);
    for (int x = 0; x < 3; ++x) {
      // In the first case 1 maps to 0.5, which the byte plane rounds to the even 0 and the float
      // plane keeps.
      EXPECT_EQ(b.getPixel(x, 0), c.byteOut[x]) << x;
      EXPECT_FLOAT_EQ(f.getPixel(x, 0), c.floatOut[x]) << x;
    }
  }
}

TEST(ChannelValues, ScaleRangeKeepsNaN) {
  CImageChannel<float> f(2, 1);
  f.setPixel(0, 0, std::numeric_limits<float>::quiet_NaN());
  f.setPixel(1, 0, 4);
  f.scaleRange(0, 1, 0, 4);
  EXPECT_TRUE(std::isnan(f.getPixel(0, 0)));
  EXPECT_EQ(f.getPixel(1, 0), 1.0f);
}

TEST(ChannelValues, HistogramBins) {
  CImageChannel<unsigned char> b(5, 1);
  const unsigned char v[5] = {0, 50, 100, 200, 255};
  b.setRowData(v, 0);
  // Each bin is (200 - 50) / 3 = 50 wide. The 0 lies below the range and joins 50 in the first
  // bin, and 255 joins 200 in the last.
  EXPECT_EQ(b.histogram(50, 200, 3), std::vector<int>({2, 1, 2}));
  EXPECT_EQ(b.histogram(0, 256, 1), std::vector<int>({5}));
  EXPECT_TRUE(b.histogram(0, 256, 0).empty());
  EXPECT_TRUE(b.histogram(0, 256, -3).empty());
  // 16 bins of width 16 over 0..256: 50 -> 3, 100 -> 6, 200 -> 12, 255 -> 15.
  std::vector<int> h = b.histogram(0, 256, 16);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[3], 1);
  EXPECT_EQ(h[6], 1);
  EXPECT_EQ(h[12], 1);
  EXPECT_EQ(h[15], 1);

  CImageChannel<float> f(3, 1);
  f.setPixel(0, 0, std::numeric_limits<float>::quiet_NaN());
  f.setPixel(1, 0, 0.5f);
  f.setPixel(2, 0, 0.99999994f);
  // NaN is not counted at all. The other two both fall in the upper bin, since 0.99999994 * 2 is
  // still below 2.
  EXPECT_EQ(f.histogram(0, 1, 2), std::vector<int>({0, 2}));
}

TEST(ChannelValues, MinMaxScanAndNaN) {
  CImageChannel<float> f(3, 1);
  const float v[3] = {3, -1, 7};
  f.setRowData(v, 0);
  EXPECT_EQ(f.min(), -1.0f);
  EXPECT_EQ(f.max(), 7.0f);
  f.setPixel(1, 0, std::numeric_limits<float>::quiet_NaN());
  // NaN has replaced the old minimum -1, and the scan passes over it to 3 and 7.
  EXPECT_EQ(f.min(), 3.0f);
  EXPECT_EQ(f.max(), 7.0f);
  CImageChannel<unsigned short> s(2, 2);
  s.setPixel(1, 1, 65535);
  s.setPixel(0, 1, 3);
  EXPECT_EQ(s.min(), 0);
  EXPECT_EQ(s.max(), 65535);
}
