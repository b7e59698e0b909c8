// The gaze, cone and coordinate units: the gaze mask and its reset, the
// cone and its centre square, positions from steps, index conversion, and
// the text reader of stscan.
#include <cmath>
#include <cstring>

#include "explr_test_util.h"
#include "vok_gaze.h"

namespace {

using explr_test::messages;
using explr_test::UnitTest;

struct Gaze : UnitTest {
    static float output(unitptr u, int field, int k) { return *vok_out_cell(u, field, k); }
    static void step(unitptr u, float dx, float dy)
    {
        in(u, 0)[0] = dx;
        in(u, 0)[1] = dy;
        EXPECT_EQ(exec_unit(u), 0);
    }
};

TEST_F(Gaze, WholeImageVisibleAtGazeZeroAndBlockedAfterTwentyDegrees)
{
    unitptr u = gazeblock(30, 30, 100, 74, 30, 30, 30, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "gazeblock");
    const int n = 100 * 74;
    ASSERT_EQ(pin(u, true, 0)->dim, n);
    fill(out(u, 0), n, 7);
    step(u, 0, 0);
    EXPECT_EQ(outs(u, 0), std::vector<float>(n, 0));
    step(u, 20, 0);
    EXPECT_EQ(outs(u, 0), std::vector<float>(n, 255));
    EXPECT_EQ(outs(u, 1), (std::vector<float>{20, -0.0f}));
    step(u, 0, 0);
    EXPECT_EQ(output(u, 1, 0), 20);

    // Reset: the gaze is (0, -0) again.
    ctrl_unit(-21, u);
    step(u, 0, 0);
    EXPECT_EQ(output(u, 1, 0), 0);
    EXPECT_EQ(output(u, 1, 1), 0);
    EXPECT_TRUE(std::signbit(output(u, 1, 1)));
    EXPECT_EQ(outs(u, 0), std::vector<float>(n, 0));
    ctrl_unit(-8, u);
    step(u, 1, 2);
    EXPECT_EQ(outs(u, 1), (std::vector<float>{1, -2}));
}

// 4 x 4 pixels of a degree each, 3 degrees visible: the gaze moves the
// window, and row j = 0 of the angles is the image's bottom row.
TEST_F(Gaze, WindowMovesWithTheGazeAndRowsCountFromTheBottom)
{
    unitptr u = gazeblock(3, 3, 4, 4, 1, 1, 0, top);
    ASSERT_NE(u, nullptr);
    step(u, 0, 0);
    // Columns and angle rows 1 .. 3 are visible; angle row 0 is image row 3.
    const float B = 255;
    EXPECT_EQ(outs(u, 0), (std::vector<float>{B, 0, 0, 0, B, 0, 0, 0, B, 0, 0, 0, B, B, B, B}));
    step(u, 1, -1);
    // Now columns 0 .. 2 and angle rows 0 .. 2 (image rows 1 .. 3).
    EXPECT_EQ(outs(u, 0), (std::vector<float>{B, B, B, B, 0, 0, 0, B, 0, 0, 0, B, 0, 0, 0, B}));
}

// Pixels per degree of 0 or below stop every step with error 2, the gaze
// integrated and the outputs unchanged.
TEST_F(Gaze, NonPositivePixelsPerDegreeStopWithTheError)
{
    struct Case {
        float px, py;
    } cases[] = {{0, 0}, {-1, 30}, {30, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << " " << c.py);
        unitptr u = gazeblock(30, 30, 10, 8, c.px, c.py, 30, top);
        ASSERT_NE(u, nullptr);
        fill(out(u, 0), 80, 3);
        fill(out(u, 1), 2, 4);
        for (int k = 0; k < 2; ++k) {
            messages().clear();
            step(u, 1, 1);
            EXPECT_TRUE(said("gazeblock: illegal host unit!"));
        }
        EXPECT_EQ(outs(u, 0), std::vector<float>(80, 3));
        EXPECT_EQ(outs(u, 1), (std::vector<float>{4, 4}));
        remove_unit(u);
    }
}

TEST_F(Gaze, ConeFallsOffWithTheAngleAndClearsTheCentre)
{
    const int x = 9, y = 7, b = 3;
    unitptr u = cone(x, y, b, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "cone");
    // The direction of pixel (0, 0) from the centre (4, 3).
    const float phi = static_cast<float>((std::atan2(-3, -4) + 3.14159265) * 57.324840764331206);
    scalar(u, 0, 0) = phi;
    scalar(u, 0, 1) = 1;
    EXPECT_EQ(exec_unit(u), 0);
    int bright = 0;
    for (int r = 0; r < y; ++r)
        for (int c = 0; c < x; ++c) {
            const float v = out(u, 0)[r * x + c];
            if (r >= 2 && r <= 4 && c >= 3 && c <= 5) {
                EXPECT_EQ(v, 0) << r << " " << c;
                continue;
            }
            const double a = (std::atan2(r - 3, c - 4) + 3.14159265) * 57.324840764331206;
            const int d = std::abs(static_cast<int>(a - phi));
            EXPECT_FLOAT_EQ(v, static_cast<float>(255 * std::exp(-static_cast<double>(d)))) << r << " " << c;
            if (std::fabs(a - phi) < 1) {
                EXPECT_EQ(v, 255);
                ++bright;
            }
        }
    EXPECT_GT(bright, 0);

    // A blob larger than the image clears all of it, and nothing beyond.
    unitptr big = cone(x, y, 40, top);
    ASSERT_NE(big, nullptr);
    scalar(big, 0, 1) = 1;
    EXPECT_EQ(exec_unit(big), 0);
    EXPECT_EQ(outs(big, 0), std::vector<float>(x * y, 0));
    // Blob 0 clears nothing.
    unitptr none = cone(x, y, 0, top);
    ASSERT_NE(none, nullptr);
    scalar(none, 0, 1) = 1000;
    EXPECT_EQ(exec_unit(none), 0);
    for (float v : outs(none, 0)) EXPECT_GT(v, 0);
}

TEST_F(Gaze, AbskorWalksBackFromTheMidPoint)
{
    unitptr u = abskor(3, 240, 220, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "abskor");
    EXPECT_EQ(in(u, 0)[0], 1.0f);
    set(u, 0, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(outs(u, 0), (std::vector<float>{236, 214, 239, 218, 240, 220}));

    // A step (0, 0) gives the pair (0, 0), the walk goes on; fractions truncate.
    unitptr v = abskor(4, 10, 20, top);
    ASSERT_NE(v, nullptr);
    set(v, 0, {1.5f, -2.5f, 0, 0, 2, 2, 9, 9});
    EXPECT_EQ(exec_unit(v), 0);
    EXPECT_EQ(outs(v, 0), (std::vector<float>{7, 20, 0, 0, 9, 22, 10, 20}));

    // No pairs: nothing to write.
    unitptr empty = abskor(0, 1, 1, top);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(exec_unit(empty), 0);
}

TEST_F(Gaze, IndexConversionBothWays)
{
    unitptr to1 = indexconversion(10, 10, 0, top), to2 = indexconversion(10, 10, 1, top);
    ASSERT_TRUE(to1 && to2);
    EXPECT_STREQ(to1->label, "indexconversion");
    ASSERT_EQ(to1->ninp, 2);
    ASSERT_EQ(to1->nout, 1);
    ASSERT_EQ(to2->ninp, 1);
    ASSERT_EQ(to2->nout, 2);
    EXPECT_EQ(scalar(to1, 1, 0), 1.0f);
    EXPECT_EQ(scalar(to2, 0, 0), 1.0f);
    struct Case {
        float index, slower, faster;
    } cases[] = {{37, 3, 7}, {0, 0, 0}, {9.9f, 0, 9}, {-37, -3, -7}, {100, 10, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        scalar(to2, 0, 0) = c.index;
        EXPECT_EQ(exec_unit(to2), 0);
        EXPECT_EQ(*vok_out_cell(to2, 0, 0), c.slower);
        EXPECT_EQ(*vok_out_cell(to2, 1, 0), c.faster);
        scalar(to1, 0, 0) = c.slower;
        scalar(to1, 1, 0) = c.faster;
        EXPECT_EQ(exec_unit(to1), 0);
        EXPECT_EQ(*vok_out_cell(to1, 0, 0), std::trunc(c.index));
    }
    for (int direction : {0, 1}) {
        messages().clear();
        EXPECT_EQ(indexconversion(10, 0, direction, top), nullptr);
        EXPECT_TRUE(said("indexconversion: failed to create unit!"));
    }
}

TEST_F(Gaze, StscanReadsEveryOtherWordFromTheSixth)
{
    unitptr u = stscan(top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "stscan");
    EXPECT_EQ(pin(u, false, 0)->type, 't');
    EXPECT_EQ(u->out[0]->npins, 5);
    struct Case {
        const char *line;
        std::vector<float> pins;  // 9 marks a pin that was not written
    } cases[] = {
        {"a b c d e 1.5 w 2.5 w 3.5 w 4.5 w 5.5", {1.5f, 2.5f, 3.5f, 4.5f, 5.5f}},
        {"  a\tb c\nd e   -1e2 w +.25 w 3 w 4.5x w 5 trailing words", {-100, 0.25f, 3, 4.5f, 5}},
        {"a b c d e 1 w x w 3 w 4 w 5", {1, 9, 9, 9, 9}},
        {"a b c d e 1 w 2", {1, 2, 9, 9, 9}},
        {"a b c d e f 1 2 3", {9, 9, 9, 9, 9}},
        {"a b c d e nan w 2", {9, 9, 9, 9, 9}},
        {"", {9, 9, 9, 9, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        for (int k = 0; k < 5; ++k) *vok_out_cell(u, 0, k) = 9;
        VokInpStrCpy(u, 0, 0, c.line);
        EXPECT_EQ(exec_unit(u), 0);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(*vok_out_cell(u, 0, k), c.pins[k]) << k;
    }
}

// The reader keeps to its length, whether or not a NUL ends the text.
TEST_F(Gaze, StscanReaderKeepsToItsLength)
{
    const char line[] = "a b c d e 1 w 2 w 3 w 4 w 5";
    float v[5] = {};
    EXPECT_EQ(explr::scanWords(line, sizeof line, v), 5);
    EXPECT_EQ(explr::scanWords(line, std::strlen("a b c d e 1 w 2 w 3"), v), 3);
    EXPECT_EQ(explr::scanWords(line, std::strlen("a b c d e 1 w 2 w 3") - 1, v), 2);
    const std::vector<char> unterminated(line, line + std::strlen(line));
    EXPECT_EQ(explr::scanWords(unterminated.data(), unterminated.size(), v), 5);
    EXPECT_EQ(v[4], 5);
    EXPECT_EQ(explr::scanWords(nullptr, 10, v), 0);
}

}  // namespace
