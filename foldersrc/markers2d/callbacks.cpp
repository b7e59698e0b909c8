// Callback lists: the units a list names run in list order; a name with a
// leading '>' first gets the event of the object in its free inputs.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

namespace {

// A tab or newline does not end a name, though processCallbacks skips one that follows a
// separator.
bool isSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }

bool fieldIsWired(const vok_field* f) {
  for (int k = 0; k < f->npins; ++k)
    if (w_of(f->pins[k])) return true;
  return false;
}

// The first free input field of `pins` scalar pins, or null.
vok_field* scalarField(def_unittype* u, int pins) {
  for (int i = 0; i < u->ninp; ++i) {
    vok_field* f = u->inp[i];
    if (!f || (f->flag & 2)) continue;
    // Wiring is not tested here: a wired field of the right size is returned as well, and
    // setScalars then leaves it alone.
    if (f->npins == pins && has_only_scalar_pins(f)) return f;
  }
  return nullptr;
}

// `values` must hold f->npins numbers; feedEvent ensures this by asking scalarField for that very
// count.
void setScalars(vok_field* f, const float* values) {
  if (fieldIsWired(f)) return;
  for (int k = 0; k < f->npins; ++k)
    if (float* cell = f_of_p(f->pins[k])) *cell = values[k];
}

// All positions into the first free input whose first pin is a float array.
void feedPositions(def_unittype* u, const MarkerBase* obj) {
  for (int i = 0; i < u->ninp; ++i) {
    vok_field* f = u->inp[i];
    if (!f || (f->flag & 2) || f->npins < 1 || !vok_is_dynarray_p(f->pins[0], 'f')) continue;
    vok_pin* p = f->pins[0];
    if (w_of(p)) return;
    int n = obj->num > 0 ? 2 * obj->num : 0;
    // With an unchanged length, say 6 floats for 3 markers, the pin keeps its buffer and the
    // values are overwritten in place.
    if (vok_dim_of_dynarray_p(p) == n) {
      float* buf = f_of_p(p);
      if (buf && n > 0) memcpy(buf, obj->pos, static_cast<size_t>(n) * sizeof(float));
      return;
    }
    // One float is allocated even for n = 0, because malloc(0) may return null and would then look
    // like a failure.
    auto* buf = static_cast<float*>(malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(float)));
    if (!buf) return;
    if (n > 0) memcpy(buf, obj->pos, static_cast<size_t>(n) * sizeof(float));
    vok_reassign_dynarray_p(p, n, buf);
    update_dynarray_rdrs(p);
    return;
  }
}

// The pin count picks the input: 1 pin takes the marker index, 2 the mouse position, 3 the
// buttons. The unit may therefore declare these inputs in whatever order it likes.
void feedEvent(def_unittype* u, const MarkerBase* obj) {
  if (vok_field* f = scalarField(u, 1)) {
    float v[1] = {static_cast<float>(obj->index)};
    setScalars(f, v);
  }
  if (vok_field* f = scalarField(u, 2)) {
    float v[2] = {obj->mx, obj->my};
    setScalars(f, v);
  }
  if (vok_field* f = scalarField(u, 3)) {
    float v[3] = {static_cast<float>(obj->but1), static_cast<float>(obj->but2), static_cast<float>(obj->but3)};
    setScalars(f, v);
  }
  feedPositions(u, obj);
}

void runCallback(const char* name, const MarkerBase* obj) {
  bool feed = name[0] == '>';
  if (feed) ++name;
  def_unittype* u = find_unit_by_name(name, vok_get_cb_host(), -1);
  if (!u) {
    // The name is read only after is_not_unit has accepted the pointer; otherwise the warning
    // names an unknown unit.
    const char* prog = obj->prog && !is_not_unit(obj->prog) ? obj->prog->name : "[unknown]";
    vok_warning("From prog_unit \"%s\":\n   unable to find callback unit \"%s\"!\n", prog, name);
    return;
  }
  if (feed) feedEvent(u, obj);
  exec_unit(u);
}

}  // namespace

void processCallbacks(const char* list, const MarkerBase* obj) {
  if (!list || !*list || !obj) return;
  void* state = vok_save_graphics_state(0);
  // The loop cuts out names by writing zeros, so it works on a copy. If the copy fails, the loop
  // is skipped and the graphics state is still restored.
  char* names = textDup(list, 0);
  for (char* p = names; p && *p;) {
    char* name = p;
    while (*p && !isSeparator(*p)) ++p;
    // Noted before the zero is written, since afterwards a separator and the end of the list look
    // alike.
    bool more = *p != 0;
    *p = 0;
    runCallback(name, obj);
    if (!more) break;
    ++p;
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  }
  free(names);
  vok_restore_graphics_state(state);
  free(state);
}

}  // namespace m2d
