#include "CC_SRS_CLM.h"

CC_SRS_CLM::CC_SRS_CLM(int numOfFeat, int type, int numOfLayers, float* params)
    : SRS_Messages<CC_CLM>(numOfFeat, type, numOfLayers, params) {
  allocMessages();
  initActs();
}

void CC_SRS_CLM::load(char*) { sorryNotDefined(); }
void CC_SRS_CLM::save(char*) { sorryNotDefined(); }

float CC_SRS_CLM::getIA(int r, int r2, int k, int l) {
  return featureIA(testFeatIndex(r), testFeatIndex(r2), testIAIndex(k), testIAIndex(l));
}

std::unique_ptr<float[]> CC_SRS_CLM::getIAFeatMatrix(int n, int k, int l) {
  k = testIAIndex(k);
  l = testIAIndex(l);
  const std::size_t m = static_cast<std::size_t>(maxNumOfFeat_);
  std::unique_ptr<float[]> out(new float[m * m]());
  for (int i = 0; i < n; ++i) {
    int r = getRandFeat();
    int r2 = getRandFeat();
    out[static_cast<std::size_t>(r) * m + static_cast<std::size_t>(r2)] = featureIA(r, r2, k, l);
  }
  return out;
}

// Entry k * L + l holds the interaction of layers k and l, that is of interaction
// indices k - 1 and l - 1; pairs with the background layer have none and stay 0.
std::unique_ptr<float[]> CC_SRS_CLM::getIALayerMatrix(int n, int r, int r2) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  const std::size_t L = static_cast<std::size_t>(numOfLayers_);
  std::unique_ptr<float[]> out(new float[L * L]());
  for (int i = 0; i < n; ++i) {
    int k = getRandLayer();
    int l = getRandLayer();
    if (k != 0 && l != 0)
      out[static_cast<std::size_t>(k) * L + static_cast<std::size_t>(l)] = featureIA(r, r2, k - 1, l - 1);
  }
  return out;
}

void CC_SRS_CLM::send(int r, int r2, int a, int b, float f) {
  counter_[index(r2, b)] += 1;
  if (a != 0 && b != 0) support_[index(r2, b)] += f * act(r, a);
}

void CC_SRS_CLM::sendMessage(int r, int r2, int a, int b, float f) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  a = testLayerIndex(a);
  b = testLayerIndex(b);
  if (clm::finiteOrRefuse(f)) send(r, r2, a, b, f);
}

void CC_SRS_CLM::update(int r, int a) { updateChecked(testFeatIndex(r), testLayerIndex(a)); }

void CC_SRS_CLM::updateChecked(int r, int a) {
  const std::size_t i = index(r, a);
  const int k0 = counter_[i];
  const float k = messageCount(k0);
  if (k0 < receive_) return;
  const float s = columnRest(r, a);
  const float h = sig_[static_cast<std::size_t>(r)];
  if (a == 0) {
    const float d = k - bgStrength_;
    if (d != 0.0f) act(r, 0) = testAct(((h - s) * k / d) * (1.0f + T_));
  } else if (k != 0.0f) {
    act(r, a) = testAct((((h - s) * k + support_[i]) / k) * (1.0f + T_));
  }
  counter_[i] = 0;
  support_[i] = 0.0f;
}

void CC_SRS_CLM::dynamics(int n) {
  if (n < 1 || !canDraw()) return;
  for (int step = 0; step < n; ++step) {
    const int r = drawAttentFeat();
    const int a = getRandLayer();
    updateChecked(r, a);
    for (int m = 0; m < send_; ++m) {
      const int r2 = drawAttentFeat();
      const int b = getRandLayer();
      const float f = (a != 0 && b != 0) ? featureIA(r, r2, a - 1, b - 1) : 0.0f;
      send(r, r2, a, b, f);
    }
  }
}
