// The evaluator of checked programs.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "prog_classlib.h"
#include "prog_program.h"

namespace vokprog {

namespace {

// Limit on nested program calls. enter() compares it with State::depth, so runaway recursion in a
// program ends as a "badop" error the program can catch instead of exhausting the native stack,
// which each program call uses through exec() and eval().
constexpr int kMaxCallDepth = 100;
// Largest element count that ArrayBox::resize accepts, 16777216. callLib also cuts array results
// of wrappers to this count.
constexpr int32_t kMaxArray = 1 << 24;

// An error of the running program, thrown as a C++ exception. kind is a text with parts separated
// by colons, such as "badarg:index", which catch clauses match by prefix; guarded() copies what no
// clause took into the Machine's error fields.
struct ProgError {
  std::string kind, text;
  SourcePos pos;
};
// Kept apart from ProgError because tryStmt catches ProgError alone: a program therefore cannot
// swallow a user break with a catch clause, and the signal travels up to guarded().
struct UserBreakSignal {};

[[noreturn]] void raise(const char* kind, SourcePos pos, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Formats into a fixed buffer, so a longer text is cut to 511 characters. The strings of the
// exception hold their own copies, which matters because buf is gone once the stack unwinds.
void raise(const char* kind, SourcePos pos, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw ProgError{kind, buf, pos};
}

// Float to int without the undefined behaviour of an out-of-range cast: NaN gives 0, 3e9 gives
// INT32_MAX, -3e9 gives INT32_MIN, and -3.7 is cut towards zero to -3. The upper test uses
// 2147483648 with >= because INT32_MAX itself has no exact float value.
int32_t f2i(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}
// Program integers wrap around on overflow. Signed overflow is undefined in C++, so the three
// helpers compute in uint32_t and convert back: INT32_MAX + 1 gives INT32_MIN.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// Cuts an int to the range of the declared type while it stays stored as int32_t. For Char 200
// becomes -56, for Byte 300 becomes 44 and -1 becomes 255; other types pass unchanged.
int32_t narrow(TK k, int32_t v) {
  if (k == TK::Char) return static_cast<int8_t>(static_cast<uint8_t>(v));
  if (k == TK::Byte) return static_cast<uint8_t>(v);
  return v;
}

// ---- objects ----

struct ObjBox {
  int refs = 0;
  const ClassInfo* cls = nullptr;
  void* ptr = nullptr;
  bool owned = true;  // false: the object of a pin, shown to the program

  ObjBox(const ClassInfo* c, void* p, bool own) : cls(c), ptr(p), owned(own) {
    // Counts the box as a user of the class's library for as long as the box lives, owned or not;
    // the destructor takes the count back. This is why boxes cannot be copied.
    if (cls && cls->lib) ++cls->lib->users;
  }
  ~ObjBox() {
    if (cls && cls->lib) --cls->lib->users;
  }
  ObjBox(const ObjBox&) = delete;
  ObjBox& operator=(const ObjBox&) = delete;
};

void destroyBox(ObjBox* b) {
  if (b->ptr && b->owned) {
    const LibDecl* d = nullptr;
    // The nearest destructor along the base chain is used, so a class without its own entry is
    // destroyed through its base. When the chain has none, the object is left alone and just the
    // box is deleted.
    for (const ClassInfo* c = b->cls; c && !d; c = c->base) d = c->dtor;
    if (d) {
      beginWrapperCall();
      invokeDestructor(*d, b->ptr);
      std::string k, t;
      // An exception reported by the destructor is dropped here. This code runs from ObjRef
      // destructors, possibly while a ProgError is already unwinding the stack, so it must not
      // throw one of its own.
      endWrapperCall(k, t);
    }
  }
  delete b;
}

class ObjRef {
 public:
  ObjRef() = default;
  explicit ObjRef(ObjBox* b) : b_(b) {
    if (b_) ++b_->refs;
  }
  ObjRef(const ObjRef& o) : b_(o.b_) {
    if (b_) ++b_->refs;
  }
  ObjRef(ObjRef&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  ObjRef& operator=(const ObjRef& o) {
    // The new box is counted before the old one is released. With the order reversed, assigning a
    // reference to itself would drop the count to 0 and destroy the object that is about to be
    // stored.
    if (o.b_) ++o.b_->refs;
    release();
    b_ = o.b_;
    return *this;
  }
  ObjRef& operator=(ObjRef&& o) noexcept {
    if (this != &o) {
      release();
      b_ = o.b_;
      o.b_ = nullptr;
    }
    return *this;
  }
  ~ObjRef() { release(); }
  void reset() { release(); }
  ObjBox* get() const { return b_; }
  void* ptr() const { return b_ ? b_->ptr : nullptr; }

 private:
  void release() {
    ObjBox* b = b_;
    // The member is cleared before the box is destroyed, so that code reached from the object's
    // destructor finds this reference empty instead of pointing at a dying box.
    b_ = nullptr;
    if (b && --b->refs == 0) destroyBox(b);
  }
  ObjBox* b_ = nullptr;
};

// ---- arrays ----

struct ArrayBox {
  unsigned char* data = nullptr;
  int32_t count = 0;
  TK elem = TK::Float;
  std::vector<unsigned char> own;
  Binding* ext = nullptr;  // host storage
  bool fixed = false;      // the size cannot change

  ArrayBox() = default;
  ArrayBox(const ArrayBox&) = delete;
  ArrayBox& operator=(const ArrayBox&) = delete;
  ArrayBox(ArrayBox&&) = default;
  ArrayBox& operator=(ArrayBox&&) = default;

  int esz() const { return elemSize(elem); }
  // A host array can change size only if its Binding supplies a resize function; an own array can
  // unless it was declared with a size.
  bool resizable() const { return !fixed && (!ext || ext->resize); }
  // Replaces the contents by n zeroed elements of type e and detaches the box from host storage. n
  // must not be negative, as it is not checked here. With n of 0, data is null, which other code
  // takes as an empty array.
  void allocOwned(TK e, int32_t n, bool isFixed) {
    elem = e;
    own.assign(static_cast<size_t>(n) * elemSize(e), 0);
    data = own.empty() ? nullptr : own.data();
    count = n;
    fixed = isFixed;
    ext = nullptr;
  }
  // Keeps the elements up to the smaller of the two sizes; elements added to an own array are
  // zero. Pointers into the array taken earlier, such as an LRef or a textOf() view, must not be
  // used afterwards, because the storage may move.
  void resize(int32_t n, SourcePos pos) {
    if (n < 0 || n > kMaxArray) raise("badarg", pos, "illegal array size %d", n);
    if (!resizable()) raise("badop", pos, "an array of fixed size (%d) cannot be resized", count);
    if (ext) {
      if (!ext->resize(ext, n)) raise("badop", pos, "cannot resize the array to %d elements", n);
      // The host may have moved its storage, so both address and count are read again from the
      // binding instead of assuming n elements at the old place.
      data = static_cast<unsigned char*>(ext->data);
      count = ext->count;
      return;
    }
    own.resize(static_cast<size_t>(n) * esz(), 0);
    data = own.empty() ? nullptr : own.data();
    count = n;
  }
};

// ---- values and slots ----

struct Value {
  TK k = TK::Void;  // Int, Float, Object (possibly null), Null, Array, StrLit, Void
  int32_t i = 0;
  float f = 0;
  ArrayBox* arr = nullptr;
  std::shared_ptr<ArrayBox> hold;
  const std::string* str = nullptr;
  ObjRef obj;

  static Value ofInt(int32_t v) {
    Value x;
    x.k = TK::Int;
    x.i = v;
    return x;
  }
  static Value ofFloat(float v) {
    Value x;
    x.k = TK::Float;
    x.f = v;
    return x;
  }
};

int32_t toInt(const Value& v) { return v.k == TK::Float ? f2i(v.f) : v.i; }
float toFloat(const Value& v) { return v.k == TK::Float ? v.f : static_cast<float>(v.i); }
// A Value of kind Object is true when its box exists and holds a non-null pointer, so the object
// of a pin that has none tests false like a null literal.
bool truth(const Value& v) {
  switch (v.k) {
    case TK::Float: return v.f != 0;
    case TK::Object: return v.obj.ptr() != nullptr;
    case TK::Null: return false;
    default: return v.i != 0;
  }
}

// Storage of one variable, global or local. Which field is used follows from the declared type: i
// for Int, Char and Byte, f or *ext for Float, array() for arrays and obj for objects.
struct Slot {
  int32_t i = 0;
  float f = 0;
  float* ext = nullptr;     // a scalar bound to a host float
  ArrayBox arr;
  ArrayBox* aref = nullptr;  // an array parameter: the caller's array
  ObjRef obj;
  // Reads and writes of arrays go through this function, so an array parameter works directly on
  // the caller's array, including changes of its size.
  ArrayBox& array() { return aref ? *aref : arr; }
};

struct Frame {
  std::vector<Slot> slots;
  Value ret;
};

// Text of a char array or text constant, bounded by the array.
std::string_view textOf(const Value& v) {
  // The returned view refers to memory of the constant or the array and is good only until that
  // array is resized or freed. A char array without a terminator ends at its count, and other
  // values give an empty text.
  if (v.k == TK::StrLit) return *v.str;
  if (v.k == TK::Array && v.arr && v.arr->data) {
    const char* p = reinterpret_cast<const char*>(v.arr->data);
    return std::string_view(p, strnlen(p, static_cast<size_t>(v.arr->count)));
  }
  return {};
}

// Copies a text into a char array: a resizable array takes its length plus the
// terminator, a fixed one the text cut to fit with its terminator.
void storeText(ArrayBox& dst, std::string_view src, SourcePos pos) {
  std::string tmp(src);  // src may lie in dst
  if (dst.resizable() && dst.count != static_cast<int32_t>(tmp.size()) + 1)
    dst.resize(static_cast<int32_t>(tmp.size()) + 1, pos);
  // Without this test an array of 0 elements would make count - 1 wrap to a huge size below, and
  // the terminator would be written through a null pointer.
  if (dst.count <= 0) return;
  // For a fixed array of 4 elements and the text "hello", n is min(5, 3) = 3, so the array
  // receives "hel" and its terminator.
  size_t n = std::min(tmp.size(), static_cast<size_t>(dst.count) - 1);
  if (n) std::memcpy(dst.data, tmp.data(), n);
  dst.data[n] = 0;
}

// A place that can be read by load() and written by store(): a typed address for scalars, or a
// pointer to the ArrayBox or ObjRef of a variable. The kind gives the width in memory, while decl
// gives the range a value is narrowed to when an int32_t cell belongs to a Char or Byte variable.
struct LRef {
  enum Kind { I32, F32, I8, U8, Arr, Obj } kind = I32;
  void* p = nullptr;
  TK decl = TK::Int;  // I32 storage: Int, Char or Byte
  ArrayBox* arr = nullptr;
  ObjRef* obj = nullptr;
  Value keep;  // keeps an indexed temporary or an attribute's object alive
};

}  // namespace

// What survives between runs of a Machine. globals starts with one slot per extern variable, in
// the same order as externs, followed by the program's other globals. caught is a stack with the
// innermost catch clause being executed at its back.
struct Machine::State {
  std::vector<Slot> globals;
  std::vector<Binding> externs;
  Frame* frame = nullptr;
  int depth = 0;
  uint32_t ticks = 0;
  std::vector<std::pair<std::string, std::string>> caught;
};

namespace {

enum class Flow { Next, Break, Continue, Return };

// Walks the checked syntax tree directly. An instance is made for one run and holds references to
// the program, the state and the Machine's break callback, so these must outlive it; lasting data
// belongs in State.
class Eval {
 public:
  Eval(const Program& p, Machine::State& s, const std::function<bool()>& brk) : P(p), S(s), brk_(brk) {}

  // Declarations run in text order, so an initialiser sees the final values of globals declared
  // before it. If one throws, the globals after it keep the empty slots that Machine::init() gave
  // them.
  void initGlobals() {
    for (const auto& g : P.ast.globals)
      for (const auto& d : g->kids) declare(*d);
  }

  Value callFunction(int fi) {
    std::vector<Value> none;
    return callUser(fi, none, SourcePos{});
  }

  // Object pins of a method run. The program sees each pin's object through a
  // box that does not own it. After the run (and after the frame is gone) an
  // output pin takes a copy of the object its parameter then names, and a
  // shown object that a global variable kept is replaced there by a copy of
  // its own, since the runtime owns and replaces pin objects.
  struct ObjectPins {
    const MethodSig& sig;
    Binding* params;
    std::vector<ObjRef> shown, finals;
    ObjectPins(const MethodSig& s, Binding* p) : sig(s), params(p), shown(s.params.size()), finals(s.params.size()) {}
    ObjectPins(const ObjectPins&) = delete;
    ObjectPins& operator=(const ObjectPins&) = delete;
    static void* copy(const ClassInfo* cls, void* dst, void* src) {
      // Returns dst unchanged when the class has no COPY_ hook or there is nothing to copy. With
      // dst null that result is null, so callers have to expect that no copy was made.
      const LibDecl* h = cls ? cls->hook("COPY_") : nullptr;
      if (!h || !src) return dst;
      beginWrapperCall();
      void* r = invokeCopyHook(*h, dst, src);
      std::string k, t;
      endWrapperCall(k, t);
      return r;
    }
    ~ObjectPins() {
      for (size_t k = 0; k < sig.params.size(); ++k) {
        const PinParam& pp = sig.params[k];
        if (pp.type.k != TK::Object) continue;
        // Moving the reference out leaves finals[k] empty, so that after fin.reset() below this
        // parameter no longer adds to the reference count tested there.
        ObjRef fin = std::move(finals[k]);
        Binding& b = params[k];
        void* now = fin.ptr();
        // A pin that already holds this very object needs no copy. Otherwise the copy goes into
        // the pin's present object if it has one, and setObject is called only when the hook
        // returned a different object from the one the pin held.
        if (pp.out && now && now != b.data) {
          void* v = copy(pp.type.cls, b.data, now);
          if (v && v != b.data && b.setObject) b.setObject(&b, v);
        }
        fin.reset();
        ObjBox* box = shown[k].get();
        // One reference is shown[k] itself; a higher count means something else still names the
        // pin's object. The box is switched to a copy in place, so those holders follow without
        // being found. From then on the box owns its object and destroys it with the last
        // reference.
        if (box && box->refs > 1 && box->ptr) {
          box->ptr = copy(pp.type.cls, nullptr, box->ptr);
          box->owned = true;
        }
        shown[k].reset();
      }
    }
  };

  void runMethod(int fi, const MethodSig& sig, Binding* params) {
    const FuncInfo& f = P.funcs[fi];
    // Locals are destroyed in reverse order, and the code relies on it: copyOut first moves the
    // final objects out and writes the scalars, then the array boxes and the frame go, and last
    // this object settles the object pins, when references from local variables no longer count.
    ObjectPins objects(sig, params);  // finishes after the frame
    Frame fr;
    fr.slots.resize(f.nslots);
    // Sized once before the loop, because slots keep the addresses of its elements in aref.
    std::vector<ArrayBox> boxes(sig.params.size());
    for (size_t k = 0; k < sig.params.size(); ++k) {
      const PinParam& pp = sig.params[k];
      Slot& s = fr.slots[k];
      Binding& b = params[k];
      // Array pins are not copied: the box points at the host's storage, so what the program
      // writes is visible there at once. A null address counts as an empty array.
      if (pp.type.k == TK::Array) {
        ArrayBox& ab = boxes[k];
        ab.elem = pp.type.elem;
        ab.data = static_cast<unsigned char*>(b.data);
        ab.count = b.data ? b.count : 0;
        ab.ext = &b;
        ab.fixed = pp.type.dim >= 0 || !b.resize;
        s.aref = &ab;
      } else if (pp.type.k == TK::Object) {
        objects.shown[k] = ObjRef(new ObjBox(pp.type.cls, b.data, false));
        s.obj = objects.shown[k];
      } else {
        // Scalar pins are floats whatever the parameter's type. An Int parameter on a pin holding
        // 2.7 starts as 2, and an unbound pin reads as 0.
        float v = b.data ? *static_cast<float*>(b.data) : 0.0f;
        if (pp.type.k == TK::Float) s.f = v;
        else s.i = f2i(v);
      }
    }
    // Done in a destructor so that output pins also receive their values when the method ends by
    // an error or a user break; they then hold whatever the parameters had reached.
    struct CopyOut {
      const MethodSig& sig;
      Frame& fr;
      Binding* params;
      ObjectPins& objects;
      ~CopyOut() {
        for (size_t k = 0; k < sig.params.size(); ++k) {
          const PinParam& pp = sig.params[k];
          if (pp.type.k == TK::Object) {
            objects.finals[k] = std::move(fr.slots[k].obj);
            continue;
          }
          // Array outputs were written in place, and input scalars stay as the host set them even
          // if the program changed its parameter.
          if (!pp.out || pp.type.k == TK::Array || !params[k].data) continue;
          const Slot& s = fr.slots[k];
          *static_cast<float*>(params[k].data) = pp.type.k == TK::Float ? s.f : static_cast<float>(s.i);
        }
      }
    } copyOut{sig, fr, params, objects};
    enter(fr, SourcePos{}, [&] { exec(*f.ast->body); });
  }

 private:
  const Program& P;
  Machine::State& S;
  const std::function<bool()>& brk_;

  void tick() {
    // Asks the callback once in 1024 ticks to keep loops cheap. Ticks come from loop rounds and
    // user function calls, and the counter lives in State, so it runs on across calls and runs.
    if ((++S.ticks & 1023u) == 0 && brk_ && brk_()) throw UserBreakSignal{};
  }

  template <class F>
  void enter(Frame& fr, SourcePos pos, F&& body) {
    // Checked before any state changes, so a refused call leaves frame and depth as they were.
    // With the limit of 100, the call made at depth 99 still runs and the next one raises.
    if (S.depth >= kMaxCallDepth) raise("badop", pos, "calls nested too deeply (more than %d)", kMaxCallDepth);
    Frame* saved = S.frame;
    S.frame = &fr;
    ++S.depth;
    // Restores the caller's frame and depth on exceptions too. A try statement in an outer
    // function depends on this: its catch clause must find its own local variables in S.frame.
    struct Restore {
      Machine::State& s;
      Frame* f;
      ~Restore() {
        s.frame = f;
        --s.depth;
      }
    } restore{S, saved};
    body();
  }

  Slot& slotOf(const Node& n) {
    return n.ref == RefKind::Local ? S.frame->slots[static_cast<size_t>(n.index)] : S.globals[static_cast<size_t>(n.index)];
  }

  // ---- declarations ----

  void declare(const Node& d) {
    // A declaration inside a loop runs again on the same slot, so each branch below sets the
    // variable afresh instead of trusting it to be empty.
    Slot& s = slotOf(d);
    const Type& t = d.type;
    if (t.k == TK::Array) {
      s.aref = nullptr;
      s.arr.allocOwned(t.elem, t.dim >= 0 ? t.dim : 0, t.dim >= 0);
      if (d.hasInitList) {
        std::vector<Value> vals;
        // The values are gathered first because a dynamic array takes its size from their number:
        // three values give three elements. For an array of fixed size, surplus values are
        // evaluated but not stored, and elements without a value stay 0.
        for (const auto& e : d.kids) vals.push_back(eval(*e));
        if (t.dim < 0) s.arr.resize(static_cast<int32_t>(vals.size()), d.pos);
        for (size_t i = 0; i < vals.size() && i < static_cast<size_t>(s.arr.count); ++i) storeElem(s.arr, static_cast<int32_t>(i), vals[i]);
      } else if (d.init) {
        Value v = eval(*d.init);
        assignArray(s.arr, v, d.pos);
      }
      return;
    }
    if (t.k == TK::Object) {
      // The former object is released before the new one is constructed, so when this variable was
      // its last holder the two do not exist side by side.
      s.obj.reset();
      if (d.hasCtorArgs) {
        Value v = callLib(*d.decl, d, 0, nullptr, t);
        s.obj = std::move(v.obj);
      } else if (d.init) {
        Value v = eval(*d.init);
        s.obj = v.k == TK::Object ? v.obj : ObjRef();
      }
      return;
    }
    Value v = d.init ? eval(*d.init) : Value::ofInt(0);
    if (t.k == TK::Float) {
      if (s.ext) *s.ext = toFloat(v);
      else s.f = toFloat(v);
    } else {
      s.i = narrow(t.k, toInt(v));
    }
  }

  // ---- statements ----

  Flow exec(const Node& n) {
    switch (n.k) {
      case NK::Block:
        for (const auto& k : n.kids) {
          Flow f = exec(*k);
          // Break, Continue and Return travel up as results: a block stops at the first one and
          // hands it on, the loops use up Break and Continue, and Return goes on to the function
          // body.
          if (f != Flow::Next) return f;
        }
        return Flow::Next;
      case NK::DeclGroup:
        for (const auto& d : n.kids) declare(*d);
        return Flow::Next;
      case NK::ExprStmt:
        eval(*n.kids[0]);
        return Flow::Next;
      case NK::Empty: return Flow::Next;
      case NK::If:
        if (truth(eval(*n.kids[0]))) return exec(*n.kids[1]);
        if (n.kids.size() > 2) return exec(*n.kids[2]);
        return Flow::Next;
      case NK::While:
        while (true) {
          tick();
          if (!truth(eval(*n.kids[0]))) break;
          Flow f = exec(*n.kids[1]);
          if (f == Flow::Break) break;
          if (f == Flow::Return) return f;
        }
        return Flow::Next;
      case NK::DoWhile:
        while (true) {
          tick();
          Flow f = exec(*n.kids[0]);
          if (f == Flow::Break) break;
          if (f == Flow::Return) return f;
          if (!truth(eval(*n.kids[1]))) break;
        }
        return Flow::Next;
      case NK::For: {
        exec(*n.kids[0]);
        while (true) {
          tick();
          if (n.kids[1]->k != NK::Empty && !truth(eval(*n.kids[1]))) break;
          // The children are start, condition, step and body. Flow::Continue is treated like Next
          // here, so the step expression still runs after a continue; an empty condition counts as
          // true.
          Flow f = exec(*n.kids[3]);
          if (f == Flow::Break) break;
          if (f == Flow::Return) return f;
          if (n.kids[2]->k != NK::Empty) eval(*n.kids[2]);
        }
        return Flow::Next;
      }
      case NK::Break: return Flow::Break;
      case NK::Continue: return Flow::Continue;
      case NK::Return:
        if (!n.kids.empty()) S.frame->ret = eval(*n.kids[0]);
        return Flow::Return;
      case NK::Try: return tryStmt(n);
      default: return Flow::Next;
    }
  }

  static bool kindMatches(const std::string& filter, const std::string& kind) {
    // An empty filter takes every kind. Otherwise a match must end at a colon: "badarg" takes
    // "badarg" and "badarg:index", while "bad" does not take "badarg", since the character after
    // the prefix is 'a'.
    if (filter.empty() || filter == kind) return true;
    return kind.size() > filter.size() && kind.compare(0, filter.size(), filter) == 0 &&
           (kind[filter.size()] == ':' || filter.back() == ':');
  }

  Flow tryStmt(const Node& n) {
    ProgError err;
    try {
      return exec(*n.kids[0]);
    } catch (ProgError& e) {
      // The error is moved out and the clause runs after the C++ handler has ended, so an error
      // raised inside the clause is an ordinary new exception for an outer try.
      err = std::move(e);
    }
    for (size_t i = 1; i < n.kids.size(); ++i) {
      const Node& c = *n.kids[i];
      if (!kindMatches(c.name, err.kind)) continue;
      S.caught.emplace_back(err.kind, err.text);
      // Pops the entry however the clause is left, by its end, a return or another error, so
      // errtype and errtext fall back to the enclosing clause's error.
      struct Pop {
        Machine::State& s;
        ~Pop() { s.caught.pop_back(); }
      } pop{S};
      return exec(*c.kids[0]);
    }
    // No clause matched; the error goes on with its original kind, text and position.
    throw err;
  }

  // ---- storage ----

  Value load(const LRef& r) {
    switch (r.kind) {
      case LRef::I32: return Value::ofInt(*static_cast<int32_t*>(r.p));
      case LRef::F32: return Value::ofFloat(*static_cast<float*>(r.p));
      case LRef::I8: return Value::ofInt(*static_cast<int8_t*>(r.p));
      case LRef::U8: return Value::ofInt(*static_cast<uint8_t*>(r.p));
      case LRef::Arr: {
        Value v;
        v.k = TK::Array;
        v.arr = r.arr;
        v.hold = r.keep.hold;
        v.obj = r.keep.obj;  // an attribute's array lives in its object
        return v;
      }
      case LRef::Obj: {
        Value v;
        v.k = TK::Object;
        v.obj = *r.obj;
        return v;
      }
    }
    return {};
  }

  // Writes scalars, converted to the type of the place. Arrays and objects are not handled here,
  // since they need a size check or reference counting; assign() does that itself.
  void store(const LRef& r, const Value& v) {
    switch (r.kind) {
      case LRef::I32: *static_cast<int32_t*>(r.p) = narrow(r.decl, toInt(v)); break;
      case LRef::F32: *static_cast<float*>(r.p) = toFloat(v); break;
      case LRef::I8: *static_cast<int8_t*>(r.p) = static_cast<int8_t>(static_cast<uint8_t>(toInt(v))); break;
      case LRef::U8: *static_cast<uint8_t*>(r.p) = static_cast<uint8_t>(toInt(v)); break;
      default: break;
    }
  }

  // Does no bounds check: the index must already be inside the array, through checkedIndex() or a
  // loop limit. The reference does not keep the array alive either, so lref() fills in keep
  // afterwards.
  static LRef elemRef(ArrayBox& a, int32_t i) {
    LRef r;
    unsigned char* p = a.data + static_cast<size_t>(i) * a.esz();
    r.p = p;
    switch (a.elem) {
      case TK::Int: r.kind = LRef::I32; break;
      case TK::Float: r.kind = LRef::F32; break;
      case TK::Char: r.kind = LRef::I8; break;
      default: r.kind = LRef::U8; break;
    }
    return r;
  }

  void storeElem(ArrayBox& a, int32_t i, const Value& v) { store(elemRef(a, i), v); }

  void assignArray(ArrayBox& dst, const Value& src, SourcePos pos) {
    // Between char arrays, and from a text constant, the text up to its terminator is copied, not
    // the whole array. A long buffer holding "ab" thus makes a dynamic destination 3 elements
    // long.
    if (src.k == TK::StrLit || (src.k == TK::Array && src.arr && src.arr->elem == TK::Char && dst.elem == TK::Char)) {
      storeText(dst, textOf(src), pos);
      return;
    }
    if (src.k != TK::Array || !src.arr) return;
    const ArrayBox& s = *src.arr;
    if (&s == &dst || (s.data == dst.data && s.count == dst.count)) return;
    size_t bytes = static_cast<size_t>(s.count) * s.esz();
    // The source is copied aside because resizing dst may move or free the very memory that the
    // source lies in.
    std::vector<unsigned char> tmp(s.data, s.data + (s.data ? bytes : 0));
    if (dst.count != s.count) {
      if (!dst.resizable())
        raise("badarg:array:dim", pos, "an array of %d elements assigned to one of %d", s.count, dst.count);
      dst.resize(s.count, pos);
    }
    if (bytes) std::memcpy(dst.data, tmp.data(), bytes);
  }

  int32_t checkedIndex(const ArrayBox& a, const Value& iv, SourcePos pos) {
    // A float index is cut towards zero, so 2.9 selects element 2 and -0.5 selects element 0.
    int32_t i = toInt(iv);
    if (i < 0 || i >= a.count) raise("badarg:index", pos, "index %d outside the array of %d elements", i, a.count);
    return i;
  }

  LRef lref(const Node& n) {
    switch (n.k) {
      case NK::Name: {
        LRef r;
        if (n.ref == RefKind::LibVar) {
          r.kind = LRef::I32;
          r.p = n.decl->addr;
          return r;
        }
        Slot& s = slotOf(n);
        switch (n.type.k) {
          case TK::Float:
            r.kind = LRef::F32;
            r.p = s.ext ? s.ext : &s.f;
            return r;
          case TK::Array:
            r.kind = LRef::Arr;
            r.arr = &s.array();
            return r;
          case TK::Object:
            r.kind = LRef::Obj;
            r.obj = &s.obj;
            return r;
          default:
            r.kind = LRef::I32;
            r.p = &s.i;
            r.decl = n.type.k;
            return r;
        }
      }
      case NK::Index: {
        // Both parts are evaluated before the bounds check. If the index expression resizes the
        // array, the check and the element address therefore use the new count and storage.
        Value base = eval(*n.kids[0]);
        Value iv = eval(*n.kids[1]);
        if (base.k != TK::Array || !base.arr) raise("badop", n.pos, "indexing something that is no array");
        int32_t i = checkedIndex(*base.arr, iv, n.kids[1]->pos);
        LRef r = elemRef(*base.arr, i);
        r.keep = std::move(base);
        return r;
      }
      case NK::Member: return attribute(n);
      default: raise("badop", n.pos, "not assignable");
    }
  }

  LRef attribute(const Node& n) {
    Value o = eval(*n.kids[0]);
    void* self = o.obj.ptr();
    if (!self) raise("badop", n.pos, "attribute '%s' of a null object", n.name.c_str());
    int32_t count = 0;
    // The accessor returns an address inside the object, which is why the reference keeps the
    // object in r.keep below. It is called again for each evaluation of the attribute, so
    // addresses are not remembered between expressions.
    beginWrapperCall();
    void* addr = invokeAccessor(*n.decl, &count, self);
    std::string kind, text;
    if (endWrapperCall(kind, text)) throw ProgError{kind, text, n.pos};
    if (!addr && n.decl->result.k != TK::Array) raise("badop", n.pos, "attribute '%s' is not available", n.name.c_str());
    LRef r;
    r.keep = std::move(o);
    const Type& t = n.decl->result;
    if (t.k == TK::Array) {
      auto box = std::make_shared<ArrayBox>();
      // The box merely describes memory of the object: own stays empty, so nothing is freed with
      // it, and fixed stops the program from resizing it. A null address is an empty array here,
      // whereas for scalars it raised an error above.
      box->elem = t.elem;
      box->data = static_cast<unsigned char*>(addr);
      box->count = addr && count > 0 ? count : 0;
      box->fixed = true;
      r.kind = LRef::Arr;
      r.arr = box.get();
      r.keep.hold = std::move(box);
      return r;
    }
    r.p = addr;
    switch (t.k) {
      case TK::Float: r.kind = LRef::F32; break;
      case TK::Char: r.kind = LRef::I8; break;
      default: r.kind = LRef::I32; r.decl = TK::Int; break;
    }
    return r;
  }

  // ---- expressions ----

  Value eval(const Node& n) {
    switch (n.k) {
      case NK::IntLit: return Value::ofInt(n.ival);
      case NK::FloatLit: return Value::ofFloat(n.fval);
      case NK::StrLit: {
        Value v;
        v.k = TK::StrLit;
        v.str = &n.name;
        return v;
      }
      case NK::NullLit: {
        Value v;
        v.k = TK::Null;
        return v;
      }
      case NK::Name: return load(lref(n));
      case NK::Member: return load(attribute(n));
      case NK::Index: {
        // Repeats the indexing of lref() because a text constant can be read by index though it is
        // no assignable place. The element is loaded while base still keeps a temporary array
        // alive.
        Value base = eval(*n.kids[0]);
        Value iv = eval(*n.kids[1]);
        if (base.k == TK::StrLit) {
          int32_t i = toInt(iv);
          if (i < 0 || i > static_cast<int32_t>(base.str->size()))
            raise("badarg:index", n.kids[1]->pos, "index %d outside the text of %d characters", i,
                  static_cast<int>(base.str->size()));
          // The terminator can be read as in C: for "abc" index 3 gives 0 and index 4 raises.
          // Characters are sign-extended, in line with the Char type.
          return Value::ofInt(i == static_cast<int32_t>(base.str->size()) ? 0 : static_cast<signed char>((*base.str)[static_cast<size_t>(i)]));
        }
        if (base.k != TK::Array || !base.arr) raise("badop", n.pos, "indexing something that is no array");
        int32_t i = checkedIndex(*base.arr, iv, n.kids[1]->pos);
        return load(elemRef(*base.arr, i));
      }
      case NK::Call: return call(n);
      case NK::MethodCall: {
        Value o = eval(*n.kids[0]);
        void* self = o.obj.ptr();
        if (!self) raise("badop", n.pos, "method '%s' called on a null object", n.name.c_str());
        return callLib(*n.decl, n, 1, self, n.type);
      }
      case NK::Unary: {
        Value a = eval(*n.kids[0]);
        switch (n.op) {
          case OpNot: return Value::ofInt(!truth(a));
          case OpCompl: return Value::ofInt(~toInt(a));
          case OpNeg:
            if (n.type.k == TK::Float) return Value::ofFloat(-toFloat(a));
            // Subtraction from 0 with wrap-around, so negating INT32_MIN gives INT32_MIN.
            return Value::ofInt(wrapSub(0, toInt(a)));
          default:
            if (n.type.k == TK::Float) return Value::ofFloat(toFloat(a));
            return Value::ofInt(toInt(a));
        }
      }
      case NK::Binary: {
        Value a = eval(*n.kids[0]);
        Value b = eval(*n.kids[1]);
        return arith(n.op, n.opType, a, b, n.pos);
      }
      // The C++ operator supplies the short circuit: the right side, with its side effects, is
      // evaluated only when the left side is true. The result is 1 or 0.
      case NK::LogAnd: return Value::ofInt(truth(eval(*n.kids[0])) && truth(eval(*n.kids[1])));
      case NK::LogOr: return Value::ofInt(truth(eval(*n.kids[0])) || truth(eval(*n.kids[1])));
      case NK::Assign: return assign(n);
      case NK::PreInc:
      case NK::PreDec:
      case NK::PostInc:
      case NK::PostDec: {
        // The operand is resolved to a place once, so the side effects of an index expression
        // happen a single time for both the read and the write.
        LRef r = lref(*n.kids[0]);
        Value old = load(r);
        int d = (n.k == NK::PreInc || n.k == NK::PostInc) ? 1 : -1;
        Value nv = n.opType == TK::Float ? Value::ofFloat(toFloat(old) + static_cast<float>(d))
                                         : Value::ofInt(wrapAdd(toInt(old), d));
        store(r, nv);
        if (n.k == NK::PostInc || n.k == NK::PostDec) return old;
        // Reads the place again instead of returning nv, because storing may narrow the value:
        // incrementing a Char of 127 gives -128.
        return load(r);
      }
      case NK::Cond: {
        bool c = truth(eval(*n.kids[0]));
        Value v = eval(*n.kids[c ? 1 : 2]);
        // The chosen branch is converted to the type of the whole expression, so with the branches
        // 1 and 2.5 the first gives 1.0. A null constant becomes an Object value without a box,
        // which code testing for TK::Object can use directly.
        if (n.type.k == TK::Float) return Value::ofFloat(toFloat(v));
        if (n.type.k == TK::Int) return Value::ofInt(toInt(v));
        if (v.k == TK::Null) {
          Value o;
          o.k = TK::Object;
          return o;
        }
        return v;
      }
      case NK::Cast: {
        Value a = eval(*n.kids[0]);
        switch (n.type.k) {
          case TK::Float: return Value::ofFloat(toFloat(a));
          case TK::Char:
          case TK::Byte: return Value::ofInt(narrow(n.type.k, toInt(a)));
          default: return Value::ofInt(toInt(a));
        }
      }
      case NK::Comma:
        eval(*n.kids[0]);
        return eval(*n.kids[1]);
      default: raise("badop", n.pos, "unexpected expression");
    }
  }

  template <class T>
  static bool compare(int op, T x, T y, Value& out) {
    switch (op) {
      case OpLt: out = Value::ofInt(x < y); return true;
      case OpGt: out = Value::ofInt(x > y); return true;
      case OpLe: out = Value::ofInt(x <= y); return true;
      case OpGe: out = Value::ofInt(x >= y); return true;
      case OpEq: out = Value::ofInt(x == y); return true;
      case OpNe: out = Value::ofInt(x != y); return true;
      default: return false;
    }
  }

  Value arith(int op, TK t, const Value& a, const Value& b, SourcePos pos) {
    Value cmp;
    if (t == TK::Object) {
      bool eq = a.obj.get() == b.obj.get();
      return Value::ofInt(op == OpEq ? eq : !eq);
    }
    // Comparisons of floats give an Int of 1 or 0. Division by zero is no error here and follows
    // float arithmetic to infinity or NaN, unlike the integer case below.
    if (t == TK::Float) {
      float x = toFloat(a), y = toFloat(b);
      if (compare(op, x, y, cmp)) return cmp;
      switch (op) {
        case OpAdd: return Value::ofFloat(x + y);
        case OpSub: return Value::ofFloat(x - y);
        case OpMul: return Value::ofFloat(x * y);
        case OpDiv: return Value::ofFloat(x / y);
        default: break;
      }
      raise("badop", pos, "operator not defined for floats");
    }
    int32_t x = toInt(a), y = toInt(b);
    if (compare(op, x, y, cmp)) return cmp;
    switch (op) {
      case OpAdd: return Value::ofInt(wrapAdd(x, y));
      case OpSub: return Value::ofInt(wrapSub(x, y));
      case OpMul: return Value::ofInt(wrapMul(x, y));
      case OpDiv:
        if (y == 0) raise("badop", pos, "integer division by zero");
        // The true quotient 2147483648 does not fit and the division may trap on the processor, so
        // the wrapped result is returned. The remainder by -1 is handled apart for the same
        // reason.
        if (x == INT32_MIN && y == -1) return Value::ofInt(INT32_MIN);
        return Value::ofInt(x / y);
      case OpMod:
        if (y == 0) raise("badop", pos, "integer division by zero");
        if (y == -1) return Value::ofInt(0);
        return Value::ofInt(x % y);
      // The count is taken modulo 32, since larger shifts are undefined in C++: 1 shifted left by
      // 33 gives 2. The shift is done unsigned so that a negative x is no problem.
      case OpShl: return Value::ofInt(static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)));
      case OpShr: return Value::ofInt(x >> (y & 31));
      case OpAnd: return Value::ofInt(x & y);
      case OpOr: return Value::ofInt(x | y);
      case OpXor: return Value::ofInt(x ^ y);
      default: raise("badop", pos, "unknown operator");
    }
  }

  Value assign(const Node& n) {
    const Node& lhs = *n.kids[0];
    // The right side is evaluated before the place is resolved, so if it resizes the array being
    // assigned to, the element address is still taken from the new storage. For compound operators
    // the old value is also read after the right side has run.
    Value rhs = eval(*n.kids[1]);
    LRef r = lref(lhs);
    if (n.op == OpNone) {
      switch (r.kind) {
        case LRef::Arr:
          assignArray(*r.arr, rhs, n.pos);
          return load(r);
        case LRef::Obj:
          *r.obj = rhs.k == TK::Object ? rhs.obj : ObjRef();
          return load(r);
        default:
          store(r, rhs);
          // The result of an assignment is the stored value: assigning 300 to a Byte variable
          // gives 44.
          return load(r);
      }
    }
    Value cur = load(r);
    store(r, arith(n.op, n.opType, cur, rhs, n.pos));
    return load(r);
  }

  // ---- calls ----

  Value call(const Node& n) {
    switch (n.ref) {
      case RefKind::UserFunc: {
        std::vector<Value> args;
        args.reserve(n.kids.size());
        // Arguments are evaluated left to right in the caller's frame, before callUser() makes the
        // new one current.
        for (const auto& a : n.kids) args.push_back(eval(*a));
        return callUser(n.index, args, n.pos);
      }
      case RefKind::Ctor:
      case RefKind::LibFunc: return callLib(*n.decl, n, 0, nullptr, n.type);
      case RefKind::Builtin: return builtin(n);
      default: raise("badop", n.pos, "unknown function");
    }
  }

  Value callUser(int fi, std::vector<Value>& args, SourcePos pos) {
    tick();
    const FuncInfo& f = P.funcs[static_cast<size_t>(fi)];
    Frame fr;
    fr.slots.resize(static_cast<size_t>(f.nslots));
    for (size_t i = 0; i < f.params.size() && i < args.size(); ++i) {
      const Type& t = f.params[i];
      Slot& s = fr.slots[i];
      Value& a = args[i];
      if (t.k == TK::Array) {
        if (a.k == TK::StrLit) {
          // A text constant passes as a char array of its own.
          auto box = std::make_shared<ArrayBox>();
          box->allocOwned(TK::Char, static_cast<int32_t>(a.str->size() + 1), true);
          // Only the characters are copied; the terminator is the extra element that allocOwned
          // set to 0. The callee may write to this array without changing the constant in the
          // syntax tree.
          std::memcpy(box->data, a.str->data(), a.str->size());
          a.k = TK::Array;
          a.arr = box.get();
          a.hold = std::move(box);
        }
        if (a.k != TK::Array || !a.arr) raise("badarg", pos, "argument %d is no array", static_cast<int>(i + 1));
        // Arrays pass by reference. args stays alive in the caller until the function returns,
        // which keeps temporaries behind aref valid.
        s.aref = a.arr;
      } else if (t.k == TK::Object) {
        s.obj = a.k == TK::Object ? a.obj : ObjRef();
      } else if (t.k == TK::Float) {
        s.f = toFloat(a);
      } else {
        s.i = narrow(t.k, toInt(a));
      }
    }
    enter(fr, pos, [&] { exec(*f.ast->body); });
    Value& r = fr.ret;
    switch (f.ret.k) {
      // A function that ends without a return statement leaves ret as Void and yields 0, 0.0 or a
      // null object by its declared type.
      case TK::Float: return Value::ofFloat(r.k == TK::Void ? 0.0f : toFloat(r));
      case TK::Int:
      case TK::Char:
      case TK::Byte: return Value::ofInt(r.k == TK::Void ? 0 : narrow(f.ret.k, toInt(r)));
      case TK::Object: {
        Value o;
        o.k = TK::Object;
        if (r.k == TK::Object) o.obj = std::move(r.obj);
        return o;
      }
      default: return Value{};
    }
  }

  template <class T>
  static void freeArray(void* p) {
    // The array must be freed with the element type it was allocated with, hence the template. The
    // wrapper is expected to have made it with new[].
    delete[] static_cast<T*>(p);
  }

  // Calls a wrapper: arguments kids[first..] of n; `rt` is the result's type.
  Value callLib(const LibDecl& d, const Node& n, size_t first, void* self, const Type& rt) {
    // Collects the arguments in the form wrappers take: argv holds an address per parameter and
    // dims an element count per array. The vectors sc, texts, dims and argv get their full size
    // before the loop, since argv stores addresses of their elements. av keeps temporary arrays
    // and objects alive until the wrapper has returned.
    size_t np = d.params.size();
    std::vector<Value> av;
    for (size_t i = first; i < n.kids.size(); ++i) av.push_back(eval(*n.kids[i]));
    // One entry more than there are parameters: entry 0 becomes index -1 of the argDims that the
    // wrapper sees, and parameter i has its count in dims[i + 1].
    std::vector<int32_t> dims(np + 1, 0);
    std::vector<void*> argv(np, nullptr);
    struct Scal {
      int32_t i;
      float f;
      char c;
    };
    std::vector<Scal> sc(np);
    std::vector<std::string> texts(np);
    for (size_t i = 0; i < np; ++i) {
      const LibParam& p = d.params[i];
      bool have = i < av.size();
      const Value* v = have ? &av[i] : nullptr;
      const DefaultVal& df = p.def;
      switch (p.t.k) {
        case TK::Int:
          // An argument left out takes the default of the declaration, converted if it was written
          // in the other number type: a default of 2.5 for an Int parameter passes 2.
          sc[i].i = have ? toInt(*v) : df.kind == DefaultVal::Float ? f2i(df.f) : df.i;
          argv[i] = &sc[i].i;
          break;
        case TK::Float:
          sc[i].f = have ? toFloat(*v) : df.kind == DefaultVal::Float ? df.f : static_cast<float>(df.i);
          argv[i] = &sc[i].f;
          break;
        case TK::Char:
          sc[i].c = static_cast<char>(have ? toInt(*v) : df.i);
          argv[i] = &sc[i].c;
          break;
        case TK::Array:
          if (have) {
            if (v->k == TK::StrLit) {
              // The wrapper gets a copy, so it can write into the text without altering the
              // program's constant. The count includes the terminator: "abc" passes 4.
              texts[i] = *v->str;
              argv[i] = texts[i].data();
              dims[i + 1] = static_cast<int32_t>(texts[i].size() + 1);
            } else if (v->k == TK::Array && v->arr) {
              argv[i] = v->arr->data;
              dims[i + 1] = v->arr->data ? v->arr->count : 0;
            }
          } else if (df.kind == DefaultVal::Str) {
            texts[i] = df.s;
            argv[i] = texts[i].data();
            dims[i + 1] = static_cast<int32_t>(texts[i].size() + 1);
          }
          break;
        case TK::Object:
          if (have && v->k == TK::Object) argv[i] = v->obj.ptr();
          break;
        default: break;
      }
    }
    CallResult res;
    beginWrapperCall();
    invokeWrapper(d, dims.data() + 1, argv.data(), self, res);
    std::string kind, text;
    bool thrown = endWrapperCall(kind, text);
    Value out;
    TK rk = d.kind == DeclKind::Ctor ? TK::Object : d.result.k;
    switch (rk) {
      case TK::Void: break;
      case TK::Int:
      case TK::Char: out = Value::ofInt(res.i); break;
      case TK::Float: out = Value::ofFloat(res.f); break;
      case TK::Array: {
        auto box = std::make_shared<ArrayBox>();
        // A null result or a count of 0 or less gives an empty array. The elements are copied into
        // an own, resizable array, and the wrapper's memory is freed below even when no element
        // was copied.
        int32_t cnt = res.p && res.count > 0 ? std::min(res.count, kMaxArray) : 0;
        box->allocOwned(d.result.elem, cnt, false);
        if (cnt) std::memcpy(box->data, res.p, static_cast<size_t>(cnt) * box->esz());
        if (res.p) {
          switch (d.result.elem) {
            case TK::Int: freeArray<int32_t>(res.p); break;
            case TK::Float: freeArray<float>(res.p); break;
            default: freeArray<unsigned char>(res.p); break;
          }
        }
        out.k = TK::Array;
        out.arr = box.get();
        out.hold = std::move(box);
        break;
      }
      case TK::Object: {
        out.k = TK::Object;
        if (res.p) {
          // The program becomes the owner of an object a wrapper returns, so it is destroyed when
          // the last reference goes.
          out.obj = ObjRef(new ObjBox(rt.cls ? rt.cls : d.resultCls, res.p, true));
        }
        break;
      }
      default: break;
    }
    // Thrown only after the results were taken over, so that an array or object returned together
    // with an exception is still freed.
    if (thrown) throw ProgError{kind, text, n.pos};
    return out;
  }

  // ---- built-in functions ----

  ArrayBox& writableText(const Node& a) {
    LRef r = lref(a);
    if (r.kind != LRef::Arr) raise("badop", a.pos, "not a char array");
    return *r.arr;
  }

  std::string format(const Node& n, size_t fmtArg, std::vector<Value>& av) {
    std::string fmt(textOf(av[fmtArg]));
    std::string kinds, err;
    if (!formatConversions(fmt, kinds, &err)) raise("badarg", n.kids[fmtArg]->pos, "format: %s", err.c_str());
    size_t nargs = av.size() - fmtArg - 1;
    // The loop below takes one argument per conversion without checking the range, so the numbers
    // have to agree here. A doubled percent sign takes no argument there.
    if (kinds.size() != nargs)
      raise("badarg", n.pos, "the format takes %d arguments, %d given", static_cast<int>(kinds.size()),
            static_cast<int>(nargs));
    std::string out;
    size_t argi = fmtArg + 1;
    for (size_t i = 0; i < fmt.size(); ++i) {
      if (fmt[i] != '%') {
        out.push_back(fmt[i]);
        continue;
      }
      if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      size_t b = i++;
      while (i < fmt.size() && !std::strchr("diouxXcfFeEgGs", fmt[i])) ++i;
      std::string spec = fmt.substr(b, i - b);
      // Length modifiers are removed because the values passed on are plain int, unsigned or
      // double: "%ld" is handed to snprintf as "%d".
      spec.erase(std::remove(spec.begin(), spec.end(), 'l'), spec.end());
      spec.erase(std::remove(spec.begin(), spec.end(), 'h'), spec.end());
      char c = fmt[i];
      const Value& v = av[argi++];
      char buf[1100];
      if (c == 's') {
        if (v.k != TK::StrLit && v.k != TK::Array) raise("badarg", n.pos, "%%s needs a text");
        std::string t(textOf(v));
        // The first call only measures, so a text of any length or width fits. Numbers use the
        // fixed buffer instead and are cut at its size.
        size_t need = static_cast<size_t>(std::snprintf(nullptr, 0, (spec + "s").c_str(), t.c_str()));
        std::string tmp(need + 1, '\0');
        std::snprintf(tmp.data(), tmp.size(), (spec + "s").c_str(), t.c_str());
        tmp.resize(need);
        out += tmp;
        continue;
      }
      if (v.k != TK::Int && v.k != TK::Float) raise("badarg", n.pos, "%%%c needs a number", c);
      if (std::strchr("fFeEgG", c)) std::snprintf(buf, sizeof buf, (spec + c).c_str(), static_cast<double>(toFloat(v)));
      else if (c == 'c') std::snprintf(buf, sizeof buf, (spec + c).c_str(), toInt(v) & 0xff);
      else if (std::strchr("ouxX", c)) std::snprintf(buf, sizeof buf, (spec + c).c_str(), static_cast<unsigned>(toInt(v)));
      else std::snprintf(buf, sizeof buf, (spec + c).c_str(), toInt(v));
      out += buf;
    }
    return out;
  }

  Value builtin(const Node& n) {
    int id = n.index;
    // Writable text arguments are taken as references; the others evaluated.
    const char* sig = kBuiltins[id].params;
    // Arguments whose signature letter is T or A stay as empty values in av. Their cases must
    // resolve them from n.kids through writableText() or lref(), because they need the variable
    // itself and not its value.
    std::vector<Value> av(n.kids.size());
    for (size_t i = 0; i < n.kids.size(); ++i)
      if (i >= std::strlen(sig) || (sig[i] != 'T' && sig[i] != 'A')) av[i] = eval(*n.kids[i]);
    auto F = [&](size_t i) { return toFloat(av[i]); };
    switch (id) {
      case BI_sin: return Value::ofFloat(std::sin(F(0)));
      case BI_cos: return Value::ofFloat(std::cos(F(0)));
      case BI_tan: return Value::ofFloat(std::tan(F(0)));
      case BI_asin: return Value::ofFloat(std::asin(F(0)));
      case BI_acos: return Value::ofFloat(std::acos(F(0)));
      case BI_atan: return Value::ofFloat(std::atan(F(0)));
      case BI_sinh: return Value::ofFloat(std::sinh(F(0)));
      case BI_cosh: return Value::ofFloat(std::cosh(F(0)));
      case BI_tanh: return Value::ofFloat(std::tanh(F(0)));
      case BI_exp: return Value::ofFloat(std::exp(F(0)));
      case BI_log: return Value::ofFloat(std::log(F(0)));
      case BI_log10: return Value::ofFloat(std::log10(F(0)));
      case BI_sqrt: return Value::ofFloat(std::sqrt(F(0)));
      case BI_fabs: return Value::ofFloat(std::fabs(F(0)));
      case BI_floor: return Value::ofFloat(std::floor(F(0)));
      case BI_ceil: return Value::ofFloat(std::ceil(F(0)));
      case BI_atan2: return Value::ofFloat(std::atan2(F(0), F(1)));
      case BI_pow: return Value::ofFloat(std::pow(F(0), F(1)));
      case BI_fmod: return Value::ofFloat(std::fmod(F(0), F(1)));
      case BI_abs: {
        int32_t x = toInt(av[0]);
        // The absolute value of INT32_MIN does not fit and stays INT32_MIN.
        return Value::ofInt(x < 0 ? wrapSub(0, x) : x);
      }
      case BI_strlen: return Value::ofInt(static_cast<int32_t>(textOf(av[0]).size()));
      case BI_strcpy: {
        ArrayBox& d = writableText(*n.kids[0]);
        storeText(d, textOf(av[1]), n.pos);
        return {};
      }
      case BI_strncpy: {
        ArrayBox& d = writableText(*n.kids[0]);
        std::string_view s = textOf(av[1]);
        int32_t k = toInt(av[2]);
        if (k < 0) raise("badarg", n.pos, "strncpy: negative length %d", k);
        // Differs from C: the text is always terminated where the array has room for an element,
        // and the rest is not padded. Copying 3 characters of "hello" makes a dynamic array 4
        // elements long, holding "hel".
        storeText(d, s.substr(0, static_cast<size_t>(k)), n.pos);
        return {};
      }
      case BI_strcat: {
        ArrayBox& d = writableText(*n.kids[0]);
        Value dv;
        dv.k = TK::Array;
        dv.arr = &d;
        // The joined text is built in a separate string first, since storing may resize the
        // destination, and the appended text may be the destination itself.
        std::string t(textOf(dv));
        t += textOf(av[1]);
        storeText(d, t, n.pos);
        return {};
      }
      case BI_strcmp:
      case BI_strncmp: {
        std::string a(textOf(av[0])), b(textOf(av[1]));
        if (id == BI_strncmp) {
          int32_t k = toInt(av[2]);
          // A negative length counts as 0, so both texts become empty and compare equal.
          if (k < 0) k = 0;
          a = a.substr(0, std::min(a.size(), static_cast<size_t>(k)));
          b = b.substr(0, std::min(b.size(), static_cast<size_t>(k)));
        }
        int c = a.compare(b);
        return Value::ofInt(c < 0 ? -1 : c > 0 ? 1 : 0);
      }
      case BI_atoi: {
        std::string t(textOf(av[0]));
        long long x = std::strtoll(t.c_str(), nullptr, 10);
        // Values outside the int range are held at its ends: "99999999999" gives 2147483647. A
        // text that starts with no number gives 0.
        if (x > INT32_MAX) x = INT32_MAX;
        if (x < INT32_MIN) x = INT32_MIN;
        return Value::ofInt(static_cast<int32_t>(x));
      }
      case BI_atof: {
        std::string t(textOf(av[0]));
        return Value::ofFloat(static_cast<float>(std::strtod(t.c_str(), nullptr)));
      }
      case BI_printf: {
        std::string s = format(n, 0, av);
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fflush(stdout);
        return Value::ofInt(static_cast<int32_t>(s.size()));
      }
      case BI_sprintf: {
        // The text is complete before the destination is touched, so the destination may also
        // appear among the arguments. The returned length is that of the whole text, even if a
        // fixed array took less.
        std::string s = format(n, 1, av);
        storeText(writableText(*n.kids[0]), s, n.pos);
        return Value::ofInt(static_cast<int32_t>(s.size()));
      }
      case BI_dim:
        if (av[0].k == TK::StrLit) return Value::ofInt(static_cast<int32_t>(av[0].str->size() + 1));
        return Value::ofInt(av[0].arr && av[0].arr->data ? av[0].arr->count : 0);
      case BI_resize: {
        LRef r = lref(*n.kids[0]);
        r.arr->resize(toInt(av[1]), n.pos);
        return {};
      }
      case BI_errtype:
      case BI_errtext: {
        std::string t;
        // Gives the innermost error being handled, also inside functions called from the catch
        // clause. With none being handled the text is empty.
        if (!S.caught.empty()) t = id == BI_errtype ? S.caught.back().first : S.caught.back().second;
        storeText(writableText(*n.kids[0]), t, n.pos);
        return Value::ofInt(static_cast<int32_t>(t.size()));
      }
      default: raise("badop", n.pos, "unknown built-in function");
    }
  }
};

}  // namespace

Machine::Machine(std::shared_ptr<const Program> p) : prog_(std::move(p)), st_(std::make_unique<State>()) {
  // Both vectors get their final size here and are not resized later, as slots of extern arrays
  // point at elements of externs.
  st_->globals.resize(static_cast<size_t>(prog_->nGlobals));
  st_->externs.resize(prog_->externs.size());
}

Machine::~Machine() { releaseObjects(); }

void Machine::releaseObjects() {
  // Only the globals' references are dropped; a shared object is destroyed with its last holder.
  // The explicit loop gives the reverse order, which destroying the vector would not promise.
  for (auto it = st_->globals.rbegin(); it != st_->globals.rend(); ++it) it->obj.reset();
}

void Machine::bindExtern(size_t i, const Binding& b) {
  if (i >= st_->externs.size()) return;
  st_->externs[i] = b;
  Slot& s = st_->globals[i];
  const Type& t = prog_->externs[i].type;
  if (t.k == TK::Array) {
    s.arr.elem = t.elem;
    s.arr.data = static_cast<unsigned char*>(st_->externs[i].data);
    s.arr.count = s.arr.data ? b.count : 0;
    // Points at the copy in State and not at the caller's b, which may be gone after the call. A
    // resize through the array updates this copy.
    s.arr.ext = &st_->externs[i];
    s.arr.fixed = !b.resize;
    s.arr.own.clear();
  } else {
    s.ext = static_cast<float*>(st_->externs[i].data);
    // An extern scalar without storage uses the slot's own float, so the program can still read
    // and write it.
    if (!s.ext) s.ext = &s.f;
  }
}

RunStatus Machine::guarded(const std::function<void()>& fn) {
  errKind_.clear();
  errText_.clear();
  // The position stays at this default after a user break or lack of memory, as neither carries a
  // place in the text.
  errPos_ = SourcePos{};
  try {
    fn();
    return RunStatus::Ok;
  } catch (ProgError& e) {
    errKind_ = e.kind;
    errText_ = e.text;
    errPos_ = e.pos;
    return RunStatus::Exception;
  } catch (UserBreakSignal&) {
    errKind_ = "userbreak";
    errText_ = "program stopped by the user";
    return RunStatus::UserBreak;
  } catch (std::bad_alloc&) {
    errKind_ = "badop";
    errText_ = "out of memory";
    return RunStatus::Exception;
  }
}

RunStatus Machine::init() {
  releaseObjects();
  // Starts after the extern slots: clearing those would lose the host bindings made by
  // bindExtern(). The objects were released beforehand in reverse order, so this assignment
  // destroys none.
  for (size_t i = prog_->externs.size(); i < st_->globals.size(); ++i) st_->globals[i] = Slot{};
  st_->frame = nullptr;
  st_->depth = 0;
  st_->caught.clear();
  return guarded([&] {
    Eval ev(*prog_, *st_, userBreak);
    ev.initGlobals();
    if (prog_->initFunc >= 0) ev.callFunction(prog_->initFunc);
  });
}

RunStatus Machine::reset() {
  // With a reset function the globals and their objects are kept and the function decides what to
  // set back; without one everything starts anew.
  if (prog_->resetFunc < 0) return init();
  return guarded([&] {
    Eval ev(*prog_, *st_, userBreak);
    ev.callFunction(prog_->resetFunc);
  });
}

RunStatus Machine::runMethod(size_t m, Binding* params) {
  if (m >= prog_->methods.size()) {
    errKind_ = "badop";
    errText_ = "no such method";
    return RunStatus::Exception;
  }
  return guarded([&] {
    Eval ev(*prog_, *st_, userBreak);
    ev.runMethod(prog_->methodFunc[m], prog_->methods[m], params);
  });
}

void Machine::forEachObject(const std::function<void(const ClassInfo*, void*)>& fn) const {
  // Globals whose box holds a null pointer are skipped. An object named by two globals is reported
  // once for each of them.
  for (const Slot& s : st_->globals)
    if (ObjBox* b = s.obj.get(); b && b->ptr) fn(b->cls, b->ptr);
}

}  // namespace vokprog
