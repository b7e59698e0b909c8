// Dataset statistics, covariance and scatter matrices, and neighbourhood
// rank measures: hand-computed cases, the printed table and progress lines,
// and agreement with NumPy on a fixed random dataset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CDatasetStatistic.h"
#include "CEuclideanMetric.h"
#include "mlbase_test_util.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Checks CDatasetStatistic against results worked out by hand on small datasets, then against
// NumPy on 60 generated items. make() pairs inputs[i] with outputs[i], so outputs needs at least
// as many rows as inputs. In the class tests the output vector is the label; in the map tests it
// holds a node index and a secondary value. Results come back through out-parameters or as
// returned vectors, matrices and datasets, which el() and mltest::rowsOf() flatten for comparison.
// Calls that print run inside stdoutOf(), which keeps their text out of the test log or hands it
// over for checking.
template <class T>
CDataset<T> make(const std::vector<std::vector<T>>& inputs, const std::vector<std::vector<T>>& outputs) {
  CDataset<T> d;
  for (size_t i = 0; i < inputs.size(); ++i)
    d.appendItem(CDatasetItem<T>(CDenseVector<T>(inputs[i]), CDenseVector<T>(outputs[i])));
  return d;
}

template <class T>
std::vector<T> el(const CVector<T>& v) {
  return mltest::elementsOf(v);
}

std::string stdoutOf(const std::function<void()>& f) {
  // Pushes out text that earlier code left in the buffer, so that it does not land in the capture.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace

template <class T>
class MlStatsTyped : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MlStatsTyped, Types);

TYPED_TEST(MlStatsTyped, MeansVariancesAndClasses) {
  using T = TypeParam;
  CDataset<T> d = make<T>({{1, 2}, {3, 6}}, {{1}, {1}});
  CDatasetStatistic<T> s(&d);
  EXPECT_EQ(s.className(), "CDatasetStatistic");
  EXPECT_EQ(s.inputDimension(), 2);
  CDenseVector<T> m, sd, var;
  // Without a class the variance divides by n - 1: the first column has mean 2 and squared
  // deviations 1 + 1, giving 2 / 1 = 2; the second gives (4 + 4) / 1 = 8.
  s.statistic(m, sd, var);
  EXPECT_THAT(el(m), ElementsAre(2, 4));
  EXPECT_THAT(el(var), ElementsAre(2, 8));
  EXPECT_NEAR(sd[0], 1.414214, 1e-6);
  EXPECT_NEAR(sd[1], 2.828427, 1e-6);
  // With a class the call returns the number of matching items and divides by n instead: 2 / 2 = 1
  // and 8 / 2 = 4, so the deviations are exactly 1 and 2.
  EXPECT_EQ(s.statistic(CDenseVector<T>(std::vector<T>{1}), m, sd, var), 2);
  EXPECT_THAT(el(var), ElementsAre(1, 4));
  EXPECT_THAT(el(sd), ElementsAre(1, 2));
  // No item has label 2: the count is 0, and the mean is overwritten with zeros in the input
  // dimension.
  EXPECT_EQ(s.statistic(CDenseVector<T>(std::vector<T>{2}), m, sd, var), 0);
  EXPECT_THAT(el(m), ElementsAre(0, 0));
  EXPECT_THAT(el(CDatasetStatistic<T>::mean(d)), ElementsAre(2, 4));
  EXPECT_THAT(el(CDatasetStatistic<T>::mean(d, T(1))), ElementsAre(2, 4));
  EXPECT_THAT(el(CDatasetStatistic<T>::mean(d, T(7))), ElementsAre(0, 0));
  EXPECT_THAT(el(s.maxElements()), ElementsAre(3, 6));
  EXPECT_THAT(el(s.minElements()), ElementsAre(1, 2));

  // One item: sample variance 0/0, class variance 0.
  CDataset<T> one = make<T>({{5, 1}}, {{3}});
  CDatasetStatistic<T> s1(&one);
  s1.statistic(m, sd, var);
  EXPECT_TRUE(std::isnan(var[0]) && std::isnan(sd[1]));
  EXPECT_EQ(s1.statistic(CDenseVector<T>(std::vector<T>{3}), m, sd, var), 1);
  EXPECT_THAT(el(var), ElementsAre(0, 0));

  // No items, no dataset.
  CDataset<T> none;
  CDatasetStatistic<T> s0(&none);
  EXPECT_EQ(s0.inputDimension(), 0);
  EXPECT_EQ(CDatasetStatistic<T>::mean(none).dimension(), 0);
  EXPECT_EQ(CDatasetStatistic<T>::mean(none, T(1)).dimension(), 0);
  // The three vectors still have two elements from the calls above; an empty dataset shrinks them
  // to dimension 0.
  s0.statistic(m, sd, var);
  EXPECT_EQ(m.dimension() + sd.dimension() + var.dimension(), 0);
  EXPECT_EQ(s0.statistic(CDenseVector<T>(1), m, sd, var), 0);
  CDatasetStatistic<T> unbound;
  CDenseVector<T> keep(std::vector<T>{9});
  // Without a dataset the call leaves its outputs alone, hence the 9 still in keep. The class form
  // then returns -1, distinct from the 0 of an empty dataset.
  unbound.statistic(keep, sd, var);
  EXPECT_THAT(el(keep), ElementsAre(9));
  EXPECT_EQ(unbound.statistic(CDenseVector<T>(1), keep, sd, var), -1);
}

TEST(MlStats, SummaryTable) {
  CDataset<float> d = make<float>({{1.5f, -2}, {3, 4}, {2, 0}}, {{0}, {1}, {0}});
  CDatasetStatistic<float> s(&d);
  const std::string out = stdoutOf([&] { s.dumpStatistic(); });
  const std::string header =
      " Feature  |      Min       |      Max      |      Mean      |   Std. Dev.   |   Variance    | ";
  const std::string rule =
      " ---------|----------------|---------------|----------------|---------------|---------------| ";
  EXPECT_EQ(header.size(), 94u);
  EXPECT_EQ(rule.size(), 94u);
  // Second row by hand: mean (-2 + 4 + 0) / 3 = 0.666667; the squared deviations sum to 18.666667,
  // and dividing by n - 1 = 2 gives 9.333333. Numbers are not padded to a fixed width, so the
  // minus sign makes this row one character longer than the first.
  const std::string expected = "\n\n Items      : 3\n Input dim. : 2\n Output dim.: 1\n"
                               " Dataset statistic for input vectors: \n" +
                               header + "\n" + rule + "\n" +
                               "    000   |  1.500000e+00 |  3.000000e+00 |  2.166667e+00 |  7.637626e-01 |  "
                               "5.833333e-01 |\n"
                               "    001   |  -2.000000e+00 |  4.000000e+00 |  6.666667e-01 |  3.055050e+00 |  "
                               "9.333333e+00 |\n\n\n";
  EXPECT_EQ(out, expected);
}

TYPED_TEST(MlStatsTyped, CovarianceAndScatterMatrices) {
  using T = TypeParam;
  CDataset<T> d = make<T>({{1, 2}, {3, 6}}, {{1}, {1}});
  CDatasetStatistic<T> s(&d);
  // Divides by n, unlike the sample variance: the deviations (-1, -2) and (1, 2) give products
  // that sum to 2, 4, 4, 8, halved to 1, 2, 2, 4.
  EXPECT_THAT(mltest::rowsOf(CDatasetStatistic<T>::covarianceMatrix(d)), ElementsAre(1, 2, 2, 4));
  // A label that no item carries yields zeros in the full 2 x 2 size, not NaN.
  EXPECT_THAT(mltest::rowsOf(CDatasetStatistic<T>::covarianceMatrix(d, T(5))), ElementsAre(0, 0, 0, 0));
  // Not centred on the mean: (1*1 + 3*3) / 2 = 5, (1*2 + 3*6) / 2 = 10, (2*2 + 6*6) / 2 = 20.
  EXPECT_THAT(mltest::rowsOf(s.getAutoCorrelation()), ElementsAre(5, 10, 10, 20));
  CDataset<T> none;
  EXPECT_EQ(CDatasetStatistic<T>::covarianceMatrix(none).rows(), 0);
  EXPECT_EQ(CDatasetStatistic<T>(&none).getAutoCorrelation().rows(), 0);

  CDataset<T> ab = make<T>({{0, 0}, {2, 0}, {0, 4}}, {{1}, {1}, {2}});
  CDatasetStatistic<T> sab(&ab);
  CMatrix<T> sw, sb;
  const std::string out = stdoutOf([&] { sw = sab.getSW(); });
  stdoutOf([&] { sb = sab.getSB(); });
  // Class 1 has mean (1, 0), so its items deviate by -1 and 1 in the first column and the scatter
  // is 1 + 1 = 2, a sum not divided by the count. Class 2 has a single item and adds nothing.
  EXPECT_THAT(mltest::rowsOf(sw), ElementsAre(2, 0, 0, 0));
  // The overall mean is (2/3, 4/3); the class means (1, 0) and (0, 4) differ from it by (1/3,
  // -4/3) and (-2/3, 8/3). Each class counts once, whatever its size: 1/9 + 4/9 = 5/9, -4/9 - 16/9
  // = -20/9, 16/9 + 64/9 = 80/9.
  const std::vector<double> expected{5.0 / 9, -20.0 / 9, -20.0 / 9, 80.0 / 9};
  const std::vector<T> got = mltest::rowsOf(sb);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
  // Classes are gathered item by item: item 0 opens the first one without a message, item 1
  // matches it, and item 2 matches none and opens a second.
  EXPECT_THAT(out, HasSubstr("start\nget mean\nworking on item 1\nchecking against class 0 of 1\n"
                             "working on item 2\nchecking against class 0 of 1\ninsert new \ninfo\n"
                             "FOUND 2 classes\nElements: 2\n"));

  CDataset<T> one = make<T>({{1, 2}}, {{0}});
  CDatasetStatistic<T> s1(&one);
  const std::string o1 = stdoutOf([&] { sw = s1.getSW(); });
  EXPECT_THAT(o1, HasSubstr("start\nget mean\ninfo\nFOUND 1 classes\nElements: 1\n"));
  EXPECT_THAT(mltest::rowsOf(sw), ElementsAre(0, 0, 0, 0));
  stdoutOf([&] { EXPECT_EQ(CDatasetStatistic<T>(&none).getSB().rows(), 0); });

  // The discriminant directions are not built: a clear error, no empty result.
  EXPECT_THAT(mltest::cexceptionText([&] { s.getLDA(); }), HasSubstr("getLDA"));
}

TEST(MlStats, RankingsInInputAndMapSpace) {
  CDataset<float> d = make<float>({{0}, {1}, {3}}, {{0, 0}, {1, 0}, {2, 0}});
  CDatasetStatistic<float> s(&d);
  CEuclideanMetric<float> metric;
  // The caller owns the returned dataset. Its item i lists the other items' indices, nearest
  // first, as input vector and their distances as output vector: from position 3, item 1 is 2 away
  // and item 0 is 3 away.
  std::unique_ptr<CDataset<float>> r(s.rankInputSpace(3, metric));
  ASSERT_EQ(r->items(), 3);
  EXPECT_THAT(el(r->getItem(0).getInputVector()), ElementsAre(1, 2));
  EXPECT_THAT(el(r->getItem(0).getOutputVector()), ElementsAre(1, 3));
  EXPECT_THAT(el(r->getItem(1).getInputVector()), ElementsAre(0, 2));
  EXPECT_THAT(el(r->getItem(1).getOutputVector()), ElementsAre(1, 2));
  EXPECT_THAT(el(r->getItem(2).getInputVector()), ElementsAre(1, 0));
  EXPECT_THAT(el(r->getItem(2).getOutputVector()), ElementsAre(2, 3));
  EXPECT_EQ(r->getItem(2).id(), -1);

  CDataset<float> ties = make<float>({{0}, {1}, {-1}}, {{0, 0}, {0, 0}, {0, 0}});
  CDatasetStatistic<float> st(&ties);
  r.reset(st.rankInputSpace(3, metric));
  // Both neighbours are 1 away; this pins the order of equal distances, here the higher index
  // first.
  EXPECT_THAT(el(r->getItem(0).getInputVector()), ElementsAre(2, 1));
  EXPECT_THAT(el(r->getItem(0).getOutputVector()), ElementsAre(1, 1));
  // The first argument limits how many items take part: 0 gives an empty result, and with 1 the
  // single item has no neighbours to list.
  r.reset(s.rankInputSpace(0, metric));
  EXPECT_EQ(r->items(), 0);
  r.reset(s.rankInputSpace(1, metric));
  ASSERT_EQ(r->items(), 1);
  EXPECT_EQ(r->getItem(0).inputDimension(), 0);

  // Map: nodes on a line at 0, 5, 5; items 1 and 2 sit on equally far nodes,
  // the secondary value orders them (smaller first).
  CDataset<double> map = make<double>({{0}, {5}, {5}}, {{0}, {0}, {0}});
  CEuclideanMetric<double> mapMetric;
  CDataset<float> onMap = make<float>({{0}, {1}, {3}}, {{0, 0}, {1, 7}, {2, 3}});
  CDatasetStatistic<float> sm(&onMap);
  r.reset(sm.rankMapSpace(3, map, mapMetric));
  // Both nodes are 5 away from node 0, and the secondary value 3 of item 2 comes before the 7 of
  // item 1.
  EXPECT_THAT(el(r->getItem(0).getInputVector()), ElementsAre(2, 1));
  EXPECT_THAT(el(r->getItem(0).getOutputVector()), ElementsAre(5, 5));
  // Nodes 1 and 2 share position 5, so item 2 is at distance 0 from item 1.
  EXPECT_THAT(el(r->getItem(1).getInputVector()), ElementsAre(2, 0));
  EXPECT_THAT(el(r->getItem(1).getOutputVector()), ElementsAre(0, 5));
}

TEST(MlStats, SpearmanOfKnownOrders) {
  CEuclideanMetric<float> metric;
  CEuclideanMetric<double> mapMetric;
  // Items at 0, 1, 3, 7 in input space (all pair distances distinct).
  CDataset<float> d = make<float>({{0}, {1}, {3}, {7}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  CDatasetStatistic<float> s(&d);
  // The input positions doubled: the distances change but their order does not, and rho depends on
  // ranks alone.
  CDataset<double> same = make<double>({{0}, {2}, {6}, {14}}, {{0}, {0}, {0}, {0}});
  float rho = 0;
  const std::string out = stdoutOf([&] { rho = s.spearman(4, same, mapMetric, metric); });
  EXPECT_FLOAT_EQ(rho, 1.f);
  // Four items give one progress line; the escape sequence moves the terminal cursor up a line.
  EXPECT_EQ(out, "looking at     0\n\033[A\n\n");
  // Map distances in reverse order of the input distances (0, 1, 3 on nodes
  // at 0, 3, 1): each distance shared by the two directions of a pair.
  CDataset<float> three = make<float>({{0}, {1}, {3}}, {{0, 0}, {1, 0}, {2, 0}});
  CDataset<double> reversed = make<double>({{0}, {3}, {1}}, {{0}, {0}, {0}});
  CDatasetStatistic<float> s3r(&three);
  stdoutOf([&] { rho = s3r.spearman(3, reversed, mapMetric, metric); });
  // Three items give 6 ordered pairs, so the divisor is 6 * (36 - 1) = 210. Pair 0-1 moves from
  // ranks 1 and 2 to 5 and 6, pair 0-2 the other way, and pair 1-2 stays: four ranks shift by 4, 4
  // * 16 = 64, and rho is about -0.829. It misses -1 because the two directions of a pair keep
  // their order.
  EXPECT_NEAR(rho, 1.0 - 6.0 * 64 / 210, 1e-6);
  // Two items: the secondary values decide the map order.
  CDataset<float> two = make<float>({{0}, {1}}, {{0, 5}, {1, 5}});
  CDatasetStatistic<float> s2(&two);
  CDataset<double> map2 = make<double>({{0}, {1}}, {{0}, {0}});
  stdoutOf([&] { rho = s2.spearman(2, map2, mapMetric, metric); });
  EXPECT_FLOAT_EQ(rho, 1.f);
  // Both directions of the only pair are equally far, so the secondary values 5 and 2 alone set
  // their map order, here opposite to the input order. Each of the two ranks moves by 1, and rho =
  // 1 - 6 * 2 / (2 * 3) = -1.
  CDataset<float> twoRev = make<float>({{0}, {1}}, {{0, 5}, {1, 2}});
  CDatasetStatistic<float> s3(&twoRev);
  stdoutOf([&] { rho = s3.spearman(2, map2, mapMetric, metric); });
  EXPECT_FLOAT_EQ(rho, -1.f);
  // One item forms no pair, which leaves 0 / 0.
  stdoutOf([&] { rho = s.spearman(1, same, mapMetric, metric); });
  EXPECT_TRUE(std::isnan(rho));
  // 1000 items give 999,000 pairs, whose cube does not fit 32 bits.
  CDataset<float> big;
  CDataset<double> bigMap;
  for (int i = 0; i < 1000; ++i) {
    // 9973 is prime and i + j stays below it, so no two squares leave the same remainder and each
    // item gets its own position. The map repeats these positions, so the expected rho is 1.
    big.appendItem(CDatasetItem<float>(CDenseVector<float>(1, float(i * i % 9973)),
                                       CDenseVector<float>(std::vector<float>{float(i), 0})));
    bigMap.appendItem(CDatasetItem<double>(CDenseVector<double>(1, double(i * i % 9973)), CDenseVector<double>(1)));
  }
  CDatasetStatistic<float> sb(&big);
  stdoutOf([&] { rho = sb.spearman(1000, bigMap, mapMetric, metric); });
  EXPECT_FLOAT_EQ(rho, 1.f);
}

TEST(MlStats, AgreesWithNumPy) {
  // A missing interpreter or a failed import gives a non-zero result, which skips the test instead
  // of failing it.
  if (mltest::runProgram({"/usr/bin/python3", "-c", "import numpy"}, "/dev/null") != 0)
    GTEST_SKIP() << "python3-numpy (/usr/bin/python3) is not installed: NumPy comparison skipped";
  // 60 items of 4 features from a fixed generator, three classes.
  CDataset<double> d;
  const std::string data = mltest::tempFile("data.txt");
  std::ofstream txt(data);
  unsigned state = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps, so each run draws the same data. The remainder 0..19999 becomes
    // -10.000..9.999 in steps of 0.001.
    state = state * 1103515245u + 12345u;
    return ((state >> 8) % 20000) / 1000.0 - 10.0;
  };
  for (int i = 0; i < 60; ++i) {
    // A braced list evaluates its calls from left to right, which fixes the feature that each draw
    // goes to.
    std::vector<double> x{next(), next() * 0.5 + 3, next(), next() * 2};
    const double label = i % 3;
    d.appendItem(CDatasetItem<double>(CDenseVector<double>(x), CDenseVector<double>(1, label)));
    // The stream prints six significant digits. These values need at most five, so the script
    // reads the same numbers up to rounding.
    for (double v : x) txt << v << ' ';
    txt << label << '\n';
  }
  // Flushes the data to disk before the script opens it.
  txt.close();
  const std::string refFile = mltest::tempFile("ref.txt");
  ASSERT_EQ(mltest::runProgram({"/usr/bin/python3", ML_TEST_SOURCE_DIR "/mlbase_stats_numpy.py", data}, refFile), 0);
  std::map<std::string, std::vector<double>> ref;
  std::ifstream in(refFile);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string name;
    ls >> name;
    // Matrices have to arrive row by row, the order in which rowsOf() lists the elements.
    for (double v; ls >> v;) ref[name].push_back(v);
  }
  auto expectNear = [&](const std::string& name, const std::vector<double>& got) {
    // ASSERT leaves only this lambda, so a wrong size does not stop the later comparisons. A name
    // the script did not print becomes an empty entry and fails here.
    ASSERT_EQ(ref[name].size(), got.size()) << name;
    // The tolerance is about absolute near 0 and relative for large values: for a reference of 100
    // it is 1e-9 * 101.
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], ref[name][i], 1e-9 * (1 + std::fabs(ref[name][i]))) << name << "[" << i << "]";
  };
  CDatasetStatistic<double> s(&d);
  CDenseVector<double> m, sd, var;
  s.statistic(m, sd, var);
  expectNear("mean", m.toSTL());
  expectNear("variance", var.toSTL());
  expectNear("stddev", sd.toSTL());
  expectNear("mean", CDatasetStatistic<double>::mean(d).toSTL());
  expectNear("covariance", mltest::rowsOf(CDatasetStatistic<double>::covarianceMatrix(d)));
  expectNear("autocorrelation", mltest::rowsOf(s.getAutoCorrelation()));
  expectNear("class1_mean", CDatasetStatistic<double>::mean(d, 1.0).toSTL());
  expectNear("class1_covariance", mltest::rowsOf(CDatasetStatistic<double>::covarianceMatrix(d, 1.0)));
  // The labels are i % 3 over 60 items, so each class has 20.
  EXPECT_EQ(s.statistic(CDenseVector<double>(1, 1.0), m, sd, var), 20);
  expectNear("class1_mean", m.toSTL());
  expectNear("class1_variance", var.toSTL());
  CMatrix<double> sw, sb;
  stdoutOf([&] {
    sw = s.getSW();
    sb = s.getSB();
  });
  expectNear("sw", mltest::rowsOf(sw));
  expectNear("sb", mltest::rowsOf(sb));
}
