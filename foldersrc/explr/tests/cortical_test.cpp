// The cortical layer units against the formulas: weighting, attenuation,
// Gaussian fall-off and manipulation maps, adaptation of the weights, and
// the three small map units.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "explr_test_util.h"
#include "vok_cortical.h"

namespace {

using explr_test::messages;
using explr_test::UnitTest;

// The sides differ, so swapped rows and columns change the results. Integer halving puts the
// centre at column 2, row 1.
constexpr int kX = 4, kY = 3, kN = kX * kY;

// Layer maps with a negative element, so that the clamp at 0 shows.
std::vector<float> layerMaps()
{
    std::vector<float> v(2 * kN);
    // Neighbouring elements lie far apart, which makes a shifted index visible: element 0 is -3,
    // element 1 is 14 - 3 = 11.
    for (int i = 0; i < 2 * kN; ++i) v[i] = static_cast<float>((i * 37) % 23) - 3.0f;
    return v;
}

// The result map as the formulas give it for weights w, radius r, scale s.
float expectedResult(const std::vector<float> &maps, const std::vector<float> &att, const std::vector<float> &manip,
                     int i, const float *w, float r, float s, int manipMaps)
{
    // The order is weighting, attenuation, clamp, fall-off, then manipulation and scale. The
    // distance g is not rounded here: element 0 has dx = -2 and dy = -1, so with radius 2 its
    // factor is exp(-5 / 8) = 0.535. Radius 0 skips the fall-off, which would divide by 0.
    float sum = w[0] * maps[i] + w[1] * maps[i + kN];
    float b = ((255 - att[i]) / 255) * sum;
    if (b < 0) b = 0;
    if (r > 0) {
        const int dx = i % kX - kX / 2, dy = i / kX - kY / 2;
        const float g = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        b = static_cast<float>(b * std::exp(static_cast<double>(-(g * g) / (2 * r * r))));
    }
    // Only the last manipulation map counts, and 255 in it means a factor of 1. manipMaps must be
    // at least 1, or the index falls before the start of the vector.
    return static_cast<float>((manip[i + (manipMaps - 1) * kN] / 255.0) * static_cast<double>(b * s));
}

// Builds two-layer units on the kX by kY grid and sets their three scalar parameters. A failed
// construction in make is reported but does not stop the test, so callers check the returned
// pointer before using it.
struct CortLay : UnitTest {
    unitptr make(int manipMaps, int flat = 0)
    {
        unitptr u = cort_lay(kX, kY, 2, flat, manipMaps, top);
        EXPECT_NE(u, nullptr);
        return u;
    }
    // Input 2 takes rate, scale and radius on pins 0, 1 and 2. The same layout serves
    // cort_lay_dyn.
    static void params(unitptr u, float rate, float scale, float radius)
    {
        scalar(u, 2, 0) = rate;
        scalar(u, 2, 1) = scale;
        scalar(u, 2, 2) = radius;
    }
};

TEST_F(CortLay, FieldsLabelAndStartingWeights)
{
    unitptr u = make(2);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "cort_lay");
    ASSERT_EQ(u->ninp, 5);
    ASSERT_EQ(u->nout, 3);
    // The -1 stands for input 2, which has three scalar pins instead of one vector and is checked
    // by its pin count.
    const int inDims[] = {2 * kN, 2, -1, kN, 2 * kN}, outDims[] = {kN, 2, 2};
    for (int f = 0; f < 5; ++f)
        if (inDims[f] >= 0) EXPECT_EQ(pin(u, false, f)->dim, inDims[f]) << "input " << f;
    EXPECT_EQ(u->inp[2]->npins, 3);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(pin(u, true, f)->dim, outDims[f]) << "output " << f;
    // The weights are read after a run; with two layers they start at 1 / 2 each.
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(outs(u, 1), (std::vector<float>{0.5f, 0.5f}));
}

// 0 layers would divide by 0, more than 20 overrun the block: no unit.
TEST_F(CortLay, RefusedLayerCountsAndHosts)
{
    struct Case {
        int layers;
        bool dyn;
    } cases[] = {{0, false}, {21, false}, {-1, false}, {0, true}, {21, true}};
    for (const Case &c : cases) {
        messages().clear();
        unitptr u = c.dyn ? cort_lay_dyn(c.layers, 0, top) : cort_lay(kX, kY, c.layers, 0, 0, top);
        EXPECT_EQ(u, nullptr) << c.layers;
        EXPECT_TRUE(said(c.dyn ? "cort_lay_dyn: failed to create unit!" : "cort_lay: failed to create unit!"))
            << c.layers;
    }
    // This has to come before the accepted construction at the end of the test, which leaves a
    // unit under top.
    EXPECT_EQ(top->first, nullptr);
    messages().clear();
    EXPECT_EQ(cort_lay(kX, kY, 2, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(said("cort_lay: illegal host unit!"));
    // 20 layers is the largest accepted count, next to the refused 21.
    EXPECT_NE(cort_lay(kX, kY, 20, 0, 0, top), nullptr);
}

TEST_F(CortLay, ResultMapByRadiusAndManipulationMaps)
{
    struct Case {
        int manip;
        float radius;
    } cases[] = {{0, 0}, {0, 2}, {1, 0}, {2, 0}, {2, 1.5f}};
    const std::vector<float> maps = layerMaps();
    std::vector<float> att(kN);
    for (int i = 0; i < kN; ++i) att[i] = static_cast<float>(i * 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "M " << c.manip << " radius " << c.radius);
        unitptr u = make(c.manip);
        ASSERT_NE(u, nullptr);
        std::vector<float> manip(kN * c.manip);
        // The first map is 7 throughout, the second falls from 255 to 156. With two maps a unit
        // that used the first one would give results far too small.
        for (int i = 0; i < kN * c.manip; ++i) manip[i] = static_cast<float>(i < kN ? 7 : 255 - 9 * (i - kN));
        set(u, 0, maps);
        set(u, 3, att);
        if (c.manip) set(u, 4, manip);
        params(u, 0, 3, c.radius);
        // The expected results are never below 0, so -7 can only be a value the unit left alone.
        fill(out(u, 0), kN, -7);
        EXPECT_EQ(exec_unit(u), 0);
        const float w[] = {0.5f, 0.5f};
        // For two maps and radius 0, element 0 has layer values -3 and 4, so the weighted sum is
        // 0.5; attenuation 0 and manipulation 255 keep it, and scale 3 gives 1.5.
        for (int i = 0; i < kN; ++i) {
            // Without manipulation maps the result map is never written.
            const float e = c.manip ? expectedResult(maps, att, manip, i, w, c.radius, 3, c.manip) : -7.0f;
            EXPECT_FLOAT_EQ(out(u, 0)[i], e) << "element " << i;
        }
        remove_unit(u);
    }
}

// Activities weigh every element by the fall-off of its integer distance
// from the centre (radius 2) or not at all (radius 0), plus the flat value.
TEST_F(CortLay, ActivitiesAndTheWeightUpdate)
{
    for (float radius : {0.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        unitptr u = make(0, 1);
        ASSERT_NE(u, nullptr);
        std::vector<float> maps(2 * kN);
        for (int i = 0; i < kN; ++i) maps[i] = 1, maps[i + kN] = 3;
        set(u, 0, maps);
        // With radius 0 and the flat value 1 the activities are 12 * (1 + 1) / 1 = 24 and 12 * (3
        // + 1) / 4 = 12.
        const float div[] = {1, 4};
        set(u, 1, {div[0], div[1]});
        params(u, 0.5f, 1, radius);
        adapt_unit(u);
        float a[2];
        for (int l = 0; l < 2; ++l) {
            float v = 0;
            for (int j = 0; j < kN; ++j) {
                const int dx = j % kX - kX / 2, dy = j / kX - kY / 2;
                // Unlike the result map, the activities cut the distance to a whole number:
                // sqrt(5) = 2.24 counts as 2, and with radius 2 the factor is exp(-4 / 8) = 0.607.
                const int d = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                const double g = radius > 0 ? std::exp(static_cast<double>(-(d * d) / (2 * radius * radius))) : 1.0;
                // The flat value is added after the fall-off, so it counts in full for elements
                // far from the centre too.
                v = static_cast<float>(v + g * maps[l * kN + j] + 1);
            }
            a[l] = v / div[l];
        }
        if (radius == 0) EXPECT_EQ(a[0], 24.0f);
        for (int l = 0; l < 2; ++l) EXPECT_FLOAT_EQ(out(u, 2)[l], a[l]);
        const float total = a[0] + a[1];
        exec_unit(u);
        // At radius 0 the total is 36. Layer 0 aims at 36 / (24 * 2) * 0.5 = 0.375 and layer 1 at
        // 36 / (12 * 2) * 0.5 = 0.75; rate 0.5 goes half the way from 0.5, to 0.4375 and 0.625.
        // The less active layer gains weight.
        for (int l = 0; l < 2; ++l) EXPECT_FLOAT_EQ(out(u, 1)[l], 0.5f + 0.5f * ((total / (a[l] * 2)) * 0.5f - 0.5f));
        remove_unit(u);
    }
}

// Rate 1 with equal activities sets every weight to 1/L in one step; -21
// resets them from anywhere.
TEST_F(CortLay, RateOneReachesEqualWeightsAndResetRestoresThem)
{
    unitptr u = make(0);
    ASSERT_NE(u, nullptr);
    std::vector<float> maps(2 * kN);
    for (int i = 0; i < kN; ++i) maps[i] = 1, maps[i + kN] = 5;
    set(u, 0, maps);
    set(u, 1, {1, 1});
    params(u, 0.5f, 1, 0);
    adapt_unit(u);
    exec_unit(u);
    // Activities 12 and 60 give the targets 1.5 and 0.3, so the weights become 1.0 and 0.4. They
    // need not add up to 1.
    const std::vector<float> moved = outs(u, 1);
    EXPECT_GT(moved[0], 0.5f);
    EXPECT_LT(moved[1], 0.5f);

    set(u, 1, {1, 5});
    // The divisors 1 and 5 level the activities 12 and 60 to 12 each. At rate 1 the old weights
    // drop out, so the result does not depend on the uneven weights left by the step before.
    params(u, 1, 1, 0);
    adapt_unit(u);
    EXPECT_EQ(outs(u, 2), (std::vector<float>{12, 12}));
    exec_unit(u);
    EXPECT_FLOAT_EQ(out(u, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(out(u, 1)[1], 0.5f);

    set(u, 1, {1, 1});
    params(u, 0.5f, 1, 0);
    adapt_unit(u);
    // The reset comes between adaptation and execution: equal weights afterwards show that the
    // adaptation just made, with activities 12 and 60, does not survive it.
    ctrl_unit(-21, u);
    exec_unit(u);
    EXPECT_EQ(outs(u, 1), (std::vector<float>{0.5f, 0.5f}));
    // The weights are already equal here, so this shows only that code -8 leaves them so.
    ctrl_unit(-8, u);
    EXPECT_EQ(outs(u, 1), (std::vector<float>{0.5f, 0.5f}));
}

// A divisor or an activity of 0 leaves the weights as they were, with a
// warning, for both cortical units.
TEST_F(CortLay, ZeroDivisorOrActivityKeepsTheWeights)
{
    // A zero can come from the divisor or from a layer whose map is all 0 with flat value 0. The
    // warning has to name the unit and the layer at fault.
    struct Case {
        bool dyn;
        float map0;
        std::vector<float> div;
        const char *warning;
    } cases[] = {{false, 1, {0, 1}, "cort_lay: divisor of layer 0 is 0"},
                 {false, 0, {1, 1}, "cort_lay: layer 0 has activity 0"},
                 {true, 1, {1, 0}, "cort_lay_dyn: divisor of layer 1 is 0"},
                 {true, 0, {1, 1}, "cort_lay_dyn: layer 0 has activity 0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.warning);
        unitptr u = c.dyn ? cort_lay_dyn(2, 0, top) : make(0);
        ASSERT_NE(u, nullptr);
        std::vector<float> maps(2 * kN);
        for (int i = 0; i < kN; ++i) maps[i] = c.map0, maps[i + kN] = 2;
        if (c.dyn) {
            // The dynamic pin holds a descriptor, not the floats themselves. The buffer is resized
            // before the copy, and count and capacity are set to match it, since the unit takes
            // its length from there.
            auto *d = static_cast<vok_dynarray *>(pin(u, false, 0)->val);
            d->buf = std::realloc(d->buf, maps.size() * sizeof(float));
            std::memcpy(d->buf, maps.data(), maps.size() * sizeof(float));
            d->count = d->capacity = static_cast<int>(maps.size());
        } else {
            set(u, 0, maps);
        }
        set(u, 1, c.div);
        // Rate 1 would carry any update over in full, so weights still at 0.5 show that none took
        // place.
        params(u, 1, 1, 0);
        messages().clear();
        adapt_unit(u);
        exec_unit(u);
        EXPECT_TRUE(said(c.warning));
        EXPECT_EQ(outs(u, 1), (std::vector<float>{0.5f, 0.5f}));
        // The activities must stay finite as well: a division by the zero divisor would show here
        // as infinity or NaN.
        for (float a : outs(u, 2)) EXPECT_TRUE(std::isfinite(a));
        remove_unit(u);
    }
}

// The dynamic twin: n / L elements per layer (the rest of the input is not
// read), clamped at 0 and scaled; activities add the flat value per element.
TEST_F(CortLay, DynamicInputOfAnyLength)
{
    unitptr u = cort_lay_dyn(2, 1, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "cort_lay_dyn");
    // Seven elements over two layers give 7 / 2 = 3 per layer: 1, -6, 3 and 2, 2, 4. The 99 is the
    // unread rest.
    const std::vector<float> in = {1, -6, 3, 2, 2, 4, 99};
    auto *d = static_cast<vok_dynarray *>(pin(u, false, 0)->val);
    d->buf = std::realloc(d->buf, in.size() * sizeof(float));
    std::memcpy(d->buf, in.data(), in.size() * sizeof(float));
    d->count = d->capacity = static_cast<int>(in.size());
    set(u, 1, {1, 2});
    params(u, 0, 2, 5);
    EXPECT_EQ(exec_unit(u), 0);
    ASSERT_EQ(vok_dim_of_dynarray_p(pin(u, true, 0)), 3);
    const float *o = f_of_p(pin(u, true, 0));
    // The middle element sums to 0.5 * -6 + 0.5 * 2 = -2 and is clamped to 0; the outer ones give
    // 3 and 7. Radius 5 is set, yet no fall-off enters the expected values.
    EXPECT_EQ(std::vector<float>(o, o + 3), (std::vector<float>{(0.5f * 1 + 0.5f * 2) * 2, 0, (0.5f * 3 + 0.5f * 4) * 2}));
    adapt_unit(u);
    // The -6 enters the activity unclamped, and the flat value 1 adds 3 for three elements: 1 / 1
    // = 1 and 11 / 2 = 5.5.
    EXPECT_EQ(outs(u, 2), (std::vector<float>{(1 - 6 + 3 + 3) / 1.0f, (2 + 2 + 4 + 3) / 2.0f}));
}

TEST_F(UnitTest, ModdiffTruncatesTheDifference)
{
    // The size of the difference counts, not its sign: 3.7 and 1.2 differ by 2.5, cut to 2 in
    // either order. A threshold equal to the cut value still passes, so 2 gives 2 while 3 gives 0.
    struct Case {
        float a, b;
        int threshold;
        float out;
    } cases[] = {{3.7f, 1.2f, 2, 2}, {3.7f, 1.2f, 3, 0}, {1.2f, 3.7f, 2, 2}, {-1.5f, 0.2f, 1, 1}, {5, 5, 0, 0}};
    for (const Case &c : cases) {
        unitptr u = moddiff(1, c.threshold, top);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->label, "moddiff");
        set(u, 0, {c.a});
        set(u, 1, {c.b});
        EXPECT_EQ(exec_unit(u), 0);
        EXPECT_EQ(out(u, 0)[0], c.out) << c.a << " " << c.b << " threshold " << c.threshold;
        remove_unit(u);
    }
}

TEST_F(UnitTest, SelthrPassesValuesAboveTheThreshold)
{
    // Input 1 is compared with 5 and input 0 supplies the value passed on; -1 replaces the others.
    // The comparison is strict, so exactly 5 is replaced.
    unitptr u = selthr(2, 2, -1, 5, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "selthr");
    set(u, 0, {10, 20, 30, 40});
    set(u, 1, {4.9f, 5, 5.01f, 100});
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(outs(u, 0), (std::vector<float>{-1, -1, 30, 40}));
}

// Three steps of rising value; the first blob reaches column 0, which stays
// unpainted, a later step overwrites an earlier one, (0, 0) is skipped.
TEST_F(UnitTest, DfadeoutPaintsRisingBlobs)
{
    const int xdim = 8, ydim = 6;
    unitptr u = dfadeout(xdim, ydim, 3, 100, 3, 2, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "dfadeout");
    ASSERT_EQ(u->inp[0]->npins, 6);
    // The pins hold x, y pairs, one pair per step.
    const float pos[] = {1, 2, 5, 3, 6, 3};
    for (int k = 0; k < 6; ++k) scalar(u, 0, k) = pos[k];
    // The 9s must be gone after the run, since unpainted elements are expected to be 0.
    fill(out(u, 0), xdim * ydim, 9);
    EXPECT_EQ(exec_unit(u), 0);
    // Step k covers columns trunc(x - 1) .. < x + 1 and rows trunc(y - 1) .. < y + 1.
    std::vector<float> e(xdim * ydim, 0);
    // The calls follow step order, because blobs 2 and 3 overlap in column 5 and the later value
    // has to win. Row 0 and column 0 are left out, so blob 1 paints column 1 only.
    auto paint = [&](int x, int y, float v) {
        for (int r = y - 1; r < y + 1; ++r)
            for (int c = x - 1; c < x + 1; ++c)
                if (c > 0 && r > 0) e[r * xdim + c] = v;
    };
    paint(1, 2, 100);
    // The values rise by 77, which is (255 - 100) / 2 cut to a whole number, so the last of three
    // steps ends at 254 and not at 255.
    paint(5, 3, 177);
    paint(6, 3, 254);
    EXPECT_EQ(outs(u, 0), e);
    EXPECT_EQ(out(u, 0)[1 * xdim + 0], 0);
    EXPECT_EQ(out(u, 0)[2 * xdim + 1], 100);
    EXPECT_EQ(out(u, 0)[2 * xdim + 5], 254);
    EXPECT_EQ(out(u, 0)[2 * xdim + 4], 177);

    // One step paints 255; a skipped step and far-off positions paint nothing.
    unitptr one = dfadeout(xdim, ydim, 1, 100, 2, 2, top);
    ASSERT_NE(one, nullptr);
    scalar(one, 0, 0) = 3;
    scalar(one, 0, 1) = 3;
    exec_unit(one);
    EXPECT_EQ(out(one, 0)[2 * xdim + 2], 255);
    // 1e30 and NaN have no int value, so a position must be handled before it becomes an index.
    // The unit painted a blob just before, so an empty map also shows that old paint is cleared.
    for (float p : {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        scalar(one, 0, 0) = p;
        scalar(one, 0, 1) = p;
        exec_unit(one);
        EXPECT_EQ(outs(one, 0), std::vector<float>(xdim * ydim, 0)) << p;
    }
}

// Every unit's parameter block goes with the unit, whether it is removed
// alone or with its host (the leak checker sees the rest).
TEST_F(UnitTest, RemovalTakesTheBlock)
{
    // Four units sit under inner and one directly under top, so both ways of removal are covered.
    // An empty top at the end shows that both are gone.
    unitptr inner = void_unit(0, 0, top);
    ASSERT_NE(cort_lay(2, 2, 3, 0, 1, inner), nullptr);
    ASSERT_NE(cort_lay_dyn(3, 0, inner), nullptr);
    ASSERT_NE(moddiff(2, 1, inner), nullptr);
    unitptr alone = selthr(1, 1, 0, 0, top);
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(dfadeout(2, 2, 2, 0, 1, 1, inner), nullptr);
    EXPECT_EQ(remove_unit(alone), 0);
    EXPECT_EQ(remove_unit(inner), 0);
    EXPECT_EQ(top->first, nullptr);
}

}  // namespace
