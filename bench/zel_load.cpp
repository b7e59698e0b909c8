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

namespace {

void quiet(const char*) {}

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  ZelSetUpHeadlessEditor(1);
  gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
  gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
  set_vok_errorhandler(quiet, nullptr);
}

void clear_root() {
  ZelEmptyRootIcon(guRootIcon);
  guSelectedIcon = nullptr;
}

std::string save_root() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&buf, &len);
  ZelSaveCircuit(fp, guRootIcon);
  std::fclose(fp);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// The icon types of the generated files: a void unit {s1}{s1}, whose
// creation dialog has 17 rows of two entries, and a switch_input
// {s1:s1:s1:s1}{s1} with a dialog of two entries and a parameter dialog.
struct Kind {
  const char* type;
  const char* answer;
};
const Kind kKinds[] = {{"switch_input", "0=1 1=2 Ok"}, {"void_unit", "0=1 1=1 Ok"}};

// The block one icon of the kind writes, as the template of the generated
// file (its BEGIN line and id made per icon).
std::string icon_template(const Kind& kind) {
  vok_script_answer("Create_Unit*", kind.answer);
  vok_script_answer("Parameters*", "Ok");
  unitptr icon = icon_unit(0, 0, kind.type, nullptr, nullptr, nullptr, guRootIcon);
  if (!icon) std::abort();
  std::string s = save_root();
  clear_root();
  std::string begin = std::string("\nBEGIN ") + kind.type;
  std::string end = std::string("ENDOF ") + kind.type + " }\n";
  size_t a = s.find(begin);
  size_t b = s.find(end, a);
  std::string block = s.substr(a, b + end.size() - a);
  size_t line_end = block.find('\n', 1);
  block.erase(0, line_end + 1);  // the BEGIN line is made per icon
  size_t id = block.find("UNIQUE_ID:");
  if (id != std::string::npos) block.erase(id, block.find('\n', id) + 1 - id);
  return block;
}

std::string chain_circuit(int n, const Kind& kind) {
  set_up();
  std::string tmpl = icon_template(kind);
  std::string t = "#<HTML><BODY><PRE>\n{header}\n{status ZEL_V7.9 VOK_V7.9 area=710x500 adapt steps=10 }\n------\n";
  char line[200];
  for (int k = 0; k < n; ++k) {
    std::snprintf(line, sizeof line, "\nBEGIN %s { %%%d,%d #<A NAME=%s%d></A>\n", kind.type, 100 * k, 400, kind.type,
                  k);
    t += line;
    t += tmpl.substr(0, tmpl.find("------\n"));
    std::snprintf(line, sizeof line, "UNIQUE_ID:   %d\n", k + 1);
    t += line;
    t += tmpl.substr(tmpl.find("------\n"));
  }
  for (int k = 0; k < n; ++k) {
    std::snprintf(line, sizeof line, "\nWIRE          %d 0 -> %d 0 %%%g,%g+0\nCONNECTIONS:  1 0->0\n", k, (k + 1) % n,
                  100.0 * k + 90, 440.0);
    t += line;
  }
  t += "\n##_____END_OF_CIRCUIT_____\n#</PRE></BODY></HTML>\n";
  return t;
}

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
