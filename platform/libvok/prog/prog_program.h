// The compiled form of a program, shared by the checker and the evaluator.
#ifndef VOK_PROG_PROGRAM_H
#define VOK_PROG_PROGRAM_H

#include <map>
#include <string>
#include <vector>

#include "prog_ast.h"
#include "prog_engine.h"

namespace vokprog {

struct FuncInfo {
  const FuncAst* ast = nullptr;
  Type ret;
  std::vector<Type> params;
  int nslots = 0;  // locals, parameters first
};

// Built-in functions. Signature letters: f float, i int, t text (char array
// or string), T writable char array, a any array, A resizable array; a
// trailing '.' takes further arguments (numbers or texts).
enum BuiltinId : int {
  BI_sin, BI_cos, BI_tan, BI_asin, BI_acos, BI_atan, BI_sinh, BI_cosh, BI_tanh, BI_exp,
  BI_log, BI_log10, BI_sqrt, BI_fabs, BI_floor, BI_ceil, BI_atan2, BI_pow, BI_fmod, BI_abs,
  BI_strlen, BI_strcpy, BI_strncpy, BI_strcat, BI_strcmp, BI_strncmp, BI_atoi, BI_atof,
  BI_printf, BI_sprintf, BI_dim, BI_resize, BI_errtype, BI_errtext, BI_COUNT
};

struct BuiltinSig {
  const char* name;
  char ret;  // 'f', 'i' or 'v'
  const char* params;
};

extern const BuiltinSig kBuiltins[BI_COUNT];

struct Program {
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();  // gives up its use of the imported libraries
  std::string source;
  ProgramAst ast;
  std::vector<const Library*> libs;
  std::vector<FuncInfo> funcs;
  std::vector<ExternVar> externs;
  int nGlobals = 0;              // extern variables first, then the declared globals
  std::vector<Type> globalTypes;
  std::vector<MethodSig> methods;
  std::vector<int> methodFunc;   // function of each method
  int initFunc = -1;
  int resetFunc = -1;
};

// Resolves names and types of a parsed program; fills the annotations of its
// nodes and the tables of `p`. Errors go to `errors`.
void checkProgram(Program& p, const CompileOptions& opt, std::vector<CompileError>& errors);

// The conversions of printf and sprintf in a format text: one letter per
// conversion ('i' integer, 'f' floating, 's' text, 'c' character); false when
// the format is malformed.
bool formatConversions(const std::string& fmt, std::string& kinds, std::string* err);

}  // namespace vokprog

#endif
