// Arithmetic expressions of dialog entries: numbers, + - * / ^ (right
// associative), unary signs, parentheses, comparisons (1 or 0), a few
// functions and the constants pi and e. Errors are reported as text, never by
// a crash: every path is bounded (nesting depth, text length).
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vok_dialog.h"

namespace {

// Evaluates arithmetic text by recursive descent straight to a double, without building a tree.
// Each grammar level calls the next tighter one, from comparison through sum, product, sign and
// power to the operand, which re-enters the top for parentheses and function arguments. The first
// failure is stored in the parser, and the levels above unwind by testing failed(). The two entry
// points copy that message into a per-thread text, which vok_eval_error returns and the next
// evaluation on the same thread clears.
thread_local std::string t_error;
// Shared by all threads, unlike the error text. While it is null the variable check is skipped.
int (*g_varfinder)(const char* txt, int* start, int* end) = nullptr;

// Bounds the recursion and with it the stack. unary counts one level per call and primary one more
// per function call, so "((1))" and "sqrt(4)" both reach depth 3.
constexpr int kMaxDepth = 200;

struct Parser {
  const char* s;
  const char* p;
  const char* stops;  // characters that end the expression at nesting level 0
  int depth = 0;
  int parens = 0;
  std::string err;

  bool failed() const { return !err.empty(); }
  // Keeps only the first message, because errors met while unwinding would hide the cause. It
  // returns 0 so that a level can leave with "return fail(...)".
  double fail(const std::string& msg) {
    if (err.empty()) {
      char buf[48];
      std::snprintf(buf, sizeof buf, " at offset %ld", static_cast<long>(p - s));
      err = msg + buf;
    }
    return 0;
  }
  void skip() {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  }
  // With "," as stops, "min(1,2),3" ends at the second comma, since the first is read while parens
  // is 1. The test of *p is needed because strchr also finds the terminating zero.
  bool at_stop() const { return parens == 0 && stops && *p && std::strchr(stops, *p); }
  bool at(char c) {
    skip();
    return !at_stop() && *p == c;
  }

  double expr() {  // comparison
    double a = sum();
    // Comparisons group to the left on their 0 or 1 results: 3 > 2 > 1 becomes 1 > 1 and gives 0.
    for (;;) {
      if (failed()) return 0;
      skip();
      if (at_stop()) return a;
      int op = 0;
      // The two-character operators go first, or "<=" would be taken as '<' with a stray '=' as
      // its operand. Codes 1 to 4 are those of length two, which the advance below relies on.
      if (p[0] == '<' && p[1] == '=') op = 1;
      else if (p[0] == '>' && p[1] == '=') op = 2;
      else if (p[0] == '=' && p[1] == '=') op = 3;
      else if (p[0] == '!' && p[1] == '=') op = 4;
      else if (p[0] == '<') op = 5;
      else if (p[0] == '>') op = 6;
      if (!op) return a;
      p += (op <= 4) ? 2 : 1;
      double b = sum();
      if (failed()) return 0;
      switch (op) {
        case 1: a = a <= b; break;
        case 2: a = a >= b; break;
        case 3: a = a == b; break;
        case 4: a = a != b; break;
        case 5: a = a < b; break;
        default: a = a > b; break;
      }
    }
  }
  double sum() {
    double a = product();
    for (;;) {
      if (failed()) return 0;
      if (at('+')) {
        ++p;
        a += product();
      } else if (at('-')) {
        ++p;
        a -= product();
      } else {
        return a;
      }
    }
  }
  double product() {
    double a = unary();
    for (;;) {
      if (failed()) return 0;
      if (at('*')) {
        ++p;
        a *= unary();
      } else if (at('/')) {
        ++p;
        double b = unary();
        if (failed()) return 0;
        if (b == 0) return fail("division by zero");
        a /= b;
      } else {
        return a;
      }
    }
  }
  // A sign binds looser than '^', so -2^2 is -(2^2) = -4, while the recursion accepts runs such as
  // --3. The early return leaves depth raised, which does no harm as the failure ends the parse.
  double unary() {
    if (++depth > kMaxDepth) return fail("expression nested too deeply");
    double r;
    if (at('-')) {
      ++p;
      r = -unary();
    } else if (at('+')) {
      ++p;
      r = unary();
    } else {
      r = power();
    }
    --depth;
    return r;
  }
  double power() {
    double a = primary();
    if (failed()) return 0;
    if (at('^')) {
      ++p;
      // For 2^3^2 this call reads 3^2 = 9 first, and the result is 2^9 = 512.
      double b = unary();  // right associative; 2^-1 is allowed
      if (failed()) return 0;
      if (a == 0 && b < 0) return fail("division by zero");
      a = std::pow(a, b);
    }
    return a;
  }
  double call(const std::string& name) {
    // name '(' args ')' with the '(' consumed
    double args[2] = {0, 0};
    int n = 0;
    skip();
    if (*p != ')') {
      for (;;) {
        double v = expr();
        if (failed()) return 0;
        // Surplus arguments are evaluated and counted but not stored, so the arity message can
        // give the real number.
        if (n < 2) args[n] = v;
        ++n;
        skip();
        if (*p == ',') {
          ++p;
          continue;
        }
        break;
      }
    }
    skip();
    if (*p != ')') return fail("missing ')' after the arguments of " + name);
    ++p;
    // Balances the increment primary made at '('. From here stop characters can count again.
    --parens;
    struct Fn {
      const char* name;
      int arity;
      double (*f1)(double);
      double (*f2)(double, double);
    };
    static const Fn fns[] = {
        {"abs", 1, [](double x) { return std::fabs(x); }, nullptr},
        {"sqrt", 1, [](double x) { return std::sqrt(x); }, nullptr},
        {"exp", 1, [](double x) { return std::exp(x); }, nullptr},
        {"log", 1, [](double x) { return std::log(x); }, nullptr},
        {"log10", 1, [](double x) { return std::log10(x); }, nullptr},
        {"sin", 1, [](double x) { return std::sin(x); }, nullptr},
        {"cos", 1, [](double x) { return std::cos(x); }, nullptr},
        {"tan", 1, [](double x) { return std::tan(x); }, nullptr},
        {"asin", 1, [](double x) { return std::asin(x); }, nullptr},
        {"acos", 1, [](double x) { return std::acos(x); }, nullptr},
        {"atan", 1, [](double x) { return std::atan(x); }, nullptr},
        {"floor", 1, [](double x) { return std::floor(x); }, nullptr},
        {"ceil", 1, [](double x) { return std::ceil(x); }, nullptr},
        {"int", 1, [](double x) { return std::trunc(x); }, nullptr},
        {"round", 1, [](double x) { return std::round(x); }, nullptr},
        {"atan2", 2, nullptr, [](double y, double x) { return std::atan2(y, x); }},
        {"pow", 2, nullptr, [](double x, double y) { return std::pow(x, y); }},
        {"min", 2, nullptr, [](double x, double y) { return x < y ? x : y; }},
        {"max", 2, nullptr, [](double x, double y) { return x > y ? x : y; }},
    };
    for (const Fn& f : fns) {
      if (name != f.name) continue;
      if (n != f.arity) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s takes %d argument%s, not %d", f.name, f.arity,
                      f.arity == 1 ? "" : "s", n);
        return fail(buf);
      }
      double r = f.arity == 1 ? f.f1(args[0]) : f.f2(args[0], args[1]);
      // Turns sqrt(-1) into a domain error. The minus infinity of log(0) passes here and is caught
      // by the entry points if it reaches the final result.
      if (std::isnan(r)) return fail("argument outside the domain of " + name);
      return r;
    }
    return fail("unknown function '" + name + "'");
  }
  double primary() {
    skip();
    if (at_stop() || !*p) return fail("missing operand");
    if (*p == '(') {
      ++p;
      ++parens;
      double v = expr();
      if (failed()) return 0;
      skip();
      if (*p != ')') return fail("unbalanced parenthesis: missing ')'");
      ++p;
      --parens;
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
      const char* b = p;
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
      if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
      }
      if (p == b + 1 && *b == '.') return fail("malformed number");
      if ((*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // The 'e' belongs to the number only if a digit follows: "2e3" is 2000, but "2e" reads 2
        // and leaves the 'e' unread.
        if (std::isdigit(static_cast<unsigned char>(*e))) {
          while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
          p = e;
        }
      }
      double v = 0;
      // from_chars ignores the locale, so '.' stays the decimal point even where the user's
      // setting has a comma.
      auto r = std::from_chars(b, p, v, std::chars_format::general);
      if (r.ec == std::errc::result_out_of_range) return fail("number out of range");
      if (r.ec != std::errc()) return fail("malformed number");
      return v;
    }
    if (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
      const char* b = p;
      while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
      std::string name(b, static_cast<size_t>(p - b));
      skip();
      if (*p == '(') {
        ++p;
        ++parens;
        if (++depth > kMaxDepth) return fail("expression nested too deeply");
        double v = call(name);
        --depth;
        return v;
      }
      if (name == "pi") return 3.14159265358979323846;
      if (name == "e") return 2.71828182845904523536;
      return fail("unknown name '" + name + "'");
    }
    if (*p == ')') return fail("unbalanced parenthesis: unexpected ')'");
    std::string msg = "unexpected character '";
    msg += *p;
    msg += "'";
    return fail(msg);
  }
};

// A variable reference the editor's finder sees in the text: it has to be
// substituted before evaluation.
bool unresolved_variable(const char* txt, std::string* err) {
  if (!g_varfinder) return false;
  int a = 0, b = 0;
  if (!g_varfinder(txt, &a, &b)) return false;
  int len = static_cast<int>(std::strlen(txt));
  // The finder's positions are forced into the text before slicing. The end is checked after the
  // start because its fallback is the corrected start, which gives an empty name.
  if (a < 0 || a > len) a = 0;
  if (b < a || b > len) b = a;
  *err = "unresolved variable reference '" + std::string(txt + a, static_cast<size_t>(b - a)) + "'";
  return true;
}

}  // namespace

// The whole text has to be one expression. Success returns 1 and writes *value if given; failure
// returns 0 and leaves *value alone.
extern "C" int vok_eval_expr(const char* txt, float* value) {
  t_error.clear();
  if (!txt) {
    t_error = "no expression";
    return 0;
  }
  std::string verr;
  if (unresolved_variable(txt, &verr)) {
    t_error = verr;
    return 0;
  }
  Parser ps{txt, txt, nullptr, 0, 0, {}};
  double v = ps.expr();
  if (!ps.failed()) {
    ps.skip();
    if (*ps.p == ')') ps.fail("unbalanced parenthesis: unexpected ')'");
    else if (*ps.p) ps.fail(std::string("unexpected character '") + *ps.p + "'");
  }
  // Catches what the operators let through, such as the NaN of (-8)^0.5 or the infinity of
  // 1e308*10.
  if (!ps.failed() && !std::isfinite(v)) ps.fail("result is not a finite number");
  // Tested before the cast, since converting a double beyond the float range is undefined.
  if (!ps.failed() && std::fabs(v) > 3.4028234663852886e38) ps.fail("result out of the float range");
  if (ps.failed()) {
    t_error = ps.err;
    return 0;
  }
  if (value) *value = static_cast<float>(v);
  return 1;
}

// Evaluates a leading expression and leaves the rest to the caller: "2+3;x" with ";" as stops
// gives 5 and *end at the ';'. If parsing fails, *end stays at txt and the error text is set. The
// variable finder is not consulted here.
extern "C" double vok_expr_to_double(const char* txt, char** end, const char* stops) {
  t_error.clear();
  if (end) *end = const_cast<char*>(txt);
  if (!txt) return 0;
  Parser ps{txt, txt, stops, 0, 0, {}};
  double v = ps.expr();
  if (ps.failed() || !std::isfinite(v)) {
    t_error = ps.failed() ? ps.err : "result is not a finite number";
    return 0;
  }
  if (end) *end = const_cast<char*>(ps.p);
  return v;
}

// Points into the calling thread's own string, so copy it before that thread evaluates again. It
// is empty after a success.
extern "C" const char* vok_eval_error(void) { return t_error.c_str(); }

extern "C" void vok_set_zel_varfinder(int (*fn)(const char* txt, int* start, int* end)) {
  g_varfinder = fn;
}
