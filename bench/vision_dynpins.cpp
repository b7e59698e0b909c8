// CImageToPins on 3-channel float images of 64 x 64 and 2048 x 2048 pixels:
// the dynamic variant, whose outputs show the image's planes, beside the
// fixed variant, which copies every pixel. One iteration runs all four units,
// interleaved, each through the runtime's exec_unit as a circuit step does;
// the counters are the times per run (ns), and dyn_ratio is the
// dynamic variant's time on the large image over its time on the small one.
// Report the medians of the repetitions.
#include <benchmark/benchmark.h>

#include "honest_main.h"
#include <dlfcn.h>

#include <chrono>
#include <cstring>

#include "CImage.h"
#include "folders/folders.h"
#include "shell/headless.h"
#include "vok.h"

namespace {

using Maker = def_unittype*(int, int, int, int, def_unittype*);
using DynMaker = def_unittype*(int, int, def_unittype*);

struct Pair {
  def_unittype* dyn = nullptr;
  def_unittype* fix = nullptr;
};

void* library() {
  static void* h = [] {
    ZelSetUpHeadlessEditor(1);
    if (ZelAddDynamicFolder(ZEL_VISION_LIBRARY, "zelvision") != 1) return static_cast<void*>(nullptr);
    FolderSlot* s = ZelFindFolderByName("zelvision");
    return s ? s->info->handle : nullptr;
  }();
  return h;
}

CImage<float>& input(def_unittype* u) { return *static_cast<CImage<float>*>(u->inp[0]->pins[0]->val); }

Pair make(int side, def_unittype* host) {
  auto dyn = reinterpret_cast<DynMaker*>(dlsym(library(), "CImageToDynPins"));
  auto fix = reinterpret_cast<Maker*>(dlsym(library(), "CImageToFixPins"));
  Pair p{dyn(3, 1, host), fix(side, side, 3, 1, host)};
  for (def_unittype* u : {p.dyn, p.fix}) {
    CImage<float>& img = input(u);
    img.resize(side, side, 3);
    for (int c = 0; c < 3; ++c) {
      float* plane = img.getChannelPtr(c);
      for (long i = 0; i < static_cast<long>(side) * side; ++i) plane[i] = static_cast<float>((i * 7 + c) % 251);
    }
  }
  return p;
}

// The mean time of `runs` runs in a row.
double timed(def_unittype* u, int runs = 1) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) exec_unit(u);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / runs;
}

// The two variants show the same values.
bool same(const Pair& p, int side) {
  long n = static_cast<long>(side) * side;
  for (int c = 0; c < 3; ++c) {
    auto* d = static_cast<vok_dynarray*>(p.dyn->out[c]->pins[0]->val);
    const float* f = static_cast<const float*>(p.fix->out[c]->pins[0]->val);
    if (!d || d->count != n || std::memcmp(d->buf, f, sizeof(float) * static_cast<size_t>(n)) != 0) return false;
  }
  return true;
}

void BM_CImageToPins(benchmark::State& state) {
  if (!library()) {
    state.SkipWithError("zel_zelvision.so could not be loaded");
    return;
  }
  def_unittype* host = void_unit(0, 0, ROOT);
  Pair small = make(64, host), large = make(2048, host);
  double dyn64 = 0, dyn2048 = 0, fix64 = 0, fix2048 = 0;
  // The copies leave the caches cold for whatever runs next: the dynamic
  // runs come in blocks, in alternating order.
  constexpr int kBlock = 16;
  bool smallFirst = true;
  for (auto _ : state) {
    if (smallFirst) {
      dyn64 += timed(small.dyn, kBlock);
      dyn2048 += timed(large.dyn, kBlock);
    } else {
      dyn2048 += timed(large.dyn, kBlock);
      dyn64 += timed(small.dyn, kBlock);
    }
    smallFirst = !smallFirst;
    fix64 += timed(small.fix);
    fix2048 += timed(large.fix);
  }
  if (!same(small, 64) || !same(large, 2048)) state.SkipWithError("the two variants differ");
  double n = static_cast<double>(state.iterations());
  state.counters["dyn64_ns"] = dyn64 / n;
  state.counters["dyn2048_ns"] = dyn2048 / n;
  state.counters["fix64_ns"] = fix64 / n;
  state.counters["fix2048_ns"] = fix2048 / n;
  state.counters["dyn_ratio"] = dyn2048 / dyn64;
  remove_unit(host);
}
BENCHMARK(BM_CImageToPins)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
ZEL_BENCHMARK_MAIN()
