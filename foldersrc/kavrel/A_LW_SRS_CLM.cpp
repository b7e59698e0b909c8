/*
 * Finds a pair's basis function on demand: bf measures the proximity into the shared proxVec_ and
 * takes the winner, so nothing can go stale when prototypes change, but each query overwrites that
 * vector. The matrix and vector getters sample through the draw helpers, and dynamics uses the
 * same path for its messages.
 */
#include "A_LW_SRS_CLM.h"

A_LW_SRS_CLM::A_LW_SRS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params)
    : A_LW_CLM<LW_SRS_CLM>(numOfFeat, type, numOfLayerClasses, params) {
  initActs();
}

int A_LW_SRS_CLM::getBF(int r, int r2, int c) { return bf(testFeatIndex(r), testFeatIndex(r2), testLayerClass(c)); }

float A_LW_SRS_CLM::getIA(int r, int r2, int c) {
  c = testLayerClass(c);
  return coefOf(c, getBF(r, r2, c));
}

std::unique_ptr<float[]> A_LW_SRS_CLM::getBFFeatMatrix(int c, int n) {
  c = testLayerClass(c);
  return drawnPairMatrix(n, [&](int r, int r2) { return bf(r, r2, c); });
}

std::unique_ptr<float[]> A_LW_SRS_CLM::getBFVector(int r, int c, int n) {
  r = testFeatIndex(r);
  c = testLayerClass(c);
  return drawnPartnerVector(n, [&](int r2) { return bf(r, r2, c); });
}

std::unique_ptr<float[]> A_LW_SRS_CLM::getBFLayerVector(int r, int r2, int n) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  // Starts at zero because a class that is not drawn is never written; such a 0 looks the same as
  // basis function 0.
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(numOfLayerClasses_)]());
  drawClasses(n, [&](int c) { out[static_cast<std::size_t>(c)] = static_cast<float>(bf(r, r2, c)); });
  return out;
}

// Each step updates one neuron; then the feature reports its activation in every
// layer to each partner, the interaction computed once per run of layers of one class.
void A_LW_SRS_CLM::dynamics(int n) {
  messageSteps(
      n, [this](int r, int a) { updateChecked(r, a); },
      [this](int, int) { return Partner{drawAttentFeat(), 0}; },
      [this](int r, int, const Partner& p) {
        const int r2 = p.r2;
        float f = 0.0f;
        for (int l = 1; l < numOfLayers_; ++l) {
          const int cls = layerClass_[static_cast<std::size_t>(l)];
          // layerClass_ counts from 1, hence cls - 1. For layers 1 to 3 with classes 1, 1, 2 the
          // coefficient is computed at layers 1 and 3 and reused at 2.
          if (l == 1 || cls != layerClass_[static_cast<std::size_t>(l - 1)]) f = coefOf(cls - 1, bf(r, r2, cls - 1));
          send(r, r2, l, f);
        }
        if (useBG_) send(r, r2, 0, 0.0f);
      });
}
