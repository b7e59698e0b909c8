// Execution overhead of the runtime: one container holding 10,000 trivial
// units (a scalar add each, chained through joins) executed 1,000 times.
// The counter ns_per_unit is the time per unit execution.
#include <benchmark/benchmark.h>

#include "vok.h"

namespace {

constexpr int kUnits = 10000;

int exec_add(def_unittype *u) {
  *static_cast<float *>(u->out[0]->pins[0]->val) =
      *static_cast<float *>(u->inp[0]->pins[0]->val) + *static_cast<float *>(u->inp[0]->pins[1]->val);
  return 0;
}

def_unittype *make_chain(int n = kUnits) {
  vok_init();
  vok_set_batchmode(1);
  def_unittype *box = void_unit(0, 0, ROOT);
  def_unittype *prev = nullptr;
  for (int i = 0; i < n; ++i) {
    def_unittype *u = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, box);
    u->exec = exec_add;
    *static_cast<float *>(u->inp[0]->pins[1]->val) = 1.0f;
    if (prev) join(prev, u, out_[0], in_[0], 0, 0);
    prev = u;
  }
  return box;
}

void run(benchmark::State &state, def_unittype *box, int n = kUnits) {
  for (auto _ : state) benchmark::DoNotOptimize(exec_unit(box));
  float last = *static_cast<float *>(box->last->out[0]->pins[0]->val);
  if (last != static_cast<float>(n)) state.SkipWithError("wrong result");
  state.counters["ns_per_unit"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ExecContainer(benchmark::State &state) {
  def_unittype *box = make_chain();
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
  def_unittype *box = make_chain();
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
  def_unittype *box = make_chain();
  run(state, box);
  remove_unit(box);
}
BENCHMARK(BM_ExecContainerServerMode)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
