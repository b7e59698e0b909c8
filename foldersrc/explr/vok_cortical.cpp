// The cortical layer units: layer maps weighted into one map, their weights
// adapted so that the layers contribute alike, and three small map units.
#include "vok_cortical.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "explr_unit.h"

namespace {

// Sizes the weight arrays in both blocks and the local activity arrays in both adaptations.
// layersAccepted keeps the layer count within it, so the loops over layers need no further check.
constexpr int kMaxLayers = 20;

// Parameters and state of cort_lay. The weights w are the state: exec reads them, adapt moves them
// and ctrl resets them. Only the first `layers` entries are used; the rest stay 0.
struct CortLayBlock {
    int32_t xdim, ydim, layers, flat, manip;
    float w[kMaxLayers];
};
// Five integers and 20 weights. A new field or another kMaxLayers changes the block's size and
// stops compilation here.
static_assert(sizeof(CortLayBlock) == 25 * 4, "25 words");

// Holds no map size, because the length is taken from the dynamic input at each call. The weights
// are kept between calls as in CortLayBlock.
struct CortLayDynBlock {
    int32_t layers, flat;
    float w[kMaxLayers];
};
static_assert(sizeof(CortLayDynBlock) == 22 * 4, "22 words");

// The threshold is a whole number and is compared with a difference that has been cut to a whole
// number too.
struct ModdiffBlock {
    int32_t n, threshold;
};

// The dummy and the threshold are stored as integers and converted to float at each run, as the
// planes are float.
struct SelthrBlock {
    int32_t xdim, ydim, dummy, threshold;
};

// `steps` is the number of positions in the trail and `lower` the brightness of the first one.
struct DfadeoutBlock {
    int32_t xdim, ydim, steps, lower, blobWidth, blobHeight;
};

// Gives each layer the same share, so that the weights sum to 1: four layers get 0.25 each. Used
// at construction and by both ctrl methods.
void resetWeights(float *w, int layers)
{
    for (int l = 0; l < layers; ++l) w[l] = 1.0f / static_cast<float>(layers);
}

// The layer count of both cortical units: 1 to 20 (the block's room).
bool layersAccepted(int layers) { return layers >= 1 && layers <= kMaxLayers; }

// The distance of element i from the map's centre.
double centreDistance(int i, int xdim, int ydim)
{
    // The centre is the element at the halved dimensions, rounded down. In a 4 x 4 map it is
    // column 2, row 2, so element 0 lies at dx = dy = -2, a distance of 2.83.
    const double dx = i % xdim - xdim / 2, dy = i / xdim - ydim / 2;
    return std::sqrt(dx * dx + dy * dy);
}

// Step 3 of both adaptations. An activity of 0 would make its weight's
// target infinite: the weights then stay as they are.
void moveWeights(const char *type, float *w, const float *a, int layers, float rate)
{
    // All activities are tested before the first weight is written, so either every weight moves
    // or none does.
    for (int l = 0; l < layers; ++l)
        if (a[l] == 0) {
            vok_warning("%S: layer %d has activity 0: weights unchanged\n", type, l);
            return;
        }
    float total = 0;
    for (int l = 0; l < layers; ++l) total += a[l];
    const float share = 1.0f / static_cast<float>(layers);
    // Each weight moves by the fraction `rate` towards the mean activity divided by its own
    // activity and by the layer count. Activities 1 and 3 give targets 1 and 0.333, for which
    // weight times activity is equal. From 0.5 each, a rate of 0.1 leads to 0.55 and 0.483.
    for (int l = 0; l < layers; ++l)
        w[l] = w[l] + rate * ((total / (a[l] * static_cast<float>(layers))) * share - w[l]);
}

// Activities need every divisor; a divisor of 0 stops the adaptation.
bool divisorsAccepted(const char *type, const float *div, int layers)
{
    for (int l = 0; l < layers; ++l)
        if (div[l] == 0) {
            vok_warning("%S: divisor of layer %d is 0: weights unchanged\n", type, l);
            return false;
        }
    return true;
}

// The inputs are the layer maps, one divisor per layer, three scalars (rate, scale, radius), the
// attenuation map and the manipulation maps. The outputs are the weighted map, a copy of the
// weights and the activities. The exec and adapt methods address them by these positions, so the
// order here must match theirs.
unitptr makeCortLay(int xdim, int ydim, int layers, int flat, int manip, unitptr host)
{
    const char *type = "cort_lay";
    if (!explr::hostAccepted(type, host)) return nullptr;
    // The three sizes are counted separately because each can fail on its own; a negative result
    // for any of them means no unit.
    const int n = explr::elements({xdim, ydim}), nl = explr::elements({xdim, ydim, layers}),
              nm = explr::elements({xdim, ydim, manip});
    unitptr u = nullptr;
    if (layersAccepted(layers) && n >= 0 && nl >= 0 && nm >= 0)
        u = primitive_unit(VOK_INP, VOK_FLOAT, nl, VOK_INP, VOK_FLOAT, layers, VOK_INP, VOK_SCALAR, 3, VOK_INP,
                           VOK_FLOAT, n, VOK_INP, VOK_FLOAT, nm, VOK_OUT, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, layers,
                           VOK_OUT, VOK_FLOAT, layers, VOK_HOST, host);
    u = explr::make<CortLayBlock>(type, u, exec_cort_lay, [&](CortLayBlock &b) {
        b = {xdim, ydim, layers, flat, manip, {}};
        resetWeights(b.w, layers);
    });
    // make is given only the exec method, so the adaptation and the control method are attached
    // here, once the unit is known to exist.
    if (u) {
        u->adapt = adapt_cort_lay;
        u->ctrl = ctrl_cort_lay;
    }
    return u;
}

// The maps arrive and leave through typed "F" pins of no fixed length. Only the pins with one
// element per layer and the scalars are sized here.
unitptr makeCortLayDyn(int layers, int flat, unitptr host)
{
    const char *type = "cort_lay_dyn";
    if (!explr::hostAccepted(type, host)) return nullptr;
    unitptr u = nullptr;
    if (layersAccepted(layers))
        u = primitive_unit(VOK_INP, VOK_TYPED, "F", VOK_INP, VOK_FLOAT, layers, VOK_INP, VOK_SCALAR, 3, VOK_OUT,
                           VOK_TYPED, "F", VOK_OUT, VOK_FLOAT, layers, VOK_OUT, VOK_FLOAT, layers, VOK_HOST, host);
    u = explr::make<CortLayDynBlock>(type, u, exec_cort_lay_dyn, [&](CortLayDynBlock &b) {
        b = {layers, flat, {}};
        resetWeights(b.w, layers);
    });
    if (u) {
        u->adapt = adapt_cort_lay_dyn;
        u->ctrl = ctrl_cort_lay_dyn;
    }
    return u;
}

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr cort_lay(int xdim, int ydim, int layers, int flat, int manip, unitptr host)
{
    return zel_plugin_guard<unitptr>("cort_lay", nullptr,
                                     [&] { return makeCortLay(xdim, ydim, layers, flat, manip, host); });
}

// For each pixel the weighted layer sum is attenuated, cut at 0 and faded with the distance from
// the centre, and then scaled. The weights are only read here; adapt_cort_lay changes them.
ZEL_PLUGIN_API int exec_cort_lay(unitptr u)
{
    CortLayBlock &b = *explr::blockOf<CortLayBlock>(u);
    const int xdim = b.xdim, n = b.xdim * b.ydim, layers = b.layers;
    const float *maps = explr::inFloats(u, 0), *attenuation = explr::inFloats(u, 3),
                *manip = explr::inFloats(u, 4);
    const float scale = explr::inScalar(u, 2, 1), radius = explr::inScalar(u, 2, 2);
    float *out = explr::outFloats(u, 0);
    for (int i = 0; i < n; ++i) {
        float sum = 0;
        // The layers lie one after another, n elements each, so pixel i of layer l is element i +
        // l * n.
        for (int l = 0; l < layers; ++l) sum += b.w[l] * maps[i + l * n];
        // Attenuation runs from 0, no effect, to 255, which suppresses the pixel; 51 leaves a
        // factor of 0.8.
        float v = ((255 - attenuation[i]) / 255) * sum;
        if (0 > v) v = 0;
        // The radius is the standard deviation of the Gaussian: with radius 10, a pixel at
        // distance 10 keeps 0.607 of its value. A radius of 0 or less switches the fall-off off
        // and avoids a division by 0.
        if (radius > 0) {
            const float g = static_cast<float>(centreDistance(i, xdim, b.ydim));
            v = static_cast<float>(v * std::exp(static_cast<double>(-(g * g) / (2 * radius * radius))));
        }
        for (int m = 0; m < b.manip; ++m)
            out[i] = static_cast<float>((manip[i + m * n] / 255.0) * static_cast<double>(v * scale));
    }
    // The second output is a copy for display or further use; the block stays the place where the
    // weights live.
    float *weights = explr::outFloats(u, 1);
    for (int l = 0; l < layers; ++l) weights[l] = b.w[l];
    return 0;
}

// Sums each layer over the map, weighted by the same kind of Gaussian as in exec, divides by the
// layer's divisor and lets moveWeights adjust the weights from these activities.
ZEL_PLUGIN_API int adapt_cort_lay(unitptr u)
{
    CortLayBlock &b = *explr::blockOf<CortLayBlock>(u);
    const int xdim = b.xdim, n = b.xdim * b.ydim, layers = b.layers;
    const float *maps = explr::inFloats(u, 0), *div = explr::inFloats(u, 1);
    const float rate = explr::inScalar(u, 2, 0), radius = explr::inScalar(u, 2, 2);
    // Leaves before anything is written, so the activity output also keeps its old values.
    if (!divisorsAccepted("cort_lay", div, layers)) return 0;
    float *activity = explr::outFloats(u, 2);
    float a[kMaxLayers];
    for (int l = 0; l < layers; ++l) {
        float v = 0;
        for (int j = 0; j < n; ++j) {
            // Here the distance is cut to a whole number, unlike in exec_cort_lay: 2.83 counts as
            // 2.
            const double d = std::trunc(centreDistance(j, xdim, b.ydim));
            const double g =
                radius > 0 ? std::exp(static_cast<double>(-static_cast<float>(d * d) / (2 * radius * radius))) : 1.0;
            // `flat` is added once for each element and is not weighted by the Gaussian. A map of
            // 100 elements with flat 1 adds 100 to the sum before the division.
            v = static_cast<float>(v + g * maps[l * n + j] + b.flat);
        }
        // The activity is published even if moveWeights then finds a 0 among the activities and
        // leaves the weights alone.
        a[l] = v / div[l];
        activity[l] = a[l];
    }
    moveWeights("cort_lay", b.w, a, layers, rate);
    return 0;
}

// Code -21 puts the weights back to equal shares; other codes do nothing.
ZEL_PLUGIN_API int ctrl_cort_lay(int code, unitptr u)
{
    if (code == -21) {
        CortLayBlock &b = *explr::blockOf<CortLayBlock>(u);
        resetWeights(b.w, b.layers);
    }
    return 0;
}

ZEL_PLUGIN_API unitptr cort_lay_dyn(int layers, int flat, unitptr host)
{
    return zel_plugin_guard<unitptr>("cort_lay_dyn", nullptr, [&] { return makeCortLayDyn(layers, flat, host); });
}

// Weights the layers as exec_cort_lay does, but with the map length worked out anew at each call
// and without attenuation, fall-off or manipulation maps.
ZEL_PLUGIN_API int exec_cort_lay_dyn(unitptr u)
{
    CortLayDynBlock &b = *explr::blockOf<CortLayDynBlock>(u);
    // The constructor guarantees at least one layer, so the division is defined. A remainder is
    // ignored: 10 elements in 3 layers give maps of 3, and the last element is not read.
    const int layers = b.layers, n = vok_dim_of_dyn_inp(u, 0, 0) / layers;
    // The output is resized before its pointer is fetched below, so that the pointer belongs to
    // the resized output.
    vok_resize(u, 0, 0, n);
    const float *maps = explr::inFloats(u, 0);
    const float scale = explr::inScalar(u, 2, 1);
    float *out = explr::outFloats(u, 0);
    for (int i = 0; i < n; ++i) {
        float sum = 0;
        for (int l = 0; l < layers; ++l) sum += b.w[l] * maps[i + l * n];
        // The sum is cut at 0 before scaling, so a negative scale can still give negative output.
        if (0 > sum) sum = 0;
        out[i] = sum * scale;
    }
    float *weights = explr::outFloats(u, 1);
    for (int l = 0; l < layers; ++l) weights[l] = b.w[l];
    return 0;
}

// Uses the same length rule as exec_cort_lay_dyn, so both see the same layer boundaries. The
// activity is the plain sum of a layer plus `flat` for each element, over the divisor.
ZEL_PLUGIN_API int adapt_cort_lay_dyn(unitptr u)
{
    CortLayDynBlock &b = *explr::blockOf<CortLayDynBlock>(u);
    const int layers = b.layers, n = vok_dim_of_dyn_inp(u, 0, 0) / layers;
    const float *maps = explr::inFloats(u, 0), *div = explr::inFloats(u, 1);
    const float rate = explr::inScalar(u, 2, 0);
    if (!divisorsAccepted("cort_lay_dyn", div, layers)) return 0;
    float *activity = explr::outFloats(u, 2);
    float a[kMaxLayers];
    for (int l = 0; l < layers; ++l) {
        float v = 0;
        for (int i = 0; i < n; ++i) v = v + maps[l * n + i] + static_cast<float>(b.flat);
        a[l] = v / div[l];
        activity[l] = a[l];
    }
    moveWeights("cort_lay_dyn", b.w, a, layers, rate);
    return 0;
}

// Answers the same code as ctrl_cort_lay and resets only the weights; the outputs show it after
// the next exec.
ZEL_PLUGIN_API int ctrl_cort_lay_dyn(int code, unitptr u)
{
    if (code == -21) {
        CortLayDynBlock &b = *explr::blockOf<CortLayDynBlock>(u);
        resetWeights(b.w, b.layers);
    }
    return 0;
}

ZEL_PLUGIN_API unitptr moddiff(int n, int threshold, unitptr host)
{
    return zel_plugin_guard<unitptr>("moddiff", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("moddiff", host)) return nullptr;
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n,
                                           VOK_HOST, host);
        return explr::make<ModdiffBlock>("moddiff", u, exec_moddiff,
                                         [&](ModdiffBlock &b) { b = {n, threshold}; });
    });
}

// The difference is cut to a whole number before the comparison, so with threshold 6 a difference
// of 5.9 counts as 5 and gives 0. A difference equal to the threshold passes, and the output holds
// whole numbers only.
ZEL_PLUGIN_API int exec_moddiff(unitptr u)
{
    const ModdiffBlock &b = *explr::blockOf<ModdiffBlock>(u);
    const float *a = explr::inFloats(u, 0), *c = explr::inFloats(u, 1);
    float *out = explr::outFloats(u, 0);
    for (int i = 0; i < b.n; ++i) {
        const int d = std::abs(explr::truncated(a[i] - c[i]));
        out[i] = d < b.threshold ? 0.0f : static_cast<float>(d);
    }
    return 0;
}

ZEL_PLUGIN_API unitptr selthr(int xdim, int ydim, int dummy, int threshold, unitptr host)
{
    return zel_plugin_guard<unitptr>("selthr", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("selthr", host)) return nullptr;
        const int n = explr::elements({xdim, ydim});
        unitptr u = n < 0 ? nullptr
                          : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, n, VOK_OUT, VOK_FLOAT, n,
                                           VOK_HOST, host);
        return explr::make<SelthrBlock>("selthr", u, exec_selthr,
                                        [&](SelthrBlock &b) { b = {xdim, ydim, dummy, threshold}; });
    });
}

ZEL_PLUGIN_API int exec_selthr(unitptr u)
{
    const SelthrBlock &b = *explr::blockOf<SelthrBlock>(u);
    const float *values = explr::inFloats(u, 0), *selector = explr::inFloats(u, 1);
    float *out = explr::outFloats(u, 0);
    const float threshold = static_cast<float>(b.threshold), dummy = static_cast<float>(b.dummy);
    // The comparison is strict: a selector equal to the threshold, or NaN, selects the dummy.
    for (int i = 0, n = b.xdim * b.ydim; i < n; ++i) out[i] = selector[i] > threshold ? values[i] : dummy;
    return 0;
}

// Each step takes two scalars, x then y, so the input has 2 * steps elements.
ZEL_PLUGIN_API unitptr dfadeout(int xdim, int ydim, int steps, int lower, int blobWidth, int blobHeight,
                                unitptr host)
{
    return zel_plugin_guard<unitptr>("dfadeout", nullptr, [&]() -> unitptr {
        if (!explr::hostAccepted("dfadeout", host)) return nullptr;
        const int n = explr::elements({xdim, ydim}), pins = explr::elements({2, steps});
        unitptr u = n < 0 || pins < 0
                        ? nullptr
                        : primitive_unit(VOK_INP, VOK_SCALAR, pins, VOK_OUT, VOK_FLOAT, n, VOK_HOST, host);
        return explr::make<DfadeoutBlock>("dfadeout", u, exec_dfadeout, [&](DfadeoutBlock &b) {
            b = {xdim, ydim, steps, lower, blobWidth, blobHeight};
        });
    });
}

// Redraws the whole trail at each call. The steps are painted in order, so where blobs overlap the
// later step covers the earlier one.
ZEL_PLUGIN_API int exec_dfadeout(unitptr u)
{
    const DfadeoutBlock &b = *explr::blockOf<DfadeoutBlock>(u);
    float *out = explr::outFloats(u, 0);
    for (int i = 0, n = b.xdim * b.ydim; i < n; ++i) out[i] = 0;
    const int halfWidth = b.blobWidth / 2, halfHeight = b.blobHeight / 2;
    for (int k = 0; k < b.steps; ++k) {
        const float x = explr::inScalar(u, 0, 2 * k), y = explr::inScalar(u, 0, 2 * k + 1);
        // A pair of exactly 0, 0 counts as no position and paints nothing, but the step still uses
        // up its brightness level.
        if (x == 0 && y == 0) continue;
        // Brightness rises from `lower` in equal whole steps: lower 55 with 5 steps gives 55, 105,
        // 155, 205, 255. The division is an integer one, so lower 0 with 3 steps ends at 254. A
        // single step is painted at 255, which avoids dividing by 0.
        const float value =
            b.steps > 1 ? static_cast<float>(b.lower + k * ((255 - b.lower) / (b.steps - 1))) : 255.0f;
        // Row 0 and column 0 are never painted: the blob starts at 1 at the earliest.
        int c0 = explr::truncated(x - static_cast<float>(halfWidth));
        int r0 = explr::truncated(y - static_cast<float>(halfHeight));
        if (c0 < 1) c0 = 1;
        if (r0 < 1) r0 = 1;
        // The ends are exclusive. With x = 10 and blob width 6 or 7 the half width is 3 and
        // columns 7 to 12 are painted; with width 1 the half is 0 and a whole-numbered x paints
        // nothing.
        const float cEnd = x + static_cast<float>(halfWidth), rEnd = y + static_cast<float>(halfHeight);
        // The lower bounds were raised to 1 and the upper ones are checked here, so a blob that
        // reaches over the border is clipped.
        for (int r = r0; r < b.ydim && static_cast<float>(r) < rEnd; ++r)
            for (int c = c0; c < b.xdim && static_cast<float>(c) < cEnd; ++c) out[r * b.xdim + c] = value;
    }
    return 0;
}

}  // extern "C"
