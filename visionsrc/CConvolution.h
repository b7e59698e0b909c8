// Mask convolution of single channels and its ready-made filters: box mean,
// Gaussian, Sobel and caller-given masks. All run in the single-channel mode
// of CTransformation<T>.
#ifndef ZELVISION_CCONVOLUTION_H
#define ZELVISION_CCONVOLUTION_H

#include "CTransformation.h"

template <typename T>
class CConvolution : public CTransformation<T> {
 public:
  CConvolution();
  ~CConvolution() override;

  void singleChannelOperation(const CImage<T>& src, CImage<T>& dst) override;
  // Throws CException when no mask has been set.
  void preOperation() override;
  void postOperation() override {}
  // Filtered value of pixel (x, y) of channel 0 of img.
  virtual T convolvSingleChannelRegion(const CImage<T>& img, int x, int y);

  // Copies the w x h mask. Throws CException for a missing mask and for sizes
  // that are not odd and at least 1.
  void setParameters(const float* mask, float factor, int w, int h);
  int maskWidth() const { return iMaskWidth; }
  int maskHeight() const { return iMaskHeight; }
  void prohibitMMX() {}

 protected:
  bool singleChannelOperationWritesAll() const override { return kernelsApply(); }
  // Sum of the mask over the pixels of the window inside the image and the
  // number of those pixels; the result before the conversion to T.
  float regionValue(const CImage<T>& img, int x, int y) const;
  // Whether singleChannelOperation may use the row kernels: only for the
  // classes whose per-pixel value the kernels reproduce.
  bool kernelsApply() const;

  float* pfMask;
  float fFactor;
  int iMaskWidth;
  int iMaskHeight;
  int iHalfWidth;
  int iHalfHeight;
};

template <typename T>
class CMeanFilter : public CConvolution<T> {
 public:
  CMeanFilter() {}
  void setNeighborhood(int w, int h);
};

template <typename T>
class CGaussFilter : public CConvolution<T> {
 public:
  CGaussFilter() {}
  // Integer Gaussian weights of side 3 ceil(sigma), made odd; throws
  // CException unless 0 < sigma <= 16.
  void setBandwidth(float sigma);
};

template <typename T>
class CSobelFilter : public CConvolution<T> {
 public:
  enum TDirection : int { DIR_X = 0, DIR_Y = 1 };
  CSobelFilter();
  CSobelFilter(int iWidth, TDirection iDirection);
  T convolvSingleChannelRegion(const CImage<T>& img, int x, int y) override;
  // 3 x 3 or 5 x 5; any other size is reported and replaced by 5 x 5.
  void setNeighborhood(int w, int h);
  void setParameters(int w, int h) { setNeighborhood(w, h); }
  void setDirection(TDirection iDir);

 private:
  int iDirection;
};

template <typename T>
class CGenericConvolution : public CConvolution<T> {
 public:
  CGenericConvolution() {}
  void setParameters(const float* mask, float factor, int w, int h) {
    CConvolution<T>::setParameters(mask, factor, w, h);
  }
};

#endif
