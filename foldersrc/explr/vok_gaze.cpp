// The gaze, cone and coordinate units: the mask of what lies outside the
// gaze, a directional cone, positions from relative steps, index conversion
// and five numbers read out of a text line.
#include "vok_gaze.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "explr_unit.h"

namespace {

// The first seven words are set once by the constructor; gx and gy are the gaze summed up over all
// steps, in degrees, so they must survive from one exec call to the next.
struct GazeBlock {
    int32_t ax, ay, x, y;
    float px, py;
    int32_t range;
    float gx, gy;
};
// The block must stay nine 4-byte words without padding; a new or wider field breaks the build
// here.
static_assert(sizeof(GazeBlock) == 9 * 4, "9 words");

struct ConeBlock {
    int32_t x, y, b;
};

struct AbskorBlock {
    int32_t n, mx, my;
};

struct IndexBlock {
    int32_t slower, faster, direction;
};

struct StscanBlock {
    int32_t unused;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number a word starts with, if it starts with one: an optional sign,
// digits with an optional point, an optional exponent.
bool numberOf(const char *word, const char *end, float &value)
{
    // p only looks ahead past the sign. Requiring a digit, or a point followed by a digit, keeps
    // out words such as "inf" and "nan", which from_chars would accept.
    const char *p = word;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const bool digitFirst = p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    if (!digitFirst) return false;
    // from_chars takes a minus but no plus, so a leading plus is skipped: "+2.5" gives 2.5.
    // Trailing characters are ignored, so "12ab" gives 12.
    const char *from = word < end && *word == '+' ? word + 1 : word;
    float v = 0;
    const auto r = std::from_chars(from, end, v, std::chars_format::general);
    // A number outside the range of float, such as 1e99, counts as not read, and value stays
    // untouched.
    if (r.ec != std::errc()) return false;
    value = v;
    return true;
}

}  // namespace

namespace explr __attribute__((visibility("hidden"))) {

int scanWords(const char *text, size_t len, float values[5])
{
    if (!text) return 0;
    // The text need not end in a NUL: strnlen stops at len, and every later access is held below
    // end.
    const char *p = text, *end = text + strnlen(text, len);
    int read = 0;
    for (int word = 1; word <= 14 && read < 5; ++word) {
        while (p < end && isSpace(*p)) ++p;
        if (p == end) break;
        const char *start = p;
        while (p < end && !isSpace(*p)) ++p;
        // Words are counted from 1, so 6, 8, 10, 12 and 14 pass. The others are stepped over
        // whatever they contain.
        if (word >= 6 && word % 2 == 0) {
            // Stopping at the first failure keeps the results a gapless run from values[0]: if
            // word 8 is no number, only word 6 is returned, even if word 10 is one.
            if (!numberOf(start, p, values[read])) break;
            ++read;
        }
    }
    return read;
}

}  // namespace explr

extern "C" {

ZEL_PLUGIN_API unitptr gazeblock(int maxXAngle, int maxYAngle, int width, int height, float xPixelsPerDegree,
                                 float yPixelsPerDegree, int angleRange, unitptr host)
{
    return zel_plugin_guard<unitptr>("gazeblock", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("gazeblock", host)) return nullptr;
        const int n = explr::elements({width, height});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, 2, VOK_OUT, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, 2,
                                           VOK_HOST, host);
        u = explr::make<GazeBlock>("gazeblock", u, exec_gazeblock, [&](GazeBlock &b) {
            b = {maxXAngle, maxYAngle, width, height, xPixelsPerDegree, yPixelsPerDegree, angleRange, 0, 0};
        });
        if (u) u->ctrl = ctrl_gazeblock;
        return u;
    });
}

// Pixels per degree of 0 or below (either of them) scale no angle: the
// error is reported in every step, the gaze is still integrated.
ZEL_PLUGIN_API int exec_gazeblock(unitptr u)
{
    GazeBlock &b = *explr::blockOf<GazeBlock>(u);
    const float *change = explr::inFloats(u, 0);
    // The change is added before the scale is checked, so no movement is lost in steps that end in
    // the error.
    b.gx += change[0];
    b.gy += change[1];
    if (b.px <= 0 || b.py <= 0) {
        error_msg(2, "gazeblock", 1, nullptr);
        return 0;
    }
    float *mask = explr::outFloats(u, 0);
    const int hx = b.x / 2, hy = b.y / 2;
    // The maximum angles are full widths centred on the line of sight: 40 allows less than 20
    // degrees to either side, and exactly 20 is already blocked.
    const double limitX = b.ax * 0.5, limitY = b.ay * 0.5;
    for (int i = 0; i < b.x; ++i)
        for (int j = 0; j < b.y; ++j) {
            // A pixel's angle is its distance from the middle over the pixels per degree, shifted
            // by the gaze. With width 100, 10 pixels per degree and gx 2, column 70 lies at 20 /
            // 10 + 2 = 4 degrees. The vertical gaze enters with the opposite sign, as it does in
            // the second output.
            const float ax = static_cast<float>(i - hx) / b.px + b.gx, ay = static_cast<float>(j - hy) / b.py - b.gy;
            const bool visible = std::fabs(ax) < limitX && std::fabs(ay) < limitY;
            // j counts rows from the bottom, so j = 0 fills the last row of the mask.
            mask[static_cast<long>(b.y - 1 - j) * b.x + i] = visible ? 0.0f : 255.0f;
        }
    float *gaze = explr::outFloats(u, 1);
    gaze[0] = b.gx;
    gaze[1] = -b.gy;
    return 0;
}

ZEL_PLUGIN_API int ctrl_gazeblock(int code, unitptr u)
{
    // Code -21 sets the gaze back to the middle; other codes leave the unit as it is.
    if (code == -21) {
        GazeBlock &b = *explr::blockOf<GazeBlock>(u);
        b.gx = b.gy = 0;
    }
    return 0;
}

ZEL_PLUGIN_API unitptr cone(int width, int height, int blobSize, unitptr host)
{
    return zel_plugin_guard<unitptr>("cone", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("cone", host)) return nullptr;
        const int n = explr::elements({width, height});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
        return explr::make<ConeBlock>("cone", u, exec_cone, [&](ConeBlock &b) { b = {width, height, blobSize}; });
    });
}

ZEL_PLUGIN_API int exec_cone(unitptr u)
{
    const ConeBlock &b = *explr::blockOf<ConeBlock>(u);
    const float phi = explr::inScalar(u, 0, 0), w = explr::inScalar(u, 0, 1);
    float *out = explr::outFloats(u, 0);
    const int hx = b.x / 2, hy = b.y / 2;
    for (int r = 0; r < b.y; ++r)
        for (int c = 0; c < b.x; ++c) {
            // Adding pi moves the range of atan2 to 0 .. 2 pi, and the factor turns it into
            // degrees. Angles therefore count from the left of the centre: a pixel straight to its
            // right gets about 180.
            const double a = (std::atan2(r - hy, c - hx) + 3.14159265) * 57.324840764331206;
            // The deviation is cut to whole degrees, so brightness falls in steps. With w = 5, a
            // deviation of 25 gives 255 * exp(-1), about 94.
            const int d = std::abs(explr::truncated(a - phi));
            out[static_cast<long>(r) * b.x + c] =
                static_cast<float>(255 * std::exp(static_cast<double>(-(static_cast<float>(d) / (w * w)))));
        }
    // The centre square, clipped to the image.
    const int hb = b.b / 2;
    // The corner is computed in 64 bits so that a huge square cannot overflow before it is
    // clipped. Height 10 and side 4 give rows 3 to 6; a side of 0 or below clears nothing.
    const int64_t r0 = static_cast<int64_t>(b.y / 2) - hb, c0 = static_cast<int64_t>(b.x / 2) - hb;
    for (int64_t r = std::max<int64_t>(r0, 0); r < std::min<int64_t>(r0 + b.b, b.y); ++r)
        for (int64_t c = std::max<int64_t>(c0, 0); c < std::min<int64_t>(c0 + b.b, b.x); ++c) out[r * b.x + c] = 0;
    return 0;
}

ZEL_PLUGIN_API unitptr abskor(int pairs, int midX, int midY, unitptr host)
{
    return zel_plugin_guard<unitptr>("abskor", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("abskor", host)) return nullptr;
        const int n = explr::elements({2, pairs});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
        u = explr::make<AbskorBlock>("abskor", u, exec_abskor, [&](AbskorBlock &b) { b = {pairs, midX, midY}; });
        // The first step starts out non-zero, so exec_abskor does not take it for an empty one
        // before the input is written. With no pairs there is no element to set.
        if (u && n > 0) explr::inFloats(u, 0)[0] = 1.0f;
        return u;
    });
}

// The positions of a path walked back from the mid point, the mid point
// last; the last step is not used.
ZEL_PLUGIN_API int exec_abskor(unitptr u)
{
    const AbskorBlock &b = *explr::blockOf<AbskorBlock>(u);
    if (b.n < 1) return 0;
    const float *steps = explr::inFloats(u, 0);
    float *out = explr::outFloats(u, 0);
    int a = 0, c = 0;
    for (int k = 0; k + 1 < b.n; ++k) {
        const float dx = steps[2 * k], dy = steps[2 * k + 1];
        // The running offset is an integer, so fractions are dropped at every step: two steps of
        // 1.5 lead to -2, not -3.
        a = explr::truncated(static_cast<float>(a) - dx);
        c = explr::truncated(static_cast<float>(c) - dy);
        const bool none = dx == 0 && dy == 0;
        // Pairs are filled from the back. With n = 3, mid point (100, 100) and steps (5, 0), (3,
        // 2), pair 1 becomes (95, 100), pair 0 (92, 98), and pair 2 is the mid point.
        float *pair = out + 2 * (b.n - 2 - k);
        // A step of exactly (0, 0) marks an empty entry: its pair is written as (0, 0) instead of
        // repeating the last position, while the offset carries on unchanged.
        pair[0] = none ? 0.0f : static_cast<float>(static_cast<int64_t>(b.mx) + a);
        pair[1] = none ? 0.0f : static_cast<float>(static_cast<int64_t>(b.my) + c);
    }
    out[2 * (b.n - 1)] = static_cast<float>(b.mx);
    out[2 * (b.n - 1) + 1] = static_cast<float>(b.my);
    return 0;
}

ZEL_PLUGIN_API unitptr indexconversion(int slowerMaximum, int fasterMaximum, int direction, unitptr host)
{
    return zel_plugin_guard<unitptr>("indexconversion", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("indexconversion", host)) return nullptr;
        unitptr u = nullptr;
        // exec_indexconversion divides by the faster maximum, so 0 is refused here. The direction
        // also decides the pins: two inputs and one output for 0, one input and two outputs
        // otherwise.
        if (fasterMaximum != 0)
            u = direction == 0 ? primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR,
                                                1, VOK_HOST, host)
                               : primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR,
                                                1, VOK_HOST, host);
        u = explr::make<IndexBlock>("indexconversion", u, exec_indexconversion, [&](IndexBlock &b) {
            b = {slowerMaximum, fasterMaximum, direction};
        });
        // The last input is the faster index in direction 0 and the only input otherwise, so this
        // index fits both layouts.
        if (u) explr::inScalar(u, u->ninp - 1, 0) = 1.0f;
        return u;
    });
}

ZEL_PLUGIN_API int exec_indexconversion(unitptr u)
{
    const IndexBlock &b = *explr::blockOf<IndexBlock>(u);
    if (b.direction == 0) {
        // The product is formed in 64 bits to avoid int overflow. With a faster maximum of 10, (3,
        // 4) gives 34; neither index is checked against its maximum.
        const int64_t i = static_cast<int64_t>(explr::truncated(explr::inScalar(u, 0, 0))) * b.faster +
                          explr::truncated(explr::inScalar(u, 1, 0));
        explr::outScalar(u, 0, 0) = static_cast<float>(i);
    } else {
        const int i = explr::truncated(explr::inScalar(u, 0, 0));
        // Division rounds toward zero and the remainder keeps the sign of i: 34 gives 3 and 4,
        // while -7 gives 0 and -7.
        const int slower = i / b.faster;
        explr::outScalar(u, 0, 0) = static_cast<float>(slower);
        explr::outScalar(u, 1, 0) = static_cast<float>(i - static_cast<int64_t>(slower) * b.faster);
    }
    return 0;
}

ZEL_PLUGIN_API unitptr stscan(unitptr host)
{
    return zel_plugin_guard<unitptr>("stscan", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("stscan", host)) return nullptr;
        unitptr u = primitive_unit(VOK_INP, VOK_STRING, 200, VOK_OUT, VOK_SCALAR, 5, VOK_HOST, host);
        return explr::make<StscanBlock>("stscan", u, exec_stscan, [](StscanBlock &b) { b = {0}; });
    });
}

// The pins whose words were not read keep their values.
ZEL_PLUGIN_API int exec_stscan(unitptr u)
{
    // The input must have a pin of type 't' with data and a positive length; otherwise the step
    // ends without touching the outputs.
    vok_pin *p = u->inp[0]->npins > 0 ? u->inp[0]->pins[0] : nullptr;
    if (!p || p->type != 't' || !p->val || p->dim <= 0) return 0;
    float values[5];
    const int read = explr::scanWords(static_cast<const char *>(p->val), static_cast<size_t>(p->dim), values);
    for (int k = 0; k < read; ++k) explr::outScalar(u, 0, k) = values[k];
    return 0;
}

}  // extern "C"
