// Internals of the window layer: window records, primitives and the two back ends.
#pragma once

#include "vok.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vokwin {

// Pen state shared by all windows (as the drawing calls set it).
struct Pen {
  int color = 0;
  int background = 13;
  int xorMode = 0;
  int dashed = 0;
  int lineWidth = 0;
  int font = 3;
  int symbol = 1;
  float symbolSize = 0.0f;
};

// One primitive as the front end hands it to a back end.
struct Prim {
  int kind = 0;
  int color = 0;
  uint32_t rgb = 0;
  int xorMode = 0;
  int dashed = 0;
  int lineWidth = 0;
  int font = 0;
  bool clip = false;
  int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  std::vector<int> pts;
  std::string text;
  int w = 0, h = 0;
  uint32_t aux = 0;
  bool back = false;
  std::vector<uint8_t> pixels;  // VOK_PRIM_IMAGE: w*h RGB, bottom row first
  uint32_t xorRgb = 0;          // background the XOR mode combines with
};

struct WinRec;

// Memory frame buffer of a window (and its back buffer).
struct Raster {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // w*h*3, bottom row first
  void resize(int nw, int nh, uint32_t fill);
  void put(int x, int y, uint32_t c, int xorMode, uint32_t xorRgb);
  uint32_t get(int x, int y) const;
};

struct XState;  // Xlib resources of a window (backend_x11.cpp)

struct WinRec {
  WinRec();
  ~WinRec();  // in backend_x11.cpp, where XState is complete
  int id = 0;
  std::string title;
  int x = 0, y = 0, w = 0, h = 0;  // screen lower left and size
  bool mapped = false;
  bool isX = false;                // false: recording back end
  unsigned long xwin = 0;          // X window, or a number standing for it
  std::unique_ptr<XState> xs;
  // per-window drawing state
  float curX = 0, curY = 0;        // current point (pixels, lower left origin)
  float textX = 0, textY = 0;      // text position
  bool clip = false;
  int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  bool toBack = false;             // drawing goes to the back buffer
  bool hasBack = false;
  float dxmin = 0, dxmax = 0, dymin = 0, dymax = 0;  // data rectangle; empty: pixels
  bool hasDataRect = false;
  float markX = 0, markY = 0;      // last point of the data path
  bool markValid = false;
  // size hints
  int minW = 0, minH = 0, maxW = 0, maxH = 0, aspW = 0, aspH = 0, incW = 0, incH = 0;
  // hooks
  void (*exposeFn)(int) = nullptr;
  void (*resizeFn)(int) = nullptr;
  bool resizeSet = false;
  void (*eventFn)(union _XEvent*, void*) = nullptr;
  void* eventData = nullptr;
  int cursor = -1;
  // units
  def_unittype* unit = nullptr;    // the unit the window belongs to
  winfo* info = nullptr;           // its window record, when the runtime made one
  bool imported = false;           // an outside X window (vok_import_subwindow)
  int importKind = 0;
  int embeddor = VOK_NO_WINDOW;    // imported area this window lies in
  unsigned long parentX = 0;       // X parent (0: the root window)
  bool gl = false;                 // made with an OpenGL visual
  bool autoexit = false;           // closing it ends the program
  bool pendingMap = false;         // to be mapped when windows are unmasked
  // recording
  bool recording = false;
  std::deque<Prim> record;
  Raster front, backRaster;
};

// Global state of the layer.
struct State {
  std::map<int, std::unique_ptr<WinRec>> windows;
  int nextId = 1;
  int current = VOK_NO_WINDOW;
  Pen pen;
  bool offscreen = false;
  bool maskWindows = false;
  int (*exposeHandler)(int) = nullptr;
  bool deferRedraws = false;
  std::vector<int> deferred;  // windows to redraw when deferring ends
};

// Opens a window record with its back end; returns the new record (current).
struct OpenArgs {
  int x = 0, y = 0, w = 1, h = 1;  // lower left on the screen (or in the parent)
  std::string title;
  bool map = true;
  bool screenPos = true;           // x, y still follow the negative-edge rule
  unsigned long parentX = 0;
  unsigned long foreignX = 0;      // an existing X window to draw into
  bool gl = false;
};
WinRec& openWindow(const OpenArgs& a);
void closeWindow(int id);
void redrawByRuntime(int id);      // the window's own redraw (expose method or unit)
void windowClosedOrUnmapped(WinRec& w);
void notifyClosed(int id);         // unit_windows.cpp: the window notification

State& state();
WinRec* find(int id);
WinRec* current();
WinRec* findByX(unsigned long xwin);

// colours.cpp
uint32_t rgbOf(int c);
bool parseColorName(const char* name, uint32_t* rgb);

// fonts.cpp
struct FontInfo {
  const char* name;
  int dx, ascent, descent;
};
const FontInfo* fontInfo(int n);
int fontCount();
void applyFontGlobals(int n);
int textWidth(int font, const char* txt);

// draw.cpp: hands a primitive to the current window (recording, back end, PostScript)
void emit(WinRec& w, Prim&& p);
Prim makePrim(const WinRec& w, int kind);

// backend_record.cpp
void recordDraw(WinRec& w, const Prim& p);
bool recordRead(WinRec& w, int x, int y, int ww, int hh, uint8_t* out);
void recordResize(WinRec& w);
void recordCopyBuffers(WinRec& w, bool backToFront);
void recordClearBack(WinRec& w);
void rememberPrim(WinRec& w, const Prim& p);

// backend_x11.cpp
bool xOpen();  // display is open
void xCreate(WinRec& w, bool map, unsigned long foreign);
void xDestroy(WinRec& w);
void xDraw(WinRec& w, const Prim& p);
bool xRead(WinRec& w, int x, int y, int ww, int hh, uint8_t* out);
void xSetTitle(WinRec& w);
void xResize(WinRec& w, int nw, int nh);
void xMove(WinRec& w);
void xMap(WinRec& w, bool map);
void xApplyHints(WinRec& w);
void xSetCursor(WinRec& w, int shape);
void xCopyBuffers(WinRec& w, bool backToFront);
void xClearBack(WinRec& w);
void xOrigin(WinRec& w, int* x, int* y);
Display* xDisplay();
int xScreenW();
int xScreenH();

// events.cpp
void forgetWindowEvents(int id);

// postscript.cpp: PostScript twin of a primitive while a window is printed
void psPrim(const WinRec& w, const Prim& p);

}  // namespace vokwin
