// The filter, receptive-field and mask units: a mask correlated with an
// image at every pixel, at a grid of positions or at evenly spread fields,
// one receptive field cut out, and the generator of oriented masks.
#include "vok_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "explr_correlate.h"
#include "explr_unit.h"

namespace {

// Image size as width, height, but mask size as rows, columns; the constructor and the correlation
// call both rely on this order.
struct FilterBlock {
    int32_t xdim, ydim, mh, mw;
};

// Only the mask size is fixed. The image size arrives on the scalar input and is checked at each
// call.
struct FilterDynBlock {
    int32_t mh, mw;
};

// nx and ny are the grid size derived by makeFilterGap. The output was allocated for exactly nx *
// ny elements, so exec uses these stored values and does not derive them again.
struct FilterGapBlock {
    int32_t xdim, ydim, mh, mw, ox, oy, nx, ny;
};

// The mask is stored width first here, unlike in FilterBlock. fx and fy are the number of fields
// across and down.
struct RecFieldsBlock {
    int32_t xdim, ydim, fw, fh, fx, fy;
};

// s is the side of the square field and o the overlap of neighbouring fields; their difference is
// the step from one field to the next.
struct RecFieldBlock {
    int32_t xdim, ydim, s, o;
};

struct MaskGenBlock {
    int32_t m;
};

constexpr const char *kWhere = "explr";

// The output has as many elements as the image, one correlation value for each pixel.
unitptr makeFilter(int xdim, int ydim, int mh, int mw, unitptr host)
{
    const char *type = "eye_filter";
    if (!explr::hostAccepted(type, host)) return nullptr;
    const int n = explr::elements({xdim, ydim}), nm = explr::elements({mh, mw});
    unitptr u = n < 0 || nm < 0 ? nullptr
                                : primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, nm, VOK_OUT, VOK_FLOAT, n,
                                                 VOK_HOST, host);
    return explr::make<FilterBlock>(type, u, exec_eye_filter, [&](FilterBlock &b) { b = {xdim, ydim, mh, mw}; });
}

// Image and result use typed "F" pins of open length, and a pin of two scalars carries the image's
// width and height.
unitptr makeFilterDyn(int mh, int mw, unitptr host)
{
    const char *type = "eye_filter_dyn";
    if (!explr::hostAccepted(type, host)) return nullptr;
    const int nm = explr::elements({mh, mw});
    unitptr u = nm < 0 ? nullptr
                       : primitive_unit(VOK_INP, VOK_TYPED, "F", VOK_INP, VOK_FLOAT, nm, VOK_INP, VOK_SCALAR, 2,
                                        VOK_OUT, VOK_TYPED, "F", VOK_HOST, host);
    return explr::make<FilterDynBlock>(type, u, exec_eye_filter_dyn, [&](FilterDynBlock &b) { b = {mh, mw}; });
}

// Offsets below 1 would divide by 0, and a mask wider or taller than the
// image would put the grid's windows outside it: no unit for either.
unitptr makeFilterGap(int xdim, int ydim, int mh, int mw, int ox, int oy, unitptr host)
{
    const char *type = "eye_filter_gap";
    if (!explr::hostAccepted(type, host)) return nullptr;
    unitptr u = nullptr;
    int nx = 0, ny = 0;
    const int n = explr::elements({xdim, ydim}), nm = explr::elements({mh, mw});
    if (n >= 0 && nm >= 0 && ox >= 1 && oy >= 1 && mw <= xdim && mh <= ydim) {
        // Counts the window positions that fit completely: width 10, mask 4 and offset 3 give 6 /
        // 3 + 1 = 3 windows, at columns 0, 3 and 6. With width 11 the count is still 3 and the
        // last column is not covered.
        nx = (xdim - mw) / ox + 1;
        ny = (ydim - mh) / oy + 1;
        const int ng = explr::elements({nx, ny});
        if (ng >= 0)
            u = primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, nm, VOK_OUT, VOK_FLOAT, ng, VOK_HOST,
                               host);
    }
    return explr::make<FilterGapBlock>(type, u, exec_eye_filter_gap, [&](FilterGapBlock &b) {
        b = {xdim, ydim, mh, mw, ox, oy, nx, ny};
    });
}

// Does its own checks and reports its own messages instead of using hostAccepted and make, so it
// must also undo its own partial work when a step fails.
unitptr makeRecFields(int xdim, int ydim, int fw, int fh, int fx, int fy, unitptr host)
{
    const char *type = "eye_rec_fields";
    if (is_not_unit(host)) {
        vok_error("%S: invalid host unit.\nFailed to create unit", type);
        return nullptr;
    }
    const int n = explr::elements({xdim, ydim}), nm = explr::elements({fw, fh}), nf = explr::elements({fx, fy});
    // At least one field each way is needed for the output, and a mask no larger than the image
    // keeps the field step in exec from being negative.
    if (fx < 1 || fy < 1 || fw > xdim || fh > ydim || n < 0 || nm < 0 || nf < 0) {
        vok_error("%S: Failed to create unit.\nCheck input / output dimensions!", type);
        return nullptr;
    }
    unitptr u = primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_FLOAT, nm, VOK_OUT, VOK_FLOAT, nf, VOK_HOST, host);
    RecFieldsBlock *b = u ? explr::newBlock<RecFieldsBlock>(u) : nullptr;
    if (!b) {
        // The unit may exist although its block could not be made. It is removed before returning,
        // since exec_eye_rec_fields needs the block.
        if (u) vok_remove0(u);
        vok_error("%S: Failed to create unit", type);
        return nullptr;
    }
    *b = {xdim, ydim, fw, fh, fx, fy};
    // The methods are attached only after the block has been filled, so that exec finds valid
    // parameters.
    u->exec = exec_eye_rec_fields;
    u->remove = remove_explr_unit;
    label(u, type);
    return u;
}

// A side not above the overlap gives a field step below 1: no unit.
unitptr makeRecField(int xdim, int ydim, int s, int o, unitptr host)
{
    const char *type = "eye_rec_field";
    if (!explr::hostAccepted(type, host)) return nullptr;
    const int n = explr::elements({xdim, ydim}), nf = explr::elements({s, s});
    unitptr u = nullptr;
    // The difference is taken in 64 bits because a large negative overlap could take it past the
    // int range: side 1 and overlap -2147483648 give 2147483649. exec_eye_rec_field computes the
    // same step in int and relies on this test.
    if (n >= 0 && nf >= 0 && s > o && static_cast<int64_t>(s) - o <= INT_MAX)
        u = primitive_unit(VOK_INP, VOK_FLOAT, n, VOK_INP, VOK_INT, 2, VOK_OUT, VOK_FLOAT, nf, VOK_OUT, VOK_INT, 2,
                           VOK_OUT, VOK_INT, 2, VOK_HOST, host);
    return explr::make<RecFieldBlock>(type, u, exec_eye_rec_field, [&](RecFieldBlock &b) { b = {xdim, ydim, s, o}; });
}

unitptr makeMaskGen(int m, unitptr host)
{
    const char *type = "eye_mask_gen";
    if (!explr::hostAccepted(type, host)) return nullptr;
    const int n = explr::elements({m, m});
    unitptr u = n < 0 ? nullptr
                      : primitive_unit(VOK_INP, VOK_INT, 1, VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_SCALAR, 1, VOK_OUT,
                                       VOK_FLOAT, n, VOK_HOST, host);
    u = explr::make<MaskGenBlock>(type, u, exec_eye_mask_gen, [&](MaskGenBlock &b) { b = {m}; });
    // The last input is the zoom, by which exec divides the coordinates; the start value 1 keeps
    // the mask at its natural size until another value is written.
    if (u) explr::inScalar(u, u->ninp - 1, 0) = 1.0f;
    return u;
}

// The value of mask type k at the rotated, zoomed position (p, q), with
// E = exp(-(p^2 + q^2)).
float maskValue(int k, float p, float q, float E, int m)
{
    const float r2 = p * p + q * q;
    // Cases 0 to 3 are the Gaussian E and its first, second and third derivatives along q. Case 4
    // is the second derivative along both p and q, (4p^2 - 2)(4q^2 - 2)E multiplied out.
    switch (k) {
    case 0:
        return E;
    case 1:
        return -2 * q * E;
    case 2:
        return (4 * q * q - 2) * E;
    case 3:
        return (12 * q - 8 * q * q * q) * E;
    case 4:
        return (4 - 8 * p * p - 8 * q * q + 16 * p * p * q * q) * E;
    case 5: {
        // A ridge along the q axis that exists only for q <= 0; the other half takes the constant
        // -1. Together with E it forms a line that ends at the centre, where the value is (1 + 1 -
        // 1) / 2.5 = 0.4.
        const float c = q <= 0 ? static_cast<float>(std::exp(static_cast<double>(-p * p / 2))) : -1.0f;
        return static_cast<float>((E + c - 1) / 2.5);
    }
    case 6:
        // Depends on p alone, so it is an unbroken bar along q, 1 on its axis and falling towards
        // -1 at the sides.
        return static_cast<float>(2 * std::exp(static_cast<double>(-p * p / 2)) - 1);
    case 7: {
        // A line end as in case 5, but with a much narrower ridge, since the exponent is 20 * p *
        // p. The term r2 / 600 lifts the surround slowly with distance; at the centre the result
        // is 1.1.
        const float c = q <= 0 ? static_cast<float>(2 * std::exp(static_cast<double>(-20 * p * p)) - 1) : -1.0f;
        return static_cast<float>(0.5 * ((2 * E + c) + (r2 / 600 - 0.8)));
    }
    case 8:
        // A round blob without orientation, wider than E, with 0.5 at the centre and a surround
        // below 0 that rises slowly through r2 / 600.
        return static_cast<float>(std::exp(static_cast<double>(-r2 / 3)) + r2 / 600 - 0.5);
    case 9:
        // A flat averaging mask whose elements sum to 1: side 5 gives 0.04 each, whatever the
        // angle and zoom.
        return 1.0f / static_cast<float>(m * m);
    // Any other type number gives -1 everywhere, which the scaling in exec_eye_mask_gen turns into
    // -1 / (m * m).
    default:
        return -1.0f;
    }
}

}  // namespace

extern "C" {

ZEL_PLUGIN_API unitptr eye_filter(int xdim, int ydim, int maskRows, int maskColumns, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_filter", nullptr,
                                     [&] { return makeFilter(xdim, ydim, maskRows, maskColumns, host); });
}

ZEL_PLUGIN_API int exec_eye_filter(unitptr u)
{
    return zel_plugin_guard_exec(kWhere, "eye_filter", [u] {
        const FilterBlock &b = *explr::blockOf<FilterBlock>(u);
        explr::correlateClamped(explr::inFloats(u, 0), b.xdim, b.ydim, explr::inFloats(u, 1), b.mh, b.mw,
                                explr::outFloats(u, 0));
        return 0;
    });
}

ZEL_PLUGIN_API unitptr eye_filter_dyn(int maskRows, int maskColumns, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_filter_dyn", nullptr,
                                     [&] { return makeFilterDyn(maskRows, maskColumns, host); });
}

// An image size that does not fit the input's elements would read past them:
// a warning, and the output stays as it was.
ZEL_PLUGIN_API int exec_eye_filter_dyn(unitptr u)
{
    return zel_plugin_guard_exec(kWhere, "eye_filter_dyn", [u] {
        const FilterDynBlock &b = *explr::blockOf<FilterDynBlock>(u);
        // The two scalars are read at each call, so the image size may change between runs without
        // a new unit.
        const int w = explr::truncated(explr::inScalar(u, 2, 0)), h = explr::truncated(explr::inScalar(u, 2, 1));
        const int n = vok_dim_of_dyn_inp(u, 0, 0);
        // The product is formed in 64 bits, as two large sizes could overflow int and slip past
        // the comparison. An image smaller than the input is accepted.
        if (w < 0 || h < 0 || static_cast<int64_t>(w) * h > n) {
            vok_warning("eye_filter_dyn: image of %d x %d does not fit its %d elements: output unchanged\n", w, h, n);
            return 0;
        }
        // The output follows the input's length n, not w * h, and its pointer is fetched only
        // after the resize.
        vok_resize(u, 0, 0, n);
        float *out = explr::outFloats(u, 0);
        if (!out) return 0;
        // Elements beyond w * h are not written by the correlation, so the whole output is cleared
        // first; an image of width or height 0 leaves it all 0.
        std::fill(out, out + n, 0.0f);
        if (w > 0 && h > 0) explr::correlateClamped(explr::inFloats(u, 0), w, h, explr::inFloats(u, 1), b.mh, b.mw, out);
        return 0;
    });
}

ZEL_PLUGIN_API unitptr eye_filter_gap(int xdim, int ydim, int maskRows, int maskColumns, int xOffset, int yOffset,
                                      unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_filter_gap", nullptr, [&] {
        return makeFilterGap(xdim, ydim, maskRows, maskColumns, xOffset, yOffset, host);
    });
}

// Correlates the mask with one window per grid position. There is no border check, because the
// constructor counted only windows that lie completely inside the image.
ZEL_PLUGIN_API int exec_eye_filter_gap(unitptr u)
{
    const FilterGapBlock &b = *explr::blockOf<FilterGapBlock>(u);
    const float *in = explr::inFloats(u, 0), *mask = explr::inFloats(u, 1);
    float *out = explr::outFloats(u, 0);
    for (int j = 0; j < b.ny; ++j)
        for (int k = 0; k < b.nx; ++k) {
            float sum = 0;
            for (int l = 0; l < b.mh; ++l) {
                // Start of mask row l within window (j, k). With width 10 and offsets 3 across and
                // 2 down, window j = 1, k = 2 starts at 2 * 10 + 6 = 26.
                const float *row = in + static_cast<long>(j * b.oy + l) * b.xdim + static_cast<long>(k) * b.ox;
                for (int m = 0; m < b.mw; ++m) sum += row[m] * mask[l * b.mw + m];
            }
            out[j * b.nx + k] = sum;
        }
    return 0;
}

ZEL_PLUGIN_API unitptr eye_rec_fields(int xdim, int ydim, int maskWidth, int maskHeight, int fieldsAcross,
                                      int fieldsDown, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_rec_fields", nullptr, [&] {
        return makeRecFields(xdim, ydim, maskWidth, maskHeight, fieldsAcross, fieldsDown, host);
    });
}

// Spreads the fields evenly by a fractional step and correlates each with the same mask. Width 11,
// mask 4 and 3 fields give a step of 3.5, so the fields start at columns 0, 3 and 7.
ZEL_PLUGIN_API int exec_eye_rec_fields(unitptr u)
{
    const RecFieldsBlock &b = *explr::blockOf<RecFieldsBlock>(u);
    const float *in = explr::inFloats(u, 0), *mask = explr::inFloats(u, 1);
    float *out = explr::outFloats(u, 0);
    // The first field starts at 0, the last ends at the image's border.
    const float sx = b.fx == 1 ? 0.0f : static_cast<float>((b.xdim - b.fw) / (b.fx - 1.0));
    // A single field has no neighbour to be spaced from; its step is set to 0, as the formula
    // would divide by 0.
    const float sy = b.fy == 1 ? 0.0f : static_cast<float>((b.ydim - b.fh) / (b.fy - 1.0));
    for (int i = 0; i < b.fy; ++i)
        for (int j = 0; j < b.fx; ++j) {
            float sum = 0;
            for (int k = 0; k < b.fh; ++k) {
                // Rounding can only move a field by less than a pixel: held inside.
                const int row = std::min(explr::truncated(static_cast<float>(i) * sy + static_cast<float>(k)), b.ydim - 1);
                for (int l = 0; l < b.fw; ++l) {
                    // The mask column is added before the fraction is cut off, so neighbouring
                    // mask columns read neighbouring image columns.
                    const int col = std::min(explr::truncated(static_cast<float>(l) + static_cast<float>(j) * sx), b.xdim - 1);
                    sum += in[static_cast<long>(row) * b.xdim + col] * mask[k * b.fw + l];
                }
            }
            out[i * b.fx + j] = sum;
        }
    return 0;
}

ZEL_PLUGIN_API unitptr eye_rec_field(int xdim, int ydim, int side, int overlap, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_rec_field", nullptr,
                                     [&] { return makeRecField(xdim, ydim, side, overlap, host); });
}

// A position whose field reaches outside the image: a warning, and the
// outputs stay as they were.
ZEL_PLUGIN_API int exec_eye_rec_field(unitptr u)
{
    const RecFieldBlock &b = *explr::blockOf<RecFieldBlock>(u);
    const int32_t *pos = explr::inInts(u, 1);
    // The position counts in field steps, row first and column second. Side 8 and overlap 2 give a
    // step of 6, so position (1, 2) starts at row 6, column 12.
    const int t = b.s - b.o, p = pos[0], q = pos[1];
    // Tested in 64 bits, since a large position times the step could overflow int. With height 20,
    // side 8 and step 6, row position 2 ends exactly at 20 and passes, while 3 would end at 26.
    if (p < 0 || q < 0 || static_cast<int64_t>(p) * t + b.s > b.ydim || static_cast<int64_t>(q) * t + b.s > b.xdim) {
        vok_warning("eye_rec_field: field (%d, %d) lies outside the image: outputs unchanged\n", p, q);
        return 0;
    }
    const float *in = explr::inFloats(u, 0);
    float *field = explr::outFloats(u, 0);
    for (int a = 0; a < b.s; ++a)
        for (int c = 0; c < b.s; ++c)
            field[a * b.s + c] = in[(static_cast<long>(p) * t + a) * b.xdim + static_cast<long>(q) * t + c];
    int32_t *largest = explr::outInts(u, 1), *used = explr::outInts(u, 2);
    // The number of fields that fit across, then down: (20 - 2) / 6 = 3 means positions 0 to 2.
    // Note the order: across comes first here, while the position input and `used` have the row
    // first.
    largest[0] = static_cast<int32_t>((static_cast<int64_t>(b.xdim) - b.o) / t);
    largest[1] = static_cast<int32_t>((static_cast<int64_t>(b.ydim) - b.o) / t);
    used[0] = p;
    used[1] = q;
    return 0;
}

ZEL_PLUGIN_API unitptr eye_mask_gen(int side, unitptr host)
{
    return zel_plugin_guard<unitptr>("eye_mask_gen", nullptr, [&] { return makeMaskGen(side, host); });
}

// Evaluates maskValue at each element after centring, zooming and rotating its coordinates, and
// then scales positive and negative elements separately. The sums of both signs must be complete
// before the scaling loop can start.
ZEL_PLUGIN_API int exec_eye_mask_gen(unitptr u)
{
    const int m = explr::blockOf<MaskGenBlock>(u)->m;
    // A mask of side 0 has no elements, so there is nothing to fill.
    if (m < 1) return 0;
    const int32_t *typePin = explr::inInts(u, 0);
    // Without data on the type input, type 0, the plain Gaussian, is used.
    const int type = typePin ? typePin[0] : 0;
    const float phi = explr::inScalar(u, 1, 0), zoom = explr::inScalar(u, 2, 0);
    float *out = explr::outFloats(u, 0);
    // The centre of the index range: 2 for side 5, and 1.5 for side 4, where it falls between two
    // elements.
    const float half = static_cast<float>(m * 0.5 - 0.5);
    // The angle input is in degrees.
    const float theta = static_cast<float>(2 * phi * 3.141593 / 360);
    const double cs = std::cos(static_cast<double>(-theta)), sn = std::sin(static_cast<double>(-theta)),
                 st = std::sin(static_cast<double>(theta));
    float positive = 0, negative = 0;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
            // Dividing by the zoom stretches the pattern: zoom 2 halves the coordinates and
            // doubles its extent in elements.
            const float x = (static_cast<float>(i) - half) / zoom, y = (static_cast<float>(j) - half) / zoom;
            // Rotation by theta, as sn is the sine of -theta: q = x cos + y sin and p = y cos - x
            // sin. At angle 0, q is x and p is y.
            const float q = static_cast<float>(cs * x + st * y), p = static_cast<float>(sn * x + cs * y);
            const float E = static_cast<float>(std::exp(static_cast<double>(-(p * p + q * q))));
            const float v = maskValue(type, p, q, E, m);
            // i is the row although it is the inner loop, so x runs down the mask and y across it.
            out[i * m + j] = v;
            if (v < 0) negative += v;
            else positive += v;
        }
    // A sign class that sums to 0 (no element, or only zeros) stays as it is.
    for (int i = 0, n = m * m; i < n; ++i) {
        // Dividing by the absolute sum keeps the sign, so the negative elements sum to -1 and the
        // positive ones to 1. Elements 2, 6, -1 and -4 become 0.25, 0.75, -0.2 and -0.8. A mask
        // with both signs therefore sums to about 0 and gives almost no response to a uniform
        // image.
        if (out[i] < 0) {
            if (negative != 0) out[i] = out[i] / std::fabs(negative);
        } else if (positive != 0) {
            out[i] = out[i] / positive;
        }
    }
    return 0;
}

}  // extern "C"
