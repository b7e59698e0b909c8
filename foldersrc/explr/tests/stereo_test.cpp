// The stereo matching and object histogram units: the search along the rows,
// its thresholds and diagnostic; the cluster's flood fill against a
// recursive fill of the same visiting order, its axes and histograms.
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "explr_test_util.h"
#include "vok_stereo.h"

namespace {

using explr_test::messages;
using explr_test::UnitTest;

struct Stereo : UnitTest {
    static constexpr int kX = 40, kY = 8;
    // Three channels with a distinctive pattern: no two windows alike.
    static std::vector<float> channel(int c, int shift = 0, float add = 0)
    {
        std::vector<float> v(kX * kY);
        for (int r = 0; r < kY; ++r)
            for (int k = 0; k < kX; ++k) {
                const int s = k - shift;
                v[r * kX + k] = static_cast<float>((s * s * 7 + r * 13 + c * 31 + s * c) % 97) * 2 + add;
            }
        return v;
    }
    unitptr make(int wx, int wy, float ta, float tb)
    {
        unitptr u = stereo(kX, kY, wx, wy, top);
        EXPECT_NE(u, nullptr);
        scalar(u, 7, 0) = ta;
        scalar(u, 7, 1) = tb;
        return u;
    }
    static std::string run(unitptr u, float x, float y)
    {
        scalar(u, 6, 0) = x;
        scalar(u, 6, 1) = y;
        testing::internal::CaptureStderr();
        EXPECT_EQ(exec_unit(u), 0);
        return testing::internal::GetCapturedStderr();
    }
    static float output(unitptr u, int field, int k) { return *vok_out_cell(u, field, k); }
};

TEST_F(Stereo, FieldsAndNoSearchWhenTheWindowIsTooWide)
{
    unitptr u = make(20, 3, 0, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "stereo");
    ASSERT_EQ(u->ninp, 8);
    ASSERT_EQ(u->nout, 2);
    EXPECT_EQ(u->out[0]->npins, 2);
    EXPECT_EQ(u->out[1]->npins, 1);
    for (int c = 0; c < 3; ++c) set(u, c, channel(c)), set(u, c + 3, channel(c, 5));
    EXPECT_EQ(run(u, 17.5f, 4), " diffavg/diff, diffstore2/diff 0.000000 1.000000 ");
    EXPECT_EQ(output(u, 0, 0), 17.5f);
    EXPECT_EQ(output(u, 0, 1), 4);
    EXPECT_EQ(output(u, 1, 0), 0);
}

// The same image (or its hue shifted by a whole turn): the point's own
// column matches at distance 0; a second image shifted right by 5 moves
// the point by 5. A threshold above the ratio refuses the correction.
TEST_F(Stereo, MatchesTheWindowAlongTheRows)
{
    struct Case {
        int shift;
        float hueTurn, ta, tb;
        float x;
        int corrected;
    } cases[] = {{0, 0, 1, 1, 20, 1},   {0, 256, 1, 1, 20, 1}, {5, 0, 1, 1, 15, 1},
                 {5, 0, 1, 1, 21, 1},   {5, 0, std::numeric_limits<float>::infinity(), 1, 15, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << " turn " << c.hueTurn << " x " << c.x);
        unitptr u = make(5, 3, c.ta, c.tb);
        ASSERT_NE(u, nullptr);
        for (int ch = 0; ch < 3; ++ch) {
            set(u, ch, channel(ch));
            set(u, ch + 3, channel(ch, c.shift, ch == 0 ? c.hueTurn : 0));
        }
        const std::string said = run(u, c.x, 4);
        EXPECT_EQ(said.rfind(" diffavg/diff, diffstore2/diff ", 0), 0u) << said;
        EXPECT_EQ(output(u, 1, 0), static_cast<float>(c.corrected));
        EXPECT_EQ(output(u, 0, 0), c.corrected ? c.x + static_cast<float>(c.shift) : c.x);
        EXPECT_EQ(output(u, 0, 1), 4);
        if (c.shift == 0) EXPECT_NE(said.find("inf"), std::string::npos) << said;
        remove_unit(u);
    }
}

// ---- linhisto ---------------------------------------------------------

// The flood fill of the unit written as a recursion, on marks M.
long recursiveFill(int a, int b, int n, const std::vector<float> &B, std::vector<float> &M, int xdim, int ydim, int g)
{
    if (a < 0 || a >= xdim || b < 0 || b >= ydim || n >= g || M[b * xdim + a] != 0) return 0;
    long sum = 0;
    do {
        long count = 0;
        if (B[b * xdim + a] != 0) {
            M[b * xdim + a] = 1;
            n = 0;
            count = 1;
        } else {
            M[b * xdim + a] = -1;
            ++n;
        }
        sum += recursiveFill(a, b + 1, n, B, M, xdim, ydim, g) + recursiveFill(a - 1, b, n, B, M, xdim, ydim, g) +
               recursiveFill(a, b - 1, n, B, M, xdim, ydim, g) + count;
        ++a;
    } while (a < xdim && n < g && M[b * xdim + a] == 0);
    return sum;
}

struct Linhisto : UnitTest {
    unitptr make(int x, int y, int h, int g, int mode, int two, float threshold = 0.5f)
    {
        unitptr u = linhisto(x, y, h, g, mode, two, top);
        EXPECT_NE(u, nullptr);
        if (u) scalar(u, 1, 0) = threshold;
        return u;
    }
    static float output(unitptr u, int field, int k) { return *vok_out_cell(u, field, k); }
    static std::vector<float> pins(unitptr u, int field)
    {
        std::vector<float> v;
        for (int k = 0; k < u->out[field]->npins; ++k) v.push_back(output(u, field, k));
        return v;
    }
    // Ones in columns c0 .. c1 of rows r0 .. r1.
    static void block(std::vector<float> &img, int x, int c0, int c1, int r0, int r1, float v = 1)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) img[r * x + c] = v;
    }
};

TEST_F(Linhisto, AllZeroLeavesEveryOutputZero)
{
    unitptr u = make(6, 4, 3, 1, 1, 1);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "linhisto");
    ASSERT_EQ(u->nout, 7);
    EXPECT_EQ(u->out[3]->npins, 6);
    for (int f = 0; f < 3; ++f) fill(out(u, f), 24, 5);
    for (int f = 3; f < 7; ++f)
        for (int k = 0; k < u->out[f]->npins; ++k) *vok_out_cell(u, f, k) = 5;
    EXPECT_EQ(exec_unit(u), 0);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(outs(u, f), std::vector<float>(24, 0)) << f;
    for (int f = 3; f < 7; ++f) EXPECT_EQ(pins(u, f), std::vector<float>(u->out[f]->npins, 0)) << f;
}

// Two bars one background pixel apart: g = 1 keeps to the first, g = 2
// bridges the gap, but not a gap of two.
TEST_F(Linhisto, GapLimitBridgesGapsOfLessThanG)
{
    const int x = 12, y = 3;
    struct Case {
        int gap, g;
        float count;
    } cases[] = {{1, 1, 4}, {1, 2, 8}, {2, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << " g " << c.g);
        std::vector<float> img(x * y, 0);
        block(img, x, 1, 4, 1, 1);
        block(img, x, 5 + c.gap, 8 + c.gap, 1, 1);
        unitptr u = make(x, y, 4, c.g, 2, 0);
        ASSERT_NE(u, nullptr);
        set(u, 0, img);
        scalar(u, 2, 0) = 1;
        scalar(u, 2, 1) = 1;
        EXPECT_EQ(exec_unit(u), 0);
        EXPECT_EQ(output(u, 6, 0), c.count);
        const std::vector<float> cluster = outs(u, 1);
        for (int i = 0; i < x * y; ++i) {
            EXPECT_TRUE(cluster[i] == 0 || cluster[i] == 1) << i;  // background marks are cleared
            if (cluster[i] == 1) EXPECT_EQ(img[i], 1) << i;
        }
        // The clustered original shows the input inside the cluster only.
        for (int i = 0; i < x * y; ++i) EXPECT_EQ(out(u, 2)[i], cluster[i] == 1 ? img[i] : 0.0f);
        remove_unit(u);
    }
}

// The unit's fill, without recursion, marks what the recursive fill marks,
// on random images with gaps of any length.
TEST_F(Linhisto, FillFollowsTheRecursiveVisitingOrder)
{
    std::mt19937 gen(5);
    const int x = 14, y = 9;
    for (int round = 0; round < 60; ++round) {
        const int g = 1 + round % 4;
        const float density = 0.3f + 0.1f * static_cast<float>(round % 5);
        std::vector<float> img(x * y);
        for (float &v : img) v = std::uniform_real_distribution<float>(0, 1)(gen) < density ? 1.0f : 0.0f;
        const int sx = static_cast<int>(gen() % x), sy = static_cast<int>(gen() % y);
        std::vector<float> marks(x * y, 0);
        const long count = recursiveFill(sx, sy, 0, img, marks, x, y, g);
        for (float &m : marks)
            if (m == -1) m = 0;
        unitptr u = make(x, y, 3, g, 2, 0);
        ASSERT_NE(u, nullptr);
        set(u, 0, img);
        scalar(u, 2, 0) = static_cast<float>(sx);
        scalar(u, 2, 1) = static_cast<float>(sy);
        EXPECT_EQ(exec_unit(u), 0);
        ASSERT_EQ(output(u, 6, 0), static_cast<float>(count)) << "round " << round;
        ASSERT_EQ(outs(u, 1), marks) << "round " << round;
        remove_unit(u);
    }
}

// A large object fills without running out of stack.
TEST_F(Linhisto, LargeObjectFills)
{
    const int x = 1000, y = 1000;
    unitptr u = make(x, y, 8, 1, 1, 0);
    ASSERT_NE(u, nullptr);
    fill(in(u, 0), x * y, 1);
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(output(u, 6, 0), static_cast<float>(x * y));
}

// The 30 x 10 bar of rows 3 to 5, columns 5 to 24, from the image centre.
TEST_F(Linhisto, BarCentreExtremesAndLengthOverWidth)
{
    const int x = 30, y = 10, h = 5;
    std::vector<float> img(x * y, 0);
    block(img, x, 5, 24, 3, 5, 0.9f);
    unitptr u = make(x, y, h, 1, 1, 1);
    ASSERT_NE(u, nullptr);
    set(u, 0, img);
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(output(u, 6, 0), 60);
    EXPECT_EQ(pins(u, 4), (std::vector<float>{14, 3}));
    const std::vector<float> shape = pins(u, 5);
    EXPECT_EQ(std::vector<float>(shape.begin(), shape.begin() + 6), (std::vector<float>{24, 5, 5, 3, 24, 3}));
    const float length = static_cast<float>(std::sqrt(19.0 * 19 + 2 * 2));
    EXPECT_NEAR(length, 19.10, 0.01);
    EXPECT_FLOAT_EQ(shape[6], length / 3);
    EXPECT_NEAR(shape[6], 6.37, 0.01);
    for (int i = 0; i < x * y; ++i) EXPECT_EQ(out(u, 2)[i], img[i]);

    // Both histograms as the formulas count them, normalised to the largest bin.
    const float ux = static_cast<float>(19 / (length + 1e-5)), uy = static_cast<float>(2 / (length + 1e-5));
    const float px = 19 - (19 * ux) * ux, py = 0 - (19 * ux) * uy;
    const float d = std::sqrt(px * px + py * py);
    const float vx = static_cast<float>(((19 * ux) * ux - 19) / (d + 1e-7)), vy = static_cast<float>(((19 * ux) * uy - 0) / (d + 1e-7));
    std::vector<float> along(h, 0), across(h, 0);
    for (int k = 5; k <= 24; ++k)
        for (int r = 3; r <= 5; ++r) {
            const float t = (static_cast<float>(k - 5) * ux + static_cast<float>(r - 3) * uy) * (static_cast<float>(h - 1) / length);
            along[std::min(h - 1, std::abs(static_cast<int>(t)))] += 1;
            const float s = (static_cast<float>(k - 24) * vx + static_cast<float>(r - 3) * vy) * (static_cast<float>(h - 1) / 3);
            across[std::min(h - 1, std::abs(static_cast<int>(s)))] += 1;
        }
    const float la = *std::max_element(along.begin(), along.end()), lc = *std::max_element(across.begin(), across.end());
    const std::vector<float> bins = pins(u, 3);
    ASSERT_EQ(bins.size(), 2u * h);
    for (int k = 0; k < h; ++k) {
        EXPECT_FLOAT_EQ(bins[k], static_cast<float>(along[k] / (la + 1e-5))) << k;
        EXPECT_FLOAT_EQ(bins[h + k], static_cast<float>(across[k] / (lc + 1e-5))) << k;
    }
    EXPECT_NEAR(*std::max_element(bins.begin(), bins.begin() + h), 1, 1e-6);

    // Start from the ones' mean: the same cluster.
    unitptr mean = make(x, y, h, 1, 0, 0);
    ASSERT_NE(mean, nullptr);
    set(mean, 0, img);
    EXPECT_EQ(exec_unit(mean), 0);
    EXPECT_EQ(output(mean, 6, 0), 60);
    EXPECT_EQ(mean->out[3]->npins, h);
}

// A cluster of one pixel has length and width 0: it counts into bin 0 of
// both histograms.
TEST_F(Linhisto, ZeroLengthAndWidthCountIntoBinZero)
{
    const int x = 8, y = 5, h = 4;
    std::vector<float> img(x * y, 0);
    img[2 * x + 3] = 1;
    unitptr u = make(x, y, h, 1, 0, 1);
    ASSERT_NE(u, nullptr);
    set(u, 0, img);
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(output(u, 6, 0), 1);
    const std::vector<float> shape = pins(u, 5);
    EXPECT_EQ(std::vector<float>(shape.begin(), shape.begin() + 6), (std::vector<float>{3, 2, 3, 2, 3, 2}));
    const std::vector<float> expected = {static_cast<float>(1 / (1 + 1e-5)), 0, 0, 0};
    const std::vector<float> bins = pins(u, 3);
    EXPECT_EQ(std::vector<float>(bins.begin(), bins.begin() + h), expected);
    EXPECT_EQ(std::vector<float>(bins.begin() + h, bins.end()), expected);
}

TEST_F(Linhisto, RefusedSizesAndHosts)
{
    messages().clear();
    EXPECT_EQ(linhisto(-1, 4, 3, 1, 0, 0, top), nullptr);
    EXPECT_TRUE(said("linhisto: failed to create unit!"));
    messages().clear();
    EXPECT_EQ(linhisto(4, 4, 3, 1, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(said("linhisto: illegal host unit!"));
    // A histogram of length 0: the cluster is described, nothing is counted.
    unitptr none = make(4, 4, 0, 1, 1, 1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->out[3]->npins, 0);
    fill(in(none, 0), 16, 1);
    EXPECT_EQ(exec_unit(none), 0);
    EXPECT_EQ(output(none, 6, 0), 16);
    messages().clear();
    EXPECT_EQ(stereo(4, -4, 1, 1, top), nullptr);
    EXPECT_TRUE(said("stereo: failed to create unit!"));
}

}  // namespace
