/*
 * Converts groups of three channels between RGB and hue, saturation and intensity, with iMode 0
 * for RGB to HSI and 1 for the reverse. exec sizes the output, then handles each group by itself:
 * mode 0 tries a kernel first, and otherwise the two pixel functions do the work in float before
 * the results are converted to T. Hue is a fraction of a full turn, while intensity keeps the
 * scale of the pixel values.
 */
#include "CHsiRgbFilter.h"

#include <algorithm>
#include <cmath>

#include "CException.h"
#include "filter_kernels.h"
#include "pixel_traits.h"

template <typename T>
CHsiRgbFilter<T>::CHsiRgbFilter(int mode) : iMode(mode) {
  this->iInputDepth = PixelTraits<T>::depth;
  this->iOutputDepth = PixelTraits<T>::depth;
}

template <typename T>
void CHsiRgbFilter<T>::rgbToHsiPixel(float r, float g, float b, float& H, float& S, float& I) {
  I = static_cast<float>(static_cast<double>(r + g + b) * 0.3333333333);
  S = I > 0 ? 1 - std::min(std::min(r, g), b) / I : 0.0f;
  // For grey the square root below would be 0 and the angle undefined, so hue is set to 0.
  if (r == b && r == g) {
    H = 0;
    return;
  }
  const double dr = r, dg = g, db = b;
  float theta = static_cast<float>(
      std::acos((dr - (dg + db) * 0.5) / std::sqrt((dr - dg) * (dr - dg) + (dr - db) * (dg - db))));
  // acos covers only half a turn, so colours with more blue than green are mirrored to the other
  // half. Pure green and pure blue both give 120 degrees at first; blue becomes 240, so their hues
  // are 1/3 and 2/3.
  if (b / I > g / I) theta = static_cast<float>(6.283185307179586 - theta);
  H = static_cast<float>(theta / 6.283185307179586);
}

template <typename T>
void CHsiRgbFilter<T>::hsiToRgbPixel(float H, float S, float I, float& r, float& g, float& b) {
  const float h = static_cast<float>(H * 6.283185307179586);
  const double third = 0.33333333;
  // Each third of the circle has one channel that depends on S alone, one taken from the cosine
  // ratio and one that brings the sum to 1. Shifting the angle into 0 to 120 degrees keeps the
  // divisor at 0.5 or more. H = 0, S = 1, I = 85 gives fractions 1, 0, 0 and, after scaling by 3 *
  // I, red 255.
  if (static_cast<double>(h) <= 2.0943951) {
    b = static_cast<float>((1 - S) * third);
    r = static_cast<float>((1 + S * std::cos(static_cast<double>(h)) / std::cos(1.0471976 - h)) * third);
    g = 1 - (r + b);
  } else if (static_cast<double>(h) > 4.1887902) {
    const float h2 = static_cast<float>(h - 4.1887902);
    g = static_cast<float>((1 - S) * third);
    b = static_cast<float>((1 + S * std::cos(static_cast<double>(h2)) / std::cos(1.0471976 - h2)) * third);
    r = 1 - (g + b);
  } else {
    const float h2 = static_cast<float>(h - 2.0943951);
    r = static_cast<float>((1 - S) * third);
    g = static_cast<float>((1 + S * std::cos(static_cast<double>(h2)) / std::cos(1.0471976 - h2)) * third);
    b = 1 - (r + g);
  }
  r = 3 * I * r;
  g = 3 * I * g;
  b = 3 * I * b;
}

template <typename T>
void CHsiRgbFilter<T>::exec(const CImage<T>* src, CImage<T>* dst) {
  if (!src || !dst) throw CException("CHsiRgbFilter: missing image");
  const int w = src->width(), h = src->height(), n = src->channels();
  if (dst->width() != w || dst->height() != h || dst->channels() != n) dst->resize(w, h, n);
  // For any other mode the output has been resized by now but receives no pixels.
  if (iMode != 0 && iMode != 1) return;
  // One or two leftover channels are not written: with 7 channels, two groups are converted and
  // channel 6 is skipped.
  const int groups = n / 3;
  if (w < 1 || h < 1) return;
  for (int k = 0; k < groups; ++k) {
    const int c0 = 3 * k, c1 = c0 + 1, c2 = c0 + 2;
    if (iMode == 0 &&
        ZV_TRY_KERNEL(rgbToHsi<T>(src->getChannelPtr(c0), src->getChannelPtr(c1), src->getChannelPtr(c2),
                                  dst->getChannelPtr(c0), dst->getChannelPtr(c1), dst->getChannelPtr(c2),
                                  static_cast<long>(w) * h)))
      continue;
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) {
        // All three values are read before any is stored, so this loop also works when source and
        // destination are the same image.
        const float a = static_cast<float>(src->getPixel(x, y, c0));
        const float b = static_cast<float>(src->getPixel(x, y, c1));
        const float c = static_cast<float>(src->getPixel(x, y, c2));
        float o0, o1, o2;
        if (iMode == 0)
          rgbToHsiPixel(a, b, c, o0, o1, o2);
        else
          hsiToRgbPixel(a, b, c, o0, o1, o2);
        dst->setPixel(x, y, c0, wrapPixel<T>(o0));
        dst->setPixel(x, y, c1, wrapPixel<T>(o1));
        dst->setPixel(x, y, c2, wrapPixel<T>(o2));
      }
  }
}

ZELVISION_INSTANTIATE(CHsiRgbFilter)
