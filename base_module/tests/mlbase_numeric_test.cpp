// Numeric helpers: log-gamma, factorials, binomial coefficients, normal random
// numbers, odometers and rank selection.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "CException.h"
#include "MLNumeric.h"
#include "MLRank.h"

using ::testing::HasSubstr;
using ::testing::KilledBySignal;

TEST(MlNumeric, LogGamma) {
  // gammln(n) is the logarithm of (n-1)!, so 1 and 2 both give 0 and 10 gives ln 9!. At 0.5 the
  // gamma function is the square root of pi.
  EXPECT_NEAR(gammln(1.0), 0.0, 3e-10);
  EXPECT_NEAR(gammln(2.0), 0.0, 3e-10);
  EXPECT_NEAR(gammln(0.5), 0.5723649429, 3e-10);
  EXPECT_NEAR(gammln(10.0), std::log(362880.0), 3e-10);
}

TEST(MlNumeric, Factorials) {
  // A first large request fills the table, later ones read it.
  EXPECT_EQ(factrl(20), static_cast<double>([] {
              // 20! has more significant bits than a float can hold, so the expected value is
              // built with the same float products, from 2 upward, to meet the same rounding. A
              // product taken in double would not match exactly.
              float f = 1;
              for (int j = 2; j <= 20; ++j) f *= static_cast<float>(j);
              return f;
            }()));
  EXPECT_EQ(factrl(7), 5040.0);
  EXPECT_EQ(factrl(0), 1.0);
  EXPECT_EQ(factrl(1), 1.0);
  EXPECT_EQ(factrl(5), 120.0);
  EXPECT_EQ(factrl(6), 720.0);
  // 33 is answered through the logarithm instead of by multiplying, and must equal that formula
  // bit for bit.
  EXPECT_EQ(factrl(33), std::exp(gammln(34.0)));
  EXPECT_EQ(factln(0), 0.0);
  EXPECT_EQ(factln(1), 0.0);
  EXPECT_NEAR(factln(3), std::log(6.0), 1e-9);
  // Asking twice must give the same value, whether it is computed or remembered.
  EXPECT_EQ(factln(3), factln(3));
  EXPECT_EQ(factln(101), gammln(102.0));
  EXPECT_EQ(factln(100), gammln(101.0));
}

TEST(MlNumeric, BinomialCoefficients) {
  struct Case {
    int n, k;
    double expected;
  } cases[] = {{5, 2, 10}, {10, 0, 1}, {6, 3, 20}, {20, 10, 184756}, {1, 1, 1}};
  // The comparison is exact although the calculation goes through logarithms, so the result has to
  // arrive as a whole number; a bare exponential would miss 184756 by a small fraction.
  for (const auto& c : cases) EXPECT_EQ(bico(c.n, c.k), c.expected) << c.n << " " << c.k;
  // Large coefficients carry the relative error of the log-gamma approximation.
  EXPECT_NEAR(bico(50, 25), 126410606437752.0, 126410606437752.0 * 1e-8);
}

TEST(MlNumericDeathTest, NegativeFactorialArgumentsStop) {
  // In this style the child process starts the test program afresh and runs only this test, which
  // avoids forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(factrl(-1), KilledBySignal(SIGABRT), HasSubstr("ML_GEQ_CHK failed in File: "));
  EXPECT_EXIT(factln(-2), KilledBySignal(SIGABRT), HasSubstr(". n=-2 < 0\n"));
  // Here neither argument is negative. The message names -2 because the failing value is n - k = 3
  // - 5.
  EXPECT_EXIT(bico(3, 5), KilledBySignal(SIGABRT), HasSubstr("n=-2 < 0"));
}

TEST(MlNumeric, NormalRandomNumbers) {
  // With 200000 draws the mean scatters by about 0.0022 and the variance by about 0.0032, so
  // limits of 0.02 are wide enough that the test does not hang on a lucky seed.
  init_rnd_seed();
  const int n = 200000;
  double sum = 0, sum2 = 0;
  for (int i = 0; i < n; ++i) {
    const float g = gauss_rnd();
    ASSERT_FALSE(std::isnan(g));
    sum += g;
    sum2 += static_cast<double>(g) * g;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.02);
  EXPECT_NEAR(sum2 / n - mean * mean, 1.0, 0.02);
}

TEST(MlNumeric, NormalRandomNumbersUseTheSharedSequence) {
  std::srand(17);
  const float a = gauss_rnd();
  std::srand(17);
  // Reseeding must bring back the same number at once. A generator that produced two numbers at a
  // time and kept the second for the next call would return that one here and fail.
  EXPECT_EQ(gauss_rnd(), a);
}

TEST(MlNumeric, Odometers) {
  const std::vector<int> lower{0, 0}, upper{1, 2};
  // The 9s are outside both ranges; the call with true ignores them and sets the start position.
  std::vector<int> current(2, 9);
  nDimFor(lower, upper, current, true);
  EXPECT_EQ(current, (std::vector<int>{0, 0}));
  // Both bounds are included and the last index runs fastest. The start (0,0) was already
  // delivered, so five steps follow, and the sixth wraps from (1,2) back to the start.
  const std::vector<std::vector<int>> forward{{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {0, 0}};
  for (const auto& expected : forward) {
    nDimFor(lower, upper, current, false);
    EXPECT_EQ(current, expected);
  }
  // Here the first index runs fastest. The loop relies on the forward one having left current at
  // (0,0).
  const std::vector<std::vector<int>> reverse{{1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 0}};
  for (const auto& expected : reverse) {
    nDimForReverse(lower, upper, current, false);
    EXPECT_EQ(current, expected);
  }
  // Non-integer distances stop at the first value not below the bound.
  const std::vector<double> lo{0.5}, hi{2.0};
  std::vector<double> c{0};
  nDimFor(lo, hi, c, true);
  // The step is 1, so from 0.5 the values are 1.5 and 2.5. The last one overshoots the bound 2.0
  // but is still delivered; the step after it wraps to 0.5.
  std::vector<double> seen{c[0]};
  for (int i = 0; i < 3; ++i) {
    nDimFor(lo, hi, c, false);
    seen.push_back(c[0]);
  }
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.5, 2.5, 0.5}));
  // With no dimensions there is nothing to advance, and the call must simply return.
  std::vector<float> none;
  nDimFor(std::vector<float>{}, std::vector<float>{}, none, false);
  ::testing::internal::CaptureStdout();
  std::vector<int> shortCurrent(1);
  EXPECT_THROW(nDimFor(lower, upper, shortCurrent, false), CException);
  EXPECT_THROW(nDimForReverse(lower, std::vector<int>{1}, current, true), CException);
  ::testing::internal::GetCapturedStdout();
}

// Ranks count from 0. getRank reorders the array it is given, so it works on a copy, and the
// result is checked against a full sort. Position k must hold the answer, with nothing larger
// before it and nothing smaller after it.
template <class T>
void checkRank(std::vector<T> a, int k) {
  std::vector<T> sorted(a);
  std::sort(sorted.begin(), sorted.end());
  std::vector<T> work(a);
  const T v = getRank<T>(k, static_cast<int>(work.size()), work.data());
  ASSERT_EQ(v, sorted[k]);
  ASSERT_EQ(work[k], v);
  for (int i = 0; i < k; ++i) ASSERT_LE(work[i], v);
  for (size_t i = k + 1; i < work.size(); ++i) ASSERT_GE(work[i], v);
  // Sorting the reordered array must give the reference again, which shows that elements were only
  // moved, not lost or duplicated.
  std::sort(work.begin(), work.end());
  ASSERT_EQ(work, sorted);
}

TEST(MlNumeric, RankSelection) {
  std::vector<double> a{5, 1, 4, 1, 3};
  EXPECT_EQ(getRank(2, 5, a.data()), 3.0);
  EXPECT_LE(std::max(a[0], a[1]), 3.0);
  EXPECT_GE(std::min(a[3], a[4]), 3.0);
  float one[] = {7};
  EXPECT_EQ(getRank(0, 1, one), 7.0f);
  int two[] = {9, 2};
  EXPECT_EQ(getRank(1, 2, two), 9);
  EXPECT_EQ(two[0], 2);

  std::mt19937 gen(5);
  for (int n : {1, 2, 3, 4, 5, 10, 31, 100, 1001}) {
    std::vector<int> v(n);
    std::uniform_int_distribution<int> u(-20, 20);  // many equal values
    for (auto& x : v) x = u(gen);
    // These are the smallest, the largest, the lower median and a rank near one third. For n = 4
    // the median term is 5/2 - 1 = 1; for n = 1 all four are 0.
    for (int k : {0, n - 1, (n + 1) / 2 - 1, n / 3}) checkRank(v, k);
    std::vector<float> f(n);
    for (auto& x : f) x = static_cast<float>(u(gen)) / 3.0f;
    // The step is at least 1, because n / 7 is 0 for small n and the loop would never end.
    for (int k = 0; k < n; k += std::max(1, n / 7)) checkRank(f, k);
  }
  // 200 and 255 would be negative if handled as signed bytes. Sorted, the values are 0, 3, 3, 17,
  // 200, 255, so rank 3 is 17.
  checkRank(std::vector<unsigned char>{200, 3, 3, 255, 0, 17}, 3);
  checkRank(std::vector<unsigned short>{1, 65535, 7, 7}, 1);
}

TEST(MlNumeric, RankSelectionRefusesBadArguments) {
  int a[] = {1, 2, 3};
  ::testing::internal::CaptureStdout();
  // Valid ranks for three elements are 0 to 2, so a rank equal to the count is already out of
  // range.
  EXPECT_THROW(getRank(3, 3, a), CException);
  EXPECT_THROW(getRank(-1, 3, a), CException);
  EXPECT_THROW(getRank(0, 0, a), CException);
  EXPECT_THROW(getRank<int>(0, 1, nullptr), CException);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(a[0], 1);
}
