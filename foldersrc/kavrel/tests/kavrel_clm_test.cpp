// Network base: random draws, maps, activations, features, winners, quality and
// the index and value checks, on layer-wise networks of point features.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"
#include "test_support.h"

namespace {

// The first parameter is the feature dimension, so the networks built from this array hold
// features of two components.
float p2[10] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(KavrelClm, GeneratorRepeatsDrand48) {
  // The starts include zero and a negative number. Values are compared as doubles without
  // tolerance, so the generator has to reproduce drand48 exactly and not just closely.
  for (long start : {0L, 1L, 12345L, -7L, 1700000000L}) {
    srand48(start);
    Rand48 r(start);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(r.next(), drand48()) << start << " draw " << i;
  }
}

TEST(KavrelClm, RunsFromTheSameStartRepeat) {
  LW_FS_CLM a(10, 1, 3, p2), b(10, 1, 3, p2);
  a.initRandom(99);
  b.initRandom(99);
  a.initActs();
  b.initActs();
  // Draws alternate between the two networks, so a generator state shared by both would make the
  // sequences drift apart. Mixing layers, features and Gaussians also shows a difference in how
  // many numbers one kind of draw consumes, because the following draws would shift.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(a.getRandLayer(), b.getRandLayer());
    ASSERT_EQ(a.getRandFeat(), b.getRandFeat());
    ASSERT_EQ(a.getRndGauss(1, 2), b.getRndGauss(1, 2));
  }
  for (int r = 0; r < 10; ++r)
    for (int l = 0; l < 4; ++l) ASSERT_EQ(a.getAct(r, l), b.getAct(r, l));
}

TEST(KavrelClm, RandomIntegers) {
  LW_FS_CLM net(5, 1, 1, p2);
  net.initRandom(3);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    // A range of 1 leaves 0 as the one possible result, and ranges of 0 or below give 0 as well.
    EXPECT_EQ(net.getRandInt(1), 0);
    int v = net.getRandInt(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    seen.insert(v);
    EXPECT_EQ(net.getRandInt(0), 0);
    EXPECT_EQ(net.getRandInt(-4), 0);
  }
  // With 2000 draws over 7 values a missing value is practically impossible, and the fixed start
  // makes the outcome repeat.
  EXPECT_EQ(seen.size(), 7u);
}

TEST(KavrelClm, RandomLayersAndBackground) {
  LW_FS_CLM net(5, 1, 3, p2);  // L = 4
  net.initRandom(5);
  // Layer 0 is the background: it may be drawn only after setBackground(1, ...), while layers 1 to
  // 3 are drawn in both states.
  std::set<int> without, with;
  for (int i = 0; i < 2000; ++i) without.insert(net.getRandLayer());
  net.setBackground(1, 0.5f);
  for (int i = 0; i < 2000; ++i) with.insert(net.getRandLayer());
  EXPECT_EQ(without, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(with, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(net.getUseBG(), 1);
  EXPECT_EQ(net.getBGStrength(), 0.5f);
}

TEST(KavrelClm, GaussianNumbers) {
  LW_FS_CLM net(2, 1, 1, p2);
  net.initRandom(11);
  const int n = 20000;
  double sum = 0, sq = 0;
  for (int i = 0; i < n; ++i) {
    float g = net.getRndGauss(3.0f, 0.5f);
    ASSERT_TRUE(std::isfinite(g));
    sum += g;
    sq += g * g;
  }
  double mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
  // The standard error of the mean is 0.5 / sqrt(20000), about 0.0035, so 0.02 leaves more than
  // five of them. The second argument is a standard deviation: read as a variance, 0.5 would give
  // a spread near 0.71 and fail the next check.
  EXPECT_NEAR(mean, 3.0, 0.02);
  EXPECT_NEAR(sd, 0.5, 0.02);
}

TEST(KavrelClm, ConstructionState) {
  LW_FS_CLM net(6, 1, 2, p2);
  EXPECT_EQ(net.getMaxNumOfFeat(), 6);
  EXPECT_EQ(net.getNumOfFeat(), 6);
  // Two layers were asked for and the background layer is added to them, so the count is 3 and
  // valid layer indices run from 0 to 2.
  EXPECT_EQ(net.getNumOfLayers(), 3);
  EXPECT_EQ(net.getDimOfFeat(), 2);
  EXPECT_EQ(net.getBinary(), 0);
  EXPECT_EQ(net.getUseBG(), 0);
  EXPECT_EQ(net.getBGStrength(), 0.0f);
  EXPECT_EQ(net.getT(), 0.0f);
  // The starting J depends on the size: 12 for these 6 features, and 6 for the 3 features in
  // NonFiniteInputsAreRefused, which fits twice the feature count.
  EXPECT_EQ(net.getJ(), 12.0f);
  auto sig = net.getSigMap();
  auto att = net.getAttentionMap();
  auto iap = net.getIAParams();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sig[i], 1.0f);
    EXPECT_EQ(att[i], 1.0f);
    // While the background is off, layer 0 stays at exactly 0; the other layers start with small
    // values below 0.001.
    EXPECT_EQ(net.getAct(i, 0), 0.0f);
    for (int a = 1; a < 3; ++a) {
      EXPECT_GE(net.getAct(i, a), 0.0f);
      EXPECT_LT(net.getAct(i, a), 0.001f);
    }
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(iap[i], 0.0f);

  net.setBackground(1, 0.0f);
  // A new initActs after switching the background on fills layer 0 too. The strict bound above 0
  // tells such a value from the exact 0 expected before.
  net.initActs();
  for (int i = 0; i < 6; ++i) {
    EXPECT_GT(net.getAct(i, 0), 0.0f);
    EXPECT_LT(net.getAct(i, 0), 0.001f);
  }
}

TEST(KavrelClm, WinnerLayer) {
  LW_FS_CLM net(3, 1, 3, p2);  // layers 0..3
  std::vector<float> zero(3, 0.0f);
  for (int a = 0; a < 4; ++a) net.setLayerActs(a, zero.data());
  // With all activations at 0 and no background the result is 0, meaning that no layer has won.
  // Once the background is on, layer 0 is a real layer and is left out of the contest, so the tie
  // among layers 1 to 3 goes to layer 1.
  EXPECT_EQ(net.getWinnerLayer(0), 0);
  net.setBackground(1, 0.0f);
  EXPECT_EQ(net.getWinnerLayer(0), 1);
  net.setBackground(0, 0.0f);

  net.setAct(1, 2, 0.7f);
  net.setAct(1, 3, 0.7f);  // tie: the lower layer wins
  net.setAct(2, 3, 0.2f);
  net.setAct(2, 1, 0.1f);
  EXPECT_EQ(net.getWinnerLayer(1), 2);
  EXPECT_EQ(net.getWinnerAct(1), 0.7f);
  EXPECT_EQ(net.getWinnerLayer(2), 3);
  auto assign = net.getAssignment();
  auto wacts = net.getWinnerActs();
  // Feature 0 was never given an activation above 0, so it still counts as unassigned in the array
  // form, as it did in getWinnerLayer.
  EXPECT_EQ(assign[0], 0);
  EXPECT_EQ(assign[1], 2);
  EXPECT_EQ(assign[2], 3);
  EXPECT_EQ(wacts[2], 0.2f);

  // With background, a larger background activation does not win.
  net.setBackground(1, 0.0f);
  net.setAct(2, 0, 5.0f);
  EXPECT_EQ(net.getWinnerLayer(2), 3);
}

TEST(KavrelClm, AttentionMap) {
  LW_FS_CLM net(3, 1, 1, p2);
  std::vector<float> v = {2, 1, 0};
  // The map is divided by its largest entry, 2, which turns {2, 1, 0} into {1, 0.5, 0}.
  net.setAttentionMap(v.data());
  auto a = net.getAttentionMap();
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(a[1], 0.5f);
  EXPECT_EQ(a[2], 0.0f);
  EXPECT_EQ(v[0], 2.0f) << "the caller's array is only read";

  // Without an entry above 0 there is nothing to scale by, so each feature goes back to attention
  // 1. The expected text holds a slash and an n as two characters, not a line break.
  std::vector<float> none = {0, -1, 0};
  std::string out = captured([&] { net.setAttentionMap(none.data()); });
  EXPECT_EQ(out, "/n Attention for all features is equal zero -> resetting to attention = 1!!!/n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(net.getAttention(i), 1.0f);

  // The setter for one feature does not rescale the others; it limits the value to the range 0 to
  // 1, so 3 becomes 1 and -3 becomes 0.
  net.setAttention(1, 3.0f);
  EXPECT_EQ(net.getAttention(1), 1.0f);
  net.setAttention(1, -3.0f);
  EXPECT_EQ(net.getAttention(1), 0.0f);
}

TEST(KavrelClm, AttentionWeightedChoice) {
  LW_FS_CLM net(4, 1, 1, p2);
  net.initRandom(17);
  net.setAttention(0, 0.0f);
  net.setAttention(2, 0.0f);
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) seen.insert(net.getRandAttentFeat());
  EXPECT_EQ(seen, (std::set<int>{1, 3}));

  // Maps: features of attention 0 are never chosen, whatever came before.
  struct MapCase {
    std::vector<float> map;
    std::set<int> chosen;
  };
  // The order of the maps matters: {0, 2, 1, 0} shuts out features 0 and 3, the next map must let
  // them in again, and the last shuts out 3 alone. In the second map feature 2 has half the weight
  // of feature 1, but still has to turn up within 500 draws.
  for (const MapCase& c : {MapCase{{3, 3, 3, 3}, {0, 1, 2, 3}}, MapCase{{0, 2, 1, 0}, {1, 2}},
                           MapCase{{1, 1, 1, 1}, {0, 1, 2, 3}}, MapCase{{1, 1, 1, 0}, {0, 1, 2}}}) {
    net.setAttentionMap(c.map.data());
    seen.clear();
    for (int i = 0; i < 500; ++i) seen.insert(net.getRandAttentFeat());
    EXPECT_EQ(seen, c.chosen) << c.map[0] << " " << c.map[1] << " " << c.map[2] << " " << c.map[3];
  }

  // All attention 0: the choice ends, uniformly, with a message.
  for (int i = 0; i < 4; ++i) net.setAttention(i, 0.0f);
  // Starts at -1, outside the valid indices, so the range check fails if the call does not deliver
  // a feature.
  int r = -1;
  std::string out = captured([&] { r = net.getRandAttentFeat(); });
  EXPECT_NE(out.find("No feature in use has attention above 0"), std::string::npos);
  EXPECT_GE(r, 0);
  EXPECT_LT(r, 4);
}

TEST(KavrelClm, SparseDynamicsWithoutAttentionAreRefused) {
  LW_SRS_CLM net(4, 1, 1, p2);
  for (int i = 0; i < 4; ++i) net.setAttention(i, 0.0f);
  net.setReceiveMessage(0);
  // Activations are compared exactly before and after a request for 100 updates: a refused run
  // must leave them untouched. The refusal text is expected even though setReceiveMessage(0) was
  // called.
  auto before = net.getLayerActs(1);
  std::string out = captured([&] { net.dynamics(100); });
  EXPECT_NE(out.find("the dynamics are not run"), std::string::npos);
  auto after = net.getLayerActs(1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], after[i]);
}

TEST(KavrelClm, NumberOfFeatures) {
  LW_FS_CLM net(5, 1, 1, p2);
  // The number in use is limited to the range from 2 to the capacity given to the constructor, so
  // 1 becomes 2 and 99 becomes 5.
  net.setNumOfFeat(1);
  EXPECT_EQ(net.getNumOfFeat(), 2);
  net.setNumOfFeat(99);
  EXPECT_EQ(net.getNumOfFeat(), 5);
  net.setNumOfFeat(3);
  EXPECT_EQ(net.getNumOfFeat(), 3);

  // deleteFeat goes to 0, below the minimum that setNumOfFeat accepts, and addFeat then fills up
  // from index 0. Two plus three additions reach the capacity of 5; the sixth prints a message and
  // leaves the count alone.
  net.deleteFeat();
  EXPECT_EQ(net.getNumOfFeat(), 0);
  std::vector<float> f = {4, 5};
  net.addFeat(f.data());
  net.addFeat(f.data());
  EXPECT_EQ(net.getNumOfFeat(), 2);
  EXPECT_EQ(net.getFeature(1)[1], 5.0f);
  for (int i = 0; i < 3; ++i) net.addFeat(f.data());
  std::string out = captured([&] { net.addFeat(f.data()); });
  EXPECT_EQ(out, "/n Maximal Number of Features has been reached! Feature cannot be added!!! /n");
  EXPECT_EQ(net.getNumOfFeat(), 5);
}

TEST(KavrelClm, NoFeaturesInUse) {
  LW_FS_CLM fs(4, 1, 2, p2);
  LW_SRS_CLM srs(4, 1, 2, p2);
  fs.deleteFeat();
  srs.deleteFeat();
  std::vector<float> labels = {1, 1, 2, 2};
  // With no feature in use the dynamics have nothing to pick, and quality1 would have a group size
  // of 0 to divide by. Each call has to return: the score is 0, and getRandFeat below falls back
  // to index 0.
  std::string out = captured([&] {
    fs.dynamics(50);
    srs.dynamics(50);
    EXPECT_EQ(fs.quality1(labels.data(), labels.data()), 0.0f);
  });
  EXPECT_NE(out.find("No features in use"), std::string::npos);
  EXPECT_EQ(fs.getRandFeat(), 0);
}

TEST(KavrelClm, FeaturesAndComponents) {
  LW_FS_CLM net(3, 1, 1, p2);
  std::vector<float> f = {1.5f, -2};
  net.setFeature(2, f.data());
  auto got = net.getFeature(2);
  EXPECT_EQ(got[0], 1.5f);
  EXPECT_EQ(got[1], -2.0f);
  std::vector<float> comp = {7, 8, 9};
  // setFeatComps writes one component across all features, so feature 2 changes from (1.5, -2) to
  // (1.5, 9) and its component 0 must survive.
  net.setFeatComps(1, comp.data());
  auto c1 = net.getFeatComp(1);
  EXPECT_EQ(c1[0], 7.0f);
  EXPECT_EQ(c1[2], 9.0f);
  EXPECT_EQ(net.getFeature(2)[0], 1.5f);
  auto c0 = net.getFeatComp(0);
  EXPECT_EQ(c0[2], 1.5f);
}

TEST(KavrelClm, IndexTestsCorrectWithMessages) {
  LW_FS_CLM net(4, 1, 2, p2);  // L = 3, dimension 2
  // Each row holds a name, a call, the index it must return and the exact text printed. The last
  // row adds three valid indices, 1 + 2 + 1 = 4, and expects no output.
  expectIndexCases({
      {"feature -1", [&] { return net.testFeatIndex(-1); }, 0, "\n Negative feature index, return index 0 !!! \n"},
      {"feature 4", [&] { return net.testFeatIndex(4); }, 3, "\n Feature index too large, return maximal index 3 !!! \n"},
      {"layer -2", [&] { return net.testLayerIndex(-2); }, 0, "\n Negative layer index, return index 0 !!! \n"},
      {"layer 3", [&] { return net.testLayerIndex(3); }, 2, "\n Layer index too large, return maximal index 2 !!! \n"},
      {"component -1", [&] { return net.testCompIndex(-1); }, 0, "\n Negative component index, return index 0 !!! \n"},
      {"component 2", [&] { return net.testCompIndex(2); }, 1,
       "\n Feature component index too large, return maximal index 1 !!! \n"},
      {"valid", [&] { return net.testLayerIndex(1) + net.testFeatIndex(2) + net.testCompIndex(1); }, 4, ""},
  });

  // The accessors use the corrected indices.
  std::string out = captured([&] {
    // Both indices are corrected on their own: feature -1 becomes 0 and layer 9 becomes 2, the
    // highest of the three layers.
    net.setAct(-1, 9, 0.25f);
    EXPECT_EQ(net.getAct(0, 2), 0.25f);
    net.setSig(100, 3.0f);
    EXPECT_EQ(net.getSig(3), 3.0f);
    auto acts = net.getLayerActs(-5);
    EXPECT_EQ(acts[0], 0.0f);
  });
  EXPECT_FALSE(out.empty());
}

TEST(KavrelClm, NonFiniteInputsAreRefused) {
  LW_FS_CLM net(3, 1, 1, p2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> withNan = {1, nan, 1};
  std::vector<float> params10(10, 0.0f);
  params10[4] = inf;
  std::string out = captured([&] {
    net.setJ(nan);
    net.setT(inf);
    net.setBackground(1, nan);
    net.setSig(0, nan);
    net.setAttention(0, nan);
    net.setAct(0, 1, nan);
    net.setSigMap(withNan.data());
    net.setAttentionMap(withNan.data());
    net.setLayerActs(1, withNan.data());
    net.setFeatComps(0, withNan.data());
    net.setIAParams(params10.data());
  });
  EXPECT_NE(out.find("not a finite number"), std::string::npos);
  EXPECT_EQ(net.getJ(), 6.0f);
  EXPECT_EQ(net.getT(), 0.0f);
  // The switch is refused together with its bad strength, so the background stays off although the
  // first argument was 1.
  EXPECT_EQ(net.getUseBG(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(net.getSig(i), 1.0f);
    EXPECT_EQ(net.getAttention(i), 1.0f);
    EXPECT_TRUE(std::isfinite(net.getAct(i, 1)));
    // withNan starts with a valid 1, yet component 0 of feature 0 is still 0: one bad entry
    // refuses the whole array, not just its own place.
    EXPECT_EQ(net.getFeature(i)[0], 0.0f);
  }
  EXPECT_EQ(net.getIAParams()[4], 0.0f);
}

TEST(KavrelClm, Quality) {
  LW_FS_CLM net(6, 1, 1, p2);
  struct Case {
    const char* name;
    std::vector<float> first, second;
    float expected;
  };
  // Pairs of groups are matched one to one, largest overlap first, and the matched features are
  // divided by the number in use. For "one misplaced" the overlaps are 3 (2 with 2) and 2 (1 with
  // 1), giving 5/6. In the last case 0 with 1 and 1 with 2 share two features each; group 2 then
  // finds its partner taken, so the score is 4/6. Label 0 counts as a group like the others.
  const std::vector<Case> cases = {
      {"equal up to renaming", {1, 1, 2, 2, 3, 3}, {2, 2, 3, 3, 1, 1}, 1.0f},
      {"one group against two", {1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, 0.5f},
      {"fractions floored", {1.9f, 1.2f, 2.5f, 2.0f, 0.3f, 0.0f}, {5, 5, 6, 6, 0, 0}, 1.0f},
      {"one misplaced", {1, 1, 1, 2, 2, 2}, {1, 1, 2, 2, 2, 2}, 5.0f / 6.0f},
      {"greedy, largest first", {0, 0, 0, 1, 1, 2}, {1, 1, 2, 2, 2, 2}, 4.0f / 6.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(net.quality1(c.first.data(), c.second.data()), c.expected) << c.name;

  std::vector<float> a = {1, 1, 2, 2, 3, 3};
  // Here the labels are equal throughout and the second array of each pair decides. ca and cb
  // differ at each feature, which gives 0; ca and cc agree at the first four of six, which gives
  // 4/6.
  std::vector<float> ca = {0, 0, 0, 0, 0, 0}, cb = {1, 1, 1, 1, 1, 1}, cc = {0, 0, 0, 0, 1, 1};
  EXPECT_EQ(net.quality2(a.data(), ca.data(), a.data(), cb.data()), 0.0f);
  EXPECT_FLOAT_EQ(net.quality2(a.data(), ca.data(), a.data(), cc.data()), 4.0f / 6.0f);

  net.setNumOfFeat(4);  // only the features in use count
  // The arrays differ only in the last two entries. If those were counted, label 9 could match
  // just one of 4 and 7, and the score would fall to 5/6.
  std::vector<float> b = {1, 1, 2, 2, 9, 9}, d = {1, 1, 2, 2, 4, 7};
  EXPECT_EQ(net.quality1(b.data(), d.data()), 1.0f);
}

TEST(KavrelClm, QualityRefusesUnusableLabels) {
  LW_FS_CLM net(3, 1, 1, p2);
  std::vector<float> good = {1, 2, 1};
  struct Case {
    const char* name;
    std::vector<float> labels;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"negative", {1, -1, 2}, "must be numbers of 0 or above"},
      {"not a number", {1, std::numeric_limits<float>::quiet_NaN(), 2}, "must be numbers of 0 or above"},
      {"too large for int", {1, 3e10f, 2}, "must be numbers of 0 or above"},
      {"table too large", {1, 2e9f, 2}, "too large for the count table"},
  };
  for (const Case& c : cases) {
    std::vector<float> other = c.labels;
    // 2e9 still fits an int, so it passes the label check and makes the count table huge. In the
    // first three cases the message about the labels is expected in spite of this second array.
    other[0] = 2e9f;
    float q = -1;
    std::string out = captured([&] { q = net.quality1(c.labels.data(), other.data()); });
    EXPECT_EQ(q, 0.0f) << c.name;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
  }
}

TEST(KavrelClm, LoadAndSaveAreNotAvailable) {
  LW_SRS_CLM net(2, 1, 1, p2);
  char name[] = "net.clm";
  std::string out = captured([&] {
    net.load(name);
    net.save(name);
  });
  // Both calls print the same line and return, so the text appears twice.
  EXPECT_EQ(out, "\nSorry not defined yet!!!\n\nSorry not defined yet!!!\n");
}

TEST(KavrelClm, TablesTooLargeAreRefused) {
  // The products are compared with the range of a 32-bit int, 2147483647. For 30000 features one
  // layer would need 9e8 entries and fit; it is the three layers that exceed the limit. The
  // constructor throws here, whereas the setters print a message and carry on.
  EXPECT_THROW(LW_FS_CLM(50000, 1, 1, p2), CLMError);   // 2.5e9 interactions
  EXPECT_THROW(LW_FS_CLM(30000, 1, 3, p2), CLMError);   // 2.7e9
  EXPECT_THROW(LW_SRS_CLM(0x7fffffff, 1, 2, p2), CLMError);  // activations N * 3
  float huge[10] = {3e9f};
  // A dimension of 3e9 does not fit an int, and the dimension 0 tried below leaves a feature
  // without components.
  EXPECT_THROW(LW_FS_CLM(2, 1, 1, huge), CLMError);
  float none[10] = {0};
  EXPECT_THROW(LW_SRS_CLM(4, 1, 1, none), CLMError);
}

}  // namespace
