// CC_SRS_CLM: cross-connection network with sparse random support; computes
// interactions on demand and lets features exchange messages with random partners.
#ifndef KAVREL_CC_SRS_CLM_H
#define KAVREL_CC_SRS_CLM_H

#include <memory>

#include "CC_CLM.h"
#include "SRS_Messages.h"

class CC_SRS_CLM : public SRS_Messages<CC_CLM> {
 public:
  CC_SRS_CLM(int numOfFeat, int type, int numOfLayers, float* params);

  void load(char* name) override;
  void save(char* name) override;

  float getIA(int r, int r2, int k, int l);
  std::unique_ptr<float[]> getIAFeatMatrix(int n, int k, int l);
  std::unique_ptr<float[]> getIALayerMatrix(int n, int r, int r2);
  void sendMessage(int r, int r2, int a, int b, float f);
  void update(int r, int a);
  void dynamics(int n);

 private:
  void send(int r, int r2, int a, int b, float f);
  void updateChecked(int r, int a);
};

#endif
