// Time of the re-routing of every wire of a circuit of N icons scattered over
// the 710 x 500 circuit window, each wired to the next and to a random other
// (2N - 1 wires): what the user waits for after Alt-, or a move with wires.
// Each run starts from the same shapes and must end with the same routes.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <cstdlib>
#include <random>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wire_routing.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/headless.h"

namespace {

void quiet(const char*) {}

struct Circuit {
  std::vector<unitptr> wires;
  std::vector<WireShape> start;
};

void build(int n, Circuit* c) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    ZelSetUpHeadlessEditor(1);
    set_vok_errorhandler(quiet, nullptr);
  }
  gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
  gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
  ZelEmptyRootIcon(guRootIcon);
  guSelectedIcon = nullptr;
  std::mt19937 rng(31);
  std::vector<unitptr> icons;
  for (int k = 0; k < n; ++k) {
    vok_script_answer("Create_Unit*", "0=1 1=1 Ok");
    unitptr icon = icon_unit(static_cast<int>(rng() % 660), static_cast<int>(rng() % 450), "void_unit", nullptr,
                             nullptr, nullptr, guRootIcon);
    if (!icon) std::abort();
    RepositionLastIcon(guRootIcon);
    icons.push_back(icon);
  }
  auto wire = [&](unitptr a, unitptr b) {
    unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, -1, guRootIcon);
    if (!w || AddConnectionFromTo(ZelWireRecord(w), 0, 0, w) < 0 || !ZelWireRecord(w)->shape) std::abort();
    c->wires.push_back(w);
  };
  for (int k = 0; k + 1 < n; ++k) wire(icons[k], icons[k + 1]);
  for (int k = 0; k < n; ++k) wire(icons[k], icons[rng() % n]);
  for (unitptr w : c->wires) c->start.push_back(*ZelWireRecord(w)->shape);
}

bool same(const WireShape& a, const WireShape& b) { return a.x == b.x && a.y == b.y && a.offset == b.offset; }

void BM_Reroute(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Circuit c;
  build(n, &c);
  std::vector<WireShape> first;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < c.wires.size(); ++k) *ZelWireRecord(c.wires[k])->shape = c.start[k];
    state.ResumeTiming();
    ZelImproveWiresOf(guRootIcon);
    state.PauseTiming();
    std::vector<WireShape> now;
    int moved = 0;
    for (size_t k = 0; k < c.wires.size(); ++k) {
      now.push_back(*ZelWireRecord(c.wires[k])->shape);
      moved += !same(now[k], c.start[k]);
    }
    if (first.empty()) first = now;
    for (size_t k = 0; k < now.size(); ++k)
      if (!same(now[k], first[k])) state.SkipWithError("a run routed differently");
    if (moved == 0) state.SkipWithError("no wire was routed");
    state.ResumeTiming();
  }
  state.counters["wires"] = static_cast<double>(c.wires.size());
}

BENCHMARK(BM_Reroute)->ArgName("icons")->Arg(25)->Arg(50)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace

ZEL_BENCHMARK_MAIN()
