// The program language on its own: evaluation, exceptions, compile errors, user break.
#include <gtest/gtest.h>

#include <cmath>

#include "prog_engine.h"

using namespace vokprog;

namespace {

// Turns program source into something runnable and checks what it does. A test passes source to
// compile, which keeps either a program with a Machine built on it or a list of errors. m stays
// null whenever prog is null, so a test has to check prog before it touches m. The usual order
// after that is init, then runMethod with a method index and one Binding per parameter, then a
// look at the bound host variables and the returned RunStatus. Program failures come back as a
// status and an error kind, not as C++ exceptions.
struct Compiled {
  std::shared_ptr<const Program> prog;
  std::vector<CompileError> errors;
  std::unique_ptr<Machine> m;
};

// The errors go into the returned struct even when no program results, so a caller can print them
// or compare them. The Machine is built on the finished program but not initialised; that is left
// to the test.
Compiled compile(const std::string& src, const CompileOptions& opt = {}) {
  Compiled c;
  c.prog = compileProgram(src, opt, c.errors);
  if (c.prog) c.m = std::make_unique<Machine>(c.prog);
  return c;
}

// Gives one line per error in the form "2:7: unknown name 'y'", for use in assertion messages.
std::string errorsText(const std::vector<CompileError>& errs) {
  std::string s;
  for (auto& e : errs) s += std::to_string(e.pos.line) + ":" + std::to_string(e.pos.col) + ": " + e.message + "\n";
  return s;
}

// Runs "method main(out float r)" of a program once and returns r.
float runForResult(const std::string& body, const std::string& prelude = "", RunStatus* st = nullptr,
                   std::string* kind = nullptr) {
  Compiled c = compile(prelude + "\nmethod main(out float r) {\n" + body + "\n}\n");
  EXPECT_TRUE(c.prog) << errorsText(c.errors) << body;
  // EXPECT_TRUE does not leave the function, so this return keeps the null machine from being
  // used. NAN equals nothing, so a caller's comparison fails as well. st and kind are not written
  // on this path.
  if (!c.prog) return NAN;
  EXPECT_EQ(c.m->init(), RunStatus::Ok) << c.m->errorText();
  // A preset that none of the evaluation cases expects. If the program stops before it assigns r,
  // this value comes back, and the exception tests rely on that.
  float r = -12345;
  Binding b;
  b.data = &r;
  // Index 0 is main as long as the prelude defines no method of its own; plain functions there do
  // not take an index.
  RunStatus s = c.m->runMethod(0, &b);
  // A caller that passes st judges the status itself; without it anything but Ok is a failure.
  // This lets the same helper serve programs that are meant to throw.
  if (st) *st = s;
  else EXPECT_EQ(s, RunStatus::Ok) << c.m->errorKind() << ": " << c.m->errorText();
  if (kind) *kind = c.m->errorKind();
  return r;
}

// prelude is placed before the method and holds globals and functions; body becomes the inside of
// main and leaves its answer in r. Results are compared as float, so several checks are often
// packed into one number by weights.
struct EvalCase {
  const char* name;
  const char* prelude;
  const char* body;
  float expected;
};

TEST(ProgLang, EvaluatesExpressionsAndStatements) {
  // Some results traced: in the increment case i++ gives 5 and ++i gives 7, so j is 12, i goes 7,
  // 5, 15, 30, and r is 3012. For the casts, (char)300 is 44 and (byte)-1 is 255, so 3 - 3 + 44 +
  // 255 is 299. In "texts", t holds "abc" cut from "abcdef", which gives 60 + 3 + 100 + 1000. The
  // bit case shows & binding before ^: 255 ^ 16 is 239.
  const EvalCase cases[] = {
      {"precedence", "", "r = 2 + 3 * 4 - 10 / 3;", 11},
      {"int division truncates toward zero", "", "r = -7 / 2 * 10 + -7 % 2;", -31},
      {"int and float mix", "", "r = 7 / 2.0 + 7 / 2;", 6.5f},
      {"bit operators by precedence", "", "r = (0xF0 | 0x0F) ^ (1 << 4) & ~0;", 239},
      {"arithmetic shift of a negative", "", "r = -16 >> 2;", -4},
      {"comparisons and logic", "",
       "r = (3 < 4) + (4 <= 4) * 2 + (5 == 6) * 4 + (!0) * 8 + (1 && 0) * 16 + (0 || 2) * 32;", 43},
      {"short circuit skips the right side", "int calls; int bump() { calls++; return 1; }",
       "calls = 0; if (0 && bump()) r = 1; if (1 || bump()) r = 2; r = calls;", 0},
      {"ternary", "", "int a = 3; r = a > 2 ? a * 2 : -1;", 6},
      {"increments and compound assignment", "",
       "int i = 5; int j = i++ + ++i; i -= 2; i *= 3; i <<= 1; r = i * 100 + j;", 3012},
      {"float increment", "", "float x = 1.5; x++; ++x; x -= 0.5; r = x;", 3.0f},
      {"while with break and continue", "",
       "int s = 0; int k = 0; while (1) { k++; if (k > 15) break; if (k % 2 == 0) continue; s += k; } r = s;", 64},
      {"nested for with a declaration", "",
       "int s = 0; for (int a = 0; a < 5; a++) for (int b = 0; b < 5; b++) { if (b > a) break; s++; } r = s;", 15},
      {"for with comma and continue", "",
       "int s = 0; int i; int j; for (i = 0, j = 10; i < j; i++, j--) { if (i == 2) continue; s += j - i; } r = s;",
       24},
      {"do-while runs once", "", "int n = 0; do n += 10; while (0); do n++; while (n < 13); r = n;", 13},
      {"recursion", "int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }", "r = fact(6);", 720},
      {"math functions", "", "r = sqrt(16.0) + pow(2, 3) + fabs(-1.5) + floor(2.7) + abs(-2);", 17.5f},
      {"casts", "", "r = (int)3.9 + (int)-3.9 + (char)300 + (byte)-1;", 299},
      {"char variables are signed bytes", "", "char c = 200; byte b = 300; r = c * 1000 + b;", -55956},
      {"int overflow wraps", "", "int x = 2147483647; x = x + 1; r = x < 0;", 1},
      {"float to int saturates", "", "int x = 1e20; int y = -1e20; r = (x == 2147483647) + (y < 0);", 2},
      {"arrays with initialiser lists", "",
       "float a[5] = {1, 2, 3}; float s = 0; for (int i = 0; i < dim(a); i++) s += a[i]; a[4] = 10; r = s + a[4] + dim(a);",
       21},
      {"dynamic arrays resize", "",
       "float a[]; resize(a, 3); a[2] = 7; resize(a, 5); float b[] = {1, 2}; r = a[2] + dim(a) + dim(b);", 14},
      {"array assignment copies", "", "int a[3] = {1, 2, 3}; int b[] ; b = a; b[0] = 9; r = a[0] * 10 + b[0] + dim(b);",
       22},
      {"arrays pass by reference",
       "void fill(float v[], float x) { for (int i = 0; i < dim(v); i++) v[i] = x * i; }",
       "float b[4]; fill(b, 2); r = b[3];", 6},
      {"texts", "",
       "char s[16] = \"abc\"; strcat(s, \"def\"); char t[4]; strcpy(t, s); "
       "r = strlen(s) * 10 + strlen(t) + (strcmp(s, \"abcdef\") == 0) * 100 + (strcmp(t, \"abd\") < 0) * 1000;",
       1163},
      {"text assignment truncates to the array", "", "char t[3]; t = \"hello\"; r = strlen(t) * 10 + (t[1] == 'e');", 21},
      {"dynamic text takes its length", "", "char t[] = \"hello\"; r = dim(t);", 6},
      {"sprintf", "",
       "char buf[32]; int n = sprintf(buf, \"%d-%.2f-%s|%3c\", 42, 1.5, \"x\", 'z'); "
       "r = (strcmp(buf, \"42-1.50-x|  z\") == 0) * 100 + n;",
       113},
      {"atoi and atof", "", "r = atoi(\"12abc\") + atof(\"0.5\") + atoi(\"99999999999\") / 1000000000;", 14.5f},
      {"string constant index", "", "r = \"abc\"[1] + \"abc\"[3];", 98},
      {"text constants pass to char array parameters",
       "int count(char t[], int c) { int n = 0; for (int i = 0; t[i]; i++) if (t[i] == c) n++; return n; }",
       "r = count(\"banana\", 'a');", 3},
      {"globals keep values", "float g = 2.5; float twice(float x) { return 2 * x; }", "g = twice(g); r = g;", 5},
      {"block scopes", "", "int x = 1; { int x = 5; x++; } r = x;", 1},
  };
  // Each case compiles its own program and machine, so globals from one cannot reach the next, and
  // a failing case does not stop the others.
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.name);
    float r = runForResult(c.body, c.prelude);
    EXPECT_FLOAT_EQ(r, c.expected);
  }
}

TEST(ProgLang, GlobalsPersistAndInitResetRestart) {
  Compiled c = compile(
      "int count = 10;\n"
      "void init() { count = count + 5; }\n"
      "void reset() { count = 0; }\n"
      "method main(out float r) { count++; r = count; }\n");
  ASSERT_TRUE(c.prog) << errorsText(c.errors);
  float r = 0;
  Binding b;
  b.data = &r;
  ASSERT_EQ(c.m->init(), RunStatus::Ok);
  ASSERT_EQ(c.m->runMethod(0, &b), RunStatus::Ok);
  // The initialiser sets 10, init() adds 5 and main counts up once: 16. The next run gives 17
  // because globals outlive a run.
  EXPECT_EQ(r, 16);
  c.m->runMethod(0, &b);
  EXPECT_EQ(r, 17);
  ASSERT_EQ(c.m->reset(), RunStatus::Ok);
  c.m->runMethod(0, &b);
  // reset() left count at 0, so the following run yields 1.
  EXPECT_EQ(r, 1);
  ASSERT_EQ(c.m->init(), RunStatus::Ok);
  c.m->runMethod(0, &b);
  // Init applies the initialisers again before it runs init(). Without that, the count of 1 would
  // lead to 1 + 5 + 1 = 7 instead of 16.
  EXPECT_EQ(r, 16);
}

TEST(ProgLang, RuntimeExceptionsAndCatch) {
  // kind is compared just for cases that end in an exception. An r of -12345 is the preset of
  // runForResult and shows that the failing statement stored nothing.
  struct Case {
    const char* body;
    RunStatus status;
    const char* kind;
    float r;
  } cases[] = {
      {"int z = 0; r = 1 / z;", RunStatus::Exception, "badop", -12345},
      {"int a[3]; r = a[3];", RunStatus::Exception, "badarg:index", -12345},
      {"int a[3]; a[-1] = 2;", RunStatus::Exception, "badarg:index", -12345},
      {"float a[2]; float b[3]; a = b;", RunStatus::Exception, "badarg:array:dim", -12345},
      // caught
      {"int z = 0; try { r = 1 / z; } catch { r = 7; }", RunStatus::Ok, "", 7},
      {"int a[2]; try { a[5] = 1; r = 1; } catch (\"badarg\") { r = 2; } catch { r = 3; }", RunStatus::Ok, "", 2},
      {"int a[2]; try { a[5] = 1; } catch (\"badop\") { r = 2; } catch (\"badarg:index\") { r = 4; }", RunStatus::Ok, "", 4},
      {"int a[2]; try { a[5] = 1; } catch (\"badop\") { r = 2; }", RunStatus::Exception, "badarg:index", -12345},
      {"int z = 0; char k[16]; char t[64]; try { z = 5 % z; } catch { errtype(k); errtext(t); } "
       "r = (strcmp(k, \"badop\") == 0) + (strlen(t) > 0) * 2;",
       RunStatus::Ok, "", 3},
  };
  // The caught cases fix the matching rules: handlers are tried in order and the first match wins,
  // "badarg" also takes "badarg:index", and a catch without a kind takes what is left. If no
  // handler matches, the exception leaves the method with its kind intact.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    RunStatus st;
    std::string kind;
    // Passing st turns off the helper's own demand for Ok, which would fail the uncaught cases.
    float r = runForResult(c.body, "", &st, &kind);
    EXPECT_EQ(st, c.status);
    if (c.status == RunStatus::Exception) EXPECT_EQ(kind, c.kind);
    EXPECT_FLOAT_EQ(r, c.r);
  }
}

TEST(ProgLang, ExceptionCarriesItsPosition) {
  Compiled c = compile("method main(out float r) {\n  int z = 0;\n  r = 4 / z;\n}\n");
  ASSERT_TRUE(c.prog);
  float r = 0;
  Binding b;
  b.data = &r;
  c.m->init();
  ASSERT_EQ(c.m->runMethod(0, &b), RunStatus::Exception);
  EXPECT_EQ(c.m->errorPos().line, 3);
  // In "  r = 4 / z;" column 9 is the division sign, so the position names the operator that
  // failed and not the start of the statement.
  EXPECT_EQ(c.m->errorPos().col, 9);
}

TEST(ProgLang, DeepRecursionIsAnExceptionNotACrash) {
  RunStatus st;
  std::string kind;
  // down has no end condition, so the call can finish only through the machine's own limit. The
  // returned r has no meaning here and is dropped.
  runForResult("r = down(1);", "int down(int n) { return down(n + 1); }", &st, &kind);
  EXPECT_EQ(st, RunStatus::Exception);
  EXPECT_EQ(kind, "badop");
}

// line and col count from 1, and msg needs to be just a part of the reported message.
struct ErrCase {
  const char* src;
  int line, col;
  const char* msg;
};

TEST(ProgLang, CompileErrorsHaveLineAndColumn) {
  // The positions follow a few rules. A missing ';' is reported at the token found instead, even
  // on the next line, while an unclosed string, comment or block is reported where it opens. A tab
  // counts as one column, so "\tbreak" is at column 2.
  const ErrCase cases[] = {
      {"method main(out float r) {\n  r = y;\n}", 2, 7, "unknown name 'y'"},
      {"float sq(float x) { return x * x; }\nmethod main(out float r) { r = sq(1, 2); }", 2, 32,
       "wrong number of arguments to 'sq' (2 given, 1 expected)"},
      {"method main(out float r) { r = sqrt(1, 2); }", 1, 32, "wrong number of arguments to 'sqrt'"},
      {"method main(out float r) {\n  r = 1\n}", 3, 1, "expected ';'"},
      {"method main(out float r) { r = nosuch(1); }", 1, 32, "unknown function 'nosuch'"},
      {"method m(in float x) { x = 1; }", 1, 26, "'x' is an input"},
      {"method m(out float r) {\n\tbreak;\n}", 2, 2, "'break' outside a loop"},
      {"method m(out float r) { char s[4] = \"abc; \n}", 1, 37, "line end inside a string"},
      {"method m(out float r) { char s[4] = \"abc; }", 1, 37, "unterminated string"},
      {"method m(out float r) { float a[2]; resize(a, 4); }", 1, 44, "'resize' needs an array variable declared without a size"},
      {"method m(out float r) {\n  Gadget g;\n}", 2, 3, "unknown type 'Gadget'"},
      {"method m(out float r) { r = 1 @ 2; }", 1, 31, "unexpected character '@'"},
      {"#include <stdio.h>\nmethod m() {}", 1, 1, "unknown directive '#include'"},
      {"method m(out float r) { r = \"x\" + 1; }", 1, 33, "arithmetic needs numbers"},
      {"method m(out float r) { int a[2]; int b = a; }", 1, 43, "cannot initialise 'b'"},
      {"method m(out float r) { printf(\"%d %s\\n\", 1); }", 1, 25, "the format takes 2, 1 given"},
      {"method m(out float r) { r = 1; \n/* never closed", 2, 1, "unterminated comment"},
      {"int f() { return 1; }\nint f() { return 2; }", 2, 1, "'f' is defined twice"},
      {"method m(out float r) { r = 1 }", 1, 31, "expected ';'"},
      {"method m(out float r) { if (r) { r = 1; }", 1, 23, "missing '}'"},
      {"#import <no_such_library_here>\nmethod m() {}", 1, 1, "cannot find class library"},
      {"method m(in char t[]) {}", 1, 10, "a text pin needs a length"},
      {"int a[0];", 1, 7, "an array dimension must be positive"},
      {"void f(float v[]) { v[0] = 1; }\nmethod m(in float w[2]) { f(w); }", 2, 29,
       "'w' is an input and cannot be passed to a function"},
      {"void f(float v[]) {}\nmethod m() { f(NULL); }", 2, 16, "an array is needed"},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.src);
    Compiled r = compile(c.src);
    // These are ASSERTs because front() on an empty list would be undefined; a failure here ends
    // the whole test, not just this case.
    ASSERT_FALSE(r.prog);
    ASSERT_FALSE(r.errors.empty());
    // The first error is the one compared; later entries in the list are not looked at.
    const CompileError& e = r.errors.front();
    EXPECT_EQ(e.pos.line, c.line) << e.message;
    EXPECT_EQ(e.pos.col, c.col) << e.message;
    EXPECT_NE(e.message.find(c.msg), std::string::npos) << e.message;
    // The offset agrees with line and column.
    std::string src = c.src;
    int line = 1, col = 1;
    // The size check keeps the walk inside the text when an error is reported at or beyond its
    // end.
    for (int i = 0; i < e.pos.offset && i < static_cast<int>(src.size()); ++i) {
      if (src[static_cast<size_t>(i)] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    EXPECT_EQ(line, e.pos.line);
    EXPECT_EQ(col, e.pos.col);
  }
}

TEST(ProgLang, DeepNestingIsReportedNotACrash) {
  // The parentheses are balanced, so depth is the one thing wrong with this program, and the
  // compiler has to give up with an error before its own stack runs out.
  std::string deep = "method m(out float r) { r = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; }";
  Compiled c = compile(deep);
  ASSERT_FALSE(c.prog);
  EXPECT_NE(c.errors[0].message.find("nested too deeply"), std::string::npos);
  // The same for nested blocks. Here it is enough that no program results; the message is left
  // open.
  std::string blocks = "method m() " + std::string(3000, '{') + std::string(3000, '}');
  Compiled d = compile(blocks);
  ASSERT_FALSE(d.prog);
}

TEST(ProgLang, UserBreakStopsAnInfiniteLoop) {
  Compiled c = compile("int n; method main() { while (1) { n++; } }");
  ASSERT_TRUE(c.prog) << errorsText(c.errors);
  int polls = 0;
  // The machine polls this while it runs and stops when it returns true. The counter is captured
  // by reference, so the test can see how often it was asked.
  c.m->userBreak = [&] { return ++polls >= 3; };
  c.m->init();
  EXPECT_EQ(c.m->runMethod(0, nullptr), RunStatus::UserBreak);
  // Exactly three polls: the first true answer ends the run and nothing asks again.
  EXPECT_EQ(polls, 3);
  // The machine stays usable.
  polls = 0;
  // With the counter back at 0 the second run has to loop through its polls again, which shows
  // that the earlier break left no stop state behind.
  EXPECT_EQ(c.m->runMethod(0, nullptr), RunStatus::UserBreak);
  // A user break is no exception that try catches.
  Compiled t = compile("method main() { try { for (;;) {} } catch { } }");
  ASSERT_TRUE(t.prog);
  // Breaks at the first poll, while the loop is inside the try. If catch took it, the method would
  // end with Ok.
  t.m->userBreak = [] { return true; };
  t.m->init();
  EXPECT_EQ(t.m->runMethod(0, nullptr), RunStatus::UserBreak);
}

TEST(ProgLang, MethodsDescribeTheirPins) {
  Compiled c = compile(
      "method run(in float x \"the input\", in float v[3], in char name[8] \"a name\", out float y \"twice x\",\n"
      "           out float w[], out int n, out char msg[20]) {\n"
      "  y = 2 * x;\n"
      "  resize(w, 3);\n"
      "  for (int i = 0; i < 3; i++) w[i] = v[i] + 1;\n"
      "  n = strlen(name);\n"
      "  sprintf(msg, \"hello %s\", name);\n"
      "}\n"
      "method other(out float z) { z = 1; }\n");
  ASSERT_TRUE(c.prog) << errorsText(c.errors);
  // Methods are listed in source order, and the position in this list is the index that runMethod
  // takes.
  const auto& ms = programMethods(*c.prog);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].name, "run");
  EXPECT_EQ(ms[1].name, "other");
  // The sizes are asserted before the indexing that follows, which would otherwise read past the
  // end.
  ASSERT_EQ(ms[0].params.size(), 7u);
  EXPECT_EQ(ms[0].params[0].help, "the input");
  EXPECT_FALSE(ms[0].params[0].out);
  EXPECT_EQ(ms[0].params[1].type.k, TK::Array);
  EXPECT_EQ(ms[0].params[1].type.dim, 3);
  EXPECT_EQ(ms[0].params[2].type.elem, TK::Char);
  EXPECT_EQ(ms[0].params[3].help, "twice x");
  EXPECT_TRUE(ms[0].params[3].out);
  // An array pin declared without a size has dim -1; its length is settled at run time through the
  // binding.
  EXPECT_EQ(ms[0].params[4].type.dim, -1);
  EXPECT_EQ(ms[0].params[5].type.k, TK::Int);

  // n is a float although the pin is declared int: the host storage of a numeric pin is float, and
  // the machine converts.
  float x = 1.5f, v[3] = {1, 2, 3}, y = 0, n = 0;
  char name[8] = "bob";
  char msg[20] = "";
  std::vector<float> w;
  struct Dyn {
    // Called when the program resizes w. The vector may move its storage as it grows, so data and
    // count must both be refreshed before the program writes on; ctx carries the vector, as a
    // static function has no object of its own.
    static bool resize(Binding* b, int32_t k) {
      auto* vec = static_cast<std::vector<float>*>(b->ctx);
      vec->resize(static_cast<size_t>(k));
      b->data = vec->data();
      b->count = k;
      return true;
    }
  };
  // One binding per parameter, in the order of declaration. Scalars need just data, while arrays
  // and texts also need count so that accesses can be bounded.
  Binding bs[7];
  bs[0].data = &x;
  bs[1].data = v;
  bs[1].count = 3;
  bs[2].data = name;
  bs[2].count = 8;
  bs[3].data = &y;
  // No data or count is given: w starts empty and gets its storage from the callback at resize(w,
  // 3).
  bs[4].resize = Dyn::resize;
  bs[4].ctx = &w;
  bs[5].data = &n;
  bs[6].data = msg;
  bs[6].count = 20;
  c.m->init();
  ASSERT_EQ(c.m->runMethod(0, bs), RunStatus::Ok) << c.m->errorText();
  // With x = 1.5, y is 3; w[2] is v[2] + 1 = 4; and n is the length of "bob", not the 8 bytes of
  // its buffer.
  EXPECT_EQ(y, 3.0f);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[2], 4.0f);
  EXPECT_EQ(n, 3.0f);
  EXPECT_STREQ(msg, "hello bob");
  // Writing past a text pin is cut at its length.
  char longname[8] = "abcdefg";
  // Bindings are handed over on each run, so a changed pointer is enough to switch the input; no
  // new init is needed.
  bs[2].data = longname;
  ASSERT_EQ(c.m->runMethod(0, bs), RunStatus::Ok);
  EXPECT_STREQ(msg, "hello abcdefg");
  EXPECT_EQ(msg[19], 0);
}

TEST(ProgLang, ExternVariablesAreBoundToHostStorage) {
  CompileOptions opt;
  // The order of these entries gives the index for bindExtern. The last field marks an input,
  // which the program may read but not assign.
  opt.externs.push_back({"X", Type::scalar(TK::Float), true});
  opt.externs.push_back({"Y", Type::array(TK::Float, 3), false});
  opt.externs.push_back({"T", Type::array(TK::Char, 12), false});
  Compiled c = compile("void main() { for (int i = 0; i < 3; i++) Y[i] = X * i; sprintf(T, \"x=%g\", X); }", opt);
  ASSERT_TRUE(c.prog) << errorsText(c.errors);
  float x = 2, y[3] = {0, 0, 0};
  char t[12] = "";
  Binding bx{&x, 1}, by{y, 3}, bt{t, 12};
  // The program works directly on this storage, so the arrays must outlive the run, and they are
  // bound before the machine is initialised.
  c.m->bindExtern(0, bx);
  c.m->bindExtern(1, by);
  c.m->bindExtern(2, bt);
  // A plain "void main()" counts as a method here and is run by index, without bindings because it
  // has no parameters.
  ASSERT_EQ(programMethods(*c.prog).size(), 1u);
  c.m->init();
  ASSERT_EQ(c.m->runMethod(0, nullptr), RunStatus::Ok) << c.m->errorText();
  EXPECT_EQ(y[2], 4.0f);
  EXPECT_STREQ(t, "x=2");
  // An input extern cannot be assigned.
  Compiled bad = compile("void main() { X = 1; }", opt);
  EXPECT_FALSE(bad.prog);
}

}  // namespace
