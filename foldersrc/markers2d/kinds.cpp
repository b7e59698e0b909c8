// The five ready-made shapes (rectangle, ellipse, marker symbol, arrow symbol,
// arrow pair), each a marker set of one marker built from a fixed option text
// with the caller's options rewritten into it, the option rewriting itself,
// and the disc: a point that the mouse drags.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "markers2d_internal.h"
#include "vok.h"

namespace {

using namespace m2d;

// Characters that vok_transform_options copies whatever the kind: numbers, their separators and
// blanks. They are tested before the letters of the kind, so 'E' and 'e' count as exponent signs
// and cannot serve as option letters there.
const char kKept[] = "%:()0123456789.Ee+-*/^ \n";

// Appends to a malloc'ed text of known length.
struct Text {
  // Owned by whoever holds the struct; there is no destructor, so the text must be returned or
  // freed by hand.
  char* s = nullptr;
  size_t len = 0, cap = 0;
  // Keeps s terminated after a successful call. Capacity starts at 64 and doubles: with 60
  // characters held and 10 to add, 71 bytes are needed and 128 are allocated. On failure the old
  // text stays intact and can still be freed.
  bool put(const char* p, size_t n) {
    if (len + n + 1 > cap) {
      size_t c = cap ? cap : 64;
      while (c < len + n + 1) c *= 2;
      char* q = static_cast<char*>(realloc(s, c));
      if (!q) return false;
      s = q;
      cap = c;
    }
    memcpy(s + len, p, n);
    len += n;
    s[len] = 0;
    return true;
  }
  bool put(char c) { return put(&c, 1); }
};

// What sets one ready-made shape apart from the next; build, applyMode and setMode work from this
// record alone.
struct Kind {
  const char* name;
  // The option letters a caller may use; an option with another letter is dropped.
  const char* letters;
  // Runs parallel to the start of `letters`: letter k becomes replacements[k], and letters beyond
  // its length stay as they are.
  const char* replacements;
  // Option text placed before the caller's options; may be null.
  const char* prefix;
  int defaultMode;
  bool takesAdjust;  // mode 4 accepted
};

// Here C becomes B and Z becomes A, while A and the letters after it pass unchanged. In the
// prefix, 2:5:5M reads as colour 2, symbol 5, size 5 in the order applyStyleOption uses.
const Kind kRectangle = {"rectangle", "CZAILMNGQRS", "BA", "%R%2:5:5M%I", 3, true};
// Differs from the rectangle in its letters: O is accepted and L is not, so a caller's L option is
// dropped.
const Kind kEllipse = {"ellipse", "CZAIMNOGQRS", "BA", "%R%2:5:5M%I", 3, true};
// Only Z is rewritten, so C stays C here, unlike in the rectangle and the ellipse. The false at
// the end leaves move and passive as the accepted modes.
const Kind kMarkerSym = {"marker_sym", "ZLMCG", "A", nullptr, 3, false};
const Kind kArrowSym = {"arrow_sym", "ZIMGQRS", "A", "%R%2:0:0M", 4, true};
// Z becomes A and O becomes D.
const Kind kArrowPair = {"arrow_pair", "ZOIMGQRS", "AD", "%R%2:0:0M%d%d", 4, true};

// The modes that create or delete markers are refused, so a shape keeps its one marker.
bool acceptedMode(const Kind& k, int mode) {
  return mode == M2D_MODE_MOVE || mode == M2D_MODE_PASSIVE || (k.takesAdjust && mode == M2D_MODE_ADJUST);
}

// The marker set of a kind from the caller's options and the formatted
// suffix, with the mode argument applied.
MarkerSet* build(const Kind& k, const char* window, const char* options, const char* suffix) {
  char* text = vok_transform_options(k.letters, k.replacements, options, k.prefix, suffix);
  if (!text) return nullptr;
  MarkerSet* ms = createMarkerSet(window, text, k.defaultMode);
  free(text);
  return ms;
}

// Mode 0 means that the caller named none, and the default given to createMarkerSet stands. An
// illegal mode merely warns and the new object survives, whereas setMode throws.
void applyMode(const Kind& k, MarkerSet* ms, int mode) {
  if (!ms || mode == 0) return;
  if (acceptedMode(k, mode)) storeMode(ms, mode);
  else fprintf(stderr, "%s(): warning - illegal value (%d) of mode parameter! [ignored]\n", k.name, mode);
}

// "%s%%%g:%g:%g:%gP"-like suffixes into a bounded buffer.
const size_t kSuffixSize = 100;

MarkerSet* boxLike(const Kind& k, const char* window, const float* vec, const float* ori, const char* options,
                   int mode, bool ellipse) {
  float ox = ori ? ori[0] : 0.0f, oy = ori ? ori[1] : 0.0f;
  char suffix[kSuffixSize];
  // The fixed part contains '%' signs, so it is passed through %s and not written into the format.
  // For a rectangle with vec = {2, 1} and no ori, the part added after it is "%0:0:2:0P". A float
  // printed with %g takes at most 12 characters, so the buffer is large enough.
  snprintf(suffix, sizeof suffix, ellipse ? "%s%%%g:%g:%g:0P%%O" : "%s%%%g:%g:%g:0P", "%2:3D%B%1\xA7%&",
           static_cast<double>(ox), static_cast<double>(oy), static_cast<double>(vec[0]));
  MarkerSet* ms = build(k, window, options, suffix);
  if (!ms) return nullptr;
  // The suffix carries vec[0] alone, so the second extent is stored directly once the marker
  // exists. With vec = {2, 1}, dir2 becomes (0, 1), and in the axis-aligned case dir[1] becomes 1
  // as well.
  if (ms->base.num >= 1 && ms->dir2) {
    ms->dir2[0] = 0;
    ms->dir2[1] = vec[1];
    if (ms->axis_aligned && ms->dir) ms->dir[1] = vec[1];
  }
  applyMode(k, ms, mode);
  return ms;
}

// The dimension checks of the wrappers: an array of fewer than 2 values, and
// an optional one of exactly 1.
bool tooShort(const char* kind, int arg, const void* a, int dim) {
  // A null array counts as dimension 0, so a missing required argument is reported here too.
  int d = a ? dim : 0;
  if (d > 1) return false;
  prog_throw("badarg:array:dim", "%s(): arg #%d: dimension (=%d) must be > 1!\n", kind, arg, d);
  return true;
}
// A null array passes, because the argument is optional; a single value cannot supply both
// coordinates.
bool oneValue(const char* kind, int arg, const void* a, int dim) {
  if (!a || dim != 1) return false;
  prog_throw("badarg:array:dim", "%s(): arg #%d: dimension (=1) must be > 1!\n", kind, arg);
  return true;
}

const float* floats(void** argv, int k) { return argv ? static_cast<const float*>(argv[k]) : nullptr; }

// Returns what storeMode returns, or 0 when there is no object or the mode is refused; a refused
// mode leaves the object unchanged.
int setMode(const Kind& k, void** argv, void* self) {
  int mode = intArg(argv, 0);
  if (!self) return 0;
  if (!acceptedMode(k, mode)) {
    prog_throw("badarg:value", "set_mode(): illegal value (%d) of arg #1!\n", mode);
    return 0;
  }
  return storeMode(static_cast<MarkerSet*>(self), mode);
}

// ---- the disc ---------------------------------------------------------------------

void DrawDisc(void* obj) {
  Disc* d = static_cast<Disc*>(obj);
  vokSize(15.0f);
  vokSymbol(3);
  vokColor(3);
  vokMark2(d->x, d->y);
  // Stores the pixel position at every drawing, because Interact measures its distance in pixels
  // and the scale of the window may have changed since.
  vok_dat_to_pix2i(&d->px, &d->py, d->x, d->y);
}

}  // namespace

extern "C" {

// Joins prefix, rewritten options and suffix into one malloc'ed text that the caller frees; null
// means out of memory. With the rectangle's letters, "%3C%2X%1G" becomes "%3B%1G": C turns into B,
// the X option is cut out and G passes.
char* vok_transform_options(const char* letters, const char* replacements, const char* options, const char* prefix,
                            const char* suffix) {
  Text out;
  // The empty put allocates the buffer, so that a call with nothing to join returns an empty text
  // and not null.
  if (!out.put("", 0)) return nullptr;
  if (prefix && !out.put(prefix, strlen(prefix))) goto fail;
  if (letters && options) {
    size_t option = out.len;  // where the current option's '%' went
    size_t nrep = replacements ? strlen(replacements) : 0;
    for (const char* p = options; *p; ++p) {
      char c = *p;
      if (c == '%') {
        option = out.len;
        if (!out.put(c)) goto fail;
      } else if (strchr(kKept, c)) {
        if (!out.put(c)) goto fail;
      } else if (const char* at = strchr(letters, c)) {
        size_t k = static_cast<size_t>(at - letters);
        if (!out.put(k < nrep ? replacements[k] : c)) goto fail;
      } else {
        out.len = option;  // the whole option goes
        // The terminator has to move back as well, since no further put may follow before the text
        // is returned.
        out.s[out.len] = 0;
      }
    }
  }
  if (suffix && !out.put(suffix, strlen(suffix))) goto fail;
  return out.s;
// A failed put leaves the earlier buffer in place, so it is released here.
fail:
  free(out.s);
  return nullptr;
}

MarkerSet* create_rectangle(const char* window, const float* vec, const float* ori, const char* options, int mode) {
  return vec ? boxLike(kRectangle, window, vec, ori, options, mode, false) : nullptr;
}

MarkerSet* create_ellipse(const char* window, const float* vec, const float* ori, const char* options, int mode) {
  return vec ? boxLike(kEllipse, window, vec, ori, options, mode, true) : nullptr;
}

// The parameter order differs from the script signature: options and mode come before x and y, and
// mm_marker_sym reorders them.
MarkerSet* create_marker_sym(const char* window, const char* options, int mode, float x, float y) {
  char suffix[kSuffixSize];
  // With x = 3 and y = 4 the part after the fixed text is "%3:4P".
  snprintf(suffix, sizeof suffix, "%s%%%g:%gP", "%1\xA7", static_cast<double>(x), static_cast<double>(y));
  MarkerSet* ms = build(kMarkerSym, window, options, suffix);
  applyMode(kMarkerSym, ms, mode);
  return ms;
}

MarkerSet* create_arrow_sym(const char* window, const float* vec, const float* orig, const char* options, int mode) {
  if (!vec) return nullptr;
  char suffix[kSuffixSize];
  // Both components of vec fit into the P option, so no direction is patched afterwards as in
  // boxLike. The "%d" belongs to the option text and reaches snprintf as an argument, where it is
  // not a conversion.
  snprintf(suffix, sizeof suffix, "%s%%%g:%g:%g:%gP", "%N%d%1\xA7", static_cast<double>(orig ? orig[0] : 0.0f),
           static_cast<double>(orig ? orig[1] : 0.0f), static_cast<double>(vec[0]), static_cast<double>(vec[1]));
  MarkerSet* ms = build(kArrowSym, window, options, suffix);
  applyMode(kArrowSym, ms, mode);
  return ms;
}

MarkerSet* create_arrow_pair(const char* window, const float* vec1, const float* vec2, const float* orig,
                             const char* options, int mode) {
  if (!vec1 || !vec2) return nullptr;
  char suffix[kSuffixSize];
  snprintf(suffix, sizeof suffix, "%s%%%g:%g:%g:%gP", "%N%1\xA7", static_cast<double>(orig ? orig[0] : 0.0f),
           static_cast<double>(orig ? orig[1] : 0.0f), static_cast<double>(vec1[0]), static_cast<double>(vec1[1]));
  MarkerSet* ms = build(kArrowPair, window, options, suffix);
  if (!ms) return nullptr;
  // The P option has room for the first vector; the second is written into dir2 once the marker
  // exists.
  if (ms->base.num >= 1 && ms->dir2) {
    ms->dir2[0] = vec2[0];
    ms->dir2[1] = vec2[1];
  }
  applyMode(kArrowPair, ms, mode);
  return ms;
}

// ---- wrappers -------------------------------------------------------------------------

#define M2D_TEXT_ARG(k) textDup(argv ? static_cast<const char*>(argv[k]) : nullptr, dimArg(dims, k))

void* mr_rectangle(int* dims, void** argv) {
  // The arrays are checked before the texts are copied, so the early return has nothing to free.
  // Messages count arguments from 1, hence arg #2 is argv[1].
  if (tooShort("rectangle", 2, floats(argv, 1), dimArg(dims, 1)) ||
      oneValue("rectangle", 3, floats(argv, 2), dimArg(dims, 2)))
    return nullptr;
  char* window = M2D_TEXT_ARG(0);
  char* options = M2D_TEXT_ARG(3);
  MarkerSet* ms = create_rectangle(window, floats(argv, 1), floats(argv, 2), options, intArg(argv, 4));
  // The copies belong to this wrapper and are released whether or not an object was created.
  free(window);
  free(options);
  return ms;
}

void* me_ellipse(int* dims, void** argv) {
  if (tooShort("ellipse", 2, floats(argv, 1), dimArg(dims, 1)) ||
      oneValue("ellipse", 3, floats(argv, 2), dimArg(dims, 2)))
    return nullptr;
  char* window = M2D_TEXT_ARG(0);
  char* options = M2D_TEXT_ARG(3);
  MarkerSet* ms = create_ellipse(window, floats(argv, 1), floats(argv, 2), options, intArg(argv, 4));
  free(window);
  free(options);
  return ms;
}

// The coordinates are scalars, so no dimension check is needed here.
void* mm_marker_sym(int* dims, void** argv) {
  char* window = M2D_TEXT_ARG(0);
  char* options = M2D_TEXT_ARG(3);
  MarkerSet* ms = create_marker_sym(window, options, intArg(argv, 4), floatArg(argv, 1), floatArg(argv, 2));
  free(window);
  free(options);
  return ms;
}

void* mr_arrow_sym(int* dims, void** argv) {
  if (tooShort("arrow_sym", 2, floats(argv, 1), dimArg(dims, 1)) ||
      oneValue("arrow_sym", 3, floats(argv, 2), dimArg(dims, 2)))
    return nullptr;
  char* window = M2D_TEXT_ARG(0);
  char* options = M2D_TEXT_ARG(3);
  MarkerSet* ms = create_arrow_sym(window, floats(argv, 1), floats(argv, 2), options, intArg(argv, 4));
  free(window);
  free(options);
  return ms;
}

void* mr_arrow_pair(int* dims, void** argv) {
  if (tooShort("arrow_pair", 2, floats(argv, 1), dimArg(dims, 1)) ||
      tooShort("arrow_pair", 3, floats(argv, 2), dimArg(dims, 2)) ||
      oneValue("arrow_pair", 4, floats(argv, 3), dimArg(dims, 3)))
    return nullptr;
  char* window = M2D_TEXT_ARG(0);
  char* options = M2D_TEXT_ARG(4);
  MarkerSet* ms =
      create_arrow_pair(window, floats(argv, 1), floats(argv, 2), floats(argv, 3), options, intArg(argv, 5));
  free(window);
  free(options);
  return ms;
}

#undef M2D_TEXT_ARG

// A shape is a MarkerSet with nothing added, so freeing, control, saving and loading all forward
// to the marker set functions with the same pointer.
void mr_FREE_rectangle(void* self) { ms_FREE_marker_set(self); }
void me_FREE_ellipse(void* self) { ms_FREE_marker_set(self); }
void mm_FREE_marker_sym(void* self) { ms_FREE_marker_set(self); }
void mr_FREE_arrow_sym(void* self) { ms_FREE_marker_set(self); }
void mr_FREE_arrow_pair(void* self) { ms_FREE_marker_set(self); }

int mr_CTRL_rectangle(int code, void* self) { return ms_CTRL_marker_set(code, self); }
int me_CTRL_ellipse(int code, void* self) { return ms_CTRL_marker_set(code, self); }
int mm_CTRL_marker_sym(int code, void* self) { return ms_CTRL_marker_set(code, self); }
int mr_CTRL_arrow_sym(int code, void* self) { return ms_CTRL_marker_set(code, self); }
int mr_CTRL_arrow_pair(int code, void* self) { return ms_CTRL_marker_set(code, self); }

int mr_SAVE_rectangle(FILE* fp, void* self) { return ms_SAVE_marker_set(fp, self); }
int me_SAVE_ellipse(FILE* fp, void* self) { return ms_SAVE_marker_set(fp, self); }
int mm_SAVE_marker_sym(FILE* fp, void* self) { return ms_SAVE_marker_set(fp, self); }
int mr_SAVE_arrow_sym(FILE* fp, void* self) { return ms_SAVE_marker_set(fp, self); }
int mr_SAVE_arrow_pair(FILE* fp, void* self) { return ms_SAVE_marker_set(fp, self); }

int mr_LOAD_rectangle(FILE* fp, void* self) { return ms_LOAD_marker_set(fp, self); }
int me_LOAD_ellipse(FILE* fp, void* self) { return ms_LOAD_marker_set(fp, self); }
int mm_LOAD_marker_sym(FILE* fp, void* self) { return ms_LOAD_marker_set(fp, self); }
int mr_LOAD_arrow_sym(FILE* fp, void* self) { return ms_LOAD_marker_set(fp, self); }
int mr_LOAD_arrow_pair(FILE* fp, void* self) { return ms_LOAD_marker_set(fp, self); }

// Serves the rectangle, the arrow symbol and the arrow pair, which share this prefix.
void* mr_dir(int* count, void* self) { return ms_dir(count, self); }
void* me_dir(int* count, void* self) { return ms_dir(count, self); }
void* mr_dir2(int* count, void* self) { return ms_dir2(count, self); }
void* me_dir2(int* count, void* self) { return ms_dir2(count, self); }

// Rectangle, arrow symbol and arrow pair share "mr_:" and take 3, 4 and 6.
int mr_set_mode(int*, void** argv, void* self) { return setMode(kRectangle, argv, self); }
int me_set_mode(int*, void** argv, void* self) { return setMode(kEllipse, argv, self); }
int mm_set_mode(int*, void** argv, void* self) { return setMode(kMarkerSym, argv, self); }

// ---- the disc ---------------------------------------------------------------------

void* ms_disc(int* dims, void** argv) {
  // The zero fill leaves px and py at 0 until DrawDisc computes the real pixel position.
  auto* d = static_cast<Disc*>(calloc(1, sizeof(Disc)));
  if (!d) return nullptr;
  // In pixels, unlike x and y, which are data coordinates.
  d->pick_radius = 10.0f;
  d->x = 3.0f;
  d->y = 1.0f;
  char* window = textDup(argv ? static_cast<const char*>(argv[0]) : nullptr, dimArg(dims, 0));
  // The disc pointer goes to both callbacks and is also what ms_FREE_disc passes to vok_rm_cb.
  vok_add_cb(window, DrawDisc, Interact, d);
  free(window);
  return d;
}

void ms_FREE_disc(void* self) {
  if (!self) return;
  // The callbacks must be removed before the memory goes, or a later redraw or mouse event would
  // use a freed disc.
  vok_rm_cb(self);
  free(self);
}

// Returns 1 when the disc was moved and 0 when the event was not for it, which includes an event
// without a pressed button.
int Interact(int xPix, int yPix, int* buttons, void* obj) {
  Disc* d = static_cast<Disc*>(obj);
  if (!d || !buttons || (!buttons[0] && !buttons[1] && !buttons[2])) return 0;
  float dx = static_cast<float>(d->px - xPix), dy = static_cast<float>(d->py - yPix);
  // The radius itself is outside: offsets of 6 and 8 give a distance of 10 and miss, while 5 and 8
  // give about 9.4 and hit.
  if (sqrtf(dx * dx + dy * dy) >= d->pick_radius) return 0;
  // The centre jumps to the pointer, so the next event is measured from here. A pointer that moves
  // 10 pixels or more between two events loses the disc.
  d->px = xPix;
  d->py = yPix;
  vok_pix_to_dat2f(xPix, yPix, &d->x, &d->y);
  return 1;
}

}  // extern "C"
