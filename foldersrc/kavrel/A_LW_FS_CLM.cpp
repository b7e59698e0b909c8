/*
 * Keeps, for each layer class and ordered feature pair, the index of the winning prototype in bf_,
 * so a network step looks up a coefficient instead of measuring proximity again. computeBF fills
 * the table from the features; getIA and dynamics turn an index into the class's current
 * coefficient, so a changed coefficient counts without refilling. basisFunctionsChanged clears a
 * class's entries to 0, after which computeBF has to run before they name nearest prototypes
 * again.
 */
#include "A_LW_FS_CLM.h"

#include <algorithm>
#include <cstdio>

A_LW_FS_CLM::A_LW_FS_CLM(int numOfFeat, int type, int numOfLayerClasses, float* params)
    : A_LW_CLM<LW_FS_CLM>(numOfFeat, type, numOfLayerClasses, params) {
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  bf_.assign(clm::tableSize({static_cast<std::size_t>(numOfLayerClasses_), n, n}, "the basis-function table"), 0);
  initActs();
}

void A_LW_FS_CLM::basisFunctionsChanged(int c) {
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  // Index 0 stays in range for a class with at least one prototype, which matters because dynamics
  // uses stored indices unchecked. c is not checked here either.
  auto first = bf_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c) * n * n);
  std::fill(first, first + static_cast<std::ptrdiff_t>(n * n), 0);
}

void A_LW_FS_CLM::computeBF(int c) {
  c = testLayerClass(c);
  for (int r = 0; r < numOfFeat_; ++r)
    for (int r2 = 0; r2 < numOfFeat_; ++r2) {
      // pairProximity overwrites the shared proxVec_ that winner then reads, so the two calls must
      // stay together. (r, r2) and (r2, r) are computed separately.
      pairProximity(c, r, r2);
      bf_[bfIndex(r, r2, c)] = winner(c);
    }
}

int A_LW_FS_CLM::getBF(int r, int r2, int c) { return checkedBF(r, r2, c); }

void A_LW_FS_CLM::setBF(int c, int r, int r2, int k) {
  c = testLayerClass(c);
  bf_[bfIndex(testFeatIndex(r), testFeatIndex(r2), c)] = testProtoIndex(c, k);
}

float A_LW_FS_CLM::getIA(int r, int r2, int c) {
  c = testLayerClass(c);
  return coefOf(c, checkedBF(r, r2, c));
}

void A_LW_FS_CLM::setIA(int, int, int, float) { std::puts("\n This method has no effect!!!"); }

void A_LW_FS_CLM::computeIA(int) { std::puts("\nMethod has no effect!!! Use computeBF instead!!!"); }

std::unique_ptr<float[]> A_LW_FS_CLM::getBFFeatMatrix(int c) {
  c = testLayerClass(c);
  const std::size_t n = static_cast<std::size_t>(maxNumOfFeat_);
  std::unique_ptr<float[]> out(new float[n * n]);
  for (int r = 0; r < maxNumOfFeat_; ++r)
    for (int r2 = 0; r2 < maxNumOfFeat_; ++r2)
      out[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(r2)] = static_cast<float>(bf_[bfIndex(r, r2, c)]);
  return out;
}

std::unique_ptr<float[]> A_LW_FS_CLM::getBFVector(int r, int c) {
  r = testFeatIndex(r);
  c = testLayerClass(c);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(maxNumOfFeat_)]);
  for (int j = 0; j < maxNumOfFeat_; ++j) out[static_cast<std::size_t>(j)] = static_cast<float>(bf_[bfIndex(r, j, c)]);
  return out;
}

std::unique_ptr<float[]> A_LW_FS_CLM::getBFLayerVector(int r, int r2) {
  r = testFeatIndex(r);
  r2 = testFeatIndex(r2);
  std::unique_ptr<float[]> out(new float[static_cast<std::size_t>(numOfLayerClasses_)]);
  for (int c = 0; c < numOfLayerClasses_; ++c) out[static_cast<std::size_t>(c)] = static_cast<float>(bf_[bfIndex(r, r2, c)]);
  return out;
}

// The layer-wise full-support update with the coefficient of the stored basis function.
void A_LW_FS_CLM::dynamics(int n) {
  const std::size_t N = static_cast<std::size_t>(maxNumOfFeat_);
  const int* bf = bf_.data();
  // Same layout as bfIndex: with N = 4, class 1, r = 2 and j = 3 read entry (1 * 4 + 2) * 4 + 3 =
  // 27.
  fullSteps(n, [this, bf, N](int r, int j, int c) {
    return cls_[static_cast<std::size_t>(c)]
        .coef[static_cast<std::size_t>(bf[(static_cast<std::size_t>(c) * N + static_cast<std::size_t>(r)) * N +
                                          static_cast<std::size_t>(j)])];
  });
}
