// Class-library import: declaration lines, binding by prefix, wrapper calls, objects.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <map>
#include <set>

#include "prog_classlib.h"
#include "prog_engine.h"
#include "vok_prog.h"

using namespace vokprog;

namespace {

// One declaration line with the parse result expected of it. inFunctions tells the parser which
// table the line comes from, which matters for a plain "int NAME": a free variable in the function
// table, an attribute in a class record.
struct LineCase {
  const char* line;
  bool inFunctions;
  DeclKind kind;
  const char* name;
  const char* signature;  // result and parameter types, defaults in brackets
};

// Flattens a parsed declaration into one text, so that a table row can state result, parameters
// and defaults together. For example "int save(char* pcPath, char* pcFormat,int=0)" becomes
// "int(char*,char*,int[0])"; parameter names are dropped and not checked.
std::string describe(const LibDecl& d) {
  // The class name of an object is kept beside the Type and not in it, so it has to be passed in
  // separately.
  auto ty = [](const Type& t, const std::string& cls) {
    if (t.k == TK::Object) return "class " + cls;
    if (t.k == TK::Array) return typeName(Type::scalar(t.elem)) + "*";
    return typeName(t);
  };
  std::string s = ty(d.result, d.resultClass) + "(";
  for (size_t i = 0; i < d.params.size(); ++i) {
    const LibParam& p = d.params[i];
    s += (i ? "," : "") + ty(p.t, p.className);
    switch (p.def.kind) {
      case DefaultVal::Int: s += "[" + std::to_string(p.def.i) + "]"; break;
      case DefaultVal::Float: {
        char b[32];
        // %g prints a whole float without decimals, so a default of -1 gives "[-1]" whether it was
        // stored as Int or Float; the table does not tell the two apart.
        std::snprintf(b, sizeof b, "[%g]", p.def.f);
        s += b;
        break;
      }
      case DefaultVal::Null: s += "[NULL]"; break;
      case DefaultVal::Str: s += "[\"" + p.def.s + "\"]"; break;
      default: break;
    }
  }
  return s + ")";
}

// The rows fix some less obvious rules. "~X()" and "FREE_X()" both give a destructor named X,
// while hooks keep their prefix in the name. A default of 0 for a pointer counts as NULL, and a
// comma inside a quoted default does not split the parameter list.
TEST(ProgClassLib, DeclarationLinesParse) {
  const LineCase cases[] = {
      {"CImage(int iDepth=32, int iWidth=1, int iHeight=1, int iChannels=1)", false, DeclKind::Ctor, "CImage",
       "void(int[32],int[1],int[1],int[1])"},
      {"~CImage()", false, DeclKind::Dtor, "CImage", "void()"},
      {"~CMedianFilter(void)", false, DeclKind::Dtor, "CMedianFilter", "void()"},
      {"FREE_CRender()", false, DeclKind::Dtor, "CRender", "void()"},
      {"COMPATIBLE_CImage ()", false, DeclKind::Hook, "COMPATIBLE_CImage", "void()"},
      {"LOAD_rectangle()", false, DeclKind::Hook, "LOAD_rectangle", "void()"},
      {"UPDATE_marker_set()", false, DeclKind::Update, "UPDATE_marker_set", "void()"},
      {"void  histogram(int, float, float, int, float*)", false, DeclKind::Method, "histogram",
       "void(int,float,float,int,float*)"},
      {"int selectChannel(  char*)", false, DeclKind::Method, "selectChannel", "int(char*)"},
      {"class CImage rotate(float,float=-1,float=-1)", false, DeclKind::Method, "rotate",
       "class CImage(float,float[-1],float[-1])"},
      {"float* GetAmbientPtr ()", false, DeclKind::Method, "GetAmbientPtr", "float*()"},
      {"byte* GetImage()", false, DeclKind::Method, "GetImage", "byte*()"},
      {"int  GetPicked ()", false, DeclKind::Method, "GetPicked", "int()"},
      {"void SetInteractorStyle (char cValue)", false, DeclKind::Method, "SetInteractorStyle", "void(char)"},
      {"readonly int num", false, DeclKind::Attr, "num", "int()"},
      {"float *pos", false, DeclKind::Attr, "pos", "float*()"},
      {"int *color", false, DeclKind::Attr, "color", "int*()"},
      {"int MODE_CREATE", true, DeclKind::FreeVar, "MODE_CREATE", "int()"},
      {"void check_gadgets_for(char *title)", true, DeclKind::FreeFunc, "check_gadgets_for", "void(char*)"},
      {"class CImage DiffImage(class CImage, class CImage)", true, DeclKind::FreeFunc, "DiffImage",
       "class CImage(class CImage,class CImage)"},
      {"void set_callbacks(char *list1, char *list2=NULL, char *list3=NULL)", false, DeclKind::Method,
       "set_callbacks", "void(char*,char*[NULL],char*[NULL])"},
      {"int select_pixels(int nx, int ny, byte *pix, int mode=2000, int zoom=1)", false, DeclKind::Method,
       "select_pixels", "int(int,int,byte*,int[2000],int[1])"},
      {"CAxes(class CRender)", false, DeclKind::Ctor, "CAxes", "void(class CRender)"},
      {"CRender(int iWidth, int iHeight, char *pcTitle, char *pcOptions=NULL)", false, DeclKind::Ctor, "CRender",
       "void(int,int,char*,char*[NULL])"},
      {"void  SetView (float *pPos, float *pFocal, float *pViewUp)", false, DeclKind::Method, "SetView",
       "void(float*,float*,float*)"},
      {"int save(char* pcPath, char* pcFormat,int=0)", false, DeclKind::Method, "save", "int(char*,char*,int[0])"},
      {"void set_linewidth(float wid1, float wid2=0)", false, DeclKind::Method, "set_linewidth",
       "void(float,float[0])"},
      {"void f(float*=0, char *t=\"a,b\")", false, DeclKind::Method, "f", "void(float*[NULL],char*[\"a,b\"])"},
      {"void draw(void)", false, DeclKind::Method, "draw", "void()"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    LibDecl d;
    std::string err;
    // Stops the test at the first line that fails to parse, since d would hold nothing worth
    // comparing.
    ASSERT_TRUE(parseDeclarationLine(c.line, c.inFunctions, d, &err)) << err;
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(describe(d), c.signature);
  }
  // readonly is kept
  LibDecl ro;
  ASSERT_TRUE(parseDeclarationLine("readonly float mx", false, ro, nullptr));
  EXPECT_TRUE(ro.readonly);
}

// Among the refused forms are an unsupported type, a parameter without a default after one that
// has it, text behind the closing parenthesis, and defaults that don't fit, such as NULL for an
// int.
TEST(ProgClassLib, MalformedLinesAreRefused) {
  const char* bad[] = {"double weird(int)", "int f(int a=1, int b)", "void f(int", "int",
                       "void f(void*)", "int f(int) extra", "int f(int a=x)", "float g(int=NULL)"};
  for (const char* line : bad) {
    LibDecl d;
    std::string err;
    EXPECT_FALSE(parseDeclarationLine(line, false, d, &err)) << line;
    // A refusal must also say why, because the import turns unusable lines into warnings.
    EXPECT_FALSE(err.empty()) << line;
  }
  LibDecl d;
  EXPECT_FALSE(parseDeclarationLine("readonly int X", true, d, nullptr));  // free variables are plain ints
}

// Binds tables through a lookup that records the names asked for.
struct FakeLib {
  std::map<std::string, void*> symbols;
  std::vector<std::string> asked;
  static int dummy;
  // The returned function captures this, so the FakeLib has to outlive it. Names are recorded
  // before the search, which means that misses show up in asked as well.
  std::function<void*(const char*)> lookup() {
    return [this](const char* s) -> void* {
      asked.push_back(s);
      auto it = symbols.find(s);
      return it == symbols.end() ? nullptr : it->second;
    };
  }
  // Only the address matters: it makes the name count as found. Nothing in these tests calls
  // through it.
  void add(const char* s) { symbols[s] = &dummy; }
};
int FakeLib::dummy = 0;

// Builds library tables by hand and checks how lines turn into symbols. A line such as "po_1_:"
// sets the prefix for the lines after it until the next such line, so "float eval(float t, float
// *xy)" is looked up as po_1_eval. A destructor "~polynomial()" becomes po_FREE_polynomial.
TEST(ProgClassLib, PrefixesBindSymbols) {
  // The three eval lines stand under different prefixes because C symbols cannot be overloaded;
  // the parameter lists tell them apart. The prefix then returns to po_ for inside_contour.
  static const char* polynom[] = {"EXTENDS marker_base", "po_:", "polynomial(char *window, int order, char *options=NULL)",
                                  "~polynomial()", "UPDATE_polynomial()", "float eval(float x)", "po_1_:",
                                  "float eval(float t, float *xy)", "po_2_:", "float eval(float t, float *x, float *y)",
                                  "po_:", "int inside_contour(float x, float y)", nullptr};
  static const char* median[] = {"CMedianFilter_0_:", "CMedianFilter(int)", "~CMedianFilter(void)",
                                 "CMedianFilter_0_:", "int size()", nullptr};
  static const char* base[] = {"mb_:", "marker_base(char *window, char *options=NULL, int mode=1)", "~marker_base()",
                               "readonly int num", "float *pos", nullptr};
  static const char* render[] = {"render_:", "CRender(int w)", "FREE_CRender()", "COMPATIBLE_CRender ()", nullptr};
  // polynom comes before the base it extends, so the base can be resolved only once the whole
  // table has been read. Each list ends with a null pointer.
  static const char** classes[] = {polynom, median, base, render, nullptr};
  static const char* funcs[] = {"ms_:", "int MODE_CREATE", "po_:", "void check_gadgets_for(char *title)", nullptr};
  // The UPDATE_ symbol is a variable holding a function pointer, not a function. It starts as null
  // so the test can see that reading the tables fills it.
  static void (*updateVar)(void) = nullptr;
  static const char* ns = "fk";
  FakeLib f;
  // The table symbols carry the library's name, so these keys have to agree with lib.name below.
  f.symbols["CLASSES_fake"] = classes;
  f.symbols["FUNCTIONS_fake"] = funcs;
  f.symbols["NAMESPACE"] = &ns;
  for (const char* s : {"po_polynomial", "po_FREE_polynomial", "po_eval", "po_1_eval", "po_2_eval", "po_inside_contour",
                        "CMedianFilter_0_CMedianFilter", "CMedianFilter_0_FREE_CMedianFilter", "CMedianFilter_0_size",
                        "mb_marker_base", "mb_FREE_marker_base", "mb_num", "mb_pos", "render_CRender",
                        "render_FREE_CRender", "render_COMPATIBLE_CRender", "ms_MODE_CREATE", "po_check_gadgets_for"})
    f.add(s);
  // Overrides the usual dummy address: reading the tables writes through this symbol, so it has to
  // point at a real function pointer.
  f.symbols["po_UPDATE_polynomial"] = reinterpret_cast<void*>(&updateVar);
  Library lib;
  lib.name = "fake";
  std::string err;
  ASSERT_TRUE(readLibraryTables(lib, f.lookup(), &err)) << err;
  // The message is evaluated only when the check fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(lib.warnings.empty()) << lib.warnings.front();
  EXPECT_EQ(lib.nameSpace, "fk");
  // Checks the names asked for, not just the results, so that a symbol found under a wrong prefix
  // would not pass unnoticed. The set drops repeated lookups.
  std::set<std::string> asked(f.asked.begin(), f.asked.end());
  for (const char* s : {"po_eval", "po_1_eval", "po_2_eval", "po_inside_contour", "CMedianFilter_0_FREE_CMedianFilter",
                        "render_FREE_CRender", "render_COMPATIBLE_CRender", "ms_MODE_CREATE", "mb_num"})
    EXPECT_TRUE(asked.count(s)) << s;

  const ClassInfo* poly = lib.findClass("polynomial");
  ASSERT_TRUE(poly);
  const ClassInfo* mb = lib.findClass("marker_base");
  ASSERT_TRUE(mb);
  EXPECT_EQ(poly->base, mb);  // the base record comes later in the table
  // One overload each from po_, po_1_ and po_2_.
  EXPECT_EQ(poly->methodOverloads("eval").size(), 3u);
  ASSERT_TRUE(poly->attr("num"));
  // num is declared in marker_base and reached through polynomial, yet it stays bound under mb_
  // and not under the po_ of the derived class.
  EXPECT_EQ(poly->attr("num")->symbol, "mb_num");  // inherited lines keep their own prefix
  EXPECT_TRUE(poly->attr("num")->readonly);
  EXPECT_EQ(lib.findClass("CMedianFilter")->dtor->symbol, "CMedianFilter_0_FREE_CMedianFilter");
  EXPECT_TRUE(lib.findClass("CRender")->hook("COMPATIBLE_"));
  EXPECT_TRUE(lib.variables.count("MODE_CREATE"));
  EXPECT_EQ(lib.variables.at("MODE_CREATE")->symbol, "ms_MODE_CREATE");
  EXPECT_EQ(lib.functions.count("check_gadgets_for"), 1u);
  EXPECT_NE(updateVar, nullptr);  // filled before any object is used
  // No update handler is installed at this point, so the filled pointer has to lead to something
  // that copes without one.
  updateVar();                    // callable without a handler
}

// Two lines fail for different reasons: absent parses but has no symbol, weird has a type the
// parser refuses. Each costs one warning and only its own line; the class and its other method
// stay usable.
TEST(ProgClassLib, UnboundLinesAreLeftOutWithAWarning) {
  static const char* rec[] = {"x_:", "Thing()", "int present()", "int absent()", "double weird()", nullptr};
  static const char** classes[] = {rec, nullptr};
  FakeLib f;
  f.symbols["CLASSES_t"] = classes;
  f.add("x_Thing");
  f.add("x_present");
  Library lib;
  lib.name = "t";
  ASSERT_TRUE(readLibraryTables(lib, f.lookup(), nullptr));
  EXPECT_EQ(lib.warnings.size(), 2u);
  const ClassInfo* c = lib.findClass("Thing");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->methodOverloads("present").size(), 1u);
  EXPECT_TRUE(c->methodOverloads("absent").empty());
  Library none;
  none.name = "none";
  std::string err;
  // Missing tables are an error and not a warning, and the text names the symbol that was looked
  // for.
  EXPECT_FALSE(readLibraryTables(none, f.lookup(), &err));
  EXPECT_NE(err.find("CLASSES_none"), std::string::npos);
}

// ---- the vtest library through programs ----

int (*live)() = nullptr;
// Counts calls of the update hook. It is shared by the whole suite, so a test that reads it has to
// reset it first.
int updates = 0;
void countUpdate() { ++updates; }

// Runs small programs against the real vtest library. The suite setup imports it once; each test
// then compiles and runs programs through run() and compares live() before and after to find
// objects that leaked or were freed too often.
class VTest : public ::testing::Test {
 protected:
  // The search path has to be set before the import. Its first entry does not exist, so the import
  // also shows that the search moves on to the next directory.
  static void SetUpTestSuite() {
    ::setenv("VOK_LD_LIBRARY_PATH", "/nonexistent:" VTEST_DIR, 1);
    std::string err;
    ASSERT_TRUE(importLibrary("vtest", &err)) << err;
    // RTLD_DEFAULT sees only symbols in the global scope, so this lookup depends on the library
    // having been loaded with its symbols visible there.
    live = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "vtest_live"));
    ASSERT_TRUE(live);
    setUpdateHandler(countUpdate);
  }

  // Outcome of one program. After a compile error prog and m are both null and errors tells why,
  // so test prog before touching m. r starts at -1, which lets a test see that the program never
  // wrote its result. Members are destroyed in reverse order, so the machine goes before this
  // reference to its program.
  struct Run {
    std::shared_ptr<const Program> prog;
    std::unique_ptr<Machine> m;
    std::vector<CompileError> errors;
    RunStatus status = RunStatus::Ok;
    float r = -1;
  };

  static Run run(const std::string& body, const std::string& prelude = "") {
    Run x;
    x.prog = compileProgram("#import <vtest>\n" + prelude + "\nmethod main(out float r) {\n" + body + "\n}\n", {},
                            x.errors);
    if (!x.prog) return x;
    x.m = std::make_unique<Machine>(x.prog);
    x.status = x.m->init();
    if (x.status != RunStatus::Ok) return x;
    Binding b;
    // The output parameter r is written straight into x.r. The returned Run may live at another
    // address, so a caller that runs the method again needs a new Binding.
    b.data = &x.r;
    // main is the only method in the source, hence index 0.
    x.status = x.m->runMethod(0, &b);
    return x;
  }
};

// Gives "line:col message" for failure output, or an empty text when there are no errors.
std::string firstError(const std::vector<CompileError>& e) {
  return e.empty() ? "" : std::to_string(e[0].pos.line) + ":" + std::to_string(e[0].pos.col) + " " + e[0].message;
}

TEST_F(VTest, CallsWithScalarArrayAndTextArguments) {
  // Results are often packed into one number so that a wrong part shows by its digits. For the
  // copied array: size 3 * 100, plus 4 still in the object, plus 9 in the copy, gives 313. For the
  // bytes: 200 + 100 + 1 = 301 over the whole array and 300 over the first two, times 1000, gives
  // 300301.
  struct Case {
    const char* name;
    const char* body;
    float r;
  } cases[] = {
      {"defaults fill omitted arguments", "Vec v = Vec(); r = v.size();", 3},
      {"constructor arguments", "Vec v(4, 1.5); r = v.size() * 10 + v.get(3);", 41.5f},
      {"int converts to a float parameter", "Vec v(2); v.set(1, 7); r = v.get(1);", 7},
      {"overloads by argument count", "Vec v(3, 2); v.set(0, 5); r = v.get(0, 1);", 7},
      {"array argument with its size", "Vec v(3); float a[3] = {1, 2, 3}; v.setAll(a); r = v.get(2);", 3},
      {"array result is copied", "Vec v(3, 4); float a[] = v.values(); a[0] = 9; r = dim(a) * 100 + v.get(0) + a[0];",
       313},
      {"int array result", "Vec v(5); v.setName(\"abc\"); int c[] = v.counts(); r = c[0] * 10 + c[1];", 53},
      {"text argument and text result", "Named v(\"hello\", 3); char t[4]; v.getName(t); r = strlen(t) * 10 + v.size();",
       33},
      {"omitted text is null", "Vec v; v = Vec(1); v.setName(); char t[16]; v.getName(t); r = strcmp(t, \"(none)\") == 0;",
       1},
      {"char result", "Named v(\"zed\"); r = v.initial();", 'z'},
      {"inherited methods work on the derived object", "Named v(\"ab\", 4); v.set(3, 2); r = v.nameLength() * 10 + v.get(3);",
       22},
      {"objects as arguments", "Vec a(3, 1); Named b(\"x\", 3); r = a.dot(b);", 3},
      {"object results", "Vec a(3, 2); Vec b = a.scaled(); Vec c = b.scaled(0.5); r = c.get(1) + b.get(0);", 6},
      {"free functions and variables", "float a[4] = {1, 2, 3, 4}; r = sum(a) + MODE_A * 100 + MODE_B * 1000;", 9710},
      {"free function object result", "Vec v = makeVec(2); r = v.get(1);", 0.5f},
      {"byte arrays", "byte b[3] = {200, 100, 1}; r = bytes(b) + bytes(b, 2) * 1000;", 300301},
      {"scalar attributes", "Vec v(6); v.scale = 2.5; r = v.n + v.scale;", 8.5f},
      {"array attributes reach the object", "Vec v(3); v.data[1] = 4; r = v.get(1) + dim(v.data);", 7},
      {"qualified by library name", "vtest::Vec v(2); r = vtest::sum(v.values()) + v.size();", 2},
      {"string constants pass as texts", "Named n(\"four\"); r = n.nameLength();", 4},
      {"a class whose other lines failed", "Bad b; b = Bad(); r = b.ok();", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a leak in one does not make the later ones fail.
    int before = live();
    {
      // The inner block destroys the Run, and with it the machine, before live() is read again;
      // otherwise objects still held by the machine would be counted as leaks.
      Run x = run(c.body);
      ASSERT_TRUE(x.prog) << firstError(x.errors);
      ASSERT_EQ(x.status, RunStatus::Ok) << x.m->errorKind() << ": " << x.m->errorText();
      EXPECT_FLOAT_EQ(x.r, c.r);
    }
    EXPECT_EQ(live(), before) << "objects left over";
  }
}

// Errors raised inside library wrappers have to arrive as program exceptions with kind and text. A
// handler matches by kind prefix: catch ("badarg") takes "badarg:index", while catch ("badop")
// lets it pass. The "100%s sure" case checks that a message is not used as a format.
TEST_F(VTest, WrapperExceptionsReachTheProgram) {
  struct Case {
    const char* name;
    const char* body;
    RunStatus status;
    const char* kind;
    const char* text;
    float r;
  } cases[] = {
      {"badarg from a free function", "r = checkDepth(12);", RunStatus::Exception, "badarg", "unsupported depth 12\n", -1},
      {"accepted value", "r = checkDepth(16);", RunStatus::Ok, "", "", 16},
      {"badarg:array:dim", "Vec v(3); float a[2]; v.setAll(a);", RunStatus::Exception, "badarg:array:dim",
       "array dim != 3\n", -1},
      {"badarg:index", "Vec v(3); r = v.get(5);", RunStatus::Exception, "badarg:index", "index 5 out of range\n", -1},
      {"badop", "Vec a(3); Vec b(4); r = a.dot(b);", RunStatus::Exception, "badop", "sizes 3 and 4 differ\n", -1},
      {"null object argument", "Vec a(3); Vec b; r = a.dot(b);", RunStatus::Exception, "badarg", "no vector given\n", -1},
      {"constructor error gives no object", "Vec v = Vec(-1);", RunStatus::Exception, "badarg", "illegal size -1\n", -1},
      {"method of a null object", "Vec v; r = v.size();", RunStatus::Exception, "badop", "", -1},
      {"message is passed as a text", "fail(\"badarg\", \"100%s sure\");", RunStatus::Exception, "badarg", "100%s sure",
       -1},
      {"caught by the program", "try { r = checkDepth(12); } catch (\"badarg\") { char k[20]; errtype(k); r = strlen(k); }",
       RunStatus::Ok, "", "", 6},
      {"caught by kind prefix", "Vec v(2); try { v.get(9); r = 0; } catch (\"badarg\") { r = 1; }", RunStatus::Ok, "", "",
       1},
      {"other kinds pass", "Vec v(2); try { v.get(9); } catch (\"badop\") { r = 1; }", RunStatus::Exception,
       "badarg:index", "index 9 out of range\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = live();
    {
      Run x = run(c.body);
      ASSERT_TRUE(x.prog) << firstError(x.errors);
      EXPECT_EQ(x.status, c.status) << x.m->errorKind() << ": " << x.m->errorText();
      if (c.status == RunStatus::Exception) {
        EXPECT_EQ(x.m->errorKind(), c.kind);
        // An empty text in the table means that the message is not compared.
        if (*c.text) EXPECT_EQ(x.m->errorText(), c.text);
      }
      // An expected -1 shows that the statement was left before r was assigned.
      EXPECT_FLOAT_EQ(x.r, c.r);
    }
    // Holds on the exception paths too: vectors created before the error must be gone.
    EXPECT_EQ(live(), before) << "objects left over";
  }
}

// Follows one machine through run, init, a second run and destruction, checking the object count
// at each stage. Two references to the same object must not free it twice, and a replaced object
// must not linger.
TEST_F(VTest, ObjectsAreFreedExactlyOnce) {
  int before = live();
  Run x = run(
      "Vec a(2); Vec b = a; a = NULL; r = b.size();   // b still holds the object\n"
      "Vec c = Vec(1); c = Vec(2); c = c.scaled();     // replaced objects are freed\n"
      "g = c; keep = makeVec(3);\n",
      "Vec g; Vec keep;");
  ASSERT_TRUE(x.prog) << firstError(x.errors);
  ASSERT_EQ(x.status, RunStatus::Ok) << x.m->errorText();
  EXPECT_EQ(x.r, 2);
  // The local c has ended by now, but g still refers to its last object, so that one counts along
  // with keep.
  EXPECT_EQ(live(), before + 2);  // the globals g and keep
  int objects = 0;
  x.m->forEachObject([&](const ClassInfo* c, void*) {
    EXPECT_EQ(c->name, "Vec");
    ++objects;
  });
  // The walk must agree with live().
  EXPECT_EQ(objects, 2);
  ASSERT_EQ(x.m->init(), RunStatus::Ok);  // INIT frees the program's objects
  EXPECT_EQ(live(), before);
  // A new Binding, since the one made inside run() is gone.
  Binding b;
  b.data = &x.r;
  x.m->runMethod(0, &b);
  EXPECT_EQ(live(), before + 2);
  x.m.reset();
  // Destroying the machine has to free what the globals still held.
  EXPECT_EQ(live(), before);
  // An object freed on an exception path.
  Run y = run("Vec t(3); r = t.get(7);");
  EXPECT_EQ(y.status, RunStatus::Exception);
  // y and its machine are still alive here, so the vector must have been freed while the exception
  // left the method, not by the machine's destructor.
  EXPECT_EQ(live(), before);
}

TEST_F(VTest, UpdateHookIsFilled) {
  updates = 0;
  Run x = run("Vec v(2); v.set(0, 1); v.set(1, 2); r = 0;");
  ASSERT_TRUE(x.prog) << firstError(x.errors);
  EXPECT_EQ(x.status, RunStatus::Ok);
  // One hook call for each v.set.
  EXPECT_EQ(updates, 2);
}

// Library calls are checked while compiling, so none of these programs runs. msg needs to be only
// a part of the message, and only the first error is compared.
TEST_F(VTest, CompileErrorsOfLibraryCalls) {
  const struct {
    const char* body;
    const char* msg;
  } cases[] = {
      {"Vec v; v.nosuch();", "class Vec has no method 'nosuch'"},
      {"Vec v; r = v.get(1, 2, 3);", "wrong number of arguments to 'Vec.get' (3 given, 1 to 2 expected)"},
      {"Vec v; v.setAll(3);", "no 'Vec.setAll' takes the arguments (int)"},
      {"Vec v; float a[2]; v.setName(a);", "no 'Vec.setName' takes the arguments (float[2])"},
      {"Vec v = Vec(1, 2, 3);", "wrong number of arguments to 'Vec'"},
      {"Bad b; b.missing();", "class Bad has no method 'missing'"},
      {"Vec v; v.n = 3;", "attribute 'n' is read-only"},
      {"Vec v; r = v.size;", "'size' is a method of class Vec"},
      {"Vec v; r = v.nosuch;", "class Vec has no attribute 'nosuch'"},
      {"MODE_A = 3;", "'MODE_A' is a constant of a library"},
      {"Vec v; Named n = v;", "cannot initialise 'n'"},
      {"r = checkDepth();", "wrong number of arguments to 'checkDepth'"},
      {"Vec v; r = v + 1;", "arithmetic needs numbers"},
      {"r = Vec;", "'Vec' is a class"},
      {"nosuch::Vec v;", "unknown type 'nosuch::Vec'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Run x = run(c.body);
    ASSERT_FALSE(x.prog);
    EXPECT_NE(x.errors[0].message.find(c.msg), std::string::npos) << x.errors[0].message;
    EXPECT_EQ(x.errors[0].pos.line, 4);
  }
}

// Names containing a path are refused as such, whereas a plain name that matches nothing gets a
// "cannot find" message; the two texts tell the cases apart.
TEST_F(VTest, LibrariesAreFoundOnlyByPlainNames) {
  std::string err;
  EXPECT_FALSE(importLibrary("../vtest", &err));
  EXPECT_NE(err.find("illegal library name"), std::string::npos);
  EXPECT_FALSE(importLibrary("vtest/x", &err));
  EXPECT_FALSE(importLibrary("no_such_lib", &err));
  EXPECT_NE(err.find("cannot find class library 'no_such_lib'"), std::string::npos);
  // Imported once per process.
  EXPECT_EQ(importLibrary("vtest", &err), importLibrary("vtest", &err));
}

// With no wrapper call in progress there is no program to receive the exception, so the formatted
// message goes to stderr. The run afterwards checks that the stray error does not surface in the
// next program.
TEST_F(VTest, ProgThrowOutsideACallOnlyWarns) {
  testing::internal::CaptureStderr();
  prog_throw("badarg", "stray %d", 1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("stray 1"), std::string::npos);
  Run x = run("r = 1;");
  EXPECT_EQ(x.status, RunStatus::Ok);  // nothing left pending
}

}  // namespace
