// The main of the benchmark programs. Unless the command line says
// otherwise, the benchmarks of a program run interleaved in random order
// (the two sides of a pair see the same machine), each five times, and the
// aggregates are reported: compare medians, not the fastest run.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace bench_main {

inline int run(int argc, char** argv) {
  // Options given on the command line come after the defaults and win.
  static char d1[] = "--benchmark_enable_random_interleaving=true";
  static char d2[] = "--benchmark_repetitions=5";
  static char d3[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args = {argv[0], d1, d2, d3};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_main

#define ZEL_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return bench_main::run(argc, argv); }
