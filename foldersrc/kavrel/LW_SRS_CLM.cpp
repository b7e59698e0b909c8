/*
 * Computes interactions on demand and gathers support through messages instead of a table. For
 * this, dynamics hands messageSteps three callbacks: one updates a feature in a layer, one draws a
 * partner, and one sends that partner the interaction. The receiver's count and support grow with
 * each message in send, and updateChecked turns them into a new activation.
 */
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
  return drawnPartnerVector(n, [&](int r2) { return featureIA(r, r2, c); });
}

std::unique_ptr<float[]> LW_SRS_CLM::getIAFeatMatrix(int c, int n) {
  c = testLayerClass(c);
  return drawnPairMatrix(n, [&](int r, int r2) { return featureIA(r, r2, c); });
}

std::unique_ptr<float[]> LW_SRS_CLM::getIALayerVector(int r, int r2, int n) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(numOfLayerClasses_)]());
  // A class drawn again rewrites its entry, and classes not drawn stay 0.
  drawClasses(n, [&](int c) { out[static_cast<std::size_t>(c)] = featureIA(r, r2, c); });
  return out;
}

void LW_SRS_CLM::sendMessage(int r, int r2, int a, float f) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  a = testLayerIndex(a);
  // A refused f sends nothing, so the receiver's message count stays as it was too.
  if (clm::finiteOrRefuse(f)) send(r, r2, a, f);
}

void LW_SRS_CLM::update(int r, int a) { updateChecked(testFeatIndex(r), testLayerIndex(a)); }

// With k messages received, k takes the place of J: the support collected from
// k - 1 random partners is weighed against the feature's own column term.
// Here (1 + T) divides; a zero denominator leaves the activation as it is.
void LW_SRS_CLM::updateChecked(int r, int a) {
  updateWith(r, a, [this](int a, float h, float s, float k, float support, float& x) {
    if (a == 0) {
      // Layer 0 uses no support; bgStrength_ lowers the divisor instead: k = 4, bgStrength_ = 2,
      // T_ = 0 and h - s = 0.5 give 0.5 * 4 / 2 = 1.
      const float d = k - bgStrength_;
      const float q = (1.0f + T_) * d;
      if (d != 0.0f && q != 0.0f) x = testAct((h - s) * k / q);
    } else {
      // With k = 4, T_ = 0, support 2, weight 1 and h - s = 0.5, testAct receives (2 + 0.5 * 4) /
      // 4 = 1.
      const float q = (1.0f + T_) * k;
      if (q != 0.0f) x = testAct((support * weights_[static_cast<std::size_t>(classIndex(a))] + (h - s) * k) / q);
    }
  });
}

void LW_SRS_CLM::dynamics(int n) {
  messageSteps(
      n, [this](int r, int a) { updateChecked(r, a); }, [this](int, int) { return Partner{drawAttentFeat(), 0}; },
      [this](int r, int a, const Partner& p) {
        // Layer 0 has no class, and its classIndex of -1 must not reach featureIA; its messages
        // carry 0 and only raise the count.
        send(r, p.r2, a, a != 0 ? featureIA(r, p.r2, classIndex(a)) : 0.0f);
      });
}
