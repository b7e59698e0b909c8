// The image display unit on the private Xvfb display: the window's pixels,
// read with XGetImage, are the image's (gray, rgb, zoomed, stacked, side by
// side, following the image size), and its saved data restores the window's
// place, size, open state and zoom.
#include <gtest/gtest.h>  // before Xlib

#include "vision_test_util.h"
#include "vok_zelvision.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using vt::Pin;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    zt::SetUpEditor(false);
    vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
    ASSERT_NE(vt::Library(), nullptr);
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// The window of a display unit as rows of 0xrrggbb, top row first.
std::vector<std::vector<uint32_t>> Grab(unitptr u) {
  auto* v = static_cast<var_display_image_*>(u->object);
  Display* d = vok_XDisplay();
  Window w = vok_XWindow_of(v->pWinfo->id);
  XWindowAttributes a{};
  for (int tries = 0; tries < 200; ++tries) {
    vok_XSync();
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(a.map_state, IsViewable);
  if (a.map_state != IsViewable) return {};
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  EXPECT_NE(img, nullptr);
  if (!img) return {};
  auto channel = [](unsigned long px, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<uint32_t>(((px >> shift) & mask) * 255 / (mask ? mask : 1));
  };
  std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(a.height), std::vector<uint32_t>(static_cast<size_t>(a.width)));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long px = XGetPixel(img, x, y);
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] =
          channel(px, img->red_mask) << 16 | channel(px, img->green_mask) << 8 | channel(px, img->blue_mask);
    }
  XDestroyImage(img);
  return rows;
}

std::string g_last;

uint32_t Gray(int v) { return static_cast<uint32_t>(v) * 0x010101u; }

class VisionDisplay : public ::testing::Test {
 protected:
  void SetUp() override { vok_clear_exception(); }
  // A display made as the icon makes it, at its own place on the screen.
  unitptr Make(int w, int h, int depth, int mode, int zoom, int count, const char* options = "") {
    static int slot = 0;
    char placement[64];
    std::snprintf(placement, sizeof placement, "VOK:display~%d %d %d", slot, 40 + 140 * (slot % 8), 200 + 150 * (slot / 8 % 3));
    ++slot;
    std::string opts = options;
    testing::internal::CaptureStdout();
    unitptr u = vt::Fn<vt::Display>("display_image")(placement, w, h, depth, mode, zoom, count, opts.data(), host.u);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(u, nullptr);
    return u;
  }
  // Runs the unit once; the size-constraint lines go to standard output.
  int Run(unitptr u) {
    testing::internal::CaptureStdout();
    int r = exec_unit(u);
    testing::internal::GetCapturedStdout();
    return r;
  }
  vt::Host host;
};

// The pixel (x, y) of the image lies at window column x and, rows counted
// from the top, at row height - 1 - y: row 0 of the image is the bottom row.
TEST_F(VisionDisplay, GrayAndRgbPixelsAreTheImage) {
  struct Case {
    int depth, mode, zoom;
  } cases[] = {{1, 0, 1}, {3, 0, 1}, {3, 1, 1}, {1, 1, 2}, {3, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " mode " << c.mode << " zoom " << c.zoom);
    const int W = 7, H = 5;
    unitptr u = Make(W, H, c.depth, c.mode, c.zoom, 1);
    ASSERT_NE(u, nullptr);
    auto value = [](int ch, int x, int y) { return 20 * ch + 30 * x + 7 * y; };
    auto fill = [&](auto& img) {
      img.resize(W, H, 3);
      for (int ch = 0; ch < 3; ++ch)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) img.setPixel(x, y, ch, static_cast<std::remove_reference_t<decltype(img.getPixel(0, 0, 0))>>(value(ch, x, y)));
    };
    if (c.depth == 1)
      fill(vt::ImageOn<unsigned char>(u, false));
    else
      fill(vt::ImageOn<float>(u, false));
    if (c.mode == 0) *static_cast<float*>(Pin(u, false, 1, 0)->val) = 2;  // gray from channel 2
    ASSERT_EQ(Run(u), 0);
    auto rows = Grab(u);
    ASSERT_EQ(rows.size(), static_cast<size_t>(H * c.zoom));
    ASSERT_EQ(rows[0].size(), static_cast<size_t>(W * c.zoom));
    for (int yt = 0; yt < H * c.zoom; ++yt)
      for (int xw = 0; xw < W * c.zoom; ++xw) {
        int x = xw / c.zoom, y = H - 1 - yt / c.zoom;
        uint32_t expect = c.mode == 0 ? Gray(value(2, x, y))
                                      : static_cast<uint32_t>(value(0, x, y)) << 16 | value(1, x, y) << 8 | value(2, x, y);
        ASSERT_EQ(rows[static_cast<size_t>(yt)][static_cast<size_t>(xw)], expect) << xw << ", " << yt;
      }
  }
}

TEST_F(VisionDisplay, StackedAndSideBySide) {
  for (int count : {2, -2}) {
    SCOPED_TRACE(count);
    const int W = 4, H = 3;
    unitptr u = Make(W, H, 1, 0, 1, count);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->inp[1]->npins, 2);
    auto& img = vt::ImageOn<unsigned char>(u, false);
    img.resize(W, H, 2);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < W * H; ++i) img.getChannelPtr(ch)[i] = static_cast<unsigned char>(100 * ch + 10 + i);
    ASSERT_EQ(Run(u), 0);
    auto rows = Grab(u);
    ASSERT_EQ(rows.size(), static_cast<size_t>(count > 0 ? 2 * H : H));
    ASSERT_EQ(rows[0].size(), static_cast<size_t>(count > 0 ? W : 2 * W));
    for (int k = 0; k < 2; ++k)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Stacked: image 0 on top; side by side: image 0 at the left.
          int col = count > 0 ? x : k * W + x;
          int row = count > 0 ? k * H + (H - 1 - y) : H - 1 - y;
          ASSERT_EQ(rows[static_cast<size_t>(row)][static_cast<size_t>(col)], Gray(100 * k + 10 + y * W + x))
              << "image " << k << " pixel " << x << ", " << y;
        }
  }
}

TEST_F(VisionDisplay, FollowsTheImageSizeWithOptionR) {
  for (const char* options : {"", "%R"}) {
    SCOPED_TRACE(options);
    unitptr u = Make(8, 8, 3, 0, 1, 1, options);
    ASSERT_NE(u, nullptr);
    auto& img = vt::ImageOn<float>(u, false);
    img.resize(10, 6, 1);
    for (int i = 0; i < 60; ++i) img.getChannelPtr(0)[i] = static_cast<float>(50 + i);
    ASSERT_EQ(Run(u), 0);
    auto rows = Grab(u);
    auto* v = static_cast<var_display_image_*>(u->object);
    if (*options) {
      EXPECT_EQ(v->iImgWidth, 10);
      ASSERT_EQ(rows.size(), 6u);
      ASSERT_EQ(rows[0].size(), 10u);
      EXPECT_EQ(rows[0][9], Gray(50 + 5 * 10 + 9));
    } else {
      // The 8 x 6 rectangle from pixel (0, 0); the window keeps its size.
      ASSERT_EQ(rows.size(), 8u);
      ASSERT_EQ(rows[0].size(), 8u);
      EXPECT_EQ(rows[2][7], Gray(50 + 5 * 10 + 7));
      EXPECT_EQ(rows[7][0], Gray(50));
    }
  }
}

TEST_F(VisionDisplay, BadChannelIndexAndRefusedShapes) {
  unitptr u = Make(4, 4, 3, 1, 1, 1);
  ASSERT_NE(u, nullptr);
  vt::ImageOn<float>(u, false).resize(4, 4, 3);
  *static_cast<float*>(Pin(u, false, 1, 2)->val) = 2.7f;  // taken as 2
  EXPECT_EQ(Run(u), 0);
  *static_cast<float*>(Pin(u, false, 1, 2)->val) = 3;
  EXPECT_EQ(Run(u), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "badarg:value");
  vok_clear_exception();
  set_vok_errorhandler([](const char* t) { g_last = t ? t : ""; }, nullptr);
  struct Refused {
    int w, h, depth, mode, count;
    const char* message;
  } refused[] = {{4, 4, 2, 1, 1, "Unknown image depth!"}, {0, 4, 3, 1, 1, "failed to create unit!"},
                 {4, 4, 3, 2, 1, "failed to create unit!"}, {4, 4, 1, 0, 0, "failed to create unit!"}};
  for (const Refused& r : refused) {
    g_last.clear();
    char placement[] = "VOK:refused 10 10";
    char none[] = "";
    EXPECT_EQ(vt::Fn<vt::Display>("display_image")(placement, r.w, r.h, r.depth, r.mode, 1, r.count, none, host.u),
              nullptr);
    EXPECT_NE(g_last.find(std::string("display_image: ") + r.message), std::string::npos) << g_last;
  }
  set_vok_errorhandler(nullptr, nullptr);
}

// Saved data: the pins, the window's position record and the zoom.
TEST_F(VisionDisplay, SaveAndLoadKeepPlaceSizeStateAndZoom) {
  unitptr u = Make(6, 4, 3, 1, 2, 1);
  ASSERT_NE(u, nullptr);
  auto* v = static_cast<var_display_image_*>(u->object);
  vt::ImageOn<float>(u, false).resize(6, 4, 3);
  ASSERT_EQ(Run(u), 0);
  // Zoom 3 after a resize of the window, then hidden.
  int saved = vok_winget();
  vok_winset(v->pWinfo->id);
  vok_winresize(18, 12, 1);
  vok_winmove(333, 222);
  vok_winset(saved);
  testing::internal::CaptureStdout();
  ctrl_unit(W_RESIZED, u);
  EXPECT_EQ(v->iZoom, 3);
  ctrl_unit(W_CLOSE, u);
  std::string data = zt::Written([&](FILE* fp) { save_unit(fp, u); });
  EXPECT_NE(data.find("\nP 333 222 18 12 0"), std::string::npos) << data;
  EXPECT_NE(data.find("zoom: 3\n"), std::string::npos) << data;
  // Elsewhere, open and zoomed 1, it takes the saved state back.
  ctrl_unit(W_OPEN, u);
  ctrl_unit(W_DEFAULTSIZE, u);
  EXPECT_EQ(v->iZoom, 1);
  EXPECT_EQ(v->pWinfo->open, 1);
  FILE* fp = fmemopen(data.data(), data.size(), "r");
  ASSERT_EQ(load_unit(fp, u), 0);
  std::fclose(fp);
  ctrl_unit(-32, u);  // the editor after loading data
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v->iZoom, 3);
  EXPECT_EQ(v->pWinfo->open, 0);
  int x = 0, y = 0, w = 0, h = 0;
  vok_get_geometry(v->pWinfo->id, &x, &y, &w, &h);
  EXPECT_EQ(w, 18);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(x, 333);
  EXPECT_EQ(y, 222);
  // Data saved before the zoom line existed keeps the zoom.
  std::string old = data.substr(0, data.find("zoom:")) + "\n=END\n";
  v->iZoom = 2;
  fp = fmemopen(old.data(), old.size(), "r");
  EXPECT_EQ(load_unit(fp, u), 0);
  std::fclose(fp);
  EXPECT_EQ(v->iZoom, 2);
}

}  // namespace
