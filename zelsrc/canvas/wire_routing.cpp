// Wire routing: an exhaustive search over middles 16 apart, offsets 8 apart
// and heights 16 apart within the Circuit window, each candidate costed by
// 10000 x icons crossed + wire crossings + (0.01 x length)^2.
#include "canvas/wire_routing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas/wire_draw.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/wires.h"

int giIconDX = 89;
int giIconDY = 89;

namespace {

bool strictly_between(float v, float a, float b) { return std::min(a, b) < v && v < std::max(a, b); }

struct Obstacles {
  std::vector<int> x, y;
  int source = -1, dest = -1;
};

float path_length(float x1, float y1, int a, int y, int b, float x2, float y2) {
  return std::fabs(a - x1) + std::fabs(static_cast<float>(b - a)) + std::fabs(x2 - b) + std::fabs(y - y1) +
         std::fabs(y2 - y);
}

float cost_of(int icons, float crossings, float length) {
  float l = 0.01f * length;
  return 10000.0f * icons + crossings + l * l;
}

}  // namespace

namespace {

// The obstacle count, given up as soon as it exceeds limit.
int count_icons(int x1, int y1, int a, int y, int b, int x2, int y2, int sp, int dp, const int* cx, const int* cy,
                int n, int limit) {
  const int dx = giIconDX, dy = giIconDY;
  int count = 0;
  for (int k = 0; k < n; ++k) {
    int ix = cx[k], iy = cy[k];
    bool hit = false;
    if (k != sp && iy < y1 && y1 < iy + dy) {
      if (x1 < a) hit = ix < a && x1 < ix + dx;
      else if (x1 > a) hit = ix < x1 && a < ix + dx;
    }
    if (!hit && k != dp && iy < y2 && y2 < iy + dy) {
      if (x2 < b) hit = ix < b && x2 < ix + dx;
      else if (x2 > b) hit = ix < x2 && b < ix + dx;
    }
    if (!hit && ix < a && a < ix + dx)
      hit = (y1 < y && y1 - dy < iy && iy < y) || (y1 > y && y - dy < iy && iy < y1);
    if (!hit && ix < b && b < ix + dx)
      hit = (y2 < y && y2 - dy < iy && iy < y) || (y2 > y && y - dy < iy && iy < y2);
    if (!hit && iy < y && y < iy + dy) {
      if (a < b) hit = ix < b && a < ix + dx;
      else if (a > b) hit = ix < a && b < ix + dx;
    }
    if (hit && ++count > limit) break;
  }
  return count;
}

}  // namespace

int num_icons_in_path(int x1, int y1, int a, int y, int b, int x2, int y2, int sp, int dp, const int* cx,
                      const int* cy, int n) {
  return count_icons(x1, y1, a, y, b, x2, y2, sp, dp, cx, cy, n, n);
}

int vertical_intersects_wireshape(float x1, float y1, float a, float y, float b, float x2, float y2, float X,
                                  float ya, float yb) {
  float lo = std::min(ya, yb), hi = std::max(ya, yb);
  if (lo < y1 && y1 < hi && (strictly_between(X, x1, a) || std::fabs(X - a) < 1)) return 1;
  if (lo <= y && y <= hi && std::min(a, b) <= X && X <= std::max(a, b)) return 1;
  if (lo < y2 && y2 < hi && (strictly_between(X, b, x2) || std::fabs(X - b) < 1)) return 1;
  int n = 0;
  if (std::min(y1, y) < lo && hi < std::max(y1, y) && std::fabs(X - a) < 1) ++n;
  if (std::min(y, y2) < lo && hi < std::max(y, y2) && std::fabs(X - b) < 1) ++n;
  return n;
}

namespace {

// Another wire as the crossing count sees it: its shape and end points,
// taken once per routing so the inner loop touches no unit records.
struct OtherWire {
  const WireShape* shape;
  float p1, q1, p2, q2;
};

std::vector<OtherWire> other_wires(unitptr first) {
  std::vector<OtherWire> v;
  for (unitptr u = first; u; u = u->next) {
    WireRecord* r = ZelWireRecord(u);
    if (!r || !r->shape) continue;
    OtherWire o{r->shape, 0, 0, 0, 0};
    if (ZelWireEnds(u, &o.p1, &o.q1, &o.p2, &o.q2)) v.push_back(o);
  }
  return v;
}

float crossings(float x1, float y1, float x2, float y2, const WireShape* shape, const std::vector<OtherWire>& others) {
  float a = shape->x - shape->offset, b = shape->x + shape->offset, y = shape->y;
  float sum = 0;
  for (const OtherWire& o : others) {
    if (o.shape == shape) continue;
    float a2 = o.shape->x - o.shape->offset, b2 = o.shape->x + o.shape->offset, y2w = o.shape->y;
    struct Run {
      float h, from, to;
    } runs[3] = {{o.q1, o.p1, a2}, {y2w, a2, b2}, {o.q2, b2, o.p2}};
    for (const Run& run : runs) {
      float lo = std::min(run.from, run.to), hi = std::max(run.from, run.to);
      if ((lo < a && a < hi && (strictly_between(run.h, y1, y) || std::fabs(run.h - y) < 1)) ||
          (lo < b && b < hi && (strictly_between(run.h, y, y2) || std::fabs(run.h - y) < 1)))
        sum += 1;
      else if (std::min(a, b) <= lo && hi <= std::max(a, b) && std::fabs(run.h - y) < 1)
        sum += 1;
    }
    sum += static_cast<float>(vertical_intersects_wireshape(x1, y1, a, y, b, x2, y2, a2, o.q1, y2w));
    sum += static_cast<float>(vertical_intersects_wireshape(x1, y1, a, y, b, x2, y2, b2, o.q2, y2w));
  }
  return sum;
}

}  // namespace

float intersections_of_wire(float x1, float y1, float x2, float y2, const WireShape* shape, unitptr first) {
  return crossings(x1, y1, x2, y2, shape, other_wires(first));
}

void improve_wire_shape(unitptr source, int x1, int y1, unitptr dest, int x2, int y2, WireShape* shape) {
  if (!shape || !source) return;
  unitptr container = dest && dest->host == source ? source : source->host;
  giIconDX = giIconDY = 89;
  Obstacles ob;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelIconPos(s, &ix, &iy);
    if (s == source) ob.source = static_cast<int>(ob.x.size());
    if (s == dest) ob.dest = static_cast<int>(ob.x.size());
    ob.x.push_back(static_cast<int>(ix - 4.5f));
    ob.y.push_back(static_cast<int>(iy - 4.5f));
  }
  const int n = static_cast<int>(ob.x.size());
  const std::vector<OtherWire> others = other_wires(container ? container->first : nullptr);
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1), fx2 = static_cast<float>(x2),
              fy2 = static_cast<float>(y2);
  auto icons = [&](int a, int y, int b) {
    return num_icons_in_path(x1, y1, a, y, b, x2, y2, ob.source, ob.dest, ob.x.data(), ob.y.data(), n);
  };
  auto full_cost = [&](const WireShape& s) {
    int a = static_cast<int>(s.x - s.offset), b = static_cast<int>(s.x + s.offset), y = static_cast<int>(s.y);
    return cost_of(icons(a, y, b), crossings(fx1, fy1, fx2, fy2, &s, others),
                   path_length(fx1, fy1, a, y, b, fx2, fy2));
  };
  WireShape best = *shape;
  float best_cost = full_cost(*shape);
  const int W = gasIconWdw[ZEL_WDW_CIRCUIT].w, H = gasIconWdw[ZEL_WDW_CIRCUIT].h;
  if (W - 3 > 3 && H > 16) {
    for (int x = 3; x < W - 3; x += 16)
      for (int t = -x; t < W - 3; t += 8) {
        int a = x - t, b = x + t;
        if (a < x1 + 15 || a > W - 3 || b < 3 || b > x2 - 15) continue;
        for (int y = 16; y < H; y += 16) {
          // Only a count whose term stays within the best cost matters.
          int limit = static_cast<int>(std::min(best_cost / 10000.0f, static_cast<float>(n)));
          int I = count_icons(x1, y1, a, y, b, x2, y2, ob.source, ob.dest, ob.x.data(), ob.y.data(), n, limit);
          if (10000.0f * I > best_cost) continue;
          *shape = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(t)};
          float c = cost_of(I, crossings(fx1, fy1, fx2, fy2, shape, others),
                            path_length(fx1, fy1, a, y, b, fx2, fy2));
          if (c < best_cost) {
            best_cost = c;
            best = *shape;
          }
        }
      }
  }
  *shape = best;
  if (std::fabs(best.offset) < 30) {
    float len = path_length(fx1, fy1, static_cast<int>(best.x - best.offset), static_cast<int>(best.y),
                            static_cast<int>(best.x + best.offset), fx2, fy2);
    bool straight = false;
    for (float m : {best.x, best.x - best.offset, best.x + best.offset}) {
      *shape = {m, best.y, 0};
      int c = static_cast<int>(m);
      float cost = cost_of(icons(c, static_cast<int>(best.y), c),
                           crossings(fx1, fy1, fx2, fy2, shape, others), len);
      if (cost < best_cost + 0.00001f) {
        straight = true;
        break;
      }
    }
    if (!straight) *shape = best;
  } else {
    shape->y = std::fabs(best.y - fy2) > std::fabs(best.y - fy1) ? fy1 : fy2;
    int a = static_cast<int>(shape->x - shape->offset), b = static_cast<int>(shape->x + shape->offset);
    float len = std::fabs(a - fx1) + std::fabs(static_cast<float>(b - a)) + std::fabs(fx2 - b) + std::fabs(fy2 - fy1);
    float cost = cost_of(icons(a, static_cast<int>(shape->y), b),
                         crossings(fx1, fy1, fx2, fy2, shape, others), len);
    if (cost > best_cost + 0.0001f) shape->y = best.y;
  }
  if (shape->offset == 0) shape->y = (fy1 + fy2) / 2;
}

void ZelImproveWiresOf(unitptr container) {
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    WireRecord* r = ZelWireRecord(s);
    float x1, y1, x2, y2;
    if (!r || !r->shape || !ZelWireEnds(s, &x1, &y1, &x2, &y2)) continue;
    improve_wire_shape(r->source, static_cast<int>(x1), static_cast<int>(y1), r->destination, static_cast<int>(x2),
                       static_cast<int>(y2), r->shape);
  }
}
