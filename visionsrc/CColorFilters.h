// Colour filters of the image library: chromaticity, colour distance to a
// reference pixel, two-level threshold, saturation and intensity, YUV to RGB,
// and the comparison functions of float images.
#ifndef ZELVISION_CCOLORFILTERS_H
#define ZELVISION_CCOLORFILTERS_H

#include "CFilter.h"
#include "CTransformation.h"

// The four per-pixel colour filters run in multi-channel mode on the selected
// channels; each reports an input it cannot handle by a message line and
// returns.
#define ZELVISION_COLOR_FILTER(Name)                                            \
  template <typename T>                                                         \
  class Name : public CTransformation<T> {                                      \
   public:                                                                      \
    Name() { this->setMutliChannelOp(true); }                                   \
    void multiChannelOperation(const CImage<T>& src, CImage<T>& dst) override; \
    void preOperation() override {}                                             \
    void postOperation() override {}                                            \
  };

// Red and green shares of r + g + b (2 channels: "normed_r", "normed_g").
ZELVISION_COLOR_FILTER(CNormalizeRGB)
// Squared colour distance of every pixel to the pixel at (0, 0).
ZELVISION_COLOR_FILTER(CDistance)
// Threshold at the value of pixel (0, 0): pixels not above it get the value of
// pixel (0, 1), the others that of pixel (1, 0). Float images only.
ZELVISION_COLOR_FILTER(CThreshold)
// Hue 0, saturation (max - min) / max and intensity max. Float images only.
ZELVISION_COLOR_FILTER(CRGB2HSI)

#undef ZELVISION_COLOR_FILTER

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

// Absolute differences of a and b over their common part.
CImage<float> DiffImage(const CImage<float>* a, const CImage<float>* b);
// Colour distance to reference weighted by 1 + the squared distance from (cx, cy).
CImage<float> blob_emph(const CImage<float>* image, const float* reference, int cx, int cy);
// Colour distances; result: the distance below which the fraction of the
// pixels lies, in steps of limit / 100.
CImage<float> HistogramDistance(const CImage<float>* image, const float* reference, float fraction, float limit,
                                float& result);
// Colour distances (the last three arguments are not used).
CImage<float> PointerDistance(const CImage<float>* image, const float* reference, float, float, float&);

#endif
