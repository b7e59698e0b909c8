// The filter, receptive-field and mask units against loops written from the
// formulas: clamped correlation (bit for bit, whatever the row kernel), the
// grid and field filters, the receptive field and the mask generator.
#include <cmath>
#include <cstdint>
#include <random>

#include "explr_correlate.h"
#include "explr_test_util.h"
#include "vok_filter.h"

namespace {

using explr_test::messages;
using explr_test::UnitTest;

// The same seed gives the same values again, so two runs can be fed identical data. With n of 0
// the vector is empty.
std::vector<float> randomValues(int n, unsigned seed, float lo = -4, float hi = 4)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float &x : v) x = d(gen);
    return v;
}

// Brings an index back to the nearest border: clip(0, -1, 6) is 0 and clip(0, 8, 6) is 6.
int clip(int lo, int v, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The correlation as written: output rows and columns outer, mask rows and
// columns inner, added into the output from 0.
std::vector<float> correlated(const std::vector<float> &in, int xdim, int ydim, const std::vector<float> &mask, int mh,
                              int mw)
{
    // Sums are kept in float and added in the order of the loops. The tests compare without
    // tolerance, so another order of additions could change the last bits and fail them. With mask
    // height 0 the inner loops do not run and the output stays 0.
    std::vector<float> out(static_cast<std::size_t>(xdim) * ydim, 0.0f);
    // The mask's middle is (mh - 1) / 2 in integer division. A side of 3 reaches one back and one
    // forward; a side of 4 has its middle at index 1 and reaches one back and two forward.
    for (int j = 0; j < ydim; ++j)
        for (int k = 0; k < xdim; ++k)
            for (int l = 0; l < mh; ++l)
                for (int m = 0; m < mw; ++m)
                    out[j * xdim + k] += in[clip(0, j - (mh - 1) / 2 + l, ydim - 1) * xdim +
                                            clip(0, k - (mw - 1) / 2 + m, xdim - 1)] *
                                         mask[l * mw + m];
    return out;
}

struct Filter : UnitTest {
    // An empty vector is passed over, as for the 0 x 3 mask: there is nothing to copy and data()
    // may be null.
    static void setFloats(unitptr u, int field, const std::vector<float> &v)
    {
        if (!v.empty()) set(u, field, v);
    }
    // Integer twin of outs: the pin's memory is read as int32_t, so the field must be an integer
    // one.
    static std::vector<int32_t> ints(unitptr u, bool isOut, int field)
    {
        vok_pin *p = pin(u, isOut, field);
        const auto *v = static_cast<const int32_t *>(p->val);
        return {v, v + p->dim};
    }
};

TEST_F(Filter, CopiesWithOneByOneMaskAndClampsAtTheCorner)
{
    const int x = 5, y = 4;
    std::vector<float> image(x * y);
    // Small whole numbers, so the weighted sums below are exact in float and can be compared with
    // EXPECT_EQ.
    for (int i = 0; i < x * y; ++i) image[i] = static_cast<float>(1 << (i % 7)) + static_cast<float>(i);
    unitptr one = eye_filter(x, y, 1, 1, top);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->label, "eye_filter");
    set(one, 0, image);
    set(one, 1, {1});
    EXPECT_EQ(exec_unit(one), 0);
    EXPECT_EQ(outs(one, 0), image);

    unitptr ones = eye_filter(x, y, 3, 3, top);
    ASSERT_NE(ones, nullptr);
    set(ones, 0, image);
    set(ones, 1, std::vector<float>(9, 1));
    EXPECT_EQ(exec_unit(ones), 0);
    // Each corner: itself 4 times, its two edge neighbours twice, the diagonal once.
    struct Corner {
        // Indices into the image. With x = 5 the top left corner is 0, its neighbours 1 and 5, the
        // diagonal one 6.
        int at, along, down, diagonal;
    } corners[] = {{0, 1, x, x + 1}, {x - 1, x - 2, 2 * x - 1, 2 * x - 2}, {(y - 1) * x, (y - 1) * x + 1, (y - 2) * x, (y - 2) * x + 1}};
    // At index 0 the values are 1, 3, 37 and 70, so the output must be 4 * 1 + 2 * 3 + 2 * 37 + 70
    // = 154.
    for (const Corner &c : corners)
        EXPECT_EQ(out(ones, 0)[c.at], 4 * image[c.at] + 2 * image[c.along] + 2 * image[c.down] + image[c.diagonal])
            << c.at;
}

// Bit for bit the loop's sums for widths around the kernels' block sizes,
// even and odd masks, masks larger than the image and empty masks, with the
// baseline row kernel and with the AVX2 one where the processor has it.
TEST_F(Filter, EqualsTheLoopOfTheFormula)
{
    struct Case {
        int x, y, mh, mw;
    } cases[] = {{1, 1, 3, 3},  {7, 3, 3, 3},  {16, 2, 1, 5},  {33, 5, 7, 7}, {45, 4, 2, 4},  {70, 9, 5, 3},
                 {3, 2, 9, 11}, {12, 12, 4, 1}, {8, 8, 0, 3}, {31, 1, 1, 31}, {130, 3, 7, 7}};
    // The returned value is kept and handed back after the loops, because the setting outlives
    // this test and would otherwise reach later ones.
    const bool allowed = explr::allowAvx2Correlation(true);
    for (bool avx2 : {false, true}) {
        explr::allowAvx2Correlation(avx2);
        // Restarted for both passes, so the two kernels get the same images and masks: seeds 1 and
        // 2 for the first case, 3 and 4 for the second.
        unsigned seed = 1;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << ", mask " << c.mh << " x " << c.mw
                                            << (avx2 ? ", AVX2 allowed" : ", baseline"));
            unitptr u = eye_filter(c.x, c.y, c.mh, c.mw, top);
            EXPECT_NE(u, nullptr);
            // Goes on with the next case instead of leaving the test, so the kernel setting is
            // still put back at the end.
            if (!u) continue;
            const std::vector<float> image = randomValues(c.x * c.y, seed++),
                                     mask = randomValues(c.mh * c.mw, seed++, -1, 1);
            set(u, 0, image);
            setFloats(u, 1, mask);
            // Stale values in the output show whether the unit overwrites it or adds to it. For
            // the 0 x 3 mask the expected result is 0 everywhere, so a 99 left behind fails.
            fill(out(u, 0), c.x * c.y, 99);
            EXPECT_EQ(exec_unit(u), 0);
            EXPECT_EQ(outs(u, 0), correlated(image, c.x, c.y, mask, c.mh, c.mw));
            remove_unit(u);
        }
    }
    explr::allowAvx2Correlation(allowed);
    // Emptied so that the messages found next come from the two refused calls. A negative height
    // and a null host are reported with different texts.
    messages().clear();
    EXPECT_EQ(eye_filter(4, -1, 3, 3, top), nullptr);
    EXPECT_TRUE(said("eye_filter: failed to create unit!"));
    EXPECT_EQ(eye_filter(4, 4, 3, 3, nullptr), nullptr);
    EXPECT_TRUE(said("eye_filter: illegal host unit!"));
}

// A dynamic image of W x H out of n elements: the rest of the output is 0;
// W x H above n leaves the output as it was.
TEST_F(Filter, DynamicImageAndSizesThatDoNotFit)
{
    unitptr source = primitive_unit(VOK_OUT, VOK_TYPED, "F", VOK_HOST, top);
    unitptr u = eye_filter_dyn(3, 3, top);
    ASSERT_TRUE(source && u);
    EXPECT_STREQ(u->label, "eye_filter_dyn");
    // A negative result from join means that the two pins were not connected.
    ASSERT_GE(join(source, u, out_[0], in_[0], 0, 0), 0);
    const int n = 30;
    vok_resize(source, 0, 0, n);
    const std::vector<float> data = randomValues(n, 7), mask = randomValues(9, 8, -1, 1);
    // The pin's memory is fetched after the resize to n, when it has room for the 30 values.
    std::copy(data.begin(), data.end(), f_of_p(source->out[0]->pins[0]));
    set(u, 1, mask);

    // 7 x 4 uses 28 of the 30 elements, which leaves 28 and 29 to be filled with 0.
    scalar(u, 2, 0) = 7;
    scalar(u, 2, 1) = 4;
    EXPECT_EQ(exec_unit(u), 0);
    ASSERT_EQ(vok_dim_of_dynarray_p(pin(u, true, 0)), n);
    // Points into the output pin and is read again after the later runs, so the loop below sees
    // what those runs left there.
    const float *o = f_of_p(pin(u, true, 0));
    const std::vector<float> e = correlated(std::vector<float>(data.begin(), data.begin() + 28), 7, 4, mask, 3, 3);
    EXPECT_EQ(std::vector<float>(o, o + 28), e);
    EXPECT_EQ(o[28], 0);
    EXPECT_EQ(o[29], 0);

    // 7 x 5 = 35 and 31 x 1 = 31 exceed the 30 elements. -6 x -5 gives 30, which would pass a test
    // of the product alone, so the signs count as well. 1e9 x 1e9 does not fit an int.
    struct Size {
        float w, h;
    } wrong[] = {{7, 5}, {31, 1}, {-6, -5}, {-1, 3}, {1e9f, 1e9f}};
    for (const Size &s : wrong) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        // Emptied for each size, so a message left from the previous one cannot satisfy the check.
        messages().clear();
        scalar(u, 2, 0) = s.w;
        scalar(u, 2, 1) = s.h;
        EXPECT_EQ(exec_unit(u), 0);
        EXPECT_TRUE(said("eye_filter_dyn: image of")) << (messages().empty() ? "" : messages()[0]);
        EXPECT_EQ(std::vector<float>(o, o + 28), e);
    }
}

TEST_F(Filter, GapGridOfWindows)
{
    const int x = 100, y = 74;
    unitptr u = eye_filter_gap(x, y, 3, 3, 2, 2, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "eye_filter_gap");
    // Windows start at every second pixel: (100 - 3) / 2 + 1 = 49 across and (74 - 3) / 2 + 1 = 36
    // down, in integer division.
    ASSERT_EQ(pin(u, true, 0)->dim, 49 * 36);
    const std::vector<float> image = randomValues(x * y, 3), mask = randomValues(9, 4, -1, 1);
    set(u, 0, image);
    set(u, 1, mask);
    EXPECT_EQ(exec_unit(u), 0);
    for (int j = 0; j < 36; ++j)
        for (int k = 0; k < 49; ++k) {
            // No clamping is needed here: the last window covers columns 96 to 98 and rows 70 to
            // 72, inside the 100 x 74 image. The sum is in float and in mask order, since the
            // comparison is exact.
            float e = 0;
            for (int l = 0; l < 3; ++l)
                for (int m = 0; m < 3; ++m) e += image[(j * 2 + l) * x + k * 2 + m] * mask[l * 3 + m];
            ASSERT_EQ(out(u, 0)[j * 49 + k], e) << j << " " << k;
        }

    // Offsets below 1 and masks that do not fit the image make no unit.
    struct Refused {
        // Mask height comes before width. In the fourth entry the width 5 exceeds the image's 4,
        // in the fifth the height 3 exceeds the image's 2.
        int x, y, mh, mw, ox, oy;
    } refused[] = {{10, 10, 3, 3, 0, 2}, {10, 10, 3, 3, 2, 0}, {10, 10, 3, 3, -1, 1}, {4, 10, 3, 5, 2, 2}, {10, 2, 3, 3, 1, 1}};
    for (const Refused &r : refused) {
        messages().clear();
        EXPECT_EQ(eye_filter_gap(r.x, r.y, r.mh, r.mw, r.ox, r.oy, top), nullptr);
        EXPECT_TRUE(said("eye_filter_gap: failed to create unit!"));
    }
    // The mask as large as the image: one window.
    unitptr whole = eye_filter_gap(4, 3, 3, 4, 5, 5, top);
    // Offsets of 5 are larger than the image and still accepted, since no second window has to
    // fit: (4 - 4) / 5 + 1 = 1.
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pin(whole, true, 0)->dim, 1);
}

TEST_F(Filter, ReceptiveFieldsSpreadFromBorderToBorder)
{
    // The cases cover a single field, fractional steps, fields as large as the image (step 0, so
    // the four of them coincide) and a single row of fields.
    struct Case {
        int x, y, fw, fh, fx, fy;
    } cases[] = {{20, 12, 3, 2, 1, 1}, {20, 12, 3, 2, 4, 3}, {9, 9, 9, 9, 2, 2}, {17, 5, 4, 5, 6, 1}};
    unsigned seed = 11;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fx << " x " << c.fy << " fields");
        unitptr u = eye_rec_fields(c.x, c.y, c.fw, c.fh, c.fx, c.fy, top);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->label, "eye_rec_fields");
        const std::vector<float> image = randomValues(c.x * c.y, seed++), mask = randomValues(c.fw * c.fh, seed++);
        set(u, 0, image);
        set(u, 1, mask);
        EXPECT_EQ(exec_unit(u), 0);
        // The step puts the first field at 0 and the last against the far border. For 20 columns,
        // width 3 and 4 fields it is 17 / 3, so fields start at 0, 5.67, 11.33 and 17. A lone
        // field would divide by 0, hence the step of 0.
        const float sx = c.fx == 1 ? 0.0f : static_cast<float>((c.x - c.fw) / (c.fx - 1.0));
        const float sy = c.fy == 1 ? 0.0f : static_cast<float>((c.y - c.fh) / (c.fy - 1.0));
        for (int i = 0; i < c.fy; ++i)
            for (int j = 0; j < c.fx; ++j) {
                float e = 0;
                // The position is cut to an integer after the offset within the field is added.
                // With 17 columns, width 4 and 6 fields the step is 2.6, and field 1 reads columns
                // 2, 3, 4 and 5.
                for (int k = 0; k < c.fh; ++k)
                    for (int l = 0; l < c.fw; ++l)
                        e += image[static_cast<int>(i * sy + k) * c.x + static_cast<int>(l + j * sx)] * mask[k * c.fw + l];
                EXPECT_EQ(out(u, 0)[i * c.fx + j], e) << i << " " << j;
            }
        // One field column: it lies at column 0.
        if (c.fx == 1 && c.fy == 1) {
            // With one field both steps are 0, so the same sum is written out without them.
            float e = 0;
            for (int k = 0; k < c.fh; ++k)
                for (int l = 0; l < c.fw; ++l) e += image[k * c.x + l] * mask[k * c.fw + l];
            EXPECT_EQ(out(u, 0)[0], e);
        }
    }

    // A field count of 0 in either direction is refused, and so is a field of 11 in an image of
    // 10.
    struct Refused {
        int x, y, fw, fh, fx, fy;
    } refused[] = {{10, 10, 3, 3, 0, 2}, {10, 10, 3, 3, 2, 0}, {10, 10, 11, 3, 2, 2}, {10, 10, 3, 11, 2, 2}};
    for (const Refused &r : refused) {
        messages().clear();
        EXPECT_EQ(eye_rec_fields(r.x, r.y, r.fw, r.fh, r.fx, r.fy, top), nullptr);
        EXPECT_TRUE(said("eye_rec_fields: Failed to create unit.\nCheck input / output dimensions!"));
    }
    messages().clear();
    EXPECT_EQ(eye_rec_fields(10, 10, 3, 3, 2, 2, nullptr), nullptr);
    EXPECT_TRUE(said("eye_rec_fields: invalid host unit.\nFailed to create unit"));
}

TEST_F(Filter, ReceptiveFieldCutOutAndPositionsOutside)
{
    // Side 10 with overlap 2 gives a stride of 8, so position (3, 5) starts at row 24 and column
    // 40.
    const int x = 100, y = 74;
    unitptr u = eye_rec_field(x, y, 10, 2, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "eye_rec_field");
    std::vector<float> image(x * y);
    // Each pixel holds its own index, so a wrong value in the output tells which pixel was read.
    for (int i = 0; i < x * y; ++i) image[i] = static_cast<float>(i);
    set(u, 0, image);
    auto *pos = static_cast<int32_t *>(pin(u, false, 1)->val);
    pos[0] = 3, pos[1] = 5;  // rows 24 .. 33, columns 40 .. 49
    EXPECT_EQ(exec_unit(u), 0);
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) ASSERT_EQ(out(u, 0)[a * 10 + b], image[(24 + a) * x + 40 + b]) << a << " " << b;
    // Output 1 gives the number of fields, columns first: (100 - 2) / 8 = 12 and (74 - 2) / 8 = 9.
    // Output 2 repeats the position, row first.
    EXPECT_EQ(ints(u, true, 1), (std::vector<int32_t>{12, 9}));
    EXPECT_EQ(ints(u, true, 2), (std::vector<int32_t>{3, 5}));

    // The last field that fits (rows 64 .. 73, columns 88 .. 97), then fields
    // that reach outside: a warning, the outputs stay.
    pos[0] = 8, pos[1] = 11;
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(out(u, 0)[99], image[73 * x + 97]);
    const std::vector<float> field = outs(u, 0);
    struct Position {
        // Rows run from 0 to 8 and columns from 0 to 11, so 9 and 12 are the first values outside.
        // INT32_MAX times the stride of 8 would overflow a 32-bit int.
        int32_t p, q;
    } outside[] = {{9, 0}, {0, 12}, {-1, 0}, {0, -1}, {INT32_MAX, INT32_MAX}};
    for (const Position &o : outside) {
        messages().clear();
        pos[0] = o.p, pos[1] = o.q;
        EXPECT_EQ(exec_unit(u), 0);
        EXPECT_TRUE(said("eye_rec_field: field")) << o.p << " " << o.q;
        EXPECT_EQ(outs(u, 0), field);
        // The reported position must stay with the picture it belongs to, here the last valid one.
        EXPECT_EQ(ints(u, true, 2), (std::vector<int32_t>{8, 11}));
    }

    // An overlap of 10 would give a stride of 0, one of 11 a stride of -1.
    for (int overlap : {10, 11}) {
        messages().clear();
        EXPECT_EQ(eye_rec_field(x, y, 10, overlap, top), nullptr);
        EXPECT_TRUE(said("eye_rec_field: failed to create unit!"));
    }
}

struct MaskGen : UnitTest {
    // Creates a mask unit of side m, sets its three inputs and runs it once. It returns a value,
    // so gtest's ASSERT macros cannot be used in it; on failure it records the error and returns
    // null.
    unitptr make(int m, int type, float orientation = 0, float zoom = 1)
    {
        unitptr u = eye_mask_gen(m, top);
        EXPECT_NE(u, nullptr);
        if (!u) return nullptr;
        static_cast<int32_t *>(pin(u, false, 0)->val)[0] = type;
        scalar(u, 1, 0) = orientation;
        scalar(u, 2, 0) = zoom;
        EXPECT_EQ(exec_unit(u), 0);
        return u;
    }
    static void sums(const std::vector<float> &v, double &pos, double &neg)
    {
        pos = neg = 0;
        // The conditional yields a reference, so e is added to one of the two sums. Zeros go to
        // pos.
        for (float e : v) (e < 0 ? neg : pos) += e;
    }
};

TEST_F(MaskGen, ZoomStartsAtOneAndAverageIsNormalised)
{
    unitptr u = eye_mask_gen(4, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "eye_mask_gen");
    EXPECT_EQ(pin(u, false, 0)->type, 'i');
    // Read from a fresh unit, before make, which writes the zoom itself.
    EXPECT_EQ(scalar(u, 2, 0), 1.0f);
    u = make(4, 9);
    // 1/16 is a power of two and exact in float, so equality can be asked for.
    EXPECT_EQ(outs(u, 0), std::vector<float>(16, 1.0f / 16));
}

// Every type: positive weights sum to 1, negative ones to -1, all within -1 .. 1.
TEST_F(MaskGen, EveryTypeIsNormalisedBySign)
{
    // The two flags tell which signs the type's weights have; a class without weights must sum to
    // 0 instead of 1 or -1.
    struct Case {
        int type;
        bool negatives, positives;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, true}, {3, true, true}, {4, true, true},
                 {5, true, true},  {6, true, true}, {7, true, true}, {8, true, true}, {12, true, false}};
    for (const Case &c : cases)
        for (float orientation : {0.0f, 30.0f, 135.0f}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << orientation);
            const std::vector<float> v = outs(make(9, c.type, orientation, 2.5f), 0);
            double pos, neg;
            sums(v, pos, neg);
            EXPECT_NEAR(pos, c.positives ? 1.0 : 0.0, 1e-5);
            EXPECT_NEAR(neg, c.negatives ? -1.0 : 0.0, 1e-5);
            for (float e : v) {
                EXPECT_GE(e, -1.0f);
                EXPECT_LE(e, 1.0f);
            }
        }
    // An unknown type: -1 everywhere, normalised to -1/(m m).
    EXPECT_EQ(outs(make(3, 12), 0), std::vector<float>(9, -1.0f / 9));
}

TEST_F(MaskGen, GaussAndItsFirstDerivative)
{
    const int m = 5;
    const std::vector<float> gauss = outs(make(m, 0), 0);
    // The reference weight at zoom 1 is exp(-(squared distance from the centre)). For m = 5 the
    // centre is index 2 and a corner weighs exp(-8) before the division by the total.
    double total = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) total += std::exp(-((i - 2.0) * (i - 2.0) + (j - 2.0) * (j - 2.0)));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            EXPECT_NEAR(gauss[i * m + j], std::exp(-((i - 2.0) * (i - 2.0) + (j - 2.0) * (j - 2.0))) / total, 1e-6);

    // At orientation 0 the first derivative is antisymmetric in the first index.
    const std::vector<float> first = outs(make(m, 1), 0);
    // For the middle row, i = 2, this compares a value with its own negative, so that row must be
    // 0.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) EXPECT_FLOAT_EQ(first[i * m + j], -first[(m - 1 - i) * m + j]) << i << " " << j;
    // Fixes the sign, which antisymmetry alone leaves open: the negated mask would pass the loop
    // above.
    EXPECT_LT(first[4 * m + 2], 0);
    // Turned by 90 degrees it is antisymmetric in the second.
    const std::vector<float> turned = outs(make(m, 1, 90), 0);
    // A tolerance is used because the cosine of 90 degrees is not exactly 0 in floating point.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) EXPECT_NEAR(turned[i * m + j], -turned[i * m + m - 1 - j], 1e-6) << i << " " << j;
}

// Side 0 writes nothing; a sign class whose sum is 0 is not divided by it.
TEST_F(MaskGen, EmptyMaskAndZeroSums)
{
    // Side 0 still makes a unit that runs without error; its output pin has no elements.
    unitptr empty = make(0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(pin(empty, true, 0)->dim, 0);

    // 1 x 1 of type 1: -2 q E with q = 0.
    const std::vector<float> one = outs(make(1, 1), 0);
    // Stops the test before the element access below if the output is not a single value.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], 0.0f);
    EXPECT_FALSE(std::isnan(one[0]));
    // Type 3 at 3 x 3: the middle column is 0, the others carry both signs.
    const std::vector<float> third = outs(make(3, 3), 0);
    for (float e : third) EXPECT_FALSE(std::isnan(e));
}

}  // namespace
