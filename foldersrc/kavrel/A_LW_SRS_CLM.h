// A_LW_SRS_CLM: adaptive layer-wise network with sparse random support; computes
// the basis function of a pair when it needs it and reports a feature's
// activations in every layer to each partner.
#ifndef KAVREL_A_LW_SRS_CLM_H
#define KAVREL_A_LW_SRS_CLM_H

#include <memory>

#include "A_LW_CLM.h"

class A_LW_SRS_CLM : public A_LW_CLM<LW_SRS_CLM> {
 public:
  A_LW_SRS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params);

  int getBF(int r, int r2, int c);
  float getIA(int r, int r2, int c);
  std::unique_ptr<float[]> getBFFeatMatrix(int c, int n);
  std::unique_ptr<float[]> getBFVector(int r, int c, int n);
  std::unique_ptr<float[]> getBFLayerVector(int r, int r2, int n);
  void dynamics(int n);

 private:
  int bf(int r, int r2, int c) {
    pairProximity(c, r, r2);
    return winner(c);
  }
};

#endif
