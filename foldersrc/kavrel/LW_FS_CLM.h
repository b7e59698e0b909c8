// LW_FS_CLM: layer-wise network with full support; keeps the interaction table of
// every layer class and updates with all features in use.
#ifndef KAVREL_LW_FS_CLM_H
#define KAVREL_LW_FS_CLM_H

#include <memory>
#include <vector>

#include "LW_CLM.h"

class LW_FS_CLM : public LW_CLM {
 public:
  LW_FS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params);

  void load(char* name) override;
  void save(char* name) override;

  float getIA(int r, int r2, int c);
  void setIA(int r, int r2, int c, float v);
  void computeIA(int c);
  void computeEigenVal(int c);
  std::unique_ptr<float[]> getEigenValues();
  float getEigenValue(int c);
  std::unique_ptr<float[]> getIAVector(int r, int c);
  std::unique_ptr<float[]> getIAFeatMatrix(int c);
  std::unique_ptr<float[]> getIALayerVector(int r, int r2);
  void dynamics(int n);

 protected:
  // Base of an adaptive network: sizes, classes and weights, no features, no table.
  LW_FS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params, int adaptive);
  void restartLayers() override { initActs(); }

  // n full-support updates with the interaction ia(r, j, c) (before binary).
  template <class IA>
  void fullSteps(int n, IA ia);

 private:
  std::size_t iaIndex(int r, int r2, int c) const {
    const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
    return (static_cast<std::size_t>(c) * n + static_cast<std::size_t>(r)) * n + static_cast<std::size_t>(r2);
  }
  // Table value, binary when the flag is set; 0 in the base of an adaptive network.
  float tableIA(int r, int r2, int c) const {
    if (ia_.empty()) return 0.0f;
    float f = ia_[iaIndex(r, r2, c)];
    return binary_ ? binary(f) : f;
  }

  std::vector<float> eigen_;  // [C]
  std::vector<float> ia_;     // [C][N][N]
};

template <class IA>
void LW_FS_CLM::fullSteps(int n, IA ia) {
  if (n < 1 || !featuresInUse()) return;
  for (int step = 0; step < n; ++step) {
    const int r = getRandFeat();
    const int a = getRandLayer();
    float* x = actRow(r);
    float s = columnSum(r) - x[a];
    if (!useBG_ && a != 0) s -= x[0];
    const float h = sig_[static_cast<std::size_t>(r)];
    if (a == 0) {
      const float d = J_ + T_ - bgStrength_;
      if (d == 0.0f) continue;
      x[0] = testAct((h - s) * J_ / d);
      continue;
    }
    const int c = classIndex(a);
    const float ar = att_[static_cast<std::size_t>(r)];
    float A = 0.0f;
    for (int j = 0; j < numOfFeat_; ++j) {
      float f = ia(r, j, c);
      if (binary_) f = binary(f);
      A += f * ar * att_[static_cast<std::size_t>(j)] * act(j, a);
    }
    float frr = ia(r, r, c);
    if (binary_) frr = binary(frr);
    const float d = J_ + T_ - frr;
    if (d == 0.0f) continue;
    x[a] = testAct(((h - s) * J_ + (A - ar * frr * ar * x[a]) * weights_[static_cast<std::size_t>(c)]) / d);
  }
}

#endif
