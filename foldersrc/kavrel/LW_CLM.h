// LW_CLM: what the layer-wise networks share: layer classes, layer weights and the
// ten parameters of each class. Features interact only within one layer; all
// layers of a class share one interaction function. Class indices count from 0:
// index c stands for layer class c + 1.
#ifndef KAVREL_LW_CLM_H
#define KAVREL_LW_CLM_H

#include <memory>
#include <vector>

#include "CLM.h"

class LW_CLM : public CLM {
 public:
  using CLM::getIAParams;
  using CLM::setIAParams;

  int getNumOfLayerClasses() const { return numOfLayerClasses_; }
  int getLayerClass(int a);
  int getFeatClass(int r);
  std::unique_ptr<int[]> getFeatureClasses();
  std::unique_ptr<int[]> getNumbersOfLayers();
  void setNumOfLayers(const float* counts);
  std::unique_ptr<float[]> getLayerWeights();
  float getLayerWeight(int c);
  void setLayerWeight(int c, float w);
  void setLayerWeights(const float* w);
  void initLayerWeights();
  void adaptLayerWeights(int c1, int c2);
  std::unique_ptr<float[]> getIAParams(int c);
  void setIAParams(int c, const float* p);
  int testLayerClass(int c) const;

 protected:
  // Sizes, layer classes (one layer per class), weights and class parameters;
  // adaptive marks the base of an adaptive network, which brings its own features.
  LW_CLM(int numOfFeat, int numOfLayerClasses, bool adaptive);
  void buildLWFeatures(int type, float* params);
  // After setNumOfLayers: per-layer rows of the class made for the new L, activations restarted.
  virtual void restartLayers() = 0;
  // What featureIA reads of feature r, fetched ahead.
  void prefetchFeature(int r) const {
    if (pointFeatures_)
      __builtin_prefetch(featureRow(r));
    else if (!lwFeat_.empty())
      __builtin_prefetch(lwFeat_[static_cast<std::size_t>(r)]);
  }
  // Feature r's interaction with r' in class index c, binary when the flag is
  // set. Point features are read from the component table (the same values and
  // arithmetic as their ia) without reaching the objects.
  float featureIA(int r, int r2, int c) {
    if (lwFeat_.empty()) return 0.0f;
    float f = pointFeatures_
                  ? LW_Point_Feature::interaction(featureRow(r), featureRow(r2), dimOfFeat_, classParams(c))
                  : lwFeat_[static_cast<std::size_t>(r)]->ia(c, lwFeat_[static_cast<std::size_t>(r2)], classParams(c));
    return binary_ ? binary(f) : f;
  }
  int classIndex(int a) const { return layerClass_[static_cast<std::size_t>(a)] - 1; }
  float* classParams(int c) { return &classParams_[static_cast<std::size_t>(c) * 10]; }
  void normaliseWeights();

  int adaptive_ = 0;
  int numOfLayerClasses_ = 0;
  std::vector<int> layerClass_;     // [L]
  std::vector<float> rawWeights_;   // [C]
  std::vector<float> weights_;      // [C], normalised
  std::vector<float> classParams_;  // [C][10]
  std::vector<LW_Feature*> lwFeat_;
  bool pointFeatures_ = false;  // point features, components placed in one table
};

#endif
