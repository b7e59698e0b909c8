// Recursive-descent parser of the program language.
#include <cstring>

#include "prog_ast.h"
#include "prog_lex.h"

namespace vokprog {

namespace {

// Each live DepthGuard counts one step. A pair of parentheses costs five (primary, expr,
// assignment, binary, unary), so a statement directly in a function body can nest 38 pairs: 7
// steps without any plus 5 * 38 make 197.
constexpr int kMaxDepth = 200;

// Carries the first error out of the recursion to parseProgram(), which alone catches it.
// Half-built nodes are freed by their owning pointers as the stack unwinds.
struct SyntaxError {
  SourcePos pos;
  std::string msg;
};

bool isBuiltinTypeName(const std::string& s) {
  return s == "int" || s == "float" || s == "char" || s == "byte" || s == "void";
}

// The words in, out and import are not listed and stay usable as names; paramList() gives in and
// out their meaning by position.
bool isReserved(const std::string& s) {
  static const char* const words[] = {"if", "else", "while", "do", "for", "break", "continue",
                                      "return", "try", "catch", "method", "class", "NULL",
                                      "int", "float", "char", "byte", "void"};
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

// Recursive descent over a token index. A parsing method starts with the cursor on the first token
// of its construct and leaves it just behind the last. The list must end with Tok::End, as a
// successful lexProgram() leaves it, because cur() has no bounds check and relies on the cursor
// never moving past End. References to tokens stay valid since the list is not changed during the
// parse.
class Parser {
 public:
  explicit Parser(std::vector<Token>& toks) : t_(toks) {}

  void program(ProgramAst& out) {
    while (!at(Tok::End)) {
      if (at(Tok::Import)) {
        ImportAst im;
        im.lib = cur().text;
        im.pos = cur().pos;
        out.imports.push_back(im);
        ++p_;
        continue;
      }
      if (isWord("method")) {
        out.funcs.push_back(method());
        continue;
      }
      SourcePos start = cur().pos;
      TypeSpec ts = typeSpec();
      Token& nameTok = cur();
      if (!at(Tok::Ident) || isReserved(nameTok.text)) fail(nameTok.pos, "expected a name after the type");
      // A variable such as CImage img(3, 4); also starts with type, name and '('. Only a body
      // behind the matching ')' makes a function, so int f(); is read as a variable with empty
      // constructor arguments.
      if (peekPunct(1, "(") && isFunctionDefinition(p_ + 1)) {
        out.funcs.push_back(function(ts, start));
        continue;
      }
      out.globals.push_back(declGroup(ts, start));
    }
  }

 private:
  std::vector<Token>& t_;
  size_t p_ = 0;
  int depth_ = 0;

  // Holds one nesting step for the life of a scope. If the constructor throws, the destructor does
  // not run and depth_ stays one too high, but the error ends the parse.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& pp, SourcePos pos) : p(pp) {
      if (++p.depth_ > kMaxDepth) p.fail(pos, "program nested too deeply");
    }
    ~DepthGuard() { --p.depth_; }
  };

  [[noreturn]] void fail(SourcePos pos, const std::string& msg) { throw SyntaxError{pos, msg}; }

  Token& cur() { return t_[p_]; }
  // An index past the end yields the last token, End, so lookahead such as p_ + 3 needs no check
  // by the caller.
  const Token& tokAt(size_t k) const { return t_[k < t_.size() ? k : t_.size() - 1]; }
  bool at(Tok k) const { return tokAt(p_).kind == k; }
  bool isPunct(const char* s) const { return tokAt(p_).kind == Tok::Punct && tokAt(p_).text == s; }
  bool peekPunct(size_t ahead, const char* s) const {
    const Token& t = tokAt(p_ + ahead);
    return t.kind == Tok::Punct && t.text == s;
  }
  bool isWord(const char* s) const { return tokAt(p_).kind == Tok::Ident && tokAt(p_).text == s; }
  bool acceptPunct(const char* s) {
    if (isPunct(s)) {
      ++p_;
      return true;
    }
    return false;
  }
  void expectPunct(const char* s) {
    if (!acceptPunct(s)) fail(cur().pos, std::string("expected '") + s + "'" + foundText());
  }
  std::string foundText() const {
    const Token& t = tokAt(p_);
    switch (t.kind) {
      case Tok::End: return " at the end of the program";
      case Tok::Ident:
      case Tok::Punct: return " before '" + t.text + "'";
      case Tok::Import: return " before #import";
      default: return " before a constant";
    }
  }
  std::string expectName(const char* what) {
    if (!at(Tok::Ident) || isReserved(cur().text)) fail(cur().pos, std::string("expected ") + what + foundText());
    return t_[p_++].text;
  }

  // Does the '(' at index k start a parameter list followed by a body?
  bool isFunctionDefinition(size_t k) const {
    int level = 0;
    for (size_t i = k; i < t_.size(); ++i) {
      const Token& t = t_[i];
      if (t.kind == Tok::End) return false;
      if (t.kind != Tok::Punct) continue;
      if (t.text == "(") ++level;
      else if (t.text == ")") {
        // Level 0 is first reached at the ')' that matches the one at k. Parentheses inside string
        // or character constants do not count, as those are not Punct tokens.
        if (--level == 0) {
          const Token& n = tokAt(i + 1);
          return n.kind == Tok::Punct && n.text == "{";
        }
      }
    }
    return false;
  }

  // Accepts CImage or lib::CImage, each with or without the word class in front. That word affects
  // only the position and the check for basic types.
  TypeSpec typeSpec() {
    TypeSpec ts;
    ts.pos = cur().pos;
    bool classKw = false;
    if (isWord("class")) {
      classKw = true;
      ++p_;
    }
    if (!at(Tok::Ident)) fail(cur().pos, "expected a type" + foundText());
    std::string first = t_[p_++].text;
    if (acceptPunct("::")) {
      if (!at(Tok::Ident)) fail(cur().pos, "expected a class name after '::'");
      ts.qual = first;
      ts.name = t_[p_++].text;
    } else {
      ts.name = first;
    }
    if (classKw && isBuiltinTypeName(ts.name)) fail(ts.pos, "'class' before a basic type");
    if (!isBuiltinTypeName(ts.name) && isReserved(ts.name)) fail(ts.pos, "expected a type before '" + ts.name + "'");
    return ts;
  }

  // Is the statement at the cursor a declaration?
  bool startsDeclaration() const {
    const Token& t = tokAt(p_);
    if (t.kind != Tok::Ident) return false;
    if (t.text == "class") return true;
    // A basic type name at the start means a declaration, since a cast begins with '('. void is
    // left out; statement() rejects it with its own message.
    if (t.text == "int" || t.text == "float" || t.text == "char" || t.text == "byte") return true;
    if (isReserved(t.text)) return false;
    const Token& n = tokAt(p_ + 1);
    if (n.kind == Tok::Ident) return true;  // "CImage img"
    // The fourth token decides: lib::CImage img is a declaration, lib::f(1) an expression.
    if (n.kind == Tok::Punct && n.text == "::") {
      const Token& a = tokAt(p_ + 2);
      const Token& b = tokAt(p_ + 3);
      return a.kind == Tok::Ident && b.kind == Tok::Ident;
    }
    return false;
  }

  // "(params)" of a function or method; method parameters are "in" or "out" and
  // may carry a help text.
  void paramList(FuncAst& f) {
    expectPunct("(");
    if (!isPunct(")")) {
      if (isWord("void") && peekPunct(1, ")")) {
        ++p_;
      } else {
        do {
          ParamAst pa;
          pa.pos = cur().pos;
          if (f.isMethod) {
            if (isWord("in")) pa.out = false;
            else if (isWord("out")) pa.out = true;
            else fail(cur().pos, "expected 'in' or 'out' before a method parameter");
            ++p_;
          }
          pa.tspec = typeSpec();
          pa.name = expectName("a parameter name");
          if (acceptPunct("[")) {
            pa.isArray = true;
            if (!isPunct("]")) pa.dim = expr();
            expectPunct("]");
          }
          // A help text written as several adjacent literals arrives as one token, because the
          // lexer joins them.
          if (f.isMethod && at(Tok::Str)) pa.help = t_[p_++].text;
          f.params.push_back(std::move(pa));
        } while (acceptPunct(","));
      }
    }
    expectPunct(")");
  }

  // The source gives a method no return type, so ret is filled in as void at the position of the
  // word method. The result has the same form as a void function, with isMethod set.
  std::unique_ptr<FuncAst> method() {
    auto f = std::make_unique<FuncAst>();
    f->isMethod = true;
    f->pos = cur().pos;
    ++p_;
    f->ret.name = "void";
    f->ret.pos = f->pos;
    f->name = expectName("a method name");
    paramList(*f);
    if (!isPunct("{")) fail(cur().pos, "expected '{'" + foundText());
    f->body = block();
    return f;
  }

  std::unique_ptr<FuncAst> function(const TypeSpec& ret, SourcePos start) {
    auto f = std::make_unique<FuncAst>();
    f->pos = start;
    f->ret = ret;
    f->name = expectName("a function name");
    paramList(*f);
    f->body = block();
    return f;
  }

  // Declarators after the type, up to and including ';'.
  NodeP declGroup(const TypeSpec& ts, SourcePos start) {
    // The group gets one VarDecl per declarator, each with the same type. hasInitList and
    // hasCtorArgs tell what the kids of a VarDecl are, and keep an empty {} or () apart from no
    // initialiser. For int a[3] = {1, 2,}, b; the group has two kids, the first with dim 3 and the
    // kids 1 and 2.
    auto g = std::make_unique<Node>(NK::DeclGroup, start);
    do {
      auto d = std::make_unique<Node>(NK::VarDecl, cur().pos);
      d->tspec = ts;
      d->name = expectName("a variable name");
      if (acceptPunct("[")) {
        d->isArray = true;
        if (!isPunct("]")) d->dim = expr();
        expectPunct("]");
      }
      if (acceptPunct("=")) {
        if (isPunct("{")) {
          SourcePos lp = cur().pos;
          ++p_;
          d->hasInitList = true;
          if (!isPunct("}")) {
            do {
              if (isPunct("}")) break;  // trailing comma
              // Elements and arguments are read with assignment(); expr() would take the commas
              // between them as comma operators.
              d->kids.push_back(assignment());
            } while (acceptPunct(","));
          }
          if (!acceptPunct("}")) fail(lp, "unterminated initialiser list");
        } else {
          d->init = assignment();
        }
      } else if (isPunct("(")) {
        ++p_;
        d->hasCtorArgs = true;
        if (!isPunct(")")) {
          do d->kids.push_back(assignment());
          while (acceptPunct(","));
        }
        expectPunct(")");
      }
      g->kids.push_back(std::move(d));
    } while (acceptPunct(","));
    expectPunct(";");
    return g;
  }

  NodeP block() {
    DepthGuard dg(*this, cur().pos);
    auto b = std::make_unique<Node>(NK::Block, cur().pos);
    expectPunct("{");
    while (!isPunct("}")) {
      // Reported at the opening brace, as the end of the text would not show which block was left
      // open.
      if (at(Tok::End)) fail(b->pos, "missing '}' for this '{'");
      b->kids.push_back(statement());
    }
    ++p_;
    return b;
  }

  NodeP statement() {
    DepthGuard dg(*this, cur().pos);
    SourcePos pos = cur().pos;
    if (at(Tok::Import)) fail(pos, "#import must stand outside functions");
    if (isPunct("{")) return block();
    if (acceptPunct(";")) return std::make_unique<Node>(NK::Empty, pos);
    if (at(Tok::Ident)) {
      // w refers to the token, not to the cursor, so it still holds the keyword after ++p_. The
      // choice between Break and Continue below depends on this.
      const std::string& w = cur().text;
      if (w == "if") {
        ++p_;
        auto n = std::make_unique<Node>(NK::If, pos);
        expectPunct("(");
        n->kids.push_back(expr());
        expectPunct(")");
        n->kids.push_back(statement());
        // An else goes to the nearest if, because the inner statement() call looks for it first.
        // The third kid exists only when there is an else.
        if (isWord("else")) {
          ++p_;
          n->kids.push_back(statement());
        }
        return n;
      }
      if (w == "while") {
        ++p_;
        auto n = std::make_unique<Node>(NK::While, pos);
        expectPunct("(");
        n->kids.push_back(expr());
        expectPunct(")");
        n->kids.push_back(statement());
        return n;
      }
      if (w == "do") {
        ++p_;
        auto n = std::make_unique<Node>(NK::DoWhile, pos);
        // The body is the first kid and the condition the second, the reverse of While.
        n->kids.push_back(statement());
        if (!isWord("while")) fail(cur().pos, "expected 'while' after the body of 'do'");
        ++p_;
        expectPunct("(");
        n->kids.push_back(expr());
        expectPunct(")");
        expectPunct(";");
        return n;
      }
      if (w == "for") {
        ++p_;
        // A For node has four kids in fixed order: start, condition, step, body. Empty nodes fill
        // the missing parts, so for (;;) f(); has three of them before the body.
        auto n = std::make_unique<Node>(NK::For, pos);
        expectPunct("(");
        if (isPunct(";")) {
          n->kids.push_back(std::make_unique<Node>(NK::Empty, cur().pos));
          ++p_;
        } else if (startsDeclaration()) {
          SourcePos s = cur().pos;
          TypeSpec ts = typeSpec();
          // declGroup() consumes the ';' itself, unlike the expression branch below.
          n->kids.push_back(declGroup(ts, s));
        } else {
          auto e = std::make_unique<Node>(NK::ExprStmt, cur().pos);
          e->kids.push_back(expr());
          n->kids.push_back(std::move(e));
          expectPunct(";");
        }
        if (isPunct(";")) n->kids.push_back(std::make_unique<Node>(NK::Empty, cur().pos));
        else n->kids.push_back(expr());
        expectPunct(";");
        if (isPunct(")")) n->kids.push_back(std::make_unique<Node>(NK::Empty, cur().pos));
        else n->kids.push_back(expr());
        expectPunct(")");
        n->kids.push_back(statement());
        return n;
      }
      if (w == "break" || w == "continue") {
        ++p_;
        auto n = std::make_unique<Node>(w == "break" ? NK::Break : NK::Continue, pos);
        expectPunct(";");
        return n;
      }
      if (w == "return") {
        ++p_;
        auto n = std::make_unique<Node>(NK::Return, pos);
        if (!isPunct(";")) n->kids.push_back(expr());
        expectPunct(";");
        return n;
      }
      if (w == "try") {
        ++p_;
        auto n = std::make_unique<Node>(NK::Try, pos);
        if (!isPunct("{")) fail(cur().pos, "expected '{' after 'try'");
        n->kids.push_back(block());
        if (!isWord("catch")) fail(cur().pos, "expected 'catch' after the 'try' block");
        // The try block is the first kid and the Catch nodes follow in source order. The check
        // above demands at least one clause; its kind text is optional.
        while (isWord("catch")) {
          auto c = std::make_unique<Node>(NK::Catch, cur().pos);
          ++p_;
          if (acceptPunct("(")) {
            if (!at(Tok::Str)) fail(cur().pos, "expected an exception kind text in 'catch (...)'");
            c->name = t_[p_++].text;
            expectPunct(")");
          }
          if (!isPunct("{")) fail(cur().pos, "expected '{' after 'catch'");
          c->kids.push_back(block());
          n->kids.push_back(std::move(c));
        }
        return n;
      }
      // These words cannot start an expression either; primary() would reject them with a more
      // general message.
      if (w == "else") fail(pos, "'else' without 'if'");
      if (w == "catch") fail(pos, "'catch' without 'try'");
      if (w == "method") fail(pos, "a method must stand outside functions");
      if (w == "void") fail(pos, "unexpected 'void'");
      if (startsDeclaration()) {
        TypeSpec ts = typeSpec();
        return declGroup(ts, pos);
      }
    }
    auto n = std::make_unique<Node>(NK::ExprStmt, pos);
    n->kids.push_back(expr());
    expectPunct(";");
    return n;
  }

  // ---- expressions ----

  NodeP expr() {
    DepthGuard dg(*this, cur().pos);
    NodeP e = assignment();
    // Commas group to the left: a, b, c becomes Comma(Comma(a, b), c).
    while (isPunct(",")) {
      auto c = std::make_unique<Node>(NK::Comma, cur().pos);
      ++p_;
      c->kids.push_back(std::move(e));
      c->kids.push_back(assignment());
      e = std::move(c);
    }
    return e;
  }

  // Gives OpNone for a plain = and -1 for a token that is no assignment operator. assignment()
  // tests op >= 0, so no constant in this table may be negative.
  static int compoundOp(const std::string& s) {
    static const struct { const char* t; int op; } ops[] = {
        {"=", OpNone}, {"+=", OpAdd}, {"-=", OpSub}, {"*=", OpMul}, {"/=", OpDiv},
        {"%=", OpMod}, {"<<=", OpShl}, {">>=", OpShr}, {"&=", OpAnd}, {"|=", OpOr}, {"^=", OpXor}};
    for (auto& o : ops)
      if (s == o.t) return o.op;
    return -1;
  }

  // Groups to the right: a = b = c becomes Assign(a, Assign(b, c)). The left side is a whole
  // conditional and is not checked here for being assignable, so a ? b : c = d assigns to the
  // result of the conditional.
  NodeP assignment() {
    DepthGuard dg(*this, cur().pos);
    NodeP lhs = conditional();
    if (at(Tok::Punct)) {
      int op = compoundOp(cur().text);
      if (op >= 0) {
        auto a = std::make_unique<Node>(NK::Assign, cur().pos);
        a->op = op;
        ++p_;
        a->kids.push_back(std::move(lhs));
        a->kids.push_back(assignment());
        return a;
      }
    }
    return lhs;
  }

  // The middle part may contain commas, as the ':' closes it. The last part calls conditional()
  // again, so a ? b : c ? d : e means a ? b : (c ? d : e).
  NodeP conditional() {
    NodeP c = binary(0);
    if (isPunct("?")) {
      auto n = std::make_unique<Node>(NK::Cond, cur().pos);
      ++p_;
      n->kids.push_back(std::move(c));
      n->kids.push_back(expr());
      expectPunct(":");
      n->kids.push_back(conditional());
      return n;
    }
    return c;
  }

  // Precedence levels from || (0) to * / % (9).
  static int binaryLevel(const std::string& s, int& op) {
    // The op of || and && is unused, as binary() gives them node kinds of their own. Assignment
    // operators are absent, which makes binary() stop in front of them.
    static const struct { const char* t; int level; int op; } ops[] = {
        {"||", 0, 0},       {"&&", 1, 0},       {"|", 2, OpOr},     {"^", 3, OpXor},
        {"&", 4, OpAnd},    {"==", 5, OpEq},    {"!=", 5, OpNe},    {"<", 6, OpLt},
        {">", 6, OpGt},     {"<=", 6, OpLe},    {">=", 6, OpGe},    {"<<", 7, OpShl},
        {">>", 7, OpShr},   {"+", 8, OpAdd},    {"-", 8, OpSub},    {"*", 9, OpMul},
        {"/", 9, OpDiv},    {"%", 9, OpMod}};
    for (auto& o : ops)
      if (s == o.t) {
        op = o.op;
        return o.level;
      }
    return -1;
  }

  // Precedence climbing: takes operators of minLevel or higher and reads each right operand one
  // level up, so that equal levels group to the left. In a - b * c the minus has level 8, and
  // binary(9) takes b * c as its right side. In a - b - c, binary(9) stops at the second minus and
  // the loop builds (a - b) - c.
  NodeP binary(int minLevel) {
    DepthGuard dg(*this, cur().pos);
    NodeP lhs = unary();
    while (at(Tok::Punct)) {
      int op = 0;
      int level = binaryLevel(cur().text, op);
      if (level < minLevel || level < 0) break;
      SourcePos pos = cur().pos;
      std::string text = cur().text;
      ++p_;
      NodeP rhs = binary(level + 1);
      NodeP n;
      if (text == "||") n = std::make_unique<Node>(NK::LogOr, pos);
      else if (text == "&&") n = std::make_unique<Node>(NK::LogAnd, pos);
      else {
        n = std::make_unique<Node>(NK::Binary, pos);
        n->op = op;
      }
      n->kids.push_back(std::move(lhs));
      n->kids.push_back(std::move(rhs));
      lhs = std::move(n);
    }
    return lhs;
  }

  // Operands are read before the operator is applied, down to postfix(), so -a[0] negates the
  // element. A negative number is a Unary node over a literal, as the lexer gives the minus a
  // token of its own.
  NodeP unary() {
    DepthGuard dg(*this, cur().pos);
    SourcePos pos = cur().pos;
    if (at(Tok::Punct)) {
      const std::string& s = cur().text;
      // 0 stands for no operator, so these four constants must differ from 0.
      int op = s == "-" ? OpNeg : s == "+" ? OpPlus : s == "!" ? OpNot : s == "~" ? OpCompl : 0;
      if (op) {
        ++p_;
        auto n = std::make_unique<Node>(NK::Unary, pos);
        n->op = op;
        n->kids.push_back(unary());
        return n;
      }
      if (s == "++" || s == "--") {
        auto n = std::make_unique<Node>(s == "++" ? NK::PreInc : NK::PreDec, pos);
        ++p_;
        n->kids.push_back(unary());
        return n;
      }
      // Three tokens make a cast: '(', one of four basic types, ')'. A class name in parentheses
      // goes on to primary() as an expression. The operand is a unary(), so (int)a + b casts only
      // a.
      if (s == "(" && tokAt(p_ + 1).kind == Tok::Ident && peekPunct(2, ")")) {
        const std::string& w = tokAt(p_ + 1).text;
        if (w == "int" || w == "float" || w == "char" || w == "byte") {
          auto n = std::make_unique<Node>(NK::Cast, pos);
          n->tspec.name = w;
          n->tspec.pos = tokAt(p_ + 1).pos;
          p_ += 3;
          n->kids.push_back(unary());
          return n;
        }
      }
    }
    return postfix();
  }

  // Appends behind kids already present. A MethodCall must therefore store its object first:
  // img.row(2) has the kids img and 2.
  void callArgs(Node& n) {
    expectPunct("(");
    if (!isPunct(")")) {
      do n.kids.push_back(assignment());
      while (acceptPunct(","));
    }
    expectPunct(")");
  }

  // Each turn wraps the result so far, so img.row(2)[1] becomes an Index over a MethodCall.
  NodeP postfix() {
    NodeP e = primary();
    while (at(Tok::Punct)) {
      SourcePos pos = cur().pos;
      if (isPunct("[")) {
        ++p_;
        auto n = std::make_unique<Node>(NK::Index, pos);
        n->kids.push_back(std::move(e));
        n->kids.push_back(expr());
        expectPunct("]");
        e = std::move(n);
      } else if (isPunct(".")) {
        ++p_;
        SourcePos npos = cur().pos;
        std::string member = expectName("a member name after '.'");
        if (isPunct("(")) {
          auto n = std::make_unique<Node>(NK::MethodCall, npos);
          n->name = member;
          n->kids.push_back(std::move(e));
          callArgs(*n);
          e = std::move(n);
        } else {
          auto n = std::make_unique<Node>(NK::Member, npos);
          n->name = member;
          n->kids.push_back(std::move(e));
          e = std::move(n);
        }
      } else if (isPunct("++") || isPunct("--")) {
        auto n = std::make_unique<Node>(isPunct("++") ? NK::PostInc : NK::PostDec, pos);
        ++p_;
        n->kids.push_back(std::move(e));
        e = std::move(n);
      } else if (isPunct("(")) {
        // Calls by name are already complete in primary(), so a '(' here follows something else,
        // as in f(1)(2).
        fail(pos, "only named functions can be called");
      } else {
        break;
      }
    }
    return e;
  }

  NodeP primary() {
    DepthGuard dg(*this, cur().pos);
    Token& t = cur();
    SourcePos pos = t.pos;
    switch (t.kind) {
      case Tok::Int:
      case Tok::Char: {
        // Character constants become IntLit as well, so 'A' and 65 differ only in position.
        auto n = std::make_unique<Node>(NK::IntLit, pos);
        n->ival = t.ival;
        ++p_;
        return n;
      }
      case Tok::Float: {
        auto n = std::make_unique<Node>(NK::FloatLit, pos);
        n->fval = t.fval;
        ++p_;
        return n;
      }
      case Tok::Str: {
        auto n = std::make_unique<Node>(NK::StrLit, pos);
        n->name = t.text;
        ++p_;
        return n;
      }
      case Tok::Ident: {
        // Must come before the test for reserved words, as NULL is one of them.
        if (t.text == "NULL") {
          ++p_;
          return std::make_unique<Node>(NK::NullLit, pos);
        }
        if (isReserved(t.text)) fail(pos, "unexpected '" + t.text + "'" );
        std::string name = t.text;
        std::string qual;
        ++p_;
        if (isPunct("::")) {
          ++p_;
          qual = name;
          name = expectName("a name after '::'");
        }
        if (isPunct("(")) {
          auto n = std::make_unique<Node>(NK::Call, pos);
          n->name = name;
          n->qual = qual;
          callArgs(*n);
          return n;
        }
        auto n = std::make_unique<Node>(NK::Name, pos);
        n->name = name;
        n->qual = qual;
        return n;
      }
      case Tok::Punct:
        // Parentheses leave no node of their own; the shape of the tree carries the grouping.
        if (t.text == "(") {
          ++p_;
          NodeP e = expr();
          expectPunct(")");
          return e;
        }
        fail(pos, "expected an expression" + foundText());
      case Tok::Import:
        fail(pos, "#import must stand outside functions");
      case Tok::End:
        fail(pos, "unexpected end of the program");
    }
    fail(pos, "expected an expression");
  }
};

}  // namespace

// The whole text is lexed first, so a bad token is reported even if a syntax error stands before
// it. The parser appends to out without clearing it, and after a syntax error out keeps the parts
// finished until then, so callers must go by the return value.
bool parseProgram(const std::string& src, ProgramAst& out, CompileError* err) {
  std::vector<Token> toks;
  if (!lexProgram(src, toks, err)) return false;
  Parser ps(toks);
  try {
    ps.program(out);
  } catch (const SyntaxError& e) {
    if (err) {
      err->pos = e.pos;
      err->message = e.msg;
    }
    return false;
  }
  return true;
}

}  // namespace vokprog
