// The parts all graphics units share: their kind, methods and registry,
// window specifications and references, option directives, data
// coordinates, symbols and the projections of 3-D windows.
#include "gunits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace vokg {
namespace {

// Creates graphics units, finds the window they draw in, paints them and repaints a window from
// the units tied to it. makeUnit links a GUnit to its unit through kind_data and enters it in a
// live set; run and control calls come back through the method table and reach the GUnit by way of
// of(). A repaint walks the live set, owners of the window first, then units that only name it.
// The live set, the projections, the last opened window and the list of views are shared state, so
// a GUnit must leave the live set before it is deleted.
std::set<GUnit *> &live() {
  static std::set<GUnit *> s;
  return s;
}

// Keyed by window number. Nothing here erases an entry; projectionOf hides those not marked valid.
std::map<int, Projection> &projections() {
  static std::map<int, Projection> m;
  return m;
}

int gLastWindow = VOK_NO_WINDOW;
std::vector<int> gViews;  // plot3d windows in the order made

// A pixel coordinate, kept far outside windows when it is huge or not a number.
int pixelOfFloat(float v) {
  // The negated test also catches NaN, which fails every comparison; lround would have no usable
  // result for it.
  if (!(v > -1e8f)) return -100000000;
  if (v > 1e8f) return 100000000;
  return static_cast<int>(std::lround(v));
}

int exec_graphics(def_unittype *u) {
  GUnit *g = of(u);
  return g ? g->run() : 0;
}

// The colour is read after the switch to the window and put back before switching away, so the
// clear leaves neither the pen colour nor the current window changed.
void clearWindow(int id) {
  if (id == VOK_NO_WINDOW) return;
  vok_get_graphics();
  int saved = vok_winget();
  vok_winset(id);
  int c = vok_get_color();
  vok_color(0);
  vok_clear();
  vok_color(c);
  vok_winset(saved);
  vok_release_graphics();
}

// Answers the window query first, then the search for a host, then treats a unit with its own
// window apart from one that only names its target. With an own window, the result of ctrl_window
// decides whether the whole window is repainted. W_CLEAR reaches the unit's control before that
// repaint, so paint already sees whatever control reset, and it returns 0.
int ctrl_graphics(int code, def_unittype *u) {
  GUnit *g = of(u);
  if (!g) return 0;
  if (code == W_GETWID) {
    int id = g->window();
    return id == VOK_NO_WINDOW ? -1 : id;
  }
  if (code == W_FINDHOST && g->wi) {
    // The window becomes a subwindow of a host's area of that title.
    const char *title = vok_wintitle_of(g->wi->id);
    std::string t = title ? title : "";
    // g->wi is moved to the host's area before the old record is freed, and u->win follows, so
    // neither is left pointing at freed memory. The code then becomes W_MODIFIED and is handled
    // below as a change of the window. Without a matching area nothing changes.
    if (winfo *n = vok_host_for_subwindow(t.c_str(), u)) {
      if (n != g->wi) {
        winfo *old = g->wi;
        g->wi = n;
        vok_free_winfo(old);
        u->win = n;
      }
      code = W_MODIFIED;
    } else {
      return 0;
    }
  }
  if (g->wi) {
    int r = ctrl_window(code, g->wi, u);
    if (code == W_CLEAR) g->control(code);
    if (r == W_REDRAW || r == W_CLEAR) repaintWindow(g->wi->id);
    return code == W_CLEAR ? 0 : g->control(code);
  }
  if (code == W_REDRAW) g->paintNow();
  if (code == W_CLEAR) clearWindow(g->window());
  return g->control(code);
}

int remove_graphics(def_unittype *u) {
  GUnit *g = of(u);
  if (g) {
    // repaintWindow and refreshView dereference the entries of the live set, so g leaves it before
    // the delete. Clearing kind_data makes of() return null while vok_remove0 runs.
    live().erase(g);
    u->kind_data = nullptr;
    delete g;
  }
  return vok_remove0(u);
}

// Called by makeUnit, so the kind is registered once, before the first unit is built.
void registerKind() {
  static bool done = false;
  if (done) return;
  done = true;
  vok_unit_kind k{"graphics_unit", exec_graphics, remove_graphics, 0};
  vok_register_unit_kind(&k);
}

}  // namespace

GUnit::~GUnit() = default;

int GUnit::run() {
  if (enable() == 0) return 0;
  paintNow();
  return 0;
}

int GUnit::control(int) { return 0; }

// Resolves the target anew on each call, so a window opened or closed later is noticed. The text
// "3" means window 3 if it is open, a negative number means the last opened window if that is
// still open, and anything else is searched as a title from the unit's host. An own window takes
// precedence over the text.
int GUnit::window() const {
  if (wi) return vok_wintitle_of(wi->id) ? wi->id : VOK_NO_WINDOW;
  std::string t = target;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return VOK_NO_WINDOW;
  t = t.substr(b);
  if (isIntNum(t.c_str())) {
    int n = std::atoi(t.c_str());
    if (n < 0) return gLastWindow != VOK_NO_WINDOW && vok_wintitle_of(gLastWindow) ? gLastWindow : VOK_NO_WINDOW;
    return vok_wintitle_of(n) ? n : VOK_NO_WINDOW;
  }
  // "VOK:my~plot" is searched as "my plot", the reverse of the name openOwnWindow builds.
  if (t.compare(0, 4, "VOK:") == 0) t.erase(0, 4);
  std::replace(t.begin(), t.end(), '~', ' ');
  return vok_find_window_from_str(t.c_str(), u ? u->host : nullptr);
}

// The last input field is the enable value, and a unit without inputs counts as enabled. The full
// value is returned rather than a yes or no, because some units also use it as a zoom, line width
// or scale.
float GUnit::enable() const {
  if (!u || u->ninp < 1) return 1;
  vok_field *f = u->inp[u->ninp - 1];
  if (!f || f->npins < 1) return 1;
  return in(u, u->ninp - 1, 0);
}

// Paints the unit once and returns false if there is no window to paint in. An own window is
// bracketed by vok_begin_draw and vok_end_draw; a named one is made current between
// vok_get_graphics and vok_release_graphics, and the previous window is put back. Both ways save
// the graphics state and colour, so paint may change them freely.
bool GUnit::paintNow() {
  if (wi) {
    if (!vok_begin_draw(wi)) return false;
    void *st = vok_save_graphics_state(0);
    int c = vok_get_color();
    paint();
    vok_color(c);
    vok_restore_graphics_state(st);
    // The saved state is a heap block that belongs to this function, so it is freed once restored.
    std::free(st);
    vok_end_draw(wi);
    return true;
  }
  int id = window();
  if (id == VOK_NO_WINDOW) return false;
  // A changed 3-D view is redrawn whole first, this unit with it.
  if (projectionOf(id) && refreshView(id)) return true;
  vok_get_graphics();
  int saved = vok_winget();
  vok_winset(id);
  void *st = vok_save_graphics_state(0);
  int c = vok_get_color();
  paint();
  vok_color(c);
  vok_restore_graphics_state(st);
  std::free(st);
  vok_winset(saved);
  vok_release_graphics();
  return true;
}

// The exec pointer serves as the type check: only for units run by exec_graphics is kind_data
// known to be a GUnit. The result is null for other units, and for one whose kind_data has been
// cleared.
GUnit *of(def_unittype *u) {
  if (!u || is_not_unit(u) || u->exec != exec_graphics) return nullptr;
  return static_cast<GUnit *>(u->kind_data);
}

// Takes ownership of g at once: both failure paths delete it, and afterwards remove_graphics does.
// Callers must not touch g after a null return. Each string describes one field, and the last
// input is the enable field.
def_unittype *makeUnit(const char *lab, const std::vector<std::string> &in, const std::vector<std::string> &out,
                       def_unittype *host, GUnit *g) {
  registerKind();
  if (!host || is_not_unit(host)) {
    error_msg(2, lab, 1, nullptr);
    delete g;
    return nullptr;
  }
  std::vector<char *> pi, po;
  // These pointers borrow the text of the caller's strings, which outlive the primitive_unit3
  // call.
  for (const std::string &s : in) pi.push_back(const_cast<char *>(s.c_str()));
  for (const std::string &s : out) po.push_back(const_cast<char *>(s.c_str()));
  def_unittype *u = primitive_unit3(static_cast<int>(in.size()), pi.data(), static_cast<int>(out.size()), po.data(), host);
  if (!u) {
    delete g;
    return nullptr;
  }
  static const vok_unit_methods m = {exec_graphics, nullptr, ctrl_graphics, nullptr, nullptr, remove_graphics};
  vok_apply_methods(u, &m);
  u->kind_data = g;
  g->u = u;
  label(u, lab);
  // The enable pin starts at 1.
  if (u->ninp > 0) setIn(u, u->ninp - 1, 0, 1);
  static long made = 0;
  // The live set is ordered by address, so this rising number is what preserves the order of
  // creation for repaints.
  g->seq = ++made;
  live().insert(g);
  return u;
}

// Reads a title and up to four numbers. "plot~A 10 20" gives the title "plot A" at x 10, y 20 and
// keeps the width and height already in *out. Sizes must lie in 1..20000.
bool parseSpec(const char *spec, Spec *out) {
  if (!spec) return false;
  std::istringstream in(spec);
  std::string t;
  if (!(in >> t)) return false;
  if (t.compare(0, 4, "VOK:") == 0) t.erase(0, 4);
  std::replace(t.begin(), t.end(), '~', ' ');
  out->title = t;
  int v[4] = {out->x, out->y, out->w, out->h};
  // Numbers missing at the end of the text leave their v entries at the defaults copied from *out.
  for (int k = 0; k < 4 && (in >> v[k]); ++k) {
  }
  out->x = v[0];
  out->y = v[1];
  out->w = v[2];
  out->h = v[3];
  return out->w > 0 && out->h > 0 && out->w <= 20000 && out->h <= 20000;
}

// g->wi is set only after the window exists, so on failure the unit still counts as one without
// its own window.
bool openOwnWindow(GUnit *g, const char *spec) {
  Spec s;
  if (!parseSpec(spec, &s)) {
    vok_error("%s: bad window specification \"%s\"\n", g->u ? g->u->label : "graphics unit", spec ? spec : "");
    return false;
  }
  std::string name = "VOK:" + s.title;
  std::replace(name.begin(), name.end(), ' ', '~');
  winfo *wi = vok_init_window(name.c_str(), 1, s.x, s.y, s.w, s.h, nullptr, 0, 0, 1, g->u);
  if (!wi) return false;
  vok_color(0);
  vok_clear();
  vok_end_draw(wi);
  g->wi = wi;
  noteOpened(wi->id);
  return true;
}

void noteOpened(int id) { gLastWindow = id; }

// The id is taken out before it is appended, so the list holds no duplicates and its end is the
// newest view. Closed windows are dropped on the way.
void noteView(int id) {
  gViews.erase(std::remove_if(gViews.begin(), gViews.end(), [id](int v) { return v == id || !vok_wintitle_of(v); }),
               gViews.end());
  gViews.push_back(id);
}

// Searches from the newest view back, passing over windows that have closed or have no valid
// projection.
int lastView() {
  for (auto it = gViews.rbegin(); it != gViews.rend(); ++it)
    if (vok_wintitle_of(*it) && projectionOf(*it)) return *it;
  return VOK_NO_WINDOW;
}

// The units are gathered and sorted before any is painted, so painting does not run inside a walk
// of the live set. Owners go first because what they draw lies beneath the units that only target
// the window; within each group older units paint first.
void repaintWindow(int id) {
  std::vector<GUnit *> owners, others;
  for (GUnit *g : live()) {
    if (g->wi && g->wi->id == id)
      owners.push_back(g);
    else if (!g->wi && g->window() == id)
      others.push_back(g);
  }
  auto bySeq = [](const GUnit *a, const GUnit *b) { return a->seq < b->seq; };
  std::sort(owners.begin(), owners.end(), bySeq);
  std::sort(others.begin(), others.end(), bySeq);
  for (GUnit *g : owners) g->paintNow();
  for (GUnit *g : others) g->paintNow();
}

// A missing unit, field or cell reads as 0, so paint methods can ask for values without checking
// the layout.
float in(def_unittype *u, int f, int k) {
  if (!u || f < 0 || f >= u->ninp) return 0;
  vok_field *fl = u->inp[f];
  if (!fl || fl->npins < 1) return 0;
  float *c = vok_inp_cell(u, f, k);
  return c ? *c : 0;
}

// Collects a field's values whichever way it stores them: one '<' pin with a run-time count, one
// 'f' pin with a fixed size, or separate pins read one by one. A dynamic array that is absent or
// does not hold floats gives an empty result.
std::vector<float> inValues(def_unittype *u, int f) {
  std::vector<float> v;
  if (!u || f < 0 || f >= u->ninp) return v;
  vok_field *fl = u->inp[f];
  if (!fl) return v;
  if (fl->npins == 1 && fl->pins[0]) {
    vok_pin *p = fl->pins[0];
    if (p->type == '<') {
      auto *d = static_cast<vok_dynarray *>(p->val);
      if (d && d->buf && d->elem == 'f') v.assign(static_cast<float *>(d->buf), static_cast<float *>(d->buf) + d->count);
      return v;
    }
    if (p->type == 'f' && p->val) {
      v.assign(static_cast<float *>(p->val), static_cast<float *>(p->val) + p->dim);
      return v;
    }
  }
  for (int k = 0; k < fl->npins; ++k) v.push_back(in(u, f, k));
  return v;
}

// Like inValues but for one pin, for fields that mix pin types. A pin of another type gives an
// empty result.
std::vector<float> pinValues(def_unittype *u, int f, int k) {
  std::vector<float> v;
  if (!u || f < 0 || f >= u->ninp || !u->inp[f] || k < 0 || k >= u->inp[f]->npins) return v;
  vok_pin *p = u->inp[f]->pins[k];
  if (!p || !p->val) return v;
  if (p->type == '<') {
    auto *d = static_cast<vok_dynarray *>(p->val);
    if (d->buf && d->elem == 'f') v.assign(static_cast<float *>(d->buf), static_cast<float *>(d->buf) + d->count);
  } else if (p->type == 'f') {
    v.assign(static_cast<float *>(p->val), static_cast<float *>(p->val) + p->dim);
  } else if (p->type == 's') {
    v.push_back(*static_cast<float *>(p->val));
  }
  return v;
}

void setOut(def_unittype *u, int f, int k, float v) {
  if (!u || f < 0 || f >= u->nout) return;
  if (float *c = vok_out_cell(u, f, k)) *c = v;
}

// Used for defaults, so it skips a pin that has a writer or is an alias, whose value is set
// elsewhere. For an array field k is an index inside the single pin: k = 2 in an "f10" field
// checks pin 0 and then writes cell 2.
void setIn(def_unittype *u, int f, int k, float v) {
  if (!u || f < 0 || f >= u->ninp || !u->inp[f] || u->inp[f]->npins < 1) return;
  vok_field *fl = u->inp[f];
  vok_pin *p = fl->pins[k < fl->npins ? k : 0];
  if (p->writer || (p->flags & VOK_PF_ALIAS)) return;
  if (float *c = vok_inp_cell(u, f, k)) *c = v;
}

// Without autoscale the inputs are already pixels and are only rounded.
void toPixel(bool autoscale, float x, float y, int *px, int *py) {
  if (!autoscale) {
    *px = static_cast<int>(std::lround(x));
    *py = static_cast<int>(std::lround(y));
    return;
  }
  int w = 0, h = 0;
  vok_getsize(&w, &h);
  int ix = 0, iy = 0;
  // The converted row counts from the opposite edge, so it is flipped below: in a window 100 high,
  // row 0 becomes 99.
  vok_dat_to_pix2i(&ix, &iy, x, y);
  *px = ix;
  *py = h - 1 - iy;
}

// Unit vector from the centre towards the viewer, angles in radians. Yaw 0 and pitch 0 give (0, 1,
// 0); raising the pitch turns it towards +z.
void viewerDirection(const Projection &p, float e[3]) {
  e[0] = std::sin(p.yaw) * std::cos(p.pitch);
  e[1] = std::cos(p.yaw) * std::cos(p.pitch);
  e[2] = std::sin(p.pitch);
}

// Splits q into a right, an up and a towards-the-viewer part, then scales the first two about the
// window's middle. With yaw and pitch 0, no perspective and a 400 by 300 window, the point (-0.5,
// 0, 0.5) has x 0.5 and y 0.5; at 180 pixels per unit it lands on (290, 240). A larger depth is
// nearer the viewer.
void projectNormalized(const Projection &p, int w, int h, const float q[3], float *px, float *py, float *depth) {
  // Right = (-cos yaw, sin yaw, 0), up = e x right: a right-handed picture.
  float e[3];
  viewerDirection(p, e);
  float cy = std::cos(p.yaw), sy = std::sin(p.yaw), sp = std::sin(p.pitch), cp = std::cos(p.pitch);
  float x = -q[0] * cy + q[1] * sy;
  float y = -q[0] * sp * sy - q[1] * sp * cy + q[2] * cp;
  float d = q[0] * e[0] + q[1] * e[1] + q[2] * e[2];
  float m = static_cast<float>(std::min(w, h));
  float scale = 0.6f * m;
  // fov is the full angle in degrees, and a value outside 0..180 means a parallel view. With fov
  // 90, distance 2, depth 0 and m 300 the scale is 300 / 2 / (2 * 1) = 75.
  if (p.fov > 0 && p.fov < 180) {
    // Perspective from the viewer's place; points behind it are held just before it.
    float dist = std::max(p.distance - d, 0.01f * p.distance);
    scale = m / 2 / (dist * std::tan(p.fov * 3.14159265f / 360));
  }
  *px = w / 2.0f + x * scale;
  *py = h / 2.0f + y * scale;
  if (depth) *depth = d;
}

void projectData(const Projection &p, int w, int h, float x, float y, float z, float *px, float *py, float *depth) {
  // Each axis is shifted by its centre, divided by its size and multiplied by its n factor: x 75
  // with centre 50, size 100 and factor 1 gives 0.25. A size of 0 is taken as 1 to avoid dividing
  // by zero.
  float q[3] = {(x - p.cx) / (p.sx != 0 ? p.sx : 1) * p.nx, (y - p.cy) / (p.sy != 0 ? p.sy : 1) * p.ny,
                (z - p.cz) / (p.sz != 0 ? p.sz : 1) * p.nz};
  projectNormalized(p, w, h, q, px, py, depth);
}

// Uses the projection of the window current at the call, so the target must already be selected,
// as paintNow does. A window without a valid projection gets a default one.
void toPixel3(float x, float y, float z, int *px, int *py) {
  int w = 0, h = 0;
  vok_getsize(&w, &h);
  const Projection *p = projectionOf(vok_winget());
  Projection d;
  float fx, fy;
  projectData(p ? *p : d, w, h, x, y, z, &fx, &fy, nullptr);
  *px = pixelOfFloat(fx);
  *py = pixelOfFloat(fy);
}

// The sign of sym is ignored here; callers use a negative one to ask for connecting lines. The
// size is at least 1, and base_y matters only to the histogram boxes.
void symbol(int sym, int size, int px, int py, int base_y) {
  int s = std::max(1, size), r = std::max(1, s / 2);
  switch (std::abs(sym)) {
    case 0:
      return;
    case 1:
      if (s <= 1)
        vok_pnt2i(px, py);
      else
        vok_rectfi(px - s / 2, py - s / 2, px + (s - 1) / 2, py + (s - 1) / 2);
      return;
    case 2:
      vok_recti(px - r, py - r, px + r, py + r);
      return;
    case 3: {
      int p[] = {px, py - r, px + r, py, px, py + r, px - r, py, px, py - r};
      vok_poly2i(5, p);
      return;
    }
    case 4: {
      int p[] = {px - r, py - r, px + r, py - r, px, py + r, px - r, py - r};
      vok_poly2i(4, p);
      return;
    }
    // 5 is a diagonal cross, 6 an upright one, and 7 draws both by falling through.
    case 5:
    case 7:
      vok_move2i(px - r, py - r);
      vok_draw2i(px + r, py + r);
      vok_move2i(px - r, py + r);
      vok_draw2i(px + r, py - r);
      if (std::abs(sym) == 5) return;
      [[fallthrough]];
    case 6:
      vok_move2i(px - r, py);
      vok_draw2i(px + r, py);
      vok_move2i(px, py - r);
      vok_draw2i(px, py + r);
      return;
    case 8:
      vok_circ(px, py, r);
      return;
    default: {
      // Histogram boxes from the base line: odd outlined, even filled.
      int lo = std::min(base_y, py), hi = std::max(base_y, py);
      if (std::abs(sym) % 2)
        vok_recti(px - r, lo, px + r, hi);
      else
        vok_rectfi(px - r, lo, px + r, hi);
      return;
    }
  }
}

// 2 to 7 pass unchanged and 9 gives colour 0; other numbers, 0 included, give 1.
int plotColor(int c) {
  switch (c) {
    case 1: return 1;
    case 8: return 1;
    case 9: return 0;
    default: return c >= 2 && c <= 7 ? c : 1;
  }
}

// Calls vok_options repeatedly, resuming from the position it returned, and keeps the directives
// in text order. A '%' produces no entry; the scan goes on just after it.
std::vector<Directive> directives(const char *opts, const char *letters) {
  std::vector<Directive> out;
  const char *p = opts;
  while (p && *p) {
    Directive d;
    const char *at = vok_options(p, letters, &d.count, &d.v[0], &d.v[1], &d.v[2], &d.v[3]);
    if (!at || !*at) break;
    if (*at == '%') {
      p = at + 1;
      continue;
    }
    d.letter = *at;
    // Only four values are fetched, so a higher count would promise values that were not read.
    if (d.count > 4) d.count = 4;
    out.push_back(d);
    p = at;
  }
  return out;
}

bool has(const std::vector<Directive> &d, char letter, int count) { return find(d, letter, count) != nullptr; }

// The first match wins, and a negative count accepts any number of values. The pointer refers into
// d, so it must not outlive that vector.
const Directive *find(const std::vector<Directive> &d, char letter, int count) {
  for (const Directive &x : d)
    if (x.letter == letter && (count < 0 || x.count == count)) return &x;
  return nullptr;
}

// refreshView detects a changed view with this, so a field added to Projection must be compared
// here too.
bool operator==(const Projection &a, const Projection &b) {
  return a.cx == b.cx && a.cy == b.cy && a.cz == b.cz && a.sx == b.sx && a.sy == b.sy && a.sz == b.sz &&
         a.nx == b.nx && a.ny == b.ny && a.nz == b.nz && a.yaw == b.yaw && a.pitch == b.pitch &&
         a.distance == b.distance && a.fov == b.fov && a.valid == b.valid;
}

// Asks the unit that owns the window for its present view and compares it with the stored
// projection. If they differ, the whole window is repainted and true is returned, which tells
// paintNow that the calling unit has been drawn along with the rest.
bool refreshView(int window) {
  // Not again while the redraw runs (inputs that are not numbers never compare equal).
  static bool busy = false;
  if (busy) return false;
  const Projection *now = projectionOf(window);
  for (GUnit *g : live()) {
    Projection p;
    if (g->wi && g->wi->id == window && g->view(&p)) {
      if (now && p == *now) return false;
      busy = true;
      repaintWindow(window);
      busy = false;
      return true;
    }
  }
  return false;
}

void setProjection(int window, const Projection &p) { projections()[window] = p; }

// The pointer leads into the map and stays good while other windows are added, but setProjection
// for the same window changes what it shows.
const Projection *projectionOf(int window) {
  auto it = projections().find(window);
  return it == projections().end() || !it->second.valid ? nullptr : &it->second;
}

}  // namespace vokg

extern "C" int vok_last_graphics_window(void) { return vokg::gLastWindow; }
