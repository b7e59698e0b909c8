/*
 * Learns, for each layer class, how strongly two features should interact given a vector of
 * proximities between them. Random pairs first give the mean and spread of the proximities, and
 * the inverse spread becomes a scale; prototypes are then fitted to the scaled vectors, and
 * labelled pairs are counted at their nearest prototype. The shares of same-group and other pairs,
 * weighted by lambda, become one coefficient per prototype. The steps share proxVec_, which holds
 * the current pair, and the per-class model, so a proximity vector must be in place before a
 * winner is sought. train runs the whole sequence in order; the Ext methods let a caller feed
 * single vectors instead.
 */
#include "A_LW_CLM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Prototype count each class starts with; setNumOfProto replaces it later.
constexpr int kInitialProtos = 10;

// Gives the caller an array of its own, so later changes to the model do not show in it and
// writing to it does not change the model. The length is not returned; the caller has to know it.
std::unique_ptr<float[]> copyOf(const std::vector<float>& v) {
  std::unique_ptr<float[]> out(new float[v.size()]);
  std::copy(v.begin(), v.end(), out.get());
  return out;
}
}  // namespace

template <class Base>
A_LW_CLM<Base>::A_LW_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params)
    : Base(numOfFeat, type, numOfLayerClasses, params, 1) {
  // The features must exist before the next step, which asks the first one for the length D of the
  // proximity vector. The tables below are sized by that D.
  this->buildFeatures(alwFeat_, [&] { return makeALWFeature(type, params); });
  dimOfProto_ = alwFeat_[0]->getDimOfProx();
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  clm::tableSize({static_cast<std::size_t>(kInitialProtos), D}, "the prototypes");
  // Until setTargetLabels is called, the features share label 1, so pairs count as belonging to
  // one group.
  targetLabels_.assign(static_cast<std::size_t>(this->maxNumOfFeat_), 1);
  proxVec_.assign(D, 0.0f);
  cls_.resize(static_cast<std::size_t>(this->numOfLayerClasses_));
  for (ClassModel& m : cls_) {
    m.mean.assign(D, 0.0f);
    m.deviation.assign(D, 0.0f);
    // A scale of 1 leaves proximities as they are until deviatToScale or a setter supplies other
    // values.
    m.scale.assign(D, 1.0f);
    resizeProtos(m, kInitialProtos);
  }
}

template <class Base>
void A_LW_CLM<Base>::resizeProtos(ClassModel& m, int k) {
  const std::size_t K = static_cast<std::size_t>(k);
  m.numOfProto = k;
  m.coef.assign(K, 0.0f);
  m.cPlus.assign(K, 0.0f);
  m.cMinus.assign(K, 0.0f);
  m.protoAct.assign(K, 0.0f);
  m.proto.assign(K * static_cast<std::size_t>(dimOfProto_), 0.0f);
  m.protoSum.assign(K * static_cast<std::size_t>(dimOfProto_), 0.0f);
}

// ---- index tests ------------------------------------------------------------------

template <class Base>
int A_LW_CLM<Base>::testProtoIndex(int c, int k) {
  // Bad indices are pulled to the nearest valid one with a message, not refused: with 10
  // prototypes, k = 12 becomes 9 and k = -1 becomes 0. This relies on a class having at least one
  // prototype, which setNumOfProto sees to.
  c = this->testLayerClass(c);
  const int K = cls_[static_cast<std::size_t>(c)].numOfProto;
  if (k < 0) {
    std::fputs("/n Negative prototype index, return index 0 !!! /n", stdout);
    return 0;
  }
  if (k >= K) {
    std::printf("/n Layer class %i has only %i prototype, return maximal index %i !!! /n", c, K, K - 1);
    return K - 1;
  }
  return k;
}

template <class Base>
int A_LW_CLM<Base>::testProxIndex(int d) {
  if (d < 0) {
    std::fputs("/n Negative vector component, return index 0 !!! /n", stdout);
    return 0;
  }
  if (d >= dimOfProto_) {
    std::printf("/n Proximity space has only %i dimensions, return maximal index %i !!! /n", dimOfProto_,
                dimOfProto_ - 1);
    return dimOfProto_ - 1;
  }
  return d;
}

// ---- basis functions ------------------------------------------------------------------

template <class Base>
int A_LW_CLM<Base>::getNumOfProto(int c) {
  return model(c).numOfProto;
}

template <class Base>
void A_LW_CLM<Base>::setProxVec(const float* v) {
  // The vector is taken over whole or not at all; a refused one leaves the previous pair's
  // proximities in place.
  if (clm::finiteOrRefuse(v, proxVec_.size())) std::copy(v, v + proxVec_.size(), proxVec_.begin());
}

template <class Base>
int A_LW_CLM<Base>::winner(int c) const {
  // Nearest prototype by squared Euclidean distance. Prototypes are stored in scaled coordinates
  // while proxVec_ is raw, so the scale is applied here: p = 1.2, scale 2 and proximity 0.5 differ
  // by 0.2 and add 0.04. Unlike the public methods it does not test c, so callers must.
  const ClassModel& m = cls_[static_cast<std::size_t>(c)];
  if (m.numOfProto < 1) return 0;
  const int D = dimOfProto_;
  float best = 1e7f;
  int win = 0;
  for (int k = 0; k < m.numOfProto; ++k) {
    const float* p = &m.proto[static_cast<std::size_t>(k) * static_cast<std::size_t>(D)];
    float dist = 0.0f;
    for (int d = 0; d < D; ++d) {
      float e = p[d] - m.scale[static_cast<std::size_t>(d)] * proxVec_[static_cast<std::size_t>(d)];
      dist += e * e;
    }
    // Strictly smaller, so among equal distances the lowest index wins. If no distance lies below
    // 1e7, index 0 is returned.
    if (dist < best) {
      best = dist;
      win = k;
    }
  }
  return win;
}

template <class Base>
int A_LW_CLM<Base>::getWinnerBF(int c) {
  return winner(this->testLayerClass(c));
}

// ---- coefficients, counts, lambda ------------------------------------------------------

namespace {
template <class M>
float& at(M& m, std::vector<float> M::*field, int k) {
  // Does no range test; k must have passed testProtoIndex.
  return (m.*field)[static_cast<std::size_t>(k)];
}
}  // namespace

template <class Base>
float A_LW_CLM<Base>::getC(int c, int k) {
  c = this->testLayerClass(c);
  return at(cls_[static_cast<std::size_t>(c)], &ClassModel::coef, testProtoIndex(c, k));
}

template <class Base>
void A_LW_CLM<Base>::setC(int c, int k, float v) {
  c = this->testLayerClass(c);
  // The index is settled before the value is judged, so an index message can appear even if the
  // value is then refused. A coefficient set here lasts until the next setLambda, which computes
  // them anew.
  k = testProtoIndex(c, k);
  if (clm::finiteOrRefuse(v)) at(cls_[static_cast<std::size_t>(c)], &ClassModel::coef, k) = v;
}

template <class Base>
float A_LW_CLM<Base>::getCPlus(int c, int k) {
  c = this->testLayerClass(c);
  return at(cls_[static_cast<std::size_t>(c)], &ClassModel::cPlus, testProtoIndex(c, k));
}

template <class Base>
void A_LW_CLM<Base>::setCPlus(int c, int k, float v) {
  c = this->testLayerClass(c);
  k = testProtoIndex(c, k);
  // Changes the share alone; coef does not follow until setLambda is called.
  if (clm::finiteOrRefuse(v)) at(cls_[static_cast<std::size_t>(c)], &ClassModel::cPlus, k) = v;
}

template <class Base>
float A_LW_CLM<Base>::getCMinus(int c, int k) {
  c = this->testLayerClass(c);
  return at(cls_[static_cast<std::size_t>(c)], &ClassModel::cMinus, testProtoIndex(c, k));
}

template <class Base>
void A_LW_CLM<Base>::setCMinus(int c, int k, float v) {
  c = this->testLayerClass(c);
  k = testProtoIndex(c, k);
  if (clm::finiteOrRefuse(v)) at(cls_[static_cast<std::size_t>(c)], &ClassModel::cMinus, k) = v;
}

template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getCs(int c) {
  return copyOf(model(c).coef);
}
template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getCPluss(int c) {
  return copyOf(model(c).cPlus);
}
template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getCMinuss(int c) {
  return copyOf(model(c).cMinus);
}

namespace {
void copyChecked(std::vector<float>& to, const float* v) {
  // The target's own size decides how many values are read, so the caller must supply at least
  // that many. One bad value rejects the whole array.
  if (clm::finiteOrRefuse(v, to.size())) std::copy(v, v + to.size(), to.begin());
}
}  // namespace

template <class Base>
void A_LW_CLM<Base>::setCs(int c, const float* v) {
  copyChecked(model(c).coef, v);
}
template <class Base>
void A_LW_CLM<Base>::setCPluss(int c, const float* v) {
  copyChecked(model(c).cPlus, v);
}
template <class Base>
void A_LW_CLM<Base>::setCMinuss(int c, const float* v) {
  copyChecked(model(c).cMinus, v);
}

template <class Base>
float A_LW_CLM<Base>::getLambda(int c) {
  return model(c).lambda;
}
template <class Base>
float A_LW_CLM<Base>::getLambdaMax(int c) {
  return model(c).lambdaMax;
}
template <class Base>
float A_LW_CLM<Base>::getLambdaMin(int c) {
  return model(c).lambdaMin;
}

template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getLambdas() {
  std::unique_ptr<float[]> out(new float[cls_.size()]);
  for (std::size_t c = 0; c < cls_.size(); ++c) out[c] = cls_[c].lambda;
  return out;
}
template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getLambdaMaxs() {
  std::unique_ptr<float[]> out(new float[cls_.size()]);
  for (std::size_t c = 0; c < cls_.size(); ++c) out[c] = cls_[c].lambdaMax;
  return out;
}
template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getLambdaMins() {
  std::unique_ptr<float[]> out(new float[cls_.size()]);
  for (std::size_t c = 0; c < cls_.size(); ++c) out[c] = cls_[c].lambdaMin;
  return out;
}

// C = C+ - lambda C-, scaled so that the largest magnitude is 1 (all 0 stay 0).
template <class Base>
void A_LW_CLM<Base>::setLambda(int c, float lambda) {
  ClassModel& m = model(c);
  if (!clm::finiteOrRefuse(lambda)) return;
  m.lambda = lambda;
  // Example: C+ = {0.6, 0.4}, C- = {0.2, 0.8} and lambda 1 give {0.4, -0.4}; g is 0.4, so the
  // coefficients become {1, -1}. Signs and ratios are kept, and g = 0 skips the division.
  float g = 0.0f;
  for (int k = 0; k < m.numOfProto; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    m.coef[i] = m.cPlus[i] - lambda * m.cMinus[i];
    g = std::max(g, std::fabs(m.coef[i]));
  }
  if (g != 0.0f)
    for (float& v : m.coef) v /= g;
}

template <class Base>
void A_LW_CLM<Base>::setLambdas(const float* v) {
  // The array is checked as a whole first, so one bad value leaves the lambdas of all classes
  // unchanged.
  if (!clm::finiteOrRefuse(v, cls_.size())) return;
  for (int c = 0; c < this->numOfLayerClasses_; ++c) setLambda(c, v[c]);
}

// ---- prototypes, scales, labels ----------------------------------------------------------

template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getProto(int c, int k) {
  c = this->testLayerClass(c);
  k = testProtoIndex(c, k);
  const ClassModel& m = cls_[static_cast<std::size_t>(c)];
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  std::unique_ptr<float[]> out(new float[D]);
  std::copy_n(&m.proto[static_cast<std::size_t>(k) * D], D, out.get());
  return out;
}

template <class Base>
void A_LW_CLM<Base>::setProto(int c, int k, const float* v) {
  c = this->testLayerClass(c);
  k = testProtoIndex(c, k);
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  if (clm::finiteOrRefuse(v, D)) std::copy_n(v, D, &cls_[static_cast<std::size_t>(c)].proto[static_cast<std::size_t>(k) * D]);
}

template <class Base>
float A_LW_CLM<Base>::getProtoComp(int c, int k, int d) {
  c = this->testLayerClass(c);
  k = testProtoIndex(c, k);
  d = testProxIndex(d);
  return cls_[static_cast<std::size_t>(c)].proto[static_cast<std::size_t>(k) * static_cast<std::size_t>(dimOfProto_) +
                                                 static_cast<std::size_t>(d)];
}

template <class Base>
void A_LW_CLM<Base>::setProtoComp(int c, int k, int d, float v) {
  c = this->testLayerClass(c);
  k = testProtoIndex(c, k);
  d = testProxIndex(d);
  if (clm::finiteOrRefuse(v))
    cls_[static_cast<std::size_t>(c)].proto[static_cast<std::size_t>(k) * static_cast<std::size_t>(dimOfProto_) +
                                            static_cast<std::size_t>(d)] = v;
}

template <class Base>
float A_LW_CLM<Base>::getScale(int c, int d) {
  c = this->testLayerClass(c);
  return cls_[static_cast<std::size_t>(c)].scale[static_cast<std::size_t>(testProxIndex(d))];
}

template <class Base>
void A_LW_CLM<Base>::setScale(int c, int d, float v) {
  c = this->testLayerClass(c);
  d = testProxIndex(d);
  // Stored prototypes are not converted to the new scale, though winner compares them with
  // proximities scaled by it.
  if (clm::finiteOrRefuse(v)) cls_[static_cast<std::size_t>(c)].scale[static_cast<std::size_t>(d)] = v;
}

template <class Base>
std::unique_ptr<float[]> A_LW_CLM<Base>::getScales(int c) {
  return copyOf(model(c).scale);
}

template <class Base>
void A_LW_CLM<Base>::setScales(int c, const float* v) {
  copyChecked(model(c).scale, v);
}

template <class Base>
void A_LW_CLM<Base>::setTargetLabels(const int* v) {
  // Reads as many labels as targetLabels_ holds, so the array must be at least that long. Label 0
  // means "no group".
  std::copy(v, v + targetLabels_.size(), targetLabels_.begin());
}

// ---- learning ---------------------------------------------------------------------------

template <class Base>
int A_LW_CLM<Base>::atLeastOneStep(int n) {
  // The step count is later used as a divisor by normMean and normDeviat, so it must not be below
  // 1.
  if (n < 1) {
    std::puts("\n iNumOfSteps is set to one !!! ");
    return 1;
  }
  return n;
}

template <class Base>
void A_LW_CLM<Base>::drawPairProximity(int c) {
  // Two separate statements fix the order of the random draws; as arguments of one call their
  // order would be unspecified. pairProximity leaves its result in proxVec_, where the callers
  // pick it up.
  const int r = this->getRandFeat();
  const int r2 = this->getRandFeat();
  pairProximity(c, r, r2);
}

// Learning of class c: proximity statistics and scales, K prototypes fitted in ten
// rounds with resets of weak prototypes, then the coefficients from the counts.
template <class Base>
void A_LW_CLM<Base>::train(int c, int numOfProto, int numOfSteps) {
  c = this->testLayerClass(c);
  // The order matters: the scale is derived from the deviation, and setNumOfProto draws its first
  // prototypes from mean and deviation.
  adaptProxStatistic(c, numOfSteps);
  deviatToScale(c);
  setNumOfProto(c, numOfProto);
  initProto(c);
  for (int i = 0; i < 10; ++i) {
    adaptProto(c, numOfSteps);
    normProtoAct(c, 1.0f);
    // Activities now add up to 1, so the average is 1 / K and the threshold is half of it: 0.05
    // for ten prototypes. The exploration value falls from 1.0 in the first round to 0.1 in the
    // last, shifting resets from random places to the neighbourhood of busy prototypes.
    resetProto(c, static_cast<float>(0.5 / cls_[static_cast<std::size_t>(c)].numOfProto),
               static_cast<float>(1.0 - static_cast<float>(i) / 10.0));
  }
  // The last round ended with a reset that left some prototypes without sums; this extra pass lets
  // them collect data before pairs are counted.
  adaptProto(c, numOfSteps);
  normProtoAct(c, 1.0f);
  adaptIACoefs(c, numOfSteps);
  normIACoefs(c);
}

template <class Base>
void A_LW_CLM<Base>::adaptProxStatistic(int c, int n) {
  c = this->testLayerClass(c);
  n = atLeastOneStep(n);
  initMean(c);
  initDeviat(c);
  const std::size_t D = proxVec_.size();
  for (int i = 0; i < n; ++i) {
    drawPairProximity(c);
    adaptMeanExt(c, proxVec_.data());
  }
  // The mean must be finished before the second pass, which subtracts it. That pass draws fresh
  // pairs, so nothing has to be stored from the first.
  normMean(c, n);
  for (int i = 0; i < n; ++i) {
    drawPairProximity(c);
    adaptDeviatExt(c, proxVec_.data());
  }
  normDeviat(c, n);
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  std::printf("\n adapt proximity statistic of layer class : %i \n", c);
  for (std::size_t d = 0; d < D; ++d) std::printf("%i : %f %f \n", static_cast<int>(d), m.mean[d], m.deviation[d]);
}

template <class Base>
void A_LW_CLM<Base>::initMean(int c) {
  std::vector<float>& v = model(c).mean;
  std::fill(v.begin(), v.end(), 0.0f);
}

template <class Base>
void A_LW_CLM<Base>::initDeviat(int c) {
  std::vector<float>& v = model(c).deviation;
  std::fill(v.begin(), v.end(), 0.0f);
}

template <class Base>
void A_LW_CLM<Base>::adaptMeanExt(int c, const float* prox) {
  ClassModel& m = model(c);
  // Components at or below 0.0001, negative ones included, add nothing, yet normMean divides by
  // the full number of steps; they count as zero.
  if (!clm::finiteOrRefuse(prox, proxVec_.size())) return;
  for (std::size_t d = 0; d < m.mean.size(); ++d)
    if (static_cast<double>(prox[d]) > 0.0001) m.mean[d] += prox[d];
}

template <class Base>
void A_LW_CLM<Base>::adaptDeviatExt(int c, const float* prox) {
  ClassModel& m = model(c);
  if (!clm::finiteOrRefuse(prox, proxVec_.size())) return;
  for (std::size_t d = 0; d < m.deviation.size(); ++d) {
    const float e = prox[d] - m.mean[d];
    // The test is on the square, so differences up to 0.01 count as no deviation.
    if (static_cast<double>(e * e) > 0.0001) m.deviation[d] += e * e;
  }
}

template <class Base>
void A_LW_CLM<Base>::normMean(int c, int n) {
  ClassModel& m = model(c);
  if (n < 1) return;
  for (float& v : m.mean) v /= static_cast<float>(n);
}

template <class Base>
void A_LW_CLM<Base>::normDeviat(int c, int n) {
  ClassModel& m = model(c);
  if (n < 1) return;
  // Root of the mean square: a sum of 8 over 2 steps gives 2, which deviatToScale turns into a
  // scale of 0.5.
  for (float& v : m.deviation) v = std::sqrt(v / static_cast<float>(n));
}

template <class Base>
void A_LW_CLM<Base>::deviatToScale(int c) {
  ClassModel& m = model(c);
  // A component that never varied has deviation 0; it keeps scale 1 instead of causing a division
  // by zero.
  for (std::size_t d = 0; d < m.scale.size(); ++d) m.scale[d] = m.deviation[d] != 0.0f ? 1.0f / m.deviation[d] : 1.0f;
}

template <class Base>
void A_LW_CLM<Base>::setNumOfProto(int c, int k) {
  c = this->testLayerClass(c);
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  if (k < 1) {
    std::puts("\n Number of prototypes is set to one !!! ");
    k = 1;
  }
  if (k != m.numOfProto) {
    // Tested before anything is altered, so a refused count leaves the old prototypes and their
    // learned values whole.
    if (!clm::tableFits({static_cast<std::size_t>(k), static_cast<std::size_t>(dimOfProto_)}, nullptr)) {
      std::puts("\n Too many prototypes, the number of prototypes is not changed !!! ");
      return;
    }
    resizeProtos(m, k);
    basisFunctionsChanged(c);
  }
  // Runs even if the count stays the same, so calling this method discards what the prototypes
  // have learned.
  initProto(c);
}

template <class Base>
void A_LW_CLM<Base>::initProto(int c) {
  ClassModel& m = model(c);
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  for (std::size_t k = 0; k < static_cast<std::size_t>(m.numOfProto); ++k) {
    m.coef[k] = 0.0f;
    m.cPlus[k] = 0.0f;
    m.cMinus[k] = 0.0f;
    m.protoAct[k] = 0.0f;
    for (std::size_t d = 0; d < D; ++d) {
      m.proto[k * D + d] = this->getRndGauss(m.mean[d], m.deviation[d]);
      m.protoSum[k * D + d] = 0.0f;
    }
  }
}

// One online quantisation step with the proximity vector: the winner's sum and activity grow.
template <class Base>
void A_LW_CLM<Base>::quantise(int c) {
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  const std::size_t k = static_cast<std::size_t>(winner(c));
  // The scaled vector is summed, not the raw one, so the prototypes made from these sums lie in
  // the coordinates winner uses. The prototype itself does not move until normProtoAct.
  for (std::size_t d = 0; d < D; ++d) m.protoSum[k * D + d] += m.scale[d] * proxVec_[d];
  m.protoAct[k] += 1.0f;
}

template <class Base>
void A_LW_CLM<Base>::adaptProto(int c, int n) {
  c = this->testLayerClass(c);
  n = atLeastOneStep(n);
  for (int i = 0; i < n; ++i) {
    drawPairProximity(c);
    quantise(c);
  }
}

template <class Base>
void A_LW_CLM<Base>::adaptProtoExt(int c, const float* prox) {
  c = this->testLayerClass(c);
  if (!clm::finiteOrRefuse(prox, proxVec_.size())) return;
  // quantise and winner read proxVec_, so the caller's vector has to be copied there first. It is
  // expected unscaled.
  std::copy(prox, prox + proxVec_.size(), proxVec_.begin());
  quantise(c);
}

// Prototypes become the means of their sums; activities scaled to add up to norm,
// sums in proportion, so later steps continue a running mean.
template <class Base>
void A_LW_CLM<Base>::normProtoAct(int c, float norm) {
  c = this->testLayerClass(c);
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  if (!clm::finiteOrRefuse(norm)) return;
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  const std::size_t K = static_cast<std::size_t>(m.numOfProto);
  float total = 0.0f;
  for (float a : m.protoAct) total += a;
  if (K >= 1 && total != 0.0f) {
    // Example: sum 6 with activity 3 gives prototype 2. If the total is 12 and norm 1, f is 1/12,
    // leaving activity 0.25 and sum 0.5, whose ratio is still 2. In train the past thus weighs as
    // much as a single new pair.
    const float f = norm / total;
    for (std::size_t k = 0; k < K; ++k) {
      // A prototype that won no pair keeps its vector; dividing by its activity would be a
      // division by zero. Sum and activity are scaled after the division so that both still belong
      // to the same count.
      if (m.protoAct[k] != 0.0f) {
        for (std::size_t d = 0; d < D; ++d) {
          m.proto[k * D + d] = m.protoSum[k * D + d] / m.protoAct[k];
          m.protoSum[k * D + d] *= f;
        }
      }
      m.protoAct[k] *= f;
    }
  } else {
    std::puts("\nPrototype vectors are not learned!!! ");
  }
  std::printf("\nnorm prototyps of layer class : %i \n", c);
  for (std::size_t k = 0; k < K; ++k) {
    std::printf("%i(%f) : ", static_cast<int>(k), m.protoAct[k]);
    for (std::size_t d = 0; d < D; ++d) std::printf("%f ", m.proto[k * D + d]);
    std::printf("\n");
  }
}

// Prototypes below the activity threshold are thrown near the data (exploration)
// or next to a prototype drawn in proportion to its activity.
template <class Base>
void A_LW_CLM<Base>::resetProto(int c, float threshold, float explore) {
  c = this->testLayerClass(c);
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  if (!clm::finiteOrRefuse(threshold) || !clm::finiteOrRefuse(explore)) return;
  const std::size_t D = static_cast<std::size_t>(dimOfProto_);
  const std::size_t K = static_cast<std::size_t>(m.numOfProto);
  // Running sums for the draw in proportion to activity: {0.6, 0.38, 0.02} gives {0.6, 0.98, 1.0},
  // and v = 0.7 picks prototype 1. They are built before the loop and not updated while it resets
  // prototypes.
  std::vector<float> cum(K);
  float total = 0.0f;
  for (std::size_t k = 0; k < K; ++k) {
    total += m.protoAct[k];
    cum[k] = total;
  }
  // Without activity the shares become 0 instead of the result of 0 / 0.
  if (total == 0.0f) total = 1.0f;
  for (std::size_t k = 0; k < K; ++k) {
    if (!(m.protoAct[k] / total < threshold)) continue;
    const double u = this->drand();
    // The old counts belonged to the old position, so they go together with the sums below.
    m.protoAct[k] = 0.0f;
    m.cPlus[k] = 0.0f;
    m.cMinus[k] = 0.0f;
    if (explore > static_cast<float>(u)) {
      std::printf("\n exploration %i \n", static_cast<int>(k));
      for (std::size_t d = 0; d < D; ++d) {
        // With a scale of 1 / deviation, scaled proximities have a spread of about 1, so a draw
        // around the scaled mean with deviation 1 lands where data can be expected.
        m.proto[k * D + d] = this->getRndGauss(m.scale[d] * m.mean[d], 1.0f);
        m.protoSum[k * D + d] = 0.0f;
      }
    } else {
      const float v = static_cast<float>(this->drand() * total);
      std::size_t j = 0;
      while (j < K && !(cum[j] >= v)) ++j;
      // Rounding could leave v above the last running sum; the search then falls back to prototype
      // 0.
      if (j == K) j = 0;
      std::printf("\n activity equalization %i %i %f %f:", static_cast<int>(k), static_cast<int>(j), cum[j], total);
      for (std::size_t d = 0; d < D; ++d) {
        // The small noise separates the copy from its source. Two equal prototypes would tie, and
        // the tie would go to the lower index each time.
        m.proto[k * D + d] = m.proto[j * D + d] + this->getRndGauss(0.0f, static_cast<float>(m.scale[d] * 0.01));
        m.protoSum[k * D + d] = 0.0f;
        std::printf(" %f ", m.proto[k * D + d]);
      }
      std::printf("\n");
    }
  }
}

// Pairs of one group (equal labels, not 0) count in C+, all others in C-.
template <class Base>
void A_LW_CLM<Base>::count(int c, int r, int r2) {
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  const std::size_t k = static_cast<std::size_t>(winner(c));
  // The labels are read without a range test, so r and r2 must be valid. Two features that both
  // carry 0 count in C- although their labels agree.
  const int lr = targetLabels_[static_cast<std::size_t>(r)];
  if (lr == targetLabels_[static_cast<std::size_t>(r2)] && lr != 0)
    m.cPlus[k] += 1.0f;
  else
    m.cMinus[k] += 1.0f;
}

template <class Base>
void A_LW_CLM<Base>::adaptIACoefs(int c, int n) {
  c = this->testLayerClass(c);
  n = atLeastOneStep(n);
  for (int i = 0; i < n; ++i) {
    // Draws the pair itself instead of using drawPairProximity, because count needs the two
    // indices to look up the labels.
    const int r = this->getRandFeat();
    const int r2 = this->getRandFeat();
    pairProximity(c, r, r2);
    count(c, r, r2);
  }
}

template <class Base>
void A_LW_CLM<Base>::adaptIACoefsExt(int c, int r, int r2, const float* prox) {
  c = this->testLayerClass(c);
  r = this->testFeatIndex(r);
  r2 = this->testFeatIndex(r2);
  if (!clm::finiteOrRefuse(prox, proxVec_.size())) return;
  std::copy(prox, prox + proxVec_.size(), proxVec_.begin());
  count(c, r, r2);
}

template <class Base>
void A_LW_CLM<Base>::normIACoefs(int c) {
  c = this->testLayerClass(c);
  ClassModel& m = cls_[static_cast<std::size_t>(c)];
  const std::size_t K = static_cast<std::size_t>(m.numOfProto);
  float pp = 0.0f, pm = 0.0f, mm = 0.0f;
  if (K >= 1) {
    float P = 0.0f, M = 0.0f;
    for (std::size_t k = 0; k < K; ++k) {
      P += m.cPlus[k];
      M += m.cMinus[k];
    }
    for (std::size_t k = 0; k < K; ++k) {
      // Counts become shares that add up to 1, so C+ and C- can be compared although the two kinds
      // of pairs occur at different rates: 30 and 10 give 0.75 and 0.25. With no pair of a kind
      // the zeros stay.
      if (P != 0.0f) m.cPlus[k] /= P;
      if (M != 0.0f) m.cMinus[k] /= M;
    }
    for (std::size_t k = 0; k < K; ++k) {
      pp += m.cPlus[k] * m.cPlus[k];
      pm += m.cPlus[k] * m.cMinus[k];
      mm += m.cMinus[k] * m.cMinus[k];
    }
  }
  // Called with the unchanged lambda to rebuild the coefficients from the new shares.
  setLambda(c, m.lambda);
  m.lambdaMin = 0.0f;
  m.lambdaMax = 0.0f;
  std::puts("\n interaction coefficients: ");
  if (K >= 1 && mm != 0.0f && pm != 0.0f) {
    // Between these bounds the coefficients average to at least 0 over same-group pairs and at
    // most 0 over the others. With C+ = {0.6, 0.4} and C- = {0.2, 0.8}, pp = 0.52, pm = 0.44 and
    // mm = 0.68, so lambda may run from about 0.65 to 1.18.
    m.lambdaMin = pm / mm;
    m.lambdaMax = pp / pm;
    std::printf("lambda_min = %f, lambda_max = %f,", m.lambdaMin, m.lambdaMax);
  }
  std::printf("actual lambda = %f \n", m.lambda);
  if (static_cast<double>(m.lambdaMin) < 0.01) {
    std::puts("\n lambda min to small, reset to value 0.01 ");
    m.lambdaMin = 0.01f;
  }
  if (m.lambdaMax > 10000.0f) m.lambdaMax = 10000.0f;
  for (std::size_t k = 0; k < K; ++k) std::printf("%f, %f, %f", m.cPlus[k], m.cMinus[k], m.coef[k]);
  std::printf("\n");
}

// The member definitions live in this source, so other sources can link against these two bases
// alone; a further base needs its own line here.
template class A_LW_CLM<LW_FS_CLM>;
template class A_LW_CLM<LW_SRS_CLM>;
