// Time per dynamics sweep (one update per feature and layer on average) of the
// layer-wise networks: full support reads every feature per update, sparse
// support exchanges messages with 20 random partners.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <cmath>
#include <memory>
#include <vector>

#include "LW_FS_CLM.h"
#include "LW_SRS_CLM.h"
#include "Rand48.h"

namespace {

constexpr int kLayers = 2;
constexpr int kPartners = 20;

// n points in four clusters spread over a square; the same set for every run.
template <class Net>
std::unique_ptr<Net> makeNet(int n) {
  float dim[10] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto net = std::make_unique<Net>(n, 1, 1, dim);
  std::vector<float> p(10, 0.0f);
  p[0] = 4.0f;
  p[1] = 0.5f;
  net->setIAParams(0, p.data());
  Rand48 rnd(5);
  for (int i = 0; i < n; ++i) {
    float xy[2] = {static_cast<float>(10 * (i % 2) + 2 * rnd.next()),
                   static_cast<float>(10 * (i / 2 % 2) + 2 * rnd.next())};
    net->setFeature(i, xy);
  }
  std::vector<float> counts = {static_cast<float>(kLayers)};
  net->setNumOfLayers(counts.data());
  net->initRandom(9);
  net->initActs();
  return net;
}

void BM_FullSupportSweep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto net = makeNet<LW_FS_CLM>(n);
  net->computeIA(0);
  for (auto _ : state) {
    net->dynamics(n * kLayers);
    benchmark::DoNotOptimize(net->getAct(0, 1));
  }
  state.SetComplexityN(n);
}

void BM_SparseSupportSweep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto net = makeNet<LW_SRS_CLM>(n);
  net->setSendMessage(kPartners);
  net->setReceiveMessage(kPartners);
  for (auto _ : state) {
    net->dynamics(n * kLayers);
    benchmark::DoNotOptimize(net->getAct(0, 1));
  }
  state.SetComplexityN(n);
}

BENCHMARK(BM_FullSupportSweep)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SparseSupportSweep)->Arg(100)->Arg(400)->Arg(1600)->Arg(6400)->Arg(25600)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

ZEL_BENCHMARK_MAIN()
