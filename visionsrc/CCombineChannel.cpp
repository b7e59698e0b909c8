/*
 * Reduces the channels of each pixel to one value. The operation is stored unchecked by the
 * setters and tested at the start of multiChannelOperation, which then gathers each pixel's values
 * and passes them to the matching helper.
 */
#include "CCombineChannel.h"

#include <cstdio>
#include <vector>

#include "CException.h"
#include "pixel_traits.h"
#include "utils.h"

template <typename T>
void CCombineChannel<T>::setParameters(const float* p) {
  // 2.9 selects 2, the maximum.
  iOperation = truncToInt32(p[0]);
}

template <typename T>
void CCombineChannel<T>::multiChannelOperation(const CImage<T>& src, CImage<T>& dst) {
  const int w = src.width(), h = src.height(), n = src.channels();
  // Keeps at least one element, so data() points to storage even without channels.
  std::vector<T> values(n > 0 ? n : 1);
  std::printf("%d%d\n", dst.width(), dst.height());
  dst.resize(w, h, 1);
  // The unsigned cast makes negative operations fail this test too.
  if (static_cast<unsigned>(iOperation) > 5) {
    std::printf("Illegal operation selected!\n");
    throw CException("CCombineChannel: illegal operation %d", iOperation);
  }
  if (w == 0) return;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      for (int c = 0; c < n; ++c) values[c] = src.getPixel(x, y, c);
      T v;
      switch (iOperation) {
        case OP_SUM:
          v = sum<T>(values.data(), n);
          break;
        case OP_MUL:
          v = mul<T>(values.data(), n);
          break;
        case OP_MAX:
          v = maxval<T>(values.data(), n);
          break;
        case OP_MIN:
          v = minval<T>(values.data(), n);
          break;
        case OP_MEAN:
          v = mean<T>(values.data(), n);
          break;
        // After the range check, the median is the one case left.
        default:
          v = median<T>(values.data(), n);
          break;
      }
      dst.setPixel(x, y, 0, v);
    }
}

ZELVISION_INSTANTIATE(CCombineChannel)
