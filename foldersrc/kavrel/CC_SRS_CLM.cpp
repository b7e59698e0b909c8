/*
 * Works out interactions between features on demand and runs a network whose features send
 * messages to randomly drawn partners. A message adds to a count and a support sum kept for the
 * receiving feature and layer, and an update turns these into a new activation. The public entry
 * points correct their indices and then call unchecked workers, which dynamics calls directly.
 */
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
  return drawnPairMatrix(n, [&](int r, int r2) { return featureIA(r, r2, k, l); });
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
  Messages& m = msg_[index(r2, b)];
  m.count += 1;
  // A message to or from the background layer still raises the count above but brings no support.
  if (a != 0 && b != 0) m.support += f * act(r, a);
}

void CC_SRS_CLM::sendMessage(int r, int r2, int a, int b, float f) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  a = testLayerIndex(a);
  b = testLayerIndex(b);
  if (clm::finiteOrRefuse(f)) send(r, r2, a, b, f);
}

void CC_SRS_CLM::update(int r, int a) { updateChecked(testFeatIndex(r), testLayerIndex(a)); }

// Here the factor (1 + T) multiplies the new activation.
void CC_SRS_CLM::updateChecked(int r, int a) {
  // Both branches leave x as it was when their divisor is 0. With h = 1, s = 0.5, k = 4, support =
  // 2 and T_ = 0, another layer gets (0.5 * 4 + 2) / 4 = 1.
  updateWith(r, a, [this](int a, float h, float s, float k, float support, float& x) {
    if (a == 0) {
      const float d = k - bgStrength_;
      if (d != 0.0f) x = testAct(((h - s) * k / d) * (1.0f + T_));
    } else if (k != 0.0f) {
      x = testAct((((h - s) * k + support) / k) * (1.0f + T_));
    }
  });
}

void CC_SRS_CLM::dynamics(int n) {
  messageSteps(
      n, [this](int r, int a) { updateChecked(r, a); },
      [this](int, int) {
        // The feature is drawn before the layer; swapping the two would change runs repeated from
        // the same seed.
        const int r2 = drawAttentFeat();
        return Partner{r2, getRandLayer()};
      },
      [this](int r, int a, const Partner& p) {
        const float f = (a != 0 && p.b != 0) ? featureIA(r, p.r2, a - 1, p.b - 1) : 0.0f;
        send(r, p.r2, a, p.b, f);
      });
}
