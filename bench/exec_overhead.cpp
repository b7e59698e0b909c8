// Execution overhead of the runtime: one container holding 10,000 trivial
// units (a scalar add each, chained through joins) executed 1,000 times.
// The counter ns_per_unit is the time per unit execution.
#include <benchmark/benchmark.h>

#include "exec_chain.h"
#include "vok.h"

namespace {

constexpr int kUnits = 10000;

using bench_chain::make_chain;

void run(benchmark::State &state, def_unittype *box, int n = kUnits) {
  for (auto _ : state) benchmark::DoNotOptimize(exec_unit(box));
  float last = *static_cast<float *>(box->last->out[0]->pins[0]->val);
  if (last != static_cast<float>(n)) state.SkipWithError("wrong result");
  state.counters["ns_per_unit"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ExecContainer(benchmark::State &state) {
  def_unittype *box = make_chain(kUnits);
  run(state, box);
  remove_unit(box);
}
BENCHMARK(BM_ExecContainer)->Iterations(1000)->Unit(benchmark::kMillisecond);

// For comparison: a container small enough to stay in the caches.
void BM_ExecSmallContainer(benchmark::State &state) {
  def_unittype *box = make_chain(100);
  run(state, box, 100);
  remove_unit(box);
}
BENCHMARK(BM_ExecSmallContainer)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// For comparison: the units' exec methods called in a plain loop, without
// the runtime (the cost of the units' own pin accesses).
void BM_PlainLoopOverUnits(benchmark::State &state) {
  def_unittype *box = make_chain(kUnits);
  for (auto _ : state)
    for (def_unittype *u = box->first; u; u = u->next) benchmark::DoNotOptimize(u->exec(u));
  state.counters["ns_per_unit"] =
      benchmark::Counter(kUnits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  remove_unit(box);
}
BENCHMARK(BM_PlainLoopOverUnits)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The same with server mode on: every execution takes the access lock.
// Registered last, since server mode stays on.
void BM_ExecContainerServerMode(benchmark::State &state) {
  vok_init();
  vok_enable_server_mode();
  def_unittype *box = make_chain(kUnits);
  run(state, box);
  remove_unit(box);
}
BENCHMARK(BM_ExecContainerServerMode)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
