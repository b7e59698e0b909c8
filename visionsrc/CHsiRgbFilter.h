// CHsiRgbFilter<T>: converts groups of three channels between red, green,
// blue and hue, saturation, intensity (mode 0: to HSI, mode 1: to RGB).
#ifndef ZELVISION_CHSIRGBFILTER_H
#define ZELVISION_CHSIRGBFILTER_H

#include "CFilter.h"

template <typename T>
class CHsiRgbFilter : public CFilter<T, T> {
 public:
  explicit CHsiRgbFilter(int mode);
  void SetMode(int mode) { iMode = mode; }
  void exec(const CImage<T>* src, CImage<T>* dst) override;

  // One pixel of the conversions, as the per-pixel formulas give them.
  static void rgbToHsiPixel(float r, float g, float b, float& H, float& S, float& I);
  static void hsiToRgbPixel(float H, float S, float I, float& r, float& g, float& b);

 private:
  int iMode;
};

#endif
