/*
 * Runs a box mean over the channel straight into dst, which stays the result in modes other than
 * 0. In mode 0 each mean is then replaced by the source pixel minus it, so no further image is
 * needed here.
 */
#include "CShadingFilter.h"

#include "CException.h"
#include "pixel_traits.h"

template <typename T>
void CShadingFilter<T>::preOperation() {
  if (iSize < 1 || iSize % 2 == 0) throw CException("CShadingFilter: size %d is not odd and at least 1", iSize);
}

template <typename T>
void CShadingFilter<T>::setParameters(const float* p) {
  iMode = truncToInt32(p[0]);
  iSize = truncToInt32(p[1]);
  tConstant = wrapPixel<T>(p[2]);
}

template <typename T>
void CShadingFilter<T>::singleChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  CMeanFilter<T> mean;
  mean.setNeighborhood(iSize, iSize);
  mean.setInput(&src);
  mean.setOutput(&dst);
  mean.exec();
  if (iMode != 0) return;
  const int W = src.width(), H = src.height();
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      // Integer pixels keep the difference modulo their range: in 8 bits, 10 - 12 is stored as
      // 254.
      if constexpr (PixelTraits<T>::depth == 32)
        dst.setPixel(x, y, 0, src.getPixel(x, y, 0) - dst.getPixel(x, y, 0));
      else
        dst.setPixel(x, y, 0, static_cast<T>(src.getPixel(x, y, 0) - dst.getPixel(x, y, 0)));
    }
}

ZELVISION_INSTANTIATE(CShadingFilter)
