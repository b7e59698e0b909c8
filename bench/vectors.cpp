// Scalar product, squared euclidean distance and the adaptation step on dense
// float and double vectors, through mlbase's vector interface and in Eigen.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "CDenseVector.h"

namespace {

template <class T>
std::vector<T> randomValues(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(u(gen));
  return v;
}

template <class T>
using EVec = Eigen::Matrix<T, Eigen::Dynamic, 1>;

template <class T>
EVec<T> toEigen(const std::vector<T>& v) {
  return Eigen::Map<const EVec<T>>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Both sides must compute the same values up to the order of the additions.
// scale is the root of the sum of the squared running sums of a plain sum of
// the terms: with rounding errors of at most half a unit each, the plain
// sum's error is of that size in units of rounding, and a sum in partial sums
// (as both sides take it) comes closer still. The value itself can be far
// smaller than the terms where they cancel: a scalar product of a million
// random floats is about 2, its scale about 77,000, so the check allows 0.07,
// while a skipped block of 16 terms moves the sum by about 1.
template <class T>
bool close(T ours, T eigen, double scale) {
  const double unit = std::numeric_limits<T>::epsilon();
  return std::abs(double(ours) - double(eigen)) <= 8 * unit * (1.0 + scale);
}

template <class T, class Term>
double scaleOf(const std::vector<T>& x, const std::vector<T>& y, Term term) {
  double sum = 0, squares = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += double(term(x[i], y[i]));
    squares += sum * sum;
  }
  return std::sqrt(squares);
}

template <class T>
void setBytes(benchmark::State& state, int vectors) {
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * vectors * int64_t(sizeof(T)));
}

template <class T>
void ML_Dot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const CDenseVector<T> a(randomValues<T>(n, 1)), b(randomValues<T>(n, 2));
  const CVector<T>& va = a;
  const CVector<T>& vb = b;
  const double scale = scaleOf(randomValues<T>(n, 1), randomValues<T>(n, 2), [](T x, T y) { return x * y; });
  if (!close<T>(va * vb, toEigen(randomValues<T>(n, 1)).dot(toEigen(randomValues<T>(n, 2))), scale))
    state.SkipWithError("scalar products differ from Eigen's");
  for (auto _ : state) benchmark::DoNotOptimize(va * vb);
  setBytes<T>(state, 2);
}

template <class T>
void Eigen_Dot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const EVec<T> a = toEigen(randomValues<T>(n, 1)), b = toEigen(randomValues<T>(n, 2));
  for (auto _ : state) benchmark::DoNotOptimize(a.dot(b));
  setBytes<T>(state, 2);
}

template <class T>
void ML_SqDist(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const CDenseVector<T> a(randomValues<T>(n, 1)), b(randomValues<T>(n, 2));
  const CVector<T>& va = a;
  const double scale = scaleOf(randomValues<T>(n, 1), randomValues<T>(n, 2), [](T x, T y) { return (y - x) * (y - x); });
  if (!close<T>(va.euclideanDistance(b, true),
                (toEigen(randomValues<T>(n, 2)) - toEigen(randomValues<T>(n, 1))).squaredNorm(), scale))
    state.SkipWithError("squared distances differ from Eigen's");
  for (auto _ : state) benchmark::DoNotOptimize(va.euclideanDistance(b, true));
  setBytes<T>(state, 2);
}

template <class T>
void Eigen_SqDist(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const EVec<T> a = toEigen(randomValues<T>(n, 1)), b = toEigen(randomValues<T>(n, 2));
  for (auto _ : state) benchmark::DoNotOptimize((b - a).squaredNorm());
  setBytes<T>(state, 2);
}

// One learning step dest = b * dest + a * x; a + b = 1 keeps the values bounded.
template <class T>
void ML_Adapt(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CDenseVector<T> d(randomValues<T>(n, 1));
  const CDenseVector<T> x(randomValues<T>(n, 2));
  CVector<T>& vd = d;
  {
    // One step on both sides from the same values.
    const std::vector<T> d0 = randomValues<T>(n, 1), x0 = randomValues<T>(n, 2);
    CDenseVector<T> once(d0);
    static_cast<CVector<T>&>(once).adaptToVec(x, 0.25f, 0.75f);
    const EVec<T> e = T(0.75f) * toEigen(d0) + T(0.25f) * toEigen(x0);
    for (int i = 0; i < n; ++i)
      if (!close<T>(once[i], e[i], 0.75 * std::abs(double(d0[i])) + 0.25 * std::abs(double(x0[i])))) {
        state.SkipWithError("adaptation differs from Eigen's");
        break;
      }
  }
  for (auto _ : state) {
    vd.adaptToVec(x, 0.25f, 0.75f);
    benchmark::ClobberMemory();
  }
  setBytes<T>(state, 3);
}

template <class T>
void Eigen_Adapt(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EVec<T> d = toEigen(randomValues<T>(n, 1));
  const EVec<T> x = toEigen(randomValues<T>(n, 2));
  const T a = static_cast<T>(0.25f), b = static_cast<T>(0.75f);
  for (auto _ : state) {
    d = b * d + a * x;
    benchmark::ClobberMemory();
  }
  setBytes<T>(state, 3);
}

// The pairs run interleaved; compare the "_median" rows (bench/ratios.py).
void sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(4096)->Arg(1 << 20); }

#define ML_BENCH_PAIR(name)                                     \
  BENCHMARK_TEMPLATE(ML_##name, double)->Apply(sizes);          \
  BENCHMARK_TEMPLATE(Eigen_##name, double)->Apply(sizes);       \
  BENCHMARK_TEMPLATE(ML_##name, float)->Apply(sizes);           \
  BENCHMARK_TEMPLATE(Eigen_##name, float)->Apply(sizes);

ML_BENCH_PAIR(Dot)
ML_BENCH_PAIR(SqDist)
ML_BENCH_PAIR(Adapt)

}  // namespace

ZEL_BENCHMARK_MAIN()
