// A_LW_FS_CLM: adaptive layer-wise network with full support; stores the basis
// function of every pair and class, so an interaction takes two array reads.
#ifndef KAVREL_A_LW_FS_CLM_H
#define KAVREL_A_LW_FS_CLM_H

#include <memory>
#include <vector>

#include "A_LW_CLM.h"

class A_LW_FS_CLM : public A_LW_CLM<LW_FS_CLM> {
 public:
  A_LW_FS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params);

  void computeBF(int c);
  int getBF(int r, int r2, int c);
  void setBF(int c, int r, int r2, int k);
  float getIA(int r, int r2, int c);
  void setIA(int r, int r2, int c, float v);
  void computeIA(int c);
  std::unique_ptr<float[]> getBFFeatMatrix(int c);
  std::unique_ptr<float[]> getBFVector(int r, int c);
  std::unique_ptr<float[]> getBFLayerVector(int r, int r2);
  void dynamics(int n);

 protected:
  void basisFunctionsChanged(int c) override;

 private:
  std::size_t bfIndex(int r, int r2, int c) const {
    const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
    return (static_cast<std::size_t>(c) * n + static_cast<std::size_t>(r)) * n + static_cast<std::size_t>(r2);
  }
  int checkedBF(int r, int r2, int c) { return bf_[bfIndex(testFeatIndex(r), testFeatIndex(r2), testLayerClass(c))]; }

  std::vector<int> bf_;  // [C][N][N], always below the class's number of prototypes
};

#endif
