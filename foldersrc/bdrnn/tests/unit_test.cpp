// The bdrnn unit on the runtime alone: its pins, its refusals, its step
// against a hand computation, and its data block.
// The runtime's pin macros (X, ...) would clash with uBLAS.
#define VOK_NO_PIN_MACROS
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BDRNN.h"
#include "vok_bdrnn.h"

namespace {

// Warnings caught by record(). SetUp empties the list, and RefusedUnits empties it again before
// each bad size, so it can demand exactly one message per refusal.
std::vector<std::string> g_messages;
// A null text is stored as an empty string, since a std::string cannot be built from a null
// pointer.
void record(const char *text) { g_messages.push_back(text ? text : ""); }

struct BdrnnUnit : ::testing::Test {
    unitptr top = nullptr;
    void SetUp() override
    {
        vok_init();
        vok_set_batchmode(1);
        set_vok_errorhandler(record, nullptr);
        g_messages.clear();
        top = void_unit(0, 0, ROOT);
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override
    {
        // The handler is taken out last, so a warning raised during removal still reaches
        // record().
        remove_unit(top);
        set_vok_errorhandler(nullptr, nullptr);
    }
    static BDRNN_aux &net(unitptr u) { return *static_cast<BDRNN_aux *>(u->object); }
    // Returns a copy of the field's first pin, so a vector taken before a step keeps its numbers
    // when the unit runs again.
    static std::vector<float> pins(unitptr u, bool out, int field)
    {
        vok_pin *p = (out ? u->out : u->inp)[field]->pins[0];
        EXPECT_EQ(p->type, 'f');
        auto *v = static_cast<float *>(p->val);
        return {v, v + p->dim};
    }
    static void setInputs(unitptr u, const std::vector<float> &x)
    {
        for (std::size_t i = 0; i < x.size(); ++i) *vok_inp_cell(u, 0, static_cast<int>(i)) = x[i];
    }
    // net = W state + input weights x, from the unit's own weights and states.
    static std::vector<float> expectedNet(unitptr u, const std::vector<float> &x)
    {
        // Reads the states left by the previous step, so it has to be called before exec_unit,
        // which overwrites them.
        BDRNN_aux &n = net(u);
        std::vector<float> e(static_cast<std::size_t>(n.nNodes), 0.0f);
        for (int i = 0; i < n.nNodes; ++i) {
            double s = 0;
            for (int j = 0; j < n.nNodes; ++j) s += n.getWeight(i, j) * n.state[static_cast<std::size_t>(j)];
            for (int k = 0; k < n.nInputs; ++k) s += n.inputWeights(i, k) * x[static_cast<std::size_t>(k)];
            e[static_cast<std::size_t>(i)] = static_cast<float>(s);
        }
        return e;
    }
};

TEST_F(BdrnnUnit, DefaultsGiveTheOutputSizes)
{
    unitptr u = bdrnn(1, 1, 0, 3, 0, top);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(vok_is_bdrnn_unit(u), 1);
    EXPECT_STREQ(u->label, "bdrnn");
    ASSERT_EQ(u->ninp, 1);
    ASSERT_EQ(u->nout, 4);
    EXPECT_EQ(pins(u, false, 0).size(), 1u);
    EXPECT_EQ(pins(u, true, 0).size(), 1u);
    // Three two-node blocks hold 6 nodes; with 1 output and 1 input that makes 8.
    EXPECT_EQ(pins(u, true, 1).size(), 8u);
    EXPECT_EQ(pins(u, true, 2), (std::vector<float>{0, 3, 0}));
    // 3 blocks of 4 weights, plus (1 input + 1 output) * 6 block nodes: 12 + 12 = 24.
    EXPECT_EQ(pins(u, true, 3).size(), 24u);
    // 6 block nodes and 1 output node; input positions come after the nodes and are not counted in
    // nNodes.
    EXPECT_EQ(net(u).nNodes, 7);
    // A no-op unit protecting nothing is its one subunit.
    ASSERT_NE(u->first, nullptr);
    EXPECT_TRUE(vok_is_no_op(u->first));
    EXPECT_EQ(u->first->next, nullptr);
    EXPECT_NE(u->flags & VOK_F_EXPORTS_METHODS, 0u);
    EXPECT_EQ(ctrl_bdrnn(W_REDRAW, u), 0);

    unitptr other = bdrnn(2, 3, 1, 2, 1, top);
    ASSERT_NE(other, nullptr);
    // The blocks hold 1 + 2 * 2 + 3 = 8 nodes; 3 outputs and 2 inputs bring output 1 to 13.
    EXPECT_EQ(pins(other, true, 1).size(), 2u + 3u + 1u + 4u + 3u);
    // The blocks' own weights are 1 + 2 * 4 + 9 = 18; the 5 inputs and outputs add 5 * 8 = 40, so
    // 58.
    EXPECT_EQ(pins(other, true, 3).size(), static_cast<std::size_t>(1 + 8 + 9 + 5 * 8));
    EXPECT_EQ(vok_is_bdrnn_unit(top), 0);
}

TEST_F(BdrnnUnit, RefusedUnits)
{
    // Address of a plain int passed as the host: the host check must refuse it before any size is
    // looked at.
    int dead = 0;
    EXPECT_EQ(bdrnn(1, 1, 0, 3, 0, reinterpret_cast<unitptr>(&dead)), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("bdrnn: illegal host unit!"), std::string::npos) << g_messages[0];
    // In order: no blocks at all, no input, no output, a negative input count, a negative block
    // count hidden in a positive sum (-1 + 3 = 2), and counts whose pin sizes exceed INT_MAX.
    const int cases[][5] = {{1, 1, 0, 0, 0}, {0, 1, 0, 3, 0}, {1, 0, 0, 3, 0}, {-2, 1, 0, 3, 0},
                            {1, 1, -1, 3, 0}, {100, 100, 1000, INT_MAX, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4]);
        g_messages.clear();
        EXPECT_EQ(bdrnn(c[0], c[1], c[2], c[3], c[4], top), nullptr);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_NE(g_messages[0].find("bdrnn: failed to create unit!"), std::string::npos) << g_messages[0];
    }
    // No refusal may leave a half-made unit behind in the host.
    EXPECT_EQ(top->first, nullptr);
}

TEST_F(BdrnnUnit, StepsEqualTheHandComputation)
{
    unitptr u = bdrnn(2, 2, 1, 2, 1, top);
    ASSERT_NE(u, nullptr);
    BDRNN_aux &n = net(u);
    const std::vector<float> inputs[] = {{0.5f, -1.0f}, {0, 0}, {2.0f, 0.25f}};
    std::vector<float> before;
    for (const auto &x : inputs) {
        SCOPED_TRACE(testing::Message() << "inputs " << x[0] << ", " << x[1]);
        setInputs(u, x);
        // Taken before the step, while the states are still the old ones.
        const std::vector<float> e = expectedNet(u, x);
        EXPECT_EQ(exec_unit(u), 0);
        const std::vector<float> o0 = pins(u, true, 0), o1 = pins(u, true, 1);
        for (int i = 0; i < n.nNodes; ++i) {
            EXPECT_NEAR(n.net[static_cast<std::size_t>(i)], e[static_cast<std::size_t>(i)], 1e-5) << i;
            // Exact equality holds here because the pins are a plain copy of net; only the hand
            // computation above needs a tolerance.
            EXPECT_EQ(o1[static_cast<std::size_t>(i)], n.net[static_cast<std::size_t>(i)]) << i;
            if (i < n.nOutputs) EXPECT_EQ(o0[static_cast<std::size_t>(i)], n.net[static_cast<std::size_t>(i)]) << i;
        }
        // The last nIn elements of output 1 stay as made.
        for (int k = 0; k < n.nInputs; ++k) EXPECT_EQ(o1[static_cast<std::size_t>(n.nNodes + k)], 0.0f);
        // Every state, the input positions included, is fermi of the net value.
        for (int i = 0; i < n.nNodes + n.nInputs; ++i) {
            // For i past the nodes the net value is the raw input itself: with 10 nodes, i = 11
            // takes x[1].
            const float v = i < n.nNodes ? e[static_cast<std::size_t>(i)] : x[static_cast<std::size_t>(i - n.nNodes)];
            EXPECT_NEAR(n.state[static_cast<std::size_t>(i)], 1.0 / (1.0 + std::exp(-n.getBeta() * v)), 1e-5) << i;
        }
        // The first pass compares with an empty vector and cannot fail; from the second on, the
        // outputs must move, even for the inputs 0, 0, where only the states drive the net.
        EXPECT_NE(o1, before);
        before = o1;
    }
    // Adapting refreshes the outputs without a step.
    const std::vector<float> state = n.state;
    auto *out0 = static_cast<float *>(u->out[0]->pins[0]->val);
    // A marker value that only a fresh copy from net can replace.
    out0[0] = 99;
    EXPECT_EQ(adapt_unit(u), 0);
    EXPECT_EQ(out0[0], n.net[0]);
    EXPECT_EQ(n.state, state);
}

TEST_F(BdrnnUnit, DataBlockKeepsThePinsOnly)
{
    unitptr u = bdrnn(1, 1, 0, 3, 0, top);
    ASSERT_NE(u, nullptr);
    setInputs(u, {0.75f});
    exec_unit(u);
    const std::vector<float> out1 = pins(u, true, 1);
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(save_bdrnn(fp, u), 0);
    std::rewind(fp);
    // This second unit is never executed, so the values compared below have to come from the file.
    unitptr v = bdrnn(1, 1, 0, 3, 0, top);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(load_bdrnn(fp, v), 0);
    std::fclose(fp);
    EXPECT_EQ(pins(v, false, 0), std::vector<float>{0.75f});
    EXPECT_EQ(pins(v, true, 1), out1);
    remove_unit(v);
    // Removing v must not disturb u, which has a network of its own.
    EXPECT_EQ(vok_is_bdrnn_unit(u), 1);
}

}  // namespace
