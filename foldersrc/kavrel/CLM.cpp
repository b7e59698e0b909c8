/*
 * Keeps the state shared by the networks (sizes, flags, maps, activations and features) and offers
 * checked access to it, winner search, grouping quality and random draws. Setters correct an index
 * into range and refuse values that are not finite, leaving the old state in place. The activation
 * table has one row per feature slot and one column per layer, so allocate or resizeActs must size
 * it before an activation is read. The random choices share one generator, which makes the order
 * of draws part of a repeatable run.
 */
#include "CLM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

// time() counts whole seconds on the usual platforms, so networks built within the same second
// receive the same start value unless initRandom is called.
CLM::CLM(int, int, float*) : rand_(static_cast<long>(std::time(nullptr))) {}

CLM::~CLM() = default;

void CLM::load(char*) {}
void CLM::save(char*) {}

void CLM::sorryNotDefined() const { std::puts("\nSorry not defined yet!!!"); }

int CLM::atLeastTwoFeatures(int numOfFeat) {
  if (numOfFeat < 2) {
    std::puts("\n There must be at least two features in the CLM! Reset Number of features to 2!!!");
    return 2;
  }
  return numOfFeat;
}

void CLM::allocate(int numOfFeat, int numOfLayers) {
  const std::size_t n = static_cast<std::size_t>(numOfFeat);
  // The size is tested before any member changes.
  clm::tableSize({n, static_cast<std::size_t>(numOfLayers)}, "the activation table");
  maxNumOfFeat_ = numOfFeat;
  numOfFeat_ = numOfFeat;
  numOfLayers_ = numOfLayers;
  binary_ = 0;
  useBG_ = 0;
  T_ = 0.0f;
  sig_.assign(n, 1.0f);
  att_.assign(n, 1.0f);
  fullAttention_ = true;
  act_.assign(n * static_cast<std::size_t>(numOfLayers), 0.0f);
}

void CLM::resizeActs(int numOfLayers) {
  numOfLayers_ = numOfLayers;
  // The old activations are dropped, not carried over: the row length is numOfLayers_, so values
  // kept in place would end up under other features and layers.
  act_.assign(static_cast<std::size_t>(maxNumOfFeat_) * static_cast<std::size_t>(numOfLayers), 0.0f);
}

// ---- values and flags -------------------------------------------------------------

void CLM::setJ(float j) {
  if (clm::finiteOrRefuse(j)) J_ = j;
}

void CLM::setT(float t) {
  if (clm::finiteOrRefuse(t)) T_ = t;
}

void CLM::setBackground(int useBG, float strength) {
  // A refused strength leaves the flag unchanged too, so the two stay a matching pair.
  if (!clm::finiteOrRefuse(strength)) return;
  useBG_ = useBG;
  bgStrength_ = strength;
}

// std::clamp needs its lower bound not to exceed the upper one, so allocate must have run with at
// least two slots. A count of 0 is reached through deleteFeat instead.
void CLM::setNumOfFeat(int n) { numOfFeat_ = std::clamp(n, 2, maxNumOfFeat_); }

std::unique_ptr<float[]> CLM::getIAParams() const {
  std::unique_ptr<float[]> out(new float[10]);
  std::copy(iaParams_, iaParams_ + 10, out.get());
  return out;
}

void CLM::setIAParams(const float* p) {
  // The ten values are taken together or not at all.
  if (clm::finiteOrRefuse(p, 10)) std::copy(p, p + 10, iaParams_);
}

// ---- index tests ----------------------------------------------------------------------

int CLM::testFeatIndex(int r) const {
  // The limit is the number of slots, not numOfFeat_, so slots that are not in use can still be
  // read and written.
  return clm::clampIndex(r, maxNumOfFeat_, "\n Negative feature index, return index 0 !!! ", true,
                         "\n Feature index too large, return maximal index %i !!! \n");
}

int CLM::testLayerIndex(int a) const {
  return clm::clampIndex(a, numOfLayers_, "\n Negative layer index, return index 0 !!! ", true,
                         "\n Layer index too large, return maximal index %i !!! \n");
}

int CLM::testCompIndex(int c) const {
  return clm::clampIndex(c, dimOfFeat_, "\n Negative component index, return index 0 !!! ", true,
                         "\n Feature component index too large, return maximal index %i !!! \n");
}

// ---- maps, activations and features ----------------------------------------------------

namespace {
std::unique_ptr<float[]> copyOf(const std::vector<float>& v) {
  std::unique_ptr<float[]> out(new float[v.size()]);
  std::copy(v.begin(), v.end(), out.get());
  return out;
}
}  // namespace

std::unique_ptr<float[]> CLM::getSigMap() const { return copyOf(sig_); }
std::unique_ptr<float[]> CLM::getAttentionMap() const { return copyOf(att_); }

void CLM::setSigMap(const float* v) {
  if (clm::finiteOrRefuse(v, sig_.size())) std::copy(v, v + sig_.size(), sig_.begin());
}

void CLM::setAttentionMap(const float* v) {
  if (!clm::finiteOrRefuse(v, att_.size())) return;
  std::copy(v, v + att_.size(), att_.begin());
  // Scales the map so that its largest entry becomes 1: (0.5, 2) turns into (0.25, 1). The search
  // starts at 0, so a map without a positive entry ends as all ones.
  float m = 0.0f;
  for (float a : att_)
    if (a > m) m = a;
  if (m != 0.0f) {
    for (float& a : att_) a /= m;
  } else {
    std::printf("/n Attention for all features is equal zero -> resetting to attention = 1!!!/n");
    std::fill(att_.begin(), att_.end(), 1.0f);
  }
  // Worked out from the scaled values, because drawAttentFeat skips the map when this flag is set.
  fullAttention_ = std::all_of(att_.begin(), att_.end(), [](float a) { return a >= 1.0f; });
}

float CLM::getSig(int r) { return sig_[static_cast<std::size_t>(testFeatIndex(r))]; }

void CLM::setSig(int r, float v) {
  r = testFeatIndex(r);
  if (clm::finiteOrRefuse(v)) sig_[static_cast<std::size_t>(r)] = v;
}

float CLM::getAttention(int r) { return att_[static_cast<std::size_t>(testFeatIndex(r))]; }

void CLM::setAttention(int r, float v) {
  r = testFeatIndex(r);
  if (!clm::finiteOrRefuse(v)) return;
  att_[static_cast<std::size_t>(r)] = testAttention(v);
  // This can clear the flag but not set it again. Raising the last low value back to 1 therefore
  // leaves it false, which costs map reads in the draws but does not change their outcome.
  fullAttention_ = fullAttention_ && att_[static_cast<std::size_t>(r)] >= 1.0f;
}

float CLM::getAct(int r, int a) {
  r = testFeatIndex(r);
  a = testLayerIndex(a);
  return act(r, a);
}

void CLM::setAct(int r, int a, float v) {
  r = testFeatIndex(r);
  a = testLayerIndex(a);
  if (clm::finiteOrRefuse(v)) act(r, a) = v;
}

std::unique_ptr<float[]> CLM::getLayerActs(int a) {
  a = testLayerIndex(a);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int i = 0; i < maxNumOfFeat_; ++i) out[static_cast<std::size_t>(i)] = act(i, a);
  return out;
}

void CLM::setLayerActs(int a, const float* v) {
  a = testLayerIndex(a);
  if (!clm::finiteOrRefuse(v, static_cast<std::size_t>(maxNumOfFeat_))) return;
  for (int i = 0; i < maxNumOfFeat_; ++i) act(i, a) = v[i];
}

bool CLM::placeFeatureComponents() {
  // The dimensions are compared before anything moves, because rows of unequal length would break
  // the fixed stride that featureRow uses.
  for (const auto& f : features_)
    if (f->getFeatDim() != dimOfFeat_) return false;
  const std::size_t d = static_cast<std::size_t>(dimOfFeat_);
  std::vector<float> table(features_.size() * d);
  for (std::size_t i = 0; i < features_.size(); ++i) features_[i]->placeComponents(&table[i * d]);
  // Swapping vectors exchanges their buffers without moving the elements, so the addresses just
  // handed to the features stay valid and now belong to featComps_. The previous table is released
  // on return, after the features have left it.
  featComps_.swap(table);
  return true;
}

std::unique_ptr<float[]> CLM::getFeature(int r) {
  return features_[static_cast<std::size_t>(testFeatIndex(r))]->getFeature();
}

void CLM::setFeature(int r, const float* v) { features_[static_cast<std::size_t>(testFeatIndex(r))]->setFeature(v); }

void CLM::addFeat(const float* v) {
  if (numOfFeat_ >= maxNumOfFeat_) {
    std::printf("/n Maximal Number of Features has been reached! Feature cannot be added!!! /n");
    return;
  }
  // The count is also the index of the first slot not in use, so the slot is filled before the
  // count grows. After deleteFeat, filling starts again at slot 0.
  setFeature(numOfFeat_, v);
  ++numOfFeat_;
}

std::unique_ptr<float[]> CLM::getFeatComp(int c) {
  c = testCompIndex(c);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int i = 0; i < maxNumOfFeat_; ++i) out[static_cast<std::size_t>(i)] = features_[static_cast<std::size_t>(i)]->getFeatComp(c);
  return out;
}

void CLM::setFeatComps(int c, const float* v) {
  c = testCompIndex(c);
  if (!clm::finiteOrRefuse(v, static_cast<std::size_t>(maxNumOfFeat_))) return;
  for (int i = 0; i < maxNumOfFeat_; ++i) features_[static_cast<std::size_t>(i)]->setFeatComp(c, v[i]);
}

// Covers unused slots as well. Without a background, column 0 is set to 0 and takes no random
// number, so the flag shifts the sequence that the other layers receive.
void CLM::initActs() {
  for (int i = 0; i < maxNumOfFeat_; ++i) {
    float* x = actRow(i);
    if (useBG_) {
      x[0] = static_cast<float>(drand() * 0.001);
    } else {
      x[0] = 0.0f;
    }
    for (int a = 1; a < numOfLayers_; ++a) x[a] = static_cast<float>(drand() * 0.001);
  }
}

// ---- winners and quality -------------------------------------------------------------

int CLM::getWinnerLayer(int r) {
  r = testFeatIndex(r);
  const float* x = actRow(r);
  // With a background the search skips layer 0. The strict comparison below gives ties to the
  // lower layer, and a row without a positive entry gives the start layer. With the background on,
  // (0.9, 0.2, 0.7, 0.7) gives 2.
  int start = useBG_ ? 1 : 0;
  int winner = start;
  float best = 0.0f;
  for (int a = start; a < numOfLayers_; ++a) {
    if (x[a] > best) {
      winner = a;
      best = x[a];
    }
  }
  return winner;
}

float CLM::getWinnerAct(int r) {
  r = testFeatIndex(r);
  return act(r, getWinnerLayer(r));
}

std::unique_ptr<int[]> CLM::getAssignment() {
  std::unique_ptr<int[]> out(new int[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int i = 0; i < maxNumOfFeat_; ++i) out[static_cast<std::size_t>(i)] = getWinnerLayer(i);
  return out;
}

std::unique_ptr<float[]> CLM::getWinnerActs() {
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int i = 0; i < maxNumOfFeat_; ++i) out[static_cast<std::size_t>(i)] = getWinnerAct(i);
  return out;
}

float CLM::quality1(const float* first, const float* second) { return quality(first, nullptr, second, nullptr); }

float CLM::quality2(const float* first, const float* firstClasses, const float* second, const float* secondClasses) {
  return quality(first, firstClasses, second, secondClasses);
}

namespace {
// floor(v) as a table row when it is a usable label, else -1.
long labelOf(float v) {
  double f = std::floor(static_cast<double>(v));
  // Written as a negated test so that NaN, for which each comparison is false, is refused too. The
  // upper bound is tested before the cast, which keeps the conversion to long defined. A label of
  // 2.7 becomes row 2.
  if (!(f >= 0.0) || f > static_cast<double>(clm::kMaxEntries)) return -1;
  return static_cast<long>(f);
}
}  // namespace

// Greedy one-to-one matching of the groups of two labellings; the fraction of
// features in matched pairs. With classes, only features whose classes agree count.
float CLM::quality(const float* first, const float* firstClasses, const float* second, const float* secondClasses) {
  const int n = numOfFeat_;
  if (n < 1) {
    std::puts("\n No features in use, no quality can be computed, return 0 !!! ");
    return 0.0f;
  }
  std::vector<long> p(static_cast<std::size_t>(n)), q(static_cast<std::size_t>(n));
  long maxP = 0, maxQ = 0;
  for (int i = 0; i < n; ++i) {
    p[static_cast<std::size_t>(i)] = labelOf(first[i]);
    q[static_cast<std::size_t>(i)] = labelOf(second[i]);
    if (p[static_cast<std::size_t>(i)] < 0 || q[static_cast<std::size_t>(i)] < 0) {
      std::puts("\n Labels must be numbers of 0 or above, return quality 0 !!! ");
      return 0.0f;
    }
    maxP = std::max(maxP, p[static_cast<std::size_t>(i)]);
    maxQ = std::max(maxQ, q[static_cast<std::size_t>(i)]);
  }
  const std::size_t rows = static_cast<std::size_t>(maxP) + 1, cols = static_cast<std::size_t>(maxQ) + 1;
  std::size_t entries = 0;
  // One huge label would be enough to ask for an enormous table, so the size is tested before the
  // memory is requested.
  if (!clm::tableFits({rows, cols}, &entries)) {
    std::puts("\n Labels too large for the count table, return quality 0 !!! ");
    return 0.0f;
  }
  std::vector<int> t(entries, 0);
  for (int i = 0; i < n; ++i) {
    // The two class arrays must be given together or both left null. Skipped features still count
    // in the divisor n, so disagreeing classes lower the quality.
    if (firstClasses && !(firstClasses[i] == secondClasses[i])) continue;
    ++t[static_cast<std::size_t>(p[static_cast<std::size_t>(i)]) * cols + static_cast<std::size_t>(q[static_cast<std::size_t>(i)])];
  }
  long sum = 0;
  // A round uses up one row and one column, so as many rounds as rows are enough. Once the table
  // is empty, further rounds add 0 and clear entries that are already 0.
  for (std::size_t round = 0; round < rows; ++round) {
    int best = 0;
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0; i < rows; ++i)
      for (std::size_t j = 0; j < cols; ++j)
        if (t[i * cols + j] > best) {
          best = t[i * cols + j];
          bi = i;
          bj = j;
        }
    sum += best;
    for (std::size_t j = 0; j < cols; ++j) t[bi * cols + j] = 0;
    for (std::size_t i = 0; i < rows; ++i) t[i * cols + bj] = 0;
  }
  return static_cast<float>(sum) / static_cast<float>(n);
}

// ---- random draws ------------------------------------------------------------------------

int CLM::getRandInt(int n) {
  if (n < 1) return 0;
  // The small reduction keeps the result below n: with n = 3 and a draw of 0.9999 the product is
  // about 2.9996, giving 2. An n below 1 returns earlier and uses up no random number.
  return static_cast<int>(std::floor(drand() * (n - 0.0001)));
}

bool CLM::featuresInUse() const {
  if (numOfFeat_ >= 1) return true;
  std::puts("\n No features in use, the dynamics are not run !!! ");
  return false;
}

bool CLM::attentionInUse() const {
  for (int i = 0; i < numOfFeat_; ++i)
    if (att_[static_cast<std::size_t>(i)] > 0.0f) return true;
  return false;
}

// Rejection sampling: a feature drawn uniformly is kept with a probability equal to its attention,
// so one with 0.25 is kept in about a quarter of its draws. Callers must first make sure that
// attentionInUse holds, since the loop relies on some feature being accepted.
int CLM::drawAttentFeat() {
  int r;
  double u;
  do {
    r = getRandFeat();
    // Drawn even under full attention, where it is not read, so the random sequence does not
    // depend on whether fullAttention_ is set.
    u = drand();
  } while (!fullAttention_ && u > att_[static_cast<std::size_t>(r)]);
  return r;
}

int CLM::getRandAttentFeat() {
  if (!attentionInUse()) {
    std::puts("\n No feature in use has attention above 0, drawing uniformly !!! ");
    return getRandFeat();
  }
  return drawAttentFeat();
}

// Without a background, layer 0 is left out: four layers give getRandInt(3) + 1, that is 1 to 3.
int CLM::getRandLayer() {
  if (useBG_) return getRandInt(numOfLayers_);
  return getRandInt(numOfLayers_ - 1) + 1;
}

// Marsaglia's polar method: (u, v) is drawn until it falls inside the unit circle, which rejects
// about 21 percent of the points. There s is below 1, so its logarithm is negative and the root is
// real. The second normal value, which v would give, is not used.
float CLM::getRndGauss(float mean, float sd) {
  float u, v, s;
  do {
    u = static_cast<float>(2.0 * drand() - 1.0);
    v = static_cast<float>(2.0 * drand() - 1.0);
    s = u * u + v * v;
  } while (s >= 1.0f || s == 0.0f);  // s = 0 would divide by zero below
  float g = static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(s)) / s));
  return g * sd * u + mean;
}
