// The drawing calls: each becomes one or more primitives of the current window.
#include "window_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vokwin {

Prim makePrim(const WinRec& w, int kind) {
  const Pen& pen = state().pen;
  Prim p;
  p.kind = kind;
  p.color = pen.color;
  p.rgb = rgbOf(pen.color);
  p.xorMode = pen.xorMode;
  p.dashed = pen.dashed;
  p.lineWidth = pen.lineWidth;
  p.font = pen.font;
  p.clip = w.clip;
  if (w.clip) {
    p.cx1 = w.cx1;
    p.cy1 = w.cy1;
    p.cx2 = w.cx2;
    p.cy2 = w.cy2;
  }
  p.back = w.toBack;
  if (p.xorMode) p.xorRgb = rgbOf(pen.background);
  return p;
}

void emit(WinRec& w, Prim&& p) {
  psPrim(w, p);
  if (w.recording) rememberPrim(w, p);
  if (w.isX)
    xDraw(w, p);
  else
    recordDraw(w, p);
}

namespace {

// Pixel coordinates far outside every window are kept at +-2^28, so that
// the int arithmetic of the drawing stays defined; NaN lies out there too.
constexpr float kFarPixel = 268435456.0f;
float farClamped(float v) { return v == v ? std::min(std::max(v, -kFarPixel), kFarPixel) : -kFarPixel; }
int roundi(float v) { return static_cast<int>(std::lround(farClamped(v))); }

void line(WinRec& w, std::initializer_list<int> xy) {
  Prim p = makePrim(w, VOK_PRIM_LINE);
  p.pts.assign(xy.begin(), xy.end());
  emit(w, std::move(p));
}

void segment(WinRec& w, int x1, int y1, int x2, int y2) { line(w, {x1, y1, x2, y2}); }

void rectf(WinRec& w, int x1, int y1, int x2, int y2) {
  Prim p = makePrim(w, VOK_PRIM_RECTF);
  p.pts = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  emit(w, std::move(p));
}

void polyf(WinRec& w, std::vector<int> xy) {
  Prim p = makePrim(w, VOK_PRIM_POLYF);
  p.pts = std::move(xy);
  emit(w, std::move(p));
}

// Draws with a colour of its own, keeping the pen colour.
struct ColorScope {
  int saved;
  explicit ColorScope(int c) : saved(state().pen.color) { state().pen.color = c; }
  ~ColorScope() { state().pen.color = saved; }
};

void frame(WinRec& w, int x1, int y1, int x2, int y2, int a, int b) {
  int l = std::min(x1, x2), r = std::max(x1, x2), bo = std::min(y1, y2), t = std::max(y1, y2);
  {
    ColorScope cs(a);
    line(w, {l, bo, l, t, r, t});
  }
  {
    ColorScope cs(b);
    line(w, {r, t, r, bo, l, bo});
  }
}

// Triangle of an arrow of a kind inside a rectangle, and which edges are lit.
std::vector<int> arrowTriangle(int kind, int x1, int y1, int x2, int y2) {
  int l = std::min(x1, x2), r = std::max(x1, x2), bo = std::min(y1, y2), t = std::max(y1, y2);
  int mx = (l + r) / 2, my = (bo + t) / 2;
  switch (kind) {
    case 1: return {l, t, r, t, mx, bo};   // down
    case 2: return {r, bo, l, my, r, t};   // left
    case 3: return {l, bo, mx, t, r, bo};  // up
    default: return {l, bo, r, my, l, t};  // right
  }
}

void ellipsePoints(std::vector<float>& out, float cx, float cy, float ax, float ay, float b) {
  float len = std::sqrt(ax * ax + ay * ay);
  float bx = 0, by = 0;
  if (len > 0) {
    bx = -ay / len * b;
    by = ax / len * b;
  } else {
    by = b;
  }
  const int n = 72;
  out.clear();
  for (int i = 0; i <= n; ++i) {
    double t = 2.0 * M_PI * i / n;
    out.push_back(cx + ax * static_cast<float>(std::cos(t)) + bx * static_cast<float>(std::sin(t)));
    out.push_back(cy + ay * static_cast<float>(std::cos(t)) + by * static_cast<float>(std::sin(t)));
  }
}

void drawCircle(WinRec& w, int x, int y, int r, bool filled) {
  Prim p = makePrim(w, filled ? VOK_PRIM_CIRCLEF : VOK_PRIM_CIRCLE);
  p.pts = {x, y};
  p.w = std::abs(r);
  emit(w, std::move(p));
}

// A symbol at a pixel (lower left origin); (dx, dy) the direction of the segment that ends there.
void symbolAt(WinRec& w, int x, int y, int sym, float size, float dx, float dy) {
  if (sym >= 21 && sym <= 29) sym -= 19;
  if (sym <= 1) return;
  if (sym == 31) {
    float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return;
    float s = size > 0 ? size : 10.0f;
    float ux = dx / len, uy = dy / len;
    float bx = x - ux * s, by = y - uy * s;
    float hw = s / 3.0f;
    polyf(w, {x, y, roundi(bx - uy * hw), roundi(by + ux * hw), roundi(bx + uy * hw),
              roundi(by - ux * hw)});
    return;
  }
  if (size <= 0) return;
  int r = std::max(1, roundi(size / 2));
  switch (sym) {
    case 2: segment(w, x - r, y, x + r, y); segment(w, x, y - r, x, y + r); break;
    case 3: drawCircle(w, x, y, r, true); break;
    case 4: drawCircle(w, x, y, r, false); break;
    case 5: segment(w, x - r, y - r, x + r, y + r); segment(w, x - r, y + r, x + r, y - r); break;
    case 6: line(w, {x - r, y - r, x + r, y - r, x + r, y + r, x - r, y + r, x - r, y - r}); break;
    case 7: rectf(w, x - r, y - r, x + r, y + r); break;
    case 8: line(w, {x, y - r, x + r, y, x, y + r, x - r, y, x, y - r}); break;
    case 9: polyf(w, {x, y - r, x + r, y, x, y + r, x - r, y}); break;
    case 10: line(w, {x - r, y - r, x + r, y - r, x, y + r, x - r, y - r}); break;
    case 11: polyf(w, {x - r, y - r, x + r, y - r, x, y + r}); break;
    case 12: line(w, {x - r, y + r, x + r, y + r, x, y - r, x - r, y + r}); break;
    case 13: polyf(w, {x - r, y + r, x + r, y + r, x, y - r}); break;
    case 14:
      segment(w, x - r, y, x + r, y); segment(w, x, y - r, x, y + r);
      segment(w, x - r, y - r, x + r, y + r); segment(w, x - r, y + r, x + r, y - r);
      break;
    case 15: { Prim p = makePrim(w, VOK_PRIM_POINT); p.pts = {x, y}; emit(w, std::move(p)); break; }
    case 16: segment(w, x - r, y, x + r, y); break;
    case 17: segment(w, x, y - r, x, y + r); break;
    case 18: drawCircle(w, x, y, r, false); drawCircle(w, x, y, 1, true); break;
    case 19:
      line(w, {x - r, y - r, x + r, y - r, x + r, y + r, x - r, y + r, x - r, y - r});
      segment(w, x - r, y - r, x + r, y + r); segment(w, x - r, y + r, x + r, y - r);
      break;
    case 20: drawCircle(w, x, y, r, false); segment(w, x - r, y, x + r, y); segment(w, x, y - r, x, y + r); break;
    default: drawCircle(w, x, y, r, true); break;
  }
}

// Data to pixel (lower left origin, fractional).
void dataToPixel(const WinRec& w, float x, float y, float* px, float* py) {
  if (w.hasDataRect && w.dxmax != w.dxmin && w.dymax != w.dymin) {
    *px = (x - w.dxmin) * static_cast<float>(w.w) / (w.dxmax - w.dxmin);
    *py = (y - w.dymin) * static_cast<float>(w.h) / (w.dymax - w.dymin);
  } else {
    *px = x;
    *py = y;
  }
}

int pixelOfData(float p) { return static_cast<int>(std::floor(farClamped(p))); }

// The pixel (lower left origin) that vok_dat_to_pix2i names for a data point.
void dataToPixelLL(const WinRec& w, float x, float y, int* lx, int* ly) {
  float px, py;
  dataToPixel(w, x, y, &px, &py);
  *lx = pixelOfData(px);
  *ly = pixelOfData(py);
}

}  // namespace
}  // namespace vokwin

using namespace vokwin;

extern "C" {

void vok_move2i(int x, int y) {
  if (WinRec* w = current()) {
    w->curX = static_cast<float>(x);
    w->curY = static_cast<float>(y);
  }
}

void vok_draw2i(int x, int y) {
  WinRec* w = current();
  if (!w) return;
  segment(*w, roundi(w->curX), roundi(w->curY), x, y);
  w->curX = static_cast<float>(x);
  w->curY = static_cast<float>(y);
}

void vok_rdr2i(int dx, int dy) {
  WinRec* w = current();
  if (!w) return;
  vok_draw2i(roundi(w->curX) + dx, roundi(w->curY) + dy);
}

void vok_move2(float x, float y) {
  if (WinRec* w = current()) {
    w->curX = x;
    w->curY = y;
  }
}

void vok_draw2(float x, float y) {
  WinRec* w = current();
  if (!w) return;
  segment(*w, roundi(w->curX), roundi(w->curY), roundi(x), roundi(y));
  w->curX = x;
  w->curY = y;
}

void vok_rmv2(float dx, float dy) {
  if (WinRec* w = current()) {
    w->curX += dx;
    w->curY += dy;
  }
}

void vok_rdr2(float dx, float dy) {
  WinRec* w = current();
  if (!w) return;
  vok_draw2(w->curX + dx, w->curY + dy);
}

void vok_pnt2i(int x, int y) {
  WinRec* w = current();
  if (!w) return;
  Prim p = makePrim(*w, VOK_PRIM_POINT);
  p.pts = {x, y};
  emit(*w, std::move(p));
  w->curX = static_cast<float>(x);
  w->curY = static_cast<float>(y);
}

void vok_pnt2(float x, float y) {
  vok_pnt2i(roundi(x), roundi(y));
  if (WinRec* w = current()) {
    w->curX = x;
    w->curY = y;
  }
}

void vok_poly2i(int n, const int* xy) {
  WinRec* w = current();
  if (!w || n < 1 || !xy) return;
  Prim p = makePrim(*w, n == 1 ? VOK_PRIM_POINT : VOK_PRIM_LINE);
  p.pts.assign(xy, xy + 2 * n);
  emit(*w, std::move(p));
  w->curX = static_cast<float>(xy[2 * n - 2]);
  w->curY = static_cast<float>(xy[2 * n - 1]);
}

void vok_polf2i(int n, const int* xy) {
  WinRec* w = current();
  if (!w || n < 3 || !xy) return;
  polyf(*w, std::vector<int>(xy, xy + 2 * n));
}

void vok_rectfi(int x1, int y1, int x2, int y2) {
  if (WinRec* w = current()) rectf(*w, x1, y1, x2, y2);
}

void vok_recti(int x1, int y1, int x2, int y2) {
  WinRec* w = current();
  if (!w) return;
  int l = std::min(x1, x2), r = std::max(x1, x2), b = std::min(y1, y2), t = std::max(y1, y2);
  line(*w, {l, b, r, b, r, t, l, t, l, b});
}

void vok_hrule(int x1, int x2, int y) {
  if (WinRec* w = current()) segment(*w, x1, y, x2, y);
}

void vok_draw_frame(int x1, int y1, int x2, int y2, int a, int b) {
  if (WinRec* w = current()) frame(*w, x1, y1, x2, y2, a, b);
}

void vok_draw_tile(int x1, int y1, int x2, int y2, int fill, int rimA, int rimB) {
  WinRec* w = current();
  if (!w) return;
  {
    ColorScope cs(fill);
    rectf(*w, x1, y1, x2, y2);
  }
  frame(*w, x1, y1, x2, y2, rimA, rimB);
}

void vok_arrow(int kind, int x1, int y1, int x2, int y2, int a, int b, int c) {
  WinRec* w = current();
  if (!w) return;
  std::vector<int> t = arrowTriangle(kind, x1, y1, x2, y2);
  {
    ColorScope cs(a);
    polyf(*w, t);
  }
  // Edges 0-1, 1-2, 2-0; the light falls from the upper left.
  bool lit[3];
  switch (kind) {
    case 1: lit[0] = true; lit[1] = false; lit[2] = true; break;
    case 2: lit[0] = false; lit[1] = true; lit[2] = false; break;
    case 3: lit[0] = true; lit[1] = false; lit[2] = false; break;
    default: lit[0] = false; lit[1] = true; lit[2] = true; break;
  }
  for (int e = 0; e < 3; ++e) {
    int i = e, j = (e + 1) % 3;
    ColorScope cs(lit[e] ? b : c);
    segment(*w, t[2 * i], t[2 * i + 1], t[2 * j], t[2 * j + 1]);
  }
}

void vok_arrowfi(int kind, int x1, int y1, int x2, int y2) {
  if (WinRec* w = current()) polyf(*w, arrowTriangle(kind, x1, y1, x2, y2));
}

void vok_circ(int x, int y, int r) {
  if (WinRec* w = current()) drawCircle(*w, x, y, r, false);
}

void vok_circf(int x, int y, int r) {
  if (WinRec* w = current()) drawCircle(*w, x, y, r, true);
}

void vok_ellipse(float cx, float cy, float ax, float ay, float b, int filled) {
  WinRec* w = current();
  if (!w) return;
  std::vector<float> pts;
  ellipsePoints(pts, cx, cy, ax, ay, b);
  std::vector<int> xy;
  for (size_t i = 0; i + 1 < pts.size(); i += 2) {
    xy.push_back(roundi(pts[i]));
    xy.push_back(roundi(pts[i + 1]));
  }
  if (filled) {
    xy.resize(xy.size() - 2);
    polyf(*w, std::move(xy));
  } else {
    Prim p = makePrim(*w, VOK_PRIM_LINE);
    p.pts = std::move(xy);
    emit(*w, std::move(p));
  }
}

void vok_clip_rectangle(int x1, int y1, int x2, int y2) {
  WinRec* w = current();
  if (!w) return;
  w->clip = true;
  w->cx1 = std::min(x1, x2);
  w->cy1 = std::min(y1, y2);
  w->cx2 = std::max(x1, x2);
  w->cy2 = std::max(y1, y2);
}

void vok_no_clipping(void) {
  if (WinRec* w = current()) w->clip = false;
}

void vok_inverse(int mode) { state().pen.xorMode = mode > 0 ? 1 : (mode < 0 ? -1 : 0); }

void vok_dashed(int on) { state().pen.dashed = on ? 1 : 0; }

void vok_linewidth(int lw) { state().pen.lineWidth = std::max(0, lw); }

void vok_clear(winfo* wi) {
  WinRec* w = wi ? find(wi->id) : current();
  if (!w) return;
  Prim p = makePrim(*w, VOK_PRIM_CLEAR);
  p.xorMode = 0;
  p.dashed = 0;
  p.pts = {0, 0, w->w - 1, w->h - 1};
  emit(*w, std::move(p));
}

void vok_draw_to_back_buffer(int mode) {
  WinRec* w = current();
  if (!w) return;
  if (mode == 1 || mode == 2) {
    if (w->isX) xCopyBuffers(*w, true); else recordCopyBuffers(*w, true);
  }
  if (mode == -1) {
    if (w->isX) xCopyBuffers(*w, false); else recordCopyBuffers(*w, false);
  }
  if (mode == -2 || mode == 2) {
    if (w->isX) xClearBack(*w); else recordClearBack(*w);
  }
  w->toBack = true;
}

void vok_draw_to_front_buffer(int mode) {
  WinRec* w = current();
  if (!w) return;
  if (mode != 0) vok_draw_to_back_buffer(mode);
  w->toBack = false;
}

namespace {

uint8_t planeValue(const void* plane, int depth, size_t i) {
  if (depth == 2) {
    float v = static_cast<const float*>(plane)[i];
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
  }
  return static_cast<const uint8_t*>(plane)[i];
}

uint32_t checksum(const std::vector<uint8_t>& px) {
  uint32_t h = 2166136261u;
  for (uint8_t b : px) h = (h ^ b) * 16777619u;
  return h;
}

void rectWrite(int x, int y, int w, int h, int sx, int sy, int srcW, int srcH, int zoom, int depth,
               const void* r, const void* g, const void* b) {
  WinRec* win = current();
  if (!win || w <= 0 || h <= 0 || srcW <= 0 || srcH <= 0 || !r || !g || !b) return;
  if (depth != 0 && depth != 2) return;
  if (zoom < 1) zoom = 1;
  sx = std::max(0, sx);
  sy = std::max(0, sy);
  w = std::min(w, srcW - sx);
  h = std::min(h, srcH - sy);
  if (w <= 0 || h <= 0) return;
  Prim p = makePrim(*win, VOK_PRIM_IMAGE);
  p.xorMode = 0;
  p.pts = {x, y};
  p.w = w * zoom;
  p.h = h * zoom;
  p.pixels.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      size_t si = static_cast<size_t>(sy + row) * static_cast<size_t>(srcW) + static_cast<size_t>(sx + col);
      uint8_t cr = planeValue(r, depth, si), cg = planeValue(g, depth, si), cb = planeValue(b, depth, si);
      for (int zy = 0; zy < zoom; ++zy) {
        size_t drow = static_cast<size_t>(row * zoom + zy);
        for (int zx = 0; zx < zoom; ++zx) {
          size_t di = (drow * static_cast<size_t>(p.w) + static_cast<size_t>(col * zoom + zx)) * 3;
          p.pixels[di] = cr;
          p.pixels[di + 1] = cg;
          p.pixels[di + 2] = cb;
        }
      }
    }
  }
  if (win->recording) p.aux = checksum(p.pixels);
  emit(*win, std::move(p));
}

}  // namespace

void vok_Xrectwrite(int x, int y, int w, int h, int sx, int sy, int srcW, int srcH, int zoom, int depth,
                    const void* plane) {
  rectWrite(x, y, w, h, sx, sy, srcW, srcH, zoom, depth, plane, plane, plane);
}

void vok_XRGBrectwrite(int x, int y, int w, int h, int sx, int sy, int srcW, int srcH, int zoom, int depth,
                       const void* r, const void* g, const void* b) {
  rectWrite(x, y, w, h, sx, sy, srcW, srcH, zoom, depth, r, g, b);
}

int vok_read_rgb_rect(unsigned char* buf, int w, int h) {
  WinRec* win = current();
  if (!win || !buf || w <= 0 || h <= 0 || w > win->w || h > win->h) return 0;
  return win->isX ? (xRead(*win, 0, 0, w, h, buf) ? 1 : 0) : (recordRead(*win, 0, 0, w, h, buf) ? 1 : 0);
}

void vok_cmov2i(int x, int y) {
  if (WinRec* w = current()) {
    w->textX = static_cast<float>(x);
    w->textY = static_cast<float>(y);
  }
}

void vok_cmov2(float x, float y) {
  if (WinRec* w = current()) {
    w->textX = x;
    w->textY = y;
  }
}

void vok_charstr(const char* txt) {
  WinRec* w = current();
  if (!w || !txt || !*txt) return;
  Prim p = makePrim(*w, VOK_PRIM_TEXT);
  p.pts = {roundi(w->textX), roundi(w->textY)};
  p.text = txt;
  emit(*w, std::move(p));
  w->textX += static_cast<float>(textWidth(state().pen.font, txt));
}

void vok_set_data_rect(float xmin, float xmax, float ymin, float ymax) {
  WinRec* w = current();
  if (!w) return;
  w->dxmin = xmin;
  w->dxmax = xmax;
  w->dymin = ymin;
  w->dymax = ymax;
  w->hasDataRect = true;
}

void vok_dat_to_pix2i(int* ix, int* iy, float x, float y) {
  WinRec* w = current();
  float px = x, py = y;
  int h = 0;
  if (w) {
    dataToPixel(*w, x, y, &px, &py);
    h = w->h;
  }
  if (ix) *ix = pixelOfData(px);
  if (iy) *iy = h - 1 - pixelOfData(py);
}

void vok_pix_to_dat2f(int ix, int iy, float* x, float* y) {
  WinRec* w = current();
  float h = w ? static_cast<float>(w->h) : 0.0f;
  float px = static_cast<float>(ix) + 0.5f, py = h - static_cast<float>(iy) - 0.5f;
  if (w && w->hasDataRect && w->dxmax != w->dxmin && w->dymax != w->dymin) {
    px = w->dxmin + px * (w->dxmax - w->dxmin) / static_cast<float>(w->w);
    py = w->dymin + py * (w->dymax - w->dymin) / h;
  }
  if (x) *x = px;
  if (y) *y = py;
}

void vokSymbol(int s) { state().pen.symbol = s; }
void vokSize(float s) { state().pen.symbolSize = s; }
void vokLinewidth(float lw) { state().pen.lineWidth = std::max(0, roundi(lw)); }

void vokMark2(float x, float y) {
  WinRec* w = current();
  if (!w) return;
  int lx, ly;
  dataToPixelLL(*w, x, y, &lx, &ly);
  symbolAt(*w, lx, ly, state().pen.symbol, state().pen.symbolSize, 0, 0);
  w->markX = x;
  w->markY = y;
  w->markValid = true;
}

void vokDraw2(float x, float y) {
  WinRec* w = current();
  if (!w) return;
  if (!w->markValid) {
    vokMark2(x, y);
    return;
  }
  int x1, y1, x2, y2;
  dataToPixelLL(*w, w->markX, w->markY, &x1, &y1);
  dataToPixelLL(*w, x, y, &x2, &y2);
  segment(*w, x1, y1, x2, y2);
  symbolAt(*w, x2, y2, state().pen.symbol, state().pen.symbolSize, static_cast<float>(x2 - x1),
           static_cast<float>(y2 - y1));
  w->markX = x;
  w->markY = y;
}

void vokEllipse2(float cx, float cy, float ax, float ay, float b) {
  WinRec* w = current();
  if (!w) return;
  std::vector<float> pts;
  ellipsePoints(pts, cx, cy, ax, ay, b);
  Prim p = makePrim(*w, VOK_PRIM_LINE);
  for (size_t i = 0; i + 1 < pts.size(); i += 2) {
    int lx, ly;
    dataToPixelLL(*w, pts[i], pts[i + 1], &lx, &ly);
    p.pts.push_back(lx);
    p.pts.push_back(ly);
  }
  emit(*w, std::move(p));
}

namespace {
struct SavedGraphics {
  int color, symbol, lineWidth, xorMode, dashed, font;
  float size;
};
}  // namespace

void* vok_save_graphics_state(int) {
  auto* s = static_cast<SavedGraphics*>(std::malloc(sizeof(SavedGraphics)));
  if (!s) return nullptr;
  const Pen& p = state().pen;
  *s = {p.color, p.symbol, p.lineWidth, p.xorMode, p.dashed, p.font, p.symbolSize};
  return s;
}

void vok_restore_graphics_state(void* block) {
  if (!block) return;
  const auto* s = static_cast<const SavedGraphics*>(block);
  Pen& p = state().pen;
  p.color = s->color;
  p.symbol = s->symbol;
  p.lineWidth = s->lineWidth;
  p.xorMode = s->xorMode;
  p.dashed = s->dashed;
  if (p.font != s->font) vok_font(s->font);
  p.symbolSize = s->size;
}

}  // extern "C"
