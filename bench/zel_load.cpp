// What a user waits for when a circuit is loaded: the whole editor process
// `zel -hide -x 1 -ignoredata -i chain.VOK` on a generated chain of N icons
// joined in a ring by N wires, for two icon types, interleaved. Each run is
// timed as a whole process (wall time of fork to exit) and reports its peak
// resident memory.
//
// Before timing, the chain is loaded once in this process through the Load
// command's own reader and buffer replacement and counted: a benchmark of a
// load that lost icons or wires fails.
//
// The ratios: bench/load_ratios.py reads the CSV output
// (zel_load --benchmark_format=csv | python3 bench/load_ratios.py).
#include <benchmark/benchmark.h>

#include "honest_main.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "chain_circuit.h"

namespace {

using zel_bench::chain_circuit;
using zel_bench::clear_root;
using zel_bench::Kind;

const Kind kKinds[] = {{"switch_input", "0=1 1=2 Ok"}, {"void_unit", "0=1 1=1 Ok"}};

const std::string& work_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/zel_load_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

void write_file(const std::string& path, const std::string& text) {
  FILE* fp = std::fopen(path.c_str(), "w");
  if (!fp || std::fwrite(text.data(), 1, text.size(), fp) != text.size()) std::abort();
  std::fclose(fp);
}

// The generated circuit's file, made and checked once per size and kind:
// the Load command's reader and buffer replacement must bring every icon and
// wire into the root.
const std::string& circuit_file(int n, int kind) {
  static std::map<std::pair<int, int>, std::string> files;
  auto key = std::make_pair(n, kind);
  auto it = files.find(key);
  if (it != files.end()) return it->second;
  std::string text = chain_circuit(n, kKinds[kind]);
  std::string path = work_dir() + "/chain_" + kKinds[kind].type + "_" + std::to_string(n) + ".VOK";
  write_file(path, text);
  std::vector<char> spec(path.begin(), path.end());
  spec.resize(512, 0);
  char* request[21] = {spec.data()};
  ZelCmdLoad(request, 1 | 2 | 8);
  int icons = 0, wires = 0;
  for (unitptr s = guRootIcon->first; s; s = s->next) {
    icons += isIconUnit(s);
    wires += isWireUnit(s);
  }
  clear_root();
  if (icons != n || wires != n) {
    std::fprintf(stderr, "zel_load: %s loaded %d icons and %d wires of %d\n", path.c_str(), icons, wires, n);
    std::exit(1);
  }
  return files[key] = path;
}

struct Run {
  double seconds;
  double peak_mib;
  int status;
  std::string err;
};

// One whole process: wall time from fork to its exit, its peak resident set,
// and what it wrote on stderr (its stdout is dropped). GNU time starts it and
// tells the peak: a child forked from this process would count this
// process's own memory as its peak.
Run run(const std::vector<std::string>& argv) {
  std::string err_path = work_dir() + "/stderr.txt", peak_path = work_dir() + "/peak.txt";
  std::vector<std::string> cmd = {"/usr/bin/time", "-f", "%M", "-o", peak_path};
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (chdir(work_dir().c_str()) != 0) _exit(126);
    setenv("HOME", work_dir().c_str(), 1);
    unsetenv("DISPLAY");
    std::vector<char*> args;
    for (const std::string& a : cmd) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = std::chrono::steady_clock::now();
  Run r{std::chrono::duration<double>(t1 - t0).count(), 0, status, ""};
  if (FILE* fp = std::fopen(peak_path.c_str(), "r")) {
    long kib = 0;
    if (std::fscanf(fp, "%ld", &kib) == 1) r.peak_mib = kib / 1024.0;
    std::fclose(fp);
  }
  if (FILE* fp = std::fopen(err_path.c_str(), "r")) {
    char buf[512];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) r.err.append(buf, got);
    std::fclose(fp);
  }
  return r;
}

void report(benchmark::State& state, const Run& r, const char* what) {
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
    std::string msg = std::string(what) + " failed: " + r.err.substr(0, 300);
    state.SkipWithError(msg.c_str());
    return;
  }
  state.SetIterationTime(r.seconds);
  state.counters["peak_MiB"] = r.peak_mib;
}

void BM_ZelLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& file = circuit_file(n, static_cast<int>(state.range(1)));
  for (auto _ : state) report(state, run({ZEL_BINARY, "-hide", "-x", "1", "-ignoredata", "-i", file}), "zel");
  state.counters["icons"] = n;
}

BENCHMARK(BM_ZelLoad)
    ->ArgNames({"icons", "void_unit"})
    ->ArgsProduct({{10000, 20000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace

ZEL_BENCHMARK_MAIN()
