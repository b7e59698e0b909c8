// The vector operation table: selection of entries, every dense routine over
// int, float and double, dimension mismatches, empty vectors and NaN inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CDenseRows.h"
#include "CDenseVector.h"
#include "CException.h"
#include "CVectorOperations.h"
#include "MLDenseKernels.h"
#include "mlbase_test_util.h"

using mltest::throwsCException;

namespace {

// T has to be named at the call, as in V<T>({5, 6}), because a braced list alone gives the
// compiler nothing to deduce it from.
template <class T>
CDenseVector<T> V(std::vector<T> v) {
  return CDenseVector<T>(v);
}

// A vector kind the table does not know.
template <class T>
class OtherVector : public CDenseVector<T> {
 public:
  using CDenseVector<T>::CDenseVector;
};

}  // namespace

// An empty fixture: it carries no state and exists so that each typed test below runs once for
// int, once for float and once for double.
template <class T>
class MlOperationsTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, float, double>;
TYPED_TEST_SUITE(MlOperationsTyped, ElementTypes);

TYPED_TEST(MlOperationsTyped, TableIsSetAtLoadAndSelectsDenseEntries) {
  using T = TypeParam;
  // The pointer is read before this test calls getInstance(). If this test runs first, a table
  // that is filled in lazily by that call would still be null here.
  EXPECT_NE(CVector<T>::op_table, nullptr);
  EXPECT_EQ(CVector<T>::op_table, CVectorOperations<T>::getInstance());
  const CVectorOperations<T>* ops = CVectorOperations<T>::getInstance();
  // The index of a dense pair is pinned as a plain number, so renumbering the slots of the table
  // breaks this line.
  EXPECT_EQ(ops->getIndex(typeid(CDenseVector<T>), typeid(CDenseVector<T>)), 3);
  CDenseVector<T> a(2);
  EXPECT_NE(ops->getScalarProduct(a, a), nullptr);
  EXPECT_NE(ops->getElementAdapt(a, a), nullptr);
}

// Sends a vector kind without table entries through the operators and routines of a dense vector.
// Each call has to throw the table's own message, and the dense operand has to keep its values.
TYPED_TEST(MlOperationsTyped, UnknownKindIsRefusedBeforeAnythingChanges) {
  using T = TypeParam;
  const CVectorOperations<T>* ops = CVectorOperations<T>::getInstance();
  // The same dimension as d and no zero elements, so neither a dimension check nor an integer
  // division by zero can be what stops the calls.
  OtherVector<T> other(2, T(1));
  CDenseVector<T> d = V<T>({5, 6});
  // The lambdas capture by reference, so every call works on the one d whose values are checked
  // afterwards. The casts to const CVector<T>& choose the element-wise overloads of *= and /= that
  // take another vector.
  std::function<void()> calls[] = {
      [&] { (void)(d * other); },
      [&] { (void)(other * d); },
      [&] { (void)d.euclideanDistance(other, true); },
      [&] { (void)d.coCosineDistance(other); },
      [&] { d *= static_cast<const CVector<T>&>(other); },
      [&] { d /= static_cast<const CVector<T>&>(other); },
      [&] { d += other; },
      [&] { d -= other; },
      [&] { d.copy(other); },
      [&] { d.adaptToVec(other, 0.5f, 0.5f); },
      [&] { (void)ops->getIndex(typeid(int), typeid(CDenseVector<T>)); },
  };
  for (auto& call : calls) {
    // Reset for each call, so a message caught from an earlier call cannot stand in for one that
    // is missing now.
    const char* what = nullptr;
    try {
      call();
    } catch (const char* s) {
      // The table throws a plain string literal and not a CException, so this handler takes const
      // char*. An exception of another type would leave the loop and fail the test.
      what = s;
    }
    ASSERT_NE(what, nullptr);
    EXPECT_STREQ(what, "bad operation requested");
    // Checked after each call and not once at the end, since the calls share d and a partial write
    // by one would change the start of the next.
    EXPECT_EQ(d.toSTL(), (std::vector<T>{5, 6}));
  }
}

TYPED_TEST(MlOperationsTyped, DenseRoutinesOnSmallVectors) {
  using T = TypeParam;
  const CDenseVector<T> a = V<T>({1, 2});
  const CDenseVector<T> b = V<T>({3, 4});
  // 1*3 + 2*4 = 11.
  EXPECT_EQ(a * b, T(11));
  // With true the result is the sum of squares without the root: (3-1)^2 + (4-2)^2 = 8. The root
  // would not be a whole number, so this form can be compared for int too.
  EXPECT_EQ(a.euclideanDistance(b, true), T(8));
  EXPECT_EQ(a.euclideanDistance(a, true), T(0));
  EXPECT_EQ(a.euclideanDistance(a, false), T(0));
  CDenseVector<T> p(a);
  p *= static_cast<const CVector<T>&>(b);
  EXPECT_EQ(p.toSTL(), (std::vector<T>{3, 8}));
  // The quotients 3/1 and 4/2 are whole, so the expected values hold for int as well as for the
  // real types.
  CDenseVector<T> q(b);
  q /= static_cast<const CVector<T>&>(a);
  EXPECT_EQ(q.toSTL(), (std::vector<T>{3, 2}));
  // The operator + is compiled here for float and double. Integer addition is still covered below
  // through the table entry.
  if constexpr (!std::is_same_v<T, int>) EXPECT_EQ((a + b).toSTL(), (std::vector<T>{4, 6}));
  CDenseVector<T> s(a);
  s -= b;
  EXPECT_EQ(s.toSTL(), (std::vector<T>{-2, -2}));
  CDenseVector<T> r(2);
  // The lookup uses the kinds of the two operands, and the function it returns takes the result
  // vector first. The order of the operands matters: r = a - b gives 1-3 and 2-4, while b - a
  // would give 2 and 2.
  CVectorOperations<T>::getInstance()->getElementSubtraction(a, b)(r, a, b);
  EXPECT_EQ(r.toSTL(), (std::vector<T>{-2, -2}));
  CVectorOperations<T>::getInstance()->getElementAddition(a, b)(r, a, b);
  EXPECT_EQ(r.toSTL(), (std::vector<T>{4, 6}));
  CDenseVector<T> c(2);
  // For a copy the destination comes first in the lookup as well as in the call, so c receives the
  // values of b.
  CVectorOperations<T>::getInstance()->getElementCopy(c, b)(c, b);
  EXPECT_EQ(c.toSTL(), (std::vector<T>{3, 4}));
}

// Every call combines vectors of dimensions 3 and 2 in some way and has to throw a CException
// before it writes. The four vectors are shared by all calls, so one stray write also shows in the
// checks after later calls.
TYPED_TEST(MlOperationsTyped, MismatchedDimensionsThrowAndChangeNothing) {
  using T = TypeParam;
  const CVectorOperations<T>* ops = CVectorOperations<T>::getInstance();
  CDenseVector<T> a = V<T>({1, 2, 3});
  CDenseVector<T> b = V<T>({4, 5});
  // r2 fits b and r3 fits a. In the calls with unequal operands the result therefore fits the
  // first operand, and the mismatch lies between the operands alone.
  CDenseVector<T> r2(2);
  CDenseVector<T> r3(3);
  std::function<void()> calls[] = {
      [&] { (void)(a * b); },
      [&] { (void)(b * a); },
      [&] { (void)a.euclideanDistance(b, false); },
      [&] { (void)b.coCosineDistance(a); },
      [&] { a *= static_cast<const CVector<T>&>(b); },
      [&] { b /= static_cast<const CVector<T>&>(a); },
      [&] { ops->getElementCopy(a, b)(a, b); },
      [&] { ops->getElementAddition(a, b)(r3, a, b); },
      [&] { ops->getElementSubtraction(b, a)(r2, b, a); },
      // Equal operands, result of another dimension.
      [&] { ops->getElementAddition(a, a)(r2, a, a); },
      [&] { ops->getElementSubtraction(b, b)(r3, b, b); },
      [&] { a += b; },
      [&] { b -= a; },
      [&] { a.adaptToVec(b, 0.5f, 0.5f); },
  };
  int k = 0;
  for (auto& call : calls) {
    EXPECT_TRUE(throwsCException(call)) << "call " << k++;
    EXPECT_EQ(a.toSTL(), (std::vector<T>{1, 2, 3}));
    EXPECT_EQ(b.toSTL(), (std::vector<T>{4, 5}));
    // The result vectors are never filled by the test. Their expected zeros are what the
    // constructor taking a dimension leaves in them.
    EXPECT_EQ(r2.toSTL(), (std::vector<T>{0, 0}));
    EXPECT_EQ(r3.toSTL(), (std::vector<T>{0, 0, 0}));
  }
}

// Dimension 0 is valid input: sums over no elements are 0, and the in-place operations have to
// return without throwing.
TYPED_TEST(MlOperationsTyped, EmptyVectors) {
  using T = TypeParam;
  CDenseVector<T> e(0), f(0);
  EXPECT_EQ(e * f, T(0));
  EXPECT_EQ(e.euclideanDistance(f, false), T(0));
  // Both norms are 0 here, so a plain quotient would be 0/0. The routine has to return 0 instead,
  // which for int also avoids a division by zero.
  EXPECT_EQ(e.coCosineDistance(f), T(0));
  e *= static_cast<const CVector<T>&>(f);
  e /= static_cast<const CVector<T>&>(f);
  e += f;
  e -= f;
  e.adaptToVec(f, 0.5f, 0.5f);
  e.copy(f);
  if constexpr (!std::is_same_v<T, int>) EXPECT_EQ((e + f).dimension(), 0);
  EXPECT_EQ(e.dimension(), 0);
}

// The adaptation computes dest = a * x + b * dest for each element. In the first case that is
// 0.5*4 + 0.5*2 = 3 and 0.5*0 + 0.5*2 = 1.
TYPED_TEST(MlOperationsTyped, Adaptation) {
  using T = TypeParam;
  // The first weight belongs to the sample x and the second to the destination. The cases with
  // weights 0 and 1 tell the two apart: (0, 1) keeps dest, (1, 0) replaces it with x. Each product
  // is a whole number, so one table of expected values serves int too.
  struct Case {
    std::vector<T> dest, x;
    float a, b;
    std::vector<T> expected;
  } cases[] = {
      {{2, 2}, {4, 0}, 0.5f, 0.5f, {3, 1}},
      {{2, 2}, {4, 0}, 1.0f, 1.0f, {6, 2}},
      {{2, 2}, {4, 0}, 0.0f, 1.0f, {2, 2}},
      {{2, 2}, {4, 0}, 1.0f, 0.0f, {4, 0}},
      {{4, 4}, {0, 4}, 0.25f, 0.75f, {3, 4}},
  };
  for (const auto& c : cases) {
    CDenseVector<T> d(c.dest);
    d.adaptToVec(V<T>(c.x), c.a, c.b);
    EXPECT_EQ(d.toSTL(), c.expected) << c.a << " " << c.b;
  }
  // The destination may be its own sample.
  CDenseVector<T> self = V<T>({2, 4});
  // Each element is read as sample and as destination before it is written: 1*2 + 1*2 = 4 and 1*4
  // + 1*4 = 8.
  self.adaptToVec(self, 1.0f, 1.0f);
  EXPECT_EQ(self.toSTL(), (std::vector<T>{4, 8}));
}

TEST(MlOperations, IntegerAdaptationTruncatesEachProduct) {
  // Both products are cut to int before they are added. For the first element 0.5*3 = 1.5 becomes
  // 1 twice and gives 2, where cutting the sum would give 3. The cut goes towards zero, so -1.5
  // becomes -1.
  CDenseVector<int> d = V<int>({3, -3, 5});
  d.adaptToVec(V<int>({3, -3, 1}), 0.5f, 0.5f);
  // 1 + 1, -1 + -1, 2 + 0
  EXPECT_EQ(d.toSTL(), (std::vector<int>{2, -2, 2}));
  CDenseVector<int> e = V<int>({3});
  // With b = 1 the destination enters whole: 3 plus 1.5 cut to 1 gives 4.
  e.adaptToVec(V<int>({3}), 0.5f, 1.0f);
  EXPECT_EQ(e[0], 4);
}

TEST(MlOperations, DoubleAdaptationWidensTheWeights) {
  CDenseVector<double> d = V<double>({1.0});
  d.adaptToVec(V<double>({1.0}), 0.1f, 0.9f);
  // The expected value widens the float weights to double. Writing 0.9 and 0.1 as double literals
  // would give other values, since neither number is exact in float.
  EXPECT_EQ(d[0], static_cast<double>(0.9f) * 1.0 + static_cast<double>(0.1f) * 1.0);
}

TYPED_TEST(MlOperationsTyped, Cosine) {
  using T = TypeParam;
  // A zero vector on either side makes the product of the norms 0, and the result is then 0 and
  // not a quotient.
  EXPECT_EQ(V<T>({0, 0}).coCosineDistance(V<T>({3, 4})), T(0));
  EXPECT_EQ(V<T>({3, 4}).coCosineDistance(V<T>({0, 0})), T(0));
  // The norms are 5 and 10 and the scalar product is 50, so 50/50 is exactly 1 even for int. With
  // the signs turned round it is exactly -1.
  EXPECT_EQ(V<T>({3, 4}).coCosineDistance(V<T>({6, 8})), T(1));
  EXPECT_EQ(V<T>({3, 4}).coCosineDistance(V<T>({-6, -8})), T(-1));
  EXPECT_EQ(V<T>({1, 0}).coCosineDistance(V<T>({0, 1})), T(0));
}

TEST(MlOperations, CosineByElementType) {
  // The cosine is about 0.707 and is cut to 0 for int. The element type is also the type of the
  // result.
  EXPECT_EQ(V<int>({1, 0}).coCosineDistance(V<int>({1, 1})), 0);
  EXPECT_FLOAT_EQ(V<float>({1, 0}).coCosineDistance(V<float>({1, 1})), 1.0f / std::sqrt(2.0f));
  EXPECT_DOUBLE_EQ(V<double>({1, 0}).coCosineDistance(V<double>({1, 1})), 1.0 / std::sqrt(2.0));
  // The root of a product of norms may round, so a vector against itself is held to a tolerance
  // and not to exactly 1.
  EXPECT_NEAR(V<float>({1, 2, 3}).coCosineDistance(V<float>({1, 2, 3})), 1.0f, 1e-6f);
  EXPECT_NEAR(V<double>({0.3, -2, 7}).coCosineDistance(V<double>({0.3, -2, 7})), 1.0, 1e-15);
}

TEST(MlOperations, IntegerRoutinesWrapAndTruncate) {
  // The root of 2 is cut to 1.
  EXPECT_EQ(V<int>({0, 0}).euclideanDistance(V<int>({1, 1}), false), 1);
  // 65536 * 65536 is 2^32, whose low 32 bits are 0. The sum has to wrap quietly and not saturate
  // or throw.
  EXPECT_EQ(V<int>({65536}) * V<int>({65536}), 0);
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  // Divided by -1 it has no int result, and the routine has to give back the same value instead of
  // running into the overflow.
  CDenseVector<int> q = V<int>({7, -7, -2147483647 - 1});
  q /= static_cast<const CVector<int>&>(V<int>({2, 2, -1}));
  EXPECT_EQ(q.toSTL(), (std::vector<int>{3, -3, -2147483647 - 1}));
  CDenseVector<int> z = V<int>({4, 4});
  // The zero divisor sits in the second place. Had the routine divided as it went, the first
  // element would already be 2 when the exception came, so the divisors have to be checked before
  // any write.
  EXPECT_TRUE(throwsCException([&] { z /= static_cast<const CVector<int>&>(V<int>({2, 0})); }));
  EXPECT_EQ(z.toSTL(), (std::vector<int>{4, 4}));
}

// Real types do not refuse a zero divisor the way int does. The IEEE results come through: 1/0 is
// infinite and 0/0 is NaN.
TEST(MlOperations, FloatDivisionByZeroGivesInfinities) {
  CDenseVector<float> d = V<float>({1, 0});
  d /= static_cast<const CVector<float>&>(V<float>({0, 0}));
  EXPECT_TRUE(std::isinf(d[0]));
  EXPECT_TRUE(std::isnan(d[1]));
}

TEST(MlOperations, NaNInputs) {
  const float n = std::numeric_limits<float>::quiet_NaN();
  const CDenseVector<float> a = V<float>({1, n, 3});
  const CDenseVector<float> b = V<float>({1, 1, 1});
  EXPECT_TRUE(std::isnan(a * b));
  EXPECT_TRUE(std::isnan(a.euclideanDistance(b, true)));
  EXPECT_TRUE(std::isnan(a.euclideanDistance(b, false)));
  // The product of the norms is NaN: the unnormalised scalar product comes back.
  EXPECT_TRUE(std::isnan(a.coCosineDistance(b)));
  CDenseVector<float> c(b);
  c.adaptToVec(a, 0.5f, 0.5f);
  // The NaN stays in its own element: the neighbour is still 0.5*1 + 0.5*1 = 1.
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_TRUE(std::isnan(c[1]));
  EXPECT_TRUE(c.isNaN());
}

// The lane sums against a plain sum in long double, for lengths around the
// lane widths and a long vector.
template <class T>
void compareWithPlainSums() {
  // A fixed seed, so a failing length can be reproduced with the same data.
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 100, 1000, 4099}) {
    std::vector<T> x(n), y(n);
    for (int i = 0; i < n; ++i) {
      x[i] = static_cast<T>(u(gen));
      y[i] = static_cast<T>(u(gen));
    }
    long double dot = 0, dist = 0, xx = 0, yy = 0, absSum = 0;
    for (int i = 0; i < n; ++i) {
      dot += static_cast<long double>(x[i]) * y[i];
      dist += (static_cast<long double>(y[i]) - x[i]) * (static_cast<long double>(y[i]) - x[i]);
      xx += static_cast<long double>(x[i]) * x[i];
      yy += static_cast<long double>(y[i]) * y[i];
      absSum += std::fabs(static_cast<long double>(x[i]) * y[i]) + xx;
    }
    // The allowance grows with the size of the terms and not with the result, because terms of
    // both signs may cancel to a sum near 0 while their rounding errors remain. The 1.0 keeps it
    // above zero for n = 0.
    const double tol = (sizeof(T) == 4 ? 1e-5 : 1e-13) * (1.0 + static_cast<double>(absSum));
    const CDenseVector<T> a(x), b(y);
    EXPECT_NEAR(static_cast<double>(a * b), static_cast<double>(dot), tol) << n;
    EXPECT_NEAR(static_cast<double>(a.euclideanDistance(b, true)), static_cast<double>(dist), tol)
        << n;
    // For n = 0 the plain formula would be 0/0.
    if (n > 0) {
      const long double cosine = dot / std::sqrt(xx * yy);
      EXPECT_NEAR(static_cast<double>(a.coCosineDistance(b)), static_cast<double>(cosine),
                  sizeof(T) == 4 ? 1e-4 : 1e-12)
          << n;
    }
  }
}

TEST(MlOperations, LaneSumsAgreeWithPlainSums) {
  compareWithPlainSums<float>();
  compareWithPlainSums<double>();
}

TEST(MlOperations, IntegerSumsAreExact) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> u(-1000, 1000);
  for (int n : {0, 1, 5, 17, 64, 1001}) {
    std::vector<int> x(n), y(n);
    // The reference sums are kept in long long so that they cannot wrap. The largest possible
    // scalar product, 1001 * 1000 * 1000, still fits the int that the routine returns.
    long long dot = 0, dist = 0;
    for (int i = 0; i < n; ++i) {
      x[i] = u(gen);
      y[i] = u(gen);
      dot += static_cast<long long>(x[i]) * y[i];
      dist += static_cast<long long>(y[i] - x[i]) * (y[i] - x[i]);
    }
    EXPECT_EQ(CDenseVector<int>(x) * CDenseVector<int>(y), dot);
    EXPECT_EQ(CDenseVector<int>(x).euclideanDistance(CDenseVector<int>(y), true), dist);
  }
}

// The packet loops of the adaptation against a plain loop, value for value:
// lengths around the packet and step widths; vectors with their own arrays,
// vectors in rows of one block (off the packet boundary where the width is
// not a whole number of packets; the rows around them must stay as they
// were), and a vector that is its own sample.
template <class T>
void compareAdaptationWithPlainLoop() {
  std::mt19937 gen(99);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  enum Storage { OwnArrays, Rows, Self };
  for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 16, 17, 63, 64, 65, 1000, 4099}) {
    std::vector<T> d(n), x(n);
    for (int i = 0; i < n; ++i) {
      d[i] = static_cast<T>(u(gen));
      x[i] = static_cast<T>(u(gen));
    }
    // The weight 1.0 is a case of its own: the plain loop then adds the destination as it is,
    // without multiplying it.
    for (float b : {0.75f, 1.0f})
      for (Storage storage : {OwnArrays, Rows, Self}) {
        const float a = 0.25f;
        const T ta = static_cast<T>(a), tb = static_cast<T>(b);
        // When the vector is its own sample, the reference has to read d in both places as well.
        const std::vector<T>& sample = storage == Self ? d : x;
        std::vector<T> plain(n);
        for (int i = 0; i < n; ++i) {
          // Each product rounded on its own, then the sum.
          volatile T scaled = tb * d[i];
          // volatile makes the product a stored value of type T. Without it the compiler could
          // fuse the product and the sum into one multiply-add that rounds once, and the exact
          // comparison below would fail.
          volatile T weighted = ta * sample[i];
          plain[i] = b == 1.0f ? d[i] + weighted : scaled + weighted;
        }
        std::vector<T> got;
        if (storage == Rows) {
          // Four rows of width n: row 1 is adapted, row 2 is the sample, and rows 0 and 3 hold
          // sevens as fences against writes past either end.
          CDenseRows<T>* rows = CDenseRows<T>::create(4, n);
          const std::vector<T> fence(n, T(7));
          {
            // These vectors are views on the rows, so they live in an inner scope that ends before
            // release() is called. The result is copied out to got inside that scope.
            CDenseVector<T> before(*rows, 0, fence.data()), v(*rows, 1, d.data()),
                sampleRow(*rows, 2, x.data()), after(*rows, 3, fence.data());
            v.adaptToVec(sampleRow, a, b);
            got = v.toSTL();
            EXPECT_EQ(before.toSTL(), fence) << n;
            EXPECT_EQ(sampleRow.toSTL(), x) << n;
            EXPECT_EQ(after.toSTL(), fence) << n;
          }
          rows->release();
        } else {
          CDenseVector<T> v(d);
          if (storage == Self)
            v.adaptToVec(v, a, b);
          else
            v.adaptToVec(CDenseVector<T>(x), a, b);
          got = v.toSTL();
        }
        // An exact comparison: the packet loops have to round every element just as the plain loop
        // does.
        EXPECT_EQ(got, plain) << "n " << n << " b " << b << " storage " << storage;
      }
  }
}

TEST(MlOperations, AdaptationAgreesWithPlainLoop) {
  compareAdaptationWithPlainLoop<float>();
  compareAdaptationWithPlainLoop<double>();
}

// The sum order every kernel level keeps: 64 bytes of partial sums (element i
// in sum i mod 16 for float, i mod 8 for double) over whole steps, the rest of
// whole 16-byte packets into the first packet's sums, the four packets added
// pairwise, the packet's lanes pairwise, then the last elements one by one.
template <class T, class Term>
T sumInKernelOrder(const T* x, const T* y, int n, Term term) {
  // For float a step is 16 elements and a packet 4, for double 8 and 2. With 23 floats, elements 0
  // to 15 make one step, 16 to 19 go into part[0] to part[3], and 20 to 22 are added singly at the
  // end.
  constexpr int kStep = 64 / sizeof(T), kPacket = 16 / sizeof(T);
  T part[kStep] = {};
  int i = 0;
  for (; i + kStep <= n; i += kStep)
    for (int k = 0; k < kStep; ++k) part[k] += term(x[i + k], y[i + k]);
  // Fewer than four packets are left here, and each one goes into the same first sums. Spreading
  // them over part would change the rounding.
  for (; i + kPacket <= n; i += kPacket)
    for (int k = 0; k < kPacket; ++k) part[k] += term(x[i + k], y[i + k]);
  T packet[kPacket];
  for (int k = 0; k < kPacket; ++k)
    packet[k] = (part[k] + part[kPacket + k]) + (part[2 * kPacket + k] + part[3 * kPacket + k]);
  // Four lanes are added as (0+2) + (1+3), two lanes simply as 0+1.
  T s = kPacket == 4 ? (packet[0] + packet[2]) + (packet[1] + packet[3]) : packet[0] + packet[1];
  for (; i < n; ++i) s += term(x[i], y[i]);
  return s;
}

// Takes the function that returns the table of a level. Each table it gets is held to the
// reference order bit for bit, so results do not depend on which level a machine runs.
template <class T>
void compareKernelLevels(const mldense::DenseKernels<T>* (*tableAt)(mldense::DenseKernelLevel)) {
  std::mt19937 gen(2024);
  // Magnitudes over six decades: a sum taken in another order differs.
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0), decade(-3.0, 3.0);
  std::vector<int> lengths;
  for (int n = 0; n <= 70; ++n) lengths.push_back(n);
  for (int n : {127, 128, 129, 1000, 4099}) lengths.push_back(n);
  // The longest length plus the largest offset, so every shifted range stays inside the arrays.
  const int kMax = 4099 + 3;
  std::vector<T> xs(kMax), ys(kMax);
  for (int i = 0; i < kMax; ++i) {
    xs[i] = static_cast<T>(mantissa(gen) * std::pow(10.0, decade(gen)));
    ys[i] = static_cast<T>(mantissa(gen) * std::pow(10.0, decade(gen)));
  }
  auto product = [](T a, T b) { return a * b; };
  auto squaredDifference = [](T a, T b) {
    const T d = b - a;
    return d * d;
  };
  int levels = 0, reordered = 0;
  for (auto level : {mldense::DENSE_BASELINE, mldense::DENSE_AVX2, mldense::DENSE_AVX512}) {
    const mldense::DenseKernels<T>* k = tableAt(level);
    // A null table stands for a level that cannot be run here. It is left out of the count that is
    // checked at the end.
    if (!k) continue;
    ++levels;
    for (int n : lengths)
      for (int offset = 0; offset < 4; ++offset) {  // arrays off every alignment
        const T* x = xs.data() + offset;
        // x starts at 0, 1, 2, 3 while y starts at 3, 2, 1, 0, so the two arrays never share an
        // offset.
        const T* y = ys.data() + 3 - offset;
        const T dot = k->dot(x, y, n), dist = k->squaredDistance(x, y, n);
        const T wantDot = sumInKernelOrder(x, y, n, product);
        const T wantDist = sumInKernelOrder(x, y, n, squaredDifference);
        // The bytes are compared, not the values, so a result of -0 where the reference has +0
        // also counts as a difference.
        EXPECT_EQ(std::memcmp(&dot, &wantDot, sizeof(T)), 0)
            << "level " << level << " n " << n << " offset " << offset;
        EXPECT_EQ(std::memcmp(&dist, &wantDist, sizeof(T)), 0)
            << "level " << level << " n " << n << " offset " << offset;
        // The reference does not depend on the level, so counting once, at the baseline, is
        // enough.
        if (level == mldense::DENSE_BASELINE) {
          T plainDot = 0;
          for (int i = 0; i < n; ++i) plainDot += x[i] * y[i];
          reordered += plainDot != wantDot;
        }
        for (bool withB : {true, false})
          for (bool self : {false, true}) {
            // d is a fresh copy for every combination, since adapt overwrites it.
            std::vector<T> d(ys.begin() + offset, ys.begin() + offset + n), plain(n);
            const T a = T(0.25f), b = T(0.75f);
            for (int i = 0; i < n; ++i) {
              volatile T scaled = b * d[i];
              volatile T weighted = a * (self ? d[i] : x[i]);
              plain[i] = withB ? scaled + weighted : d[i] + weighted;
            }
            // With withB false the weight b is still passed, but the destination has to enter
            // unscaled.
            k->adapt(d.data(), self ? d.data() : x, n, a, b, withB);
            EXPECT_EQ(d, plain) << "level " << level << " n " << n << " withB " << withB << " self " << self;
          }
      }
  }
  // The levels are taken to count up from 0 in the order of the loop. If the best level has the
  // value 1, exactly two tables have to exist: none may be missing below the best and none offered
  // above it.
  EXPECT_EQ(levels, 1 + int(mldense::bestDenseKernelLevel()));
  // The data tell the orders apart: most left-to-right sums differ.
  EXPECT_GT(reordered, int(lengths.size()));
}

TEST(MlOperations, EveryKernelLevelSumsInOneOrder) {
  compareKernelLevels<float>(&mldense::floatKernelsAt);
  compareKernelLevels<double>(&mldense::doubleKernelsAt);
  // The vectors' routines use the tables in use, which are the best level's.
  EXPECT_EQ(mldense::floatKernels, mldense::floatKernelsAt(mldense::bestDenseKernelLevel()));
  EXPECT_EQ(mldense::doubleKernels, mldense::doubleKernelsAt(mldense::bestDenseKernelLevel()));
}
