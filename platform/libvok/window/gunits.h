// Shared parts of the graphics units (gunit_*.cpp): the unit record, window
// specifications and references, option directives, drawing in data
// coordinates and symbols.
#pragma once

#include <string>
#include <vector>

#include "vok.h"

namespace vokg {

// One option directive: its letter and up to four numbers.
struct Directive {
  char letter = 0;
  int count = 0;
  float v[4] = {0, 0, 0, 0};
  int i(int k, int dflt = 0) const { return k < count ? static_cast<int>(v[k]) : dflt; }
};
// The directives of an option text with letters of `letters`, in order.
std::vector<Directive> directives(const char *opts, const char *letters);
bool has(const std::vector<Directive> &d, char letter, int count = -1);
const Directive *find(const std::vector<Directive> &d, char letter, int count = -1);

// A window specification "title x y w h".
struct Spec {
  std::string title;
  int x = 0, y = 0, w = 200, h = 200;
};
bool parseSpec(const char *spec, Spec *out);

// A plot row: colour, symbol, size.
struct Style {
  int color = 2, symbol = 1, size = 1;
};

// The record of a graphics unit, kept in u->kind_data.
struct GUnit {
  virtual ~GUnit();
  def_unittype *u = nullptr;
  winfo *wi = nullptr;   // own window, or null
  std::string target;    // reference to the window drawn into
  std::string opts;
  long seq = 0;          // creation order: repaints go in it
  bool autoscale = false, threeD = false;
  // Draws the unit's present state into its window (which is current).
  virtual void paint() {}
  // Runs one execution; the default: enabled, then paint into the window.
  virtual int run();
  // Further control codes; returns the answer.
  virtual int control(int code);
  // A unit showing a 3-D view in its window: the view its inputs ask for now.
  virtual bool view(struct Projection *) { return false; }
  // The window it draws into now, VOK_NO_WINDOW when none.
  int window() const;
  // Pin 0 of the last input field (the enable pin).
  float enable() const;
  // Paints into the window inside a drawing bracket; false when there is none.
  bool paintNow();
};

GUnit *of(def_unittype *u);
// Makes the unit record: fields of the descriptors, the graphics kind's
// methods, the record attached, labelled. Null (and g freed) on failure.
def_unittype *makeUnit(const char *label, const std::vector<std::string> &in, const std::vector<std::string> &out,
                       def_unittype *host, GUnit *g);
// Opens the unit's own window from a specification; false on a bad one.
bool openOwnWindow(GUnit *g, const char *spec);
// Repaints a window: its owner first, then the units drawing into it.
void repaintWindow(int id);
// The value of pin k of input field f (0 when missing).
float in(def_unittype *u, int f, int k = 0);
// The float values of input field f (scalar pins or one vector or array pin).
std::vector<float> inValues(def_unittype *u, int f);
// The float values of pin k of input field f (a vector or array pin; a scalar's one value).
std::vector<float> pinValues(def_unittype *u, int f, int k);
void setOut(def_unittype *u, int f, int k, float v);
// Writes v into pin k of input field f (no writer).
void setIn(def_unittype *u, int f, int k, float v);

// Pixel (lower left origin) of a data point in the current window: its data
// rectangle with autoscale, else the point itself; 3-D points through the
// window's projection.
void toPixel(bool autoscale, float x, float y, int *px, int *py);
void toPixel3(float x, float y, float z, int *px, int *py);
// A plot symbol 1..13 (point, square, diamond, triangle, cross, plus, star,
// circle, histogram boxes down to base_y) at a pixel, size in pixels.
void symbol(int sym, int size, int px, int py, int base_y);
// Colour numbers of plots: 1..9 foreground, red, green, blue, yellow,
// magenta, cyan, white, black.
int plotColor(int c);

// The 3-D view of a plot3d window (set by the plot3d unit). Data points are
// normalized to the view cube: (p - centre) / size * norm, the cube's size in
// normalized coordinates.
struct Projection {
  float cx = 0, cy = 0, cz = 0;  // view cube centre
  float sx = 1, sy = 1, sz = 1;  // view cube size
  float nx = 1, ny = 1, nz = 1;  // its size in normalized coordinates
  float yaw = 0.6f, pitch = 0.4f;  // the viewer's direction: azimuth from +y towards +x, elevation (radians)
  float distance = 3;              // the viewer's distance from the centre (normalized)
  float fov = 0;                   // camera opening angle in degrees; outside (0, 180): parallel view
  bool valid = false;
};
bool operator==(const Projection &a, const Projection &b);
void setProjection(int window, const Projection &p);
const Projection *projectionOf(int window);
// Window pixel (lower left origin, w x h window) of a normalized point, and its
// depth towards the viewer.
void projectNormalized(const Projection &p, int w, int h, const float q[3], float *px, float *py, float *depth);
// The same for a data point.
void projectData(const Projection &p, int w, int h, float x, float y, float z, float *px, float *py, float *depth);
// The unit vector from the cube centre towards the viewer.
void viewerDirection(const Projection &p, float e[3]);
// Redraws the window when its view unit's inputs ask for another view than
// the one drawn; true when it did.
bool refreshView(int window);
// The plot3d window made last that is still open, VOK_NO_WINDOW when none.
void noteView(int id);
int lastView();

// Window units: the window opened last by a graphics unit.
void noteOpened(int id);

}  // namespace vokg
