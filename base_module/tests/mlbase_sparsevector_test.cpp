// Sparse vector and the sparse entries of the operation table: every operation
// over all four pairs of kinds against the dense/dense result, and the sparse
// vector's own members.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CException.h"
#include "CSparseVector.h"
#include "CVectorOperations.h"

namespace {

// Index and value of each stored entry, in stored order. Comparing whole lists checks which
// indices a vector holds, which a comparison of element values cannot show.
template <class T>
using Pairs = std::vector<std::pair<int, T>>;

// Goes through the vector's own iterators and not through element access, so stored zeros and
// repeated indices show up in the result.
template <class T>
Pairs<T> pairsOf(const CSparseVector<T>& v) {
  return Pairs<T>(v.begin(), v.end());
}

// Splits the pairs into the two parallel arrays the constructor takes. The entry count is the size
// of the list, so a pair with value 0 is passed on as a stored entry.
template <class T>
CSparseVector<T> sparseOf(int dim, const Pairs<T>& p) {
  std::vector<T> values;
  std::vector<int> pos;
  for (const auto& e : p) {
    pos.push_back(e.first);
    values.push_back(e.second);
  }
  return CSparseVector<T>(dim, static_cast<int>(p.size()), values.data(), pos.data());
}

// Runs f and returns the text of the CException it throws, or the marker "(nothing thrown)" that
// the tests compare against. Standard output is captured around the call and thrown away, so
// anything printed on the way does not clutter the test log. Other exception types are not caught
// here and reach the test itself.
template <class F>
std::string cexceptionText(F f) {
  ::testing::internal::CaptureStdout();
  std::string msg = "(nothing thrown)";
  try {
    f();
  } catch (const CException& e) {
    msg = e.what();
  }
  ::testing::internal::GetCapturedStdout();
  return msg;
}

// The numbers appear as they are in the failure messages that stream a Kind. They also follow the
// table's own order, where dense counts 1 and sparse 0.
enum Kind { kSparse = 0, kDense = 1 };

// Both kinds start from the same dense vector, so the operands differ only in storage. The sparse
// one is built through the CVector reference, which drops zeros: {1, 0, 2} keeps the entries at 0
// and 2.
template <class T>
std::unique_ptr<CVector<T>> make(Kind k, const std::vector<T>& v) {
  CDenseVector<T> d(v);
  if (k == kDense) return std::make_unique<CDenseVector<T>>(d);
  return std::make_unique<CSparseVector<T>>(static_cast<const CVector<T>&>(d));
}

// Reads each position through getElement, so an index without a stored entry gives 0. Sparse and
// dense results of any element type thus become comparable lists of the same length.
template <class T>
std::vector<double> asDoubles(const CVector<T>& v) {
  std::vector<double> r;
  for (int i = 0; i < v.dimension(); ++i) r.push_back(static_cast<double>(v.getElement(i)));
  return r;
}

// The outcome of one operation: values, or the text of what was thrown.
struct Outcome {
  std::vector<double> values;
  // Stays empty when the operation completes; the tests use that to tell success from refusal.
  std::string thrown;
};

template <class T>
struct Operation {
  const char* name;
  // Operands for this operation (the first is the destination of in-place rows).
  std::vector<T> first, second;
  // Returns a one-element list for a scalar result, or the elements of the destination for an
  // operation that writes a vector. The first operand is not const because in-place rows change
  // it.
  std::function<std::vector<double>(CVector<T>& a, const CVector<T>& b)> run;
};

// Builds fresh operands on every call, so an in-place operation on one pair of kinds cannot change
// the input of the next. A refusal comes back as text in the outcome and does not end the loop
// over the kinds.
template <class T>
Outcome runOperation(const Operation<T>& op, Kind ka, Kind kb) {
  auto a = make<T>(ka, op.first);
  auto b = make<T>(kb, op.second);
  Outcome o;
  ::testing::internal::CaptureStdout();
  try {
    o.values = op.run(*a, *b);
  } catch (const CException& e) {
    o.thrown = e.what();
  } catch (const std::exception& e) {
    o.thrown = e.what();
  }
  ::testing::internal::GetCapturedStdout();
  return o;
}

template <class T>
std::vector<Operation<T>> operations() {
  // x has zeros, y has none (a divisor, a copy destination that stores every index).
  const std::vector<T> x{0, 3, 0, -2, 2, 0, 0, 4, 1};
  const std::vector<T> y{1, -2, 5, 3, 1, 2, -1, 8, 4};
  // Shares the indices 4 and 8 with x, has 2 to itself and lacks 1, 3 and 7. Merging x and z
  // therefore meets entries on both sides as well as on one side only. The scalar product is 2*2 +
  // 1*3 = 7 and the squared distance 9 + 36 + 4 + 16 + 4 = 69.
  const std::vector<T> z{0, 0, 6, 0, 2, 0, 0, 0, 3};
  auto ops = CVectorOperations<T>::getInstance();
  using V = CVector<T>;
  return {
      {"scalar product", x, z, [](V& a, const V& b) { return std::vector<double>{double(a * b)}; }},
      {"scalar product", x, y, [](V& a, const V& b) { return std::vector<double>{double(a * b)}; }},
      {"squared distance", x, z,
       [](V& a, const V& b) { return std::vector<double>{double(a.euclideanDistance(b, true))}; }},
      {"distance", y, x,
       [](V& a, const V& b) { return std::vector<double>{double(a.euclideanDistance(b, false))}; }},
      {"cosine", x, z, [](V& a, const V& b) { return std::vector<double>{double(a.coCosineDistance(b))}; }},
      {"cosine", z, y, [](V& a, const V& b) { return std::vector<double>{double(a.coCosineDistance(b))}; }},
      {"element product", x, z, [](V& a, const V& b) { a *= b; return asDoubles(a); }},
      {"element product", y, x, [](V& a, const V& b) { a *= b; return asDoubles(a); }},
      {"element division", x, y, [](V& a, const V& b) { a /= b; return asDoubles(a); }},
      {"element copy", y, x,
       [ops](V& a, const V& b) {
         // The getter picks the function for the two operand types, and the second pair of
         // parentheses calls it. The destination comes first.
         ops->getElementCopy(a, b)(a, b);
         return asDoubles(a);
       }},
      {"element addition", x, z,
       [ops](V& a, const V& b) {
         // The result is dense for every pair of kinds, so only the operands vary in storage.
         CDenseVector<T> r(a.dimension());
         ops->getElementAddition(a, b)(r, a, b);
         return asDoubles(r);
       }},
      {"element subtraction", z, x,
       [ops](V& a, const V& b) {
         CDenseVector<T> r(a.dimension());
         ops->getElementSubtraction(a, b)(r, a, b);
         return asDoubles(r);
       }},
      {"adaptation", y, x,
       [](V& a, const V& b) {
         a.adaptToVec(b, 0.5f, 0.5f);
         return asDoubles(a);
       }},
      {"adaptation b = 1", y, z,
       [](V& a, const V& b) {
         a.adaptToVec(b, 0.5f, 1.0f);
         return asDoubles(a);
       }},
  };
}

}  // namespace

template <class T>
class MlSparseTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, float, double>;
TYPED_TEST_SUITE(MlSparseTyped, ElementTypes);

// The index of a pair is 2 * first + second, with sparse as 0 and dense as 1. The order of the
// operands matters: dense/sparse is 2, sparse/dense is 1.
TYPED_TEST(MlSparseTyped, PairIndices) {
  using T = TypeParam;
  const CVectorOperations<T>* ops = CVectorOperations<T>::getInstance();
  EXPECT_EQ(ops->getIndex(typeid(CDenseVector<T>), typeid(CDenseVector<T>)), 3);
  EXPECT_EQ(ops->getIndex(typeid(CDenseVector<T>), typeid(CSparseVector<T>)), 2);
  EXPECT_EQ(ops->getIndex(typeid(CSparseVector<T>), typeid(CDenseVector<T>)), 1);
  EXPECT_EQ(ops->getIndex(typeid(CSparseVector<T>), typeid(CSparseVector<T>)), 0);
}

// Every operation, every pair of kinds, against dense/dense. A sparse
// destination of the adaptation and a dense source copied into a sparse
// destination are refused.
TYPED_TEST(MlSparseTyped, EveryOperationAgreesAcrossKinds) {
  using T = TypeParam;
  // For int the results are whole numbers, so the tight tolerance amounts to equality.
  const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
  for (const auto& op : operations<T>()) {
    const Outcome reference = runOperation(op, kDense, kDense);
    // The dense/dense run is the yardstick for the other kinds, so there is nothing to compare
    // with if it throws.
    ASSERT_EQ(reference.thrown, "") << op.name;
    for (Kind ka : {kSparse, kDense})
      for (Kind kb : {kSparse, kDense}) {
        const Outcome o = runOperation(op, ka, kb);
        const std::string where = std::string(op.name) + (ka == kSparse ? " sparse" : " dense") +
                                  (kb == kSparse ? "/sparse" : "/dense");
        // rfind with start position 0 is a prefix test, so it matches both adaptation rows.
        if (std::string(op.name).rfind("adaptation", 0) == 0 && ka == kSparse) {
          EXPECT_EQ(o.thrown, "Adaptation of sparse vectors is not supported.") << where;
          continue;
        }
        // Only the dense source is refused. A sparse source is copied and compared below, which
        // works because y, the destination, already stores every index.
        if (std::string(op.name) == "element copy" && ka == kSparse && kb == kDense) {
          EXPECT_EQ(o.thrown, "Unsupported argument types for this operation") << where;
          continue;
        }
        ASSERT_EQ(o.thrown, "") << where;
        ASSERT_EQ(o.values.size(), reference.values.size()) << where;
        // The tolerance grows with the reference value, and the added 1 keeps it above zero when
        // the reference is 0.
        for (size_t i = 0; i < o.values.size(); ++i)
          EXPECT_NEAR(o.values[i], reference.values[i], tol * (1 + std::fabs(reference.values[i])))
              << where << " at " << i;
      }
  }
}

TYPED_TEST(MlSparseTyped, MismatchedDimensionsThrowForEveryKind) {
  using T = TypeParam;
  const CVectorOperations<T>* ops = CVectorOperations<T>::getInstance();
  for (Kind ka : {kSparse, kDense})
    for (Kind kb : {kSparse, kDense}) {
      auto a = make<T>(ka, {1, 0, 2});
      auto b = make<T>(kb, {0, 3});
      CDenseVector<T> r(3);
      // All calls share the same operands and run one after the other. The in-place ones must
      // refuse before writing anything, or the checks after the loop would see a changed vector.
      std::function<void()> calls[] = {
          [&] { (void)(*a * *b); },
          [&] { (void)a->euclideanDistance(*b, true); },
          [&] { (void)a->coCosineDistance(*b); },
          [&] { *a *= *b; },
          [&] { *a /= *b; },
          [&] { ops->getElementAddition(*a, *b)(r, *a, *b); },
          [&] { ops->getElementSubtraction(*a, *b)(r, *a, *b); },
      };
      for (auto& c : calls) EXPECT_NE(cexceptionText(c), "(nothing thrown)") << ka << kb;
      EXPECT_EQ(asDoubles(*a), (std::vector<double>{1, 0, 2}));
      EXPECT_EQ(asDoubles(*b), (std::vector<double>{0, 3}));
    }
  // The result of an addition must have the operands' dimension.
  CSparseVector<T> s(CDenseVector<T>(std::vector<T>{1, 0, 2}));
  // Here the operands agree with each other, at dimension 3, and only the destination is too
  // short.
  CDenseVector<T> small(2);
  EXPECT_NE(cexceptionText([&] { ops->getElementAddition(s, s)(small, s, s); }), "(nothing thrown)");
}

TEST(MlSparseVector, BuiltFromDense) {
  // NaN does not compare equal to zero, so it must survive the dropping of zeros and be stored as
  // an entry.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CSparseVector<float> v(CDenseVector<float>(std::vector<float>{0, 3, 0, nan}));
  EXPECT_EQ(v.dimension(), 4);
  EXPECT_EQ(v.getNumNonZero(), 2);
  ASSERT_EQ(v.end() - v.begin(), 2);
  EXPECT_EQ(v.begin()[0], (std::pair<int, float>(1, 3.0f)));
  EXPECT_EQ(v.begin()[1].first, 3);
  EXPECT_TRUE(std::isnan(v.begin()[1].second));
  EXPECT_TRUE(v.isNaN());
  // Comparing addresses shows that reading an index with no entry hands out a reference to the one
  // shared null element, not to a slot of this vector.
  EXPECT_EQ(&v[2], &CSparseVector<float>::nullElement);
  EXPECT_EQ(v[1], 3.0f);
  // getElement answers 0 outside the dimension, while operator[] throws there.
  EXPECT_EQ(v.getElement(7), 0.0f);
  EXPECT_EQ(v.getElement(-1), 0.0f);
  EXPECT_EQ(v.className(), "CSparseVector");
  EXPECT_TRUE(v.isA("CSparseVector"));
  // isA matches the class's own name here and does not accept that of the base class.
  EXPECT_FALSE(v.isA("CVector"));
  EXPECT_TRUE(v.isSparse());
}

TEST(MlSparseVector, IndicesOutsideTheVectorThrow) {
  CSparseVector<float> v(CDenseVector<float>(std::vector<float>{0, 3, 0, 1}));
  EXPECT_NE(cexceptionText([&] { (void)v[4]; }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { (void)v[-1]; }), "(nothing thrown)");
  // The first argument is a slot among the stored entries, not a vector index. This vector has two
  // entries, so slot 2 is already past the end, although index 2 is valid.
  EXPECT_NE(cexceptionText([&] { v.setElement(2, {0, 1.0f}); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { v.setElement(-1, {0, 1.0f}); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { v.setElement(0, {4, 1.0f}); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { v.setElement(0, {-2, 1.0f}); }), "(nothing thrown)");
  const float vals[] = {1, 2};
  const int badPos[] = {1, 5};
  // With dimension 5 the highest valid index is 4, so the second position is refused.
  EXPECT_NE(cexceptionText([&] { CSparseVector<float>(5, 2, vals, badPos); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { CSparseVector<float>(-1, 0, vals, badPos); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { CSparseVector<float>(3, -1); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { CSparseVector<float>(0, 1); }), "(nothing thrown)");
  EXPECT_NE(cexceptionText([&] { CSparseVector<float>(3, 1, nullptr, badPos); }), "(nothing thrown)");
  // Nothing changed.
  EXPECT_EQ(pairsOf(v), (Pairs<float>{{1, 3.0f}, {3, 1.0f}}));
}

TEST(MlSparseVector, ConstructionFromArraysAndSetElement) {
  const float vals[] = {7, 8};
  const int pos[] = {3, 1};
  CSparseVector<float> v(5, 2, vals, pos);
  // The constructor orders entries by index and moves each value along: positions 3, 1 with values
  // 7, 8 become (1, 8), (3, 7).
  EXPECT_EQ(pairsOf(v), (Pairs<float>{{1, 8.0f}, {3, 7.0f}}));

  CSparseVector<double> w = sparseOf<double>(6, {{1, 3}, {3, 5}});
  w.setElement(0, {4, 9});
  // Overwriting slot 0 with index 4 puts it behind the entry at 3, so the order is restored after
  // the write. A slot number may therefore refer to another entry after setElement.
  EXPECT_EQ(pairsOf(w), (Pairs<double>{{3, 5}, {4, 9}}));
  CSparseVector<double> z(4, 2);
  // Given only a count, the constructor creates that many entries, all at index 0 with value 0.
  EXPECT_EQ(pairsOf(z), (Pairs<double>{{0, 0}, {0, 0}}));
  z.setElement(0, {3, 1.5});
  EXPECT_EQ(pairsOf(z), (Pairs<double>{{0, 0}, {3, 1.5}}));

  // Stored zeros and duplicate indices stay in a copy; building from a vector drops zeros.
  const double dv[] = {0, 2, 5};
  const int dp[] = {2, 1, 1};
  CSparseVector<double> dup(4, 3, dv, dp);
  CSparseVector<double> copy(dup);
  EXPECT_EQ(pairsOf(copy), pairsOf(dup));
  CSparseVector<double> assigned;
  assigned = dup;
  EXPECT_EQ(pairsOf(assigned), pairsOf(dup));
  // The cast selects construction from a general vector; without it the copy constructor would run
  // and keep the zero and the duplicate.
  CSparseVector<double> clean(static_cast<const CVector<double>&>(dup));
  // The zero at index 2 is dropped and the two entries at index 1 become one.
  EXPECT_EQ(clean.getNumNonZero(), 1);
  // Compared with what dup itself returns, so the test does not settle whether 2 or 5 is found for
  // the repeated index.
  EXPECT_EQ(clean[1], dup[1]);
  std::unique_ptr<CVector<double>> c(dup.clone());
  EXPECT_EQ(c->className(), "CSparseVector");
  EXPECT_TRUE(*c == dup);
}

TEST(MlSparseVector, ScalingNormsAndConversions) {
  CSparseVector<float> v = sparseOf<float>(6, {{1, 0.5f}, {3, 2.0f}});
  std::unique_ptr<CVector<double>> d(v.toDouble());
  EXPECT_EQ(d->className(), "CSparseVector");
  EXPECT_EQ(pairsOf(static_cast<CSparseVector<double>&>(*d)), (Pairs<double>{{1, 0.5}, {3, 2.0}}));
  EXPECT_EQ(d->dimension(), 6);
  std::unique_ptr<CVector<float>> f(v.toFloat());
  // Even without a change of element type the result is a separate object owned by the caller, so
  // scaling it below must leave v alone.
  EXPECT_NE(f.get(), static_cast<CVector<float>*>(&v));
  *f *= 2.0f;
  EXPECT_EQ(v[3], 2.0f);
  std::unique_ptr<CVector<float>> back(CSparseVector<double>(*d).toFloat());
  EXPECT_TRUE(*back == v);

  CSparseVector<double> n = sparseOf<double>(6, {{0, 3}, {5, 4}});
  // The flag asks for the squared length: 9 + 16 = 25 with true, and its root 5 with false.
  EXPECT_EQ(n.euclideanLength(false), 5.0);
  EXPECT_EQ(n.euclideanLength(true), 25.0);
  EXPECT_EQ(CSparseVector<double>(6, 0).euclideanLength(false), 0.0);

  CSparseVector<double> s = n * 0.0;
  // Multiplying into a new vector drops entries that become zero, whereas the in-place form below
  // keeps both entries with value 0.
  EXPECT_EQ(s.getNumNonZero(), 0);
  EXPECT_EQ(s.dimension(), 6);
  n *= 0.0;
  EXPECT_EQ(n.getNumNonZero(), 2);
  EXPECT_EQ(n[5], 0.0);
  CSparseVector<double> m = sparseOf<double>(4, {{1, 2}, {3, 4}});
  EXPECT_EQ(pairsOf(2.0 * m), (Pairs<double>{{1, 4}, {3, 8}}));
  EXPECT_EQ(pairsOf(m / 2.0), (Pairs<double>{{1, 1}, {3, 2}}));
  m /= 4.0;
  EXPECT_EQ(pairsOf(m), (Pairs<double>{{1, 0.5}, {3, 1}}));

  CSparseVector<double> e = elementMul(sparseOf<double>(4, {{1, 2}, {3, 4}}),
                                       CDenseVector<double>(std::vector<double>{0, 5, 0, 0}));
  // Index 3 is stored on the left, but its product with 0 is zero, so the result has no entry
  // there.
  EXPECT_EQ(pairsOf(e), (Pairs<double>{{1, 10}}));
  // Equal to a dense vector with the same elements.
  EXPECT_TRUE(sparseOf<double>(3, {{1, 2}}) == CDenseVector<double>(std::vector<double>{0, 2, 0}));
  EXPECT_EQ(sparseOf<double>(3, {{1, 2}}).toSTL(), (std::vector<double>{0, 2, 0}));
}

TEST(MlSparseVector, SortLeavesTheVectorAndMarksStoredIndices) {
  CSparseVector<float> v = sparseOf<float>(5, {{1, 9}, {3, -2}});
  CDenseVector<int> r = v.sort();
  // Each stored index appears at its own position and the rest are 0. The values 9 and -2 play no
  // part in the order.
  EXPECT_EQ(r.toSTL(), (std::vector<int>{0, 1, 0, 3, 0}));
  EXPECT_EQ(pairsOf(v), (Pairs<float>{{1, 9}, {3, -2}}));
}

TEST(MlSparseOperations, EdgeCasesOfTheSparseEntries) {
  using D = CDenseVector<double>;
  auto ops = CVectorOperations<double>::getInstance();
  EXPECT_EQ(sparseOf<double>(5, {{0, 1}, {2, 3}}) * sparseOf<double>(5, {{1, 1}, {4, 2}}), 0.0);
  EXPECT_EQ(sparseOf<double>(5, {{1, 2}, {3, 4}}) * D(5, 1.0), 6.0);
  const CSparseVector<double> p = sparseOf<double>(6, {{0, 1}, {2, 3}});
  const CSparseVector<double> q = sparseOf<double>(6, {{2, 1}, {5, 2}});
  // Entries present on one side only count in full: 1 at index 0, (3 - 1)^2 = 4 at index 2 and 2^2
  // = 4 at index 5 make 9.
  EXPECT_EQ(p.euclideanDistance(q, true), 9.0);
  EXPECT_EQ(D(p).euclideanDistance(q, true), 9.0);
  EXPECT_EQ(p.euclideanDistance(D(q), true), 9.0);
  EXPECT_EQ(D(p).euclideanDistance(D(q), true), 9.0);

  // The cosine uses both full norms, so every kind gives the densified value.
  const D dense(std::vector<double>{1, 2, 3, 4, 5, 6});
  // The product is 1*1 + 3*3 = 10 and the norms are sqrt(91) and sqrt(10), giving about 0.33.
  // Summing the dense norm only over the indices stored in p would give 1 instead.
  const double c = dense.coCosineDistance(D(p));
  EXPECT_DOUBLE_EQ(dense.coCosineDistance(p), c);
  EXPECT_DOUBLE_EQ(p.coCosineDistance(dense), c);
  EXPECT_DOUBLE_EQ(CSparseVector<double>(dense).coCosineDistance(p), c);

  CSparseVector<double> d = sparseOf<double>(5, {{1, 2}, {4, 3}});
  d *= sparseOf<double>(5, {{4, 5}});
  // The in-place product keeps the destination's entries: index 1 has no partner and becomes a
  // stored 0, index 4 becomes 3 * 5.
  EXPECT_EQ(pairsOf(d), (Pairs<double>{{1, 0}, {4, 15}}));

  CDenseVector<float> f(std::vector<float>{1, 2});
  f /= sparseOf<float>(2, {{0, 2}});
  EXPECT_EQ(f[0], 0.5f);
  // The missing divisor entry counts as 0, and floating-point division of 2 by it gives infinity.
  // The int version throws instead.
  EXPECT_TRUE(std::isinf(f[1]));

  D dd(4);
  dd.copy(sparseOf<double>(4, {{2, 7}}));
  EXPECT_EQ(dd.toSTL(), (std::vector<double>{0, 0, 7, 0}));
  CSparseVector<double> sd = sparseOf<double>(4, {{1, 5}, {2, 6}});
  // The first temporary only serves to select the function by type; the second is the one copied.
  ops->getElementCopy(sd, sparseOf<double>(4, {{2, 7}}))(sd, sparseOf<double>(4, {{2, 7}}));
  // The destination keeps its set of indices, so index 1, absent from the source, is set to 0 and
  // not removed.
  EXPECT_EQ(pairsOf(sd), (Pairs<double>{{1, 0}, {2, 7}}));

  const CSparseVector<double> s = sparseOf<double>(3, {{1, 5}});
  const D ones(3, 1.0);
  EXPECT_EQ((s + ones).toSTL(), (std::vector<double>{1, 6, 1}));
  EXPECT_EQ((ones + s).toSTL(), (std::vector<double>{1, 6, 1}));
  D acc(ones);
  acc += s;
  EXPECT_EQ(acc.toSTL(), (std::vector<double>{1, 6, 1}));
  acc -= s;
  EXPECT_EQ(acc.toSTL(), (std::vector<double>{1, 1, 1}));

  CSparseVector<double> a = sparseOf<double>(3, {{1, 5}});
  EXPECT_EQ(cexceptionText([&] { a.adaptToVec(ones, 0.5f, 0.5f); }),
            "Adaptation of sparse vectors is not supported.");
  EXPECT_EQ(pairsOf(a), (Pairs<double>{{1, 5}}));
  // Caught as std::exception, since cexceptionText handles only CException.
  try {
    ops->getElementCopy(a, ones)(a, ones);
    ADD_FAILURE() << "copy into a sparse destination was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unsupported argument types for this operation");
  }
  EXPECT_EQ(pairsOf(a), (Pairs<double>{{1, 5}}));

  D target(std::vector<double>{2, 2, 2});
  target.adaptToVec(sparseOf<double>(3, {{1, 4}}), 0.5f, 0.5f);
  // Positions the source does not store are still scaled: 2 * 0.5 = 1 at the ends, and 1 + 4 * 0.5
  // = 3 in the middle.
  EXPECT_EQ(target.toSTL(), (std::vector<double>{1, 3, 1}));
}

TEST(MlSparseOperations, IntegerEntries) {
  using D = CDenseVector<int>;
  D d(std::vector<int>{3, 3, 3});
  d.adaptToVec(sparseOf<int>(3, {{1, 3}}), 0.5f, 0.5f);
  // The middle is 2 and not 3, because a half is cut to a whole number before the sum is complete;
  // 1.5 + 1.5 added first would give 3.
  EXPECT_EQ(d.toSTL(), (std::vector<int>{1, 2, 1}));
  // Dividing by a sparse int vector that does not hold every position is refused.
  D q(std::vector<int>{4, 4});
  EXPECT_NE(cexceptionText([&] { q /= sparseOf<int>(2, {{0, 2}}); }), "(nothing thrown)");
  // The divisor is checked before anything is written, so even position 0, which has a valid
  // divisor, is unchanged.
  EXPECT_EQ(q.toSTL(), (std::vector<int>{4, 4}));
  q /= sparseOf<int>(2, {{0, 2}, {1, 4}});
  EXPECT_EQ(q.toSTL(), (std::vector<int>{2, 1}));
  CSparseVector<int> s = sparseOf<int>(2, {{1, 9}});
  // The dense divisor is 0 exactly where s stores its 9.
  EXPECT_NE(cexceptionText([&] { s /= D(std::vector<int>{1, 0}); }), "(nothing thrown)");
  EXPECT_EQ(s[1], 9);
  // The vectors are parallel: (18 + 32) / (5 * 10) = 1, a value an int can hold exactly.
  EXPECT_EQ(sparseOf<int>(2, {{0, 3}, {1, 4}}).coCosineDistance(D(std::vector<int>{6, 8})), 1);
}
