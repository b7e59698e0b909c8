/*
 * Turns the declaration tables that a class library exports into Library, ClassInfo and LibDecl
 * records, and calls the wrapper functions those records point to. importLibrary finds the shared
 * object and hands a symbol lookup to readLibraryTables. That goes through the table lines with
 * readRecord, which parses each one with parseDeclarationLine and binds it to its symbol. Imported
 * libraries stay in one registry under a mutex until forgetLibrariesIn drops them. The invoke
 * functions then cast a stored address to the signature its kind implies. Errors raised inside a
 * wrapper by prog_throw wait in a thread-local record between beginWrapperCall and endWrapperCall.
 */
#include "prog_classlib.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "vok.h"

namespace vokprog {

// ---- declaration lines -----------------------------------------------------------

namespace {

// One token of a declaration line. Str and Chr hold the text between the quotes, so an empty
// literal is a token with empty text; Punct is a single character.
struct LTok {
  enum Kind { Ident, Num, Str, Chr, Punct, End } kind;
  std::string text;
};

// Plain ASCII ranges, so the result does not depend on the locale. importLibrary uses isIdChar to
// check library names as well.
bool isIdStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdChar(char c) { return isIdStart(c) || (c >= '0' && c <= '9'); }

// Splits a line into tokens and closes the list with an End token. Only an unterminated literal
// fails here; an unknown character becomes Punct and is left for the parser to refuse.
bool tokenizeLine(const std::string& s, std::vector<LTok>& out, std::string* err) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (isIdStart(c)) {
      size_t b = i;
      while (i < s.size() && isIdChar(s[i])) ++i;
      out.push_back({LTok::Ident, s.substr(b, i - b)});
    } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      size_t b = i;
      // A sign belongs to the number only straight after an e, so 1e-3 is one token while 1-3 is
      // three. Letters are swallowed too, which keeps suffixes such as the f of 1.5f; a bad tail
      // as in 12ab is caught when parseDefault converts the text.
      while (i < s.size() && (isIdChar(s[i]) || s[i] == '.' ||
                              ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
        ++i;
      out.push_back({LTok::Num, s.substr(b, i - b)});
    } else if (c == '"' || c == '\'') {
      size_t b = ++i;
      while (i < s.size() && s[i] != c) {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // literal.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        ++i;
      }
      if (i >= s.size()) {
        if (err) *err = "unterminated literal";
        return false;
      }
      out.push_back({c == '"' ? LTok::Str : LTok::Chr, s.substr(b, i - b)});
      ++i;
    } else {
      out.push_back({LTok::Punct, std::string(1, c)});
      ++i;
    }
  }
  // The parsers read tk[i] without a bounds check and rely on this token. Code that steps i
  // forward must first have matched something other than End.
  out.push_back({LTok::End, ""});
  return true;
}

// A type with an optional name: "int iDepth", "float*", "char *pcPath", "class CImage".
struct TypedName {
  Type t;
  // Set only for "class X"; the type itself then carries no class, because the records may not all
  // have been read yet.
  std::string cls;
  std::string name;
};

// Reads a type and, if one follows, a name, starting at tk[i], and leaves i on the first token not
// used. Leading const and readonly are dropped, so a caller that cares about readonly must look
// before calling. allowVoid is for result types.
bool parseTypedName(const std::vector<LTok>& tk, size_t& i, TypedName& out, bool allowVoid,
                    std::string* err) {
  auto fail = [&](const std::string& m) {
    if (err) *err = m;
    return false;
  };
  while (tk[i].kind == LTok::Ident && (tk[i].text == "const" || tk[i].text == "readonly")) ++i;
  if (tk[i].kind != LTok::Ident) return fail("expected a type");
  std::string w = tk[i].text;
  TK base = TK::Void;
  if (w == "class") {
    ++i;
    if (tk[i].kind != LTok::Ident) return fail("expected a class name after 'class'");
    out.cls = tk[i].text;
    ++i;
    base = TK::Object;
  } else if (w == "unsigned") {
    ++i;
    if (tk[i].kind == LTok::Ident && tk[i].text == "char") {
      ++i;
      base = TK::Byte;
    } else if (tk[i].kind == LTok::Ident && tk[i].text == "int") {
      ++i;
      base = TK::Int;
    } else {
      // A lone "unsigned" means int, and i already stands on the token after it, which may be the
      // name.
      base = TK::Int;
    }
  } else if (w == "int") {
    base = TK::Int;
    ++i;
  } else if (w == "float") {
    base = TK::Float;
    ++i;
  } else if (w == "char") {
    base = TK::Char;
    ++i;
  } else if (w == "byte") {
    base = TK::Byte;
    ++i;
  } else if (w == "void") {
    base = TK::Void;
    ++i;
  } else {
    return fail("unsupported type '" + w + "'");
  }
  int stars = 0;
  while (tk[i].kind == LTok::Punct && tk[i].text == "*") {
    ++stars;
    ++i;
  }
  // One star makes an array of the base type; there is no type for deeper pointers, so "int**" is
  // refused.
  if (stars > 1) return fail("unsupported pointer type");
  if (base == TK::Object) {
    if (stars) return fail("unsupported pointer to a class");
    out.t = Type::object(nullptr);
  } else if (stars) {
    if (base == TK::Void) return fail("unsupported type 'void*'");
    out.t = Type::array(base);
  } else {
    if (base == TK::Void && !allowVoid) return fail("a parameter of type 'void'");
    if (base == TK::Byte) base = TK::Int;  // a scalar byte passes as an int
    out.t = Type::scalar(base);
  }
  if (tk[i].kind == LTok::Ident) {
    out.name = tk[i].text;
    ++i;
  }
  return true;
}

// Reads the value after '=' and checks it against the parameter type t. NULL needs an array or
// object, and text needs a char array. A sign is read first, and a minus rules out NULL, text and
// character literals, which then end as a malformed value.
bool parseDefault(const std::vector<LTok>& tk, size_t& i, const Type& t, DefaultVal& d,
                  std::string* err) {
  bool neg = false;
  if (tk[i].kind == LTok::Punct && (tk[i].text == "-" || tk[i].text == "+")) {
    neg = tk[i].text == "-";
    ++i;
  }
  const LTok& v = tk[i];
  if (v.kind == LTok::Ident && (v.text == "NULL" || v.text == "nullptr") && !neg) {
    if (t.k != TK::Array && t.k != TK::Object) {
      if (err) *err = "NULL default of a number";
      return false;
    }
    d.kind = DefaultVal::Null;
    ++i;
    return true;
  }
  if (v.kind == LTok::Str && !neg) {
    if (!(t.k == TK::Array && t.elem == TK::Char)) {
      if (err) *err = "text default of a non-text parameter";
      return false;
    }
    d.kind = DefaultVal::Str;
    d.s = v.text;
    ++i;
    return true;
  }
  if (v.kind == LTok::Chr && !neg && !v.text.empty()) {
    d.kind = DefaultVal::Int;
    // The cast through signed char makes bytes above 127 negative whatever the platform's plain
    // char is: 0xE4 gives -28.
    d.i = static_cast<signed char>(v.text[0]);
    ++i;
    return true;
  }
  if (v.kind != LTok::Num) {
    if (err) *err = "malformed default value";
    return false;
  }
  std::string num = v.text;
  // Strips C suffixes, since strtod and strtoll would stop at them: 1.5f becomes 1.5 and 10UL
  // becomes 10. In a hex number f is a digit and must stay, so 0x1fu loses only the u and remains
  // 0x1f.
  while (!num.empty() && (num.back() == 'f' || num.back() == 'F' || num.back() == 'L' || num.back() == 'l' ||
                          num.back() == 'u' || num.back() == 'U') &&
         !(num.size() > 2 && num[0] == '0' && (num[1] == 'x' || num[1] == 'X') && (num.back() == 'f' || num.back() == 'F')))
    num.pop_back();
  char* end = nullptr;
  if (t.k == TK::Array || t.k == TK::Object) {
    // Base 0 accepts 0, 0L and 0x0 as null alike. Text such as 0.0 leaves characters unread and is
    // refused.
    long long x = std::strtoll(num.c_str(), &end, 0);
    if (*end || x != 0) {
      if (err) *err = "pointer default other than NULL or 0";
      return false;
    }
    d.kind = DefaultVal::Null;
  } else if (t.k == TK::Float) {
    double x = std::strtod(num.c_str(), &end);
    if (*end) {
      if (err) *err = "malformed default value";
      return false;
    }
    d.kind = DefaultVal::Float;
    d.f = static_cast<float>(neg ? -x : x);
  } else {
    // Hex is excluded because e is also a hex digit: 0x1e is the integer 30, not a number with an
    // exponent.
    bool isFloat = num.find_first_of(".eE") != std::string::npos && num.find_first_of("xX") == std::string::npos;
    if (isFloat) {
      double x = std::strtod(num.c_str(), &end);
      if (*end) {
        if (err) *err = "malformed default value";
        return false;
      }
      if (neg) x = -x;
      d.kind = DefaultVal::Int;
      // A fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The range test comes
      // before the cast because converting an out-of-range double to an int is undefined; 3e9
      // gives 0.
      d.i = (x >= -2147483648.0 && x < 2147483648.0) ? static_cast<int32_t>(x) : 0;
    } else {
      long long x = std::strtoll(num.c_str(), &end, 0);
      if (*end) {
        if (err) *err = "malformed default value";
        return false;
      }
      d.kind = DefaultVal::Int;
      // Integers wrap to 32 bits instead of failing, so 4294967295 becomes -1 and a mask such as
      // 0xFFFFFFFF keeps its bit pattern.
      d.i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(neg ? -x : x)));
    }
  }
  ++i;
  return true;
}

// Expects i on the '(' and leaves it after the matching ')'. The out list must start empty, since
// its last entry decides whether a parameter without a default is still allowed.
bool parseParams(const std::vector<LTok>& tk, size_t& i, std::vector<LibParam>& out, std::string* err) {
  // at '('
  ++i;
  if (tk[i].kind == LTok::Punct && tk[i].text == ")") {
    ++i;
    return true;
  }
  // "(void)" has to be caught here, because parseTypedName would refuse void as a parameter type.
  // Reading tk[i + 1] is in range, as an Ident has at least End after it.
  if (tk[i].kind == LTok::Ident && tk[i].text == "void" && tk[i + 1].kind == LTok::Punct && tk[i + 1].text == ")") {
    i += 2;
    return true;
  }
  while (true) {
    TypedName tn;
    if (!parseTypedName(tk, i, tn, false, err)) return false;
    LibParam p;
    p.t = tn.t;
    p.className = tn.cls;
    p.name = tn.name;
    if (tk[i].kind == LTok::Punct && tk[i].text == "=") {
      ++i;
      if (!parseDefault(tk, i, p.t, p.def, err)) return false;
    } else if (!out.empty() && out.back().def.kind != DefaultVal::NoDefault) {
      // Same rule as in C++: arguments are left out from the right, so once one parameter has a
      // default, those after it need one too.
      if (err) *err = "a parameter without default after one with a default";
      return false;
    }
    out.push_back(std::move(p));
    if (tk[i].kind == LTok::Punct && tk[i].text == ",") {
      ++i;
      continue;
    }
    if (tk[i].kind == LTok::Punct && tk[i].text == ")") {
      ++i;
      return true;
    }
    if (err) *err = "expected ',' or ')' in the parameter list";
    return false;
  }
}

// Leading words that mark a line as a class hook. readRecord also uses them, underscore included,
// as the keys of ClassInfo::hooks, so a changed word changes the key.
const char* const kHookWords[] = {"LOAD_", "SAVE_", "CTRL_", "COPY_", "COMPATIBLE_", "DESCRIBE_"};

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The name of a line of the form NAME ( ... ) with nothing after the ')'.
bool nameWithEmptyCall(const std::vector<LTok>& tk, size_t i, std::string& name) {
  if (tk[i].kind != LTok::Ident) return false;
  name = tk[i].text;
  ++i;
  if (!(tk[i].kind == LTok::Punct && tk[i].text == "(")) return false;
  ++i;
  if (tk[i].kind == LTok::Ident && tk[i].text == "void") ++i;
  if (!(tk[i].kind == LTok::Punct && tk[i].text == ")")) return false;
  ++i;
  return tk[i].kind == LTok::End;
}

}  // namespace

// Classifies one table line and fills d; inFunctions tells a library's free functions and
// variables from the members of a class. The special forms are tested first, then lines without a
// parenthesis, then constructors, then methods and functions. On false, d may be partly filled and
// should be thrown away, as readRecord does.
bool parseDeclarationLine(const std::string& rawLine, bool inFunctions, LibDecl& d, std::string* err) {
  std::string line = trim(rawLine);
  d.line = rawLine;
  std::vector<LTok> tk;
  if (!tokenizeLine(line, tk, err)) return false;
  auto fail = [&](const std::string& m) {
    if (err) *err = m;
    return false;
  };
  if (tk[0].kind == LTok::End) return fail("empty line");
  // Destructor: "~X()" / "~X(void)" / "FREE_X()".
  if (tk[0].kind == LTok::Punct && tk[0].text == "~") {
    std::string n;
    if (!nameWithEmptyCall(tk, 1, n)) return fail("malformed destructor line");
    d.kind = DeclKind::Dtor;
    d.name = n;
    return true;
  }
  // These forms must be tested before the constructor case: LOAD_X() is also a name followed
  // directly by '(' and would otherwise pass as a constructor.
  if (tk[0].kind == LTok::Ident) {
    const std::string& w = tk[0].text;
    std::string n;
    if (startsWith(w, "FREE_") && w.size() > 5 && tk[1].kind == LTok::Punct && tk[1].text == "(") {
      if (!nameWithEmptyCall(tk, 0, n)) return fail("malformed destructor line");
      d.kind = DeclKind::Dtor;
      // The name is stored without FREE_, so "~X()" and "FREE_X()" give the same declaration.
      // readRecord puts the prefix back when it builds the symbol.
      d.name = n.substr(5);
      return true;
    }
    for (const char* hw : kHookWords) {
      if (startsWith(w, hw) && w.size() > std::strlen(hw) && tk[1].kind == LTok::Punct && tk[1].text == "(") {
        if (!nameWithEmptyCall(tk, 0, n)) return fail("malformed hook line");
        d.kind = DeclKind::Hook;
        d.name = n;
        return true;
      }
    }
    if (startsWith(w, "UPDATE_") && w.size() > 7 && tk[1].kind == LTok::Punct && tk[1].text == "(") {
      if (!nameWithEmptyCall(tk, 0, n)) return fail("malformed update hook line");
      d.kind = DeclKind::Update;
      d.name = n;
      return true;
    }
  }
  // Find the '(' of a callable declaration.
  size_t paren = 0;
  while (tk[paren].kind != LTok::End && !(tk[paren].kind == LTok::Punct && tk[paren].text == "(")) ++paren;
  if (tk[paren].kind == LTok::End) {
    // Attribute or free variable.
    size_t i = 0;
    bool ro = false;
    if (tk[0].kind == LTok::Ident && tk[0].text == "readonly") {
      // Noted here because parseTypedName skips the word without reporting it.
      ro = true;
      ++i;
    }
    TypedName tn;
    if (!parseTypedName(tk, i, tn, false, err)) return false;
    if (tn.name.empty()) return fail("missing name");
    if (tk[i].kind != LTok::End) return fail("unexpected text after the name");
    if (tn.t.k == TK::Object) return fail("unsupported attribute of a class type");
    d.name = tn.name;
    d.result = tn.t;
    d.readonly = ro;
    if (inFunctions) {
      if (tn.t.k != TK::Int || ro) return fail("a free variable must be declared 'int NAME'");
      d.kind = DeclKind::FreeVar;
    } else {
      d.kind = DeclKind::Attr;
    }
    return true;
  }
  // A name directly before the '(' with nothing ahead of it has no result type, which only a
  // constructor may lack. A bare type word there means that the name was left out, as in "int(int
  // a)".
  if (paren == 1 && tk[0].kind == LTok::Ident) {
    // Constructor: no result type.
    const std::string& w = tk[0].text;
    if (w == "int" || w == "float" || w == "char" || w == "byte" || w == "void" || w == "class")
      return fail("missing name");
    if (inFunctions) return fail("constructor line among the free functions");
    d.kind = DeclKind::Ctor;
    d.name = w;
    size_t i = 1;
    if (!parseParams(tk, i, d.params, err)) return false;
    if (tk[i].kind != LTok::End) return fail("unexpected text after the parameter list");
    return true;
  }
  // Method or free function: <type> <name> ( params ).
  if (paren < 2 || tk[paren - 1].kind != LTok::Ident) return fail("malformed declaration");
  // The token before '(' is the name and all before it is the result type. The copy needs its own
  // End token, because parseTypedName stops there. For "int a b()" the type part is "int a", which
  // yields a name and is refused below.
  std::vector<LTok> typeToks(tk.begin(), tk.begin() + static_cast<long>(paren - 1));
  typeToks.push_back({LTok::End, ""});
  size_t ti = 0;
  TypedName rt;
  if (!parseTypedName(typeToks, ti, rt, true, err)) return false;
  if (!rt.name.empty() || typeToks[ti].kind != LTok::End) return fail("malformed result type");
  d.kind = inFunctions ? DeclKind::FreeFunc : DeclKind::Method;
  d.name = tk[paren - 1].text;
  d.result = rt.t;
  d.resultClass = rt.cls;
  size_t i = paren;
  if (!parseParams(tk, i, d.params, err)) return false;
  if (tk[i].kind == LTok::Ident && tk[i].text == "const") ++i;
  if (tk[i].kind == LTok::Punct && tk[i].text == ";") ++i;
  if (tk[i].kind != LTok::End) return fail("unexpected text after the parameter list");
  return true;
}

namespace {

void updateHookTrampoline();

// Reads one null-terminated list of lines, either a class record into cls or, with inFunctions set
// and cls null, the free functions. A line that does not parse or has no symbol adds a warning and
// is skipped, so one bad line does not lose the library.
bool readRecord(Library& lib, const char* const* lines, bool inFunctions,
                const std::function<void*(const char*)>& lookup, ClassInfo* cls) {
  std::string prefix;
  for (size_t k = 0; lines[k]; ++k) {
    std::string line = trim(lines[k]);
    if (line.empty()) continue;
    // A line ending in ':' sets the symbol prefix for the lines after it, until the next such
    // line. After "Img_:", the line "int Width()" is looked up as Img_Width.
    if (line.back() == ':' && line.find('(') == std::string::npos) {
      prefix = trim(line.substr(0, line.size() - 1));
      continue;
    }
    if (!inFunctions && startsWith(line, "EXTENDS") && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
      // Only the name is kept; the base may stand in a later record, so readLibraryTables links it
      // at the end.
      std::string base = trim(line.substr(7));
      if (cls) cls->baseName = base;
      continue;
    }
    auto d = std::make_unique<LibDecl>();
    std::string err;
    if (!parseDeclarationLine(lines[k], inFunctions, *d, &err)) {
      lib.warnings.push_back("\"" + line + "\": " + err);
      continue;
    }
    switch (d->kind) {
      case DeclKind::Dtor: d->symbol = prefix + "FREE_" + d->name; break;
      default: d->symbol = prefix + d->name; break;
    }
    d->addr = lookup(d->symbol.c_str());
    // Declarations without an address are dropped here, so the entries that reach lib.decls can be
    // called.
    if (!d->addr) {
      lib.warnings.push_back("\"" + line + "\": no symbol " + d->symbol);
      continue;
    }
    if (d->kind == DeclKind::Update) {
      // An exported function-pointer variable: fill it before any object is used.
      *static_cast<void (**)(void)>(d->addr) = updateHookTrampoline;
    }
    d->owner = cls;
    const LibDecl* dp = d.get();
    lib.decls.push_back(std::move(d));
    if (inFunctions) {
      if (dp->kind == DeclKind::FreeVar) lib.variables[dp->name] = dp;
      else lib.functions.emplace(dp->name, dp);
      continue;
    }
    switch (dp->kind) {
      case DeclKind::Ctor:
        // The first constructor found names the class; later ones must match it to be added as
        // overloads.
        if (cls->name.empty()) cls->name = dp->name;
        if (dp->name == cls->name) cls->ctors.push_back(dp);
        else lib.warnings.push_back("\"" + line + "\": second class name in one record");
        break;
      case DeclKind::Dtor: cls->dtor = dp; break;
      case DeclKind::Hook: {
        // Files the hook under its leading word, so LOAD_CImage is found under LOAD_.
        for (const char* hw : kHookWords)
          if (startsWith(dp->name, hw)) cls->hooks[hw] = dp;
        break;
      }
      case DeclKind::Update: cls->updates.push_back(dp); break;
      case DeclKind::Method: cls->methods.emplace(dp->name, dp); break;
      case DeclKind::Attr: cls->attrs[dp->name] = dp; break;
      default: break;
    }
  }
  return true;
}

std::atomic<void (*)(void)> g_updateHandler{nullptr};

// Libraries hold the address of this function rather than of the handler, so setUpdateHandler can
// change the handler later without writing to their variables again. The pointer is loaded once,
// so the null test and the call see the same value.
void updateHookTrampoline() {
  void (*fn)(void) = g_updateHandler.load();
  if (fn) fn();
}

}  // namespace

// Null switches the updates off; the trampoline then does nothing.
void setUpdateHandler(void (*fn)(void)) { g_updateHandler.store(fn); }

// Fills lib from the exported tables; lib.name must be set, as the symbol names are built from it.
// CLASSES_ plus the name is required and is a null-terminated array of class records. FUNCTIONS_
// plus the name is optional. Other problems become warnings.
bool readLibraryTables(Library& lib, const std::function<void*(const char*)>& lookup, std::string* err) {
  std::string classesSym = "CLASSES_" + lib.name;
  auto classes = static_cast<const char* const* const*>(lookup(classesSym.c_str()));
  if (!classes) {
    if (err) *err = "library '" + lib.name + "' has no " + classesSym;
    return false;
  }
  // The symbol is a pointer variable, so the lookup gives its address and one more dereference
  // gives the text.
  if (auto ns = static_cast<const char* const*>(lookup("NAMESPACE")); ns && *ns) lib.nameSpace = *ns;
  for (size_t k = 0; classes[k]; ++k) {
    auto cls = std::make_unique<ClassInfo>();
    cls->lib = &lib;
    readRecord(lib, classes[k], false, lookup, cls.get());
    if (cls->name.empty()) {
      // No constructor: the record's class is named by its destructor.
      if (cls->dtor) cls->name = cls->dtor->name;
    }
    if (cls->name.empty()) {
      lib.warnings.push_back("class record " + std::to_string(k) + " declares no class");
      continue;
    }
    if (lib.findClass(cls->name)) {
      lib.warnings.push_back("class " + cls->name + " declared twice");
      continue;
    }
    // A constructor line has no result type, so its result class is filled in once the record's
    // name is known.
    for (auto& d : lib.decls)
      if (d->owner == cls.get() && d->kind == DeclKind::Ctor) d->resultClass = cls->name;
    lib.classes.push_back(std::move(cls));
  }
  std::string funcsSym = "FUNCTIONS_" + lib.name;
  if (auto funcs = static_cast<const char* const*>(lookup(funcsSym.c_str())))
    readRecord(lib, funcs, true, lookup, nullptr);
  // Bases and class results, now that every record is read.
  for (auto& c : lib.classes) {
    if (c->baseName.empty()) continue;
    const ClassInfo* b = lib.findClass(c->baseName);
    if (!b) {
      lib.warnings.push_back("class " + c->name + ": unknown base class " + c->baseName);
      continue;
    }
    // Walks up from the proposed base to see whether it leads back to this class. If A extends B
    // and B extends A, A gets its base first; for B the walk goes A, B and finds itself, so B
    // stays without a base. Chains of bases therefore end, and code may follow them without a
    // guard.
    for (const ClassInfo* x = b; x; x = x->base)
      if (x == c.get()) b = nullptr;
    if (!b) {
      lib.warnings.push_back("class " + c->name + ": cyclic base class " + c->baseName);
      continue;
    }
    c->base = b;
  }
  for (auto& d : lib.decls) {
    if (d->result.k == TK::Object) d->resultCls = lib.findClass(d->resultClass);
    if (d->kind == DeclKind::Ctor && d->owner) d->resultCls = d->owner;
  }
  return true;
}

// ---- library registry ---------------------------------------------------------

namespace {

// Guards both the library map and the set of built-in names. It is not recursive, and
// importLibrary holds it while opening objects.
std::mutex g_libMutex;

// Built on first use, so it is ready even when called during static initialisation. The map owns
// each Library through a pointer, so the addresses handed out stay good while other entries come
// and go.
std::map<std::string, std::unique_ptr<Library>>& libraries() {
  static std::map<std::string, std::unique_ptr<Library>> m;
  return m;
}
std::set<std::string>& builtinNames() {
  static std::set<std::string> s;
  return s;
}

bool isRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A handle of the loaded object that defines the symbol itself, or null.
void* objectDefining(const char* symbol) {
  struct Search {
    const char* symbol;
    void* found;
  } search{symbol, nullptr};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        const char* file = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : nullptr;
        // RTLD_NOLOAD yields a handle only for an object that is already loaded, but still adds a
        // reference. Each handle must be closed again; the one that is found passes to the caller
        // with that duty. A null file name stands for the main program.
        void* h = ::dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
        if (!h) return 0;
        void* addr = ::dlsym(h, s->symbol);
        Dl_info where{};
        // dlsym on a handle also searches the object's dependencies, so a hit may come from
        // elsewhere. Comparing base addresses keeps only the object that holds the symbol itself.
        if (addr && ::dladdr(addr, &where) && where.dli_fbase == reinterpret_cast<void*>(info->dlpi_addr)) {
          s->found = h;
          return 1;
        }
        ::dlclose(h);
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace

// Imports of this name then skip the file search and look only in objects already loaded in the
// process.
void defineBuiltinLibrary(const std::string& name) {
  std::lock_guard<std::mutex> lk(g_libMutex);
  builtinNames().insert(name);
}

// Returns the library of that name, loading it on the first call; later calls get the same object.
// On failure it returns null and registers nothing, so a later call searches again.
const Library* importLibrary(const std::string& name, std::string* err) {
  // The name goes into file paths and symbol names, so only letters, digits and underscores are
  // accepted.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return isIdChar(c); })) {
    if (err) *err = "illegal library name '" + name + "'";
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_libMutex);
  auto& libs = libraries();
  if (auto it = libs.find(name); it != libs.end()) return it->second.get();

  auto lib = std::make_unique<Library>();
  lib->name = name;
  std::string classesSym = "CLASSES_" + name;
  void* handle = nullptr;
  if (!builtinNames().count(name)) {
    const char* env = std::getenv("VOK_LD_LIBRARY_PATH");
    // The first variable replaces the second rather than adding to it; an empty value counts as
    // unset.
    if (!env || !*env) env = std::getenv("LD_LIBRARY_PATH");
    std::string dirs = env ? env : "";
    size_t b = 0;
    // Goes through the colon-separated directories in order and stops at the first match; empty
    // entries are skipped, so "a::b" tries a, then b.
    while (b <= dirs.size() && !handle) {
      size_t e = dirs.find(':', b);
      if (e == std::string::npos) e = dirs.size();
      std::string dir = dirs.substr(b, e - b);
      b = e + 1;
      if (dir.empty()) continue;
      for (const char* pat : {"%s/%s.so", "%s/zel_%s.so", "%s/lib%s.so"}) {
        char path[4096];
        if (std::snprintf(path, sizeof path, pat, dir.c_str(), name.c_str()) >= static_cast<int>(sizeof path))
          continue;
        if (!isRegularFile(path)) continue;
        void* h = ::dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
        if (!h) {
          // A failed open does not end the search. Its message is kept and shows up in brackets if
          // nothing else is found.
          if (err) *err = std::string("cannot open ") + path + ": " + ::dlerror();
          continue;
        }
        // A file may have a fitting name without being a class library; without the class table it
        // is closed and the search goes on.
        if (!::dlsym(h, classesSym.c_str())) {
          ::dlclose(h);
          continue;
        }
        handle = h;
        lib->path = path;
        break;
      }
    }
  }
  std::function<void*(const char*)> lookup;
  void* process = nullptr;
  if (handle) {
    lookup = [handle](const char* s) { return ::dlsym(handle, s); };
  } else {
    // A library of the process (a loaded folder library). It is looked up
    // through a handle of its own: a lookup in the whole process would tie
    // it to the runtime, and a withdrawn folder could no longer be closed.
    process = objectDefining(classesSym.c_str());
    if (!process) {
      if (err && err->empty()) *err = "cannot find class library '" + name + "'";
      else if (err) *err = "cannot find class library '" + name + "' (" + *err + ")";
      return nullptr;
    }
    lookup = [process](const char* s) { return ::dlsym(process, s); };
  }
  lib->handle = handle;
  bool read = readLibraryTables(*lib, lookup, err);
  // The extra reference was needed only while reading. The stored addresses now rely on the object
  // staying loaded by its owner, so forgetLibrariesIn has to run before that object is unloaded.
  if (process) ::dlclose(process);
  if (!read) {
    if (handle) ::dlclose(handle);
    return nullptr;
  }
  for (const std::string& w : lib->warnings)
    std::fprintf(stderr, "#import <%s>: %s\n", name.c_str(), w.c_str());
  const Library* out = lib.get();
  libs[name] = std::move(lib);
  return out;
}

namespace {

// The first declaration with an address stands for the whole library. A library without
// declarations lies in no object.
bool libraryLiesIn(const Library& lib, bool (*inObject)(const void*, void*), void* handle) {
  for (const auto& d : lib.decls)
    if (d->addr) return inObject(d->addr, handle);
  return false;
}

}  // namespace

// Sums the user counts of the libraries that inObject places in the given object; zero means that
// forgetLibrariesIn would drop all of them.
int libraryUsersIn(bool (*inObject)(const void*, void*), void* handle) {
  std::lock_guard<std::mutex> lk(g_libMutex);
  int n = 0;
  for (auto& [name, lib] : libraries())
    if (libraryLiesIn(*lib, inObject, handle)) n += lib->users.load();
  return n;
}

// Removes the unused libraries of an object from the registry, which destroys their records and
// makes pointers from importLibrary to them invalid. Libraries that still have users stay.
void forgetLibrariesIn(bool (*inObject)(const void*, void*), void* handle) {
  std::lock_guard<std::mutex> lk(g_libMutex);
  auto& libs = libraries();
  for (auto it = libs.begin(); it != libs.end();) {
    Library& lib = *it->second;
    if (lib.users.load() == 0 && libraryLiesIn(lib, inObject, handle)) {
      for (const std::string& t : lib.pinTypes) vok_typedef(t.c_str(), nullptr, nullptr, nullptr);
      it = libs.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- calling wrappers ---------------------------------------------------------------

void invokeWrapper(const LibDecl& d, int32_t* argDims, void** argv, void* self, CallResult& r) {
  int* dims = reinterpret_cast<int*>(argDims);
  TK rk = d.result.k;
  if (d.kind == DeclKind::Ctor) {
    r.p = reinterpret_cast<void* (*)(int*, void**)>(d.addr)(dims, argv);
    return;
  }
  // Free functions take the dimensions and the argument array; members take the object as a third
  // argument. The cast must match the wrapper's real return type, as int, float and pointer
  // results may come back in different registers.
  if (d.kind == DeclKind::FreeFunc) {
    switch (rk) {
      case TK::Void: reinterpret_cast<void (*)(int*, void**)>(d.addr)(dims, argv); break;
      case TK::Int: r.i = reinterpret_cast<int (*)(int*, void**)>(d.addr)(dims, argv); break;
      case TK::Char: r.i = reinterpret_cast<char (*)(int*, void**)>(d.addr)(dims, argv); break;
      case TK::Float: r.f = reinterpret_cast<float (*)(int*, void**)>(d.addr)(dims, argv); break;
      default: r.p = reinterpret_cast<void* (*)(int*, void**)>(d.addr)(dims, argv); break;
    }
  } else {
    switch (rk) {
      case TK::Void: reinterpret_cast<void (*)(int*, void**, void*)>(d.addr)(dims, argv, self); break;
      case TK::Int: r.i = reinterpret_cast<int (*)(int*, void**, void*)>(d.addr)(dims, argv, self); break;
      case TK::Char: r.i = reinterpret_cast<char (*)(int*, void**, void*)>(d.addr)(dims, argv, self); break;
      case TK::Float: r.f = reinterpret_cast<float (*)(int*, void**, void*)>(d.addr)(dims, argv, self); break;
      default: r.p = reinterpret_cast<void* (*)(int*, void**, void*)>(d.addr)(dims, argv, self); break;
    }
  }
  // The element count of an array result is read from the int just before argDims. The caller must
  // therefore pass a pointer into a larger buffer with a slot in front of the first dimension.
  if (rk == TK::Array) r.count = argDims[-1];
}

void* invokeAccessor(const LibDecl& d, int32_t* count, void* self) {
  return reinterpret_cast<void* (*)(int*, void*)>(d.addr)(reinterpret_cast<int*>(count), self);
}

void invokeDestructor(const LibDecl& d, void* self) { reinterpret_cast<void (*)(void*)>(d.addr)(self); }

int invokeCtrlHook(const LibDecl& d, int code, void* self) {
  return reinterpret_cast<int (*)(int, void*)>(d.addr)(code, self);
}

void* invokeCopyHook(const LibDecl& d, void* dst, void* src) {
  return reinterpret_cast<void* (*)(void*, void*)>(d.addr)(dst, src);
}

// The file travels as void* but must be a FILE*.
int invokeFileHook(const LibDecl& d, void* file, void* self) {
  return reinterpret_cast<int (*)(FILE*, void*)>(d.addr)(static_cast<FILE*>(file), self);
}

// ---- prog_throw -----------------------------------------------------------------

namespace {

// The first error reported during a wrapper call. depth counts nested calls, as a wrapper may lead
// to further wrapper calls on the same thread.
struct PendingThrow {
  int depth = 0;
  bool set = false;
  std::string kind, text;
};
thread_local PendingThrow t_pending;

}  // namespace

// Only the outermost call clears the record, so an error already reported survives a nested call.
// Each call needs a matching endWrapperCall, or depth stays above zero and errors are no longer
// delivered.
void beginWrapperCall() {
  if (t_pending.depth++ == 0) {
    t_pending.set = false;
    t_pending.kind.clear();
    t_pending.text.clear();
  }
}

// Returns true and hands over kind and text only when the outermost call ends with an error
// pending. An error from a nested call is thus reported once, at the outer end; kind and text are
// untouched on false.
bool endWrapperCall(std::string& kind, std::string& text) {
  if (t_pending.depth > 0) --t_pending.depth;
  if (t_pending.depth > 0 || !t_pending.set) return false;
  t_pending.set = false;
  kind.swap(t_pending.kind);
  text.swap(t_pending.text);
  return true;
}

}  // namespace vokprog

// Called by wrapper code to report an error. It only records the error and returns, so the wrapper
// goes on running and must return by itself. Text beyond 2047 characters is cut off.
extern "C" void prog_throw(const char* kind, const char* fmt, ...) {
  using vokprog::t_pending;
  char buf[2048];
  buf[0] = '\0';
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
  }
  const char* k = kind ? kind : "";
  // The record is per thread, so a report from a thread with no wrapper call under way has no
  // receiver and goes to stderr.
  if (t_pending.depth == 0) {
    std::fprintf(stderr, "prog_throw outside a program call: %s: %s\n", k, buf);
    return;
  }
  if (t_pending.set) return;  // the first report of a call counts
  t_pending.set = true;
  t_pending.kind = k;
  t_pending.text = buf;
}

// C entry point for defineBuiltinLibrary; a null or empty name is ignored.
extern "C" void vok_prog_def_builtin_lib(const char* name) {
  if (name && *name) vokprog::defineBuiltinLibrary(name);
}
