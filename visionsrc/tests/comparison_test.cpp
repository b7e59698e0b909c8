/*
 * Checks the functions that compare an image with another image or with a reference vector:
 * DiffImage, blob_emph, HistogramDistance and PointerDistance. Each returns a new image whose
 * pixels hold differences or squared distances, and the tests also pin the names and channel texts
 * built for it. Expected values come from tiny images that can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CColorFilters.h"
#include "test_images.h"

TEST(DiffImage, EqualImagesAndTexts) {
  CImage<float> a = randomImage<float>(3, 2, 2, 1);
  const CImage<float> b = a.deepCopy();
  const CImage<float> d = DiffImage(&a, &b);
  EXPECT_EQ(rowsOf(d, 0), std::vector<double>(6, 0));
  EXPECT_STREQ(d.getChannelInfo(1), "Diff(No info,No info)");
  EXPECT_STREQ(d.getName(), "Diff(No name,No name)");
  // The difference is absolute: swapping the arguments below gives the same 2.5.
  a.setPixel(1, 1, 1, a.getPixel(1, 1, 1) + 2.5f);
  EXPECT_FLOAT_EQ(DiffImage(&a, &b).getPixel(1, 1, 1), 2.5f);
  EXPECT_FLOAT_EQ(DiffImage(&b, &a).getPixel(1, 1, 1), 2.5f);
  // Long texts are cut to 63 characters.
  a.setName(std::string(60, 'a').c_str());
  a.setChannelInfo(std::string(64, 'i').c_str(), 0);
  const CImage<float> cut = DiffImage(&a, &b);
  // "Diff(" takes 5 of the 63 characters, which leaves room for 58 of the 60 letters and nothing
  // of the second name.
  EXPECT_EQ(std::string(cut.getName()), "Diff(" + std::string(58, 'a'));
  EXPECT_EQ(std::string(cut.getChannelInfo(0)).size(), 63u);
}

TEST(DiffImage, DifferentSizesUseTheCommonPart) {
  CImage<float> a(4, 4, 3), b(2, 2, 1);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) a.setPixel(x, y, c, 5);
  b.setPixel(1, 1, 0, 7);
  testing::internal::CaptureStdout();
  // The result keeps the 4x4,3 shape of the first image. Only the shared 2x2 area of channel 0 is
  // compared, as in |5 - 7| = 2; everything outside it is 0, not 5.
  const CImage<float> d = DiffImage(&a, &b);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Different input sizes for DiffImage (4x4,3)!=(2x2,1)!\n");
  ASSERT_EQ(d.channels(), 3);
  EXPECT_EQ(d.getPixel(0, 0, 0), 5.0f);
  EXPECT_EQ(d.getPixel(1, 1, 0), 2.0f);
  EXPECT_EQ(d.getPixel(2, 0, 0), 0.0f);
  EXPECT_EQ(d.getPixel(0, 2, 0), 0.0f);
  EXPECT_EQ(rowsOf(d, 1), std::vector<double>(16, 0));
  EXPECT_STREQ(d.getChannelInfo(1), "No info");
}

TEST(BlobEmph, WeightsByDistanceFromTheCentre) {
  CImage<float> img(3, 1, 2);
  img.setName("blobs");
  for (int x = 0; x < 3; ++x) {
    img.setPixel(x, 0, 0, 1);
    img.setPixel(x, 0, 1, 2);
  }
  img.setPixel(1, 0, 1, 2 + 1.41421356f);  // distance 2 one column from the centre
  const float ref[2] = {1, 2};
  testing::internal::CaptureStdout();
  const CImage<float> out = blob_emph(&img, ref, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reference for blob_emph: 1 2\n");
  EXPECT_EQ(out.getPixel(0, 0, 0), 0.0f);
  // The squared distance 2 is weighted by the squared offset from the given position plus 1: (1 +
  // 0 + 1) x 2 = 4.
  EXPECT_NEAR(out.getPixel(1, 0, 0), 4.0f, 1e-5);
  EXPECT_STREQ(out.getName(), "blobs");
  testing::internal::CaptureStdout();
  const CImage<float> named = blob_emph(&img, ref, 3, 4);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(named.getChannelInfo(0), "blob_emph_to_1_2_at_(3,4)");
  // (3 - 0)^2 + (4 - 0)^2 + 1 = 26 times distance 0: still 0; pixel 1: (4 + 16 + 1) x 2.
  EXPECT_NEAR(named.getPixel(1, 0, 0), 42.0f, 1e-4);
  testing::internal::CaptureStdout();
  // Squaring offsets of about 2000000000 gives roughly 4e18 each, far past 32 bits, so the weight
  // must not be computed in int.
  const CImage<float> far = blob_emph(&img, ref, 2000000000, -2000000000);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(far.getPixel(1, 0, 0), 1e18f);
}

TEST(HistogramDistance, BandsAndBoundedSearch) {
  CImage<float> img(2, 1, 1);
  img.setPixel(0, 0, 0, 1);
  img.setPixel(1, 0, 0, std::sqrt(3.0f));
  const float ref[1] = {0};
  float result = -1;
  const CImage<float> d = HistogramDistance(&img, ref, 0.5f, 10, result);
  // The squared distances are 1 and 3. Half of the two pixels is reached at the first, all of them
  // at the second, and the result lies 0.1 above that distance.
  EXPECT_FLOAT_EQ(result, 1.1f);
  EXPECT_FLOAT_EQ(d.getPixel(1, 0, 0), 3.0f);
  HistogramDistance(&img, ref, 1.0f, 10, result);
  EXPECT_FLOAT_EQ(result, 3.1f);
  HistogramDistance(&img, ref, 0.0f, 10, result);
  EXPECT_EQ(result, 0.0f);
  // Unreachable targets stop after the last counter.
  HistogramDistance(&img, ref, 1.0f, 2, result);
  // The pixel at 3 is beyond the limit of 2, so the limit itself comes back, as the -5 does below.
  EXPECT_FLOAT_EQ(result, 2.0f);
  HistogramDistance(&img, ref, 0.5f, 0, result);
  EXPECT_EQ(result, 0.0f);
  HistogramDistance(&img, ref, 0.5f, -5, result);
  EXPECT_FLOAT_EQ(result, -5.0f);
  EXPECT_STREQ(d.getChannelInfo(0), "euclid_dist_to_0");
  // An image without pixels gives 0 and replaces the -5 left by the previous call.
  CImage<float> empty(0, 4, 1);
  HistogramDistance(&empty, ref, 0.5f, 10, result);
  EXPECT_EQ(result, 0.0f);
}

TEST(PointerDistance, DistancesAndText) {
  CImage<float> img(1, 1, 3);
  img.setPixel(0, 0, 0, 1);
  img.setPixel(0, 0, 1, 2);
  img.setPixel(0, 0, 2, 2);
  img.setName("p");
  const float ref[3] = {0, 0, 0};
  float unused = 42;
  // The distance is 1 + 4 + 4 = 9, with no square root despite the "euclid" text, and the last
  // argument is left unwritten.
  const CImage<float> d = PointerDistance(&img, ref, 1, 2, unused);
  EXPECT_EQ(d.getPixel(0, 0, 0), 9.0f);
  EXPECT_STREQ(d.getChannelInfo(0), "euclid_dist_to_0_0_0");
  EXPECT_STREQ(d.getName(), "p");
  EXPECT_EQ(unused, 42.0f);
  // Without channels the reference is not needed and may be null; the output still has a channel,
  // filled with zeros.
  CImage<float> none(2, 2, 0);
  EXPECT_EQ(rowsOf(PointerDistance(&none, nullptr, 0, 0, unused)), std::vector<double>(4, 0));
  CImage<float> noRows(3, 0, 2);
  EXPECT_EQ(PointerDistance(&noRows, ref, 0, 0, unused).height(), 0);
}
