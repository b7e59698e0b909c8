// Pointer input of a window: mouse_xy.
#include <X11/Xlib.h>

#include <cmath>

#include "gunits.h"

namespace vokg {
namespace {

// Each enabled execution reads the pointer and sets the outputs, except in mode -1 of input 2,
// where input 0 supplies a mark position and the outputs stay as they are. Mode 0 first waits for
// a button press.
struct Mouse : GUnit {
  int color = 1, size = 8, linewidth = 1;
  bool marker = false, lines = false, limits = true;
  int frameDx = 0, frameDy = 0, buffer = 0;
  std::vector<std::pair<float, float>> marks;  // in the coordinates the outputs give

  void pixelOf(float x, float y, int *px, int *py) { toPixel(autoscale, x, y, px, py); }
  void paint() override {
    int type = static_cast<int>(in(u, 1, 0));
    vok_color(plotColor(color));
    vok_linewidth(linewidth);
    int lx = 0, ly = 0;
    for (size_t k = 0; k < marks.size(); ++k) {
      int px, py;
      pixelOf(marks[k].first, marks[k].second, &px, &py);
      if (lines && k > 0) {
        vok_move2i(lx, ly);
        vok_draw2i(px, py);
      }
      if (type != 0) symbol(type, size, px, py, py);
      if (frameDx > 0 && frameDy > 0) vok_recti(px - frameDx / 2, py - frameDy / 2, px + frameDx / 2, py + frameDy / 2);
      lx = px;
      ly = py;
    }
  }
  void mark(float x, float y) {
    if (!lines && buffer <= 0) marks.clear();
    marks.push_back({x, y});
    // With a buffer of 3 the three newest marks stay; joined marks without a buffer keep up to 1
    // << 20; otherwise one mark remains.
    int keep = buffer > 0 ? buffer : lines ? 1 << 20 : 1;
    while (static_cast<int>(marks.size()) > keep) marks.erase(marks.begin());
  }
  int run() override {
    if (enable() == 0) return 0;
    int id = window();
    if (id == VOK_NO_WINDOW) return 0;
    int mode = static_cast<int>(in(u, 2, 0));
    if (mode == -1) {
      mark(in(u, 0, 0), in(u, 0, 1));
      if (marker) paintNow();
      return 0;
    }
    if (mode == 0 && vok_XDisplay()) {
      // Waits for a button press in the window.
      for (;;) {
        XEvent ev;
        int at = vok_wait_for_event(&ev);
        // An event of type 0 ends the wait without a press; presses in other windows are passed
        // over.
        if (ev.type == 0) break;
        if (ev.type == ButtonPress && at == id) break;
      }
    }
    int x = 0, y = 0, buttons[3] = {0, 0, 0};
    long key = 0;
    vok_locate(id, &x, &y, buttons, &key);
    int wx = 0, wy = 0, w = 0, h = 0;
    vok_get_geometry(id, &wx, &wy, &w, &h);
    // A pointer outside the window is moved to its nearest edge pixel, unless "%u" turned this
    // off.
    if (limits) {
      x = std::max(0, std::min(x, w - 1));
      y = std::max(0, std::min(y, h - 1));
    }
    float ox = static_cast<float>(x), oy = static_cast<float>(y);
    if (autoscale) {
      // The conversion works on the current window, so this one is made current while the graphics
      // are held, and the earlier one is put back before they are released.
      vok_get_graphics();
      int saved = vok_winget();
      vok_winset(id);
      // Pointer rows count from the top, data rows from the bottom: with h = 200, y = 0 becomes
      // 199.
      vok_pix_to_dat2f(x, h - 1 - y, &ox, &oy);
      vok_winset(saved);
      vok_release_graphics();
    }
    setOut(u, 0, 0, ox);
    setOut(u, 0, 1, oy);
    setOut(u, 1, 0, static_cast<float>(wx + x));
    setOut(u, 1, 1, static_cast<float>(wy + y));
    for (int k = 0; k < 3; ++k) setOut(u, 2, k, static_cast<float>(buttons[k]));
    if (marker) {
      // The mark is stored before painting, since paint() draws from marks.
      mark(ox, oy);
      paintNow();
    }
    return 0;
  }
  int control(int code) override {
    if (code == W_CLEAR) marks.clear();
    return 0;
  }
};

}  // namespace
}  // namespace vokg

using namespace vokg;

extern "C" def_unittype *mouse_xy(const char *window, const char *opts, def_unittype *host) {
  auto *m = new Mouse;
  m->target = window ? window : "-1";
  m->opts = opts ? opts : "";
  // A directive with too few numbers, such as "m" with two, leaves the defaults in place.
  for (const Directive &d : directives(opts, "mfBacu")) {
    if (d.letter == 'm' && d.count >= 3) {
      m->marker = true;
      m->color = d.i(0);
      m->size = d.i(1);
      m->linewidth = d.i(2);
    } else if (d.letter == 'f' && d.count >= 2) {
      m->frameDx = d.i(0);
      m->frameDy = d.i(1);
    } else if (d.letter == 'B' && d.count >= 1) {
      m->buffer = d.i(0);
    } else if (d.letter == 'a' && d.count == 0) {
      m->autoscale = true;
    } else if (d.letter == 'c' && d.count == 0) {
      m->lines = true;
    } else if (d.letter == 'u' && d.count == 0) {
      m->limits = false;
    }
  }
  return makeUnit("mouse_xy", {"s2", "s1", "s1", "s1"}, {"s2", "s2", "s3"}, host, m);
}
