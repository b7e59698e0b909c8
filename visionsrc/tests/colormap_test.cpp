/*
 * Checks the colour map filter and the scale functions behind it. Most cases send a single pixel
 * through the filter and compare the three resulting components, which are the scale's 0 to 1
 * values times 255, stored in the pixel type. The scale functions are also called directly, where
 * their corners can be checked without that factor. The remaining tests cover refused inputs and a
 * map that writes into its own input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CColormap.h"
#include "CException.h"
#include "test_images.h"

namespace {

// Maps one pixel and returns its three components as doubles. The target starts with one channel,
// so reading channels 1 and 2 relies on exec having resized it. The values list needs at least as
// many entries as there are channels.
template <typename T>
std::vector<double> mapped(TColormapType type, int channels, std::vector<double> values) {
  CImage<T> in(1, 1, channels);
  for (int c = 0; c < channels; ++c) in.setPixel(0, 0, c, static_cast<T>(values[c]));
  CImage<T> out(1, 1, 1);
  CColormap<T> map(type);
  map.setInput(&in);
  map.setOutput(&out);
  map.exec();
  return {static_cast<double>(out.getPixel(0, 0, 0)), static_cast<double>(out.getPixel(0, 0, 1)),
          static_cast<double>(out.getPixel(0, 0, 2))};
}

std::vector<double> scaled(void (*scale)(float, float&, float&, float&), float x) {
  float r, g, b;
  scale(x, r, g, b);
  return {r, g, b};
}

// Compares the first three entries only; a tolerance of 0 demands equality.
void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tol) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tol) << k;
}

}  // namespace

TEST(Colormap, GreyAndWrapAround) {
  EXPECT_EQ(mapped<float>(CMAP_GREY, 1, {0.5}), std::vector<double>({127.5, 127.5, 127.5}));
  EXPECT_EQ(mapped<unsigned char>(CMAP_GREY, 1, {1}), std::vector<double>({255, 255, 255}));
  // 2 * 255 = 510 does not fit a byte and wraps to 510 - 256 = 254. In the 16-bit case below,
  // 76500 - 65536 = 10964.
  EXPECT_EQ(mapped<unsigned char>(CMAP_GREY, 1, {2}), std::vector<double>({254, 254, 254}));
  EXPECT_EQ(mapped<unsigned short>(CMAP_GREY, 1, {300}), std::vector<double>({10964, 10964, 10964}));  // 76500
  // Negative components wrap too: pseudo colour below 0 has a negative blue.
  EXPECT_EQ(mapped<float>(CMAP_PSEUDO, 1, {-1}), std::vector<double>({0, 0, -1785}));
  EXPECT_EQ(mapped<unsigned char>(CMAP_PSEUDO, 1, {0}), std::vector<double>({0, 0, 0}));
  EXPECT_EQ(mapped<unsigned short>(CMAP_RED_BLUE, 2, {1, 3}), std::vector<double>({255, 0, 765}));
}

TEST(Colormap, ScalesAtTheirCorners) {
  expectNear(scaled(pseudoColorScale, 0), {0, 0, 0}, 0);
  expectNear(scaled(pseudoColorScale, 1), {1, 1, 1}, 0);
  expectNear(scaled(pseudoColorScale, 3.0f / 7), {0, 1, 0}, 1e-6);
  // 0.5 is 3.5 / 7, halfway through the step that adds red to the full green reached at 3 / 7.
  expectNear(scaled(pseudoColorScale, 0.5f), {0.5, 1, 0}, 1e-6);
  // This scale fills red, green and blue one after another, each over a third of the range: 0.5 *
  // 3 = 1.5 gives full red and half green, 0.9 * 3 = 2.7 leaves 0.7 for blue. The magenta scale
  // fills red, blue, then green.
  expectNear(scaled(heatedObjectScale, 0.5f), {1, 0.5, 0}, 1e-6);
  expectNear(scaled(heatedObjectScale, 0.1f), {0.3, 0, 0}, 1e-6);
  expectNear(scaled(heatedObjectScale, 0.9f), {1, 1, 0.7}, 1e-6);
  expectNear(scaled(magentaScale, 0.5f), {1, 0, 0.5}, 1e-6);
  expectNear(scaled(magentaScale, 0.9f), {1, 0.7, 1}, 1e-6);
  for (float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f}) {
    float r, g, b;
    spiralColorScale(x, r, g, b, 6.2831855f, 0);
    // The colour turns around the grey axis, so the components vary but their sum stays 3x; the
    // two ends must be black and white.
    EXPECT_NEAR(r + g + b, 3 * x, 1e-5) << x;
    if (x == 0) expectNear({r, g, b}, {0, 0, 0}, 1e-6);
    if (x == 1) expectNear({r, g, b}, {1, 1, 1}, 1e-6);
  }
}

TEST(Colormap, TwoAndThreeChannelTypes) {
  EXPECT_EQ(mapped<float>(CMAP_RED_BLUE, 2, {0.5, 1}), std::vector<double>({127.5, 0, 255}));
  EXPECT_EQ(mapped<float>(CMAP_GREEN_BLUE, 2, {0.5, 1}), std::vector<double>({0, 127.5, 255}));
  // The first channel feeds both red and blue, the second feeds green.
  EXPECT_EQ(mapped<float>(CMAP_MAGENTA_GREEN, 2, {0.5, 1}), std::vector<double>({127.5, 255, 127.5}));
  EXPECT_EQ(mapped<unsigned char>(CMAP_DIRECT, 3, {1, 0, 2}), std::vector<double>({255, 0, 254}));
  expectNear(mapped<float>(CMAP_HUE_SATURATION, 2, {0, 1}), {255, 0, 0}, 1e-4);
  expectNear(mapped<float>(CMAP_HUE_SATURATION, 2, {0.5, 1}), {0, 255, 255}, 1e-4);
  // A hue outside [0, 1) leaves the pixel unset: black.
  EXPECT_EQ(mapped<float>(CMAP_HUE_SATURATION, 2, {1, 1}), std::vector<double>({0, 0, 0}));
  EXPECT_EQ(mapped<float>(CMAP_HUE_SATURATION, 2, {-0.2, 1}), std::vector<double>({0, 0, 0}));
  expectNear(mapped<float>(CMAP_SPIRAL, 1, {1}), {255, 255, 255}, 1e-3);
  expectNear(mapped<float>(CMAP_HEATED, 1, {0.5}), {255, 127.5, 0}, 1e-3);
}

TEST(Colormap, HsvSectors) {
  struct Case {
    float h;
    std::vector<double> rgb;
  };
  for (const Case& c : {Case{0.0f, {1, 0, 0}}, Case{1.0f / 6, {1, 1, 0}}, Case{2.0f / 6, {0, 1, 0}},
                        Case{0.5f, {0, 1, 1}}, Case{4.0f / 6, {0, 0, 1}}, Case{5.0f / 6, {1, 0, 1}}}) {
    // The -7 cannot be a result, so it would reveal a component that hsvTorgb left unset.
    float r = -7, g = -7, b = -7;
    hsvTorgb(c.h, 1, 1, r, g, b);
    expectNear({r, g, b}, c.rgb, 1e-5);
  }
  float r = -7, g = -7, b = -7;
  // Without saturation the hue has no effect and each component equals the value 0.4.
  hsvTorgb(0.3f, 0, 0.4f, r, g, b);
  expectNear({r, g, b}, {0.4, 0.4, 0.4}, 1e-6);
}

TEST(Colormap, RefusalsAndDepth) {
  CImage<float> one(2, 2, 1), out(1, 1, 1);
  // This type needs two input channels and gets one.
  CColormap<float> map(CMAP_RED_BLUE);
  map.setInput(&one);
  map.setOutput(&out);
  try {
    map.exec();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "Wrong number of channels");
  }
  EXPECT_EQ(out.channels(), 3);  // resized before the first pixel
  // Type values past either end of the enumeration, 10 and -1, must be refused at exec, since
  // setType accepts them.
  map.setType(static_cast<TColormapType>(10));
  try {
    map.exec();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "Wrong color type");
  }
  map.setType(static_cast<TColormapType>(-1));
  EXPECT_THROW(map.exec(), CException);
  map.setType(CMAP_DIRECT);
  EXPECT_THROW(map.exec(), CException);
  CImage<float> none(2, 2, 0);
  map.setType(CMAP_GREY);
  map.setInput(&none);
  EXPECT_THROW(map.exec(), CException);
  // Neither input nor output has been set here.
  CColormap<float> unset(CMAP_GREY);
  EXPECT_THROW(unset.exec(), CException);
  CColormap<unsigned short> s(CMAP_GREY);
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.depth(), 16);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " depth 16\n");
}

TEST(Colormap, InPlaceAndInfoUntouched) {
  CImage<unsigned char> img(2, 1, 1);
  img.setPixel(1, 0, 0, 1);
  img.setName("kept");
  CColormap<unsigned char> map(CMAP_GREY);
  map.setInput(&img);
  // The one-channel input is also the target and grows to three channels, so its values must be
  // read before the resize loses them. Pixel 1 becomes 255 in the new channels too.
  map.setOutput(&img);
  map.exec();
  ASSERT_EQ(img.channels(), 3);
  EXPECT_EQ(img.getPixel(1, 0, 2), 255);
  EXPECT_EQ(img.getPixel(0, 0, 1), 0);
  EXPECT_STREQ(img.getName(), "kept");
}
