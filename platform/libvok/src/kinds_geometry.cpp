// Voronoi tessellations of centre points and pin casts between registered
// types.
#include "kinds_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vok;
using namespace vok::kinds;

namespace {

// --- voronoi_unit -------------------------------------------------------------------

struct VoronoiData {
  int centres = 0;
  bool weighted = false;  // "%W": centres carry a weight (power diagram)
  bool twice = false;     // "%D": the first neighbour is visited again at the end
};

struct Centre {
  double x, y, w;
};

std::vector<Centre> centres_of(def_unittype *u, const VoronoiData *d) {
  std::vector<Centre> c(static_cast<size_t>(d->centres));
  int per = d->weighted ? 3 : 2;
  for (int k = 0; k < d->centres; ++k) {
    c[k].x = *vok_inp_cell(u, 0, per * k);
    c[k].y = *vok_inp_cell(u, 0, per * k + 1);
    c[k].w = d->weighted ? *vok_inp_cell(u, 0, per * k + 2) : 0.0;
  }
  return c;
}

// Power distance of (x, y) to a centre (the squared distance less its weight).
double power(const Centre &c, double x, double y) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) - c.w; }

struct Vertex {
  double x, y;
  int edge;  // the centre whose bisector the edge leaving this vertex lies on, -1 the frame
};

// The neighbours of cell i in counter-clockwise order around it: the cell is
// a frame around all centres and the point, cut by each bisector.
std::vector<int> neighbours(const std::vector<Centre> &c, int i, double px, double py) {
  double x0 = px, x1 = px, y0 = py, y1 = py;
  for (const Centre &e : c) {
    x0 = std::min(x0, e.x), x1 = std::max(x1, e.x);
    y0 = std::min(y0, e.y), y1 = std::max(y1, e.y);
  }
  double m = std::max(x1 - x0, y1 - y0) + 1.0;
  x0 -= m, y0 -= m, x1 += m, y1 += m;
  std::vector<Vertex> poly = {{x0, y0, -1}, {x1, y0, -1}, {x1, y1, -1}, {x0, y1, -1}};
  for (size_t j = 0; j < c.size() && !poly.empty(); ++j) {
    if (static_cast<int>(j) == static_cast<int>(i)) continue;
    // Kept: a*x + b*y <= r (nearer to centre i than to centre j).
    double a = 2 * (c[j].x - c[i].x), b = 2 * (c[j].y - c[i].y);
    double r = c[j].x * c[j].x + c[j].y * c[j].y - c[j].w - (c[i].x * c[i].x + c[i].y * c[i].y - c[i].w);
    if (a == 0 && b == 0) continue;  // the same place: no bisector
    std::vector<Vertex> out;
    for (size_t k = 0; k < poly.size(); ++k) {
      const Vertex &p = poly[k], &q = poly[(k + 1) % poly.size()];
      double fp = a * p.x + b * p.y - r, fq = a * q.x + b * q.y - r;
      auto cut = [&](int edge) {
        double t = fp / (fp - fq);
        out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), edge});
      };
      if (fp <= 0) {
        out.push_back(p);
        if (fq > 0) cut(static_cast<int>(j));
      } else if (fq <= 0) {
        cut(p.edge);
      }
    }
    poly.swap(out);
  }
  std::vector<int> n;
  double eps = 1e-9 * m;
  for (size_t k = 0; k < poly.size(); ++k) {
    const Vertex &p = poly[k], &q = poly[(k + 1) % poly.size()];
    if (p.edge < 0 || std::hypot(q.x - p.x, q.y - p.y) <= eps) continue;
    if (n.empty() || n.back() != p.edge) n.push_back(p.edge);
  }
  if (n.size() > 1 && n.front() == n.back()) n.pop_back();
  return n;
}

void set_out(def_unittype *u, int f, int k, double v) { *vok_out_cell(u, f, k) = static_cast<float>(v); }

int exec_voronoi(def_unittype *u) {
  auto *d = static_cast<VoronoiData *>(u->kind_data);
  if (CTL_in(u, 0) == 0) {
    mark_operands(u->next, u->nopnd);
    return 0;
  }
  std::vector<Centre> c = centres_of(u, d);
  double px = X(u, 1, 0), py = X(u, 1, 1);
  int cell = 0;
  for (int k = 1; k < d->centres; ++k)
    if (power(c[k], px, py) < power(c[cell], px, py)) cell = k;
  set_out(u, 0, 0, cell);
  set_out(u, 1, 0, c[cell].x);
  set_out(u, 1, 1, c[cell].y);
  set_out(u, 2, 0, -1);
  int r = 0;
  if (u->nopnd > 0) {
    std::vector<int> n = neighbours(c, cell, px, py);
    if (d->twice && !n.empty()) n.push_back(n.front());
    for (int j : n) {
      set_out(u, 2, 0, j);
      set_out(u, 3, 0, c[j].x);
      set_out(u, 3, 1, c[j].y);
      publish_outputs(u);
      bool brk = false;
      r = run_pass(u->next, u->nopnd, PASS_EXEC, &brk);
      if (r < 0 || brk || vok_user_break()) break;
    }
    set_out(u, 2, 0, -1);
  }
  mark_operands(u->next, u->nopnd);
  return r < 0 ? r : 0;
}

int remove_voronoi(def_unittype *u) {
  delete static_cast<VoronoiData *>(u->kind_data);
  u->kind_data = nullptr;
  return vok_remove0(u);
}

// --- cast_unit ---------------------------------------------------------------------------

// The output shows the object arriving at the input under the other type
// name; it never owns it.
int exec_cast(def_unittype *u) {
  vok_pin *i = u->inp[0]->pins[0], *o = u->out[0]->pins[0];
  if (!(o->flags & VOK_PF_ALIAS)) {
    o->own = o->val;
    o->flags |= VOK_PF_ALIAS;
  }
  o->val = i->writer ? i->val : nullptr;
  refresh_readers(o);
  return 0;
}

}  // namespace

// An input of a cast unit lost its writer: the output no longer shows the
// writer's object (it may go with its unit), nor do the readers of the output.
void vok::cast_input_unjoined(vok_pin *r) {
  if (!r || (r->flags & VOK_PF_IN_VECTOR)) return;
  vok_field *f = static_cast<vok_field *>(r->owner);
  def_unittype *u = f && !f->is_out ? f->owner : nullptr;
  if (!u || u->exec != exec_cast || u->nout < 1 || !u->out[0] || u->out[0]->npins < 1) return;
  vok_pin *o = u->out[0]->pins[0];
  if (!(o->flags & VOK_PF_ALIAS)) return;
  o->val = nullptr;
  refresh_readers(o);
}

namespace {

std::string trimmed(const char *s) {
  std::string t = s ? s : "";
  size_t a = t.find_first_not_of(" \t\n"), b = t.find_last_not_of(" \t\n");
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

const bool registered = [] {
  register_kind("voronoi_unit", exec_voronoi, remove_voronoi, VOK_KIND_OPERATOR);
  register_kind("cast_unit", exec_cast, vok_remove0, 0);
  return true;
}();

}  // namespace

extern "C" {

VOK_API def_unittype *voronoi_unit(int n, int n_centres, const char *options, def_unittype *host) {
  if (n < 0 || n_centres < 1 || n_centres > (1 << 20)) {
    error_msg(30, "voronoi_unit", 1, nullptr);
    return nullptr;
  }
  auto *d = new VoronoiData;
  d->centres = n_centres;
  d->weighted = options && std::strstr(options, "%W");
  d->twice = options && std::strstr(options, "%D");
  std::string centres = "f" + std::to_string((d->weighted ? 3 : 2) * n_centres);
  def_unittype *u = make_unit("voronoi_unit", {centres, "s2", "s1"}, {"s1", "s2", "s1", "s2"}, host, exec_voronoi);
  if (!attach(u, d, remove_voronoi)) return nullptr;
  u->nopnd = n;
  CTL_in(u, 0) = 1.0f;
  *vok_out_cell(u, 2, 0) = -1.0f;
  return u;
}

VOK_API def_unittype *cast_unit(const char *src_type, const char *dst_type, def_unittype *host) {
  std::string s = trimmed(src_type), t = trimmed(dst_type);
  if (s.empty() || t.empty() || s.find_first_of("<> \t") != std::string::npos ||
      t.find_first_of("<> \t") != std::string::npos) {
    error_msg(30, "cast_unit", 1, nullptr);
    return nullptr;
  }
  return make_unit("cast_unit", {"<" + s + ">"}, {"<" + t + ">"}, host, exec_cast);
}

}  // extern "C"
