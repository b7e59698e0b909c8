/*
 * Collapses the channels of an image into channel 0 of the output as a weighted average. exec
 * checks the weights, fits the output size and then walks all planes with one pixel index, which
 * relies on the rows of a plane lying back to back.
 */
#include "CCortLayerFilter.h"

#include <cstdio>
#include <vector>

#include "CException.h"
#include "pixel_traits.h"

template <typename T>
CCortLayerFilter<T>::CCortLayerFilter() {
  this->iInputDepth = PixelTraits<T>::depth;
  this->iOutputDepth = PixelTraits<T>::depth;
}

template <typename T>
void CCortLayerFilter<T>::exec(const CImage<T>* in, CImage<T>* out) {
  if (!in || !out) throw CException("CCortLayerFilter: missing image");
  const int w = in->width(), h = in->height(), n = in->channels();
  if (!pfWeights || iWeights < n)
    throw CException("CCortLayerFilter: %d weights given for %d channels", pfWeights ? iWeights : 0, n);
  float total = 0;
  // Only the first n weights count; extra ones are ignored. An input without channels leaves the
  // total at 0 and is rejected below.
  for (int k = 0; k < n; ++k) total += pfWeights[k];
  if (total == 0) throw CException("CCortLayerFilter: the weights sum to 0");
  if (out->width() != w || out->height() != h) {
    std::printf("different size of input and output images! doing resize!\n");
    out->resize(w, h, 1);
  }
  // Fetched before the test for an empty image, so an output without a channel is reported in that
  // case too.
  CImageChannel<T>* target = out->getChannel(0);
  if (w < 1 || h < 1) return;
  // Each pixel reads all channels before its output is written, so an output
  // that is (or shares planes with) the input is filtered correctly.
  std::vector<const T*> planes(n);
  for (int k = 0; k < n; ++k) planes[k] = in->getChannel(k)->getRowPtr(0);
  T* dst = target->getRowPtr(0);
  const long count = static_cast<long>(w) * h;
  for (long p = 0; p < count; ++p) {
    float v = 0;
    for (int k = 0; k < n; ++k) v += static_cast<float>(planes[k][p]) * pfWeights[k];
    // Dividing by the total means the weights need not add up to 1: values 100 and 200 with
    // weights 1 and 3 give 700 / 4 = 175.
    dst[p] = wrapPixel<T>(v / total);
  }
}

ZELVISION_INSTANTIATE(CCortLayerFilter)
