// Icon and field geometry, pin colours and the drawing primitives.
#include "canvas/draw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "canvas/postscript.h"
#include "canvas/windows.h"
#include "model/icons.h"

// Rows are addressed by index, here and in the hit tests, so their order must not change. Rows 10
// and 11 are the input and output strips along the sides, rows 12 and 13 the pin bar within one
// field of those strips, and rows 3 to 7 the button zones.
const IconGeometryEntry gpsIconDef[ZEL_ICON_ROWS] = {
    {0, 0, 80, 80, 12, nullptr},   {10, 15, 60, 50, -1, nullptr}, {10, 15, 60, 60, -2, nullptr},
    {10, 65, 15, 15, 0, "="},      {25, 65, 15, 15, 0, "m"},      {55, 65, 15, 15, 0, "c"},
    {40, 65, 15, 15, 0, "x"},      {35, 0, 10, 10, 0, nullptr},   {-5, -5, 90, 90, 1, nullptr},
    {-2, -2, 84, 84, 1, nullptr},  {0, 0, 10, 80, 0, nullptr},    {70, 0, 10, 80, 0, nullptr},
    {1, 2, 8, 5, 1, nullptr},      {1, 2, 8, 5, 2, nullptr},      {40, 46, 0, 0, 0, nullptr},
};

namespace {

// Scales to window units and truncates toward zero. Edges computed from the same circuit
// coordinate therefore land on the same window unit.
int sx(float x) { return static_cast<int>(x * gfZelXScale); }
int sy(float y) { return static_cast<int>(y * gfZelYScale); }

// True for a container shown as the content of one of these windows; its fields then lie along the
// window's edges instead of on an 80 by 80 icon.
bool shown_in_edge_window(unitptr icon) {
  for (int k : {ZEL_WDW_CIRCUIT, ZEL_WDW_WIRE, ZEL_WDW_MODULES})
    if (icon && gasIconWdw[k].shown == icon) return true;
  return false;
}

}  // namespace

void ZelGetIconPos(unitptr icon, float* x, float* y) {
  // The result stays in circuit coordinates and may be fractional: at scale 1.5, 10.5 becomes
  // 15.75, rounds to 16 and returns as 10.67.
  ZelIconPos(icon, x, y);
  *x = static_cast<float>(std::rint(*x * gfZelXScale) / gfZelXScale);
  *y = static_cast<float>(std::rint(*y * gfZelYScale) / gfZelYScale);
}

// Draws in the window only; no PostScript is written here.
void ZelDrawLine(int colour, float x1, float y1, float x2, float y2) {
  vok_color(colour);
  vok_move2i(sx(x1), sy(y1));
  vok_draw2i(sx(x2), sy(y2));
}

namespace {
void fmove(float x, float y) { vok_move2(x * gfZelXScale, y * gfZelYScale); }
void fdraw(float x, float y) { vok_draw2(x * gfZelXScale, y * gfZelYScale); }

// Start and end of a vertical run from ya toward yb, cut by c at both ends.
void vertical_run(float ya, float yb, float c, float* s, float* e) {
  // A run no longer than two cuts stays whole, since its cut corners would overlap. With c = 4, a
  // run from 10 to 50 becomes 14 to 46, while one from 10 to 18 is unchanged.
  if (yb - ya > 2 * c) *s = ya + c, *e = yb - c;
  else if (ya - yb > 2 * c) *s = ya - c, *e = yb + c;
  else *s = ya, *e = yb;
}
}  // namespace

void ZelDrawWireShape(const float* shape, int colour, float x1, float y1, float x2, float y2) {
  // The wire goes horizontally to column a, vertically to height y, across to column b, vertically
  // to y2 and horizontally to the target. The shape's x and y are the middle of the crossing run,
  // and off is half its signed length.
  float x = shape[0], y = shape[1], off = shape[2];
  float a = x - off, b = x + off;
  // The corner cut is 4.5 circuit units, rounded to whole window units and scaled back. At scale 2
  // it is 9 / 2 = 4.5; at scale 1 the default rounding takes 4.5 to the even 4.
  float c = static_cast<float>((std::rint(4.5 * gfZelXScale) + 0.00001) / gfZelXScale);
  // The path: the source point and eleven further points; the screen gets
  // them scaled, PostScript in circuit units.
  float px[12], py[12];
  // Counts the points recorded by to(). The arrays hold exactly the twelve points added below, so
  // a further point needs larger arrays.
  int n = 0;
  auto to = [&](float u, float v) {
    px[n] = u;
    py[n] = v;
    if (n++ == 0) fmove(u, v);
    else fdraw(u, v);
  };
  vok_color(colour);
  to(x1, y1);
  // Ends the first run one cut short of column a, on the side the wire comes from, or at a itself
  // when it is too near. With x1 = 0, a = 40 and c = 4 the run ends at 36, after an intermediate
  // point at 15.
  float e1 = a - x1 > c ? a - c : (x1 - a > c ? a + c : a);
  to(std::min(e1, x1 + 15), y1);
  to(e1, y1);
  float s, e;
  vertical_run(y1, y, c, &s, &e);
  to(a, s);
  to(a, e);
  // The crossing run is cut at both ends only when half its length exceeds the cut; the sign of
  // off gives its direction.
  if (off > c) s = a + c, e = b - c;
  else if (off < -c) s = a - c, e = b + c;
  else s = a, e = b;
  to(s, y);
  to(e, y);
  vertical_run(y, y2, c, &s, &e);
  to(b, s);
  to(b, e);
  // Mirrors the first corner at the target: the last run starts one cut beyond column b, or 15
  // units before x2 when b is too near for a cut.
  float e2 = x2 - b > c ? b + c : (b - x2 > c ? b - c : x2 - 15);
  to(e2, y2);
  to(std::max(x2 - 15, e2), y2);
  to(x2, y2);
  // Handles take a colour that differs from the wire's, except for colour 13, which keeps its own.
  // Each sits in the middle of its run and is left out when that run is shorter than 3 circuit
  // units.
  vok_color(colour == 0 ? 7 : (colour == 13 ? 13 : 0));
  if (std::fabs(a - b) >= 3) vok_pnt2(x * gfZelXScale, y * gfZelYScale);
  if (std::fabs(y1 - y) >= 3) vok_pnt2(a * gfZelXScale, (y1 + y) * 0.5f * gfZelYScale);
  if (std::fabs(y - y2) >= 3) vok_pnt2(b * gfZelXScale, (y + y2) * 0.5f * gfZelYScale);
  // Replays the recorded points as one path in colour 0, whatever the screen colour, and without
  // the handles.
  if (ZelPSActive()) {
    ps_color(0);
    ps_text("newpath\n");
    ps_move2i(static_cast<int>(px[0]), static_cast<int>(py[0]));
    for (int k = 1; k < n; ++k) ps_draw2i(static_cast<int>(px[k]), static_cast<int>(py[k]));
    ps_text("1 SLW S\n");
  }
}

namespace {
// A PostScript path in one colour through the points (circuit units, truncated).
void ps_path(int colour, std::initializer_list<std::pair<float, float>> pts) {
  // Returning here lets the drawing functions call this unconditionally.
  if (!ZelPSActive()) return;
  ps_color(colour);
  bool first = true;
  for (const auto& p : pts) {
    int x = static_cast<int>(p.first), y = static_cast<int>(p.second);
    if (first) ps_move2i(x, y);
    else ps_draw2i(x, y);
    first = false;
  }
}
}  // namespace

// With y upward, colour a takes the left and top edges and colour b the right and bottom ones,
// which gives a raised or sunken look. This assumes x1 < x2 and y1 < y2.
void ZelDrawBox(int a, int b, float x1, float y1, float x2, float y2) {
  vok_color(a);
  vok_move2i(sx(x1), sy(y1));
  vok_draw2i(sx(x1), sy(y2));
  vok_draw2i(sx(x2), sy(y2));
  vok_color(b);
  vok_move2i(sx(x2), sy(y2));
  vok_draw2i(sx(x2), sy(y1));
  vok_draw2i(sx(x1), sy(y1));
  ps_path(a, {{x1, y1}, {x1, y2}, {x2, y2}});
  ps_path(b, {{x2, y2}, {x2, y1}, {x1, y1}});
}

void ZelDrawFrame(int a, int b, float x1, float y1, float x2, float y2) {
  vok_draw_frame(sx(x1), sy(y1), sx(x2), sy(y2), a, b);
  // The window frame uses both colours; PostScript gets the whole outline in b.
  ps_path(b, {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}});
}

namespace {
// The dashed rectangle's twin: two runs that meet at the upper right corner.
void ps_dashed_frame(int colour, int x1, int y1, int x2, int y2) {
  if (!ZelPSActive()) return;
  ps_color(colour);
  ps_dashed(1);
  ps_move2i(x1, y1);
  ps_draw2i(x1, y2);
  ps_draw2i(x2, y2);
  ps_move2i(x2, y2);
  ps_draw2i(x2, y1);
  ps_draw2i(x1, y1);
  ps_dashed(0);
}
}  // namespace

void ZelDrawDashedFrame(int colour, float x1, float y1, float x2, float y2) {
  // Scaled corners stay fractional here, whereas ZelDrawDashedFrame2i truncates them. PostScript
  // gets the unscaled corners.
  float X1 = x1 * gfZelXScale, Y1 = y1 * gfZelYScale, X2 = x2 * gfZelXScale, Y2 = y2 * gfZelYScale;
  vok_color(colour);
  vok_dashed(1);
  vok_move2(X1, Y1);
  vok_draw2(X1, Y2);
  vok_draw2(X2, Y2);
  vok_draw2(X2, Y1);
  vok_draw2(X1, Y1);
  vok_dashed(0);
  ps_dashed_frame(colour, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
}

// The colour comes last here but first in ZelDrawDashedFrame; with integer arguments a mixed-up
// call still compiles.
void ZelDrawDashedFrame2i(int x1, int y1, int x2, int y2, int colour) {
  vok_color(colour);
  vok_dashed(1);
  vok_move2i(sx(x1), sy(y1));
  vok_draw2i(sx(x1), sy(y2));
  vok_draw2i(sx(x2), sy(y2));
  vok_draw2i(sx(x2), sy(y1));
  vok_draw2i(sx(x1), sy(y1));
  vok_dashed(0);
  ps_dashed_frame(colour, x1, y1, x2, y2);
}

void ZelDrawTile(int colour, int a, int b, float x1, float y1, float x2, float y2) {
  vok_draw_tile(sx(x1), sy(y1), sx(x2), sy(y2), colour, a, b);
}

void ZelDrawArrow(int kind, int a, int b, int c, float x1, float y1, float x2, float y2) {
  vok_arrow(kind, sx(x1), sy(y1), sx(x2), sy(y2), a, b, c);
}

void ZelDrawRule(int colour, int x1, int x2, int y) {
  vok_color(colour);
  vok_hrule(x1, x2, y);
  if (ZelPSActive()) {
    ps_color(colour);
    // The rule arrives in window units, so PostScript needs it divided by the scale: at scale 2, y
    // = 100 becomes 50.
    ps_move2i(static_cast<int>(x1 / gfZelXScale), static_cast<int>(y / gfZelYScale));
    ps_draw2i(static_cast<int>(x2 / gfZelXScale), static_cast<int>(y / gfZelYScale));
    ps_text("S\n");
  }
}

void ZelRectf(float x1, float y1, float x2, float y2) { vok_rectfi(sx(x1), sy(y1), sx(x2), sy(y2)); }

// Fills in the current colour, then hatches; colour 13 is current afterwards.
void ZelGridf(float x1, float y1, float x2, float y2) {
  ZelRectf(x1, y1, x2, y2);
  DrawLineGrid(sx(x1), sy(y1), sx(x2), sy(y2));
}

void ZelRectf2(int a, int b, float x1, float y1, float x2, float y2) {
  int px1 = sx(x1), px2 = sx(x2), w = px2 - px1;
  // An odd width is widened by one so that both halves are equal: 10 to 15 gives 10 to 13 and 13
  // to 16, while 10 to 16 splits at 13 as it is.
  int mid = (w % 2 == 0) ? px1 + w / 2 : px1 + (w + 1) / 2;
  int right_end = (w % 2 == 0) ? px2 : px2 + 1;
  vok_color(a);
  vok_rectfi(px1, sy(y1), mid, sy(y2));
  vok_color(b);
  vok_rectfi(mid, sy(y1), right_end, sy(y2));
}

void ZelRectf3(int colour, int a, int b, float x1, float y1, float x2, float y2) {
  vok_color(colour);
  ZelRectf(x1, y1, x2, y2);
  // The frame is drawn one window unit inside the left and right edges; ZelTile3 moves its frame
  // outward instead.
  vok_draw_frame(sx(x1) + 1, sy(y1), sx(x2) - 1, sy(y2), b, a);
}

void ZelTile3(int colour, int a, int b, float x1, float y1, float x2, float y2) {
  ZelDrawTile(colour, 16, 17, x1, y1, x2, y2);
  vok_draw_frame(sx(x1), sy(y1) - 1, sx(x2) + 1, sy(y2), b, a);
}

void DrawLineGrid(int x1, int y1, int x2, int y2) {
  // Hatch lines rise two units for each unit to the right, so a line crosses the full height
  // within h, half the height. s is where a line meets the bottom edge, or would if extended.
  float h = (y2 - y1) * 0.5f;
  float step = static_cast<float>(static_cast<int>(1.2f * gfVokCurrentFontDx));
  // The loops advance by step, so a step of 0 would never end them.
  if (step < 1) step = 1;
  vok_color(13);
  float s = x1 - h;
  // These lines enter through the left edge. In a box from (0, 0) with height 20, the line with s
  // = -4 starts at (0, 8) and reaches the top at x = 6.
  for (; s < x1; s += step) {
    vok_move2(static_cast<float>(x1), y1 + 2 * (x1 - s));
    vok_draw2(s + h, static_cast<float>(y2));
  }
  for (; s < x2 - h; s += step) {
    vok_move2(s, static_cast<float>(y1));
    vok_draw2(s + h, static_cast<float>(y2));
  }
  // These lines would leave the box before reaching the top, so they stop at the right edge, at
  // the height reached there.
  for (; s < x2; s += step) {
    vok_move2(s, static_cast<float>(y1));
    vok_draw2(static_cast<float>(x2), y1 + 2 * (x2 - s));
  }
}

// Computes the pin bar's rectangle, and the height per field as pitch. Returns 0 and leaves the
// outputs alone when the icon has no unit or that side has no fields.
int getFieldGeom(unitptr icon, vok_field* f, float* x1, float* y1, float* x2, float* y2, float* pitch) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u || !f) return 0;
  int n = f->is_out ? u->nout : u->ninp;
  if (n <= 0) return 0;
  const IconGeometryEntry& S = gpsIconDef[f->is_out ? 11 : 10];
  const IconGeometryEntry& B = gpsIconDef[f->is_out ? 13 : 12];
  float ix, iy;
  ZelGetIconPos(icon, &ix, &iy);
  int k = id_of_f(f);
  // Fields share the strip's height equally, counted from the top, with the bar centred in its
  // share. With 4 fields p is 20, and field 0's bar runs from 67.5 to 72.5 above the icon's lower
  // edge.
  float p = S.h / n;
  float X1 = S.x + ix + B.x + 0.5f, X2 = X1 + B.w;
  float Y1 = S.h + iy - (B.h + p) * 0.5f - p * k;
  float Y2 = S.h + iy - (p - B.h) * 0.5f - p * k;
  // For a container shown in a window the icon's position drops out and the 80-unit square is
  // stretched to the window. The size comes from gpsCurrentIconWdw, so the caller must have made
  // the right window current.
  if (shown_in_edge_window(icon) && gpsCurrentIconWdw) {
    float w = static_cast<float>(gpsCurrentIconWdw->w), h = static_cast<float>(gpsCurrentIconWdw->h);
    p = p * h / 80;
    X1 = (X1 - ix) * w / 80;
    X2 = (X2 - ix) * w / 80;
    Y1 = (Y1 - iy) * h / 80;
    Y2 = (Y2 - iy) * h / 80;
  }
  // In the circuit window the bars shrink to a third of their length. In a window 800 wide an
  // input bar from 15 to 95 becomes 5 to about 31.7, and an output bar from 715 to 795 starts at
  // about 768.3.
  if (icon == gasIconWdw[ZEL_WDW_CIRCUIT].shown) {
    if (f->is_out) {
      X1 = static_cast<float>((2.0 * X2 + X1) * 0.3333333);
    } else {
      float g = static_cast<float>(X1 * 0.6666666);
      X1 -= g;
      X2 -= g;
      X2 = static_cast<float>((2.0 * X1 + X2) * 0.3333333);
    }
  }
  *x1 = X1;
  *y1 = Y1;
  *x2 = X2;
  *y2 = Y2;
  if (pitch) *pitch = p;
  return 1;
}

int getFieldPos(unitptr icon, vok_field* f, float* x, float* y) {
  float x1, y1, x2, y2;
  if (!getFieldGeom(icon, f, &x1, &y1, &x2, &y2, nullptr)) return 0;
  *x = x1 + (x2 - x1) * 0.5f;
  *y = y1 + (y2 - y1) * 0.5f;
  return 1;
}

int ZelPinColor(vok_pin* p) {
  switch (t_of_p(p)) {
    case 'f': return 1;
    case 'i': return 2;
    case 's': return 3;
    case 'c': return 4;
    case 't': return 5;
    case 'v': return -5;
    case '<': {
      if (!vok_is_dynarray_p(p, 'F') && !vok_is_dynarray_p(p, 'I') && !vok_is_dynarray_p(p, 'C')) return -5;
      const char* name = vok_typename_of(p);
      switch (name ? name[0] : 0) {
        case 'F': return 10001;
        case 'I': return 10002;
        case 'C': return 10004;
        default: vok_error("ZelPinColor: illegal type name!\n"); return 0;
      }
    }
    default: return 0;
  }
}

int getFieldColor(vok_field* f) {
  if (!f || f->npins <= 0) return 0;
  vok_pin* first = f->pins[0];
  char t = t_of_p(first);
  for (int k = 1; k < f->npins; ++k) {
    vok_pin* p = f->pins[k];
    // 7 stands for mixed types. Two '<' pins count as equal when the first letters of their type
    // names agree.
    if (t_of_p(p) != t) return 7;
    if (t == '<') {
      const char* a = vok_typename_of(first);
      const char* b = vok_typename_of(p);
      if (!a || !b || a[0] != b[0]) return 7;
    }
  }
  return ZelPinColor(first);
}

int getPlainFieldDim(vok_field* f) {
  if (!f || f->npins <= 0) return 0;
  // The sign tells the two layouts apart: one pin of dimension 5 gives -5, five scalar pins give
  // 5. A field of several pins that are not all scalar gives 0.
  if (f->npins == 1) return -dim_of_p(f->pins[0]);
  for (int k = 0; k < f->npins; ++k)
    if (t_of_p(f->pins[k]) != 's') return 0;
  return f->npins;
}
