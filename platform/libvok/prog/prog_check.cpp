// Name resolution and type checking of programs.
#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "prog_classlib.h"
#include "prog_program.h"

namespace vokprog {

// Turns program source into a checked Program, or into a list of positioned errors. compileProgram
// parses the text and hands the tree to a Checker, whose run() fixes the order: imports, externs,
// function signatures, globals, function bodies and finally the method list. Expression checks
// return a Type and also write it into the node, together with the reference kind, slot or library
// declaration found for it. An error is recorded and checking goes on with a substitute type, so
// one run can report several faults. A Program leaves compileProgram only when the error list
// stayed empty.
const BuiltinSig kBuiltins[BI_COUNT] = {
    {"sin", 'f', "f"},       {"cos", 'f', "f"},       {"tan", 'f', "f"},     {"asin", 'f', "f"},
    {"acos", 'f', "f"},      {"atan", 'f', "f"},      {"sinh", 'f', "f"},    {"cosh", 'f', "f"},
    {"tanh", 'f', "f"},      {"exp", 'f', "f"},       {"log", 'f', "f"},     {"log10", 'f', "f"},
    {"sqrt", 'f', "f"},      {"fabs", 'f', "f"},      {"floor", 'f', "f"},   {"ceil", 'f', "f"},
    {"atan2", 'f', "ff"},    {"pow", 'f', "ff"},      {"fmod", 'f', "ff"},   {"abs", 'i', "i"},
    {"strlen", 'i', "t"},    {"strcpy", 'v', "Tt"},   {"strncpy", 'v', "Tti"}, {"strcat", 'v', "Tt"},
    {"strcmp", 'i', "tt"},   {"strncmp", 'i', "tti"}, {"atoi", 'i', "t"},    {"atof", 'f', "t"},
    {"printf", 'i', "t."},   {"sprintf", 'i', "Tt."}, {"dim", 'i', "a"},     {"resize", 'v', "Ai"},
    {"errtype", 'i', "T"},   {"errtext", 'i', "T"},
};

// Builds the type names used in error messages. An array prints its element type first and then
// its dimension: a float array of 8 gives "float[8]", and one with a negative dimension, meaning
// no size was declared, gives "float[]".
std::string typeName(const Type& t) {
  switch (t.k) {
    case TK::Void: return "void";
    case TK::Int: return "int";
    case TK::Float: return "float";
    case TK::Char: return "char";
    case TK::Byte: return "byte";
    case TK::Null: return "NULL";
    case TK::StrLit: return "text constant";
    case TK::Object: return t.cls ? t.cls->name : "object";
    case TK::Array: {
      std::string s = typeName(Type::scalar(t.elem));
      return t.dim >= 0 ? s + "[" + std::to_string(t.dim) + "]" : s + "[]";
    }
  }
  return "?";
}

// Kinds other than int and float fall through to 1, so a new element kind of another size needs
// its own case here.
int elemSize(TK e) {
  switch (e) {
    case TK::Int:
    case TK::Float: return 4;
    default: return 1;
  }
}

// Reduces a printf-style format to one letter per argument it consumes: "%5.2f of %d%%" gives
// "fi", because "%%" takes no argument. The letters are i, c, f and s, and flags, width, precision
// and the l and h modifiers leave no trace in them. On failure the function returns false, err
// (which may be null) gets the reason, and kinds keeps whatever was collected before the bad
// conversion.
bool formatConversions(const std::string& fmt, std::string& kinds, std::string* err) {
  kinds.clear();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    ++i;
    // i already stands on the second '%', so the loop's own increment moves past the pair.
    if (i < fmt.size() && fmt[i] == '%') continue;
    while (i < fmt.size() && std::strchr("-+ #0", fmt[i])) ++i;
    int width = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      width = width * 10 + (fmt[i] - '0');
      // The test runs after each digit, so 512 passes and 513 fails, and width can never exceed
      // 5129 before it is rejected. A long run of digits therefore cannot overflow the int.
      if (width > 512) {
        if (err) *err = "field width too large";
        return false;
      }
      ++i;
    }
    if (i < fmt.size() && fmt[i] == '*') {
      if (err) *err = "'*' field widths are not supported";
      return false;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A '.' with no digits after it is accepted and leaves the precision at 0. The bound works
      // as it does for the width.
      int prec = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        prec = prec * 10 + (fmt[i] - '0');
        if (prec > 512) {
          if (err) *err = "precision too large";
          return false;
        }
        ++i;
      }
      if (i < fmt.size() && fmt[i] == '*') {
        if (err) *err = "'*' precisions are not supported";
        return false;
      }
    }
    while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h')) ++i;
    // Reached when the text ends after '%' or after its flags, width, precision or modifiers, as
    // in "%5". Without this test the next line would read past the last character.
    if (i >= fmt.size()) {
      if (err) *err = "incomplete conversion at the end of the format";
      return false;
    }
    char c = fmt[i];
    if (std::strchr("diouxX", c)) kinds.push_back('i');
    else if (c == 'c') kinds.push_back('c');
    else if (std::strchr("fFeEgG", c)) kinds.push_back('f');
    else if (c == 's') kinds.push_back('s');
    else {
      if (err) *err = std::string("unknown conversion '%") + c + "'";
      return false;
    }
  }
  return true;
}

namespace {

// The limit counts elements, not bytes: 16777216 of them, which for a four-byte element comes to
// 64 MiB.
constexpr int32_t kMaxArray = 1 << 24;

// What a name in scope stands for. The pair of ref and slot is what gets copied into the tree, and
// readonly marks inputs, which assignable() refuses as targets.
struct Var {
  Type t;
  RefKind ref = RefKind::None;
  int slot = -1;
  bool readonly = false;
  const LibDecl* decl = nullptr;
};

// Decides what may stand in a condition or after '!'. Arrays and text constants are left out, so a
// text has to be compared explicitly.
bool isTestable(const Type& t) { return t.isNumeric() || t.k == TK::Object || t.k == TK::Null; }
bool isText(const Type& t) { return t.k == TK::StrLit || (t.k == TK::Array && t.elem == TK::Char); }

// Float wins over everything else, and all other pairs become int. Two char operands therefore
// give an int, and a single operand is widened by passing it twice.
Type promote(const Type& a, const Type& b) {
  if (a.k == TK::Float || b.k == TK::Float) return Type::scalar(TK::Float);
  return Type::scalar(TK::Int);
}

// Cost of converting a value of type `from` for a destination of type `to`; -1 when impossible.
int convertCost(const Type& from, const Type& to, bool zeroLiteral = false) {
  if (to.isNumeric()) {
    if (!from.isNumeric()) return -1;
    bool fi = from.isIntegral(), ti = to.isIntegral();
    return fi == ti ? 0 : 1;
  }
  if (to.k == TK::Object) {
    if (from.k == TK::Null || zeroLiteral) return 0;
    if (from.k != TK::Object) return -1;
    // A destination whose class is not known accepts any object.
    if (!to.cls || from.cls == to.cls) return 0;
    int depth = 0;
    // Only the source's bases are walked, so a derived object fits a base destination but a base
    // object never fits a derived one.
    for (const ClassInfo* c = from.cls; c; c = c->base, ++depth)
      if (c == to.cls) return depth;
    return -1;
  }
  if (to.k == TK::Array) {
    if (from.k == TK::Null || zeroLiteral) return 0;
    if (from.k == TK::StrLit) return to.elem == TK::Char ? 0 : -1;
    // Dimensions take no part in the comparison; only the element kinds must agree.
    if (from.k == TK::Array && from.elem == to.elem) return 0;
    return -1;
  }
  return -1;
}

class Checker {
 public:
  Checker(Program& p, const CompileOptions& o, std::vector<CompileError>& e) : P(p), opt(o), errs(e) {}

  // The order matters. Types can name imported classes, so imports come first. Signatures are
  // declared before any initialiser or body is checked, so a call may come before the function's
  // definition. All globals are known before the first body, whereas a global's initialiser sees
  // only the externs and the globals declared above it.
  void run() {
    imports();
    for (size_t i = 0; i < P.externs.size(); ++i) {
      const ExternVar& x = P.externs[i];
      Var v;
      v.t = x.type;
      v.ref = RefKind::Global;
      // nGlobals and globalTypes grow together here and in varDecl(), which keeps a global's slot
      // usable as its index into globalTypes. Externs are numbered in the order of P.externs,
      // ahead of the globals the source declares.
      v.slot = P.nGlobals++;
      v.readonly = x.input;
      P.globalTypes.push_back(x.type);
      globals_[x.name] = v;
    }
    declareFunctions();
    // With no scope open, lookupVar() goes straight to globals_ while the global initialisers are
    // checked.
    scopes_.clear();
    for (auto& g : P.ast.globals) declGroup(*g, true);
    for (size_t i = 0; i < P.ast.funcs.size(); ++i) functionBody(i);
    methods();
  }

 private:
  Program& P;
  const CompileOptions& opt;
  std::vector<CompileError>& errs;
  std::map<std::string, Var> globals_;
  // Open block scopes of the function being checked, innermost last. It is empty while globals are
  // checked.
  std::vector<std::map<std::string, Var>> scopes_;
  // Maps a name to its index in P.funcs, for plain functions and methods alike. When a name is
  // defined twice, an error is raised and the later definition takes the entry.
  std::map<std::string, int> funcs_;
  // Points into P.funcs, which must not grow while a body is checked. It is null outside
  // functionBody().
  FuncInfo* cur_ = nullptr;
  // Nesting depth of the loops around the current statement; break and continue are legal only
  // above zero.
  int loops_ = 0;

  void error(SourcePos pos, const std::string& msg) { errs.push_back({pos, msg}); }

  // ---- libraries and types ----

  void imports() {
    std::set<std::string> seen;
    for (auto& im : P.ast.imports) {
      // A repeated import is dropped silently, so P.libs gets one entry for each imported name.
      if (!seen.insert(im.lib).second) continue;
      // Tested before allowImports, so importing "string" is accepted even where imports are
      // switched off.
      if (im.lib == "string") continue;  // the text functions are always there
      if (!opt.allowImports) {
        error(im.pos, "cannot import library '" + im.lib + "'");
        continue;
      }
      std::string err;
      const Library* lib = importLibrary(im.lib, &err);
      if (!lib) {
        error(im.pos, err.empty() ? "cannot import library '" + im.lib + "'" : err);
        continue;
      }
      P.libs.push_back(lib);
      // Pairs with the decrement in ~Program(). The count goes up once for each entry added to
      // P.libs, and the destructor goes through the same list, so the two must change together.
      ++lib->users;
    }
  }

  // Searches the libraries in import order and takes the first hit, so with an unqualified name an
  // earlier import hides a later one. A qualifier may be either the library's namespace or its
  // name.
  const ClassInfo* findClass(const std::string& name, const std::string& qual) const {
    for (const Library* l : P.libs) {
      if (!qual.empty() && qual != l->nameSpace && qual != l->name) continue;
      if (const ClassInfo* c = l->findClass(name)) return c;
    }
    return nullptr;
  }

  // Built-in type names are tried before the libraries, so an imported class called "int" could be
  // reached only with a qualifier. On failure the error has been recorded and out is left as it
  // was, so callers put in a substitute type themselves.
  bool resolveType(const TypeSpec& ts, Type& out, bool allowVoid) {
    if (ts.qual.empty()) {
      if (ts.name == "int") out = Type::scalar(TK::Int);
      else if (ts.name == "float") out = Type::scalar(TK::Float);
      else if (ts.name == "char") out = Type::scalar(TK::Char);
      else if (ts.name == "byte") out = Type::scalar(TK::Byte);
      else if (ts.name == "void") {
        if (!allowVoid) {
          error(ts.pos, "'void' is not a type of variables");
          return false;
        }
        out = Type::scalar(TK::Void);
      } else {
        const ClassInfo* c = findClass(ts.name, "");
        if (!c) {
          error(ts.pos, "unknown type '" + ts.name + "'");
          return false;
        }
        out = Type::object(c);
      }
      return true;
    }
    const ClassInfo* c = findClass(ts.name, ts.qual);
    if (!c) {
      error(ts.pos, "unknown type '" + ts.qual + "::" + ts.name + "'");
      return false;
    }
    out = Type::object(c);
    return true;
  }

  // A constant integer expression (array dimensions).
  bool constInt(const Node& n, int64_t& v) {
    switch (n.k) {
      case NK::IntLit: v = n.ival; return true;
      case NK::Unary: {
        int64_t a;
        if (!constInt(*n.kids[0], a)) return false;
        if (n.op == OpNeg) v = -a;
        else if (n.op == OpPlus) v = a;
        else if (n.op == OpCompl) v = ~a;
        else if (n.op == OpNot) v = !a;
        else return false;
        return true;
      }
      case NK::Binary: {
        int64_t a, b;
        if (!constInt(*n.kids[0], a) || !constInt(*n.kids[1], b)) return false;
        // Both operands must fit an int, which keeps the 64-bit arithmetic below from overflowing:
        // the largest product has a magnitude of 2^62, and INT_MIN / -1 is representable too. A
        // result beyond int is allowed as the final value but not as an operand, so 65536 * 65536
        // evaluates while 65536 * 65536 + 1 does not.
        if (a < INT_MIN || a > INT_MAX || b < INT_MIN || b > INT_MAX) return false;
        switch (n.op) {
          case OpAdd: v = a + b; return true;
          case OpSub: v = a - b; return true;
          case OpMul: v = a * b; return true;
          case OpDiv: if (b == 0) return false; v = a / b; return true;
          case OpMod: if (b == 0) return false; v = a % b; return true;
          default: return false;
        }
      }
      default: return false;
    }
  }

  // A missing dimension is a success with out = -1, the mark of an unsized array. Failure also
  // leaves -1, but with an error recorded, so callers can go on without looking at the result.
  bool arrayDim(const Node* dim, SourcePos pos, int32_t& out) {
    out = -1;
    if (!dim) return true;
    int64_t v;
    if (!constInt(*dim, v)) {
      error(dim->pos, "an array dimension must be a constant integer");
      return false;
    }
    if (v <= 0) {
      error(dim->pos, "an array dimension must be positive");
      return false;
    }
    if (v > kMaxArray) {
      error(pos, "array too large");
      return false;
    }
    out = static_cast<int32_t>(v);
    return true;
  }

  // ---- declarations ----

  void declareFunctions() {
    for (auto& fp : P.ast.funcs) {
      FuncAst& f = *fp;
      FuncInfo fi;
      fi.ast = &f;
      // An unresolved result type becomes void, so that checking of the function can continue.
      if (!resolveType(f.ret, fi.ret, true)) fi.ret = Type::scalar(TK::Void);
      if (funcs_.count(f.name)) error(f.pos, "'" + f.name + "' is defined twice");
      for (int b = 0; b < BI_COUNT && !f.isMethod; ++b)
        if (f.name == kBuiltins[b].name) error(f.pos, "'" + f.name + "' is a built-in function");
      std::set<std::string> pnames;
      for (auto& pa : f.params) {
        if (!pnames.insert(pa.name).second) error(pa.pos, "parameter '" + pa.name + "' is declared twice");
        Type t;
        // The substitute keeps fi.params as long as the parsed parameter list. functionBody() and
        // methods() index both lists with the same position, so every parameter must push exactly
        // one type.
        if (!resolveType(pa.tspec, t, false)) t = Type::scalar(TK::Float);
        if (pa.isArray) {
          if (t.k == TK::Object) {
            error(pa.pos, "arrays of objects are not supported");
            t = Type::array(TK::Float);
          } else {
            int32_t d = -1;
            arrayDim(pa.dim.get(), pa.pos, d);
            // Only a method's pins keep their declared length. In a plain function, "float x[8]"
            // becomes an unsized float[]; its dimension is still checked by arrayDim() but then
            // dropped.
            t = Type::array(t.k, f.isMethod ? d : -1);
            if (f.isMethod && t.elem == TK::Char && d < 0) error(pa.pos, "a text pin needs a length");
          }
        } else if (f.isMethod && t.k == TK::Object) {
          // An object pin: its values pass from pin to pin through the class's copy hook.
          bool dtor = false;
          // A destructor inherited from any base counts, so the walk goes up the chain until it
          // finds one. t.cls is not null here, because a failed lookup has already replaced the
          // type with float.
          for (const ClassInfo* c = t.cls; c && !dtor; c = c->base) dtor = c->dtor != nullptr;
          if (!t.cls->hook("COPY_") || !dtor)
            error(pa.pos, "objects of class " + t.cls->name + " cannot be pins (the class has no COPY_ hook or destructor)");
        } else if (f.isMethod && t.k != TK::Int && t.k != TK::Float) {
          error(pa.pos, "a pin is a number, a number array or a text");
        }
        fi.params.push_back(t);
      }
      if (f.isMethod && fi.ret.k != TK::Void) error(f.pos, "a method has no result");
      funcs_[f.name] = static_cast<int>(P.funcs.size());
      P.funcs.push_back(std::move(fi));
    }
  }

  void declGroup(Node& g, bool global) {
    for (auto& dp : g.kids) varDecl(*dp, global);
  }

  // Checks one declared variable and gives it a slot. The initialiser is checked before the name
  // is entered, so in "int x = x;" the right-hand x refers to an outer variable, or is unknown if
  // there is none. Even after an error the variable is entered, which spares later uses of it an
  // "unknown name" message.
  void varDecl(Node& d, bool global) {
    Type t;
    bool ok = resolveType(d.tspec, t, false);
    if (!ok) t = Type::scalar(TK::Int);
    if (d.isArray) {
      if (t.k == TK::Object) {
        error(d.pos, "arrays of objects are not supported");
        t = Type::array(TK::Int);
      } else {
        int32_t dim = -1;
        arrayDim(d.dim.get(), d.pos, dim);
        t = Type::array(t.k, dim);
      }
      if (d.hasCtorArgs) error(d.pos, "an array takes no constructor arguments");
      if (d.hasInitList) {
        // An unsized array takes any number of initialisers. With a declared size, fewer are
        // accepted and only an excess is refused.
        if (t.dim >= 0 && static_cast<int32_t>(d.kids.size()) > t.dim)
          error(d.pos, "too many initialisers for '" + d.name + "'");
        for (auto& e : d.kids) {
          Type et = expr(*e);
          if (!et.isNumeric()) error(e->pos, "an array initialiser must be a number");
        }
      } else if (d.init) {
        Type it = expr(*d.init);
        // No zero literal is passed along, so an array can be initialised with NULL but not with
        // 0.
        if (convertCost(it, t) < 0)
          error(d.init->pos, "cannot initialise '" + d.name + "' (" + typeName(t) + ") with " + typeName(it));
      }
    } else {
      if (d.hasInitList) error(d.pos, "only arrays take an initialiser list");
      if (t.k == TK::Object) {
        if (d.hasCtorArgs) {
          // The constructor arguments are the node's kids from 0 on. pickOverload() types them and
          // returns null once it has reported a mismatch.
          if (t.cls->ctors.empty()) error(d.pos, "class " + t.cls->name + " has no constructor");
          else d.decl = pickOverload(t.cls->ctors, d, 0, t.cls->name);
        }
      } else if (d.hasCtorArgs) {
        error(d.pos, "only objects take constructor arguments");
      }
      if (d.init) {
        Type it = expr(*d.init);
        if (convertCost(it, t, isZero(*d.init)) < 0)
          error(d.init->pos, "cannot initialise '" + d.name + "' (" + typeName(t) + ") with " + typeName(it));
      }
    }
    d.type = t;
    Var v;
    v.t = t;
    if (global) {
      // Externs are in globals_ already, so a global that reuses an extern's name is reported here
      // too.
      if (globals_.count(d.name)) error(d.pos, "'" + d.name + "' is declared twice");
      if (funcs_.count(d.name)) error(d.pos, "'" + d.name + "' is a function");
      v.ref = RefKind::Global;
      v.slot = P.nGlobals++;
      P.globalTypes.push_back(t);
      globals_[d.name] = v;
    } else {
      auto& sc = scopes_.back();
      if (sc.count(d.name)) error(d.pos, "'" + d.name + "' is declared twice");
      v.ref = RefKind::Local;
      // Slots are handed out once per function and not reused when a block ends, so two sibling
      // blocks with one variable each take two slots. After the body is checked, nslots is the
      // number of slots the function needs, parameters included.
      v.slot = cur_->nslots++;
      sc[d.name] = v;
    }
    d.ref = v.ref;
    d.index = v.slot;
  }

  // Recognises only a literal 0, not a constant expression that happens to equal zero; it decides
  // where 0 may act as NULL.
  static bool isZero(const Node& n) { return n.k == NK::IntLit && n.ival == 0; }

  // Parameters take slots 0 to n-1 in declared order, and locals follow.
  void functionBody(size_t fi) {
    FuncInfo& f = P.funcs[fi];
    const FuncAst& a = *f.ast;
    cur_ = &f;
    loops_ = 0;
    scopes_.clear();
    scopes_.emplace_back();
    f.nslots = 0;
    for (size_t i = 0; i < a.params.size(); ++i) {
      Var v;
      v.t = f.params[i];
      v.ref = RefKind::Local;
      v.slot = f.nslots++;
      // Only a method's pins that are not outputs are read-only. A plain function may write to its
      // parameters, which is why call() checks the arrays passed to one.
      v.readonly = a.isMethod && !a.params[i].out;
      scopes_.back()[a.params[i].name] = v;
    }
    // The body block opens no scope of its own: it shares the one holding the parameters, so a
    // top-level local with a parameter's name is reported as declared twice.
    if (a.body) stmt(*a.body, false);
    scopes_.clear();
    cur_ = nullptr;
  }

  // Builds the public method list. P.methods and P.methodFunc are filled in step, so the same
  // index gives a method's signature and its position in P.funcs.
  void methods() {
    for (size_t i = 0; i < P.funcs.size(); ++i) {
      const FuncInfo& f = P.funcs[i];
      const FuncAst& a = *f.ast;
      if (!a.isMethod) continue;
      MethodSig m;
      m.name = a.name;
      for (size_t k = 0; k < a.params.size(); ++k)
        m.params.push_back({a.params[k].name, f.params[k], a.params[k].out, a.params[k].help});
      P.methods.push_back(std::move(m));
      P.methodFunc.push_back(static_cast<int>(i));
    }
    // Looks up a function with a reserved role and stores its index in slot. The slot keeps its
    // previous value when the name is absent, belongs to a method, or has parameters; only the
    // last case is an error.
    auto special = [&](const char* name, int& slot) {
      auto it = funcs_.find(name);
      if (it == funcs_.end()) return;
      const FuncInfo& f = P.funcs[it->second];
      if (f.ast->isMethod) return;
      if (!f.params.empty()) {
        error(f.ast->pos, std::string(name) + "() takes no parameters");
        return;
      }
      slot = it->second;
    };
    special("init", P.initFunc);
    special("reset", P.resetFunc);
    // A program without methods is offered as a single method "main" without pins, provided that
    // it defines such a function.
    if (P.methods.empty()) {
      int mainFunc = -1;
      special("main", mainFunc);
      if (mainFunc >= 0) {
        P.methods.push_back({"main", {}});
        P.methodFunc.push_back(mainFunc);
      }
    }
  }

  // ---- statements ----

  void stmt(Node& n, bool newScope = true) {
    switch (n.k) {
      case NK::Block:
        if (newScope) scopes_.emplace_back();
        for (auto& k : n.kids) stmt(*k);
        if (newScope) scopes_.pop_back();
        return;
      case NK::DeclGroup: declGroup(n, false); return;
      case NK::ExprStmt: expr(*n.kids[0]); return;
      case NK::Empty: return;
      case NK::If:
        cond(*n.kids[0]);
        stmt(*n.kids[1]);
        if (n.kids.size() > 2) stmt(*n.kids[2]);
        return;
      case NK::While:
        cond(*n.kids[0]);
        ++loops_;
        stmt(*n.kids[1]);
        --loops_;
        return;
      case NK::DoWhile:
        ++loops_;
        // The body's scope is closed before the condition is checked, so the condition cannot see
        // variables declared inside the loop.
        stmt(*n.kids[0]);
        --loops_;
        cond(*n.kids[1]);
        return;
      case NK::For:
        // This scope holds variables declared in the loop header, so they end with the loop. The
        // kids are start, condition, step and body; the step is checked before the body and so
        // cannot see names declared in it.
        scopes_.emplace_back();
        stmt(*n.kids[0], false);
        if (n.kids[1]->k != NK::Empty) cond(*n.kids[1]);
        if (n.kids[2]->k != NK::Empty) expr(*n.kids[2]);
        ++loops_;
        stmt(*n.kids[3]);
        --loops_;
        scopes_.pop_back();
        return;
      case NK::Break:
      case NK::Continue:
        if (loops_ == 0) error(n.pos, n.k == NK::Break ? "'break' outside a loop" : "'continue' outside a loop");
        return;
      case NK::Return: {
        Type want = cur_->ret;
        if (n.kids.empty()) return;
        Type t = expr(*n.kids[0]);
        if (want.k == TK::Void) {
          error(n.pos, "'" + cur_->ast->name + "' returns no value");
          return;
        }
        if (convertCost(t, want, isZero(*n.kids[0])) < 0)
          error(n.kids[0]->pos, "cannot return " + typeName(t) + " as " + typeName(want));
        return;
      }
      case NK::Try:
        stmt(*n.kids[0]);
        // Each kid after the first wraps a handler, whose statement is its own first kid.
        for (size_t i = 1; i < n.kids.size(); ++i) stmt(*n.kids[i]->kids[0]);
        return;
      default:
        error(n.pos, "unexpected statement");
        return;
    }
  }

  void cond(Node& n) {
    Type t = expr(n);
    if (!isTestable(t)) error(n.pos, "a condition must be a number or an object, not " + typeName(t));
  }

  // ---- expressions ----

  const Var* lookupVar(const std::string& name) const {
    // Innermost scope first, so a local hides an outer local, and any local hides a global of the
    // same name.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      auto f = it->find(name);
      if (f != it->end()) return &f->second;
    }
    auto g = globals_.find(name);
    if (g != globals_.end()) return &g->second;
    return nullptr;
  }

  const LibDecl* lookupLibVar(const std::string& name, const std::string& qual) const {
    for (const Library* l : P.libs) {
      if (!qual.empty() && qual != l->nameSpace && qual != l->name) continue;
      auto it = l->variables.find(name);
      if (it != l->variables.end()) return it->second;
    }
    return nullptr;
  }

  // Tells whether a checked expression may be written to. It reads n.ref, n.decl and the base's
  // type, so expr() must have run on the node first. On refusal, why holds the text for the error
  // message where there is one to give.
  bool assignable(const Node& n, std::string& why) {
    switch (n.k) {
      case NK::Name:
        if (n.ref == RefKind::LibVar) {
          why = "'" + n.name + "' is a constant of a library";
          return false;
        }
        if (n.ref == RefKind::Local || n.ref == RefKind::Global) {
          const Var* v = lookupVar(n.name);
          if (v && v->readonly) {
            why = "'" + n.name + "' is an input";
            return false;
          }
          return true;
        }
        why = "not a variable";
        return false;
      case NK::Index: {
        const Node& b = *n.kids[0];
        if (b.type.k == TK::StrLit) {
          why = "a text constant cannot be changed";
          return false;
        }
        // An element can be written when its array can: with an input array "in", "in[2] = 1" is
        // refused with the reason for "in" itself. Arrays returned by a call are let through,
        // although a call as such is not assignable.
        return assignable(b, why) || b.k == NK::Call || b.k == NK::MethodCall;
      }
      case NK::Member:
        if (n.decl && n.decl->readonly) {
          why = "attribute '" + n.name + "' is read-only";
          return false;
        }
        return n.decl != nullptr;
      default:
        why = "the left side is not a variable";
        return false;
    }
  }

  Type setType(Node& n, Type t) {
    n.type = t;
    return t;
  }

  // Checks an expression bottom-up and annotates it. After an error the node still gets a type,
  // often int, so that the surrounding expression can be checked as well.
  Type expr(Node& n) {
    switch (n.k) {
      case NK::IntLit: return setType(n, Type::scalar(TK::Int));
      case NK::FloatLit: return setType(n, Type::scalar(TK::Float));
      case NK::StrLit: return setType(n, Type::scalar(TK::StrLit));
      case NK::NullLit: return setType(n, Type::scalar(TK::Null));
      case NK::Name: return name(n);
      case NK::Call: return call(n);
      case NK::MethodCall: return methodCall(n);
      case NK::Member: return member(n);
      case NK::Index: {
        Type b = expr(*n.kids[0]);
        Type i = expr(*n.kids[1]);
        if (!i.isIntegral()) error(n.kids[1]->pos, "an index must be an integer");
        // A character of a text constant can be read by index; writing to it is refused in
        // assignable().
        if (b.k == TK::StrLit) return setType(n, Type::scalar(TK::Char));
        if (b.k != TK::Array) {
          error(n.pos, "only arrays can be indexed, not " + typeName(b));
          return setType(n, Type::scalar(TK::Int));
        }
        return setType(n, Type::scalar(b.elem));
      }
      case NK::Unary: {
        Type a = expr(*n.kids[0]);
        if (n.op == OpNot) {
          if (!isTestable(a)) error(n.pos, "'!' needs a number or an object");
          return setType(n, Type::scalar(TK::Int));
        }
        if (n.op == OpCompl) {
          if (!a.isIntegral()) error(n.pos, "'~' needs an integer");
          return setType(n, Type::scalar(TK::Int));
        }
        if (!a.isNumeric()) {
          error(n.pos, "a sign needs a number");
          return setType(n, Type::scalar(TK::Int));
        }
        return setType(n, promote(a, a));
      }
      case NK::Binary: return binary(n);
      case NK::LogAnd:
      case NK::LogOr:
        cond(*n.kids[0]);
        cond(*n.kids[1]);
        return setType(n, Type::scalar(TK::Int));
      case NK::Assign: return assign(n);
      case NK::PreInc:
      case NK::PreDec:
      case NK::PostInc:
      case NK::PostDec: {
        Type a = expr(*n.kids[0]);
        std::string why;
        if (!a.isNumeric()) error(n.pos, "'++' and '--' need a number");
        else if (!assignable(*n.kids[0], why)) error(n.pos, why);
        // opType is the kind in which the step is computed, whereas the expression keeps the
        // operand's type: for a char variable these are int and char.
        n.opType = a.k == TK::Float ? TK::Float : TK::Int;
        return setType(n, a.isNumeric() ? a : Type::scalar(TK::Int));
      }
      case NK::Cond: {
        cond(*n.kids[0]);
        Type a = expr(*n.kids[1]);
        Type b = expr(*n.kids[2]);
        if (a.isNumeric() && b.isNumeric()) return setType(n, promote(a, b));
        // Two objects need a common class, which is whichever of the two is a base of the other.
        // With NULL on one side, the result takes the other side's type.
        if ((a.k == TK::Object || a.k == TK::Null) && (b.k == TK::Object || b.k == TK::Null)) {
          if (a.k == TK::Null) return setType(n, b);
          if (b.k == TK::Null || a.cls == b.cls) return setType(n, a);
          if (convertCost(b, a) >= 0) return setType(n, a);
          if (convertCost(a, b) >= 0) return setType(n, b);
        }
        error(n.pos, "the two results of '?:' do not match (" + typeName(a) + ", " + typeName(b) + ")");
        return setType(n, a);
      }
      case NK::Cast: {
        Type a = expr(*n.kids[0]);
        if (!a.isNumeric()) error(n.pos, "only numbers can be cast");
        TK k = n.tspec.name == "float" ? TK::Float : n.tspec.name == "char" ? TK::Char
             : n.tspec.name == "byte" ? TK::Byte : TK::Int;
        return setType(n, Type::scalar(k));
      }
      case NK::Comma:
        expr(*n.kids[0]);
        return setType(n, expr(*n.kids[1]));
      default:
        error(n.pos, "unexpected expression");
        return setType(n, Type::scalar(TK::Int));
    }
  }

  // An unqualified name is looked for among the variables first, so a variable hides a library
  // constant of the same name. A qualified name goes directly to the libraries.
  Type name(Node& n) {
    if (n.qual.empty()) {
      if (const Var* v = lookupVar(n.name)) {
        n.ref = v->ref;
        n.index = v->slot;
        return setType(n, v->t);
      }
    }
    if (const LibDecl* d = lookupLibVar(n.name, n.qual)) {
      n.ref = RefKind::LibVar;
      n.decl = d;
      // Library constants are typed as int whatever their declaration says.
      return setType(n, Type::scalar(TK::Int));
    }
    std::string full = n.qual.empty() ? n.name : n.qual + "::" + n.name;
    if (n.qual.empty() && funcs_.count(n.name)) error(n.pos, "'" + full + "' is a function; call it with (...)");
    else if (findClass(n.name, n.qual)) error(n.pos, "'" + full + "' is a class; construct it with (...)");
    else error(n.pos, "unknown name '" + full + "'");
    return setType(n, Type::scalar(TK::Int));
  }

  // Types the arguments from kids[first] on. Error paths call it too and ignore the result, so
  // that faults inside the arguments are still reported.
  std::vector<Type> argTypes(Node& n, size_t first) {
    std::vector<Type> v;
    for (size_t i = first; i < n.kids.size(); ++i) v.push_back(expr(*n.kids[i]));
    return v;
  }

  static std::string countText(size_t lo, size_t hi) {
    return lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
  }

  // Chooses among overloads of a library declaration; args are kids[first..].
  const LibDecl* pickOverload(const std::vector<const LibDecl*>& cands, Node& n, size_t first,
                              const std::string& what) {
    std::vector<Type> at = argTypes(n, first);
    return choose(cands, at, n, first, n.pos, what);
  }
  // Adds up the conversion costs for each candidate and keeps the cheapest. For arguments (int,
  // float), a candidate (float, float) costs 1 and (int, float) costs 0, so the second wins.
  // Failures are split into a wrong number of arguments and types that do not fit.
  const LibDecl* choose(const std::vector<const LibDecl*>& cands, const std::vector<Type>& at, Node& n,
                        size_t first, SourcePos pos, const std::string& what) {
    if (cands.empty()) return nullptr;
    const LibDecl* best = nullptr;
    int bestCost = INT_MAX;
    size_t nargs = at.size();
    bool countFits = false;
    for (const LibDecl* d : cands) {
      // Trailing arguments may be left out down to minArgs(), and only those actually given are
      // priced.
      if (nargs < d->minArgs() || nargs > d->params.size()) continue;
      countFits = true;
      int cost = 0;
      for (size_t i = 0; i < nargs && cost >= 0; ++i) {
        Type want = d->params[i].t;
        if (want.k == TK::Object) want.cls = classOfParam(*d, i);
        // at[i] belongs to kids[first + i]: a method call has its object in kids[0] and so passes
        // first = 1.
        int c = convertCost(at[i], want, isZero(*n.kids[first + i]));
        if (c < 0 && want.k == TK::Object && !want.cls && at[i].k == TK::Object && at[i].cls &&
            classNamed(at[i].cls, d->params[i].className))
          c = 0;
        // One impossible argument turns the cost to -1, which ends the loop and rules the
        // candidate out.
        cost = c < 0 ? -1 : cost + c;
      }
      // The strict comparison gives a tie to the candidate listed first, so the order of the
      // overloads decides between equally good matches.
      if (cost >= 0 && cost < bestCost) {
        best = d;
        bestCost = cost;
      }
    }
    if (best) return best;
    if (!countFits) {
      // Merges the ranges of all candidates into one: overloads taking 1 and 3 arguments are
      // reported as "1 to 3 expected".
      size_t lo = SIZE_MAX, hi = 0;
      for (const LibDecl* d : cands) {
        lo = std::min(lo, d->minArgs());
        hi = std::max(hi, d->params.size());
      }
      error(pos, "wrong number of arguments to '" + what + "' (" + std::to_string(nargs) + " given, " +
                     countText(lo, hi) + " expected)");
    } else {
      std::string types;
      for (size_t i = 0; i < at.size(); ++i) types += (i ? ", " : "") + typeName(at[i]);
      error(pos, "no '" + what + "' takes the arguments (" + types + ")");
    }
    return nullptr;
  }

  static bool classNamed(const ClassInfo* c, const std::string& name) {
    for (; c; c = c->base)
      if (c->name == name) return true;
    return false;
  }

  // The library that owns the declaration is asked first, so a class of the same name in an
  // earlier import does not take the place of its own. The other imports serve as a fallback, and
  // the result may be null.
  const ClassInfo* classOfParam(const LibDecl& d, size_t i) const {
    const std::string& cn = d.params[i].className;
    if (d.owner && d.owner->lib)
      if (const ClassInfo* c = d.owner->lib->findClass(cn)) return c;
    return findClass(cn, "");
  }

  // The result class may come out null when neither the stored class nor the name lookup gives
  // one; methodCall() and member() therefore test cls before using it. A char result is widened to
  // int.
  Type resultType(const LibDecl& d) const {
    if (d.result.k == TK::Object) {
      const ClassInfo* c = d.resultCls;
      if (!c) c = findClass(d.resultClass, "");
      return Type::object(c);
    }
    if (d.result.k == TK::Char) return Type::scalar(TK::Int);
    return d.result;
  }

  // Resolves a call in a fixed order: user functions, constructors, library functions, built-ins.
  // An earlier group hides the later ones, so a library function named like a built-in replaces
  // it. Qualified names skip the user functions and the built-ins.
  Type call(Node& n) {
    // User functions.
    if (n.qual.empty()) {
      auto it = funcs_.find(n.name);
      if (it != funcs_.end()) {
        const FuncInfo& f = P.funcs[it->second];
        if (f.ast->isMethod) {
          error(n.pos, "'" + n.name + "' is a method of the unit; methods run as units");
          argTypes(n, 0);
          return setType(n, Type::scalar(TK::Int));
        }
        std::vector<Type> at = argTypes(n, 0);
        if (at.size() != f.params.size()) {
          error(n.pos, "wrong number of arguments to '" + n.name + "' (" + std::to_string(at.size()) + " given, " +
                           std::to_string(f.params.size()) + " expected)");
        } else {
          for (size_t i = 0; i < at.size(); ++i) {
            const Node& a = *n.kids[i];
            std::string why;
            std::string argName = "argument " + std::to_string(i + 1) + " of '" + n.name + "'";
            // convertCost() would accept NULL and a literal 0 for an array, so they are refused
            // here before it is asked.
            if (f.params[i].k == TK::Array && (at[i].k == TK::Null || isZero(a)))
              error(a.pos, argName + ": an array is needed");
            else if (convertCost(at[i], f.params[i], isZero(a)) < 0)
              error(a.pos, argName + ": cannot pass " + typeName(at[i]) + " as " + typeName(f.params[i]));
            else if (f.params[i].k == TK::Array && at[i].k == TK::Array && a.k != NK::Call &&
                     a.k != NK::MethodCall && !assignable(a, why))
              error(a.pos, argName + ": " + why + " and cannot be passed to a function");
          }
        }
        n.ref = RefKind::UserFunc;
        n.index = it->second;
        return setType(n, f.ret);
      }
    }
    // Constructors.
    if (const ClassInfo* c = findClass(n.name, n.qual)) {
      n.ref = RefKind::Ctor;
      if (c->ctors.empty()) {
        error(n.pos, "class " + c->name + " has no constructor");
        argTypes(n, 0);
      } else {
        n.decl = pickOverload(c->ctors, n, 0, c->name);
      }
      return setType(n, Type::object(c));
    }
    // Free functions of the libraries.
    std::vector<const LibDecl*> cands;
    for (const Library* l : P.libs) {
      if (!n.qual.empty() && n.qual != l->nameSpace && n.qual != l->name) continue;
      auto r = l->functions.equal_range(n.name);
      // Overloads from every matching library compete together, listed in import order.
      for (auto it = r.first; it != r.second; ++it) cands.push_back(it->second);
    }
    if (!cands.empty()) {
      n.ref = RefKind::LibFunc;
      n.decl = pickOverload(cands, n, 0, n.name);
      return setType(n, n.decl ? resultType(*n.decl) : Type::scalar(TK::Int));
    }
    if (n.qual.empty()) {
      for (int b = 0; b < BI_COUNT; ++b)
        if (n.name == kBuiltins[b].name) return builtin(n, b);
      if (const Var* v = lookupVar(n.name)) {
        (void)v;
        error(n.pos, "'" + n.name + "' is a variable, not a function");
        argTypes(n, 0);
        return setType(n, Type::scalar(TK::Int));
      }
    }
    error(n.pos, "unknown function '" + (n.qual.empty() ? n.name : n.qual + "::" + n.name) + "'");
    argTypes(n, 0);
    return setType(n, Type::scalar(TK::Int));
  }

  Type builtin(Node& n, int b) {
    const BuiltinSig& s = kBuiltins[b];
    n.ref = RefKind::Builtin;
    n.index = b;
    std::vector<Type> at = argTypes(n, 0);
    // One letter per argument: f and i take any number, t a text, T a char array that can be
    // written, a any array or text constant, and A an unsized array variable that can be written.
    // A final '.' allows further arguments, so "Tt." means two fixed arguments and then any
    // number.
    std::string sig = s.params;
    bool varargs = !sig.empty() && sig.back() == '.';
    if (varargs) sig.pop_back();
    Type rt = s.ret == 'f' ? Type::scalar(TK::Float) : s.ret == 'i' ? Type::scalar(TK::Int) : Type::scalar(TK::Void);
    if (at.size() < sig.size() || (!varargs && at.size() > sig.size())) {
      error(n.pos, "wrong number of arguments to '" + std::string(s.name) + "' (" + std::to_string(at.size()) +
                       " given, " + (varargs ? "at least " : "") + std::to_string(sig.size()) + " expected)");
      // Returning here keeps the loop below from indexing past the arguments given.
      return setType(n, rt);
    }
    for (size_t i = 0; i < sig.size(); ++i) {
      const Type& t = at[i];
      Node& a = *n.kids[i];
      std::string why;
      bool ok = true;
      switch (sig[i]) {
        case 'f':
        case 'i': ok = t.isNumeric(); break;
        case 't': ok = isText(t); break;
        case 'T':
          ok = t.k == TK::Array && t.elem == TK::Char;
          if (ok && !assignable(a, why)) {
            error(a.pos, "argument " + std::to_string(i + 1) + " of '" + s.name + "': " + why);
            // The reason has already been reported, so the general "does not fit" message after
            // the switch is skipped.
            continue;
          }
          break;
        case 'a': ok = t.k == TK::Array || t.k == TK::StrLit; break;
        case 'A':
          // Only a plain variable qualifies: an attribute is refused even when it is an array, and
          // so is an array declared with a size.
          ok = t.k == TK::Array && (a.k == NK::Name) && t.dim < 0;
          if (ok && !assignable(a, why)) {
            error(a.pos, "argument " + std::to_string(i + 1) + " of '" + s.name + "': " + why);
            continue;
          }
          if (!ok) {
            error(a.pos, "'resize' needs an array variable declared without a size");
            continue;
          }
          break;
      }
      if (!ok)
        error(a.pos, "argument " + std::to_string(i + 1) + " of '" + std::string(s.name) + "': " + typeName(t) +
                         " does not fit");
    }
    if (varargs) {
      // The format is the last fixed argument: the first for printf, the second for sprintf.
      size_t fmtArg = sig.size() - 1;
      for (size_t i = sig.size(); i < at.size(); ++i)
        if (!at[i].isNumeric() && !isText(at[i]))
          error(n.kids[i]->pos, "argument " + std::to_string(i + 1) + " of '" + s.name + "' must be a number or a text");
      const Node& f = *n.kids[fmtArg];
      // Only a literal format can be compared with its arguments here. For sprintf(b, "%d %s", n,
      // s) the kinds are "is", two letters, which matches 4 arguments less 2 fixed ones. With a
      // format held in a variable, only the number-or-text test above applies.
      if (f.k == NK::StrLit) {
        std::string kinds, err;
        if (!formatConversions(f.name, kinds, &err)) {
          error(f.pos, "format of '" + std::string(s.name) + "': " + err);
        } else if (kinds.size() != at.size() - sig.size()) {
          error(n.pos, "wrong number of arguments to '" + std::string(s.name) + "' (the format takes " +
                           std::to_string(kinds.size()) + ", " + std::to_string(at.size() - sig.size()) + " given)");
        } else {
          for (size_t k = 0; k < kinds.size(); ++k) {
            const Type& t = at[sig.size() + k];
            // Only %s is strict about its kind. The other conversions take any number, so a float
            // for %d and an int for %f both pass.
            bool fits = kinds[k] == 's' ? isText(t) : t.isNumeric();
            if (!fits)
              error(n.kids[sig.size() + k]->pos, "argument " + std::to_string(sig.size() + k + 1) + " of '" + s.name +
                                                     "' does not fit its conversion");
          }
        }
      }
    }
    return setType(n, rt);
  }

  Type methodCall(Node& n) {
    Type ot = expr(*n.kids[0]);
    if (ot.k != TK::Object || !ot.cls) {
      error(n.pos, "'" + n.name + "': methods belong to objects, not to " + typeName(ot));
      argTypes(n, 1);
      return setType(n, Type::scalar(TK::Int));
    }
    std::vector<const LibDecl*> cands = ot.cls->methodOverloads(n.name);
    if (cands.empty()) {
      error(n.pos, "class " + ot.cls->name + " has no method '" + n.name + "'");
      argTypes(n, 1);
      return setType(n, Type::scalar(TK::Int));
    }
    // kids[0] is the object, so the arguments start at 1. If no overload fits, n.decl stays null
    // and the call is typed as int.
    n.decl = pickOverload(cands, n, 1, ot.cls->name + "." + n.name);
    return setType(n, n.decl ? resultType(*n.decl) : Type::scalar(TK::Int));
  }

  Type member(Node& n) {
    Type ot = expr(*n.kids[0]);
    if (ot.k != TK::Object || !ot.cls) {
      error(n.pos, "'" + n.name + "': attributes belong to objects, not to " + typeName(ot));
      return setType(n, Type::scalar(TK::Int));
    }
    const LibDecl* a = ot.cls->attr(n.name);
    if (!a) {
      // Uses the method list only to give a better hint when a method is named without
      // parentheses.
      if (!ot.cls->methodOverloads(n.name).empty())
        error(n.pos, "'" + n.name + "' is a method of class " + ot.cls->name + "; call it with (...)");
      else
        error(n.pos, "class " + ot.cls->name + " has no attribute '" + n.name + "'");
      return setType(n, Type::scalar(TK::Int));
    }
    n.decl = a;
    Type t = a->result;
    // The declared length is dropped, so an array attribute is typed as unsized whatever its
    // declaration says.
    if (t.k == TK::Array) t.dim = -1;
    return setType(n, t);
  }

  Type binary(Node& n) {
    Type a = expr(*n.kids[0]);
    Type b = expr(*n.kids[1]);
    switch (n.op) {
      case OpEq:
      case OpNe:
        if ((a.k == TK::Object || a.k == TK::Null) && (b.k == TK::Object || b.k == TK::Null)) {
          // Marks an identity comparison of objects or NULL, as opposed to a numeric one; the
          // result is an int either way.
          n.opType = TK::Object;
          return setType(n, Type::scalar(TK::Int));
        }
        [[fallthrough]];
      case OpLt:
      case OpGt:
      case OpLe:
      case OpGe:
        if (!a.isNumeric() || !b.isNumeric()) {
          error(n.pos, "cannot compare " + typeName(a) + " with " + typeName(b) +
                           (isText(a) && isText(b) ? " (use strcmp)" : ""));
          n.opType = TK::Int;
        } else {
          // The operands are compared in their common kind, so an int against a float is compared
          // as float, though the result is an int.
          n.opType = promote(a, b).k;
        }
        return setType(n, Type::scalar(TK::Int));
      case OpMod:
      case OpShl:
      case OpShr:
      case OpAnd:
      case OpOr:
      case OpXor:
        if (!a.isIntegral() || !b.isIntegral()) error(n.pos, "this operator needs integers");
        n.opType = TK::Int;
        return setType(n, Type::scalar(TK::Int));
      // Takes the remaining operators, whose result has the same kind as the computation: int with
      // float gives float, char with char gives int.
      default:
        if (!a.isNumeric() || !b.isNumeric()) {
          error(n.pos, "arithmetic needs numbers, not " + typeName(a.isNumeric() ? b : a));
          n.opType = TK::Int;
          return setType(n, Type::scalar(TK::Int));
        }
        n.opType = promote(a, b).k;
        return setType(n, Type::scalar(n.opType));
    }
  }

  // Both sides are typed before assignable() is asked, because it depends on what expr() wrote
  // into the left node. The value of an assignment has the type of the left side.
  Type assign(Node& n) {
    Type a = expr(*n.kids[0]);
    Type b = expr(*n.kids[1]);
    std::string why;
    if (!assignable(*n.kids[0], why)) {
      error(n.pos, why);
      return setType(n, a);
    }
    if (n.op != OpNone) {
      if (!a.isNumeric() || !b.isNumeric()) {
        error(n.pos, "compound assignment needs numbers");
      } else if ((n.op == OpMod || n.op == OpShl || n.op == OpShr || n.op == OpAnd || n.op == OpOr || n.op == OpXor) &&
                 (!a.isIntegral() || !b.isIntegral())) {
        error(n.pos, "this operator needs integers");
      }
      // The computation runs in the promoted kind while the result keeps the left type: for an int
      // x, "x += 2.5" has opType float and type int.
      n.opType = promote(a, b).k;
      return setType(n, a);
    }
    if (convertCost(b, a, isZero(*n.kids[1])) < 0) {
      error(n.pos, "cannot assign " + typeName(b) + " to " + typeName(a));
    } else if (a.k == TK::Array && b.k == TK::Null) {
      error(n.pos, "cannot assign NULL to an array");
    }
    return setType(n, a);
  }
};

}  // namespace

// Gives back the use counts taken in Checker::imports(). This also happens for a program that
// failed its check, since compileProgram() then drops the only pointer to it.
Program::~Program() {
  for (const Library* l : libs) --l->users;
}

void checkProgram(Program& p, const CompileOptions& opt, std::vector<CompileError>& errors) {
  Checker c(p, opt, errors);
  c.run();
}

// Returns null exactly when errors is not empty at the end. A syntax error ends the work with that
// single entry, because no complete tree is there to check; otherwise the faults found by the
// checker are delivered together.
std::shared_ptr<const Program> compileProgram(const std::string& src, const CompileOptions& opt,
                                              std::vector<CompileError>& errors) {
  errors.clear();
  auto p = std::make_shared<Program>();
  p->source = src;
  p->externs = opt.externs;
  CompileError perr;
  if (!parseProgram(p->source, p->ast, &perr)) {
    errors.push_back(perr);
    return nullptr;
  }
  checkProgram(*p, opt, errors);
  if (!errors.empty()) {
    // The checker goes through signatures, globals and bodies in turn, so its errors do not come
    // out in source order. The stable sort puts them in order by offset and keeps errors at the
    // same position in the order they were found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const CompileError& a, const CompileError& b) { return a.pos.offset < b.pos.offset; });
    return nullptr;
  }
  return p;
}

// The reference points into the program, so the caller must keep the program alive while using it;
// the same holds for programLibraries().
const std::vector<MethodSig>& programMethods(const Program& p) { return p.methods; }
const std::vector<const Library*>& programLibraries(const Program& p) { return p.libs; }

}  // namespace vokprog
