// The stereo matching and object histogram units: a window searched along
// the rows of a second image, and a cluster grown from a start point and
// described by its axes and histograms.
#include "vok_stereo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "explr_unit.h"

namespace {

struct StereoBlock {
    int32_t xdim, ydim, wx, wy;
};

struct LinhistoBlock {
    int32_t xdim, ydim, h, g, mode, two;
};

constexpr const char *kWhere = "explr";

int64_t squared(int64_t d) { return d * d; }

// The distance between the window of the first image at column x0, row y0
// and the window of the second at column xr, same rows: the Euclidean norm
// of the truncated pixel distances. Pixels outside either image (and column
// 0 of the second) are left out.
float windowDistance(const StereoBlock &b, const float *const first[3], const float *const second[3], int64_t x0,
                     int64_t xr, int64_t y0)
{
    float e = 0;
    const int64_t shift = xr - x0;
    const int64_t kBegin = std::max<int64_t>({x0, 0, 1 - shift}), kEnd = std::min<int64_t>({x0 + b.wx, b.xdim, b.xdim - shift});
    const int64_t rBegin = std::max<int64_t>(y0, 0), rEnd = std::min<int64_t>(y0 + b.wy, b.ydim);
    for (int64_t k = kBegin; k < kEnd; ++k)
        for (int64_t r = rBegin; r < rEnd; ++r) {
            const int64_t i = r * b.xdim + k, j = r * b.xdim + k + shift;
            const float a = first[0][i], c = second[0][j];
            // Channel A is a hue: the shortest way round its circle of 256.
            const int64_t dA = std::min({squared(explr::truncated(a - c)),
                                         squared(explr::truncated(a - (static_cast<double>(c) - 256))),
                                         squared(explr::truncated(a - 256.0 - c))});
            const int64_t dB = squared(explr::truncated(first[1][i] - second[1][j]));
            const int64_t dC = squared(explr::truncated(first[2][i] - second[2][j]));
            const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dA + dB + dC)));
            e = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(d * d) + e * e)));
        }
    return e;
}

// The flood fill from column a, row b over the binarised image B, marking M
// (1 foreground, -1 background reached, 0 unvisited): along the row to the
// right, and from each pixel first down a row, then left, then up, a path
// crossing at most g - 1 background pixels in a row. An explicit stack in
// place of the recursion keeps this visiting order. Returns the number of
// foreground pixels marked.
long floodFill(int a, int b, const float *B, float *M, int xdim, int ydim, int g)
{
    struct Frame {
        int a, b, n, stage;
    };
    std::vector<Frame> stack{{a, b, 0, 0}};
    long count = 0;
    while (!stack.empty()) {
        Frame &f = stack.back();
        const long at = static_cast<long>(f.b) * xdim + f.a;
        switch (f.stage) {
        case 0:
            if (f.a < 0 || f.a >= xdim || f.b < 0 || f.b >= ydim || f.n >= g || M[at] != 0) {
                stack.pop_back();
                break;
            }
            [[fallthrough]];
        case 1:
            if (B[at] != 0) {
                M[at] = 1;
                f.n = 0;
                ++count;
            } else {
                M[at] = -1;
                ++f.n;
            }
            f.stage = 2;
            stack.push_back({f.a, f.b + 1, f.n, 0});
            break;
        case 2:
            f.stage = 3;
            stack.push_back({f.a - 1, f.b, f.n, 0});
            break;
        case 3:
            f.stage = 4;
            stack.push_back({f.a, f.b - 1, f.n, 0});
            break;
        default:
            ++f.a;
            if (f.a < xdim && f.n < g && M[at + 1] == 0) f.stage = 1;
            else stack.pop_back();
            break;
        }
    }
    return count;
}

struct Point {
    int x, y;
};

double distance(Point p, int x, int y)
{
    const double dx = x - p.x, dy = y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The cluster element farthest from p, in index order, a strictly larger
// distance replacing the choice; p itself when none is farther than 0.
Point farthestFrom(Point p, const float *M, int xdim, int n)
{
    Point best = p;
    double most = 0;
    for (int i = 0; i < n; ++i)
        if (M[i] == 1) {
            const double d = distance(p, i % xdim, i / xdim);
            if (d > most) most = d, best = {i % xdim, i / xdim};
        }
    return best;
}

// Counts the cluster's pixels projected onto the axis from `from` along
// (ux, uy), scaled to bins by `scale` (0 when the extent is 0: every pixel
// counts into bin 0), into the h pins of output 3 from pin `first`; then
// divides them by the largest count.
void histogram(unitptr u, const float *M, int xdim, int ydim, int h, int first, Point from, float ux, float uy,
               float extent)
{
    if (h < 1) return;
    const float scale = extent != 0 ? static_cast<float>(h - 1) / extent : 0.0f;
    float largest = 0;
    for (int k = 0; k < xdim; ++k)
        for (int r = 0; r < ydim; ++r) {
            if (M[static_cast<long>(r) * xdim + k] != 1) continue;
            const float t = (static_cast<float>(k - from.x) * ux + static_cast<float>(r - from.y) * uy) * scale;
            const int bin = std::min(h - 1, std::abs(explr::truncated(t)));
            float &pin = explr::outScalar(u, 3, first + bin);
            pin += 1;
            largest = std::max(largest, pin);
        }
    for (int k = 0; k < h; ++k) {
        float &pin = explr::outScalar(u, 3, first + k);
        pin = static_cast<float>(pin / (largest + 1e-5));
    }
}

int runLinhisto(unitptr u)
{
    const LinhistoBlock &b = *explr::blockOf<LinhistoBlock>(u);
    const int xdim = b.xdim, n = b.xdim * b.ydim;
    const float *in = explr::inFloats(u, 0);
    const float threshold = explr::inScalar(u, 1, 0);
    float *B = explr::outFloats(u, 0), *M = explr::outFloats(u, 1), *clustered = explr::outFloats(u, 2);
    long ones = 0;
    int64_t rows = 0, cols = 0;
    for (int i = 0; i < n; ++i) {
        B[i] = threshold < in[i] ? 1.0f : 0.0f;
        if (B[i] != 0) ++ones, cols += i % xdim, rows += i / xdim;
    }
    for (int i = 0; i < n; ++i) M[i] = clustered[i] = 0;
    const int scalars[] = {3, 4, 5, 6};
    for (int f : scalars)
        for (int k = 0; k < u->out[f]->npins; ++k) explr::outScalar(u, f, k) = 0;
    if (ones == 0) return 0;

    Point start{0, 0};
    if (b.mode == 0) start = {static_cast<int>(cols / ones), static_cast<int>(rows / ones)};
    else if (b.mode == 1) start = {xdim / 2, b.ydim / 2};
    else if (b.mode == 2) start = {explr::truncated(explr::inScalar(u, 2, 0)), explr::truncated(explr::inScalar(u, 2, 1))};
    explr::outScalar(u, 6, 0) = static_cast<float>(floodFill(start.x, start.y, B, M, xdim, b.ydim, b.g));
    for (int i = 0; i < n; ++i)
        if (M[i] == -1) M[i] = 0;

    // The centre: the count starts at 1.
    int64_t c = 1, cr = 0, cc = 0;
    for (int i = 0; i < n; ++i)
        if (M[i] == 1) ++c, cc += i % xdim, cr += i / xdim;
    const Point centre{static_cast<int>(cc / c), static_cast<int>(cr / c)};
    explr::outScalar(u, 4, 0) = static_cast<float>(centre.x);
    explr::outScalar(u, 4, 1) = static_cast<float>(centre.y);

    const Point p1 = farthestFrom(centre, M, xdim, n);
    explr::outScalar(u, 5, 0) = static_cast<float>(p1.x);
    explr::outScalar(u, 5, 1) = static_cast<float>(p1.y);
    for (int i = 0; i < n; ++i) clustered[i] = M[i] == 1 ? in[i] : 0.0f;

    const Point p2 = farthestFrom(p1, M, xdim, n);
    explr::outScalar(u, 5, 2) = static_cast<float>(p2.x);
    explr::outScalar(u, 5, 3) = static_cast<float>(p2.y);
    const float length = static_cast<float>(distance(p1, p2.x, p2.y));
    const float ux = static_cast<float>((p1.x - p2.x) / (length + 1e-5)),
                uy = static_cast<float>((p1.y - p2.y) / (length + 1e-5));
    histogram(u, M, xdim, b.ydim, b.h, 0, p2, ux, uy, length);

    // P3: the element farthest from the long axis; v points from it toward the axis.
    Point p3 = p2;
    float vx = 0, vy = 0, most = 0;
    for (int i = 0; i < n; ++i) {
        if (M[i] != 1) continue;
        const float dx = static_cast<float>(i % xdim - p2.x), dy = static_cast<float>(i / xdim - p2.y);
        const float proj = dx * ux + dy * uy;
        const float px = dx - proj * ux, py = dy - proj * uy;
        const float dist = static_cast<float>(std::sqrt(static_cast<double>(px * px + py * py)));
        if (dist > most) {
            most = dist;
            p3 = {i % xdim, i / xdim};
            vx = static_cast<float>((proj * ux - dx) / (dist + 1e-7));
            vy = static_cast<float>((proj * uy - dy) / (dist + 1e-7));
        }
    }
    explr::outScalar(u, 5, 4) = static_cast<float>(p3.x);
    explr::outScalar(u, 5, 5) = static_cast<float>(p3.y);
    int width = 0;
    for (int i = 0; i < n; ++i)
        if (M[i] == 1)
            width = std::max(width, std::abs(explr::truncated(static_cast<float>(i % xdim - p3.x) * vx +
                                                              static_cast<float>(i / xdim - p3.y) * vy)));
    explr::outScalar(u, 5, 6) = length / static_cast<float>(width);
    if (b.two == 1) histogram(u, M, xdim, b.ydim, b.h, b.h, p3, vx, vy, static_cast<float>(width));
    return 0;
}

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr stereo(int xdim, int ydim, int windowWidth, int windowHeight, unitptr host)
{
    return zel_plugin_guard<unitptr>("stereo", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("stereo", host)) return nullptr;
        const int n = explr::elements({xdim, ydim});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n,
                                           VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n,
                                           VOK_INP, VOK_SCALAR, 2, VOK_INP, VOK_SCALAR, 2, VOK_OUT, VOK_SCALAR, 2,
                                           VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
        return explr::make<StereoBlock>("stereo", u, exec_stereo, [&](StereoBlock &b) {
            b = {xdim, ydim, windowWidth, windowHeight};
        });
    });
}

ZEL_PLUGIN_API int exec_stereo(unitptr u)
{
    const StereoBlock &b = *explr::blockOf<StereoBlock>(u);
    const float *first[3] = {explr::inFloats(u, 0), explr::inFloats(u, 1), explr::inFloats(u, 2)};
    const float *second[3] = {explr::inFloats(u, 3), explr::inFloats(u, 4), explr::inFloats(u, 5)};
    const float x = explr::inScalar(u, 6, 0), y = explr::inScalar(u, 6, 1);
    const float ta = explr::inScalar(u, 7, 0), tb = explr::inScalar(u, 7, 1);
    float best = 1000000, next = 1000000, total = 0;
    int bestcol = 0, count = 0;
    const int hx = b.wx / 2, hy = b.wy / 2;
    const int64_t x0 = explr::truncated(x - static_cast<float>(hx)), y0 = explr::truncated(y - static_cast<float>(hy));
    for (int64_t j = b.wx; j < static_cast<int64_t>(b.xdim) - b.wx; ++j) {
        const float d = windowDistance(b, first, second, x0, j - hx, y0);
        if (d < best) {
            best = d;
            bestcol = static_cast<int>(j);
        } else if (d < next && j > bestcol + b.xdim / 10) {
            next = d;
        }
        ++count;
        total += d;
    }
    explr::outScalar(u, 1, 0) = 0;
    explr::outScalar(u, 0, 0) = x;
    explr::outScalar(u, 0, 1) = y;
    float avg = 0;
    if (count > 0) {
        avg = total / static_cast<float>(count) / best;
        if (avg > ta && next / best > tb) {
            explr::outScalar(u, 0, 0) = static_cast<float>(bestcol);
            explr::outScalar(u, 1, 0) = 1;
        }
    }
    std::fprintf(stderr, " diffavg/diff, diffstore2/diff %f %f ", static_cast<double>(avg),
                 static_cast<double>(next / best));
    return 0;
}

ZEL_PLUGIN_API unitptr linhisto(int xdim, int ydim, int histogramLength, int gapLimit, int startMode, int two,
                                unitptr host)
{
    return zel_plugin_guard<unitptr>("linhisto", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("linhisto", host)) return nullptr;
        const int n = explr::elements({xdim, ydim}), bins = explr::elements({histogramLength, 1 + static_cast<int64_t>(two)});
        unitptr u = n < 0 || bins < 0
                        ? nullptr
                        : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 2,
                                         VOK_OUT, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n, VOK_OUT,
                                         VOK_SCALAR, bins, VOK_OUT, VOK_SCALAR, 2, VOK_OUT, VOK_SCALAR, 7, VOK_OUT,
                                         VOK_SCALAR, 1, VOK_HOST, host);
        u = explr::make<LinhistoBlock>("linhisto", u, exec_linhisto, [&](LinhistoBlock &b) {
            b = {xdim, ydim, histogramLength, gapLimit, startMode, two};
        });
        if (u) {
            for (int f = 0; f < 3; ++f) std::fill(explr::outFloats(u, f), explr::outFloats(u, f) + n, 0.0f);
            for (int f = 3; f < 6; ++f)
                for (int k = 0; k < u->out[f]->npins; ++k) explr::outScalar(u, f, k) = 0;
        }
        return u;
    });
}

ZEL_PLUGIN_API int exec_linhisto(unitptr u)
{
    return zel_plugin_guard_exec(kWhere, "linhisto", [u] { return runLinhisto(u); });
}

}  // extern "C"
