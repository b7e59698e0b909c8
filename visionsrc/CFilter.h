// CFilter<Tin, Tout>: a bare image filter with one exec from an input to an
// output image. Holders that do not know the pixel types read the depths.
#ifndef ZELVISION_CFILTER_H
#define ZELVISION_CFILTER_H

#include "CImage.h"
#include "pixel_traits.h"

template <typename Tin, typename Tout>
class CFilter {
 public:
  virtual void exec(const CImage<Tin>* in, CImage<Tout>* out) = 0;
  virtual ~CFilter() {}

  int inputDepth() const { return iInputDepth; }
  int outputDepth() const { return iOutputDepth; }

 protected:
  int iInputDepth = PixelTraits<Tin>::depth;
  int iOutputDepth = PixelTraits<Tout>::depth;
};

#endif
