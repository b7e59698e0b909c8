// CConvolutionFilter<T>: convolution of every channel with a square mask that
// is either generated on every run from a mask type, orientation and zoom, or
// filled by the owner. The border repeats the edge pixels.
#ifndef ZELVISION_CCONVOLUTIONFILTER_H
#define ZELVISION_CCONVOLUTIONFILTER_H

#include "CFilter.h"

template <typename T>
class CConvolutionFilter : public CFilter<T, T> {
 public:
  CConvolutionFilter(int size, float type, float orientation, float zoom, int external);
  ~CConvolutionFilter() override {}

  // Writes the normalised size x size mask of the type into pfMask.
  void MaskGenerator(int size, float type, float orientation, float zoom);
  static int clip2range(int lo, int value, int hi) { return value < lo ? lo : (value < hi ? value : hi); }
  // Filters every channel of in into out (resized to in's size and channel
  // count first). Throws CException when the mask array is missing.
  void exec(const CImage<T>* in, CImage<T>* out) override;

  // The owner's mask array of at least size x size entries.
  float* pfMask = nullptr;
  float fOrientation;
  float fZoom;
  float fType;
  int iSize;
  int iExternal;

 private:
  void execPlain(const CImage<T>& in, CImage<T>& out, int half);
};

#endif
