// Small helpers for the image tests: images from value tables, random images,
// plane comparison.
#ifndef ZELVISION_TEST_IMAGES_H
#define ZELVISION_TEST_IMAGES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CImage.h"

using PixelTypes = ::testing::Types<unsigned char, unsigned short, float>;

// One-channel image of w x h from values given row by row.
template <typename T>
CImage<T> imageFromRows(int w, int h, const std::vector<double>& rows) {
  CImage<T> img(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, 0, static_cast<T>(rows[static_cast<size_t>(y) * w + x]));
  return img;
}

template <typename T>
std::vector<double> rowsOf(const CImage<T>& img, int c = 0) {
  std::vector<double> v;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) v.push_back(static_cast<double>(img.getPixel(x, y, c)));
  return v;
}

// Random image: integer depths over their whole range, float over [-lo, hi].
template <typename T>
CImage<T> randomImage(int w, int h, int c, unsigned seed, float lo = -100.f, float hi = 300.f) {
  std::mt19937 gen(seed);
  CImage<T> img(w, h, c);
  for (int k = 0; k < c; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        T v;
        if constexpr (std::is_same_v<T, float>) {
          v = std::uniform_real_distribution<float>(lo, hi)(gen);
        } else {
          v = static_cast<T>(std::uniform_int_distribution<int>(0, std::is_same_v<T, unsigned char> ? 255 : 65535)(gen));
        }
        img.setPixel(x, y, k, v);
      }
  return img;
}

// Runs a filter of the framework from in into a new output image.
template <typename F, typename T>
CImage<T> runFilter(F& filter, const CImage<T>& in) {
  CImage<T> out(1, 1, 1);
  filter.setInput(&in);
  filter.setOutput(&out);
  filter.exec();
  return out;
}

// Bitwise equality of two pixel values (so that NaN equals NaN).
template <typename T>
bool samePixel(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
::testing::AssertionResult sameImage(const CImage<T>& a, const CImage<T>& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels())
    return ::testing::AssertionFailure() << "size " << a.width() << "x" << a.height() << "x" << a.channels()
                                         << " vs " << b.width() << "x" << b.height() << "x" << b.channels();
  for (int c = 0; c < a.channels(); ++c)
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (!samePixel(a.getPixel(x, y, c), b.getPixel(x, y, c)))
          return ::testing::AssertionFailure()
                 << "pixel (" << x << "," << y << ") channel " << c << ": " << +a.getPixel(x, y, c) << " vs "
                 << +b.getPixel(x, y, c);
  return ::testing::AssertionSuccess();
}

#endif
