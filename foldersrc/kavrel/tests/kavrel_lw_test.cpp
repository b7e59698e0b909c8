// Layer-wise networks: layer classes and weights, interaction tables and
// eigenvalues, messages and updates, and grouping of two point clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"
#include "test_support.h"

namespace {

// The first value is 2, matching the two coordinates of the points that the tests pass to
// setFeature. The array is at namespace scope, so lambdas without captures can use it too.
float p2[10] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Lists the class of every layer, starting with the background layer 0. Classes count from 1 here
// because 0 stands for the background, whereas weights, parameters and interaction tables index
// the same classes from 0.
std::vector<int> layerClasses(LW_CLM& net) {
  std::vector<int> v;
  std::string ignored = captured([&] {
    for (int a = 0; a < net.getNumOfLayers(); ++a) v.push_back(net.getLayerClass(a));
  });
  return v;
}

TEST(KavrelLayerWise, Construction) {
  // Five features and three classes: each class starts with one layer, and the background layer
  // makes four.
  LW_FS_CLM fs(5, 1, 3, p2);
  EXPECT_EQ(fs.getNumOfLayers(), 4);
  EXPECT_EQ(fs.getNumOfLayerClasses(), 3);
  EXPECT_EQ(layerClasses(fs), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(fs.getJ(), 10.0f);
  auto w = fs.getLayerWeights();
  auto e = fs.getEigenValues();
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(w[c], 1.0f);
    EXPECT_EQ(e[c], 0.0f);
    auto p = fs.getIAParams(c);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0.0f);
  }
  EXPECT_EQ(fs.getIA(4, 3, 2), 0.0f);

  // Both arguments are below their minimum: one feature becomes two and zero classes become one,
  // which gives two layers with the background. The output is compared as a whole, so the order of
  // the two messages counts as well.
  std::string out = captured([] {
    LW_SRS_CLM small(1, 1, 0, p2);
    EXPECT_EQ(small.getMaxNumOfFeat(), 2);
    EXPECT_EQ(small.getNumOfLayers(), 2);
    EXPECT_EQ(small.getReceiveMessage(), 1);
    EXPECT_EQ(small.getSendMessage(), 1);
  });
  EXPECT_EQ(out,
            "\n There must be at least two features in the CLM! Reset Number of features to 2!!!\n"
            "\n There must be at least one class of layers in the CLM! Reset Number of layers classes to 1!!!\n");
}

TEST(KavrelLayerWise, LayerClassesFromCounts) {
  struct Case {
    const char* name;
    std::vector<float> counts;
    std::vector<int> classes;
    std::vector<int> numbers;
  };
  // Counts {2, 0, 1} give two layers of class 1, none of class 2 and one of class 3 behind the
  // background. If nothing is asked for, class 1 still gets one layer. A negative count acts as 0,
  // and 1.7 is cut to 1.
  const std::vector<Case> cases = {
      {"2, 0, 1", {2, 0, 1}, {0, 1, 1, 3}, {2, 0, 1}},
      {"none", {0, 0, 0}, {0, 1}, {1, 0, 0}},
      {"negative and fractional", {-2, 1.7f, 2}, {0, 2, 3, 3}, {0, 1, 2}},
      {"many", {1, 3, 1}, {0, 1, 2, 2, 2, 3}, {1, 3, 1}},
  };
  for (const Case& c : cases) {
    for (int sparse = 0; sparse < 2; ++sparse) {
      std::unique_ptr<LW_CLM> net;
      if (sparse)
        net = std::make_unique<LW_SRS_CLM>(4, 1, 3, p2);
      else
        net = std::make_unique<LW_FS_CLM>(4, 1, 3, p2);
      // The setter takes a non-const pointer, so it gets a copy, which is compared with the
      // original afterwards.
      std::vector<float> counts = c.counts;
      net->setNumOfLayers(counts.data());
      EXPECT_EQ(counts, c.counts) << c.name << ": the caller's counts are only read";
      EXPECT_EQ(net->getNumOfLayers(), static_cast<int>(c.classes.size())) << c.name;
      EXPECT_EQ(layerClasses(*net), c.classes) << c.name;
      auto numbers = net->getNumbersOfLayers();
      for (int k = 0; k < 3; ++k) EXPECT_EQ(numbers[k], c.numbers[static_cast<std::size_t>(k)]) << c.name;
      // Activations restarted over the new layers; winner classes follow the layers.
      for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(net->getAct(r, 0), 0.0f);
        for (int a = 1; a < net->getNumOfLayers(); ++a) EXPECT_LT(net->getAct(r, a), 0.001f);
      }
      int last = net->getNumOfLayers() - 1;
      // An activity of 5 makes the last layer the winner. For the counts {1, 3, 1} that is layer 5
      // with class 3, so returning the layer index instead of its class would fail.
      net->setAct(2, last, 5.0f);
      EXPECT_EQ(net->getFeatClass(2), c.classes.back()) << c.name;
    }
  }
}

TEST(KavrelLayerWise, LayerCountsRefused) {
  LW_SRS_CLM net(40, 1, 1, p2);
  // A NaN compares false with any limit, so a range test alone cannot be relied on to catch it; it
  // has a message of its own. After both refusals the net must still have its two layers.
  std::vector<float> tooMany = {1e9f}, nan = {std::numeric_limits<float>::quiet_NaN()};
  std::string out = captured([&] {
    net.setNumOfLayers(tooMany.data());
    net.setNumOfLayers(nan.data());
  });
  EXPECT_NE(out.find("Too many layers"), std::string::npos);
  EXPECT_NE(out.find("not a finite number"), std::string::npos);
  EXPECT_EQ(net.getNumOfLayers(), 2);
}

TEST(KavrelLayerWise, SparseRowsFollowNewLayers) {
  LW_SRS_CLM net(3, 1, 1, p2);
  std::vector<float> counts = {4};
  net.setNumOfLayers(counts.data());
  ASSERT_EQ(net.getNumOfLayers(), 5);
  // The net was built with two layers, so layer 4 exists only if the counter and support rows grew
  // along with the layer count.
  net.setCounter(2, 4, 7);
  net.setSupport(2, 4, 0.5f);
  EXPECT_EQ(net.getCounter(2, 4), 7);
  // This getter takes the layer first and is then indexed by feature, the reverse of
  // getSupport(feature, layer).
  EXPECT_EQ(net.getSupportLayer(4)[2], 0.5f);
  net.initActs();
  EXPECT_EQ(net.getCounter(2, 4), 0);
  EXPECT_EQ(net.getSupport(2, 4), 0.0f);
}

TEST(KavrelLayerWise, LayerWeights) {
  LW_FS_CLM net(3, 1, 2, p2);
  // Weights are read relative to the largest one: 2 and 1 come back as 1 and 0.5.
  std::vector<float> w = {2, 1};
  net.setLayerWeights(w.data());
  EXPECT_EQ(net.getLayerWeight(0), 1.0f);
  EXPECT_EQ(net.getLayerWeight(1), 0.5f);

  // With no positive weight there is nothing to scale by, so all weights go back to one and a
  // message says so.
  std::vector<float> none = {0, -1};
  std::string out = captured([&] { net.setLayerWeights(none.data()); });
  EXPECT_EQ(out, "/n All layer weights equal zero!!! Setting all layer weights to one !!! /n");
  EXPECT_EQ(net.getLayerWeight(0), 1.0f);
  EXPECT_EQ(net.getLayerWeight(1), 1.0f);

  net.adaptLayerWeights(1, 1);
  EXPECT_EQ(net.getLayerWeight(0), 1.0f);
  EXPECT_EQ(net.getLayerWeight(1), 1.0f);
  net.adaptLayerWeights(0, 1);  // raw weights 2, 1
  EXPECT_EQ(net.getLayerWeight(0), 1.0f);
  EXPECT_EQ(net.getLayerWeight(1), 0.5f);

  net.setLayerWeight(1, -4.0f);  // not clipped
  // The largest raw weight is still 2, so the raw -4 reads as -4 / 2 = -2.
  EXPECT_EQ(net.getLayerWeight(1), -2.0f);
  net.initLayerWeights();
  EXPECT_EQ(net.getLayerWeights()[1], 1.0f);
}

TEST(KavrelLayerWise, LayerClassIndexTest) {
  LW_FS_CLM net(3, 1, 2, p2);
  std::string neg = captured([&] { EXPECT_EQ(net.testLayerClass(-1), 0); });
  std::string big = captured([&] { EXPECT_EQ(net.testLayerClass(2), 1); });
  EXPECT_EQ(neg, "/n Negative layer class index, return index 0 !!! /n");
  EXPECT_EQ(big, "/n Layer class index too large, return maximal index 1 !!! /n");
  std::vector<float> p(10, 3.0f);
  // Class 5 is out of range and is corrected to the last class, 1. Class 0 must keep its zeros.
  captured([&] { net.setIAParams(5, p.data()); });
  EXPECT_EQ(net.getIAParams(1)[9], 3.0f);
  EXPECT_EQ(net.getIAParams(0)[9], 0.0f);
}

TEST(KavrelLayerWise, InteractionTableFromPoints) {
  LW_FS_CLM net(3, 1, 2, p2);
  // The points are 5 apart for the pairs 0-1 and 0-2, and sqrt(9 + 1) for 1-2. The interaction is
  // exp(-distance / p[0]) - p[1], so the first pair gives exp(-1) in class 0 and exp(-2) - 0.5 in
  // class 1.
  std::vector<float> a = {0, 0}, b = {3, 4}, c = {0, 5};
  net.setFeature(0, a.data());
  net.setFeature(1, b.data());
  net.setFeature(2, c.data());
  std::vector<float> p0(10, 0.0f), p1(10, 0.0f);
  p0[0] = 5;
  p1[0] = 2.5f;
  p1[1] = 0.5f;
  net.setIAParams(0, p0.data());
  net.setIAParams(1, p1.data());
  // The table is filled one class at a time from the current points and parameters, so both must
  // be set before these calls.
  net.computeIA(0);
  net.computeIA(1);
  const float e1 = static_cast<float>(std::exp(-1.0));
  const float e2 = static_cast<float>(std::exp(-2.0) - 0.5);
  EXPECT_FLOAT_EQ(net.getIA(0, 1, 0), e1);
  EXPECT_FLOAT_EQ(net.getIA(1, 0, 0), e1);
  EXPECT_FLOAT_EQ(net.getIA(0, 2, 0), e1);
  EXPECT_FLOAT_EQ(net.getIA(1, 2, 0), static_cast<float>(std::exp(-std::sqrt(10.0f) / 5.0f)));
  EXPECT_FLOAT_EQ(net.getIA(2, 2, 0), 1.0f);
  EXPECT_FLOAT_EQ(net.getIA(0, 1, 1), e2);
  EXPECT_FLOAT_EQ(net.getIA(0, 0, 1), 0.5f);

  // The three getters cut the same table differently: one feature against all features in a class,
  // one pair over all classes, and the whole matrix of a class stored row by row with three
  // entries to a row.
  auto row = net.getIAVector(0, 1);
  auto layer = net.getIALayerVector(0, 1);
  auto matrix = net.getIAFeatMatrix(0);
  EXPECT_FLOAT_EQ(row[1], e2);
  EXPECT_FLOAT_EQ(layer[0], e1);
  EXPECT_FLOAT_EQ(layer[1], e2);
  EXPECT_FLOAT_EQ(matrix[0 * 3 + 1], e1);
  EXPECT_FLOAT_EQ(matrix[2 * 3 + 2], 1.0f);

  // In binary mode only the sign is read: exp(-2) - 0.5 is about -0.36 and becomes -1, exp(-1)
  // becomes 1, and an exact zero stays 0.
  net.setBinary(1);
  EXPECT_EQ(net.getIA(0, 1, 1), -1.0f);
  EXPECT_EQ(net.getIA(0, 1, 0), 1.0f);
  net.setIA(0, 1, 0, 0.0f);
  EXPECT_EQ(net.getIA(0, 1, 0), 0.0f);
}

TEST(KavrelLayerWise, UncheckedIndicesAreChecked) {
  LW_FS_CLM net(3, 1, 2, p2);
  std::string out = captured([&] {
    net.setIA(-1, 7, 9, 0.75f);  // corrected to (0, 2, 1)
    EXPECT_EQ(net.getIA(0, 2, 1), 0.75f);
    // These indices are wrong in other ways but are corrected to the same entry, so the reading
    // side has to clamp as the writing side does.
    EXPECT_EQ(net.getIA(-3, 3, 2), 0.75f);
    EXPECT_EQ(net.getIAVector(-5, 5)[2], 0.75f);
  });
  EXPECT_NE(out.find("Feature index too large"), std::string::npos);
  EXPECT_NE(out.find("Layer class index too large"), std::string::npos);
}

TEST(KavrelLayerWise, EigenvalueOfScaledIdentity) {
  for (float k : {3.0f, 0.5f}) {
    LW_FS_CLM net(6, 0, 1, p2);
    net.initRandom(8);
    // Every eigenvalue of k times the identity is k, so the result must be k whatever vector the
    // computation starts from.
    for (int r = 0; r < 6; ++r)
      for (int j = 0; j < 6; ++j) net.setIA(r, j, 0, r == j ? k : 0.0f);
    net.computeEigenVal(0);
    EXPECT_FLOAT_EQ(net.getEigenValue(0), k);
  }
  // A table of ones over n features in use has the eigenvalue n.
  LW_FS_CLM ones(6, 0, 1, p2);
  for (int r = 0; r < 6; ++r)
    for (int j = 0; j < 6; ++j) ones.setIA(r, j, 0, 1.0f);
  // All six rows hold ones, which would give 6. The expected 4 shows that only the features in use
  // enter the computation.
  ones.setNumOfFeat(4);
  ones.computeEigenVal(0);
  EXPECT_NEAR(ones.getEigenValue(0), 4.0f, 1e-5f);
}

TEST(KavrelLayerWise, SparseMessageCounts) {
  LW_SRS_CLM net(2, 1, 1, p2);
  // The lower limits differ: at least one message is sent, but zero required messages are allowed.
  net.setSendMessage(0);
  EXPECT_EQ(net.getSendMessage(), 1);
  net.setSendMessage(5);
  EXPECT_EQ(net.getSendMessage(), 5);
  net.setReceiveMessage(-3);
  EXPECT_EQ(net.getReceiveMessage(), 0);
  net.setReceiveMessage(4);
  EXPECT_EQ(net.getReceiveMessage(), 4);
}

TEST(KavrelLayerWise, SparseUpdate) {
  LW_SRS_CLM net(2, 1, 1, p2);  // layers 0 and 1, no background
  net.setAct(0, 1, 0.1f);
  net.setAct(1, 1, 0.5f);
  // A message carries its weight times the sender's activity, 0.8 * 0.5 = 0.4, so two of them add
  // up to a support of 0.8.
  net.sendMessage(1, 0, 1, 0.8f);
  net.sendMessage(1, 0, 1, 0.8f);
  net.sendMessage(1, 0, 0, 0.8f);  // background layer: counted, no support
  EXPECT_EQ(net.getCounter(0, 1), 2);
  EXPECT_FLOAT_EQ(net.getSupport(0, 1), 0.8f);
  EXPECT_EQ(net.getCounter(0, 0), 1);
  EXPECT_EQ(net.getSupport(0, 0), 0.0f);

  // Below the required number, update touches neither the activity nor the counter, so messages go
  // on collecting until there are enough.
  net.setReceiveMessage(3);
  net.update(0, 1);  // two messages are too few
  EXPECT_EQ(net.getAct(0, 1), 0.1f);
  EXPECT_EQ(net.getCounter(0, 1), 2);

  net.setReceiveMessage(2);
  net.update(0, 1);  // k = 3: (0.8 + (1 - 0) * 3) / 3
  EXPECT_FLOAT_EQ(net.getAct(0, 1), 3.8f / 3.0f);
  EXPECT_EQ(net.getCounter(0, 1), 0);
  EXPECT_EQ(net.getSupport(0, 1), 0.0f);

  // With T and a layer weight: (support * w + (h - s) k) / ((1 + T) k).
  std::vector<float> weights = {0.5f};
  // With a single class the weight is its own maximum, so w is 1. The next update then has k = 2 +
  // 1 = 3, h = 2 and s = 0, which gives 6.6 / 6 = 1.1.
  net.setLayerWeights(weights.data());  // normalised to 1 again
  net.setT(1.0f);
  net.setSig(1, 2.0f);
  net.setSupport(1, 1, 0.6f);
  net.setCounter(1, 1, 2);
  net.update(1, 1);
  EXPECT_FLOAT_EQ(net.getAct(1, 1), (0.6f + 2.0f * 3.0f) / (2.0f * 3.0f));

  // Receiving 0 messages suffices when 0 are required: k = 1.
  net.setT(0.0f);
  net.setReceiveMessage(0);
  // The earlier update cleared counter and support, so k = 0 + 1 and the activity is (0 + (1 - 0)
  // * 1) / 1 = 1.
  net.update(0, 1);
  EXPECT_FLOAT_EQ(net.getAct(0, 1), 1.0f);
}

TEST(KavrelLayerWise, SparseBackgroundUpdate) {
  LW_SRS_CLM net(2, 1, 1, p2);
  net.setBackground(1, 4.0f);
  net.setAct(0, 0, 0.0f);
  net.setAct(0, 1, 0.25f);
  net.setCounter(0, 0, 1);
  net.setReceiveMessage(1);
  // k0 = 1, m = 4 > 2: k = 5; d = 1; s = 0.25 (background keeps layer 1 in s).
  net.update(0, 0);
  // This is 0.75 * 5 / 1 = 3.75, the value that the following step with d = 0 has to leave alone.
  EXPECT_FLOAT_EQ(net.getAct(0, 0), (1.0f - 0.25f) * 5.0f / 1.0f);
  // A background strength equal to k changes nothing but clears the counter.
  net.setBackground(1, 2.0f);  // k0 = 1: k = 2 = m, d = 0
  net.setCounter(0, 0, 1);
  // With d = 0 the quotient has no value, so the activity is kept while the messages still count
  // as used.
  net.update(0, 0);
  EXPECT_FLOAT_EQ(net.getAct(0, 0), 3.75f);
  EXPECT_EQ(net.getCounter(0, 0), 0);
}

TEST(KavrelLayerWise, SparseDrawnInteractions) {
  LW_SRS_CLM net(3, 1, 3, p2);
  std::vector<float> a = {0, 0}, b = {3, 4};
  net.setFeature(0, a.data());
  net.setFeature(1, b.data());
  std::vector<float> p(10, 0.0f);
  p[0] = 5;
  for (int c = 0; c < 3; ++c) net.setIAParams(c, p.data());
  net.initRandom(4);
  const float e1 = static_cast<float>(std::exp(-1.0));
  EXPECT_FLOAT_EQ(net.getIA(0, 1, 2), e1);

  // The last argument is the number of draws. Without draws the vector stays zero, although the
  // direct getIA above already returned a value for this pair.
  auto none = net.getIALayerVector(0, 1, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(none[c], 0.0f);
  // Only classes of drawn layers are filled: the counts leave class 2 without a layer.
  std::vector<float> counts = {1, 2, 0};
  net.setNumOfLayers(counts.data());
  net.setBackground(1, 0.0f);
  // The 200 draws are spread over so few layers that missing one is practically impossible, and
  // the fixed start value makes the outcome repeatable.
  auto some = net.getIALayerVector(0, 1, 200);
  EXPECT_FLOAT_EQ(some[0], e1);
  EXPECT_FLOAT_EQ(some[1], e1);
  EXPECT_EQ(some[2], 0.0f);

  auto vec = net.getIAVector(0, 0, 200);
  EXPECT_FLOAT_EQ(vec[0], 1.0f);
  EXPECT_FLOAT_EQ(vec[1], e1);
  auto matrix = net.getIAFeatMatrix(0, 500);
  EXPECT_FLOAT_EQ(matrix[1 * 3 + 0], e1);
  EXPECT_FLOAT_EQ(matrix[1 * 3 + 1], 1.0f);
}

// ---- grouping of two clusters ---------------------------------------------------------

constexpr int kFeatures = 40;

// Builds a net with one class of the given number of layers besides the background. setNumOfLayers
// restarts the activities itself, so initActs comes again after initRandom; that way the starting
// state depends on the start value. Full-support nets still need computeIA from the caller.
template <class Net>
std::unique_ptr<Net> clusterNet(const Clusters& data, int layers, long start) {
  auto net = std::make_unique<Net>(kFeatures, 1, 1, p2);
  auto p = pointParams();
  net->setIAParams(0, p.data());
  setPoints(*net, data);
  std::vector<float> counts = {static_cast<float>(layers)};
  net->setNumOfLayers(counts.data());
  net->initRandom(start);
  net->initActs();
  return net;
}

class KavrelLayerWiseGrouping : public testing::TestWithParam<int> {};

TEST_P(KavrelLayerWiseGrouping, FullSupportGroupsTwoClusters) {
  const int layers = GetParam();
  const Clusters data = twoClusters(kFeatures, 7);
  auto net = clusterNet<LW_FS_CLM>(data, layers, 21);
  // The full-support dynamics work on the stored table, so it has to be computed first. The sparse
  // test below has no such call.
  net->computeIA(0);
  EXPECT_GT(net->getEigenValue(0), 0.0f);
  // The grouping must not be perfect yet, otherwise the check after the dynamics would prove
  // nothing.
  EXPECT_LT(groupingQuality(*net, data), 1.0f);
  // The number of steps grows with the number of neurons: 40 features in 2 layers get 300 * 80 =
  // 24000 steps.
  net->dynamics(300 * kFeatures * layers);
  EXPECT_EQ(groupingQuality(*net, data), 1.0f);
  // Every feature sits in exactly one layer.
  for (int r = 0; r < kFeatures; ++r) {
    int active = 0;
    for (int a = 1; a <= layers; ++a) active += net->getAct(r, a) > 0.0f;
    EXPECT_EQ(active, 1) << "feature " << r;
  }
}

TEST_P(KavrelLayerWiseGrouping, SparseSupportGroupsTwoClusters) {
  const int layers = GetParam();
  const Clusters data = twoClusters(kFeatures, 7);
  auto net = clusterNet<LW_SRS_CLM>(data, layers, 21);
  // A neuron waits for ten messages before it is updated, so each update rests on several partners
  // and not on a single one.
  net->setReceiveMessage(10);
  net->setSendMessage(10);
  net->dynamics(300 * kFeatures * layers);
  EXPECT_EQ(groupingQuality(*net, data), 1.0f);
}

// Two layers just fit the two clusters; three and four leave layers to spare, which must not split
// a cluster.
INSTANTIATE_TEST_SUITE_P(Layers, KavrelLayerWiseGrouping, testing::Values(2, 3, 4));

TEST(KavrelLayerWise, DynamicsFromOneStartRepeat) {
  const Clusters data = twoClusters(kFeatures, 3);
  auto fs1 = clusterNet<LW_FS_CLM>(data, 3, 5);
  auto fs2 = clusterNet<LW_FS_CLM>(data, 3, 5);
  fs1->computeIA(0);
  fs2->computeIA(0);
  auto srs1 = clusterNet<LW_SRS_CLM>(data, 3, 5);
  auto srs2 = clusterNet<LW_SRS_CLM>(data, 3, 5);
  srs1->setSendMessage(4);
  srs2->setSendMessage(4);
  fs1->dynamics(3000);
  fs2->dynamics(3000);
  srs1->dynamics(3000);
  srs2->dynamics(3000);
  for (int r = 0; r < kFeatures; ++r)
    for (int a = 0; a < 4; ++a) {
      // Exact comparison is intended: the same start value means the same draws and the same
      // arithmetic in the same order.
      ASSERT_EQ(fs1->getAct(r, a), fs2->getAct(r, a));
      ASSERT_EQ(srs1->getAct(r, a), srs2->getAct(r, a));
    }
  // Another start value takes another path.
  auto other = clusterNet<LW_FS_CLM>(data, 3, 6);
  other->computeIA(0);
  other->dynamics(3000);
  bool differs = false;
  // One differing feature in layer 1 is enough, since only the path has to differ and not the
  // quality of the result.
  for (int r = 0; r < kFeatures; ++r) differs |= other->getAct(r, 1) != fs1->getAct(r, 1);
  EXPECT_TRUE(differs);
}

// The sparse dynamics are the steps of the operator iteration: a neuron drawn
// by attention and layer is updated, then each of its messages goes to a
// partner drawn by attention, carrying the pair's interaction. The same steps
// taken through the public calls give the same state bit for bit, and the
// generator ends where it would; in a second net the dynamics run in pieces.
TEST(KavrelLayerWise, SparseDynamicsAreTheOperatorSteps) {
  struct Case {
    int send, layers, background, binary;
    bool unevenAttention;
  };
  // The cases cover a single message per step, more messages, the background layer, binary
  // interactions and uneven attention, the last together with the background.
  const Case cases[] = {{1, 1, 0, 0, false}, {3, 2, 0, 0, false}, {20, 2, 0, 0, false},
                        {4, 3, 1, 0, false}, {5, 2, 0, 1, false}, {7, 2, 1, 0, true}};
  const Clusters data = twoClusters(kFeatures, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "send " << c.send << " layers " << c.layers << " background "
                                    << c.background << " binary " << c.binary << " attention "
                                    << c.unevenAttention);
    std::unique_ptr<LW_SRS_CLM> nets[3];
    for (auto& net : nets) {
      net = clusterNet<LW_SRS_CLM>(data, c.layers, 31);
      net->setSendMessage(c.send);
      // Integer division: sending 1 requires 0 messages, so that case updates on every draw, while
      // sending 7 requires 3.
      net->setReceiveMessage(c.send / 2);
      net->setBackground(c.background, 2.0f);
      net->setBinary(c.binary);
      // Every third feature is changed: 0, 6, 12 and so on get attention 0, and 3, 9, 15 and so on
      // get 0.25.
      if (c.unevenAttention)
        for (int r = 0; r < kFeatures; r += 3) net->setAttention(r, r % 2 == 0 ? 0.0f : 0.25f);
    }
    const int steps = 700;
    nets[0]->dynamics(steps);
    nets[1]->dynamics(1);
    // The pieces are 1, 232 and 467 steps, 700 in all. Nothing may be lost or drawn again where
    // one call ends and the next begins.
    nets[1]->dynamics(steps / 3 - 1);
    nets[1]->dynamics(steps - steps / 3);
    LW_SRS_CLM& ref = *nets[2];
    for (int step = 0; step < steps; ++step) {
      // The order of draws is part of the result: feature, layer, then one partner per message.
      // One draw more, less or elsewhere shifts every later one.
      const int r = ref.getRandAttentFeat();
      const int a = ref.getRandLayer();
      ref.update(r, a);
      // The messages follow the update, so they carry the new activity of the neuron.
      for (int m = 0; m < c.send; ++m) {
        const int r2 = ref.getRandAttentFeat();
        // The partner is drawn for layer 0 too, where the interaction is zero; skipping that draw
        // would put the generator out of step.
        float f = a != 0 ? pointIA(data.dist(r, r2)) : 0.0f;
        if (c.binary) f = CLM::binary(f);
        ref.sendMessage(r, r2, a, f);
      }
    }
    // Drawing from such a wide range makes an accidental match unlikely, so an equal value shows
    // that the generators stand at the same place.
    const int nextDraw = ref.getRandInt(1 << 30);
    for (int k = 0; k < 2; ++k) {
      for (int r = 0; r < kFeatures; ++r)
        for (int a = 0; a <= c.layers; ++a) {
          ASSERT_EQ(nets[k]->getAct(r, a), ref.getAct(r, a)) << k << " " << r << " " << a;
          ASSERT_EQ(nets[k]->getCounter(r, a), ref.getCounter(r, a)) << k << " " << r << " " << a;
          ASSERT_EQ(nets[k]->getSupport(r, a), ref.getSupport(r, a)) << k << " " << r << " " << a;
        }
      EXPECT_EQ(nets[k]->getRandInt(1 << 30), nextDraw) << k;
    }
  }
}

TEST(KavrelLayerWise, FullSupportBackgroundStep) {
  // With background and J + T = m a step on layer 0 changes nothing.
  LW_FS_CLM net(4, 1, 1, p2);
  // T is still 0 and the background strength equals J, so the divisor J + T - m is zero and the
  // step must leave the activity as it is.
  net.setBackground(1, net.getJ());
  net.initRandom(2);
  net.initActs();
  std::vector<float> before;
  for (int r = 0; r < 4; ++r) before.push_back(net.getAct(r, 0));
  net.dynamics(400);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(net.getAct(r, 0), before[static_cast<std::size_t>(r)]);
  // Otherwise the background takes h - s times J / (J + T - m).
  net.setBackground(1, 0.0f);
  net.dynamics(400);
  bool moved = false;
  // With the strength at 0 the divisor is J itself. One changed background activity is enough, as
  // the draws decide which features get a step.
  for (int r = 0; r < 4; ++r) moved |= net.getAct(r, 0) != before[static_cast<std::size_t>(r)];
  EXPECT_TRUE(moved);
}

}  // namespace
