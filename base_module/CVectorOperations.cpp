/*
 * Implements the two-vector operations for the four pairings of sparse and dense operands and
 * collects them in one function table per element type. Each routine casts its operands to their
 * concrete class; those that compute check dimensions before touching elements. Dense work runs
 * over raw arrays, while sparse work goes through a few shared walkers that visit pairs in
 * ascending index and take only the first of equal indices. The constructor fills the table, and a
 * static object at the end stores the table addresses in the vector classes during loading, which
 * has to happen before a vector operation runs.
 */
#include "CVectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "CDenseVector.h"
#include "CException.h"
#include "CSparseVector.h"
#include "MLArith.h"
#include "MLDenseOps.h"
#include "MLPacket.h"

namespace {

using mlarith::add;
using mlarith::mul;
using mlarith::sub;
using mldense::dimOf;
using mldense::loadPacket;
using mldense::pairSum;
using mldense::requireDims;
using mlpacket::Packet;
using mlpacket::horizontalSum;

// The getters select routines by exact dynamic type, so the routines convert
// their operands without a further test.
template <class T>
inline const CDenseVector<T>& dense(const CVector<T>& v) {
  // The cast is unchecked, so a routine placed in the wrong table slot would read one class's
  // memory as the other's.
  return static_cast<const CDenseVector<T>&>(v);
}
template <class T>
inline CDenseVector<T>& dense(CVector<T>& v) {
  return static_cast<CDenseVector<T>&>(v);
}

// The three sums of the cosine in one pass: ab, aa, bb.
template <class T>
inline void cosineSums(const T* x, const T* y, int n, T& ab, T& aa, T& bb) {
  // Integer sums are formed in uint32_t because unsigned overflow wraps modulo 2^32, whereas
  // signed overflow is undefined. For example, 65536 * 65536 adds 0.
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
    // Each sum has two packet accumulators, so consecutive packets do not wait for each other's
    // additions.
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
    // Elements that do not fill a double packet are added one by one. With a width of 4 and n =
    // 19, the packet loop covers 0 to 15 and this loop 16 to 18.
    for (; i < n; ++i) {
      ab += x[i] * y[i];
      aa += x[i] * x[i];
      bb += y[i] * y[i];
    }
  }
}

// The cosine from its three sums.
template <class T>
T cosineOf(T ab, T aa, T bb) {
  // With ab = 12, aa = 9 and bb = 16, p is 144 and the result 12 / 12 = 1. With ab = 5 and aa = bb
  // = 10 the quotient 0.5 truncates to 0. When p is below 1, as with a zero vector, ab is returned
  // undivided, which avoids a zero divisor or a negative root.
  if constexpr (std::is_same_v<T, int>) {
    const int p = mul(aa, bb);
    if (p < 1) return ab;
    return mlarith::truncToInt(static_cast<double>(ab) / std::sqrt(static_cast<double>(p)));
  } else {
    const T p = aa * bb;
    // The test is also false when p is NaN, so ab comes back undivided then, as it does for a zero
    // norm.
    if (p > 0) return ab / std::sqrt(p);
    return ab;
  }
}

// ---- dense / dense ---------------------------------------------------------

template <class T>
T scalar_product_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  return mldense::scalarProduct(dense(va), dense(vb));
}

template <class T>
T euclidean_distance_op_dd(const CVector<T>& va, const CVector<T>& vb) {
  // The table row delivers the squared distance; a caller that wants the distance itself takes the
  // root.
  return mldense::squaredDistance(dense(va), dense(vb));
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
    // All divisors are tested before the first write, so a throw leaves the destination unchanged.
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

// The result must already have the operands' dimension, since nothing here resizes it. It may be
// one of the operands, because position i is read before it is written and no other position
// depends on it.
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

template <class T>
void element_adapt_op_dd(CVector<T>& vd, const CVector<T>& vx, float a, float b) {
  mldense::adapt(dense(vd), dense(vx), a, b);
}


// ---- routines with a sparse operand -----------------------------------------
//
// A sparse operand is walked through its stored pairs in ascending index; a
// position it does not hold is 0, and of several pairs with one index the
// first stored counts (as in element lookup).

class UnsupportedArgumentsException : public std::exception {
 public:
  const char* what() const noexcept override { return "Unsupported argument types for this operation"; }
};

template <class T>
inline const CSparseVector<T>& sparse(const CVector<T>& v) {
  return static_cast<const CSparseVector<T>&>(v);
}
template <class T>
inline CSparseVector<T>& sparse(CVector<T>& v) {
  return static_cast<CSparseVector<T>&>(v);
}

template <class T>
inline int dimOf(const CSparseVector<T>& v) {
  // The qualified name bypasses virtual dispatch, which the exact type makes unnecessary.
  return v.CSparseVector<T>::dimension();
}

// f(index, value) for each stored index once.
template <class T, class F>
inline void forEachPair(const CSparseVector<T>& s, F f) {
  const auto* b = s.begin();
  const auto* e = s.end();
  for (const auto* p = b; p != e; ++p) {
    // Equal indices are neighbours because the pairs are sorted, so comparing with the predecessor
    // is enough. Pairs (2, 5), (2, 7), (4, 1) lead to f(2, 5) and f(4, 1). The test p != b keeps
    // p[-1] inside the array.
    if (p != b && p[-1].first == p->first) continue;
    f(p->first, p->second);
  }
}

// Walks positions 0 .. n - 1 of a dense operand beside a sparse one: gap(lo, hi)
// for each run of positions the sparse operand does not hold, hit(i, value)
// for each position it holds.
template <class T, class Gap, class Hit>
inline void walkSpans(const CSparseVector<T>& s, int n, Gap gap, Hit hit) {
  // next is the first position not yet reported. With n = 6 and stored indices 1 and 4 the calls
  // are gap(0, 1), hit(1), gap(2, 4), hit(4), gap(5, 6), so each position is covered exactly once
  // and in order.
  int next = 0;
  forEachPair(s, [&](int i, T v) {
    if (i > next) gap(next, i);
    hit(i, v);
    next = i + 1;
  });
  // The run after the last pair is reported here; a sparse operand without pairs yields the single
  // call gap(0, n), and n = 0 yields none.
  if (n > next) gap(next, n);
}

// Merge of two sparse operands by index: both(i, a, b), onlyA(i, a), onlyB(i, b).
template <class T, class Both, class OnlyA, class OnlyB>
inline void mergePairs(const CSparseVector<T>& a, const CSparseVector<T>& b, Both both, OnlyA onlyA,
                       OnlyB onlyB) {
  const auto *i = a.begin(), *ie = a.end();
  const auto *j = b.begin(), *je = b.end();
  // Moves past the whole group of pairs sharing the current index, so later duplicates are never
  // reported. It reads p->first before testing the end, so p must not be at e on entry.
  auto skip = [](const std::pair<int, T>*& p, const std::pair<int, T>* e) {
    const int k = p->first;
    while (p != e && p->first == k) ++p;
  };
  // The smaller index advances, which relies on both arrays being sorted. Indices 1, 3 in a and 3,
  // 5 in b give onlyA(1), both(3) and, from the tail loop, onlyB(5).
  while (i != ie && j != je) {
    if (i->first < j->first) {
      onlyA(i->first, i->second);
      skip(i, ie);
    } else if (j->first < i->first) {
      onlyB(j->first, j->second);
      skip(j, je);
    } else {
      both(i->first, i->second, j->second);
      skip(i, ie);
      skip(j, je);
    }
  }
  // At most one of the two tail loops has work, because the loop above ends when either operand is
  // exhausted.
  while (i != ie) {
    onlyA(i->first, i->second);
    skip(i, ie);
  }
  while (j != je) {
    onlyB(j->first, j->second);
    skip(j, je);
  }
}

template <class T>
inline T squareSum(const T* x, int n) {
  // The sum of squares is a scalar product of the array with itself; the int form instead squares
  // through mul inside pairSum.
  if constexpr (std::is_same_v<T, int>)
    return pairSum(x, x, n, [](int v, int) { return mul(v, v); });
  else
    return mldense::denseKernels<T>().dot(x, x, n);
}

// Row 0: scalar product.
template <class T>
T scalar_product_op_ss(const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), "scalar product");
  T s = 0;
  // An index held by one operand only would add a product with 0, so those two callbacks do
  // nothing.
  mergePairs(a, b, [&s](int, T x, T y) { s = add(s, mul(x, y)); }, [](int, T) {}, [](int, T) {});
  return s;
}

// Sum of v * d[i] over the pairs of s; four partial sums keep several loads
// of d in flight.
template <class T>
inline T sparseDot(const CSparseVector<T>& s, const T* d) {
  const auto* p = s.begin();
  const auto* e = s.end();
  const int n = static_cast<int>(e - p);
  bool distinct = true;
  // Sorting makes duplicates adjacent, so one pass over neighbours finds them, stopping at the
  // first.
  for (int k = 1; k < n && distinct; ++k) distinct = p[k - 1].first != p[k].first;
  // The unrolled loop below adds every pair, so a vector with duplicate indices has to take this
  // slower path, where only the first pair of each index counts.
  if (!distinct) {
    T r = 0;
    forEachPair(s, [&r, d](int i, T v) { r = add(r, mul(v, d[i])); });
    return r;
  }
  T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int k = 0;
  // With six pairs, one block handles pairs 0 to 3 and the tail adds pairs 4 and 5 to s0. In
  // floating point this grouping can round differently from adding in storage order.
  for (; k + 4 <= n; k += 4) {
    s0 = add(s0, mul(p[k].second, d[p[k].first]));
    s1 = add(s1, mul(p[k + 1].second, d[p[k + 1].first]));
    s2 = add(s2, mul(p[k + 2].second, d[p[k + 2].first]));
    s3 = add(s3, mul(p[k + 3].second, d[p[k + 3].first]));
  }
  for (; k < n; ++k) s0 = add(s0, mul(p[k].second, d[p[k].first]));
  return add(add(s0, s1), add(s2, s3));
}

template <class T>
T scalar_product_op_sd(const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "scalar product");
  return sparseDot(a, b._data());
}

template <class T>
T scalar_product_op_ds(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), "scalar product");
  // The operands can be swapped because the product is symmetric.
  return sparseDot(b, a._data());
}

// Row 1: squared euclidean distance.
template <class T>
T euclidean_distance_op_ss(const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), "euclidean distance");
  T s = 0;
  // Where only one operand holds the index the other reads as 0, so the difference is the value
  // itself up to sign and its square is added.
  mergePairs(
      a, b,
      [&s](int, T x, T y) {
        const T d = sub(y, x);
        s = add(s, mul(d, d));
      },
      [&s](int, T x) { s = add(s, mul(x, x)); }, [&s](int, T y) { s = add(s, mul(y, y)); });
  return s;
}

// Squared distance of a dense array d to a sparse s of the same dimension.
template <class T>
inline T sparseDenseDistance(const CSparseVector<T>& s, const T* d, int n) {
  // In a gap the sparse value is 0, so the squares of d are added in bulk. For d = (3, 0, 4) and
  // the single pair (2, 1), the gap gives 9, the hit (4 - 1)^2 = 9, and the result is 18.
  T r = 0;
  walkSpans(
      s, n, [&r, d](int lo, int hi) { r = add(r, squareSum(d + lo, hi - lo)); },
      [&r, d](int i, T v) {
        const T e = sub(d[i], v);
        r = add(r, mul(e, e));
      });
  return r;
}

template <class T>
T euclidean_distance_op_sd(const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "euclidean distance");
  return sparseDenseDistance(a, b._data(), dimOf(a));
}

template <class T>
T euclidean_distance_op_ds(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), "euclidean distance");
  return sparseDenseDistance(b, a._data(), dimOf(a));
}

// Row 2: cosine, from the scalar product and the full norms of both operands.
template <class T>
inline T sparseNorm2(const CSparseVector<T>& s) {
  // Going through forEachPair keeps the norm in step with the scalar product: both ignore later
  // duplicates, as the cosine needs.
  T r = 0;
  forEachPair(s, [&r](int, T v) { r = add(r, mul(v, v)); });
  return r;
}

template <class T>
T coCosine_distance_op_ss(const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), "cosine");
  if (dimOf(a) == 0) return 0;
  return cosineOf(scalar_product_op_ss(va, vb), sparseNorm2(a), sparseNorm2(b));
}

template <class T>
T coCosine_distance_op_sd(const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), "cosine");
  if (dimOf(a) == 0) return 0;
  // Only the scalar product can be limited to stored indices; the dense norm needs the whole
  // array, including positions the sparse operand lacks.
  return cosineOf(sparseDot(a, b._data()), sparseNorm2(a), squareSum(b._data(), dimOf(b)));
}

template <class T>
T coCosine_distance_op_ds(const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), "cosine");
  if (dimOf(a) == 0) return 0;
  return cosineOf(sparseDot(b, a._data()), squareSum(a._data(), dimOf(a)), sparseNorm2(b));
}

// The value src holds at the index of each stored pair of dest, merged in one
// pass: f(pair value, src value, held).
template <class T, class F>
inline void mergeIntoPairs(CSparseVector<T>& dest, const CSparseVector<T>& src, F f) {
  // j only moves forward, so the merge is linear in the two pair counts. It stops at the first
  // source pair of an index and stays there, so duplicate pairs in dest meet the same source
  // value. Only values change: dest gains and loses no pairs, and a value that becomes 0 stays
  // stored.
  const auto* j = src.begin();
  const auto* je = src.end();
  for (auto* p = dest.begin(); p != dest.end(); ++p) {
    while (j != je && j->first < p->first) ++j;
    const bool held = j != je && j->first == p->first;
    p->second = f(p->second, held ? j->second : T(0), held);
  }
}

template <class T>
inline void requireNoIntZero(bool zero, const char* operation) {
  // For floating-point types the flag is ignored and the division goes ahead.
  if constexpr (std::is_same_v<T, int>) {
    if (zero) throw CException("%s: integer division by zero", operation);
  } else {
    (void)zero;
    (void)operation;
  }
}

// Row 3: element product in place.
template <class T>
void element_product_op_ss(CVector<T>& vd, const CVector<T>& vs) {
  CSparseVector<T>& d = sparse(vd);
  const CSparseVector<T>& s = sparse(vs);
  requireDims(dimOf(d), dimOf(s), "element product");
  // A pair whose index s lacks becomes 0 directly, without a multiplication, and remains stored.
  mergeIntoPairs(d, s, [](T x, T y, bool held) { return held ? mul(x, y) : T(0); });
}

template <class T>
void element_product_op_sd(CVector<T>& vd, const CVector<T>& vs) {
  CSparseVector<T>& d = sparse(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(dimOf(d), dimOf(s), "element product");
  const T* y = s._data();
  // Positions d does not hold are 0 and stay so, so only its pairs need multiplying.
  for (auto* p = d.begin(); p != d.end(); ++p) p->second = mul(p->second, y[p->first]);
}

template <class T>
void element_product_op_ds(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CSparseVector<T>& s = sparse(vs);
  requireDims(dimOf(d), dimOf(s), "element product");
  T* x = d._data();
  walkSpans(
      s, dimOf(d),
      [x](int lo, int hi) {
        // Gaps are multiplied by 0 like a stored zero, not simply overwritten. In ordinary
        // floating-point arithmetic that matters, since infinity or NaN times 0 is NaN.
        for (int i = lo; i < hi; ++i) x[i] = mul(x[i], T(0));
      },
      [x](int i, T v) { x[i] = mul(x[i], v); });
}

// Row 4: element division in place.
template <class T>
void element_division_op_ss(CVector<T>& vd, const CVector<T>& vs) {
  CSparseVector<T>& d = sparse(vd);
  const CSparseVector<T>& s = sparse(vs);
  requireDims(dimOf(d), dimOf(s), "element division");
  if constexpr (std::is_same_v<T, int>) {
    bool zero = false;
    // A first pass looks for zero divisors at indices both operands hold, so a throw happens
    // before d is changed. An index only d holds does not raise the flag; the second pass sets its
    // value to 0 without dividing.
    mergePairs(d, s, [&zero](int, T, T y) { zero = zero || y == 0; }, [](int, T) {}, [](int, T) {});
    requireNoIntZero<T>(zero, "element division");
  }
  mergeIntoPairs(d, s, [](T x, T y, bool held) { return held ? mlarith::div(x, y) : T(0); });
}

template <class T>
void element_division_op_sd(CVector<T>& vd, const CVector<T>& vs) {
  CSparseVector<T>& d = sparse(vd);
  const CDenseVector<T>& s = dense(vs);
  requireDims(dimOf(d), dimOf(s), "element division");
  const T* y = s._data();
  if constexpr (std::is_same_v<T, int>) {
    bool zero = false;
    // Only divisors at indices d holds are examined. If d holds index 2 alone, a 0 at y[5] does
    // not throw.
    for (auto* p = d.begin(); p != d.end(); ++p) zero = zero || y[p->first] == 0;
    requireNoIntZero<T>(zero, "element division");
  }
  for (auto* p = d.begin(); p != d.end(); ++p) p->second = mlarith::div(p->second, y[p->first]);
}

template <class T>
void element_division_op_ds(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CSparseVector<T>& s = sparse(vs);
  requireDims(dimOf(d), dimOf(s), "element division");
  T* x = d._data();
  if constexpr (std::is_same_v<T, int>) {
    bool zero = false;
    // A gap is a run of zero divisors, so an int division succeeds only if s holds every position
    // with a non-zero value. The separate pass runs before the first write, leaving d unchanged on
    // a throw.
    walkSpans(s, dimOf(d), [&zero](int, int) { zero = true; }, [&zero](int, T v) { zero = zero || v == 0; });
    requireNoIntZero<T>(zero, "element division");
  }
  walkSpans(
      s, dimOf(d),
      [x](int lo, int hi) {
        // For int this is not reached, because a gap has already thrown above; floating-point
        // elements are divided by 0 here.
        for (int i = lo; i < hi; ++i) x[i] = mlarith::div(x[i], T(0));
      },
      [x](int i, T v) { x[i] = mlarith::div(x[i], v); });
}

// Row 5: element copy in place.
template <class T>
void element_copy_op_ss(CVector<T>& vd, const CVector<T>& vs) {
  CSparseVector<T>& d = sparse(vd);
  const CSparseVector<T>& s = sparse(vs);
  requireDims(dimOf(d), dimOf(s), "element copy");
  // d keeps its own set of indices. If d holds 1 and 4 and s holds 4 and 6, the value at 1 becomes
  // 0, the value at 4 is taken from s, and index 6 is not added.
  mergeIntoPairs(d, s, [](T, T y, bool) { return y; });
}

template <class T>
void unsupported_arguments(CVector<T>&, const CVector<T>&) {
  // This fills the table slot for copying dense into sparse, and throws without looking at the
  // dimensions. The exception derives from std::exception directly, so a handler for CException
  // alone does not catch it.
  throw UnsupportedArgumentsException();
}

template <class T>
void element_copy_op_ds(CVector<T>& vd, const CVector<T>& vs) {
  CDenseVector<T>& d = dense(vd);
  const CSparseVector<T>& s = sparse(vs);
  requireDims(dimOf(d), dimOf(s), "element copy");
  T* x = d._data();
  // Gaps are filled with 0 so that no old value of d survives between the stored indices.
  walkSpans(
      s, dimOf(d), [x](int lo, int hi) { std::fill(x + lo, x + hi, T(0)); },
      [x](int i, T v) { x[i] = v; });
}

// Rows 6 and 7: element addition and subtraction into a dense result.
template <class T, bool Subtract>
void element_sum_op_ss(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), Subtract ? "element subtraction" : "element addition");
  requireDims(dimOf(r), dimOf(a), Subtract ? "element subtraction (result)" : "element addition (result)");
  T* z = r._data();
  // The later steps write only at stored indices, so the rest must be zeroed first. Then a is
  // assigned and b combined with it: in dimension 4, a = (1, 5) minus b = (1, 2), (3, 4) gives 0,
  // 3, 0, -4.
  std::fill(z, z + dimOf(r), T(0));
  forEachPair(a, [z](int i, T v) { z[i] = v; });
  forEachPair(b, [z](int i, T v) { z[i] = Subtract ? sub(z[i], v) : add(z[i], v); });
}

template <class T, bool Subtract>
void element_sum_op_sd(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CSparseVector<T>& a = sparse(va);
  const CDenseVector<T>& b = dense(vb);
  requireDims(dimOf(a), dimOf(b), Subtract ? "element subtraction" : "element addition");
  requireDims(dimOf(r), dimOf(b), Subtract ? "element subtraction (result)" : "element addition (result)");
  T* z = r._data();
  const T* y = b._data();
  // Each position of the result is written exactly once, as a gap or a hit, so r needs no
  // clearing. It may be the same vector as b, since y[i] is read before z[i] is written.
  walkSpans(
      a, dimOf(b),
      [z, y](int lo, int hi) {
        for (int i = lo; i < hi; ++i) z[i] = Subtract ? sub(T(0), y[i]) : add(T(0), y[i]);
      },
      [z, y](int i, T v) { z[i] = Subtract ? sub(v, y[i]) : add(v, y[i]); });
}

template <class T, bool Subtract>
void element_sum_op_ds(CDenseVector<T>& r, const CVector<T>& va, const CVector<T>& vb) {
  const CDenseVector<T>& a = dense(va);
  const CSparseVector<T>& b = sparse(vb);
  requireDims(dimOf(a), dimOf(b), Subtract ? "element subtraction" : "element addition");
  requireDims(dimOf(r), dimOf(a), Subtract ? "element subtraction (result)" : "element addition (result)");
  T* z = r._data();
  // When r is a itself the values are already in place, and std::copy does not allow a destination
  // that starts inside its source range.
  if (z != a._data()) std::copy(a._data(), a._data() + dimOf(a), z);
  forEachPair(b, [z](int i, T v) { z[i] = Subtract ? sub(z[i], v) : add(z[i], v); });
}

// Row 8: adaptation.
template <class T>
void element_adapt_op_sparse_dest(CVector<T>&, const CVector<T>&, float, float) {
  // Serves both slots with a sparse destination and throws before any dimension check.
  throw CException(std::string("Adaptation of sparse vectors is not supported."));
}

template <class T>
void element_adapt_op_ds(CVector<T>& vd, const CVector<T>& vx, float a, float b) {
  CDenseVector<T>& d = dense(vd);
  const CSparseVector<T>& s = sparse(vx);
  requireDims(dimOf(d), dimOf(s), "adaptation");
  T* y = d._data();
  const int n = dimOf(d);
  if constexpr (std::is_same_v<T, int>) {
    // A factor of 1 skips the scaling pass. For int this also avoids the detour through float,
    // which cannot represent every integer above 2^24 exactly.
    if (b != 1.0f)
      for (int i = 0; i < n; ++i) y[i] = mlarith::truncToInt(b * static_cast<float>(y[i]));
    // The two terms are truncated separately. With y = 5, b = 0.5, v = 3 and a = 0.5, the scaling
    // gives 2 and the step adds 1, so the result is 3, although 2.5 + 1.5 is 4.
    forEachPair(s, [y, a](int i, T v) { y[i] = add(y[i], mlarith::truncToInt(a * static_cast<float>(v))); });
  } else {
    // The factors are widened to T first, so for double the products are computed in double,
    // though the factors keep their float rounding.
    const T ta = static_cast<T>(a);
    const T tb = static_cast<T>(b);
    if (b != 1.0f)
      for (int i = 0; i < n; ++i) y[i] = tb * y[i];
    // Positions s lacks would add a * 0, so the scaling above is all they need.
    forEachPair(s, [y, ta](int i, T v) { y[i] = y[i] + ta * v; });
  }
}

}  // namespace

template <class T>
CVectorOperations<T>* CVectorOperations<T>::getInstance() {
  // The local static is built on the first call, so the table is complete before its address is
  // handed out, whatever the order of load-time initialization. Callers share this object and must
  // not delete it.
  static CVectorOperations<T> vectorOperations;
  return &vectorOperations;
}

template <class T>
CVectorOperations<T>::CVectorOperations() {
  // Entry [row][pair]; pair 0 sparse/sparse, 1 sparse/dense, 2 dense/sparse, 3 dense/dense.
  m_scalar[0][0] = scalar_product_op_ss<T>;
  // The pair number is 2 if the first operand is dense, plus 1 if the second is. A routine in the
  // wrong column would cast an operand to the wrong class.
  m_scalar[0][1] = scalar_product_op_sd<T>;
  m_scalar[0][2] = scalar_product_op_ds<T>;
  m_scalar[0][3] = scalar_product_op_dd<T>;
  m_scalar[1][0] = euclidean_distance_op_ss<T>;
  m_scalar[1][1] = euclidean_distance_op_sd<T>;
  m_scalar[1][2] = euclidean_distance_op_ds<T>;
  m_scalar[1][3] = euclidean_distance_op_dd<T>;
  m_scalar[2][0] = coCosine_distance_op_ss<T>;
  m_scalar[2][1] = coCosine_distance_op_sd<T>;
  m_scalar[2][2] = coCosine_distance_op_ds<T>;
  m_scalar[2][3] = coCosine_distance_op_dd<T>;
  // In-place routines take the destination as first operand, so pairs 0 and 1 have a sparse
  // destination. These three rows are rows 3 to 5 in the numbering used above.
  m_inplace[0][0] = element_product_op_ss<T>;
  m_inplace[0][1] = element_product_op_sd<T>;
  m_inplace[0][2] = element_product_op_ds<T>;
  m_inplace[0][3] = element_product_op_dd<T>;
  m_inplace[1][0] = element_division_op_ss<T>;
  m_inplace[1][1] = element_division_op_sd<T>;
  m_inplace[1][2] = element_division_op_ds<T>;
  m_inplace[1][3] = element_division_op_dd<T>;
  m_inplace[2][0] = element_copy_op_ss<T>;
  m_inplace[2][1] = unsupported_arguments<T>;
  m_inplace[2][2] = element_copy_op_ds<T>;
  m_inplace[2][3] = element_copy_op_dd<T>;
  // Here the pair describes the two sources; the result is dense in each case.
  m_copy[0][0] = element_sum_op_ss<T, false>;
  m_copy[0][1] = element_sum_op_sd<T, false>;
  m_copy[0][2] = element_sum_op_ds<T, false>;
  m_copy[0][3] = element_addition_op_dd<T>;
  m_copy[1][0] = element_sum_op_ss<T, true>;
  m_copy[1][1] = element_sum_op_sd<T, true>;
  m_copy[1][2] = element_sum_op_ds<T, true>;
  m_copy[1][3] = element_subtraction_op_dd<T>;
  m_adapt[0] = element_adapt_op_sparse_dest<T>;
  m_adapt[1] = element_adapt_op_sparse_dest<T>;
  m_adapt[2] = element_adapt_op_ds<T>;
  m_adapt[3] = element_adapt_op_dd<T>;
}

// The member definitions live in this source file, so other files can link only against the
// element types instantiated here.
template class CVectorOperations<int>;
template class CVectorOperations<float>;
template class CVectorOperations<double>;

// The vectors' tables are set while the library loads: double, float, int.
namespace {
struct OpTableSetup {
  OpTableSetup() {
    // The null test keeps a table that is already set.
    if (!CVector<double>::op_table) CVector<double>::op_table = CVectorOperations<double>::getInstance();
    if (!CVector<float>::op_table) CVector<float>::op_table = CVectorOperations<float>::getInstance();
    if (!CVector<int>::op_table) CVector<int>::op_table = CVectorOperations<int>::getInstance();
  }
} s_opTableSetup;
}  // namespace
