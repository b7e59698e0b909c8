// The editor's executor zel_exec_unit beside the runtime's exec_unit: one
// container of 10,000 trivial units (a scalar add each, chained through
// joins). The counter ns_per_unit is the time per unit execution; the
// difference of the two is the editor executor's overhead per unit.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include "exec_chain.h"
#include "model/executor.h"
#include "vok.h"

namespace {

constexpr int kUnits = 10000;

def_unittype *make_chain(int n) {
  def_unittype *box = bench_chain::make_chain(n);
  box->exec = vok_exec_void_unit;
  return box;
}

template <int (*Exec)(def_unittype *)>
void run(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  def_unittype *box = make_chain(n);
  // Each execution must do the whole chain: the last output is cleared
  // before and checked after each one.
  float *last = static_cast<float *>(box->last->out[0]->pins[0]->val);
  bool all = true;
  for (auto _ : state) {
    *last = 0;
    benchmark::DoNotOptimize(Exec(box));
    all &= *last == static_cast<float>(n);
  }
  if (!all) state.SkipWithError("an execution skipped work");
  state.counters["ns_per_unit"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  remove_unit(box);
}

void BM_RuntimeExecUnit(benchmark::State &state) { run<exec_unit>(state); }
void BM_ZelExecUnit(benchmark::State &state) { run<zel_exec_unit>(state); }
BENCHMARK(BM_RuntimeExecUnit)->Arg(kUnits)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZelExecUnit)->Arg(kUnits)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
ZEL_BENCHMARK_MAIN()
