// Graphics units on the private Xvfb display: the pixels their windows show,
// the texts they draw, the pointer position XTest sets, clearing, the EPS
// of a plot rendered by ghostscript, plot rounds in the back buffer, the 3-D
// view's tick marks and camera, and iso-surfaces.
#include <gtest/gtest.h>  // before Xlib

#include "vok.h"
#include "window_test_util.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using vokt::pixelAt;

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xffffff, kRed = 0xff0000, kGreen = 0x00ff00;

class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    vok_init();
    vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// The pixels of a window (lower left origin).
std::vector<uint8_t> Pixels(int id, int w, int h) {
  int saved = vok_winget();
  vok_winset(id);
  vok_XSync();
  std::vector<uint8_t> px = vokt::readWindow(w, h);
  vok_winset(saved);
  return px;
}

float* Vec(unitptr u, int f) { return static_cast<float*>(u->inp[f]->pins[0]->val); }

// A vector of known values: its points and the line between them in red on black.
TEST(GraphicsUnitsX11, PlotVecLightsItsPoints) {
  unitptr u = plot_vec(5, "VOK:vector 20 300 201 101", "%2:-1:1m ", ROOT, 0, 100);
  ASSERT_NE(u, nullptr);
  const float v[5] = {0, 25, 50, 75, 100};
  std::memcpy(Vec(u, 0), v, sizeof v);
  EXPECT_EQ(exec_unit(u), 0);
  int id = ctrl_unit(W_GETWID, u);
  ASSERT_GE(id, 0);
  std::vector<uint8_t> px = Pixels(id, 201, 101);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pixelAt(px, 201, 50 * i, 25 * i), kRed) << i;
  EXPECT_EQ(pixelAt(px, 201, 10, 5), kRed);  // on the line
  EXPECT_EQ(pixelAt(px, 201, 50, 80), kBlack);
  EXPECT_EQ(pixelAt(px, 201, 150, 10), kBlack);
  // A disabled unit draws nothing new.
  const float w[5] = {100, 100, 100, 100, 100};
  std::memcpy(Vec(u, 0), w, sizeof w);
  *vok_inp_cell(u, u->ninp - 1, 0) = 0;
  exec_unit(u);
  EXPECT_EQ(pixelAt(Pixels(id, 201, 101), 201, 50, 25), kRed);
  remove_unit(u);
}

// Symbols at known points of a window named by its title.
TEST(GraphicsUnitsX11, DrawSymMarksItsPoints) {
  int id = vok_open_window(260, 300, 120, 100, "symbols");
  vok_color(0);
  vok_clear();
  unitptr u = draw_sym("symbols", 3, " %3:6:9m", ROOT);
  ASSERT_NE(u, nullptr);
  const float p[6] = {20, 20, 60, 40, 100, 80};
  std::memcpy(Vec(u, 0), p, sizeof p);
  exec_unit(u);
  std::vector<uint8_t> px = Pixels(id, 120, 100);
  const int pts[3][2] = {{20, 20}, {60, 40}, {100, 80}};
  for (auto& q : pts) {
    EXPECT_EQ(pixelAt(px, 120, q[0], q[1]), kGreen);
    EXPECT_EQ(pixelAt(px, 120, q[0] + 4, q[1]), kGreen);
    EXPECT_EQ(pixelAt(px, 120, q[0], q[1] - 4), kGreen);
    EXPECT_EQ(pixelAt(px, 120, q[0] + 3, q[1] + 3), kBlack);  // a plus, no cross
  }
  EXPECT_EQ(pixelAt(px, 120, 40, 30), kBlack);  // symbol 6 joins nothing
  remove_unit(u);
  vok_winclose_id(id);
}

// The text with its colour and place among the window's recorded primitives.
TEST(GraphicsUnitsX11, DrawStrRecordsItsText) {
  int id = vok_open_window(400, 300, 120, 80, "texts");
  vok_record_primitives(id, 1);
  vok_record_reset(id);
  unitptr u = draw_str("texts", "hello %5C", ROOT);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(*vok_inp_cell(u, 1, 0), 5);
  VokInpStrCpy(u, 1, 1, "hello");
  *vok_inp_cell(u, 1, 2) = 1;  // south-west: the text starts at the position
  *vok_inp_cell(u, 0, 0) = 10;
  *vok_inp_cell(u, 0, 1) = 20;
  exec_unit(u);
  bool found = false;
  for (int i = 0; i < vok_recorded_count(id); ++i) {
    vok_prim p;
    ASSERT_EQ(vok_recorded_prim(id, i, &p), 1);
    if (p.kind == VOK_PRIM_TEXT && p.text && std::strcmp(p.text, "hello") == 0) {
      found = true;
      EXPECT_EQ(p.color, 5);
      EXPECT_EQ(p.pts[0], 10);
    }
  }
  EXPECT_TRUE(found);
  remove_unit(u);
  vok_winclose_id(id);
}

// The pointer put into a window with XTest, in window and screen coordinates.
TEST(GraphicsUnitsX11, MouseXYReportsThePointer) {
  int id = vok_open_window(540, 300, 200, 120, "pointer");
  vok_XSync();
  unitptr u = mouse_xy("pointer", "", ROOT);
  ASSERT_NE(u, nullptr);
  *vok_inp_cell(u, 2, 0) = 1;  // do not wait for a button
  Display* dpy = vok_XDisplay();
  Window child;
  int rx = 0, ry = 0;
  XTranslateCoordinates(dpy, vok_XWindow_of(id), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
  const int at[2][2] = {{50, 30}, {150, 100}};  // from the window's top left
  for (auto& a : at) {
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx + a[0], ry + a[1], 0);
    XSync(dpy, False);
    exec_unit(u);
    EXPECT_EQ(*vok_out_cell(u, 0, 0), a[0]);
    EXPECT_EQ(*vok_out_cell(u, 0, 1), 120 - 1 - a[1]);
    int wx = 0, wy = 0;
    vok_get_geometry(id, &wx, &wy, nullptr, nullptr);
    EXPECT_EQ(*vok_out_cell(u, 1, 0), wx + a[0]);
    EXPECT_EQ(*vok_out_cell(u, 1, 1), wy + 120 - 1 - a[1]);
    EXPECT_EQ(*vok_out_cell(u, 2, 0), 0);
  }
  remove_unit(u);
  vok_winclose_id(id);
}

// Clearing happens only when input 0 equals the unit's value.
TEST(GraphicsUnitsX11, ClearWindowOnItsValue) {
  int id = vok_open_window(760, 300, 80, 60, "clearing");
  unitptr u = clear_window("clearing", 2, ROOT);
  ASSERT_NE(u, nullptr);
  auto fill = [&] {
    vok_winset(id);
    vok_color(2);
    vok_rectfi(0, 0, 79, 59);
  };
  struct Step {
    float in0;
    uint32_t after;
  } steps[] = {{0, kRed}, {1, kRed}, {2.5f, kRed}, {2, kBlack}};
  for (const Step& s : steps) {
    fill();
    *vok_inp_cell(u, 0, 0) = s.in0;
    exec_unit(u);
    EXPECT_EQ(pixelAt(Pixels(id, 80, 60), 80, 40, 30), s.after) << s.in0;
  }
  remove_unit(u);
  vok_winclose_id(id);
}

// The EPS of a plot shows the window's pixels where ghostscript renders it.
TEST(GraphicsUnitsX11, WindowToEpsRendersThePlot) {
  unitptr plot = plot_vec(3, "VOK:eps~plot 20 500 161 81", "%2:8:9m %10:10:10:10M", ROOT, 0, 10);
  ASSERT_NE(plot, nullptr);
  const float v[3] = {2, 8, 5};
  std::memcpy(Vec(plot, 0), v, sizeof v);
  exec_unit(plot);
  std::string eps = vokt::tempPath("plot.eps"), png = vokt::tempPath("plot.png");
  unitptr u = window_to_eps("eps plot", eps.c_str(), "", ROOT, 0, 0);
  ASSERT_NE(u, nullptr);
  exec_unit(u);
  int rc = vokt::renderEps(eps, png);
  if (rc == -1) GTEST_SKIP() << "gs is not installed";
  ASSERT_EQ(rc, 0);
  vokt::Image img;
  ASSERT_TRUE(vokt::readPng(png, &img));
  ASSERT_EQ(img.w, 161);
  ASSERT_EQ(img.h, 81);
  int id = ctrl_unit(W_GETWID, plot);
  std::vector<uint8_t> screen = Pixels(id, 161, 81);
  // Circles of radius 4 around the points (10, 22), (80, 58), (150, 40), and the background.
  const int pts[][2] = {{80, 62}, {84, 58}, {146, 40}, {10, 26}, {40, 60}, {120, 20}, {80, 58}};
  for (auto& p : pts) {
    uint32_t want = pixelAt(screen, 161, p[0], p[1]);
    EXPECT_EQ(img.at(p[0], 80 - p[1]), want) << p[0] << "," << p[1];
  }
  EXPECT_EQ(pixelAt(screen, 161, 80, 62), kRed);
  EXPECT_EQ(pixelAt(screen, 161, 40, 60), kBlack);
  std::remove(eps.c_str());
  std::remove(png.c_str());
  remove_unit(u);
  remove_unit(plot);
}

void SetIn(unitptr u, int f, std::initializer_list<float> v) {
  int k = 0;
  for (float x : v) *vok_inp_cell(u, f, k++) = x;
}

// "%3R" draws each round of three points into the back buffer: the window
// stays as it was until the round is complete, then shows it whole (also on
// a redraw during the next round); "%3r" restarts in the window itself.
TEST(GraphicsUnitsX11, PlotRoundsInTheBackBuffer) {
  struct Case {
    const char* opts;
    const char* shown[6];  // after each point: the points the window shows
  } cases[] = {
      {"%2:1:3m %3R", {"", "", "012", "012", "012", "345"}},
      {"%2:1:3m %3r", {"0", "01", "012", "3", "34", "345"}},
  };
  const float pts[6][2] = {{1, 5}, {3, 5}, {5, 5}, {7, 5}, {9, 5}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opts);
    unitptr u = xyplot(1, "VOK:rounds 20 700 201 101", c.opts, ROOT, 0, 10, 0, 10);
    ASSERT_NE(u, nullptr);
    int id = ctrl_unit(W_GETWID, u);
    std::vector<uint8_t> before = Pixels(id, 201, 101);
    for (int k = 0; k < 6; ++k) {
      SetIn(u, 0, {pts[k][0], pts[k][1]});
      exec_unit(u);
      std::vector<uint8_t> px = Pixels(id, 201, 101);
      for (int i = 0; i < 6; ++i) {
        bool want = std::strchr(c.shown[k], '0' + i) != nullptr;
        EXPECT_EQ(pixelAt(px, 201, 20 * static_cast<int>(pts[i][0]), 10 * static_cast<int>(pts[i][1])),
                  want ? kRed : kBlack)
            << "point " << i << " after " << k;
      }
      if (!*c.shown[k]) EXPECT_EQ(px, before) << k;
      if (k == 3) {
        ctrl_unit(W_REDRAW, u);
        EXPECT_EQ(Pixels(id, 201, 101), px) << "a redraw shows what the window showed";
      }
    }
    remove_unit(u);
  }
}

// A parallel 3-D view from the front (viewer on +y, +x to the left) of the
// cube -1..1: x ticks hang below the bottom edge, z ticks stand left of the
// left edge, each at its place along the edge; no tick lies outside the cube.
TEST(GraphicsUnitsX11, Plot3dDrawsTickMarks) {
  unitptr u = plot3d_unit("VOK:ticks 240 700 200 200", " %F", ROOT);
  ASSERT_NE(u, nullptr);
  SetIn(u, 0, {0, 0, 0});
  SetIn(u, 1, {2, 2, 2});
  SetIn(u, 2, {0, 1, 0});
  SetIn(u, 4, {6, -1, 0.5f});  // the sixth at x = 1.5 lies outside
  SetIn(u, 6, {3, -1, 1});
  exec_unit(u);
  int id = ctrl_unit(W_GETWID, u);
  std::vector<uint8_t> px = Pixels(id, 200, 200);
  // The frame's edges: a row and a column between the ticks.
  int xl = -1, xr = -1, yb = -1, yt = -1;
  for (int x = 0; x < 200; ++x)
    if (pixelAt(px, 200, x, 120) == kWhite) (xl < 0 ? xl : xr) = x;
  for (int y = 0; y < 200; ++y)
    if (pixelAt(px, 200, 110, y) == kWhite) (yb < 0 ? yb : yt) = y;
  ASSERT_GT(xr - xl, 60);
  ASSERT_GT(yt - yb, 60);
  // x from +1 on the left to -1 on the right: ticks at -1, -0.5, 0, 0.5, 1.
  for (int k = 0; k <= 8; ++k) {
    int x = xl + (xr - xl) * k / 8;
    EXPECT_EQ(pixelAt(px, 200, x, yb - 3), k % 2 ? kBlack : kWhite) << "x tick " << k;
  }
  for (int k = 0; k <= 4; ++k) {
    int y = yb + (yt - yb) * k / 4;
    EXPECT_EQ(pixelAt(px, 200, xl - 3, y), k % 2 ? kBlack : kWhite) << "z tick " << k;
  }
  EXPECT_EQ(pixelAt(px, 200, xl - 3, yb - 3), kBlack);
  remove_unit(u);
}

// The camera of input 8 turns the view: a marked 3-D point moves where the
// turned (or perspective) view puts it, after the redraw the second dialog
// sends.
TEST(GraphicsUnitsX11, Plot3dCameraTurnsTheView) {
  unitptr u = plot3d_unit("VOK:camera 460 700 200 200", "", ROOT);
  ASSERT_NE(u, nullptr);
  SetIn(u, 1, {2, 2, 2});
  unitptr sym = draw_sym("camera", 1, " %2:1:3m %3D", ROOT);
  ASSERT_NE(sym, nullptr);
  int id = ctrl_unit(W_GETWID, u);
  // Parallel view: half the cube spans 60 pixels. Perspective: a pinhole
  // camera of 30 degrees at distance 3, points 2.5 and 3.5 away.
  const float f = 100 / std::tan(15 * 3.14159265f / 180);
  struct Case {
    float viewer[3], camera[3], point[3];
    int x, y;
  } cases[] = {
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 40, 100},
      {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, 100, 160},
      {{0, 1, 0}, {0, 0, 90}, {1, 0, 0}, 100, 100},  // seen from -x
      {{0, 1, 0}, {0, 0, 90}, {0, 1, 0}, 40, 100},
      {{0, 1, 0}, {0, 90, 0}, {0, 0, 1}, 100, 100},  // seen from above
      {{0, 1, 0}, {0, 90, 0}, {0, 1, 0}, 100, 40},
      {{0, 3, 0}, {30, 0, 0}, {1, 1, 0}, static_cast<int>(std::lround(100 - f * 0.5f / 2.5f)), 100},
      {{0, 3, 0}, {30, 0, 0}, {1, -1, 0}, static_cast<int>(std::lround(100 - f * 0.5f / 3.5f)), 100},
  };
  for (const Case& c : cases) {
    SetIn(u, 2, {c.viewer[0], c.viewer[1], c.viewer[2]});
    SetIn(u, 8, {c.camera[0], c.camera[1], c.camera[2]});
    SetIn(sym, 0, {c.point[0], c.point[1], c.point[2]});
    ctrl_unit(W_REDRAW, u);
    std::vector<uint8_t> px = Pixels(id, 200, 200);
    SCOPED_TRACE(testing::Message() << "camera " << c.camera[0] << "," << c.camera[1] << "," << c.camera[2]
                                    << " point " << c.point[0] << "," << c.point[1] << "," << c.point[2]);
    EXPECT_EQ(pixelAt(px, 200, c.x, c.y), kRed);
    int lit = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) lit += pixelAt(px, 200, x, y) == kRed;
    EXPECT_EQ(lit, 9);  // the one 3 x 3 mark
  }
  remove_unit(sym);
  remove_unit(u);
}

// Without operands an iso-surface fills its triangles in the 3-D view made
// last: a small closed surface around the grid's centre lights the middle of
// the window in shades of its colour, and a redraw of the view keeps it.
// The view's inputs changed after it was drawn: it is drawn again first.
TEST(GraphicsUnitsX11, IsoSurfaceLightsItsView) {
  unitptr view = plot3d_unit("VOK:iso 680 700 160 160", "", ROOT);
  ASSERT_NE(view, nullptr);
  SetIn(view, 0, {1, 1, 1});
  SetIn(view, 1, {2, 2, 2});
  unitptr u = iso_surface(0, 3, 3, 3, "%3c", nullptr, ROOT);
  ASSERT_NE(u, nullptr);
  float* grid = Vec(u, 1);
  for (int i = 0; i < 27; ++i) grid[i] = 1;
  grid[13] = 0;
  *vok_inp_cell(u, 0, 0) = 0.5f;
  int id = ctrl_unit(W_GETWID, view);
  EXPECT_EQ(pixelAt(Pixels(id, 160, 160), 160, 80, 80), kBlack);
  exec_unit(u);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> px = Pixels(id, 160, 160);
    uint32_t c = pixelAt(px, 160, 80, 80);
    EXPECT_GT((c >> 8) & 0xff, 0x40u) << pass;
    EXPECT_EQ(c & 0xff00ff, 0u) << pass;
    EXPECT_EQ(pixelAt(px, 160, 80, 140), kBlack) << pass;
    EXPECT_EQ(pixelAt(px, 160, 10, 10), kBlack) << pass;
    ctrl_unit(W_REDRAW, view);
  }
  remove_unit(u);
  remove_unit(view);
}

}  // namespace
