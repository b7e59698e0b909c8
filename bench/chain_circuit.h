// Generated chain circuits for the benchmarks: N icons of one type in a row,
// joined in a ring by N wires, written as the circuit writer writes them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/headless.h"

namespace zel_bench {

inline void quiet(const char*) {}

inline void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  ZelSetUpHeadlessEditor(1);
  gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
  gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
  set_vok_errorhandler(quiet, nullptr);
}

inline void clear_root() {
  ZelEmptyRootIcon(guRootIcon);
  guSelectedIcon = nullptr;
}

inline std::string save_root() {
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

// The block one icon of the kind writes, as the template of the generated
// file (its BEGIN line and id made per icon).
inline std::string icon_template(const Kind& kind) {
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

inline std::string chain_circuit(int n, const Kind& kind) {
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

}  // namespace zel_bench
