// Execution overhead of the runtime: one container holding 10,000 trivial
// units (a scalar add each, chained through joins) executed 1,000 times.
// The counter ns_per_unit is the time per unit execution.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <vector>

#include "exec_chain.h"
#include "vok.h"

namespace {

constexpr int kUnits = 10000;

using bench_chain::make_chain;

// Every execution must do the whole chain: the last output is cleared
// before and checked after each one.
void run(benchmark::State &state, def_unittype *box, int n = kUnits) {
  float *last = static_cast<float *>(box->last->out[0]->pins[0]->val);
  bool all = true;
  for (auto _ : state) {
    *last = 0;
    benchmark::DoNotOptimize(exec_unit(box));
    all &= *last == static_cast<float>(n);
  }
  if (!all) state.SkipWithError("an execution skipped work");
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
  float *last = static_cast<float *>(box->last->out[0]->pins[0]->val);
  bool all = true;
  for (auto _ : state) {
    *last = 0;
    for (def_unittype *u = box->first; u; u = u->next) benchmark::DoNotOptimize(u->exec(u));
    all &= *last == static_cast<float>(kUnits);
  }
  if (!all) state.SkipWithError("a pass skipped work");
  state.counters["ns_per_unit"] =
      benchmark::Counter(kUnits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  remove_unit(box);
}
BENCHMARK(BM_PlainLoopOverUnits)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The anchor: a plain C function, not inlined, called once per unit on the
// values of the chain (one add each, the result passed on).
extern "C" __attribute__((noinline)) float bench_plain_add(const float *a, const float *b) {
  asm volatile("" ::: "memory");
  return *a + *b;
}

void BM_PlainCallPerUnit(benchmark::State &state) {
  std::vector<float> in(kUnits, 0.0f), one(kUnits, 1.0f);
  float out = 0;
  bool all = true;
  for (auto _ : state) {
    out = 0;
    for (int k = 0; k < kUnits; ++k) {
      in[k] = out;
      out = bench_plain_add(&in[k], &one[k]);
    }
    benchmark::DoNotOptimize(out);
    all &= out == static_cast<float>(kUnits);
  }
  if (!all) state.SkipWithError("a pass skipped work");
  state.counters["ns_per_unit"] =
      benchmark::Counter(kUnits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCallPerUnit)->Iterations(1000)->Unit(benchmark::kMillisecond);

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

ZEL_BENCHMARK_MAIN()
