/*
 * Checks two channel filters, a weighted average over an image's channels and a selection of
 * channels, on random images of several pixel types and on small worked cases. The average gets
 * both images in exec and its weights from setWeights beforehand; the selection keeps its input,
 * output and mask from one exec to the next. Many checks concern the target image: when it is
 * resized, what it keeps, and which planes it shares with the input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCortLayerFilter.h"
#include "CException.h"
#include "CSelectChannel.h"
#include "pixel_traits.h"
#include "test_images.h"

// The empty fixture only carries the pixel type, which the tests see as TypeParam.
template <typename T>
class CortLayerTest : public ::testing::Test {};
TYPED_TEST_SUITE(CortLayerTest, PixelTypes);

TYPED_TEST(CortLayerTest, WeightedAverageAgainstReference) {
  const CImage<TypeParam> in = randomImage<TypeParam>(9, 7, 4, 3);
  const float weights[4] = {0.5f, 2.0f, -0.25f, 1.0f};
  CCortLayerFilter<TypeParam> f;
  f.setWeights(weights, 4);
  CImage<TypeParam> out(9, 7, 1);
  f.exec(&in, &out);
  // The divisor is the sum of the weights, here 3.25, so a negative weight is fine while the total
  // is not zero.
  const float total = ((0.5f + 2.0f) + -0.25f) + 1.0f;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += static_cast<float>(in.getPixel(x, y, k)) * weights[k];
      ASSERT_TRUE(samePixel(out.getPixel(x, y, 0), wrapPixel<TypeParam>(v / total))) << x << " " << y;
    }
}

TEST(CortLayerCases, MeansAndSelection) {
  // Pixel 0 holds 1, 2, 3 with mean 2, and pixel 1 holds 0, 3, 6 with mean 3.
  CImage<float> in(2, 1, 3);
  for (int k = 0; k < 3; ++k) {
    in.setPixel(0, 0, k, static_cast<float>(k + 1));
    in.setPixel(1, 0, k, static_cast<float>(3 * k));
  }
  CCortLayerFilter<float> f;
  const float ones[3] = {1, 1, 1}, first[3] = {2, 0, 0};
  CImage<float> out(2, 1, 3);
  out.setPixel(0, 0, 1, 42);
  f.setWeights(ones, 3);
  f.exec(&in, &out);
  EXPECT_FLOAT_EQ(out.getPixel(0, 0, 0), 2);
  EXPECT_FLOAT_EQ(out.getPixel(1, 0, 0), 3);
  EXPECT_EQ(out.channels(), 3);
  EXPECT_EQ(out.getPixel(0, 0, 1), 42.0f);  // other channels untouched
  f.setWeights(first, 3);
  f.exec(&in, &out);
  EXPECT_EQ(out.getPixel(1, 0, 0), 0.0f);
  EXPECT_EQ(out.getPixel(0, 0, 0), 1.0f);

  CImage<unsigned char> b(1, 1, 2);
  b.setPixel(0, 0, 0, 1);
  b.setPixel(0, 0, 1, 2);
  CCortLayerFilter<unsigned char> g;
  g.setWeights(ones, 2);
  // A target of another size is remade with a single channel, whereas the matching target above
  // kept its three.
  CImage<unsigned char> bo(4, 4, 3);
  testing::internal::CaptureStdout();
  g.exec(&b, &bo);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "different size of input and output images! doing resize!\n");
  EXPECT_EQ(bo.width(), 1);
  EXPECT_EQ(bo.channels(), 1);
  EXPECT_EQ(bo.getPixel(0, 0, 0), 1);  // 1.5 truncated
  // In place: channel 0 becomes the average.
  g.exec(&b, &b);
  EXPECT_EQ(b.getPixel(0, 0, 0), 1);
  EXPECT_EQ(b.getPixel(0, 0, 1), 2);
}

TEST(CortLayerCases, Refusals) {
  CImage<unsigned short> in(3, 2, 3);
  CCortLayerFilter<unsigned short> f;
  // The size fits but there is no channel 0 to write, so the error text is that of the image's own
  // channel check.
  CImage<unsigned short> none(3, 2, 0);
  const float three[3] = {1, 2, 3}, zero[3] = {1, -1, 0};
  f.setWeights(three, 3);
  try {
    f.exec(&in, &none);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "Bad value: 0 for parameter 'iChannel' (File:CImage.h / Line:182).\nExpected was 0<=iChannel<0\n");
  }
  CImage<unsigned short> out(1, 1, 1);
  // Refused in turn: two weights for three channels, a null weight pointer, and weights whose sum
  // 1 - 1 + 0 would be the divisor. The width of 1 afterwards shows that the target was not
  // resized first.
  f.setWeights(three, 2);
  EXPECT_THROW(f.exec(&in, &out), CException);
  f.setWeights(nullptr, 3);
  EXPECT_THROW(f.exec(&in, &out), CException);
  f.setWeights(zero, 3);
  EXPECT_THROW(f.exec(&in, &out), CException);
  EXPECT_EQ(out.width(), 1);
  CImage<unsigned short> noRows(4, 0, 3);
  f.setWeights(three, 3);
  testing::internal::CaptureStdout();
  f.exec(&noRows, &out);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.width(), 4);
  EXPECT_EQ(out.height(), 0);
}

template <typename T>
class SelectChannelTest : public ::testing::Test {};
TYPED_TEST_SUITE(SelectChannelTest, PixelTypes);

TYPED_TEST(SelectChannelTest, SharesSelectedPlanesInOrder) {
  CImage<TypeParam> in = randomImage<TypeParam>(4, 3, 3, 1);
  in.setName("input");
  CSelectChannel<TypeParam> f;
  f.setInput(&in);
  // Channel 0 is never named yet appears in the result, so channels start out selected. The planes
  // come in input order, 0 then 2, whatever the order of the calls.
  f.selectChannel(2, true);
  f.selectChannel(1, false);
  CImage<TypeParam> out(1, 1, 1);
  f.setOutput(&out);
  f.exec();
  ASSERT_EQ(out.channels(), 2);
  EXPECT_EQ(out.getChannelPtr(0), in.getChannelPtr(0));
  EXPECT_EQ(out.getChannelPtr(1), in.getChannelPtr(2));
  EXPECT_STREQ(out.getName(), "input");
  EXPECT_EQ(out.width(), 4);
  // The planes are shared, not copied: a write to output channel 1 shows up in input channel 2,
  // and a selected plane counts two references.
  out.setPixel(0, 0, 1, 9);
  EXPECT_EQ(in.getPixel(0, 0, 2), TypeParam(9));
  EXPECT_EQ(in.getChannel(0)->refs(), 2);
  EXPECT_EQ(in.getChannel(1)->refs(), 1);

  f.resetMask();
  f.exec();
  EXPECT_EQ(out.channels(), 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out.getChannelPtr(c), in.getChannelPtr(c));

  testing::internal::CaptureStdout();
  // With every channel deselected, exec leaves the target as it is, even its size.
  EXPECT_EQ(f.selectChannel("###"), 1);
  testing::internal::GetCapturedStdout();
  CImage<TypeParam> untouched(5, 5, 1);
  f.setOutput(&untouched);
  f.exec();
  EXPECT_EQ(untouched.width(), 5);
}

TEST(SelectChannelCases, SingleChannelModeUsesTheBaseOperation) {
  CImage<float> in = randomImage<float>(3, 3, 3, 4);
  CSelectChannel<float> f;
  f.setMutliChannelOp(false);
  f.setInput(&in);
  // X selects and # deselects. Channels 0 and 2 go through the base operation, which prints its
  // line once for each and leaves zeros, while the deselected channel 1 is handed on as a shared
  // plane.
  f.selectChannel("X#X");
  CImage<float> out(1, 1, 1);
  f.setOutput(&out);
  testing::internal::CaptureStdout();
  f.exec();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No implementation for single-channel mode.\nNo implementation for single-channel mode.\n");
  EXPECT_EQ(rowsOf(out, 0), std::vector<double>(9, 0));
  EXPECT_EQ(out.getChannelPtr(1), in.getChannelPtr(1));
  EXPECT_EQ(rowsOf(out, 2), std::vector<double>(9, 0));
}
