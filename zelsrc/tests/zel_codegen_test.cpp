// The code-line language, C generation and the make file over small circuits
// made in the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "folders/code_lines.h"
#include "folders/codegen.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "shell/dialogs.h"
#include "shell/make_code.h"
#include "zel_test_util.h"

namespace {

// Closing part with the Cancel and Ok buttons, appended to the entries of a test format. Its own
// directives do not count as arguments: ZelFindArgs reports 4 for a format of four entries
// followed by this text.
const char kEnd[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Takes over an allocated string and frees it after copying. Null becomes "<null>", so a missing
// result can be compared like any other text.
std::string Str(char* p) {
  std::string s = p ? p : "<null>";
  std::free(p);
  return s;
}

class Codegen : public ::testing::Test {
 protected:
  // Puts the global state of the generator into a known condition. Tests switch the mode flags on
  // and leave them on, so each test relies on this reset and not on the one before it. The code
  // names are reset too, as names already given out would cause other suffixes.
  void SetUp() override {
    zt::SetUpEditor();
    ZelInstallCodegenHooks();
    gZelCodegenHooks.alert = nullptr;
    giMakeObjectOnly = giVarsFromArgList = giVarsFromGetOpt = giVarsFromDeclarations = 0;
    ZelResetCodeNames();
    // Takes the global-variable icon away for the test and keeps the returned one for TearDown to
    // put back.
    saved_global_ = ZelGlobalVarIcon(nullptr);
    box_ = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    zel_set_iconlabel(box_, "box");
  }
  // The variable code is told to let go of the box before the box is removed, so that it does not
  // hold on to a removed icon.
  void TearDown() override {
    ZelResolveVarsWithSlotsOf(nullptr);
    ZelVariablesForgetIcon(box_);
    RemoveUnit(box_);
    ZelGlobalVarIcon(saved_global_);
    ZelResetCodeNames();
  }
  // A dialog of the format: texts by text slot, values by numeric slot.
  static unitptr Dialog(const std::string& fmt, const std::vector<std::string>& texts, const std::vector<float>& values) {
    unitptr w = makeQueryWdw("Dialog", fmt.c_str(), 0);
    // Text k goes to output k + 1. Numeric entries have a text as well, so texts counts all
    // entries, while values counts the numeric ones only: in the table test the third text is
    // Name, but the third value, 7, belongs to the fourth entry.
    for (size_t k = 0; k < texts.size(); ++k) VokOutStrCpy(w, static_cast<int>(k) + 1, 0, texts[k].c_str());
    for (size_t k = 0; k < values.size(); ++k)
      if (float* v = ZelValuePin(w, 0, static_cast<int>(k))) *v = values[k];
    return w;
  }
  // An icon in the box wrapping a counter, with the code line and creation dialog.
  unitptr Icon(const char* label, int serial, const char* line, unitptr creation = nullptr) {
    unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, counter(0, ZelWrappedUnit(box_)), box_);
    IconRecord* r = ZelIconRecord(icon);
    zel_set_iconlabel(icon, label);
    r->serial = serial;
    // The record already owns a code line, which is freed before the new heap copy takes its
    // place.
    std::free(r->src1);
    r->src1 = VokStrDup(line);
    // The dialog is only lent to the record here. The test that made it removes it and sets the
    // pointer back to null.
    r->creation_dialog = creation;
    return icon;
  }
  // Takes away the user dialog given to the root icon.
  static void ClearRootDialog() {
    // The root icon outlives the test, so a dialog given to it would still be there for the next
    // one. The names are freed one by one, then their array, and the count returns to 0 to match
    // the null array.
    IconRecord* root = ZelIconRecord(guRootIcon);
    remove_unit(root->user_dialog);
    root->user_dialog = nullptr;
    for (int k = 0; k < root->nvars; ++k) std::free(root->var_names[k]);
    std::free(root->var_names);
    root->var_names = nullptr;
    root->nvars = 0;
  }
  unitptr box_ = nullptr, saved_global_ = nullptr;
};

// Every literal of a text: a small lexer of C string literals.
bool ValidLiterals(const std::string& c) {
  // Tells whether the scan is inside a literal. Outside, just a double quote matters, so a quote
  // in a C comment would also open a literal.
  bool in = false;
  for (size_t k = 0; k < c.size(); ++k) {
    char ch = c[k];
    if (!in) {
      if (ch == '"') in = true;
      continue;
    }
    if (ch == '\n' || static_cast<unsigned char>(ch) < 0x20) return false;
    // Two question marks in a row could begin a trigraph, so the encoder has to break them up with
    // a backslash.
    if (ch == '?' && k + 1 < c.size() && c[k + 1] == '?') return false;
    if (ch == '\\') {
      // Steps over the escaped character, so that an escaped quote does not end the literal. A
      // backslash with nothing after it is rejected.
      ++k;
      if (k >= c.size() || !std::strchr("\\\"?ntr01234567", c[k])) return false;
      continue;
    }
    if (ch == '"') in = false;
  }
  // A literal still open at the end makes the text invalid.
  return !in;
}

TEST(CodeLines, StringLiteralEncoder) {
  // With safe set, the characters $, @ and #, which have a meaning in code lines, become octal
  // escapes. An octal escape ends after three digits, so "\0441" is '$' followed by '1'. With
  // chain set, the literal is split after a newline, but a newline at the very end opens no empty
  // piece.
  struct {
    const char* text;
    bool safe, chain;
    const char* want;
  } cases[] = {
      {"plain", false, false, "\"plain\""},
      {"say \"hi\"", false, false, "\"say \\\"hi\\\"\""},
      {"back\\slash", false, false, "\"back\\\\slash\""},
      {"a\tb\rc\x01", false, false, "\"a\\tb\\rc\\001\""},
      {"?\?=x?\?", false, false, "\"?\\?=x?\\?\""},
      {"*/ end", false, false, "\"*/ end\""},
      {"a\nb\n", false, true, "\"a\\n\"\n      \"b\\n\""},
      {"a\nb", false, false, "\"a\\nb\""},
      {"$1 @2 #(", true, false, "\"\\0441 \\1002 \\043(\""},
  };
  for (const auto& c : cases) {
    std::string got = ZelCStringLiteral(c.text, c.safe, c.chain);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_TRUE(ValidLiterals(got)) << got;
  }
}

TEST_F(Codegen, ExpandSrcLineTable) {
  std::string fmt = std::string(" N %i %n X %f %n Name %20t %n Big %i %n Blank %i %n") + kEnd;
  // By numeric slot the values are N 3, X 2.5, Big 7 and Blank 0. By entry, Name is number 2,
  // which is the number that @2 uses.
  unitptr d = Dialog(fmt, {"3", "2.5", "say \"hi\"\nline two", "7", " "}, {3, 2.5f, 7, 0});
  unitptr icon = Icon("gain", 3, "", d);
  ZelIconRecord(icon)->creation_dialog = d;
  std::string runtime = ZelWrappedUnit(icon)->name;
  // The runtime name carries a '#' and a number, and the code line must not: "#(" is expected to
  // give "counter(" alone.
  ASSERT_EQ(runtime.substr(0, 8), "counter#");
  // A $ or # with a number reads a numeric slot, as an integer or a float: $0 gives 3, #1 gives
  // 2.5, and the blank entry gives 0 and "0.". A bare $ is the icon's code name, so "$2(" becomes
  // uGain3 followed by "2(". With which at -1, only the dialog values are filled in and "$h" and
  // the bare $ stay.
  struct {
    const char* line;
    int which;
    const char* want;
  } cases[] = {
      {"$ = #($0,@);\n", 1, "uGain3 = counter(3,uHost);\n"},
      {"$ = #($0,#1,@2,@);\n", 1, "uGain3 = counter(3,2.5,\"say \\\"hi\\\"\\n\"\n      \"line two\",uHost);\n"},
      {"x($3,#3)", 1, "x(0,0.)"},
      {"$h $w $x $y", 1, "1 1 0 0"},
      {"$h $ $2 $", -1, "$h $ 7 $"},
      {"#x #(#", 1, "#x counter(#"},
      {"$2(", 1, "uGain32("},
      {"f(@)", 1, "f(uHost)"},
      {"{ x(\"\\\\\"); }\n", 1, "{ x(\"\\\\\"); }\n"},
      {"{ x(\"a\nb\"); }\n", 1, "{ x(\"a\"\n      \"b\"); }\n"},
  };
  for (const auto& c : cases) {
    // The lines differ in length, so the buffer is resized for each one, with a byte for the
    // terminating zero.
    ZelIconRecord(icon)->src1 = static_cast<char*>(std::realloc(ZelIconRecord(icon)->src1, std::strlen(c.line) + 1));
    std::strcpy(ZelIconRecord(icon)->src1, c.line);
    std::string got = ExpandSrcLine(icon, "uHost", c.which);
    EXPECT_EQ(got, c.want) << c.line;
    EXPECT_TRUE(ValidLiterals(got)) << got;
  }
  remove_unit(d);
  // The dialog is gone by now, and TearDown still removes the box with this icon in it, so the
  // record must not keep the old pointer.
  ZelIconRecord(icon)->creation_dialog = nullptr;
}

TEST_F(Codegen, UserGivenNameAndLineTwo) {
  unitptr icon = Icon("cnt", 1, "$ = #(0,@);\n");
  IconRecord* r = ZelIconRecord(icon);
  std::free(r->user_name);
  // A name given by the user may have the same form as a runtime name. Its "#3" has to be cut off
  // too, giving the call "counter(0,uBox)".
  r->user_name = VokStrDup("counter#3");
  EXPECT_STREQ(ExpandSrcLine(icon, "uBox", 1), "uCnt1 = counter(0,uBox);\n");
  std::string fmt = std::string(" Sel %i %n") + kEnd;
  unitptr p = Dialog(fmt, {"-2"}, {-2});
  // The second line takes its $0 from the parameter dialog, not from the creation dialog. The -2
  // typed there appears in the code, both with the unit name filled in and, for which -2, with the
  // bare $ left alone.
  r->param_dialog = p;
  std::free(r->src2);
  r->src2 = VokStrDup("EPS_in($,0)=$0;\n");
  EXPECT_STREQ(ExpandSrcLine(icon, "uBox", 2), "EPS_in(uCnt1,0)=-2;\n");
  EXPECT_STREQ(ExpandSrcLine(icon, "uBox", -2), "EPS_in($,0)=-2;\n");
  r->param_dialog = nullptr;
  remove_unit(p);
}

TEST_F(Codegen, ArgumentsValuesAndReferences) {
  std::string fmt = std::string(" Name %20t %n Gain %f %n Count %i %n On %0:1:0b%lno|yes %n") + kEnd;
  zt::GiveUserDialog(box_, fmt.c_str(), {"name", "gain", "count", "on"});
  std::vector<char> kinds;
  std::vector<int> slots;
  ASSERT_EQ(ZelFindArgs(box_, 0, &kinds, &slots), 4);
  // The choice entry On counts as a float. Text and numeric entries are numbered apart: Name is
  // text slot 0, while Gain, Count and On are numeric slots 0, 1 and 2.
  EXPECT_EQ(std::string(kinds.begin(), kinds.end()), "tfif");
  EXPECT_EQ(slots, (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(ZelFindArgs(nullptr, 0, nullptr, nullptr), 0);

  // References of value texts as C names in the scope of the box; the
  // global dialog is the root's.
  std::string gfmt = std::string(" A %i %n T %20t %n") + kEnd;
  zt::GiveUserDialog(guRootIcon, gfmt.c_str(), {"a", "t"});
  ZelGlobalVarIcon(guRootIcon);
  ZelResolveVarsWithSlotsOf(box_);
  // An @ refers to the box's arguments and a $ to the root's. @1 is Gain, a float, hence fArg1,
  // and $0 is the global integer, hence giArg0. The box has four arguments, so @9 stays plain
  // text, as does @x.
  unitptr d = Dialog(std::string(" V %f %n W %20t %n") + kEnd, {"  @1*2+$0", "$1 and @0 and @9 and @x"}, {0});
  zt::CaptureMessages();
  EXPECT_EQ(Str(ZelVarStr('v', 0, d)), "fArg1*2+giArg0");
  EXPECT_EQ(Str(ZelVarStr('t', 1, d)), "gtArg1 and tArg0 and @9 and @x");
  EXPECT_EQ(Str(ZelVarStr('v', -1, d)), "<null>");
  // A numeric entry whose text no expression can be gives its value.
  for (const char* typed : {"1\"); evil(\"", "2;", "1/*x*/", "1?\?=", "3\n4"}) {
    // Each of these texts holds something that does not belong in a numeric expression, such as a
    // quote, a semicolon, a comment or a line break. The entry's number 2.5 is written in its
    // place, so the typed text does not reach the generated C.
    VokOutStrCpy(d, 1, 0, typed);
    *ZelValuePin(d, 0, 0) = 2.5f;
    EXPECT_EQ(Str(ZelVarStr('v', 0, d)), "2.5") << typed;
  }
  EXPECT_TRUE(zt::Said("illegal field nr (-1)!"));
  zt::ReleaseMessages();

  // Text without references becomes a plain literal, and a lone reference becomes just the
  // variable. A mixture becomes a format call with %d, %g or %s according to the argument's type,
  // and there a percent sign of the text has to be doubled, as in "50%%".
  struct {
    const char* text;
    const char* want;
  } subst[] = {
      {"100%", "\"100%\""},
      {"file_@2.dat", "vok_str_from_args(\"file_%d.dat\",iArg2)"},
      {"@0", "tArg0"},
      {"50% of @1 \"q\" $1", "vok_str_from_args(\"50%% of %g \\\"q\\\" %s\",fArg1,gtArg1)"},
  };
  for (const auto& c : subst) EXPECT_EQ(Str(MakeStatementForStringSubst(c.text, box_)), c.want) << c.text;
  remove_unit(d);
  // The root stops being the global-variable icon before its dialog is removed, so the global
  // lookup no longer leads to that dialog.
  ZelGlobalVarIcon(saved_global_);
  ClearRootDialog();
}

TEST_F(Codegen, IndentationAndUniqueNames) {
  // The function takes the old string and returns the new one, so only the last result is freed
  // here. Null counts as no indentation, and the width stops at zero: 5 less 9 gives an empty
  // string.
  char* s = ZelChangeIndentation(nullptr, 3);
  EXPECT_STREQ(s, "   ");
  s = ZelChangeIndentation(s, 2);
  EXPECT_STREQ(s, "     ");
  s = ZelChangeIndentation(s, -9);
  EXPECT_STREQ(s, "");
  std::free(s);
  // Label and serial are simply joined, so "gain" with 12 and "gain1" with 2 both come to Gain12.
  // The second icon asked gets "_2", and asking again for the first returns the name it already
  // has.
  unitptr a = Icon("gain", 12, "");
  unitptr b = Icon("gain1", 2, "");
  EXPECT_EQ(ZelCodeName(a), "Gain12");
  EXPECT_EQ(ZelCodeName(b), "Gain12_2");
  EXPECT_EQ(ZelCodeName(a), "Gain12");
}

TEST_F(Codegen, FieldDescriptors) {
  // Writable arrays are used because void_unit3 takes plain char pointers. A lone string field
  // loses its width, "s5" giving "s0", while the composite descriptor and the integer one keep
  // theirs.
  char d1[] = "s5", d2[] = "s3f10s2", d3[] = "i4";
  char* in[] = {d1, d2, d3};
  unitptr u = void_unit3(3, in, 0, nullptr, ZelWrappedUnit(box_));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(ZelFieldDescriptor(u->inp[0]), "s0");
  EXPECT_EQ(ZelFieldDescriptor(u->inp[1]), "s3f10s2");
  EXPECT_EQ(ZelFieldDescriptor(u->inp[2]), "i4");
  remove_unit(u);
}

// ZelMakeCode reads its template from an open stream, so the text goes through a temporary file,
// which each call overwrites. The generated code is captured and returned as a string.
std::string Generate(const std::string& templ, unitptr icon, const char* name = "prog") {
  std::string path = zt::TempDir("codegen") + "/t.c";
  zt::WriteFile(path, templ);
  FILE* t = std::fopen(path.c_str(), "r");
  std::string out = zt::Written([&](FILE* f) { ZelMakeCode(f, nullptr, t, name, icon); });
  std::fclose(t);
  return out;
}

TEST_F(Codegen, TemplateCopy) {
  // Unknown directives and a lone $ are copied as they are. $n drops the folder, so "dir/prog"
  // gives "prog". A $u inside a C comment has its output put after the end of the comment, where
  // it takes effect; if the comment is not closed, it is written on the spot.
  struct {
    const char* templ;
    const char* want;
  } cases[] = {
      {"no directives\n", "no directives\n"},
      {"$$ and $A and $z and $", "$$ and $A and $z and $"},
      {"name $n.", "name prog."},
      {"/* $u */ x", "/*  */ uHostx"},
      {"/* $u", "/* uHost"},
  };
  for (const auto& c : cases) EXPECT_EQ(Generate(c.templ, guRootIcon, "dir/prog"), c.want) << c.templ;
}

TEST_F(Codegen, ContainersTwinsAndGlobals) {
  // Two boxes built alike, a text and a float entry each; the root's dialog
  // a text and a float entry.
  std::string fmt = std::string(" Name %20t %n Gain %f %n") + kEnd;
  zt::GiveUserDialog(box_, fmt.c_str(), {"name", "gain"});
  VokOutStrCpy(ZelIconRecord(box_)->user_dialog, 1, 0, "a \"b\" ?\?=");
  VokOutStrCpy(ZelIconRecord(box_)->user_dialog, 2, 0, "1.5");
  // The twin has the same entries as the box, so both share the one function Box1. This is why no
  // Box5 may be declared below, although the twin's unit is called uBox5.
  unitptr twin = zt::MakeContainerIcon(guRootIcon, fmt.c_str(), {"name", "gain"});
  zel_set_iconlabel(twin, "box");
  ZelIconRecord(twin)->serial = 5;
  VokOutStrCpy(ZelIconRecord(twin)->user_dialog, 2, 0, "@1");
  // The text mixes a reference with a quote and what looks like a call. It must end up inside the
  // format string of vok_str_from_args, with its quotes escaped.
  VokOutStrCpy(ZelIconRecord(twin)->user_dialog, 1, 0, "@0\"); evil(\"");
  IconRecord* root = ZelIconRecord(guRootIcon);
  zt::GiveUserDialog(guRootIcon, fmt.c_str(), {"n", "g"});
  VokOutStrCpy(root->user_dialog, 1, 0, "top");
  *ZelValuePin(root->user_dialog, 0, 0) = 2.5f;
  giVarsFromGetOpt = 1;
  std::string out = Generate("$h|$a|$p|${$}", guRootIcon);
  EXPECT_NE(out.find("\nchar* gtArg0 = \"top\";\nfloat gfArg1 = 2.5;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("extern unitptr Box1(char*,float,unitptr);\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("extern unitptr Box5"), std::string::npos) << out;
  // The float is option 0 but variable 1. Each entry is padded to 40 columns before the '#', which
  // the two resize calls reproduce.
  std::string opt1 = "-tArg0  tArg0{\"top\"} ", opt2 = "-fArg0  fArg1{2.5} ";
  opt1.resize(40, ' ');
  opt2.resize(40, ' ');
  EXPECT_NE(out.find(opt1 + "#\n" + opt2 + "#\n"), std::string::npos) << out;
  EXPECT_NE(out.find("unitptr Box1(\n   char *tArg0, /*  */\n   float fArg1, /*  */\n   unitptr Host /* host unit */\n)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("uBox1 = Box1(\"a \\\"b\\\" ?\\?=\",(float) 1.5,uHost);"), std::string::npos) << out;
  // A text argument of variables is a string expression, never code.
  EXPECT_NE(out.find("uBox5 = Box1(vok_str_from_args(\"%s\\\"); evil(\\\"\",gtArg0),(float) gfArg1,uHost);"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("#include \"prog.opt\""), std::string::npos) << out;
  EXPECT_NE(out.find("   gtArg0 = tArg0;\n    gfArg1 = fArg1;\n"), std::string::npos) << out;
  EXPECT_TRUE(ValidLiterals(out)) << out;

  // Object-only: no main program, $h, $p and $a still there.
  giMakeObjectOnly = 1;
  // In object-only mode the part between ${ and $} is left out, while the container functions for
  // $p are still written.
  std::string obj = Generate("$h|${ dropped $}|$p", guRootIcon);
  EXPECT_EQ(obj.find("main("), std::string::npos) << obj;
  EXPECT_EQ(obj.find("dropped"), std::string::npos) << obj;
  EXPECT_NE(obj.find("unitptr Box1("), std::string::npos) << obj;
  // The twin hangs under the root and not under box_, so TearDown would not remove it.
  ZelVariablesForgetIcon(twin);
  RemoveUnit(twin);
  ClearRootDialog();
}

// Runs the make file generator with a chosen ARCH, or with none when arch is null, so that the
// result does not depend on the environment the tests are started in. A value that was set
// beforehand is put back afterwards.
std::string MakeFile(const std::string& templ, const char* arch = nullptr) {
  std::string path = zt::TempDir("codegen") + "/t.mak";
  zt::WriteFile(path, templ);
  std::string saved = std::getenv("ARCH") ? std::getenv("ARCH") : "";
  if (arch)
    setenv("ARCH", arch, 1);
  else
    unsetenv("ARCH");
  // Starts at a value the generator is not expected to return, so a result that was not set cannot
  // pass for success.
  int rc = -1;
  std::string out = zt::Written([&](FILE* f) { rc = ZelMakeMakeFile(f, path.c_str(), "dir/prog", guRootIcon); });
  if (!saved.empty()) setenv("ARCH", saved.c_str(), 1);
  EXPECT_EQ(rc, 1);
  return out;
}

TEST_F(Codegen, MakeFile) {
  std::string head = MakeFile("");
  EXPECT_NE(head.find("\n# program to compile:\n\n  NAME   = dir/prog\n\n# specify architecture:\n\n  ARCH   = linux\n"),
            std::string::npos)
      << head;
  EXPECT_NE(MakeFile("", "arm").find("  ARCH   = arm\n"), std::string::npos);
  EXPECT_NE(head.find("/o.$(ARCH)\n\n# object files for referenced VOK folders:\n\n  VOKOBJ = \n"), std::string::npos)
      << head;
  std::string templ = "all: $(NAME)\n$(NAME): $(NAME).c $(NAME).opt\n\tcc a\n\tcc b\n$(NAME).opt: x\n\tmk\n";
  // Cuts off the generated head, so the checks see only what became of the template. The marker
  // "VOKOBJ = " with its newline is 10 characters long.
  auto body = [&](const std::string& t) {
    std::string m = MakeFile(t);
    return m.substr(m.find("VOKOBJ = \n") + 10);
  };
  // Without options from the command line there is no .opt file, so each "$(NAME).opt" is taken
  // out and the rest of its line stays. That leaves a blank after "$(NAME).c" and a rule line that
  // begins with the colon.
  EXPECT_EQ(body(templ), "all: $(NAME)\n$(NAME): $(NAME).c \n\tcc a\n\tcc b\n: x\n\tmk\n");
  giVarsFromGetOpt = 1;
  EXPECT_EQ(body(templ), templ);
  giMakeObjectOnly = 1;
  // Object-only mode drops the program's rule together with its tabbed command lines and leaves an
  // empty line. The "all" line and the .opt rule are not touched.
  EXPECT_EQ(body(templ), "all: $(NAME)\n\n$(NAME).opt: x\n\tmk\n");
  giVarsFromGetOpt = 0;
  EXPECT_EQ(body("x\n$(NAME): a\n\tcc\n"), "x\n\n");
  // The empty line in the case above is the newline of the last command. This template ends
  // without one, so nothing remains after "x".
  EXPECT_EQ(body("x\n$(NAME): a\n\tcc"), "x\n");

  // A template that is missing or cannot be read: nothing written, 0.
  for (std::string bad : {std::string("/nonexistent/t.mak"), zt::TempDir("codegen")}) {
    // The second path is a directory, which can be opened for reading on Linux but fails on the
    // first read, so a successful open alone must not count as success.
    int rc = -1;
    std::string out = zt::Written([&](FILE* f) { rc = ZelMakeMakeFile(f, bad.c_str(), "p", guRootIcon); });
    EXPECT_EQ(rc, 0) << bad;
    EXPECT_EQ(out, "") << bad;
  }
}

}  // namespace
