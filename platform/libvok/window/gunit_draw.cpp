// Units that draw into a window named by title or number: texts, pixel
// rectangles, symbols, areas, meshes and ellipses.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "gunits.h"

namespace vokg {
namespace {

// Turns unit inputs into drawing calls in windows the units do not own. A factory reads the option
// letters, picks the input layout and passes a GUnit subclass to makeUnit, then sets default
// inputs. On a run or a repaint, paint reads the inputs afresh and maps points through pixelOf;
// the mesh does its own scaling instead. The field numbers used in paint must match the layout its
// factory chose, and the last field is the enable value.
constexpr float kPi = 3.14159265358979f;

// plotColor would turn 0 into 1, so 0 is kept apart to allow drawing in colour 0.
int colorOf(int c) { return c == 0 ? 0 : plotColor(c); }

// Colours 1..7 in the order W R G B M Y C.
int wrgbmyc(int c) {
  // Only 5 and 6 change places; a number outside 1..7 becomes 1.
  static const int k[] = {1, 1, 2, 3, 4, 6, 5, 7};
  return k[c >= 1 && c <= 7 ? c : 1];
}

// The 3-D flag wins over autoscale, and z matters only in 3-D.
void pixelOf(const GUnit *g, float x, float y, float z, int *px, int *py) {
  if (g->threeD)
    toPixel3(x, y, z, px, py);
  else
    toPixel(g->autoscale, x, y, px, py);
}

// Reads the options the units share. It has to run before makeUnit where threeD decides how many
// coordinates the input field has, as in draw_str and draw_sym.
void readCommon(GUnit *g, const char *window, const char *opts) {
  g->target = window ? window : "";
  g->opts = opts ? opts : "";
  std::vector<Directive> d = directives(opts, "aD");
  g->autoscale = has(d, 'a', 0);
  g->threeD = false;
  for (const Directive &x : d)
    if (x.letter == 'D' && x.count == 1 && x.i(0) == 3) g->threeD = true;
}

// ---- draw_str ---------------------------------------------------------------------

struct Str : GUnit {
  // The hot spot names the point of the text box that lands on the given position: 1 is the lower
  // left corner, the numbers run round the box to 8, and 0 is the middle of the left edge. With
  // hot spot 8 and "abcd" in a 6 by 13 font, the box moves by -12 and -6, which centres it.
  void paint() override {
    vok_field *f = u->inp[1];
    const char *text = f->npins > 1 && f->pins[1]->val ? static_cast<const char *>(f->pins[1]->val) : "";
    int px, py;
    pixelOf(this, in(u, 0, 0), in(u, 0, 1), threeD ? in(u, 0, 2) : 0, &px, &py);
    int hot = static_cast<int>(in(u, 1, 2));
    int tw = vok_strwidth(text), th = static_cast<int>(gfVokCurrentFontDy);
    int ox = 0, oy = 0;
    if (hot == 2 || hot == 6 || hot == 8) ox = -tw / 2;
    if (hot == 3 || hot == 4 || hot == 5) ox = -tw;
    if (hot == 0 || hot == 4 || hot == 8) oy = -th / 2;
    if (hot == 5 || hot == 6 || hot == 7) oy = -th;
    vok_color(colorOf(static_cast<int>(in(u, 1, 0))));
    // The shifts place the cell's lower edge, while text is put down by its base line, so the
    // descent is added.
    vok_cmov2i(px + ox, py + oy + static_cast<int>(gfVokCurrentOffset));
    vok_charstr(text);
  }
};

// ---- draw_pix, draw_pix8 --------------------------------------------------------------

struct Pix : GUnit {
  int dx = 1, dy = 1;
  bool bytes = false, colormap = false, scale = false;
  // The enable value doubles as the zoom and is cut to a whole number: 2.9 draws at 2, and
  // anything below 1 draws nothing.
  void paint() override {
    int zoom = static_cast<int>(enable());
    if (zoom <= 0) return;
    int n = dx * dy;
    std::vector<float> v(static_cast<size_t>(n), 0.0f);
    vok_pin *p = u->inp[1]->pins[0];
    // Pixels beyond the pin's data, or with no data at all, stay 0.
    for (int k = 0; k < n && p->val && k < p->dim; ++k)
      v[k] = bytes ? static_cast<float>(static_cast<unsigned char *>(p->val)[k]) : static_cast<float *>(p->val)[k];
    if (scale && n > 0) {
      // Stretches the smallest value to 0 and the largest to 255, so 2, 4, 6 become 0, 127.5, 255.
      // A picture of one constant value becomes 0, which avoids dividing by zero.
      auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      float a = *lo, b = *hi;
      for (float &x : v) x = b > a ? (x - a) * 255.0f / (b - a) : 0.0f;
    }
    std::vector<unsigned char> grey(static_cast<size_t>(n));
    // Clamped before the cast, because converting a float outside the byte range is undefined.
    // With this argument order a NaN comes out as 255.
    for (int k = 0; k < n; ++k) grey[k] = static_cast<unsigned char>(std::max(0.0f, std::min(255.0f, v[k])));
    int px, py;
    pixelOf(this, in(u, 0, 0), in(u, 0, 1), 0, &px, &py);
    if (!colormap) {
      vok_Xrectwrite(px, py, dx, dy, 0, 0, dx, dy, zoom, 0, grey.data());
      return;
    }
    // The colour map runs from blue over green to red.
    std::vector<unsigned char> r(grey.size()), g(grey.size()), b(grey.size());
    // Grey 0 gives (0, 0, 254), 127 gives (0, 254, 0) and 255 gives (254, 0, 0); the two halves
    // meet at pure green.
    for (size_t k = 0; k < grey.size(); ++k) {
      int x = grey[k];
      r[k] = static_cast<unsigned char>(x > 127 ? 2 * (x - 128) : 0);
      g[k] = static_cast<unsigned char>(x > 127 ? 2 * (255 - x) : 2 * x);
      b[k] = static_cast<unsigned char>(x > 127 ? 0 : 2 * (127 - x));
    }
    vok_XRGBrectwrite(px, py, dx, dy, 0, 0, dx, dy, zoom, 0, r.data(), g.data(), b.data());
  }
};

def_unittype *makePix(bool bytes, const char *window, int dx, int dy, const char *opts, def_unittype *host) {
  // The limits keep the later int product dx * dy in range and bound the buffers paint allocates.
  if (dx < 1 || dy < 1 || dx > 100000 || dy > 100000 || static_cast<long>(dx) * dy > 100000000L) {
    vok_error("draw_pix: bad pixel rectangle %d x %d\n", dx, dy);
    return nullptr;
  }
  auto *p = new Pix;
  readCommon(p, window, opts);
  p->dx = dx;
  p->dy = dy;
  p->bytes = bytes;
  // Here 'a' asks for stretched grey values. readCommon has already taken it for autoscaled
  // coordinates, so that flag is switched off again below.
  std::vector<Directive> d = directives(opts, "Ca");
  p->colormap = has(d, 'C', 0);
  p->scale = has(d, 'a', 0);
  p->autoscale = false;
  std::string data = (bytes ? "c" : "f") + std::to_string(dx * dy);
  return makeUnit("draw_pix", {"s2", data, "s1"}, {}, host, p);
}

// ---- draw_sym -------------------------------------------------------------------------

struct Sym : GUnit {
  int n = 1;
  bool tuples = false;
  int dims() const { return threeD ? 3 : 2; }
  // The enable value is the line width, and 0 or less draws nothing. Symbols are read until n is
  // reached or the data runs out, so a short array draws only its complete entries.
  void paint() override {
    float lw = enable();
    if (lw <= 0) return;
    vok_linewidth(static_cast<int>(lw));
    std::vector<float> v = inValues(u, 0);
    // A tuple carries its own colour, type and size after the coordinates: 5 values per symbol in
    // 2-D, 6 in 3-D. Otherwise field 1 gives one style for all.
    int stride = dims() + (tuples ? 3 : 0);
    int lx = 0, ly = 0;
    for (int k = 0; k < n && (k + 1) * stride <= static_cast<int>(v.size()); ++k) {
      const float *t = &v[static_cast<size_t>(k * stride)];
      int color = tuples ? static_cast<int>(t[dims()]) : static_cast<int>(in(u, 1, 0));
      int type = tuples ? static_cast<int>(t[dims() + 1]) : static_cast<int>(in(u, 1, 1));
      int size = tuples ? static_cast<int>(t[dims() + 2]) : static_cast<int>(in(u, 1, 2));
      int px, py;
      pixelOf(this, t[0], t[1], threeD ? t[2] : 0, &px, &py);
      vok_color(colorOf(color));
      // A negative type adds a line from the previous symbol. The first one has no predecessor,
      // and the last position is kept whatever its type was.
      if (type < 0 && k > 0) {
        vok_move2i(lx, ly);
        vok_draw2i(px, py);
      }
      // The base line is the point's own row, so the histogram types have no height here.
      symbol(type, size, px, py, py);
      lx = px;
      ly = py;
    }
  }
};

// ---- draw_area ------------------------------------------------------------------------

struct Area : GUnit {
  int points = 0;
  // Corners are scaled, then rotated, then moved to the origin point. With scale 2, angle 90
  // degrees and origin (5, 5), the corner (1, 0) becomes (5, 7). The enable value is the scale,
  // and 0 draws nothing.
  void paint() override {
    float scale = enable();
    if (scale == 0) return;
    std::vector<float> c = inValues(u, 1);
    // The number of corners comes from the data at hand, so a dynamic array may change it between
    // runs; an odd last value is ignored.
    int n = static_cast<int>(c.size() / 2);
    if (n < 1) return;
    float ox = in(u, 0, 0), oy = in(u, 0, 1), a = in(u, 3, 0) * kPi / 180.0f;
    float cs = std::cos(a), sn = std::sin(a);
    std::vector<int> xy;
    for (int k = 0; k < n; ++k) {
      float x = c[2 * k] * scale, y = c[2 * k + 1] * scale;
      int px, py;
      pixelOf(this, ox + cs * x - sn * y, oy + sn * x + cs * y, 0, &px, &py);
      xy.push_back(px);
      xy.push_back(py);
    }
    vok_color(colorOf(static_cast<int>(in(u, 2, 0))));
    vok_polf2i(n, xy.data());
  }
};

// ---- draw_mesh -----------------------------------------------------------------------

struct Mesh : GUnit {
  int nu = 10, nv = 10, per = 1, selX = 0, selY = 1;
  void paint() override {
    if (enable() == 0) return;
    std::vector<float> d = inValues(u, 0);
    float x0 = in(u, 1, 0), x1 = in(u, 1, 1), y0 = in(u, 1, 2), y1 = in(u, 1, 3);
    int color = static_cast<int>(in(u, 1, 4)), sym = static_cast<int>(in(u, 1, 5)), size = static_cast<int>(in(u, 1, 6));
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    // Gives the pixel of grid node (i, j). With one value per node, x is spread evenly from x0 to
    // x1 and the value is y; with more, selX and selY pick the two components. For nu 5 and x
    // range 0..8, node i = 1 has x 2, which is pixel 100 in a window 401 wide. An axis with equal
    // limits takes the coordinate as a pixel, and nodes beyond the data read as 0.
    auto at = [&](int i, int j, int *px, int *py) {
      size_t r = static_cast<size_t>((j * nu + i) * per);
      float x, y;
      if (per == 1) {
        x = nu > 1 ? x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(nu - 1) : x0;
        y = r < d.size() ? d[r] : 0;
      } else {
        x = r + selX < d.size() ? d[r + selX] : 0;
        y = r + selY < d.size() ? d[r + selY] : 0;
      }
      *px = x1 != x0 ? static_cast<int>(std::lround((x - x0) / (x1 - x0) * static_cast<float>(w - 1))) : static_cast<int>(x);
      *py = y1 != y0 ? static_cast<int>(std::lround((y - y0) / (y1 - y0) * static_cast<float>(h - 1))) : static_cast<int>(y);
    };
    vok_color(colorOf(color));
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        int px, py, qx, qy;
        at(i, j, &px, &py);
        // Each node draws only to its next neighbour in i and in j, so an edge is not drawn twice.
        if (i + 1 < nu) {
          at(i + 1, j, &qx, &qy);
          vok_move2i(px, py);
          vok_draw2i(qx, qy);
        }
        if (j + 1 < nv) {
          at(i, j + 1, &qx, &qy);
          vok_move2i(px, py);
          vok_draw2i(qx, qy);
        }
        if (sym != 0) symbol(sym, size, px, py, py);
      }
  }
};

// ---- draw_ellipse --------------------------------------------------------------------

struct Ellipse : GUnit {
  int mode = -1;  // -1 standard, 0..5
  bool degrees = false;

  // Centre, unit major axis, half axes, arc from t0 over dt (parameter angles).
  struct Shape {
    float cx, cy, ux, uy, a, b, t0, dt;
  };
  // In the frame of the axis the point (lx, ly) must satisfy (lx/a)^2 + (ly/b)^2 = 1, which is
  // solved for b. With centre (0, 0), axis end (5, 0) and point (3, 2), q is 0.64 and b is 2 / 0.8
  // = 2.5. It fails if the axis has no length or the point lies level with its end or beyond.
  static bool fromAxisAndPoint(float cx, float cy, float ax, float ay, float px, float py, Shape *s) {
    float a = std::hypot(ax - cx, ay - cy);
    if (a <= 0) return false;
    float ux = (ax - cx) / a, uy = (ay - cy) / a;
    float lx = (px - cx) * ux + (py - cy) * uy, ly = -(px - cx) * uy + (py - cy) * ux;
    float q = 1 - (lx / a) * (lx / a);
    if (q <= 0) return false;
    *s = {cx, cy, ux, uy, a, std::fabs(ly) / std::sqrt(q), 0, 2 * kPi};
    return true;
  }
  // Circle through three points. d is four times the signed area of their triangle, so it vanishes
  // when they lie on one line or coincide, and no circle is returned.
  static bool circle(const float *p, float *cx, float *cy, float *r) {
    float ax = p[0], ay = p[1], bx = p[2], by = p[3], qx = p[4], qy = p[5];
    float d = 2 * (ax * (by - qy) + bx * (qy - ay) + qx * (ay - by));
    if (std::fabs(d) < 1e-12f) return false;
    float a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = qx * qx + qy * qy;
    *cx = (a2 * (by - qy) + b2 * (qy - ay) + c2 * (ay - by)) / d;
    *cy = (a2 * (qx - bx) + b2 * (ax - qx) + c2 * (bx - ax)) / d;
    *r = std::hypot(ax - *cx, ay - *cy);
    return true;
  }
  // Reduces each input mode to one Shape and returns false when the numbers describe no ellipse,
  // in which case paint draws nothing.
  bool shape(Shape *s) {
    if (mode == -1) {
      // Field 2 holds full axis lengths, hence the halving, and a span of 0 means the whole
      // ellipse.
      float ang = in(u, 3, 0), start = in(u, 3, 1), span = in(u, 3, 2);
      float k = degrees ? kPi / 180.0f : 1.0f;
      *s = {in(u, 0, 0), in(u, 0, 1), std::cos(ang * k), std::sin(ang * k), in(u, 2, 0) / 2, in(u, 2, 1) / 2, start * k,
            span != 0 ? span * k : 2 * kPi};
      return s->a > 0 && s->b > 0;
    }
    float p[6];
    for (int k = 0; k < 6; ++k) p[k] = in(u, 0, k);
    switch (mode) {
      case 0:
        return fromAxisAndPoint(p[0], p[1], p[2], p[3], p[4], p[5], s);
      // The first two points are opposite ends of one axis, with the centre midway. The axis
      // passed on must be the long one, so the third point takes its place if it lies farther out.
      case 1: {
        float cx = (p[0] + p[2]) / 2, cy = (p[1] + p[3]) / 2;
        bool far2 = std::hypot(p[2] - cx, p[3] - cy) >= std::hypot(p[4] - cx, p[5] - cy);
        return far2 ? fromAxisAndPoint(cx, cy, p[2], p[3], p[4], p[5], s)
                    : fromAxisAndPoint(cx, cy, p[4], p[5], p[2], p[3], s);
      }
      case 2: {
        float cx = (p[0] + p[2] + p[4]) / 3, cy = (p[1] + p[3] + p[5]) / 3;
        // The centre is the mean of the three points; the farthest becomes the axis end and the
        // next in turn fixes the other half axis.
        int far = 0;
        for (int k = 1; k < 3; ++k)
          if (std::hypot(p[2 * k] - cx, p[2 * k + 1] - cy) > std::hypot(p[2 * far] - cx, p[2 * far + 1] - cy)) far = k;
        int other = (far + 1) % 3;
        return fromAxisAndPoint(cx, cy, p[2 * far], p[2 * far + 1], p[2 * other], p[2 * other + 1], s);
      }
      // The points p[2] to p[5] are the matrix rows. Its eigenvalues l1 <= l2 give half axes
      // 1/sqrt(l1) and 1/sqrt(l2): a = 0.25, c = 1, b = 0 gives 2 along x and 1 along y.
      case 3: {
        // r^T A r = 1 with A made symmetric.
        float a = p[2], b = (p[3] + p[4]) / 2, c = p[5];
        // The value under the root cannot be negative in exact arithmetic; the max catches
        // rounding.
        float tr = a + c, det = a * c - b * b, disc = std::sqrt(std::max(0.0f, tr * tr / 4 - det));
        float l1 = tr / 2 - disc, l2 = tr / 2 + disc;
        if (l1 <= 0 || l2 <= 0) return false;
        float ux = b, uy = l1 - a;
        // For a diagonal matrix with a <= c the eigenvector (b, l1 - a) is zero, so the direction
        // is taken from the axes instead of dividing by zero.
        if (std::fabs(ux) + std::fabs(uy) < 1e-12f) {
          ux = a <= c ? 1.0f : 0.0f;
          uy = a <= c ? 0.0f : 1.0f;
        }
        float n = std::hypot(ux, uy);
        *s = {p[0], p[1], ux / n, uy / n, 1 / std::sqrt(l1), 1 / std::sqrt(l2), 0, 2 * kPi};
        return true;
      }
      case 4:
      case 5: {
        float cx, cy, r;
        if (!circle(p, &cx, &cy, &r)) return false;
        *s = {cx, cy, 1, 0, r, r, 0, 2 * kPi};
        if (mode == 5) {
          // From p1 to p3 the way that passes p2.
          float a1 = std::atan2(p[1] - cy, p[0] - cx), a2 = std::atan2(p[3] - cy, p[2] - cx);
          float a3 = std::atan2(p[5] - cy, p[4] - cx);
          auto ccw = [](float from, float to) {
            float d = std::fmod(to - from, 2 * kPi);
            return d < 0 ? d + 2 * kPi : d;
          };
          // Both turns are counter-clockwise from p1 and lie in 0..2 pi. With p1 at 0, p2 at 270
          // and p3 at 90 degrees, p2 comes after p3, so the arc runs 90 - 360 = -270 degrees and
          // passes p2.
          float to3 = ccw(a1, a3), to2 = ccw(a1, a2);
          s->t0 = a1;
          s->dt = to2 <= to3 ? to3 : to3 - 2 * kPi;
        }
        return true;
      }
      default:
        return false;
    }
  }
  void paint() override {
    if (enable() == 0) return;
    Shape s;
    if (!shape(&s)) return;
    int colorField = mode == -1 ? 1 : 1;
    vok_color(wrgbmyc(static_cast<int>(in(u, colorField, 0))));
    // An arc gets 72 pieces whatever its span, and the inclusive loop adds the end point that
    // closes a full ellipse.
    const int steps = 72;
    std::vector<int> xy;
    for (int k = 0; k <= steps; ++k) {
      float t = s.t0 + s.dt * static_cast<float>(k) / steps;
      float lx = s.a * std::cos(t), ly = s.b * std::sin(t);
      int px, py;
      pixelOf(this, s.cx + lx * s.ux - ly * s.uy, s.cy + lx * s.uy + ly * s.ux, 0, &px, &py);
      xy.push_back(px);
      xy.push_back(py);
    }
    vok_poly2i(steps + 1, xy.data());
  }
};

}  // namespace
}  // namespace vokg

using namespace vokg;

extern "C" {

def_unittype *draw_str(const char *window, const char *opts, def_unittype *host) {
  auto *s = new Str;
  readCommon(s, window, opts);
  def_unittype *u = makeUnit("draw_str", {s->threeD ? "s3" : "s2", "s1t256s1", "s1"}, {}, host, s);
  if (!u) return nullptr;
  // The options only set first values of the inputs; if a letter is repeated, the last one counts.
  int color = 1, hot = 8;
  for (const Directive &d : directives(opts, "Cl")) {
    if (d.letter == 'C' && d.count == 1) color = d.i(0);
    if (d.letter == 'l' && d.count == 1) hot = d.i(0);
  }
  setIn(u, 1, 0, static_cast<float>(color));
  setIn(u, 1, 2, static_cast<float>(hot));
  return u;
}

def_unittype *draw_pix(const char *window, int dx, int dy, const char *opts, def_unittype *host) {
  return makePix(false, window, dx, dy, opts, host);
}

def_unittype *draw_pix8(const char *window, int dx, int dy, const char *opts, def_unittype *host) {
  return makePix(true, window, dx, dy, opts, host);
}

def_unittype *draw_sym(const char *window, int n, const char *opts, def_unittype *host) {
  // The upper limit keeps n times at most 6 values within an int.
  if (n < 1 || n > 10000000) {
    vok_error("draw_sym: bad number of symbols %d\n", n);
    return nullptr;
  }
  auto *s = new Sym;
  readCommon(s, window, opts);
  s->n = n;
  std::vector<Directive> d = directives(opts, "Cm");
  s->tuples = has(d, 'C', 0);
  int k = n * (s->dims() + (s->tuples ? 3 : 0));
  // A single symbol gets separate pins, several share one float array: "s2" against "f20" for ten
  // in 2-D. inValues reads both forms.
  std::vector<std::string> in = {(n == 1 ? "s" : "f") + std::to_string(k)};
  if (!s->tuples) in.push_back("s3");
  in.push_back("s1");
  def_unittype *u = makeUnit("draw_sym", in, {}, host, s);
  // With tuples there is no style field and field 1 is the enable value, so these defaults must
  // not be written then.
  if (u && !s->tuples) {
    Style st{1, 2, 10};
    if (const Directive *m = find(d, 'm', 3)) st = {m->i(0), m->i(1), m->i(2)};
    setIn(u, 1, 0, static_cast<float>(st.color));
    setIn(u, 1, 1, static_cast<float>(st.symbol));
    setIn(u, 1, 2, static_cast<float>(st.size));
  }
  return u;
}

def_unittype *draw_area(int points, const char *window, const char *opts, def_unittype *host) {
  int n = std::abs(points);
  if (n > 10000000) return nullptr;
  auto *a = new Area;
  readCommon(a, window, opts);
  a->points = n;
  // 0 points asks for a dynamic array whose length is known only at run time; otherwise the field
  // has two floats per corner.
  std::string corners = n == 0 ? std::string("<F>") : "f" + std::to_string(2 * n);
  def_unittype *u = makeUnit("draw_area", {"s2", corners, "s1", "s1", "s1"}, {}, host, a);
  if (u) setIn(u, 2, 0, 1);
  return u;
}

def_unittype *draw_mesh(const char *window, int nu, int nv, int per, const char *select, def_unittype *host) {
  if (nu < 1 || nv < 1 || per < 1 || static_cast<long>(nu) * nv * per > 100000000L) {
    vok_error("draw_mesh: bad mesh %d x %d x %d\n", nu, nv, per);
    return nullptr;
  }
  auto *m = new Mesh;
  readCommon(m, window, "");
  m->nu = nu;
  m->nv = nv;
  m->per = per;
  // "2 5" selects components 2 and 5, "2" alone selects 2 and 3, and no text selects 0 and 1. Both
  // are then limited to per - 1, so paint stays inside a node's values.
  std::istringstream s(select ? select : "");
  int a = 0, b = 1;
  if (s >> a) {
    if (!(s >> b)) b = a + 1;
  }
  m->selX = std::max(0, std::min(a, per - 1));
  m->selY = std::max(0, std::min(b, per - 1));
  int n = nu * nv * per;
  def_unittype *u = makeUnit("draw_mesh", {(n == 1 ? "s" : "f") + std::to_string(n), "s7", "s1"}, {}, host, m);
  if (u) {
    setIn(u, 1, 4, 1);
    setIn(u, 1, 6, 1);
  }
  return u;
}

def_unittype *draw_ellipse(const char *window, const char *opts, def_unittype *host) {
  auto *e = new Ellipse;
  readCommon(e, window, opts);
  int color = 0;
  // A 'p' value outside 0..5 is ignored, and of several mode letters the last one counts.
  for (const Directive &d : directives(opts, "cipg")) {
    if (d.letter == 'c' && d.count == 1) color = d.i(0);
    if (d.letter == 'i' && d.count == 0) e->mode = -1;
    if (d.letter == 'p' && d.count == 1 && d.i(0) >= 0 && d.i(0) <= 5) e->mode = d.i(0);
    if (d.letter == 'g' && d.count == 0) e->degrees = true;
  }
  // The standard mode has centre, colour, axis lengths and angles; the others put six numbers in
  // field 0. Colour is field 1 in both layouts, which paint and the default below depend on.
  std::vector<std::string> in =
      e->mode == -1 ? std::vector<std::string>{"s2", "s1", "s2", "s3", "s1"} : std::vector<std::string>{"s6", "s1", "s1"};
  def_unittype *u = makeUnit("draw_ellipse", in, {}, host, e);
  if (u) setIn(u, 1, 0, static_cast<float>(color != 0 ? color : 1));
  return u;
}

}  // extern "C"
