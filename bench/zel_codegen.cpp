// Time to generate the C source of a loaded circuit of N icons joined in a
// ring by N wires (the circuits of zel_load), written to memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/codegen.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "chain_circuit.h"

namespace {

using zel_bench::clear_root;
using zel_bench::Kind;

// The benchmark's second argument (0 or 1) indexes this array, so a new entry is measured only
// once its index is added to ArgsProduct.
const Kind kKinds[] = {{"void_unit", "0=1 1=1 Ok"}, {"switch_input", "0=1 1=2 Ok"}};

std::string generate(int n, const Kind& kind) { return zel_bench::chain_circuit(n, kind); }

const char kTemplate[] = "$t\n$i\n$h\n$a\n$p\n${\n   exec_unit($u);\n$}\n";

void BM_MakeCode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text = generate(n, kKinds[state.range(1)]);
  // The stream reads directly from text's buffer, so text must stay alive and unresized until
  // fclose. Loading happens before the loop and is not timed.
  FILE* fp = fmemopen(text.data(), text.size(), "r");
  load_icon_unit(fp, guRootIcon);
  std::fclose(fp);
  size_t bytes = 0;
  for (auto _ : state) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    // Generation reads the template to its end, so each iteration opens a new stream at the start
    // of it.
    FILE* templ = fmemopen(const_cast<char*>(kTemplate), std::strlen(kTemplate), "r");
    ZelMakeCode(out, nullptr, templ, "bench", guRootIcon);
    std::fclose(templ);
    // buf and len are only dependable after a flush or close, so this must precede reading len and
    // freeing buf.
    std::fclose(out);
    bytes = len;
    std::free(buf);
  }
  clear_root();
  state.counters["icons"] = n;
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Two sizes times two kinds give four benchmarks, each generating 5 * 3 = 15 times and loading its
// circuit anew per repetition.
BENCHMARK(BM_MakeCode)
    ->ArgNames({"icons", "kind"})
    ->ArgsProduct({{10000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
