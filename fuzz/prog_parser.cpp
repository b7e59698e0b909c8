// Fuzzes the program compiler: lexer, parser and checker must report errors,
// never crash, on any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "prog_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string src(reinterpret_cast<const char*>(data), size);
  vokprog::CompileOptions opt;
  opt.allowImports = false;
  opt.externs.push_back({"X", vokprog::Type::scalar(vokprog::TK::Float), true});
  opt.externs.push_back({"Y", vokprog::Type::array(vokprog::TK::Float, 4), false});
  std::vector<vokprog::CompileError> errors;
  auto prog = vokprog::compileProgram(src, opt, errors);
  if (!prog && errors.empty()) __builtin_trap();  // a failure always has a reason
  for (const auto& e : errors)
    if (e.pos.offset < 0 || static_cast<size_t>(e.pos.offset) > size || e.pos.line < 1 || e.pos.col < 1)
      __builtin_trap();
  return 0;
}
