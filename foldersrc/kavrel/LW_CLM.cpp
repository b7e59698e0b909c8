/*
 * Keeps the layer classes, class weights and class parameters that the layer-wise networks build
 * on. The constructor gives each class one layer behind layer 0; setNumOfLayers later rebuilds the
 * layer-to-class map and lets the derived network restart through restartLayers. Weights are held
 * twice: the setters write the raw ones, and normaliseWeights derives from them the scaled ones
 * that the getters and the update rules read. Class indices passed in go through testLayerClass
 * before they reach a vector.
 */
#include "LW_CLM.h"

#include <algorithm>
#include <cstdio>

LW_CLM::LW_CLM(int numOfFeat, int numOfLayerClasses, bool adaptive) : CLM(numOfFeat, 0, nullptr) {
  adaptive_ = adaptive ? 1 : 0;
  numOfFeat = atLeastTwoFeatures(numOfFeat);
  if (numOfLayerClasses < 1) {
    std::puts(
        "\n There must be at least one class of layers in the CLM! Reset Number of layers classes to 1!!!");
    numOfLayerClasses = 1;
  }
  // L is the class count plus 1 and must fit an int, so INT_MAX - 1 is the largest count that
  // passes.
  if (numOfLayerClasses > INT_MAX - 1) throw CLMError("too many layer classes; the network is not built");
  numOfLayerClasses_ = numOfLayerClasses;
  const int L = numOfLayerClasses + 1;
  allocate(numOfFeat, L);
  J_ = 2.0f * static_cast<float>(numOfFeat);
  const std::size_t C = static_cast<std::size_t>(numOfLayerClasses);
  layerClass_.resize(static_cast<std::size_t>(L));
  for (int l = 0; l < L; ++l) layerClass_[static_cast<std::size_t>(l)] = l;
  rawWeights_.assign(C, 1.0f);
  weights_.assign(C, 1.0f);
  classParams_.assign(clm::tableSize({C, 10}, "the class parameters"), 0.0f);
}

void LW_CLM::buildLWFeatures(int type, float* params) {
  buildFeatures(lwFeat_, [&] { return makeLWFeature(type, params); });
  // The table path of featureIA needs all three conditions. They are tested in order, so
  // components move into the table only when every feature is a point feature; otherwise features
  // are reached through their virtual ia.
  pointFeatures_ = !lwFeat_.empty() &&
                   std::all_of(lwFeat_.begin(), lwFeat_.end(),
                               [](LW_Feature* f) { return dynamic_cast<LW_Point_Feature*>(f) != nullptr; }) &&
                   placeFeatureComponents();
}

int LW_CLM::testLayerClass(int c) const {
  return clm::clampIndex(c, numOfLayerClasses_, "/n Negative layer class index, return index 0 !!! /n", false,
                         "/n Layer class index too large, return maximal index %i !!! /n");
}

int LW_CLM::getLayerClass(int a) { return layerClass_[static_cast<std::size_t>(testLayerIndex(a))]; }

int LW_CLM::getFeatClass(int r) { return layerClass_[static_cast<std::size_t>(getWinnerLayer(testFeatIndex(r)))]; }

std::unique_ptr<int[]> LW_CLM::getFeatureClasses() {
  std::unique_ptr<int[]> out(new int[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int i = 0; i < maxNumOfFeat_; ++i) out[static_cast<std::size_t>(i)] = getFeatClass(i);
  return out;
}

std::unique_ptr<int[]> LW_CLM::getNumbersOfLayers() {
  std::unique_ptr<int[]> out(new int[static_cast<std::size_t>(numOfLayerClasses_)]());
  // Starts at layer 1, since layer 0 has class 0 and classIndex would give -1 for it.
  for (int a = 1; a < numOfLayers_; ++a) ++out[static_cast<std::size_t>(classIndex(a))];
  return out;
}

// Layer 0 keeps class 0; then counts[c] layers of class c + 1 for each class index
// in order. The caller's counts are only read.
void LW_CLM::setNumOfLayers(const float* counts) {
  const std::size_t C = static_cast<std::size_t>(numOfLayerClasses_);
  if (!clm::finiteOrRefuse(counts, C)) return;
  std::vector<int> n(C);
  std::size_t total = 1;
  for (std::size_t c = 0; c < C; ++c) {
    n[c] = clm::truncToInt(testAct(counts[c]));
    total += static_cast<std::size_t>(n[c]);
  }
  // If no class asks for a layer, the first class gets one, so a layer besides layer 0 always
  // exists.
  if (total <= 1) {
    total = 2;
    n[0] = 1;
  }
  // Tested before any member changes, so a refusal leaves the old layers in force.
  if (!clm::tableFits({static_cast<std::size_t>(maxNumOfFeat_), total}, nullptr)) {
    std::puts("\n Too many layers for the activation table, nothing is changed !!! ");
    return;
  }
  const int L = static_cast<int>(total);
  if (L != numOfLayers_) {
    layerClass_.assign(total, 0);
    resizeActs(L);
  }
  layerClass_[0] = 0;
  std::size_t l = 1;
  // With n = {2, 0, 1} the map becomes 0, 1, 1, 3, and class 2 has no layer.
  for (std::size_t c = 0; c < C; ++c)
    for (int i = 0; i < n[c]; ++i) layerClass_[l++] = static_cast<int>(c) + 1;
  numOfLayers_ = L;
  // Comes last so that the override meets the new map and layer count.
  restartLayers();
}

// Divides by the largest raw weight, so the strongest class gets 1: raw {1, 4} gives {0.25, 1}.
// Because m starts at 0, both sets go back to 1 when no raw weight is positive.
void LW_CLM::normaliseWeights() {
  float m = 0.0f;
  for (float w : rawWeights_)
    if (w > m) m = w;
  if (m != 0.0f) {
    for (std::size_t c = 0; c < rawWeights_.size(); ++c) weights_[c] = rawWeights_[c] / m;
  } else {
    std::printf("/n All layer weights equal zero!!! Setting all layer weights to one !!! /n");
    std::fill(rawWeights_.begin(), rawWeights_.end(), 1.0f);
    std::fill(weights_.begin(), weights_.end(), 1.0f);
  }
}

std::unique_ptr<float[]> LW_CLM::getLayerWeights() {
  std::unique_ptr<float[]> out(new float[weights_.size()]);
  std::copy(weights_.begin(), weights_.end(), out.get());
  return out;
}

float LW_CLM::getLayerWeight(int c) { return weights_[static_cast<std::size_t>(testLayerClass(c))]; }

// Here w is a raw weight: setting 4 beside a raw 1 reads back as 1 and lowers the other class to
// 0.25.
void LW_CLM::setLayerWeight(int c, float w) {
  c = testLayerClass(c);
  if (!clm::finiteOrRefuse(w)) return;
  rawWeights_[static_cast<std::size_t>(c)] = w;
  normaliseWeights();
}

void LW_CLM::setLayerWeights(const float* w) {
  if (!clm::finiteOrRefuse(w, rawWeights_.size())) return;
  for (std::size_t c = 0; c < rawWeights_.size(); ++c) rawWeights_[c] = testAct(w[c]);
  normaliseWeights();
}

void LW_CLM::initLayerWeights() {
  std::fill(rawWeights_.begin(), rawWeights_.end(), 1.0f);
  normaliseWeights();
}

// Repeated calls add up because the raw weight grows: from raw {1, 1}, c1 = 0 and c2 = 1 give raw
// {2, 1} and weights {1, 0.5}. Equal indices leave the raw weights alone.
void LW_CLM::adaptLayerWeights(int c1, int c2) {
  if (c1 != c2) rawWeights_[static_cast<std::size_t>(testLayerClass(c1))] += 1.0f;
  normaliseWeights();
}

std::unique_ptr<float[]> LW_CLM::getIAParams(int c) {
  const float* p = classParams(testLayerClass(c));
  std::unique_ptr<float[]> out(new float[10]);
  std::copy(p, p + 10, out.get());
  return out;
}

// Replaces all ten values or, when they are refused, none. A table filled from the old values does
// not follow: LW_FS_CLM needs computeIA(c) afterwards, while LW_SRS_CLM uses the parameters at
// each interaction.
void LW_CLM::setIAParams(int c, const float* p) {
  float* q = classParams(testLayerClass(c));
  if (clm::finiteOrRefuse(p, 10)) std::copy(p, p + 10, q);
}
