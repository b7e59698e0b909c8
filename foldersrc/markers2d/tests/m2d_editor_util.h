// The editor on the private display for the markers2d tests: the folder
// library m2dwin, circuits built from icons, real pointer events from XTest
// in the window "markers", its pixels, and the pins of units.
#pragma once

#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "markers2d.h"
#include "model/icons.h"
#include "shell/naming.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace m2dtest {

inline std::string Escaped(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

class M2dEditor : public zt::EditorOnDisplayTest {
 protected:
  static void StartWithFolder(const char* name) {
    setenv("VOK_LD_LIBRARY_PATH", M2D_DIR, 1);
    StartEditor(name, "-ModuleWdwOn 0 -CircuitWdwXll 10 -CircuitWdwYll 300\n");
    vok_get_graphics();  // as the main loop holds it while commands run
    ASSERT_EQ(ZelAddDynamicFolder(M2D_FOLDER, "m2dwin"), 1);
  }
  static void Stop() {
    ZelEmptyRootIcon(guRootIcon);
    vok_release_graphics();
    StopEditor();
  }

  static unitptr Make(const char* type, const std::string& answer, int x, int y, const char* name = nullptr) {
    vok_script_answer("Create_Unit*", answer.c_str());
    if (std::string(type) == "prog_unit") vok_script_answer("Parameters*", "Ok");
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr) << type;
    if (icon && name) EXPECT_EQ(ZelNameIcon(name, icon), nullptr);
    return icon;
  }
  // ---- the window ----------------------------------------------------------------------
  bool Window() {
    win_ = vok_find_window_from_title("markers");
    if (win_ == VOK_NO_WINDOW) return false;
    xwin_ = vok_XWindow_of(win_);
    return xwin_ != 0;
  }
  // The pixel of a data point and back.
  void PixelOf(float x, float y, int* px, int* py) {
    vok_winset(win_);
    vok_dat_to_pix2i(px, py, x, y);
  }
  void DataOf(int px, int py, float* x, float* y) {
    vok_winset(win_);
    vok_pix_to_dat2f(px, py, x, y);
  }
  void MoveTo(int px, int py) {
    int rx, ry;
    ::Window child;
    XTranslateCoordinates(dpy, xwin_, DefaultRootWindow(dpy), px, py, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XSync(dpy, False);
    Pump();
  }
  void Button(int b, bool down) {
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(b), down ? True : False, CurrentTime);
    XSync(dpy, False);
    Pump();
  }
  void Click(int px, int py, int b = 1) {
    MoveTo(px, py);
    Button(b, true);
    Button(b, false);
  }
  // Presses at one pixel, drags in steps to another and releases.
  void Drag(int x0, int y0, int x1, int y1, int steps = 6) {
    MoveTo(x0, y0);
    Button(1, true);
    for (int k = 1; k <= steps; ++k) MoveTo(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
    Button(1, false);
  }
  // Loop iterations until no event came for 150 ms.
  static void Pump() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < end && std::chrono::steady_clock::now() < quiet) {
      XSync(dpy, False);
      if (!vok_peek_event()) {
        usleep(5000);
        continue;
      }
      int code = 0;
      ZelLoopIteration(loop, &code);
      quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    }
  }
  // The window's pixels as 0xrrggbb, X coordinates.
  unsigned Pixel(int px, int py) {
    int w = 0, h = 0;
    vok_winset(win_);
    vok_getsize(&w, &h);
    if (px < 0 || py < 0 || px >= w || py >= h) return 0xffffffffu;
    std::vector<unsigned char> rgb(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
    vok_XSync();
    if (!vok_read_rgb_rect(rgb.data(), w, h)) return 0xffffffffu;
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(h - 1 - py) * static_cast<size_t>(w) + static_cast<size_t>(px))];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  }
  // A pixel of the colour in the 3 x 3 pixels around one (lines are drawn to
  // the nearest pixel).
  bool Near(int px, int py, unsigned rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Pixel(px + dx, py + dy) == rgb) return true;
    return false;
  }
  bool NearAt(float x, float y, unsigned rgb) {
    int px, py;
    PixelOf(x, y, &px, &py);
    return Near(px, py, rgb);
  }
  unsigned PixelAt(float x, float y) {
    int px, py;
    PixelOf(x, y, &px, &py);
    return Pixel(px, py);
  }

  // ---- the units -----------------------------------------------------------------------
  static float& In(unitptr icon, int field, int pin = 0) { return *f_of_p(ZelWrappedUnit(icon)->inp[field]->pins[pin]); }
  static float Out(unitptr icon, int field) { return *f_of_p(ZelWrappedUnit(icon)->out[field]->pins[0]); }
  static int Runs(unitptr probe) { return static_cast<int>(Out(probe, 0)); }
  static std::vector<float> Positions(unitptr probe) {
    vok_pin* p = ZelWrappedUnit(probe)->inp[3]->pins[0];
    float* v = f_of_p(p);
    return v ? std::vector<float>(v, v + vok_dim_of_dynarray_p(p)) : std::vector<float>{};
  }
  int win_ = VOK_NO_WINDOW;
  unsigned long xwin_ = 0;
};

}  // namespace m2dtest
