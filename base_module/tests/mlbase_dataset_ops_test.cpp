// Dataset operations (split, subset, folds, merge, extract, shuffle, sort) and
// preprocessing of inputs, on small datasets with hand-computed results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CDataset.h"
#include "CDenseVector.h"
#include "CEuclideanMetric.h"
#include "CManhattenMetric.h"
#include "CSparseVector.h"
#include "MLPreprocessing.h"
#include "mlbase_test_util.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

namespace {

// Small datasets with recognisable ids go through the dataset operations and the preprocessing
// functions, and the results are compared with values worked out by hand. V builds a vector from a
// list, numbered() ties every vector to its id so that expectConsistent() can tell when an
// operation separates them, and inputs() gives ids and outputs that differ from the positions.
// ids() and inputRows() turn a dataset into plain vectors that compare in one step. Random
// operations draw from std::rand, so tests that need a repeatable order call std::srand right
// before them.
template <class T>
CDenseVector<T> V(std::vector<T> v) {
  return CDenseVector<T>(v);
}

template <class T>
std::vector<T> elems(const CVector<T>& v) {
  return mltest::elementsOf(v);
}

// Items with ids 0 .. n-1, input (id, 10 id) and output (-id).
CDataset<float> numbered(int n) {
  // The dataset starts with no items and a grow size of 1000.
  CDataset<float> d(0, 1000);
  for (int i = 0; i < n; ++i)
    d.appendItem(CDatasetItem<float>(V<float>({float(i), 10.f * i}), V<float>({-float(i)}), i));
  return d;
}

template <class T>
CDataset<T> inputs(const std::vector<std::vector<T>>& rows) {
  CDataset<T> d(0, 1000);
  // Ids begin at 20 and outputs at 100, so a function that renumbers the items or drops their
  // outputs cannot pass by accident.
  for (size_t i = 0; i < rows.size(); ++i)
    d.appendItem(CDatasetItem<T>(V<T>(rows[i]), V<T>({T(100 + i)}), int(20 + i)));
  return d;
}

template <class T>
std::vector<int> ids(const CDataset<T>& d) {
  std::vector<int> r;
  for (int i = 0; i < d.items(); ++i) r.push_back(d.getItem(i).id());
  return r;
}

// Every item still carries the vectors that belong to its id.
void expectConsistent(const CDataset<float>& d) {
  for (int i = 0; i < d.items(); ++i) {
    const int id = d.getItem(i).id();
    EXPECT_THAT(elems(d.getItem(i).getInputVector()), ElementsAre(float(id), 10.f * id));
    EXPECT_THAT(elems(d.getItem(i).getOutputVector()), ElementsAre(-float(id)));
  }
}

template <class T>
std::vector<std::vector<T>> inputRows(const CDataset<T>& d) {
  std::vector<std::vector<T>> r;
  for (int i = 0; i < d.items(); ++i) r.push_back(elems(d.getItem(i).getInputVector()));
  return r;
}

}  // namespace

TEST(MlDatasetOps, Split) {
  struct Case {
    int n;
    double percent;
    std::vector<int> returned, kept;
  } cases[] = {{10, 30, {9, 8, 7}, {0, 1, 2, 3, 4, 5, 6}},
               {10, 25, {9, 8}, {0, 1, 2, 3, 4, 5, 6, 7}},
               {10, 0, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
               {10, 5, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
               {3, 100, {2, 1, 0}, {}},
               {3, 150, {2, 1, 0}, {}},
               {3, -20, {}, {0, 1, 2}},
               {0, 50, {}, {}}};
  // The number of items split off is the percentage of n rounded down and held between 0 and n: 25
  // % of 10 is 2.5 and gives 2, 5 % gives none, 150 % of 3 gives 3 and -20 % gives 0. They are
  // taken from the end one by one, so they come back in reverse order.
  for (const Case& c : cases) {
    CDataset<float> d = numbered(c.n);
    d.setInfo("src");
    CDataset<float> r = d.split(c.percent);
    EXPECT_EQ(ids(r), c.returned) << c.n << " " << c.percent;
    EXPECT_EQ(ids(d), c.kept) << c.n << " " << c.percent;
    // The part split off does not inherit the info text "src" of its source.
    EXPECT_EQ(r.getInfo(), "none");
    EXPECT_EQ(r.growSize(), 1000);
    expectConsistent(r);
  }
}

TEST(MlDatasetOps, FoldsMergeAndExtract) {
  // Items are dealt out in turn, item i to fold i % 3, so with 7 items the first fold gets one
  // more than the others.
  std::vector<CDataset<float>> folds = numbered(7).createFolds(3);
  ASSERT_EQ(folds.size(), 3u);
  EXPECT_EQ(ids(folds[0]), (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(ids(folds[1]), (std::vector<int>{1, 4}));
  EXPECT_EQ(ids(folds[2]), (std::vector<int>{2, 5}));
  expectConsistent(folds[1]);
  // The number of folds does not depend on the items: an empty dataset still gives two folds, both
  // empty.
  EXPECT_EQ(numbered(0).createFolds(2).size(), 2u);
  EXPECT_EQ(numbered(0).createFolds(2)[1].items(), 0);
  EXPECT_TRUE(numbered(4).createFolds(0).empty());

  CDataset<float> m = numbered(3);
  // Merging a dataset with itself has to stop after the three items it had at the start, although
  // the array grows during the loop.
  m.merge(m);
  EXPECT_EQ(ids(m), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  expectConsistent(m);
  CDataset<float> other = numbered(2);
  m.merge(other);
  EXPECT_EQ(m.items(), 8);

  struct Case {
    int first, last;
    bool remove;
    std::vector<int> returned, kept;
  } cases[] = {{2, 4, true, {2, 3, 4}, {0, 1, 5, 6, 7, 8, 9}},
               {2, 4, false, {2, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
               {7, 9, true, {7, 8, 9}, {0, 1, 2, 3, 4, 5, 6}},
               {0, 0, true, {0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
               {8, 15, true, {8, 9}, {0, 1, 2, 3, 4, 5, 6, 7}},
               {5, 3, true, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  // Both ends of the range are included. A last index beyond the end is cut to the last item
  // (8..15 gives 8 and 9), and a first index above the last gives an empty result and removes
  // nothing.
  for (const Case& c : cases) {
    CDataset<float> d = numbered(10);
    CDataset<float> r = d.extract(c.first, c.last, c.remove);
    EXPECT_EQ(ids(r), c.returned) << c.first << ".." << c.last;
    EXPECT_EQ(ids(d), c.kept) << c.first << ".." << c.last;
    expectConsistent(r);
    expectConsistent(d);
  }
}

TEST(MlDatasetOps, Subset) {
  CDataset<float> d = numbered(6);
  // Asking for all items returns them in their original order.
  EXPECT_EQ(ids(d.subset(6)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(d.subset(0).items(), 0);
  std::srand(11);
  CDataset<float> s = d.subset(3);
  std::vector<int> got = ids(s);
  EXPECT_EQ(got.size(), 3u);
  // After sorting, equal ids would be neighbours, so finding no adjacent pair shows that no item
  // was drawn twice.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
  expectConsistent(s);
  // Reservoir sampling: a seeded draw repeats.
  std::srand(11);
  EXPECT_EQ(ids(d.subset(3)), ids(s));
  // Every item is drawn sometimes.
  std::vector<int> seen(6, 0);
  // 200 draws of 2 out of 6 items give each item about 67 hits on average; the limit of 20 leaves
  // wide room for chance.
  for (int k = 0; k < 200; ++k)
    for (int id : ids(d.subset(2))) ++seen[id];
  for (int c : seen) EXPECT_GT(c, 20);
}

TEST(MlDatasetOpsDeathTest, SubsetLargerThanTheDatasetAborts) {
  CDataset<float> d = numbered(4);
  EXPECT_DEATH(d.subset(5), "ML_LEQ_CHK failed in File: .* iNbItems");
  // A negative count is stopped by the same kind of check as one that is too large.
  EXPECT_DEATH(d.subset(-1), "ML_LEQ_CHK failed");
}

TEST(MlDatasetOps, ShuffleIsASeededPermutation) {
  // With one item or none there is nothing to exchange, and the shuffle must not reach outside the
  // array.
  CDataset<float> one = numbered(1);
  one.randomShuffle();
  EXPECT_EQ(ids(one), (std::vector<int>{0}));
  CDataset<float> none = numbered(0);
  none.randomShuffle();
  EXPECT_EQ(none.items(), 0);

  CDataset<float> a = numbered(20), b = numbered(20);
  // The generator is set to the same seed before each shuffle; without the second call b would
  // continue the sequence and end in another order.
  std::srand(1234);
  a.randomShuffle();
  std::srand(1234);
  b.randomShuffle();
  EXPECT_EQ(ids(a), ids(b));
  EXPECT_THAT(ids(a), UnorderedElementsAreArray(ids(numbered(20))));
  EXPECT_NE(ids(a), ids(numbered(20)));
  expectConsistent(a);
  // A second shuffle right after continues the sequence instead of repeating.
  std::vector<int> first = ids(a);
  // c starts in the same order as a did, and the seed is not set again. A shuffle that seeded the
  // generator itself would reproduce the first result here.
  CDataset<float> c = numbered(20);
  c.randomShuffle();
  EXPECT_NE(ids(c), first);
}

bool byFirstInputDescending(CDatasetItem<float> a, CDatasetItem<float> b) {
  return a.getInputComponent(0) > b.getInputComponent(0);
}

TEST(MlDatasetOps, Sorting) {
  CDataset<float> d = numbered(4);
  // Item i receives order[i]: the item with input (2, 20) gets id 3 and the one with (0, 0) gets
  // id 5, so after sorting they stand at positions 2 and 3. The two items with id -1 are checked
  // by id alone, as their mutual order is open.
  const int order[] = {5, -1, 3, -1};
  for (int i = 0; i < 4; ++i) d[i].setId(order[i]);
  d.sortdata();
  EXPECT_EQ(ids(d), (std::vector<int>{-1, -1, 3, 5}));
  EXPECT_THAT(elems(d.getItem(2).getInputVector()), ElementsAre(2, 20));
  EXPECT_THAT(elems(d.getItem(3).getInputVector()), ElementsAre(0, 0));

  // Many equal ids: the strict ordering sorts them without running off the array.
  CDataset<float> same(0, 1000);
  for (int i = 0; i < 300; ++i) same.appendItem(CDatasetItem<float>(V<float>({float(i)}), V<float>({0}), -1));
  same.sortdata();
  EXPECT_EQ(same.items(), 300);

  CDataset<float> e = numbered(5);
  e.sortdata(byFirstInputDescending);
  EXPECT_EQ(ids(e), (std::vector<int>{4, 3, 2, 1, 0}));
  expectConsistent(e);
}

// ---- preprocessing ----

template <class T>
class MlPreprocessingTyped : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MlPreprocessingTyped, Types);

TYPED_TEST(MlPreprocessingTyped, ExtremesAndRanges) {
  using T = TypeParam;
  const CDataset<T> d = inputs<T>({{1, 5}, {3, 2}, {2, 9}});
  EXPECT_THAT(elems(maxElements(d)), ElementsAre(3, 9));
  EXPECT_THAT(elems(minElements(d)), ElementsAre(1, 2));
  // Without items there is no dimension to take over, so the result has length 0.
  EXPECT_EQ(maxElements(CDataset<T>()).dimension(), 0);

  CDenseVector<T> offset, scale;
  // The result is x * scale + offset for each component. The second runs from 2 to 9, so its scale
  // is 1/7 and its offset -2/7, and the 5 of the first item becomes 3/7.
  const CDataset<T> s = scaleRange(d, V<T>({0, 0}), V<T>({1, 1}), offset, scale);
  const std::vector<std::vector<T>> expected{{0, T(3) / 7}, {1, 0}, {T(0.5), 1}};
  ASSERT_EQ(s.items(), 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(s.getItem(i).getInputComponent(j), expected[i][j], 1e-6);
  EXPECT_NEAR(scale[0], 0.5, 1e-6);
  EXPECT_NEAR(scale[1], 1.0 / 7, 1e-6);
  EXPECT_NEAR(offset[0], -0.5, 1e-6);
  EXPECT_NEAR(offset[1], -2.0 / 7, 1e-6);
  // These comparisons are exact, so applying the stored offset and scale has to use the same
  // arithmetic as scaleRange itself.
  EXPECT_EQ(inputRows(applyScaleRange(d, offset, scale)), inputRows(s));
  EXPECT_EQ(elems(applyScaleRange(V<T>({3, 2}), offset, scale)), inputRows(s)[1]);
  // Ids and outputs survive.
  EXPECT_EQ(ids(s), (std::vector<int>{20, 21, 22}));
  EXPECT_THAT(elems(s.getItem(2).getOutputVector()), ElementsAre(102));
}

TYPED_TEST(MlPreprocessingTyped, CentringAndZScores) {
  using T = TypeParam;
  const CDataset<T> d = inputs<T>({{1, 2}, {3, 6}});
  CDenseVector<T> mean, dev;
  const CDataset<T> c = centerInput(d, mean);
  EXPECT_THAT(elems(mean), ElementsAre(2, 4));
  EXPECT_EQ(inputRows(c), (std::vector<std::vector<T>>{{-1, -2}, {1, 2}}));
  const CDataset<T> z = zscore(d, mean, dev);
  // The squared differences are divided by n, not n - 1: for the second component sqrt((4 + 4) /
  // 2) = 2.
  EXPECT_THAT(elems(dev), ElementsAre(1, 2));
  EXPECT_EQ(inputRows(z), (std::vector<std::vector<T>>{{-1, -1}, {1, 1}}));
  EXPECT_EQ(inputRows(applyZScore(d, mean, dev)), inputRows(z));
  // A vector outside the dataset uses the stored values: (5 - 2) / 1 = 3 and (0 - 4) / 2 = -2.
  EXPECT_THAT(elems(applyZScore(V<T>({5, 0}), mean, dev)), ElementsAre(3, -2));
  EXPECT_EQ(ids(z), (std::vector<int>{20, 21}));
  EXPECT_EQ(ids(c), (std::vector<int>{20, 21}));

  CDataset<T> none;
  EXPECT_EQ(centerInput(none, mean).items(), 0);
  // mean held two elements from the calls above; an empty dataset resets it to length 0 instead of
  // leaving old values.
  EXPECT_EQ(mean.dimension(), 0);
  // A constant component has no deviation: NaN, as the formula gives.
  const CDataset<T> flat = zscore(inputs<T>({{1, 1}, {1, 3}}), mean, dev);
  EXPECT_TRUE(std::isnan(flat.getItem(0).getInputComponent(0)));
  // The NaN stays in its own component: the second has mean 2 and deviation 1, so 1 becomes -1.
  EXPECT_EQ(flat.getItem(0).getInputComponent(1), T(-1));
}

TYPED_TEST(MlPreprocessingTyped, WeightsNormalisingAndProjections) {
  using T = TypeParam;
  CDataset<T> d = inputs<T>({{3, 4}, {0, 0}});
  // A sparse input next to a dense one shows that the weights apply to either vector class.
  d[1].setInputVector(CSparseVector<T>(V<T>({0, 2})));
  applyWeights(d, V<T>({2, 0.5}));
  EXPECT_THAT(elems(d.getItem(0).getInputVector()), ElementsAre(6, 2));
  EXPECT_THAT(elems(d.getItem(1).getInputVector()), ElementsAre(0, 1));

  CDataset<T> e = inputs<T>({{3, 4}, {0, 0}});
  // Works in place, unlike normalize() below, which returns a new dataset. (3, 4) has length 5 and
  // becomes (0.6, 0.8); the zero vector is divided by 0 and turns into NaN.
  normalizeInputDataEuclidean(e);
  EXPECT_NEAR(e.getItem(0).getInputComponent(0), 0.6, 1e-6);
  EXPECT_NEAR(e.getItem(0).getInputComponent(1), 0.8, 1e-6);
  EXPECT_TRUE(std::isnan(e.getItem(1).getInputComponent(0)));
  EXPECT_EQ(ids(e), (std::vector<int>{20, 21}));

  const CDataset<T> f = inputs<T>({{3, 4}, {1, -1}});
  // The divisor is the length under the given metric: 3 + 4 = 7 for the first item and 1 + 1 = 2
  // for the second, signs ignored.
  const CDataset<T> byManhattan = normalize(f, CManhattenMetric<T>());
  EXPECT_THAT(elems(byManhattan.getItem(0).getInputVector()), ElementsAre(T(3) / 7, T(4) / 7));
  EXPECT_THAT(elems(byManhattan.getItem(1).getInputVector()), ElementsAre(T(0.5), T(-0.5)));
  const CDataset<T> byEuclid = normalize(f, CEuclideanMetric<T>());
  EXPECT_NEAR(byEuclid.getItem(0).getInputComponent(1), 0.8, 1e-6);
  EXPECT_EQ(ids(byEuclid), (std::vector<int>{20, 21}));

  const CDataset<T> p = removeProjection(f, V<T>({1, 0}));
  EXPECT_EQ(inputRows(p), (std::vector<std::vector<T>>{{0, 4}, {0, -1}}));
  const CDataset<T> q = removeProjection(f, V<T>({2, 0}));  // not normalised: x - 2 x0 (2, 0)
  // For (3, 4) the product with (2, 0) is 6, and 3 - 6 * 2 = -9; for (1, -1) it is 2, and 1 - 2 *
  // 2 = -3.
  EXPECT_EQ(inputRows(q), (std::vector<std::vector<T>>{{-9, 4}, {-3, -1}}));
  EXPECT_THAT(elems(q.getItem(1).getOutputVector()), ElementsAre(101));
}

TEST(MlPreprocessingDeathTest, ShortParameterVectorsStop) {
  const CDataset<float> d = inputs<float>({{1, 2, 3}});
  // The items have three components but the parameters two, so reading index 2 trips the vector's
  // bounds check.
  EXPECT_DEATH(applyScaleRange(d, V<float>({0, 0}), V<float>({1, 1})), "ML_LS_CHK failed");
}
