// Kernels of the two-vector routines on dense operands, shared by the
// operation table and the inline paths of CVector (CVectorOperations.h).
#ifndef ML_MLDENSEOPS_H
#define ML_MLDENSEOPS_H

#include <cstdint>
#include <type_traits>

#include "CDenseVector.h"
#include "CException.h"
#include "MLArith.h"
#include "MLDenseKernels.h"
#include "MLPacket.h"

namespace mldense {

using mlarith::add;
using mlarith::mul;
using mlarith::sub;

inline void requireDims(int a, int b, const char* operation) {
  if (a != b) throw CException("%s: dimensions differ (%d and %d)", operation, a, b);
}

using mlpacket::Packet;
using mlpacket::horizontalSum;
template <class T>
inline typename Packet<T>::type loadPacket(const T* p) {
  return mlpacket::load(p);
}

// Sum of term(x[i], y[i]) over two int arrays; the sum wraps and is exact in
// any order. float and double sum in the kernels of MLDenseKernels.h.
template <class T, class Term>
inline T pairSum(const T* x, const T* y, int n, Term term) {
  static_assert(std::is_same_v<T, int>);
  uint32_t s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<uint32_t>(term(x[i], y[i]));
  return static_cast<int>(s);
}

// Dimension without a virtual call (the routines know the exact kind).
template <class T>
inline int dimOf(const CDenseVector<T>& v) {
  return v.CDenseVector<T>::dimension();
}

// float and double take the loops of the processor's level (MLDenseKernels.h),
// which sum in the same order at every level.
template <class T>
inline T scalarProduct(const CDenseVector<T>& a, const CDenseVector<T>& b) {
  requireDims(dimOf(a), dimOf(b), "scalar product");
  if constexpr (std::is_same_v<T, int>)
    return pairSum(a._data(), b._data(), dimOf(a), [](int x, int y) { return mul(x, y); });
  else
    return denseKernels<T>().dot(a._data(), b._data(), dimOf(a));
}

template <class T>
inline T squaredDistance(const CDenseVector<T>& a, const CDenseVector<T>& b) {
  requireDims(dimOf(a), dimOf(b), "euclidean distance");
  if constexpr (std::is_same_v<T, int>)
    return pairSum(a._data(), b._data(), dimOf(a), [](int x, int y) {
      const int d = sub(y, x);
      return mul(d, d);
    });
  else
    return denseKernels<T>().squaredDistance(a._data(), b._data(), dimOf(a));
}

// dest = b * dest + a * x; with b == 1 the scaling is skipped.
// float: single precision; double: a and b widened; int: each product formed
// in single precision and truncated on its own.
template <class T>
inline void adapt(CDenseVector<T>& d, const CDenseVector<T>& s, float a, float b) {
  requireDims(dimOf(d), dimOf(s), "adaptation");
  T* y = d._data();
  const T* x = s._data();
  const int n = dimOf(d);
  if constexpr (std::is_same_v<T, int>) {
    if (b == 1.0f) {
      for (int i = 0; i < n; ++i)
        y[i] = add(y[i], mlarith::truncToInt(a * static_cast<float>(x[i])));
    } else {
      for (int i = 0; i < n; ++i)
        y[i] = add(mlarith::truncToInt(b * static_cast<float>(y[i])),
                   mlarith::truncToInt(a * static_cast<float>(x[i])));
    }
  } else {
    denseKernels<T>().adapt(y, x, n, static_cast<T>(a), static_cast<T>(b), b != 1.0f);
  }
}

}  // namespace mldense

#endif
