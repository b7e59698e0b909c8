// Xlib back end: windows, graphics contexts, primitives and pixel reads.
#include "window_internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace vokwin {

struct XState {
  ::Window win = 0;
  GC gc = nullptr;
  Pixmap back = 0;
  int backW = 0, backH = 0;
};

WinRec::WinRec() = default;
WinRec::~WinRec() = default;

namespace {

struct XGlobals {
  Display* dpy = nullptr;
  int screen = 0;
  Visual* visual = nullptr;  // true-colour visual of the windows
  int depth = 0;
  Colormap cmap = 0;
  bool trueColor = false;
  int rShift = 0, gShift = 0, bShift = 0, rBits = 8, gBits = 8, bBits = 8;
  unsigned long rMask = 0, gMask = 0, bMask = 0;
  Atom wmDelete = 0, wmProtocols = 0;
  std::map<int, XFontStruct*> fonts;
  std::map<int, Cursor> cursors;
  std::map<uint32_t, unsigned long> allocated;  // colour-map visuals
  Colormap cmapOfCMapVisual = 0;
  int lastError = 0;
};

XGlobals& X() {
  static XGlobals g;
  return g;
}

int errorHandler(Display*, XErrorEvent* e) {
  X().lastError = e->error_code;
  return 0;
}

void maskInfo(unsigned long mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++*shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++*bits;
  }
}

unsigned long pixelOf(uint32_t rgb) {
  XGlobals& g = X();
  unsigned r = (rgb >> 16) & 0xff, gg = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (g.trueColor) {
    auto scale = [](unsigned v, int bits) { return bits >= 8 ? v << (bits - 8) : v >> (8 - bits); };
    return (static_cast<unsigned long>(scale(r, g.rBits)) << g.rShift) |
           (static_cast<unsigned long>(scale(gg, g.gBits)) << g.gShift) |
           (static_cast<unsigned long>(scale(b, g.bBits)) << g.bShift);
  }
  auto it = g.allocated.find(rgb);
  if (it != g.allocated.end()) return it->second;
  XColor c;
  c.red = static_cast<unsigned short>(r * 257);
  c.green = static_cast<unsigned short>(gg * 257);
  c.blue = static_cast<unsigned short>(b * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  unsigned long px = XAllocColor(g.dpy, g.cmap, &c) ? c.pixel : BlackPixel(g.dpy, g.screen);
  g.allocated.emplace(rgb, px);
  return px;
}

uint32_t rgbOfPixel(unsigned long px) {
  XGlobals& g = X();
  if (g.trueColor) {
    auto get = [px](unsigned long mask, int shift, int bits) {
      unsigned v = static_cast<unsigned>((px & mask) >> shift);
      return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
    };
    return (get(g.rMask, g.rShift, g.rBits) << 16) | (get(g.gMask, g.gShift, g.gBits) << 8) |
           get(g.bMask, g.bShift, g.bBits);
  }
  XColor c;
  c.pixel = px;
  XQueryColor(g.dpy, g.cmap, &c);
  return (static_cast<uint32_t>(c.red >> 8) << 16) | (static_cast<uint32_t>(c.green >> 8) << 8) |
         static_cast<uint32_t>(c.blue >> 8);
}

XFontStruct* fontStruct(int n) {
  XGlobals& g = X();
  auto it = g.fonts.find(n);
  if (it != g.fonts.end()) return it->second;
  const FontInfo* fi = fontInfo(n);
  XFontStruct* f = fi ? XLoadQueryFont(g.dpy, fi->name) : nullptr;
  if (!f) f = XLoadQueryFont(g.dpy, "fixed");
  g.fonts.emplace(n, f);
  return f;
}

int topOf(const WinRec& w, int lly) { return w.h - 1 - lly; }

void waitViewable(::Window xw, bool viewable) {
  Display* d = X().dpy;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  XWindowAttributes a;
  while (std::chrono::steady_clock::now() < end) {
    XSync(d, False);
    if (XGetWindowAttributes(d, xw, &a) && ((a.map_state == IsViewable) == viewable)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ensureBack(WinRec& w) {
  XState& s = *w.xs;
  if (s.back && s.backW == w.w && s.backH == w.h) return;
  XGlobals& g = X();
  if (s.back) XFreePixmap(g.dpy, s.back);
  s.back = XCreatePixmap(g.dpy, s.win, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h),
                         static_cast<unsigned>(g.depth));
  s.backW = w.w;
  s.backH = w.h;
  XGCValues v;
  v.foreground = pixelOf(rgbOf(state().pen.background));
  v.function = GXcopy;
  XChangeGC(g.dpy, s.gc, GCForeground | GCFunction, &v);
  XSetClipMask(g.dpy, s.gc, None);
  XFillRectangle(g.dpy, s.back, s.gc, 0, 0, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h));
  w.hasBack = true;
}

}  // namespace

Display* xDisplay() { return X().dpy; }
bool xOpen() { return X().dpy != nullptr; }
int xScreenW() { return X().dpy ? DisplayWidth(X().dpy, X().screen) : 0; }
int xScreenH() { return X().dpy ? DisplayHeight(X().dpy, X().screen) : 0; }

void xCreate(WinRec& w, bool map) {
  XGlobals& g = X();
  w.xs = std::make_unique<XState>();
  XSetWindowAttributes a;
  a.background_pixel = pixelOf(rgbOf(state().pen.background));
  a.border_pixel = 0;
  a.colormap = g.cmap;
  a.bit_gravity = SouthWestGravity;
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                 ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                 FocusChangeMask;
  int top = xScreenH() - w.y - w.h;
  ::Window xw = XCreateWindow(g.dpy, RootWindow(g.dpy, g.screen), w.x, top, static_cast<unsigned>(w.w),
                              static_cast<unsigned>(w.h), 0, g.depth, InputOutput, g.visual,
                              CWBackPixel | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask, &a);
  w.xs->win = xw;
  w.xwin = xw;
  w.xs->gc = XCreateGC(g.dpy, xw, 0, nullptr);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize | PPosition | PSize;
  hints->x = w.x;
  hints->y = top;
  hints->width = w.w;
  hints->height = w.h;
  XSetWMNormalHints(g.dpy, xw, hints);
  XFree(hints);
  XClassHint* ch = XAllocClassHint();
  ch->res_name = const_cast<char*>("vok");
  ch->res_class = const_cast<char*>("Vok");
  XSetClassHint(g.dpy, xw, ch);
  XFree(ch);
  XSetWMProtocols(g.dpy, xw, &g.wmDelete, 1);
  xSetTitle(w);
  if (map) xMap(w, true);
}

void xDestroy(WinRec& w) {
  if (!w.xs) return;
  XGlobals& g = X();
  if (w.xs->back) XFreePixmap(g.dpy, w.xs->back);
  if (w.xs->gc) XFreeGC(g.dpy, w.xs->gc);
  if (w.xs->win) XDestroyWindow(g.dpy, w.xs->win);
  XFlush(g.dpy);
  w.xs.reset();
}

void xSetTitle(WinRec& w) {
  if (w.xs) XStoreName(X().dpy, w.xs->win, w.title.c_str());
}

void xMap(WinRec& w, bool map) {
  if (!w.xs) return;
  Display* d = X().dpy;
  if (map) {
    XMapRaised(d, w.xs->win);
    waitViewable(w.xs->win, true);
  } else {
    XUnmapWindow(d, w.xs->win);
    XSync(d, False);
  }
  w.mapped = map;
}

void xResize(WinRec& w, int nw, int nh) {
  if (!w.xs) return;
  XResizeWindow(X().dpy, w.xs->win, static_cast<unsigned>(nw), static_cast<unsigned>(nh));
  XSync(X().dpy, False);
}

void xApplyHints(WinRec& w) {
  if (!w.xs) return;
  XSizeHints* h = XAllocSizeHints();
  long supplied = 0;
  XGetWMNormalHints(X().dpy, w.xs->win, h, &supplied);
  h->flags &= ~(PMinSize | PMaxSize | PAspect | PResizeInc);
  if (w.minW > 0 || w.minH > 0) {
    h->flags |= PMinSize;
    h->min_width = w.minW;
    h->min_height = w.minH;
  }
  if (w.maxW > 0 || w.maxH > 0) {
    h->flags |= PMaxSize;
    h->max_width = w.maxW > 0 ? w.maxW : 32767;
    h->max_height = w.maxH > 0 ? w.maxH : 32767;
  }
  if (w.aspW > 0 && w.aspH > 0) {
    h->flags |= PAspect;
    h->min_aspect.x = h->max_aspect.x = w.aspW;
    h->min_aspect.y = h->max_aspect.y = w.aspH;
  }
  if (w.incW > 0 && w.incH > 0) {
    h->flags |= PResizeInc;
    h->width_inc = w.incW;
    h->height_inc = w.incH;
  }
  XSetWMNormalHints(X().dpy, w.xs->win, h);
  XFree(h);
}

void xSetCursor(WinRec& w, int shape) {
  if (!w.xs) return;
  XGlobals& g = X();
  unsigned glyph = shape == -2 ? XC_watch : (shape >= 0 && shape < XC_num_glyphs ? static_cast<unsigned>(shape & ~1) : XC_left_ptr);
  auto it = g.cursors.find(static_cast<int>(glyph));
  Cursor c;
  if (it == g.cursors.end()) {
    c = XCreateFontCursor(g.dpy, glyph);
    g.cursors.emplace(static_cast<int>(glyph), c);
  } else {
    c = it->second;
  }
  XDefineCursor(g.dpy, w.xs->win, c);
}

void xOrigin(WinRec& w, int* x, int* y) {
  if (!w.xs) return;
  XGlobals& g = X();
  int rx = 0, ry = 0;
  ::Window child;
  if (XTranslateCoordinates(g.dpy, w.xs->win, RootWindow(g.dpy, g.screen), 0, 0, &rx, &ry, &child)) {
    *x = rx;
    *y = xScreenH() - (ry + w.h);
  }
}

void xDraw(WinRec& w, const Prim& p) {
  if (!w.xs) return;
  XGlobals& g = X();
  Display* d = g.dpy;
  XState& s = *w.xs;
  if (p.back) ensureBack(w);
  Drawable dr = p.back ? s.back : s.win;
  XGCValues v;
  unsigned long mask = GCForeground | GCFunction | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle;
  if (p.xorMode > 0) {
    v.foreground = pixelOf(p.rgb) ^ pixelOf(p.xorRgb);
    v.function = GXxor;
  } else if (p.xorMode < 0) {
    v.foreground = g.trueColor ? (g.rMask | g.gMask | g.bMask) : pixelOf(0xffffff);
    v.function = GXxor;
  } else {
    v.foreground = pixelOf(p.rgb);
    v.function = GXcopy;
  }
  v.line_width = p.lineWidth > 1 ? p.lineWidth : 0;
  v.line_style = p.dashed ? LineOnOffDash : LineSolid;
  v.cap_style = CapButt;
  v.join_style = JoinMiter;
  if (p.kind == VOK_PRIM_TEXT) {
    if (XFontStruct* f = fontStruct(p.font)) {
      v.font = f->fid;
      mask |= GCFont;
    }
  }
  XChangeGC(d, s.gc, mask, &v);
  if (p.dashed) {
    static const char dashes[2] = {4, 4};
    XSetDashes(d, s.gc, 0, dashes, 2);
  }
  if (p.clip) {
    XRectangle r;
    r.x = static_cast<short>(p.cx1);
    r.y = static_cast<short>(topOf(w, p.cy2));
    r.width = static_cast<unsigned short>(p.cx2 - p.cx1 + 1);
    r.height = static_cast<unsigned short>(p.cy2 - p.cy1 + 1);
    XSetClipRectangles(d, s.gc, 0, 0, &r, 1, Unsorted);
  } else {
    XSetClipMask(d, s.gc, None);
  }
  const std::vector<int>& pt = p.pts;
  switch (p.kind) {
    case VOK_PRIM_LINE: {
      std::vector<XPoint> xp;
      for (size_t i = 0; i + 1 < pt.size(); i += 2)
        xp.push_back({static_cast<short>(pt[i]), static_cast<short>(topOf(w, pt[i + 1]))});
      if (xp.size() >= 2) XDrawLines(d, dr, s.gc, xp.data(), static_cast<int>(xp.size()), CoordModeOrigin);
      break;
    }
    case VOK_PRIM_POINT:
      if (pt.size() >= 2) {
        if (p.lineWidth > 1) {
          int lo = -(p.lineWidth / 2);
          XFillRectangle(d, dr, s.gc, pt[0] + lo, topOf(w, pt[1]) + lo, static_cast<unsigned>(p.lineWidth),
                         static_cast<unsigned>(p.lineWidth));
        } else {
          XDrawPoint(d, dr, s.gc, pt[0], topOf(w, pt[1]));
        }
      }
      break;
    case VOK_PRIM_RECTF:
    case VOK_PRIM_CLEAR:
      if (pt.size() >= 4)
        XFillRectangle(d, dr, s.gc, pt[0], topOf(w, pt[3]), static_cast<unsigned>(pt[2] - pt[0] + 1),
                       static_cast<unsigned>(pt[3] - pt[1] + 1));
      break;
    case VOK_PRIM_POLYF: {
      std::vector<XPoint> xp;
      for (size_t i = 0; i + 1 < pt.size(); i += 2)
        xp.push_back({static_cast<short>(pt[i]), static_cast<short>(topOf(w, pt[i + 1]))});
      if (xp.size() >= 3) XFillPolygon(d, dr, s.gc, xp.data(), static_cast<int>(xp.size()), Complex, CoordModeOrigin);
      break;
    }
    case VOK_PRIM_CIRCLE:
    case VOK_PRIM_CIRCLEF:
      if (pt.size() >= 2) {
        int r = p.w;
        if (p.kind == VOK_PRIM_CIRCLE)
          XDrawArc(d, dr, s.gc, pt[0] - r, topOf(w, pt[1]) - r, static_cast<unsigned>(2 * r),
                   static_cast<unsigned>(2 * r), 0, 360 * 64);
        else
          XFillArc(d, dr, s.gc, pt[0] - r, topOf(w, pt[1]) - r, static_cast<unsigned>(2 * r),
                   static_cast<unsigned>(2 * r), 0, 360 * 64);
      }
      break;
    case VOK_PRIM_TEXT:
      if (pt.size() >= 2)
        XDrawString(d, dr, s.gc, pt[0], w.h - pt[1], p.text.data(), static_cast<int>(p.text.size()));
      break;
    case VOK_PRIM_IMAGE: {
      if (pt.size() < 2 || p.w <= 0 || p.h <= 0) break;
      XImage* img = XCreateImage(d, g.visual, static_cast<unsigned>(g.depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(p.w), static_cast<unsigned>(p.h), 32, 0);
      if (!img) break;
      img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(p.h)));
      if (!img->data) {
        XDestroyImage(img);
        break;
      }
      for (int row = 0; row < p.h; ++row) {
        int srcRow = p.h - 1 - row;  // pixels are stored bottom row first
        for (int col = 0; col < p.w; ++col) {
          size_t i = (static_cast<size_t>(srcRow) * static_cast<size_t>(p.w) + static_cast<size_t>(col)) * 3;
          uint32_t c = (static_cast<uint32_t>(p.pixels[i]) << 16) | (static_cast<uint32_t>(p.pixels[i + 1]) << 8) |
                       p.pixels[i + 2];
          XPutPixel(img, col, row, pixelOf(c));
        }
      }
      XPutImage(d, dr, s.gc, img, 0, 0, pt[0], w.h - pt[1] - p.h, static_cast<unsigned>(p.w),
                static_cast<unsigned>(p.h));
      XDestroyImage(img);
      break;
    }
    default:
      break;
  }
}

bool xRead(WinRec& w, int x, int y, int ww, int hh, uint8_t* out) {
  if (!w.xs) return false;
  XGlobals& g = X();
  Display* d = g.dpy;
  XSync(d, False);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w.xs->win, &a) || a.map_state != IsViewable) return false;
  int rx, ry;
  ::Window child;
  if (!XTranslateCoordinates(d, w.xs->win, RootWindow(d, g.screen), 0, 0, &rx, &ry, &child)) return false;
  if (rx < 0 || ry < 0 || rx + w.w > xScreenW() || ry + w.h > xScreenH()) return false;
  g.lastError = 0;
  XImage* img = XGetImage(d, w.xs->win, x, w.h - y - hh, static_cast<unsigned>(ww), static_cast<unsigned>(hh),
                          AllPlanes, ZPixmap);
  if (!img) return false;
  for (int row = 0; row < hh; ++row) {
    int xrow = hh - 1 - row;
    for (int col = 0; col < ww; ++col) {
      uint32_t c = rgbOfPixel(XGetPixel(img, col, xrow));
      size_t i = (static_cast<size_t>(row) * static_cast<size_t>(ww) + static_cast<size_t>(col)) * 3;
      out[i] = static_cast<uint8_t>(c >> 16);
      out[i + 1] = static_cast<uint8_t>(c >> 8);
      out[i + 2] = static_cast<uint8_t>(c);
    }
  }
  XDestroyImage(img);
  return true;
}

void xCopyBuffers(WinRec& w, bool backToFront) {
  if (!w.xs) return;
  ensureBack(w);
  Display* d = X().dpy;
  XState& s = *w.xs;
  XGCValues v;
  v.function = GXcopy;
  XChangeGC(d, s.gc, GCFunction, &v);
  XSetClipMask(d, s.gc, None);
  if (backToFront)
    XCopyArea(d, s.back, s.win, s.gc, 0, 0, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h), 0, 0);
  else
    XCopyArea(d, s.win, s.back, s.gc, 0, 0, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h), 0, 0);
}

void xClearBack(WinRec& w) {
  if (!w.xs) return;
  if (w.xs->back) {
    XFreePixmap(X().dpy, w.xs->back);
    w.xs->back = 0;
  }
  ensureBack(w);
}

}  // namespace vokwin

using namespace vokwin;

namespace {
void flushDisplay() {
  if (Display* d = X().dpy) XFlush(d);
}
}  // namespace

extern "C" {

void (*vok_XFlush)(void) = flushDisplay;

void vok_init_X11(void) {
  XGlobals& g = X();
  if (g.dpy) return;
  g.dpy = XOpenDisplay(nullptr);
  if (!g.dpy) {
    std::fprintf(stderr, "vok_init_X11: cannot open display \"%s\"; windows are not shown\n",
                 XDisplayName(nullptr));
    return;
  }
  XSetErrorHandler(errorHandler);
  g.screen = DefaultScreen(g.dpy);
  Visual* dv = DefaultVisual(g.dpy, g.screen);
  if (dv->c_class == TrueColor) {
    g.visual = dv;
    g.depth = DefaultDepth(g.dpy, g.screen);
    g.cmap = DefaultColormap(g.dpy, g.screen);
  } else {
    XVisualInfo vi;
    if (XMatchVisualInfo(g.dpy, g.screen, 24, TrueColor, &vi)) {
      g.visual = vi.visual;
      g.depth = vi.depth;
      g.cmap = XCreateColormap(g.dpy, RootWindow(g.dpy, g.screen), vi.visual, AllocNone);
    } else {
      g.visual = dv;
      g.depth = DefaultDepth(g.dpy, g.screen);
      g.cmap = DefaultColormap(g.dpy, g.screen);
    }
  }
  g.trueColor = g.visual->c_class == TrueColor;
  g.rMask = g.visual->red_mask;
  g.gMask = g.visual->green_mask;
  g.bMask = g.visual->blue_mask;
  maskInfo(g.rMask, &g.rShift, &g.rBits);
  maskInfo(g.gMask, &g.gShift, &g.gBits);
  maskInfo(g.bMask, &g.bShift, &g.bBits);
  g.wmProtocols = XInternAtom(g.dpy, "WM_PROTOCOLS", False);
  g.wmDelete = XInternAtom(g.dpy, "WM_DELETE_WINDOW", False);
  giVokScreenDx = DisplayWidth(g.dpy, g.screen);
  giVokScreenDy = DisplayHeight(g.dpy, g.screen);
}

int vok_X11_is_open(void) { return X().dpy ? 1 : 0; }

Display* vok_XDisplay(void) { return X().dpy; }

void vok_XSync(void) {
  if (Display* d = X().dpy) XSync(d, False);
}

Visual* vok_XRGBVisual(void) { return X().visual; }
int vok_XRGB_depth(void) { return X().depth; }
Colormap vok_XRGB_colormap(void) { return X().cmap; }

Visual* vok_XCMapVisual(void) {
  XGlobals& g = X();
  if (!g.dpy) return nullptr;
  XVisualInfo vi;
  if (XMatchVisualInfo(g.dpy, g.screen, 8, PseudoColor, &vi)) return vi.visual;
  return DefaultVisual(g.dpy, g.screen);
}

int vok_XCMap_depth(void) {
  XGlobals& g = X();
  if (!g.dpy) return 0;
  XVisualInfo vi;
  if (XMatchVisualInfo(g.dpy, g.screen, 8, PseudoColor, &vi)) return vi.depth;
  return DefaultDepth(g.dpy, g.screen);
}

Colormap vok_XCMap_colormap(void) {
  XGlobals& g = X();
  if (!g.dpy) return 0;
  Visual* v = vok_XCMapVisual();
  if (v == DefaultVisual(g.dpy, g.screen)) return DefaultColormap(g.dpy, g.screen);
  if (!g.cmapOfCMapVisual) g.cmapOfCMapVisual = XCreateColormap(g.dpy, RootWindow(g.dpy, g.screen), v, AllocNone);
  return g.cmapOfCMapVisual;
}

}  // extern "C"
