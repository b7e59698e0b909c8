// Precondition checks and the element-array allocator of the learning library.
//
// A failed check writes one line to standard error and aborts the process, in
// every build type:
//   <macro> failed in File: <file> Line: <line>. <text of a>=<a><op><b>
#ifndef ML_MLCHECK_H
#define ML_MLCHECK_H

#include <new>
#include <sstream>
#include <string>

namespace mlcheck {

[[noreturn]] void fail(const char* macro, const char* file, int line, const char* text,
                       const std::string& a, const char* op, const std::string& b);

void critical(const char* file, int line, const std::string& message);

template <class V>
std::string show(const V& v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace mlcheck

#define ML_CHECK_IMPL_(macro, a, b, cond, op)                                               \
  do {                                                                                      \
    const auto& ml_chk_a_ = (a);                                                            \
    const auto& ml_chk_b_ = (b);                                                            \
    if (__builtin_expect(!(ml_chk_a_ cond ml_chk_b_), 0))                                   \
      ::mlcheck::fail(macro, __FILE__, __LINE__, #a, ::mlcheck::show(ml_chk_a_), op,        \
                      ::mlcheck::show(ml_chk_b_));                                          \
  } while (0)

#define ML_LS_CHK(a, b) ML_CHECK_IMPL_("ML_LS_CHK", a, b, <, " >= ")
#define ML_LEQ_CHK(a, b) ML_CHECK_IMPL_("ML_LEQ_CHK", a, b, <=, " > ")
#define ML_EQ_CHK(a, b) ML_CHECK_IMPL_("ML_EQ_CHK", a, b, ==, " != ")
#define ML_GEQ_CHK(a, b) ML_CHECK_IMPL_("ML_GEQ_CHK", a, b, >=, " < ")

// Writes "ML_CRITICAL_MSG in File: <file> Line: <line>", the message and an empty
// line to standard error; the caller decides how to go on.
#define ML_CRITICAL_MSG(message) ::mlcheck::critical(__FILE__, __LINE__, (message))

// n zero elements of T (n == 0 gives a valid empty array). A failed allocation
// throws the plain string "Out of memory during allocation of CDenseVector".
template <class T>
T* NEWARRAY(int n) {
  T* p = new (std::nothrow) T[n < 0 ? 0 : n]();
  if (!p) throw "Out of memory during allocation of CDenseVector";
  return p;
}

#endif
