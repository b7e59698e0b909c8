// CShadingFilter<T>: removes slowly varying illumination from a channel by
// subtracting the box mean of a square neighbourhood, or outputs that mean.
#ifndef ZELVISION_CSHADINGFILTER_H
#define ZELVISION_CSHADINGFILTER_H

#include "CConvolution.h"

template <typename T>
class CShadingFilter : public CConvolution<T> {
 public:
  CShadingFilter() {}
  void setSize(int size) { iSize = size; }
  void setConstant(T constant) { tConstant = constant; }
  // p[0]: mode (0: pixel minus background, else the background), p[1]: size,
  // p[2]: the constant (kept, not used by the run).
  void setParameters(const float* p);
  void singleChannelOperation(const CImage<T>& src, CImage<T>& dst) override;
  // Throws CException for a size that is not odd and at least 1.
  void preOperation() override;
  void postOperation() override {}

  int size() const { return iSize; }
  int mode() const { return iMode; }
  T constant() const { return tConstant; }

 private:
  int iSize = 3;
  int iMode = 0;
  T tConstant = 0;
};

#endif
