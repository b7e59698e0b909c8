// Program units: a program's methods as units, their pins as its variables.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "prog_classlib.h"
#include "prog_engine.h"
#include "prog_program.h"
#include "prog_running.h"
#include "vok.h"

using vokprog::Binding;
using vokprog::ClassInfo;
using vokprog::CompileError;
using vokprog::Machine;
using vokprog::MethodSig;
using vokprog::PinParam;
using vokprog::RunStatus;
using vokprog::TK;
using vokprog::Type;

namespace {

// A pin of a program unit: its field and how the program sees it.
struct PinVar {
  bool out = false;
  int field = -1;  // field index on its side
  Type type;
};

// The help vectors hold one entry per field of the unit, so their sizes also serve as the input
// and output counts. They can be longer than `params` suggests, since method 0 has the row fields
// in front of its own parameters.
struct MethodInfo {
  std::string name;
  std::vector<PinVar> params;         // in the method's parameter order
  std::vector<std::string> inHelp;    // per input field of the method's unit
  std::vector<std::string> outHelp;   // per output field
};

// The record behind a program unit's `kind_data`, which owns it. `rows[i]` belongs to extern
// variable i of the program, and `methods[m]` to method m. `methods[0]` describes the pins of the
// unit itself; the others describe sub-units.
struct ProgUnit {
  std::shared_ptr<const vokprog::Program> prog;
  std::unique_ptr<Machine> machine;
  def_unittype* unit = nullptr;
  std::vector<PinVar> rows;           // X, Y, Z, T rows that have pins
  std::vector<MethodInfo> methods;
};

// The record behind a method sub-unit's `kind_data`. `owner` is a plain back pointer: the program
// record belongs to the program unit, so deleting this one leaves it alone.
struct MethodUnit {
  ProgUnit* owner = nullptr;
  int method = 0;
};

int exec_prog_unit(def_unittype* u);
int remove_prog_unit(def_unittype* u);
int exec_prog_method(def_unittype* u);
int remove_prog_method(def_unittype* u);

// The initialiser of a function-local static runs once per process, so each later call of
// `prog_unit` passes through here without registering the kinds again.
void registerKinds() {
  static const bool done = [] {
    vok_unit_kind k{};
    k.name = "prog_unit";
    k.exec = exec_prog_unit;
    k.remove = remove_prog_unit;
    k.kflags = VOK_KIND_OWN_QUEUE;  // the method units are not run by the queue walk
    vok_register_unit_kind(&k);
    vok_unit_kind m{};
    m.name = "prog_method";
    m.exec = exec_prog_method;
    m.remove = remove_prog_method;
    m.kflags = 0;
    vok_register_unit_kind(&m);
    return true;
  }();
  (void)done;
}

// ---- errors of the last compile (per thread) ----
thread_local int t_progErrors = 0;
// Character offset of the first error, 0-based. It is 0 both for an error at the very start and
// for no error, so the error count has to be asked first.
thread_local int t_progErrorPos = 0;

// Polled by program loops. vok_usrbreak is the editor's Esc check; the exit
// routine is not asked here (it puts the break question to the user).
bool userBreak() { return vok_usrbreak && vok_usrbreak() != 0; }

using Running = vokprog::RunningUnit;

// ---- pins as variables ----

// The pin type of a class's objects: "<lib>.<Class>".
std::string objectTypeName(const ClassInfo* c) {
  return (c && c->lib ? c->lib->name : std::string()) + "." + (c ? c->name : std::string());
}

// The result points into `buf` and holds only until `buf` changes or goes away. A dynamic float
// array gives "<F>", a float array of 8 gives "f8", and a scalar of any kind gives "s1".
const char* descriptorOf(const Type& t, std::string& buf) {
  if (t.k == TK::Object) {
    buf = "<" + objectTypeName(t.cls) + ">";
  } else if (t.k != TK::Array) {
    buf = "s1";
  } else if (t.dim < 0) {
    buf = t.elem == TK::Float ? "<F>" : t.elem == TK::Int ? "<I>" : "<C>";
  } else {
    // Char and Byte part ways here: a char array of 20 becomes a text pin "t20", a byte array of
    // 20 becomes "c20". In the dynamic case above both give "<C>".
    char letter = t.elem == TK::Float ? 'f' : t.elem == TK::Int ? 'i' : t.elem == TK::Char ? 't' : 'c';
    buf = letter + std::to_string(t.dim);
  }
  return buf.c_str();
}

// Gives null for a field that is out of range, missing or without pins; `bindPin` turns that into
// an empty binding. Only the first pin of a field is ever used.
vok_pin* pinOf(def_unittype* u, const PinVar& v) {
  vok_field** fs = v.out ? u->out : u->inp;
  int n = v.out ? u->nout : u->ninp;
  if (!fs || v.field < 0 || v.field >= n || !fs[v.field] || fs[v.field]->npins < 1) return nullptr;
  return fs[v.field]->pins[0];
}

// Element count of the storage a pin shows (a joined input shows its writer's).
int32_t storageDim(const vok_pin* p) {
  if ((p->flags & VOK_PF_ALIAS) && p->writer) return p->writer->dim;
  return p->dim;
}

int elemSizeOf(char elem) { return elem == 'c' ? 1 : 4; }

// Called through the binding while the program runs. The new buffer starts zeroed and takes over
// the common prefix: growing from 5 to 8 elements keeps 5 and leaves the last 3 at zero, shrinking
// to 3 keeps the first 3.
bool resizeDynamic(Binding* b, int32_t n) {
  auto* p = static_cast<vok_pin*>(b->ctx);
  auto* d = static_cast<vok_dynarray*>(p->val);
  if (!d) return false;
  size_t esz = static_cast<size_t>(elemSizeOf(d->elem));
  // At least one element is asked for, because calloc of zero bytes may return null, and a resize
  // to 0 would then look like a lack of memory.
  void* buf = std::calloc(n > 0 ? static_cast<size_t>(n) : 1, esz);
  if (!buf) return false;
  int32_t keep = std::min(n, d->buf ? d->count : 0);
  if (keep > 0) std::memcpy(buf, d->buf, static_cast<size_t>(keep) * esz);
  vok_reassign_dynarray_p(p, n, static_cast<float*>(buf));
  // The array is read again from the pin after the reassignment, and the binding is refreshed from
  // it. Otherwise the running program would go on with the old buffer and count.
  d = static_cast<vok_dynarray*>(p->val);
  b->data = d->buf;
  b->count = d->count;
  return true;
}

// The pin and the binding must change together: the pin is what other units see, the binding is
// what the running program sees. The readers are updated last, when the pin already holds the new
// object.
void setPinObject(Binding* b, void* obj) {
  auto* p = static_cast<vok_pin*>(b->ctx);
  p->val = obj;
  b->data = obj;
  update_dynarray_rdrs(p);  // readers that show the pin's value
}

// The pin type of an object parameter, registered with the class's hooks
// unless its library registered it itself.
void registerObjectType(const ClassInfo* c) {
  std::string name = objectTypeName(c);
  if (vok_type_is_registered(name.c_str())) return;
  const vokprog::LibDecl* dtor = nullptr;
  // The nearest destructor up the base chain counts, as `hook` does for the other functions.
  // Without both a copy hook and a destructor the type stays unregistered, since these are the two
  // functions handed over unconditionally below.
  for (const ClassInfo* k = c; k && !dtor; k = k->base) dtor = k->dtor;
  const vokprog::LibDecl* copy = c->hook("COPY_");
  const vokprog::LibDecl* compat = c->hook("COMPATIBLE_");
  const vokprog::LibDecl* describe = c->hook("DESCRIBE_");
  if (!copy || !dtor) return;
  vok_typedef(name.c_str(), compat ? reinterpret_cast<vok_compatible_fn>(compat->addr) : nullptr,
              reinterpret_cast<vok_copy_fn>(copy->addr), reinterpret_cast<vok_free_fn>(dtor->addr));
  if (describe) vok_typedef_description(name.c_str(), reinterpret_cast<vok_describe_fn>(describe->addr));
  // Only names registered here are noted; a type that was already registered returned at the top
  // and never enters the list.
  c->lib->pinTypes.push_back(name);
}

// Translates a pin into the storage the evaluator works on. Nothing is copied: `data` is the pin's
// own memory, so assignments in the program land directly in the pin. Only outputs get the
// `setObject` and `resize` functions, so an input offers no way to replace its object or array.
Binding bindPin(vok_pin* p, const Type& t, bool out) {
  Binding b;
  if (!p) return b;
  if (t.k == TK::Object) {
    b.data = p->type == '<' ? p->val : nullptr;
    b.count = 1;
    b.ctx = p;
    if (out && p->type == '<') b.setObject = setPinObject;
  } else if (t.k != TK::Array) {
    b.data = p->val;
    b.count = 1;
  } else if (t.dim < 0) {
    auto* d = static_cast<vok_dynarray*>(p->val);
    b.data = d ? d->buf : nullptr;
    b.count = d && d->buf ? d->count : 0;
    if (out) {
      b.resize = resizeDynamic;
      b.ctx = p;
    }
  } else {
    b.data = p->val;
    // The smaller of the two sizes counts. If the program declares 10 elements and the joined
    // writer has 6, the count is 6; with 20 in the writer it is 10. This keeps the count within
    // both the real storage and the declared type.
    b.count = std::min(storageDim(p), t.dim);
  }
  return b;
}

// Runs before every entry into the program, because the storage behind a pin can change between
// runs, for instance when an input is joined or a dynamic array is reassigned. The index i is
// right only because `prog_unit` adds rows and externs in the same step.
void bindRows(ProgUnit& pu) {
  for (size_t i = 0; i < pu.rows.size(); ++i) {
    const PinVar& v = pu.rows[i];
    pu.machine->bindExtern(i, bindPin(pinOf(pu.unit, v), v.type, v.out));
  }
}

std::string describeError(const Machine& m) {
  std::string t = m.errorText();
  if (m.errorPos().line > 0 && m.errorKind() != "userbreak") {
    if (!t.empty() && t.back() != '\n') t += "\n";
    t += "at line " + std::to_string(m.errorPos().line) + ", column " + std::to_string(m.errorPos().col) +
         " of the program";
  }
  return t;
}

// Two units are involved: the rows come from `pu.unit`, the parameters from `u`, the unit being
// executed. For method 0 they are the same. The running mark is taken back by its destructor on
// every return path.
int runMethod(ProgUnit& pu, int m, def_unittype* u) {
  Running running(pu.unit);
  bindRows(pu);
  const MethodInfo& mi = pu.methods[static_cast<size_t>(m)];
  std::vector<Binding> binds;
  binds.reserve(mi.params.size());
  for (const PinVar& v : mi.params) binds.push_back(bindPin(pinOf(u, v), v.type, v.out));
  pu.machine->userBreak = userBreak;
  RunStatus st = pu.machine->runMethod(static_cast<size_t>(m), binds.data());
  // Done whatever the status is, since the program may have resized an output before it failed.
  // The `resize` function marks the dynamic outputs, and for these `ctx` is the pin.
  for (const Binding& b : binds)
    if (b.resize) update_dynarray_rdrs(static_cast<vok_pin*>(b.ctx));
  switch (st) {
    case RunStatus::Ok: return 0;
    case RunStatus::UserBreak: return VOK_EXEC_BREAK;
    case RunStatus::Exception: {
      std::string text = describeError(*pu.machine);
      // The text goes through "%s" so that a percent sign in it is not read as a conversion. The
      // error is then assigned to `u`, which for a method is the sub-unit and not the program
      // unit.
      int r = vok_throw(pu.machine->errorKind().c_str(), "%s", text.c_str());
      vok_set_errunit(u);
      return r;
    }
  }
  return 0;
}

int exec_prog_unit(def_unittype* u) {
  auto* pu = static_cast<ProgUnit*>(u->kind_data);
  if (!pu || pu->methods.empty()) return 0;
  return runMethod(*pu, 0, u);
}

int exec_prog_method(def_unittype* u) {
  auto* mu = static_cast<MethodUnit*>(u->kind_data);
  if (!mu || !mu->owner) return 0;
  return runMethod(*mu->owner, mu->method, u);
}

// The caller must have marked the unit as running. Each hook call stands between
// `beginWrapperCall` and `endWrapperCall`; an error reported by the latter becomes a warning, and
// the remaining objects still get the code.
void callObjectCtrl(ProgUnit& pu, int code) {
  pu.machine->forEachObject([&](const ClassInfo* c, void* obj) {
    const vokprog::LibDecl* h = c->hook("CTRL_");
    if (!h) return;
    vokprog::beginWrapperCall();
    vokprog::invokeCtrlHook(*h, code, obj);
    std::string kind, text;
    if (vokprog::endWrapperCall(kind, text))
      vok_warning("prog_unit %s: control code %d of a %s object: %s: %s\n", pu.unit->name, code, c->name.c_str(),
                  kind.c_str(), text.c_str());
  });
}

// The unit's outputs as a new unit has them: numbers 0, texts empty.
void clearOutputs(def_unittype* u) {
  for (int f = 0; f < u->nout; ++f) {
    vok_field* fl = u->out[f];
    for (int k = 0; fl && k < fl->npins; ++k) {
      vok_pin* p = fl->pins[k];
      // A joined pin shows another unit's storage through `val`, so its `own` storage is cleared
      // instead and the other unit's values stay as they are.
      void* v = p ? ((p->flags & VOK_PF_ALIAS) ? p->own : p->val) : nullptr;
      if (!v) continue;
      int n = p->dim > 0 ? p->dim : 0;
      switch (p->type) {
        case 's':
          *static_cast<float*>(v) = 0;
          break;
        case 'f':
        case 'i':
          // All-zero bytes mean 0 for float and int alike, so one memset covers both: an "f8" pin
          // gets 32 bytes cleared. Dynamic arrays and objects fall to the default case and keep
          // their content.
          std::memset(v, 0, sizeof(float) * static_cast<size_t>(n));
          break;
        case 'c':
          std::memset(v, 0, static_cast<size_t>(n));
          break;
        case 't':
          VokOutStrCpy(u, f, k, "");
          break;
        default:
          break;
      }
    }
  }
}

int ctrl_prog_unit(int code, def_unittype* u) {
  auto* pu = static_cast<ProgUnit*>(u->kind_data);
  if (!pu) return vok_ctrl0(code, u);
  if (code == INIT || code == RESET) {
    // RESET starts the unit again: a program that keeps its state in its
    // outputs (a counter) begins from 0 as well.
    if (code == RESET) clearOutputs(u);
    Running running(pu->unit);
    bindRows(*pu);
    pu->machine->userBreak = userBreak;
    // For RESET the outputs are already cleared at this point, so values that the program's reset
    // function writes to them survive. A user break passes without a warning, and these two codes
    // reach neither the objects' hooks nor `vok_ctrl0`.
    RunStatus st = code == INIT ? pu->machine->init() : pu->machine->reset();
    if (st == RunStatus::Exception)
      vok_warning("prog_unit %s: %s: %s: %s\n", u->name, code == INIT ? "INIT" : "RESET",
                  pu->machine->errorKind().c_str(), describeError(*pu->machine).c_str());
    return 0;
  }
  // `W_GETWID` goes straight to the default routine; every other code is shown to the objects
  // first.
  if (code != W_GETWID) {
    Running running(pu->unit);
    callObjectCtrl(*pu, code);
  }
  return vok_ctrl0(code, u);
}

// Data block: the pin values, then the objects' own records:
//   "PROG_OBJECTS <n>\n" and per object "PROG_OBJECT <k> <class>\n" and its record.
int save_prog_unit(FILE* fp, def_unittype* u) {
  int r = vok_save_default(fp, u);
  auto* pu = static_cast<ProgUnit*>(u->kind_data);
  if (!pu) return r;
  struct Obj {
    int index;
    const ClassInfo* cls;
    void* ptr;
  };
  std::vector<Obj> objs;
  int k = 0;
  // `k` counts all objects, also those without a save hook, so a saved index is a position in the
  // `forEachObject` order. With three objects of which the first cannot save, the records carry 1
  // and 2 and the header says 2.
  pu->machine->forEachObject([&](const ClassInfo* c, void* p) {
    if (c->hook("SAVE_")) objs.push_back({k, c, p});
    ++k;
  });
  if (objs.empty()) return r;
  Running running(pu->unit);
  std::fprintf(fp, "PROG_OBJECTS %d\n", static_cast<int>(objs.size()));
  for (const Obj& o : objs) {
    std::fprintf(fp, "PROG_OBJECT %d %s\n", o.index, o.cls->name.c_str());
    vokprog::beginWrapperCall();
    vokprog::invokeFileHook(*o.cls->hook("SAVE_"), fp, o.ptr);
    std::string kind, text;
    if (vokprog::endWrapperCall(kind, text))
      vok_warning("prog_unit %s: saving a %s object: %s: %s\n", u->name, o.cls->name.c_str(), kind.c_str(),
                  text.c_str());
    // Ends the record whatever the hook wrote last. The loader's scan format starts with a blank,
    // which skips this line end and any other white space.
    std::fprintf(fp, "\n");
  }
  return r;
}

int load_prog_unit(FILE* fp, def_unittype* u) {
  int r = vok_load_default(fp, u);
  auto* pu = static_cast<ProgUnit*>(u->kind_data);
  if (r < 0 || !pu) return r;
  int c;
  while ((c = std::getc(fp)) == ' ' || c == '\n' || c == '\t' || c == '\r') {
  }
  // One character decides whether object records follow, as only one can be pushed back portably.
  // Data without them leaves the stream at its next visible character; otherwise the P is
  // consumed, which is why the scan below starts with "ROG_OBJECTS".
  if (c != 'P') {
    if (c != EOF) std::ungetc(c, fp);
    return r;
  }
  int n = 0;
  if (std::fscanf(fp, "ROG_OBJECTS %d", &n) != 1 || n < 0) return -1;
  std::vector<std::pair<const ClassInfo*, void*>> objs;
  pu->machine->forEachObject([&](const ClassInfo* cl, void* p) { objs.emplace_back(cl, p); });
  Running running(pu->unit);
  for (int i = 0; i < n; ++i) {
    int k = -1;
    char cls[128];
    if (std::fscanf(fp, " PROG_OBJECT %d %127s", &k, cls) != 2) return -1;
    // Takes exactly one character, so the object's hook starts reading at the first byte of its
    // own record, even if that is a blank.
    std::getc(fp);  // the line end
    // The program may have been edited since the data was saved, so position and class name must
    // both match. Loading stops at a mismatch, because only the class's hook knows where its
    // record ends. Objects loaded before that keep their new state.
    if (k < 0 || k >= static_cast<int>(objs.size()) || objs[static_cast<size_t>(k)].first->name != cls) {
      vok_warning("prog_unit %s: the saved data of a %s object has no object to go to\n", u->name, cls);
      return -1;
    }
    const ClassInfo* oc = objs[static_cast<size_t>(k)].first;
    void* op = objs[static_cast<size_t>(k)].second;
    vokprog::beginWrapperCall();
    int lr = vokprog::invokeFileHook(*oc->hook("LOAD_"), fp, op);
    std::string kind, text;
    if (vokprog::endWrapperCall(kind, text)) {
      vok_warning("prog_unit %s: loading a %s object: %s: %s\n", u->name, cls, kind.c_str(), text.c_str());
      return -1;
    }
    if (lr < 0) return lr;
    if (const vokprog::LibDecl* h = oc->hook("CTRL_")) {
      vokprog::beginWrapperCall();
      vokprog::invokeCtrlHook(*h, INIT, op);  // the object shows its new state
      // Closes the bracket opened above; an error of the redisplay is dropped, since the data
      // itself has been loaded.
      vokprog::endWrapperCall(kind, text);
    }
  }
  return r;
}

int remove_prog_method(def_unittype* u) {
  delete static_cast<MethodUnit*>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// The order matters. The machine goes first, while the unit is marked as running and its record
// still exists, because destroying objects runs library code that may ask for the running unit.
// Then the callbacks are dropped, and the record is deleted last.
int remove_prog_unit(def_unittype* u) {
  if (auto* pu = static_cast<ProgUnit*>(u->kind_data)) {
    {
      Running running(u);
      pu->machine.reset();  // frees the program's objects
    }
    vokprog::dropCallbacksOf(u);
    delete pu;
    u->kind_data = nullptr;
  }
  return vok_remove0(u);
}

// The fields of a method's unit: the rows first (method 0 only), then the
// parameters, inputs and outputs each in their order.
void layoutMethod(const MethodSig& sig, const std::vector<PinVar>& rows, MethodInfo& mi,
                  std::vector<std::string>& inDesc, std::vector<std::string>& outDesc) {
  mi.name = sig.name;
  for (const PinVar& r : rows) {
    std::string d;
    descriptorOf(r.type, d);
    (r.out ? outDesc : inDesc).push_back(d);
    (r.out ? mi.outHelp : mi.inHelp).emplace_back();
  }
  for (const PinParam& p : sig.params) {
    PinVar v;
    v.out = p.out;
    v.type = p.type;
    std::vector<std::string>& desc = p.out ? outDesc : inDesc;
    // The size before the push is the index of the new field. With one input row X and one output
    // row Y, the first input parameter gets input field 1 and the first output parameter gets
    // output field 1.
    v.field = static_cast<int>(desc.size());
    std::string d;
    descriptorOf(p.type, d);
    desc.push_back(d);
    (p.out ? mi.outHelp : mi.inHelp).push_back(p.help);
    mi.params.push_back(v);
  }
}

// The pointer arrays refer to the caller's strings, so both vectors must stay unchanged during the
// call. The casts only satisfy the parameter type of `primitive_unit3`.
def_unittype* makeUnit(const std::vector<std::string>& inDesc, const std::vector<std::string>& outDesc,
                       def_unittype* host) {
  std::vector<char*> in, out;
  for (const std::string& s : inDesc) in.push_back(const_cast<char*>(s.c_str()));
  for (const std::string& s : outDesc) out.push_back(const_cast<char*>(s.c_str()));
  return primitive_unit3(static_cast<int>(in.size()), in.data(), static_cast<int>(out.size()), out.data(), host);
}

void reportCompileErrors(const std::vector<CompileError>& errs) {
  std::string text = "prog_unit: the program has errors:\n";
  size_t shown = 0;
  for (const CompileError& e : errs) {
    // Ten errors are written out: with 13, the eleventh pass adds "... 3 more" and stops.
    if (++shown > 10) {
      text += "   ... " + std::to_string(errs.size() - 10) + " more\n";
      break;
    }
    text += "   line " + std::to_string(e.pos.line) + ", column " + std::to_string(e.pos.col) + ": " + e.message + "\n";
  }
  vok_error("%s", text.c_str());
}

}  // namespace

namespace vokprog {

namespace {
// A stack, because runs can nest: when one program unit causes another to run, the inner one is on
// top until it returns and the outer one then shows again.
thread_local std::vector<def_unittype*> t_running;
}

void pushRunningUnit(def_unittype* u) { t_running.push_back(u); }
void popRunningUnit() {
  if (!t_running.empty()) t_running.pop_back();
}
def_unittype* runningUnit() { return t_running.empty() ? nullptr : t_running.back(); }

}  // namespace vokprog

extern "C" {

def_unittype* prog_unit(int nX, int nY, int nZ, int nT, const char* kinds, const char* program, def_unittype* host) {
  registerKinds();
  t_progErrors = 0;
  t_progErrorPos = 0;
  if (is_not_unit(host)) {
    error_msg(2, "prog_unit", 1, nullptr);
    return nullptr;
  }
  // The rows of the older interface.
  auto pu = std::make_unique<ProgUnit>();
  vokprog::CompileOptions opt;
  const int counts[4] = {nX, nY, nZ, nT};
  const char* names[4] = {"X", "Y", "Z", "T"};
  size_t nk = kinds ? std::strlen(kinds) : 0;
  for (int r = 0; r < 4; ++r) {
    // A short or null `kinds` counts as filled up with dots. "io" makes X an input and Y an
    // output, while Z and T get neither pins nor an extern variable.
    char k = static_cast<size_t>(r) < nk ? kinds[r] : '.';
    int n = counts[r] > 0 ? counts[r] : 1;
    PinVar v;
    vokprog::ExternVar x;
    x.name = names[r];
    switch (k) {
      case 'i':
      case 'o':
        // A row of one element is a plain number to the program, not an array of 1. The character
        // rows below stay arrays even for a single element.
        v.type = n == 1 ? Type::scalar(TK::Float) : Type::array(TK::Float, n);
        v.out = k == 'o';
        break;
      case '[':
      case ']':
        v.type = Type::array(TK::Char, n);
        v.out = k == ']';
        break;
      default: continue;  // internal rows make no pins
    }
    x.type = v.type;
    x.input = !v.out;
    opt.externs.push_back(x);
    pu->rows.push_back(v);
  }
  int nin = 0, nout = 0;
  // Inputs and outputs are numbered separately in row order. `layoutMethod` adds the row fields in
  // this same order, ahead of the parameters; the two must stay in step or rows would bind to
  // wrong pins.
  for (PinVar& v : pu->rows) v.field = v.out ? nout++ : nin++;

  std::vector<CompileError> errs;
  pu->prog = vokprog::compileProgram(program ? program : "", opt, errs);
  if (!pu->prog) {
    t_progErrors = static_cast<int>(errs.size());
    t_progErrorPos = errs.empty() ? 0 : errs.front().pos.offset;
    reportCompileErrors(errs);
    return nullptr;
  }
  // The reference points into the program, which the record keeps alive, so it remains usable
  // after `pu` is released below.
  const std::vector<MethodSig>& sigs = vokprog::programMethods(*pu->prog);
  // Must come before the units are made, as their descriptors name these pin types.
  for (const MethodSig& m : sigs)
    for (const PinParam& p : m.params)
      if (p.type.k == TK::Object) registerObjectType(p.type.cls);

  // The unit: the rows and the first method's parameters.
  std::vector<std::string> inDesc, outDesc;
  MethodInfo first;
  if (!sigs.empty()) {
    layoutMethod(sigs[0], pu->rows, first, inDesc, outDesc);
  } else {
    MethodSig none;
    layoutMethod(none, pu->rows, first, inDesc, outDesc);
  }
  def_unittype* u = makeUnit(inDesc, outDesc, host);
  if (!u) {
    error_msg(30, "prog_unit", 1, nullptr);
    return nullptr;
  }
  label(u, "prog_unit");
  static const vok_unit_methods methods = {exec_prog_unit, nullptr,        ctrl_prog_unit,
                                           load_prog_unit, save_prog_unit, remove_prog_unit};
  vok_apply_methods(u, &methods);
  pu->unit = u;
  pu->methods.push_back(std::move(first));
  pu->machine = std::make_unique<Machine>(pu->prog);
  // From here on the record belongs to the unit and `remove_prog_unit` deletes it. The failure
  // paths above rely on the unique pointer, those below on `remove_unit`.
  ProgUnit* raw = pu.release();
  u->kind_data = raw;

  // The first sub-unit hosts the units that the program's objects make (class
  // libraries place them under the first unit of a program unit's queue).
  def_unittype* objs = void_unit(0, 0, u);
  if (!objs) {
    error_msg(30, "prog_unit", 1, nullptr);
    remove_unit(u);
    return nullptr;
  }
  objs->exec = vok_exec_void_unit;
  label(objs, "prog_objects");

  // Further methods: named sub-units.
  for (size_t m = 1; m < sigs.size(); ++m) {
    MethodInfo mi;
    std::vector<std::string> in, out;
    layoutMethod(sigs[m], {}, mi, in, out);
    def_unittype* mu = makeUnit(in, out, u);
    if (!mu) {
      error_msg(30, "prog_unit", 1, nullptr);
      remove_unit(u);
      return nullptr;
    }
    label(mu, "prog_method");
    auto* rec = new MethodUnit;
    rec->owner = raw;
    rec->method = static_cast<int>(m);
    mu->kind_data = rec;
    mu->exec = exec_prog_method;
    mu->remove = remove_prog_method;
    vok_name_unit(sigs[m].name.c_str(), mu);
    raw->methods.push_back(std::move(mi));
  }
  if (sigs.size() > 1) vok_indicate_export_of_methods(u);

  // Initialise: the globals and the program's init().
  {
    // Comes after all sub-units exist, so that objects made by the program's initialisation find
    // their host unit. An exception here gives only a warning, and the unit is returned all the
    // same.
    Running running(u);
    bindRows(*raw);
    raw->machine->userBreak = userBreak;
    if (raw->machine->init() == RunStatus::Exception)
      vok_warning("prog_unit: initialising the program: %s: %s\n", raw->machine->errorKind().c_str(),
                  describeError(*raw->machine).c_str());
  }
  return u;
}

int vok_prog_errors(void) { return t_progErrors; }
int prog_error_position(void) { return t_progErrorPos; }

// The exec function is the mark of a program unit. Method sub-units have a different one and do
// not count.
int vok_is_prog_unit(const def_unittype* u) { return !is_not_unit(u) && u->exec == exec_prog_unit; }

void* vok_prog_data_of(def_unittype* u) { return vok_is_prog_unit(u) ? u->kind_data : nullptr; }

// The result is at least 1 for a program unit, because entry 0 exists even when the program
// defines no methods.
int num_prog_methods_of(void* data) {
  return data ? static_cast<int>(static_cast<ProgUnit*>(data)->methods.size()) : 0;
}

// The common check of the query functions below: null data or an index out of range gives null,
// which they turn into null or 0.
static const MethodInfo* methodOf(void* data, int m) {
  if (!data) return nullptr;
  auto* pu = static_cast<ProgUnit*>(data);
  if (m < 0 || m >= static_cast<int>(pu->methods.size())) return nullptr;
  return &pu->methods[static_cast<size_t>(m)];
}

const char* prog_method_name(void* data, int m) {
  const MethodInfo* mi = methodOf(data, m);
  return mi ? mi->name.c_str() : nullptr;
}
int prog_method_num_inputs(void* data, int m) {
  const MethodInfo* mi = methodOf(data, m);
  return mi ? static_cast<int>(mi->inHelp.size()) : 0;
}
int prog_method_num_outputs(void* data, int m) {
  const MethodInfo* mi = methodOf(data, m);
  return mi ? static_cast<int>(mi->outHelp.size()) : 0;
}
// Null stands for a bad index as well as for a field without help, and the row fields of method 0
// are among the latter.
const char* prog_method_inp_help(void* data, int m, int field) {
  const MethodInfo* mi = methodOf(data, m);
  if (!mi || field < 0 || field >= static_cast<int>(mi->inHelp.size())) return nullptr;
  const std::string& h = mi->inHelp[static_cast<size_t>(field)];
  return h.empty() ? nullptr : h.c_str();
}
const char* prog_method_out_help(void* data, int m, int field) {
  const MethodInfo* mi = methodOf(data, m);
  if (!mi || field < 0 || field >= static_cast<int>(mi->outHelp.size())) return nullptr;
  const std::string& h = mi->outHelp[static_cast<size_t>(field)];
  return h.empty() ? nullptr : h.c_str();
}

def_unittype* vok_prog_host(void) { return vokprog::runningUnit(); }
def_unittype* vok_my_prog_unit(void) { return vok_prog_host(); }

}  // extern "C"

// A program record follows its content when two units exchange contents.
#include "swap_hooks.h"

namespace {

// After an exchange `kind_data` sits in the other unit, while the back pointer in the record still
// names the old one. `bindRows` and the running mark use that pointer, so without this a program
// would work on the wrong unit's pins.
void repoint_programs(def_unittype* a, def_unittype* b) {
  for (def_unittype* u : {a, b})
    if (vok_is_prog_unit(u) && u->kind_data) static_cast<ProgUnit*>(u->kind_data)->unit = u;
}

// The constructor of this static object adds the hook while the library is being loaded, before
// any unit can be made through it.
struct SwapRegistration {
  SwapRegistration() { vok::add_swap_hook(repoint_programs); }
} swapRegistration;

}  // namespace
