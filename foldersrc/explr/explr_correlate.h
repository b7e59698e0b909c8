// The clamped correlation of the filter units: every output pixel sums its
// mask's products in mask order (rows outer), from 0, in single precision,
// with the image's border rows and columns repeated outside the image.
#ifndef ZEL_EXPLR_CORRELATE_H
#define ZEL_EXPLR_CORRELATE_H

namespace explr __attribute__((visibility("hidden"))) {

// out[j * xdim + k] = sum over l < mh, m < mw of
//   in[clip(j - (mh-1)/2 + l) * xdim + clip(k - (mw-1)/2 + m)] * mask[l * mw + m].
// All sizes at least 0; out holds xdim * ydim elements and may not overlap in.
void correlateClamped(const float *in, int xdim, int ydim, const float *mask, int mh, int mw, float *out);

// Whether the AVX2 row kernel may be used where the processor has it (it is
// by default); false keeps to the baseline kernel. Returns the previous
// setting. Both give the same results.
bool allowAvx2Correlation(bool allowed);

}  // namespace explr

#endif  // ZEL_EXPLR_CORRELATE_H
