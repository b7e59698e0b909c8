/*
 * Computes new images from the channels of others: chromaticity, colour distances, a threshold,
 * saturation and intensity, RGB from YUV, and comparisons of float images. The four
 * multiChannelOperation filters resize the output first and check the input afterwards, so a
 * refused input still leaves an output of the new size. Once the pixels are done they set the
 * channel infos and copy the source's name. CYuv2Rgb and the free functions throw CException for
 * missing images instead. The last three functions build on colourDistance and return a new image.
 */
#include "CColorFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CException.h"
#include "pixel_traits.h"

namespace {

// Limits a colour value to 0 .. 255. Float pixels keep their fraction, the other types drop it:
// 254.9 becomes 254 in an integer image and 300 becomes 255 in both.
template <typename T>
T clampColour(double v) {
  if (v < 0) return T(0);
  if (v > 255) return T(255);
  if constexpr (PixelTraits<T>::depth == 32)
    return static_cast<float>(v);
  else
    return wrapPixel<T>(static_cast<float>(std::trunc(v)));
}

// "<prefix>_<v0>_<v1>..." cut to the 64 characters of a channel info.
template <typename V>
std::string componentText(const char* prefix, const V* values, int n, const char* format) {
  // The format must fit V: "_%d" for int, "_%g" for float or double. The values 1 and 2 after
  // "euclid_dist_to" give "euclid_dist_to_1_2". The loop ends once 64 characters are reached, so a
  // high channel count does not build a long string just to cut it.
  std::string text(prefix);
  char part[64];
  for (int c = 0; c < n && text.size() < 64; ++c) {
    std::snprintf(part, sizeof part, format, values[c]);
    text += part;
  }
  return text.substr(0, 64);
}

}  // namespace

// Float images get the plain shares, integer images the shares times 255 with the fraction
// dropped. For r, g, b = 100, 50, 50 the sum is 200, so the integer result is 127 (from 127.5) and
// 63 (from 63.75).
template <typename T>
void CNormalizeRGB<T>::multiChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  const int w = src.width(), h = src.height();
  dst.resize(w, h, 2);
  if (src.channels() < 3) {
    std::printf("Three channels needed for normalizing RGB\n");
    return;
  }
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const T r = src.getPixel(x, y, 0), g = src.getPixel(x, y, 1), b = src.getPixel(x, y, 2);
      if constexpr (PixelTraits<T>::depth == 32) {
        const float sum = r + g + b;
        dst.setPixel(x, y, 0, r / sum);
        dst.setPixel(x, y, 1, g / sum);
      } else {
        // Summed in int because three 8-bit values can reach 765.
        const int sum = static_cast<int>(r) + g + b;
        T nr = 0, ng = 0;
        // A black pixel has no shares. It keeps 0, 0 and the division by zero is avoided.
        if (sum > 0) {
          nr = wrapPixel<T>(static_cast<float>(std::trunc(r * 255.0 / sum)));
          ng = wrapPixel<T>(static_cast<float>(std::trunc(g * 255.0 / sum)));
        }
        dst.setPixel(x, y, 0, nr);
        dst.setPixel(x, y, 1, ng);
      }
    }
  dst.setChannelInfo("normed_r", 0);
  dst.setChannelInfo("normed_g", 1);
  dst.setName(src.getName());
}

// Float images get the plain sum of squares. Integer images divide it by 255 * n, which brings the
// largest 8-bit distance, n * 255 * 255, back to 255. With three channels and a difference of 100
// in one of them, 10000 / 765 gives 13.
template <typename T>
void CDistance<T>::multiChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  const int w = src.width(), h = src.height(), n = src.channels();
  dst.resize(w, h, 1);
  if (w < 1 || h < 1) {
    std::printf("No reference pixel for the colour distance\n");
    return;
  }
  // Holds one value per channel, since this getPixel overload fills in the whole pixel.
  std::vector<T> ref(n);
  src.getPixel(0, 0, ref.data());
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      float d = 0;
      for (int c = 0; c < n; ++c) {
        if constexpr (PixelTraits<T>::depth == 32) {
          const float diff = ref[c] - src.getPixel(x, y, c);
          d += diff * diff;
        } else {
          // Both values are widened to int first, so the difference can be negative whatever the
          // pixel type.
          const float diff = static_cast<float>(static_cast<int>(ref[c]) - static_cast<int>(src.getPixel(x, y, c)));
          d += diff * diff;
        }
      }
      if constexpr (PixelTraits<T>::depth == 32)
        dst.setPixel(x, y, 0, d);
      else
        dst.setPixel(x, y, 0, static_cast<T>(static_cast<uint32_t>(truncToInt32(d / (255.0 * n)))));
    }
  if constexpr (PixelTraits<T>::depth == 32) {
    std::vector<double> v(ref.begin(), ref.end());
    dst.setChannelInfo(componentText("euclid_dist_to", v.data(), n, "_%g").c_str(), 0);
  } else {
    // Converted to int so that "_%d" prints 8-bit pixels as numbers.
    std::vector<int> v(ref.begin(), ref.end());
    dst.setChannelInfo(componentText("euclid_dist_to", v.data(), n, "_%d").c_str(), 0);
  }
  dst.setName(src.getName());
}

// The parameters travel inside the image itself. With 0.5 at (0, 0), 0 at (0, 1) and 1 at (1, 0),
// a pixel of 0.5 becomes 0 and one of 0.7 becomes 1. The three parameter pixels are thresholded
// like the others.
template <typename T>
void CThreshold<T>::multiChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  const int w = src.width(), h = src.height(), n = src.channels();
  dst.resize(w, h, 1);
  if (PixelTraits<T>::depth < 32) {
    std::printf("Wrong depth for thresholding\n");
    return;
  }
  if (n > 1) {
    std::printf("Too many channels for thresholding\n");
    return;
  }
  // The threshold and the two levels are pixels (0, 0), (0, 1) and (1, 0).
  if (w < 2 || h < 2) {
    std::printf("Image too small for thresholding\n");
    return;
  }
  const T t = src.getPixel(0, 0, 0), low = src.getPixel(0, 1, 0), high = src.getPixel(1, 0, 0);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) dst.setPixel(x, y, 0, src.getPixel(x, y, 0) <= t ? low : high);
  char info[64];
  std::snprintf(info, sizeof info, "Pixel<%f", static_cast<double>(t));
  dst.setChannelInfo(info, 0);
  dst.setName(src.getName());
}

// For r, g, b = 0.8, 0.4, 0.2 the intensity is 0.8 and the saturation (0.8 - 0.2) / 0.8 = 0.75.
template <typename T>
void CRGB2HSI<T>::multiChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  const int w = src.width(), h = src.height();
  dst.resize(w, h, 3);
  if (PixelTraits<T>::depth < 32) {
    std::printf("Illegal depth for RGB2HSI!\n");
    return;
  }
  if (src.channels() < 3) {
    std::printf("Three channels needed for RGB2HSI\n");
    return;
  }
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const T r = src.getPixel(x, y, 0), g = src.getPixel(x, y, 1), b = src.getPixel(x, y, 2);
      const T mx = std::max(std::max(r, g), b), mn = std::min(std::min(r, g), b);
      dst.setPixel(x, y, 2, mx);
      // Without a positive maximum the saturation is set to 0, which avoids dividing by zero for
      // black.
      dst.setPixel(x, y, 1, mx > 0 ? static_cast<T>((mx - mn) / mx) : T(0));
      dst.setPixel(x, y, 0, T(0));
    }
  dst.setChannelInfo("Hue(empty)", 0);
  dst.setChannelInfo("Saturation", 1);
  dst.setChannelInfo("Intensity", 2);
  dst.setName(src.getName());
}

template <typename T>
CYuv2Rgb<T>::CYuv2Rgb(bool offset) : yuvOffset(offset) {
  this->iInputDepth = PixelTraits<T>::depth;
  this->iOutputDepth = PixelTraits<T>::depth;
}

template <typename T>
void CYuv2Rgb<T>::exec(const CImage<T>* src, CImage<T>* dst) {
  if (!src || !dst) throw CException("CYuv2Rgb: missing image");
  if (src == dst) throw CException("CYuv2Rgb: target image must differ from source image!");
  if (src->channels() != 3) throw CException("CYuv2Rgb needs 3 Channels assuming to be Y,U and V!");
  const int w = src->width(), h = src->height();
  // An output that already has the right shape is not resized.
  if (dst->width() != w || dst->height() != h || dst->channels() != 3) dst->resize(w, h, 3);
  // An empty image skips the plane pointers but still gets its channel infos and name below.
  if (w > 0 && h > 0) {
    const T* ys = src->getChannelDataPtr(0);
    const T* us = src->getChannelDataPtr(1);
    const T* vs = src->getChannelDataPtr(2);
    T* rd = dst->getChannelDataPtr(0);
    T* gd = dst->getChannelDataPtr(1);
    T* bd = dst->getChannelDataPtr(2);
    // The cast comes before the product, so the multiplication is done in long and not in int.
    const long n = static_cast<long>(w) * h;
    for (long p = 0; p < n; ++p) {
      float Y = static_cast<float>(ys[p]), U = static_cast<float>(us[p]), V = static_cast<float>(vs[p]);
      // With the offset set, luma starts at 16 and both chroma channels are centred on 128. Y, U,
      // V = 116, 128, 178 become 100, 0, 50, which gives R = 170.1, G = 64.295 and B = 100, stored
      // in an integer image as 170, 64, 100.
      if (yuvOffset) {
        Y = Y - 16;
        U = U - 128;
        V = V - 128;
      }
      const double R = Y + 1.402 * V;
      const double G = Y - 0.7141 * V - 0.3441 * U;
      const double B = Y + 1.772 * U;
      // All three values of the pixel are read before any is written.
      rd[p] = clampColour<T>(R);
      gd[p] = clampColour<T>(G);
      bd[p] = clampColour<T>(B);
    }
  }
  dst->setChannelInfo("R", 0);
  dst->setChannelInfo("G", 1);
  dst->setChannelInfo("B", 2);
  dst->setName(src->getName());
}

namespace {

// Squared colour distance of pixel (x, y) to the reference.
inline float colourDistance(const CImage<float>& img, const float* reference, int x, int y) {
  // The reference must hold at least as many values as the image has channels. Without channels it
  // is not read, which is why the callers accept a null reference in that case.
  float d = 0;
  for (int c = 0; c < img.channels(); ++c) {
    const float diff = reference[c] - img.getPixel(x, y, c);
    d += diff * diff;
  }
  return d;
}

}  // namespace

// The result has the size of a, even when b is smaller. For a of 4x4 and b of 3x5 the differences
// cover 3x4 pixels, and the rest of the result is not written here.
CImage<float> DiffImage(const CImage<float>* a, const CImage<float>* b) {
  if (!a || !b) throw CException("DiffImage: missing image");
  CImage<float> result(a->width(), a->height(), a->channels());
  int w = a->width(), h = a->height(), n = a->channels();
  if (b->width() != w || b->height() != h || b->channels() != n) {
    std::printf("Different input sizes for DiffImage (%dx%d,%d)!=(%dx%d,%d)!\n", w, h, n, b->width(), b->height(),
                b->channels());
    w = std::min(w, b->width());
    h = std::min(h, b->height());
    n = std::min(n, b->channels());
  }
  char text[64];
  for (int c = 0; c < n; ++c) {
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) result.setPixel(x, y, c, std::fabs(a->getPixel(x, y, c) - b->getPixel(x, y, c)));
    // snprintf cuts the joined text to 63 characters and a terminator, so long infos lose their
    // end.
    std::snprintf(text, sizeof text, "Diff(%s,%s)", a->getChannelInfo(c), b->getChannelInfo(c));
    result.setChannelInfo(text, c);
  }
  std::snprintf(text, sizeof text, "Diff(%s,%s)", a->getName(), b->getName());
  result.setName(text);
  return result;
}

// The factor 1 + squared distance favours small results near (cx, cy). A pixel 3 columns and 4
// rows away has its colour distance multiplied by 26. The added 1 keeps the colour distance in the
// result at the centre itself.
CImage<float> blob_emph(const CImage<float>* image, const float* reference, int cx, int cy) {
  if (!image || (!reference && image->channels() > 0)) throw CException("blob_emph: missing image or reference");
  std::printf("Reference for blob_emph:");
  for (int c = 0; c < image->channels(); ++c) std::printf(" %g", static_cast<double>(reference[c]));
  std::printf("\n");
  CImage<float> result(image->width(), image->height(), 1);
  for (int x = 0; x < image->width(); ++x)
    for (int y = 0; y < image->height(); ++y) {
      // Widened before subtracting, so a centre far outside the image does not overflow int when
      // squared.
      const long long dx = static_cast<long long>(cx) - x, dy = static_cast<long long>(cy) - y;
      const float q = static_cast<float>(dx * dx + dy * dy);
      result.setPixel(x, y, 0, (q + 1) * colourDistance(*image, reference, x, y));
    }
  std::string info = componentText("blob_emph_to", reference, image->channels(), "_%g");
  char at[64];
  std::snprintf(at, sizeof at, "_at_(%d,%d)", cx, cy);
  // The reference values come first, so with many channels the cut can remove the position.
  result.setChannelInfo((info + at).substr(0, 64).c_str(), 0);
  result.setName(image->getName());
  return result;
}

// Each of the 100 counters covers a range of limit / 100. With a limit of 200, a distance of 5
// falls into counter 2.
CImage<float> HistogramDistance(const CImage<float>* image, const float* reference, float fraction, float limit,
                                float& result) {
  if (!image || (!reference && image->channels() > 0))
    throw CException("HistogramDistance: missing image or reference");
  CImage<float> out(image->width(), image->height(), 1);
  long counters[100] = {};
  for (int x = 0; x < image->width(); ++x)
    for (int y = 0; y < image->height(); ++y) {
      const float d = colourDistance(*image, reference, x, y);
      out.setPixel(x, y, 0, d);
      // Distances at or above the limit go into no counter. The min keeps a distance just below
      // the limit in the last counter when rounding yields 100.
      if (d < limit) counters[std::min(99, static_cast<int>(std::floor(d / limit * 100)))]++;
    }
  const int N = image->width() * image->height();
  // The target refers to the whole image, including the pixels that were not counted.
  const float target = static_cast<float>(N) * fraction;
  float sum = 0;
  int k = 0;
  // The search ends after the last counter, also when the target is not reached.
  while (target > sum && k < 100) sum += static_cast<float>(counters[k++]);
  // k is the number of counters added up. With 1000 pixels, a fraction of 0.1 and counters
  // starting 60, 50, the target of 100 is passed at k = 2, so a limit of 200 gives 4. If the
  // target is not reached, k is 100 and the result is the limit.
  result = static_cast<float>(k) * limit / 100;
  out.setChannelInfo(componentText("euclid_dist_to", reference, image->channels(), "_%g").c_str(), 0);
  out.setName(image->getName());
  return out;
}

// Takes the same parameters as HistogramDistance, so either can be called in the same way, but the
// last argument keeps the caller's value.
CImage<float> PointerDistance(const CImage<float>* image, const float* reference, float, float, float&) {
  if (!image || (!reference && image->channels() > 0)) throw CException("PointerDistance: missing image or reference");
  CImage<float> out(image->width(), image->height(), 1);
  for (int x = 0; x < image->width(); ++x)
    for (int y = 0; y < image->height(); ++y) out.setPixel(x, y, 0, colourDistance(*image, reference, x, y));
  out.setChannelInfo(componentText("euclid_dist_to", reference, image->channels(), "_%g").c_str(), 0);
  out.setName(image->getName());
  return out;
}

// The member definitions are in this source file and not in the header, so a new filter template
// needs its own line here for other sources to link to it.
ZELVISION_INSTANTIATE(CNormalizeRGB)
ZELVISION_INSTANTIATE(CDistance)
ZELVISION_INSTANTIATE(CThreshold)
ZELVISION_INSTANTIATE(CRGB2HSI)
ZELVISION_INSTANTIATE(CYuv2Rgb)
