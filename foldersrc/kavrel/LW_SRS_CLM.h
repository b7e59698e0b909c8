// LW_SRS_CLM: layer-wise network with sparse random support; keeps no table.
// Features send messages to random features, and a feature updates once enough
// messages have arrived.
#ifndef KAVREL_LW_SRS_CLM_H
#define KAVREL_LW_SRS_CLM_H

#include <memory>

#include "LW_CLM.h"
#include "SRS_Messages.h"

class LW_SRS_CLM : public SRS_Messages<LW_CLM> {
 public:
  LW_SRS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params);

  void load(char* name) override;
  void save(char* name) override;

  float getIA(int r, int r2, int c);
  std::unique_ptr<float[]> getIAVector(int r, int c, int n);
  std::unique_ptr<float[]> getIAFeatMatrix(int c, int n);
  std::unique_ptr<float[]> getIALayerVector(int r, int r2, int n);
  void sendMessage(int r, int r2, int a, float f);
  void update(int r, int a);
  void dynamics(int n);

 protected:
  // Base of an adaptive network: sizes, classes, weights and messages, no features.
  LW_SRS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params, int adaptive);
  void restartLayers() override {
    resizeMessages();
    initActs();
  }
  void send(int r, int r2, int a, float f) {
    Messages& m = msg_[index(r2, a)];
    m.count += 1;
    if (a != 0) m.support += f * act(r, a);
  }
  void updateChecked(int r, int a);
  // Layers drawn until n of them have a class above 0; set(k) for class index k of each.
  template <class Set>
  void drawClasses(int n, Set set) {
    for (int drawn = 0; drawn < n;) {
      const int k = layerClass_[static_cast<std::size_t>(getRandLayer())];
      if (k < 1) continue;
      set(k - 1);
      ++drawn;
    }
  }
};

#endif
