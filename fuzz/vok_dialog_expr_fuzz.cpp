// Fuzzes the expression evaluator and the expression reader with any text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vok_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  float v = 0;
  if (!vok_eval_expr(s.c_str(), &v) && vok_eval_error()[0] == 0) __builtin_trap();  // failure without a reason
  char* end = nullptr;
  vok_expr_to_double(s.c_str(), &end, ":");
  if (end < s.c_str() || end > s.c_str() + std::strlen(s.c_str())) __builtin_trap();
  for (char slot : {'f', 'g', 'i', 'j'}) vok_default_filter(s.c_str(), slot, &v);
  return 0;
}
