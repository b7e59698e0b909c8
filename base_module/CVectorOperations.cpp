#include "CVectorOperations.h"

#include <cmath>
#include <cstdint>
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

// Sum of term(i) for i < n. float and double keep independent partial sums in
// lanes so that the loop vectorises; int sums wrap.
template <class T>
constexpr int kLanes = std::is_same_v<T, float> ? 16 : 8;

template <class T, class Term>
inline T laneSum(int n, Term term) {
  if constexpr (std::is_same_v<T, int>) {
    uint32_t s = 0;
    for (int i = 0; i < n; ++i) s += static_cast<uint32_t>(term(i));
    return static_cast<int>(s);
  } else {
    constexpr int L = kLanes<T>;
    T acc[L] = {};
    int i = 0;
    for (; i + L <= n; i += L)
      for (int j = 0; j < L; ++j) acc[j] += term(i + j);
    for (int j = 0; i < n; ++i, ++j) acc[j] += term(i);
    for (int w = L / 2; w > 0; w /= 2)
      for (int j = 0; j < w; ++j) acc[j] += acc[j + w];
    return acc[0];
  }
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
  requireDims(a.dimension(), b.dimension(), "scalar product");
  const T* x = a._data();
  const T* y = b._data();
  return laneSum<T>(a.dimension(), [x, y](int i) { return mul(x[i], y[i]); });
}

template <class T>
T euclidean_distance_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(a.dimension(), b.dimension(), "euclidean distance");
  const T* x = a._data();
  const T* y = b._data();
  return laneSum<T>(a.dimension(), [x, y](int i) {
    const T d = sub(y[i], x[i]);
    return mul(d, d);
  });
}

template <class T>
T coCosine_distance_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(a.dimension(), b.dimension(), "cosine");
  const int n = a.dimension();
  if (n == 0) return 0;
  const T* x = a._data();
  const T* y = b._data();
  const T ab = laneSum<T>(n, [x, y](int i) { return mul(x[i], y[i]); });
  const T aa = laneSum<T>(n, [x](int i) { return mul(x[i], x[i]); });
  const T bb = laneSum<T>(n, [y](int i) { return mul(y[i], y[i]); });
  return cosineOf(ab, aa, bb);
}

template <class T>
void element_product_op_dd(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(d.dimension(), s.dimension(), "element product");
  T* x = d._data();
  const T* y = s._data();
  const int n = d.dimension();
  for (int i = 0; i < n; ++i) x[i] = mul(x[i], y[i]);
}

template <class T>
void element_division_op_dd(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(d.dimension(), s.dimension(), "element division");
  T* x = d._data();
  const T* y = s._data();
  const int n = d.dimension();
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
  requireDims(d.dimension(), s.dimension(), "element copy");
  T* x = d._data();
  const T* y = s._data();
  const int n = d.dimension();
  for (int i = 0; i < n; ++i) x[i] = y[i];
}

template <class T>
void element_addition_op_dd(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(a.dimension(), b.dimension(), "element addition");
  requireDims(r.dimension(), a.dimension(), "element addition (result)");
  T* z = r._data();
  const T* x = a._data();
  const T* y = b._data();
  const int n = a.dimension();
  for (int i = 0; i < n; ++i) z[i] = add(x[i], y[i]);
}

template <class T>
void element_subtraction_op_dd(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(a.dimension(), b.dimension(), "element subtraction");
  requireDims(r.dimension(), a.dimension(), "element subtraction (result)");
  T* z = r._data();
  const T* x = a._data();
  const T* y = b._data();
  const int n = a.dimension();
  for (int i = 0; i < n; ++i) z[i] = sub(x[i], y[i]);
}

// dest = b * dest + a * x; with b == 1 the scaling is skipped.
// float: single precision; double: a and b widened; int: each product formed
// in single precision and truncated on its own.
template <class T>
void element_adapt_op_dd(CVector<T>& vd, const CVector<T>& vx, float a, float b) {
  CDenseVector<T>& d = dense(vd);
  const CDenseVector<T>& s = dense(vx);
  requireDims(d.dimension(), s.dimension(), "adaptation");
  T* y = d._data();
  const T* x = s._data();
  const int n = d.dimension();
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
    if (b == 1.0f) {
      for (int i = 0; i < n; ++i) y[i] = y[i] + ta * x[i];
    } else {
      for (int i = 0; i < n; ++i) y[i] = tb * y[i] + ta * x[i];
    }
  }
}

}  // namespace

template <class T>
CVectorOperations<T>* CVectorOperations<T>::getInstance() {
  static CVectorOperations<T> vectorOperations;
  return &vectorOperations;
}

template <class T>
int CVectorOperations<T>::getIndex(const std::type_info& first,
                                   const std::type_info& second) const {
  if (first == typeid(CDenseVector<T>) && second == typeid(CDenseVector<T>)) return 3;
  throw "bad operation requested";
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
