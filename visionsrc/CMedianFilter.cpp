#include "CMedianFilter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "CException.h"
#include "filter_kernels.h"
#include "pixel_traits.h"
#include "utils.h"

namespace {

// The values of the window of side 2 half + 1 around (x, y) that lie inside
// img (channel 0), columns outer, rows inner, as the buffer's type; returns
// their number.
template <typename T, typename V>
int collectWindow(const CImage<T>& img, int x, int y, int half, std::vector<V>& buffer) {
  const size_t need = static_cast<size_t>(2 * half + 1) * (2 * half + 1);
  if (buffer.size() < need) buffer.resize(need);
  const int W = img.width(), H = img.height();
  int n = 0;
  for (int xx = std::max(0, x - half); xx <= std::min(W - 1, x + half); ++xx)
    for (int yy = std::max(0, y - half); yy <= std::min(H - 1, y + half); ++yy)
      buffer[n++] = static_cast<V>(img.getPixel(xx, yy, 0));
  return n;
}

// The order statistic both filters are made of: the value of rank rank(n)
// among the n window values of (x, y) inside img, collected as V; 0 for an
// empty window, the pixel itself where rank(n) answers -1.
template <typename T, typename V, typename RankOf>
T rankOfWindow(const CImage<T>& img, int x, int y, int half, std::vector<V>& buffer, RankOf rank) {
  const int n = collectWindow(img, x, y, half, buffer);
  if (n == 0) return T(0);
  const int k = rank(n);
  if (k < 0) return img.getPixel(x, y, 0);
  const V v = getRank<V>(k, n, buffer.data());
  if constexpr (std::is_same_v<V, T>) return v;
  else return wrapPixel<T>(v);
}

// The median of n values: the middle rank, the lower middle one for even n
// (median() of utils.h).
inline int middleRank(int n) { return (n + 1) / 2 - 1; }

// The plain loop: every pixel of channel 0, columns outer, rows inner.
template <typename T, typename Scan>
void scanPlane(const CImage<T>& src, CImage<T>& dst, Scan scan) {
  for (int x = 0; x < src.width(); ++x)
    for (int y = 0; y < src.height(); ++y) dst.setPixel(x, y, 0, scan(x, y));
}

}  // namespace

// Every pixel of channel 0 is set; subclasses with an operation of their own
// say so themselves.
template <typename T>
bool CMedianFilter<T>::singleChannelOperationWritesAll() const {
  return typeid(*this) == typeid(CMedianFilter<T>);
}

template <typename T>
bool CRankFilter<T>::singleChannelOperationWritesAll() const {
  return typeid(*this) == typeid(CRankFilter<T>);
}

template <typename T>
void CMedianFilter<T>::setParameters(const float* p) {
  iSize = truncToInt32(p[0]);
}

template <typename T>
void CMedianFilter<T>::preOperation() {
  if (iSize < 1) throw CException("CMedianFilter: window size %d below 1", iSize);
}

// The rank filter at the middle rank, with the window clipped at the border
// instead of the pixel kept there.
template <typename T>
T CMedianFilter<T>::scanSingleChannelRegion(const CImage<T>& img, int x, int y) {
  return rankOfWindow(img, x, y, (iSize - 1) / 2, buffer, middleRank);
}

template <typename T>
void CMedianFilter<T>::singleChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  const int half = (iSize - 1) / 2;
  buffer.assign(static_cast<size_t>(2 * half + 1) * (2 * half + 1), 0.0f);
  // Channel 0 gets every pixel below; the other channels are zeroed.
  for (int c = 1; c < dst.channels(); ++c) dst.clear(c);
  if (zv::kernelLevel() != zv::KERNELS_PLAIN && src.channels() > 0 && dst.channels() > 0 && half >= 1) {
    const CImageChannel<T>& from = *src.getChannel(0);
    CImageChannel<T>& to = *dst.getChannel(0);
    // Every pixel: 3 x 3 by sorted columns, 5 x 5 and 7 x 7 by selection
    // networks, larger 8-bit windows by a sliding histogram.
    bool done = half == 1 ? ZV_TRY_KERNEL(median3x3<T>(from, to)) : ZV_TRY_KERNEL(medianNetwork<T>(from, to, half));
    if constexpr (PixelTraits<T>::depth == 8) {
      if (!done && half > 3) done = ZV_RUN_KERNEL(medianHistogram8(from, to, half));
    }
    if (done) {
      buffer.clear();
      return;
    }
  }
  scanPlane(src, dst, [&](int x, int y) { return scanSingleChannelRegion(src, x, y); });
  buffer.clear();
}

template <typename T>
void CRankFilter<T>::setParameters(const float* p) {
  iSize = truncToInt32(p[0]);
  iRank = truncToInt32(p[1]);
}

template <typename T>
void CRankFilter<T>::preOperation() {
  if (iSize < 1) throw CException("CRankFilter: window size %d below 1", iSize);
  if (iRank < 0 || static_cast<long>(iRank) >= static_cast<long>(iSize) * iSize)
    throw CException("CRankFilter: rank %d outside 0 .. %ld", iRank, static_cast<long>(iSize) * iSize - 1);
}

template <typename T>
T CRankFilter<T>::scanSingleChannelRegion(const CImage<T>& img, int x, int y) {
  const long full = static_cast<long>(iSize) * iSize;
  return rankOfWindow(img, x, y, (iSize - 1) / 2, buffer, [&](int n) { return n < full ? -1 : iRank; });
}

template <typename T>
void CRankFilter<T>::singleChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  buffer.assign(static_cast<size_t>(iSize) * iSize, T(0));
  for (int c = 1; c < dst.channels(); ++c) dst.clear(c);
  scanPlane(src, dst, [&](int x, int y) { return scanSingleChannelRegion(src, x, y); });
  buffer.clear();
}

template <typename T>
CsimpleMedian<T>::CsimpleMedian(int halfSide) : size(halfSide) {
  this->iInputDepth = PixelTraits<T>::depth;
  this->iOutputDepth = PixelTraits<T>::depth;
}

template <typename T>
void CsimpleMedian<T>::exec(const CImage<T>* in, CImage<T>* out) {
  if (!in || !out) throw CException("CsimpleMedian: missing image");
  const int r = size;
  const long side = 2L * r + 1;
  const long N = side * side;
  std::fprintf(stderr, "CImage: CsimpleMedian:%d: exec inp:%p(%d) outp:%p(%d) MaskSize:%ld\n", 33,
               static_cast<const void*>(in), this->iInputDepth, static_cast<const void*>(out), this->iOutputDepth, N);
  if (in == out) throw CException("CsimpleMedian: target image must differ from source image!");
  if (r < 0) throw CException("CsimpleMedian: half side %d below 0", r);
  std::unique_ptr<T[]> buffer(r <= 16383 ? new (std::nothrow) T[N] : nullptr);
  if (!buffer) throw CException("Medianfilter failed to alloc temporary memory!");
  const int w = in->width(), h = in->height(), n = in->channels();
  if (out->width() != w || out->height() != h || out->channels() != n) {
    std::fprintf(stderr, "CImage: CsimpleMedian:%d: different size of input and output images! doing resize!\n", 43);
    out->resize(w, h, n);
  }
  if (n < 1) {
    out->setName(in->getName());
    return;
  }
  for (int k = 0; k < n; ++k) {
    const CImageChannel<T>& src = *in->getChannel(k);
    CImageChannel<T>& dst = *out->getChannel(k);
    if (w > 0 && h > 0) {
      const T* s = src.getRowPtr(0);
      T* d = dst.getRowPtr(0);
      for (long p = 0; p < static_cast<long>(w) * h; ++p) {
        const int row = static_cast<int>(p / w), column = static_cast<int>(p % w);
        if (row < r || row >= h - r || column < r || column >= w - r) {
          d[p] = 0;
          continue;
        }
        long m = 0;
        for (int yy = row - r; yy <= row + r; ++yy)
          for (int xx = column - r; xx <= column + r; ++xx) buffer[m++] = s[static_cast<long>(yy) * w + xx];
        d[p] = getRank<T>(static_cast<int>((N - 1) / 2), static_cast<int>(N), buffer.get());
      }
    }
    dst.setChannelInfo(src.getChannelInfo());
  }
  out->setName(in->getName());
}

ZELVISION_INSTANTIATE(CMedianFilter)
ZELVISION_INSTANTIATE(CRankFilter)
ZELVISION_INSTANTIATE(CsimpleMedian)
