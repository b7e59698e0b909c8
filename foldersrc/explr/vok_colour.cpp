// The colour and skin units: RGB and HSI planes converted both ways, a
// colour disc, a skin-colour rating and a hue-saturation histogram.
#include "vok_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "explr_unit.h"

namespace {

// 256/6: the width of a hue sector on the scale 0 to 255.
constexpr double kSector = 42.666666666666664;
// 255/(2 pi): radians to hue.
constexpr double kHuePerRadian = 40.58451048843331;

// Parameter block shared by eye_rgb2hsi, skin and visskin. Their exec methods take the element
// count as xdim * ydim, the same product the constructor sized the image planes with, so the two
// fields must not change after construction.
struct PlaneBlock {
    int32_t xdim, ydim;
};

// The three flags are 0 or 1. The constructor decodes them from the format once, so the exec
// method only tests them for each pixel.
struct Hsi2RgbBlock {
    int32_t dx, dy, useHue, useSaturation, useIntensity;
};

// Holds half the side, so the disc has an even side: side 7 is stored as 3 and gives a 6 x 6 disc.
struct ColorsBlock {
    int32_t half;
};

// A unit of n-element planes: `in` input fields of the element tag, `out`
// float output fields.
unitptr planes(int n, unsigned tag, int in, int out, unitptr host)
{
    // A negative count marks dimensions that elements() did not accept; the null result then goes
    // through make in the constructor.
    if (n < 0) return nullptr;
    // The two counts form one decimal key: 3 inputs and 3 outputs select case 33. A pair without a
    // case makes no unit.
    switch (in * 10 + out) {
    case 33:
        return primitive_unit(VOK_INP, tag, n, VOK_INP, tag, n, VOK_INP, tag, n, VOK_OUT, VOK_FLOAT, n, VOK_OUT,
                              VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
    case 21:
        return primitive_unit(VOK_INP, tag, n, VOK_INP, tag, n, VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
    default:
        return nullptr;
    }
}

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr eye_rgb2hsi(int dx, int dy, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_rgb2hsi", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("eye_rgb2hsi", host)) return nullptr;
        unitptr u = planes(explr::elements({dx, dy}), VOK_BYTE, 3, 3, host);
        return explr::make<PlaneBlock>("eye_rgb2hsi", u, exec_eye_rgb2hsi, [&](PlaneBlock &b) { b = {dx, dy}; });
    });
}

// Intensity is the largest channel, saturation the spread (largest minus smallest) relative to the
// largest, and hue a position in six sectors. RGB (255, 128, 0) has spread 1 and sector 0.502,
// which gives hue 21.4, saturation 255 and intensity 255.
ZEL_PLUGIN_API int exec_eye_rgb2hsi(unitptr u)
{
    const PlaneBlock &b = *explr::blockOf<PlaneBlock>(u);
    const unsigned char *red = explr::inBytes(u, 0), *green = explr::inBytes(u, 1), *blue = explr::inBytes(u, 2);
    float *hue = explr::outFloats(u, 0), *sat = explr::outFloats(u, 1), *inten = explr::outFloats(u, 2);
    for (int i = 0, n = b.xdim * b.ydim; i < n; ++i) {
        const int r = red[i], g = green[i], bl = blue[i];
        const int mx = std::max(r, std::max(g, bl)), mn = std::min(r, std::min(g, bl));
        inten[i] = (static_cast<float>(mx) / 255) * 255;
        // Grey has no hue, and its spread of 0 would be a divisor below. Black leaves here too, so
        // mxf is above 0 when the saturation is computed.
        if (mn == mx) {
            hue[i] = 0;
            sat[i] = 0;
            continue;
        }
        const float rf = r / 255.0f, gf = g / 255.0f, bf = bl / 255.0f, mxf = mx / 255.0f;
        const float delta = mxf - mn / 255.0f;
        sat[i] = (delta / mxf) * 255;
        float sector;
        if (r == mx) sector = (gf - bf) / delta;  // red first: it wins ties
        else if (g == mx) sector = (bf - rf) / delta + 2;
        else sector = (rf - gf) / delta + 4;
        // Only the red branch can be negative, where blue exceeds green. RGB (255, 0, 128) gives
        // -0.502, which becomes 5.498 and hue 234.6.
        if (sector < 0) sector += 6;
        hue[i] = static_cast<float>(sector * kSector);
    }
    return 0;
}

ZEL_PLUGIN_API unitptr eye_hsi2rgb(int dx, int dy, int format, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_hsi2rgb", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("eye_hsi2rgb", host)) return nullptr;
        unitptr u = planes(explr::elements({dx, dy}), VOK_FLOAT, 3, 3, host);
        // Subtracting from 7 turns the format into a bit mask with hue in bit 2, saturation in bit
        // 1 and intensity in bit 0. Format 0 gives 7, all three planes; format 3 gives 4, hue
        // alone; format 6 gives 1, intensity alone.
        const int code = 7 - format;
        return explr::make<Hsi2RgbBlock>("eye_hsi2rgb", u, exec_eye_hsi2rgb, [&](Hsi2RgbBlock &b) {
            b = {dx, dy, (code >> 2) & 1, (code >> 1) & 1, code & 1};
        });
    });
}

// Each pixel starts as the pure colour of its hue, is mixed towards white as saturation falls, and
// is then scaled by intensity. Hue 0, saturation 127.5 and intensity 255 give (255, 127.5, 127.5).
ZEL_PLUGIN_API int exec_eye_hsi2rgb(unitptr u)
{
    const Hsi2RgbBlock &b = *explr::blockOf<Hsi2RgbBlock>(u);
    const float *hue = explr::inFloats(u, 0), *sat = explr::inFloats(u, 1), *inten = explr::inFloats(u, 2);
    float *rgb[3] = {explr::outFloats(u, 0), explr::outFloats(u, 1), explr::outFloats(u, 2)};
    for (int i = 0, n = b.dx * b.dy; i < n; ++i) {
        // Without the hue plane the base stays pure red, so a format with saturation but no hue
        // gives shades of red.
        float base[3] = {255, 0, 0};
        if (b.useHue) {
            // Hue 0 to 255 becomes 0 to 6, and in each sector one channel is full, one is 0 and
            // one ramps. Hue 63.75 gives h = 1.5 and the base (127.5, 255, 0). Hue 255 gives h = 6
            // and lands on red again, like hue 0.
            const float h = hue[i] * 6 / 255;
            if (h < 1) base[0] = 255, base[1] = 255 * h, base[2] = 0;
            else if (h < 2) base[0] = 255 * (2 - h), base[1] = 255, base[2] = 0;
            else if (h < 3) base[0] = 0, base[1] = 255, base[2] = 255 * (h - 2);
            else if (h < 4) base[0] = 0, base[1] = 255 * (4 - h), base[2] = 255;
            else if (h < 5) base[0] = 255 * (h - 4), base[1] = 0, base[2] = 255;
            else base[0] = 255, base[1] = 0, base[2] = 255 * (6 - h);
        }
        // A missing saturation counts as full when hue is used, so that the hue shows, and as 0
        // otherwise, which cancels the red base and leaves greys.
        const float s = b.useSaturation ? sat[i] : b.useHue ? 255.0f : 0.0f;
        const float in = b.useIntensity ? inten[i] : 255.0f;
        for (int c = 0; c < 3; ++c) rgb[c][i] = (255 - (255 - base[c]) * s / 255) * in / 255;
    }
    return 0;
}

ZEL_PLUGIN_API unitptr colors(int side, unitptr host)
{
    return zel_plugin_guard<unitptr>("colors", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("colors", host)) return nullptr;
        const int half = side / 2, n = explr::elements({2 * static_cast<int64_t>(half), 2 * static_cast<int64_t>(half)});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n,
                                           VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
        u = explr::make<ColorsBlock>("colors", u, exec_colors, [&](ColorsBlock &b) { b = {half}; });
        // Start value of the input that exec_colors copies into its intensity plane; it can only
        // be set once the unit exists.
        if (u) explr::inScalar(u, u->ninp - 1, 0) = 1.0f;
        return u;
    });
}

ZEL_PLUGIN_API int exec_colors(unitptr u)
{
    const int h = explr::blockOf<ColorsBlock>(u)->half, side = 2 * h;
    const float in = explr::inScalar(u, 0, 0);
    float *hue = explr::outFloats(u, 0), *sat = explr::outFloats(u, 1), *inten = explr::outFloats(u, 2);
    auto put = [&](int row, int col, float hv, float sv) {
        const int i = row * side + col;
        hue[i] = hv;
        sat[i] = sv;
        inten[i] = in;
    };
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < h; ++c) {
            const float d = static_cast<float>(std::sqrt(static_cast<double>(r) * r + static_cast<double>(c) * c));
            // At r = c = 0 the quotient c / d below would be 0 / 0, so the centre element gets hue
            // 0 and saturation 0 directly.
            if (d == 0) {
                put(h, h, 0, 0);
                continue;
            }
            // Both r and c are at least 0, so the angle lies between 0 and a quarter turn and hv
            // between 0 and 63.75.
            const float hv = static_cast<float>(std::acos(static_cast<double>(c / d)) * kHuePerRadian);
            const float sv = d * 255 / static_cast<float>(h);
            // A full turn is 255, so half a turn is 127.5: mirroring the column gives 127.5 - hv,
            // mirroring the row 255 - hv, and mirroring both hv + 127.5.
            put(h + r, h + c, hv, sv);
            put(h + r, h - 1 - c, 127.5f - hv, sv);
            put(h - 1 - r, h + c, 255 - hv, sv);
            put(h - 1 - r, h - 1 - c, hv + 127.5f, sv);
        }
    return 0;
}

ZEL_PLUGIN_API unitptr skin(int xdim, int ydim, unitptr host)
{
    return zel_plugin_guard<unitptr>("skin", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("skin", host)) return nullptr;
        const int n = explr::elements({xdim, ydim});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n,
                                           VOK_INP, VOK_SCALAR, 5, VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
        return explr::make<PlaneBlock>("skin", u, exec_skin, [&](PlaneBlock &b) { b = {xdim, ydim}; });
    });
}

// Adds the hue and saturation distances, each divided by its own width, and rates the pixel exp(-t
// * t / 2). With a hue distance of 10, hv 20 and no saturation distance, t is 0.5 and the rating
// 0.88. The widths hv and sv are divisors and need values other than 0.
ZEL_PLUGIN_API int exec_skin(unitptr u)
{
    const PlaneBlock &b = *explr::blockOf<PlaneBlock>(u);
    const float *hue = explr::inFloats(u, 0), *sat = explr::inFloats(u, 1), *inten = explr::inFloats(u, 2);
    const float hc = explr::inScalar(u, 3, 0), sc = explr::inScalar(u, 3, 1), hv = explr::inScalar(u, 3, 2),
                sv = explr::inScalar(u, 3, 3), low = explr::inScalar(u, 3, 4);
    float *out = explr::outFloats(u, 0);
    for (int i = 0, n = b.xdim * b.ydim; i < n; ++i) {
        // The hue distance the short way round the circle of hues.
        const int dh = std::min(std::abs(explr::truncated(hue[i] - 255 + hc)), std::abs(explr::truncated(hue[i] - hc)));
        const int ds = std::abs(explr::truncated(sat[i] - sc));
        const float t = static_cast<float>(dh) / hv + static_cast<float>(ds) / sv;
        const float value = static_cast<float>(std::exp(-0.5 * static_cast<double>(t * t)));
        // Pixels darker than the fifth scalar are rated 0 whatever their colour.
        out[i] = inten[i] < low ? 0.0f : value;
    }
    return 0;
}

// The output has 65536 elements, 256 x 256 cells, whatever the image size; xdim and ydim only size
// the two inputs.
ZEL_PLUGIN_API unitptr visskin(int xdim, int ydim, unitptr host)
{
    return zel_plugin_guard<unitptr>("visskin", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("visskin", host)) return nullptr;
        const int n = explr::elements({xdim, ydim});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, 65536,
                                           VOK_HOST, host);
        return explr::make<PlaneBlock>("visskin", u, exec_visskin, [&](PlaneBlock &b) { b = {xdim, ydim}; });
    });
}

// Adds to the output without clearing it, so each call counts on top of the earlier ones.
// Saturation 10.9 and hue 20.2 raise element 10 * 256 + 20 = 2580.
ZEL_PLUGIN_API int exec_visskin(unitptr u)
{
    const PlaneBlock &b = *explr::blockOf<PlaneBlock>(u);
    const float *hue = explr::inFloats(u, 0), *sat = explr::inFloats(u, 1);
    float *histogram = explr::outFloats(u, 0);
    for (int i = 0, n = b.xdim * b.ydim; i < n; ++i) {
        // Hue and saturation name a cell by their integer parts; a pixel
        // whose cell lies outside 0 to 255 (or that has none) is not counted.
        const double hq = std::trunc(hue[i]), sq = std::trunc(sat[i]);
        // Written as a negated acceptance so that NaN, which fails each comparison, is skipped as
        // well. The test must come before the conversions to int, which are undefined for NaN or
        // values out of range.
        if (!(hq >= 0 && hq <= 255 && sq >= 0 && sq <= 255)) continue;
        histogram[static_cast<int>(sq) * 256 + static_cast<int>(hq)] += 1;
    }
    return 0;
}

}  // extern "C"
