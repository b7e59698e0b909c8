/*
 * Tests the numeric helpers of utils.h, first on small arrays whose results can be worked out by
 * hand, then getRank on random arrays. getRank reorders the array it is given, so the random tests
 * hand it a fresh copy for each k. The generators have fixed seeds, so a failing trial comes up
 * again on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "test_images.h"
#include "utils.h"

// Integer results wrap to the element type: 200 + 100 = 300 becomes 44, and 16 * 16 = 256 becomes
// 0. Length 0 gives the neutral element, 0 for a sum and 1 for a product.
TEST(NumericHelpers, WrappingSumsAndProducts) {
  unsigned char b[2] = {200, 100};
  EXPECT_EQ(sum<unsigned char>(b, 2), 44);
  unsigned char b16[2] = {16, 16};
  EXPECT_EQ(mul<unsigned char>(b16, 2), 0);
  unsigned short s[2] = {256, 256};
  EXPECT_EQ(mul<unsigned short>(s, 2), 0);
  unsigned short s2[2] = {65535, 2};
  EXPECT_EQ(sum<unsigned short>(s2, 2), 1);
  float f[3] = {0.5f, 4, -1};
  EXPECT_EQ(sum<float>(f, 3), 3.5f);
  EXPECT_EQ(mul<float>(f, 3), -2.0f);
  EXPECT_EQ(sum<unsigned char>(b, 0), 0);
  EXPECT_EQ(mul<unsigned char>(b, 0), 1);
  EXPECT_EQ(sum<unsigned short>(s, 0), 0);
  EXPECT_EQ(mul<unsigned short>(s, 0), 1);
  EXPECT_EQ(sum<float>(f, 0), 0.0f);
  EXPECT_EQ(mul<float>(f, 0), 1.0f);
}

TEST(NumericHelpers, MeansExtremesVariance) {
  unsigned char b[2] = {1, 2};
  // The mean 1.5 is cut to 1 for an integer type.
  EXPECT_EQ(mean<unsigned char>(b, 2), 1);
  float f[2] = {1, 2};
  EXPECT_EQ(mean<float>(f, 2), 1.5f);
  unsigned short s[3] = {65535, 65535, 65534};
  EXPECT_EQ(mean<unsigned short>(s, 3), 65534);  // no wrap: the mean accumulates in float
  float v[2] = {1, 3};
  // The divisor is n, not n - 1: the squared distances from the mean 2 add up to 2, and 2 / 2 = 1.
  EXPECT_EQ(variance(v, 2), 1.0f);
  float m[3] = {3, 1, 1};
  // On a tie the first index wins, here 1 and not 2.
  EXPECT_EQ(minidx(m, 3), 1);
  float eq[2] = {5, 5};
  EXPECT_EQ(maxidx(eq, 2), 0);
  EXPECT_EQ(minidx(m, 0), 0);
  EXPECT_EQ(maxidx(m, 0), 0);
  EXPECT_EQ(minval<float>(m, 3), 1.0f);
  EXPECT_EQ(maxval<float>(m, 3), 3.0f);
  unsigned char ext[4] = {7, 255, 0, 9};
  EXPECT_EQ(minval<unsigned char>(ext, 4), 0);
  EXPECT_EQ(maxval<unsigned char>(ext, 4), 255);
  // Outside the bounds nothing is read.
  EXPECT_EQ(minval<unsigned char>(nullptr, 0), 0);
  EXPECT_EQ(mean<float>(nullptr, 0), 0.0f);
  EXPECT_EQ(variance(nullptr, 0), 0.0f);
  EXPECT_EQ(median<float>(nullptr, 0), 0.0f);
}

TEST(NumericHelpers, MedianAndRankCases) {
  float a[4] = {4, 1, 3, 2};
  // An even count gives the lower middle element of 1 2 3 4, not the average 2.5.
  EXPECT_EQ(median<float>(a, 4), 2.0f);
  unsigned char b[3] = {5, 1, 4};
  EXPECT_EQ(median<unsigned char>(b, 3), 4);
  unsigned short one[1] = {9};
  EXPECT_EQ(median<unsigned short>(one, 1), 9);
  float two[2] = {2, 1};
  EXPECT_EQ(getRank<float>(0, 2, two), 1.0f);
  EXPECT_EQ(two[0], 1.0f);
  EXPECT_EQ(two[1], 2.0f);
  float five[5] = {5, 1, 4, 1, 3};
  EXPECT_EQ(getRank<float>(2, 5, five), 3.0f);
  EXPECT_LE(std::max(five[0], five[1]), 3.0f);
  EXPECT_GE(std::min(five[3], five[4]), 3.0f);
  // k outside 0 .. n - 1 stays inside the array.
  unsigned char c[3] = {3, 2, 1};
  // k is clamped: 7 becomes 2, the largest element, and -2 becomes 0, the smallest.
  EXPECT_EQ(getRank<unsigned char>(7, 3, c), 3);
  EXPECT_EQ(getRank<unsigned char>(-2, 3, c), 1);
}

template <typename T>
class RankTest : public ::testing::Test {};
TYPED_TEST_SUITE(RankTest, PixelTypes);

// Every rank of random arrays (with many repeated values) against a sort, and
// the partition property after the call.
TYPED_TEST(RankTest, MatchesSortAndPartitions) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + trial % 60;
    std::vector<TypeParam> base(n);
    // Every third trial draws only from 0 to 3, which forces many equal values; the others go to
    // 200, which still fits 8 bits.
    for (auto& v : base) v = static_cast<TypeParam>(std::uniform_int_distribution<int>(0, trial % 3 ? 200 : 3)(gen));
    std::vector<TypeParam> sorted = base;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) {
      std::vector<TypeParam> a = base;
      const TypeParam r = getRank<TypeParam>(k, n, a.data());
      ASSERT_EQ(r, sorted[k]) << "n " << n << " k " << k;
      ASSERT_EQ(a[k], r);
      for (int i = 0; i < k; ++i) ASSERT_LE(a[i], r);
      for (int i = k + 1; i < n; ++i) ASSERT_GE(a[i], r);
      std::sort(a.begin(), a.end());
      ASSERT_EQ(a, sorted);  // a permutation of the input
    }
  }
}

TEST(NumericHelpers, RankWithNaNStaysInsideTheArray) {
  std::mt19937 gen(3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + trial % 30;
    std::vector<float> a(n + 2, 1234.0f);  // guards on both sides
    // Ordered comparisons with NaN are false, so a partition scan cannot count on the pivot to
    // stop it. The result has no defined rank here; only the guards are checked.
    for (int i = 1; i <= n; ++i) a[i] = (gen() % 4 == 0) ? nan : static_cast<float>(gen() % 10);
    for (int k = 0; k < n; ++k) {
      std::vector<float> b = a;
      getRank<float>(k, n, b.data() + 1);
      EXPECT_EQ(b[0], 1234.0f);
      EXPECT_EQ(b[n + 1], 1234.0f);
    }
  }
}
