// The marker base: drawing defaults, positions, the state of the last mouse
// event and the callback lists that every object of the library begins with,
// its option letters and its text record.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

// ---- option texts ---------------------------------------------------------------

OptionScan::OptionScan(const char* text, const char* letters) : letters_(letters) {
  if (!text) return;
  size_t n = strlen(text);
  // The copy can only shrink, as two bytes become one, so n + 1 bytes suffice.
  text_ = static_cast<char*>(malloc(n + 1));
  if (!text_) return;
  // The section sign as UTF-8 becomes the single byte 0xA7.
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    // For the last character, text[i + 1] is the terminating zero, so the look-ahead stays inside
    // the text.
    if (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) == 0xA7) {
      text_[k++] = static_cast<char>(0xA7);
      ++i;
    } else {
      text_[k++] = text[i];
    }
  }
  text_[k] = 0;
}

OptionScan::~OptionScan() { free(text_); }

// Delivers one option per call. at_ marks the letter found last, or is null before the first call,
// and the search resumes one character after it.
bool OptionScan::next(Option& o) {
  if (!text_) return false;
  for (;;) {
    if (at_ && !*at_) return false;
    const char* from = at_ ? at_ + 1 : text_;
    int count = 0;
    float v[4] = {0, 0, 0, 0};
    const char* p = vok_options(from, letters_, &count, &v[0], &v[1], &v[2], &v[3]);
    if (!p || !*p) {
      // Parks at_ on the terminating zero, so that further calls return false at once.
      at_ = p ? p : text_ + strlen(text_);
      return false;
    }
    at_ = p;
    if (*p == '%') continue;  // a '%' of no letter of ours
    o.letter = *p;
    // o.v has room for four numbers; those not given keep the 0 that v was set to above.
    o.count = count > 4 ? 4 : count;
    for (int k = 0; k < 4; ++k) o.v[k] = v[k];
    return true;
  }
}

// Converting a NaN or an out-of-range float to int is undefined, so these cases are caught first:
// NaN gives 0 and large values stop at the int limits. Otherwise the fraction is cut towards zero,
// 2.9 to 2 and -2.9 to -2.
int truncInt(float v) {
  if (!(v == v)) return 0;
  // As a float this constant rounds up to 2147483648, so every value below it fits into an int.
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

// A positive dim limits how far s is read: dim 3 turns "abcdef" into "abc". Otherwise s must be
// terminated. The caller frees the result; null gives null.
char* textDup(const char* s, int dim) {
  if (!s) return nullptr;
  size_t n = dim > 0 ? strnlen(s, static_cast<size_t>(dim)) : strlen(s);
  char* t = static_cast<char*>(malloc(n + 1));
  if (!t) return nullptr;
  memcpy(t, s, n);
  t[n] = 0;
  return t;
}

// ---- the record -------------------------------------------------------------------

void applyStyleOption(MarkerBase* mb, const Option& o) {
  if (o.count < 1) return;
  mb->color = truncInt(o.v[0]);
  // C sets the colour alone, while M may go on to symbol and size: "%4:7:15M" gives colour 4,
  // symbol 7, size 15.
  if (o.letter != 'M') return;
  if (o.count >= 2) mb->symbol = absInt(truncInt(o.v[1]));
  if (o.count >= 3) mb->size = absInt(truncInt(o.v[2]));
}

// Expects a zeroed record: the positions, the callback lists, num and capacity are not set here,
// and releaseMarkerBase frees the pointers among them.
void initMarkerBase(MarkerBase* mb, const char* options) {
  mb->prog = vok_my_prog_unit();
  mb->index = -1;
  mb->enabled = 1;
  mb->color = 2;
  mb->size = 11;
  mb->symbol = 8;
  mb->width1 = 1;
  mb->width2 = 0;
  Option o;
  for (OptionScan s(options, "GL"); s.next(o);) {
    if (o.letter == 'G') {
      // G without a number switches drawing on, and "%0G" switches it off.
      mb->enabled = o.count == 0 ? 1 : o.v[0] != 0;
    } else if (o.count == 1) {
      // A single width also resets the second: "%3L" gives 3 and 0, "%3:1L" gives 3 and 1. Other
      // counts leave both widths unchanged.
      mb->width1 = absf(o.v[0]);
      mb->width2 = 0;
    } else if (o.count == 2) {
      mb->width1 = absf(o.v[0]);
      mb->width2 = absf(o.v[1]);
    }
  }
  // Options are applied in text order, so a later C or M overrides an earlier one.
  for (OptionScan s(options, "CM"); s.next(o);) applyStyleOption(mb, o);
}

// Frees what the record owns but not the record itself. The pointers are cleared, so a second call
// does no harm.
void releaseMarkerBase(MarkerBase* mb) {
  free(mb->pos);
  free(mb->press_list);
  free(mb->drag_list);
  free(mb->release_list);
  mb->pos = nullptr;
  mb->press_list = mb->drag_list = mb->release_list = nullptr;
  mb->num = mb->capacity = 0;
}

}  // namespace m2d

using namespace m2d;

namespace {

// The cast is valid for the derived objects only as long as the base record stands at their very
// start.
MarkerBase* asBase(void* self) { return static_cast<MarkerBase*>(self); }

// The number of markers a record may hold: its position group of 2 x num
// floats must be countable.
const int kMaxRecordMarkers = (INT_MAX - 4) / 2;

// Returns -1 so that the loader can report and leave in one statement. A negative count, such as
// EOF from fscanf, is shown as 0.
int loadFailed(int read, long expected) {
  vok_warning("load_marker_base: wrong nr (%d instead of %ld) of data items!\n", read < 0 ? 0 : read, expected);
  return -1;
}

// Reads n floats into a buffer that grows as they come; the count read.
int readFloats(FILE* fp, long n, float** out) {
  *out = nullptr;
  long cap = 0, k = 0;
  float* buf = nullptr;
  float v;
  while (k < n && fscanf(fp, "%g", &v) == 1) {
    // The buffer grows with the values really read, so a large count in a short record does not
    // cause a large allocation. For n = 150 the capacities are 64, 128 and 150.
    if (k == cap) {
      long next = cap ? cap * 2 : 64;
      if (next > n) next = n;
      float* b = static_cast<float*>(realloc(buf, static_cast<size_t>(next) * sizeof(float)));
      // Out of memory ends the loop early; the caller sees a short count and treats it as a failed
      // group.
      if (!b) break;
      buf = b;
      cap = next;
    }
    buf[k++] = v;
  }
  *out = buf;
  return static_cast<int>(k);
}

}  // namespace

extern "C" {

// ---- text record ------------------------------------------------------------------

int save_marker_base(FILE* fp, MarkerBase* mb) {
  if (!fp || !mb) return -1;
  fputs("Version=1.0\n", fp);
  fputs("## index, enabled, color, symbol, size: \n", fp);
  // Order and grouping must match load_marker_base, which reads by position and skips the lines
  // that start with '#'.
  vok_fprintf_int(fp, 5, mb->index, mb->enabled, mb->color, mb->symbol, mb->size);
  fputs("## linewidths & pick radius: \n", fp);
  vok_fprintf_flt(fp, 3, static_cast<double>(mb->width1), static_cast<double>(mb->width2),
                  static_cast<double>(mb->pick_radius));
  fputs("## names of 3 callbacks: \n", fp);
  const char* lists[3] = {mb->press_list, mb->drag_list, mb->release_list};
  // Three strings are written even when a list is null, because the loader expects three. Such a
  // list comes back as an empty text, which processCallbacks treats like null.
  for (const char* list : lists) {
    vok_fprintf_str(fp, list ? list : "");
    fputc('\n', fp);
  }
  fputs("## nr of symbols and interaction mode: \n", fp);
  vok_fprintf_int(fp, 2, mb->num, mb->mode);
  fputs("## symbol positions: \n", fp);
  vok_fprintf_fltvec(fp, 2 * mb->num, mb->pos);
  return 0;
}

// A group that comes short ends the load with -1; the groups before it keep
// their new values. The positions are taken only when all 2 x num were read,
// and num with them: a short or refused position group leaves num, the
// capacity and the positions as they were.
int load_marker_base(FILE* fp, MarkerBase* mb) {
  if (!fp || !mb) return -1;
  // Steps over the version word without checking its value; a suppressed conversion returns 0, so
  // EOF is the one failure to test for.
  if (fscanf(fp, "%*s") == EOF) return loadFailed(0, 5);
  skip_comments(fp, '#');
  int iv[5] = {0, 0, 0, 0, 0};
  int n = fscanf(fp, "%d %d %d %d %d", &iv[0], &iv[1], &iv[2], &iv[3], &iv[4]);
  if (n != 5) return loadFailed(n, 5);
  mb->index = iv[0];
  mb->enabled = iv[1];
  mb->color = iv[2];
  mb->symbol = iv[3];
  mb->size = iv[4];
  skip_comments(fp, '#');
  float fv[3] = {0, 0, 0};
  n = fscanf(fp, "%g %g %g", &fv[0], &fv[1], &fv[2]);
  if (n != 3) return loadFailed(n, 3);
  mb->width1 = fv[0];
  mb->width2 = fv[1];
  mb->pick_radius = fv[2];
  skip_comments(fp, '#');
  char** lists[3] = {&mb->press_list, &mb->drag_list, &mb->release_list};
  for (int k = 0; k < 3; ++k) {
    char* s = vok_fscanf_str(fp, 0);
    if (!s) return loadFailed(k, 3);
    // The old list is freed only after its successor has been read, so a failed read leaves it in
    // place.
    free(*lists[k]);
    *lists[k] = s;
  }
  skip_comments(fp, '#');
  int num = 0, mode = 0;
  n = fscanf(fp, "%d %d", &num, &mode);
  if (n != 2) return loadFailed(n, 2);
  mb->mode = mode;
  // Tested before 2 * num is computed as an int below, which would otherwise overflow.
  if (num < 0 || num > kMaxRecordMarkers) return loadFailed(0, 2L * num);
  skip_comments(fp, '#');
  float* read = nullptr;
  n = readFloats(fp, 2L * num, &read);
  if (n != 2 * num) {
    free(read);
    return loadFailed(n, 2 * num);
  }
  // Becomes the result: 1 tells the caller that the position buffer was enlarged, 0 that the
  // existing one sufficed.
  int grown = 0;
  if (mb->capacity < num) {
    // Allocates one pair more than num, for example 8 floats for 3 markers, which also keeps the
    // size above zero.
    float* p = static_cast<float*>(realloc(mb->pos, (2 * static_cast<size_t>(num) + 2) * sizeof(float)));
    if (!p) {
      free(read);
      return loadFailed(0, 2 * num);
    }
    mb->pos = p;
    mb->capacity = num;
    grown = 1;
  }
  // With no markers `read` is null, so the copy is skipped.
  if (num > 0) memcpy(mb->pos, read, 2 * static_cast<size_t>(num) * sizeof(float));
  free(read);
  mb->num = num;
  return grown;
}

// ---- wrappers ---------------------------------------------------------------------

void* mb_marker_base(int* dims, void** argv) {
  // The zero fill is what initMarkerBase relies on for the fields it does not set.
  auto* mb = static_cast<MarkerBase*>(calloc(1, sizeof(MarkerBase)));
  if (!mb) return nullptr;
  char* options = textDup(argv ? static_cast<const char*>(argv[1]) : nullptr, dimArg(dims, 1));
  initMarkerBase(mb, options);
  free(options);
  return mb;
}

void mb_FREE_marker_base(void* self) {
  if (!self) return;
  releaseMarkerBase(asBase(self));
  free(self);
}

void mb_graphics(int*, void** argv, void* self) {
  if (self) asBase(self)->enabled = intArg(argv, 0);
}

void mb_draw(int*, void**, void* self) {
  if (self) vok_redraw_obj(self);
}

void mb_set_color(int*, void** argv, void* self) {
  int c = intArg(argv, 0);
  // A colour outside -49 to 255 is ignored and the old one stays.
  if (self && c >= -49 && c <= 255) asBase(self)->color = c;
}

// Returns the colour in force before the call, even when the new one is refused.
int po_set_color(int* dims, void** argv, void* self) {
  if (!self) return 0;
  int previous = asBase(self)->color;
  mb_set_color(dims, argv, self);
  return previous;
}

void mb_set_size(int*, void** argv, void* self) {
  int s = intArg(argv, 0);
  if (self && s >= 0) asBase(self)->size = s;
}

void mb_set_symbol(int*, void** argv, void* self) {
  int s = intArg(argv, 0);
  if (self && s >= 0 && s <= 29) asBase(self)->symbol = s;
}

void mb_set_linewidth(int*, void** argv, void* self) {
  if (!self) return;
  asBase(self)->width1 = floatArg(argv, 0);
  asBase(self)->width2 = floatArg(argv, 1);
}

// All three lists are replaced on every call, so a null argument clears its list and does not keep
// the old one.
void mb_set_callbacks(int* dims, void** argv, void* self) {
  if (!self || !argv) return;
  MarkerBase* mb = asBase(self);
  char** lists[3] = {&mb->press_list, &mb->drag_list, &mb->release_list};
  for (int k = 0; k < 3; ++k) {
    free(*lists[k]);
    *lists[k] = textDup(static_cast<const char*>(argv[k]), dimArg(dims, k));
  }
}

// Gives the address of the live field and not a copy, as do the scalar members below, so it is
// valid only while the object exists.
void* mb_num(int*, void* self) { return self ? &asBase(self)->num : nullptr; }
void* po_num(int* count, void* self) { return mb_num(count, self); }
void* mb_mode(int*, void* self) { return self ? &asBase(self)->mode : nullptr; }
void* mb_but1(int*, void* self) { return self ? &asBase(self)->but1 : nullptr; }
void* mb_but2(int*, void* self) { return self ? &asBase(self)->but2 : nullptr; }
void* mb_but3(int*, void* self) { return self ? &asBase(self)->but3 : nullptr; }
void* mb_mx(int*, void* self) { return self ? &asBase(self)->mx : nullptr; }
void* mb_my(int*, void* self) { return self ? &asBase(self)->my : nullptr; }

// The count is in floats, two per marker. The pointer becomes stale when the buffer is
// reallocated, as load_marker_base may do.
void* mb_pos(int* count, void* self) {
  if (!self) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = 2 * asBase(self)->num;
  return asBase(self)->pos;
}

}  // extern "C"
