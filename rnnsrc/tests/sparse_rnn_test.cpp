/*
 * Pins down the behaviour of SparseRNN with small networks whose results can be worked out by
 * hand. The vectors net and state hold the nodes first and the inputs after them, so node i sits
 * at index i and input k at nNodes + k. Weights between nodes are stored sparsely and exist once
 * set, while input weights form a full matrix. Tests on the ThreeNodes fixture start from the same
 * weights and states, step the network and compare exact floats, which works because the chosen
 * numbers are sums of powers of two. Saving, loading and listings are compared as literal text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include <boost/numeric/ublas/exception.hpp>

#include "SparseRNN.h"

namespace {

// Three nodes, one input, five connections.
struct ThreeNodes : ::testing::Test {
    // With three nodes and one input, net and state have four entries and index 3 is the input.
    // Both activation functions are linSat, which clips to the range -1 to 1, and the gain keeps
    // its initial value of 1.
    SparseRNN net{3, 1, 1, 1.0f, ActFct::linSat, ActFct::linSat};
    // The five elements are set in row order, which is also the order in which save writes them
    // and load reads them back. The states are set last and become the saved states too.
    void SetUp() override
    {
        net.setWeight(0, 0, 0.5f);
        net.setWeight(0, 1, 1.0f);
        net.setWeight(1, 2, 2.0f);
        net.setWeight(2, 0, -1.0f);
        net.setWeight(2, 1, 0.5f);
        net.initInputWeights(0.25f);
        const float s[3] = {0.5f, -0.5f, 0.0f};
        net.initSetStates(3, s);
    }
    // Feeds the input u and advances one step. Both vectors are written because the step
    // recomputes the input's state from its net value: after u = -2 the input ends with net -2 and
    // state -1.
    void step(float u)
    {
        net.net[3] = u;
        net.state[3] = u;
        net.iterateDiscreteDynamics();
    }
};

// A generator without randomness, so that the initialisers taking a function give a result that
// can be compared exactly.
float constantHalf() { return 0.5f; }

// Runs f and returns what it printed to stdout. GoogleTest allows one stdout capture at a time, so
// f must not start another one, nor call this helper.
std::string capturedStdout(const std::function<void()> &f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(SparseRnn, ConstructionAndGain)
{
    SparseRNN n(4, 2, 1, 0.1f, ActFct::fermi, ActFct::linSat);
    EXPECT_EQ(n.nNodes, 4);
    EXPECT_EQ(n.nInputs, 2);
    EXPECT_EQ(n.nAll, 6);
    // Six entries: four nodes and two inputs.
    EXPECT_EQ(n.net, std::vector<float>(6, 0.0f));
    EXPECT_EQ(n.state, std::vector<float>(6, 0.0f));
    EXPECT_EQ(n.getBeta(), 1.0f);
    EXPECT_EQ(n.netType, "SparseRNN");
    EXPECT_EQ(n.loadMarker, 0);
    EXPECT_EQ(n.W.nnz(), 0u);
    EXPECT_EQ(n.inputWeights.size1(), 4u);
    EXPECT_EQ(n.inputWeights.size2(), 2u);
    EXPECT_TRUE(n.showTemplate().empty());

    // A network needs at least one node, and the number of inputs may not be negative. Zero inputs
    // are accepted, as other tests here build such networks.
    EXPECT_THROW(SparseRNN(0, 1, 1, 1.0f, ActFct::fermi, ActFct::fermi), std::invalid_argument);
    EXPECT_THROW(SparseRNN(2, -1, 1, 1.0f, ActFct::fermi, ActFct::fermi), std::invalid_argument);
}

TEST(SparseRnn, WeightsExistOnceSetAndIndicesAreChecked)
{
    SparseRNN n(3, 1, 1, 1.0f, ActFct::fermi, ActFct::fermi);
    // Setting a weight creates its element even when the value is 0, so sparsity follows from
    // which weights were set and not from their values.
    n.setWeight(1, 2, 0.0f);
    EXPECT_EQ(n.W.nnz(), 1u);
    EXPECT_EQ(n.getWeight(1, 2), 0.0f);
    EXPECT_EQ(n.showNetWeights(2, 2), 0.0f);  // absent element
    // The generator is applied to stored elements: (1,2) becomes 0.5, while (2,1) was not set
    // before and still reads as 0 without being created.
    n.initWeights(constantHalf);
    EXPECT_EQ(n.getWeight(1, 2), 0.5f);
    EXPECT_EQ(n.getWeight(2, 1), 0.0f);
    EXPECT_EQ(n.W.nnz(), 1u);

    using boost::numeric::ublas::bad_index;
    // Valid indices are 0 to 2 for rows and columns. The refused calls must not leave an element
    // behind, which the final count of 1 confirms.
    EXPECT_THROW(n.setWeight(3, 0, 1.0f), bad_index);
    EXPECT_THROW(n.setWeight(0, -1, 1.0f), bad_index);
    EXPECT_THROW(n.getWeight(-1, 0), bad_index);
    EXPECT_THROW(n.showNetWeights(0, 3), bad_index);
    EXPECT_EQ(n.W.nnz(), 1u);
}

TEST(SparseRnn, WeightInitialisationsChangeExistingElementsOnly)
{
    SparseRNN n(3, 2, 1, 1.0f, ActFct::fermi, ActFct::fermi);
    n.initRandWeights(-2.0f, 3.0f);  // no elements: only the input weights change
    EXPECT_EQ(n.W.nnz(), 0u);
    // Initialising the node weights also resets each input weight to 1, even if there is no node
    // weight to change.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(n.inputWeights(i, k), 1.0f);

    n.setWeight(0, 1, 9.0f);
    n.setWeight(2, 2, 9.0f);
    // The 7 makes the reset visible: input weights read 1 again after initRandWeights. The 9s lie
    // outside the range -2 to 3, so a weight left unchanged would fail the checks below.
    n.initInputWeights(7.0f);
    n.initRandWeights(-2.0f, 3.0f);
    for (auto [i, j] : {std::pair{0, 1}, std::pair{2, 2}}) {
        EXPECT_GE(n.getWeight(i, j), -2.0f);
        EXPECT_LT(n.getWeight(i, j), 3.0f);
    }
    EXPECT_EQ(n.W.nnz(), 2u);
    EXPECT_EQ(n.inputWeights(1, 1), 1.0f);

    // Input weights are moved away from 1 again, so that the last check shows that
    // initGaussWeights resets them as well.
    n.initInputWeights(7.0f);
    n.initGaussWeights(5.0f, 1.0f);  // same as zero weights
    EXPECT_EQ(n.getWeight(0, 1), 0.0f);
    EXPECT_EQ(n.getWeight(2, 2), 0.0f);
    // The elements stay stored although their value is now 0, so a later initialisation still
    // reaches them.
    EXPECT_EQ(n.W.nnz(), 2u);
    EXPECT_EQ(n.inputWeights(2, 0), 1.0f);
}

TEST(SparseRnn, StateInitialisations)
{
    SparseRNN n(4, 2, 1, 1.0f, ActFct::fermi, ActFct::fermi);
    // Random states go to the four nodes, the two inputs stay at 0, and the result is also kept as
    // the snapshot that initResetStates returns to.
    n.initRandomStates();
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(n.showNetStates(i), -1.0f);
        EXPECT_LT(n.showNetStates(i), 1.0f);
    }
    EXPECT_EQ(n.state[4], 0.0f);
    EXPECT_EQ(n.state[5], 0.0f);
    EXPECT_EQ(n.savedStates, n.state);

    std::vector<float> before = n.state;
    // Spoils one state so that the reset has something to restore from savedStates.
    n.state[0] = 42.0f;
    n.initResetStates();
    EXPECT_EQ(n.state, before);

    const float values[4] = {0.0f, -0.5f, 0.3f, 2.0f};
    // Gives the second input a value in both vectors. The expected zeros at indices 4 and 5 then
    // show that initSetStates clears the inputs and not just the nodes.
    n.net[5] = n.state[5] = 3.0f;
    n.initSetStates(4, values);
    std::vector<float> expect = {0.0f, -0.5f, 0.3f, 2.0f, 0.0f, 0.0f};
    // The values are taken over as given: 2.0 is kept and not passed through the activation
    // function.
    EXPECT_EQ(n.state, expect);
    EXPECT_EQ(n.net, expect);
    EXPECT_EQ(n.savedStates, expect);
    // The count must match the number of nodes. A refused call changes no state, so the earlier
    // values still compare equal.
    EXPECT_THROW(n.initSetStates(3, values), std::invalid_argument);  // too few values
    EXPECT_EQ(n.state, expect);

    n.initSetSingleState(0);  // 0 gives -1
    n.initSetSingleState(1);  // negative gives 1
    n.initSetSingleState(2);  // positive gives -1
    EXPECT_EQ(n.state[0], -1.0f);
    EXPECT_EQ(n.state[1], 1.0f);
    EXPECT_EQ(n.state[2], -1.0f);
    // Index 6 is nNodes + nInputs, the first one past the end of the state vector.
    EXPECT_THROW(n.initSetSingleState(6), std::out_of_range);

    // Unlike initSetStates, this fills the inputs too: all six net values become 0.5.
    n.initStates(constantHalf);
    EXPECT_EQ(n.net, std::vector<float>(6, 0.5f));
}

// States for a fixed input sequence, computed by hand:
// net_i = sum_j W(i,j) s_j + 0.25 u, s_i = linSat(beta net_i).
TEST_F(ThreeNodes, InputSequenceGivesHandComputedStates)
{
    // One step of the sequence: the input u and the complete net and state vectors expected after
    // it, with the input in the last place.
    struct Row { float u; std::vector<float> net, state; };
    const Row rows[] = {
        {1.0f, {0.0f, 0.25f, -0.5f, 1.0f}, {0.0f, 0.25f, -0.5f, 1.0f}},
        {-2.0f, {-0.25f, -1.5f, -0.375f, -2.0f}, {-0.25f, -1.0f, -0.375f, -1.0f}},
        {0.5f, {-1.0f, -0.625f, -0.125f, 0.5f}, {-1.0f, -0.625f, -0.125f, 0.5f}},
    };
    // The rows depend on each other, since each step starts from the states the previous one left.
    // In row two, net_1 = 2 * (-0.5) + 0.25 * (-2) = -1.5, which linSat clips to -1. The sum uses
    // the raw input -2, although the input's own state ends at -1.
    for (const Row &r : rows) {
        step(r.u);
        EXPECT_EQ(net.net, r.net) << "input " << r.u;
        EXPECT_EQ(net.state, r.state) << "input " << r.u;
    }
}

TEST_F(ThreeNodes, GainAndActivationApplyToEveryElement)
{
    SparseRNN f(3, 1, 1, 1.0f, ActFct::fermi, ActFct::linSat);
    f.setWeight(0, 1, 1.0f);
    f.setWeight(1, 0, -2.0f);
    const float s[3] = {0.5f, 1.0f, 0.0f};
    f.initSetStates(3, s);
    f.initInputWeights(0.0f);
    // The gain scales net inside the activation and leaves net itself alone. Node 0 gets 1 * 1.0 =
    // 1, and fermi(0.5) = 1 / (1 + exp(-0.5)) = 0.6225. The input slot goes through the same
    // function: fermi(0.5 * 4) = 0.8808.
    f.setBeta(0.5f);
    f.net[3] = f.state[3] = 4.0f;
    f.iterateDiscreteDynamics();
    // net = (1.0, -1.0, 0, 4); state = fermi(0.5 net).
    const float expect[4] = {0.62245935f, 0.37754067f, 0.5f, 0.88079708f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.state[static_cast<std::size_t>(i)], expect[i], 1e-6f) << i;

    // The state of node 0 must stay as it was. Another discrete step would have given fermi(0.5 *
    // 0.3775), about 0.547, so this call does not repeat the discrete update.
    f.iterateContinuousDynamics();
    EXPECT_NEAR(f.state[0], expect[0], 1e-6f);
}

TEST_F(ThreeNodes, SaveWritesTheTextFormat)
{
    std::ostringstream out;
    net.save(out, 0);
    // Mode 0 writes states, then weights by row and column. No indices are written, so a reader
    // must already have the same elements in place. The input's state and the input weights of
    // 0.25 are not part of the text.
    EXPECT_EQ(out.str(),
              "\n\n# states\n5.0000000000e-01 -5.0000000000e-01 0.0000000000e+00 \n"
              "\n# weights\n5.0000000000e-01 1.0000000000e+00 2.0000000000e+00 "
              "-1.0000000000e+00 5.0000000000e-01 ");
    std::ostringstream states, weights, neither;
    // Mode 1 writes the states, mode 2 the weights, and another value neither. The newlines around
    // a skipped section remain, so the positions of the sections stay recognisable: mode 7 leaves
    // three bare newlines.
    net.save(states, 1);
    net.save(weights, 2);
    net.save(neither, 7);
    EXPECT_EQ(states.str(), "\n\n# states\n5.0000000000e-01 -5.0000000000e-01 0.0000000000e+00 \n\n");
    EXPECT_EQ(weights.str(),
              "\n\n\n# weights\n5.0000000000e-01 1.0000000000e+00 2.0000000000e+00 "
              "-1.0000000000e+00 5.0000000000e-01 ");
    EXPECT_EQ(neither.str(), "\n\n\n");

    SparseRNN empty(2, 0, 1, 1.0f, ActFct::fermi, ActFct::fermi);
    std::ostringstream e;
    // Without stored elements the heading is still written, with no numbers behind it.
    empty.saveWeights(e);
    EXPECT_EQ(e.str(), "# weights\n");
}

TEST_F(ThreeNodes, SaveThenLoadRestoresWeightsAndStates)
{
    // Random values replace the round ones, so the comparison also covers precision. The format
    // has 11 significant digits, and 9 are enough to bring a float back exactly.
    net.initRandWeights(-1.0f, 1.0f);
    net.initRandomStates();
    step(0.7f);
    for (int mode : {0, 1, 2}) {
        SparseRNN copy(3, 1, 1, 1.0f, ActFct::linSat, ActFct::linSat);
        // The text has no indices, so the copy must own the same five elements before it loads.
        // They start at 0 to show which modes overwrite them.
        for (auto [i, j] : {std::pair{0, 0}, {0, 1}, {1, 2}, {2, 0}, {2, 1}}) copy.setWeight(i, j, 0.0f);
        // A stale marker, so that the 0 expected after load proves that it was reset.
        copy.loadMarker = 5;
        std::stringstream file;
        net.save(file, mode);
        // load reports its progress on stderr. The messages are captured because they are compared
        // below, mode by mode.
        testing::internal::CaptureStderr();
        copy.load(file, mode);
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(copy.loadMarker, 0);
        // Comparison stops after the three nodes, because the input's state is not saved.
        std::vector<float> nodes(net.state.begin(), net.state.begin() + 3);
        std::vector<float> copied(copy.state.begin(), copy.state.begin() + 3);
        std::vector<float> saved(copy.savedStates.begin(), copy.savedStates.begin() + 3);
        if (mode != 2) {
            EXPECT_EQ(copied, nodes) << mode;
            // Loaded states also become the saved ones, so a later reset returns to them.
            EXPECT_EQ(saved, nodes) << mode;
        } else {
            EXPECT_EQ(copied, std::vector<float>(3, 0.0f));
        }
        // Mode 1 reads states alone and leaves the weights at the 0 set above. The other two modes
        // must restore each weight exactly.
        for (auto [i, j] : {std::pair{0, 0}, {0, 1}, {1, 2}, {2, 0}, {2, 1}})
            EXPECT_EQ(copy.getWeight(i, j), mode == 1 ? 0.0f : net.getWeight(i, j)) << mode;
        EXPECT_EQ(copy.W.nnz(), 5u);
        std::string st = "loadStates 0\nloadStates 1\nloadStates 2\nloadStates 3\n";
        std::string wt = "loadWeights 0\nloadWeights 1\nloadWeights 2\nloadWeights 3\n";
        EXPECT_EQ(messages, mode == 0 ? st + wt : mode == 1 ? st : wt);
    }
}

TEST_F(ThreeNodes, LoadStopsWhereNumbersAreMissing)
{
    std::vector<float> before = net.state;
    // Two of three states, then the file ends.
    std::istringstream shortFile("\n\n# states\n1.5e-01 2.5e-01");
    testing::internal::CaptureStderr();
    net.load(shortFile, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(net.state[0], 0.15f);
    EXPECT_EQ(net.state[1], 0.25f);
    // Values read before the end of the text are kept, and the third state, which has no number,
    // keeps its old value. Nothing is rolled back.
    EXPECT_EQ(net.state[2], before[2]);
    EXPECT_EQ(net.getWeight(0, 0), 0.5f);

    // A word where a weight should be stops the reading there.
    std::istringstream bad("\n\n\n# weights\n3.0 oops 4.0 ");
    testing::internal::CaptureStderr();
    net.load(bad, 2);
    testing::internal::GetCapturedStderr();
    // The 3.0 before the word is applied. The 4.0 behind it is not moved up into (0,1), so the
    // remaining weights keep their old values.
    EXPECT_EQ(net.getWeight(0, 0), 3.0f);
    EXPECT_EQ(net.getWeight(0, 1), 1.0f);
    EXPECT_EQ(net.getWeight(1, 2), 2.0f);
}

TEST_F(ThreeNodes, ListingsAndSelfDescription)
{
    // Both listings print one line per node with its stored elements in column order: the first
    // the weights, the second the column indices.
    EXPECT_EQ(capturedStdout([&] { net.showNetWeights(); }),
              "show Weights:\nNode 0: 0.5 1 \nNode 1: 2 \nNode 2: -1 0.5 \n");
    EXPECT_EQ(capturedStdout([&] { net.showNetNeighbourhood(); }),
              "show Neighbours:\nNode 0: 0 1 \nNode 1: 2 \nNode 2: 0 1 \n");
    const std::string six =
        "           Nettype: SparseRNN\n    iNumberOfNodes: 3\n   iNumberOfInputs: 1\n"
        "  iNumberOfOutputs: 1\n         fTimeStep: 1\nactivationFunction: 1\n";
    // whoAmI and the stream operator must give the same six lines. The last one shows 1 for a
    // network with an activation function, and 0 for the one built with null functions below.
    EXPECT_EQ(capturedStdout([&] { net.whoAmI(); }), six);
    std::ostringstream out;
    out << net;
    EXPECT_EQ(out.str(), six);

    // whoAmI prints nothing once netType holds another name.
    net.netType = "Other";
    EXPECT_EQ(capturedStdout([&] { net.whoAmI(); }), "");
    SparseRNN none(1, 0, 0, 0.25f, nullptr, nullptr);
    std::ostringstream o2;
    o2 << none;
    EXPECT_NE(o2.str().find("         fTimeStep: 0.25\nactivationFunction: 0\n"), std::string::npos);
}

TEST(SparseRnn, NeighbourhoodsAndSets)
{
    SparseRNN n(3, 0, 1, 1.0f, ActFct::fermi, ActFct::fermi);
    // Row i gets counts[i] neighbours, listed in lists[i]. Node 1 has none, so its list may be
    // null.
    int counts[3] = {2, 0, 1};
    int row0[2] = {1, 2}, row2[1] = {0};
    int *lists[3] = {row0, nullptr, row2};
    // The first argument must equal the number of nodes, here 3.
    EXPECT_THROW(n.initSetNeighbourhood(2, counts, lists), std::invalid_argument);
    EXPECT_EQ(n.W.nnz(), 0u);
    int badRow[1] = {3};
    int *badLists[3] = {row0, nullptr, badRow};
    // Row 0 is valid and the bad index 3 comes in the last row. Still no element may exist
    // afterwards, so a bad list must not leave a half-built network.
    EXPECT_THROW(n.initSetNeighbourhood(3, counts, badLists), boost::numeric::ublas::bad_index);
    EXPECT_EQ(n.W.nnz(), 0u);
    n.initSetNeighbourhood(3, counts, lists);
    EXPECT_EQ(n.W.nnz(), 3u);
    // New connections start with weight 1.
    EXPECT_EQ(n.getWeight(0, 1), 1.0f);
    EXPECT_EQ(n.getWeight(0, 2), 1.0f);
    EXPECT_EQ(n.getWeight(2, 0), 1.0f);

    // makeSets returns an array in which each index is its own set. The caller owns it and frees
    // it with delete[].
    int *sets = n.makeSets(4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n.findSet(i, sets), i);
    // Joining 0 with 2 and then 2 with 3 puts all three under representative 0, the root of the
    // first argument, while 1 stays alone.
    n.unionSets(0, 2, sets);
    n.unionSets(2, 3, sets);
    EXPECT_EQ(n.findSet(3, sets), 0);
    EXPECT_EQ(n.findSet(1, sets), 1);
    delete[] sets;
}

TEST(RnnBase, AccessorsOfTheBaseClass)
{
    SparseRNN n(2, 1, 1, 1.0f, ActFct::fermi, ActFct::fermi);
    RNN &base = n;
    base.net[1] = 0.75f;
    // setState copies the net value as it is: the state becomes 0.75 and not fermi(0.75), which
    // would be about 0.68.
    base.setState(1);
    EXPECT_EQ(base.getState(1), 0.75f);
    EXPECT_EQ(base.getStates().size(), 3u);
    // Two nodes and one input give the indices 0 to 2, so 3 is refused.
    EXPECT_THROW(base.getState(3), std::out_of_range);
    // Without an argument the step counter, which starts at 0, goes up by one per call.
    base.setTimeStep();
    base.setTimeStep();
    EXPECT_EQ(base.getTimeStep(), 2);
    base.setWeight(1, 0, 0.5f);
    EXPECT_EQ(base.getWeight(1, 0), 0.5f);
}
