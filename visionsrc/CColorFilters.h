// Colour filters of the image library.
#ifndef ZELVISION_CCOLORFILTERS_H
#define ZELVISION_CCOLORFILTERS_H

#include "CFilter.h"

// CYuv2Rgb<T>: a three-channel Y, U, V image to red, green, blue, each
// clamped to 0 .. 255.
template <typename T>
class CYuv2Rgb : public CFilter<T, T> {
 public:
  explicit CYuv2Rgb(bool yuvOffset);
  // Throws CException when src and dst are the same image and when src does
  // not have exactly three channels.
  void exec(const CImage<T>* src, CImage<T>* dst) override;

  bool yuvOffset;
};

#endif
