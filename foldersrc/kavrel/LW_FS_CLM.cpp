/*
 * Stores one N by N interaction table per layer class, N being maxNumOfFeat_, and runs the
 * activation dynamics on it. The constructor leaves the tables at zero, so computeIA or setIA has
 * to fill a class before dynamics works with real interactions. Values are stored as computed and
 * the binary flag acts when they are read, so switching it needs no new table. In the base of an
 * adaptive network the table stays empty, and the methods that would use it yield zeros or do
 * nothing.
 */
#include "LW_FS_CLM.h"

#include <cmath>

LW_FS_CLM::LW_FS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params)
    : LW_CLM(numOfFeat, numOfLayerClasses, false) {
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  const std::size_t C = static_cast<std::size_t>(numOfLayerClasses_);
  const std::size_t entries = clm::tableSize({C, n, n}, "the interaction tables");
  buildLWFeatures(type, params);
  eigen_.assign(C, 0.0f);
  ia_.assign(entries, 0.0f);
  initActs();
}

LW_FS_CLM::LW_FS_CLM(int numOfFeat, int, int numOfLayerClasses, float*, int)
    : LW_CLM(numOfFeat, numOfLayerClasses, true) {
  eigen_.assign(static_cast<std::size_t>(numOfLayerClasses_), 0.0f);
}

void LW_FS_CLM::load(char*) { sorryNotDefined(); }
void LW_FS_CLM::save(char*) { sorryNotDefined(); }

float LW_FS_CLM::getIA(int r, int r2, int c) {
  return tableIA(testFeatIndex(r), testFeatIndex(r2), testLayerClass(c));
}

// The stored eigenvalue is not refreshed here; computeEigenVal(c) does that once the entries are
// set.
void LW_FS_CLM::setIA(int r, int r2, int c, float v) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  c = testLayerClass(c);
  if (ia_.empty() || !clm::finiteOrRefuse(v)) return;
  ia_[iaIndex(r, r2, c)] = v;
}

void LW_FS_CLM::computeIA(int c) {
  c = testLayerClass(c);
  if (ia_.empty()) return;
  float* p = classParams(c);
  // Covers the features in use; entries beyond numOfFeat_ keep what they held.
  for (int r = 0; r < numOfFeat_; ++r)
    for (int r2 = 0; r2 < numOfFeat_; ++r2)
      ia_[iaIndex(r, r2, c)] = lwFeat_[static_cast<std::size_t>(r)]->ia(c, lwFeat_[static_cast<std::size_t>(r2)], p);
  computeEigenVal(c);
}

// Largest eigenvalue of class c's table over the features in use, by 100 power iterations.
void LW_FS_CLM::computeEigenVal(int c) {
  c = testLayerClass(c);
  const std::size_t n = static_cast<std::size_t>(numOfFeat_);
  float lambda = 0.0f;
  if (n > 0 && !ia_.empty()) {
    std::vector<float> v(n), u(n);
    for (float& e : v) e = static_cast<float>(drand());
    // From the second pass on, u has length 1, so the length of the product settles at the
    // magnitude of the dominant eigenvalue: for a diagonal table of 3 and 1 it tends to 3. Entries
    // come through tableIA, so the result belongs to the binary setting at the time of the call.
    for (int it = 0; it < 100; ++it) {
      // All rows must read the previous vector while v is overwritten, hence the copy.
      u = v;
      for (std::size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (std::size_t j = 0; j < n; ++j)
          sum += tableIA(static_cast<int>(i), static_cast<int>(j), c) * u[j];
        v[i] = sum;
      }
      float norm = 0.0f;
      for (float e : v) norm += e * e;
      lambda = std::sqrt(norm);
      // A zero product has length 0; v is then set to zero, which avoids dividing by it.
      for (float& e : v) e = lambda != 0.0f ? e / lambda : 0.0f;
    }
  }
  eigen_[static_cast<std::size_t>(c)] = lambda;
}

std::unique_ptr<float[]> LW_FS_CLM::getEigenValues() {
  std::unique_ptr<float[]> out(new float[eigen_.size()]);
  std::copy(eigen_.begin(), eigen_.end(), out.get());
  return out;
}

float LW_FS_CLM::getEigenValue(int c) { return eigen_[static_cast<std::size_t>(testLayerClass(c))]; }

std::unique_ptr<float[]> LW_FS_CLM::getIAVector(int r, int c) {
  r = testFeatIndex(r);
  c = testLayerClass(c);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int j = 0; j < maxNumOfFeat_; ++j) out[static_cast<std::size_t>(j)] = tableIA(r, j, c);
  return out;
}

// Row r starts at r * maxNumOfFeat_, however many features are in use.
std::unique_ptr<float[]> LW_FS_CLM::getIAFeatMatrix(int c) {
  c = testLayerClass(c);
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  std::unique_ptr<float[]> out(new float[n * n]);
  for (int r = 0; r < maxNumOfFeat_; ++r)
    for (int j = 0; j < maxNumOfFeat_; ++j)
      out[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(j)] = tableIA(r, j, c);
  return out;
}

std::unique_ptr<float[]> LW_FS_CLM::getIALayerVector(int r, int r2) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(numOfLayerClasses_)]);
  for (int c = 0; c < numOfLayerClasses_; ++c) out[static_cast<std::size_t>(c)] = tableIA(r, r2, c);
  return out;
}

void LW_FS_CLM::dynamics(int n) {
  if (ia_.empty()) return;
  const std::size_t N = static_cast<std::size_t>(maxNumOfFeat_);
  const float* table = ia_.data();
  // Reads the table raw because fullSteps applies binary itself; tableIA would apply it a second
  // time. The index matches iaIndex: N = 4, class 1, r = 2, j = 3 give (1 * 4 + 2) * 4 + 3 = 27.
  fullSteps(n, [table, N](int r, int j, int c) {
    return table[(static_cast<std::size_t>(c) * N + static_cast<std::size_t>(r)) * N + static_cast<std::size_t>(j)];
  });
}
