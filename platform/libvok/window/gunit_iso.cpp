// Iso-lines of a 2-D array (iso_contour) and iso-surfaces of a 3-D array
// (iso_surface): drawn, or handed segment by segment (triangle by triangle)
// to operand units.
#include <algorithm>
#include <array>
#include <cmath>

#include "gunits.h"

namespace vokg {
namespace {

// Runs the n operands after u once; the queue walk then passes over them.
int runOperands(def_unittype *u, int n) {
  def_unittype *s = u->next;
  // Marks left by markOperands are cleared from all the operands before the first one runs, so an
  // earlier execution does not carry into this one. A queue with fewer than n units after u just
  // ends the loop.
  for (int i = 0; i < n && s; ++i, s = s->next) s->flags &= ~(VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND);
  s = u->next;
  for (int i = 0; i < n && s; ++i, s = s->next) {
    int r = exec_unit(s);
    // The remaining operands do not run, and the caller leaves its loop over segments or
    // triangles; run() then reports the break as 0.
    if (r == VOK_EXEC_BREAK) return VOK_EXEC_BREAK;
    // Other negative results go back to the caller unchanged. VOK_EXEC_CONTINUE does not end the
    // pass: the next operand still runs.
    if (r < 0 && r != VOK_EXEC_CONTINUE) return r;
  }
  return 0;
}

// Called after the segment or triangle loop, also when that loop found nothing or broke off, so
// operands that did not run are marked too.
void markOperands(def_unittype *u, int n) {
  def_unittype *s = u->next;
  for (int i = 0; i < n && s; ++i, s = s->next) s->flags |= VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND;
}

struct Seg {
  float x0, y0, x1, y1;
  int level;
};

struct Contour : GUnit {
  int ops = 0, dx = 10, dy = 10, levels = 1;

  // Marching squares: in each mesh cell the level's crossings with the four edges are interpolated
  // and joined in pairs. The list is rebuilt from the inputs at every call, from paint() as well
  // as run().
  std::vector<Seg> segments() {
    std::vector<Seg> out;
    std::vector<float> v = inValues(u, 0), lv = inValues(u, 1);
    // A shorter array would be indexed past its end, and a side below 2 would make PX or PY divide
    // by zero.
    if (static_cast<int>(v.size()) < dx * dy || dx < 2 || dy < 2) return out;
    float x0 = in(u, 3, 0), x1 = in(u, 3, 1), y0 = in(u, 3, 2), y1 = in(u, 3, 3);
    // Node 0 lands on the first limit and node dx - 1 on the second: with dx = 11 and limits 0 and
    // 5, i = 4 gives 5 * 4 / 10 = 2.
    auto PX = [&](float i) { return x0 + (x1 - x0) * i / static_cast<float>(dx - 1); };
    auto PY = [&](float j) { return y0 + (y1 - y0) * j / static_cast<float>(dy - 1); };
    for (int l = 0; l < levels && l < static_cast<int>(lv.size()); ++l) {
      float c = lv[l];
      for (int j = 0; j + 1 < dy; ++j)
        for (int i = 0; i + 1 < dx; ++i) {
          // Corners counter-clockwise from the lower left; crossings on the edges.
          float q[4] = {v[j * dx + i], v[j * dx + i + 1], v[(j + 1) * dx + i + 1], v[(j + 1) * dx + i]};
          float ci[4] = {0, 1, 1, 0}, cj[4] = {0, 0, 1, 1};
          std::vector<std::pair<float, float>> cross;
          for (int e = 0; e < 4; ++e) {
            float a = q[e], b = q[(e + 1) % 4];
            // An edge is crossed when exactly one end lies below c; a value equal to c counts as
            // not below. The two ends therefore differ and the division by b - a is defined. With
            // a = 1, b = 3, c = 2.5, t is 0.75.
            if ((a < c) == (b < c)) continue;
            float t = (c - a) / (b - a);
            int f = (e + 1) % 4;
            cross.push_back({i + ci[e] + t * (ci[f] - ci[e]), j + cj[e] + t * (cj[f] - cj[e])});
          }
          // Going round a closed cell the crossings come in even number: two give one segment,
          // four (a saddle) give two, pairing the lower edge with the right one and the upper with
          // the left.
          for (size_t k = 0; k + 1 < cross.size(); k += 2)
            out.push_back({PX(cross[k].first), PY(cross[k].second), PX(cross[k + 1].first), PY(cross[k + 1].second), l});
        }
    }
    return out;
  }
  void paint() override {
    std::vector<float> colors = inValues(u, 2);
    static const int kWRGBYMC[] = {1, 1, 2, 3, 4, 5, 6, 7};
    for (const Seg &s : segments()) {
      // Each level has its own colour in input 2; a missing one, or one outside 1..7, is drawn as
      // 1.
      int c = s.level < static_cast<int>(colors.size()) ? static_cast<int>(colors[s.level]) : 1;
      vok_color(kWRGBYMC[c >= 1 && c <= 7 ? c : 1]);
      int ax, ay, bx, by;
      toPixel(true, s.x0, s.y0, &ax, &ay);
      toPixel(true, s.x1, s.y1, &bx, &by);
      vok_move2i(ax, ay);
      vok_draw2i(bx, by);
    }
  }
  int run() override {
    if (enable() == 0) return 0;
    if (ops <= 0) {
      paintNow();
      return 0;
    }
    int r = 0;
    for (const Seg &s : segments()) {
      setOut(u, 0, 0, s.x0);
      setOut(u, 0, 1, s.y0);
      setOut(u, 1, 0, s.x1);
      setOut(u, 1, 1, s.y1);
      // The segment's direction turned clockwise by a right angle, then scaled to length 1: from
      // (0, 0) to (3, 4) it is (4, -3) / 5 = (0.8, -0.6). A segment of zero length gives a zero
      // normal.
      float nx = s.y1 - s.y0, ny = s.x0 - s.x1, n = std::hypot(nx, ny);
      setOut(u, 2, 0, n > 0 ? nx / n : 0);
      setOut(u, 2, 1, n > 0 ? ny / n : 0);
      r = runOperands(u, ops);
      if (r != 0) break;
    }
    markOperands(u, ops);
    // A break from an operand ends the loop over segments but is not passed on; other results are.
    return r == VOK_EXEC_BREAK ? 0 : r;
  }
};

// One triangle of an iso-surface: its corners and unit normal.
struct Tri {
  float p[3][3];
  float n[3];
};

// Marching tetrahedra. Without operands run() stores the triangles in drawn and paint() shows them
// from there, so a repaint shows the surface of the last execution, not the present inputs.
struct Surface : GUnit {
  int ops = 0, dx = 10, dy = 10, dz = 10;
  int color = 1;             // "%Nc": 1..7 for W R G B Y M C
  std::vector<Tri> drawn;    // without operands: the surface shown

  // The triangles of the level of input 0 through the array of input 1, in
  // grid coordinates (the array runs x fastest, then y, then z).
  std::vector<Tri> triangles() {
    std::vector<Tri> out;
    std::vector<float> v = inValues(u, 1);
    float c = in(u, 0, 0);
    if (static_cast<long>(v.size()) < static_cast<long>(dx) * dy * dz) return out;
    // With dx = 4 and dy = 3, node (1, 2, 1) is element (1 * 3 + 2) * 4 + 1 = 21.
    auto at = [&](int i, int j, int k) { return v[(static_cast<size_t>(k) * dy + j) * dx + i]; };
    // Six tetrahedra per cube along its main diagonal.
    static const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // All six share the diagonal from corner 0 to corner 6. Opposite faces of the cube are split
    // along parallel diagonals, so neighbouring cubes agree on their common face and the surface
    // has no cracks there; keep this when changing the table.
    static const int kTet[6][4] = {{0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}};
    for (int k = 0; k + 1 < dz; ++k)
      for (int j = 0; j + 1 < dy; ++j)
        for (int i = 0; i + 1 < dx; ++i)
          for (int t = 0; t < 6; ++t) {
            float p[4][3], q[4];
            for (int m = 0; m < 4; ++m) {
              const int *o = kCorner[kTet[t][m]];
              p[m][0] = static_cast<float>(i + o[0]);
              p[m][1] = static_cast<float>(j + o[1]);
              p[m][2] = static_cast<float>(k + o[2]);
              q[m] = at(i + o[0], j + o[1], k + o[2]);
            }
            std::vector<int> inside, outside;
            for (int m = 0; m < 4; ++m) (q[m] < c ? inside : outside).push_back(m);
            if (inside.empty() || outside.empty()) continue;
            std::vector<std::array<float, 3>> pts;
            // Each edge from an inside to an outside corner is crossed once: a 1 to 3 split gives
            // three points, a 2 to 2 split four. As q[a] < c <= q[b], the divisor below is
            // positive.
            for (int a : inside)
              for (int b : outside) {
                std::array<float, 3> x{};
                float s = (c - q[a]) / (q[b] - q[a]);
                for (int d = 0; d < 3; ++d) x[d] = p[a][d] + s * (p[b][d] - p[a][d]);
                pts.push_back(x);
              }
            // One triangle, or a quadrilateral (2 x 2 crossings) as two.
            std::vector<std::array<int, 3>> tris;
            if (pts.size() == 3) tris.push_back({0, 1, 2});
            if (pts.size() == 4) {
              // The four points come as a0b0, a0b1, a1b0, a1b1, so the outline runs 0, 1, 3, 2.
              // Both triangles share the diagonal 0-3; taking the points in list order would fold
              // the shape.
              tris.push_back({0, 1, 3});
              tris.push_back({0, 3, 2});
            }
            for (auto &tr : tris) {
              Tri x;
              float e1[3], e2[3];
              for (int d = 0; d < 3; ++d) {
                for (int m = 0; m < 3; ++m) x.p[m][d] = pts[tr[m]][d];
                e1[d] = x.p[1][d] - x.p[0][d];
                e2[d] = x.p[2][d] - x.p[0][d];
              }
              float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
              float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
              // A triangle without area, as when a corner value equals c, stays in the list with a
              // zero normal.
              for (int d = 0; d < 3; ++d) x.n[d] = l > 0 ? n[d] / l : 0;
              out.push_back(x);
            }
          }
    return out;
  }
  // Filled triangles through the window's 3-D view, the farthest first, each
  // shaded by how squarely it faces the viewer.
  void paint() override {
    const Projection *pr = projectionOf(vok_winget());
    if (!pr || drawn.empty()) return;
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    float e[3];
    viewerDirection(*pr, e);
    // Factors from data to normalized coordinates along the axes; an extent of zero counts as 1.
    const float k[3] = {pr->nx / (pr->sx != 0 ? pr->sx : 1), pr->ny / (pr->sy != 0 ? pr->sy : 1),
                        pr->nz / (pr->sz != 0 ? pr->sz : 1)};
    struct Face {
      float depth;
      int xy[6];
      float light;
    };
    std::vector<Face> faces;
    faces.reserve(drawn.size());
    for (const Tri &t : drawn) {
      Face f{0, {0, 0, 0, 0, 0, 0}, 0};
      for (int m = 0; m < 3; ++m) {
        float px, py, d;
        projectData(*pr, w, h, t.p[m][0], t.p[m][1], t.p[m][2], &px, &py, &d);
        // The negated test also catches values that are not numbers. The replacement keeps lround
        // and the conversion to int in range.
        if (!(std::fabs(px) < 1e6f && std::fabs(py) < 1e6f)) px = py = -1e6f;
        f.xy[2 * m] = static_cast<int>(std::lround(px));
        f.xy[2 * m + 1] = static_cast<int>(std::lround(py));
        // The sum of the three depths sorts the faces just as their mean would.
        f.depth += d;
      }
      // The normal in normalized coordinates (the inverse of the cube's scaling).
      float n[3] = {t.n[0] / k[0], t.n[1] / k[1], t.n[2] / k[2]};
      float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // The absolute value lights both sides alike, so the corner order, which sets the normal's
      // sign, does not matter.
      f.light = l > 0 ? std::fabs(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]) / l : 0;
      faces.push_back(f);
    }
    std::stable_sort(faces.begin(), faces.end(), [](const Face &a, const Face &b) { return a.depth < b.depth; });
    static const int kWRGBYMC[] = {1, 1, 2, 3, 4, 5, 6, 7};
    unsigned base = vok_rgb_of_color(kWRGBYMC[color >= 1 && color <= 7 ? color : 1]);
    for (const Face &f : faces) {
      // A face seen edge-on keeps 30 percent of the base colour, one facing the viewer all of it.
      float s = 0.3f + 0.7f * f.light;
      unsigned r = static_cast<unsigned>(((base >> 16) & 0xff) * s), g = static_cast<unsigned>(((base >> 8) & 0xff) * s),
               b = static_cast<unsigned>((base & 0xff) * s);
      // Red moves from the high byte to the low one: 0xff8000 at full light becomes 0x010080ff.
      vok_color(static_cast<int>(0x01000000u | (b << 16) | (g << 8) | r));  // a packed colour
      vok_polf2i(3, f.xy);
    }
  }
  int run() override {
    if (enable() == 0) return 0;
    if (ops <= 0) {
      // Drawn into the 3-D view made last.
      if (window() == VOK_NO_WINDOW || !projectionOf(window())) {
        int v = lastView();
        if (v == VOK_NO_WINDOW) return 0;
        // The view found stays in target for later executions too.
        target = std::to_string(v);
      }
      drawn = triangles();
      paintNow();
      return 0;
    }
    int r = 0;
    for (const Tri &t : triangles()) {
      for (int m = 0; m < 3; ++m)
        for (int d = 0; d < 3; ++d) setOut(u, 0, 3 * m + d, t.p[m][d]);
      for (int d = 0; d < 3; ++d) setOut(u, 1, d, t.n[d]);
      r = runOperands(u, ops);
      if (r != 0) break;
    }
    markOperands(u, ops);
    return r == VOK_EXEC_BREAK ? 0 : r;
  }
};

}  // namespace
}  // namespace vokg

using namespace vokg;

extern "C" {

def_unittype *iso_contour(int ops, int dx, int dy, int levels, const char *window, const char *opts, float xmin,
                          float xmax, float ymin, float ymax, def_unittype *host) {
  // The product is formed as long and limited before dx * dy is used as an int: 10000 x 10000
  // passes, 10001 x 10001 is refused.
  if (dx < 2 || dy < 2 || levels < 1 || static_cast<long>(dx) * dy > 100000000L || levels > 100000 || ops < 0) {
    vok_error("iso_contour: bad mesh %d x %d or %d levels\n", dx, dy, levels);
    return nullptr;
  }
  auto *c = new Contour;
  c->target = window ? window : "";
  c->opts = opts ? opts : "";
  c->ops = ops;
  c->dx = dx;
  c->dy = dy;
  c->levels = levels;
  std::string lv = (levels == 1 ? "s" : "f") + std::to_string(levels);
  std::vector<std::string> out;
  // Start, end and normal of a segment; without operands there are no outputs.
  if (ops > 0) out = {"s2", "s2", "s2"};
  def_unittype *u = makeUnit("iso_contour", {"f" + std::to_string(dx * dy), lv, lv, "s4", "s1"}, out, host, c);
  if (!u) return nullptr;
  u->nopnd = ops;
  int color = 1;
  std::vector<Directive> d = directives(opts, "c");
  if (const Directive *c1 = find(d, 'c', 1)) color = c1->i(0);
  for (int k = 0; k < levels; ++k) setIn(u, 2, k, static_cast<float>(color));
  setIn(u, 3, 0, xmin);
  setIn(u, 3, 1, xmax);
  setIn(u, 3, 2, ymin);
  setIn(u, 3, 3, ymax);
  return u;
}

def_unittype *iso_surface(int ops, int dx, int dy, int dz, const char *opts, void *, def_unittype *host) {
  if (dx < 2 || dy < 2 || dz < 2 || static_cast<long>(dx) * dy * dz > 100000000L || ops < 0) {
    vok_error("iso_surface: bad grid %d x %d x %d\n", dx, dy, dz);
    return nullptr;
  }
  auto *s = new Surface;
  s->opts = opts ? opts : "";
  s->ops = ops;
  s->dx = dx;
  s->dy = dy;
  s->dz = dz;
  std::vector<Directive> d = directives(opts, "c");
  if (const Directive *c = find(d, 'c', 1)) s->color = c->i(0);
  // Input 0 is the level, input 1 the array; the outputs hold nine corner coordinates and the
  // normal.
  def_unittype *u = makeUnit("iso_surface", {"s1", "f" + std::to_string(dx * dy * dz), "s1"}, {"s9", "s3"}, host, s);
  if (u) u->nopnd = ops;
  return u;
}

}  // extern "C"
