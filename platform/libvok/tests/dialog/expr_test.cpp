// Expressions of dialog entries and the input filter.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "vok_dialog.h"

// Runs the expression evaluator of the dialogs through tables that pair a text with its expected
// value or with part of the expected message. vok_eval_expr answers nonzero and stores the value
// on success; on failure it answers 0, leaves the value alone and keeps the reason for
// vok_eval_error. Further tests cover the reader that stops at given characters and reports how
// far it got, the hook that finds variable references, and the filter that decides by slot letter
// what an entry accepts.
TEST(DialogExpr, ValuesOfExpressions) {
  // Some rows fix the precedence rules. Powers group from the right, so 2^3^2 is 2^9 = 512 and not
  // 64, and they bind tighter than a leading minus, so -2^2 is -4. int() cuts toward zero, giving
  // -2 for -2.9, while floor() goes down, giving -1 for -0.5.
  struct Case {
    const char* txt;
    float value;
  } cases[] = {
      {"3", 3},          {" 2.5 ", 2.5f},     {"-(-2)", 2},       {"3*-2", -6},
      {"1+2*3", 7},      {"(1+2)*3", 9},      {"2^3^2", 512},     {"-2^2", -4},
      {"2^-1", 0.5f},    {"10/4", 2.5f},      {"1e3", 1000},      {".5+.25", 0.75f},
      {"--3", 3},        {"+4", 4},           {"3 < 4", 1},       {"3 >= 4", 0},
      {"2 == 2", 1},     {"2 != 2", 0},       {"1+1 <= 2", 1},    {"abs(-3)", 3},
      {"sqrt(16)", 4},   {"max(2, 7)", 7},    {"min(2,7)", 2},    {"int(-2.9)", -2},
      {"round(2.5)", 3}, {"floor(-0.5)", -1}, {"pow(2,10)", 1024}, {"2*pi", 6.2831855f},
      {"log(e)", 1},     {"atan2(1,1)*4", 3.1415927f},             {"( ( ( 1 ) ) )", 1},
  };
  for (const Case& c : cases) {
    // No row expects this number, so a call that reports success without storing a value is
    // caught.
    float v = -12345;
    EXPECT_NE(vok_eval_expr(c.txt, &v), 0) << c.txt << ": " << vok_eval_error();
    EXPECT_FLOAT_EQ(v, c.value) << c.txt;
  }
}

TEST(DialogExpr, ErrorsAreClearAndLeaveTheValue) {
  // The two overflow rows fail for different reasons: 1e39 fits a double but exceeds the float
  // maximum of about 3.4e38, while 10^400 exceeds the double range as well.
  struct Case {
    const char* txt;
    const char* why;
  } cases[] = {
      {"1/0", "division by zero"},
      {"1/(2-2)", "division by zero"},
      {"0^-1", "division by zero"},
      {"foo+1", "unknown name 'foo'"},
      {"foo(1)", "unknown function 'foo'"},
      {"(1+2", "missing ')'"},
      {"1+2)", "unexpected ')'"},
      {")", "unexpected ')'"},
      {"", "missing operand"},
      {"   ", "missing operand"},
      {"1+", "missing operand"},
      {"2**3", "unexpected character '*'"},
      {"3 4", "unexpected character '4'"},
      {"1e39", "float range"},
      {"10^400", "not a finite number"},
      {"sqrt(-1)", "domain"},
      {"max(1)", "takes 2 arguments"},
      {"abs(1,2)", "takes 1 argument"},
      {"$1+2", "unexpected character '$'"},
      {"1.2.3", "unexpected character '.'"},
      {".", "malformed number"},
  };
  for (const Case& c : cases) {
    float v = 42;
    EXPECT_EQ(vok_eval_expr(c.txt, &v), 0) << c.txt;
    EXPECT_NE(std::strstr(vok_eval_error(), c.why), nullptr) << c.txt << ": " << vok_eval_error();
    EXPECT_EQ(v, 42) << c.txt;
  }
  EXPECT_EQ(vok_eval_expr(nullptr, nullptr), 0);
  // Deep nesting is refused, not a stack overflow.
  std::string deep(100000, '(');
  EXPECT_EQ(vok_eval_expr(deep.c_str(), nullptr), 0);
  EXPECT_NE(std::strstr(vok_eval_error(), "nested too deeply"), nullptr);
  // Signs nest without any parenthesis, so a long run of them needs the same limit.
  std::string minus(100000, '-');
  minus += "1";
  EXPECT_EQ(vok_eval_expr(minus.c_str(), nullptr), 0);
  float ok = 0;
  EXPECT_NE(vok_eval_expr("3", &ok), 0);
  // A success clears the message left by the failure before it.
  EXPECT_STREQ(vok_eval_error(), "");
}

TEST(DialogExpr, ReaderStopsAtStopCharacters) {
  const char* t = "2*(1:3):5:x";
  char* end = nullptr;
  // Inside parentheses ':' is no stop, so the first term fails to close.
  EXPECT_EQ(vok_expr_to_double(t, &end, ":"), 0);
  // A result of 0 could be a real value, so failure is told by end still standing at the start.
  EXPECT_EQ(end, t);
  t = "2*3:4+1:0";
  double v = vok_expr_to_double(t, &end, ":");
  EXPECT_EQ(v, 6);
  EXPECT_EQ(*end, ':');
  // end stands on the stop character itself, and the caller has to step over it before reading the
  // next term.
  v = vok_expr_to_double(end + 1, &end, ":");
  EXPECT_EQ(v, 5);
  EXPECT_STREQ(end, ":0");
  t = "abc";
  vok_expr_to_double(t, &end, ":");
  EXPECT_EQ(end, t);
  t = "7 rest";
  EXPECT_EQ(vok_expr_to_double(t, &end, nullptr), 7);
  // Without stop characters the reader ends where the expression does, past the blank.
  // vok_eval_expr instead refuses trailing text, as with "3 4".
  EXPECT_STREQ(end, "rest");
}

namespace {
// Reports the first reference as a half-open range: in "3*@gain" start is 2 and end is 7. Without
// a reference it answers 0 and leaves both untouched.
int finder(const char* txt, int* start, int* end) {
  const char* p = std::strpbrk(txt, "@$");
  if (!p) return 0;
  *start = static_cast<int>(p - txt);
  const char* q = p + 1;
  while (*q && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
  *end = static_cast<int>(q - txt);
  return 1;
}
}  // namespace

TEST(DialogExpr, VariableReferencesNeedTheEditorsSubstitution) {
  vok_set_zel_varfinder(finder);
  float v = 0;
  EXPECT_EQ(vok_eval_expr("3*@gain", &v), 0);
  EXPECT_NE(std::strstr(vok_eval_error(), "unresolved variable reference '@gain'"), nullptr);
  EXPECT_NE(vok_eval_expr("3*2", &v), 0);
  // The hook outlives the test and has to be taken out, since another test expects a plain
  // "unexpected character '$'".
  vok_set_zel_varfinder(nullptr);
}

TEST(DialogFilter, DefaultFilterBySlotLetter) {
  // A value of -1 means the filter stored nothing. An empty text is refused for 'f' and 'i' but
  // gives the blank value for 'g' and 'j'. For 'i' the result must be whole, so 2.5 fails and 4/2
  // passes as 2. A 't' slot takes any text and stores no number.
  struct Case {
    const char* txt;
    char slot;
    int accepted;
    float value;
  } cases[] = {
      {"2+3", 'f', 1, 5},   {"", 'f', 0, -1},      {"", 'g', 1, VOK_BLANK_ENTRY}, {"  ", 'G', 1, VOK_BLANK_ENTRY},
      {"2.5", 'i', 0, -1},  {"4/2", 'i', 1, 2},    {"", 'i', 0, -1},              {"", 'j', 1, VOK_BLANK_ENTRY},
      {"x", 'f', 0, -1},    {"anything", 't', 1, -1}, {"1/0", 'F', 0, -1},        {"-3", 'J', 1, -3},
  };
  for (const Case& c : cases) {
    float v = -1;
    EXPECT_EQ(vok_default_filter(c.txt, c.slot, &v) != 0, c.accepted != 0) << c.txt << " " << c.slot;
    EXPECT_EQ(v, c.value) << c.txt << " " << c.slot;
  }
}
