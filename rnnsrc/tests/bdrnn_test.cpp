/*
 * Builds networks of several shapes and checks their stored weights, their states and the refusal
 * of bad counts. The shape test first walks the stored elements of W, which exposes a connection
 * between blocks, and then asks for each output connection, which exposes a missing one.
 * blockStart() gives row and column a common key for that comparison. Since the values are random,
 * ranges and relations are tested instead of fixed numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "BDRNN.h"

namespace {

// Where node k lies: -1 an output node, else the first node of its block.
int blockStart(const BDRNN &n, int k)
{
    if (k < n.nOutputs) return -1;
    int p = n.nOutputs;
    if (k < p + n.n1D) return k;
    p += n.n1D;
    // The integer division rounds down to the start of the pair: with one output and three pairs,
    // node 4 gives 1 + (4 - 1) / 2 * 2 = 3.
    if (k < p + 2 * n.n2D) return p + (k - p) / 2 * 2;
    p += 2 * n.n2D;
    return p + (k - p) / 3 * 3;
}

}  // namespace

TEST(Bdrnn, DefaultsGiveSevenNodes)
{
    EXPECT_EQ(BDRNN::calcNodes(1, 3, 2), 13);
    BDRNN n(1, 1, 0, 3, 0);
    EXPECT_EQ(n.blockNodes, 6);
    EXPECT_EQ(n.nNodes, 7);
    EXPECT_EQ(n.nInputs, 1);
    EXPECT_EQ(n.nOutputs, 1);
    EXPECT_EQ(n.netType, "SparseRNN");
    EXPECT_EQ(n.activation, &ActFct::fermi);
    EXPECT_EQ(n.outputActivation, &ActFct::linSat);
    EXPECT_EQ(n.fTimeStep, 1.0f);
}

// Output rows read the block nodes; blocks have their forms; nothing lies
// between blocks.
TEST(Bdrnn, WeightsHaveTheBlockForm)
{
    for (auto [in, out, n1, n2, n3] : {std::tuple{1, 1, 0, 3, 0}, std::tuple{2, 3, 2, 40, 2}, std::tuple{1, 2, 1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << in << " " << out << " " << n1 << " " << n2 << " " << n3);
        BDRNN n(in, out, n1, n2, n3);
        ASSERT_EQ(n.nNodes, out + n.blockNodes);
        // For the second shape this is 3 * 88 + 2 + 4 * 40 + 9 * 2 = 444.
        EXPECT_EQ(n.W.nnz(), static_cast<std::size_t>(out * n.blockNodes + n1 + 4 * n2 + 9 * n3));
        for (auto r = n.W.begin1(); r != n.W.end1(); ++r)
            for (auto e = r.begin(); e != r.end(); ++e) {
                const int i = static_cast<int>(e.index1()), j = static_cast<int>(e.index2());
                const float w = *e;
                SCOPED_TRACE(testing::Message() << "W(" << i << ", " << j << ") = " << w);
                if (i < out) {
                    EXPECT_GE(j, out);
                    EXPECT_GE(w, 0.0f);
                    EXPECT_LT(w, 1.0f);
                    continue;
                }
                const int p = blockStart(n, i);
                // An output column gives -1 and fails here too, so blocks must not read outputs.
                // The assertion ends the test because p is used below.
                ASSERT_EQ(blockStart(n, j), p);
                if (i < out + n1) {
                    EXPECT_GE(w, 0.0f);
                    EXPECT_LT(w, 1.0f);
                } else if (i < out + n1 + 2 * n2) {
                    const float d = n.getWeight(p, p), o = n.getWeight(p, p + 1);
                    EXPECT_GE(d, -0.5f);
                    EXPECT_LT(d, 0.5f);
                    EXPECT_GE(o, -0.5f);
                    EXPECT_LT(o, 0.5f);
                    // The diagonal is shared, and the two other elements differ in sign only.
                    EXPECT_EQ(w, i == j ? d : i < j ? o : -o);
                } else {
                    EXPECT_EQ(w, 1.0f);
                }
            }
        // Looks for the element itself, since a random weight may be 0 and getWeight() could not
        // tell it from a missing one.
        for (int i = 0; i < out; ++i)
            for (int c = out; c < n.nNodes; ++c) EXPECT_NE(n.W.find_element(i, c), nullptr) << i << ", " << c;
        for (std::size_t i = 0; i < n.inputWeights.size1(); ++i)
            for (std::size_t k = 0; k < n.inputWeights.size2(); ++k) EXPECT_EQ(n.inputWeights(i, k), 1.0f);
        for (int k = 0; k < n.nNodes + in; ++k) {
            const float s = n.state[static_cast<std::size_t>(k)];
            if (k < n.nNodes) {
                EXPECT_GE(s, -1.0f);
                EXPECT_LT(s, 1.0f);
            } else {
                EXPECT_EQ(s, 0.0f);
            }
        }
        EXPECT_EQ(n.savedStates, n.state);
    }
}

TEST(Bdrnn, RefusedCounts)
{
    // Order: inputs, outputs, then blocks of one, two and three nodes. In {1, 1, -1, 2, 0} the
    // blocks still add up to 1, so the sign must be tested separately; the INT_MAX rows need a sum
    // wider than int.
    const int cases[][5] = {{0, 1, 1, 0, 0}, {1, 0, 1, 0, 0},      {1, 1, 0, 0, 0},       {-1, 1, 1, 0, 0},
                            {1, 1, -1, 2, 0}, {1, 1, 0, 0, -3},    {1, 1, 0, INT_MAX, 0}, {1, 1, INT_MAX, INT_MAX, INT_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4]);
        EXPECT_THROW(BDRNN(c[0], c[1], c[2], c[3], c[4]), std::invalid_argument);
    }
}
