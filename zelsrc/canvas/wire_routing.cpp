// Wire routing: an exhaustive search over middles 16 apart, offsets 8 apart
// and heights 16 apart within the Circuit window, each candidate costed by
// 10000 x icons crossed + wire crossings + (0.01 x length)^2.
#include "canvas/wire_routing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "canvas/wire_draw.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/wires.h"

// Finds the cheapest path for a wire between two fixed ends: along y1 to a vertical at a, along
// height y to a vertical at b, then along y2, where a = x - offset and b = x + offset.
// improve_wire_shape gathers icon boxes and other wires, fills IconTables and WireTables once,
// then calls column() per pair of verticals and count() per height. num_icons_in_path and
// crossings() score shapes off the grid by the same rules, so both forms of a test have to change
// together. The result goes into the caller's WireShape.
int giIconDX = 89;
// Both sizes are set back to 89 whenever improve_wire_shape gets past its null checks;
// num_icons_in_path uses whatever they hold when it runs.
int giIconDY = 89;

namespace {

// Both limits are excluded and may come in either order; equal limits contain nothing.
bool strictly_between(float v, float a, float b) { return std::min(a, b) < v && v < std::max(a, b); }

// Icon boxes by their low corner, in parallel arrays. source and dest are places in them; -1
// matches no icon, so no box is then exempt from the end-run tests.
struct Obstacles {
  std::vector<int> x, y;
  int source = -1, dest = -1;
};

// From (0, 0) to (200, 100) with a = 50, y = 40, b = 120 this gives 50 + 70 + 80 + 40 + 60 = 300.
float path_length(float x1, float y1, int a, int y, int b, float x2, float y2) {
  return std::fabs(a - x1) + std::fabs(static_cast<float>(b - a)) + std::fabs(x2 - b) + std::fabs(y - y1) +
         std::fabs(y2 - y);
}

// One icon, 3 crossings and a length of 500 cost 10000 + 3 + 25 = 10028. Growing from 500 to 600
// adds 11, as much as 11 crossings.
float cost_of(int icons, float crossings, float length) {
  float l = 0.01f * length;
  return 10000.0f * icons + crossings + l * l;
}

}  // namespace

namespace {

// The obstacle count, given up as soon as it exceeds limit.
int count_icons(int x1, int y1, int a, int y, int b, int x2, int y2, int sp, int dp, const int* cx, const int* cy,
                int n, int limit) {
  // Boxes exclude their edges: with a width of 89, an icon at 100 is hit by a vertical at 188 but
  // not at 189. Later tests run only while hit is false, so an icon counts once however many
  // segments meet it.
  const int dx = giIconDX, dy = giIconDY;
  int count = 0;
  for (int k = 0; k < n; ++k) {
    int ix = cx[k], iy = cy[k];
    bool hit = false;
    // The first run starts at the source icon, which is therefore exempt here; the verticals and
    // the middle run can still count it. The last run treats the destination icon the same way.
    if (k != sp && iy < y1 && y1 < iy + dy) {
      if (x1 < a) hit = ix < a && x1 < ix + dx;
      else if (x1 > a) hit = ix < x1 && a < ix + dx;
    }
    if (!hit && k != dp && iy < y2 && y2 < iy + dy) {
      if (x2 < b) hit = ix < b && x2 < ix + dx;
      else if (x2 > b) hit = ix < x2 && b < ix + dx;
    }
    // y1 - dy < iy is iy + dy > y1 rearranged, so this asks whether the stretch from y1 to y
    // overlaps the box. With y equal to y1 neither branch holds, and a vertical of zero length
    // hits nothing.
    if (!hit && ix < a && a < ix + dx)
      hit = (y1 < y && y1 - dy < iy && iy < y) || (y1 > y && y - dy < iy && iy < y1);
    if (!hit && ix < b && b < ix + dx)
      hit = (y2 < y && y2 - dy < iy && iy < y) || (y2 > y && y - dy < iy && iy < y2);
    if (!hit && iy < y && y < iy + dy) {
      if (a < b) hit = ix < b && a < ix + dx;
      else if (a > b) hit = ix < a && b < ix + dx;
    }
    // Past the limit the result is limit + 1, which says only that the limit was exceeded.
    if (hit && ++count > limit) break;
  }
  return count;
}

}  // namespace

int num_icons_in_path(int x1, int y1, int a, int y, int b, int x2, int y2, int sp, int dp, const int* cx,
                      const int* cy, int n) {
  // With n icons a limit of n can't be exceeded, so the scan runs to the end and the count is
  // exact.
  return count_icons(x1, y1, a, y, b, x2, y2, sp, dp, cx, cy, n, n);
}

// Meeting any of the three horizontal runs returns 1 at once. Only without such a meeting are
// overlaps with the path's own verticals counted, which gives 2 when a and b both lie within 1 of
// X and both stretches contain the segment.
int vertical_intersects_wireshape(float x1, float y1, float a, float y, float b, float x2, float y2, float X,
                                  float ya, float yb) {
  float lo = std::min(ya, yb), hi = std::max(ya, yb);
  if (lo < y1 && y1 < hi && (strictly_between(X, x1, a) || std::fabs(X - a) < 1)) return 1;
  // The middle run includes its limits, unlike the end runs: a vertical that stops exactly on y
  // counts as meeting it.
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
  // Points into the wire's record and isn't owned. Its address also serves to recognise the wire
  // being routed.
  const WireShape* shape;
  float p1, q1, p2, q2;
};

std::vector<OtherWire> other_wires(unitptr first) {
  std::vector<OtherWire> v;
  for (unitptr u = first; u; u = u->next) {
    WireRecord* r = ZelWireRecord(u);
    // Units without a wire record or shape are dropped here, and wires with a missing end below,
    // so the counting code needs no checks of its own.
    if (!r || !r->shape) continue;
    OtherWire o{r->shape, 0, 0, 0, 0};
    if (ZelWireEnds(u, &o.p1, &o.q1, &o.p2, &o.q2)) v.push_back(o);
  }
  return v;
}

// The wire's own entry is skipped by address, so shape has to be the stored shape itself; a copy
// would be counted against its original.
float crossings(float x1, float y1, float x2, float y2, const WireShape* shape, const std::vector<OtherWire>& others) {
  float a = shape->x - shape->offset, b = shape->x + shape->offset, y = shape->y;
  float sum = 0;
  for (const OtherWire& o : others) {
    if (o.shape == shape) continue;
    float a2 = o.shape->x - o.shape->offset, b2 = o.shape->x + o.shape->offset, y2w = o.shape->y;
    struct Run {
      float h, from, to;
    } runs[3] = {{o.q1, o.p1, a2}, {y2w, a2, b2}, {o.q2, b2, o.p2}};
    // Each run adds at most 1, even when both verticals cut it. The second branch catches a run
    // lying along the middle one: with a = 50, b = 200 and y = 100, a run from 80 to 150 at height
    // 100.5 counts.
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


// The search evaluates the same tests for every candidate; each test depends
// on the left vertical a, the right vertical b or the height y alone, or on
// a pair of them. The tests are therefore taken once per grid value, as bit
// sets over the icons and over the parts of the other wires, and a
// candidate's counts are the population of their combination.
using Word = std::uint64_t;

// The grid values of the search: a = x - t (6 mod 8), b = x + t (0 mod 8),
// and y = 16, 32, ... below the window height.
struct Grid {
  int a_lo, na, b_lo, nb, ny;
  Grid(int x1, int x2, int W, int H) {
    // x is 3 + 16i and b a multiple of 8, so a = 2x - b leaves 6 when divided by 8. For x1 = 100
    // the limit is 115 and the first such value 118.
    a_lo = first_of(x1 + 15, 6);
    // The test is needed for an empty range: a limit 4 below a_lo would otherwise give -4 / 8 + 1
    // = 1 row, since integer division cuts toward zero.
    na = W - 3 >= a_lo ? (W - 3 - a_lo) / 8 + 1 : 0;
    b_lo = first_of(3, 0);
    nb = x2 - 15 >= b_lo ? (x2 - 15 - b_lo) / 8 + 1 : 0;
    // Keeps the top height below H: 400 gives 24 rows up to 384, while 384 gives 23 rows up to
    // 368.
    ny = (H - 1) / 16;
  }
  // A remainder takes the sign of the dividend, so 8 is added and the remainder taken again: for
  // 115 and 6, -109 % 8 is -5, which becomes 3 and leads to 118.
  static int first_of(int from, int residue) { return from + (((residue - from) % 8) + 8) % 8; }
  int a_index(int a) const { return (a - a_lo) / 8; }
  int b_index(int b) const { return (b - b_lo) / 8; }
  static int y_index(int y) { return y / 16 - 1; }
  int a_value(int i) const { return a_lo + 8 * i; }
  int b_value(int i) const { return b_lo + 8 * i; }
  static int y_value(int i) { return 16 * (i + 1); }
};

// One bit set per grid value.
struct Table {
  // Rounded up, so 65 bits take 2 words. With no bits a row has no words, and the loops over words
  // do nothing.
  int words;
  std::vector<Word> bits;
  Table(int rows, int nbits) : words((nbits + 63) / 64), bits(static_cast<size_t>(rows) * words) {}
  const Word* row(int r) const { return bits.data() + static_cast<size_t>(r) * words; }
  // A false value leaves the bit as it is; the tables rely on starting out as zeros and being
  // filled once.
  void set(int r, int k, bool on) {
    if (on) bits[static_cast<size_t>(r) * words + (k >> 6)] |= Word{1} << (k & 63);
  }
};

// The icons a candidate crosses: through its end runs at y1 (depends on a)
// and y2 (on b), its verticals at a and b (on a or b and on y) and its middle
// run at y (on y, and on a and b together).
class IconTables {
 public:
  IconTables(const Grid& g, int x1, int y1, int x2, int y2, const Obstacles& ob)
      : n_(static_cast<int>(ob.x.size())),
        end1_(g.na, n_), at_a_(g.na, n_), left_a_(g.na, n_), right_a_(g.na, n_),
        end2_(g.nb, n_), at_b_(g.nb, n_), left_b_(g.nb, n_), right_b_(g.nb, n_),
        up1_(g.ny, n_), up2_(g.ny, n_), across_(g.ny, n_),
        fixed_(end1_.words), v1_(end1_.words), v2_(end1_.words), mid_(end1_.words) {
    // The box size is read here, so giIconDX and giIconDY have to hold their values before the
    // tables are built.
    const int dx = giIconDX, dy = giIconDY;
    for (int k = 0; k < n_; ++k) {
      const int ix = ob.x[k], iy = ob.y[k];
      const bool row1 = k != ob.source && iy < y1 && y1 < iy + dy;
      const bool row2 = k != ob.dest && iy < y2 && y2 < iy + dy;
      // A vertical at v and the end run from x to it, on the end's row or not.
      auto vertical = [&](int n, int (Grid::*value)(int) const, int x, bool row, Table& end, Table& at, Table& left, Table& right) {
        for (int i = 0; i < n; ++i) {
          const int v = (g.*value)(i);
          bool hit = false;
          if (row) {
            if (x < v) hit = ix < v && x < ix + dx;
            else if (x > v) hit = ix < x && v < ix + dx;
          }
          end.set(i, k, hit);
          at.set(i, k, ix < v && v < ix + dx);
          // The middle run depends on both verticals, so its overlap test is split: for a < b, ix
          // < b comes from the row of b and a < ix + dx from the row of a. column() joins the
          // halves.
          left.set(i, k, ix < v);
          right.set(i, k, v < ix + dx);
        }
      };
      vertical(g.na, &Grid::a_value, x1, row1, end1_, at_a_, left_a_, right_a_);
      vertical(g.nb, &Grid::b_value, x2, row2, end2_, at_b_, left_b_, right_b_);
      for (int i = 0; i < g.ny; ++i) {
        const int y = Grid::y_value(i);
        up1_.set(i, k, (y1 < y && y1 - dy < iy && iy < y) || (y1 > y && y - dy < iy && iy < y1));
        up2_.set(i, k, (y2 < y && y2 - dy < iy && iy < y) || (y2 > y && y - dy < iy && iy < y2));
        across_.set(i, k, iy < y && y < iy + dy);
      }
    }
  }
  // Prepares the sets that count() reads, so it has to run before count() and again for each new
  // pair. With a equal to b there is no middle run and its set is empty.
  void column(int ia, int ib, int a, int b) {
    const Word *e1 = end1_.row(ia), *e2 = end2_.row(ib), *va = at_a_.row(ia), *vb = at_b_.row(ib);
    const Word *la = left_a_.row(ia), *ra = right_a_.row(ia), *lb = left_b_.row(ib), *rb = right_b_.row(ib);
    for (int w = 0; w < end1_.words; ++w) {
      fixed_[w] = e1[w] | e2[w];
      v1_[w] = va[w];
      v2_[w] = vb[w];
      mid_[w] = a < b ? lb[w] & ra[w] : a > b ? la[w] & rb[w] : 0;
    }
  }
  // The icons the candidate at height row iy of the last column crosses.
  int count(int iy) const {
    const Word *u1 = up1_.row(iy), *u2 = up2_.row(iy), *ac = across_.row(iy);
    int c = 0;
    // The sets are joined before counting, so an icon met by several segments counts once, as in
    // count_icons.
    for (int w = 0; w < end1_.words; ++w)
      c += std::popcount(fixed_[w] | (v1_[w] & u1[w]) | (v2_[w] & u2[w]) | (mid_[w] & ac[w]));
    return c;
  }

 private:
  // Has to stay first: members are built in declaration order, the tables take their width from
  // n_, and the working sets take theirs from end1_.
  int n_;
  Table end1_, at_a_, left_a_, right_a_, end2_, at_b_, left_b_, right_b_, up1_, up2_, across_;
  std::vector<Word> fixed_, v1_, v2_, mid_;
};

// The crossings with the other wires: three horizontal runs and two
// verticals each, tested as crossings() tests them.
class WireTables {
 public:
  WireTables(const Grid& g, float x1, float y1, float x2, float y2, const WireShape* own,
             const std::vector<OtherWire>& others)
      : m_(count_others(own, others)),
        r_in_a_(g.na, 3 * m_), r_from_a_(g.na, 3 * m_), r_to_a_(g.na, 3 * m_),
        r_in_b_(g.nb, 3 * m_), r_from_b_(g.nb, 3 * m_), r_to_b_(g.nb, 3 * m_),
        r_up1_(g.ny, 3 * m_), r_up2_(g.ny, 3 * m_), r_level_(g.ny, 3 * m_),
        v_end1_(g.na, 2 * m_), v_ge_a_(g.na, 2 * m_), v_le_a_(g.na, 2 * m_), v_near_a_(g.na, 2 * m_),
        v_end2_(g.nb, 2 * m_), v_ge_b_(g.nb, 2 * m_), v_le_b_(g.nb, 2 * m_), v_near_b_(g.nb, 2 * m_),
        v_span_(g.ny, 2 * m_), v_pass1_(g.ny, 2 * m_), v_pass2_(g.ny, 2 * m_),
        r_a_(r_in_a_.words), r_b_(r_in_a_.words), r_mid_(r_in_a_.words),
        v_one_(v_end1_.words), v_mid_(v_end1_.words), v_na_(v_end1_.words), v_nb_(v_end1_.words) {
    // Numbers only the wires that aren't own. Wire o holds bits 3o to 3o + 2 for its runs and 2o
    // and 2o + 1 for its verticals, so the middle run of wire 2 is bit 7.
    int o = 0;
    for (const OtherWire& w : others) {
      if (w.shape == own) continue;
      const float a2 = w.shape->x - w.shape->offset, b2 = w.shape->x + w.shape->offset, y2w = w.shape->y;
      const struct {
        float h, from, to;
      } runs[3] = {{w.q1, w.p1, a2}, {y2w, a2, b2}, {w.q2, b2, w.p2}};
      for (int j = 0; j < 3; ++j) {
        const int k = 3 * o + j;
        const float h = runs[j].h, lo = std::min(runs[j].from, runs[j].to), hi = std::max(runs[j].from, runs[j].to);
        // The rows go up in value: a <= lo holds on a first stretch, lo < a < hi
        // on the stretch after it, hi <= a on a last one.
        const int pa = first_rows(g.na, [&](int i) { return A(g, i) <= lo; }, &r_from_a_, k);
        // Begins at row pa, the first with a above lo. For a run from 120 to 140, the row of 118
        // is in the first stretch, 126 and 134 are inside, and 142 is in the last.
        first_rows(g.na - pa, [&](int i) { return lo < A(g, pa + i) && A(g, pa + i) < hi; }, &r_in_a_, k, pa);
        last_rows(g.na, [&](int i) { return hi <= A(g, i); }, &r_to_a_, k);
        const int pb = first_rows(g.nb, [&](int i) { return B(g, i) <= lo; }, &r_from_b_, k);
        first_rows(g.nb - pb, [&](int i) { return lo < B(g, pb + i) && B(g, pb + i) < hi; }, &r_in_b_, k, pb);
        last_rows(g.nb, [&](int i) { return hi <= B(g, i); }, &r_to_b_, k);
        for (int i = 0; i < g.ny; ++i) {
          const float y = static_cast<float>(Grid::y_value(i));
          const bool level = std::fabs(h - y) < 1;
          r_up1_.set(i, k, strictly_between(h, y1, y) || level);
          r_up2_.set(i, k, strictly_between(h, y, y2) || level);
          r_level_.set(i, k, level);
        }
      }
      const struct {
        float X, ya, yb;
      } verticals[2] = {{a2, w.q1, y2w}, {b2, w.q2, y2w}};
      for (int j = 0; j < 2; ++j) {
        const int k = 2 * o + j;
        const float X = verticals[j].X, lo = std::min(verticals[j].ya, verticals[j].yb),
                    hi = std::max(verticals[j].ya, verticals[j].yb);
        // Unless y1 lies strictly within this vertical, the first end run can't meet it at any a,
        // so its bits stay zero. The same holds for y2 and the last run below.
        if (lo < y1 && y1 < hi)
          for (int i = 0; i < g.na; ++i) {
            const float a = A(g, i);
            v_end1_.set(i, k, strictly_between(X, x1, a) || std::fabs(X - a) < 1);
          }
        if (lo < y2 && y2 < hi)
          for (int i = 0; i < g.nb; ++i) {
            const float b = B(g, i);
            v_end2_.set(i, k, strictly_between(X, b, x2) || std::fabs(X - b) < 1);
          }
        // Within 1 of X: only the rows on either side of where a passes X.
        const int qa = first_rows(g.na, [&](int i) { return A(g, i) <= X; }, &v_ge_a_, k);
        last_rows(g.na, [&](int i) { return X <= A(g, i); }, &v_le_a_, k);
        for (int i = std::max(qa - 1, 0); i <= qa && i < g.na; ++i) v_near_a_.set(i, k, std::fabs(X - A(g, i)) < 1);
        const int qb = first_rows(g.nb, [&](int i) { return B(g, i) <= X; }, &v_ge_b_, k);
        last_rows(g.nb, [&](int i) { return X <= B(g, i); }, &v_le_b_, k);
        for (int i = std::max(qb - 1, 0); i <= qb && i < g.nb; ++i) v_near_b_.set(i, k, std::fabs(X - B(g, i)) < 1);
        for (int i = 0; i < g.ny; ++i) {
          const float y = static_cast<float>(Grid::y_value(i));
          v_span_.set(i, k, lo <= y && y <= hi);
          v_pass1_.set(i, k, std::min(y1, y) < lo && hi < std::max(y1, y));
          v_pass2_.set(i, k, std::min(y, y2) < lo && hi < std::max(y, y2));
        }
      }
      ++o;
    }
  }
  // a_first has to mean a <= b. The lower vertical then supplies the bits for lying at or before a
  // run and the higher one those for lying at or after it; together they say that the run fits
  // inside the middle one.
  void column(int ia, int ib, bool a_first) {
    const Word *ina = r_in_a_.row(ia), *fa = r_from_a_.row(ia), *ta = r_to_a_.row(ia);
    const Word *inb = r_in_b_.row(ib), *fb = r_from_b_.row(ib), *tb = r_to_b_.row(ib);
    for (int w = 0; w < r_in_a_.words; ++w) {
      r_a_[w] = ina[w];
      r_b_[w] = inb[w];
      r_mid_[w] = a_first ? fa[w] & tb[w] : fb[w] & ta[w];
    }
    const Word *e1 = v_end1_.row(ia), *ga = v_ge_a_.row(ia), *la = v_le_a_.row(ia), *na = v_near_a_.row(ia);
    const Word *e2 = v_end2_.row(ib), *gb = v_ge_b_.row(ib), *lb = v_le_b_.row(ib), *nb = v_near_b_.row(ib);
    for (int w = 0; w < v_end1_.words; ++w) {
      v_one_[w] = e1[w] | e2[w];
      v_mid_[w] = a_first ? ga[w] & lb[w] : gb[w] & la[w];
      v_na_[w] = na[w];
      v_nb_[w] = nb[w];
    }
  }
  // The crossings of the candidate at height row iy of the last column.
  int count(int iy) const {
    const Word *u1 = r_up1_.row(iy), *u2 = r_up2_.row(iy), *lv = r_level_.row(iy);
    int c = 0;
    // The three ways of meeting a run are joined before counting, so each run adds at most 1, as
    // in crossings().
    for (int w = 0; w < r_in_a_.words; ++w)
      c += std::popcount((r_a_[w] & u1[w]) | (r_b_[w] & u2[w]) | (r_mid_[w] & lv[w]));
    const Word *sp = v_span_.row(iy), *p1 = v_pass1_.row(iy), *p2 = v_pass2_.row(iy);
    for (int w = 0; w < v_end1_.words; ++w) {
      // These are the verticals for which vertical_intersects_wireshape returns 1 at once. Only
      // the others may add overlaps, up to 2 each; the spare high bits that ~one turns on vanish
      // against v_na_ and v_nb_.
      const Word one = v_one_[w] | (v_mid_[w] & sp[w]);
      c += std::popcount(one) + std::popcount(~one & v_na_[w] & p1[w]) + std::popcount(~one & v_nb_[w] & p2[w]);
    }
    return c;
  }

 private:
  static float A(const Grid& g, int i) { return static_cast<float>(g.a_value(i)); }
  static float B(const Grid& g, int i) { return static_cast<float>(g.b_value(i)); }
  // Bit k of rows from, from + 1, ... while test holds (a test that holds
  // up to some row and not after it); the number of those rows.
  template <class Test>
  static int first_rows(int rows, Test test, Table* t, int k, int from = 0) {
    int i = 0;
    for (; i < rows && test(i); ++i) t->set(from + i, k, true);
    return i;
  }
  // The same from the last row down.
  template <class Test>
  static void last_rows(int rows, Test test, Table* t, int k) {
    for (int i = rows - 1; i >= 0 && test(i); --i) t->set(i, k, true);
  }
  // Sizes the tables before the constructor body runs, so it has to leave out the same wires as
  // the loop there, or bits would land outside their rows.
  static int count_others(const WireShape* own, const std::vector<OtherWire>& others) {
    int m = 0;
    for (const OtherWire& w : others) m += w.shape != own;
    return m;
  }
  // Has to come before the tables, whose widths are computed from it during construction.
  int m_;
  Table r_in_a_, r_from_a_, r_to_a_, r_in_b_, r_from_b_, r_to_b_, r_up1_, r_up2_, r_level_;
  Table v_end1_, v_ge_a_, v_le_a_, v_near_a_, v_end2_, v_ge_b_, v_le_b_, v_near_b_, v_span_, v_pass1_, v_pass2_;
  std::vector<Word> r_a_, r_b_, r_mid_, v_one_, v_mid_, v_na_, v_nb_;
};

}  // namespace

// Collects the wires again on every call; the search avoids that cost by keeping one list for all
// its candidates.
float intersections_of_wire(float x1, float y1, float x2, float y2, const WireShape* shape, unitptr first) {
  return crossings(x1, y1, x2, y2, shape, other_wires(first));
}

void improve_wire_shape(unitptr source, int x1, int y1, unitptr dest, int x2, int y2, WireShape* shape) {
  if (!shape || !source) return;
  // When the destination sits directly inside the source, the wire runs among the source's own
  // contents. The source is then not in the list, so ob.source stays -1.
  unitptr container = dest && dest->host == source ? source : source->host;
  giIconDX = giIconDY = 89;
  Obstacles ob;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelIconPos(s, &ix, &iy);
    // The place is the array size before the icon is added, so both lines have to come ahead of
    // the push_back calls.
    if (s == source) ob.source = static_cast<int>(ob.x.size());
    if (s == dest) ob.dest = static_cast<int>(ob.x.size());
    // An icon at 200 gets 195.5, cut to 195, so its box reaches from 195 to 284.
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
    // Icons and length are taken at whole coordinates, crossings at the unrounded shape. The
    // argument is a reference, so that crossings() still recognises *shape by its address.
    int a = static_cast<int>(s.x - s.offset), b = static_cast<int>(s.x + s.offset), y = static_cast<int>(s.y);
    return cost_of(icons(a, y, b), crossings(fx1, fy1, fx2, fy2, &s, others),
                   path_length(fx1, fy1, a, y, b, fx2, fy2));
  };
  // The present shape is the one to beat: a candidate has to be strictly cheaper, and among equals
  // the first found stays.
  WireShape best = *shape;
  float best_cost = full_cost(*shape);
  const int W = gasIconWdw[ZEL_WDW_CIRCUIT].w, H = gasIconWdw[ZEL_WDW_CIRCUIT].h;
  // A window too small for the grid skips the search, but the straightening below still runs on
  // the present shape.
  if (W - 3 > 3 && H > 16) {
    const Grid g(x1, x2, W, H);
    IconTables it(g, x1, y1, x2, y2, ob);
    WireTables wt(g, fx1, fy1, fx2, fy2, shape, others);
    for (int x = 3; x < W - 3; x += 16)
      for (int t = -x; t < W - 3; t += 8) {
        int a = x - t, b = x + t;
        // Keeps a at least 15 right of the start and b at least 15 left of the end. These limits
        // match those of Grid, which keeps ia and ib inside the tables.
        if (a < x1 + 15 || a > W - 3 || b < 3 || b > x2 - 15) continue;
        const int ia = g.a_index(a), ib = g.b_index(b);
        it.column(ia, ib, a, b);
        wt.column(ia, ib, a <= b);
        for (int y = 16; y < H; y += 16) {
          const int iy = g.y_index(y);
          // With a best cost of 20025 the limit is 2. Three or more icons then all give I = 3, and
          // 30000 is over the best cost, so the capping never changes the choice.
          int limit = static_cast<int>(std::min(best_cost / 10000.0f, static_cast<float>(n)));
          // The count as the scan over the icons gives it: given up past limit.
          int I = std::min(it.count(iy), limit + 1);
          if (10000.0f * I > best_cost) continue;
          // Crossings only add to the cost: a shape costing as much without them loses.
          const float len = path_length(fx1, fy1, a, y, b, fx2, fy2);
          const float l = 0.01f * len;
          // With a best cost of 30, a length of 600 already costs 36, and the crossings needn't be
          // counted.
          if (10000.0f * I + l * l >= best_cost) continue;
          float c = cost_of(I, static_cast<float>(wt.count(iy)), len);
          if (c < best_cost) {
            best_cost = c;
            best = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(t)};
          }
        }
      }
  }
  *shape = best;
  // A narrow step between the verticals is replaced by a single vertical if that costs no more,
  // trying the middle first, then a, then b.
  if (std::fabs(best.offset) < 30) {
    float len = path_length(fx1, fy1, static_cast<int>(best.x - best.offset), static_cast<int>(best.y),
                            static_cast<int>(best.x + best.offset), fx2, fy2);
    bool straight = false;
    for (float m : {best.x, best.x - best.offset, best.x + best.offset}) {
      *shape = {m, best.y, 0};
      int c = static_cast<int>(m);
      // len is still that of the stepped path, so the trial is judged by icons and crossings
      // alone. The trial shape has to be in *shape already, because crossings() reads it there.
      float cost = cost_of(icons(c, static_cast<int>(best.y), c),
                           crossings(fx1, fy1, fx2, fy2, shape, others), len);
      if (cost < best_cost + 0.00001f) {
        straight = true;
        break;
      }
    }
    if (!straight) *shape = best;
  } else {
    // With a wide step, the middle run is tried at the height of the nearer end, which removes one
    // vertical. For y1 = 100, y2 = 300 and y = 160 the distances are 60 and 140, so y becomes 100.
    shape->y = std::fabs(best.y - fy2) > std::fabs(best.y - fy1) ? fy1 : fy2;
    int a = static_cast<int>(shape->x - shape->offset), b = static_cast<int>(shape->x + shape->offset);
    // One vertical now has zero length and the other spans the whole height difference, hence the
    // single y term.
    float len = std::fabs(a - fx1) + std::fabs(static_cast<float>(b - a)) + std::fabs(fx2 - b) + std::fabs(fy2 - fy1);
    float cost = cost_of(icons(a, static_cast<int>(shape->y), b),
                         crossings(fx1, fy1, fx2, fy2, shape, others), len);
    // Goes back to the found height when the move costs more; the small margin absorbs rounding.
    if (cost > best_cost + 0.0001f) shape->y = best.y;
  }
  // Without a middle run both verticals share one x, and the midpoint keeps the line from
  // overshooting either end.
  if (shape->offset == 0) shape->y = (fy1 + fy2) / 2;
}

// Wires are routed in list order, each against the current shapes of the others, so an earlier
// result influences the later ones and the order matters.
void ZelImproveWiresOf(unitptr container) {
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    WireRecord* r = ZelWireRecord(s);
    float x1, y1, x2, y2;
    if (!r || !r->shape || !ZelWireEnds(s, &x1, &y1, &x2, &y2)) continue;
    improve_wire_shape(r->source, static_cast<int>(x1), static_cast<int>(y1), r->destination, static_cast<int>(x2),
                       static_cast<int>(y2), r->shape);
  }
}
