// Adaptive layer-wise networks: basis functions, coefficients, the learning steps
// on a hand-computed case, and learning to group held-out clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "A_LW_FS_CLM.h"
#include "A_LW_SRS_CLM.h"
#include "test_support.h"

namespace {

// Passed with feature type 1 these parameters give points of two coordinates whose proximity is
// one number, their distance.
float p2[10] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
float gabor1x1[10] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // proximity dimension 2

TEST(KavrelAdaptive, ConstructionState) {
  A_LW_FS_CLM fs(4, 1, 2, p2);
  A_LW_SRS_CLM srs(4, 1, 2, p2);
  // The third constructor argument counts layer classes. Two classes of one layer and the
  // background layer 0 make 3 layers.
  EXPECT_EQ(fs.getDimOfProto(), 1);
  EXPECT_EQ(fs.getNumOfLayers(), 3);
  EXPECT_EQ(fs.getJ(), 8.0f);
  EXPECT_EQ(srs.getReceiveMessage(), 1);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(fs.getNumOfProto(c), 10);
    EXPECT_EQ(srs.getNumOfProto(c), 10);
    EXPECT_EQ(fs.getLambda(c), 1.0f);
    EXPECT_EQ(fs.getLambdaMax(c), 1.0f);
    EXPECT_EQ(fs.getLambdaMin(c), 1.0f);
    EXPECT_EQ(fs.getScale(c, 0), 1.0f);
    EXPECT_EQ(fs.getWinnerBF(c), 0);
    EXPECT_EQ(srs.getWinnerBF(c), 0);
    auto cs = fs.getCs(c);
    auto proto = fs.getProto(c, 9);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(cs[k], 0.0f);
    EXPECT_EQ(proto[0], 0.0f);
    EXPECT_EQ(fs.getBF(3, 1, c), 0);
    EXPECT_EQ(fs.getIA(3, 1, c), 0.0f);
    EXPECT_EQ(srs.getIA(3, 1, c), 0.0f);
  }
  EXPECT_EQ(fs.getEigenValue(1), 0.0f);

  // One feature type, its first two parameters and the feature and proximity dimensions they must
  // lead to: type 2 with 2 and 3 gives 5 and 4. The type is streamed into the checks so that a
  // failure names its row.
  struct Case {
    int type;
    float p0, p1;
    int dim, prox;
  };
  for (const Case& c : {Case{0, 3, 2, 3, 2}, Case{2, 2, 3, 5, 4}, Case{3, 3, 2, 14, 2}, Case{4, 0, 0, 4, 4},
                        Case{5, 0, 0, 4, 3}, Case{8, 1, 1, 1, 1}}) {
    float p[10] = {c.p0, c.p1};
    A_LW_SRS_CLM net(2, c.type, 1, p);
    EXPECT_EQ(net.getDimOfFeat(), c.dim) << c.type;
    EXPECT_EQ(net.getDimOfProto(), c.prox) << c.type;
  }
}

TEST(KavrelAdaptive, NearestPrototype) {
  A_LW_SRS_CLM net(2, 1, 1, p2);
  net.setNumOfProto(0, 2);
  float zero = 0, two = 2;
  net.setProto(0, 0, &zero);
  net.setProto(0, 1, &two);
  struct Case {
    float prox, scale;
    int expected;
  };
  // The proximity is multiplied by the scale before it is compared with the prototypes 0 and 2: 3
  // scaled by 0.5 is 1.5, nearer to 2, and scaled by 0.25 it is 0.75, nearer to 0. The tie at 1.0
  // goes to the lower index. A value as far out as 1e6 is expected to give index 0 as well.
  for (const Case& c : {Case{0.9f, 1, 0}, Case{1.1f, 1, 1}, Case{1.0f, 1, 0}, Case{-4, 1, 0}, Case{3, 0.5f, 1},
                        Case{3, 0.25f, 0}, Case{1e6f, 1, 0}}) {
    // Scale and proximity are both set anew, so no case depends on the one before it.
    net.setScale(0, 0, c.scale);
    net.setProxVec(&c.prox);
    EXPECT_EQ(net.getWinnerBF(0), c.expected) << c.prox << " scaled by " << c.scale;
  }
}

TEST(KavrelAdaptive, IndexTests) {
  // Two proximity dimensions are needed here: with one, component 2 would be corrected to 0, the
  // same result as for a negative component, and the two corrections could not be told apart.
  A_LW_FS_CLM net(3, 3, 2, gabor1x1);  // D = 2
  expectIndexCases({
      {"prototype 10 of 10", [&] { return net.testProtoIndex(0, 10); }, 9,
       "/n Layer class 0 has only 10 prototype, return maximal index 9 !!! /n"},
      {"prototype -1", [&] { return net.testProtoIndex(1, -1); }, 0, "/n Negative prototype index, return index 0 !!! /n"},
      {"component 2 of 2", [&] { return net.testProxIndex(2); }, 1,
       "/n Proximity space has only 2 dimensions, return maximal index 1 !!! /n"},
      {"component -3", [&] { return net.testProxIndex(-3); }, 0, "/n Negative vector component, return index 0 !!! /n"},
      {"class checked first", [&] { return net.testProtoIndex(7, 3); }, 3,
       "/n Layer class index too large, return maximal index 1 !!! /n"},
  });
  std::string out = captured([&] {
    net.setProtoComp(5, 20, 9, 0.5f);  // corrected to class 1, prototype 9, component 1
    EXPECT_EQ(net.getProtoComp(1, 9, 1), 0.5f);
    // Class -1 becomes 0 and prototype 11 becomes 9. In the next setter class 3 becomes 1 and
    // component -1 becomes 0, so the reads use the corrected indices and add no message of their
    // own.
    net.setC(-1, 11, 0.25f);
    EXPECT_EQ(net.getC(0, 9), 0.25f);
    net.setScale(3, -1, 4.0f);
    EXPECT_EQ(net.getScales(1)[0], 4.0f);
  });
  EXPECT_FALSE(out.empty());
}

TEST(KavrelAdaptive, StoredBasisFunctions) {
  A_LW_FS_CLM net(3, 1, 2, p2);
  // The setter takes the class first, the getter takes it last: this stores basis function 7 for
  // the pair (0, 2) in class 1. The feature matrix is row-major, so the same entry is found at 0 *
  // 3 + 2.
  net.setBF(1, 0, 2, 7);
  EXPECT_EQ(net.getBF(0, 2, 1), 7);
  EXPECT_EQ(net.getBFFeatMatrix(1)[0 * 3 + 2], 7.0f);
  EXPECT_EQ(net.getBFVector(0, 1)[2], 7.0f);
  // One entry per layer class for the fixed pair (0, 2); class 0 was left at its initial 0.
  auto layer = net.getBFLayerVector(0, 2);
  EXPECT_EQ(layer[0], 0.0f);
  EXPECT_EQ(layer[1], 7.0f);

  net.setC(1, 7, -0.5f);
  net.setC(1, 0, 0.25f);
  // An interaction is the coefficient of the pair's stored basis function. Pair (0, 2) holds 7 and
  // gives -0.5, while (2, 0) still holds 0 and gives 0.25, so the table need not be symmetric.
  EXPECT_EQ(net.getIA(0, 2, 1), -0.5f);
  EXPECT_EQ(net.getIA(2, 0, 1), 0.25f);
  // Binary mode hands out the sign of the coefficient: -0.5 becomes -1 and 0.25 becomes 1. The
  // coefficients of class 0 are all 0 and stay 0.
  net.setBinary(1);
  EXPECT_EQ(net.getIA(0, 2, 1), -1.0f);
  EXPECT_EQ(net.getIA(2, 0, 1), 1.0f);
  EXPECT_EQ(net.getIA(2, 0, 0), 0.0f);

  // A basis function beyond the prototypes is corrected, never read outside the coefficients.
  std::string out = captured([&] { net.setBF(0, 1, 1, 12); });
  EXPECT_EQ(out, "/n Layer class 0 has only 10 prototype, return maximal index 9 !!! /n");
  EXPECT_EQ(net.getBF(1, 1, 0), 9);

  // Fewer prototypes: the stored basis functions of that class are cleared.
  net.setNumOfProto(1, 3);
  EXPECT_EQ(net.getBF(0, 2, 1), 0);
  EXPECT_EQ(net.getBF(1, 1, 0), 9);

  // Interactions follow from basis functions and coefficients, so setting or computing them
  // directly just prints a notice. Both texts are compared in full and in call order.
  out = captured([&] {
    net.setIA(0, 1, 0, 0.5f);
    net.computeIA(0);
  });
  EXPECT_EQ(out, "\n This method has no effect!!!\n\nMethod has no effect!!! Use computeBF instead!!!\n");
}

TEST(KavrelAdaptive, ComputedBasisFunctions) {
  // Points on a line: the distance picks the nearest of the prototypes 0, 3, 6.
  const std::vector<float> x = {0, 1, 4, 6};
  A_LW_FS_CLM fs(4, 1, 1, p2);
  A_LW_SRS_CLM srs(4, 1, 1, p2);
  for (int i = 0; i < 4; ++i) {
    float pt[2] = {x[static_cast<std::size_t>(i)], 0};
    fs.setFeature(i, pt);
    srs.setFeature(i, pt);
  }
  auto setProtos = [](auto& net) {
    const float protos[3] = {0, 3, 6};
    for (int k = 0; k < 3; ++k) net.setProto(0, k, &protos[k]);
    const float far = 100;
    // Unused prototypes start at 0, level with prototype 0. At 100 they can neither win nor tie
    // for distances up to 6.
    for (int k = 3; k < 10; ++k) net.setProto(0, k, &far);
  };
  setProtos(fs);
  setProtos(srs);
  // The full-support network reads a stored table, which has to be filled first; the sparse one
  // answers getBF without such a call.
  fs.computeBF(0);
  srs.initRandom(3);
  auto m = srs.getBFFeatMatrix(0, 400);
  for (int r = 0; r < 4; ++r)
    for (int r2 = 0; r2 < 4; ++r2) {
      float d = std::fabs(x[static_cast<std::size_t>(r)] - x[static_cast<std::size_t>(r2)]);
      // The limits 1.5 and 4.5 lie halfway between the prototypes 0, 3 and 6. Points 1 and 4 are 3
      // apart and give basis function 1, points 1 and 6 are 5 apart and give 2. No distance here
      // falls on a limit, so ties play no part.
      int expected = d < 1.5f ? 0 : (d < 4.5f ? 1 : 2);
      EXPECT_EQ(fs.getBF(r, r2, 0), expected) << r << "," << r2;
      EXPECT_EQ(srs.getBF(r, r2, 0), expected) << r << "," << r2;
      EXPECT_EQ(m[r * 4 + r2], static_cast<float>(expected));
    }
  // Entry 3 belongs to the pair at 0 and 6, whose distance 6 picks prototype 2. The layer vector
  // that follows is for the points 0 and 4, where 4 is nearest to 3, prototype 1.
  auto v = srs.getBFVector(0, 0, 400);
  EXPECT_EQ(v[3], 2.0f);
  auto l = srs.getBFLayerVector(0, 2, 5);
  EXPECT_EQ(l[0], 1.0f);
}

TEST(KavrelAdaptive, CoefficientsFromLambda) {
  A_LW_SRS_CLM net(2, 1, 1, p2);
  net.setNumOfProto(0, 2);
  std::vector<float> plus = {0.5f, 0.5f}, minus = {1, 0};
  net.setCPluss(0, plus.data());
  net.setCMinuss(0, minus.data());
  struct Case {
    float lambda;
    std::vector<float> coefs;
  };
  // Each coefficient is c+ minus lambda times c-, divided by the largest magnitude among them.
  // With lambda 3 the differences are 0.5 - 3 = -2.5 and 0.5 - 0 = 0.5; divided by 2.5 they give
  // -1 and 0.2. With lambda 0.25 they are 0.25 and 0.5, which gives 0.5 and 1.
  for (const Case& c : {Case{1, {-1, 1}}, Case{0, {1, 1}}, Case{0.25f, {0.25f / 0.5f, 1}}, Case{3, {-1, 0.2f}}}) {
    net.setLambda(0, c.lambda);
    EXPECT_EQ(net.getLambda(0), c.lambda);
    auto cs = net.getCs(0);
    EXPECT_FLOAT_EQ(cs[0], c.coefs[0]) << c.lambda;
    EXPECT_FLOAT_EQ(cs[1], c.coefs[1]) << c.lambda;
  }
  std::vector<float> lambdas = {0};
  // Setting the lambdas of all classes at once must also recompute the coefficients: with lambda 0
  // the first one goes from -1 to 1.
  net.setLambdas(lambdas.data());
  EXPECT_EQ(net.getLambdas()[0], 0.0f);
  EXPECT_EQ(net.getCs(0)[0], 1.0f);

  // With both counts 0 the largest magnitude is 0 too. The coefficients must then come out as 0,
  // not as the NaN of 0 / 0.
  std::vector<float> none = {0, 0};
  net.setCPluss(0, none.data());
  net.setCMinuss(0, none.data());
  net.setLambda(0, 1);
  EXPECT_EQ(net.getCs(0)[0], 0.0f);
  EXPECT_EQ(net.getCs(0)[1], 0.0f);
  // A refused lambda leaves the old value 1 in place.
  std::string out = captured([&] { net.setLambda(0, std::numeric_limits<float>::quiet_NaN()); });
  EXPECT_NE(out.find("not a finite number"), std::string::npos);
  EXPECT_EQ(net.getLambda(0), 1.0f);
}

// A fresh network has no counted pairs, so normalising has nothing to divide by. Lambda min is
// then raised to 0.01 while lambda max stays 0, which means that max can lie below min, and the
// usual report with lambda_min is not printed.
TEST(KavrelAdaptive, CoefficientsOfEmptyCounts) {
  A_LW_FS_CLM net(2, 1, 1, p2);
  std::string out = captured([&] { net.normIACoefs(0); });
  EXPECT_EQ(out.find("lambda_min"), std::string::npos);
  EXPECT_NE(out.find("\n lambda min to small, reset to value 0.01 \n"), std::string::npos);
  EXPECT_EQ(net.getLambdaMin(0), 0.01f);
  EXPECT_EQ(net.getLambdaMax(0), 0.0f);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(net.getC(0, k), 0.0f);
}

TEST(KavrelAdaptive, DeviationToScale) {
  A_LW_SRS_CLM net(2, 3, 1, gabor1x1);
  // The mean starts at 0 and no proximity is added to it, so the deviations below are the
  // proximities themselves.
  net.initMean(0);
  net.initDeviat(0);
  float prox[2] = {0.5f, 0.0f};
  net.adaptDeviatExt(0, prox);
  net.normDeviat(0, 1);
  net.deviatToScale(0);
  // Component 0 has the squared deviation 0.25 over 1 step, hence deviation 0.5 and scale 2.
  // Component 1 has deviation 0, for which the scale is 1 instead of a division by zero.
  EXPECT_FLOAT_EQ(net.getScale(0, 0), 2.0f);
  EXPECT_EQ(net.getScale(0, 1), 1.0f);
  // Squared deviations at or below 0.0001 count as 0 but still count in n.
  float tiny[2] = {0.005f, 0.0f};
  net.initDeviat(0);
  net.adaptDeviatExt(0, tiny);
  net.adaptDeviatExt(0, prox);
  // The divisor is the number handed in, not the number of vectors added: two were added, but 0.25
  // is divided by 4, which gives deviation 0.25 and scale 4.
  net.normDeviat(0, 4);
  net.deviatToScale(0);
  EXPECT_FLOAT_EQ(net.getScale(0, 0), 1.0f / std::sqrt(0.25f / 4.0f));
}

TEST(KavrelAdaptive, PrototypeActivitiesAndResets) {
  A_LW_SRS_CLM net(2, 1, 1, p2);
  net.initRandom(5);
  net.setNumOfProto(0, 2);
  float zero = 0, two = 2;
  net.setProto(0, 0, &zero);
  net.setProto(0, 1, &two);
  // The first three values are nearest to prototype 0 and the last to prototype 1, hence
  // activities 3/4 and 1/4. The new positions are the means of the samples won, 0.2 and 1.9; the
  // starting positions 0 and 2 carry no weight.
  for (float v : {0.1f, 0.2f, 0.3f, 1.9f}) net.adaptProtoExt(0, &v);
  std::string out = captured([&] { net.normProtoAct(0, 1.0f); });
  EXPECT_EQ(out, "\nnorm prototyps of layer class : 0 \n0(0.750000) : 0.200000 \n1(0.250000) : 1.900000 \n");

  // Activities 0.97 and 0.03: only the second falls below 0.05 and is thrown away.
  A_LW_SRS_CLM weak(2, 1, 1, p2);
  weak.initRandom(6);
  weak.setNumOfProto(0, 2);
  weak.setProto(0, 0, &zero);
  weak.setProto(0, 1, &two);
  for (int i = 0; i < 97; ++i) weak.adaptProtoExt(0, &zero);
  for (int i = 0; i < 3; ++i) weak.adaptProtoExt(0, &two);
  captured([&] { weak.normProtoAct(0, 1.0f); });
  // The last argument selects how a weak prototype is replaced: 1 leads to exploration here, 0
  // further down to activity equalization. The strong prototype has to stay at 0 exactly.
  out = captured([&] { weak.resetProto(0, 0.05f, 1.0f); });
  EXPECT_EQ(out, "\n exploration 1 \n");
  EXPECT_EQ(weak.getProtoComp(0, 0, 0), 0.0f);
  EXPECT_NE(weak.getProtoComp(0, 1, 0), 2.0f);
  // Without exploration the weak prototype goes next to one drawn by activity;
  // the first prototype, at 0, wins the new samples and stays strong.
  captured([&] {
    for (int i = 0; i < 3; ++i) weak.adaptProtoExt(0, &zero);
    weak.normProtoAct(0, 1.0f);
  });
  out = captured([&] { weak.resetProto(0, 0.5f, 0.0f); });
  // Position 0 means that the output begins with this text; what follows depends on the draws and
  // is left unchecked. Prototype 0 must not be reported as moved.
  EXPECT_EQ(out.find("\n activity equalization 1 "), 0u) << out;
  EXPECT_EQ(out.find("activity equalization 0"), std::string::npos);
}

TEST(KavrelAdaptive, StepCountsRaisedToOne) {
  A_LW_SRS_CLM net(2, 1, 1, p2);
  net.initRandom(7);
  net.setNumOfProto(0, 1);
  // Each of the three adapt calls asks for fewer than one step, yet one step has to be made.
  std::string out = captured([&] {
    net.adaptProto(0, 0);
    net.normProtoAct(0, 1.0f);
    net.adaptIACoefs(0, -2);
    net.adaptProxStatistic(0, 0);
  });
  EXPECT_EQ(out.find("\n iNumOfSteps is set to one !!! \n"), 0u);
  EXPECT_NE(out.find("0(1.000000) : "), std::string::npos);
  // These are raw counts, as normIACoefs has not run: whichever pair was drawn, it adds 1 to one
  // of the two sides.
  EXPECT_EQ(net.getCPlus(0, 0) + net.getCMinus(0, 0), 1.0f);
  EXPECT_NE(out.find("\n adapt proximity statistic of layer class : 0 \n0 : "), std::string::npos);
}

TEST(KavrelAdaptive, PrototypeCountsChecked) {
  A_LW_FS_CLM net(2, 1, 1, p2);
  std::string out = captured([&] { net.setNumOfProto(0, 0); });
  EXPECT_EQ(out, "\n Number of prototypes is set to one !!! \n");
  EXPECT_EQ(net.getNumOfProto(0), 1);
  // Prototype tables of K * D entries beyond the int range are refused (D = 2 here).
  A_LW_SRS_CLM wide(2, 3, 1, gabor1x1);
  // 0x40000000 prototypes of 2 components make 2^31 entries, one more than an int can count. The
  // refusal must leave the 10 prototypes as they were.
  out = captured([&] { wide.setNumOfProto(0, 0x40000000); });
  EXPECT_NE(out.find("Too many prototypes"), std::string::npos);
  EXPECT_EQ(wide.getNumOfProto(0), 10);
  // With one prototype left, index 3 is corrected to 0 on reading. The stored basis functions are
  // 0 too, so the interaction is this same coefficient.
  net.setC(0, 0, 0.75f);
  out = captured([&] { EXPECT_EQ(net.getC(0, 3), 0.75f); });
  EXPECT_EQ(out, "/n Layer class 0 has only 1 prototype, return maximal index 0 !!! /n");
  EXPECT_EQ(net.getIA(0, 1, 0), 0.75f);
}

TEST(KavrelAdaptive, LabelsZeroCountAsDifferentGroups) {
  A_LW_SRS_CLM net(3, 1, 1, p2);
  std::vector<int> zero = {0, 0, 0};
  net.setTargetLabels(zero.data());
  net.initRandom(2);
  net.adaptIACoefs(0, 50);
  float plus = 0, minus = 0;
  // Summing over the prototypes makes the check independent of which one wins a pair. All 50 steps
  // must land in C-, even though the labels of every pair are equal.
  for (int k = 0; k < 10; ++k) {
    plus += net.getCPlus(0, k);
    minus += net.getCMinus(0, k);
  }
  EXPECT_EQ(plus, 0.0f);
  EXPECT_EQ(minus, 50.0f);
}

// Three points (0,0), (3,4), (6,8) with labels 1, 1, 2 and one prototype, every
// ordered pair handed in once per stage, as an outside proximity unit would.
TEST(KavrelAdaptive, LearningStepsOnAHandComputedCase) {
  A_LW_FS_CLM net(3, 1, 1, p2);
  const float pts[3][2] = {{0, 0}, {3, 4}, {6, 8}};
  for (int i = 0; i < 3; ++i) net.setFeature(i, pts[i]);
  std::vector<int> labels = {1, 1, 2};
  net.setTargetLabels(labels.data());
  net.initRandom(1);
  // Distances between the points, (0,0) to (3,4) being 5 and (0,0) to (6,8) being 10. They are
  // passed unscaled; the network applies its own scale.
  const float dist[3][3] = {{0, 5, 10}, {5, 0, 5}, {10, 5, 0}};
  auto eachPair = [&](const std::function<void(int, int, const float*)>& f) {
    for (int r = 0; r < 3; ++r)
      for (int r2 = 0; r2 < 3; ++r2) f(r, r2, &dist[r][r2]);
  };

  // Mean over 9 pairs: 40 / 9 (zeros count in n). Deviation: sqrt(sum e^2 / 9).
  net.initMean(0);
  eachPair([&](int, int, const float* p) { net.adaptMeanExt(0, p); });
  net.normMean(0, 9);
  net.initDeviat(0);
  eachPair([&](int, int, const float* p) { net.adaptDeviatExt(0, p); });
  net.normDeviat(0, 9);
  net.deviatToScale(0);
  const double mean = 40.0 / 9.0;
  // Among the 9 ordered pairs the distance 0 occurs 3 times, 5 four times and 10 twice. The sum is
  // about 122.2, the deviation about 3.69 and the scale about 0.271, which puts the prototype near
  // 1.21.
  const double sumSq = 3 * mean * mean + 4 * (5 - mean) * (5 - mean) + 2 * (10 - mean) * (10 - mean);
  const double deviation = std::sqrt(sumSq / 9.0);  // sqrt(9900 / 729)
  EXPECT_NEAR(deviation, std::sqrt(9900.0 / 729.0), 1e-12);
  const float scale = static_cast<float>(1.0 / deviation);
  EXPECT_NEAR(net.getScale(0, 0), scale, 1e-6f);

  // One prototype wins every pair: after normalisation it is the mean of the
  // scaled proximities, and its activity is 1.
  net.setNumOfProto(0, 1);
  eachPair([&](int, int, const float* p) { net.adaptProtoExt(0, p); });
  std::string out = captured([&] { net.normProtoAct(0, 1.0f); });
  const float proto = scale * 40.0f / 9.0f;
  EXPECT_NEAR(net.getProtoComp(0, 0, 0), proto, 1e-5f);
  EXPECT_EQ(out.find("\nnorm prototyps of layer class : 0 \n0(1.000000) : "), 0u) << out;
  out = captured([&] { net.resetProto(0, 0.5f, 1.0f); });  // 1 / 1 is not weak
  EXPECT_EQ(out, "");
  EXPECT_NEAR(net.getProtoComp(0, 0, 0), proto, 1e-5f);
  // A second round continues the running mean: the same pairs keep it in place.
  eachPair([&](int, int, const float* p) { net.adaptProtoExt(0, p); });
  captured([&] { net.normProtoAct(0, 1.0f); });
  EXPECT_NEAR(net.getProtoComp(0, 0, 0), proto, 1e-5f);

  // Pairs of one group: (0,0) (0,1) (1,0) (1,1) (2,2); the other four are C-.
  eachPair([&](int r, int r2, const float* p) { net.adaptIACoefsExt(0, r, r2, p); });
  EXPECT_EQ(net.getCPlus(0, 0), 5.0f);
  EXPECT_EQ(net.getCMinus(0, 0), 4.0f);

  // Normalised counts 1 and 1: pp = pm = mm = 1, so lambda min = lambda max = 1,
  // and with lambda 1 the coefficient 1 - 1 is 0.
  out = captured([&] { net.normIACoefs(0); });
  EXPECT_EQ(net.getCPlus(0, 0), 1.0f);
  EXPECT_EQ(net.getCMinus(0, 0), 1.0f);
  EXPECT_EQ(net.getC(0, 0), 0.0f);
  EXPECT_EQ(net.getLambdaMin(0), 1.0f);
  EXPECT_EQ(net.getLambdaMax(0), 1.0f);
  // The last line printed holds C+, C- and the coefficient of the one prototype.
  EXPECT_EQ(out,
            "\n interaction coefficients: \nlambda_min = 1.000000, lambda_max = 1.000000,actual lambda = 1.000000 \n"
            "1.000000, 1.000000, 0.000000\n");
  // The largest magnitude is divided out, so a lone coefficient keeps nothing but its sign: 1 -
  // 0.5 = 0.5 becomes 1, and with lambda 2 the difference 1 - 2 gives -1.
  net.setLambda(0, 0.5f);
  EXPECT_EQ(net.getC(0, 0), 1.0f);
  net.setLambda(0, 2.0f);
  EXPECT_EQ(net.getC(0, 0), -1.0f);

  // The basis function of every pair is the one prototype.
  net.computeBF(0);
  for (int r = 0; r < 3; ++r)
    for (int r2 = 0; r2 < 3; ++r2) EXPECT_EQ(net.getBF(r, r2, 0), 0);
  // The last lambda set was 2, so the interaction of this pair is the coefficient -1.
  EXPECT_EQ(net.getIA(2, 0, 0), -1.0f);
}

TEST(KavrelAdaptive, TrainWithOnePrototype) {
  // The same three points learned by train from random pairs: one prototype takes
  // every pair, so the normalised counts are 1 and 1 whatever pairs were drawn.
  A_LW_SRS_CLM net(3, 1, 1, p2);
  const float pts[3][2] = {{0, 0}, {3, 4}, {6, 8}};
  for (int i = 0; i < 3; ++i) net.setFeature(i, pts[i]);
  std::vector<int> labels = {1, 1, 2};
  net.setTargetLabels(labels.data());
  net.initRandom(3);
  captured([&] { net.train(0, 1, 200); });
  EXPECT_EQ(net.getNumOfProto(0), 1);
  EXPECT_EQ(net.getCPlus(0, 0), 1.0f);
  EXPECT_EQ(net.getCMinus(0, 0), 1.0f);
  EXPECT_EQ(net.getC(0, 0), 0.0f);
  EXPECT_EQ(net.getLambdaMin(0), 1.0f);
  EXPECT_EQ(net.getLambdaMax(0), 1.0f);
  // The prototype is the scaled mean distance of 200 pairs: near scale * 40 / 9.
  const float scaledMean = net.getScale(0, 0) * 40.0f / 9.0f;
  // Random pairs reach the mean 40 / 9 only roughly, hence the tolerance of 15 percent.
  EXPECT_NEAR(net.getProtoComp(0, 0, 0), scaledMean, 0.15f * scaledMean);
}

TEST(KavrelAdaptive, SparseDynamicsReportEveryLayer) {
  A_LW_SRS_CLM net(5, 1, 2, p2);
  std::vector<float> counts = {2, 1};  // layers 0 | 1 1 | 2
  net.setNumOfLayers(counts.data());
  // More messages than the run can send are asked for before an update, so no update clears a
  // counter and the sums show every message sent.
  net.setReceiveMessage(1000000);
  net.setSendMessage(3);
  net.initRandom(9);
  for (int bg = 0; bg < 2; ++bg) {
    net.setBackground(bg, 0.0f);
    // Clears the counters, so that the second round does not add to the first.
    net.initActs();
    net.dynamics(10);
    for (int l = 0; l < 4; ++l) {
      auto c = net.getCounterLayer(l);
      int sum = 0;
      for (int r = 0; r < 5; ++r) sum += c[r];
      // Ten steps of 3 messages reach each layer 30 times in total, whichever features are drawn.
      // Layer 0 takes part only with a background.
      EXPECT_EQ(sum, (l == 0 && !bg) ? 0 : 30) << "layer " << l << " background " << bg;
    }
  }
}

// ---- learning to group held-out clusters ------------------------------------------------

constexpr int kFeatures = 40;

template <class Net>
void trainOnClusters(Net& net, long start) {
  const Clusters train = twoClusters(kFeatures, start);
  setPoints(net, train);
  std::vector<int> labels;
  for (float l : train.labels) labels.push_back(static_cast<int>(l));
  net.setTargetLabels(labels.data());
  // The start value fixes both the cluster points and the network's draws, so a call with the same
  // start repeats the whole training.
  net.initRandom(start);
  captured([&] { net.train(0, 4, 1000); });
}

class KavrelAdaptiveGrouping : public testing::TestWithParam<int> {};

TEST_P(KavrelAdaptiveGrouping, LearnedInteractionGroupsHeldOutClusters) {
  const int layers = GetParam();
  A_LW_FS_CLM fs(kFeatures, 1, 1, p2);
  A_LW_SRS_CLM srs(kFeatures, 1, 1, p2);
  trainOnClusters(fs, 101);
  trainOnClusters(srs, 101);
  // Near pairs attract, far pairs repel.
  const float scale = fs.getScale(0, 0);
  for (int k = 0; k < 4; ++k) {
    // Prototypes live in scaled proximity; dividing by the scale brings them back to plain
    // distances. Between 3 and 7 nothing is demanded, since near and far pairs may mix there.
    float distance = fs.getProtoComp(0, k, 0) / scale;
    if (distance < 3.0f) EXPECT_GT(fs.getC(0, k), 0.5f) << "prototype at " << distance;
    if (distance > 7.0f) EXPECT_LT(fs.getC(0, k), 0.0f) << "prototype at " << distance;
  }

  const Clusters held = twoClusters(kFeatures, 201);
  std::vector<float> counts = {static_cast<float>(layers)};
  setPoints(fs, held);
  // The stored basis functions belong to the training points and must be computed again for the
  // new ones. The sparse network keeps no such table and needs no call.
  fs.computeBF(0);
  fs.setNumOfLayers(counts.data());
  setPoints(srs, held);
  srs.setNumOfLayers(counts.data());
  srs.setReceiveMessage(10);
  srs.setSendMessage(10);
  // The grouping must not be right before the dynamics run, or the checks after them would prove
  // nothing.
  EXPECT_LT(groupingQuality(fs, held), 1.0f);
  // The number of steps grows with the neurons, 300 for each feature and layer: 24000 for 2
  // layers.
  fs.dynamics(300 * kFeatures * layers);
  srs.dynamics(300 * kFeatures * layers);
  EXPECT_EQ(groupingQuality(fs, held), 1.0f);
  EXPECT_EQ(groupingQuality(srs, held), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Layers, KavrelAdaptiveGrouping, testing::Values(2, 3, 4));

TEST(KavrelAdaptive, TrainingFromOneStartRepeats) {
  A_LW_SRS_CLM a(kFeatures, 1, 1, p2), b(kFeatures, 1, 1, p2);
  trainOnClusters(a, 55);
  trainOnClusters(b, 55);
  for (int k = 0; k < 4; ++k) {
    // Exact equality is meant: both networks start from the same value and own their generators,
    // so a single draw more or less in one of them would show.
    EXPECT_EQ(a.getC(0, k), b.getC(0, k));
    EXPECT_EQ(a.getCPlus(0, k), b.getCPlus(0, k));
    EXPECT_EQ(a.getProtoComp(0, k, 0), b.getProtoComp(0, k, 0));
  }
  EXPECT_EQ(a.getScale(0, 0), b.getScale(0, 0));
}

}  // namespace
