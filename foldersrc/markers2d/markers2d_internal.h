// Helpers shared by the sources of markers2d (hidden: not part of the exports).
#ifndef MARKERS2D_INTERNAL_H
#define MARKERS2D_INTERNAL_H

#include <stddef.h>

#include "markers2d.h"

namespace m2d {

// ---- option texts ---------------------------------------------------------------

// One option of an option text: its letter and up to four numbers.
struct Option {
  char letter;
  int count;     // numbers written (at most 4 are kept)
  float v[4];
};

// Walks the options "%n1:n2:n3:n4X" of a text whose letter is in `letters`,
// in text order. The section sign may come as UTF-8 (C2 A7); it is read as
// the letter 0xA7.
class OptionScan {
 public:
  OptionScan(const char* text, const char* letters);
  ~OptionScan();
  OptionScan(const OptionScan&) = delete;
  OptionScan& operator=(const OptionScan&) = delete;
  bool next(Option& o);

 private:
  char* text_ = nullptr;
  const char* letters_;
  const char* at_ = nullptr;
};

inline float absf(float v) { return v < 0 ? -v : v; }
// A double as a float, beyond the float range as an infinity.
inline float toFloat(double v) {
  if (v > 3.4028234663852886e38) return __builtin_inff();
  if (v < -3.4028234663852886e38) return -__builtin_inff();
  return static_cast<float>(v);
}
// (int) v: truncated toward zero; values beyond the int range saturate.
int truncInt(float v);
inline int absInt(int v) { return v < 0 ? (v == -2147483647 - 1 ? 2147483647 : -v) : v; }

// A malloc'ed copy of a program's text of at most `dim` characters (dim <= 0:
// up to its terminating 0); null for null.
char* textDup(const char* s, int dim);
// Argument helpers of the wrappers.
inline int intArg(void** argv, int k) { return argv && argv[k] ? *static_cast<int*>(argv[k]) : 0; }
inline float floatArg(void** argv, int k) { return argv && argv[k] ? *static_cast<float*>(argv[k]) : 0.0f; }
inline int dimArg(int* dims, int k) { return dims ? dims[k] : 0; }

// ---- marker base --------------------------------------------------------------------

// Fills a zeroed record with the defaults and the options G, L, C, M.
void initMarkerBase(MarkerBase* mb, const char* options);
// Frees what the record owns (not the record).
void releaseMarkerBase(MarkerBase* mb);
// The colour, symbol and size letters C and M applied to the defaults.
void applyStyleOption(MarkerBase* mb, const Option& o);

// ---- marker set -----------------------------------------------------------------

// Builds a marker set from options and a mode and registers it in the window
// (a runtime window title or "VOK:title x y w h").
MarkerSet* createMarkerSet(const char* window, const char* options, int mode);
void freeMarkerSet(MarkerSet* ms);
// Grows every per-marker array of the set to `capacity` markers (new entries 0).
bool growMarkerSet(MarkerSet* ms, int capacity);
// Stores a mode; the window is redrawn when adjust mode is entered or left.
// Returns the previous mode.
int storeMode(MarkerSet* ms, int mode);
// Runs the marker set's update hook when the interpreter set one.
void markersChanged();

// ---- drawing and interaction ------------------------------------------------------

void DrawMarkerSet(void* set);

// Data offset of drawn and picked positions: half a pixel of the image in
// grid mode (not anchored), else 0.
float pixelOffset(const MarkerSet* ms);
// Direction scale in pixels per unit (a scale below 1 is a fraction of the
// window width); 0: directions in data units.
float directionScale(const MarkerSet* ms);
// Start and end of the handle of direction set `set` (1 or 2) of marker i.
void handleEnds(const MarkerSet* ms, int i, int set, float start[2], float end[2]);

// ---- callbacks ----------------------------------------------------------------------

// Runs the units named in a callback list, feeding the event of obj (any
// record that begins with a MarkerBase) into their free inputs on request.
void processCallbacks(const char* list, const MarkerBase* obj);

// ---- splines and interpolating polynomials ------------------------------------------

// A spline record with room for `points` + 1 knots; closedMatrix (n x n
// floats, kept by the caller) makes it closed.
M2dSpline* newSpline(int points, float* closedMatrix);
// Room for `points` + 1 knots (the values are kept).
bool resizeSpline(M2dSpline* s, int points);
void freeSpline(M2dSpline* s);
// Parametric spline of coordinate `coord` (0: x, 1: y) of n interleaved
// points, t over [0, 1]; closed when the record is.
void update_spline(M2dSpline* s, const float* xy, int n, int coord);
// Spline of y over x of n interleaved points, points of an x already taken
// left out; with fewer than 4 left it warns, frees the record and gives null.
M2dSpline* update_spline(M2dSpline* s, const float* xy, int n);
float eval_spline(const M2dSpline* s, float x);
// The parameters where the derivative is zero, ascending; out holds 2n + 4.
int find_all_extrema(float* out, const M2dSpline* s);
// The parameters in [0, 1] where the spline equals level; malloc'ed, null
// when none.
float* find_intersections(int* count, const M2dSpline* s, float level);
// Coefficients of the polynomial through (s_i, v_i), i < n, solved in matrix
// (n x n), scratch (n) and work (n + 1); false leaves coef unchanged.
bool interpolate(int n, const float* s, int sStride, const float* v, int vStride, float* coef, float* matrix,
                 float* scratch, int* work);
float horner(const float* c, int n, float x);

}  // namespace m2d

#endif
