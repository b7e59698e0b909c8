// Best-match search: each query vector against every item of a float dataset
// under the euclidean metric, single thread, beside the same brute-force
// search over an Eigen matrix. Argument: the number of queries (the full case
// is 10,000 queries, 100,000 items, dimension 64).
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <Eigen/Core>
#include <random>
#include <vector>

#include "CDataset.h"
#include "CDenseVector.h"
#include "CEuclideanMetric.h"

namespace {

constexpr int kItems = 100000;
constexpr int kDim = 64;

struct Data {
  CDataset<float> dataset{kItems, 1000};
  Eigen::MatrixXf items{kDim, kItems};  // one item per column
  std::vector<CDenseVector<float>> queries;
  Eigen::MatrixXf equeries;

  explicit Data(int nq) : equeries(kDim, nq) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<float> v(kDim);
    for (int i = 0; i < kItems; ++i) {
      for (int j = 0; j < kDim; ++j) items(j, i) = v[j] = u(gen);
      dataset.appendItem(CDatasetItem<float>(CDenseVector<float>(v), CDenseVector<float>(1), i));
    }
    for (int q = 0; q < nq; ++q) {
      for (int j = 0; j < kDim; ++j) equeries(j, q) = v[j] = u(gen);
      queries.emplace_back(v);
    }
  }
};

const Data& data(int nq) {
  static Data* d = nullptr;
  if (!d || static_cast<int>(d->queries.size()) != nq) {
    delete d;
    d = new Data(nq);
  }
  return *d;
}

// The checksums (sums of the best items' ids) of the two sides' last runs:
// each side fails when the other already reported a different one.
int64_t ml_checksum = -1, eigen_checksum = -1;

void compare(benchmark::State& state, int64_t ours, int64_t other) {
  if (other >= 0 && ours != other) state.SkipWithError("the two sides found different best matches");
}

void ML_DatasetBestMatch(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  const CEuclideanMetric<float> metric;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const CDenseVector<float>& q : d.queries) sum += d.dataset.getBestMatchIDInput(q, metric);
    benchmark::DoNotOptimize(sum);
    ml_checksum = sum;
  }
  compare(state, ml_checksum, eigen_checksum);
  state.counters["queries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(ml_checksum);
}

void Eigen_BestMatch(benchmark::State& state) {
  const Data& d = data(static_cast<int>(state.range(0)));
  int64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (Eigen::Index q = 0; q < d.equeries.cols(); ++q) {
      const auto query = d.equeries.col(q);
      Eigen::Index best = 0;
      float bestDistance = (d.items.col(0) - query).norm();
      for (Eigen::Index i = 1; i < d.items.cols(); ++i) {
        const float di = (d.items.col(i) - query).norm();
        if (di < bestDistance) {
          bestDistance = di;
          best = i;
        }
      }
      sum += best;
    }
    benchmark::DoNotOptimize(sum);
  }
  eigen_checksum = sum;
  compare(state, eigen_checksum, ml_checksum);
  state.counters["queries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
  state.counters["checksum"] = static_cast<double>(sum);
}

}  // namespace

BENCHMARK(ML_DatasetBestMatch)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Eigen_BestMatch)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

ZEL_BENCHMARK_MAIN()
