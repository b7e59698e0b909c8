// Geometry and value operations of CImage<T>: regions, resizing, rotation,
// scaling, interpolation, range mapping, percentile clipping, extremes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CException.h"
#include "CImage.h"
#include "pixel_traits.h"

// The region may reach beyond the image: only the overlap is copied, and the other pixels keep
// what the constructor gave them. In an image 10 wide, x = -2 and w = 5 fill target columns 2 to 4
// from source columns 0 to 2.
template <typename T>
CImage<T> CImage<T>::getRegion(int x, int y, int w, int h) const {
  CImage result(w, h, iChannels);
  result.setName(acName);
  for (int c = 0; c < iChannels; ++c) {
    result.setChannelInfo(getChannelInfo(c), c);
    const CImageChannel<T>* from = ppChannels[c];
    CImageChannel<T>* to = result.ppChannels[c];
    for (int j = 0; j < h; ++j) {
      const int sy = y + j;
      if (sy < 0 || sy >= iHeight) continue;
      for (int i = 0; i < w; ++i) {
        const int sx = x + i;
        if (sx >= 0 && sx < iWidth) to->setPixel(i, j, from->getPixel(sx, sy));
      }
    }
  }
  return result;
}

// Unlike the overload above, this one does no clipping: the channel must exist, the region must
// lie inside the image, and buffer must hold w * h values. Rows are packed without padding, row j
// starting at j * w.
template <typename T>
void CImage<T>::getRegion(int x, int y, int iChannel, int w, int h, T* buffer) const {
  const CImageChannel<T>* plane = ppChannels[iChannel];
  // A negative w would turn into a huge byte count in memcpy.
  if (w < 1) return;
  for (int j = 0; j < h; ++j) {
    const T* row = plane->getRowPtr(y + j);
    std::memcpy(buffer + static_cast<long>(j) * w, row + x, sizeof(T) * w);
  }
}

template <typename T>
void CImage<T>::resize(int width, int height, int channels) {
  detach(-1);
  if (channels < 0) channels = 0;
  // With width and height unchanged, the planes that stay are handed over by pointer and keep
  // their pixels. Going from 3 to 5 channels moves planes 0 to 2 and creates 3 and 4; going from 3
  // to 1 releases planes 1 and 2.
  if (width == iWidth && height == iHeight) {
    if (channels == iChannels) return;
    // The trailing parentheses set the entries to null, so the catch block can delete the ones
    // that were never created.
    CImageChannel<T>** list = channels > 0 ? new CImageChannel<T>*[channels]() : nullptr;
    const int kept = std::min(channels, iChannels);
    for (int c = 0; c < kept; ++c) list[c] = ppChannels[c];
    // New planes are made before an old one is released or the old list is dropped. If an
    // allocation throws, the image still owns its former list and channel count.
    try {
      for (int c = kept; c < channels; ++c) list[c] = new CImageChannel<T>(iWidth, iHeight);
    } catch (...) {
      for (int c = kept; c < channels; ++c) delete list[c];
      delete[] list;
      throw;
    }
    for (int c = kept; c < iChannels; ++c) releasePlane(ppChannels[c]);
    delete[] ppChannels;
    ppChannels = list;
    iChannels = channels;
    return;
  }
  // Any other size drops all pixels. The new width and height must be set before allocatePlanes,
  // which is given only the channel count.
  releaseAll();
  iWidth = width;
  iHeight = height;
  allocatePlanes(channels);
}

// Works backwards: for each target pixel the source position is computed and interpolated, so the
// result has no holes between pixels. The angle is in degrees. With 90 degrees around (5, 5),
// target (7, 5) has dx = 2 and dy = 0 and reads the source very near (5, 7).
template <typename T>
CImage<T> CImage<T>::rotate(float angle, int cx, int cy) const {
  const float radians = static_cast<float>(static_cast<double>(angle / 360.0f) * 6.28318);
  float fcx, fcy;
  // Only the pair (-1, -1) selects the middle of the image; a single -1 is taken as a coordinate.
  // For a width of 100 the middle is 50, not 49.5.
  if (cx == -1 && cy == -1) {
    fcx = static_cast<float>(iWidth * 0.5);
    fcy = static_cast<float>(iHeight * 0.5);
  } else {
    fcx = static_cast<float>(cx);
    fcy = static_cast<float>(cy);
  }
  CImage result(iWidth, iHeight, iChannels);
  const double s = std::sin(static_cast<double>(radians));
  const double co = std::cos(static_cast<double>(radians));
  const float lastX = static_cast<float>(iWidth - 1);
  const float lastY = static_cast<float>(iHeight - 1);
  for (int c = 0; c < iChannels; ++c)
    for (int x = 0; x < iWidth; ++x)
      for (int y = 0; y < iHeight; ++y) {
        const double dx = static_cast<double>(static_cast<float>(x) - fcx);
        const double dy = static_cast<double>(static_cast<float>(y) - fcy);
        const float sx = static_cast<float>(fcx + (co * dx - s * dy));
        const float sy = static_cast<float>((co * dy + s * dx) + fcy);
        // The strict upper bounds keep the rounded-up neighbour inside the image, so interpolate
        // does not throw. With a width of 100, 98.5 is used and 99 is not; target pixels that are
        // skipped keep the constructor's value.
        if (sx >= 0 && sy >= 0 && sx < lastX && sy < lastY) result.setPixel(x, y, c, interpolate(sx, sy, c));
      }
  return result;
}

template <typename T>
CImage<T> CImage<T>::scale(float fZoom, TScaleMethod method) const {
  // Written as a negation so that NaN is refused as well.
  if (!(fZoom > 0)) throw CException("Illegal zoom factor %g for scaling!", static_cast<double>(fZoom));
  if (method == SCALE_AVERAGE) {
    if (fZoom >= 1) {
      std::printf("Illegal scaleFactor for average Scaling!\n");
      throw CException("Illegal scaleFactor for average Scaling!");
    }
    // The block edge is a whole number, so the zoom is only approximated: 0.3 gives n = 3 and
    // turns 100 pixels into 33, and a zoom above 0.5 gives n = 1, the original size.
    const double dn = std::floor(1.0 / static_cast<double>(fZoom));
    // A block larger than the image leaves no whole block.
    const int n = dn > 1e9 ? 1000000000 : static_cast<int>(dn);
    const int w = static_cast<int>(std::floor(static_cast<float>(iWidth) / static_cast<float>(n)));
    const int h = static_cast<int>(std::floor(static_cast<float>(iHeight) / static_cast<float>(n)));
    CImage result(w, h, iChannels);
    // n can be as large as 1e9, so the square is formed in long long.
    const float reciprocal = 1.0f / static_cast<float>(static_cast<long long>(n) * n);
    for (int c = 0; c < iChannels; ++c) {
      const CImageChannel<T>* plane = ppChannels[c];
      // Only whole blocks are averaged: with a width of 100 and n = 3, column 99 is not read. The
      // mean is passed to wrapPixel, not rounded: four pixels summing to 43 give 10.75, stored as
      // 10 in the integer depths.
      for (int X = 0; X < w; ++X)
        for (int Y = 0; Y < h; ++Y) {
          float sum = 0;
          for (int i = X * n; i < X * n + n; ++i)
            for (int j = Y * n; j < Y * n + n; ++j) sum += static_cast<float>(plane->getPixel(i, j));
          result.setPixel(X, Y, c, wrapPixel<T>(sum * reciprocal));
        }
    }
    return result;
  }
  const float fw = std::floor(static_cast<float>(iWidth) * fZoom);
  const float fh = std::floor(static_cast<float>(iHeight) * fZoom);
  // Checked before the conversion to int, which is undefined for values out of range. The negated
  // form also stops NaN.
  if (!(fw < 2147483648.0f && fh < 2147483648.0f))
    throw CException("Illegal zoom factor %g for scaling!", static_cast<double>(fZoom));
  const int w = static_cast<int>(fw);
  const int h = static_cast<int>(fh);
  CImage result(w, h, iChannels);
  // Source step per target pixel: a width of 100 zoomed by 2 gives 99 / 200 = 0.495. If w or h is
  // 0 the step is meaningless, but the loops below then do not use it.
  const float sx = static_cast<float>(iWidth - 1) / static_cast<float>(w);
  const float sy = static_cast<float>(iHeight - 1) / static_cast<float>(h);
  if (method == SCALE_NEAREST) {
    for (int c = 0; c < iChannels; ++c) {
      const CImageChannel<T>* plane = ppChannels[c];
      for (int X = 0; X < w; ++X) {
        // For the example above, X = 199 gives 98.505 and picks column 99. The minimum guards
        // against float rounding past the last column.
        const int srcX = std::min(static_cast<int>(std::nearbyint(sx * static_cast<float>(X))), iWidth - 1);
        for (int Y = 0; Y < h; ++Y) {
          const int srcY = std::min(static_cast<int>(std::nearbyint(static_cast<float>(Y) * sy)), iHeight - 1);
          result.setPixel(X, Y, c, plane->getPixel(srcX, srcY));
        }
      }
    }
  } else if (method == SCALE_BILINEAR) {
    // Samples lie half a step in. The last one, (w - 0.5) * sx, stays below iWidth - 1, as
    // interpolate requires: 199.5 * 0.495 = 98.75 for the example above.
    for (int c = 0; c < iChannels; ++c)
      for (int X = 0; X < w; ++X)
        for (int Y = 0; Y < h; ++Y)
          result.setPixel(X, Y, c,
                          interpolate(static_cast<float>(X) * sx + 0.5f * sx, static_cast<float>(Y) * sy + 0.5f * sy, c));
  } else {
    std::printf("Illegal operation selected!\n");
    throw CException("Illegal operation selected!");
  }
  return result;
}

// Weights the four surrounding pixels by the fractional parts of the position. At (2.25, 3.5) the
// weights are 0.375 for p00 and p01 and 0.125 for p10 and p11, which add up to 1. On a whole
// coordinate both neighbours are the same pixel and the fraction is 0.
template <typename T>
T CImage<T>::interpolate(float x, float y, int iChannel) const {
  const float cxf = std::ceil(x);
  const float cyf = std::ceil(y);
  // The test uses the rounded-up position: in an image 100 wide, x = 99 is allowed and 99.1
  // throws. NaN throws too.
  if (!(x >= 0 && y >= 0 && cxf < static_cast<float>(iWidth) && cyf < static_cast<float>(iHeight)))
    throw CException(std::string("badarg:value"));
  const CImageChannel<T>* plane = ppChannels[iChannel];
  const float flx = std::floor(x);
  const float fly = std::floor(y);
  const int x0 = static_cast<int>(flx), x1 = static_cast<int>(cxf);
  const int y0 = static_cast<int>(fly), y1 = static_cast<int>(cyf);
  const float fx = x - flx;
  const float fy = y - fly;
  const float p00 = static_cast<float>(plane->getPixel(x0, y0));
  const float p10 = static_cast<float>(plane->getPixel(x1, y0));
  const float p01 = static_cast<float>(plane->getPixel(x0, y1));
  const float p11 = static_cast<float>(plane->getPixel(x1, y1));
  const float r = (((1 - fx) * (1 - fy)) * p00 + ((1 - fy) * fx) * p10) + (fx * fy) * p11 + (fy * (1 - fx)) * p01;
  if (iDepth == 8 || iDepth == 16) return roundPixel<T>(r);
  return wrapPixel<T>(r);
}

template <typename T>
void CImage<T>::findMinMax(T& minValue, T& maxValue) const {
  // Without pixels the arguments are left as they were, so callers must set them beforehand, as
  // scaleRange and saveGIPL do.
  if (iChannels < 1 || iWidth < 1 || iHeight < 1 || !ppChannels[0]->getDataPtr()) return;
  // Starting from a real pixel keeps 0 out of the result when no pixel is 0. In float images a NaN
  // first pixel stays as both results, because comparisons with it are false; later NaN values are
  // passed over.
  T lo = ppChannels[0]->getPixel(0, 0);
  T hi = lo;
  for (int c = 0; c < iChannels; ++c) {
    const CImageChannel<T>* plane = ppChannels[c];
    for (int x = 0; x < iWidth; ++x)
      for (int y = 0; y < iHeight; ++y) {
        const T v = plane->getPixel(x, y);
        if (v > hi) hi = v;
        if (v < lo) lo = v;
      }
  }
  minValue = lo;
  maxValue = hi;
}

// Per channel, each plane is mapped from its own extremes. Otherwise all planes share the extremes
// of the whole image, which keeps their relative brightness: with channels spanning 0..50 and
// 0..100, only the second then spans the full old range.
template <typename T>
void CImage<T>::scaleRange(T lo, T hi, bool perChannel) {
  if (iChannels < 1 || pixelsPerChannel() < 1) return;
  if (perChannel) {
    for (int c = 0; c < iChannels; ++c) {
      CImageChannel<T>* plane = ppChannels[c];
      plane->scaleRange(lo, hi, plane->min(), plane->max());
    }
    return;
  }
  T mn = 0, mx = 0;
  findMinMax(mn, mx);
  for (int c = 0; c < iChannels; ++c) ppChannels[c]->scaleRange(lo, hi, mn, mx);
}

template <typename T>
void CImage<T>::scalelRange(std::vector<T> newMin, std::vector<T> newMax, std::vector<T> oldMin,
                            std::vector<T> oldMax) {
  // Longer vectors are accepted and their extra values ignored. The sizes are checked before the
  // first plane is changed, so a throw here leaves the pixels alone.
  const size_t n = static_cast<size_t>(std::max(iChannels, 0));
  if (newMin.size() < n || newMax.size() < n || oldMin.size() < n || oldMax.size() < n)
    throw CException("scalelRange: %d values per range needed", iChannels);
  for (int c = 0; c < iChannels; ++c) ppChannels[c]->scaleRange(newMin[c], newMax[c], oldMin[c], oldMax[c]);
}

namespace {

// Ascending order with NaN after every number, so that float values sort
// without undefined behaviour.
template <typename T>
bool lessForSort(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
  }
  return a < b;
}

// NaN pixels fail both comparisons and stay. If low is above high, which happens when the two
// percentages together exceed 100, every number ends up as high, since that test comes last.
template <typename T>
void clampGroup(T* begin, long n, T low, T high) {
  for (long i = 0; i < n; ++i) {
    T v = begin[i];
    if (low > v) v = low;
    if (v > high) v = high;
    begin[i] = v;
  }
}

}  // namespace

// Sorts a copy of the values and clamps the pixels to the ones found at two cut positions. For N =
// 1000 with 2 and 5 percent, f is 10, iLow is 20 and iHigh is 999 - 50 = 949: the 20 smallest
// values are raised to sorted[20] and the 50 largest lowered to sorted[949].
template <typename T>
void CImage<T>::clipPercentage(float lowPercent, float highPercent, bool perChannel) {
  const long perPlane = pixelsPerChannel();
  if (iChannels < 1 || iWidth < 1 || iHeight < 1) return;
  const long N = perChannel ? perPlane : perPlane * iChannels;
  const double f = static_cast<double>(static_cast<float>(N)) / 100.0;
  const double lowPos = std::trunc(static_cast<double>(lowPercent) * f);
  const double highPos = static_cast<double>(N - 1) - std::trunc(static_cast<double>(highPercent) * f);
  // Tested as doubles before the conversion to long, and negated so that NaN percentages throw
  // too. 100 percent of 1000 values gives position 1000 or -1 and is refused.
  if (!(lowPos >= 0 && lowPos <= static_cast<double>(N - 1)) || !(highPos >= 0 && highPos <= static_cast<double>(N - 1)))
    throw CException("clipPercentage: percentages %g and %g lie outside the %ld values",
                     static_cast<double>(lowPercent), static_cast<double>(highPercent), N);
  const long iLow = static_cast<long>(lowPos);
  const long iHigh = static_cast<long>(highPos);
  // One buffer serves each call of clipGroup. It has exactly the size of a group, one plane or all
  // planes, so no old values remain when the next channel is copied in.
  std::vector<T> sorted(static_cast<size_t>(N));
  auto clipGroup = [&](int firstChannel, int lastChannel) {
    long k = 0;
    for (int c = firstChannel; c <= lastChannel; ++c) {
      const T* p = ppChannels[c]->getDataPtr();
      std::copy(p, p + perPlane, sorted.begin() + k);
      k += perPlane;
    }
    // NaN values sort to the end and count among the largest. If high itself is NaN, clampGroup
    // lowers nothing.
    std::sort(sorted.begin(), sorted.end(), lessForSort<T>);
    const T low = sorted[iLow];
    const T high = sorted[iHigh];
    for (int c = firstChannel; c <= lastChannel; ++c) clampGroup(ppChannels[c]->getDataPtr(), perPlane, low, high);
  };
  if (perChannel) {
    for (int c = 0; c < iChannels; ++c) clipGroup(c, c);
  } else {
    clipGroup(0, iChannels - 1);
  }
}

// Names the members defined in this file one by one; a member added here needs its own entry, or
// other files cannot link against it.
#define ZELVISION_INSTANTIATE_GEOMETRY(T)                                                                  \
  template CImage<T> CImage<T>::getRegion(int, int, int, int) const;                                       \
  template void CImage<T>::getRegion(int, int, int, int, int, T*) const;                                  \
  template void CImage<T>::resize(int, int, int);                                                          \
  template CImage<T> CImage<T>::rotate(float, int, int) const;                                             \
  template CImage<T> CImage<T>::scale(float, TScaleMethod) const;                                          \
  template T CImage<T>::interpolate(float, float, int) const;                                              \
  template void CImage<T>::findMinMax(T&, T&) const;                                                       \
  template void CImage<T>::scaleRange(T, T, bool);                                                         \
  template void CImage<T>::scalelRange(std::vector<T>, std::vector<T>, std::vector<T>, std::vector<T>);   \
  template void CImage<T>::clipPercentage(float, float, bool);

ZELVISION_INSTANTIATE_GEOMETRY(unsigned char)
ZELVISION_INSTANTIATE_GEOMETRY(unsigned short)
ZELVISION_INSTANTIATE_GEOMETRY(float)
