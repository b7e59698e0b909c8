#include "CVectorOperations.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>

#include "CDenseVector.h"
#include "CException.h"
#include "MLArith.h"

namespace {

using mlarith::add;
using mlarith::mul;
using mlarith::sub;

// The getters select routines by exact dynamic type, so the routines convert
// their operands without a further test.
template <class T>
inline const CDenseVector<T>& dense(const CVector<T>& v) {
  return static_cast<const CDenseVector<T>&>(v);
}
template <class T>
inline CDenseVector<T>& dense(CVector<T>& v) {
  return static_cast<CDenseVector<T>&>(v);
}

inline void requireDims(int a, int b, const char* operation) {
  if (a != b) throw CException("%s: dimensions differ (%d and %d)", operation, a, b);
}

// Sums over two arrays of n elements. float and double keep independent
// partial sums in four packets so that the loop vectorises (the order of the
// additions differs from a plain left-to-right sum by rounding only); int sums
// wrap and are exact in any order.
template <class T>
struct Packet {
  typedef T type __attribute__((vector_size(16)));
  static constexpr int width = 16 / sizeof(T);
};

template <class T>
inline typename Packet<T>::type loadPacket(const T* p) {
  typename Packet<T>::type v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline T horizontalSum(typename Packet<T>::type v) {
  if constexpr (Packet<T>::width == 4) {
    typedef int32_t Mask __attribute__((vector_size(16)));
    v += __builtin_shuffle(v, Mask{2, 3, 0, 1});
    v += __builtin_shuffle(v, Mask{1, 0, 3, 2});
    return v[0];
  } else {
    return v[0] + v[1];
  }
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

template <class T>
inline void storePacket(T* p, typename Packet<T>::type v) {
  std::memcpy(p, &v, sizeof v);
}

// y[i] = f(y[i], x[i]) for i < n, two packets at a time (y and x are either
// distinct arrays or the same one).
template <class T, class F>
inline void packetUpdate(T* y, const T* x, int n, F f) {
  constexpr int W = Packet<T>::width;
  int i = 0;
  for (; i + 2 * W <= n; i += 2 * W) {
    const auto y0 = f(loadPacket(y + i), loadPacket(x + i));
    const auto y1 = f(loadPacket(y + i + W), loadPacket(x + i + W));
    storePacket(y + i, y0);
    storePacket(y + i + W, y1);
  }
  for (; i < n; ++i) y[i] = f(y[i], x[i]);
}

// The three sums of the cosine in one pass: ab, aa, bb.
template <class T>
inline void cosineSums(const T* x, const T* y, int n, T& ab, T& aa, T& bb) {
  if constexpr (std::is_same_v<T, int>) {
    uint32_t sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < n; ++i) {
      const uint32_t a = static_cast<uint32_t>(x[i]), b = static_cast<uint32_t>(y[i]);
      sab += a * b;
      saa += a * a;
      sbb += b * b;
    }
    ab = static_cast<int>(sab);
    aa = static_cast<int>(saa);
    bb = static_cast<int>(sbb);
  } else {
    using P = typename Packet<T>::type;
    constexpr int W = Packet<T>::width;
    P pab0 = {}, paa0 = {}, pbb0 = {}, pab1 = {}, paa1 = {}, pbb1 = {};
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W) {
      const P a0 = loadPacket(x + i), b0 = loadPacket(y + i);
      const P a1 = loadPacket(x + i + W), b1 = loadPacket(y + i + W);
      pab0 += a0 * b0;
      paa0 += a0 * a0;
      pbb0 += b0 * b0;
      pab1 += a1 * b1;
      paa1 += a1 * a1;
      pbb1 += b1 * b1;
    }
    ab = horizontalSum<T>(pab0 + pab1);
    aa = horizontalSum<T>(paa0 + paa1);
    bb = horizontalSum<T>(pbb0 + pbb1);
    for (; i < n; ++i) {
      ab += x[i] * y[i];
      aa += x[i] * x[i];
      bb += y[i] * y[i];
    }
  }
}

// Dimension without a virtual call (the routines know the exact kind).
template <class T>
inline int dimOf(const CDenseVector<T>& v) {
  return v.CDenseVector<T>::dimension();
}

// The cosine from its three sums.
template <class T>
T cosineOf(T ab, T aa, T bb) {
  if constexpr (std::is_same_v<T, int>) {
    const int p = mul(aa, bb);
    if (p < 1) return ab;
    return mlarith::truncToInt(static_cast<double>(ab) / std::sqrt(static_cast<double>(p)));
  } else {
    const T p = aa * bb;
    if (p > 0) return ab / std::sqrt(p);
    return ab;
  }
}

// ---- dense / dense ---------------------------------------------------------

template <class T>
T scalar_product_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "scalar product");
  return pairSum(a._data(), b._data(), dimOf(a), [](auto x, auto y) { return mul(x, y); });
}

template <class T>
T euclidean_distance_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "euclidean distance");
  return pairSum(a._data(), b._data(), dimOf(a), [](auto x, auto y) {
    const auto d = sub(y, x);
    return mul(d, d);
  });
}

template <class T>
T coCosine_distance_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "cosine");
  const int n = dimOf(a);
  if (n == 0) return 0;
  T ab, aa, bb;
  cosineSums(a._data(), b._data(), n, ab, aa, bb);
  return cosineOf(ab, aa, bb);
}

template <class T>
void element_product_op_dd(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(dimOf(d), dimOf(s), "element product");
  T* x = d._data();
  const T* y = s._data();
  const int n = dimOf(d);
  for (int i = 0; i < n; ++i) x[i] = mul(x[i], y[i]);
}

template <class T>
void element_division_op_dd(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(dimOf(d), dimOf(s), "element division");
  T* x = d._data();
  const T* y = s._data();
  const int n = dimOf(d);
  if constexpr (std::is_same_v<T, int>) {
    for (int i = 0; i < n; ++i)
      if (y[i] == 0) throw CException("element division: integer division by zero at %d", i);
  }
  for (int i = 0; i < n; ++i) x[i] = mlarith::div(x[i], y[i]);
}

template <class T>
void element_copy_op_dd(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(dimOf(d), dimOf(s), "element copy");
  T* x = d._data();
  const T* y = s._data();
  const int n = dimOf(d);
  for (int i = 0; i < n; ++i) x[i] = y[i];
}

template <class T>
void element_addition_op_dd(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "element addition");
  requireDims(dimOf(r), dimOf(a), "element addition (result)");
  T* z = r._data();
  const T* x = a._data();
  const T* y = b._data();
  const int n = dimOf(a);
  for (int i = 0; i < n; ++i) z[i] = add(x[i], y[i]);
}

template <class T>
void element_subtraction_op_dd(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "element subtraction");
  requireDims(dimOf(r), dimOf(a), "element subtraction (result)");
  T* z = r._data();
  const T* x = a._data();
  const T* y = b._data();
  const int n = dimOf(a);
  for (int i = 0; i < n; ++i) z[i] = sub(x[i], y[i]);
}

// dest = b * dest + a * x; with b == 1 the scaling is skipped.
// float: single precision; double: a and b widened; int: each product formed
// in single precision and truncated on its own.
template <class T>
void element_adapt_op_dd(CVector<T>& vd, const CVector<T>& vx, float a, float b) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vx);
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

}  // namespace

template <class T>
CVectorOperations<T>* CVectorOperations<T>::getInstance() {
  static CVectorOperations<T> vectorOperations;
  return &vectorOperations;
}

template <class T>
CVectorOperations<T>::CVectorOperations() {
  for (auto& row : m_scalar)
    for (auto& e : row) e = nullptr;
  for (auto& row : m_inplace)
    for (auto& e : row) e = nullptr;
  for (auto& row : m_copy)
    for (auto& e : row) e = nullptr;
  for (auto& e : m_adapt) e = nullptr;

  m_scalar[0][3] = scalar_product_op_dd<T>;
  m_scalar[1][3] = euclidean_distance_op_dd<T>;
  m_scalar[2][3] = coCosine_distance_op_dd<T>;
  m_inplace[0][3] = element_product_op_dd<T>;
  m_inplace[1][3] = element_division_op_dd<T>;
  m_inplace[2][3] = element_copy_op_dd<T>;
  m_copy[0][3] = element_addition_op_dd<T>;
  m_copy[1][3] = element_subtraction_op_dd<T>;
  m_adapt[3] = element_adapt_op_dd<T>;
}

template class CVectorOperations<int>;
template class CVectorOperations<float>;
template class CVectorOperations<double>;

// The vectors' tables are set while the library loads: double, float, int.
namespace {
struct OpTableSetup {
  OpTableSetup() {
    if (!CVector<double>::op_table) CVector<double>::op_table = CVectorOperations<double>::getInstance();
    if (!CVector<float>::op_table) CVector<float>::op_table = CVectorOperations<float>::getInstance();
    if (!CVector<int>::op_table) CVector<int>::op_table = CVectorOperations<int>::getInstance();
  }
} s_opTableSetup;
}  // namespace
