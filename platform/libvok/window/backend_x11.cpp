// Xlib back end: windows, graphics contexts, primitives and pixel reads.
#include "window_internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
// Again after Xlib: declares (and so exports) the calls that take Xlib types.
#include "vok_window.h"
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace vokwin {

// Draws windows through Xlib for callers whose y axis runs upward from the bottom-left corner,
// while X counts rows downward from the top. vok_init_X11 has to open the display first; it stores
// the visual, depth and colormap in the shared XGlobals that the rest reads. xCreate then attaches
// an XState to a window record, and later window calls return early while that is null. xDraw
// turns a Prim into graphics context settings and an Xlib call on the window or its back pixmap,
// which ensureBack makes on demand. xCopyBuffers moves pictures between the two, and xRead fetches
// window pixels as RGB bytes.
struct XState {
  ::Window win = 0;
  // One context per window, reused for window and pixmap drawing, so settings left by one call
  // persist into the next until changed.
  GC gc = nullptr;
  // Off-screen pixmap, 0 until first needed. backW and backH record the size it was made with, so
  // that ensureBack can notice a resized window.
  Pixmap back = 0;
  int backW = 0, backH = 0;
  bool foreign = false;       // an imported window: not ours to destroy
  // Stays 0 unless xCreate had to make a colormap, so xDestroy frees nothing that is shared.
  Colormap ownCmap = 0;       // colormap made for an OpenGL visual
  int depth = 0;
};

// Defined here because destroying the record destroys its XState, whose full type is known at this
// point. XState has no destructor of its own, so the X resources are released by xDestroy and not
// by dropping the record.
WinRec::WinRec() = default;
WinRec::~WinRec() = default;

namespace {

struct XGlobals {
  Display* dpy = nullptr;
  int screen = 0;
  Visual* visual = nullptr;  // true-colour visual of the windows
  int depth = 0;
  Colormap cmap = 0;
  // Selects how pixels are computed: by shifting channels into the masks when true, by asking the
  // server's colormap when false.
  bool trueColor = false;
  int rShift = 0, gShift = 0, bShift = 0, rBits = 8, gBits = 8, bBits = 8;
  unsigned long rMask = 0, gMask = 0, bMask = 0;
  Atom wmDelete = 0, wmProtocols = 0;
  // Loaded fonts by font number; a null entry records that nothing could be loaded.
  std::map<int, XFontStruct*> fonts;
  std::map<int, Cursor> cursors;
  // Maps 0xRRGGBB to the pixel the server gave, which saves a round trip for each repeated colour.
  std::map<uint32_t, unsigned long> allocated;  // colour-map visuals
  Colormap cmapOfCMapVisual = 0;
  int lastError = 0;
};

// Built on first use, so the state exists even if another static initialiser reaches it early.
XGlobals& xg() {
  static XGlobals g;
  return g;
}

// Replaces Xlib's default handler, which ends the process on a protocol error. With this one the
// error code is kept and the failing request simply has no effect.
int errorHandler(Display*, XErrorEvent* e) {
  xg().lastError = e->error_code;
  return 0;
}

// Splits a channel mask into its lowest bit position and its width. For 0xf800 the first loop
// shifts 11 times and the second counts 5 bits.
void maskInfo(unsigned long mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  // A zero mask has no set bit to stop the first loop, so it returns with shift and width both 0.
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

// Converts 0xRRGGBB to a pixel value for the chosen visual.
unsigned long pixelOf(uint32_t rgb) {
  XGlobals& g = xg();
  unsigned r = (rgb >> 16) & 0xff, gg = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (g.trueColor) {
    // Fits an 8-bit channel to the mask width. With 5 bits, 255 >> 3 gives 31, which a shift of 11
    // turns into 0xf800.
    auto scale = [](unsigned v, int bits) { return bits >= 8 ? v << (bits - 8) : v >> (8 - bits); };
    return (static_cast<unsigned long>(scale(r, g.rBits)) << g.rShift) |
           (static_cast<unsigned long>(scale(gg, g.gBits)) << g.gShift) |
           (static_cast<unsigned long>(scale(b, g.bBits)) << g.bShift);
  }
  auto it = g.allocated.find(rgb);
  if (it != g.allocated.end()) return it->second;
  XColor c;
  // X colours have 16 bits per channel, and multiplying by 257 spreads the range exactly: 255
  // becomes 65535 and 0 stays 0.
  c.red = static_cast<unsigned short>(r * 257);
  c.green = static_cast<unsigned short>(gg * 257);
  c.blue = static_cast<unsigned short>(b * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  // A full colormap makes the allocation fail; black is used instead and is cached for that colour
  // like any other result.
  unsigned long px = XAllocColor(g.dpy, g.cmap, &c) ? c.pixel : BlackPixel(g.dpy, g.screen);
  g.allocated.emplace(rgb, px);
  return px;
}

// Reverse of pixelOf. Narrow channels are shifted up with zero low bits, so a 5-bit value of 31
// comes back as 248.
uint32_t rgbOfPixel(unsigned long px) {
  XGlobals& g = xg();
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
  // Without a true-colour visual the colormap entry has to be fetched from the server; the top 8
  // bits of each 16-bit channel are kept.
  XQueryColor(g.dpy, g.cmap, &c);
  return (static_cast<uint32_t>(c.red >> 8) << 16) | (static_cast<uint32_t>(c.green >> 8) << 8) |
         static_cast<uint32_t>(c.blue >> 8);
}

// Falls back to the server's "fixed" font when the number is unknown or its font cannot be loaded.
// The result may still be null, so callers must check it.
XFontStruct* fontStruct(int n) {
  XGlobals& g = xg();
  auto it = g.fonts.find(n);
  if (it != g.fonts.end()) return it->second;
  const FontInfo* fi = fontInfo(n);
  XFontStruct* f = fi ? XLoadQueryFont(g.dpy, fi->name) : nullptr;
  if (!f) f = XLoadQueryFont(g.dpy, "fixed");
  // Failures are stored too, so a font that will not load is not requested again for every text
  // drawn.
  g.fonts.emplace(n, f);
  return f;
}

// Flips a bottom-up row into an X row. In a window 100 high, row 0 becomes 99 and row 99 becomes
// 0.
int topOf(const WinRec& w, int lly) { return w.h - 1 - lly; }

// Polls until the map state matches or two seconds pass, and gives the caller no sign of a
// timeout. IsViewable also requires mapped ancestors, so a child of an unmapped parent uses up the
// whole wait.
void waitViewable(::Window xw, bool viewable) {
  Display* d = xg().dpy;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  XWindowAttributes a;
  while (std::chrono::steady_clock::now() < end) {
    // Sends the queued map request and waits for the server to process it before the state is
    // queried.
    XSync(d, False);
    if (XGetWindowAttributes(d, xw, &a) && ((a.map_state == IsViewable) == viewable)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Makes sure a back pixmap of the window's current size exists. A size change discards the old
// picture and starts from the background colour. It alters the foreground, function and clip of
// the shared context, so callers must set their own values afterwards.
void ensureBack(WinRec& w) {
  XState& s = *w.xs;
  if (s.back && s.backW == w.w && s.backH == w.h) return;
  XGlobals& g = xg();
  if (s.back) XFreePixmap(g.dpy, s.back);
  // The depth must be the window's own, since the context and XCopyArea both require matching
  // depths.
  s.back = XCreatePixmap(g.dpy, s.win, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h),
                         static_cast<unsigned>(s.depth));
  s.backW = w.w;
  s.backH = w.h;
  XGCValues v;
  v.foreground = pixelOf(rgbOf(state().pen.background));
  v.function = GXcopy;
  XChangeGC(g.dpy, s.gc, GCForeground | GCFunction, &v);
  // A clip left by an earlier primitive would otherwise leave part of the new pixmap unfilled, and
  // fresh pixmap contents are undefined.
  XSetClipMask(g.dpy, s.gc, None);
  XFillRectangle(g.dpy, s.back, s.gc, 0, 0, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h));
  w.hasBack = true;
}

}  // namespace

Display* xDisplay() { return xg().dpy; }
bool xOpen() { return xg().dpy != nullptr; }
int xScreenW() { return xg().dpy ? DisplayWidth(xg().dpy, xg().screen) : 0; }
int xScreenH() { return xg().dpy ? DisplayHeight(xg().dpy, xg().screen) : 0; }

namespace {

// The visual an OpenGL render window asks GLX for (RGBA, depth buffer, double
// buffered), found through libGL when it is there; the runtime does not link it.
XVisualInfo* glVisual() {
  using ChooseFn = XVisualInfo* (*)(Display*, int, int*);
  // The lookup runs once. The library handle is never closed, which keeps the function pointer
  // valid.
  static ChooseFn choose = [] {
    void* lib = dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
    return lib ? reinterpret_cast<ChooseFn>(dlsym(lib, "glXChooseVisual")) : nullptr;
  }();
  if (!choose) return nullptr;
  // Values of the GLX attribute names, written out because no GLX header is included.
  enum { kRgba = 4, kDoubleBuffer = 5, kRedSize = 8, kGreenSize = 9, kBlueSize = 10, kDepthSize = 12 };
  // GLX reads this as a list: the RGBA and double-buffer flags stand alone, each size is followed
  // by its minimum, and 0 ends it.
  int dbl[] = {kRgba, kRedSize, 1, kGreenSize, 1, kBlueSize, 1, kDepthSize, 1, kDoubleBuffer, 0};
  int single[] = {kRgba, kRedSize, 1, kGreenSize, 1, kBlueSize, 1, kDepthSize, 1, 0};
  XVisualInfo* vi = choose(xg().dpy, xg().screen, dbl);
  // Settles for a single-buffered visual when no double-buffered one exists; the result can still
  // be null. The caller frees it with XFree.
  return vi ? vi : choose(xg().dpy, xg().screen, single);
}

}  // namespace

// Attaches X state to the record, either by adopting the window id in foreign or by creating a
// window when that is 0. The display must already be open.
void xCreate(WinRec& w, bool map, unsigned long foreign) {
  XGlobals& g = xg();
  w.xs = std::make_unique<XState>();
  XState& s = *w.xs;
  s.depth = g.depth;
  if (foreign) {
    s.win = foreign;
    s.foreign = true;
    w.xwin = foreign;
    XWindowAttributes wa;
    if (XGetWindowAttributes(g.dpy, foreign, &wa)) {
      // An imported window may differ from the default depth, and its back pixmap has to follow
      // it. If the query fails the default depth stays.
      s.depth = wa.depth;
      w.mapped = wa.map_state == IsViewable;
    }
    // Key and pointer events are not requested on an imported window; X lets only one client at a
    // time select button presses on a window.
    XSelectInput(g.dpy, foreign, ExposureMask | StructureNotifyMask);
    s.gc = XCreateGC(g.dpy, foreign, 0, nullptr);
    return;
  }
  Visual* visual = g.visual;
  Colormap cmap = g.cmap;
  if (w.gl) {
    if (XVisualInfo* vi = glVisual()) {
      visual = vi->visual;
      s.depth = vi->depth;
      if (visual != g.visual) {
        // X rejects a window whose colormap belongs to another visual, so a different visual needs
        // its own map.
        s.ownCmap = XCreateColormap(g.dpy, RootWindow(g.dpy, g.screen), visual, AllocNone);
        cmap = s.ownCmap;
      }
      XFree(vi);
    }
  }
  XSetWindowAttributes a;
  a.background_pixel = pixelOf(rgbOf(state().pen.background));
  // Must be given explicitly: the default border is copied from the parent, which X refuses when
  // the depths differ.
  a.border_pixel = 0;
  a.colormap = cmap;
  // On a resize the server keeps old contents fixed to the bottom-left corner, which is where this
  // coordinate system has its origin.
  a.bit_gravity = SouthWestGravity;
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                 ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                 FocusChangeMask;
  ::Window parent = w.parentX ? w.parentX : RootWindow(g.dpy, g.screen);
  // For a child window, y is measured from the bottom of its parent, so the screen height is
  // replaced by the parent's when that can be read.
  int parentH = xScreenH();
  if (w.parentX) {
    ::Window r;
    int gx, gy;
    unsigned gw, gh, bw, dep;
    if (XGetGeometry(g.dpy, w.parentX, &r, &gx, &gy, &gw, &gh, &bw, &dep)) parentH = static_cast<int>(gh);
  }
  // Example: parent height 600, y 50 and window height 200 give an X top of 350, leaving 50 rows
  // below the window.
  int top = parentH - w.y - w.h;
  unsigned long mask = CWBorderPixel | CWColormap | CWBitGravity | CWEventMask;
  if (!w.gl) mask |= CWBackPixel;  // an OpenGL window paints itself
  ::Window xw = XCreateWindow(g.dpy, parent, w.x, top, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h), 0,
                              s.depth, InputOutput, visual, mask, &a);
  s.win = xw;
  w.xwin = xw;
  s.gc = XCreateGC(g.dpy, xw, 0, nullptr);
  if (!w.parentX) {
    XSizeHints* hints = XAllocSizeHints();
    // Flags the position and size as user-chosen as well as program-chosen; window managers
    // generally respect the former over their own placement.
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
    // Joining this protocol makes the close button arrive as a message. Without it a window
    // manager usually cuts the client's connection.
    XSetWMProtocols(g.dpy, xw, &g.wmDelete, 1);
    xSetTitle(w);
  }
  if (map) xMap(w, true);
}

// Releases what xCreate and ensureBack made. An imported or abandoned window survives and merely
// loses this client's event selection. Calling it twice is harmless because the state pointer is
// cleared at the end.
void xDestroy(WinRec& w) {
  if (!w.xs) return;
  XGlobals& g = xg();
  if (w.xs->back) XFreePixmap(g.dpy, w.xs->back);
  if (w.xs->gc) XFreeGC(g.dpy, w.xs->gc);
  if (w.xs->foreign) XSelectInput(g.dpy, w.xs->win, NoEventMask);
  else if (w.xs->win) XDestroyWindow(g.dpy, w.xs->win);
  // Freed after the window that uses it is gone.
  if (w.xs->ownCmap) XFreeColormap(g.dpy, w.xs->ownCmap);
  XFlush(g.dpy);
  w.xs.reset();
}

// Applies to top-level windows of our own; children and imported windows have no title managed
// here.
void xSetTitle(WinRec& w) {
  if (w.xs && !w.xs->foreign && !w.parentX) XStoreName(xg().dpy, w.xs->win, w.title.c_str());
}

void xMap(WinRec& w, bool map) {
  if (!w.xs || w.xs->foreign) return;
  Display* d = xg().dpy;
  if (map) {
    XMapRaised(d, w.xs->win);
    // Waiting here lets drawing that follows reach a visible window; X discards output to an
    // unmapped one.
    waitViewable(w.xs->win, true);
  } else {
    XUnmapWindow(d, w.xs->win);
    XSync(d, False);
  }
  w.mapped = map;
}

// Asks for a new size but leaves w.w and w.h alone. The back pixmap is replaced when ensureBack
// next runs with changed record sizes.
void xResize(WinRec& w, int nw, int nh) {
  if (!w.xs || w.xs->foreign) return;
  XResizeWindow(xg().dpy, w.xs->win, static_cast<unsigned>(nw), static_cast<unsigned>(nh));
  XSync(xg().dpy, False);
}

void xMove(WinRec& w) {
  if (!w.xs || w.xs->foreign || w.parentX) return;
  // Uses the record's height to find the top edge, so w.h must be current before the move.
  XMoveWindow(xg().dpy, w.xs->win, w.x, xScreenH() - w.y - w.h);
  XSync(xg().dpy, False);
}

// Rewrites the size limits the window manager sees, building on the hints already set.
void xApplyHints(WinRec& w) {
  if (!w.xs) return;
  XSizeHints* h = XAllocSizeHints();
  long supplied = 0;
  // Starting from the stored hints preserves the position and size set at creation; the four limit
  // flags are then cleared so that a removed limit really disappears.
  XGetWMNormalHints(xg().dpy, w.xs->win, h, &supplied);
  h->flags &= ~(PMinSize | PMaxSize | PAspect | PResizeInc);
  if (w.minW > 0 || w.minH > 0) {
    h->flags |= PMinSize;
    h->min_width = w.minW;
    h->min_height = w.minH;
  }
  if (w.maxW > 0 || w.maxH > 0) {
    h->flags |= PMaxSize;
    // The flag covers both axes, so an axis without a limit gets the largest signed 16-bit value
    // instead of 0.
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
  XSetWMNormalHints(xg().dpy, w.xs->win, h);
  XFree(h);
}

void xSetCursor(WinRec& w, int shape) {
  if (!w.xs) return;
  XGlobals& g = xg();
  // In the cursor font each even glyph is a shape and the odd one after it its mask, so 35 is
  // rounded down to 34. -2 selects the watch, and other values out of range give the arrow.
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

// Reports where the window's lower-left corner lies on the screen, measured from the bottom. With
// a screen 1000 high, a top at 100 and a height of 300, y is 600. The outputs are left untouched
// on failure.
void xOrigin(WinRec& w, int* x, int* y) {
  if (!w.xs) return;
  XGlobals& g = xg();
  int rx = 0, ry = 0;
  ::Window child;
  if (XTranslateCoordinates(g.dpy, w.xs->win, RootWindow(g.dpy, g.screen), 0, 0, &rx, &ry, &child)) {
    *x = rx;
    *y = xScreenH() - (ry + w.h);
  }
}

// Draws one primitive. Context attributes are set afresh on each call, so nothing carries over
// from the previous primitive; incomplete point lists draw nothing.
void xDraw(WinRec& w, const Prim& p) {
  if (!w.xs) return;
  XGlobals& g = xg();
  Display* d = g.dpy;
  XState& s = *w.xs;
  // Has to come before the context is configured, because creating the pixmap changes the same
  // context.
  if (p.back) ensureBack(w);
  Drawable dr = p.back ? s.back : s.win;
  XGCValues v;
  unsigned long mask = GCForeground | GCFunction | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle;
  if (p.xorMode > 0) {
    // Drawing over xorRgb shows rgb, and drawing again restores it. Red over white: 0xff0000 ^
    // 0xffffff is 0x00ffff; applied to white it gives red, applied to red it gives white.
    v.foreground = pixelOf(p.rgb) ^ pixelOf(p.xorRgb);
    v.function = GXxor;
  } else if (p.xorMode < 0) {
    // Flips every colour bit of what lies beneath, so a second identical draw undoes the first.
    v.foreground = g.trueColor ? (g.rMask | g.gMask | g.bMask) : pixelOf(0xffffff);
    v.function = GXxor;
  } else {
    v.foreground = pixelOf(p.rgb);
    v.function = GXcopy;
  }
  // Width 0 asks X for its thin one-pixel line, which servers may draw by a faster method than
  // width 1.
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
    // The upper edge cy2 becomes the X top. Both edges are inclusive, so cx1 10 and cx2 19 give a
    // width of 10.
    r.y = static_cast<short>(topOf(w, p.cy2));
    r.width = static_cast<unsigned short>(p.cx2 - p.cx1 + 1);
    r.height = static_cast<unsigned short>(p.cy2 - p.cy1 + 1);
    XSetClipRectangles(d, s.gc, 0, 0, &r, 1, Unsorted);
  } else {
    // Removes the clip of an earlier primitive, which would otherwise still apply.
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
          // Centres the square on the point: width 5 covers -2 to +2, width 4 covers -2 to +1.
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
      // Complex makes no promise about the outline's shape, so concave and self-crossing polygons
      // are allowed. X closes the path itself.
      if (xp.size() >= 3) XFillPolygon(d, dr, s.gc, xp.data(), static_cast<int>(xp.size()), Complex, CoordModeOrigin);
      break;
    }
    case VOK_PRIM_CIRCLE:
    case VOK_PRIM_CIRCLEF:
      if (pt.size() >= 2) {
        // Arcs are given by their bounding square, hence the corner at centre minus r and the side
        // 2r; angles count in 64ths of a degree.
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
      // Not topOf: X places the baseline just below the last ascent row, so h - y puts that row on
      // bottom-up row y.
      if (pt.size() >= 2)
        XDrawString(d, dr, s.gc, pt[0], w.h - pt[1], p.text.data(), static_cast<int>(p.text.size()));
      break;
    case VOK_PRIM_IMAGE: {
      // The image is built at the default depth, and X refuses to put it on a drawable of another
      // depth.
      if (pt.size() < 2 || p.w <= 0 || p.h <= 0 || s.depth != g.depth) break;
      XImage* img = XCreateImage(d, g.visual, static_cast<unsigned>(g.depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(p.w), static_cast<unsigned>(p.h), 32, 0);
      if (!img) break;
      // The row length is known only once the image exists. malloc is required because
      // XDestroyImage releases the data with free.
      img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(p.h)));
      if (!img->data) {
        XDestroyImage(img);
        break;
      }
      // 32-bit pixels in the host's byte order with 8-bit channels: written directly.
      bool direct = g.trueColor && img->bits_per_pixel == 32 && g.rBits == 8 && g.gBits == 8 && g.bBits == 8 &&
                    img->byte_order == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst);
      for (int row = 0; row < p.h; ++row) {
        int srcRow = p.h - 1 - row;  // pixels are stored bottom row first
        const uint8_t* src = p.pixels.data() + static_cast<size_t>(srcRow) * static_cast<size_t>(p.w) * 3;
        if (direct) {
          auto* dst = reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(row) * static_cast<size_t>(img->bytes_per_line));
          for (int col = 0; col < p.w; ++col, src += 3)
            dst[col] = (static_cast<uint32_t>(src[0]) << g.rShift) | (static_cast<uint32_t>(src[1]) << g.gShift) |
                       (static_cast<uint32_t>(src[2]) << g.bShift);
          continue;
        }
        for (int col = 0; col < p.w; ++col, src += 3)
          XPutPixel(img, col, row,
                    pixelOf((static_cast<uint32_t>(src[0]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[2]));
      }
      // The destination is the top-left corner: window height 100, y 10 and image height 20 give
      // row 70, so the last image row lands on 89.
      XPutImage(d, dr, s.gc, img, 0, 0, pt[0], w.h - pt[1] - p.h, static_cast<unsigned>(p.w),
                static_cast<unsigned>(p.h));
      XDestroyImage(img);
      break;
    }
    default:
      break;
  }
}

// Reads a rectangle whose lower-left corner is x, y into out, bottom row first with three bytes
// per pixel. out must hold ww * hh * 3 bytes. False means nothing was written.
bool xRead(WinRec& w, int x, int y, int ww, int hh, uint8_t* out) {
  if (!w.xs) return false;
  XGlobals& g = xg();
  Display* d = g.dpy;
  // Lets the server finish earlier drawing first, and brings map and position queries up to date.
  XSync(d, False);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w.xs->win, &a) || a.map_state != IsViewable) return false;
  int rx, ry;
  ::Window child;
  if (!XTranslateCoordinates(d, w.xs->win, RootWindow(d, g.screen), 0, 0, &rx, &ry, &child)) return false;
  // XGetImage fails for window parts outside the screen, so the entire window must lie on it, even
  // if the requested rectangle is small.
  if (rx < 0 || ry < 0 || rx + w.w > xScreenW() || ry + w.h > xScreenH()) return false;
  g.lastError = 0;
  XImage* img = XGetImage(d, w.xs->win, x, w.h - y - hh, static_cast<unsigned>(ww), static_cast<unsigned>(hh),
                          AllPlanes, ZPixmap);
  if (!img) return false;
  for (int row = 0; row < hh; ++row) {
    // The X image starts at the top: with hh 3, output row 0 takes image row 2.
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

// Copies the full picture one way or the other. If the back pixmap is missing or has the wrong
// size it is made first, so the copy then sees plain background.
void xCopyBuffers(WinRec& w, bool backToFront) {
  if (!w.xs) return;
  ensureBack(w);
  Display* d = xg().dpy;
  XState& s = *w.xs;
  XGCValues v;
  // An earlier XOR primitive leaves its function in the context, which would combine the two
  // pictures instead of copying.
  v.function = GXcopy;
  XChangeGC(d, s.gc, GCFunction, &v);
  XSetClipMask(d, s.gc, None);
  if (backToFront)
    XCopyArea(d, s.back, s.win, s.gc, 0, 0, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h), 0, 0);
  else
    XCopyArea(d, s.win, s.back, s.gc, 0, 0, static_cast<unsigned>(w.w), static_cast<unsigned>(w.h), 0, 0);
}

// Clears by replacement: dropping the pixmap forces ensureBack to make one filled with the current
// background.
void xClearBack(WinRec& w) {
  if (!w.xs) return;
  if (w.xs->back) {
    XFreePixmap(xg().dpy, w.xs->back);
    // Zeroing the id matters, as ensureBack would otherwise see a matching size and keep the freed
    // pixmap.
    w.xs->back = 0;
  }
  ensureBack(w);
}

}  // namespace vokwin

using namespace vokwin;

namespace {
void flushDisplay() {
  if (Display* d = xg().dpy) XFlush(d);
}
}  // namespace

extern "C" {

// A pointer variable, not a function, so calls go through it; the target does nothing until a
// display is open.
void (*vok_XFlush)(void) = flushDisplay;

// Opens the display and chooses the visual. Repeated calls return at once after a success, while a
// failed open leaves dpy null so that a later call tries again.
void vok_init_X11(void) {
  XGlobals& g = xg();
  if (g.dpy) return;
  g.dpy = XOpenDisplay(nullptr);
  if (!g.dpy) {
    std::fprintf(stderr, "vok_init_X11: cannot open display \"%s\"; windows are not shown\n",
                 XDisplayName(nullptr));
    return;
  }
  // The handler is process-wide and so also covers connections opened by the embedding program.
  XSetErrorHandler(errorHandler);
  g.screen = DefaultScreen(g.dpy);
  Visual* dv = DefaultVisual(g.dpy, g.screen);
  if (dv->c_class == TrueColor) {
    g.visual = dv;
    g.depth = DefaultDepth(g.dpy, g.screen);
    g.cmap = DefaultColormap(g.dpy, g.screen);
  } else {
    XVisualInfo vi;
    // The default visual is not true-colour, so a 24-bit one is looked for. It needs a colormap of
    // its own; failing that, the default visual is used and pixelOf allocates colours one by one.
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

int vok_X11_is_open(void) { return xg().dpy ? 1 : 0; }

Display* vok_XDisplay(void) { return xg().dpy; }

void vok_XSync(void) {
  if (Display* d = xg().dpy) XSync(d, False);
}

Visual* vok_XRGBVisual(void) { return xg().visual; }
int vok_XRGB_depth(void) { return xg().depth; }
Colormap vok_XRGB_colormap(void) { return xg().cmap; }

// Prefers an 8-bit PseudoColor visual and otherwise returns the default. vok_XCMap_depth repeats
// the same match so that the two answers belong together.
Visual* vok_XCMapVisual(void) {
  XGlobals& g = xg();
  if (!g.dpy) return nullptr;
  XVisualInfo vi;
  if (XMatchVisualInfo(g.dpy, g.screen, 8, PseudoColor, &vi)) return vi.visual;
  return DefaultVisual(g.dpy, g.screen);
}

int vok_XCMap_depth(void) {
  XGlobals& g = xg();
  if (!g.dpy) return 0;
  XVisualInfo vi;
  if (XMatchVisualInfo(g.dpy, g.screen, 8, PseudoColor, &vi)) return vi.depth;
  return DefaultDepth(g.dpy, g.screen);
}

Colormap vok_XCMap_colormap(void) {
  XGlobals& g = xg();
  if (!g.dpy) return 0;
  Visual* v = vok_XCMapVisual();
  if (v == DefaultVisual(g.dpy, g.screen)) return DefaultColormap(g.dpy, g.screen);
  // Created on first request and then reused, so repeated calls return the same colormap.
  if (!g.cmapOfCMapVisual) g.cmapOfCMapVisual = XCreateColormap(g.dpy, RootWindow(g.dpy, g.screen), v, AllocNone);
  return g.cmapOfCMapVisual;
}

// Nothing of ours is destroyed from here on, neither by the window records
// nor by the server when the connection closes (the embedding program may
// still show them; it can free them with XKillClient(AllTemporary)).
void vok_abandon_windows(void) {
  for (auto& e : state().windows)
    if (WinRec* w = e.second.get(); w && w->xs) w->xs->foreign = true;
  XGlobals& g = xg();
  if (!g.dpy) return;
  XSetCloseDownMode(g.dpy, RetainTemporary);
  XSync(g.dpy, False);
}

}  // extern "C"
