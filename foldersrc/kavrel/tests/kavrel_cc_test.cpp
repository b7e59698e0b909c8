// Cross-connection networks: construction, interaction tables with index
// features, messages and updates, and grouping of two point clusters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CC_FS_CLM.h"
#include "CC_SRS_CLM.h"
#include "test_support.h"

namespace {

// With feature type 1 this gives features of a single component, the index that band() sorts. The
// two-component set below is used with type 0, whose interactions are set from outside.
float p1[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
float p2[10] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Band of an index: 1 and 2 are band 0 (layer 1), 3 to 5 band 1 (layer 2).
int band(int index) { return index <= 2 ? 0 : 1; }

TEST(KavrelCrossConnection, ConstructionAndIndexTable) {
  CC_FS_CLM net(4, 1, 2, p1);
  EXPECT_EQ(net.getNumOfLayers(), 3);
  EXPECT_EQ(net.getJ(), 24.0f);
  EXPECT_EQ(net.getDimOfFeat(), 1);
  const int index[4] = {1, 2, 3, 4};
  for (int r = 0; r < 4; ++r) {
    float v = static_cast<float>(index[r]);
    net.setFeature(r, &v);
  }
  // The table holds zeros until computeIA fills it from the features, so the features must be set
  // first.
  EXPECT_EQ(net.getIA(0, 3, 1, 1), 0.0f);
  net.computeIA();
  for (int k = 0; k < 2; ++k)
    for (int l = 0; l < 2; ++l) {
      auto m = net.getIAFeatMatrix(k, l);
      for (int r = 0; r < 4; ++r)
        for (int r2 = 0; r2 < 4; ++r2) {
          // The interaction is 1 when the first feature lies in band k and the second in band l.
          // For the indices 1 and 3 that is (k, l) = (0, 1); the other three combinations give -1.
          float expected = (band(index[r]) == k && band(index[r2]) == l) ? 1.0f : -1.0f;
          EXPECT_EQ(net.getIA(r, r2, k, l), expected);
          EXPECT_EQ(m[r * 4 + r2], expected);
        }
    }
  // The matrix has a row and a column per interaction index, 2 by 2, and leaves the background
  // layer out: entry 1 is k = 0, l = 1.
  auto layers = net.getIALayerMatrix(0, 2);  // bands 0 and 1: only (k, l) = (0, 1)
  EXPECT_EQ(layers[0], -1.0f);
  EXPECT_EQ(layers[1], 1.0f);
  EXPECT_EQ(layers[2], -1.0f);
  EXPECT_EQ(layers[3], -1.0f);

  // Both counts are corrected before anything is sized: 0 features become 2, and 0 layers become
  // 1, which with the background makes 2.
  std::string out = captured([] {
    CC_SRS_CLM small(0, 1, 0, p1);
    EXPECT_EQ(small.getMaxNumOfFeat(), 2);
    EXPECT_EQ(small.getNumOfLayers(), 2);
    EXPECT_EQ(small.getJ(), 8.0f);
  });
  EXPECT_EQ(out,
            "\n There must be at least two features in the CLM! Reset Number of features to 2!!!\n"
            "\n There must be at least one layer in the CLM! Reset Number of layers to 1!!!\n");
}

TEST(KavrelCrossConnection, ExternFeaturesGiveZeroTable) {
  CC_FS_CLM net(3, 0, 2, p2);
  // A value other than 0 is stored first, so the check shows that computeIA clears the table for
  // this type.
  net.setIA(0, 1, 1, 0, 0.5f);
  std::string out = captured([&] { net.computeIA(); });
  EXPECT_NE(out.find("must be specified external by the user"), std::string::npos);
  EXPECT_EQ(net.getIA(0, 1, 1, 0), 0.0f);
}

TEST(KavrelCrossConnection, InteractionIndicesAreChecked) {
  CC_FS_CLM net(3, 1, 2, p1);  // interaction indices 0 and 1
  // An interaction index is the layer number less 1. The last layer, number 2, therefore has index
  // 1, and passing 2 itself is corrected down to 1.
  net.setIA(1, 2, 1, 1, 0.5f);
  std::string out = captured([&] {
    auto m = net.getIAFeatMatrix(2, 2);  // layer number L - 1 lies outside the table
    EXPECT_EQ(m[1 * 3 + 2], 0.5f);
    EXPECT_EQ(net.getIA(1, 2, 5, -1 + 2), 0.5f);
    net.setIA(-1, 9, -4, 7, 0.25f);  // corrected to (0, 2, 0, 1)
    EXPECT_EQ(net.getIA(0, 2, 0, 1), 0.25f);
    // Features -2 and 7 become 0 and 2, the pair just written; entry 1 is its (k, l) = (0, 1).
    auto lm = net.getIALayerMatrix(-2, 7);
    EXPECT_EQ(lm[1], 0.25f);
  });
  EXPECT_NE(out.find("\n Interaction index too large, return maximal index 1 !!! \n"), std::string::npos);
  EXPECT_NE(out.find("\n Negative interaction index, return index 0 !!! \n"), std::string::npos);
  EXPECT_NE(out.find("Feature index too large"), std::string::npos);

  CC_SRS_CLM srs(3, 1, 2, p1);
  float v = 1;
  srs.setFeature(0, &v);
  // Feature -1 becomes 0 and interaction index 4 becomes 1. Index 1 lies in band 0, so l = 1 does
  // not match and the result is -1.
  out = captured([&] { EXPECT_EQ(srs.getIA(-1, 0, 0, 4), -1.0f); });
  EXPECT_NE(out.find("Interaction index too large"), std::string::npos);
}

TEST(KavrelCrossConnection, SparseLayerMatrixUsesInteractionIndices) {
  // Indices 1 (band 0) and 4 (band 1): f(r, r', k, l) = 1 only for k = 0, l = 1.
  CC_SRS_CLM net(2, 1, 2, p1);
  float i0 = 1, i1 = 4;
  net.setFeature(0, &i0);
  net.setFeature(1, &i1);
  net.initRandom(12);
  net.setBackground(1, 0.0f);
  // In contrast to the full-support matrix this one counts layers, background included, so the
  // interaction (0, 1) is found in row 1, column 2.
  auto m = net.getIALayerMatrix(400, 0, 1);  // L = 3: rows and columns are layers 0..2
  const float expected[9] = {0, 0, 0,    // background row
                             0, -1, 1,   // layer 1: interaction index 0
                             0, -1, -1}; // layer 2: interaction index 1
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]) << "entry " << i;

  // Here the layer indices are fixed at (0, 1) and the features vary: feature 0 to 1 matches the
  // bands, the reverse direction does not.
  auto f = net.getIAFeatMatrix(400, 0, 1);
  EXPECT_EQ(f[0 * 2 + 1], 1.0f);
  EXPECT_EQ(f[1 * 2 + 0], -1.0f);
}

TEST(KavrelCrossConnection, SparseUpdate) {
  CC_SRS_CLM net(2, 1, 1, p1);  // layers 0 and 1
  net.setAct(0, 1, 0.1f);
  net.setAct(1, 1, 0.5f);
  // Sends from feature 1 in layer 1 to feature 0 in layer 1. Each message adds the interaction
  // times the sender's activity, 0.8 * 0.5 = 0.4, so two of them make the support 0.8.
  net.sendMessage(1, 0, 1, 1, 0.8f);
  net.sendMessage(1, 0, 1, 1, 0.8f);
  net.sendMessage(1, 0, 1, 0, 0.8f);  // into the background layer: counted, no support
  net.sendMessage(1, 0, 0, 1, 0.8f);  // from the background layer: counted, no support
  EXPECT_EQ(net.getCounter(0, 0), 1);
  EXPECT_EQ(net.getSupport(0, 0), 0.0f);
  EXPECT_EQ(net.getCounter(0, 1), 3);
  EXPECT_FLOAT_EQ(net.getSupport(0, 1), 0.8f);

  // Three messages have arrived and 4 are required: activity, counter and support must stay as
  // they are.
  net.setReceiveMessage(4);
  net.update(0, 1);
  EXPECT_EQ(net.getAct(0, 1), 0.1f);
  EXPECT_EQ(net.getCounter(0, 1), 3);

  net.setReceiveMessage(3);
  net.setT(0.5f);
  // Feature 0 has no activity in other layers, so s is 0, and the three messages make k = 4: 4.8 /
  // 4 * 1.5 = 1.8.
  net.update(0, 1);  // k = 4: ((1 - 0) * 4 + 0.8) / 4 * (1 + T)
  EXPECT_FLOAT_EQ(net.getAct(0, 1), 4.8f / 4.0f * 1.5f);
  EXPECT_EQ(net.getCounter(0, 1), 0);
  EXPECT_EQ(net.getSupport(0, 1), 0.0f);
  auto counters = net.getCounterLayer(1);
  auto support = net.getSupportLayer(1);
  EXPECT_EQ(counters[0], 0);
  EXPECT_EQ(support[0], 0.0f);

  std::vector<float> sup = {0.25f, 0.75f};
  net.setSupportLayer(1, sup.data());
  EXPECT_EQ(net.getSupport(1, 1), 0.75f);
  // Clears counters along with supports. The counter of (0, 0) still held the 1 from the
  // background message, as no update had touched it.
  net.initActs();
  EXPECT_EQ(net.getSupport(1, 1), 0.0f);
  EXPECT_EQ(net.getCounter(0, 0), 0);

  // Background: x(r, 0) = ((h - s) k / (k - m)) (1 + T), s = S - x(r, 0).
  CC_SRS_CLM bg(2, 1, 1, p1);
  bg.setBackground(1, 1.0f);
  bg.setAct(0, 0, 0.0f);
  bg.setAct(0, 1, 0.25f);
  bg.setCounter(0, 0, 1);
  // s is the 0.25 in layer 1, so (1 - 0.25) * 2 / (2 - 1) = 1.5, with T at 0. The background
  // strength 1 is not above the count 2, so k stays 2.
  bg.update(0, 0);  // k = 2, d = 1
  EXPECT_FLOAT_EQ(bg.getAct(0, 0), 0.75f * 2.0f);
}

TEST(KavrelCrossConnection, FullSupportBackgroundStep) {
  CC_FS_CLM net(4, 1, 2, p1);
  net.setBackground(1, net.getJ());  // J + T = m: steps on layer 0 change nothing
  net.initRandom(2);
  net.initActs();
  std::vector<float> before;
  // Layer 0 is copied after initActs, which draws the activities anew.
  for (int r = 0; r < 4; ++r) before.push_back(net.getAct(r, 0));
  net.dynamics(400);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(net.getAct(r, 0), before[static_cast<std::size_t>(r)]);
}

TEST(KavrelCrossConnection, TablesTooLargeAreRefused) {
  // 9e8 pairs times 4 are 3.6e9 entries, beyond the int range. In the two cases below the layer
  // count is the largest int, so adding the background layer already exceeds it.
  EXPECT_THROW(CC_FS_CLM(30000, 1, 2, p1), CLMError);  // 9e8 pairs times 4
  EXPECT_THROW(CC_FS_CLM(2, 1, 0x7fffffff, p1), CLMError);
  EXPECT_THROW(CC_SRS_CLM(3, 1, 0x7fffffff, p1), CLMError);
  EXPECT_NO_THROW(CC_FS_CLM(100, 1, 3, p1));
}

// ---- grouping -------------------------------------------------------------------------

constexpr int kFeatures = 40;

// The operand of the circuits: the point interaction within one layer, none across layers.
float pointLayerIA(const Clusters& data, int r, int r2, int k, int l) {
  return k == l ? pointIA(data.dist(r, r2)) : 0.0f;
}

class KavrelCrossConnectionGrouping : public testing::TestWithParam<int> {};

TEST_P(KavrelCrossConnectionGrouping, FullSupportGroupsTwoClusters) {
  const int layers = GetParam();
  const Clusters data = twoClusters(kFeatures, 7);
  // Type 0 leaves the interactions to the caller, who must set all of them before the dynamics
  // run.
  CC_FS_CLM net(kFeatures, 0, layers, p2);
  setPoints(net, data);
  for (int r = 0; r < kFeatures; ++r)
    for (int r2 = 0; r2 < kFeatures; ++r2)
      for (int k = 0; k < layers; ++k)
        for (int l = 0; l < layers; ++l) net.setIA(r, r2, k, l, pointLayerIA(data, r, r2, k, l));
  net.initRandom(21);
  net.initActs();
  net.dynamics(1500 * kFeatures * layers);
  EXPECT_EQ(groupingQuality(net, data), 1.0f);
}

// Sparse support with the interaction supplied from outside, in the order in which
// the network's operator iteration hands out neurons and partners.
TEST_P(KavrelCrossConnectionGrouping, SparseSupportGroupsTwoClusters) {
  const int layers = GetParam();
  const Clusters data = twoClusters(kFeatures, 7);
  CC_SRS_CLM net(kFeatures, 0, layers, p2);
  setPoints(net, data);
  net.setReceiveMessage(10);
  net.setSendMessage(10);
  net.initRandom(21);
  net.initActs();
  for (int step = 0; step < 1000 * kFeatures * layers; ++step) {
    const int r = net.getRandAttentFeat();
    const int a = net.getRandLayer();
    // The same order as in the network's own iteration: the neuron is updated first, then its
    // partners are drawn and reached. Changing it would change the sequence of random draws and
    // with it the run.
    net.update(r, a);
    for (int m = 0; m < net.getSendMessage(); ++m) {
      const int r2 = net.getRandAttentFeat();
      const int b = net.getRandLayer();
      // Layer numbers count the background as 0, interaction indices do not, hence the -1.
      // Messages from or to layer 0 carry no interaction.
      net.sendMessage(r, r2, a, b, (a != 0 && b != 0) ? pointLayerIA(data, r, r2, a - 1, b - 1) : 0.0f);
    }
  }
  EXPECT_EQ(groupingQuality(net, data), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Layers, KavrelCrossConnectionGrouping, testing::Values(2, 3, 4));

// Index features wire each feature to one layer: band 0 to layer 1, band 1 to layer 2.
Clusters indexFeatures(CLM& net) {
  Clusters target;
  for (int i = 0; i < net.getMaxNumOfFeat(); ++i) {
    // Even features alternate between the indices 1 and 2, odd ones run through 3, 4 and 5:
    // features 0 to 5 get 1, 4, 2, 3, 1, 5. Even ones thus fall in band 0 and odd ones in band 1.
    float index = (i % 2 == 0) ? static_cast<float>(1 + i % 4 / 2) : static_cast<float>(3 + i % 3);
    net.setFeature(i, &index);
    target.labels.push_back(i % 2 == 0 ? 1.0f : 2.0f);
  }
  return target;
}

TEST(KavrelCrossConnection, IndexFeaturesGroupByTheirBands) {
  CC_FS_CLM fs(kFeatures, 1, 2, p1);
  CC_SRS_CLM srs(kFeatures, 1, 2, p1);
  const Clusters target = indexFeatures(fs);
  indexFeatures(srs);
  // Only the full-support network stores a table to be filled; the sparse one works from the
  // features.
  fs.computeIA();
  fs.initRandom(4);
  fs.initActs();
  srs.setReceiveMessage(5);
  srs.setSendMessage(5);
  srs.initRandom(4);
  srs.initActs();
  fs.dynamics(100 * kFeatures * 2);
  srs.dynamics(100 * kFeatures * 2);
  EXPECT_EQ(groupingQuality(fs, target), 1.0f);
  EXPECT_EQ(groupingQuality(srs, target), 1.0f);
  // Band 0 ends in layer 1 and band 1 in layer 2.
  auto assign = fs.getAssignment();
  auto sparse = srs.getAssignment();
  for (int i = 0; i < kFeatures; ++i) {
    // Layers are compared by number, not up to a swap, because the index features tie each band to
    // one particular layer.
    EXPECT_EQ(assign[i], i % 2 == 0 ? 1 : 2) << i;
    EXPECT_EQ(sparse[i], i % 2 == 0 ? 1 : 2) << i;
  }
}

TEST(KavrelCrossConnection, DynamicsFromOneStartRepeat) {
  CC_SRS_CLM a(kFeatures, 1, 2, p1), b(kFeatures, 1, 2, p1);
  indexFeatures(a);
  indexFeatures(b);
  a.initRandom(77);
  b.initRandom(77);
  a.initActs();
  b.initActs();
  a.setSendMessage(3);
  b.setSendMessage(3);
  a.dynamics(2000);
  b.dynamics(2000);
  for (int r = 0; r < kFeatures; ++r)
    for (int l = 0; l < 3; ++l) {
      // The assertion ends the test at the first difference, as later values would differ too.
      // Comparing counters also catches runs that part in their messages before an activity shows
      // it.
      ASSERT_EQ(a.getAct(r, l), b.getAct(r, l));
      ASSERT_EQ(a.getCounter(r, l), b.getCounter(r, l));
    }
}

}  // namespace
