/*
 * Checks four per-pixel colour filters: normalised red and green, distance to a reference pixel,
 * thresholding, and saturation with intensity. The helpers build a small image from listed pixels
 * and run a filter on it while catching what it prints, because these filters report unsuitable
 * input by a line on stdout, not by an exception. Besides the values, the tests look at the
 * channel info texts and at the size the target has after a refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CColorFilters.h"
#include "test_images.h"

namespace {

// Fills the image row by row: pixel k goes to x = k % w, y = k / w. The first pixel sets the
// number of channels, so the list must not be empty, later pixels need at least as many values,
// and there may be no more than w * h of them.
template <typename T>
CImage<T> pixels(int w, int h, std::initializer_list<std::vector<double>> values) {
  const int n = static_cast<int>(values.begin()->size());
  CImage<T> img(w, h, n);
  int k = 0;
  for (const auto& v : values) {
    for (int c = 0; c < n; ++c) img.setPixel(k % w, k / w, c, static_cast<T>(v[c]));
    ++k;
  }
  return img;
}

// The target starts as 1x1x1, so its final shape is the filter's doing. The filter is left
// pointing at the local target, so set input and output again before another exec. The text goes
// to printed if given, and is empty when nothing was reported.
template <typename F, typename T>
CImage<T> run(F& f, const CImage<T>& in, std::string* printed = nullptr) {
  CImage<T> out(1, 1, 1);
  f.setInput(&in);
  f.setOutput(&out);
  testing::internal::CaptureStdout();
  f.exec();
  const std::string text = testing::internal::GetCapturedStdout();
  if (printed) *printed = text;
  return out;
}

}  // namespace

TEST(NormalizeRGB, TableOfPixels) {
  CNormalizeRGB<unsigned char> b;
  CImage<unsigned char> in = pixels<unsigned char>(2, 1, {{10, 20, 30}, {0, 0, 0}});
  in.setName("rgb");
  const CImage<unsigned char> out = run(b, in);
  ASSERT_EQ(out.channels(), 2);
  // 10 * 255 / 60 = 42.5 is cut to 42, and 20 * 255 / 60 = 85. A black byte pixel gives 0 in both
  // channels.
  EXPECT_EQ(out.getPixel(0, 0, 0), 42);
  EXPECT_EQ(out.getPixel(0, 0, 1), 85);
  EXPECT_EQ(out.getPixel(1, 0, 0), 0);
  EXPECT_EQ(out.getPixel(1, 0, 1), 0);
  EXPECT_STREQ(out.getChannelInfo(0), "normed_r");
  EXPECT_STREQ(out.getChannelInfo(1), "normed_g");
  EXPECT_STREQ(out.getName(), "rgb");

  CNormalizeRGB<unsigned short> s;
  const CImage<unsigned short> os = run(s, pixels<unsigned short>(1, 1, {{1000, 1000, 0}}));
  // 16-bit images are scaled to 255 as well, not to 65535: 1000 * 255 / 2000 = 127.5, cut to 127.
  // Float images are not scaled, so 1 / 4 stays 0.25.
  EXPECT_EQ(os.getPixel(0, 0, 0), 127);
  EXPECT_EQ(os.getPixel(0, 0, 1), 127);

  CNormalizeRGB<float> f;
  const CImage<float> of = run(f, pixels<float>(2, 1, {{1, 1, 2}, {0, 0, 0}}));
  EXPECT_EQ(of.getPixel(0, 0, 0), 0.25f);
  EXPECT_EQ(of.getPixel(0, 0, 1), 0.25f);
  EXPECT_TRUE(std::isnan(of.getPixel(1, 0, 0)));  // 0 / 0, no test for black

  // Only the selected channels count: with channel 0 deselected there are two.
  CNormalizeRGB<float> few;
  const CImage<float> four = pixels<float>(1, 1, {{5, 1, 1, 2}});
  few.setInput(&four);
  few.selectChannel("#X#X");
  CImage<float> fo(1, 1, 1);
  few.setOutput(&fo);
  testing::internal::CaptureStdout();
  few.exec();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Three channels needed for normalizing RGB\n");
  EXPECT_EQ(fo.channels(), 2);
  few.setInput(&four);
  // Now channels 1 to 3 with the values 1, 1, 2 take part, and 1 / 4 = 0.25; the 5 in channel 0 is
  // left out.
  few.selectChannel("#XXX");
  few.setOutput(&fo);
  few.exec();
  EXPECT_EQ(fo.getPixel(0, 0, 0), 0.25f);
}

TEST(Distance, TableOfPixels) {
  CDistance<unsigned char> b;
  // The first pixel is the reference. The squared differences are summed and divided by 255 times
  // the number of channels: 3 * 255 * 255 / 765 = 255 for white, 255 * 255 / 765 = 85 for red.
  const CImage<unsigned char> ob = run(b, pixels<unsigned char>(3, 1, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}));
  EXPECT_EQ(rowsOf(ob), std::vector<double>({0, 255, 85}));
  EXPECT_STREQ(ob.getChannelInfo(0), "euclid_dist_to_0_0_0");

  // The reference is taken afresh in each run, and the info text names it.
  const CImage<unsigned char> named = run(b, pixels<unsigned char>(2, 1, {{12, 200, 3}, {12, 200, 4}}));
  EXPECT_STREQ(named.getChannelInfo(0), "euclid_dist_to_12_200_3");
  EXPECT_EQ(named.getPixel(1, 0, 0), 0);  // 1 / 765 truncated

  CDistance<float> f;
  const CImage<float> of = run(f, pixels<float>(2, 1, {{0, 0.5}, {3, 4.5}}));
  // Floats get the plain sum of squares, 9 + 16 = 25, with neither a root nor a divisor.
  EXPECT_EQ(of.getPixel(1, 0, 0), 25.0f);
  EXPECT_STREQ(of.getChannelInfo(0), "euclid_dist_to_0_0.5");

  // 16 bits: 65535^2 / 255 = 16842494 keeps its low 16 bits.
  CDistance<unsigned short> s;
  const CImage<unsigned short> os = run(s, pixels<unsigned short>(2, 1, {{0}, {65535}}));
  // The exact quotient is 16842495, but floats above 2^24 lie 2 apart, so single precision gives
  // 16842494. Less 256 * 65536 that is 65278.
  EXPECT_EQ(os.getPixel(1, 0, 0), 65278);

  // Many channels: the info text is cut to 64 characters.
  CImage<unsigned short> wide(1, 1, 40);
  for (int c = 0; c < 40; ++c) wide.setPixel(0, 0, c, 12345);
  const CImage<unsigned short> ow = run(s, wide);
  EXPECT_EQ(std::string(ow.getChannelInfo(0)).size(), 64u);

  std::string printed;
  // A width of 0 leaves no first pixel to serve as reference; the target still takes on the
  // input's width.
  CImage<unsigned char> empty(0, 3, 3);
  const CImage<unsigned char> oe = run(b, empty, &printed);
  EXPECT_EQ(printed, "No reference pixel for the colour distance\n");
  EXPECT_EQ(oe.width(), 0);
}

TEST(Threshold, LevelsDepthsAndSizes) {
  CThreshold<float> f;
  CImage<float> in = pixels<float>(2, 2, {{0.5}, {1}, {0}, {0.6}});
  const CImage<float> out = run(f, in);
  // A pixel equal to the level 0.5 gives 0; only larger ones give 1.
  EXPECT_EQ(rowsOf(out), std::vector<double>({0, 1, 0, 1}));
  EXPECT_STREQ(out.getChannelInfo(0), "Pixel<0.500000");

  std::string printed;
  CThreshold<unsigned char> b;
  run(b, pixels<unsigned char>(2, 2, {{1}, {2}, {3}, {4}}), &printed);
  EXPECT_EQ(printed, "Wrong depth for thresholding\n");
  CThreshold<unsigned short> s;
  const CImage<unsigned short> os = run(s, pixels<unsigned short>(1, 1, {{1}}), &printed);
  EXPECT_EQ(printed, "Wrong depth for thresholding\n");
  EXPECT_EQ(os.channels(), 1);
  run(f, pixels<float>(2, 2, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}), &printed);
  EXPECT_EQ(printed, "Too many channels for thresholding\n");
  // One row or one column is too small, while the 2x2 image above is accepted. The target gets the
  // input's width even so.
  for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{0, 0}}) {
    const CImage<float> small(w, h, 1);
    const CImage<float> os2 = run(f, small, &printed);
    EXPECT_EQ(printed, "Image too small for thresholding\n");
    EXPECT_EQ(os2.width(), w);
  }
}

TEST(RGB2HSI, SaturationAndIntensity) {
  CRGB2HSI<float> f;
  const CImage<float> out = run(f, pixels<float>(2, 1, {{0.2, 0.4, 0.8}, {0, 0, 0}}));
  EXPECT_EQ(out.getPixel(0, 0, 0), 0.0f);
  // Saturation is (max - min) / max = (0.8 - 0.2) / 0.8 = 0.75, and intensity is the largest
  // component, not the mean. Black gives saturation 0 instead of 0 / 0.
  EXPECT_FLOAT_EQ(out.getPixel(0, 0, 1), 0.75f);
  EXPECT_FLOAT_EQ(out.getPixel(0, 0, 2), 0.8f);
  EXPECT_EQ(out.getPixel(1, 0, 1), 0.0f);
  EXPECT_STREQ(out.getChannelInfo(0), "Hue(empty)");
  EXPECT_STREQ(out.getChannelInfo(1), "Saturation");
  EXPECT_STREQ(out.getChannelInfo(2), "Intensity");
  std::string printed;
  CRGB2HSI<unsigned char> b;
  const CImage<unsigned char> ob = run(b, pixels<unsigned char>(1, 1, {{1, 2, 3}}), &printed);
  EXPECT_EQ(printed, "Illegal depth for RGB2HSI!\n");
  // The refusal comes after the target has been given its three channels.
  EXPECT_EQ(ob.channels(), 3);
  run(f, pixels<float>(1, 1, {{1, 2}}), &printed);
  EXPECT_EQ(printed, "Three channels needed for RGB2HSI\n");
}
