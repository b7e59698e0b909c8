// Cost per operand run of computeIAOp: a circuit holding an LWFSCLM unit, a
// method call of its computeIAOp with one operand, and the operand, which
// computes the interaction of the two feature vectors it is handed. One
// execution of the circuit is the sweep over all N * N feature pairs that a user
// waits for. The sweeps of feature dimension 2 and 64 run interleaved; the
// counters give the time per operand run of each and their ratio (the goal:
// linear in the dimension). After the runs both interaction tables are checked.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "LW_FS_CLM.h"
#include "Rand48.h"
#include "vok.h"
#include "vok_kavrel.h"

namespace {

constexpr int kFeatures = 64;

float interaction(const float* a, const float* b, int d) {
  float s = 0.0f;
  for (int k = 0; k < d; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return std::exp(-std::sqrt(s) / 4.0f) - 0.5f;
}

// The operand: its two vector inputs are joined to the call's feature outputs,
// its output to the call's weight input.
int operand(def_unittype* u) {
  const vok_pin* a = u->inp[0]->pins[0];
  const vok_pin* b = u->inp[1]->pins[0];
  *static_cast<float*>(u->out[0]->pins[0]->val) =
      interaction(static_cast<const float*>(a->val), static_cast<const float*>(b->val), a->dim);
  return 0;
}

struct Sweep {
  int d = 0;
  def_unittype* box = nullptr;
  LW_FS_CLM* net = nullptr;
  double seconds = 0.0;

  explicit Sweep(int dim) : d(dim) {
    vok_init();
    vok_set_batchmode(1);
    box = void_unit(0, 0, ROOT);
    float params[10] = {static_cast<float>(dim), 0.5f};
    def_unittype* clm = vok_LWFSCLM(kFeatures, 1, 1, params, box);
    net = static_cast<LW_FS_CLM*>(static_cast<CLM*>(clm->object));
    Rand48 rnd(3);
    std::vector<float> f(static_cast<size_t>(dim));
    for (int i = 0; i < kFeatures; ++i) {
      for (float& v : f) v = static_cast<float>(4.0 * rnd.next());
      net->setFeature(i, f.data());
    }
    def_unittype* call = use_method("computeIAOp", 0, nullptr, 0, nullptr, "", box);
    call->nopnd = 1;
    def_unittype* op = primitive_unit(VOK_INP, VOK_FLOAT, dim, VOK_INP, VOK_FLOAT, dim, VOK_OUT, VOK_SCALAR, 1,
                                      VOK_HOST, box);
    op->exec = operand;
    join(call, op, out_[0], in_[0], 0, 0);
    join(call, op, out_[1], in_[1], 0, 0);
    join(op, call, out_[0], in_[1], 0, 0);
  }
  ~Sweep() { remove_unit(box); }

  void run() {
    auto t0 = std::chrono::steady_clock::now();
    exec_unit(box);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  // Every table entry is the operand's interaction of the pair.
  bool correct() {
    for (int r = 0; r < kFeatures; ++r)
      for (int r2 = 0; r2 < kFeatures; ++r2) {
        auto a = net->getFeature(r), b = net->getFeature(r2);
        if (net->getIA(r, r2, 0) != interaction(a.get(), b.get(), d)) return false;
      }
    return true;
  }
};

void BM_ComputeIAOpPerOperandRun(benchmark::State& state) {
  Sweep small(2), large(64);
  int64_t sweeps = 0;
  for (auto _ : state) {
    const double before = small.seconds + large.seconds;
    // Alternate which side goes first.
    if (sweeps % 2 == 0) {
      small.run();
      large.run();
    } else {
      large.run();
      small.run();
    }
    ++sweeps;
    state.SetIterationTime(small.seconds + large.seconds - before);
  }
  if (!small.correct() || !large.correct()) state.SkipWithError("wrong interaction table");
  const double runs = static_cast<double>(sweeps) * kFeatures * kFeatures;
  const double ns2 = 1e9 * small.seconds / runs, ns64 = 1e9 * large.seconds / runs;
  state.counters["ns_per_run_D2"] = ns2;
  state.counters["ns_per_run_D64"] = ns64;
  state.counters["ratio_D64_D2"] = ns64 / ns2;
  state.SetItemsProcessed(static_cast<int64_t>(2 * runs));
}
BENCHMARK(BM_ComputeIAOpPerOperandRun)
    ->UseManualTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZEL_BENCHMARK_MAIN()
