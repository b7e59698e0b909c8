#include "CColorFilters.h"

#include <cmath>

#include "CException.h"
#include "pixel_traits.h"

namespace {

template <typename T>
T clampColour(double v) {
  if (v < 0) return T(0);
  if (v > 255) return T(255);
  if constexpr (PixelTraits<T>::depth == 32)
    return static_cast<float>(v);
  else
    return wrapPixel<T>(static_cast<float>(std::trunc(v)));
}

}  // namespace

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
  if (dst->width() != w || dst->height() != h || dst->channels() != 3) dst->resize(w, h, 3);
  if (w > 0 && h > 0) {
    const T* ys = src->getChannelDataPtr(0);
    const T* us = src->getChannelDataPtr(1);
    const T* vs = src->getChannelDataPtr(2);
    T* rd = dst->getChannelDataPtr(0);
    T* gd = dst->getChannelDataPtr(1);
    T* bd = dst->getChannelDataPtr(2);
    const long n = static_cast<long>(w) * h;
    for (long p = 0; p < n; ++p) {
      float Y = static_cast<float>(ys[p]), U = static_cast<float>(us[p]), V = static_cast<float>(vs[p]);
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

template class CYuv2Rgb<unsigned char>;
template class CYuv2Rgb<unsigned short>;
template class CYuv2Rgb<float>;
