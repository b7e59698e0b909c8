// Routing of wires around icons: the edge cases of the search, the
// straightening and the height move, and the search against a plain
// exhaustive one on small random circuits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "canvas/windows.h"
#include "canvas/wire_draw.h"
#include "canvas/wire_routing.h"
#include "model/icons.h"
#include "model/wires.h"
#include "zel_test_util.h"

namespace {

class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    IconWindow& cw = gasIconWdw[ZEL_WDW_CIRCUIT];
    saved_w_ = cw.w;
    saved_h_ = cw.h;
    Area(800, 400);
  }
  void TearDown() override {
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    gasIconWdw[ZEL_WDW_CIRCUIT].w = saved_w_;
    gasIconWdw[ZEL_WDW_CIRCUIT].h = saved_h_;
  }
  static void Area(int w, int h) {
    gasIconWdw[ZEL_WDW_CIRCUIT].w = w;
    gasIconWdw[ZEL_WDW_CIRCUIT].h = h;
  }
  // An icon with one scalar input and one scalar output.
  static unitptr Icon(int x, int y) {
    vok_script_answer("Create_Unit*", "0=1 1=1 2=1 3=1 4=0 5=0 Ok");
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  static vok_field* In(unitptr icon) { return ZelWrappedUnit(icon)->inp[0]; }
  static vok_field* Out(unitptr icon) { return ZelWrappedUnit(icon)->out[0]; }
  static unitptr Wire(unitptr a, unitptr b, int mode = 0) {
    return wire_unit(a, b, Out(a), In(b), 0, mode, guRootIcon);
  }

  // The cost of a path as the router defines it, over the icons of the root.
  static double Cost(int x1, int y1, int x2, int y2, unitptr source, unitptr dest, const WireShape& s,
                     WireShape* own, double length = -1) {
    std::vector<int> cx, cy;
    int sp = -1, dp = -1;
    for (unitptr u = guRootIcon->first; u; u = u->next) {
      if (!isIconUnit(u)) continue;
      float ix, iy;
      ZelIconPos(u, &ix, &iy);
      if (u == source) sp = static_cast<int>(cx.size());
      if (u == dest) dp = static_cast<int>(cx.size());
      cx.push_back(static_cast<int>(ix - 4.5f));
      cy.push_back(static_cast<int>(iy - 4.5f));
    }
    int a = static_cast<int>(s.x - s.offset), b = static_cast<int>(s.x + s.offset), y = static_cast<int>(s.y);
    int icons = num_icons_in_path(x1, y1, a, y, b, x2, y2, sp, dp, cx.data(), cy.data(), static_cast<int>(cx.size()));
    WireShape saved = *own;
    *own = s;
    double crossings = intersections_of_wire(x1, y1, x2, y2, own, guRootIcon->first);
    *own = saved;
    if (length < 0)
      length = std::abs(a - x1) + std::abs(b - a) + std::abs(x2 - b) + std::abs(y - y1) + std::abs(y2 - y);
    return 10000.0 * icons + crossings + (0.01 * length) * (0.01 * length);
  }
  static int IconsCrossed(int x1, int y1, int x2, int y2, unitptr source, unitptr dest, const WireShape& s) {
    WireShape scratch{};
    return static_cast<int>(Cost(x1, y1, x2, y2, source, dest, s, &scratch) / 10000.0);
  }
  static void Ends(unitptr w, int* x1, int* y1, int* x2, int* y2) {
    float a, b, c, d;
    ASSERT_EQ(ZelWireEnds(w, &a, &b, &c, &d), 1);
    *x1 = static_cast<int>(a);
    *y1 = static_cast<int>(b);
    *x2 = static_cast<int>(c);
    *y2 = static_cast<int>(d);
  }

  int saved_w_ = 0, saved_h_ = 0;
};

TEST_F(Routing, EdgeCases) {
  unitptr a = Icon(0, 100);
  unitptr b = Icon(400, 100);
  float fx1, fy1, fx2, fy2;
  {
    unitptr w = Wire(a, b);
    ASSERT_EQ(ZelWireEnds(w, &fx1, &fy1, &fx2, &fy2), 1);
    remove_unit(w);
  }
  const int x1 = static_cast<int>(fx1), y1 = static_cast<int>(fy1), x2 = static_cast<int>(fx2),
            y2 = static_cast<int>(fy2);
  ASSERT_EQ(y1, y2);

  // A free path keeps the default shape, straight, y at the mean.
  unitptr w = Wire(a, b, 1);
  WireShape* s = ZelWireRecord(w)->shape;
  EXPECT_FLOAT_EQ(s->x, (fx1 + fx2) / 2);
  EXPECT_FLOAT_EQ(s->offset, 0);
  EXPECT_FLOAT_EQ(s->y, (fy1 + fy2) / 2);
  remove_unit(w);

  // A free path with uneven ends: y at the mean although the search ran.
  WireShape t = {(fx1 + fx2) / 2, 0, 0};
  improve_wire_shape(a, x1, y1, b, x2, y1 + 60, &t);
  EXPECT_FLOAT_EQ(t.offset, 0);
  EXPECT_FLOAT_EQ(t.y, y1 + 30.0f);

  // Too small a window (under 7 wide, or at most 16 high): no candidate,
  // only the straightening, the height move and the mean.
  struct Small {
    int w, h;
    WireShape given;
    float want_x, want_y, want_offset;
  } small[] = {
      {6, 400, {200, 300, 10}, 200, static_cast<float>(y1), 0},   // straightened, y at the mean
      {800, 16, {200, 300, 10}, 200, static_cast<float>(y1), 0},  // the same at height 16
      {6, 400, {200, 300, 40}, 200, static_cast<float>(y1), 40},  // offset 40: middle run to the end's height
  };
  for (const Small& c : small) {
    Area(c.w, c.h);
    WireShape g = c.given;
    improve_wire_shape(a, x1, y1, b, x2, y2, &g);
    EXPECT_FLOAT_EQ(g.x, c.want_x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(g.y, c.want_y) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(g.offset, c.want_offset) << c.w << "x" << c.h;
  }

  // The offset-40 height move is undone when the end's height crosses an
  // icon that the given height does not: an icon between a and b only.
  unitptr mid = Icon(175, 100);
  float mx, my;
  ZelIconPos(mid, &mx, &my);
  WireShape g = {200, 300, 60};
  int ga = static_cast<int>(g.x - g.offset), gb = static_cast<int>(g.x + g.offset);
  ASSERT_LT(ga, static_cast<int>(mx - 4.5f));
  ASSERT_GT(gb, static_cast<int>(mx - 4.5f) + 89);
  ASSERT_EQ(IconsCrossed(x1, y1, x2, y2, a, b, g), 0);
  Area(6, 400);
  improve_wire_shape(a, x1, y1, b, x2, y2, &g);
  EXPECT_FLOAT_EQ(g.y, 300);
  EXPECT_FLOAT_EQ(g.offset, 60);

  // An icon across the straight path: the search takes a route that crosses
  // no icon, its middle on the 3 + 16k grid or its middle run at 16k.
  Area(800, 400);
  w = Wire(a, b, 1);
  s = ZelWireRecord(w)->shape;
  EXPECT_EQ(IconsCrossed(x1, y1, x2, y2, a, b, WireShape{(fx1 + fx2) / 2, fy1, 0}), 1);
  EXPECT_EQ(IconsCrossed(x1, y1, x2, y2, a, b, *s), 0) << s->x << " " << s->y << " " << s->offset;
  EXPECT_TRUE((static_cast<int>(s->x) - 3) % 16 == 0 || static_cast<int>(s->y) % 16 == 0)
      << s->x << " " << s->y;
  remove_unit(w);
  RemoveUnit(mid);

  // Destination left of the source: a negative offset with a >= x1 + 15 and
  // b <= x2 - 15, around an icon between them.
  unitptr c = Icon(500, 100);
  unitptr d = Icon(100, 100);
  unitptr between = Icon(300, 60);
  (void)between;
  w = Wire(c, d, 1);
  int p1, q1, p2, q2;
  Ends(w, &p1, &q1, &p2, &q2);
  ASSERT_LT(p2, p1);
  s = ZelWireRecord(w)->shape;
  EXPECT_LT(s->offset, 0);
  EXPECT_GE(s->x - s->offset, p1 + 15);
  EXPECT_LE(s->x + s->offset, p2 + 15 - 15);
  EXPECT_EQ(IconsCrossed(p1, q1, p2, q2, c, d, *s), 0) << s->x << " " << s->y << " " << s->offset;
}

// The plain search: every grid candidate in order, the first strictly
// cheapest wins, the given shape first.
struct Found {
  WireShape shape;
  double cost;
};
Found PlainSearch(int x1, int y1, int x2, int y2, unitptr source, unitptr dest, WireShape* own,
                  double (*cost)(int, int, int, int, unitptr, unitptr, const WireShape&, WireShape*, double)) {
  Found best{*own, cost(x1, y1, x2, y2, source, dest, *own, own, -1)};
  const int W = gasIconWdw[ZEL_WDW_CIRCUIT].w, H = gasIconWdw[ZEL_WDW_CIRCUIT].h;
  for (int x = 3; x < W - 3; x += 16)
    for (int t = -x; t < W - 3; t += 8)
      for (int y = 16; y < H; y += 16) {
        int a = x - t, b = x + t;
        if (a < x1 + 15 || a > W - 3 || b < 3 || b > x2 - 15 || H <= 16) continue;
        WireShape s{static_cast<float>(x), static_cast<float>(y), static_cast<float>(t)};
        double c = cost(x1, y1, x2, y2, source, dest, s, own, -1);
        if (c < best.cost - 1e-6) best = {s, c};
      }
  return best;
}

TEST_F(Routing, SearchFindsTheExhaustiveMinimum) {
  Area(400, 240);
  std::mt19937 rng(35);
  // A few icons and wires, and more than 64 icons and wire parts.
  struct Case {
    int icons, wires, rounds;
  } cases[] = {{5, 2, 25}, {90, 40, 4}};
  for (const Case& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      while (guRootIcon->last) RemoveUnit(guRootIcon->last);
      std::vector<unitptr> icons;
      for (int k = 0; k < c.icons; ++k)
        icons.push_back(Icon(static_cast<int>(rng() % 300), static_cast<int>(rng() % 140)));
      // Wires to cross, then the one routed.
      for (int k = 0; k < c.wires; ++k) Wire(icons[k % (c.icons - 2)], icons[(k + 1) % (c.icons - 2)], 1);
      unitptr src = icons[c.icons - 2], dst = icons[c.icons - 1];
      unitptr w = Wire(src, dst, 0);
      int x1, y1, x2, y2;
      Ends(w, &x1, &y1, &x2, &y2);
      WireShape* s = ZelWireRecord(w)->shape;
      WireShape given = *s;
      Found plain = PlainSearch(x1, y1, x2, y2, src, dst, s, &Routing::Cost);
      *s = given;
      improve_wire_shape(src, x1, y1, dst, x2, y2, s);
      // The result is the plain minimum, or one of the forms the final pass
      // makes of it at no higher cost.
      const WireShape& m = plain.shape;
      double len = std::abs(static_cast<int>(m.x - m.offset) - x1) + std::abs(2 * static_cast<int>(m.offset)) +
                   std::abs(x2 - static_cast<int>(m.x + m.offset)) + std::abs(static_cast<int>(m.y) - y1) +
                   std::abs(y2 - static_cast<int>(m.y));
      bool ok = false;
      if (std::fabs(m.offset) < 30) {
        if (s->offset == 0) {
          for (float mx : {m.x, m.x - m.offset, m.x + m.offset})
            if (s->x == mx) {
              WireShape straight{mx, m.y, 0};
              ok = Cost(x1, y1, x2, y2, src, dst, straight, s, len) < plain.cost + 1e-4;
            }
          EXPECT_FLOAT_EQ(s->y, (y1 + y2) / 2.0f);
        } else {
          ok = s->x == m.x && s->offset == m.offset && s->y == m.y;
        }
      } else {
        ok = s->x == m.x && s->offset == m.offset &&
             (s->y == m.y || s->y == static_cast<float>(y1) || s->y == static_cast<float>(y2));
      }
      EXPECT_TRUE(ok) << c.icons << " icons, round " << round << ": got " << s->x << "," << s->y << "," << s->offset
                      << " plain " << m.x << "," << m.y << "," << m.offset << " cost " << plain.cost;
    }
  }
}

TEST_F(Routing, QueueOrderMatters) {
  // Routing all wires sees the shapes chosen earlier: the same as routing
  // them one by one in queue order, and on some circuit unlike the reverse.
  Area(480, 320);
  std::mt19937 rng(7);
  bool some_differ = false;
  for (int round = 0; round < 12 && !some_differ; ++round) {
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    std::vector<unitptr> icons;
    for (int k = 0; k < 6; ++k)
      icons.push_back(Icon(static_cast<int>(rng() % 380), static_cast<int>(rng() % 220)));
    std::vector<unitptr> wires;
    for (int k = 0; k + 1 < 6; ++k) wires.push_back(Wire(icons[k], icons[(k + 3) % 6]));
    std::vector<WireShape> start;
    for (unitptr w : wires) start.push_back(*ZelWireRecord(w)->shape);
    auto reset = [&] {
      for (size_t k = 0; k < wires.size(); ++k) *ZelWireRecord(wires[k])->shape = start[k];
    };
    auto route = [&](unitptr w) {
      int x1, y1, x2, y2;
      Ends(w, &x1, &y1, &x2, &y2);
      WireRecord* r = ZelWireRecord(w);
      improve_wire_shape(r->source, x1, y1, r->destination, x2, y2, r->shape);
    };
    ZelImproveWiresOf(guRootIcon);
    std::vector<WireShape> all;
    for (unitptr w : wires) all.push_back(*ZelWireRecord(w)->shape);
    reset();
    for (unitptr w : wires) route(w);
    for (size_t k = 0; k < wires.size(); ++k) {
      const WireShape& s = *ZelWireRecord(wires[k])->shape;
      EXPECT_FLOAT_EQ(s.x, all[k].x);
      EXPECT_FLOAT_EQ(s.y, all[k].y);
      EXPECT_FLOAT_EQ(s.offset, all[k].offset);
    }
    reset();
    for (size_t k = wires.size(); k-- > 0;) route(wires[k]);
    for (size_t k = 0; k < wires.size(); ++k) {
      const WireShape& s = *ZelWireRecord(wires[k])->shape;
      if (s.x != all[k].x || s.y != all[k].y || s.offset != all[k].offset) some_differ = true;
    }
  }
  EXPECT_TRUE(some_differ);
}

TEST_F(Routing, ALargeCircuitIsRerouted) {
  // 100 icons and 100 wires in a 1600 x 1200 window; the time it takes is the
  // benchmark's business, this checks that every wire comes through with its ends.
  Area(1600, 1200);
  std::vector<unitptr> icons;
  for (int k = 0; k < 100; ++k) icons.push_back(Icon(20 + (k % 10) * 150, 20 + (k / 10) * 115));
  std::mt19937 rng(100);
  std::vector<unitptr> wires;
  for (int k = 0; k < 100; ++k) wires.push_back(Wire(icons[k], icons[rng() % 100]));
  std::vector<std::array<int, 4>> ends;
  for (unitptr w : wires) {
    ASSERT_NE(w, nullptr);
    std::array<int, 4> e;
    Ends(w, &e[0], &e[1], &e[2], &e[3]);
    ends.push_back(e);
  }
  ZelImproveWiresOf(guRootIcon);
  int n = 0;
  for (unitptr u = guRootIcon->first; u; u = u->next) n += isWireUnit(u) ? 1 : 0;
  EXPECT_EQ(n, 100);
  for (size_t k = 0; k < wires.size(); ++k) {
    std::array<int, 4> e;
    Ends(wires[k], &e[0], &e[1], &e[2], &e[3]);
    EXPECT_EQ(e, ends[k]) << "wire " << k;
  }
}

}  // namespace
