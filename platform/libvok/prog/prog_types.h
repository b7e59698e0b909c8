// Types shared by the program parser, checker, evaluator and class-library binder.
#ifndef VOK_PROG_TYPES_H
#define VOK_PROG_TYPES_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vokprog {

struct SourcePos {
  int line = 1;    // 1-based
  int col = 1;     // 1-based
  int offset = 0;  // 0-based character offset into the program text
};

struct CompileError {
  SourcePos pos;
  std::string message;
};

// Kinds of values. Char and Byte are scalars of one byte (signed / unsigned);
// in expressions they are promoted to Int.
enum class TK : uint8_t { Void, Int, Float, Char, Byte, Object, Null, Array, StrLit };

struct ClassInfo;

struct Type {
  TK k = TK::Void;
  TK elem = TK::Void;             // element kind of an Array: Int, Float, Char or Byte
  int32_t dim = -1;               // declared element count of an array; -1 dynamic / unknown
  const ClassInfo* cls = nullptr;  // class of an Object

  static Type scalar(TK k) { Type t; t.k = k; return t; }
  static Type array(TK e, int32_t d = -1) { Type t; t.k = TK::Array; t.elem = e; t.dim = d; return t; }
  static Type object(const ClassInfo* c) { Type t; t.k = TK::Object; t.cls = c; return t; }
  bool isNumeric() const { return k == TK::Int || k == TK::Float || k == TK::Char || k == TK::Byte; }
  bool isIntegral() const { return k == TK::Int || k == TK::Char || k == TK::Byte; }
};

std::string typeName(const Type& t);
int elemSize(TK e);

// ---- class-library declarations --------------------------------------------------

enum class DeclKind : uint8_t {
  Ctor, Dtor, Method, Attr, FreeVar, FreeFunc, Hook, Update
};

struct DefaultVal {
  enum Kind : uint8_t { NoDefault, Int, Float, Null, Str } kind = NoDefault;
  int32_t i = 0;
  float f = 0;
  std::string s;
};

struct LibParam {
  Type t;                  // Int, Float, Char, Array (char*, float*, int*, byte*), Object
  std::string className;   // for Object parameters
  std::string name;        // may be empty
  DefaultVal def;
};

struct LibDecl {
  DeclKind kind = DeclKind::Method;
  std::string name;        // declared name (method, attribute, hook, class for ctor/dtor)
  std::string symbol;      // bound symbol: prefix + name
  std::string line;        // the declaration line as written
  void* addr = nullptr;    // resolved symbol
  Type result;             // Void, Int, Float, Char, Array, Object
  std::string resultClass; // for Object results
  std::vector<LibParam> params;
  bool readonly = false;   // attributes
  const ClassInfo* owner = nullptr;
  // Classes named by Object parameters and results, resolved after all records
  // of the library are read.
  std::vector<const ClassInfo*> paramClasses;
  const ClassInfo* resultCls = nullptr;
  size_t minArgs() const {
    size_t n = params.size();
    while (n > 0 && params[n - 1].def.kind != DefaultVal::NoDefault) --n;
    return n;
  }
};

struct Library;

struct ClassInfo {
  std::string name;
  std::string baseName;
  const ClassInfo* base = nullptr;
  const Library* lib = nullptr;
  std::vector<const LibDecl*> ctors;
  const LibDecl* dtor = nullptr;
  std::map<std::string, const LibDecl*> hooks;      // "LOAD_", "SAVE_", "CTRL_", "COPY_", ...
  std::multimap<std::string, const LibDecl*> methods;
  std::map<std::string, const LibDecl*> attrs;
  std::vector<const LibDecl*> updates;

  bool derivesFrom(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
  const LibDecl* hook(const char* word) const {
    for (const ClassInfo* c = this; c; c = c->base) {
      auto it = c->hooks.find(word);
      if (it != c->hooks.end()) return it->second;
    }
    return nullptr;
  }
  const LibDecl* attr(const std::string& n) const {
    for (const ClassInfo* c = this; c; c = c->base) {
      auto it = c->attrs.find(n);
      if (it != c->attrs.end()) return it->second;
    }
    return nullptr;
  }
  // Overloads of a method: the class's own first, then those of its bases.
  std::vector<const LibDecl*> methodOverloads(const std::string& n) const {
    std::vector<const LibDecl*> v;
    for (const ClassInfo* c = this; c; c = c->base) {
      auto r = c->methods.equal_range(n);
      for (auto it = r.first; it != r.second; ++it) v.push_back(it->second);
    }
    return v;
  }
};

struct Library {
  std::string name;
  std::string path;          // file it was opened from; empty for a library of the process
  std::string nameSpace;     // text of NAMESPACE, if exported
  void* handle = nullptr;
  std::vector<std::unique_ptr<LibDecl>> decls;  // owns every declaration
  std::vector<std::unique_ptr<ClassInfo>> classes;
  std::multimap<std::string, const LibDecl*> functions;  // free functions
  std::map<std::string, const LibDecl*> variables;       // free int variables
  std::vector<std::string> warnings;                     // lines that could not be bound
  // Programs compiled against the library and objects of its classes that
  // live; while there are any, its code must stay loaded.
  mutable std::atomic<int> users{0};
  // Pin types "<lib>.<Class>" the interpreter registered with the hooks of
  // this library's classes.
  mutable std::vector<std::string> pinTypes;

  const ClassInfo* findClass(const std::string& n) const {
    for (auto& c : classes)
      if (c->name == n) return c.get();
    return nullptr;
  }
};

}  // namespace vokprog

#endif
