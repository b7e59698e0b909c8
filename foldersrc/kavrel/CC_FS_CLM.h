// CC_FS_CLM: cross-connection network with full support; stores the whole
// interaction table f(r, r', k, l) and updates with all features.
#ifndef KAVREL_CC_FS_CLM_H
#define KAVREL_CC_FS_CLM_H

#include <memory>
#include <vector>

#include "CC_CLM.h"

class CC_FS_CLM : public CC_CLM {
 public:
  CC_FS_CLM(int numOfFeat, int type, int numOfLayers, float* params);

  void load(char* name) override;
  void save(char* name) override;

  float getIA(int r, int r2, int k, int l);
  void setIA(int r, int r2, int k, int l, float v);
  void computeIA();
  std::unique_ptr<float[]> getIAFeatMatrix(int k, int l);
  std::unique_ptr<float[]> getIALayerMatrix(int r, int r2);
  void dynamics(int n);

 private:
  // Row-major position in the table, with numOfLayers_ - 1 entries along k and l. With 10 slots
  // and 3 layers, (r, r2, k, l) = (1, 2, 1, 0) gives ((1 * 10 + 2) * 2 + 1) * 2 + 0 = 50. The
  // indices are not tested here, so callers must pass valid ones.
  std::size_t iaIndex(int r, int r2, int k, int l) const {
    const std::size_t lc = static_cast<std::size_t>(numOfLayers_ - 1);
    return ((static_cast<std::size_t>(r) * static_cast<std::size_t>(maxNumOfFeat_) + static_cast<std::size_t>(r2)) * lc +
            static_cast<std::size_t>(k)) * lc + static_cast<std::size_t>(l);
  }
  // The binary flag acts on reading, so switching it needs no change to ia_.
  float tableIA(int r, int r2, int k, int l) const {
    float f = ia_[iaIndex(r, r2, k, l)];
    return binary_ ? binary(f) : f;
  }

  std::vector<float> ia_;  // [r][r'][k][l]
};

#endif
