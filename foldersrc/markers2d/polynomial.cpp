// The polynomial: an interactive curve through a fixed number of user points,
// a function y(x) or a parametric (x(t), y(t)), interpolated by a polynomial
// or a cubic spline, open or closed; points and a centre handle are dragged,
// a parametric spline gains and loses points by clicks on the curve, and a
// closed contour tests points and selects the pixels of images.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "markers2d_internal.h"
#include "vok.h"

namespace m2d {

namespace {

Polynom* asPoly(void* self) { return static_cast<Polynom*>(self); }

// A non-null ycurve is what makes the curve parametric. Whether it points to a spline or to plain
// coefficients depends on p->spline, so ySpline and yCoef are valid only after that flag has been
// tested.
bool parametric(const Polynom* p) { return p->ycurve != nullptr; }
M2dSpline* ySpline(const Polynom* p) { return static_cast<M2dSpline*>(p->ycurve); }
float* yCoef(const Polynom* p) { return static_cast<float*>(p->ycurve); }
// Meaningful only while p->centre is set; without a centre handle the same two floats are the
// first point.
float* centreOf(const Polynom* p) { return p->store; }
int pointOffset(const Polynom* p) { return p->centre ? 2 : 0; }

// On failure *a still points to the old, intact block. The tail is cleared because realloc leaves
// new memory undefined, and a zero count still allocates one element.
template <class T>
bool grow(T** a, size_t oldCount, size_t newCount) {
  T* q = static_cast<T*>(realloc(*a, (newCount ? newCount : 1) * sizeof(T)));
  if (!q) return false;
  if (newCount > oldCount) memset(q + oldCount, 0, (newCount - oldCount) * sizeof(T));
  *a = q;
  return true;
}

// The per-point arrays for n points; they only grow, so that a failure
// leaves every array at least as large as before.
bool reserveArrays(Polynom* p, int n) {
  if (n <= p->room) return true;
  size_t o = static_cast<size_t>(p->room), k = static_cast<size_t>(n);
  if (!grow(&p->coef, o, k) || !grow(&p->scratch, o, k) || !grow(&p->matrix, o * o, k * k) ||
      !grow(&p->work, o + 1, k + 1))
    return false;
  // In spline mode ycurve is an M2dSpline and must not be reallocated as floats; it is resized
  // further down instead.
  if (parametric(p) && !p->spline) {
    float* y = yCoef(p);
    if (!grow(&y, o, k)) return false;
    p->ycurve = y;
  }
  p->room = n;
  if (p->spline && parametric(p)) {
    if (!resizeSpline(p->xspline, n) || !resizeSpline(ySpline(p), n)) return false;
    // The matrix may have moved in the realloc above, so both splines get its address again. They
    // can share it because computeCurve solves them one after the other.
    if (p->closed) p->xspline->closed = ySpline(p)->closed = p->matrix;
  }
  return true;
}

// Room for `capacity` points in the position storage (2 x capacity + 4).
bool reservePoints(Polynom* p, int capacity) {
  MarkerBase* mb = &p->base;
  if (capacity <= mb->capacity) return true;
  if (!grow(&p->store, 2 * static_cast<size_t>(mb->capacity) + 4, 2 * static_cast<size_t>(capacity) + 4))
    return false;
  // pos points into store, two floats in when there is a centre, so it has to be derived again
  // whenever store moves.
  mb->pos = p->store + pointOffset(p);
  mb->capacity = capacity;
  return true;
}

void evalParametric(const Polynom* p, float t, float* x, float* y) {
  int n = p->base.num;
  if (p->spline) {
    *x = eval_spline(p->xspline, t);
    *y = eval_spline(ySpline(p), t);
  } else {
    *x = horner(p->coef, n, t);
    *y = horner(yCoef(p), n, t);
  }
}

float evalFunction(const Polynom* p, float x) {
  if (p->spline && p->xspline) return eval_spline(p->xspline, x);
  return horner(p->coef, p->base.num, x);
}

// The limits start reversed so that the first point sets both. With autorange off, the range given
// to po_set_plot stays untouched.
void autoRange(Polynom* p) {
  if (!p->autorange) return;
  const MarkerBase* mb = &p->base;
  p->xmin = M2D_FLT_MAX;
  p->xmax = -M2D_FLT_MAX;
  for (int i = 0; i < mb->num; ++i) {
    p->xmin = std::min(p->xmin, mb->pos[2 * i]);
    p->xmax = std::max(p->xmax, mb->pos[2 * i]);
  }
}

// Puts the handle on the curve, halfway in x between points k and k + 1 in storage order: with 5
// points k is 2, so it lies between the third and the fourth. It reads point k + 1, hence the need
// for at least 2 points, and it must run after the curve is solved.
void functionCentre(Polynom* p) {
  if (!p->centre) return;
  const MarkerBase* mb = &p->base;
  int k = (mb->num - 1) / 2;
  float* c = centreOf(p);
  c[0] = 0.5f * (mb->pos[2 * k] + mb->pos[2 * k + 2]);
  c[1] = evalFunction(p, c[0]);
}

// The centre is the mean of n samples of the curve at i / divisor. For 4 points a spline passes 4
// and samples 0, 0.25, 0.5 and 0.75; a polynomial passes 3 and samples 0, 1/3, 2/3 and 1.
void parametricCentre(Polynom* p, int divisor) {
  if (!p->centre) return;
  int n = p->base.num;
  double sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    float x, y;
    evalParametric(p, divisor > 0 ? static_cast<float>(i) / static_cast<float>(divisor) : 0.0f, &x, &y);
    sx += x;
    sy += y;
  }
  float* c = centreOf(p);
  c[0] = toFloat(sx / n);
  c[1] = toFloat(sy / n);
}

// The curve from the current points.
void computeCurve(Polynom* p) {
  MarkerBase* mb = &p->base;
  const int n = mb->num;
  if (n < 1) return;
  const float* pos = mb->pos;
  if (p->spline && parametric(p)) {
    update_spline(p->xspline, pos, n, 0);
    update_spline(ySpline(p), pos, n, 1);
    parametricCentre(p, n);
    return;
  }
  if (p->spline && p->xspline) {
    // A function spline that cannot be built is freed by update_spline; the
    // curve goes on as a polynomial.
    p->xspline = update_spline(p->xspline, pos, n);
    if (p->xspline) {
      autoRange(p);
      functionCentre(p);
      return;
    }
    // Clearing the flag is permanent, since only the constructor sets it. The coefficient and
    // matrix arrays are reserved in spline mode too, so the polynomial below needs no further
    // allocation.
    p->spline = 0;
  }
  if (parametric(p)) {
    // Both solves use the same matrix, scratch and work arrays, so nothing in these survives from
    // x to y. A solve that fails leaves its coefficients as they were, and the previous ones stay
    // in use.
    interpolate(n, nullptr, 0, pos, 2, p->coef, p->matrix, p->scratch, p->work);
    interpolate(n, nullptr, 0, pos + 1, 2, yCoef(p), p->matrix, p->scratch, p->work);
    parametricCentre(p, n - 1);
    return;
  }
  autoRange(p);
  interpolate(n, pos, 2, pos + 1, 2, p->coef, p->matrix, p->scratch, p->work);
  functionCentre(p);
}

// After a change of the point count.
bool countChanged(Polynom* p) {
  // The arrays must fit the new count before anything is solved in them. The update hook runs
  // between the two steps, when the count is already new but the curve is still the old one.
  if (!reserveArrays(p, p->base.num)) return false;
  if (po_UPDATE_polynomial) po_UPDATE_polynomial();
  computeCurve(p);
  return true;
}

void DrawPolynom(void* obj) {
  Polynom* p = asPoly(obj);
  const MarkerBase* mb = &p->base;
  if (!mb->enabled) return;
  // This mode hides the points and the centre handle; the curve itself is still drawn.
  if (mb->mode != M2D_MODE_NOMARKERS) {
    vokColor(mb->color);
    vokSymbol(mb->symbol);
    vokSize(static_cast<float>(mb->size));
    vokLinewidth(mb->width1);
    for (int i = 0; i < mb->num; ++i) vokMark2(mb->pos[2 * i], mb->pos[2 * i + 1]);
    if (p->centre && p->drag_mode != M2D_MODE_ADJUST) {
      vokColor(p->centre_color);
      vokSymbol(p->centre_symbol);
      vokMark2(centreOf(p)[0], centreOf(p)[1]);
    }
  }
  vokLinewidth(mb->width2 != 0 ? mb->width2 : mb->width1);
  vokColor(p->curve_color);
  vokSymbol(1);
  vokSize(0);
  const int steps = p->steps > 0 ? p->steps : 1;
  // The loop takes steps + 1 samples, so that the last one falls on the end of the range: 100
  // segments need 101 positions.
  for (int k = 0; k <= steps; ++k) {
    float x, y;
    if (parametric(p)) {
      evalParametric(p, static_cast<float>(k) / static_cast<float>(steps), &x, &y);
    } else {
      x = p->xmin + (p->xmax - p->xmin) * static_cast<float>(k) / static_cast<float>(steps);
      y = evalFunction(p, x);
    }
    if (k == 0) vokMark2(x, y);
    else vokDraw2(x, y);
  }
}

// A closed spline has one knot more than points, because its first point is repeated at the end.
int knotsOf(const M2dSpline* s) { return s ? (s->closed ? s->n + 1 : s->n) : 0; }

// Inserts (mx, my) after point k or removes point k of a parametric spline
// curve; a change that would leave fewer than 2 points is not made.
int insertOrDelete(Polynom* p, int xp, int yp) {
  MarkerBase* mb = &p->base;
  // The active flag limits a press to one edit: further events with the button held return here
  // until InteractPolynom clears the flag on release.
  if (mb->active) return 0;
  mb->active = 1;
  // Press callbacks see the point count before the edit as the index, one past the last point.
  mb->index = mb->num;
  processCallbacks(mb->press_list, mb);
  const int m = knotsOf(p->xspline);
  // Fewer than 2 knots would make the divisor m - 1 below zero or negative.
  if (m < 2) return 0;
  float best = 10000000.0f;
  int found = -1;
  for (int j = 0; j < 20 * m; ++j) {
    // Takes 20 samples per knot interval, each a quarter step in, so that j / 20 is the interval;
    // this counts on evenly spaced knots. With m = 5, j = 45 gives t = 45.25 * 0.05 / 4 = 0.5656,
    // in interval 2 (0.5 to 0.75). The last 20 samples lie beyond t = 1 and yield k = m - 1.
    float t = (static_cast<float>(j) + 0.25f) * 0.05f / static_cast<float>(m - 1);
    float x, y;
    evalParametric(p, t, &x, &y);
    float d = vokPixelDist2(xp, yp, x, y);
    // A pick radius of 0 accepts a click at any distance; otherwise the nearest sample must be
    // strictly closer than the radius.
    if (mb->pick_radius != 0 && !(d < mb->pick_radius)) continue;
    if (d < best) {
      best = d;
      found = j;
    }
  }
  if (found < 0) return 0;
  const int k = found / 20;
  if (mb->mode == M2D_MODE_CREATE) {
    // All memory is reserved before the points are touched, so a failure leaves the curve
    // unchanged. The call may move the storage, so mb->pos has to be read afterwards.
    if (!reservePoints(p, mb->num + 1) || !reserveArrays(p, mb->num + 1)) return 0;
    // The new point goes behind the start of the clicked interval; the limit turns a hit past the
    // last point into an append. With 4 points and k = 1, points 2 and 3 move up and the new one
    // becomes point 2.
    int at = std::min(k + 1, mb->num);
    memmove(mb->pos + 2 * at + 2, mb->pos + 2 * at, 2 * static_cast<size_t>(mb->num - at) * sizeof(float));
    mb->pos[2 * at] = mb->mx;
    mb->pos[2 * at + 1] = mb->my;
    ++mb->num;
  } else {
    if (mb->num - 1 < 2) return 0;
    // On a closed curve k can equal the point count, for the repeated first point; the remainder
    // maps it back to point 0.
    int at = k % mb->num;
    memmove(mb->pos + 2 * at, mb->pos + 2 * at + 2, 2 * static_cast<size_t>(mb->num - at - 1) * sizeof(float));
    --mb->num;
  }
  countChanged(p);
  return 1;
}

}  // namespace

}  // namespace m2d

using namespace m2d;

extern "C" {

// Handles one mouse event. The first event that hits a handle stores it in selected, and later
// events drag that handle until all buttons are up, even if the mouse has left it. Returns 1 when
// the event was used.
int InteractPolynom(int xp, int yp, int* buttons, void* obj) {
  Polynom* p = asPoly(obj);
  if (!p || !buttons) return 0;
  MarkerBase* mb = &p->base;
  if (!mb->enabled) return 0;
  if (!buttons[0] && !buttons[1] && !buttons[2]) {
    // Release callbacks run while selected still names the dragged handle, and only if a press was
    // recorded.
    if (mb->active) processCallbacks(mb->release_list, mb);
    mb->selected = 0;
    mb->active = 0;
    return 0;
  }
  mb->but1 = buttons[0];
  mb->but2 = buttons[1];
  mb->but3 = buttons[2];
  vok_pix_to_dat2f(xp, yp, &mb->mx, &mb->my);
  mb->index = -1;
  if (mb->selected == 0) {
    float best = 10000000.0f;
    int pick = -2;
    const float size = static_cast<float>(mb->size);
    if (p->centre) {
      float d = vokPixelDist2(xp, yp, centreOf(p)[0], centreOf(p)[1]);
      // A handle is hit within half the symbol size: size 11 reaches 5.5 pixels. The centre is
      // tested first and wins ties, as a point must be strictly nearer.
      if (2 * d <= size && d < best) {
        best = d;
        pick = -1;
      }
    }
    for (int i = 0; i < mb->num; ++i) {
      float d = vokPixelDist2(xp, yp, mb->pos[2 * i], mb->pos[2 * i + 1]);
      if (2 * d <= size && d < best) {
        best = d;
        pick = i;
      }
    }
    // The stored value is shifted by 2: 0 is nothing, 1 the centre and 2 the first point.
    mb->selected = pick + 2;
    mb->index = pick >= -1 ? pick : -1;
  }
  if (p->spline && parametric(p) &&
      (mb->mode == M2D_MODE_CREATE || (mb->mode == M2D_MODE_DELETE && mb->num > 0)))
    return insertOrDelete(p, xp, yp);
  if (mb->selected == 0) {
    // The press is recorded but not consumed. With selected still 0, the next event searches
    // again, so a held button that is moved onto a point picks it up.
    mb->active = 1;
    return 0;
  }
  // Button 3 switches between dragging the whole curve and one point, once per press because
  // active is then set. A drag_mode of 0, without the R option, is never switched.
  if (buttons[2] && p->drag_mode != 0 && !mb->active) {
    p->drag_mode = p->drag_mode == M2D_MODE_MOVE ? M2D_MODE_ADJUST : M2D_MODE_MOVE;
    mb->active = 1;
    return 1;
  }
  const int pick = mb->selected - 2;
  int index = pick;
  // Two settings meet here: drag_mode decides what a dragged point does, while mode M2D_MODE_MOVE
  // on a curve with a centre makes any picked handle shift everything by the distance from centre
  // to mouse.
  if (!p->centre || (pick >= 0 && mb->mode != M2D_MODE_MOVE)) {
    if (pick >= 0 && pick < mb->num) {
      if (p->drag_mode == M2D_MODE_MOVE) {
        // The offset is taken before the loop because the loop also moves the picked point.
        float dx = mb->mx - mb->pos[2 * pick], dy = mb->my - mb->pos[2 * pick + 1];
        for (int i = 0; i < mb->num; ++i) {
          mb->pos[2 * i] += dx;
          mb->pos[2 * i + 1] += dy;
        }
      } else {
        mb->pos[2 * pick] = mb->mx;
        mb->pos[2 * pick + 1] = mb->my;
      }
    }
  } else {
    float* c = centreOf(p);
    float dx = mb->mx - c[0], dy = mb->my - c[1];
    for (int i = 0; i < mb->num; ++i) {
      mb->pos[2 * i] += dx;
      mb->pos[2 * i + 1] += dy;
    }
    c[0] += dx;
    c[1] += dy;
    index = -1;
  }
  // The curve is solved before the callbacks so that they see the new shape. The index is set
  // again because it was reset to -1 at the start of this event.
  computeCurve(p);
  mb->index = index;
  processCallbacks(mb->drag_list, mb);
  mb->active = 1;
  return 1;
}

// Arguments are the window, the number of points and the options. At least 2 points are required,
// since later code divides by n - 1 and reads neighbouring points.
void* po_polynomial(int* dims, void** argv) {
  const int order = intArg(argv, 1);
  if (order < 2) {
    prog_throw("badarg:value", "polynomial() arg#1: value must be > 1");
    return nullptr;
  }
  auto* p = static_cast<Polynom*>(calloc(1, sizeof(Polynom)));
  if (!p) return nullptr;
  char* options = textDup(argv ? static_cast<const char*>(argv[2]) : nullptr, dimArg(dims, 2));
  MarkerBase* mb = &p->base;
  initMarkerBase(mb, options);
  // These defaults replace what initMarkerBase took from the options, which is why the loop below
  // reads C and M once more.
  mb->symbol = 8;
  mb->size = 11;
  mb->color = 2;
  mb->pick_radius = 5.0f;
  mb->enabled = 1;
  p->steps = 100;
  p->xmin = M2D_FLT_MAX;
  p->xmax = -M2D_FLT_MAX;
  p->autorange = 1;
  p->centre_color = p->centre_symbol = 2;
  p->curve_color = 2;
  const int n = order;
  // Only a bare "%P" makes the curve parametric; "%1:2P" has numbers after the percent sign and
  // merely places a point at (1, 2).
  bool isParametric = options && strstr(options, "%P");
  bool ok = reservePoints(p, n);
  mb->num = n;
  int filled = 0;
  Option o;
  for (OptionScan s(options, "CLMPQRST"); ok && s.next(o);) {
    const float* v = o.v;
    switch (o.letter) {
      case 'C':
        if (o.count == 1) mb->color = p->curve_color = truncInt(v[0]);
        else if (o.count >= 2) {
          mb->color = truncInt(v[0]);
          p->curve_color = truncInt(v[1]);
        }
        break;
      case 'L':
        // Spreads the points not yet placed evenly along a line, both ends included: with 5 open
        // points "%0:0:4:8L" gives (0, 0), (1, 2), (2, 4), (3, 6), (4, 8). Later L and P options
        // then find nothing left to place.
        if (o.count == 4 && n - filled >= 2) {
          const int r = n - filled;
          for (int k = 0; k < r; ++k) {
            float f = static_cast<float>(k) / static_cast<float>(r - 1);
            mb->pos[2 * (filled + k)] = v[0] + (v[2] - v[0]) * f;
            mb->pos[2 * (filled + k) + 1] = v[1] + (v[3] - v[1]) * f;
          }
          filled = n;
        }
        break;
      case 'M':
        if (o.count >= 1) mb->size = absInt(truncInt(v[0]));
        if (o.count >= 2) mb->symbol = absInt(truncInt(v[1]));
        break;
      case 'P':
        if (o.count >= 2 && filled < n) {
          mb->pos[2 * filled] = v[0];
          mb->pos[2 * filled + 1] = v[1];
          ++filled;
        }
        break;
      case 'Q':
        if (o.count >= 1) mb->pick_radius = absf(v[0]);
        break;
      case 'R':
        p->drag_mode = M2D_MODE_MOVE;
        break;
      case 'S':
        p->spline = 1;
        // "%0S" asks for a closed spline, a plain "%S" for an open one.
        if (o.count == 1 && v[0] == 0) p->closed = 1;
        break;
      case 'T':
        p->centre = 1;
        if (o.count >= 1) p->centre_symbol = absInt(truncInt(v[0]));
        if (o.count >= 2) p->centre_color = truncInt(v[1]);
        break;
      default:
        break;
    }
  }
  free(options);
  // A closed function curve has no closing knot: its spline is open.
  if (!isParametric) p->closed = 0;
  // ycurve has to exist before reserveArrays, which tests it to recognise a parametric curve.
  // Splines start open here; reserveArrays closes them once the matrix is allocated.
  if (ok && p->spline) {
    p->xspline = newSpline(n, nullptr);
    if (isParametric) p->ycurve = newSpline(n, nullptr);
    ok = p->xspline && (!isParametric || p->ycurve);
  } else if (ok && isParametric) {
    p->ycurve = calloc(static_cast<size_t>(n), sizeof(float));
    ok = p->ycurve != nullptr;
  }
  ok = ok && reserveArrays(p, n);
  if (!ok) {
    po_FREE_polynomial(p);
    return nullptr;
  }
  // The options wrote the points from the start of the storage, so they now move up two floats to
  // free the centre slot. The regions overlap, hence memmove; the 4 spare floats give the room.
  if (p->centre) {
    memmove(p->store + 2, p->store, 2 * static_cast<size_t>(n) * sizeof(float));
    p->store[0] = p->store[1] = 0;
    mb->pos = p->store + 2;
  }
  computeCurve(p);
  char* window = textDup(argv ? static_cast<const char*>(argv[0]) : nullptr, dimArg(dims, 0));
  // Registered last, so that a redraw or mouse event finds a solved curve.
  vok_add_cb(window, DrawPolynom, InteractPolynom, p);
  free(window);
  return p;
}

void po_FREE_polynomial(void* self) {
  Polynom* p = asPoly(self);
  if (!p) return;
  // Unregistering comes first so that the window holds no callback to an object being freed.
  vok_rm_cb(p);
  freeSpline(p->xspline);
  if (p->spline && parametric(p)) freeSpline(ySpline(p));
  else free(p->ycurve);
  free(p->coef);
  free(p->scratch);
  free(p->matrix);
  free(p->work);
  // With a centre, pos is not the start of the allocation; free needs the address malloc gave,
  // which is store.
  p->base.pos = p->store;
  releaseMarkerBase(&p->base);
  free(p);
}

int po_CTRL_polynomial(int code, void* self) {
  if (self && code == INIT && asPoly(self)->base.enabled) vok_redraw_obj(self);
  return 0;
}

// Only the base record is written. Centre, spline and range settings are not, so a record must be
// loaded into an object built with fitting options.
int po_SAVE_polynomial(FILE* fp, void* self) {
  if (!fp || !self) return -1;
  return save_marker_base(fp, &asPoly(self)->base);
}

// The base record is read into a copy: a failed load, or a record of fewer
// than 2 points, leaves the polynomial as it was.
int po_LOAD_polynomial(FILE* fp, void* self) {
  if (!fp || !self) return -1;
  Polynom* p = asPoly(self);
  MarkerBase* mb = &p->base;
  MarkerBase copy = *mb;
  copy.pos = static_cast<float*>(calloc(2 * static_cast<size_t>(mb->capacity) + 4, sizeof(float)));
  // The lists are duplicated because the copy would otherwise share them with the live object, and
  // releasing it after a failure would free them twice.
  copy.press_list = textDup(mb->press_list, 0);
  copy.drag_list = textDup(mb->drag_list, 0);
  copy.release_list = textDup(mb->release_list, 0);
  int r = -1;
  if (copy.pos) {
    memcpy(copy.pos, mb->pos, 2 * static_cast<size_t>(mb->num) * sizeof(float));
    r = load_marker_base(fp, &copy);
    if (r >= 0 && copy.num < 2) {
      vok_warning("polynomial: a curve needs 2 points or more (%d in the record)!\n", copy.num);
      r = -1;
    }
  }
  // The storage with the centre slot in front of the loaded points.
  float* store = nullptr;
  int capacity = std::max(copy.capacity, mb->capacity);
  if (r >= 0) store = static_cast<float*>(calloc(2 * static_cast<size_t>(capacity) + 4, sizeof(float)));
  // The last step that can fail, done before anything of the polynomial is replaced. A failed load
  // leaves store null and ends here as well.
  if (!store || !reserveArrays(p, copy.num)) {
    free(store);
    releaseMarkerBase(&copy);
    return -1;
  }
  store[0] = p->store[0];
  store[1] = p->store[1];
  memcpy(store + pointOffset(p), copy.pos, 2 * static_cast<size_t>(copy.num) * sizeof(float));
  free(copy.pos);
  free(p->store);
  // The assignment below hands the copy's lists over to the polynomial, so the old ones are freed
  // first and the copy is not released.
  free(mb->press_list);
  free(mb->drag_list);
  free(mb->release_list);
  *mb = copy;
  p->store = store;
  mb->pos = store + pointOffset(p);
  mb->capacity = capacity;
  countChanged(p);
  vok_redraw_obj(p);
  return r;
}

void po_draw(int*, void**, void* self) {
  if (!self) return;
  computeCurve(asPoly(self));
  vok_redraw_obj(self);
}

int po_set_plot(int*, void** argv, void* self) {
  Polynom* p = asPoly(self);
  if (!p) return 0;
  const float xmin = floatArg(argv, 0), xma = floatArg(argv, 1);
  const int steps = intArg(argv, 2);
  p->steps = steps >= 1 ? steps + 1 : 100;
  p->xmin = xmin;
  p->xmax = xma;
  // Equal limits, such as two omitted ones (0 and 0), turn the automatic range on. The limits are
  // filled in by the next computeCurve, for instance through po_draw.
  p->autorange = xmin == xma;
  return p->autorange;
}

int po_set_mode(int*, void** argv, void* self) {
  Polynom* p = asPoly(self);
  const int mode = intArg(argv, 0);
  if (!p) return 0;
  if (mode < 1 || mode > 7) {
    prog_throw("badarg:value", "set_mode(): arg #1: illegal mode: %d\n", mode);
    return 0;
  }
  const int previous = p->base.mode;
  p->base.mode = mode;
  // Entering or leaving the mode without markers is the one mode change that DrawPolynom shows.
  if ((previous == M2D_MODE_NOMARKERS) != (mode == M2D_MODE_NOMARKERS)) vok_redraw_obj(p);
  return previous;
}

// Returns the live array, which may move when points are added. For a parametric curve it holds
// x(t) only, and computeCurve does not fill it in spline mode.
void* po_coef(int* count, void* self) {
  Polynom* p = asPoly(self);
  if (count) *count = p ? p->base.num : 0;
  return p ? p->coef : nullptr;
}

float po_eval(int*, void** argv, void* self) {
  Polynom* p = asPoly(self);
  if (!p) return 0;
  if (parametric(p)) {
    prog_throw("badop", "polynomial:eval(): too few arguments for parametric polynomial!!\n");
    return 0;
  }
  return evalFunction(p, floatArg(argv, 0));
}

namespace {

// Checks of the parametric forms of eval: t reduced into [0, 1) unless whole.
bool parametricT(Polynom* p, void** argv, float* t) {
  if (!parametric(p)) {
    prog_throw("badop", "polynomial:eval(): too many arguments for non-parametric polynomial!!\n");
    return false;
  }
  *t = floatArg(argv, 0);
  // 1.25 becomes 0.25 and -0.25 becomes 0.75. Whole values pass unchanged, so t = 1 still reaches
  // the end of an open curve instead of wrapping to its start.
  if (*t != floorf(*t)) *t -= floorf(*t);
  return true;
}

}  // namespace

float po_1_eval(int* dims, void** argv, void* self) {
  Polynom* p = asPoly(self);
  if (!p) return 0;
  float t;
  if (!parametricT(p, argv, &t)) return 0;
  float* xy = argv ? static_cast<float*>(argv[1]) : nullptr;
  int dim = xy ? dimArg(dims, 1) : 0;
  if (dim < 2) {
    prog_throw("badarg:array:dim", "polynomial:eval(): dim of arg #2 (%d) must be >= 2!\n", dim);
    return 0;
  }
  evalParametric(p, t, &xy[0], &xy[1]);
  return 0;
}

float po_2_eval(int* dims, void** argv, void* self) {
  Polynom* p = asPoly(self);
  if (!p) return 0;
  float t;
  if (!parametricT(p, argv, &t)) return 0;
  float x, y;
  evalParametric(p, t, &x, &y);
  float* xo = argv ? static_cast<float*>(argv[1]) : nullptr;
  float* yo = argv ? static_cast<float*>(argv[2]) : nullptr;
  if (xo && dimArg(dims, 1) > 0) *xo = x;
  if (yo && dimArg(dims, 2) > 0) *yo = y;
  return 0;
}

namespace {

bool closedContour(Polynom* p, const char* what) {
  if (p->spline && parametric(p)) return true;
  prog_throw("badop", "polynom:%s(): only permitted for closed spline contour (%%0S %%P options)\n", what);
  return false;
}

// The x(t) of the crossings of y(t) with a level, ascending.
float* crossingsAt(const Polynom* p, float level, int* count) {
  // The parameters come in order along the contour, not from left to right, so the x values are
  // sorted before callers pair them. The caller frees the array.
  float* t = find_intersections(count, ySpline(p), level);
  if (!t) return nullptr;
  for (int k = 0; k < *count; ++k) t[k] = eval_spline(p->xspline, t[k]);
  std::sort(t, t + *count);
  return t;
}

int insideContour(const Polynom* p, float x, float y) {
  if (knotsOf(p->xspline) <= 2) return 0;
  int count = 0;
  float* xs = crossingsAt(p, y, &count);
  int inside = 0;
  // Sorted crossings pair up as entry and exit: with 1, 4, 6, 9 an x of 7 is inside and 5 is not.
  // A point exactly on a crossing counts as outside.
  for (int k = 0; k + 1 < count; k += 2)
    if (x > xs[k] && x < xs[k + 1]) inside = 1;
  free(xs);
  return inside;
}

}  // namespace

int po_inside_contour(int*, void** argv, void* self) {
  Polynom* p = asPoly(self);
  if (!p || !closedContour(p, "inside_contour")) return 0;
  return insideContour(p, floatArg(argv, 0), floatArg(argv, 1));
}

int po_select_pixels(int* dims, void** argv, void* self) {
  Polynom* p = asPoly(self);
  if (!p || !closedContour(p, "select_pixels")) return 0;
  const int nx = intArg(argv, 0), ny = intArg(argv, 1);
  unsigned char* pix = argv ? static_cast<unsigned char*>(argv[2]) : nullptr;
  const long long dim = pix ? dimArg(dims, 2) : 0;
  const int mode = argv && argv[3] ? intArg(argv, 3) : 2000;
  const int zoom = argv && argv[4] ? intArg(argv, 4) : 1;
  const long long total = static_cast<long long>(nx) * ny;
  if (dim < total) {
    prog_throw("badarg:array:dim", "polynom:select_pixels(): dim of arg #3 (%d) too small!\n", static_cast<int>(dim));
    return 0;
  }
  if (total <= 0) return 0;
  // The array size gives the bytes per pixel: 15000 bytes for 100 x 50 pixels means 3.
  const long long bytes = dim / total;
  // Splits mode into a kind in thousands and a fill value: 2255 gives 2000 and 255. Negative modes
  // invert the selection and count up from the lower thousand, as floor rounds down: -1745 gives q
  // = -2, kind 2000 and value -1745 + 2000 = 255.
  const long long q = static_cast<long long>(floor(mode / 1000.0));
  const bool inverted = mode < 0;
  const long long kind = inverted ? -1000 * q : 1000 * q;
  const int value = static_cast<int>(inverted ? mode - 1000 * q : mode % 1000);

  // The grid holds pixel corners, not pixels, hence one more column and row than the image.
  const size_t w = static_cast<size_t>(nx) + 1;
  unsigned char* grid = static_cast<unsigned char*>(calloc(w * (static_cast<size_t>(ny) + 1), 1));
  if (!grid) return 0;
  if (knotsOf(p->xspline) > 2) {
    float* ext = static_cast<float*>(malloc((2 * static_cast<size_t>(ySpline(p)->n) + 5) * sizeof(float)));
    int ne = ext ? find_all_extrema(ext, ySpline(p)) : 0;
    float lo = M2D_FLT_MAX, hi = -M2D_FLT_MAX;
    for (int k = 0; k < ne; ++k) {
      float v = eval_spline(ySpline(p), ext[k]);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    free(ext);
    if (ne > 0) {
      const double first = std::max(0.0, floor(static_cast<double>(lo)));
      // The bound is exclusive, so the last row is at most ny, the last one in the grid. Clamping
      // in double keeps huge contour values from being converted to int.
      const double last = std::min(static_cast<double>(ny) + 1, ceil(static_cast<double>(hi)));
      for (double row = first; row < last; row += 1) {
        const int i = static_cast<int>(row);
        int count = 0;
        float* xs = crossingsAt(p, static_cast<float>(static_cast<double>(i) * zoom), &count);
        for (int k = 0; k + 1 < count; k += 2) {
          if (xs[k] > nx) break;
          // Marks the whole-numbered corners within the span: 2.3 to 5.8 marks 3, 4 and 5.
          const double c0 = std::max(0.0, ceil(static_cast<double>(xs[k])));
          const double c1 = std::min(static_cast<double>(nx), floor(static_cast<double>(xs[k + 1])));
          for (double c = c0; c <= c1; c += 1) grid[static_cast<size_t>(i) * w + static_cast<size_t>(c)] = 1;
        }
        free(xs);
      }
    }
  }
  int selected = 0;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const size_t at = static_cast<size_t>(r) * w + static_cast<size_t>(c);
      // The number of marked corners classifies a pixel: 4 is fully covered, 1 to 3 is on the
      // border. Kind 2000 takes the first, 1000 the second and 3000 both; another kind matches
      // nothing.
      const int marked = grid[at] + grid[at + 1] + grid[at + w] + grid[at + w + 1];
      bool match = false;
      if (kind == 2000) match = marked == 4;
      else if (kind == 3000) match = marked > 0;
      else if (kind == 1000) match = marked > 0 && marked < 4;
      unsigned char* px = pix + (static_cast<long long>(r) * nx + c) * bytes;
      // Inversion swaps matching and non-matching pixels. A selected pixel keeps its contents when
      // the value is 0, while a rejected one is always cleared, so the image is changed in place.
      if (match != inverted) {
        ++selected;
        if (value != 0) memset(px, value, static_cast<size_t>(bytes));
      } else {
        memset(px, 0, static_cast<size_t>(bytes));
      }
    }
  free(grid);
  return selected;
}

}  // extern "C"
