// CC_CLM: construction and feature interactions shared by the cross-connection
// networks, in which every pair of layers has an interaction of its own.
// Interaction indices count the layers without the background: index k is layer k + 1.
#ifndef KAVREL_CC_CLM_H
#define KAVREL_CC_CLM_H

#include <vector>

#include "CLM.h"

class CC_CLM : public CLM {
 public:
  // Interaction index k when 0 <= k < L - 1, else the nearest one with a message.
  int testIAIndex(int k) const;

 protected:
  CC_CLM(int numOfFeat, int type, int numOfLayers, float* params);
  // Feature r's interaction with r' for interaction indices k, l; binary when the flag is set.
  void prefetchFeature(int r) const {
    if (!ccFeat_.empty()) __builtin_prefetch(ccFeat_[static_cast<std::size_t>(r)]);
  }
  float featureIA(int r, int r2, int k, int l) {
    float f = ccFeat_[static_cast<std::size_t>(r)]->ia(k, l, ccFeat_[static_cast<std::size_t>(r2)], iaParams_);
    return binary_ ? binary(f) : f;
  }

  std::vector<CC_Feature*> ccFeat_;
};

#endif
