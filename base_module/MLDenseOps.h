// Kernels of the two-vector routines on dense operands, shared by the
// operation table and the inline paths of CVector (CVectorOperations.h).
#ifndef ML_MLDENSEOPS_H
#define ML_MLDENSEOPS_H

#include <cstdint>
#include <type_traits>

#include "CDenseVector.h"
#include "CException.h"
#include "MLArith.h"
#include "MLPacket.h"

namespace mldense {

using mlarith::add;
using mlarith::mul;
using mlarith::sub;

inline void requireDims(int a, int b, const char* operation) {
  if (a != b) throw CException("%s: dimensions differ (%d and %d)", operation, a, b);
}

// Sums over two arrays of n elements. float and double keep independent
// partial sums in four packets so that the loop vectorises (the order of the
// additions differs from a plain left-to-right sum by rounding only); int sums
// wrap and are exact in any order.
using mlpacket::Packet;
using mlpacket::horizontalSum;
template <class T>
inline typename Packet<T>::type loadPacket(const T* p) {
  return mlpacket::load(p);
}
template <class T>
inline void storePacket(T* p, typename Packet<T>::type v) {
  mlpacket::store(p, v);
}

// Sum of term(x[i], y[i]); term is called with packets and with single values.
template <class T, class Term>
inline T pairSum(const T* x, const T* y, int n, Term term) {
  if constexpr (std::is_same_v<T, int>) {
    uint32_t s = 0;
    for (int i = 0; i < n; ++i) s += static_cast<uint32_t>(term(x[i], y[i]));
    return static_cast<int>(s);
  } else {
    using P = typename Packet<T>::type;
    constexpr int W = Packet<T>::width;
    P acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
    int i = 0;
    for (; i + 4 * W <= n; i += 4 * W) {
      acc0 += term(loadPacket(x + i), loadPacket(y + i));
      acc1 += term(loadPacket(x + i + W), loadPacket(y + i + W));
      acc2 += term(loadPacket(x + i + 2 * W), loadPacket(y + i + 2 * W));
      acc3 += term(loadPacket(x + i + 3 * W), loadPacket(y + i + 3 * W));
    }
    for (; i + W <= n; i += W) acc0 += term(loadPacket(x + i), loadPacket(y + i));
    T s = horizontalSum<T>((acc0 + acc1) + (acc2 + acc3));
    for (; i < n; ++i) s += term(x[i], y[i]);
    return s;
  }
}

// y[i] = f(y[i], x[i]) for i < n (y and x are either distinct arrays or the
// same one); each element's operations are the same at every length. Four
// packets per step: a loop of one packet per step takes a branch every 16
// bytes and runs up to 1.7 times slower when it straddles a 64-byte line of
// code, so its speed depended on where the caller's code happened to land.
// A step reads all its packets before it writes any.
template <class T, class F>
inline void packetUpdate(T* y, const T* x, int n, F f) {
  constexpr int W = Packet<T>::width;
  int i = 0;
  for (; i + 4 * W <= n; i += 4 * W) {
    const auto y0 = f(loadPacket(y + i), loadPacket(x + i));
    const auto y1 = f(loadPacket(y + i + W), loadPacket(x + i + W));
    const auto y2 = f(loadPacket(y + i + 2 * W), loadPacket(x + i + 2 * W));
    const auto y3 = f(loadPacket(y + i + 3 * W), loadPacket(x + i + 3 * W));
    storePacket(y + i, y0);
    storePacket(y + i + W, y1);
    storePacket(y + i + 2 * W, y2);
    storePacket(y + i + 3 * W, y3);
  }
  for (; i + W <= n; i += W) storePacket(y + i, f(loadPacket(y + i), loadPacket(x + i)));
  for (; i < n; ++i) y[i] = f(y[i], x[i]);
}

// Dimension without a virtual call (the routines know the exact kind).
template <class T>
inline int dimOf(const CDenseVector<T>& v) {
  return v.CDenseVector<T>::dimension();
}

template <class T>
inline T scalarProduct(const CDenseVector<T>& a, const CDenseVector<T>& b) {
  requireDims(dimOf(a), dimOf(b), "scalar product");
  return pairSum(a._data(), b._data(), dimOf(a), [](auto x, auto y) { return mul(x, y); });
}

template <class T>
inline T squaredDistance(const CDenseVector<T>& a, const CDenseVector<T>& b) {
  requireDims(dimOf(a), dimOf(b), "euclidean distance");
  return pairSum(a._data(), b._data(), dimOf(a), [](auto x, auto y) {
    const auto d = sub(y, x);
    return mul(d, d);
  });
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
    const T ta = static_cast<T>(a);
    const T tb = static_cast<T>(b);
    if (b == 1.0f)
      packetUpdate(y, x, n, [ta](auto d, auto v) { return d + ta * v; });
    else
      packetUpdate(y, x, n, [ta, tb](auto d, auto v) { return tb * d + ta * v; });
  }
}

}  // namespace mldense

#endif
