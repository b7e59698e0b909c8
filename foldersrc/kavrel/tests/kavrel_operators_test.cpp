// The operators computeIAOp, dynamicsOp and trainOp: the sequences they hand
// to their operands, what they pass to the network, how they end, and that each
// operator unit keeps an iteration of its own.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "A_LW_FS_CLM.h"
#include "A_LW_SRS_CLM.h"
#include "CC_FS_CLM.h"
#include "CC_SRS_CLM.h"
#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"
#include "test_support.h"
#include "unit_support.h"

using namespace kavreltest;

namespace {

// Drives an operator as the runtime does: a null call, then a call after each
// run of the operand, which sees the operator's outputs and may set its inputs.
int iterate(def_unittype* op, const std::function<void(def_unittype*)>& operand, int limit = 100000) {
  vok_iterator_fn it = iteratorOf(op);
  int runs = 0;
  for (def_unittype* r = it(nullptr, op); r == op; r = it(op, op)) {
    if (++runs > limit) break;
    operand(op);
  }
  return runs;
}

template <class Net>
Net& netOf(def_unittype* u) {
  return *static_cast<Net*>(static_cast<CLM*>(u->object));
}

// Feature i of a one-dimensional network is 10 * (i + 1), so that an output
// vector tells which feature it holds.
int featureIndex(const float* v) { return static_cast<int>(v[0] / 10.0f) - 1; }
void numberFeatures(CLM& net) {
  for (int i = 0; i < net.getMaxNumOfFeat(); ++i) {
    const float v = 10.0f * static_cast<float>(i + 1);
    net.setFeature(i, &v);
  }
}

class Operators : public UnitTest {
 protected:
  float params_[10] = {1, 0.5f};
};

TEST_F(Operators, LayerWiseSweepOverAllPairs) {
  def_unittype* u = vok_LWFSCLM(2, 1, 1, params_, box_);
  ASSERT_NE(u, nullptr);
  auto& net = netOf<LW_FS_CLM>(u);
  numberFeatures(net);
  const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  net.setIAParams(0, ten);
  def_unittype* op = methodOf(u, "computeIAOp");
  *inVal(op, 0) = 0;
  std::vector<std::pair<int, int>> pairs;
  const int runs = iterate(op, [&](def_unittype* m) {
    const int r = featureIndex(outVal(m, 0)), r2 = featureIndex(outVal(m, 1));
    pairs.emplace_back(r, r2);
    EXPECT_EQ(*outVal(m, 2), 0.0f);
    EXPECT_EQ(out(m, 3), std::vector<float>(ten, ten + 10));
    *inVal(m, 1) = static_cast<float>(100 + 10 * r + r2);
  });
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  for (int r = 0; r < 2; ++r)
    for (int r2 = 0; r2 < 2; ++r2) EXPECT_EQ(net.getIA(r, r2, 0), static_cast<float>(100 + 10 * r + r2));
  // The iteration is over: further calls end at once until the next null call.
  EXPECT_EQ(iteratorOf(op)(op, op), nullptr);
}

TEST_F(Operators, CrossConnectionSweepWithAlphaFastest) {
  for (int layers : {1, 2}) {
    SCOPED_TRACE(layers);
    def_unittype* u = vok_CCFSCLM(2, 1, layers, params_, box_);
    ASSERT_NE(u, nullptr);
    auto& net = netOf<CC_FS_CLM>(u);
    numberFeatures(net);
    def_unittype* op = methodOf(u, "computeIAOp");
    std::vector<std::vector<int>> seen;
    const int runs = iterate(op, [&](def_unittype* m) {
      std::vector<int> s = {featureIndex(outVal(m, 0)), featureIndex(outVal(m, 1)), static_cast<int>(*outVal(m, 2)),
                            static_cast<int>(*outVal(m, 3))};
      seen.push_back(s);
      *inVal(m, 0) = static_cast<float>(1000 * s[0] + 100 * s[1] + 10 * s[2] + s[3]);
    });
    const int lc = layers;
    EXPECT_EQ(runs, 4 * lc * lc);
    std::vector<std::vector<int>> want;
    for (int b = 0; b < lc; ++b)
      for (int a = 0; a < lc; ++a)
        for (int r2 = 0; r2 < 2; ++r2)
          for (int r = 0; r < 2; ++r) want.push_back({r, r2, a, b});
    EXPECT_EQ(seen, want);
    for (const auto& s : want)
      EXPECT_EQ(net.getIA(s[0], s[1], s[2], s[3]), static_cast<float>(1000 * s[0] + 100 * s[1] + 10 * s[2] + s[3]));
  }
}

TEST_F(Operators, AdaptiveSweepStoresTheWinningBasisFunctions) {
  def_unittype* u = vok_ALWFSCLM(3, 1, 1, params_, box_);
  ASSERT_NE(u, nullptr);
  auto& net = netOf<A_LW_FS_CLM>(u);
  numberFeatures(net);
  testing::internal::CaptureStdout();
  net.setNumOfProto(0, 3);
  for (int k = 0; k < 3; ++k) net.setProtoComp(0, k, 0, static_cast<float>(k));
  testing::internal::GetCapturedStdout();
  def_unittype* op = methodOf(u, "computeIAOp");
  // The proximity of a pair selects prototype (r + r') % 3.
  const int runs = iterate(op, [&](def_unittype* m) {
    const int r = featureIndex(outVal(m, 0)), r2 = featureIndex(outVal(m, 1));
    *inVal(m, 1) = static_cast<float>((r + r2) % 3);
  });
  EXPECT_EQ(runs, 9);
  for (int r = 0; r < 3; ++r)
    for (int r2 = 0; r2 < 3; ++r2) EXPECT_EQ(net.getBF(r, r2, 0), (r + r2) % 3) << r << " " << r2;
}

// With M messages per neuron, S neuron steps run the operands S * (M + 1) - 1
// times; M of each step's results are sent as messages.
template <class Net>
void expectDynamicsCounts(def_unittype* u, int steps, int messages, int wantRuns) {
  auto& net = netOf<Net>(u);
  testing::internal::CaptureStdout();
  net.setReceiveMessage(1000000);  // no neuron updates itself: the counters keep the messages
  net.setSendMessage(messages);
  testing::internal::GetCapturedStdout();
  net.initActs();
  def_unittype* op = methodOf(u, "dynamicsOp");
  *inVal(op, 0) = static_cast<float>(steps);
  const int runs = iterate(op, [](def_unittype* m) { std::fill_n(inVal(m, 1), inDim(m, 1), 0.5f); });
  EXPECT_EQ(runs, wantRuns);
  int received = 0;
  for (int r = 0; r < net.getMaxNumOfFeat(); ++r)
    for (int a = 0; a < net.getNumOfLayers(); ++a) received += net.getCounter(r, a);
  EXPECT_EQ(received, steps * messages);
}

TEST_F(Operators, DynamicsRunsUpdatesAndMessages) {
  struct Case {
    int steps, messages, runs;
  } cases[] = {{3, 2, 8}, {1, 1, 1}, {2, 1, 3}, {4, 3, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.steps) + " steps, " + std::to_string(c.messages) + " messages");
    def_unittype* cc = vok_CCSRSCLM(5, 1, 2, params_, box_);
    def_unittype* lw = vok_LWSRSCLM(5, 1, 2, params_, box_);
    def_unittype* alw = vok_ALWSRSCLM(5, 1, 2, params_, box_);
    ASSERT_TRUE(cc && lw && alw);
    expectDynamicsCounts<CC_SRS_CLM>(cc, c.steps, c.messages, c.runs);
    expectDynamicsCounts<LW_SRS_CLM>(lw, c.steps, c.messages, c.runs);
    expectDynamicsCounts<A_LW_SRS_CLM>(alw, c.steps, c.messages, c.runs);
  }
}

TEST_F(Operators, DynamicsWithoutUpdatesEndsAtOnce) {
  def_unittype* u = vok_LWSRSCLM(4, 1, 1, params_, box_);
  ASSERT_NE(u, nullptr);
  def_unittype* op = methodOf(u, "dynamicsOp");
  for (float steps : {0.0f, -3.0f, 0.9f}) {
    messages().clear();
    *inVal(op, 0) = steps;
    EXPECT_EQ(iteratorOf(op)(nullptr, op), nullptr) << steps;
    EXPECT_NE(messages().find("dynamicsOp needs at least one neuron update"), std::string::npos) << messages();
    EXPECT_EQ(iteratorOf(op)(op, op), nullptr);
  }
}

TEST_F(Operators, AdaptiveDynamicsNeverPicksTheBackgroundAfterTheFirstNeuron) {
  def_unittype* u = vok_ALWSRSCLM(6, 1, 1, params_, box_);
  ASSERT_NE(u, nullptr);
  auto& net = netOf<A_LW_SRS_CLM>(u);
  net.setBackground(1, 0.5f);
  def_unittype* op = methodOf(u, "dynamicsOp");
  *inVal(op, 0) = 300;
  std::vector<float> classes;
  testing::internal::CaptureStdout();
  const int runs = iterate(op, [&](def_unittype* m) { classes.push_back(*outVal(m, 2)); });
  testing::internal::GetCapturedStdout();
  // One message per step; from the second run on the operands see later neurons.
  ASSERT_EQ(runs, 300 * 2 - 1);
  for (size_t k = 1; k < classes.size(); ++k) ASSERT_EQ(classes[k], 0.0f) << k;
}

// The learning phases: 14 phases of S + 1 operand runs (S raised to 1), ending
// with the normalisation of the coefficients; S = 0 learns as S = 1 does.
TEST_F(Operators, TrainingPhases) {
  const Clusters data = twoClusters(8, 9);
  auto train = [&](auto* tag, float steps, std::string* printed) {
    using Net = std::remove_pointer_t<decltype(tag)>;
    float p[10] = {2};
    def_unittype* u = std::is_same_v<Net, A_LW_FS_CLM> ? vok_ALWFSCLM(8, 1, 1, p, box_)
                                                        : vok_ALWSRSCLM(8, 1, 1, p, box_);
    EXPECT_NE(u, nullptr);
    auto& net = netOf<Net>(u);
    setPoints(net, data);
    std::vector<float> labels(data.labels);
    std::vector<int> t(labels.begin(), labels.end());
    net.setTargetLabels(t.data());
    net.initRandom(3);
    def_unittype* op = methodOf(u, "trainOp");
    *inVal(op, 0) = 0;
    *inVal(op, 1) = 2;
    *inVal(op, 2) = steps;
    testing::internal::CaptureStdout();
    const int runs = iterate(op, [&](def_unittype* m) {
      *inVal(m, 3) = std::fabs(outVal(m, 0)[0] - outVal(m, 1)[0]);
    });
    *printed = testing::internal::GetCapturedStdout();
    std::vector<float> learned = {static_cast<float>(runs), net.getC(0, 0), net.getC(0, 1), net.getCPlus(0, 0),
                                  net.getProtoComp(0, 0, 0), net.getProtoComp(0, 1, 0), net.getScale(0, 0)};
    return learned;
  };
  for (int adaptive = 0; adaptive < 2; ++adaptive) {
    SCOPED_TRACE(adaptive ? "ALWSRSCLM" : "ALWFSCLM");
    std::string out0, out1, out3;
    auto s0 = adaptive ? train(static_cast<A_LW_SRS_CLM*>(nullptr), 0, &out0)
                       : train(static_cast<A_LW_FS_CLM*>(nullptr), 0, &out0);
    auto s1 = adaptive ? train(static_cast<A_LW_SRS_CLM*>(nullptr), 1, &out1)
                       : train(static_cast<A_LW_FS_CLM*>(nullptr), 1, &out1);
    auto s3 = adaptive ? train(static_cast<A_LW_SRS_CLM*>(nullptr), 3, &out3)
                       : train(static_cast<A_LW_FS_CLM*>(nullptr), 3, &out3);
    EXPECT_EQ(s0[0], 14.0f * 2);
    EXPECT_EQ(s3[0], 14.0f * 4);
    EXPECT_EQ(s0, s1);
    EXPECT_NE(s1, s3);
    for (const std::string* o : {&out0, &out1, &out3})
      EXPECT_NE(o->find("interaction coefficients"), std::string::npos) << *o;
  }
}

// Two units of one type: an iteration of one runs inside the operand of the
// other's, and neither disturbs the other.
TEST_F(Operators, EachUnitKeepsItsOwnIteration) {
  def_unittype* a = vok_LWFSCLM(3, 1, 1, params_, box_);
  def_unittype* b = vok_LWFSCLM(2, 1, 1, params_, box_);
  ASSERT_TRUE(a && b);
  numberFeatures(netOf<LW_FS_CLM>(a));
  numberFeatures(netOf<LW_FS_CLM>(b));
  def_unittype* opA = methodOf(a, "computeIAOp");
  def_unittype* opB = methodOf(b, "computeIAOp");
  int inner = 0;
  std::vector<std::pair<int, int>> outer;
  const int runs = iterate(opA, [&](def_unittype* m) {
    outer.emplace_back(featureIndex(outVal(m, 0)), featureIndex(outVal(m, 1)));
    inner += iterate(opB, [](def_unittype* n) { *inVal(n, 1) = 1; });
    *inVal(m, 1) = 2;
  });
  EXPECT_EQ(runs, 9);
  EXPECT_EQ(inner, 9 * 4);
  ASSERT_EQ(outer.size(), 9u);
  EXPECT_EQ(outer[4], std::make_pair(1, 1));
  EXPECT_EQ(outer[8], std::make_pair(2, 2));
  EXPECT_EQ(netOf<LW_FS_CLM>(a).getIA(2, 1, 0), 2.0f);
  EXPECT_EQ(netOf<LW_FS_CLM>(b).getIA(1, 1, 0), 1.0f);
}

// Through the runtime: the operator runs the unit after it in its host's queue.
int g_operandRuns = 0;
int countingOperand(def_unittype* u) {
  ++g_operandRuns;
  def_unittype* op = u->prev;
  *static_cast<float*>(op->inp[1]->pins[0]->val) = 0.25f;
  return 0;
}

TEST_F(Operators, TheRuntimeRunsTheOperands) {
  def_unittype* u = vok_LWFSCLM(3, 1, 1, params_, box_);
  ASSERT_NE(u, nullptr);
  def_unittype* op = methodOf(u, "computeIAOp");
  def_unittype* operand = primitive_unit(VOK_HOST, u);
  ASSERT_NE(operand, nullptr);
  operand->exec = countingOperand;
  queue_unit(operand, queue_unit(op, -1) + 1);
  ASSERT_EQ(op->next, operand);
  g_operandRuns = 0;
  EXPECT_EQ(exec_unit(op), 0);
  EXPECT_EQ(g_operandRuns, 9);
  EXPECT_EQ(netOf<LW_FS_CLM>(u).getIA(2, 2, 0), 0.25f);
  // The operand is passed over once by the queue walk that follows.
  EXPECT_TRUE(operand->flags & VOK_F_SKIP_ONCE);
}

}  // namespace
