// Metrics: distances of the eight metric classes and the base class, and how
// each one moves a reference vector toward a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CAngleMetric.h"
#include "CCoCosineMetric.h"
#include "CDenseVector.h"
#include "CEuclideanMetric.h"
#include "CEuclideanMetric2.h"
#include "CException.h"
#include "CHyperbolicMetric.h"
#include "CManhattenMetric.h"
#include "CMaximumMetric.h"
#include "CMetric.h"
#include "CScalarMetric.h"
#include "CSparseVector.h"

namespace {

template <class T>
CDenseVector<T> V(std::vector<T> v) {
  return CDenseVector<T>(v);
}

// Returns null for a name it does not know. A new metric needs a branch here and an entry in
// kNames, or the loops over all names will not reach it.
template <class T>
std::unique_ptr<CMetric<T>> makeMetric(const std::string& name) {
  if (name == "CMetric") return std::make_unique<CMetric<T>>();
  if (name == "CEuclideanMetric") return std::make_unique<CEuclideanMetric<T>>();
  if (name == "CEuclideanMetric2") return std::make_unique<CEuclideanMetric2<T>>();
  if (name == "CManhattenMetric") return std::make_unique<CManhattenMetric<T>>();
  if (name == "CMaximumMetric") return std::make_unique<CMaximumMetric<T>>();
  if (name == "CScalarMetric") return std::make_unique<CScalarMetric<T>>();
  if (name == "CCoCosineMetric") return std::make_unique<CCoCosineMetric<T>>();
  if (name == "CAngleMetric") return std::make_unique<CAngleMetric<T>>();
  if (name == "CHyperbolicMetric") return std::make_unique<CHyperbolicMetric<T>>();
  return nullptr;
}

const char* const kNames[] = {"CMetric",       "CEuclideanMetric", "CEuclideanMetric2",
                              "CManhattenMetric", "CMaximumMetric",  "CScalarMetric",
                              "CCoCosineMetric",  "CAngleMetric",    "CHyperbolicMetric"};

}  // namespace

template <class T>
class MlMetricTyped : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MlMetricTyped, RealTypes);

TYPED_TEST(MlMetricTyped, NamesAndExactNameTest) {
  using T = TypeParam;
  for (const char* name : kNames) {
    auto m = makeMetric<T>(name);
    // A missing branch in makeMetric ends the test here, before the null pointer is used.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->className(), name);
    // isA compares the exact class name and does not follow inheritance: a CEuclideanMetric
    // answers false to "CMetric". Each metric is asked about all names, so exactly one answer may
    // be true.
    for (const char* other : kNames) EXPECT_EQ(m->isA(other), std::string(other) == name) << name << " " << other;
    EXPECT_EQ(m->verbose(), 3);
  }
}

TYPED_TEST(MlMetricTyped, Distances) {
  using T = TypeParam;
  // This is the base tolerance; the comparison below scales it with the expected value, so a
  // distance of 25 may be off by 26 times this amount.
  const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-12;
  const double nan = std::nan("");
  // The scalar distance is one minus the dot product, so it can go negative: (1,2) and (2,4) give
  // 1 - 10 = -9. The cosine distance of the same pair is 0, since both point in one direction.
  struct Case {
    const char* metric;
    std::vector<T> x, y;
    // NaN means the result must be NaN. It is used for the angle to a zero vector, which has no
    // direction.
    double expected;
  } cases[] = {
      {"CEuclideanMetric", {0, 0}, {3, 4}, 5},
      {"CEuclideanMetric2", {0, 0}, {3, 4}, 25},
      {"CManhattenMetric", {0, 0}, {3, 4}, 7},
      {"CMaximumMetric", {0, 0}, {3, 4}, 4},
      {"CMaximumMetric", {}, {}, 0},
      {"CScalarMetric", {1, 0}, {0, 1}, 1},
      {"CCoCosineMetric", {1, 0}, {0, 1}, 1},
      {"CAngleMetric", {1, 0}, {0, 1}, M_PI / 2},
      {"CCoCosineMetric", {1, 2}, {2, 4}, 0},
      {"CScalarMetric", {1, 2}, {2, 4}, -9},
      {"CHyperbolicMetric", {0, 0}, {0.5, 0}, std::log(3.0)},
      {"CHyperbolicMetric", {0, 0, 7}, {0.5, 0}, std::log(3.0)},
      {"CHyperbolicMetric", {0, 0}, {0.5, 0, -2}, std::log(3.0)},
      {"CAngleMetric", {1, 0}, {0, 0}, nan},
      {"CMetric", {1, 2}, {5, 9}, 0},
  };
  // For the hyperbolic rows, (0,0) and (0.5,0) give acosh(1 + 2*0.25/0.75) = acosh(5/3) = ln 3.
  // The two rows with a third component expect the same value, so components beyond the shorter
  // vector are ignored, whichever argument is longer.
  for (const auto& c : cases) {
    auto m = makeMetric<T>(c.metric);
    const double d = static_cast<double>(m->distance(V<T>(c.x), V<T>(c.y)));
    // NaN needs its own branch, because a tolerance comparison with NaN fails even when both sides
    // are NaN.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(d)) << c.metric;
    else
      EXPECT_NEAR(d, c.expected, tol * (1 + std::fabs(c.expected))) << c.metric;
  }
}

TYPED_TEST(MlMetricTyped, DistancesTakeSparseVectors) {
  using T = TypeParam;
  // The four positions cover the cases a sparse walk must handle: only y set, only x set, both
  // zero, both set. Both vectors are shorter than 1, as the hyperbolic distance requires.
  const CDenseVector<T> x = V<T>({0, 0.3, 0, 0.4}), y = V<T>({0.1, 0, 0, 0.2});
  const CSparseVector<T> sx(x), sy(y);
  for (const char* name : kNames) {
    auto m = makeMetric<T>(name);
    // The dense result is the reference. The sparse forms get a tolerance because they may add the
    // terms in another order and round differently.
    const T dd = m->distance(x, y);
    EXPECT_NEAR(m->distance(sx, y), dd, 1e-5) << name;
    EXPECT_NEAR(m->distance(x, sy), dd, 1e-5) << name;
    EXPECT_NEAR(m->distance(sx, sy), dd, 1e-5) << name;
  }
}

TYPED_TEST(MlMetricTyped, MismatchedDimensionsThrow) {
  using T = TypeParam;
  // The hyperbolic metric is left out because it accepts vectors of different lengths, as the
  // distance table shows.
  for (const char* name : {"CEuclideanMetric", "CEuclideanMetric2", "CManhattenMetric", "CMaximumMetric",
                           "CScalarMetric", "CCoCosineMetric", "CAngleMetric"}) {
    auto m = makeMetric<T>(name);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(m->distance(V<T>({1, 2, 3}), V<T>({1, 2})), CException) << name;
    ::testing::internal::GetCapturedStdout();
  }
}

TYPED_TEST(MlMetricTyped, AdaptationMovesTheTarget) {
  using T = TypeParam;
  // Halfway between (1,0) and (0,1) lies (0.5,0.5); scaled to length 1, both components become
  // this value.
  const double r = 1.0 / std::sqrt(2.0);
  struct Case {
    const char* metric;
    std::vector<T> target, x;
    // The rate is the share of the way toward the sample: with 0.25, 4 becomes 4 + 0.25*(0 - 4) =
    // 3 and 0 becomes 1. At 0 the target stays put, and at 1 it lands on the sample.
    float rate;
    // The scalar and cosine metrics also bring the target back to unit length, so moving all the
    // way to (0,3) ends at (0,1). The metrics whose rows repeat the target here leave it
    // unchanged.
    std::vector<double> expected;
  } cases[] = {
      {"CEuclideanMetric", {4, 0}, {0, 4}, 0.25f, {3, 1}},
      {"CEuclideanMetric2", {4, 0}, {0, 4}, 0.25f, {3, 1}},
      {"CEuclideanMetric", {4, 0}, {0, 4}, 0.0f, {4, 0}},
      {"CEuclideanMetric", {4, 0}, {0, 4}, 1.0f, {0, 4}},
      {"CScalarMetric", {1, 0}, {0, 1}, 0.5f, {r, r}},
      {"CCoCosineMetric", {1, 0}, {0, 1}, 0.5f, {r, r}},
      {"CScalarMetric", {1, 0}, {0, 1}, 1.0f, {0, 1}},
      {"CCoCosineMetric", {1, 0}, {0, 3}, 1.0f, {0, 1}},
      {"CManhattenMetric", {1, 2}, {5, 6}, 0.5f, {1, 2}},
      {"CMaximumMetric", {1, 2}, {5, 6}, 0.5f, {1, 2}},
      {"CAngleMetric", {1, 2}, {5, 6}, 0.5f, {1, 2}},
      {"CHyperbolicMetric", {0.1, 0.2}, {0.5, 0}, 0.5f, {0.1, 0.2}},
      {"CMetric", {1, 2}, {5, 6}, 0.5f, {1, 2}},
  };
  for (const auto& c : cases) {
    auto m = makeMetric<T>(c.metric);
    // adaptVec changes its first argument in place, so the table entry is copied first.
    CDenseVector<T> target(c.target);
    m->adaptVec(target, V<T>(c.x), c.rate);
    for (int i = 0; i < target.dimension(); ++i)
      EXPECT_NEAR(static_cast<double>(target[i]), c.expected[i], 1e-6) << c.metric << " " << c.rate;
  }
}

TEST(MlMetric, AdaptingASparseTargetIsRefused) {
  CSparseVector<float> target(CDenseVector<float>(std::vector<float>{1, 0}));
  CEuclideanMetric<float> m;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(m.adaptVec(target, CDenseVector<float>(std::vector<float>{0, 1}), 0.5f), CException);
  ::testing::internal::GetCapturedStdout();
  // The refusal must come before any write, so the sparse target still holds its old value.
  EXPECT_EQ(target[0], 1.0f);
  // A dense target takes a sparse sample.
  CDenseVector<float> d(std::vector<float>{4, 0});
  m.adaptVec(d, CSparseVector<float>(CDenseVector<float>(std::vector<float>{0, 4})), 0.25f);
  EXPECT_EQ(d.toSTL(), (std::vector<float>{3, 1}));
}

TEST(MlMetric, MaximumDistanceKeepsANaNUntilTheNextDifference) {
  CMaximumMetric<double> m;
  const double nan = std::nan("");
  // A NaN in the last difference survives to the result. In the next check it comes first and the
  // following difference, 1, takes its place, so the outcome depends on where the NaN stands.
  EXPECT_TRUE(std::isnan(m.distance(V<double>({0, nan}), V<double>({0, 0}))));
  EXPECT_EQ(m.distance(V<double>({nan, 1}), V<double>({0, 0})), 1.0);
}
