// CCortLayerFilter<T>: one output channel, the weighted average of the input
// channels at every pixel with one weight per channel.
#ifndef ZELVISION_CCORTLAYERFILTER_H
#define ZELVISION_CCORTLAYERFILTER_H

#include "CFilter.h"

template <typename T>
class CCortLayerFilter : public CFilter<T, T> {
 public:
  CCortLayerFilter();
  // The owner's weights: count entries, one per input channel.
  void setWeights(const float* weights, int count) {
    pfWeights = weights;
    iWeights = count;
  }
  // Throws CException when fewer weights than input channels are given, when
  // the weights sum to 0 and when the output has no channel to write.
  void exec(const CImage<T>* in, CImage<T>* out) override;

  const float* pfWeights = nullptr;
  int iWeights = 0;
};

#endif
