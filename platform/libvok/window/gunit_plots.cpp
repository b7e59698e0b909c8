// Plot units with windows of their own: xy plots, vector plots, time series
// and the 3-D view that 3-D drawing units project through.
#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>

#include "gunits.h"
#include "window_internal.h"

namespace vokg {
namespace {

// The plot area inside the margins, the ranges shown and the axes.
struct Axes {
  // Margins in pixels, measured from the window's edges.
  int left = 0, right = 0, top = 0, bottom = 0;
  float xmin = 0, xmax = 1, ymin = -1, ymax = 1;
  float x0min = 0, x0max = 1, y0min = -1, y0max = 1;  // the initial ranges
  bool xlog = false, ylog = false, box = false;
  int xticks = 0, yticks = 0;

  // Sets the shown and the initial ranges together, so restore() can undo later limits and
  // rescaling.
  void initial(float a, float b, float c, float d) {
    x0min = xmin = a;
    x0max = xmax = b;
    y0min = ymin = c;
    y0max = ymax = d;
  }
  void restore() {
    xmin = x0min;
    xmax = x0max;
    ymin = y0min;
    ymax = y0max;
  }
  // The floor of 1e-30 keeps zero and negative values finite on a logarithmic axis, at about -30.
  static float tr(float v, bool log) { return log ? std::log10(std::max(v, 1e-30f)) : v; }
  // The window's data rectangle: the ranges on the plot area's pixel centres.
  void apply() const {
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    float a = tr(xmin, xlog), b = tr(xmax, xlog), c = tr(ymin, ylog), d = tr(ymax, ylog);
    // Equal ends would divide by zero below, so the range is widened to 1.
    if (b == a) b = a + 1;
    if (d == c) d = c + 1;
    // The span between the first and last pixel centres, at least 1 so that margins larger than
    // the window give no zero or negative scale.
    float pw = static_cast<float>(std::max(1, w - 1 - left - right));
    float ph = static_cast<float>(std::max(1, h - 1 - top - bottom));
    float sx = pw / (b - a), sy = ph / (d - c);
    // With w = 101, side margins of 10 and a range 0..8, sx is 80 / 8 = 10 and the rectangle
    // starts at -1.05. Then 0 falls on 10.5, the centre of pixel 10, and 8 on 90.5, the centre of
    // pixel 90.
    float dx0 = a - (left + 0.5f) / sx, dy0 = c - (bottom + 0.5f) / sy;
    vok_set_data_rect(dx0, dx0 + w / sx, dy0, dy0 + h / sy);
  }
  // Applies the same logarithm as apply(), whose rectangle must already be set for the window.
  void pixel(float x, float y, int *px, int *py) const { toPixel(true, tr(x, xlog), tr(y, ylog), px, py); }
  void frame() const {
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    vok_color(1);
    if (box) vok_recti(left, bottom, w - 1 - right, h - 1 - top);
    // A count of 4 gives five ticks, both ends included. The second test keeps a count of 0 from
    // reaching the division.
    for (int k = 0; k <= xticks && xticks > 0; ++k) {
      int x = left + (w - 1 - left - right) * k / xticks;
      vok_move2i(x, bottom);
      vok_draw2i(x, bottom + 3);
    }
    for (int k = 0; k <= yticks && yticks > 0; ++k) {
      int y = bottom + (h - 1 - top - bottom) * k / yticks;
      vok_move2i(left, y);
      vok_draw2i(left + 3, y);
    }
  }
  void read(const std::vector<Directive> &d) {
    if (const Directive *m = find(d, 'M')) {
      left = m->i(0);
      right = m->i(1);
      top = m->i(2);
      bottom = m->i(3);
    }
    if (const Directive *t = find(d, 't')) {
      xticks = t->i(0);
      // With a single number the y axis takes the count of the x axis.
      yticks = t->i(1, xticks);
    }
  }
};

// One plotted point: position, colour, symbol, size; pen up before it.
struct Pt {
  float x, y;
  int color, sym, size;
  bool up;
};

void plotPoints(const Axes &ax, const std::vector<Pt> &pts) {
  int w = 0, h = 0;
  vok_getsize(&w, &h);
  int base = 0, dummy = 0;
  // The base row handed to symbol() is that of y = 0, moved into the range shown: for 5..9 it is
  // the row of 5, for -3..-1 the row of -1. A logarithmic axis has no zero and uses ymin.
  ax.pixel(ax.xmin, ax.ylog ? ax.ymin : std::max(ax.ymin, std::min(0.0f, ax.ymax)), &dummy, &base);
  int lx = 0, ly = 0;
  bool have = false;
  for (const Pt &p : pts) {
    // A point that is not finite is left out and breaks the line, so its neighbours are not joined
    // across the gap.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      have = false;
      continue;
    }
    int px, py;
    ax.pixel(p.x, p.y, &px, &py);
    vok_color(plotColor(p.color));
    // A negative symbol number joins the point to the one before it, unless the pen was up or
    // there is none.
    if (p.sym < 0 && have && !p.up) {
      vok_move2i(lx, ly);
      vok_draw2i(px, py);
    }
    symbol(p.sym, p.size, px, py, base);
    lx = px;
    ly = py;
    have = true;
  }
}

// The parts of xyplot, plot_vec and plot_series.
struct Plot : GUnit {
  // A derived plot supplies clearData(), extent(), paint() and run(). Its run() stores the new
  // data, reads the limits and ends in finish(), which repaints through paint(); control() changes
  // the same data and axes from outside.
  Axes ax;
  std::vector<Style> rows;
  bool xLimits = false, yLimits = false;
  int update = 1, restart = 0, execs = 0;
  bool restartBack = false, penUp = false;

  void paintFrame() {
    vok_color(0);
    vok_clear();
    // The data rectangle has to be set before points are drawn, so a paint() calls paintFrame()
    // ahead of plotPoints().
    ax.apply();
    ax.frame();
  }
  // The limit fields after the data fields.
  void readLimits(int first) {
    // The x field, if there is one, comes before the y field, in the order addLimitFields() adds
    // them. Equal limits, such as 0 and 0, leave the range as it is.
    int f = first;
    if (xLimits) {
      float a = in(u, f, 0), b = in(u, f, 1);
      if (a != b) {
        ax.xmin = a;
        ax.xmax = b;
      }
      ++f;
    }
    if (yLimits) {
      float a = in(u, f, 0), b = in(u, f, 1);
      if (a != b) {
        ax.ymin = a;
        ax.ymax = b;
      }
    }
  }
  virtual void clearData() = 0;
  virtual bool extent(float *x0, float *x1, float *y0, float *y1) = 0;
  void rescale(bool x, bool y) {
    float a, b, c, d;
    // Without data the four values are not set, so nothing may be read from them. A range of a
    // single value is not taken over either.
    if (!extent(&a, &b, &c, &d)) return;
    if (x && a < b) {
      ax.xmin = a;
      ax.xmax = b;
    }
    if (y && c < d) {
      ax.ymin = c;
      ax.ymax = d;
    }
  }
  int control(int code) override {
    bool repaint = true;
    switch (code) {
      case INIT:
      case RESET:
        clearData();
        execs = 0;
        // RESET drops the data and the count but keeps the ranges shown; INIT also brings back the
        // initial ones.
        if (code == INIT) ax.restore();
        break;
      case W_CLEAR: clearData(); break;
      case W_RESCL: rescale(true, true); break;
      case W_XRESCL: rescale(true, false); break;
      case W_YRESCL: rescale(false, true); break;
      case W_RESTORE: ax.restore(); break;
      // The pen affects points stored later, so nothing needs repainting.
      case W_PENUP: penUp = true; repaint = false; break;
      case W_PENDOWN: penUp = false; repaint = false; break;
      case VOK_PLOT_NOBOX: ax.box = false; break;
      case VOK_PLOT_BOX: ax.box = true; break;
      case VOK_PLOT_XLIN: ax.xlog = false; break;
      case VOK_PLOT_XLOG: ax.xlog = true; break;
      case VOK_PLOT_YLIN: ax.ylog = false; break;
      case VOK_PLOT_YLOG: ax.ylog = true; break;
      default: repaint = false;
    }
    if (repaint && wi && wi->open) repaintWindow(wi->id);
    return 0;
  }
  // After an execution: draws every `update` executions.
  int finish() {
    ++execs;
    // The count is raised first: with update = 5, executions 5, 10 and 15 draw. Data of the others
    // is stored and appears with the next drawing.
    if (update <= 1 || execs % update == 0) repaintWindow(wi->id);
    return 0;
  }
};

// ---- xyplot ------------------------------------------------------------------

struct XYRow {
  Style st;
  // five: colour, symbol and size come with the points instead of from st. vec: an execution
  // brings whole vectors instead of one point.
  bool five = false, vec = false;
  std::vector<Pt> pts;
};

// Sets whether drawing into window id goes to its back buffer; returns the
// setting before.
bool drawToBack(int id, bool back) {
  vok_get_graphics();
  // The window is made current just for the change; the earlier one is restored before the
  // graphics are released.
  int saved = vok_winget();
  vok_winset(id);
  vokwin::WinRec *w = vokwin::current();
  bool was = w && w->toBack;
  if (w) w->toBack = back;
  vok_winset(saved);
  vok_release_graphics();
  return was;
}

// Shows the back buffer of window id: copies it into the window.
void showBackBuffer(int id) {
  vok_get_graphics();
  int saved = vok_winget();
  vok_winset(id);
  if (vokwin::WinRec *w = vokwin::current()) {
    // toBack is put back after the copy, so showing the buffer does not change where later drawing
    // goes.
    bool was = w->toBack;
    vok_draw_to_back_buffer(1);
    w->toBack = was;
  }
  vok_winset(saved);
  vok_release_graphics();
}

struct XYPlot : Plot {
  std::vector<XYRow> xy;
  // "%NR": each round of points is drawn into the back buffer and shown when
  // complete; the window shows the last complete round.
  std::vector<XYRow> shown;
  bool paintingBack = false;
  bool backRounds() const { return restartBack && restart > 0; }
  void clearData() override {
    // The rows themselves stay, as they match the input fields; shown is emptied with them, or a
    // repaint would bring back the old round.
    for (XYRow &r : xy) r.pts.clear();
    shown.clear();
  }
  bool extent(float *a, float *b, float *c, float *d) override {
    bool any = false;
    for (XYRow &r : xy)
      for (const Pt &p : r.pts) {
        if (!any) {
          *a = *b = p.x;
          *c = *d = p.y;
          any = true;
        }
        *a = std::min(*a, p.x);
        *b = std::max(*b, p.x);
        *c = std::min(*c, p.y);
        *d = std::max(*d, p.y);
      }
    return any;
  }
  void paint() override {
    paintFrame();
    // With back-buffer rounds, a repaint from elsewhere shows the last complete round. The one
    // started by finishRound() sets paintingBack and draws the round still growing.
    for (XYRow &r : backRounds() && !paintingBack ? shown : xy) plotPoints(ax, r.pts);
  }
  int finishRound() {
    if (!backRounds()) return finish();
    ++execs;
    // The first row decides when a round is complete.
    bool complete = !xy.empty() && static_cast<int>(xy[0].pts.size()) >= restart;
    // A complete round is drawn even between updates, because the back buffer is about to be
    // copied into the window and must hold all its points.
    if (complete || update <= 1 || execs % update == 0) {
      int id = wi->id;
      bool was = drawToBack(id, true);
      paintingBack = true;
      repaintWindow(id);
      paintingBack = false;
      drawToBack(id, was);
    }
    if (complete) {
      // A copy is needed: the next execution clears the points in xy.
      shown = xy;
      showBackBuffer(wi->id);
    }
    return 0;
  }
  int run() override {
    if (enable() == 0) return 0;
    int f = 0;
    for (XYRow &r : xy) {
      size_t n = 1;
      std::vector<std::vector<float>> cols;
      int k = r.five ? 5 : 2;
      if (r.vec) {
        for (int c = 0; c < k; ++c) cols.push_back(pinValues(u, f, c));
        n = cols[0].size();
        // Vectors of different length are cut to the shortest, so the loop below stays inside
        // every column.
        for (auto &c : cols) n = std::min(n, c.size());
      } else {
        for (int c = 0; c < k; ++c) cols.push_back({in(u, f, c)});
      }
      ++f;
      // A full round is cleared when the next point arrives, not when it fills up, so it can still
      // be painted meanwhile. With restart = 100, execution 101 of a scalar row starts the new
      // round.
      if (restart > 0 && static_cast<int>(r.pts.size()) >= restart) r.pts.clear();
      for (size_t i = 0; i < n; ++i) {
        // A raised pen breaks the line before the first new point of each row; it is lowered again
        // after this execution.
        Pt p{cols[0][i], cols[1][i], r.st.color, r.st.symbol, r.st.size, penUp && i == 0};
        if (r.five) {
          p.color = static_cast<int>(cols[2][i]);
          p.sym = static_cast<int>(cols[3][i]);
          p.size = static_cast<int>(cols[4][i]);
        }
        r.pts.push_back(p);
      }
    }
    penUp = false;
    readLimits(f);
    return finishRound();
  }
};

// Reads the rows "%c:s:zm" / "%c:s:za" ("%v" before one: vectors) and the
// plot options common to the plots.
void readPlotOptions(Plot *p, const char *opts, std::vector<XYRow> *rows) {
  std::vector<Directive> d = directives(opts, "mavRrdXYMtl");
  bool vec = false;
  for (const Directive &x : d) {
    if (x.letter == 'v' && x.count == 0) {
      vec = true;
    } else if ((x.letter == 'm' || x.letter == 'a') && x.count >= 3) {
      XYRow r;
      r.st = {x.i(0), x.i(1), x.i(2)};
      r.five = x.letter == 'a';
      r.vec = vec;
      // "%v" holds for the next row alone.
      vec = false;
      // Plots without XYRow data pass a null pointer here and use the styles in p->rows.
      if (rows) rows->push_back(r);
      p->rows.push_back(r.st);
    } else if ((x.letter == 'R' || x.letter == 'r') && x.count >= 1) {
      p->restart = x.i(0);
      p->restartBack = x.letter == 'R';
    } else if (x.letter == 'd' && x.count >= 1) {
      // At least 1, as finish() takes the remainder by it.
      p->update = std::max(1, x.i(0));
    } else if (x.letter == 'X' && x.count == 0) {
      p->xLimits = true;
    } else if (x.letter == 'Y' && x.count == 0) {
      p->yLimits = true;
    }
  }
  p->ax.read(d);
}

void addLimitFields(Plot *p, std::vector<std::string> *in) {
  if (p->xLimits) in->push_back("s2");
  if (p->yLimits) in->push_back("s2");
  // The closing scalar follows the limit fields; finishPlot() counts back from it.
  in->push_back("s1");
}

def_unittype *finishPlot(Plot *p, def_unittype *u, const char *spec) {
  if (!u) return nullptr;
  if (!openOwnWindow(p, spec)) {
    // Without a window the unit made before is removed again, and the caller gets null.
    remove_unit(u);
    return nullptr;
  }
  // With two rows and both limits the fields are rows 0 and 1, x limits 2, y limits 3 and the
  // closing scalar 4: ninp - 2 = 3 is the y field. The presets make the first readLimits() keep
  // the given ranges.
  int f = u->ninp - 2;
  if (p->yLimits) {
    setIn(u, f, 0, p->ax.ymin);
    setIn(u, f, 1, p->ax.ymax);
    --f;
  }
  if (p->xLimits) {
    setIn(u, f, 0, p->ax.xmin);
    setIn(u, f, 1, p->ax.xmax);
  }
  p->paintNow();
  return u;
}

// ---- plot_vec --------------------------------------------------------------------

// The extent of plotted rows: x from the axes, y over every value; false
// without values.
template <class Rows>
bool rowsExtent(const Rows &data, const Axes &ax, float *a, float *b, float *c, float *d) {
  // A template because plot_vec keeps its rows in vectors and plot_series in deques.
  bool any = false;
  for (auto &v : data)
    for (float y : v) {
      if (!any) {
        *c = *d = y;
        any = true;
      }
      *c = std::min(*c, y);
      *d = std::max(*d, y);
    }
  *a = ax.xmin;
  *b = ax.xmax;
  return any;
}

struct VecPlot : Plot {
  int dim = 0;
  std::vector<std::vector<float>> data;
  void clearData() override {
    for (auto &v : data) v.clear();
  }
  bool extent(float *a, float *b, float *c, float *d) override { return rowsExtent(data, ax, a, b, c, d); }
  void paint() override {
    size_t n = 0;
    for (auto &v : data) n = std::max(n, v.size());
    // The x range is set anew at every painting from the longest row, 0 to n - 1, so x limits from
    // elsewhere do not last. One value or none gives 0..1.
    ax.xmin = 0;
    ax.xmax = n > 1 ? static_cast<float>(n - 1) : 1;
    paintFrame();
    for (size_t r = 0; r < data.size(); ++r) {
      std::vector<Pt> pts;
      for (size_t i = 0; i < data[r].size(); ++i)
        pts.push_back({static_cast<float>(i), data[r][i], rows[r].color, rows[r].symbol, rows[r].size, false});
      plotPoints(ax, pts);
    }
  }
  int run() override {
    if (enable() == 0) return 0;
    // The new vectors replace the old ones; data has one entry per style row, as plot_vec() sized
    // it.
    for (size_t r = 0; r < rows.size(); ++r) data[r] = inValues(u, static_cast<int>(r));
    readLimits(static_cast<int>(rows.size()));
    return finish();
  }
};

// ---- plot_series ------------------------------------------------------------------

struct SeriesPlot : Plot {
  int span = 100;
  // t is the time of the newest sample.
  float step = 1, t = 0;
  std::vector<std::deque<float>> data;
  void clearData() override {
    for (auto &v : data) v.clear();
    t = 0;
  }
  bool extent(float *a, float *b, float *c, float *d) override { return rowsExtent(data, ax, a, b, c, d); }
  void paint() override {
    // The axis stands still until t reaches its right end, then moves along. With span = 100 and
    // step = 1 it shows 0..99 at t = 50 and 51..150 at t = 150.
    ax.xmax = std::max(t, step * static_cast<float>(span - 1));
    ax.xmin = ax.xmax - step * static_cast<float>(span - 1);
    if (ax.xmin == ax.xmax) ax.xmax = ax.xmin + 1;
    paintFrame();
    for (size_t r = 0; r < data.size(); ++r) {
      std::vector<Pt> pts;
      // The time of the oldest sample kept, counted back from t so that the newest lands on t. An
      // empty row does not use the value.
      float x = t - step * static_cast<float>(data[r].size() - 1);
      for (float y : data[r]) {
        pts.push_back({x, y, rows[r].color, rows[r].symbol, rows[r].size, false});
        x += step;
      }
      plotPoints(ax, pts);
    }
  }
  int run() override {
    if (enable() == 0) return 0;
    // The first sample after a start or a clear belongs to t = 0; time moves on from the second.
    bool first = !data.empty() && data[0].empty();
    if (!first) t += step;
    for (size_t r = 0; r < rows.size(); ++r) {
      // Once a row holds more than span samples the oldest are dropped.
      data[r].push_back(in(u, static_cast<int>(r)));
      while (static_cast<int>(data[r].size()) > span) data[r].pop_front();
    }
    readLimits(static_cast<int>(rows.size()));
    return finish();
  }
};

// ---- plot3d_unit -----------------------------------------------------------------

struct Plot3D : GUnit {
  bool frameOn = false;
  // Builds the view from the inputs: centre (0), extents (1), viewpoint (2), normalized edge
  // lengths (3) and camera (8). It is computed afresh at each call, so paint() follows the present
  // inputs.
  Projection proj() {
    constexpr float kDeg = 3.14159265f / 180;
    Projection p;
    p.cx = in(u, 0, 0);
    p.cy = in(u, 0, 1);
    p.cz = in(u, 0, 2);
    p.sx = in(u, 1, 0);
    p.sy = in(u, 1, 1);
    p.sz = in(u, 1, 2);
    // Values that are not numbers give the defaults (a view compares equal to itself).
    for (float *v : {&p.cx, &p.cy, &p.cz})
      if (!std::isfinite(*v)) *v = 0;
    for (float *v : {&p.sx, &p.sy, &p.sz})
      if (*v == 0 || !std::isfinite(*v)) *v = 1;
    float n[3] = {in(u, 3, 0), in(u, 3, 1), in(u, 3, 2)};
    // Zero, negative, huge and non-numeric lengths all fail the test and become 1.
    p.nx = n[0] > 0 && n[0] < 1e30f ? n[0] : 1;
    p.ny = n[1] > 0 && n[1] < 1e30f ? n[1] : 1;
    p.nz = n[2] > 0 && n[2] < 1e30f ? n[2] : 1;
    float vx = in(u, 2, 0), vy = in(u, 2, 1), vz = in(u, 2, 2);
    // The viewpoint (2, 2, 1) gives a yaw of 45 degrees, a pitch of about 19.5 degrees and a
    // distance of 3. For a point straight above or below, yaw keeps its default.
    if (vx != 0 || vy != 0) p.yaw = std::atan2(vx, vy);
    if (vx != 0 || vy != 0 || vz != 0) {
      p.pitch = std::atan2(vz, std::hypot(vx, vy));
      p.distance = std::sqrt(vx * vx + vy * vy + vz * vz);
    }
    // The camera: opening angle, then the view turned up and counter-clockwise about z.
    p.fov = std::isfinite(in(u, 8, 0)) ? in(u, 8, 0) : 0;
    p.pitch += in(u, 8, 1) * kDeg;
    p.yaw -= in(u, 8, 2) * kDeg;
    // Checked after the camera angles are added, so a bad value in either input is caught here.
    if (!std::isfinite(p.yaw)) p.yaw = 0;
    if (!std::isfinite(p.pitch)) p.pitch = 0;
    if (!std::isfinite(p.distance) || p.distance <= 0) p.distance = 3;
    p.valid = true;
    return p;
  }
  bool view(Projection *p) override {
    *p = proj();
    return true;
  }
  void line(const Projection &p, int w, int h, const float a[3], const float b[3]) {
    float x0, y0, x1, y1;
    projectNormalized(p, w, h, a, &x0, &y0, nullptr);
    projectNormalized(p, w, h, b, &x1, &y1, nullptr);
    vok_move2(x0, y0);
    vok_draw2(x1, y1);
  }
  // Tick marks of input 4 + axis (number, start, separation in data
  // coordinates) on a lower edge of the cube: x and y ticks point down, z
  // ticks away from the edge along x.
  void ticks(const Projection &p, int w, int h) {
    constexpr float kLength = 0.05f;
    const float c[3] = {p.cx, p.cy, p.cz}, s[3] = {p.sx, p.sy, p.sz}, nz[3] = {p.nx, p.ny, p.nz};
    for (int a = 0; a < 3; ++a) {
      float nr = in(u, 4 + a, 0), start = in(u, 4 + a, 1), sep = in(u, 4 + a, 2);
      // The negated comparison also rejects a count that is not a number.
      if (!(nr >= 1) || !std::isfinite(start) || !std::isfinite(sep)) continue;
      // The limit bounds the loop, and the conversion to int, for very large counts.
      int n = static_cast<int>(std::min(nr, 1000.0f));
      for (int k = 0; k < n; ++k) {
        // From data to normalized coordinates: with centre 0, extent 10 and edge length 1, the
        // value 2.5 gives 0.25.
        float t = (start + sep * static_cast<float>(k) - c[a]) / s[a] * nz[a];
        // Ticks outside the cube are left out; the small margin keeps those at its ends despite
        // rounding.
        if (!(std::fabs(t) <= nz[a] / 2 * 1.0001f)) continue;
        // The start of the edge: x ticks sit at the positive y side, y and z ticks at the positive
        // x side. The component along the axis is replaced next.
        float q[3] = {p.nx / 2, a == 0 ? p.ny / 2 : -p.ny / 2, -p.nz / 2};
        q[a] = t;
        float e[3] = {q[0], q[1], q[2]};
        if (a == 2)
          e[0] += kLength;
        else
          e[2] -= kLength;
        line(p, w, h, q, e);
        // With no separation the remaining ticks would fall on this one.
        if (sep == 0) break;
      }
    }
  }
  void paint() override {
    Projection p = proj();
    // The view is stored for the window before anything is drawn, so units that look it up by
    // window id find the one painted here.
    setProjection(wi->id, p);
    vok_color(0);
    vok_clear();
    // Here 6 is cyan and 7 magenta, so the last two colours are exchanged.
    static const int kWRGBYCM[] = {1, 1, 2, 3, 4, 5, 7, 6};
    int c = static_cast<int>(in(u, 7, 0));
    vok_color(kWRGBYCM[c >= 1 && c <= 7 ? c : 1]);
    int w = 0, h = 0;
    vok_getsize(&w, &h);
    if (frameOn) {
      float hn[3] = {p.nx / 2, p.ny / 2, p.nz / 2};
      // Twelve edges: four along each axis a, with the two bits of m choosing the side on the
      // other two axes.
      for (int a = 0; a < 3; ++a)
        for (int m = 0; m < 4; ++m) {
          float s[3], e[3];
          int b = (a + 1) % 3, c2 = (a + 2) % 3;
          s[a] = -hn[a];
          e[a] = hn[a];
          s[b] = e[b] = (m & 1) ? hn[b] : -hn[b];
          s[c2] = e[c2] = (m & 2) ? hn[c2] : -hn[c2];
          line(p, w, h, s, e);
        }
    }
    ticks(p, w, h);
  }
  int run() override {
    // There is no enable() test, as the last input is the camera; every execution repaints.
    repaintWindow(wi->id);
    return 0;
  }
};

// ---- trf3d_to_2d ------------------------------------------------------------------

// Projects a 3-D point through the view of a plot3d window into that
// window's pixel coordinates (lower left origin).
struct Trf3D : GUnit {
  int run() override {
    if (enable() == 0) return 0;
    int id = window();
    if (id == VOK_NO_WINDOW) return 0;
    // toPixel3() takes no window id, so the target is made current for the call while the graphics
    // are held, and the earlier window is restored.
    vok_get_graphics();
    int saved = vok_winget();
    vok_winset(id);
    int px = 0, py = 0;
    toPixel3(in(u, 0, 0), in(u, 0, 1), in(u, 0, 2), &px, &py);
    vok_winset(saved);
    vok_release_graphics();
    setOut(u, 0, 0, static_cast<float>(px));
    setOut(u, 0, 1, static_cast<float>(py));
    return 0;
  }
};

}  // namespace
}  // namespace vokg

using namespace vokg;

extern "C" {

def_unittype *xyplot(int n, const char *spec, const char *opts, def_unittype *host, float xmin, float xmax, float ymin,
                     float ymax) {
  auto *p = new XYPlot;
  p->opts = opts ? opts : "";
  readPlotOptions(p, opts, &p->xy);
  // Rows given in opts come first and the rest are filled up to n. With n = 3 and one given row,
  // the added ones get colours 3 and 4, joined by lines (symbol -1).
  for (int k = static_cast<int>(p->xy.size()); k < n; ++k) {
    XYRow r;
    r.st = {2 + k % 6, -1, 1};
    p->xy.push_back(r);
    p->rows.push_back(r.st);
  }
  p->ax.initial(xmin, xmax, ymin, ymax);
  std::vector<std::string> in;
  for (const XYRow &r : p->xy) {
    if (!r.vec)
      in.push_back(r.five ? "s5" : "s2");
    else
      in.push_back(r.five ? "<F><F><F><F><F>" : "<F><F>");
  }
  addLimitFields(p, &in);
  return finishPlot(p, makeUnit("xyplot", in, {}, host, p), spec);
}

def_unittype *plot_vec(int dim, const char *spec, const char *opts, def_unittype *host, float ymin, float ymax) {
  auto *p = new VecPlot;
  p->opts = opts ? opts : "";
  p->dim = dim;
  readPlotOptions(p, opts, nullptr);
  if (p->rows.empty()) p->rows.push_back({2, -1, 1});
  p->data.resize(p->rows.size());
  p->ax.initial(0, dim > 1 ? static_cast<float>(dim - 1) : 1, ymin, ymax);
  // A positive dim gives fields of that fixed length, otherwise the vectors come through "<F>".
  std::vector<std::string> in(p->rows.size(), dim > 0 ? "f" + std::to_string(dim) : std::string("<F>"));
  addLimitFields(p, &in);
  return finishPlot(p, makeUnit("plot_vec", in, {}, host, p), spec);
}

def_unittype *plot_series(int, const char *spec, const char *opts, def_unittype *host, int window, float step,
                          float ymin, float ymax) {
  auto *p = new SeriesPlot;
  p->opts = opts ? opts : "";
  readPlotOptions(p, opts, nullptr);
  if (p->rows.empty()) p->rows.push_back({2, -1, 1});
  p->data.resize(p->rows.size());
  // At least two samples, and a positive step, so that the time axis has a width.
  p->span = std::max(2, window);
  p->step = step > 0 ? step : 1;
  p->ax.initial(0, p->step * static_cast<float>(p->span - 1), ymin, ymax);
  std::vector<std::string> in(p->rows.size(), "s1");
  addLimitFields(p, &in);
  return finishPlot(p, makeUnit("plot_series", in, {}, host, p), spec);
}

def_unittype *plot3d_unit(const char *spec, const char *opts, def_unittype *host) {
  auto *p = new Plot3D;
  p->opts = opts ? opts : "";
  p->frameOn = has(directives(opts, "F"), 'F');
  std::vector<std::string> in = {"s3", "s3", "s3", "s3", "s3", "s3", "s3", "s1", "s3"};
  def_unittype *u = makeUnit("plot3d_unit", in, {}, host, p);
  if (!u) return nullptr;
  // Extents of 1 and a viewpoint of (2, 2, 1), so the view is usable before any input is
  // connected.
  for (int k = 0; k < 3; ++k) setIn(u, 1, k, 1);
  setIn(u, 2, 0, 2);
  setIn(u, 2, 1, 2);
  setIn(u, 2, 2, 1);
  setIn(u, 7, 0, 1);
  setIn(u, 8, 0, 0);  // the last input is the camera, not an enable pin: a parallel view
  if (!openOwnWindow(p, spec)) {
    remove_unit(u);
    return nullptr;
  }
  // Needs the open window, as wi->id is read here.
  noteView(p->wi->id);
  p->paintNow();
  return u;
}

def_unittype *trf3d_to_2d(const char *window, def_unittype *host) {
  auto *t = new Trf3D;
  t->target = window ? window : "";
  return makeUnit("trf3d_to_2d", {"s3", "s1"}, {"s2"}, host, t);
}

}  // extern "C"
