/*
 * Slides an odd-sized mask over channel 0 of an image and stores one scaled sum per pixel. The
 * mean, Gaussian and Sobel classes mainly choose a mask and factor and pass them to setParameters,
 * whose copy the filtering methods read. singleChannelOperation offers the whole plane to a kernel
 * first; if that does not run, it calls the virtual convolvSingleChannelRegion for each pixel,
 * which converts the float from regionValue. A mask has to be set before filtering, which
 * preOperation checks.
 */
#include "CConvolution.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "CException.h"
#include "filter_kernels.h"
#include "pixel_traits.h"

template <typename T>
CConvolution<T>::CConvolution()
    : pfMask(nullptr), fFactor(0), iMaskWidth(0), iMaskHeight(0), iHalfWidth(0), iHalfHeight(0) {}

template <typename T>
CConvolution<T>::~CConvolution() {
  delete[] pfMask;
}

template <typename T>
void CConvolution<T>::setParameters(const float* mask, float factor, int w, int h) {
  if (!mask) throw CException("CConvolution::setParameters: no mask");
  // Odd sides give the window a centre pixel, with w / 2 columns and h / 2 rows on either side of
  // it.
  if (w < 1 || h < 1 || w % 2 == 0 || h % 2 == 0)
    throw CException("CConvolution::setParameters: mask size %d x %d is not odd", w, h);
  // The copy is made before the old mask is released, so a failed allocation leaves the filter as
  // it was and the argument may even point into the current mask.
  float* copy = new float[static_cast<size_t>(w) * h];
  std::memcpy(copy, mask, sizeof(float) * w * h);
  delete[] pfMask;
  pfMask = copy;
  fFactor = factor;
  iMaskWidth = w;
  iMaskHeight = h;
  iHalfWidth = w / 2;
  iHalfHeight = h / 2;
}

template <typename T>
void CConvolution<T>::preOperation() {
  if (!pfMask) throw CException("CConvolution: no mask set");
}

template <typename T>
float CConvolution<T>::regionValue(const CImage<T>& img, int x, int y) const {
  const int W = img.width(), H = img.height();
  const int hw = iHalfWidth, hh = iHalfHeight;
  float sum = 0;
  int count;
  // When the whole window lies inside the image, the bounds tests per pixel can be skipped. The
  // mask is stored row by row and applied without being flipped.
  if (x - hw >= 0 && x + hw < W && y - hh >= 0 && y + hh < H) {
    for (int i = 0; i <= 2 * hw; ++i)
      for (int j = 0; j <= 2 * hh; ++j)
        sum += pfMask[j * iMaskWidth + i] * static_cast<float>(img.getPixel(x - hw + i, y - hh + j, 0));
    count = (2 * hw + 1) * (2 * hh + 1);
  } else {
    // At the border, mask entries outside the image are left out, not replaced by edge pixels. For
    // a pixel inside the image the count is at least 1, because the centre is always included.
    count = 0;
    for (int i = 0; i <= 2 * hw; ++i) {
      const int xx = x - hw + i;
      if (xx < 0 || xx >= W) continue;
      for (int j = 0; j <= 2 * hh; ++j) {
        const int yy = y - hh + j;
        if (yy < 0 || yy >= H) continue;
        sum += pfMask[j * iMaskWidth + i] * static_cast<float>(img.getPixel(xx, yy, 0));
        ++count;
      }
    }
  }
  // A factor of 0 selects division by the number of pixels used, not by the sum of the weights. A
  // 3 x 3 window at a corner covers 4 pixels, so its sum is divided by 4 instead of 9. A nonzero
  // factor stays the same at the border, where fewer weights contribute.
  return fFactor != 0 ? fFactor * sum : sum / static_cast<float>(count);
}

template <typename T>
T CConvolution<T>::convolvSingleChannelRegion(const CImage<T>& img, int x, int y) {
  return wrapPixel<T>(regionValue(img, x, y));
}

template <typename T>
bool CConvolution<T>::kernelsApply() const {
  // Compares the exact dynamic type, so a class derived from one of these takes the per-pixel path
  // and its own convolvSingleChannelRegion is honoured. A new filter class has to be listed here
  // before it can use the kernels.
  const std::type_info& t = typeid(*this);
  return t == typeid(CConvolution<T>) || t == typeid(CMeanFilter<T>) || t == typeid(CGaussFilter<T>) ||
         t == typeid(CSobelFilter<T>) || t == typeid(CGenericConvolution<T>);
}

template <typename T>
void CConvolution<T>::singleChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  // Channel 0 gets every pixel below; the other channels are zeroed.
  for (int c = 1; c < dst.channels(); ++c) dst.clear(c);
  if (kernelsApply() && src.channels() > 0 && dst.channels() > 0) {
    // The last field is true just for the Sobel filter, whose per-pixel version takes the absolute
    // value.
    const zv::ConvolutionMask mask{pfMask, iMaskWidth, iMaskHeight, fFactor, typeid(*this) == typeid(CSobelFilter<T>)};
    if (ZV_RUN_KERNEL(convolvePlane<T>(*src.getChannel(0), *dst.getChannel(0), mask))) return;
  }
  for (int x = 0; x < src.width(); ++x)
    for (int y = 0; y < src.height(); ++y) dst.setPixel(x, y, 0, convolvSingleChannelRegion(src, x, y));
}

template <typename T>
void CMeanFilter<T>::setNeighborhood(int w, int h) {
  if (w < 1 || h < 1) throw CException("CMeanFilter::setNeighborhood: size %d x %d", w, h);
  std::vector<float> ones(static_cast<size_t>(w) * h, 1.0f);
  // Factor 0 makes regionValue divide by the pixels actually covered, so the result is a true mean
  // at the border too. Even sizes pass the check above but are rejected by setParameters.
  this->setParameters(ones.data(), 0, w, h);
}

template <typename T>
void CGaussFilter<T>::setBandwidth(float sigma) {
  // The negated test also rejects NaN. The limit keeps m below at 1 or more: sigma 16 gives side
  // 49 and m = 1, while 17 would give side 51, m = 0 and a mask of zeros.
  if (!(sigma > 0 && sigma <= 16)) throw CException("CGaussFilter::setBandwidth: bandwidth %g outside (0, 16]", sigma);
  const int n = 3 * static_cast<int>(std::ceil(sigma));
  const int s = n % 2 ? n : n + 1;
  const int m = 50 / s;
  const int c = s / 2;
  std::vector<float> mask(static_cast<size_t>(s) * s);
  float sum = 0;
  for (int a = 0; a < s; ++a)
    for (int b = 0; b < s; ++b) {
      const double e = std::exp(-static_cast<double>((a - c) * (a - c) + (b - c) * (b - c)) /
                                (2.0 * static_cast<double>(sigma) * static_cast<double>(sigma)));
      // Weights are rounded to integers with m at the centre. For sigma 1 the side is 3 and m is
      // 16: the centre is 16, its four neighbours 10 and the corners 6, so the sum is 80 and the
      // factor 1/80.
      const float v = static_cast<float>(std::rint(e * m));
      mask[static_cast<size_t>(a) * s + b] = v;
      sum += v;
    }
  this->setParameters(mask.data(), 1 / sum, s, s);
}

namespace {

const float kSobel3x[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
const float kSobel3y[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
const float kSobel5x[25] = {1, 2, 0, -2, -1, 4, 8, 0, -8, -4, 6, 12, 0, -12, -6, 4, 8, 0, -8, -4, 1, 2, 0, -2, -1};
const float kSobel5y[25] = {-1, -4, -6, -4, -1, -2, -8, -12, -8, -2, 0, 0, 0, 0, 0, 2, 8, 12, 8, 2, 1, 4, 6, 4, 1};

}  // namespace

template <typename T>
CSobelFilter<T>::CSobelFilter() : iDirection(DIR_X) {
  setNeighborhood(3, 3);
}

template <typename T>
CSobelFilter<T>::CSobelFilter(int iWidth, TDirection iDir) : iDirection(iDir) {
  // iDirection is already set here, as it must be: setNeighborhood picks the mask from it.
  setNeighborhood(iWidth, iWidth);
}

template <typename T>
void CSobelFilter<T>::setNeighborhood(int w, int h) {
  int size;
  if ((w == 3 && h == 3) || (w == 5 && h == 5)) {
    size = w;
  } else {
    std::printf(" Only 3x3 anf 5x5 sobel filter implemented! Switching to 5x5\n");
    size = 5;
  }
  if (iDirection != DIR_X && iDirection != DIR_Y) return;
  const float* mask = size == 3 ? (iDirection == DIR_X ? kSobel3x : kSobel3y) : (iDirection == DIR_X ? kSobel5x : kSobel5y);
  // The qualified call is needed because this class's own setParameters(int, int) hides the
  // inherited one. The positive weights add up to 4 for 3 x 3 and 48 for 5 x 5, so a vertical step
  // of 100 gives about 25 with the small x mask and about 50 with the large one.
  CConvolution<T>::setParameters(mask, size == 3 ? 0.0626f : 0.0104266f, size, size);
}

template <typename T>
void CSobelFilter<T>::setDirection(TDirection iDir) {
  iDirection = iDir;
  setNeighborhood(this->iMaskWidth, this->iMaskHeight);
}

template <typename T>
T CSobelFilter<T>::convolvSingleChannelRegion(const CImage<T>& img, int x, int y) {
  // The sign is dropped before the conversion to T, so rising and falling edges of equal strength
  // give the same value.
  return wrapPixel<T>(std::fabs(this->regionValue(img, x, y)));
}

ZELVISION_INSTANTIATE(CConvolution)
ZELVISION_INSTANTIATE(CMeanFilter)
ZELVISION_INSTANTIATE(CGaussFilter)
ZELVISION_INSTANTIATE(CSobelFilter)
ZELVISION_INSTANTIATE(CGenericConvolution)
