// CLM: what every competitive layer model network shares: sizes and flags, the
// constants J and T, significance and attention, activations, features, random
// draws, winners and the quality of a grouping against a target grouping.
#ifndef KAVREL_CLM_H
#define KAVREL_CLM_H

#include <cstddef>
#include <memory>
#include <vector>

#include "Feature.h"
#include "Rand48.h"
#include "clm_util.h"

class CLM {
 public:
  // Takes no value from its arguments; starts the network's generator from the clock.
  CLM(int numOfFeat, int type, float* params);
  virtual ~CLM();
  CLM(const CLM&) = delete;
  CLM& operator=(const CLM&) = delete;

  virtual void load(char* name);
  virtual void save(char* name);

  // Restarts the network's random generator: runs from the same value repeat.
  void initRandom(long start) { rand_.init(start); }

  // ---- values and flags
  int getBinary() const { return binary_; }
  int getMaxNumOfFeat() const { return maxNumOfFeat_; }
  int getDimOfFeat() const { return dimOfFeat_; }
  int getNumOfLayers() const { return numOfLayers_; }
  int getNumOfFeat() const { return numOfFeat_; }
  int getUseBG() const { return useBG_; }
  float getBGStrength() const { return bgStrength_; }
  float getJ() const { return J_; }
  float getT() const { return T_; }
  void setBinary(int b) { binary_ = b; }
  void setJ(float j);
  void setT(float t);
  void setBackground(int useBG, float strength);
  void setNumOfFeat(int n);
  void deleteFeat() { numOfFeat_ = 0; }
  std::unique_ptr<float[]> getIAParams() const;
  void setIAParams(const float* p);

  // ---- maps, activations and features
  std::unique_ptr<float[]> getSigMap() const;
  std::unique_ptr<float[]> getAttentionMap() const;
  void setSigMap(const float* v);
  void setAttentionMap(const float* v);
  float getSig(int r);
  void setSig(int r, float v);
  float getAttention(int r);
  void setAttention(int r, float v);
  float getAct(int r, int a);
  void setAct(int r, int a, float v);
  std::unique_ptr<float[]> getLayerActs(int a);
  void setLayerActs(int a, const float* v);
  std::unique_ptr<float[]> getFeature(int r);
  void setFeature(int r, const float* v);
  void addFeat(const float* v);
  std::unique_ptr<float[]> getFeatComp(int c);
  void setFeatComps(int c, const float* v);
  void initActs();

  // ---- winners and quality
  int getWinnerLayer(int r);
  float getWinnerAct(int r);
  std::unique_ptr<int[]> getAssignment();
  std::unique_ptr<float[]> getWinnerActs();
  float quality1(const float* first, const float* second);
  float quality2(const float* first, const float* firstClasses, const float* second,
                 const float* secondClasses);

  // ---- random draws
  int getRandInt(int n);
  int getRandFeat() { return getRandInt(numOfFeat_); }
  int getRandAttentFeat();
  int getRandLayer();
  float getRndGauss(float mean, float sd);

  // ---- value and index tests
  static float binary(float v) { return v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f); }
  static float testAct(float v) { return v > 0.0f ? v : 0.0f; }
  static float testAttention(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
  int testFeatIndex(int r) const;
  int testLayerIndex(int a) const;
  int testCompIndex(int c) const;

 protected:
  // Sizes, maps and activation rows of a network of numOfFeat slots and L layers.
  void allocate(int numOfFeat, int numOfLayers);
  // Corrects a feature count below 2 with its message.
  static int atLeastTwoFeatures(int numOfFeat);
  // Builds one feature per slot with make(); typed receives the same objects.
  template <class F, class Make>
  void buildFeatures(std::vector<F*>& typed, Make make);
  // Moves the components of all features side by side into one table, feature
  // r's at featureRow(r), where the features keep them; false (nothing moved)
  // unless all features have the network's dimension.
  bool placeFeatureComponents();
  const float* featureRow(int r) const {
    return &featComps_[static_cast<std::size_t>(r) * static_cast<std::size_t>(dimOfFeat_)];
  }
  // Activation rows of L entries per slot, made anew.
  void resizeActs(int numOfLayers);
  // Dynamics need a feature in use; prints why not otherwise.
  bool featuresInUse() const;
  // Attention-weighted choice needs a feature in use with attention above 0.
  bool attentionInUse() const;
  int drawAttentFeat();
  double drand() { return rand_.next(); }
  float* actRow(int r) { return &act_[static_cast<std::size_t>(r) * static_cast<std::size_t>(numOfLayers_)]; }
  // S(r): the sum of the feature's activations over all layers.
  float columnSum(int r) {
    const float* x = actRow(r);
    float s = 0.0f;
    for (int b = 0; b < numOfLayers_; ++b) s += x[b];
    return s;
  }
  // New array of N * N zeros, then n times for random r, r': entry r * N + r' = value(r, r').
  template <class Value>
  std::unique_ptr<float[]> drawnPairMatrix(int n, Value value);
  // New array of N zeros, then n times for a random r': entry r' = value(r').
  template <class Value>
  std::unique_ptr<float[]> drawnPartnerVector(int n, Value value);
  float& act(int r, int a) { return actRow(r)[a]; }
  void sorryNotDefined() const;

  int binary_ = 0;
  int maxNumOfFeat_ = 0;
  int dimOfFeat_ = 0;
  int numOfLayers_ = 0;
  int numOfFeat_ = 0;
  int useBG_ = 0;
  float bgStrength_ = 0.0f;
  float J_ = 0.0f;
  float T_ = 0.0f;
  float iaParams_[10] = {};
  std::vector<float> sig_;
  std::vector<float> att_;
  // Every attention is 1: a draw (u < 1) accepts any feature without reading the map.
  bool fullAttention_ = true;
  std::vector<float> act_;  // slot-major: act_[r * L + a]
  std::vector<float> featComps_;  // [N][dim] once placed; outlives the features
  std::vector<std::unique_ptr<Feature>> features_;
  Rand48 rand_;

 private:
  float quality(const float* first, const float* firstClasses, const float* second, const float* secondClasses);
};

template <class F, class Make>
void CLM::buildFeatures(std::vector<F*>& typed, Make make) {
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  features_.clear();
  typed.clear();
  features_.reserve(n);
  typed.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto f = make();
    if (i == 0) {
      dimOfFeat_ = f->getFeatDim();
      clm::tableSize({n, static_cast<std::size_t>(dimOfFeat_)}, "the feature components");
    }
    typed.push_back(f.get());
    features_.push_back(std::move(f));
  }
  for (float& p : iaParams_) p = 0.0f;
}

template <class Value>
std::unique_ptr<float[]> CLM::drawnPairMatrix(int n, Value value) {
  const std::size_t m = static_cast<std::size_t>(maxNumOfFeat_);
  std::unique_ptr<float[]> out(new float[m * m]());
  for (int i = 0; i < n; ++i) {
    const int r = getRandFeat();
    const int r2 = getRandFeat();
    out[static_cast<std::size_t>(r) * m + static_cast<std::size_t>(r2)] = static_cast<float>(value(r, r2));
  }
  return out;
}

template <class Value>
std::unique_ptr<float[]> CLM::drawnPartnerVector(int n, Value value) {
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]());
  for (int i = 0; i < n; ++i) {
    const int r2 = getRandFeat();
    out[static_cast<std::size_t>(r2)] = static_cast<float>(value(r2));
  }
  return out;
}

#endif
