// An interface text "{...}{...}" of arbitrary bytes: each field format is
// walked definition by definition, made into a field, and every other
// format is rewritten for that field as an input and an output format and
// expanded. Every walk ends, each step moving forward.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/wire_copies.h"
#include "zel_plugin.h"

namespace {

void quiet(const char*) {}

void ready() {
  static bool done = false;
  if (done) return;
  done = true;
  vok_set_batchmode(1);
  vok_init();
  set_vok_errorhandler(quiet, nullptr);
}

int definitions(const char* text, int* pins) {
  int n = 0;
  for (const char* p = text; p && *p; ++n) {
    const char* q = next_pindef_in_fmt(p, pins);
    if (!q || q <= p) std::abort();
    p = q;
  }
  return n;
}

// Formats whose numbers stay small: the runtime allocates what they ask.
bool affordable(const std::string& f) {
  long total = 0;
  for (size_t i = 0; i < f.size();) {
    if (f[i] >= '0' && f[i] <= '9') {
      long v = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9' && v < 100000) v = v * 10 + (f[i++] - '0');
      if (v > 4096) return false;
      total += v + 1;
    } else {
      ++i;
      ++total;
    }
  }
  return total < 20000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  ready();
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  int nin = 0, nout = 0;
  char **in = nullptr, **out = nullptr;
  if (ParseVokIOStr(text.c_str(), &nin, &in, &nout, &out) < 0) return 0;
  std::vector<std::string> formats;
  for (int k = 0; k < nin; ++k) formats.emplace_back(in[k] ? in[k] : "");
  for (int k = 0; k < nout; ++k) formats.emplace_back(out[k] ? out[k] : "");
  for (int k = 0; k < nin; ++k) std::free(in[k]);
  for (int k = 0; k < nout; ++k) std::free(out[k]);
  std::free(in);
  std::free(out);
  if (formats.empty()) formats.push_back(text);
  for (const std::string& f : formats) {
    int pins = 0;
    definitions(f.c_str(), &pins);
  }
  for (const std::string& base : formats) {
    if (!affordable(base)) continue;
    vok_field* field = mk_f(0, 0, nullptr);
    expand_field(field, 0, base.c_str());
    for (const std::string& f : formats) {
      if (!affordable(f)) continue;
      int pins = 0;
      std::string a = ZelRewriteInputFormat(f.c_str(), field);
      std::string b = ZelRewriteOutputFormat(f.c_str(), field);
      definitions(a.c_str(), &pins);
      definitions(b.c_str(), &pins);
      vok_field* g = mk_f(0, 0, nullptr);
      if (affordable(a)) expand_field(g, 0, a.c_str());
      if (affordable(b)) expand_field(g, 0, b.c_str());
      rm_f(g);
    }
    rm_f(field);
  }
  return 0;
}
