// Syntax tree of a program, with the annotations the checker adds for the evaluator.
#ifndef VOK_PROG_AST_H
#define VOK_PROG_AST_H

#include <memory>
#include <string>
#include <vector>

#include "prog_types.h"

namespace vokprog {

enum class NK : uint8_t {
  // expressions
  IntLit, FloatLit, StrLit, NullLit, Name, Call, Member, MethodCall, Index,
  Unary, Binary, LogAnd, LogOr, Assign, PreInc, PreDec, PostInc, PostDec, Cond, Cast, Comma,
  // statements
  Block, ExprStmt, VarDecl, DeclGroup, If, While, DoWhile, For, Break, Continue, Return, Try,
  Catch, Empty
};

// Binary operators (also the operator of compound assignments; 0 = plain '=').
enum Op : int {
  OpNone = 0, OpAdd, OpSub, OpMul, OpDiv, OpMod, OpShl, OpShr, OpAnd, OpOr, OpXor,
  OpLt, OpGt, OpLe, OpGe, OpEq, OpNe,
  // unary
  OpNeg, OpPlus, OpNot, OpCompl
};

struct TypeSpec {
  std::string name;  // int, float, char, byte, void or a class name
  std::string qual;  // name space ("vtk" in vtk::CRender), may be empty
  SourcePos pos;
};

// Where a name refers to, filled in by the checker.
enum class RefKind : uint8_t { None, Local, Global, LibVar, UserFunc, Builtin, LibFunc, Ctor };

struct Node;
using NodeP = std::unique_ptr<Node>;

struct Node {
  NK k;
  SourcePos pos;
  int op = OpNone;
  int32_t ival = 0;
  float fval = 0;
  std::string name;  // identifier, member name, string literal, catch filter
  std::string qual;  // name-space qualifier of a Name or Call
  std::vector<NodeP> kids;

  // VarDecl and Cast
  TypeSpec tspec;
  bool isArray = false;
  bool hasCtorArgs = false;  // "CImage img(8, 4);"
  bool hasInitList = false;  // "float a[3] = {1, 2, 3};"
  NodeP dim;                 // array dimension, may be null ("float a[]")
  NodeP init;                // initialiser expression
  // For: kids[0] init, kids[1] cond, kids[2] step (each may be Empty), kids[3] body.

  // ---- annotations of the checker ----
  Type type;                  // type of an expression / declared variable
  RefKind ref = RefKind::None;
  int index = -1;             // slot of a variable, user function, builtin id
  const LibDecl* decl = nullptr;   // bound library declaration
  TK opType = TK::Void;       // arithmetic type of a Binary/Assign/Inc (Int or Float), or Object

  Node(NK kind, SourcePos p) : k(kind), pos(p) {}
};

struct ParamAst {
  TypeSpec tspec;
  std::string name;
  bool isArray = false;
  NodeP dim;
  bool out = false;       // method parameters: an output pin
  std::string help;       // method parameters: the pin's help text
  SourcePos pos;
};

struct FuncAst {
  bool isMethod = false;
  TypeSpec ret;
  std::string name;
  std::vector<ParamAst> params;
  NodeP body;
  SourcePos pos;
};

struct ImportAst {
  std::string lib;
  SourcePos pos;
};

struct ProgramAst {
  std::vector<ImportAst> imports;
  std::vector<NodeP> globals;            // DeclGroup nodes, in text order
  std::vector<std::unique_ptr<FuncAst>> funcs;  // functions and methods, in text order
};

// Parses a program. Returns false with *err at the first syntax error.
bool parseProgram(const std::string& src, ProgramAst& out, CompileError* err);

}  // namespace vokprog

#endif
