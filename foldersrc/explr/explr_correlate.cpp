// The clamped correlation, vectorised across the pixels of a row: each row of
// the image is first copied with its border values repeated, then blocks of
// neighbouring pixels keep their sums in registers while the mask is walked
// in its own order. Every pixel sees the same products, added in the same
// order as the per-pixel loop, so the result is that loop's bit for bit
// (the build forbids contracting them into fused multiply-adds). An AVX2
// variant is chosen at run time where the processor has it.
#include "explr_correlate.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

typedef float Vec4 __attribute__((vector_size(16)));
typedef float Vec8 __attribute__((vector_size(32)));

// Pixels k .. k + A * lanes - 1 of one output row, A vectors of sums held in
// registers; rows[l] is the padded source row of mask row l (padded index c
// shows source column c - (mw-1)/2).
template <class V, int A>
__attribute__((always_inline)) inline void block(float *out, int k, const float *const *rows, const float *mask,
                                                 int mh, int mw)
{
    constexpr int lanes = sizeof(V) / sizeof(float);
    V acc[A];
    for (int a = 0; a < A; ++a) acc[a] = V{};
    for (int l = 0; l < mh; ++l) {
        const float *r = rows[l] + k, *w = mask + l * mw;
        for (int m = 0; m < mw; ++m) {
            V wm;
            for (int i = 0; i < lanes; ++i) wm[i] = w[m];
            for (int a = 0; a < A; ++a) {
                V x;
                std::memcpy(&x, r + m + a * lanes, sizeof x);
                acc[a] += x * wm;
            }
        }
    }
    for (int a = 0; a < A; ++a) std::memcpy(out + k + a * lanes, &acc[a], sizeof(V));
}

// The last pixels of a row, one at a time.
inline void single(float *out, int k, const float *const *rows, const float *mask, int mh, int mw)
{
    float acc = 0.0f;
    for (int l = 0; l < mh; ++l)
        for (int m = 0; m < mw; ++m) acc += rows[l][k + m] * mask[l * mw + m];
    out[k] = acc;
}

template <class V, int A>
__attribute__((always_inline)) inline void row(float *out, int n, const float *const *rows, const float *mask, int mh,
                                               int mw)
{
    constexpr int width = A * static_cast<int>(sizeof(V) / sizeof(float)), lanes = sizeof(V) / sizeof(float);
    int k = 0;
    for (; k + width <= n; k += width) block<V, A>(out, k, rows, mask, mh, mw);
    for (; k + lanes <= n; k += lanes) block<V, 1>(out, k, rows, mask, mh, mw);
    for (; k < n; ++k) single(out, k, rows, mask, mh, mw);
}

#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
void rowAvx2(float *out, int n, const float *const *rows, const float *mask, int mh, int mw)
{
    row<Vec8, 8>(out, n, rows, mask, mh, mw);
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

std::atomic<bool> avx2Allowed{true};

bool hasAvx2()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}
#endif

void rowBaseline(float *out, int n, const float *const *rows, const float *mask, int mh, int mw)
{
    row<Vec4, 8>(out, n, rows, mask, mh, mw);
}

}  // namespace

namespace explr __attribute__((visibility("hidden"))) {

void correlateClamped(const float *in, int xdim, int ydim, const float *mask, int mh, int mw, float *out)
{
    if (xdim <= 0 || ydim <= 0) return;
    const long n = static_cast<long>(xdim) * ydim;
    if (mh <= 0 || mw <= 0) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    // Every source row once, padded by its border values on both sides.
    const int rw = (mw - 1) / 2, rh = (mh - 1) / 2;
    const long width = static_cast<long>(xdim) + mw - 1;
    thread_local std::vector<float> padded;
    thread_local std::vector<const float *> rows;
    padded.resize(static_cast<std::size_t>(width) * ydim);
    rows.resize(static_cast<std::size_t>(mh));
    for (int y = 0; y < ydim; ++y) {
        const float *src = in + static_cast<long>(y) * xdim;
        float *dst = padded.data() + static_cast<long>(y) * width;
        for (long c = 0; c < width; ++c) dst[c] = src[std::clamp(c - rw, 0L, static_cast<long>(xdim) - 1)];
    }
    void (*kernel)(float *, int, const float *const *, const float *, int, int) = rowBaseline;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2Allowed.load(std::memory_order_relaxed) && hasAvx2()) kernel = rowAvx2;
#endif
    for (int j = 0; j < ydim; ++j) {
        for (int l = 0; l < mh; ++l)
            rows[l] = padded.data() + static_cast<long>(std::clamp(j - rh + l, 0, ydim - 1)) * width;
        kernel(out + static_cast<long>(j) * xdim, xdim, rows.data(), mask, mh, mw);
    }
}

bool allowAvx2Correlation(bool allowed)
{
#if defined(__x86_64__) || defined(__i386__)
    return avx2Allowed.exchange(allowed);
#else
    (void)allowed;
    return false;
#endif
}

}  // namespace explr
