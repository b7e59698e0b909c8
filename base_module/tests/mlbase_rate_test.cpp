// Learning-rate schedules: rates of a step, the schedules' own step counting,
// and their object records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CConstantRate.h"
#include "CExponentialRate.h"
#include "CHarmonicRate.h"
#include "CLearnRate.h"
#include "CLinearRate.h"
#include "mlbase_test_archive.h"
#include "mlbase_test_records.h"

namespace {

using namespace mltest;

// Builds the expected bytes of a schedule's record: four doubles and then two 32-bit integers, 40
// bytes in total. Float schedules also store doubles, so callers pass values such as T(0.1), which
// are rounded to the element type first and widened afterwards.
std::vector<unsigned char> record(double start, double end, double current, double factor, int32_t steps,
                                  int32_t iteration) {
  std::vector<unsigned char> r;
  for (double v : {start, end, current, factor}) appendRaw(r, v);
  appendRaw(r, steps);
  appendRaw(r, iteration);
  return r;
}

}  // namespace

template <class T>
class MlRateTyped : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MlRateTyped, RealTypes);

// Goes through the schedules by factory functions because their constructors take different
// arguments. Each has to report its own class name.
TYPED_TEST(MlRateTyped, NamesAndTheBaseSchedule) {
  using T = TypeParam;
  struct Case {
    std::function<std::unique_ptr<CLearnRate<T>>()> make;
    std::string name;
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<CLearnRate<T>>(); }, "CLearnRate"},
      {[] { return std::make_unique<CConstantRate<T>>(T(1)); }, "CConstantRate"},
      {[] { return std::make_unique<CHarmonicRate<T>>(T(1)); }, "CHarmonicRate"},
      {[] { return std::make_unique<CLinearRate<T>>(T(1), T(0), 3); }, "CLinearRate"},
      {[] { return std::make_unique<CExponentialRate<T>>(T(1), T(0.5), 3); }, "CExponentialRate"},
  };
  for (const auto& c : cases) {
    auto r = c.make();
    EXPECT_EQ(r->className(), c.name);
    EXPECT_TRUE(r->isA(c.name.c_str()));
    // isA compares with the object's own class and does not follow the base classes, so a derived
    // schedule answers false for CLearnRate.
    EXPECT_EQ(r->isA("CLearnRate"), c.name == "CLearnRate");
  }
  CLearnRate<T> base;
  EXPECT_EQ(base.rate(5), T(0));
  EXPECT_EQ(base.iterate(), T(0));
  // The base schedule does not count: after the iterate() above the iteration field is still 0.
  EXPECT_EQ(recordOf(base), record(0, 0, 0, 0, 0, 0));
}

TYPED_TEST(MlRateTyped, ConstantRate) {
  using T = TypeParam;
  CConstantRate<T> r(T(0.1));
  // The step has no influence, not even a negative one.
  for (int t : {0, 1, 100, -5}) EXPECT_EQ(r.rate(t), T(0.1));
  EXPECT_EQ(r.iterate(), T(0.1));
  EXPECT_EQ(r.iterate(), T(0.1));
  // The unset fields are zero; the iterations are counted.
  EXPECT_EQ(recordOf(r), record(T(0.1), 0, T(0.1), 0, 0, 2));
}

// The rate of step t is start / (t + 1), so rate(3) is 1/4.
TYPED_TEST(MlRateTyped, HarmonicRate) {
  using T = TypeParam;
  CHarmonicRate<T> r(T(1));
  EXPECT_EQ(recordOf(r), record(1, 0, 0, 0, 0, 0));
  EXPECT_EQ(r.rate(0), T(1));
  EXPECT_EQ(r.rate(3), T(0.25));
  // The first iterate() already gives the rate of step 1, one half, and not the start value. The
  // linear and exponential schedules differ: their first call returns rate(0).
  EXPECT_EQ(r.iterate(), T(1) / T(2));
  EXPECT_EQ(r.iterate(), T(1) / T(3));
  EXPECT_EQ(r.iterate(), T(1) / T(4));
  // rate(t) depends on its argument alone and is not moved by the calls of iterate().
  EXPECT_EQ(r.rate(0), T(1));
  // t + 1 does not overflow at the largest step.
  EXPECT_GT(r.rate(2147483647), T(0));
}

// Five steps span four intervals, so each step moves by (0 - 1) / 4 and the end value is reached
// at t = 4.
TYPED_TEST(MlRateTyped, LinearRate) {
  using T = TypeParam;
  CLinearRate<T> r(T(1), T(0), 5);
  EXPECT_EQ(recordOf(r), record(1, 0, 0, 0, 5, 0));
  const std::vector<T> expected = {1, 0.75, 0.5, 0.25, 0};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(r.rate(t), expected[t]) << t;
  // The line goes on past its end and is not clamped: 1 - 5 * 0.25 = -0.25.
  EXPECT_EQ(r.rate(5), T(-0.25));
  for (int t = 0; t < 5; ++t) EXPECT_EQ(r.iterate(), expected[t]) << t;
  EXPECT_EQ(r.iterate(), T(-0.25));
}

// The rate of step t is start times a constant factor to the power t, where the factor is the
// (steps - 1)th root of end / start. For 1 to 0.25 in 3 steps that is the square root of 0.25, so
// the rates are 1, 0.5, 0.25 and then 0.125.
TYPED_TEST(MlRateTyped, ExponentialIterateFollowsRate) {
  using T = TypeParam;
  struct Case {
    T start, end;
    int steps;
  };
  for (const Case& c : {Case{1, 0.25, 3}, Case{1, 0.01, 3}, Case{0.5, 0.001, 100}, Case{0.1, 0.8, 4},
                        Case{1, 0.25, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << c.end << " " << c.steps);
    CExponentialRate<T> r(c.start, c.end, c.steps);
    EXPECT_EQ(r.rate(0), c.start);
    // The factor is a rounded root, so the end value is met within a tolerance relative to the
    // start.
    EXPECT_NEAR(r.rate(c.steps - 1), c.end, 1e-6 * c.start);
    // steps calls run from start to end, each equal to rate(t), then the
    // progression continues past end like rate(t) does.
    for (int t = 0; t < c.steps + 3; ++t) EXPECT_EQ(r.iterate(), r.rate(t)) << t;
  }
  CExponentialRate<T> r(T(1), T(0.25), 3);
  EXPECT_EQ(r.rate(1), T(0.5));
  EXPECT_EQ(r.rate(3), T(0.125));
  EXPECT_EQ(r.iterate(), T(1));
  EXPECT_EQ(r.iterate(), T(0.5));
  EXPECT_EQ(r.iterate(), T(0.25));
  // A rising schedule rises.
  CExponentialRate<T> up(T(0.1), T(0.4), 3);
  // The first call returns the start value 0.1. The factor is the root of 0.4 / 0.1, which is 2,
  // so 0.2 and 0.4 follow.
  up.iterate();
  EXPECT_NEAR(up.iterate(), 0.2, 1e-6);
  EXPECT_NEAR(up.iterate(), 0.4, 1e-6);
}

TYPED_TEST(MlRateTyped, ExponentialRecordHoldsTheStepFactor) {
  using T = TypeParam;
  CExponentialRate<T> r(T(1), T(0.25), 3);
  // Unlike the linear and harmonic schedules, a new exponential schedule already has its start
  // value as the current rate.
  EXPECT_EQ(recordOf(r), record(1, 0.25, 1, 0.5, 3, 0));
  r.iterate();
  r.iterate();
  // Two calls returned 1 and 0.5: the current rate is the last one returned, not the next one due.
  EXPECT_EQ(recordOf(r), record(1, 0.25, 0.5, 0.5, 3, 2));
}

TYPED_TEST(MlRateTyped, RestoredScheduleContinuesItsCount) {
  using T = TypeParam;
  const std::string path = tempFile("rate_continue");
  struct Case {
    std::function<std::unique_ptr<CLearnRate<T>>()> writer;
    std::function<std::unique_ptr<CLearnRate<T>>()> reader;
  };
  // Each reader is built with other parameters than its writer, so a field that was not restored
  // would show in the rates that follow.
  const std::vector<Case> cases = {
      {[] { return std::make_unique<CConstantRate<T>>(T(0.3)); },
       [] { return std::make_unique<CConstantRate<T>>(T(9)); }},
      {[] { return std::make_unique<CHarmonicRate<T>>(T(2)); },
       [] { return std::make_unique<CHarmonicRate<T>>(T(9)); }},
      {[] { return std::make_unique<CLinearRate<T>>(T(1), T(0.2), 6); },
       [] { return std::make_unique<CLinearRate<T>>(T(9), T(9), 9); }},
      {[] { return std::make_unique<CExponentialRate<T>>(T(0.9), T(0.05), 7); },
       [] { return std::make_unique<CExponentialRate<T>>(T(9), T(8), 9); }},
  };
  for (const auto& c : cases) {
    auto w = c.writer();
    SCOPED_TRACE(w->className());
    // Two steps are taken before writing, so that the stored count is not 0 and a reader that
    // starts over is found out.
    w->iterate();
    w->iterate();
    ASSERT_TRUE(writeRecord(*w, path));
    auto r = c.reader();
    ASSERT_TRUE(readRecord(*r, path));
    EXPECT_EQ(recordOf(*r), fileBytes(path));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r->iterate(), w->iterate()) << k;
    for (int t : {0, 3, 10}) EXPECT_EQ(r->rate(t), w->rate(t)) << t;
  }
}

TEST(MlRate, FloatRecordsReadIntoDoubleSchedules) {
  const std::string path = tempFile("rate_widen");
  CExponentialRate<float> f(0.8f, 0.1f, 5);
  f.iterate();
  ASSERT_TRUE(writeRecord(f, path));
  // The factor is the fourth root, for five steps, of the float quotient. The power is taken in
  // double and then narrowed, and the expected value has to follow the same order to match to the
  // last bit.
  const float factor = static_cast<float>(std::pow(static_cast<double>(0.1f / 0.8f), 0.25));
  EXPECT_EQ(fileBytes(path), record(0.8f, 0.1f, 0.8f, factor, 5, 1));
  CExponentialRate<double> d(9, 9, 9);
  ASSERT_TRUE(readRecord(d, path));
  // Every float is exact in double, so the double schedule writes back the same bytes.
  EXPECT_EQ(recordOf(d), fileBytes(path));
  EXPECT_EQ(d.rate(0), static_cast<double>(0.8f));

  // Reading narrows each rate to float.
  CLinearRate<double> ld(0.1, 0.7, 4);
  ASSERT_TRUE(writeRecord(ld, path));
  CLinearRate<float> lf(9, 9, 9);
  ASSERT_TRUE(readRecord(lf, path));
  EXPECT_EQ(lf.rate(0), 0.1f);
  // The expected value is computed in float throughout, from the narrowed 0.1 and 0.7. Evaluating
  // it in double and narrowing at the end could round differently.
  EXPECT_EQ(lf.rate(3), static_cast<float>(0.1f + 3.0f * (0.7f - 0.1f) / 3.0f));
}

TEST(MlRate, StreamFailuresAreReported) {
  const std::string path = tempFile("rate_short");
  CLinearRate<double> w(1, 0, 5);
  w.iterate();
  ASSERT_TRUE(writeRecord(w, path));
  ASSERT_EQ(fileBytes(path).size(), 40u);
  // The first five fields take 4 * 8 + 4 = 36 bytes, so 38 bytes leave two of the four bytes of
  // the iteration count.
  truncateFile(path, 38);
  CLinearRate<double> r(2, 1, 3);
  EXPECT_FALSE(readRecord(r, path));
  // The fields read in full are taken over; the cut one keeps its value.
  EXPECT_EQ(recordOf(r), record(1, 0, 1, 0, 5, 0));

  // A stream that was never opened has to fail in both directions.
  std::fstream closed;
  EXPECT_FALSE(w.serialize(closed, ML_WRITE));
  EXPECT_FALSE(w.serialize(closed, ML_READ));
}

TEST(MlRate, ArchiveFormStoresNothing) {
  CLinearRate<float> r(1, 0, 3);
  TestArchive archive;
  // The call succeeds although nothing is stored, so success here does not mean that a schedule
  // can be restored from an archive.
  EXPECT_TRUE(r.serialize2(archive));
  EXPECT_TRUE(archive.entries.empty());
}
