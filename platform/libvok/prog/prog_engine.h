// The program interpreter: compiling a program text and running its methods.
// Program units (prog_unit) are built on it; tests use it directly.
#ifndef VOK_PROG_ENGINE_H
#define VOK_PROG_ENGINE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prog_types.h"

namespace vokprog {

// A variable whose storage the host provides (the pins X, Y, Z, T of the
// deprecated interface). Float scalars, float arrays and char texts.
struct ExternVar {
  std::string name;
  Type type;
  bool input = false;  // read-only to the program
};

// A parameter of a method: one pin of the unit.
struct PinParam {
  std::string name;
  // Int or Float scalar; Array of Float/Int/Byte/Char (dim -1: dynamic);
  // Object of a class with a COPY_ hook
  Type type;
  bool out = false;
  std::string help;
};

struct MethodSig {
  std::string name;
  std::vector<PinParam> params;
};

struct CompileOptions {
  std::vector<ExternVar> externs;
  bool allowImports = true;  // false: every #import is an error (parser fuzzing)
};

struct Program;

// Compiles a program. Null with the errors (in text order, first error first)
// when it has errors.
std::shared_ptr<const Program> compileProgram(const std::string& src, const CompileOptions& opt,
                                              std::vector<CompileError>& errors);
const std::vector<MethodSig>& programMethods(const Program& p);
const std::vector<const Library*>& programLibraries(const Program& p);

// Storage of a pin or extern variable. Scalars: data is a float*. Arrays: data
// is the first element, count the element count. Objects: data is the pin's
// object (null when it has none).
struct Binding {
  void* data = nullptr;
  int32_t count = 0;
  // Object output pins: makes obj the pin's object (the pin held none or
  // another one before).
  void (*setObject)(Binding* b, void* obj) = nullptr;
  // Dynamic arrays: gives the array n elements (contents of the first
  // min(old, n) kept), updating data and count; false when it cannot.
  bool (*resize)(Binding* b, int32_t n) = nullptr;
  void* ctx = nullptr;
};

enum class RunStatus { Ok, Exception, UserBreak };

class Machine {
 public:
  explicit Machine(std::shared_ptr<const Program> p);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Program& program() const { return *prog_; }

  // Frees every object, initialises the globals again and runs the program's
  // function init() when it has one.
  RunStatus init();
  // Runs the program's function reset() when it has one, else does as init().
  RunStatus reset();
  // Runs method m with one binding per parameter of the method.
  RunStatus runMethod(size_t m, Binding* params);
  // Binds extern variable i (in the order of CompileOptions::externs).
  void bindExtern(size_t i, const Binding& b);
  // Frees every object the globals hold (in reverse order of declaration).
  void releaseObjects();

  // Polled in loops and calls; true stops the program (RunStatus::UserBreak).
  std::function<bool()> userBreak;

  // The exception that ended the last run.
  const std::string& errorKind() const { return errKind_; }
  const std::string& errorText() const { return errText_; }
  SourcePos errorPos() const { return errPos_; }

  // Live objects held by global variables, in declaration order.
  void forEachObject(const std::function<void(const ClassInfo*, void*)>& fn) const;

  struct State;

 private:
  RunStatus guarded(const std::function<void()>& fn);
  std::shared_ptr<const Program> prog_;
  std::unique_ptr<State> st_;
  std::string errKind_, errText_;
  SourcePos errPos_;
};

}  // namespace vokprog

#endif
