/*
 * Runs a cross-connection network from a full table of interactions, one for each ordered feature
 * pair and layer pair. The table starts at zero and gets its values from computeIA or setIA, so
 * one of them has to come before dynamics if features are to influence each other. dynamics then
 * updates one randomly chosen neuron per step in place, and later steps see the new activation.
 */
#include "CC_FS_CLM.h"

CC_FS_CLM::CC_FS_CLM(int numOfFeat, int type, int numOfLayers, float* params)
    : CC_CLM(numOfFeat, type, numOfLayers, params) {
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  const std::size_t lc = static_cast<std::size_t>(numOfLayers_ - 1);
  ia_.assign(clm::tableSize({n, n, lc, lc}, "the interaction table"), 0.0f);
  initActs();
}

void CC_FS_CLM::load(char*) { sorryNotDefined(); }
void CC_FS_CLM::save(char*) { sorryNotDefined(); }

float CC_FS_CLM::getIA(int r, int r2, int k, int l) {
  return tableIA(testFeatIndex(r), testFeatIndex(r2), testIAIndex(k), testIAIndex(l));
}

void CC_FS_CLM::setIA(int r, int r2, int k, int l, float v) {
  std::size_t i = iaIndex(testFeatIndex(r), testFeatIndex(r2), testIAIndex(k), testIAIndex(l));
  // A refused value leaves the old entry as it was.
  if (clm::finiteOrRefuse(v)) ia_[i] = v;
}

// Cost grows with the square of both sizes: 100 features and 3 layers take 90,000 calls to ia.
// Results are stored as returned, without applying the binary flag here.
void CC_FS_CLM::computeIA() {
  const int lc = numOfLayers_ - 1;
  for (int r = 0; r < maxNumOfFeat_; ++r)
    for (int r2 = 0; r2 < maxNumOfFeat_; ++r2)
      for (int k = 0; k < lc; ++k)
        for (int l = 0; l < lc; ++l)
          ia_[iaIndex(r, r2, k, l)] =
              ccFeat_[static_cast<std::size_t>(r)]->ia(k, l, ccFeat_[static_cast<std::size_t>(r2)], iaParams_);
}

std::unique_ptr<float[]> CC_FS_CLM::getIAFeatMatrix(int k, int l) {
  k = testIAIndex(k);
  l = testIAIndex(l);
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  std::unique_ptr<float[]> out(new float[n * n]);
  for (int r = 0; r < maxNumOfFeat_; ++r)
    for (int r2 = 0; r2 < maxNumOfFeat_; ++r2)
      out[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(r2)] = tableIA(r, r2, k, l);
  return out;
}

std::unique_ptr<float[]> CC_FS_CLM::getIALayerMatrix(int r, int r2) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  const int lc = numOfLayers_ - 1;
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(lc) * static_cast<std::size_t>(lc)]);
  for (int k = 0; k < lc; ++k)
    for (int l = 0; l < lc; ++l) out[static_cast<std::size_t>(k * lc + l)] = tableIA(r, r2, k, l);
  return out;
}

void CC_FS_CLM::dynamics(int n) {
  if (n < 1 || !featuresInUse()) return;
  const int lc = numOfLayers_ - 1;
  for (int step = 0; step < n; ++step) {
    const int r = getRandFeat();
    const int a = getRandLayer();
    float* x = actRow(r);
    const float S = columnSum(r);
    const float h = sig_[static_cast<std::size_t>(r)];
    if (a == 0) {
      const float d = J_ + T_ - bgStrength_;
      // A zero divisor ends the step with the activation unchanged, and the step still counts
      // towards n.
      if (d == 0.0f) continue;
      const float s = S - x[0];
      x[0] = testAct((h - s + x[0]) * J_ / d);
      continue;
    }
    float s = S - x[a];
    if (useBG_) s -= x[0];
    const float ar = att_[static_cast<std::size_t>(r)];
    float A = 0.0f;
    for (int j = 0; j < maxNumOfFeat_; ++j) {
      const float aj = att_[static_cast<std::size_t>(j)];
      const float* xj = actRow(j);
      // Index k stands for layer k + 1, so the background activation xj[0] adds nothing. The loop
      // also covers j = r, including the neuron's own term.
      for (int k = 0; k < lc; ++k) A += tableIA(r, j, a - 1, k) * ar * aj * xj[k + 1];
    }
    const float frr = tableIA(r, r, a - 1, a - 1);
    const float d = J_ + T_ - frr;
    if (d == 0.0f) continue;
    // A contains the neuron's own contribution, ar * frr * ar * x[a], which is taken out here
    // because frr already enters through the divisor d.
    x[a] = testAct(((h - s) * J_ + (A - ar * frr * ar * x[a])) / d);
  }
}
