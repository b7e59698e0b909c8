// Fuzzes the dialog format parser and the directive scanners with any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format.h"
#include "vok_dialog.h"

// Sends the same text through the layout parser with its per-item queries, then the directive
// counter, the option scanner and the field reader. No result is compared, so a failure shows only
// as a crash, hang or sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  const char* f = s.c_str();  // stops at an embedded 0, as a C caller's text would
  vokdlg::Layout L;
  std::string err;
  if (vokdlg::parse_format(f, L, &err)) {
    for (const vokdlg::Item& it : L.items) {
      int cap = 0, lines = 0, cols = 0;
      if (it.text_index >= 0) vokdlg::text_geometry(it, &cap, &lines, &cols);
      float lo, hi;
      vokdlg::value_range(it, &lo, &hi);
      (void)vokdlg::initial_value(it);
      (void)vokdlg::choice_count(it);
      std::vector<char> keys;
      (void)vokdlg::label_alternatives(it.label, &keys);
    }
  }
  int n, a, b;
  vok_fmt_count(f, &n, &a, &b);
  static const char kSet[] = "%=sSbBdDlvRXCc[]tTmMNPiIjkJfFgGHh<^x|{}'!AaZz?~|>n\xa7";
  float v[4];
  int count;
  for (const char* p = f; p && *p; ++p) {
    p = vok_options(p, kSet, &count, &v[0], &v[1], &v[2], &v[3]);
    // Leaving on the terminating 0 matters: the loop's ++p would step past it and read beyond the
    // text.
    if (!p || !*p) break;
  }
  const char* pos = f;
  // Only parsefield can move pos, so the loop ends when it returns 0.
  while (parsefield(&pos, "niIfFbBdDsStTl[]H", &count, v)) {
  }
  return 0;
}
