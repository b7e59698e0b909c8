// Scalar products of a sparse vector (1% non-zero) with a dense one against the
// dense product of the same size, and the 256 x 256 matrix product of mlbase
// beside Eigen's.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "CDenseVector.h"
#include "CMatrix.h"
#include "CSparseVector.h"

namespace {

constexpr int kDim = 1 << 20;

template <class T>
CDenseVector<T> randomDense(int n, double density, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::bernoulli_distribution keep(density);
  CDenseVector<T> v(n);
  for (int i = 0; i < n; ++i)
    if (keep(gen)) v.setElement(i, static_cast<T>(u(gen)));
  return v;
}

template <class T>
void ML_DenseDot(benchmark::State& state) {
  const CDenseVector<T> a = randomDense<T>(kDim, 1.0, 1), b = randomDense<T>(kDim, 1.0, 2);
  const CVector<T>& va = a;
  for (auto _ : state) benchmark::DoNotOptimize(va * b);
}

template <class T>
void ML_SparseDenseDot(benchmark::State& state) {
  const CSparseVector<T> a(randomDense<T>(kDim, 0.01, 1));
  const CDenseVector<T> b = randomDense<T>(kDim, 1.0, 2);
  const CVector<T>& va = a;
  state.counters["nonzeros"] = a.getNumNonZero();
  for (auto _ : state) benchmark::DoNotOptimize(va * b);
}

// The two factors of the matrix products, the same on both sides (column
// major, as CMatrix and Eigen keep them).
template <class T>
const std::vector<T>& factor(int n, int which) {
  static std::vector<T> f[2];
  if (f[which].size() != size_t(n) * n) {
    std::mt19937 gen(3 + which);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    f[which].resize(size_t(n) * n);
    for (T& x : f[which]) x = static_cast<T>(u(gen));
  }
  return f[which];
}

// The product's checksum of each side's last run: each side fails when the
// other reported a clearly different one.
template <class T>
double& product_sum(int side) {
  static double s[2] = {NAN, NAN};
  return s[side];
}

template <class T>
void compare_products(benchmark::State& state, int side, double sum) {
  product_sum<T>(side) = sum;
  const double other = product_sum<T>(1 - side);
  if (!std::isnan(other) && std::abs(sum - other) > 1e-3 * (1.0 + std::abs(other)))
    state.SkipWithError("the two sides computed different products");
}

// Neither side keeps a result between iterations: mlbase's product returns
// a new matrix, so Eigen's side makes a new one too.
template <class T>
void ML_MatMul(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CMatrix<T> a(n, n, false), b(n, n, false);
  std::copy(factor<T>(n, 0).begin(), factor<T>(n, 0).end(), a._data());
  std::copy(factor<T>(n, 1).begin(), factor<T>(n, 1).end(), b._data());
  double sum = 0;
  for (auto _ : state) {
    CMatrix<T> c = a * b;
    benchmark::DoNotOptimize(c._data());
    state.PauseTiming();
    sum = 0;
    for (int k = 0; k < n * n; ++k) sum += c._data()[k] * ((k % 7) + 1);
    state.ResumeTiming();
  }
  compare_products<T>(state, 0, sum);
  state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

template <class T>
void Eigen_MatMul(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  using Mat = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
  const Mat a = Eigen::Map<const Mat>(factor<T>(n, 0).data(), n, n);
  const Mat b = Eigen::Map<const Mat>(factor<T>(n, 1).data(), n, n);
  double sum = 0;
  for (auto _ : state) {
    Mat c = a * b;
    benchmark::DoNotOptimize(c.data());
    state.PauseTiming();
    sum = 0;
    for (int k = 0; k < n * n; ++k) sum += c.data()[k] * ((k % 7) + 1);
    state.ResumeTiming();
  }
  compare_products<T>(state, 1, sum);
  state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(ML_DenseDot, double);
BENCHMARK_TEMPLATE(ML_SparseDenseDot, double);
BENCHMARK_TEMPLATE(ML_DenseDot, float);
BENCHMARK_TEMPLATE(ML_SparseDenseDot, float);
BENCHMARK_TEMPLATE(ML_MatMul, double)->Arg(256);
BENCHMARK_TEMPLATE(Eigen_MatMul, double)->Arg(256);
BENCHMARK_TEMPLATE(ML_MatMul, float)->Arg(256);
BENCHMARK_TEMPLATE(Eigen_MatMul, float)->Arg(256);

}  // namespace

ZEL_BENCHMARK_MAIN()
