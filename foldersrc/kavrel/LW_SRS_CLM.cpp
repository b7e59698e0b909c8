#include "LW_SRS_CLM.h"

LW_SRS_CLM::LW_SRS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params)
    : SRS_Messages<LW_CLM>(numOfFeat, numOfLayerClasses, false) {
  buildLWFeatures(type, params);
  allocMessages();
  initActs();
}

LW_SRS_CLM::LW_SRS_CLM(int numOfFeat, int, int numOfLayerClasses, float*, int)
    : SRS_Messages<LW_CLM>(numOfFeat, numOfLayerClasses, true) {
  allocMessages();
}

void LW_SRS_CLM::load(char*) { sorryNotDefined(); }
void LW_SRS_CLM::save(char*) { sorryNotDefined(); }

float LW_SRS_CLM::getIA(int r, int r2, int c) {
  return featureIA(testFeatIndex(r), testFeatIndex(r2), testLayerClass(c));
}

std::unique_ptr<float[]> LW_SRS_CLM::getIAVector(int r, int c, int n) {
  r = testFeatIndex(r);
  c = testLayerClass(c);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]());
  for (int i = 0; i < n; ++i) {
    const int r2 = getRandFeat();
    out[static_cast<std::size_t>(r2)] = featureIA(r, r2, c);
  }
  return out;
}

std::unique_ptr<float[]> LW_SRS_CLM::getIAFeatMatrix(int c, int n) {
  c = testLayerClass(c);
  const std::size_t m = static_cast<std::size_t>(maxNumOfFeat_);
  std::unique_ptr<float[]> out(new float[m * m]());
  for (int i = 0; i < n; ++i) {
    const int r = getRandFeat();
    const int r2 = getRandFeat();
    out[static_cast<std::size_t>(r) * m + static_cast<std::size_t>(r2)] = featureIA(r, r2, c);
  }
  return out;
}

std::unique_ptr<float[]> LW_SRS_CLM::getIALayerVector(int r, int r2, int n) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(numOfLayerClasses_)]());
  drawClasses(n, [&](int c) { out[static_cast<std::size_t>(c)] = featureIA(r, r2, c); });
  return out;
}

void LW_SRS_CLM::sendMessage(int r, int r2, int a, float f) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  a = testLayerIndex(a);
  if (clm::finiteOrRefuse(f)) send(r, r2, a, f);
}

void LW_SRS_CLM::update(int r, int a) { updateChecked(testFeatIndex(r), testLayerIndex(a)); }

// With k messages received, k takes the place of J: the support collected from
// k - 1 random partners is weighed against the feature's own column term.
void LW_SRS_CLM::updateChecked(int r, int a) {
  const std::size_t i = index(r, a);
  const int k0 = counter_[i];
  const float k = messageCount(k0);
  if (k0 < receive_) return;
  const float s = columnRest(r, a);
  const float h = sig_[static_cast<std::size_t>(r)];
  if (a == 0) {
    const float d = k - bgStrength_;
    const float q = (1.0f + T_) * d;
    if (d != 0.0f && q != 0.0f) act(r, 0) = testAct((h - s) * k / q);
  } else {
    const float q = (1.0f + T_) * k;
    if ((T_ + 1.0f) * k != 0.0f)
      act(r, a) = testAct((support_[i] * weights_[static_cast<std::size_t>(classIndex(a))] + (h - s) * k) / q);
  }
  counter_[i] = 0;
  support_[i] = 0.0f;
}

void LW_SRS_CLM::dynamics(int n) {
  if (n < 1 || !canDraw()) return;
  for (int step = 0; step < n; ++step) {
    const int r = drawAttentFeat();
    const int a = getRandLayer();
    updateChecked(r, a);
    for (int m = 0; m < send_; ++m) {
      if (a != 0) {
        const int r2 = drawAttentFeat();
        send(r, r2, a, featureIA(r, r2, classIndex(a)));
      } else {
        send(r, drawAttentFeat(), 0, 0.0f);
      }
    }
  }
}
