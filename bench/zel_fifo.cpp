// A generated chain of 10,000 icons (a ring of wires) reaches the editor
// through the input FIFO, written by another thread as a program would, and
// is loaded from its file by the Load command; both end with the icons in
// the shown circuit, counted after each run. The pair's medians give the
// ratio FIFO / file.
#include <benchmark/benchmark.h>

#include "honest_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "canvas/windows.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuits.h"
#include "shell/fifo.h"
#include "shell/load.h"
#include "chain_circuit.h"

namespace {

const int kIcons = 10000;
const zel_bench::Kind kKind = {"void_unit", "0=1 1=1 Ok"};

struct Setup {
  std::string dir, file, fifo_path, text;
  ZelFifo* fifo = nullptr;
};

Setup& setup() {
  static Setup s = [] {
    Setup t;
    char tmpl[] = "/tmp/zel_fifo_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    t.dir = d;
    t.text = zel_bench::chain_circuit(kIcons, kKind) + "\n" ZEL_FIFO_END_MARKER "\n";
    t.file = t.dir + "/chain.VOK";
    FILE* fp = std::fopen(t.file.c_str(), "w");
    if (!fp || std::fwrite(t.text.data(), 1, t.text.size(), fp) != t.text.size()) std::abort();
    std::fclose(fp);
    t.fifo_path = t.dir + "/:fifo";
    if (mkfifo(t.fifo_path.c_str(), 0600) != 0) std::abort();
    t.fifo = ZelOpenInputFifo(t.fifo_path.c_str());
    if (!t.fifo) std::abort();
    return t;
  }();
  return s;
}

void check_and_clear(benchmark::State& state) {
  int icons = 0, wires = 0;
  for (unitptr s = guRootIcon->first; s; s = s->next) {
    icons += isIconUnit(s);
    wires += isWireUnit(s);
  }
  zel_bench::clear_root();
  if (icons != kIcons || wires != kIcons) state.SkipWithError("icons or wires lost");
}

void BM_Fifo(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    std::thread writer([&s] {
      int fd = ::open(s.fifo_path.c_str(), O_WRONLY);
      size_t done = 0;
      while (fd >= 0 && done < s.text.size()) {
        ssize_t n = ::write(fd, s.text.data() + done, s.text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
    while (!ZelProcessFifo(s.fifo)) {
    }
    writer.join();
    state.PauseTiming();
    check_and_clear(state);
    state.ResumeTiming();
  }
}

void BM_File(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    std::vector<char> spec(s.file.begin(), s.file.end());
    spec.resize(512, 0);
    char* request[21] = {spec.data()};
    ZelCmdLoad(request, 1 | 2 | 8);
    state.PauseTiming();
    check_and_clear(state);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Fifo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_File)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ZEL_BENCHMARK_MAIN()
