// Time of rebuilding a container whose user dialog changed: N icons inside
// it joined in a chain by N - 1 wires, every icon copied anew from its
// circuit text and every wire made again between the copies. The new
// container is removed between iterations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/derive.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/circuit_file.h"
#include "shell/dialogs.h"
#include "shell/headless.h"

namespace {

void quiet(const char*) {}

constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

unitptr build(int n) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    ZelSetUpHeadlessEditor(1);
    ZelInstallCircuitReader();
    gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
    gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
    set_vok_errorhandler(quiet, nullptr);
  }
  ZelEmptyRootIcon(guRootIcon);
  guSelectedIcon = nullptr;
  vok_script_answer("Create_Unit*", "2=1 5=1 Ok");
  vok_script_answer("Parameters*", "Ok");
  unitptr box = icon_unit(100, 100, "container", nullptr, nullptr, nullptr, guRootIcon);
  if (!box) std::abort();
  // A defined user dialog: the container is derived icon by icon.
  IconRecord* r = ZelIconRecord(box);
  std::string fmt = std::string(" n %1:8:1i ") + kEnd;
  r->user_dialog_fmt = VokStrDup(fmt.c_str());
  r->user_dialog = makeQueryWdw("Create_Unit", fmt.c_str(), 0);
  r->user_dialog_def = makeQueryWdw("Define_Interface:", kEnd, 0);
  std::vector<unitptr> icons;
  for (int k = 0; k < n; ++k) {
    vok_script_answer("Create_Unit*", "0=1 1=1 Ok");
    unitptr icon = icon_unit(100 * (k % 50), 100 * (k / 50), "void_unit", nullptr, nullptr, nullptr, box);
    if (!icon) std::abort();
    RepositionLastIcon(box);
    icons.push_back(icon);
  }
  for (int k = 0; k + 1 < n; ++k) {
    unitptr a = icons[k], b = icons[k + 1];
    unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, 2, box);
    if (!w) std::abort();
  }
  return box;
}

void BM_RebuildContainer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  unitptr box = build(n);
  for (auto _ : state) {
    unitptr copy = derive_icon_from(box, guRootIcon);
    state.PauseTiming();
    if (!copy) {
      state.SkipWithError("the container was not rebuilt");
      break;
    }
    int icons = 0, wires = 0;
    for (unitptr s = copy->first; s; s = s->next) {
      icons += isIconUnit(s);
      wires += isWireUnit(s);
    }
    if (icons != n || wires != n - 1) state.SkipWithError("not every icon or wire was rebuilt");
    RemoveUnit(copy);
    guSelectedIcon = nullptr;
    state.ResumeTiming();
  }
  state.counters["icons"] = n;
}

BENCHMARK(BM_RebuildContainer)
    ->ArgName("icons")
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
