// vtest: a small class library for the interpreter's tests, in the table form
// of the class libraries. The class Vec holds a float vector; Named extends it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vok.h"

namespace {

// Offers the interpreter a set of C functions described by string tables: a line such as "vec_:"
// sets a symbol prefix, and the signatures after it bind to functions with that prefix. Arguments
// arrive as pointers in argv, array lengths in argDims, and the object as an untyped self.
// Failures are reported with prog_throw followed by a dummy return value. Objects live on the heap
// from their constructor to the matching FREE function, with g_live counting them. In Vec, n must
// change together with v, since the bounds checks read n and then index v.
struct Vec {
  std::vector<float> v;
  std::string name;
  int n = 0;  // mirrors v.size() for the attribute
  float scale = 1;
  int lastCtrl = 0;
};

// Raised by make, bad_Bad and spot_Spot and lowered by the FREE functions, so a test can find a
// leaked or doubly freed object by comparing counts.
int g_live = 0;
int g_lastCtrl = 0;

// n must not be negative, as the cast would turn it into a huge size. The constructors check the
// range first; vec_scaled passes the size of an existing Vec.
Vec* make(int n, float fill) {
  auto* x = new Vec;
  x->v.assign(static_cast<size_t>(n), fill);
  x->n = n;
  ++g_live;
  return x;
}

}  // namespace

extern "C" {

// Named comes before its base in the table: bases are found by name.
const char* Named_c[] = {"EXTENDS Vec", "named_:", "Named(char *name, int n=2)", "~Named(void)",
                         "int nameLength()", nullptr};
// C symbols cannot be overloaded, so "vec_1_:" switches the prefix for the second get, which binds
// to vec_1_get, and "vec_:" switches back for UPDATE_Vec. The uneven spacing and unnamed
// parameters give the signature parser something to cope with.
const char* Vec_c[] = {
    "vec_:",
    "Vec(int n=3, float fill=0)",
    "~Vec()",
    "CTRL_Vec()",
    "SAVE_Vec()",
    "LOAD_Vec()",
    "int size()",
    "float get(int i)",
    "void set(int i, float x)",
    "void setAll(float* values)",
    "float* values()",
    "int* counts ()",
    "void setName(char *name=NULL)",
    "void  getName( char* )",
    "class Vec scaled(float f=2)",
    "float dot(class Vec)",
    "char initial()",
    "readonly int n",
    "float *data",
    "float scale",
    "vec_1_:",
    "float get(int i, int j)",
    "vec_:",
    "UPDATE_Vec()",
    nullptr};
// Lines that do not bind: the class stays usable without them.
const char* Bad_c[] = {"bad_:", "Bad()", "FREE_Bad()", "int missing()", "double weird(int)", "int ok()", nullptr};

// A spot in a runtime window: drawn as a disc; a press moves it to the pointer
// and runs the callback unit named at its creation.
const char* Spot_c[] = {"spot_:", "Spot(char *window, float x, float y, char *callback=NULL)", "~Spot()",
                        "readonly float x", "readonly float y", "readonly int hits", "readonly int hostOk",
                        "void redraw()", nullptr};

const char** CLASSES_vtest[] = {Named_c, Vec_c, Bad_c, Spot_c, nullptr};
// Entries without parentheses are variables and bind to vt_MODE_A and vt_MODE_B; the others bind
// to functions. Like the class tables, the list ends at the null pointer.
const char* FUNCTIONS_vtest[] = {"vt_:",
                                 "int MODE_A",
                                 "int MODE_B",
                                 "float sum(float* v)",
                                 "int checkDepth(int depth)",
                                 "void fail(char* kind, char* msg)",
                                 "class Vec makeVec(int n)",
                                 "int bytes(byte* b, int n=0)",
                                 "int inProgUnit()",
                                 nullptr};

int vt_MODE_A = 7;
int vt_MODE_B = 9;
// A pointer variable, not a function: it is null until the interpreter stores its own function
// here, which must happen before the first vec_set.
void (*vec_UPDATE_Vec)(void) = nullptr;

int vtest_live(void) { return g_live; }
int vtest_last_ctrl(void) { return g_lastCtrl; }

// Both arguments are read without a check, so the caller has to fill in the defaults from the
// table: Vec() arrives as n = 3 and fill = 0.
void* vec_Vec(int*, void** argv) {
  int n = *static_cast<int*>(argv[0]);
  float fill = *static_cast<float*>(argv[1]);
  if (n < 0 || n > 1000) {
    prog_throw("badarg", "illegal size %d\n", n);
    return nullptr;
  }
  return make(n, fill);
}
void vec_FREE_Vec(void* self) {
  if (!self) return;
  delete static_cast<Vec*>(self);
  --g_live;
}
// The code is also kept globally, so a test can read it through vtest_last_ctrl without holding
// the object.
int vec_CTRL_Vec(int code, void* self) {
  static_cast<Vec*>(self)->lastCtrl = code;
  g_lastCtrl = code;
  return 0;
}
// Writes the count and then the values on one line, for example "3 1 2.5 0". The name, scale and
// lastCtrl are not part of the saved state.
int vec_SAVE_Vec(FILE* f, void* self) {
  Vec* v = static_cast<Vec*>(self);
  std::fprintf(f, "%d", v->n);
  for (float x : v->v) std::fprintf(f, " %g", x);
  std::fprintf(f, "\n");
  return 0;
}
int vec_LOAD_Vec(FILE* f, void* self) {
  Vec* v = static_cast<Vec*>(self);
  int n = 0;
  // The count is checked before it sizes the vector, so a damaged file cannot ask for a huge or
  // negative size, and the object is still unchanged at this return.
  if (std::fscanf(f, "%d", &n) != 1 || n < 0 || n > 1000) return -1;
  v->v.assign(static_cast<size_t>(n), 0);
  v->n = n;
  // If the values run out, -1 is returned with the new size already in place and the unread
  // elements at 0.
  for (float& x : v->v)
    if (std::fscanf(f, "%g", &x) != 1) return -1;
  return 0;
}
int vec_size(int*, void**, void* self) { return static_cast<Vec*>(self)->n; }
float vec_get(int*, void** argv, void* self) {
  Vec* v = static_cast<Vec*>(self);
  int i = *static_cast<int*>(argv[0]);
  if (i < 0 || i >= v->n) {
    prog_throw("badarg:index", "index %d out of range\n", i);
    return 0;
  }
  return v->v[static_cast<size_t>(i)];
}
// The two-index overload returns a sum, so a test can tell which get was bound: with values 1, 2,
// 3, get(0, 2) is 4.
float vec_1_get(int*, void** argv, void* self) {
  Vec* v = static_cast<Vec*>(self);
  int i = *static_cast<int*>(argv[0]), j = *static_cast<int*>(argv[1]);
  if (i < 0 || i >= v->n || j < 0 || j >= v->n) {
    prog_throw("badarg:index", "index out of range\n");
    return 0;
  }
  return v->v[static_cast<size_t>(i)] + v->v[static_cast<size_t>(j)];
}
void vec_set(int*, void** argv, void* self) {
  Vec* v = static_cast<Vec*>(self);
  int i = *static_cast<int*>(argv[0]);
  if (i < 0 || i >= v->n) {
    prog_throw("badarg:index", "index %d out of range\n", i);
    return;
  }
  v->v[static_cast<size_t>(i)] = *static_cast<float*>(argv[1]);
  vec_UPDATE_Vec();  // filled by the interpreter; called without a null test
}
void vec_setAll(int* argDims, void** argv, void* self) {
  Vec* v = static_cast<Vec*>(self);
  // argDims[0] is the length of the first argument. It must match n exactly, because the copy
  // below takes n floats from it.
  if (argDims[0] != v->n) {
    prog_throw("badarg:array:dim", "array dim != %d\n", v->n);
    return;
  }
  std::memcpy(v->v.data(), argv[0], sizeof(float) * static_cast<size_t>(v->n));
}
float* vec_values(int* argDims, void**, void* self) {
  Vec* v = static_cast<Vec*>(self);
  // The caller owns the returned block. The extra element means that even an empty Vec allocates
  // one float.
  auto* r = new float[static_cast<size_t>(v->n) + 1];
  std::memcpy(r, v->v.data(), sizeof(float) * static_cast<size_t>(v->n));
  // The slot before the first argument's length carries the length of the returned array back to
  // the caller.
  argDims[-1] = v->n;
  return r;
}
int* vec_counts(int* argDims, void**, void* self) {
  Vec* v = static_cast<Vec*>(self);
  auto* r = new int[2]{v->n, static_cast<int>(v->name.size())};
  argDims[-1] = 2;
  return r;
}
void vec_setName(int*, void** argv, void* self) {
  // An omitted name arrives as a null pointer, which std::string must not be given. Other names
  // are copied, so the caller's buffer is not kept.
  static_cast<Vec*>(self)->name = argv[0] ? static_cast<const char*>(argv[0]) : "(none)";
}
void vec_getName(int* argDims, void** argv, void* self) {
  const std::string& s = static_cast<Vec*>(self)->name;
  int n = argDims[0];
  if (n <= 0 || !argv[0]) return;
  // Leaves room for the ending zero: "hello" into a char[4] copies three characters and gives
  // "hel".
  size_t k = std::min(s.size(), static_cast<size_t>(n - 1));
  std::memcpy(argv[0], s.data(), k);
  static_cast<char*>(argv[0])[k] = 0;
}
void* vec_scaled(int*, void** argv, void* self) {
  Vec* v = static_cast<Vec*>(self);
  float f = *static_cast<float*>(argv[0]);
  // The result is a new, separately counted object that the caller has to free. It takes the size
  // and the scaled values, not the name or the scale attribute.
  Vec* r = make(v->n, 0);
  for (int i = 0; i < v->n; ++i) r->v[static_cast<size_t>(i)] = v->v[static_cast<size_t>(i)] * f;
  return r;
}
float vec_dot(int*, void** argv, void* self) {
  Vec* a = static_cast<Vec*>(self);
  Vec* b = static_cast<Vec*>(argv[0]);
  // An object argument may be null and is checked before its size is read; different sizes are
  // refused because the loop uses a's length for both.
  if (!b) {
    prog_throw("badarg", "no vector given\n");
    return 0;
  }
  if (a->n != b->n) {
    prog_throw("badop", "sizes %d and %d differ\n", a->n, b->n);
    return 0;
  }
  float s = 0;
  for (int i = 0; i < a->n; ++i) s += a->v[static_cast<size_t>(i)] * b->v[static_cast<size_t>(i)];
  return s;
}
char vec_initial(int*, void**, void* self) {
  const std::string& s = static_cast<Vec*>(self)->name;
  return s.empty() ? '?' : s[0];
}
// Attribute functions return an address inside the object, not a value, so it is valid just as
// long as the object lives.
void* vec_n(int*, void* self) { return &static_cast<Vec*>(self)->n; }
// An array attribute also reports its length. The address is that of the vector's storage, which
// vec_LOAD_Vec may replace, so it should be fetched again after a load.
void* vec_data(int* count, void* self) {
  Vec* v = static_cast<Vec*>(self);
  *count = v->n;
  return v->v.data();
}
void* vec_scale(int*, void* self) { return &static_cast<Vec*>(self)->scale; }

// Named has no struct of its own: it is a Vec filled with 1, so the vec_ functions inherited
// through EXTENDS work on the same self pointer.
void* named_Named(int*, void** argv) {
  int n = *static_cast<int*>(argv[1]);
  if (n < 0 || n > 1000) {
    prog_throw("badarg", "illegal size %d\n", n);
    return nullptr;
  }
  Vec* v = make(n, 1);
  v->name = argv[0] ? static_cast<const char*>(argv[0]) : "";
  return v;
}
void named_FREE_Named(void* self) { vec_FREE_Vec(self); }
int named_nameLength(int*, void**, void* self) { return static_cast<int>(static_cast<Vec*>(self)->name.size()); }

// The stored 5 is what bad_ok returns, which proves that the class works although other lines of
// its table have no function behind them.
void* bad_Bad(int*, void**) {
  ++g_live;
  return new int(5);
}
void bad_FREE_Bad(void* self) {
  if (!self) return;
  delete static_cast<int*>(self);
  --g_live;
}
int bad_ok(int*, void**, void* self) { return *static_cast<int*>(self); }

float vt_sum(int* argDims, void** argv) {
  // A missing array gives -1, which tells it apart from an empty one with sum 0.
  if (!argv[0]) return -1;
  float s = 0;
  for (int i = 0; i < argDims[0]; ++i) s += static_cast<float*>(argv[0])[i];
  return s;
}
int vt_checkDepth(int*, void** argv) {
  int d = *static_cast<int*>(argv[0]);
  if (d != 8 && d != 16 && d != 32) {
    prog_throw("badarg", "unsupported depth %d\n", d);
    return 0;
  }
  return d;
}
// The message goes through "%s", so a percent sign in it is printed as it stands and not read as a
// format.
void vt_fail(int*, void** argv) { prog_throw(static_cast<const char*>(argv[0]), "%s", static_cast<const char*>(argv[1])); }
void* vt_makeVec(int*, void** argv) {
  int n = *static_cast<int*>(argv[0]);
  if (n < 0 || n > 1000) {
    prog_throw("badarg", "illegal size %d\n", n);
    return nullptr;
  }
  return make(n, 0.5f);
}
int vt_bytes(int* argDims, void** argv) {
  auto* b = static_cast<unsigned char*>(argv[0]);
  int n = *static_cast<int*>(argv[1]);
  // n = 0, the default, means the whole array. For the bytes 1, 2, 255 that gives 258, n = 2 gives
  // 3, and n = 4 throws. The bytes are summed as unsigned, so 255 does not count as -1.
  if (n == 0) n = argDims[0];
  if (n > argDims[0]) {
    prog_throw("badarg:array:dim", "array dim %d < %d\n", argDims[0], n);
    return 0;
  }
  int s = 0;
  for (int i = 0; i < n; ++i) s += b[i];
  return s;
}

// The object's address is also its key in the window code: it is registered, redrawn and removed
// by that pointer, so a Spot must not move while it is registered.
struct Spot {
  float x = 0, y = 0;
  int hits = 0;
  int hostOk = 0;
  std::string callback;
};

void drawSpot(void* obj) {
  Spot* s = static_cast<Spot*>(obj);
  vokColor(2);
  vokSymbol(3);
  vokSize(9);
  vokMark2(s->x, s->y);
}

int interactSpot(int ix, int iy, int* buttons, void* obj) {
  Spot* s = static_cast<Spot*>(obj);
  // Without a pressed button the event is left unhandled; the return value 1 at the end marks it
  // as used.
  if (!buttons[0] && !buttons[1] && !buttons[2]) return 0;
  vok_pix_to_dat2f(ix, iy, &s->x, &s->y);
  ++s->hits;
  def_unittype* me = vok_my_prog_unit();
  // Records whether, during a window event, the interpreter still names the owning program unit
  // and the callback's host is that unit's host. A test reads the result as an attribute.
  s->hostOk = me && vok_is_prog_unit(me) && vok_get_cb_host() == me->host;
  // Position and hits are already updated when the callback unit runs, so it sees the new state. A
  // name that matches no unit is skipped without an error.
  if (!s->callback.empty())
    if (def_unittype* u = find_unit_by_name(s->callback.c_str(), vok_get_cb_host(), -1)) exec_unit(u);
  return 1;
}

void* spot_Spot(int*, void** argv) {
  auto* s = new Spot;
  s->x = *static_cast<float*>(argv[1]);
  s->y = *static_cast<float*>(argv[2]);
  if (argv[3]) s->callback = static_cast<const char*>(argv[3]);
  // On failure the object is freed before the throw and g_live has not been raised yet, so a
  // refused Spot leaves the count as it was.
  if (vok_add_cb(static_cast<const char*>(argv[0]), drawSpot, interactSpot, s) == VOK_NO_WINDOW) {
    delete s;
    prog_throw("badop", "no window\n");
    return nullptr;
  }
  ++g_live;
  return s;
}
void spot_FREE_Spot(void* self) {
  if (!self) return;
  // Must come before the delete; otherwise the window would still hold the pointer and could draw
  // or interact with freed memory.
  vok_rm_cb(self);
  delete static_cast<Spot*>(self);
  --g_live;
}
void* spot_x(int*, void* self) { return &static_cast<Spot*>(self)->x; }
void* spot_y(int*, void* self) { return &static_cast<Spot*>(self)->y; }
void* spot_hits(int*, void* self) { return &static_cast<Spot*>(self)->hits; }
void* spot_hostOk(int*, void* self) { return &static_cast<Spot*>(self)->hostOk; }
void spot_redraw(int*, void**, void* self) { vok_redraw_obj(self); }

// 1 when called by the program of a program unit (vok_prog_host), else 0.
int vt_inProgUnit(int*, void**) {
  def_unittype* u = vok_prog_host();
  if (!u) return 0;
  // The result -1 means that a host unit is set but vok_my_prog_unit disagrees with it or it is
  // not a program unit, so a test can tell this from running outside a unit.
  return vok_my_prog_unit() == u && vok_is_prog_unit(u) ? 1 : -1;
}

}  // extern "C"
