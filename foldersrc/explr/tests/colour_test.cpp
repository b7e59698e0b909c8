// The colour and skin units against the formulas and the named colours.
#include <cmath>
#include <limits>

#include "explr_test_util.h"
#include "vok_colour.h"

namespace {

using explr_test::messages;
using explr_test::UnitTest;

TEST_F(UnitTest, Rgb2HsiOfNamedColours)
{
    // The hue circle has length 256 here, so a sector is 256 / 6 = 42.67 wide: yellow lies at 1
    // sector, green at 2, blue at 4. For 200, 100, 50 the spread is 150, so hue is (100 - 50) /
    // 150 * 42.67 = 14.22, saturation 255 * 150 / 200 = 191.25 and intensity the maximum, 200.
    // Grey has no spread and gets hue and saturation 0.
    struct Case {
        unsigned char r, g, b;
        float hue, sat, inten;
    } cases[] = {{255, 0, 0, 0, 255, 255},
                 {0, 255, 0, 85.333336f, 255, 255},
                 {0, 0, 255, 170.66667f, 255, 255},
                 {100, 100, 100, 0, 0, 100},
                 // Red is checked first: sector 6 - 1.
                 {255, 0, 255, 213.33333f, 255, 255},
                 {255, 255, 0, 42.666668f, 255, 255},
                 {200, 100, 50, 14.222222f, 191.25f, 200}};
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    unitptr u = eye_rgb2hsi(n, 1, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "eye_rgb2hsi");
    // The pins must hold bytes before their values are cast to unsigned char below; a float pin
    // would be filled with nonsense.
    for (int c = 0; c < 3; ++c) ASSERT_EQ(pin(u, false, c)->type, 'c');
    auto *red = static_cast<unsigned char *>(pin(u, false, 0)->val), *green = static_cast<unsigned char *>(pin(u, false, 1)->val),
         *blue = static_cast<unsigned char *>(pin(u, false, 2)->val);
    for (int i = 0; i < n; ++i) red[i] = cases[i].r, green[i] = cases[i].g, blue[i] = cases[i].b;
    EXPECT_EQ(exec_unit(u), 0);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << int(cases[i].r) << " " << int(cases[i].g) << " " << int(cases[i].b));
        EXPECT_FLOAT_EQ(out(u, 0)[i], cases[i].hue);
        EXPECT_FLOAT_EQ(out(u, 1)[i], cases[i].sat);
        EXPECT_FLOAT_EQ(out(u, 2)[i], cases[i].inten);
    }
}

TEST_F(UnitTest, Hsi2RgbByInputFormat)
{
    // Pixels: hue 0 (red), 42.5 (yellow), 127.5 (cyan), 212.5 (magenta), with
    // saturation 128 and intensity 200.
    const std::vector<float> hue = {0, 42.5f, 127.5f, 212.5f}, sat(4, 128), inten(4, 200);
    // The hues are 0, 1, 3 and 5 sixths of 255, so this direction uses a circle of 255, not 256.
    // With saturation 128 a channel at 0 rises to 255 - 128 = 127, and intensity 200 scales that
    // to 127 * 200 / 255 = 99.6. Where the format leaves out the hue, all four pixels come out
    // alike.
    struct Case {
        int format;
        std::vector<std::vector<float>> rgb;  // per pixel
    } cases[] = {
        // "--I": grey of the intensity.
        {6, {{200, 200, 200}, {200, 200, 200}, {200, 200, 200}, {200, 200, 200}}},
        // "H--": the pure hue at full saturation and intensity.
        {3, {{255, 0, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}},
        // "HSI": 255 - (255 - v) s / 255, scaled by i / 255.
        {0,
         {{200, (255 - 255 * 128 / 255.0f) * 200 / 255, (255 - 255 * 128 / 255.0f) * 200 / 255},
          {200, 200, (255 - 255 * 128 / 255.0f) * 200 / 255},
          {(255 - 255 * 128 / 255.0f) * 200 / 255, 200, 200},
          {200, (255 - 255 * 128 / 255.0f) * 200 / 255, 200}}},
        // "-S-": red desaturated, at full intensity.
        {5, std::vector<std::vector<float>>(4, {255, 255 - 255 * 128 / 255.0f, 255 - 255 * 128 / 255.0f})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        unitptr u = eye_hsi2rgb(2, 2, c.format, top);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u->label, "eye_hsi2rgb");
        set(u, 0, hue);
        set(u, 1, sat);
        set(u, 2, inten);
        EXPECT_EQ(exec_unit(u), 0);
        // The expected values are worked out in float in a different order of steps, hence a
        // tolerance instead of equality.
        for (int i = 0; i < 4; ++i)
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out(u, ch)[i], c.rgb[i][ch], 1e-3) << "pixel " << i << " channel " << ch;
        remove_unit(u);
    }
}

// Side 200: the centre has hue and saturation 0; its three neighbours
// towards the upper left are never written; the quadrants mirror the hue.
TEST_F(UnitTest, ColorsDrawsTheDisc)
{
    // The odd side 201 is expected to give maps of 200 by 200, which puts the centre at row 100,
    // column 100.
    unitptr u = colors(201, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "colors");
    const int side = 200;
    ASSERT_EQ(pin(u, true, 0)->dim, side * side);
    EXPECT_EQ(scalar(u, 0, 0), 1.0f);
    scalar(u, 0, 0) = 0.75f;
    // No hue, saturation or intensity expected here is negative, so a -1 left after the run marks
    // a pixel that was not written.
    for (int c = 0; c < 3; ++c) fill(out(u, c), side * side, -1);
    EXPECT_EQ(exec_unit(u), 0);
    auto at = [&](int c, int row, int col) { return out(u, c)[row * side + col]; };
    EXPECT_EQ(at(0, 100, 100), 0);
    EXPECT_EQ(at(1, 100, 100), 0);
    EXPECT_EQ(at(2, 100, 100), 0.75f);
    for (auto rc : {std::make_pair(100, 99), std::make_pair(99, 100), std::make_pair(99, 99)})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(at(c, rc.first, rc.second), -1) << rc.first << "," << rc.second;
    // r = 3, c = 4: d = 5.
    const float h = static_cast<float>(std::acos(4 / 5.0f) * 40.58451048843331), s = 5.0f * 255 / 100;
    // The factor 40.58 is 255 / (2 pi), so h is acos(0.8) = 0.6435 rad, or about 26.1, and s is 5
    // * 255 / 100 = 12.75. Above and to the left of the centre the offsets count one less: row 96
    // stands for 3 and column 95 for 4, so all four pixels have distance 5.
    EXPECT_FLOAT_EQ(at(0, 103, 104), h);
    EXPECT_FLOAT_EQ(at(0, 103, 95), 127.5f - h);
    EXPECT_FLOAT_EQ(at(0, 96, 104), 255 - h);
    EXPECT_FLOAT_EQ(at(0, 96, 95), h + 127.5f);
    for (auto rc : {std::make_pair(103, 104), std::make_pair(103, 95), std::make_pair(96, 104), std::make_pair(96, 95)}) {
        EXPECT_FLOAT_EQ(at(1, rc.first, rc.second), s);
        EXPECT_EQ(at(2, rc.first, rc.second), 0.75f);
    }
    // Every other pixel is written.
    int unwritten = 0;
    // The three neighbours checked above account for the whole count, so 3 means that there is no
    // further gap.
    for (int i = 0; i < side * side; ++i) unwritten += out(u, 2)[i] == -1;
    EXPECT_EQ(unwritten, 3);
}

// Hue centre 10: hue 245 lies 0 away the short way round, hue 0 lies 10 away.
TEST_F(UnitTest, SkinRatesTheHueDistance)
{
    unitptr u = skin(5, 1, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "skin");
    ASSERT_EQ(u->inp[3]->npins, 5);
    const float hc = 10, sc = 100, hv = 20, sv = 40, low = 50;
    const float p[] = {hc, sc, hv, sv, low};
    // The scalar pins take hue centre, saturation centre, hue spread, saturation spread and lowest
    // intensity, in this order.
    for (int k = 0; k < 5; ++k) scalar(u, 3, k) = p[k];
    set(u, 0, {245, 0, 10, 10, 30.5f});
    set(u, 1, {100, 100, 130.9f, 100, 100});
    set(u, 2, {255, 255, 255, 49.9f, 50});
    EXPECT_EQ(exec_unit(u), 0);
    // The distances are whole numbers: saturation 130.9 against 100 counts as 30 and hue 30.5
    // against 10 as 20. They are divided by their spreads and added before squaring, so rate(0,
    // 30) has t = 0.75 and gives about 0.755.
    auto rate = [&](int dh, int ds) {
        const float t = static_cast<float>(dh) / hv + static_cast<float>(ds) / sv;
        return static_cast<float>(std::exp(-0.5 * static_cast<double>(t * t)));
    };
    EXPECT_EQ(out(u, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(out(u, 0)[1], rate(10, 0));
    EXPECT_FLOAT_EQ(out(u, 0)[2], rate(0, 30));
    EXPECT_EQ(out(u, 0)[3], 0.0f);  // below the intensity threshold
    // Intensity 50 equals the threshold and is still rated; only 49.9 above falls under it.
    EXPECT_FLOAT_EQ(out(u, 0)[4], rate(20, 0));
}

// The histogram accumulates: a second run doubles every count. Pixels whose
// cell would lie outside 0 to 255 are not counted.
TEST_F(UnitTest, VisskinAccumulatesInRangeOnly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> hue = {10, 10, 255.9f, 0, -1, 300, 20, nan, 20},
                             sat = {3, 3, 255, 0, 5, 5, 256, 5, -2};
    unitptr u = visskin(static_cast<int>(hue.size()), 1, top);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, "visskin");
    ASSERT_EQ(pin(u, true, 0)->dim, 65536);
    set(u, 0, hue);
    set(u, 1, sat);
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(exec_unit(u), 0);
        // Rows are saturation and columns hue. Two pixels share cell 3 * 256 + 10 = 778, hue 255.9
        // is cut to 255 and lands in the last cell, and 0, 0 lands in the first; the other five
        // are out of range or NaN. Run 2 therefore expects 4, 2 and 2.
        std::vector<float> e(65536, 0);
        e[3 * 256 + 10] = 2.0f * run;
        e[255 * 256 + 255] = 1.0f * run;
        e[0] = 1.0f * run;
        EXPECT_EQ(outs(u, 0), e) << "run " << run;
    }
}

TEST_F(UnitTest, ColourUnitsRefuseBadSizesAndHosts)
{
    messages().clear();
    // 65536 * 65536 is 2^32, more than an int element count can hold.
    EXPECT_EQ(skin(1 << 16, 1 << 16, top), nullptr);
    EXPECT_TRUE(said("skin: failed to create unit!"));
    EXPECT_EQ(eye_rgb2hsi(-1, 2, top), nullptr);
    EXPECT_TRUE(said("eye_rgb2hsi: failed to create unit!"));
    messages().clear();
    // The host pointer is not null but points to something that is no unit, so a plain null check
    // would not be enough to refuse it.
    EXPECT_EQ(colors(10, reinterpret_cast<unitptr>(&messages())), nullptr);
    EXPECT_TRUE(said("colors: illegal host unit!"));
    // None of the refused constructions may leave a half-made unit under top.
    EXPECT_EQ(top->first, nullptr);
}

}  // namespace
