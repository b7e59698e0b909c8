/*
 * Builds what the cross-connection networks share, namely the sizes, J_ and the features, and
 * limits interaction indices to the layers without the background.
 */
#include "CC_CLM.h"

#include <cstdio>

namespace {
int atLeastOneLayer(int numOfLayers) {
  if (numOfLayers < 1) {
    std::puts("\n There must be at least one layer in the CLM! Reset Number of layers to 1!!!");
    return 1;
  }
  // The constructor adds one layer for the background, which would overflow int at INT_MAX.
  if (numOfLayers > INT_MAX - 1) throw CLMError("too many layers; the network is not built");
  return numOfLayers;
}
}  // namespace

CC_CLM::CC_CLM(int numOfFeat, int type, int numOfLayers, float* params) : CLM(numOfFeat, type, params) {
  numOfFeat = atLeastTwoFeatures(numOfFeat);
  const int L = atLeastOneLayer(numOfLayers) + 1;
  allocate(numOfFeat, L);
  J_ = 2.0f * static_cast<float>(numOfFeat) * static_cast<float>(L);
  buildFeatures(ccFeat_, [&] { return makeCCFeature(type, params); });
}

// With three layers plus background, indices 0 to 2 pass and 5 becomes 2.
int CC_CLM::testIAIndex(int k) const {
  return clm::clampIndex(k, numOfLayers_ - 1, "\n Negative interaction index, return index 0 !!! ", true,
                         "\n Interaction index too large, return maximal index %i !!! \n");
}
