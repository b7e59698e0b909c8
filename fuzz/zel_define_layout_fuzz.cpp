// A user dialog format of arbitrary bytes (from a circuit file) and an edited
// layout: the format's layout text, with and without specifications, and
// the parse of both layouts back into formats. A layout made with its
// specifications parses back into the format it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/define_layout.h"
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

// The format as LayoutStrFromFormatStr reads it: up to two characters before
// its last '['.
std::string cut(const std::string& f) {
  size_t b = f.rfind('[');
  return b == std::string::npos ? f : f.substr(0, b >= 2 ? b - 2 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ready();
  if (size > 8000) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string fmt = in, edited;
  size_t sep = in.find('\x01');
  if (sep != std::string::npos) {
    fmt = in.substr(0, sep);
    edited = in.substr(sep + 1);
  }
  fmt = fmt.c_str();  // formats are texts
  edited = edited.c_str();
  char* plain = LayoutStrFromFormatStr(fmt.c_str(), 0);
  std::free(plain);
  char* layout = LayoutStrFromFormatStr(fmt.c_str(), 1);
  int count = giNumVars;
  std::string back;
  int ok = ZelParseLayout(layout, count, &back);
  if (fmt.find('@') == std::string::npos && count <= ZEL_MAX_LAYOUT_VARS) {
    if (!ok || back != cut(fmt) || giNumVars != count) std::abort();
    for (int k = 0; k < count; ++k)
      if (gaiNewPosOfVar[k] != k) std::abort();
  }
  std::free(layout);
  int first = -1;
  ZelParseLayout(edited.c_str(), count < ZEL_MAX_LAYOUT_VARS ? count : ZEL_MAX_LAYOUT_VARS, &back,
                 static_cast<int>(edited.size() / 2), &first);
  if (giNumVars < 0 || (first >= 0 && first > giNumVars)) std::abort();
  return 0;
}
