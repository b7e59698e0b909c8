// Matrix: shape and storage, element and block access, rows, columns and
// diagonal, reductions, arithmetic, products, LU, inverse and determinant.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "CDenseVector.h"
#include "CException.h"
#include "CMatrix.h"
#include "CSparseVector.h"

namespace {

// The vector must hold rows * cols values, because setData receives only a pointer and has no
// count to compare with. Passing false makes it read the values row by row, so the literals in the
// tests look like the matrix on paper.
template <class T>
CMatrix<T> M(int rows, int cols, std::vector<T> rowByRow) {
  CMatrix<T> m(rows, cols, false);
  m.setData(rowByRow.data(), false);
  return m;
}

// Reads through getElement, so the result is in row order however the matrix stores its elements.
// The shape is lost on the way: a 2x3 and a 3x2 matrix both give six values, so tests that care
// about shape check rows() or columns() as well.
template <class T>
std::vector<T> rowsOf(const CMatrix<T>& m) {
  std::vector<T> v;
  for (int r = 0; r < m.rows(); ++r)
    for (int c = 0; c < m.columns(); ++c) v.push_back(m.getElement(r, c));
  return v;
}

// Runs f and reports whether a CException came out. Standard output is captured around the call
// and dropped, so text printed along with an exception does not clutter the test log.
template <class F>
bool throwsCException(F f) {
  ::testing::internal::CaptureStdout();
  bool thrown = false;
  try {
    f();
  } catch (const CException&) {
    thrown = true;
  }
  ::testing::internal::GetCapturedStdout();
  return thrown;
}

// The same seed gives the same matrix again. Values are drawn column by column, so changing the
// loop order would put the same numbers in other places. The draw is made in double and then
// narrowed to T.
template <class T>
CMatrix<T> randomMatrix(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  CMatrix<T> m(rows, cols, false);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) m(r, c) = static_cast<T>(u(gen));
  return m;
}

}  // namespace

template <class T>
class MlMatrixTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, float, double>;
TYPED_TEST_SUITE(MlMatrixTyped, ElementTypes);

TYPED_TEST(MlMatrixTyped, ShapeStorageAndCopies) {
  using T = TypeParam;
  // A matrix with zero rows still remembers its five columns, but it has no buffer, so code that
  // uses _data() must expect a null pointer here.
  CMatrix<T> empty(0, 5, true);
  EXPECT_EQ(empty.rows(), 0);
  EXPECT_EQ(empty.columns(), 5);
  EXPECT_EQ(empty._data(), nullptr);
  EXPECT_EQ(empty.sumElements(), T(0));
  EXPECT_FALSE(empty.isNaN());
  EXPECT_EQ(empty.className(), "CMatrix");
  const int code = std::is_same_v<T, int> ? 0 : std::is_same_v<T, float> ? 1 : 2;
  EXPECT_EQ(empty.dataType(), code);

  CMatrix<T> own(2, 2, false);
  const T v[] = {1, 2, 3, 4};
  // The same four numbers are read in both orders. Column by column, 1, 2 fill column 0 and
  // element (1,0) is 2; row by row, 1, 2 fill row 0 and element (1,0) is 3.
  own.setData(v, true);
  EXPECT_EQ(own.getElement(1, 0), T(2));
  EXPECT_EQ(own.getElement(0, 1), T(3));
  CMatrix<T> byRows(2, 2, false);
  byRows.setData(v, false);
  EXPECT_EQ(byRows.getElement(1, 0), T(3));
  EXPECT_EQ(byRows.getElement(0, 1), T(2));
  // Storage runs column by column whichever order setData was given: offset 1 is row 1 of column
  // 0, which holds 3.
  EXPECT_EQ(byRows._data()[1], T(3));

  CMatrix<T> kept(own);
  // The last argument asks resize to keep the elements that fit both shapes. Going from 2x2 to
  // 3x1, column 0 survives with 1 and 2, while column 1 is dropped.
  kept.resize(3, 1, true);
  EXPECT_EQ(kept.rows(), 3);
  EXPECT_EQ(kept(0, 0), T(1));
  EXPECT_EQ(kept(1, 0), T(2));
  CMatrix<T> grown(own);
  // Growing changes the column stride, so elements have to move and not just gain space behind
  // them: (0,1) goes from offset 2 to offset 3, and (1,1) from offset 3 to offset 4.
  grown.resize(3, 3, true);
  EXPECT_EQ(grown(1, 1), T(4));
  EXPECT_EQ(grown(0, 1), T(3));

  CMatrix<T> a = M<T>(2, 3, {1, 2, 3, 4, 5, 6});
  CMatrix<T> b(3, 2, true);
  // Both shapes hold six elements, so comparing the values alone would not show whether the
  // assignment also took over the shape.
  b = a;
  EXPECT_EQ(b.rows(), 2);
  EXPECT_EQ(rowsOf(b), rowsOf(a));
  CMatrix<T> same(2, 3, true);
  // Assigning a matrix of equal shape reuses the buffer, so a pointer taken before the assignment
  // still points at the matrix's data.
  T* before = same._data();
  same = a;
  EXPECT_EQ(same._data(), before);
  // Self-assignment must leave the elements as they were; releasing the target's buffer before
  // copying would lose them.
  CMatrix<T>& self = a;
  a = self;
  EXPECT_EQ(rowsOf(a), (std::vector<T>{1, 2, 3, 4, 5, 6}));
  CMatrix<T> c(a);
  EXPECT_NE(c._data(), a._data());
  // Both sizes are negative, so their product is a harmless-looking 6. The constructor has to look
  // at each size on its own to refuse this.
  EXPECT_TRUE(throwsCException([] { CMatrix<T>(-2, -3, true); }));
  EXPECT_TRUE(throwsCException([&] { c.resize(-1, 2, false); }));
}

TYPED_TEST(MlMatrixTyped, BlocksRowsColumnsAndDiagonal) {
  using T = TypeParam;
  const CMatrix<T> a = M<T>(2, 3, {1, 2, 3, 4, 5, 6});
  // The four arguments are first row, first column, number of rows and number of columns. Starting
  // at (0,1) with size 2x2 picks 2, 3 from row 0 and 5, 6 from row 1.
  EXPECT_EQ(rowsOf(a(0, 1, 2, 2)), (std::vector<T>{2, 3, 5, 6}));
  // A block with no columns may start one past the last column: 3 is not a valid column index
  // here, yet the empty range 3 to 3 is accepted.
  EXPECT_EQ(a(1, 3, 1, 0).columns(), 0);
  CMatrix<T> t = a.transpose();
  EXPECT_EQ(t.rows(), 3);
  EXPECT_EQ(t(2, 1), a(1, 2));
  CMatrix<T> big(3, 4, true);
  // The 2x3 source placed at (1,1) ends exactly at the last row and column of the 3x4 target, the
  // tightest fit that is still allowed.
  big.insert(1, 1, a);
  EXPECT_EQ(rowsOf(big), (std::vector<T>{0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}));
  CMatrix<T> rep;
  rep.replicateMatrix(2, 3, M<T>(1, 2, {7, 8}));
  EXPECT_EQ(rep.rows(), 2);
  EXPECT_EQ(rep.columns(), 6);
  EXPECT_EQ(rep.getRow(1).toSTL(), rep.getRow(0).toSTL());
  EXPECT_EQ(rep.getRow(0).toSTL(), (std::vector<T>{7, 8, 7, 8, 7, 8}));
  CMatrix<T> selfRep = M<T>(1, 1, {5});
  // Source and target are the same object, so the source value has to be read before the target is
  // resized or overwritten.
  selfRep.replicateMatrix(2, 2, selfRep);
  EXPECT_EQ(rowsOf(selfRep), (std::vector<T>{5, 5, 5, 5}));

  EXPECT_EQ(a.getRow(1).toSTL(), (std::vector<T>{4, 5, 6}));
  EXPECT_EQ(a.getColumn(2).toSTL(), (std::vector<T>{3, 6}));
  CMatrix<T> s(2, 2, true);
  s.setRow(0, CDenseVector<T>(std::vector<T>{1, 2}));
  // The column is written after the row, so the shared element (0,1) changes from 2 to 9. Element
  // (1,0) is in neither and stays 0.
  s.setColumn(1, CDenseVector<T>(std::vector<T>{9, 8}));
  EXPECT_EQ(rowsOf(s), (std::vector<T>{1, 9, 0, 8}));
  s.setDiagonal(T(3));
  EXPECT_EQ(s.getDiagonal().toSTL(), (std::vector<T>{3, 3}));
  s.setDiagonal(CDenseVector<T>(std::vector<T>{4, 5}));
  EXPECT_EQ(s.trace(), T(9));

  CMatrix<T> wide(2, 3, true);
  // Each entry breaks one rule: a diagonal operation or determinant on a 2x3 matrix, a block or
  // insertion running past an edge, a row or column index out of range, or an extreme value asked
  // of a matrix without elements. For example, a(1, 1, 2, 1) would need rows 1 and 2, but a has
  // only rows 0 and 1.
  std::function<void()> refused[] = {
      [&] { (void)wide.trace(); },
      [&] { (void)wide.getDiagonal(); },
      [&] { wide.setDiagonal(T(1)); },
      [&] { wide.setDiagonal(CDenseVector<T>(3)); },
      [&] { (void)a(1, 1, 2, 1); },
      [&] { (void)a(0, -1, 1, 1); },
      [&] { wide.insert(1, 1, a); },
      [&] { (void)a.getRow(2); },
      [&] { (void)a.getColumn(-1); },
      [&] { wide.setRow(5, CDenseVector<T>(3)); },
      [&] { wide.setColumn(3, CDenseVector<T>(2)); },
      [&] { (void)wide.determinant(); },
      [&] {
        int r, c;
        (void)CMatrix<T>(0, 0).minElement(r, c);
      },
      [&] {
        int r, c;
        (void)CMatrix<T>(3, 0).maxElement(r, c);
      },
  };
  for (auto& f : refused) EXPECT_TRUE(throwsCException(f));
  // The refused writers must not have changed anything. The matrix started as zeros, so an
  // insertion or fill that wrote a few elements before throwing would show up here.
  EXPECT_EQ(rowsOf(wide), (std::vector<T>{0, 0, 0, 0, 0, 0}));
}

TYPED_TEST(MlMatrixTyped, Reductions) {
  using T = TypeParam;
  const CMatrix<T> id = M<T>(2, 2, {1, 0, 0, 1});
  // The starting value -1 is no valid index, so the checks below can only pass if the call really
  // writes both positions.
  int r = -1, c = -1;
  // Ties go to the first position in row order. The zeros sit at (0,1) and (1,0), and (0,1) is
  // reported although (1,0) comes earlier in storage.
  EXPECT_EQ(id.minElement(r, c), T(0));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(id.maxElement(r, c), T(1));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(M<T>(1, 2, {3, 4}).frobeniusNorm(), T(5));
  EXPECT_EQ(M<T>(2, 2, {1, 2, 3, 4}).sumElements(), T(10));
  CMatrix<T> m = M<T>(2, 2, {2, 4, 6, 8});
  // Element 2 goes through 4, 3, 6 and back to 3. Multiplying by 2 before dividing by 2 keeps the
  // integer case free of truncation.
  m += T(2);
  m -= T(1);
  m *= T(2);
  m /= T(2);
  EXPECT_EQ(rowsOf(m), (std::vector<T>{3, 5, 7, 9}));
  m += M<T>(2, 2, {1, 1, 1, 1});
  m -= M<T>(2, 2, {2, 2, 2, 2});
  EXPECT_EQ(rowsOf(m), (std::vector<T>{2, 4, 6, 8}));
  EXPECT_TRUE(throwsCException([&] { m += M<T>(1, 2, {1, 1}); }));
  EXPECT_EQ(rowsOf(m), (std::vector<T>{2, 4, 6, 8}));
  // The other matrix needs the element count, not the shape.
  m -= M<T>(1, 4, {0, 0, 0, 0});
  EXPECT_EQ(CDenseVector<T>(std::vector<T>{1, 2, 3}).asMatrix().rows(), 3);
  EXPECT_EQ(CDenseVector<T>(std::vector<T>{1, 2, 3}).asMatrix()(2, 0), T(3));
}

TEST(MlMatrix, IntegerSpecifics) {
  // The norm is the square root of 2, about 1.414, which an integer matrix returns as 1.
  EXPECT_EQ(M<int>(1, 2, {1, 1}).frobeniusNorm(), 1);
  CMatrix<int> m = M<int>(1, 2, {7, -7});
  // Integer division drops the fraction toward zero, so 3.5 becomes 3 and -3.5 becomes -3.
  m /= 2;
  EXPECT_EQ(rowsOf(m), (std::vector<int>{3, -3}));
  EXPECT_TRUE(throwsCException([&] { m /= 0; }));
  EXPECT_EQ(M<int>(2, 2, {2, 1, 1, 3}).determinant(), 5);
  // This is the identity with its first two rows exchanged. The zero in the top-left corner forces
  // an exchange, and each exchange flips the sign, hence -1.
  EXPECT_EQ(M<int>(3, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1}).determinant(), -1);
  EXPECT_TRUE(throwsCException([] { (void)M<int>(1, 1, {2}).invert(); }));
  // The determinant of an empty matrix is the empty product, 1, and not 0.
  EXPECT_EQ(CMatrix<int>(0, 0).determinant(), 1);
}

TEST(MlMatrix, NaNAndMinMaxSkipIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so the search must carry on past the middle element: the
  // minimum lies behind it and the maximum in front of it.
  CMatrix<float> m = M<float>(1, 3, {2, nan, 1});
  EXPECT_TRUE(m.isNaN());
  int r, c;
  EXPECT_EQ(m.minElement(r, c), 1.0f);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(m.maxElement(r, c), 2.0f);
  EXPECT_EQ(c, 0);
}

TEST(MlMatrix, ProductsAgainstHandValues) {
  const CMatrix<double> a = M<double>(2, 3, {1, 2, 3, 4, 5, 6});
  const CMatrix<double> b = M<double>(3, 2, {7, 8, 9, 10, 11, 12});
  const CMatrix<double> p = a * b;
  EXPECT_EQ(p.rows(), 2);
  EXPECT_EQ(p.columns(), 2);
  // The first element is 1*7 + 2*9 + 3*11 = 58. The reversed product below is 3x3, so swapped
  // factors cannot pass unnoticed.
  EXPECT_EQ(rowsOf(p), (std::vector<double>{58, 64, 139, 154}));
  EXPECT_EQ(rowsOf(b * a), (std::vector<double>{39, 54, 69, 49, 68, 87, 59, 82, 105}));
  EXPECT_TRUE(throwsCException([&] { (void)(a * a); }));

  // With x = (1, 0, 2) the first result is 1*1 + 3*2 = 7 and the second 4*1 + 6*2 = 16; the zero
  // entry of the sparse vector adds nothing.
  const CSparseVector<double> x(CDenseVector<double>(std::vector<double>{1, 0, 2}));
  const CDenseVector<double> y = a * x;
  EXPECT_EQ(y.dimension(), 2);
  EXPECT_EQ(y.toSTL(), (std::vector<double>{7, 16}));
  EXPECT_EQ((a * CDenseVector<double>(std::vector<double>{1, 1, 1})).toSTL(), (std::vector<double>{6, 15}));
  EXPECT_TRUE(throwsCException([&] { (void)(a * CDenseVector<double>(2)); }));

  const CMatrix<float> o = outerProduct(CDenseVector<float>(std::vector<float>{1, 2}),
                                        CDenseVector<float>(std::vector<float>{3, 4, 5}));
  EXPECT_EQ(rowsOf(o), (std::vector<float>{3, 4, 5, 6, 8, 10}));

  const CMatrix<float> f = M<float>(1, 2, {2, 4});
  const CMatrix<float> g = M<float>(1, 2, {1, 8});
  EXPECT_EQ(rowsOf(f + g), (std::vector<float>{3, 12}));
  EXPECT_EQ(rowsOf(f - g), (std::vector<float>{1, -4}));
  EXPECT_EQ(rowsOf(elementMul(f, g)), (std::vector<float>{2, 32}));
  EXPECT_EQ(rowsOf(elementDiv(f, g)), (std::vector<float>{2, 0.5f}));
  EXPECT_EQ(rowsOf(f + 1.0f), (std::vector<float>{3, 5}));
  EXPECT_EQ(rowsOf(f - 1.0f), (std::vector<float>{1, 3}));
  EXPECT_EQ(rowsOf(f * 2.0f), (std::vector<float>{4, 8}));
  EXPECT_EQ(rowsOf(f / 2.0f), (std::vector<float>{1, 2}));
  EXPECT_TRUE(throwsCException([&] { (void)elementMul(f, M<float>(1, 1, {1})); }));
}

// The register-blocked product against the plain triple loop of the
// definition: the same sums in the same order, so the results are identical.
template <class T>
void blockedProductIsThePlainLoop() {
  // The sizes mix multiples of 8 with sizes one above them, such as 9, 17 and 33, so that whole
  // blocks and leftover rows or columns are both exercised.
  for (auto [m, k, n] : std::vector<std::tuple<int, int, int>>{
           {1, 1, 1}, {3, 5, 2}, {8, 7, 4}, {9, 3, 5}, {16, 16, 16}, {17, 9, 13}, {33, 40, 7}}) {
    const CMatrix<T> a = randomMatrix<T>(m, k, 1), b = randomMatrix<T>(k, n, 2);
    const CMatrix<T> p = a * b;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i) {
        // The sum is kept in T and runs over q upward. Summing in double or in another order could
        // change the last bit, and the comparison below allows no tolerance.
        T s = 0;
        for (int q = 0; q < k; ++q) s += a(i, q) * b(q, j);
        ASSERT_EQ(p(i, j), s) << m << "x" << k << "x" << n << " at " << i << "," << j;
      }
  }
}

TEST(MlMatrix, BlockedProductIsThePlainLoop) {
  // A failed ASSERT_EQ returns only from the helper, so the double run still takes place when the
  // float run fails.
  blockedProductIsThePlainLoop<float>();
  blockedProductIsThePlainLoop<double>();
}

TEST(MlMatrix, InverseOfAWellConditionedMatrix) {
  const int n = 50;
  CMatrix<double> a = randomMatrix<double>(n, n, 42);
  // Off-diagonal values are at most 1 in size, so 49 of them sum to at most 49, while the shifted
  // diagonal lies around 50. This keeps the matrix far from singular and makes the 1e-9 tolerance
  // below reasonable.
  for (int i = 0; i < n; ++i) a(i, i) += n;  // diagonally dominant
  const CMatrix<double> inv = a.invert();
  for (const CMatrix<double>& p : {inv * a, a * inv})
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) ASSERT_NEAR(p(r, c), r == c ? 1.0 : 0.0, 1e-9) << r << "," << c;

  // Pivoting is needed here: a zero in the top-left corner.
  const CMatrix<double> swap = M<double>(2, 2, {0, 2, 3, 1});
  const CMatrix<double> sinv = swap.invert();
  // The inverse is {-1/6, 1/3, 1/2, 0}, and its product with the matrix is expected to round to
  // the exact identity.
  EXPECT_EQ(rowsOf(swap * sinv), (std::vector<double>{1, 0, 0, 1}));
  // The determinant is 4*6 - 7*2 = 10, so the first row of the inverse is 6/10 and -7/10.
  const CMatrix<float> fi = M<float>(2, 2, {4, 7, 2, 6}).invert();
  EXPECT_NEAR(fi(0, 0), 0.6f, 1e-6f);
  EXPECT_NEAR(fi(0, 1), -0.7f, 1e-6f);
}

TEST(MlMatrix, SingularAndNonSquareMatricesAreRefused) {
  // The 3x3 case hides its dependency: row 0 plus row 2 is twice row 1, so the zero pivot appears
  // only at the last elimination step.
  for (const auto& m : {M<double>(2, 2, {1, 2, 2, 4}), M<double>(2, 2, {0, 0, 0, 0}),
                        M<double>(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})})
    EXPECT_TRUE(throwsCException([&] { (void)m.invert(); }));
  EXPECT_TRUE(throwsCException([] { (void)CMatrix<double>(2, 3).invert(); }));
  EXPECT_EQ(CMatrix<double>(0, 0).invert().rows(), 0);
}

TEST(MlMatrix, LUFactorsAndDeterminant) {
  const CMatrix<double> a = M<double>(3, 3, {2, 1, 1, 4, -6, 0, -2, 7, 2});
  CMatrix<double> lower, upper;
  CDenseVector<int> pivots(0);
  EXPECT_EQ(a.calcLUFactorization(lower, upper, pivots), 1);
  ASSERT_EQ(pivots.dimension(), 3);
  // P * a == lower * upper, with the recorded exchanges applied in order.
  CMatrix<double> pa(a);
  // pivots[i] names the row exchanged with row i at step i. It is not a finished permutation, so
  // the exchanges must be replayed from step 0 upward; a later one refers to rows that earlier
  // ones have already moved.
  for (int i = 0; i < 3; ++i)
    if (pivots[i] != i)
      for (int c = 0; c < 3; ++c) std::swap(pa(i, c), pa(pivots[i], c));
  const CMatrix<double> lu = lower * upper;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(lu(r, c), pa(r, c), 1e-12);
      // The unused triangles must hold true zeros, not leftovers of the elimination, so they are
      // compared exactly while the product above gets a tolerance.
      if (r > c) EXPECT_EQ(upper(r, c), 0.0);
      if (r < c) EXPECT_EQ(lower(r, c), 0.0);
    }
  EXPECT_NEAR(a.determinant(), -16.0, 1e-12);
  EXPECT_NEAR(M<double>(2, 2, {0, 1, 1, 0}).determinant(), -1.0, 1e-15);
  // A singular matrix has a determinant of 0 and a factorization result of 0. Only invert() treats
  // it as an error and throws.
  EXPECT_EQ(M<double>(2, 2, {1, 2, 2, 4}).determinant(), 0.0);
  EXPECT_EQ(M<double>(2, 2, {1, 2, 2, 4}).calcLUFactorization(lower, upper, pivots), 0);
  EXPECT_EQ(CMatrix<float>(0, 0).determinant(), 1.0f);
  EXPECT_NEAR(M<float>(1, 1, {-3}).determinant(), -3.0f, 0);
  CMatrix<int> il, iu;
  EXPECT_TRUE(throwsCException([&] { M<int>(1, 1, {1}).calcLUFactorization(il, iu, pivots); }));
}
