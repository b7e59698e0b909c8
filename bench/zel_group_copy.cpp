// Time of the group copy of N selected icons joined in a chain by N - 1
// wires: every icon goes through the circuit text, every wire gets a copy
// between the copies. The copies are removed between iterations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/move_icons.h"

namespace {

void quiet(const char*) {}

std::vector<unitptr> build(int n) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    ZelSetUpHeadlessEditor(1);
    gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
    gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
    set_vok_errorhandler(quiet, nullptr);
  }
  ZelEmptyRootIcon(guRootIcon);
  guSelectedIcon = nullptr;
  std::vector<unitptr> icons;
  for (int k = 0; k < n; ++k) {
    vok_script_answer("Create_Unit*", "0=1 1=1 Ok");
    unitptr icon = icon_unit(100 * (k % 50), 100 * (k / 50), "void_unit", nullptr, nullptr, nullptr, guRootIcon);
    if (!icon) std::abort();
    RepositionLastIcon(guRootIcon);  // as placed in the editor
    icons.push_back(icon);
  }
  for (int k = 0; k + 1 < n; ++k) {
    unitptr a = icons[k], b = icons[k + 1];
    // Unrouted: the routing of the originals is no part of the copy.
    unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, -1, guRootIcon);
    if (!w || AddConnectionFromTo(ZelWireRecord(w), 0, 0, w) < 0) std::abort();
  }
  return icons;
}

void BM_GroupCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<unitptr> icons = build(n);
  for (auto _ : state) {
    state.PauseTiming();
    ZelDeselectAllSubicons(guRootIcon);
    for (unitptr s : icons) ZelSelectIcon(s);
    state.ResumeTiming();
    int copied = ZelCopySelectedIcons(guRootIcon, guRootIcon);
    state.PauseTiming();
    if (copied != n) state.SkipWithError("not every icon was copied");
    int wires = 0;
    for (unitptr s = guRootIcon->first; s; s = s->next) wires += isWireUnit(s);
    if (wires != 2 * (n - 1)) state.SkipWithError("not every wire was copied");
    // The copies go; the originals stay for the next round.
    std::vector<unitptr> doomed;
    for (unitptr s = guRootIcon->first; s; s = s->next)
      if (isIconUnit(s) && isSelected(s)) doomed.push_back(s);
    for (unitptr s : doomed) ZelRemoveIconWithWires(s);
    guSelectedIcon = nullptr;
    state.ResumeTiming();
  }
  state.counters["icons"] = n;
}

BENCHMARK(BM_GroupCopy)
    ->ArgName("icons")
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
