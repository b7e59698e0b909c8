// Kernels: values of the ten kernels for fixed pairs in all evaluation forms,
// their names, printed lines, copies, object records and archive records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CAnovaKernel.h"
#include "CChiSquaredKernel.h"
#include "CDenseVector.h"
#include "CDoubleExponentialKernel.h"
#include "CEpanechnikovKernel.h"
#include "CGaussianKernel.h"
#include "CKernel.h"
#include "CLinearKernel.h"
#include "CMultiVariateGaussianKernel.h"
#include "CPlummerKernel.h"
#include "CPolynomialKernel.h"
#include "CSparseVector.h"
#include "CTriangularKernel.h"
#include "mlbase_test_archive.h"
#include "mlbase_test_records.h"

using ::testing::HasSubstr;
using ::testing::KilledBySignal;

namespace {

// Lets a test write a point as a braced list, as in V<T>({2, 0, 3.5}), with the element type
// chosen by T.
template <class T>
CDenseVector<T> V(std::vector<T> v) {
  return CDenseVector<T>(v);
}

using namespace mltest;

// The bound is absolute for expected values up to 1 in size and relative above that: for 7.25^2 =
// 52.5625 the float bound is about 1.05e-4. T has to be named at the call because the expected
// value is a double for both types.
template <class T>
double tolerance(double expected) {
  const double eps = std::is_same_v<T, float> ? 2e-6 : 1e-13;
  return eps * std::max(1.0, std::fabs(expected));
}

// One kernel with fixed parameters and what it gives for the pair
// x = (1, 2, 3), y = (2, 0, 3.5): q = 5.25, p = 12.5, sum |x_i - y_i| = 3.5.
template <class T>
struct KernelCase {
  // Text expected from className() and compared exactly. It can differ from the C++ type, as for
  // CEpanechnikovKernel, which reports CKernel.
  std::string className;
  // Text expected from factoryObject(); empty for the multivariate Gaussian.
  std::string factory;
  // Builds a fresh kernel on each call, so a test may change or destroy its kernel without
  // affecting another.
  std::function<std::unique_ptr<CKernel<T>>()> make;
  double points;      // value of the point forms
  bool allForms;      // vector/array and array/array forms give points too
  double single;      // argument of execute(T)
  double singleValue; // its result
};

// Other tests pair this list by index with lists of their own, so a new or moved row has to be
// matched in EqualPoints and RecordRoundTripsRestoreEveryKernel.
template <class T>
std::vector<KernelCase<T>> kernelCases() {
  // Squared distance of the pair: 1 + 4 + 0.25. The Gaussian with sigma 2 gives exp(-q / (2 *
  // 2^2)) = exp(-q / 8).
  const double q = 5.25;
  // Some values worked out: the polynomial kernel gives (12.5 / 2 + 1)^2 = 7.25^2. Chi-squared
  // adds half of (x_i - y_i)^2 / (x_i + y_i), which is 1/6, 1 and 0.25/13. The multivariate
  // Gaussian divides each difference by its own bandwidth, so 1/1, 2/2 and 0.5/0.5 give exp(-3 /
  // 2). Where the last number of a row is -1, that is the result expected from execute(T).
  return {
      {"CGaussianKernel", "CGaussianKernelFactory.so",
       [] { return std::make_unique<CGaussianKernel<T>>(T(2)); }, std::exp(-q / 8), true, 3,
       std::exp(-9.0 / 8)},
      {"CPlummerKernel", "CPlummerFactory.so",
       [] {
         // Epsilon is no constructor argument and starts at 1, so it is set afterwards. The pair
         // gives 1 / (5.25 + 0.5^2) = 1 / 5.5. The scalar form takes its argument as a squared
         // distance already, 1 / (5.75 + 0.25), whereas the Gaussian squares its argument 3 to 9.
         auto k = std::make_unique<CPlummerKernel<T>>(T(2));
         k->setEpsilon(T(0.5));
         return k;
       },
       1 / 5.5, true, 5.75, 1 / 6.0},
      {"CTriangularKernel", "CTriangularKernelFactory.so",
       [] { return std::make_unique<CTriangularKernel<T>>(T(2)); }, -std::sqrt(q) / 2, true, 3, -1},
      {"CLinearKernel", "CLinearKernelFactory.so", [] { return std::make_unique<CLinearKernel<T>>(); },
       12.5, true, 7, 7},
      {"CPolynomialKernel", "CPolynomialKernelFactory.so",
       [] { return std::make_unique<CPolynomialKernel<T>>(T(2), 2, T(1)); }, 7.25 * 7.25, true, 2, 4},
      {"CDoubleExponentialKernel", "CDoubleExponentialKernelFactory.so",
       [] { return std::make_unique<CDoubleExponentialKernel<T>>(T(2)); }, std::exp(-1.75), true, 3, -1},
      {"CAnoveKernel", "CAnovaKernelFactory.so", [] { return std::make_unique<CAnovaKernel<T>>(T(2), 2); },
       std::pow(std::exp(-0.5) + std::exp(-2.0) + std::exp(-0.125), 2), true, 3, -1},
      {"CChiSquaredKernelFactoryKernel", "CChiSquaredKernelFactory.so",
       [] { return std::make_unique<CChiSquaredKernel<T>>(T(2)); }, 1 / 6.0 + 1 + 0.25 / 13, true, 3, -1},
      {"CKernel", "CEpanechnikovKernelFactory.so", [] { return std::make_unique<CEpanechnikovKernel<T>>(T(4)); },
       0.75 * (1 - q / 16), false, 2, std::exp(-2.0 / 16)},
      {"CMultiVariateGaussianKernel", "",
       [] { return std::make_unique<CMultiVariateGaussianKernel<T>>(V<T>({1, 2, 0.5})); }, std::exp(-1.5), true,
       3, -1},
  };
}

}  // namespace

template <class T>
class MlKernelTyped : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
// Each TYPED_TEST below runs twice, with TypeParam as float and as double, so expected values have
// to hold in both precisions.
TYPED_TEST_SUITE(MlKernelTyped, RealTypes);

TYPED_TEST(MlKernelTyped, ValuesOfFixedPairsInEveryForm) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({1, 2, 3});
  const CDenseVector<T> y = V<T>({2, 0, 3.5});
  // The middle component of y is 0 while that of x is 2, so the sparse forms must still count a
  // component that is zero on one side only.
  const CSparseVector<T> xs(x);
  const CSparseVector<T> ys(y);
  for (const auto& c : kernelCases<T>()) {
    SCOPED_TRACE(c.className);
    auto k = c.make();
    const double tol = tolerance<T>(c.points);
    EXPECT_NEAR(k->execute(x, y), c.points, tol);
    // Sparse operands give the same values as dense ones.
    EXPECT_NEAR(k->execute(xs, y), c.points, tol);
    EXPECT_NEAR(k->execute(x, ys), c.points, tol);
    EXPECT_NEAR(k->execute(xs, ys), c.points, tol);
    // A bare array carries no length, so this form takes the dimension from the vector, while the
    // form with two arrays is told it.
    const double vecArray = k->execute(x, y._data());
    const double arrays = k->execute(x._data(), y._data(), 3);
    if (c.allForms) {
      EXPECT_NEAR(vecArray, c.points, tol);
      EXPECT_NEAR(k->execute(xs, y._data()), c.points, tol);
      EXPECT_NEAR(arrays, c.points, tol);
    } else {
      // Only the Epanechnikov row gets here. Its array forms return exactly -1, so no tolerance is
      // needed.
      EXPECT_EQ(vecArray, T(-1));
      EXPECT_EQ(arrays, T(-1));
    }
    // The scalar result has its own magnitude and so its own tolerance.
    EXPECT_NEAR(k->execute(T(c.single)), c.singleValue, tolerance<T>(c.singleValue));
  }
}

TYPED_TEST(MlKernelTyped, EqualPoints) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({1, 2, 3});
  struct Case {
    std::string name;
    double value;
  };
  // Same order as kernelCases; the name check in the loop stops the test if the two lists drift
  // apart. Worked values: linear 1 + 4 + 9 = 14, polynomial (14 / 2 + 1)^2 = 64, Anova (1 + 1 +
  // 1)^2 = 9.
  const std::vector<Case> expected = {
      {"CGaussianKernel", 1},  {"CPlummerKernel", 4},  // 0.5^-2
      {"CTriangularKernel", 0}, {"CLinearKernel", 14},  {"CPolynomialKernel", 8.0 * 8.0},
      {"CDoubleExponentialKernel", 1}, {"CAnoveKernel", 9},  // n^degree
      {"CChiSquaredKernelFactoryKernel", 0}, {"CKernel", 0.75}, {"CMultiVariateGaussianKernel", 1},
  };
  const auto cases = kernelCases<T>();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].className);
    ASSERT_EQ(cases[i].className, expected[i].name);
    auto k = cases[i].make();
    EXPECT_NEAR(k->execute(x, x), expected[i].value, tolerance<T>(expected[i].value));
  }
  // The triangular kernel gives -0 for equal points.
  CTriangularKernel<T> tri(T(2));
  // -0 compares equal to 0, so the loop above cannot tell them apart; the sign bit can.
  EXPECT_TRUE(std::signbit(tri.execute(x, x)));
  // Chi-squared: a component that is 0 in both points makes 0 / 0.
  CChiSquaredKernel<T> chi(T(2));
  // The first component gives 0 / 0, and NaN stays in the sum whatever the second component adds.
  const CDenseVector<T> z = V<T>({0, 1});
  EXPECT_TRUE(std::isnan(chi.execute(z, z)));
  EXPECT_TRUE(std::isnan(chi.execute(z._data(), z._data(), 2)));
}

TYPED_TEST(MlKernelTyped, EmptyPointsGiveTheEmptySums) {
  using T = TypeParam;
  const CDenseVector<T> e(0);
  // The 5 must not enter any result. It is there because an array needs at least one element.
  const T a[1] = {5};
  CGaussianKernel<T> gauss(T(2));
  CLinearKernel<T> lin;
  CPolynomialKernel<T> poly(T(2), 2, T(3));
  CAnovaKernel<T> anova0(T(2), 0);
  CAnovaKernel<T> anova2(T(2), 2);
  CChiSquaredKernel<T> chi(T(2));
  struct Case {
    const CKernel<T>* kernel;
    T value;
  };
  // With no components the sums are 0, so the polynomial gives (0 / 2 + 3)^2 = 9 and Anova gives
  // 0^0 = 1 or 0^2 = 0 depending on its degree. A negative dimension has to act like 0.
  for (const Case& c : {Case{&gauss, 1}, Case{&lin, 0}, Case{&poly, 9}, Case{&anova0, 1}, Case{&anova2, 0},
                        Case{&chi, 0}}) {
    SCOPED_TRACE(c.kernel->className());
    EXPECT_EQ(c.kernel->execute(e, e), c.value);
    EXPECT_EQ(c.kernel->execute(e, a), c.value);
    EXPECT_EQ(c.kernel->execute(a, a, 0), c.value);
    EXPECT_EQ(c.kernel->execute(a, a, -2), c.value);
  }
}

TYPED_TEST(MlKernelTyped, EpanechnikovSupportEndsAtOne) {
  using T = TypeParam;
  const CDenseVector<T> o = V<T>({0});
  struct Case {
    T bandwidth;
    T point;
    T value;
  };
  for (const Case& c : {Case{2, 2, 0},  // u = 1
                        Case{-2, 2, 0},  // u = -1
                        Case{2, 1, T(0.5625)}, Case{-4, 2, T(0.5625)}, Case{2, 5, 0}}) {
    // With one point at 0, u is the other point divided by the bandwidth. 1 / 2 and 2 / -4 both
    // give 0.75 * (1 - 0.25) = 0.5625, so the sign of the bandwidth drops out, and 5 / 2 lies
    // outside the support. The results are exact in binary, which permits EXPECT_EQ.
    CEpanechnikovKernel<T> k(c.bandwidth);
    EXPECT_EQ(k.execute(o, V<T>({c.point})), c.value) << c.bandwidth << " " << c.point;
  }
  CEpanechnikovKernel<T> k(T(2));
  ::testing::internal::CaptureStdout();
  // The array form prints its own signature and returns -1. Only this call may stand between
  // starting and reading the capture, as the text is compared whole.
  const T r = k.execute(o, o._data());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "CEpanechnikovKernel<Type>::execute( const CVector<Type>& rtVector1, const Type* ptVector2)\n");
  EXPECT_EQ(r, T(-1));
}

TYPED_TEST(MlKernelTyped, AnovaRaisesToTheIntegerDegree) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({0, 0});
  const CDenseVector<T> y = V<T>({1, 0});
  // The first components differ by 1 and give exp(-1 / 2); the second are equal and add 1.
  const double sum = std::exp(-0.5) + 1;  // sigma 2
  for (int degree : {-2, -1, 0, 1, 3}) {
    CAnovaKernel<T> k(T(2), degree);
    // Negative degrees give reciprocals: the sum is about 1.6065, so degree -1 gives about 0.6225.
    const double expected = std::pow(sum, degree);
    EXPECT_NEAR(k.execute(x, y), expected, tolerance<T>(expected)) << degree;
    // A new degree must count from the next call on, and degree 1 gives back the bare sum.
    k.setDegree(1);
    EXPECT_NEAR(k.execute(x, y), sum, tolerance<T>(sum));
  }
}

TYPED_TEST(MlKernelTyped, NamesAndExactNameTest) {
  using T = TypeParam;
  for (const auto& c : kernelCases<T>()) {
    auto k = c.make();
    EXPECT_EQ(k->className(), c.className);
    EXPECT_EQ(k->factoryObject(), c.factory);
    EXPECT_TRUE(k->isA(c.className.c_str()));
    EXPECT_EQ(k->dataType(), (std::is_same_v<T, float> ? ML_FLOAT : ML_DOUBLE));
  }
  CAnovaKernel<T> anova(T(1), 1);
  // isA() compares with the text of className() and does not follow inheritance, so a base class
  // name is refused too.
  EXPECT_FALSE(anova.isA("CAnovaKernel"));
  EXPECT_FALSE(anova.isA("CKernel"));
  CEpanechnikovKernel<T> epa(T(1));
  // This holds because the kernel reports CKernel as its own name, not because CKernel is its
  // base.
  EXPECT_TRUE(epa.isA("CKernel"));
  EXPECT_FALSE(epa.isA("CEpanechnikovKernel"));
  CChiSquaredKernel<T> chi(T(1));
  EXPECT_FALSE(chi.isA("CChiSquaredKernel"));
  CGaussianKernel<T> gauss(T(1));
  EXPECT_FALSE(gauss.isA("CObject"));
  // The comparison is case-sensitive.
  EXPECT_FALSE(gauss.isA("cgaussiankernel"));
}

TYPED_TEST(MlKernelTyped, ConstructorsPrintTheirLines) {
  using T = TypeParam;
  struct Case {
    std::function<void()> make;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[] { CGaussianKernel<T> k(T(0.5)); }, "Gaussian Kernel: (sigma=0.5)\n"},
      {[] { CGaussianKernel<T> k(T(3)); }, "Gaussian Kernel: (sigma=3)\n"},
      {[] { CPlummerKernel<T> k(T(1)); }, ""},
      {[] { CTriangularKernel<T> k(T(1)); }, ""},
      {[] { CLinearKernel<T> k; }, "Linear Kernel\n"},
      {[] { CPolynomialKernel<T> k(T(1), 2, T(0)); }, "Polynomial Kernel\n"},
      {[] { CDoubleExponentialKernel<T> k(T(1)); }, "CDoubleExponentialKernel\n"},
      {[] { CAnovaKernel<T> k(T(1), 2); }, "Anova Kernel\n"},
      {[] { CChiSquaredKernel<T> k(T(1)); }, "Chi Squared Kernel\n"},
      {[] { CEpanechnikovKernel<T> k(T(1)); }, ""},
      {[] { CMultiVariateGaussianKernel<T> k(V<T>({1})); }, "Multivariate Gaussian Kernel\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    // The kernel is built and destroyed inside the capture, so anything printed by its destructor
    // would count as well.
    c.make();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
  }
  // Of the copies only the linear kernel's prints.
  for (const auto& c : kernelCases<T>()) {
    // Built before the capture starts, so that the constructor's line is not mistaken for output
    // of the copy.
    auto k = c.make();
    ::testing::internal::CaptureStdout();
    std::unique_ptr<CKernel<T>> copy(k->clone());
    const std::string expected = c.className == "CLinearKernel" ? "Linear Kernel\n" : "";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected) << c.className;
  }
}

TYPED_TEST(MlKernelTyped, BandwidthsOfNewKernels) {
  using T = TypeParam;
  // A kernel built without a scalar bandwidth reports -1.
  EXPECT_EQ(CLinearKernel<T>().bandwidth(), T(-1));
  CMultiVariateGaussianKernel<T> mvg(V<T>({1, 2}));
  EXPECT_EQ(mvg.bandwidth(), T(-1));
  mvg.setBandwidth(T(0.25));
  EXPECT_EQ(mvg.bandwidth(), T(0.25));
  CGaussianKernel<T> g(T(0.1));
  EXPECT_EQ(g.bandwidth(), T(0.1));
  g.setBandwidth(T(4));
  // The new bandwidth must be used at once: exp(-4^2 / (2 * 4^2)) = exp(-0.5).
  EXPECT_NEAR(g.execute(T(4)), std::exp(-0.5), tolerance<T>(1));
}

TYPED_TEST(MlKernelTyped, ClonesKeepClassParametersAndValues) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({1, 2, 3});
  const CDenseVector<T> y = V<T>({2, 0, 3.5});
  for (const auto& c : kernelCases<T>()) {
    SCOPED_TRACE(c.className);
    auto k = c.make();
    // clone() hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<CKernel<T>> copy(k->clone());
    EXPECT_EQ(copy->className(), k->className());
    EXPECT_EQ(copy->factoryObject(), k->factoryObject());
    // Equal parameters go through the same arithmetic, so the results must match exactly, without
    // a tolerance.
    EXPECT_EQ(copy->execute(x, y), k->execute(x, y));
    EXPECT_EQ(copy->execute(T(c.single)), k->execute(T(c.single)));
    // Comparing record bytes also covers parameters that these few evaluations might not reveal.
    EXPECT_EQ(recordOf(*copy), recordOf(*k));
    // The copy is independent of its source.
    k.reset();
    // The source is gone by now, so a copy that still referred to its data, such as the
    // multivariate bandwidth vector, would fail here.
    EXPECT_NEAR(copy->execute(x, y), c.points, tolerance<T>(c.points));
  }
  // A linear kernel's copy has bandwidth -1 whatever its source has.
  CLinearKernel<T> lin;
  lin.setBandwidth(T(5));
  std::unique_ptr<CKernel<T>> linCopy(lin.clone());
  EXPECT_EQ(linCopy->bandwidth(), T(-1));
}

TYPED_TEST(MlKernelTyped, AssignmentCopiesTheParameters) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({1, 2});
  const CDenseVector<T> y = V<T>({0, 4});
  CPolynomialKernel<T> poly(T(2), 3, T(1));
  // Differs from the source in every parameter, so one that is not copied shows up in the record.
  CPolynomialKernel<T> other(T(7), 1, T(0));
  other = poly;
  EXPECT_EQ(recordOf(other), recordOf(poly));
  EXPECT_EQ(other.execute(x, y), poly.execute(x, y));

  CPlummerKernel<T> plummer(T(2));
  // 3 is not the starting value of epsilon, so an assignment that left epsilon out would change
  // the result.
  plummer.setEpsilon(T(3));
  CPlummerKernel<T> plummer2(T(1));
  plummer2 = plummer;
  EXPECT_EQ(plummer2.execute(x, y), plummer.execute(x, y));

  CLinearKernel<T> lin;
  CLinearKernel<T> lin2;
  lin.setBandwidth(T(5));
  lin2 = lin;
  // Assignment does not carry over the source's 5; the target stays at -1.
  EXPECT_EQ(lin2.bandwidth(), T(-1));

  CMultiVariateGaussianKernel<T> mvg(V<T>({1, 2}));
  // The qualified call sets only the scalar bandwidth. The class's own setter would also empty the
  // bandwidth vector, and evaluating two-component points would then abort.
  mvg.CKernel<T>::setBandwidth(T(3));
  // Starts with three components, so the assignment has to change the length of the vector as well
  // as its values.
  CMultiVariateGaussianKernel<T> mvg2(V<T>({5, 5, 5}));
  mvg2 = mvg;
  EXPECT_EQ(mvg2.bandwidth(), T(3));
  EXPECT_EQ(mvg2.execute(x, y), mvg.execute(x, y));
  // Assigning through a reference to the same object: the bandwidth vector must survive if old
  // storage is released before the copy.
  CMultiVariateGaussianKernel<T>& self = mvg2;
  mvg2 = self;
  EXPECT_EQ(mvg2.execute(x, y), mvg.execute(x, y));
}

TYPED_TEST(MlKernelTyped, RecordLayouts) {
  using T = TypeParam;
  std::vector<unsigned char> want;
  CGaussianKernel<T> gauss(T(0.5));
  // The literal is a double, so eight bytes are expected in the float instance as well.
  appendRaw(want, 0.5);
  EXPECT_EQ(recordOf(gauss), want);

  CPlummerKernel<T> plummer(T(2));
  want.clear();
  appendRaw(want, 2.0);
  appendRaw(want, 1.0);  // epsilon starts at 1
  EXPECT_EQ(recordOf(plummer), want);

  CPolynomialKernel<T> poly(T(2), 3, T(0.25));
  want.clear();
  appendRaw(want, 2.0);
  // The degree takes exactly four bytes between the two doubles, so this record is 8 + 4 + 8 = 20
  // bytes long, with no padding.
  appendRaw(want, int32_t(3));
  appendRaw(want, 0.25);
  EXPECT_EQ(recordOf(poly), want);

  CAnovaKernel<T> anova(T(1.5), -2);
  want.clear();
  appendRaw(want, 1.5);
  appendRaw(want, int32_t(-2));
  EXPECT_EQ(recordOf(anova), want);

  // The bandwidth is a 64-bit field in both instances.
  CTriangularKernel<T> tri(T(0.1));
  want.clear();
  // The value is rounded to T first and then widened. For float this is the double nearest to
  // float 0.1, which differs from the double 0.1.
  appendRaw(want, static_cast<double>(T(0.1)));
  EXPECT_EQ(recordOf(tri), want);

  // The multivariate Gaussian's record carries its bandwidth vector.
  CMultiVariateGaussianKernel<T> mvg(V<T>({1, 0.5}));
  want.clear();
  // Order: scalar bandwidth, type code, number of components, then the components. Unlike the
  // scalar, they are stored in T, so the record takes 24 bytes for float and 32 for double.
  appendRaw(want, -1.0);
  appendRaw(want, int32_t(std::is_same_v<T, float> ? ML_FLOAT : ML_DOUBLE));
  appendRaw(want, int32_t(2));
  appendRaw(want, T(1));
  appendRaw(want, T(0.5));
  EXPECT_EQ(recordOf(mvg), want);
}

TYPED_TEST(MlKernelTyped, RecordRoundTripsRestoreEveryKernel) {
  using T = TypeParam;
  const CDenseVector<T> x = V<T>({1, 2, 3});
  const CDenseVector<T> y = V<T>({2, 0, 3.5});
  // Readers start from other parameters than the writers of kernelCases.
  const std::vector<std::function<std::unique_ptr<CKernel<T>>()>> readers = {
      [] { return std::make_unique<CGaussianKernel<T>>(T(9)); },
      [] { return std::make_unique<CPlummerKernel<T>>(T(9)); },
      [] { return std::make_unique<CTriangularKernel<T>>(T(9)); },
      [] { return std::make_unique<CLinearKernel<T>>(); },
      [] { return std::make_unique<CPolynomialKernel<T>>(T(9), 5, T(9)); },
      [] { return std::make_unique<CDoubleExponentialKernel<T>>(T(9)); },
      [] { return std::make_unique<CAnovaKernel<T>>(T(9), 5); },
      [] { return std::make_unique<CChiSquaredKernel<T>>(T(9)); },
      [] { return std::make_unique<CEpanechnikovKernel<T>>(T(9)); },
      [] { return std::make_unique<CMultiVariateGaussianKernel<T>>(V<T>({7, 7, 7, 7})); },
  };
  const auto cases = kernelCases<T>();
  // The loop indexes both lists with i, so their sizes have to agree first.
  ASSERT_EQ(cases.size(), readers.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].className);
    auto writer = cases[i].make();
    const std::string path = tempFile("kernel_roundtrip" + std::to_string(i));
    ASSERT_TRUE(writeRecord(*writer, path));
    auto reader = readers[i]();
    ASSERT_EQ(reader->className(), writer->className());
    ASSERT_TRUE(readRecord(*reader, path));
    EXPECT_EQ(reader->bandwidth(), writer->bandwidth());
    // Writing the restored kernel again must give the bytes of the file, which covers every stored
    // parameter.
    EXPECT_EQ(recordOf(*reader), fileBytes(path));
    // The multivariate reader began with four components; this three-component pair evaluates only
    // if the length was restored too.
    EXPECT_EQ(reader->execute(x, y), writer->execute(x, y));
    EXPECT_EQ(reader->execute(x._data(), y._data(), 3), writer->execute(x._data(), y._data(), 3));
    EXPECT_EQ(reader->execute(T(cases[i].single)), writer->execute(T(cases[i].single)));
  }
}

TEST(MlKernel, FloatRecordsReadIntoDoubleKernels) {
  const std::string path = tempFile("kernel_widen");
  // 0.5 and 0.25 are exact in float, so widening them to double loses nothing and the results can
  // be compared exactly.
  CPolynomialKernel<float> pf(0.5f, 3, 0.25f);
  ASSERT_TRUE(writeRecord(pf, path));
  CPolynomialKernel<double> pd(1, 1, 1);
  ASSERT_TRUE(readRecord(pd, path));
  EXPECT_EQ(pd.bandwidth(), 0.5);
  // (1 / 0.5 + 0.25)^3 = 2.25^3.
  EXPECT_EQ(pd.execute(1.0), std::pow(2.25, 3));

  CPlummerKernel<float> plf(3);
  plf.setEpsilon(0.5f);
  ASSERT_TRUE(writeRecord(plf, path));
  CPlummerKernel<double> pld(1);
  ASSERT_TRUE(readRecord(pld, path));
  // The exponent is minus half the bandwidth 3, applied to epsilon squared, 0.25.
  EXPECT_EQ(pld.execute(0.0), 8.0);  // 0.25^-1.5

  CMultiVariateGaussianKernel<float> mf(CDenseVector<float>(std::vector<float>{1, 0.5f}));
  ASSERT_TRUE(writeRecord(mf, path));
  // The record holds its components as floats, so the reader has to convert them and also grow
  // from one component to two.
  CMultiVariateGaussianKernel<double> md(CDenseVector<double>(std::vector<double>{9}));
  ASSERT_TRUE(readRecord(md, path));
  const CDenseVector<double> x(std::vector<double>{1, 1});
  const CDenseVector<double> y(std::vector<double>{0, 0});
  // (1 / 1)^2 + (1 / 0.5)^2 = 5, and half of that is 2.5.
  EXPECT_DOUBLE_EQ(md.execute(x, y), std::exp(-2.5));
}

TEST(MlKernel, RestoredMultivariateGaussianEvaluates) {
  const std::string path = tempFile("kernel_mvg");
  CMultiVariateGaussianKernel<double> writer(CDenseVector<double>(std::vector<double>{1, 2, 0.5}));
  ASSERT_TRUE(writeRecord(writer, path));
  // A reader whose bandwidth vector was emptied (as a factory-made kernel would be).
  CMultiVariateGaussianKernel<double> reader(CDenseVector<double>(0));
  // The reader's scalar is now 1, so the -1 checked below can only come from the record.
  reader.setBandwidth(1.0);
  ASSERT_TRUE(readRecord(reader, path));
  EXPECT_EQ(reader.bandwidth(), -1.0);
  const double x[3] = {1, 2, 3};
  const double y[3] = {2, 0, 3.5};
  EXPECT_DOUBLE_EQ(reader.execute(x, y, 3), std::exp(-1.5));

  // The record of a scalar-only kernel restores the empty vector.
  CMultiVariateGaussianKernel<double> scalar(CDenseVector<double>(0));
  scalar.setBandwidth(2.0);
  ASSERT_TRUE(writeRecord(scalar, path));
  // The former writer now reads: its three components have to give way to the empty vector.
  ASSERT_TRUE(readRecord(writer, path));
  EXPECT_EQ(writer.bandwidth(), 2.0);
  // Dimension 0 matches the empty vector, and an empty sum gives exp(0) = 1.
  EXPECT_EQ(writer.execute(x, y, 0), 1.0);
}

TEST(MlKernel, StreamFailuresAreReported) {
  const std::string path = tempFile("kernel_short");
  CPolynomialKernel<double> poly(2, 3, 0.5);
  ASSERT_TRUE(writeRecord(poly, path));
  // Keep the bandwidth and half of the degree.
  truncateFile(path, 10);
  CPolynomialKernel<double> reader(1, 2, 1);
  EXPECT_FALSE(readRecord(reader, path));
  // The bandwidth was complete in the file and is kept although the read as a whole fails: a
  // failed read does not undo the fields it has already taken.
  EXPECT_EQ(reader.bandwidth(), 2.0);
  EXPECT_EQ(reader.execute(2.0), 4.0);  // degree 2 and r 1 kept: (2/2 + 1)^2

  // A truncated bandwidth vector leaves the old one in place.
  CMultiVariateGaussianKernel<double> mvg(CDenseVector<double>(std::vector<double>{1, 1}));
  ASSERT_TRUE(writeRecord(mvg, path));
  // Cuts the last double in half; the first component is still complete in the file.
  truncateFile(path, fileBytes(path).size() - 4);
  CMultiVariateGaussianKernel<double> mvgReader(CDenseVector<double>(std::vector<double>{0.5}));
  EXPECT_FALSE(readRecord(mvgReader, path));
  const double a[1] = {1};
  const double b[1] = {0};
  // The old bandwidth 0.5 gives exp(-(1 / 0.5)^2 / 2) = exp(-2). Had the complete first component,
  // 1, been taken over, the result would be exp(-0.5).
  EXPECT_DOUBLE_EQ(mvgReader.execute(a, b, 1), std::exp(-2.0));

  // A stream that is not open.
  std::fstream closed;
  CGaussianKernel<double> gauss(1);
  EXPECT_FALSE(gauss.serialize(closed, ML_WRITE));
  EXPECT_FALSE(gauss.serialize(closed, ML_READ));
  // The failed read must not have touched the bandwidth.
  EXPECT_EQ(gauss.bandwidth(), 1.0);
}

TYPED_TEST(MlKernelTyped, ArchiveRecords) {
  using T = TypeParam;
  CPolynomialKernel<T> poly(T(2), 3, T(0.25));
  TestArchive archive;
  EXPECT_TRUE(poly.serialize2(archive));
  // The operation names pin down both order and width: real parameters are stored as doubles in
  // the float instance too, and a separator follows each value.
  EXPECT_EQ(archive.ops(), (std::vector<std::string>{"storeDouble", "separator", "storeInt", "separator",
                                                      "storeDouble", "separator"}));
  // Goes back to the start, so that the same serialize2() call now loads what was stored, in the
  // same order.
  archive.rewind();
  CPolynomialKernel<T> polyBack(T(9), 9, T(9));
  EXPECT_TRUE(polyBack.serialize2(archive));
  EXPECT_EQ(recordOf(polyBack), recordOf(poly));

  CPlummerKernel<T> plummer(T(2));
  plummer.setEpsilon(T(0.5));
  TestArchive a2;
  plummer.serialize2(a2);
  EXPECT_EQ(a2.ops(), (std::vector<std::string>{"storeDouble", "separator", "storeDouble", "separator"}));
  a2.rewind();
  // A new kernel has epsilon 1, so the 0.5 in its record must come from the archive.
  CPlummerKernel<T> plummerBack(T(9));
  plummerBack.serialize2(a2);
  EXPECT_EQ(recordOf(plummerBack), recordOf(plummer));

  CAnovaKernel<T> anova(T(1), 4);
  TestArchive a3;
  anova.serialize2(a3);
  EXPECT_EQ(a3.ops(), (std::vector<std::string>{"storeDouble", "separator", "storeInt", "separator"}));
  a3.rewind();
  CAnovaKernel<T> anovaBack(T(9), 9);
  anovaBack.serialize2(a3);
  EXPECT_EQ(recordOf(anovaBack), recordOf(anova));

  CGaussianKernel<T> gauss(T(3));
  TestArchive a4;
  gauss.serialize2(a4);
  EXPECT_EQ(a4.ops(), (std::vector<std::string>{"storeDouble", "separator"}));

  // The multivariate Gaussian stores its bandwidth vector as a contained object.
  CMultiVariateGaussianKernel<T> mvg(V<T>({1, 2, 0.5}));
  TestArchive a5;
  EXPECT_TRUE(mvg.serialize2(a5));
  // Has to be an ASSERT, since entries[2] is accessed next.
  ASSERT_GE(a5.entries.size(), 3u);
  EXPECT_EQ(a5.entries[2].op, "storeObject");
  // The entry for a contained object holds its class name as a string; std::get throws if the
  // value has another type.
  EXPECT_EQ(std::get<std::string>(a5.entries[2].value), "CDenseVector");
  a5.rewind();
  // Begins with a single component. The three-component evaluation below passes the dimension
  // check only if the vector came back from the archive.
  CMultiVariateGaussianKernel<T> mvgBack(V<T>({7}));
  EXPECT_TRUE(mvgBack.serialize2(a5));
  const T x[3] = {1, 2, 3};
  const T y[3] = {2, 0, 3.5};
  EXPECT_EQ(mvgBack.execute(x, y, 3), mvg.execute(x, y, 3));
}

TEST(MlKernelDeathTest, MultivariateGaussianChecksTheDimension) {
  // In this style the death-test child runs the test program anew instead of continuing from a
  // plain fork, which is more reliable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CMultiVariateGaussianKernel<float> k(CDenseVector<float>(std::vector<float>{1, 1}));
  const CDenseVector<float> x(std::vector<float>{1, 2, 3});
  // The statement runs in a child process, so the abort does not end this test, and k stays usable
  // for the next checks. The text is matched against the child's standard error.
  EXPECT_EXIT(k.execute(x, x), KilledBySignal(SIGABRT),
              HasSubstr("ML_EQ_CHK failed in File: "));
  // The message gives the checked expression, its value and the size of the bandwidth vector.
  EXPECT_EXIT(k.execute(x, x), KilledBySignal(SIGABRT), HasSubstr(". rtVector1.dimension()=3 != 2\n"));
  EXPECT_EXIT(k.execute(x, x._data()), KilledBySignal(SIGABRT), HasSubstr(". rtVector1.dimension()=3 != 2\n"));
  // With two arrays there is no vector to ask, so the iDim argument is what gets checked.
  EXPECT_EXIT(k.execute(x._data(), x._data(), 3), KilledBySignal(SIGABRT), HasSubstr(". iDim=3 != 2\n"));
  // After the scalar setter the bandwidth vector is empty.
  k.setBandwidth(1.0f);
  const CDenseVector<float> y(std::vector<float>{1, 2});
  // Even points that matched the original two components are refused now, as the expected
  // dimension has become 0.
  EXPECT_EXIT(k.execute(y, y), KilledBySignal(SIGABRT), HasSubstr(". rtVector1.dimension()=2 != 0\n"));
}
