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

namespace {

void quiet(const char*) {}

void set_up() {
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
const Kind kKinds[] = {{"void_unit", "0=1 1=1 Ok"}, {"switch_input", "0=1 1=2 Ok"}};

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

std::string generate(int n, const Kind& kind) {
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

const char kTemplate[] = "$t\n$i\n$h\n$a\n$p\n${\n   exec_unit($u);\n$}\n";

void BM_MakeCode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text = generate(n, kKinds[state.range(1)]);
  FILE* fp = fmemopen(text.data(), text.size(), "r");
  load_icon_unit(fp, guRootIcon);
  std::fclose(fp);
  size_t bytes = 0;
  for (auto _ : state) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    FILE* templ = fmemopen(const_cast<char*>(kTemplate), std::strlen(kTemplate), "r");
    ZelMakeCode(out, nullptr, templ, "bench", guRootIcon);
    std::fclose(templ);
    std::fclose(out);
    bytes = len;
    std::free(buf);
  }
  clear_root();
  state.counters["icons"] = n;
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_MakeCode)
    ->ArgNames({"icons", "kind"})
    ->ArgsProduct({{10000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
