// Scalar products of a sparse vector (1% non-zero) with a dense one against the
// dense product of the same size, and the 256 x 256 matrix product of mlbase
// beside Eigen's.
#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <algorithm>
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

double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

template <class T>
void ML_MatMul(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CMatrix<T> a(n, n, false), b(n, n, false);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int k = 0; k < n * n; ++k) {
    a._data()[k] = static_cast<T>(u(gen));
    b._data()[k] = static_cast<T>(u(gen));
  }
  for (auto _ : state) {
    CMatrix<T> c = a * b;
    benchmark::DoNotOptimize(c._data());
  }
  state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

template <class T>
void Eigen_MatMul(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  using Mat = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
  const Mat a = Mat::Random(n, n), b = Mat::Random(n, n);
  Mat c(n, n);
  for (auto _ : state) {
    c.noalias() = a * b;
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(ML_DenseDot, double)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(ML_SparseDenseDot, double)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(ML_DenseDot, float)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(ML_SparseDenseDot, float)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(ML_MatMul, double)->Arg(256)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(Eigen_MatMul, double)->Arg(256)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(ML_MatMul, float)->Arg(256)->ComputeStatistics("min", fastest);
BENCHMARK_TEMPLATE(Eigen_MatMul, float)->Arg(256)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
