/*
 * Builds a square weight mask from a formula and applies it to each channel. exec is the entry
 * point: it handles in-place calls and the output size, lets MaskGenerator refill pfMask when
 * iExternal is 0, then tries a kernel for each channel and falls back to execPlain. The mask array
 * is the state these steps share; it belongs to the owner and must be in place before exec runs
 * with a size of 1 or more.
 */
#include "CConvolutionFilter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "CException.h"
#include "filter_kernels.h"
#include "pixel_traits.h"

template <typename T>
CConvolutionFilter<T>::CConvolutionFilter(int size, float type, float orientation, float zoom, int external)
    : fOrientation(orientation), fZoom(zoom), fType(type), iSize(size), iExternal(external) {
  this->iInputDepth = PixelTraits<T>::depth;
  this->iOutputDepth = PixelTraits<T>::depth;
}

namespace {

// Raw weight of a mask type at the rotated, zoomed coordinates (A, B).
float rawWeight(int type, float A, float B, int size) {
  const float r2 = A * A + B * B;
  const float G = std::exp(-r2);
  switch (type) {
    case 0:
      return G;
    case 1:
      return -2 * B * G;
    case 2:
      return (4 * B * B - 2) * G;
    case 3:
      return (12 * B - 8 * B * B * B) * G;
    case 4:
      return (4 - 8 * A * A - 8 * B * B + 16 * A * A * B * B) * G;
    case 5: {
      const float t = B <= 0 ? std::exp(-A * A / 2) : -1.0f;
      return static_cast<float>((static_cast<double>(G + t) - 1.0) / 2.5);
    }
    case 6:
      return 2 * std::exp(-A * A / 2) - 1;
    case 7: {
      const float t = B <= 0 ? 2 * std::exp(-20 * A * A) - 1 : -1.0f;
      return static_cast<float>((static_cast<double>(2 * G + t + r2 / 600) - 0.8) * 0.5);
    }
    case 8:
      return r2 / 600 + std::exp(-r2 / 3) - 0.5f;
    case 9:
      return 1.0f / static_cast<float>(size * size);
    default:
      return -1.0f;
  }
}

}  // namespace

template <typename T>
void CConvolutionFilter<T>::MaskGenerator(int size, float type, float orientation, float zoom) {
  // Coordinates are centred on the mask: size 3 runs over -1, 0, 1 and size 4 over -1.5, -0.5,
  // 0.5, 1.5. These steps are exact in float, so the index computed from them below is exact as
  // well.
  const float half = static_cast<float>(size) * 0.5f - 0.5f;
  // True for sizes below 1, which leave pfMask untouched.
  if (half < -half) return;
  if (!pfMask) throw CException("CConvolutionFilter: no mask array");
  const float theta = orientation * 2 * 3.141593f / 360;
  const float c = std::cos(theta), s = std::sin(theta);
  const int itype = truncToInt32(type);
  float negative = 0, positive = 0;
  for (float u = -half; u <= half; u += 1) {
    for (float v = -half; v <= half; v += 1) {
      // Dividing by zoom widens the pattern as zoom grows, and orientation turns it in degrees.
      const float xs = u / zoom, ys = v / zoom;
      const float A = xs * c - ys * s;
      const float B = xs * s + ys * c;
      const float w = rawWeight(itype, A, B, size);
      if (w < 0)
        negative += w;
      else
        positive += w;
      pfMask[static_cast<int>((v + half) * static_cast<float>(size) + (u + half))] = w;
    }
  }
  // Positive and negative weights are scaled separately, to sums of 1 and -1, so a mask with both
  // signs gives about 0 on a flat area. Type 1 with size 3, zoom 1 and orientation 0 gets a top
  // row of about 0.21, 0.58, 0.21, a zero middle row and the negated values at the bottom.
  for (int k = 0; k < size * size; ++k) {
    const float w = pfMask[k];
    if (w < 0) {
      const float r = w / std::fabs(negative);
      if (r < -1.0f)
        std::fprintf(stderr,
                     "CConvolution Filter MaskGenerator:                                 Value out of lower bound %f : %f !",
                     -1.0, static_cast<double>(r));
      pfMask[k] = r;
    } else {
      const float r = w / positive;
      if (r > 1.0f)
        std::fprintf(stderr,
                     "CConvolution Filter MaskGenerator:                               Value out of upper bound %f : %f !",
                     1.0, static_cast<double>(r));
      pfMask[k] = r;
    }
  }
}

template <typename T>
void CConvolutionFilter<T>::execPlain(const CImage<T>& in, CImage<T>& out, int half) {
  const int w = in.width(), h = in.height();
  for (int k = 0; k < in.channels(); ++k) {
    const CImageChannel<T>& src = *in.getChannel(k);
    CImageChannel<T>& dst = *out.getChannel(k);
    // The loops below add into the output, so it has to start at zero. For the same reason the
    // input must be a different image.
    dst.clear();
    for (int y = 0; y < h; ++y) {
      T* row = dst.getRowPtr(y);
      for (int x = 0; x < w; ++x)
        for (int j = 0; j < iSize; ++j) {
          // Clamping the coordinates repeats the edge pixels. With an even size the window reaches
          // one pixel further right and down: size 4 covers x - 1 to x + 2.
          const T* srow = src.getRowPtr(clip2range(0, y - half + j, h - 1));
          for (int i = 0; i < iSize; ++i) {
            const float p = static_cast<float>(srow[clip2range(0, x - half + i, w - 1)]) * pfMask[j * iSize + i];
            if constexpr (PixelTraits<T>::depth == 32)
              row[x] += p;
            else
              row[x] = static_cast<T>(static_cast<uint32_t>(row[x]) + static_cast<uint32_t>(truncToInt32(p)));
          }
        }
    }
  }
}

template <typename T>
void CConvolutionFilter<T>::exec(const CImage<T>* in, CImage<T>* out) {
  if (!in || !out) throw CException("CConvolutionFilter::exec: missing image");
  // Sizes below 1 never read the mask, so a null array is accepted for them.
  if (iSize >= 1 && !pfMask) throw CException("CConvolutionFilter::exec: no mask array");
  // Every output pixel reads a window of the input: filtering in place works
  // from a copy of the input.
  CImage<T> copy(0, 0, 0);
  if (out == in) {
    copy = in->deepCopy();
    in = &copy;
  }
  const int w = in->width(), h = in->height(), n = in->channels();
  if (out->width() != w || out->height() != h || out->channels() != n) out->resize(w, h, n);
  // Regenerated on every run, so changes to type, orientation or zoom take effect at the next
  // exec. Any other iExternal value leaves the owner's weights alone.
  if (iExternal == 0) MaskGenerator(iSize, fType, fOrientation, fZoom);
  if (w < 1 || h < 1) return;  // no rows or columns: nothing to filter
  if (iSize < 1) {
    out->clear(-1);
    return;
  }
  for (int k = 0; k < n; ++k) {
    if (!ZV_RUN_KERNEL(convolveClampedPlane<T>(*in->getChannel(k), *out->getChannel(k), pfMask, iSize))) {
      // execPlain processes all channels, redoing those a kernel has already finished, hence the
      // return.
      execPlain(*in, *out, (iSize - 1) / 2);
      return;
    }
  }
}

ZELVISION_INSTANTIATE(CConvolutionFilter)
