// Recording back end: keeps the primitives of a window and paints them into a
// memory frame buffer with the pixel rules of the X server (pixel centres,
// both line ends drawn, filled rectangles with both corners). Text is kept in
// the list but not painted.
#include "window_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vokwin {

// Sizes below 1 are raised to 1, so the buffer holds at least one pixel. Old contents are
// discarded and every pixel takes the fill colour, packed as 0xRRGGBB and stored as three bytes,
// red first.
void Raster::resize(int nw, int nh, uint32_t fill) {
  w = std::max(1, nw);
  h = std::max(1, nh);
  rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = static_cast<uint8_t>(fill >> 16);
    rgb[i + 1] = static_cast<uint8_t>(fill >> 8);
    rgb[i + 2] = static_cast<uint8_t>(fill);
  }
}

// (x, y): lower left origin.
void Raster::put(int x, int y, uint32_t c, int xorMode, uint32_t xorRgb) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
  uint32_t v = c;
  // A positive xorMode swaps two colours: a pixel equal to xorRgb becomes c, and one equal to c
  // becomes xorRgb. A negative one inverts all bits, so 0x102030 turns into 0xefdfcf. Either way,
  // painting the same pixel twice restores it.
  if (xorMode) {
    uint32_t mask = xorMode > 0 ? (c ^ xorRgb) : 0xffffffu;
    v = get(x, y) ^ mask;
  }
  rgb[i] = static_cast<uint8_t>(v >> 16);
  rgb[i + 1] = static_cast<uint8_t>(v >> 8);
  rgb[i + 2] = static_cast<uint8_t>(v);
}

uint32_t Raster::get(int x, int y) const {
  // Reading off the raster gives black rather than an error; recordRead relies on this for areas
  // that reach past the window.
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
  return (static_cast<uint32_t>(rgb[i]) << 16) | (static_cast<uint32_t>(rgb[i + 1]) << 8) | rgb[i + 2];
}

namespace {

constexpr size_t kRecordCap = 200000;

// Paints into a raster in X's coordinates (origin top left) and translates back.
struct Painter {
  Raster& r;
  const Prim& p;
  // Pixels stepped so far along the dash pattern. It runs on across the segments of one primitive,
  // so dashes do not restart at corners.
  int dashCount = 0;

  int colX(int x) const { return x; }
  // The flip is its own inverse: with h = 100, row 0 maps to 99 and 99 back to 0.
  int rowY(int y) const { return r.h - 1 - y; }  // lower left <-> top left

  // The clip rectangle is kept in lower left coordinates with both corners included, so the row is
  // flipped back before the test.
  bool inClip(int xx, int yy_top) const {
    if (!p.clip) return true;
    int lly = r.h - 1 - yy_top;
    return xx >= p.cx1 && xx <= p.cx2 && lly >= p.cy1 && lly <= p.cy2;
  }
  void plotTop(int xx, int yy) {
    if (!inClip(xx, yy)) return;
    r.put(xx, r.h - 1 - yy, p.rgb, p.xorMode, p.xorRgb);
  }
  // Loops over pixels stay on the raster (pixels off it are never painted).
  int firstRow(int y) const { return std::max(y, -1); }
  int lastRow(int y) const { return std::min(y, r.h); }
  int firstCol(int x) const { return std::max(x, -1); }
  int lastCol(int x) const { return std::min(x, r.w); }
  void brush(int xx, int yy) {
    int lw = p.lineWidth;
    if (lw <= 1) {
      plotTop(xx, yy);
      return;
    }
    // An even width leans towards the smaller coordinates: width 3 covers -1 to 1, width 4 covers
    // -2 to 1.
    int lo = -(lw / 2), hi = lo + lw - 1;
    for (int y = firstRow(yy + lo); y <= lastRow(yy + hi); ++y)
      for (int x = firstCol(xx + lo); x <= lastCol(xx + hi); ++x) plotTop(x, y);
  }
  // Bresenham from (x0, y0) to (x1, y1) in top-left coordinates; skipFirst for joints.
  void lineTop(int x0, int y0, int x1, int y1, bool skipFirst) {
    int64_t steps = std::max(std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0));
    // A segment reaching far beyond the raster is first cut to a box some
    // raster sizes around it; one that misses the box only counts its dashes.
    const int64_t far = 4 * (int64_t{r.w} + r.h) + 64;
    if (steps > far) {
      // For a 100 by 50 raster the box runs from -158 to 258 across and from -158 to 208 down, and
      // only lines of more than 664 steps are cut. This bounds the pixel loop below.
      const double lo[2] = {-static_cast<double>(r.w + r.h) - 8, -static_cast<double>(r.w + r.h) - 8};
      const double hi[2] = {2.0 * r.w + r.h + 8, 2.0 * r.h + r.w + 8};
      const double a[2] = {static_cast<double>(x0), static_cast<double>(y0)};
      const double d[2] = {static_cast<double>(x1) - x0, static_cast<double>(y1) - y0};
      // t0 and t1 are the fractions of the segment where it enters and leaves the box, narrowed
      // one axis at a time.
      double t0 = 0, t1 = 1;
      for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
          // The segment is parallel to this axis's limits and outside them. As t1 never exceeds 1,
          // a t0 of 2 forces the miss below.
          if (a[k] < lo[k] || a[k] > hi[k]) t0 = 2;
          continue;
        }
        double ta = (lo[k] - a[k]) / d[k], tb = (hi[k] - a[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
      }
      if (t0 > t1) {
        // The dash pattern repeats every 8 pixels, so the remainder is enough to keep the phase,
        // and the counter stays small.
        dashCount += static_cast<int>(steps % 8);
        return;
      }
      int cx0 = static_cast<int>(std::lround(a[0] + t0 * d[0])), cy0 = static_cast<int>(std::lround(a[1] + t0 * d[1]));
      int cx1 = static_cast<int>(std::lround(a[0] + t1 * d[0])), cy1 = static_cast<int>(std::lround(a[1] + t1 * d[1]));
      if (t0 > 0) {
        dashCount += static_cast<int>(static_cast<int64_t>(t0 * static_cast<double>(steps)) % 8);
        // The line now starts at the cut, not at the joint with the previous segment, so its first
        // pixel has to be painted.
        skipFirst = false;
      }
      x0 = cx0;
      y0 = cy0;
      x1 = cx1;
      y1 = cy1;
    }
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // err weighs the x step against the y step; both tests below may pass in one round, giving a
    // diagonal move. From (0,0) to (3,1) the pixels are (0,0), (1,0), (2,1) and (3,1).
    int err = dx + dy;
    bool first = true;
    for (;;) {
      if (!(first && skipFirst)) {
        // Counts 0 to 3 are painted and 4 to 7 are left blank.
        bool on = !p.dashed || ((dashCount / 4) % 2 == 0);
        if (on) brush(x0, y0);
        ++dashCount;
      }
      first = false;
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  // The corners may come in any order, which matters because rowY reverses the order of the rows.
  void fillRectTop(int x0, int y0, int x1, int y1) {
    for (int yy = firstRow(std::min(y0, y1)); yy <= lastRow(std::max(y0, y1)); ++yy)
      for (int xx = firstCol(std::min(x0, x1)); xx <= lastCol(std::max(x0, x1)); ++xx) plotTop(xx, yy);
  }
  // Even-odd fill sampling pixel centres, as XFillPolygon does.
  void fillPolyTop(const std::vector<int>& xs, const std::vector<int>& ys) {
    size_t n = xs.size();
    if (n < 3) return;
    int ymin = *std::min_element(ys.begin(), ys.end()), ymax = *std::max_element(ys.begin(), ys.end());
    std::vector<double> cross;
    for (int yy = firstRow(ymin); yy <= lastRow(ymax); ++yy) {
      double cy = yy + 0.5;
      cross.clear();
      for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        double ya = ys[i], yb = ys[j];
        // An edge counts only if its ends lie on different sides of the row centre. Horizontal
        // edges therefore never count, and the division below cannot be by zero.
        if ((ya <= cy && yb > cy) || (yb <= cy && ya > cy)) {
          double t = (cy - ya) / (yb - ya);
          cross.push_back(xs[i] + t * (xs[j] - xs[i]));
        }
      }
      std::sort(cross.begin(), cross.end());
      for (size_t k = 0; k + 1 < cross.size(); k += 2) {
        // A pixel is filled if its centre lies at or after the left crossing and before the right
        // one. Crossings at 0 and 4 fill columns 0 to 3, so unlike rectangles, polygons leave out
        // their right edge.
        int xa = firstCol(static_cast<int>(std::ceil(std::max(cross[k], -1.0) - 0.5)));
        int xb = lastCol(static_cast<int>(std::ceil(std::min(cross[k + 1], r.w + 1.0) - 0.5)) - 1);
        for (int xx = xa; xx <= xb; ++xx) plotTop(xx, yy);
      }
    }
  }
  void circleTop(int cx, int cy, int rad, bool filled) {
    if (filled) {
      for (int yy = firstRow(cy - rad); yy <= lastRow(cy + rad); ++yy)
        for (int xx = firstCol(cx - rad); xx <= lastCol(cx + rad); ++xx) {
          // The centre is a pixel corner here, so radius 1 fills a 2 by 2 block. The outline below
          // is centred on a pixel instead and spans 2 * rad + 1.
          double dx = xx + 0.5 - cx, dy = yy + 0.5 - cy;
          if (dx * dx + dy * dy <= static_cast<double>(rad) * rad) plotTop(xx, yy);
        }
      return;
    }
    if (rad > 4 * (r.w + r.h) + 64) {
      // A ring far larger than the raster: its pixels on the raster.
      double half = std::max(1, p.lineWidth) / 2.0 + 0.5;
      for (int yy = 0; yy < r.h; ++yy)
        for (int xx = 0; xx < r.w; ++xx) {
          double d = std::hypot(static_cast<double>(xx) - cx, static_cast<double>(yy) - cy);
          if (std::fabs(d - rad) <= half) plotTop(xx, yy);
        }
      return;
    }
    // Walks one eighth of the circle and mirrors it; the sign of err tells whether x must move in.
    // Radius 3 visits (3,0), (3,1) and (2,2).
    int x = rad, y = 0, err = 1 - rad;
    while (x >= y) {
      const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
      for (auto& d : pts) brush(cx + d[0], cy + d[1]);
      ++y;
      if (err < 0) {
        err += 2 * y + 1;
      } else {
        --x;
        err += 2 * (y - x) + 1;
      }
    }
  }

  void run() {
    // The points are a flat list of x, y pairs with a lower left origin; the size checks below
    // skip primitives with too few values.
    const std::vector<int>& v = p.pts;
    switch (p.kind) {
      case VOK_PRIM_LINE: {
        size_t n = v.size() / 2;
        // In XOR mode each later segment skips its first pixel, because painting the shared joint
        // twice would undo it.
        for (size_t i = 0; i + 1 < n; ++i)
          lineTop(colX(v[2 * i]), rowY(v[2 * i + 1]), colX(v[2 * i + 2]), rowY(v[2 * i + 3]), i > 0 && p.xorMode);
        break;
      }
      case VOK_PRIM_POINT:
        if (v.size() >= 2) brush(colX(v[0]), rowY(v[1]));
        break;
      case VOK_PRIM_RECTF:
      case VOK_PRIM_CLEAR:
        if (v.size() >= 4) fillRectTop(colX(v[0]), rowY(v[1]), colX(v[2]), rowY(v[3]));
        break;
      case VOK_PRIM_POLYF: {
        std::vector<int> xs, ys;
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
          xs.push_back(colX(v[i]));
          ys.push_back(rowY(v[i + 1]));
        }
        fillPolyTop(xs, ys);
        break;
      }
      case VOK_PRIM_CIRCLE:
      case VOK_PRIM_CIRCLEF:
        if (v.size() >= 2) circleTop(colX(v[0]), rowY(v[1]), p.w, p.kind == VOK_PRIM_CIRCLEF);
        break;
      case VOK_PRIM_IMAGE:
        if (v.size() >= 2) {
          // Row 0 of the image is its bottom row, so the pixels go to put without a flip. p.pixels
          // must hold 3 * w * h bytes, which the copies kept by rememberPrim do not.
          for (int row = 0; row < p.h; ++row)
            for (int col = 0; col < p.w; ++col) {
              int xx = v[0] + col, lly = v[1] + row;
              if (p.clip && (xx < p.cx1 || xx > p.cx2 || lly < p.cy1 || lly > p.cy2)) continue;
              size_t i = (static_cast<size_t>(row) * static_cast<size_t>(p.w) + static_cast<size_t>(col)) * 3;
              uint32_t c = (static_cast<uint32_t>(p.pixels[i]) << 16) |
                           (static_cast<uint32_t>(p.pixels[i + 1]) << 8) | p.pixels[i + 2];
              r.put(xx, lly, c, 0, 0);
            }
        }
        break;
      default:
        break;
    }
  }
};

}  // namespace

void rememberPrim(WinRec& w, const Prim& p) {
  // An unclipped clear of the front buffer starts the list over, with the clear itself as its
  // first entry.
  if (p.kind == VOK_PRIM_CLEAR && !p.clip && !p.back) w.record.clear();
  // At the cap the oldest half goes in one move, so the costly shift happens once per 100000
  // additions rather than on each.
  if (w.record.size() >= kRecordCap) w.record.erase(w.record.begin(), w.record.begin() + kRecordCap / 2);
  Prim copy = p;
  copy.pixels.clear();  // the checksum stands for them
  w.record.push_back(std::move(copy));
}

void recordDraw(WinRec& w, const Prim& p) {
  Raster& r = p.back ? w.backRaster : w.front;
  // The back raster is created on first use, filled with the pen's background colour.
  if (p.back && !w.hasBack) {
    w.backRaster.resize(w.w, w.h, rgbOf(state().pen.background));
    w.hasBack = true;
  }
  // A new Painter for each primitive starts its dashes from zero.
  Painter painter{r, p};
  painter.run();
}

// Reads the front raster only, bottom row first. The caller's buffer must hold 3 * ww * hh bytes.
bool recordRead(WinRec& w, int x, int y, int ww, int hh, uint8_t* out) {
  const Raster& r = w.front;
  for (int row = 0; row < hh; ++row)
    for (int col = 0; col < ww; ++col) {
      uint32_t c = r.get(x + col, y + row);
      size_t i = (static_cast<size_t>(row) * static_cast<size_t>(ww) + static_cast<size_t>(col)) * 3;
      out[i] = static_cast<uint8_t>(c >> 16);
      out[i + 1] = static_cast<uint8_t>(c >> 8);
      out[i + 2] = static_cast<uint8_t>(c);
    }
  return true;
}

// Resizing wipes the rasters to the background; the kept primitives are not repainted here. The
// front of an X window is left alone.
void recordResize(WinRec& w) {
  uint32_t bg = rgbOf(state().pen.background);
  if (!w.isX) w.front.resize(w.w, w.h, bg);
  if (w.hasBack) w.backRaster.resize(w.w, w.h, bg);
}

void recordCopyBuffers(WinRec& w, bool backToFront) {
  if (!w.hasBack) {
    w.backRaster.resize(w.w, w.h, rgbOf(state().pen.background));
    w.hasBack = true;
  }
  // Only the bytes are copied, not w and h, so both rasters must have the same size.
  if (backToFront)
    w.front.rgb = w.backRaster.rgb;
  else
    w.backRaster.rgb = w.front.rgb;
}

void recordClearBack(WinRec& w) {
  // resize also serves as the clear, since it refills every pixel.
  w.backRaster.resize(w.w, w.h, rgbOf(state().pen.background));
  w.hasBack = true;
}

}  // namespace vokwin
