// The window layer without a display: window table, recording back end and its
// frame buffer, colours, fonts, data coordinates, PostScript, EPS and PNG.
#include <gtest/gtest.h>

#include "vok.h"
#include "window_test_util.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using vokt::Image;
using vokt::pixelAt;


namespace {

// A window of the recording back end, closed at the end of the test.
struct Win {
  int id;
  Win(int w, int h, const char* title = "test", int x = 10, int y = 10) {
    vok_set_background(1);
    id = vok_open_window(x, y, w, h, title);
  }
  ~Win() { vok_winclose_id(id); }
};

int countColor(const std::vector<uint8_t>& buf, int w, int h, uint32_t c) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += pixelAt(buf, w, x, y) == c;
  return n;
}

// The number a recording window has in place of an X window.
unsigned long standIn(int id) {
  int saved = vok_winget();
  vok_winset(id);
  unsigned long x = vok_XWindow();
  vok_winset(saved);
  return x;
}

vok_prim prim(int id, int i) {
  vok_prim p{};
  EXPECT_EQ(vok_recorded_prim(id, i, &p), 1) << "primitive " << i;
  return p;
}

std::vector<int> points(const vok_prim& p) { return std::vector<int>(p.pts, p.pts + 2 * p.n); }

constexpr uint32_t kWhite = 0xffffff, kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;

}  // namespace

namespace {
int gResizeCalls = 0, gResizeId = 0;
void onResize(int id) {
  ++gResizeCalls;
  gResizeId = id;
}
int gExposeCalls = 0;
void onExpose(int) { ++gExposeCalls; }
}  // namespace

TEST(VokWindowTable, OpenCloseCurrentAndLookup) {
  ASSERT_EQ(vok_X11_is_open(), 0);
  int a = vok_open_window(10, 20, 100, 50, "ZEL:Circuit#0");
  int b = vok_open_window(200, 20, 30, 40, "ZEL:Wire");
  EXPECT_NE(a, b);
  EXPECT_EQ(vok_winget(), b);
  EXPECT_EQ(vok_find_window_from_title("ZEL:Circuit#0"), a);
  EXPECT_EQ(vok_find_window_from_title("nothing"), VOK_NO_WINDOW);
  EXPECT_STREQ(vok_find_name_of_window(b), "ZEL:Wire");
  vok_winset(a);
  EXPECT_EQ(vok_window_from_XWindow(vok_XWindow()), a);
  EXPECT_EQ(vok_XWindow_of(a), 0u);  // not on a display
  int w, h, x, y;
  vok_getsize(&w, &h);
  vok_getorigin(&x, &y);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 20, 100, 50}));
  vok_wintitle("renamed");
  EXPECT_EQ(vok_find_window_from_title("renamed"), a);
  vok_winclose();
  EXPECT_EQ(vok_winget(), VOK_NO_WINDOW);
  EXPECT_EQ(vok_find_window_from_title("renamed"), VOK_NO_WINDOW);
  vok_winset(a);  // a closed window cannot become current
  EXPECT_EQ(vok_winget(), VOK_NO_WINDOW);
  vok_winset(b);
  EXPECT_EQ(vok_winget(), b);
  vok_winclose();
}

TEST(VokWindowTable, MovesAndDeferredRedraws) {
  int id = vok_open_window(10, 10, 40, 30, "moved");
  vok_winmove(100, -20);
  int x, y;
  vok_getorigin(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y + 30, giVokScreenDy - 20);
  vok_set_expose_method(id, onExpose);
  gExposeCalls = 0;
  vok_defer_redraws();
  vok_redraw_window(id);
  vok_redraw_window(id);
  EXPECT_EQ(gExposeCalls, 0);
  vok_do_deferred_redraws();
  EXPECT_EQ(gExposeCalls, 1);  // one redraw per window
  vok_redraw_window(id);
  EXPECT_EQ(gExposeCalls, 2);
  vok_winclose_id(id);
}

TEST(VokWindowTable, NegativePositionsCountFromTheFarEdges) {
  // A negative x places the right edge, a negative y the top edge, that far from the screen's.
  int id = vok_open_window(-20, -35, 100, 240, "corner");
  int x, y, w, h;
  vok_get_geometry(id, &x, &y, &w, &h);
  EXPECT_EQ(x, giVokScreenDx - 20 - 100);
  EXPECT_EQ(y + h, giVokScreenDy - 35);
  vok_winclose_id(id);
}

TEST(VokWindowTable, ResizeCallsTheResizeMethodUnlessFlagged) {
  Win win(40, 30);
  vok_set_resize_notify_method(win.id, onResize);
  gResizeCalls = 0;
  vok_winresize(60, 30, 1);
  EXPECT_EQ(gResizeCalls, 0);
  vok_winresize(80, 50, 0);
  EXPECT_EQ(gResizeCalls, 1);
  EXPECT_EQ(gResizeId, win.id);
  int w, h;
  vok_getsize(&w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 50);
  // Without a resize method of its own the window is redrawn.
  vok_set_resize_notify_method(win.id, nullptr);
  Win other(20, 20);
  vok_set_expose_method(other.id, onExpose);
  gExposeCalls = 0;
  vok_winset(other.id);
  vok_winresize(30, 30, 0);
  EXPECT_EQ(gExposeCalls, 1);
}

TEST(VokRecording, PrimitivesAreRecordedWithTheirState) {
  Win win(100, 80);
  vok_record_reset(win.id);
  vok_color(2);
  vok_move2i(1, 2);
  vok_draw2i(30, 40);
  vok_dashed(1);
  vok_inverse(1);
  vok_rectfi(50, 60, 40, 10);
  vok_inverse(0);
  vok_dashed(0);
  vok_clip_rectangle(5, 5, 20, 25);
  vok_font(7);
  vok_cmov2i(7, 8);
  vok_charstr("hi");
  vok_charstr("!");
  vok_no_clipping();
  vok_circ(50, 40, 9);
  ASSERT_EQ(vok_recorded_count(win.id), 5);
  vok_prim p = prim(win.id, 0);
  EXPECT_EQ(p.kind, VOK_PRIM_LINE);
  EXPECT_EQ(points(p), (std::vector<int>{1, 2, 30, 40}));
  EXPECT_EQ(p.color, 2);
  EXPECT_EQ(p.rgb, kRed);
  p = prim(win.id, 1);
  EXPECT_EQ(p.kind, VOK_PRIM_RECTF);
  EXPECT_EQ(points(p), (std::vector<int>{40, 10, 50, 60}));  // corners ordered
  EXPECT_EQ(p.xor_mode, 1);
  EXPECT_EQ(p.dashed, 1);
  p = prim(win.id, 2);
  EXPECT_EQ(p.kind, VOK_PRIM_TEXT);
  EXPECT_STREQ(p.text, "hi");
  EXPECT_EQ(p.font, 7);
  EXPECT_EQ(p.clip, 1);
  EXPECT_EQ((std::vector<int>{p.clip_x1, p.clip_y1, p.clip_x2, p.clip_y2}), (std::vector<int>{5, 5, 20, 25}));
  p = prim(win.id, 3);
  EXPECT_EQ(points(p), (std::vector<int>{7 + 2 * 9, 8}));  // the text position moved on by the width of "hi"
  p = prim(win.id, 4);
  EXPECT_EQ(p.kind, VOK_PRIM_CIRCLE);
  EXPECT_EQ(p.w, 9);
  EXPECT_EQ(p.clip, 0);
  // A clear of the whole window starts the list again.
  vok_clear();
  EXPECT_EQ(vok_recorded_count(win.id), 1);
  vok_font(3);
}

TEST(VokRecording, FrameBufferPixelRules) {
  const int W = 40, H = 30;
  Win win(W, H);
  vok_color(1);
  vok_clear();
  vok_color(2);
  vok_rectfi(2, 3, 5, 7);  // both corners included: 4 x 5 pixels
  vok_color(4);
  vok_move2i(10, 0);
  vok_draw2i(10, 29);  // a vertical line over the whole height
  vok_color(3);
  vok_pnt2i(0, 0);  // the lower left pixel
  auto buf = vokt::readWindow(W, H);
  EXPECT_EQ(countColor(buf, W, H, kRed), 20);
  EXPECT_EQ(pixelAt(buf, W, 2, 3), kRed);
  EXPECT_EQ(pixelAt(buf, W, 5, 7), kRed);
  EXPECT_EQ(pixelAt(buf, W, 6, 7), kWhite);
  EXPECT_EQ(pixelAt(buf, W, 2, 8), kWhite);
  EXPECT_EQ(countColor(buf, W, H, kBlue), 30);
  EXPECT_EQ(pixelAt(buf, W, 0, 0), kGreen);  // rows come bottom first
}

TEST(VokRecording, ClippingXorAndDashes) {
  const int W = 40, H = 20;
  Win win(W, H);
  vok_color(1);
  vok_clear();
  vok_clip_rectangle(10, 0, 19, 19);
  vok_color(2);
  vok_rectfi(0, 0, 39, 19);
  vok_no_clipping();
  auto buf = vokt::readWindow(W, H);
  EXPECT_EQ(countColor(buf, W, H, kRed), 10 * 20);
  EXPECT_EQ(pixelAt(buf, W, 9, 5), kWhite);
  EXPECT_EQ(pixelAt(buf, W, 10, 5), kRed);
  EXPECT_EQ(pixelAt(buf, W, 20, 5), kWhite);

  // XOR on the background shows the colour; drawing twice removes it.
  vok_color(1);
  vok_clear();
  vok_inverse(1);
  vok_color(4);
  vok_rectfi(0, 0, 9, 9);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 5, 5), kBlue);
  vok_rectfi(0, 0, 9, 9);
  vok_inverse(0);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(countColor(buf, W, H, kWhite), W * H);

  // Dashes: 4 on, 4 off.
  vok_dashed(1);
  vok_color(2);
  vok_move2i(0, 15);
  vok_draw2i(39, 15);
  vok_dashed(0);
  buf = vokt::readWindow(W, H);
  std::string row;
  for (int x = 0; x < 16; ++x) row += pixelAt(buf, W, x, 15) == kRed ? '#' : '.';
  EXPECT_EQ(row, "####....####....");
}

TEST(VokRecording, AreasTilesArrowsAndCircles) {
  const int W = 60, H = 60;
  Win win(W, H);
  vok_color(1);
  vok_clear();
  // A filled triangle.
  int tri[] = {0, 0, 20, 0, 0, 20};
  vok_color(2);
  vok_polf2i(3, tri);
  auto buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 2, 2), kRed);
  EXPECT_EQ(pixelAt(buf, W, 15, 15), kWhite);
  // A tile: fill inside, rim a on the left and top, rim b on the right and bottom.
  vok_draw_tile(30, 30, 50, 50, 4, 3, 2);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 40, 40), kBlue);
  EXPECT_EQ(pixelAt(buf, W, 30, 40), kGreen);
  EXPECT_EQ(pixelAt(buf, W, 40, 50), kGreen);
  EXPECT_EQ(pixelAt(buf, W, 50, 40), kRed);
  EXPECT_EQ(pixelAt(buf, W, 40, 30), kRed);
  // Filled arrow pointing right: wide at its left edge, a tip at the right.
  vok_color(1);
  vok_clear();
  vok_color(4);
  vok_arrowfi(0, 10, 10, 30, 30);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 11, 20), kBlue);
  EXPECT_EQ(pixelAt(buf, W, 28, 20), kBlue);
  EXPECT_EQ(pixelAt(buf, W, 28, 28), kWhite);
  EXPECT_EQ(pixelAt(buf, W, 11, 28), kBlue);
  // A filled circle covers its centre, not the corners of its square.
  vok_color(1);
  vok_clear();
  vok_color(3);
  vok_circf(30, 30, 10);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 30, 30), kGreen);
  EXPECT_EQ(pixelAt(buf, W, 21, 21), kWhite);
}

TEST(VokRecording, RectWritesKeepRowZeroAtTheBottomAndZoom) {
  const int W = 20, H = 20;
  Win win(W, H);
  vok_color(0);
  vok_clear();
  // A 3 x 2 plane: bottom row 10 20 30, top row 40 50 60.
  unsigned char plane[6] = {10, 20, 30, 40, 50, 60};
  vok_Xrectwrite(2, 4, 3, 2, 0, 0, 3, 2, 2, 0, plane);
  auto buf = vokt::readWindow(W, H);
  auto grey = [](uint32_t v) { return (v << 16) | (v << 8) | v; };
  EXPECT_EQ(pixelAt(buf, W, 2, 4), grey(10));
  EXPECT_EQ(pixelAt(buf, W, 3, 5), grey(10));  // zoom 2: a 2 x 2 block
  EXPECT_EQ(pixelAt(buf, W, 4, 6), grey(50));
  EXPECT_EQ(pixelAt(buf, W, 7, 7), grey(60));
  EXPECT_EQ(pixelAt(buf, W, 8, 4), 0u);        // nothing beyond the 6 x 4 rectangle
  // Float planes are clamped to 0..255; an RGB write uses three planes.
  float r[1] = {300.0f}, g[1] = {-4.0f}, b[1] = {127.9f};
  vok_XRGBrectwrite(10, 10, 1, 1, 0, 0, 1, 1, 1, 2, r, g, b);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 10, 10), 0xff007fu);
  // A source offset picks a part of the plane.
  vok_Xrectwrite(15, 15, 1, 1, 2, 1, 3, 2, 1, 0, plane);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 15, 15), grey(60));
}

TEST(VokRecording, BackBufferShowsOnlyAfterCopy) {
  const int W = 10, H = 10;
  Win win(W, H);
  vok_color(1);
  vok_clear();
  vok_draw_to_back_buffer(-2);
  vok_color(2);
  vok_rectfi(0, 0, 9, 9);
  auto buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 5, 5), kWhite);
  vok_draw_to_front_buffer(1);
  buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, 5, 5), kRed);
}

TEST(VokColors, NamesNumbersAndPackedColours) {
  int khaki = vok_colorname_to_id("khaki");
  EXPECT_GE(khaki, 256);
  EXPECT_LE(khaki, 999);
  EXPECT_EQ(vok_rgb_of_color(khaki), 0xf0e68cu);
  EXPECT_EQ(vok_colorname_to_id("Khaki"), khaki);
  EXPECT_EQ(vok_rgb_of_color(vok_colorname_to_id("brown2")), 0xee3b3bu);
  EXPECT_EQ(vok_rgb_of_color(vok_colorname_to_id("rgb:cc/c2/a7")), 0xccc2a7u);
  EXPECT_EQ(vok_rgb_of_color(vok_colorname_to_id("rgb:f/8/0")), 0xff8800u);
  EXPECT_EQ(vok_rgb_of_color(vok_colorname_to_id("#102030")), 0x102030u);
  EXPECT_EQ(vok_rgb_of_color(vok_colorname_to_id("light grey")), 0xd3d3d3u);
  for (const char* bad : {"no-such-colour", "", "rgb:zz/00/00", "#12345", "rgb:1/2"})
    EXPECT_GT(vok_colorname_to_id(bad), 999) << bad;
  // Packed colours go through vok_color unchanged.
  unsigned packed = vok_to_gl_color(2);
  EXPECT_EQ(vok_cmap_to_red(packed), 255);
  EXPECT_EQ(vok_cmap_to_green(packed), 0);
  EXPECT_EQ(vok_cmap_to_blue(packed), 0);
  EXPECT_EQ(vok_to_gl_color(static_cast<int>(packed)), packed);
  EXPECT_EQ(vok_rgb_of_color(static_cast<int>(vok_to_gl_color(khaki))), 0xf0e68cu);
  // Widget colours come from the colour options; an empty or unknown name keeps the colour.
  unsigned old17 = vok_rgb_of_color(17);
  vok_set_widget_color(17, "");
  EXPECT_EQ(vok_rgb_of_color(17), old17);
  vok_set_widget_color(14, "rgb:cc/c2/a7");
  EXPECT_EQ(vok_rgb_of_color(14), 0xccc2a7u);
  vok_set_widget_color(20, "red");  // not a widget slot
  EXPECT_NE(vok_rgb_of_color(20), 0xff0000u);
  int saved;
  vok_get_background(&saved);
  vok_set_background(14);
  int bg;
  vok_get_background(&bg);
  EXPECT_EQ(bg, 14);
  vok_set_background(saved);
}

TEST(VokFonts, SizesAndTheCurrentFont) {
  struct Case {
    int font;
    float dx, dy;
  } cases[] = {{0, 5, 7}, {3, 6, 13}, {7, 9, 15}, {8, 10, 20}, {9, 12, 24}, {13, 9, 15}};
  for (const Case& c : cases) {
    float dx = -1, dy = -1;
    get_font_size(&dx, &dy, c.font);
    EXPECT_EQ(dx, c.dx) << c.font;
    EXPECT_EQ(dy, c.dy) << c.font;
  }
  float dx = 1, dy = 1;
  get_font_size(&dx, &dy, 99);
  EXPECT_EQ(dy, 0.0f);
  get_font_size(&dx, &dy, -1);
  EXPECT_EQ(dy, 0.0f);
  vok_font(8);
  EXPECT_EQ(gfVokCurrentFontDx, 10.0f);
  EXPECT_EQ(gfVokCurrentFontDy, 20.0f);
  EXPECT_EQ(gfVokCurrentOffset, 4.0f);
  EXPECT_STREQ(vok_name_of_current_font(), "10x20");
  EXPECT_EQ(vok_strwidth("abc"), 30);
  vok_font(99);  // unknown: the font stays
  EXPECT_EQ(vok_getfont(), 8);
  vok_font(3);
}

TEST(VokDataCoordinates, MapRoundTripsAndMarkers) {
  const int W = 100, H = 50;
  Win win(W, H);
  vok_set_data_rect(-1, 1, 0, 10);
  int ix, iy;
  vok_dat_to_pix2i(&ix, &iy, -1, 0);  // the lower left corner is pixel (0, H-1) of X
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(iy, H - 1);
  vok_dat_to_pix2i(&ix, &iy, 0.0f, 5.0f);
  EXPECT_EQ(ix, 50);
  EXPECT_EQ(iy, 24);  // data y 5 is the bottom edge of lower-left row 25
  for (int x : {0, 17, 99})
    for (int y : {0, 24, 49}) {
      float dx, dy;
      vok_pix_to_dat2f(x, y, &dx, &dy);
      vok_dat_to_pix2i(&ix, &iy, dx, dy);
      EXPECT_EQ(ix, x);
      EXPECT_EQ(iy, y);
    }
  // A marker lands on the pixel the map names.
  vok_color(1);
  vok_clear();
  vokColor(2);
  vokSymbol(7);
  vokSize(5);
  vokMark2(0.5f, 2.0f);
  vok_dat_to_pix2i(&ix, &iy, 0.5f, 2.0f);
  auto buf = vokt::readWindow(W, H);
  EXPECT_EQ(pixelAt(buf, W, ix, H - 1 - iy), kRed);
  EXPECT_EQ(pixelAt(buf, W, ix + 2, H - 1 - iy + 2), kRed);
  EXPECT_EQ(pixelAt(buf, W, ix + 4, H - 1 - iy), kWhite);
  // vokDraw2 draws the line and the symbol at its end; symbol 1 draws no mark.
  vok_record_reset(win.id);
  vokSymbol(1);
  vokMark2(-1, 0);
  vokDraw2(1, 10);
  EXPECT_EQ(vok_recorded_count(win.id), 1);
  // The graphics state comes back from its saved block.
  vok_color(5);
  vokSymbol(3);
  void* saved = vok_save_graphics_state(0);
  vok_color(6);
  vokSymbol(9);
  vokSize(1);
  vok_restore_graphics_state(saved);
  std::free(saved);
  EXPECT_EQ(vok_get_color(), 5);
  vok_record_reset(win.id);
  vokMark2(0, 5);
  vok_prim p = prim(win.id, 0);
  EXPECT_EQ(p.kind, VOK_PRIM_CIRCLEF);  // symbol 3 of size 5 came back
}

// Points far outside the window (or not numbers at all) are drawn at once:
// the visible part of a line to them shows, nothing else is painted.
TEST(VokDataCoordinates, FarPointsDrawPromptlyAndClipped) {
  const int W = 64, H = 64;
  Win win(W, H);
  vok_set_data_rect(0, W, 0, H);
  void* state = vok_save_graphics_state(0);
  vok_color(1);
  vok_clear();
  vokColor(2);
  vokLinewidth(3);
  vokSymbol(1);
  vokMark2(32.5f, 32.5f);
  vokDraw2(1e9f, 32.5f);  // a horizontal line to the far right
  vokSymbol(31);
  vokMark2(-3e9f, 80);
  vokDraw2(3e9f, 90);  // above the window, with an arrow head
  vokMark2(NAN, 10);
  vokDraw2(10, NAN);
  vokSymbol(3);
  vokSize(20);
  vokMark2(1e30f, -1e30f);
  auto buf = vokt::readWindow(W, H);
  for (int x : {33, 50, W - 1}) EXPECT_EQ(pixelAt(buf, W, x, 31), kRed) << x;
  EXPECT_EQ(pixelAt(buf, W, 20, 31), kWhite);
  EXPECT_EQ(countColor(buf, W, H, kRed), 3 * (W - 31));  // the three rows of the line from x 31 on
  // A circle far larger than the window shows its arc.
  vok_color(1);
  vok_clear();
  vokColor(2);
  vokLinewidth(1);
  vokSymbol(4);
  vokSize(4e8f);
  vokMark2(-2e8f + 16, 32);  // its right edge near x 16
  buf = vokt::readWindow(W, H);
  int arc = countColor(buf, W, H, kRed);
  EXPECT_GE(arc, H);
  EXPECT_LE(arc, 3 * H);
  EXPECT_EQ(pixelAt(buf, W, 40, 32), kWhite);
  // A line far wider than the window covers it.
  vokLinewidth(1e30f);
  vokSymbol(1);
  vokMark2(0, 0);
  vokDraw2(W, H);
  EXPECT_EQ(countColor(vokt::readWindow(W, H), W, H, kRed), W * H);
  vok_restore_graphics_state(state);
  std::free(state);
}

TEST(VokDataCoordinates, EllipseFollowsTheDataAxes) {
  const int W = 200, H = 100;
  Win win(W, H);
  vok_set_data_rect(0, 2, 0, 1);  // 100 pixels per data unit in both directions
  vok_record_reset(win.id);
  vokEllipse2(1.0f, 0.5f, 0.4f, 0.0f, 0.2f);
  vok_prim p = prim(win.id, 0);
  ASSERT_EQ(p.kind, VOK_PRIM_LINE);
  int xmin = 1 << 30, xmax = -xmin, ymin = xmin, ymax = -xmin;
  for (int i = 0; i < p.n; ++i) {
    xmin = std::min(xmin, p.pts[2 * i]);
    xmax = std::max(xmax, p.pts[2 * i]);
    ymin = std::min(ymin, p.pts[2 * i + 1]);
    ymax = std::max(ymax, p.pts[2 * i + 1]);
  }
  EXPECT_NEAR(xmin, 60, 1);
  EXPECT_NEAR(xmax, 140, 1);
  EXPECT_NEAR(ymin, 30, 1);
  EXPECT_NEAR(ymax, 70, 1);
}

TEST(VokEventsWithoutDisplay, PutBackEventsComeBackAndNothingBlocks) {
  Win win(20, 20);
  XEvent e{};
  EXPECT_EQ(vok_wait_for_event(&e), VOK_NO_WINDOW);  // nothing queued: no wait at all
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(vok_peek_event(), 0);
  XEvent key{};
  key.type = KeyPress;
  key.xkey.window = standIn(win.id);
  key.xkey.keycode = XK_Escape;  // without a display the keycode carries the key symbol
  vok_put_back_event(&key);
  XEvent press{};
  press.type = ButtonPress;
  press.xbutton.window = standIn(win.id);
  press.xbutton.button = 1;
  vok_put_back_event(&press);  // put back last, delivered first
  EXPECT_EQ(vok_peek_event(), 1);
  EXPECT_EQ(vok_wait_for_event(&e), win.id);
  EXPECT_EQ(e.type, ButtonPress);
  int held[3];
  vok_query_buttons(held);
  EXPECT_EQ(held[0], 1);
  EXPECT_EQ(vok_wait_for_event(&e), win.id);
  EXPECT_EQ(e.type, KeyPress);
  EXPECT_EQ(vok_XGetKey(), static_cast<uint64_t>(XK_Escape));
  EXPECT_EQ(vok_XGetKey(), 0u);  // read once; nothing more is queued
  // Removal by mask and window.
  vok_put_back_event(&key);
  vok_put_back_event(&press);
  vok_remove_events(ButtonPressMask, win.id);
  EXPECT_EQ(vok_wait_for_event(&e), win.id);
  EXPECT_EQ(e.type, KeyPress);
  vok_put_back_event(&key);
  int keep[] = {win.id};
  vok_remove_events1_except(KeyPressMask, 1, keep);
  EXPECT_EQ(vok_peek_event(), 1);
  vok_remove_events1_except(-1, 0, nullptr);
  EXPECT_EQ(vok_peek_event(), 0);
}

namespace {
int gF1 = 0;
void onF1() { ++gF1; }
}  // namespace

TEST(VokEventsWithoutDisplay, FunctionKeysAndEnteredWindows) {
  Win win(20, 20);
  XEvent e{};
  e.type = KeyPress;
  e.xkey.window = standIn(win.id);
  e.xkey.keycode = XK_F12;
  vok_put_back_event(&e);
  XEvent got;
  vok_wait_for_event(&got);
  EXPECT_EQ(vok_function_key(), 12);
  vok_register_function_key_cmd(12, onF1);
  vok_do_function_key_cmd(vok_function_key());
  EXPECT_EQ(gF1, 1);
  vok_register_function_key_cmd(12, nullptr);
  vok_do_function_key_cmd(12);
  EXPECT_EQ(gF1, 1);
  EXPECT_EQ(vok_window_entered(), VOK_NO_WINDOW);
  e.type = EnterNotify;
  vok_put_back_event(&e);
  vok_wait_for_event(&got);
  EXPECT_EQ(vok_window_entered(), win.id);
  EXPECT_EQ(vok_function_key(), 0);
}

TEST(VokPostScript, StringsAreEscaped) {
  std::string path = vokt::tempPath("str.ps");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  vok_ps_string(f, "a(b)c\\d\te");
  std::fclose(f);
  EXPECT_EQ(vokt::readFile(path), "(a\\(b\\)c\\\\d\\011e)");
  std::remove(path.c_str());
}

namespace {
// A window the runtime redraws itself: a red square in the lower left quarter
// and a blue one in the upper right, and a text with PostScript's special characters.
void drawSquares(int) {
  int w, h;
  vok_getsize(&w, &h);
  vok_color(1);
  vok_clear();
  vok_color(2);
  vok_rectfi(0, 0, w / 2 - 1, h / 2 - 1);
  vok_color(4);
  vok_rectfi(w / 2, h / 2, w - 1, h - 1);
  vok_color(0);
  vok_cmov2i(w / 2 + 2, 4);
  vok_charstr("f(x) \\ y");
}

// Stands in for the editor's expose handler: it claims one window and writes its own twins.
int gEditorWindow = VOK_NO_WINDOW;
int gMeasuringCalls = 0, gDrawingCalls = 0;
int editorExpose(int id) {
  if (id != gEditorWindow) return 0;
  vok_color(3);
  vok_rectfi(0, 0, 9, 9);  // screen drawing: the runtime writes no twin of it
  if (fpPostScript) {
    if (giFindPSDimensions) {
      ++gMeasuringCalls;
      updatePSDimensions(-30, -20);
    } else {
      ++gDrawingCalls;
      std::fputs("% editor twin\n", fpPostScript);
    }
  }
  return 1;
}
}  // namespace

TEST(VokPostScript, EpsOfAWindowRendersWithGhostscript) {
  Win win(120, 80, "squares");
  vok_set_expose_method(win.id, drawSquares);
  std::string eps = vokt::tempPath("squares.eps"), png = vokt::tempPath("squares.png");
  ASSERT_EQ(vok_window_to_eps(win.id, eps.c_str(), 0, 0, 0), 1);
  std::string text = vokt::readFile(eps);
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
  EXPECT_NE(text.find("%%BoundingBox: 0 0 120 80\n"), std::string::npos);
  for (const char* def : {"/M {moveto}", "/L {lineto}", "/S {stroke}", "/N {newpath}", "/F {fill}", "/SLW {setlinewidth}"})
    EXPECT_NE(text.find(def), std::string::npos) << def;
  EXPECT_NE(text.find("(f\\(x\\) \\\\ y) show"), std::string::npos);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  EXPECT_EQ(fpPostScript, nullptr);
  EXPECT_EQ(vok_connected_psfile(), nullptr);
  int rc = vokt::renderEps(eps, png);
  if (rc == -1) GTEST_SKIP() << "gs is not installed";
  ASSERT_EQ(rc, 0);
  Image img;
  ASSERT_TRUE(vokt::readPng(png, &img));
  EXPECT_EQ(img.w, 120);
  EXPECT_EQ(img.h, 80);
  EXPECT_EQ(img.at(15, 60), kRed);   // lower left (the PNG's rows are top first)
  EXPECT_EQ(img.at(100, 15), kBlue);  // upper right
  EXPECT_EQ(img.at(100, 60) & 0xffffff, kWhite);
  EXPECT_EQ(img.at(15, 15), kWhite);
  std::remove(eps.c_str());
  std::remove(png.c_str());
}

TEST(VokPostScript, EditorWindowsWriteTheirOwnTwinsAndMeasureTheirExtent) {
  Win win(50, 40, "editor");
  gEditorWindow = win.id;
  vok_set_expose_event_handler(editorExpose);
  gMeasuringCalls = gDrawingCalls = 0;
  std::string eps = vokt::tempPath("editor.eps");
  ASSERT_EQ(vok_window_to_eps(win.id, eps.c_str(), 0, 0, 0), 1);
  vok_set_expose_event_handler(nullptr);
  gEditorWindow = VOK_NO_WINDOW;
  EXPECT_EQ(gMeasuringCalls, 1);
  EXPECT_EQ(gDrawingCalls, 1);
  std::string text = vokt::readFile(eps);
  EXPECT_EQ(vokt::countOf(text, "% editor twin\n"), 1);
  EXPECT_EQ(text.find("setrgbcolor"), std::string::npos);  // no runtime twin of the editor's drawing
  // The measured point (-30, -20) widens the box; the drawing moves into it.
  EXPECT_NE(text.find("%%BoundingBox: 0 0 80 60\n"), std::string::npos);
  EXPECT_NE(text.find("30.0000 20.0000 translate"), std::string::npos);
  std::remove(eps.c_str());
}

TEST(VokPostScript, ScaledToABoxAndRefusedForBadTargets) {
  Win win(100, 50, "scaled");
  vok_set_expose_method(win.id, drawSquares);
  std::string eps = vokt::tempPath("scaled.eps");
  // 10 cm x 10 cm: the width limits, 283.46 points wide; centred in the box with align.
  ASSERT_EQ(vok_window_to_eps(win.id, eps.c_str(), 10.0f, 10.0f, 1), 1);
  std::string text = vokt::readFile(eps);
  EXPECT_NE(text.find("%%BoundingBox: 0 0 284 284\n"), std::string::npos);
  EXPECT_EQ(vok_window_to_eps(win.id, "/nonexistent-dir/x.eps", 0, 0, 0), 0);
  EXPECT_EQ(vok_window_to_eps(VOK_NO_WINDOW, eps.c_str(), 0, 0, 0), 0);
  std::remove(eps.c_str());
}

TEST(VokPng, WritesBottomRowFirstBuffers) {
  // First buffer row red, last blue: the PNG is blue at the top and red at the bottom.
  const int W = 3, H = 2;
  unsigned char rgb[W * H * 3] = {};
  for (int x = 0; x < W; ++x) {
    rgb[x * 3] = 255;
    rgb[(W + x) * 3 + 2] = 255;
  }
  std::string path = vokt::tempPath("rows.png");
  ASSERT_EQ(vok_write_png(path.c_str(), W, H, rgb), 1);
  Image img;
  ASSERT_TRUE(vokt::readPng(path, &img));
  EXPECT_EQ(img.w, W);
  EXPECT_EQ(img.h, H);
  EXPECT_EQ(img.at(0, 0), kBlue);
  EXPECT_EQ(img.at(2, 1), kRed);
  std::string bytes = vokt::readFile(path);
  EXPECT_NE(bytes.find("sBIT\x08\x08\x08"), std::string::npos);
  std::remove(path.c_str());
  EXPECT_EQ(vok_write_png("/nonexistent-dir/x.png", W, H, rgb), 0);
  EXPECT_EQ(vok_write_png(path.c_str(), 0, H, rgb), 0);
}

// Names in dir (without "." and "..").
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

TEST(VokPng, AFailedWriteLeavesNoPartialFile) {
  std::string dir = vokt::tempPath("pngdir");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const int W = 64, H = 64;
  std::vector<unsigned char> noise(W * H * 3);
  unsigned v = 1;
  for (auto& b : noise) b = static_cast<unsigned char>((v = v * 1103515245u + 12345u) >> 16);
  std::string old = dir + "/old.png";
  ASSERT_EQ(vok_write_png(old.c_str(), 1, 1, noise.data()), 1);
  std::string before = vokt::readFile(old);
  // The file size limit stops the writer after its first kilobyte.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  void (*prev)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int rc = vok_write_png(old.c_str(), W, H, noise.data());
  int rc_new = vok_write_png((dir + "/new.png").c_str(), W, H, noise.data());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, prev);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(rc_new, 0);
  EXPECT_EQ(vokt::readFile(old), before);
  // A directory in the way: nothing written either.
  ASSERT_EQ(mkdir((dir + "/sub.png").c_str(), 0700), 0);
  EXPECT_EQ(vok_write_png((dir + "/sub.png").c_str(), W, H, noise.data()), 0);
  auto names = namesIn(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.png", "sub.png"}));
  rmdir((dir + "/sub.png").c_str());
  std::remove(old.c_str());
  rmdir(dir.c_str());
}

TEST(VokPng, SnapshotOfARecordingWindow) {
  Win win(8, 6);
  vok_color(1);
  vok_clear();
  vok_color(2);
  vok_rectfi(0, 0, 7, 0);  // the bottom row
  std::string path = vokt::tempPath("snap.png");
  ASSERT_EQ(vok_snapshot_png(win.id, path.c_str()), 1);
  Image img;
  ASSERT_TRUE(vokt::readPng(path, &img));
  EXPECT_EQ(img.at(3, 5), kRed);
  EXPECT_EQ(img.at(3, 0), kWhite);
  std::remove(path.c_str());
  EXPECT_EQ(vok_snapshot_png(VOK_NO_WINDOW, path.c_str()), 0);
}

TEST(VokKeys, TerminalKeystrokes) {
  // Standard input is redirected to a pipe: keys come one by one, 0 when none waits, -1 at the end.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(0);
  dup2(fds[0], 0);
  vok_noblock_stdin();
  EXPECT_EQ(vok_keystroke(), 0);
  ASSERT_EQ(write(fds[1], "y\033", 2), 2);
  EXPECT_EQ(vok_keystroke(), 'y');
  EXPECT_EQ(vok_check_user_break(), 1);
  EXPECT_EQ(vok_check_user_break(), 0);  // polled again within 200 ms: no read
  close(fds[1]);
  EXPECT_EQ(vok_keystroke(), -1);
  vok_normal_stdin();
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
}

namespace {
// A unit whose control method counts the codes it is sent.
std::vector<int> gCodes;
int countingCtrl(int code, def_unittype* u) {
  gCodes.push_back(code);
  return vok_ctrl0(code, u);
}
std::vector<int> gOpened, gClosed;
void onOpened(int id) { gOpened.push_back(id); }
void onClosed(int id) { gClosed.push_back(id); }
}  // namespace

TEST(VokUnitWindows, RecordBracketControlAndRemoval) {
  vok_init();
  def_unittype* box = void_unit(0, 0, ROOT);
  def_unittype* u = void_unit(0, 0, box);
  def_unittype* sibling = void_unit(0, 0, box);
  def_unittype* elsewhere = void_unit(0, 0, ROOT);
  ASSERT_TRUE(box && u && sibling && elsewhere);
  vok_set_window_notify_functions(onOpened, onClosed);
  gOpened.clear();
  gClosed.clear();
  int before = vok_winget();
  vok_color(5);
  winfo* wi = vok_init_window("VOK:My~Plot", 1, 10, 20, 64, 32, nullptr, 0, 0, 1, u);
  ASSERT_NE(wi, nullptr);
  // The bracket is left begun: the lock is held and the window current.
  EXPECT_EQ(vok_graphics_held(), 1);
  EXPECT_EQ(vok_winget(), wi->id);
  vok_color(2);
  vok_end_draw(wi);
  EXPECT_EQ(vok_graphics_held(), 0);
  EXPECT_EQ(vok_winget(), before);
  EXPECT_EQ(vok_get_color(), 5);  // the pen came back
  EXPECT_EQ(gOpened, std::vector<int>{wi->id});
  EXPECT_EQ((std::vector<int>{wi->open, wi->x, wi->y, wi->w, wi->h}), (std::vector<int>{1, 10, 20, 64, 32}));
  EXPECT_EQ(u->win, wi);
  EXPECT_STREQ(vok_wintitle_of(wi->id), "My Plot");
  // Lookups.
  EXPECT_EQ(ctrl_unit(W_GETWID, u), wi->id);
  EXPECT_EQ(vok_find_window_from_u(u), wi->id);
  EXPECT_EQ(vok_find_window_from_u_or_subunit(box), wi->id);
  EXPECT_EQ(vok_find_u_from_window(wi->id), u);
  EXPECT_EQ(vok_find_window_from_str("My Plot", sibling), wi->id);  // beside the asking unit
  EXPECT_EQ(vok_find_window_from_str("VOK:My~Plot", nullptr), wi->id);
  EXPECT_EQ(vok_find_window_from_title_and_host("My Plot", 0, box), wi->id);
  EXPECT_EQ(vok_find_window_from_title_and_host("My Plot", 0, elsewhere), VOK_NO_WINDOW);
  EXPECT_EQ(vok_find_window_from_str("Other", u), VOK_NO_WINDOW);
  // Control codes.
  EXPECT_EQ(ctrl_window(W_REDRAW, wi, u), W_REDRAW);
  EXPECT_EQ(ctrl_window(W_CLEAR, wi, u), W_CLEAR);
  EXPECT_EQ(ctrl_window(W_CLOSE, wi, u), 0);
  EXPECT_EQ(wi->open, 0);
  EXPECT_EQ(vok_window_is_mapped(wi->id), 0);
  EXPECT_EQ(ctrl_window(W_REDRAW, wi, u), 0);
  EXPECT_EQ(ctrl_unit(W_OPEN, u), W_REDRAW);  // through the core's default control
  EXPECT_EQ(wi->open, 1);
  EXPECT_EQ(vok_window_is_mapped(wi->id), 1);
  EXPECT_EQ(ctrl_window(-12345, wi, u), 0);
  // Unmapping all windows of a tree keeps the open flag; mapping brings them back.
  vok_unmap_windows_of(box);
  EXPECT_EQ(vok_window_is_mapped(wi->id), 0);
  vok_map_windows_of(box);
  EXPECT_EQ(vok_window_is_mapped(wi->id), 1);
  // A bracket of a window that is gone begins nothing.
  int id = wi->id;
  ASSERT_EQ(vok_begin_draw(wi), 1);
  vok_end_draw(wi);
  // Removing the unit closes its window and frees its record.
  remove_unit(u);
  EXPECT_EQ(vok_find_window_from_title("My Plot"), VOK_NO_WINDOW);
  EXPECT_EQ(gClosed, std::vector<int>{id});
  vok_set_window_notify_functions(nullptr, nullptr);
  remove_unit(box);
  remove_unit(elsewhere);
}

TEST(VokUnitWindows, ExposeAndResizeReachTheUnit) {
  vok_init();
  def_unittype* u = void_unit(0, 0, ROOT);
  u->ctrl = countingCtrl;
  winfo* wi = vok_init_rgb_window("Shown", 1, 0, 0, 40, 30, nullptr, 0, 0, 1, u);
  vok_end_draw(wi);
  gCodes.clear();
  vok_redraw_window(wi->id);
  EXPECT_EQ(gCodes, std::vector<int>{W_REDRAW});
  EXPECT_EQ(wi->redraw, 1);
  gCodes.clear();
  vok_winset(wi->id);
  vok_winresize(50, 60, 0);
  EXPECT_EQ(gCodes, std::vector<int>{W_RESIZED});
  EXPECT_EQ(wi->w, 50);
  EXPECT_EQ(wi->h, 60);
  // The unit frees its record; freeing it again is harmless.
  vok_free_winfo(wi);
  EXPECT_EQ(u->win, nullptr);
  vok_free_winfo(wi);
  EXPECT_EQ(ctrl_unit(W_GETWID, u), -1);
  remove_unit(u);
}

TEST(VokUnitWindows, HiddenStartMaskingAndReopening) {
  vok_init();
  def_unittype* u = void_unit(0, 0, ROOT);
  winfo* wi = vok_init_window("Hidden", 0, 0, 0, 20, 20, nullptr, 0, 0, 1, u);
  vok_end_draw(wi);
  EXPECT_EQ(wi->open, 0);
  EXPECT_EQ(vok_window_is_mapped(wi->id), 0);
  EXPECT_EQ(vok_XWindow_of(wi->id), 0u);
  // While windows are masked nothing draws and new windows wait to be shown.
  vok_mask_windows(1);
  EXPECT_EQ(vok_begin_draw(wi), 0);
  EXPECT_EQ(vok_graphics_held(), 0);
  int later = vok_open_window(0, 0, 10, 10, "later");
  EXPECT_EQ(vok_window_is_mapped(later), 0);
  vok_mask_windows(0);
  EXPECT_EQ(vok_window_is_mapped(later), 1);
  vok_winclose_id(later);
  // A record whose window was closed gets it back on W_OPEN.
  vok_winclose_id(wi->id);
  EXPECT_EQ(wi->id, VOK_NO_WINDOW);
  EXPECT_EQ(ctrl_window(W_OPEN, wi, u), W_REDRAW);
  EXPECT_NE(wi->id, VOK_NO_WINDOW);
  EXPECT_STREQ(vok_wintitle_of(wi->id), "Hidden");
  EXPECT_EQ(vok_window_is_mapped(wi->id), 1);
  remove_unit(u);
}

TEST(VokUnitWindows, ImportedAreasTakeSubwindows) {
  vok_init();
  def_unittype* box = void_unit(0, 0, ROOT);
  def_unittype* tk = void_unit(0, 0, box);
  def_unittype* display = void_unit(0, 0, box);
  vok_import_subwindow(1, 0, nullptr, 120, 90, "frame1", tk);
  int area = vok_find_window_from_str("frame1", display);
  ASSERT_NE(area, VOK_NO_WINDOW);
  EXPECT_EQ(vok_host_for_subwindow("VOK:nothing", display), nullptr);
  winfo* sub = vok_host_for_subwindow("VOK:frame1", display);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ((std::vector<int>{sub->w, sub->h}), (std::vector<int>{120, 90}));
  EXPECT_EQ(display->win, sub);
  EXPECT_EQ(vok_find_embeddor_window_of(sub->id), area);
  EXPECT_EQ(vok_find_u_or_embeddor_from_window(area), tk);
  EXPECT_EQ(vok_find_u_or_embeddor_from_window(sub->id), display);
  EXPECT_EQ(vok_host_for_subwindow("VOK:frame1", display), nullptr);  // already there
  vok_remove_subwindows_of(tk);
  EXPECT_EQ(vok_find_embeddor_window_of(sub->id), VOK_NO_WINDOW);
  EXPECT_EQ(vok_find_window_from_str("frame1", nullptr), sub->id);  // the subwindow keeps the title
  remove_unit(display);
  EXPECT_EQ(vok_find_window_from_str("frame1", nullptr), VOK_NO_WINDOW);
  remove_unit(box);
}

TEST(VokUnitWindows, ClosingAnAutoExitWindowEndsTheProgram) {
  EXPECT_EXIT(
      {
        int id = vok_open_window(0, 0, 10, 10, "app");
        vok_window_autoexit(id, nullptr);
        vok_winclose_id(id);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(VokUnitWindows, GeometryForTheWindowManager) {
  char g[] = "200x100+10+20";
  vok_shift_by_corner_distance(g);
  EXPECT_STREQ(g, "200x100+10+20");  // no frame around windows here
  char bad[] = "200x100";
  vok_shift_by_corner_distance(bad);
  EXPECT_STREQ(bad, "200x100");
}

TEST(VokUnitWindows, BatchModeKeepsWindowsOffTheDisplay) {
  vok_set_batchmode(1);
  int id = vok_open_window(0, 0, 10, 10, "batch");
  XEvent e{};
  EXPECT_EQ(vok_wait_for_event(&e), VOK_NO_WINDOW);  // no waiting in batch mode
  EXPECT_EQ(vok_recorded_count(id), 0);
  vok_clear();
  EXPECT_EQ(vok_recorded_count(id), 1);
  vok_winclose_id(id);
  vok_set_batchmode(0);
}

namespace {
// A unit that paints its window green on W_REDRAW, and tells whether it printed.
int gPrintedWhileConnected = 0;
int paintingCtrl(int code, def_unittype* u) {
  if (code == W_REDRAW && u->win && vok_begin_draw(u->win)) {
    vok_color(3);
    vok_clear();
    if (vok_connected_psfile()) ++gPrintedWhileConnected;
    vok_end_draw(u->win);
  }
  return 0;
}
}  // namespace

TEST(VokUnitWindows, EpsOfAUnitWindowRedrawsTheUnit) {
  vok_init();
  def_unittype* u = void_unit(0, 0, ROOT);
  u->ctrl = paintingCtrl;
  winfo* wi = vok_init_window("VOK:green", 1, 0, 0, 30, 20, nullptr, 0, 0, 1, u);
  vok_end_draw(wi);
  gPrintedWhileConnected = 0;
  std::string eps = vokt::tempPath("unit.eps");
  ASSERT_EQ(vok_window_to_eps(wi->id, eps.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(gPrintedWhileConnected, 2);  // the measuring pass and the drawing pass
  std::string text = vokt::readFile(eps);
  EXPECT_NE(text.find("0.0000 1.0000 0.0000 setrgbcolor\nN 0 0 M 30 0 L 30 20 L 0 20 L closepath F\n"),
            std::string::npos);
  std::remove(eps.c_str());
  remove_unit(u);
}

// The position section: every unit with a window writes one record while a
// position file is set and reads the next one back in the same order.
TEST(VokUnitWindows, PositionRecordsRoundTrip) {
  vok_init();
  def_unittype* box = void_unit(0, 0, ROOT);
  def_unittype* a = void_unit(0, 0, box);
  def_unittype* plain = void_unit(0, 0, box);
  def_unittype* b = void_unit(0, 0, box);
  winfo* wa = vok_init_window("VOK:first", 1, 10, 20, 64, 32, nullptr, 0, 0, 1, a);
  vok_end_draw(wa);
  winfo* wb = vok_init_window("VOK:second", 0, 30, 40, 50, 60, nullptr, 0, 0, 1, b);
  vok_end_draw(wb);
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  ctrl_unit(W_SAVEPOS, box);  // no position file: nothing written
  vok_set_posinfo_file(out);
  EXPECT_EQ(vok_posinfo_file(), out);
  ctrl_unit(W_SAVEPOS, box);
  vok_set_posinfo_file(nullptr);
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);
  EXPECT_EQ(text, "P 10 20 64 32 1\nP 30 40 50 60 0\n");
  // Other places read back: the windows take them, and the open states.
  std::string other = "P 5 6 70 80 0\nP 7 8 90 100 1\n##_____END_OF_POSINFO_____\n";
  FILE* in = fmemopen(other.data(), other.size(), "r");
  vok_set_posinfo_file(in);
  ctrl_unit(W_LOADPOS, box);
  vok_set_posinfo_file(nullptr);
  EXPECT_EQ(wa->x, 5);
  EXPECT_EQ(wa->w, 70);
  EXPECT_EQ(wa->h, 80);
  EXPECT_EQ(wa->open, 0);
  EXPECT_EQ(wb->x, 7);
  EXPECT_EQ(wb->h, 100);
  EXPECT_EQ(wb->open, 1);
  char rest[40] = "";
  EXPECT_EQ(std::fscanf(in, "%39s", rest), 1);
  EXPECT_STREQ(rest, "##_____END_OF_POSINFO_____");  // the end mark stays for the caller
  std::fclose(in);
  (void)plain;
  remove_unit(box);
}
