// Dense vector: construction, copying, element access, arithmetic, numbers
// from the elements, derived vectors, sorting and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CDenseVector.h"
#include "CException.h"

namespace {

// The element type must be named, as in V<int>({4}), because it can't be deduced from a braced
// list. The list holds elements, not a length, so that call gives one element with value 4.
template <class T>
CDenseVector<T> V(std::vector<T> v) {
  return CDenseVector<T>(v);
}

// Comparing as std::vector checks length and elements together and prints both sides on failure,
// without relying on the vector's own operator==.
template <class T>
std::vector<T> S(const CDenseVector<T>& v) {
  return v.toSTL();
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// CException traces on standard output; keep the test log readable.
template <class F>
std::string thrownMessage(F f) {
  ::testing::internal::CaptureStdout();
  // Callers compare with this text using EXPECT_NE, so a CException with a different message
  // passes and the exact wording is not pinned down.
  std::string msg = "(nothing thrown)";
  try {
    f();
  } catch (const CException& e) {
    msg = e.what();
  }
  ::testing::internal::GetCapturedStdout();
  return msg;
}

}  // namespace

template <class T>
class MlDenseVectorTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, float, double>;
// Every typed test runs for int, float and double, so its inputs must give results that are whole
// numbers. Cases that truncate, or that need NaN, belong in the untyped tests.
TYPED_TEST_SUITE(MlDenseVectorTyped, ElementTypes);

TYPED_TEST(MlDenseVectorTyped, Construction) {
  using T = TypeParam;
  // A zero or negative length gives an empty vector with a null data pointer; the constructor does
  // not throw for -3, whereas resize(-1) below does.
  EXPECT_EQ(CDenseVector<T>(0).dimension(), 0);
  EXPECT_EQ(CDenseVector<T>(0)._data(), nullptr);
  EXPECT_EQ(CDenseVector<T>(-3).dimension(), 0);
  EXPECT_EQ(CDenseVector<T>(-3)._data(), nullptr);
  EXPECT_EQ(S(CDenseVector<T>(3)), (std::vector<T>{0, 0, 0}));
  EXPECT_EQ(S(CDenseVector<T>(3, T(2))), (std::vector<T>{2, 2, 2}));
  const T raw[] = {1, 2, 3, 4};
  // The length decides how much is read: three of the four array elements are taken. The differing
  // addresses show that the vector holds its own copy.
  CDenseVector<T> fromArray(3, raw);
  EXPECT_EQ(S(fromArray), (std::vector<T>{1, 2, 3}));
  EXPECT_NE(fromArray._data(), raw);
  EXPECT_EQ(CDenseVector<T>(std::vector<T>{}).dimension(), 0);
  CDenseVector<T> copy(fromArray);
  EXPECT_EQ(S(copy), S(fromArray));
  EXPECT_NE(copy._data(), fromArray._data());
  CDenseVector<T> emptyCopy(CDenseVector<T>(0));
  EXPECT_EQ(emptyCopy.dimension(), 0);
  // The caller owns the clone and deletes it through the base class pointer.
  std::unique_ptr<CVector<T>> c(fromArray.clone());
  EXPECT_EQ(c->className(), "CDenseVector");
  EXPECT_TRUE(*c == fromArray);
  EXPECT_FALSE(fromArray.isSparse());
}

TYPED_TEST(MlDenseVectorTyped, AssignmentCopyAndResize) {
  using T = TypeParam;
  CDenseVector<T> a = V<T>({1, 2, 3, 4, 5});
  // The target starts with another length than the source, so assignment has to take over the
  // dimension as well as the elements.
  CDenseVector<T> b(3);
  b = a;
  EXPECT_EQ(b.dimension(), 5);
  EXPECT_EQ(S(b), S(a));

  ::testing::internal::CaptureStderr();
  // Assigning through a reference makes source and target the same object. The message on standard
  // error is compared exactly, newline included.
  CDenseVector<T>& self = a;
  a = self;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Copying myself, doing nothing\n");
  EXPECT_EQ(S(a), (std::vector<T>{1, 2, 3, 4, 5}));

  CDenseVector<T> c(1);
  c.copy(a);
  EXPECT_EQ(S(c), S(a));
  // Copying a vector into itself keeps its elements.
  c.copy(c);
  EXPECT_EQ(S(c), S(a));
  // The cast selects construction from the base class type instead of the ordinary copy
  // constructor.
  CDenseVector<T> fromBase(static_cast<const CVector<T>&>(a));
  EXPECT_EQ(S(fromBase), S(a));

  CDenseVector<T> r = V<T>({1, 2});
  // Growing keeps the old elements and fills the new places with zero; shrinking drops elements
  // from the end.
  r.resize(4);
  EXPECT_EQ(S(r), (std::vector<T>{1, 2, 0, 0}));
  r.resize(1);
  EXPECT_EQ(S(r), (std::vector<T>{1}));
  r.resize(0);
  EXPECT_EQ(r.dimension(), 0);
  EXPECT_NE(thrownMessage([&] { r.resize(-1); }), "(nothing thrown)");

  CDenseVector<T> z = V<T>({1, 2});
  z.cat(V<T>({3}));
  EXPECT_EQ(S(z), (std::vector<T>{1, 2, 3}));
  z.cat(CDenseVector<T>(0));
  EXPECT_EQ(S(z), (std::vector<T>{1, 2, 3}));
  // Source and target are the same object here, so the elements must still be readable while the
  // vector grows: three become six, in order and repeated once.
  z.cat(z);
  EXPECT_EQ(S(z), (std::vector<T>{1, 2, 3, 1, 2, 3}));
  z.zeros();
  EXPECT_EQ(z.getNumNonZero(), 0);
  z.ones();
  // The vector has six elements after being appended to itself, so a sum of 6 shows that each was
  // set to one.
  EXPECT_EQ(z.sumElements(), T(6));
  CDenseVector<T> e(0);
  e.zeros();
  e.ones();
  EXPECT_EQ(e.dimension(), 0);

  CDenseVector<T> d(3);
  const T vals[] = {7, 8, 9};
  // No length is passed, so the array must supply as many elements as the vector's dimension, here
  // three.
  d._setData(vals);
  EXPECT_EQ(S(d), (std::vector<T>{7, 8, 9}));
  d.setElement(1, T(4));
  EXPECT_EQ(d.getElement(1), T(4));
  d[2] = T(5);
  EXPECT_EQ(*(d.end() - 1), T(5));
  EXPECT_EQ(d.end() - d.begin(), 3);
}

TYPED_TEST(MlDenseVectorTyped, ScalarArithmetic) {
  using T = TypeParam;
  CDenseVector<T> v = V<T>({2, 4, 6});
  v += T(1);
  EXPECT_EQ(S(v), (std::vector<T>{3, 5, 7}));
  v -= T(1);
  EXPECT_EQ(S(v), (std::vector<T>{2, 4, 6}));
  // The compound operator returns the vector itself as a base class reference, not a temporary;
  // the address check below depends on that.
  CVector<T>& r = (v *= T(3));
  EXPECT_EQ(&r, &v);
  EXPECT_EQ(S(v), (std::vector<T>{6, 12, 18}));
  // All three elements are even at this point, so halving is exact for int too.
  v /= T(2);
  EXPECT_EQ(S(v), (std::vector<T>{3, 6, 9}));
  CDenseVector<T> w = V<T>({1, 2, 3});
  v += w;
  EXPECT_EQ(S(v), (std::vector<T>{4, 8, 12}));
  v -= w;
  EXPECT_EQ(S(v), (std::vector<T>{3, 6, 9}));
  // The cast picks the overload that takes a vector and works element by element: {3, 6, 9} times
  // {1, 2, 3} is {3, 12, 27}. The division below undoes it.
  v *= static_cast<const CVector<T>&>(w);
  EXPECT_EQ(S(v), (std::vector<T>{3, 12, 27}));
  v /= static_cast<const CVector<T>&>(w);
  EXPECT_EQ(S(v), (std::vector<T>{3, 6, 9}));
  // Both operands are the same object; each element must be read before it is overwritten, which
  // doubles it.
  v += v;
  EXPECT_EQ(S(v), (std::vector<T>{6, 12, 18}));
  EXPECT_EQ(S(elementMul(V<T>({1, 2}), V<T>({3, 4}))), (std::vector<T>{3, 8}));
}

TYPED_TEST(MlDenseVectorTyped, NumbersFromElements) {
  using T = TypeParam;
  EXPECT_EQ(V<T>({1, 2, 3}).sumElements(), T(6));
  EXPECT_EQ(CDenseVector<T>(0).sumElements(), T(0));
  // The divisor is the number of elements, not one less: the mean is 2, the squares add up to 1 +
  // 1 = 2, and sqrt(2 / 2) = 1.
  EXPECT_EQ(V<T>({1, 3}).stdDev(), T(1));
  EXPECT_EQ(V<T>({2, 4}).mean(), T(3));
  EXPECT_EQ(V<T>({3, 4}).euclideanLength(false), T(5));
  // With true the root is left out: 9 + 16 = 25 instead of 5.
  EXPECT_EQ(V<T>({3, 4}).euclideanLength(true), T(25));
  // The absolute differences are 1, 4 and 0. This distance adds them to 5, the next takes the
  // largest, 4.
  EXPECT_EQ(V<T>({1, 5, 2}).manhattenDistance(V<T>({2, 1, 2})), T(5));
  EXPECT_EQ(V<T>({1, 5, 2}).maximumDistance(V<T>({2, 1, 2})), T(4));
  EXPECT_EQ(CDenseVector<T>(0).manhattenDistance(CDenseVector<T>(0)), T(0));
  EXPECT_EQ(CDenseVector<T>(0).maximumDistance(CDenseVector<T>(0)), T(0));
  // With equal elements the lowest index wins, for the minimum here and for the maximum of {5, 5}
  // below.
  EXPECT_EQ(V<T>({3, 1, 1}).minElementIndex(), 1);
  EXPECT_EQ(V<T>({3, 1, 1}).minElement(), T(1));
  EXPECT_EQ(V<T>({5, 5}).maxElementIndex(), 0);
  EXPECT_EQ(V<T>({2, 9, 9}).maxElement(), T(9));
  EXPECT_EQ(V<T>({4}).minElementIndex(), 0);
  EXPECT_EQ(V<T>({4}).maxElementIndex(), 0);
  EXPECT_EQ(V<T>({0, 3, 0, 2}).getNumNonZero(), 2);
  EXPECT_FALSE(V<T>({1, 2}).isNaN());
  // An empty vector has no valid index to return, so both searches throw, while sums and distances
  // of empty vectors are simply zero.
  for (auto f : {&CDenseVector<T>::minElementIndex, &CDenseVector<T>::maxElementIndex})
    EXPECT_NE(thrownMessage([&] { (CDenseVector<T>(0).*f)(); }), "(nothing thrown)");
  EXPECT_NE(thrownMessage([] { CDenseVector<T>(0).minElement(); }), "(nothing thrown)");
}

TEST(MlDenseVector, IntegerNumbersTruncate) {
  EXPECT_EQ(V<int>({1, 2}).mean(), 1);
  // sqrt(2) is about 1.41 and is cut to 1 on conversion to int.
  EXPECT_EQ(V<int>({1, 1}).euclideanLength(false), 1);
  // m = 1, squares 0 + 1 + 1 = 2, sqrt(2 / 3) truncated.
  EXPECT_EQ(V<int>({0, 1, 2}).stdDev(), 0);
  EXPECT_EQ(V<int>({0, 10}).stdDev(), 5);
  // int has no NaN, so an empty vector yields 0 here; the floating point types yield NaN for the
  // mean instead.
  EXPECT_EQ(CDenseVector<int>(0).mean(), 0);
  EXPECT_EQ(CDenseVector<int>(0).stdDev(), 0);
  // Sums wrap instead of overflowing.
  EXPECT_EQ(V<int>({2147483647, 1}).sumElements(), -2147483647 - 1);
  EXPECT_NE(thrownMessage([] {
              // An integer division by zero is undefined in C++, so the operator has to throw
              // before dividing.
              CDenseVector<int> v = V<int>({1});
              v /= 0;
            }),
            "(nothing thrown)");
}

TEST(MlDenseVector, FloatNumbersAndNaN) {
  EXPECT_TRUE(std::isnan(CDenseVector<float>(0).mean()));
  EXPECT_TRUE(std::isnan(CDenseVector<double>(0).mean()));
  EXPECT_FLOAT_EQ(V<float>({1, 2}).mean(), 1.5f);
  // Every element is examined, the first included.
  EXPECT_TRUE(V<float>({kNaN, 1}).isNaN());
  EXPECT_TRUE(V<float>({1, kNaN}).isNaN());
  EXPECT_TRUE(V<double>({kNaN}).isNaN());
  // NaN compares unequal to zero and therefore counts as a non-zero element.
  EXPECT_EQ(V<float>({0, kNaN, 2}).getNumNonZero(), 2);
  EXPECT_FALSE(V<float>({kNaN, 1}) == V<float>({kNaN, 1}));
  // A NaN difference is taken as the largest until a later one replaces it.
  EXPECT_TRUE(std::isnan(V<float>({1, kNaN}).maximumDistance(V<float>({1, 1}))));
  // The differences are NaN and then 2, so the result is 2; in the opposite order, as above, NaN
  // remains. The result depends on element order.
  EXPECT_EQ(V<float>({kNaN, 1}).maximumDistance(V<float>({1, 3})), 2.0f);
}

TYPED_TEST(MlDenseVectorTyped, DerivedVectors) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({1, 2, 3});
  // These are rotations: elements pushed out at one end come back at the other. Distances from 0
  // up to the dimension are accepted, and both ends of that range give the original order.
  EXPECT_EQ(S(x.shiftLeft(1)), (std::vector<T>{2, 3, 1}));
  EXPECT_EQ(S(x.shiftRight(1)), (std::vector<T>{3, 1, 2}));
  EXPECT_EQ(S(x.shiftLeft(0)), S(x));
  EXPECT_EQ(S(x.shiftLeft(3)), S(x));
  EXPECT_EQ(S(x.shiftRight(3)), S(x));
  EXPECT_EQ(S(x), (std::vector<T>{1, 2, 3}));
  EXPECT_EQ(S(x.power(2)), (std::vector<T>{1, 4, 9}));
  EXPECT_EQ(S(x.power(0)), (std::vector<T>{1, 1, 1}));
  EXPECT_EQ(S(V<T>({4, 9}).squareroot()), (std::vector<T>{2, 3}));
  EXPECT_EQ(S(x.maxElements(V<T>({3, 2, 1}))), (std::vector<T>{3, 2, 3}));
  EXPECT_EQ(S(x.minElements(V<T>({3, 2, 1}))), (std::vector<T>{1, 2, 1}));
  EXPECT_EQ(S(x.subVector(1, 2)), (std::vector<T>{2, 3}));
  // A start equal to the dimension is allowed as long as the length is zero.
  EXPECT_EQ(x.subVector(3, 0).dimension(), 0);
  // The arguments are old minimum, old maximum, new minimum and new maximum, per element. The
  // second element becomes (10 - 0) * (40 / 10) + 0 = 40.
  EXPECT_EQ(S(V<T>({0, 10}).scale(V<T>({0, 0}), V<T>({10, 10}), V<T>({0, 0}), V<T>({20, 40}))),
            (std::vector<T>{0, 40}));
  // Each entry pairs a call that must throw with a label that is printed on failure. std::function
  // lets lambdas of different types share one array.
  struct Bad {
    const char* what;
    std::function<void()> f;
  } bad[] = {
      {"subVector negative start", [&] { x.subVector(-1, 1); }},
      {"subVector past the end", [&] { x.subVector(2, 2); }},
      {"subVector negative length", [&] { x.subVector(0, -1); }},
      {"shiftLeft too far", [&] { x.shiftLeft(4); }},
      {"shiftRight negative", [&] { x.shiftRight(-1); }},
      {"maxElements shorter", [&] { x.maxElements(V<T>({1})); }},
      {"minElements longer", [&] { x.minElements(V<T>({1, 2, 3, 4})); }},
      {"manhattenDistance shorter", [&] { x.manhattenDistance(V<T>({1})); }},
      {"maximumDistance shorter", [&] { x.maximumDistance(V<T>({1})); }},
      {"elementMul shorter", [&] { elementMul(x, V<T>({1})); }},
      {"scale shorter", [&] { x.scale(x, x, x, V<T>({1})); }},
  };
  for (const auto& b : bad) EXPECT_NE(thrownMessage(b.f), "(nothing thrown)") << b.what;
}

TEST(MlDenseVector, ScaleByElementType) {
  EXPECT_FLOAT_EQ(V<float>({5}).scale(V<float>({0}), V<float>({10}), V<float>({0}), V<float>({1}))[0],
                  0.5f);
  // int: both quotients are integer divisions: 5 * (1 / 10) + 0.
  EXPECT_EQ(V<int>({5}).scale(V<int>({0}), V<int>({10}), V<int>({0}), V<int>({1}))[0], 0);
  // The quotient is taken before the multiplication: 20 / 10 = 2, then 5 * 2 + 0 = 10.
  EXPECT_EQ(V<int>({5}).scale(V<int>({0}), V<int>({10}), V<int>({0}), V<int>({20}))[0], 10);
  // Old minimum and maximum are equal, so the divisor is zero. int throws, while double carries on
  // and gives a non-finite result, as checked next.
  EXPECT_NE(thrownMessage([] { V<int>({5}).scale(V<int>({1}), V<int>({1}), V<int>({0}), V<int>({1})); }),
            "(nothing thrown)");
  EXPECT_FALSE(std::isfinite(
      V<double>({5}).scale(V<double>({1}), V<double>({1}), V<double>({0}), V<double>({1}))[0]));
}

TYPED_TEST(MlDenseVectorTyped, SortReturnsThePermutation) {
  using T = TypeParam;
  struct Case {
    std::vector<T> in, sorted;
    // Entry i is the index that the i-th sorted element had before sorting. For {3, 1, 2} the
    // value 1 came from index 1, 2 from index 2 and 3 from index 0. Equal elements keep their
    // original order.
    std::vector<int> perm;
  } cases[] = {
      {{3, 1, 2}, {1, 2, 3}, {1, 2, 0}},
      {{2, 1, 2}, {1, 2, 2}, {1, 0, 2}},
      {{}, {}, {}},
      {{5}, {5}, {0}},
      {{4, 4, 4, -1}, {-1, 4, 4, 4}, {3, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    CDenseVector<T> v(c.in);
    // Sorting changes the vector in place and returns the permutation, so both have to be checked.
    CDenseVector<int> p = v.sort();
    EXPECT_EQ(S(v), c.sorted);
    EXPECT_EQ(S(p), c.perm);
  }
}

TEST(MlDenseVector, SortPutsNaNLast) {
  CDenseVector<double> v = V<double>({kNaN, 2, 1});
  CDenseVector<int> p = v.sort();
  EXPECT_EQ(S(p), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(v[0], 1.0);
  // NaN is unequal even to itself, so a comparison of whole vectors would fail here.
  EXPECT_TRUE(std::isnan(v[2]));
}

TEST(MlDenseVector, ConversionsAlwaysReturnANewObject) {
  CDenseVector<int> i = V<int>({1, -2});
  std::unique_ptr<CVector<float>> f(i.toFloat());
  std::unique_ptr<CVector<double>> d(i.toDouble());
  EXPECT_EQ(f->className(), "CDenseVector");
  EXPECT_EQ(f->toSTL(), (std::vector<float>{1, -2}));
  EXPECT_EQ(d->toSTL(), (std::vector<double>{1, -2}));

  CDenseVector<float> fv = V<float>({0.5f, 3});
  std::unique_ptr<CVector<float>> same(fv.toFloat());
  // Even without a change of type the result must be a separate object: the unique_ptr would
  // otherwise delete fv, which lives on the stack.
  EXPECT_NE(same.get(), static_cast<CVector<float>*>(&fv));
  (*same) *= 2.0f;
  // Doubling the converted vector leaves 0.5 here, so the two share no element storage.
  EXPECT_EQ(fv[0], 0.5f);
  std::unique_ptr<CVector<double>> dd(V<double>({0.1}).toDouble());
  EXPECT_EQ((*dd)[0], 0.1);
  std::unique_ptr<CVector<float>> df(V<double>({0.1}).toFloat());
  EXPECT_EQ((*df)[0], 0.1f);
  EXPECT_EQ(S(CDenseVector<double>(0)), std::vector<double>{});
}

TEST(MlDenseVector, Equality) {
  EXPECT_TRUE(CDenseVector<float>(0) == CDenseVector<float>(0));
  EXPECT_TRUE(V<int>({1, 2}) == V<int>({1, 2}));
  EXPECT_FALSE(V<int>({1, 2}) == V<int>({1, 2, 3}));
  // Differing lengths are tried both ways round, because a loop over the left operand's length
  // alone would accept a matching prefix.
  EXPECT_FALSE(V<int>({1, 2, 3}) == V<int>({1, 2}));
  EXPECT_FALSE(V<double>({1, 2}) == V<double>({1, 3}));
}

TEST(MlDenseVector, FreeOperators) {
  const CDenseVector<float> a = V<float>({1, 2});
  const CDenseVector<float> b = V<float>({3, 4});
  EXPECT_EQ(S(a + b), (std::vector<float>{4, 6}));
  CDenseVector<double> c = V<double>({2, 4});
  EXPECT_EQ(S(c / 2.0), (std::vector<double>{1, 2}));
  // The division returned a new vector and left its operand unchanged.
  EXPECT_EQ(S(c), (std::vector<double>{2, 4}));
  EXPECT_NE(thrownMessage([&] { (void)(a + V<float>({1})); }), "(nothing thrown)");
}
