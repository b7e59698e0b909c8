// A_LW_CLM: the adaptive part shared by A_LW_FS_CLM and A_LW_SRS_CLM, over either
// layer-wise base. For each layer class c a pair of features is described by its
// proximity vector; the nearest of K(c) prototypes is the pair's basis function,
// and its coefficient is the pair's interaction. Prototypes and coefficients are
// learned from features with target labels.
#ifndef KAVREL_A_LW_CLM_H
#define KAVREL_A_LW_CLM_H

#include <memory>
#include <vector>

#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"

template <class Base>
class A_LW_CLM : public Base {
 public:
  int getDimOfProto() const { return dimOfProto_; }
  int getNumOfProto(int c);
  void setProxVec(const float* v);
  int getWinnerBF(int c);

  // ---- coefficients, counts, lambda
  float getC(int c, int k);
  void setC(int c, int k, float v);
  float getCPlus(int c, int k);
  void setCPlus(int c, int k, float v);
  float getCMinus(int c, int k);
  void setCMinus(int c, int k, float v);
  std::unique_ptr<float[]> getCs(int c);
  std::unique_ptr<float[]> getCPluss(int c);
  std::unique_ptr<float[]> getCMinuss(int c);
  void setCs(int c, const float* v);
  void setCPluss(int c, const float* v);
  void setCMinuss(int c, const float* v);
  float getLambda(int c);
  float getLambdaMax(int c);
  float getLambdaMin(int c);
  std::unique_ptr<float[]> getLambdas();
  std::unique_ptr<float[]> getLambdaMaxs();
  std::unique_ptr<float[]> getLambdaMins();
  void setLambda(int c, float lambda);
  void setLambdas(const float* v);

  // ---- prototypes, scales, labels
  std::unique_ptr<float[]> getProto(int c, int k);
  void setProto(int c, int k, const float* v);
  float getProtoComp(int c, int k, int d);
  void setProtoComp(int c, int k, int d, float v);
  float getScale(int c, int d);
  void setScale(int c, int d, float v);
  std::unique_ptr<float[]> getScales(int c);
  void setScales(int c, const float* v);
  void setTargetLabels(const int* v);
  int testProtoIndex(int c, int k);
  int testProxIndex(int d);

  // ---- learning
  void train(int c, int numOfProto, int numOfSteps);
  void adaptProxStatistic(int c, int n);
  void initMean(int c);
  void initDeviat(int c);
  void adaptMeanExt(int c, const float* prox);
  void adaptDeviatExt(int c, const float* prox);
  void normMean(int c, int n);
  void normDeviat(int c, int n);
  void deviatToScale(int c);
  void setNumOfProto(int c, int k);
  void initProto(int c);
  void adaptProto(int c, int n);
  void adaptProtoExt(int c, const float* prox);
  void normProtoAct(int c, float norm);
  void resetProto(int c, float threshold, float explore);
  void adaptIACoefs(int c, int n);
  void adaptIACoefsExt(int c, int r, int r2, const float* prox);
  void normIACoefs(int c);

 protected:
  A_LW_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params);

  struct ClassModel {
    int numOfProto = 0;             // K
    std::vector<float> coef;        // C [K]
    std::vector<float> cPlus;       // C+ [K]
    std::vector<float> cMinus;      // C- [K]
    std::vector<float> protoAct;    // [K]
    std::vector<float> proto;       // [K][D], in scaled proximity space
    std::vector<float> protoSum;    // [K][D]
    std::vector<float> mean;        // [D]
    std::vector<float> deviation;   // [D]
    std::vector<float> scale;       // [D]
    float lambda = 1.0f;
    float lambdaMax = 1.0f;
    float lambdaMin = 1.0f;
  };

  // Feature r's proximity to r2 in class c, into the proximity vector.
  void pairProximity(int c, int r, int r2) {
    alwFeat_[static_cast<std::size_t>(r)]->proximity(c, alwFeat_[static_cast<std::size_t>(r2)], proxVec_.data(),
                                                     this->classParams(c));
  }
  // Nearest prototype of class c to the scaled proximity vector (c valid).
  int winner(int c) const;
  // Coefficient k of class c, binary when the flag is set; k is checked.
  float coefOf(int c, int k) {
    float f = cls_[static_cast<std::size_t>(c)].coef[static_cast<std::size_t>(testProtoIndex(c, k))];
    return this->binary_ ? CLM::binary(f) : f;
  }
  // The stored basis functions of class c no longer fit its prototypes.
  virtual void basisFunctionsChanged(int /*c*/) {}

  int dimOfProto_ = 0;
  std::vector<int> targetLabels_;  // [N]
  std::vector<float> proxVec_;     // [D]
  std::vector<ClassModel> cls_;    // [C]
  std::vector<ALW_Feature*> alwFeat_;

 private:
  ClassModel& model(int c) { return cls_[static_cast<std::size_t>(this->testLayerClass(c))]; }
  void resizeProtos(ClassModel& m, int k);
  void quantise(int c);
  void count(int c, int r, int r2);
  void drawPairProximity(int c);
  static int atLeastOneStep(int n);
};

extern template class A_LW_CLM<LW_FS_CLM>;
extern template class A_LW_CLM<LW_SRS_CLM>;

#endif
