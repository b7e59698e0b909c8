// The marker set: a growable set of markers with their own colour, symbol and
// size and up to two direction vectors each, built from an option text; its
// methods, attributes and text record.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

namespace {

const int kNoLimit = 999999;  // markers the P options may make

// Works on the zeroed memory of createMarkerSet and before the options, which may override it. The
// limits start at the full float range, so the extent checks pass until InteractMarkerSet narrows
// them for a set with a grid.
void setDefaults(MarkerSet* ms) {
  ms->pick_radius = 5.0f;
  ms->new_dir_len = 0;
  ms->show_dir = 1;
  ms->arrow_sym1 = ms->arrow_sym2 = 31;
  ms->arrow_size1 = ms->arrow_size2 = 9;
  ms->dir_color1 = ms->dir_color2 = M2D_OWN_COLOR;
  ms->adjust_color1 = ms->adjust_color2 = 7;
  ms->outline_color = M2D_OWN_COLOR;
  ms->adjust_outline_color = 7;
  ms->xmin = ms->ymin = -M2D_FLT_MAX;
  ms->xmax = ms->ymax = M2D_FLT_MAX;
}

// The first pass: everything but the markers and their style.
void applySetOption(MarkerSet* ms, const Option& o, int* dOptions, int* limit) {
  const int n = o.count;
  const float* v = o.v;
  // Read as unsigned char because the section sign would be negative where char is signed and
  // would then miss its case.
  switch (static_cast<unsigned char>(o.letter)) {
    case 'A':
      // The number of directions may not be known yet when A is read. createMarkerSet clears
      // axis_aligned again if fewer than two turn up, while perpendicular and the grid stay.
      ms->axis_aligned = ms->perpendicular = 1;
      if (n >= 1) ms->grid = absInt(truncInt(v[0]));
      break;
    case 'B':
      ms->box = 1;
      // A bare B also replaces the adjust default of 7 by the marker's own colour. One value
      // serves both modes, two set them apart.
      ms->outline_color = ms->adjust_outline_color = M2D_OWN_COLOR;
      if (n == 1) {
        ms->outline_color = ms->adjust_outline_color = truncInt(v[0]);
      } else if (n >= 2) {
        ms->outline_color = truncInt(v[0]);
        ms->adjust_outline_color = truncInt(v[1]);
      }
      break;
    case 'd':
      // The first d describes direction 1 and the second direction 2; a third is ignored. After D
      // or O both directions exist already, so d changes nothing.
      if (*dOptions >= 2) break;
      ++*dOptions;
      if (ms->ndirs >= 2) break;
      ++ms->ndirs;
      if (n >= 1) (ms->ndirs == 1 ? ms->arrow_sym1 : ms->arrow_sym2) = truncInt(v[0]);
      if (n >= 2) (ms->ndirs == 1 ? ms->arrow_size1 : ms->arrow_size2) = truncInt(v[1]);
      break;
    case 'D':
      ms->ndirs = 2;
      ms->perpendicular = 1;
      if (n == 1) {
        ms->arrow_sym1 = ms->arrow_sym2 = truncInt(v[0]);
      } else if (n == 2) {
        ms->arrow_sym1 = ms->arrow_sym2 = truncInt(v[0]);
        ms->arrow_size1 = ms->arrow_size2 = truncInt(v[1]);
      } else if (n >= 3) {
        ms->arrow_sym1 = truncInt(v[0]);
        ms->arrow_sym2 = truncInt(v[1]);
        ms->arrow_size1 = ms->arrow_size2 = truncInt(v[2]);
      }
      break;
    case 'G':
      ms->base.enabled = n == 0 ? 1 : v[0] != 0;
      break;
    case 'I':
      if (n == 0) {
        ms->show_dir = 0;
        break;
      }
      ms->show_dir = 1;
      if (n == 1) {
        ms->dir_color1 = ms->dir_color2 = ms->adjust_color1 = ms->adjust_color2 = truncInt(v[0]);
      } else if (n <= 3) {
        ms->dir_color1 = ms->adjust_color1 = truncInt(v[0]);
        ms->dir_color2 = ms->adjust_color2 = truncInt(v[1]);
      } else {
        ms->dir_color1 = truncInt(v[0]);
        ms->dir_color2 = truncInt(v[1]);
        ms->adjust_color1 = truncInt(v[2]);
        ms->adjust_color2 = truncInt(v[3]);
      }
      break;
    case 'N':
      ms->anchored = 1;
      break;
    case 'O':
      ms->ndirs = 2;
      ms->perpendicular = 1;
      ms->ellipse = 1;
      break;
    case 'Q':
      if (n >= 1) ms->pick_radius = absf(v[0]);
      break;
    case 'R':
      // Only a single zero turns the toggle off; R without a value turns it on.
      ms->right_toggle = !(n == 1 && v[0] == 0);
      break;
    case 'S':
      if (n >= 1) ms->dir_scale = absf(v[0]);
      break;
    case 0xA7:  // the section sign
      // Caps the P options at one marker. They are read in the second pass, so this option works
      // wherever it stands in the text.
      if (n == 1 && v[0] == 1) *limit = 1;
      break;
    case '&':
      ms->sym_at_start = 1;
      break;
    default:
      break;
  }
}

// A marker of a P option.
void addOptionMarker(MarkerSet* ms, const Option& o) {
  MarkerBase* mb = &ms->base;
  // When growth fails the option is dropped and the markers made so far stay as they are.
  if (mb->num >= mb->capacity && !growMarkerSet(ms, mb->capacity + 10)) return;
  int i = mb->num++;
  float x = o.v[0], y = o.v[1];
  if (ms->grid > 0) {
    x = roundf(x);
    y = roundf(y);
  }
  mb->pos[2 * i] = x;
  mb->pos[2 * i + 1] = y;
  ms->colors[i] = mb->color;
  ms->sizes[i] = mb->size;
  ms->symbols[i] = mb->symbol;
  float d[2] = {0, 0}, d2[2] = {0, 0};
  // Directions need all four values; with two or three the marker gets zero vectors. In a
  // perpendicular set the values are the x of the first and the y of the second: P with 10, 20, 4,
  // 3 gives (4, 0) and (0, 3). Otherwise they are one vector, (4, 3), and the second stays zero.
  if (o.count >= 4) {
    if (ms->perpendicular) {
      d[0] = o.v[2];
      d2[1] = o.v[3];
    } else {
      d[0] = o.v[2];
      d[1] = o.v[3];
    }
  }
  if (ms->dir) {
    ms->dir[2 * i] = d[0];
    ms->dir[2 * i + 1] = d[1];
  }
  if (ms->dir2) {
    ms->dir2[2 * i] = d2[0];
    ms->dir2[2 * i + 1] = d2[1];
  }
}

// Counts are in elements, not markers, so pair arrays pass twice the marker count. The added tail
// is zeroed. On failure *a still owns the old block with its contents, and the caller can carry on
// with the old size.
template <class T>
bool growArray(T** a, size_t oldCount, size_t newCount) {
  T* p = static_cast<T*>(realloc(*a, (newCount ? newCount : 1) * sizeof(T)));
  if (!p) return false;
  if (newCount > oldCount) memset(p + oldCount, 0, (newCount - oldCount) * sizeof(T));
  *a = p;
  return true;
}

// Capacity for `needed` markers from set_markers and add_markers: doubled
// from the old one (5 when there was none) until it suffices.
int grownCapacity(int old, int needed) {
  long cap = old > 0 ? old : 5;
  // Doubles at least once: none and 3 needed gives 10, while 10 and 25 needed gives 40. Past a
  // quarter of the int range the exact need is returned instead.
  do cap *= 2;
  while (cap < needed);
  return cap > 2147483647L / 4 ? needed : static_cast<int>(cap);
}

// Markers from position and direction arrays, from marker `first` on; the
// number of markers given.
int fillMarkers(MarkerSet* ms, int first, int* dims, void** argv) {
  MarkerBase* mb = &ms->base;
  const float* pos = argv ? static_cast<const float*>(argv[0]) : nullptr;
  const float* dir = argv ? static_cast<const float*>(argv[1]) : nullptr;
  const float* dir2 = argv ? static_cast<const float*>(argv[2]) : nullptr;
  // The dimensions count floats, so 7 position values make 3 markers and the odd one is dropped. A
  // null array counts as empty, which lets set_markers without positions empty the set.
  int npos = pos ? dimArg(dims, 0) : 0;
  int ndir = dir ? dimArg(dims, 1) : 0;
  int ndir2 = dir2 ? dimArg(dims, 2) : 0;
  int count = npos > 0 ? npos / 2 : 0;
  long needed = static_cast<long>(first) + count;
  // The bound keeps indices such as 2 * i + 1 within an int.
  if (needed > 2147483647L / 4) {
    prog_throw("badarg:array:dim", "too many markers (%ld)\n", needed);
    return -1;
  }
  // Growth comes before the first write and num is set last, so a failure up to here leaves the
  // old markers intact.
  if (needed > mb->capacity && !growMarkerSet(ms, grownCapacity(mb->capacity, static_cast<int>(needed)))) {
    prog_throw("badop", "no memory for %ld markers\n", needed);
    return -1;
  }
  int used = 0, used2 = 0;
  for (int k = 0; k < count; ++k) {
    int i = first + k;
    mb->pos[2 * i] = pos[2 * k];
    mb->pos[2 * i + 1] = pos[2 * k + 1];
    ms->colors[i] = mb->color;
    ms->sizes[i] = mb->size;
    ms->symbols[i] = mb->symbol;
    float dx = 0, dy = 0;
    if (ms->dir) {
      // A direction array shorter than the positions is allowed: the markers beyond its end get
      // zero vectors.
      if (ndir - used >= 2) {
        dx = dir[used];
        dy = dir[used + 1];
        used += 2;
      }
      ms->dir[2 * i] = dx;
      ms->dir[2 * i + 1] = dy;
    }
    if (ms->dir2) {
      float ex = 0, ey = 0;
      if (ndir2 - used2 >= 2) {
        float gx = dir2[used2], gy = dir2[used2 + 1];
        used2 += 2;
        float len = sqrtf(dx * dx + dy * dy);
        // In a perpendicular set only the length of the given second vector counts; its direction
        // is the first one turned by a quarter. First (3, 4) and second (0, 10) give lengths 5 and
        // 10 and store (-8, 6). A zero first vector has no direction to turn, so the second is
        // then taken as given.
        if (ms->perpendicular && len > 0) {
          float glen = sqrtf(gx * gx + gy * gy);
          ex = -dy * glen / len;
          ey = dx * glen / len;
        } else {
          ex = gx;
          ey = gy;
        }
      }
      ms->dir2[2 * i] = ex;
      ms->dir2[2 * i + 1] = ey;
    }
  }
  mb->num = first + count;
  return count;
}

MarkerSet* asSet(void* self) { return static_cast<MarkerSet*>(self); }

bool acceptedMode(int mode) { return (mode >= 1 && mode <= 4) || mode == 6; }

// Returns -1 so that the load function can report and leave in one statement.
int loadFailed(int read, int expected) {
  vok_warning("load_marker_set: wrong nr (%d) of data items (expected %d)!\n", read, expected);
  return -1;
}

}  // namespace

// The per-marker arrays besides the positions, from oldc to newc markers.
bool growPerMarker(MarkerSet* ms, size_t oldc, size_t newc) {
  // The direction arrays exist only for as many directions as ndirs says, so ndirs must be settled
  // before the first growth. An array that is still null passes an old count of 0 and is zeroed
  // from its start.
  if (ms->ndirs >= 1 && !growArray(&ms->dir, ms->dir ? 2 * oldc : 0, 2 * newc)) return false;
  if (ms->ndirs >= 2 && !growArray(&ms->dir2, ms->dir2 ? 2 * oldc : 0, 2 * newc)) return false;
  if (!growArray(&ms->symbols, ms->symbols ? oldc : 0, newc)) return false;
  if (!growArray(&ms->sizes, ms->sizes ? oldc : 0, newc)) return false;
  return growArray(&ms->colors, ms->colors ? oldc : 0, newc);
}

// Never shrinks. The capacity is raised only after every array has grown, so it never promises
// more than the smallest one holds; a failure halfway leaves some blocks larger than needed, and
// the next call resizes them again.
bool growMarkerSet(MarkerSet* ms, int capacity) {
  MarkerBase* mb = &ms->base;
  if (capacity <= mb->capacity) return true;
  size_t oldc = static_cast<size_t>(mb->capacity), newc = static_cast<size_t>(capacity);
  if (!growArray(&mb->pos, mb->pos ? 2 * oldc : 0, 2 * newc + 2)) return false;
  if (!growPerMarker(ms, oldc, newc)) return false;
  mb->capacity = capacity;
  return true;
}

// The hook is optional and gets no argument, so it learns that some set changed but not which.
void markersChanged() {
  if (ms_UPDATE_marker_set) ms_UPDATE_marker_set();
}

// Drawing tells only adjust mode from the rest, so a redraw is needed just when that mode is
// entered or left. Returns the previous mode.
int storeMode(MarkerSet* ms, int mode) {
  int previous = ms->base.mode;
  ms->base.mode = mode;
  if ((previous == M2D_MODE_ADJUST) != (mode == M2D_MODE_ADJUST)) vok_redraw_obj(ms);
  return previous;
}

MarkerSet* createMarkerSet(const char* window, const char* options, int mode) {
  auto* ms = static_cast<MarkerSet*>(calloc(1, sizeof(MarkerSet)));
  if (!ms) return nullptr;
  initMarkerBase(&ms->base, options);
  setDefaults(ms);
  int dOptions = 0, limit = kNoLimit;
  Option o;
  // Two passes over the same text, because making a marker depends on ndirs, grid and
  // perpendicular. In one pass a P before a d would allocate arrays without directions.
  for (OptionScan s(options, "ABdDGINOQRS\xA7&"); s.next(o);) applySetOption(ms, o, &dOptions, &limit);
  // From here on axis_aligned implies two directions.
  if (ms->ndirs < 2) ms->axis_aligned = 0;
  // Within this pass the order matters: a marker copies the style in force when its P is reached,
  // so C and M act on the P options after them.
  for (OptionScan s(options, "CMP"); s.next(o);) {
    if (o.letter != 'P') applyStyleOption(&ms->base, o);
    else if (o.count >= 2 && ms->base.num < limit) addOptionMarker(ms, o);
  }
  ms->base.mode = mode;
  vok_add_cb(window, DrawMarkerSet, InteractMarkerSet, ms);
  return ms;
}

void freeMarkerSet(MarkerSet* ms) {
  if (!ms) return;
  // Unregistered first, so that no draw or mouse callback can reach the set while its arrays are
  // being freed.
  vok_rm_cb(ms);
  free(ms->dir);
  free(ms->dir2);
  free(ms->symbols);
  free(ms->sizes);
  free(ms->colors);
  releaseMarkerBase(&ms->base);
  free(ms);
}

}  // namespace m2d

using namespace m2d;

extern "C" {

// The dimensions give the lengths of the two texts, which are copied for the call and freed again.
// The result belongs to the caller and is released by ms_FREE_marker_set.
void* ms_marker_set(int* dims, void** argv) {
  if (!argv) return nullptr;
  char* window = textDup(static_cast<const char*>(argv[0]), dimArg(dims, 0));
  char* options = textDup(static_cast<const char*>(argv[1]), dimArg(dims, 1));
  MarkerSet* ms = createMarkerSet(window, options, intArg(argv, 2));
  free(window);
  free(options);
  return ms;
}

void ms_FREE_marker_set(void* self) { freeMarkerSet(asSet(self)); }

// Returns the previous mode, or 0 for a null set or a refused value, which leaves the mode
// unchanged.
int ms_set_mode(int*, void** argv, void* self) {
  int mode = intArg(argv, 0);
  if (!self) return 0;
  if (!acceptedMode(mode)) {
    prog_throw("badarg:value", "set_mode(): illegal value (%d) of arg #1!\n", mode);
    return 0;
  }
  return storeMode(asSet(self), mode);
}

// Returns the new total, whereas ms_add_markers returns just the number added; both give 0 on
// failure and then skip the update hook.
int ms_set_markers(int* dims, void** argv, void* self) {
  if (!self) return 0;
  MarkerSet* ms = asSet(self);
  if (fillMarkers(ms, 0, dims, argv) < 0) return 0;
  markersChanged();
  return ms->base.num;
}

int ms_add_markers(int* dims, void** argv, void* self) {
  if (!self) return 0;
  MarkerSet* ms = asSet(self);
  int added = fillMarkers(ms, ms->base.num, dims, argv);
  if (added < 0) return 0;
  markersChanged();
  return added;
}

// Keeps the arrays and the capacity for later markers.
void ms_clear(int*, void**, void* self) {
  if (!self) return;
  asSet(self)->base.num = 0;
  markersChanged();
}

void ms_show_dir(int*, void** argv, void* self) {
  if (!self) return;
  MarkerSet* ms = asSet(self);
  int show = intArg(argv, 0) != 0;
  if (show == ms->show_dir) return;
  ms->show_dir = show;
  vok_redraw_obj(ms);
}

int ms_CTRL_marker_set(int code, void* self) {
  if (self && code == INIT && asSet(self)->base.enabled) vok_redraw_obj(self);
  return 0;
}

// The count is in floats, two per marker. The pointer is the live array, which growth may move, so
// it should be fetched again after markers were added.
void* ms_dir(int* count, void* self) {
  MarkerSet* ms = asSet(self);
  if (count) *count = ms && ms->dir ? 2 * ms->base.num : 0;
  return ms ? ms->dir : nullptr;
}

// For an axis-aligned set the count is 0 although the pointer is returned; go by the count.
void* ms_dir2(int* count, void* self) {
  MarkerSet* ms = asSet(self);
  if (count) *count = ms && ms->dir2 && !ms->axis_aligned ? 2 * ms->base.num : 0;
  return ms ? ms->dir2 : nullptr;
}

void* ms_color(int* count, void* self) {
  if (count) *count = self ? asSet(self)->base.num : 0;
  return self ? asSet(self)->colors : nullptr;
}

void* ms_size(int* count, void* self) {
  if (count) *count = self ? asSet(self)->base.num : 0;
  return self ? asSet(self)->sizes : nullptr;
}

void* ms_symbol(int* count, void* self) {
  if (count) *count = self ? asSet(self)->base.num : 0;
  return self ? asSet(self)->symbols : nullptr;
}

void* ms_num(int* count, void* self) { return mb_num(count, self); }
// InteractMarkerSet resets this field to -1 on each event with a button down and fills in the
// marker once it has found one.
void* ms_index(int*, void* self) { return self ? &asSet(self)->base.index : nullptr; }

// ---- text record ------------------------------------------------------------------

int ms_SAVE_marker_set(FILE* fp, void* self) {
  if (!fp || !self) return -1;
  MarkerSet* ms = asSet(self);
  save_marker_base(fp, &ms->base);
  int n = ms->base.num;
  // An empty set consists of the base record alone, and ms_LOAD_marker_set stops at the same
  // point.
  if (n <= 0) return 0;
  // The order of the sections must match the load function, which does not look at the headings:
  // they start with # and are skipped as comments.
  fputs("## symbol colors:\n", fp);
  vok_fprintf_intvec(fp, n, ms->colors);
  fputs("## symbol types:\n", fp);
  vok_fprintf_intvec(fp, n, ms->symbols);
  fputs("## symbol sizes:\n", fp);
  vok_fprintf_intvec(fp, n, ms->sizes);
  if (ms->dir) {
    fputs("## direction vectors:\n", fp);
    vok_fprintf_fltvec(fp, 2 * n, ms->dir);
  }
  if (ms->dir2) {
    fputs("## direction vectors (2nd set):\n", fp);
    vok_fprintf_fltvec(fp, 2 * n, ms->dir2);
  }
  return 0;
}

// The base record first; a base that grew its positions grows the other
// arrays with it (also when the base load failed later on), so that each
// holds at least num markers.
int ms_LOAD_marker_set(FILE* fp, void* self) {
  if (!fp || !self) return -1;
  MarkerSet* ms = asSet(self);
  MarkerBase* mb = &ms->base;
  // Taken before the base load, which may enlarge the positions and the capacity; this is what the
  // other arrays still hold.
  int capacity = mb->capacity;
  int r = load_marker_base(fp, mb);
  if (mb->capacity > capacity &&
      !growPerMarker(ms, static_cast<size_t>(capacity), static_cast<size_t>(mb->capacity))) {
    // Keep num within what every array holds.
    mb->capacity = capacity;
    if (mb->num > capacity) mb->num = capacity;
    return -1;
  }
  if (r < 0) return r;
  int n = mb->num;
  // Nothing follows the base record of an empty set, and the per-marker arrays may still be null.
  if (n == 0) {
    markersChanged();
    vok_redraw_obj(ms);
    return r;
  }
  int32_t* ints[3] = {ms->colors, ms->symbols, ms->sizes};
  for (int32_t* a : ints) {
    skip_comments(fp, '#');
    int got = vok_fscanf_intvec(fp, n, a);
    if (got != n) return loadFailed(got, n);
  }
  float* dirs[2] = {ms->dir, ms->dir2};
  for (float* d : dirs) {
    // Which direction sections are read depends on the arrays of the receiving set, so it must
    // have the same number of directions as the one that was saved.
    if (!d) continue;
    skip_comments(fp, '#');
    int got = vok_fscanf_fltvec(fp, 2 * n, d);
    if (got != 2 * n) return loadFailed(got, 2 * n);
  }
  markersChanged();
  vok_redraw_obj(ms);
  return r;
}

}  // extern "C"
