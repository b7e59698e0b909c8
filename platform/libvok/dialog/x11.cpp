// The X11 widget back end: every dialog is a top-level window of the window
// layer with its static texts, buttons, toggles, choices, number and text
// entries drawn in the "fixed" font and operated with the mouse and the
// keyboard. Xlib is used on the window layer's display under the graphics
// lock; events come through vok_wait_for_event, which gives the lock up while
// it waits.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_state.h"
#include "model.h"
#include "vok.h"
#include "../window/window_internal.h"

namespace vokdlg {

namespace {

// The dialog font on the window layer's display, loaded on first use.
struct Conn {
  Display* dpy = nullptr;
  XFontStruct* font = nullptr;
  // These values stand when the font can't be loaded. cw is the width of one character cell, asc
  // the distance from the top of a text line to its baseline, lh the height of a dialog line
  // including its padding.
  int cw = 6, asc = 10, lh = 13;
  Atom wm_delete = 0;
};

// Holds the graphics lock for a scope (the lock counts holds per thread).
struct Graphics {
  Graphics() { vok_get_graphics(); }
  ~Graphics() { vok_release_graphics(); }
  // A copy would release the lock a second time for a single acquisition.
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
};

// Returns the one Conn that all X11 back ends share by reference, or null when no display can be
// had. It is static, so the reference stays valid after the call.
Conn* dialog_connection() {
  static Conn c;
  Graphics g;
  if (!vok_X11_is_open()) vok_init_X11();
  Display* dpy = vok_XDisplay();
  if (!dpy) return nullptr;
  // A font and an atom belong to the display they came from, so both are fetched anew when the
  // window layer has changed its display.
  if (c.dpy != dpy) {
    c = Conn{};
    c.dpy = dpy;
    c.font = XLoadQueryFont(dpy, "fixed");
    if (c.font) {
      c.cw = c.font->max_bounds.width > 0 ? c.font->max_bounds.width : 6;
      c.asc = c.font->ascent;
      // The 6 extra pixels are room for frames. Rows inside a multi-line field are closer, at lh -
      // 4: with ascent 11 and descent 2, a dialog line is 19 pixels and a field row 15.
      c.lh = c.font->ascent + c.font->descent + 6;
    }
    c.wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  }
  return &c;
}

int g_wait_limit_ms = 0;  // 0: wait for the user as long as it takes

// A rectangle in window pixels, filled by layout() and read by both drawing and hit testing.
// Besides the values below, entry -2 marks the viewer area, which at() leaves out.
struct Box {
  int entry = -1;  // index in d.entries, -1 for text
  int x = 0, y = 0, w = 0, h = 0;
};

enum Colour { kBack, kFore, kField, kButton, kPressed, kFocus, kBad, kHilite, kCount };

// One back end serves one dialog. The window is made on first need and kept until destruction;
// close() only unmaps it. layout() turns the dialog's items into boxes_ and texts_, draw() paints
// them, and at() uses the same boxes to map a click to an entry. Events reach handle() through
// interact(), or on_event() when another loop reads them.
class X11 : public Backend {
 public:
  explicit X11(Conn& c) : c_(c) {}
  ~X11() override {
    Graphics g;
    if (gc_) XFreeGC(c_.dpy, gc_);
    if (id_ != VOK_NO_WINDOW) {
      // The handler holds a raw pointer to this object, so it is removed before the window is
      // closed.
      vok_set_event_handler(id_, nullptr, nullptr);
      vok_winclose_id(id_);
      XFlush(c_.dpy);
    }
  }
  const char* name() const override { return "x11"; }
  bool is_open(const Dialog&) const override { return mapped_; }
  int window_id(const Dialog&) const override { return id_ == VOK_NO_WINDOW ? -1 : id_; }

  void open(Dialog& d) override {
    Graphics g;
    ensure_window(d);
    if (mapped_) return;
    vok_map_window(id_);
    XRaiseWindow(c_.dpy, win_);
    XEvent ev;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // XSetInputFocus fails with an error on a window that isn't viewable, hence the wait for
    // MapNotify. It polls every 2 ms and gives up after 2 seconds, so a missing event can't hang
    // the caller.
    while (std::chrono::steady_clock::now() < end) {
      if (XCheckTypedWindowEvent(c_.dpy, win_, MapNotify, &ev)) break;
      XFlush(c_.dpy);
      poll(nullptr, 0, 2);
    }
    mapped_ = true;
    XSetInputFocus(c_.dpy, win_, RevertToParent, CurrentTime);
    draw(d);
  }
  void close(Dialog&) override {
    Graphics g;
    if (!win_ || !mapped_) return;
    // The window, its GC and its handler survive, so the next open() just maps the window again.
    vok_unmap_window(id_);
    XFlush(c_.dpy);
    mapped_ = false;
  }
  void redraw(Dialog& d) override {
    Graphics g;
    if (mapped_) draw(d);
  }
  void moved(Dialog& d) override {
    Graphics g;
    if (!win_) return;
    // lower_y() depends on height_, so the layout has to be current before the position is worked
    // out.
    layout(d);
    // The window layer's move acts on the current window. The caller's choice is saved and put
    // back around it; draw() does the same for the resize.
    int kept = vok_winget();
    vok_winset(id_);
    vok_winmove(screen_x(d), lower_y(d));
    vok_winset(kept);
    XFlush(c_.dpy);
  }
  void warp_to(Dialog& d, int entry) override {
    Graphics g;
    ensure_window(d);
    for (const Box& b : boxes_)
      if (b.entry == entry) {
        XWarpPointer(c_.dpy, 0, win_, 0, 0, 0, 0, b.x + b.w / 2, b.y + b.h / 2);
        // Done when the call returns: input that other clients send next finds the pointer moved.
        XSync(c_.dpy, False);
      }
  }

  // Runs the event loop until something happens that the caller must see. Gives 1 when the dialog
  // was acted on or has returned, and 0 when it is not mapped, the wait limit ran out, or the
  // pointer is outside in a mode that doesn't wait.
  int interact(Dialog& d) override {
    // A scripted answer serves the shown dialog as it serves a headless one.
    if (take_scripted_answer(d)) return 1;
    Graphics g;
    if (!mapped_) return 0;
    // The mode decides how long the loop holds on. From 2 up it gives up at once when no event is
    // pending and the pointer is outside; 3 and 4 also end when the pointer leaves; 4 makes
    // handle() return 0 after a key or an ordinary button press, so the loop goes on.
    int mode = blocking_mode(d);
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (mode >= 2 && !vok_peek_event() && !pointer_inside()) return 0;
      XEvent ev;
      // Events of other windows went to their handlers on the way.
      int id = next_event(&ev, start);
      if (id != id_) {
        // No X event has type 0, so it can serve as the mark for an expired limit.
        if (ev.type == 0) return 0;
        // The second window acts while this one waits; this one returns so
        // that its caller sees the change.
        Dialog* w2 = window2();
        // The comparison of names comes before the static_cast, because the second dialog may run
        // on another back end. Its own interact() isn't running here, so its pins are stored on
        // the spot.
        if (w2 && w2 != &d && w2->unit && w2->backend && id >= 0 && w2->backend->window_id(*w2) == id &&
            std::strcmp(w2->backend->name(), "x11") == 0 && static_cast<X11*>(w2->backend.get())->handle(*w2, ev, 1)) {
          store_pins(static_cast<def_unittype*>(w2->unit), *w2);
          return 1;
        }
        continue;
      }
      int r = handle(d, ev, mode);
      if (r) return 1;
      // Catches a press that ended the dialog while mode 4 turned the result of handle() into 0.
      if (d.returned) return 1;
    }
  }

  Box* box_of(int entry) {
    for (Box& b : boxes_)
      if (b.entry == entry) return &b;
    return nullptr;
  }
  Window window() const { return win_; }

 private:
  Conn& c_;
  int id_ = VOK_NO_WINDOW;  // the window layer's window
  Window win_ = 0;
  GC gc_ = nullptr;
  bool mapped_ = false;
  unsigned long px_[kCount] = {0};
  std::vector<Box> boxes_;
  struct Text {
    int x, y;
    std::string s;
    std::string colour;
  };
  std::vector<Text> texts_;
  int width_ = 100, height_ = 40;
  // A byte index into the text of the entry that has the focus. There is one for the whole window,
  // so whoever moves the focus must set it too, and edit() clamps it before use.
  size_t cursor_ = 0;  // cursor in the focused text

  static int blocking_mode(Dialog& d);

  // The window of the next event (its type 0 when the wait limit ran out).
  int next_event(XEvent* ev, std::chrono::steady_clock::time_point start) {
    if (g_wait_limit_ms > 0) {
      // The limit is tested only while no event is pending, so waiting input is delivered even
      // after the time is up. The clock starts in interact() and isn't reset by events.
      while (!vok_peek_event()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(g_wait_limit_ms)) {
          ev->type = 0;
          return VOK_NO_WINDOW;
        }
        // The lock counts holds, so a single release would not let other threads in. All holds are
        // given up for a sleep of at most 20 ms and then taken again in the same number.
        int held = vok_graphics_held();
        for (int i = 0; i < held; ++i) vok_release_graphics();
        pollfd p{ConnectionNumber(c_.dpy), POLLIN, 0};
        poll(&p, 1, 20);
        for (int i = 0; i < held; ++i) vok_get_graphics();
      }
    }
    return vok_wait_for_event(ev);
  }

  // Events that reach the window while another loop waits: redraws and the
  // map state; the rest is read by interact().
  static void on_event(XEvent* ev, void* self) {
    X11* b = static_cast<X11*>(self);
    if (!b->dialog_) return;
    // An exposure can come as a series of events; count is 0 on the last, so the window is painted
    // once per series.
    if (ev->type == Expose && ev->xexpose.count == 0 && b->mapped_) b->draw(*b->dialog_);
  }
  // Set when the window is made and not refreshed later, so the dialog must keep its address as
  // long as the window lives.
  Dialog* dialog_ = nullptr;

  bool pointer_inside() {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    // XQueryPointer gives False when the pointer is on another screen, which counts as outside.
    if (!XQueryPointer(c_.dpy, win_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    return wx >= 0 && wy >= 0 && wx < width_ && wy < height_;
  }

  unsigned long colour(const char* name, unsigned long fallback) {
    XColor exact, screen;
    Colormap cm = DefaultColormap(c_.dpy, DefaultScreen(c_.dpy));
    // The screen value holds the nearest colour the display can show, the exact one what the name
    // stands for; drawing needs the pixel of the former.
    if (XAllocNamedColor(c_.dpy, cm, name, &screen, &exact)) return screen.pixel;
    return fallback;
  }

  int screen_x(const Dialog& d) const { return d.x > 0 ? d.x : 0; }
  // Gives the top edge counted from the top of the screen. A y of zero or less is a distance from
  // the top, a positive y a distance of the lower edge from the bottom. On a screen 1080 high with
  // a 200 high dialog, y = -50 gives 50 and y = 100 gives 1080 - 100 - 200 = 780.
  int screen_y(const Dialog& d) const {
    int sh = DisplayHeight(c_.dpy, DefaultScreen(c_.dpy));
    int top = d.y <= 0 ? -d.y : sh - d.y - height_;
    return std::max(0, std::min(top, sh - height_));
  }
  // The window layer's screen position: lower left, counted up from the bottom.
  int lower_y(const Dialog& d) const {
    int sh = DisplayHeight(c_.dpy, DefaultScreen(c_.dpy));
    // Turns the clamped top edge round again: in the example of 780 above, 1080 - 780 - 200 = 100.
    return std::max(0, sh - screen_y(d) - height_);
  }

  // Makes the window, colours and GC once; later calls return at once. The layout comes first
  // because the window is opened with its size and position.
  void ensure_window(Dialog& d) {
    if (win_) return;
    layout(d);
    int scr = DefaultScreen(c_.dpy);
    unsigned long white = WhitePixel(c_.dpy, scr), black = BlackPixel(c_.dpy, scr);
    px_[kBack] = colour("gray85", white);
    px_[kFore] = black;
    px_[kField] = white;
    px_[kButton] = colour("gray75", white);
    px_[kPressed] = colour("gray55", black);
    px_[kFocus] = colour("blue", black);
    px_[kBad] = colour("red", black);
    px_[kHilite] = colour("yellow", white);
    // The window layer makes the window (unmapped until open) and keeps it in
    // its table; the current window of the caller stays current.
    int kept = vok_winget();
    vokwin::OpenArgs a;
    a.x = screen_x(d);
    a.y = lower_y(d);
    a.w = width_;
    a.h = height_;
    a.title = d.title;
    a.map = false;
    vokwin::WinRec& rec = vokwin::openWindow(a);
    vok_winset(kept);
    id_ = rec.id;
    win_ = static_cast<Window>(rec.xwin);
    XSetWindowBackground(c_.dpy, win_, px_[kBack]);
    gc_ = XCreateGC(c_.dpy, win_, 0, nullptr);
    if (c_.font) XSetFont(c_.dpy, gc_, c_.font->fid);
    dialog_ = &d;
    // Installed last, when the GC, the colours and dialog_ that on_event() relies on are in place.
    vok_set_event_handler(id_, &X11::on_event, this);
  }

  // Places every item: lines top to bottom, items left to right.
  void layout(Dialog& d) {
    boxes_.clear();
    texts_.clear();
    const int cw = c_.cw, lh = c_.lh, pad = 4;
    int x = pad, y = pad, line_h = lh, maxw = 0;
    // Ends a line: its width enters the maximum, and y moves down by the tallest item on it. It is
    // also called after the last item, which would otherwise not count in the size.
    auto newline = [&]() {
      maxw = std::max(maxw, x);
      x = pad;
      y += line_h;
      line_h = lh;
    };
    if (d.viewer) {
      int rows = d.viewer_height > 0 ? d.viewer_height : 20;
      Box b;
      b.entry = -2;
      b.x = x;
      b.y = y;
      b.w = 80 * cw;
      b.h = rows * (lh - 4) + 4;
      boxes_.push_back(b);
      x += b.w;
      line_h = b.h + 2;
      newline();
    }
    // ei only moves forward through the entries, which therefore have to be in the order of their
    // items. An item without an entry would use up the rest of the search.
    size_t ei = 0;
    for (size_t i = 0; i < d.layout.items.size(); ++i) {
      const Item& it = d.layout.items[i];
      switch (it.kind) {
        case ItemKind::Break: newline(); break;
        case ItemKind::Text: {
          texts_.push_back({x, y, it.text, it.colour});
          x += cw * static_cast<int>(it.text.size());
          break;
        }
        // The x of -1 is a placeholder. The text is set against the right edge once the width is
        // known, but its length is added here so that the line has room for it.
        case ItemKind::RightText: texts_.push_back({-1, y, it.text, it.colour}); x += cw * static_cast<int>(it.text.size()); break;
        case ItemKind::Zoom: {
          std::string s = shown_label(it.label, nullptr);
          texts_.push_back({x, y, s, it.colour});
          x += cw * static_cast<int>(s.size());
          break;
        }
        case ItemKind::Entry:
        case ItemKind::Button:
        case ItemKind::Help: {
          while (ei < d.entries.size() && d.entries[ei].item != static_cast<int>(i)) ++ei;
          if (ei >= d.entries.size()) break;
          const Entry& e = d.entries[ei];
          Box b;
          b.entry = static_cast<int>(ei);
          b.x = x;
          b.y = y;
          b.h = lh;
          std::string lab = shown_label(it.label, nullptr);
          // The fourth argument, when given, is a least width in characters for buttons and
          // choices.
          int widthc = it.eff_nargs >= 4 ? to_int(it.eff[3], 0, 80) : 0;
          switch (e.kind) {
            case 't': {
              int vis = e.lines;
              // The sign of the second argument doesn't matter here: -5 shows 5 rows. With lh 13
              // the box is 5 * 9 + 4 = 49 high, and draw_box() gets the rows back as (49 - 4) / 9
              // = 5.
              if (it.eff_nargs >= 2) vis = std::abs(to_int(it.eff[1], -1000, 1000));
              vis = std::max(1, std::min(vis, 12));
              b.w = cw * std::min(std::max(e.columns, 4), 100) + 6;
              b.h = vis * (lh - 4) + 4;
              break;
            }
            case 'n': case 's': b.w = cw * std::max(e.columns, 4) + 6; break;
            case 'b': {
              if (it.label.find('|') == std::string::npos) {
                b.w = cw * (static_cast<int>(lab.size()) + 3) + 4;
              } else {
                size_t longest = 0;
                // The box is sized for the longest alternative, so it keeps its width when the
                // choice changes.
                for (const std::string& a : label_alternatives(it.label, nullptr)) longest = std::max(longest, a.size());
                b.w = cw * static_cast<int>(std::max<size_t>(longest, static_cast<size_t>(widthc))) + 10;
              }
              break;
            }
            default: {
              // The same default labels are used in draw_box(); the two must agree or the text
              // won't fit its box.
              if (lab.empty()) lab = e.kind == 'r' ? "Ok" : e.kind == '?' ? "?" : "";
              b.w = cw * std::max(static_cast<int>(lab.size()), widthc) + 10;
              break;
            }
          }
          boxes_.push_back(b);
          x += b.w + cw;
          line_h = std::max(line_h, b.h + 2);
          break;
        }
        default: break;
      }
    }
    newline();
    width_ = std::max({maxw + pad, d.w > 0 ? d.w : 0, 60});
    height_ = std::max(y + pad, 20);
    // Now that width_ is final, the right-aligned texts get their real position.
    for (Text& t : texts_)
      if (t.x < 0) t.x = width_ - pad - cw * static_cast<int>(t.s.size());
  }

  void str(int x, int y, const std::string& s) {
    // XDrawString expects the baseline, so the ascent is added to the top of the line.
    XDrawString(c_.dpy, win_, gc_, x, y + c_.asc + 2, s.data(), static_cast<int>(s.size()));
  }

  void draw(Dialog& d) {
    if (!win_) return;
    // Laid out afresh on each drawing, since labels and sizes may have changed; the window is then
    // resized to match, and clicks are tested against the boxes just painted.
    layout(d);
    int kept = vok_winget();
    vok_winset(id_);
    vok_winresize(width_, height_, 1);
    vok_winset(kept);
    XSetForeground(c_.dpy, gc_, px_[kBack]);
    XFillRectangle(c_.dpy, win_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    for (const Text& t : texts_) {
      XSetForeground(c_.dpy, gc_, t.colour.empty() ? px_[kFore] : colour(t.colour == "em" ? "blue" : t.colour.c_str(), px_[kFore]));
      str(t.x, t.y, t.s);
    }
    for (const Box& b : boxes_) draw_box(d, b);
    XFlush(c_.dpy);
  }

  void frame(const Box& b, unsigned long fill, unsigned long edge) {
    XSetForeground(c_.dpy, gc_, fill);
    XFillRectangle(c_.dpy, win_, gc_, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h));
    XSetForeground(c_.dpy, gc_, edge);
    // XDrawRectangle covers one pixel more than the width and height it is given, so 1 is taken
    // off to keep the edge inside the box.
    XDrawRectangle(c_.dpy, win_, gc_, b.x, b.y, static_cast<unsigned>(b.w - 1), static_cast<unsigned>(b.h - 1));
  }

  void draw_box(Dialog& d, const Box& b) {
    if (b.entry == -2) {  // viewer text
      frame(b, px_[kField], px_[kFore]);
      XSetForeground(c_.dpy, gc_, px_[kFore]);
      int row = 0, rows = (b.h - 4) / (c_.lh - 4);
      size_t p = 0;
      // The test allows p to equal the size, so text that ends in a newline still yields its empty
      // last row. Rows beyond the box are not drawn, and columns are cut at the 80 the box was
      // sized for.
      while (p <= d.viewer_text.size() && row < rows) {
        size_t nl = d.viewer_text.find('\n', p);
        std::string ln = d.viewer_text.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
        str(b.x + 3, b.y + row * (c_.lh - 4) - 1, ln.substr(0, 80));
        ++row;
        if (nl == std::string::npos) break;
        p = nl + 1;
      }
      return;
    }
    const Entry& e = d.entries[static_cast<size_t>(b.entry)];
    const Item& it = d.item(e);
    bool focused = d.focus == b.entry;
    switch (e.kind) {
      case 't':
      case 'n':
      case 's': {
        frame(b, e.invalid ? px_[kHilite] : px_[kField], focused ? px_[kFocus] : px_[kFore]);
        XSetForeground(c_.dpy, gc_, e.invalid ? px_[kBad] : px_[kFore]);
        // An 's' entry shows its value; 't' and 'n' show the text as typed, which may not have
        // been committed yet.
        std::string s = e.kind == 's' ? std::to_string(e.value) : e.text;
        int row = 0, rows = std::max(1, (b.h - 4) / (c_.lh - 4)), cols = std::max(1, (b.w - 6) / c_.cw);
        size_t p = 0;
        while (row < rows) {
          size_t nl = s.find('\n', p);
          std::string ln = s.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
          str(b.x + 3, b.y + row * (c_.lh - 4) - 1, ln.substr(0, static_cast<size_t>(cols)));
          ++row;
          if (nl == std::string::npos) break;
          p = nl + 1;
        }
        if (focused) {
          size_t cur = std::min(cursor_, e.text.size());
          size_t ls = e.text.rfind('\n', cur ? cur - 1 : 0);
          int crow = static_cast<int>(std::count(e.text.begin(), e.text.begin() + static_cast<long>(cur), '\n'));
          int ccol = static_cast<int>(cur - (ls == std::string::npos || cur == 0 ? 0 : ls + 1));
          if (e.text.find('\n') == std::string::npos || ls == std::string::npos) ccol = static_cast<int>(cur) - (crow ? 0 : 0);
          XSetForeground(c_.dpy, gc_, px_[kFocus]);
          int cx = b.x + 3 + c_.cw * std::min(ccol, cols);
          int cy = b.y + 2 + crow * (c_.lh - 4);
          XDrawLine(c_.dpy, win_, gc_, cx, cy, cx, cy + c_.lh - 5);
        }
        break;
      }
      case 'b': {
        // A label without '|' is an on/off toggle, drawn as a square with its text beside it;
        // layout() uses the same test for the width.
        bool toggle = it.label.find('|') == std::string::npos;
        if (toggle) {
          Box sq{b.entry, b.x, b.y + 2, c_.lh - 4, c_.lh - 4};
          frame(sq, e.value > 0 ? px_[kPressed] : px_[kField], px_[kFore]);
          XSetForeground(c_.dpy, gc_, e.masked ? px_[kButton] : px_[kFore]);
          str(b.x + c_.lh, b.y, shown_label(it.label, nullptr));
        } else {
          frame(b, px_[kButton], focused ? px_[kFocus] : px_[kFore]);
          std::vector<std::string> alts = label_alternatives(it.label, nullptr);
          // Maps the value to a position in the list. The first argument is the base, and a
          // smaller second argument reverses the direction: for 3 and 7 a value of 5 is position
          // 2, for 7 and 3 it is also 2, counted down from 7.
          float base = it.eff_nargs >= 2 ? it.eff[0] : 0, dir = (it.eff_nargs >= 2 && it.eff[1] < it.eff[0]) ? -1 : 1;
          int k = to_int((e.value - base) * dir + 0.5f, 0, e.choices - 1);
          XSetForeground(c_.dpy, gc_, px_[kFore]);
          // A position that has no label is shown as its number.
          str(b.x + 5, b.y, k < static_cast<int>(alts.size()) ? alts[static_cast<size_t>(k)] : std::to_string(k));
        }
        break;
      }
      default: {
        frame(b, e.value > 0 ? px_[kPressed] : px_[kButton], px_[kFore]);
        std::string lab = shown_label(it.label, nullptr);
        if (lab.empty()) lab = e.kind == 'r' ? "Ok" : e.kind == '?' ? "?" : "";
        XSetForeground(c_.dpy, gc_, e.masked ? px_[kPressed] : px_[kFore]);
        str(b.x + 5, b.y, lab);
        break;
      }
    }
  }

  int at(int x, int y) const {
    // The right and lower edges are exclusive: a box at x = 10 with width 20 takes clicks from 10
    // to 29.
    for (const Box& b : boxes_)
      if (b.entry >= 0 && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return b.entry;
    return -1;
  }

  // Commits the focused entry through the input filter; false when a number was refused.
  bool commit(Dialog& d) {
    if (d.focus < 0) return true;
    Entry& e = d.entries[static_cast<size_t>(d.focus)];
    if (e.kind == 'n') {
      bool ok = d.set_text(e, e.text);
      if (!ok) XBell(c_.dpy, 0);
      return ok;
    }
    // Unlike a number, a refused text doesn't hold the caller up: the result is true either way.
    if (e.kind == 't') {
      e.aux2 = static_cast<float>(cursor_);
      if (!d.set_text(e, e.text) && e.invalid) XBell(c_.dpy, 0);  // refused: shown, the text stays
    }
    return true;
  }

  // Goes round the entries to the next one of kind 't' or 'n'. Adding n keeps the index valid when
  // nothing has the focus: from = -1 starts at entry 0. The last step comes back to from itself,
  // so a lone field keeps the focus, with the cursor at its end.
  void focus_next(Dialog& d, int from) {
    int n = static_cast<int>(d.entries.size());
    for (int k = 1; k <= n; ++k) {
      int i = (from + k + n) % n;
      char kd = d.entries[static_cast<size_t>(i)].kind;
      if (kd == 't' || kd == 'n') {
        d.focus = i;
        cursor_ = d.entries[static_cast<size_t>(i)].text.size();
        return;
      }
    }
  }

  // Commits the focused entry before the press, so that the action finds the typed value. A
  // refused number leaves the press undone, and a negative index, as for an entry that wasn't
  // found, does nothing.
  int press_index(Dialog& d, int i) {
    if (i < 0) return 0;
    if (!commit(d)) return 0;
    bool r = d.press(d.entries[static_cast<size_t>(i)]);
    draw(d);
    return r ? 1 : 0;
  }

  // Gives 1 when interact() should return to its caller and 0 when it should go on waiting.
  int handle(Dialog& d, XEvent& ev, int mode) {
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0) draw(d);
        return 0;
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == c_.wm_delete) return press_index(d, d.cancel_index());
        return 0;
      case LeaveNotify:
        return (mode == 3 || mode == 4) ? 1 : 0;
      case ButtonPress: {
        int i = at(ev.xbutton.x, ev.xbutton.y);
        // A button3 callback takes precedence over all entries, so the backward step of a choice
        // below is reached only when none is set.
        if (ev.xbutton.button == Button3 && switches().button3) {
          switches().button3();
          return 1;
        }
        if (i < 0) return 0;
        Entry& e = d.entries[static_cast<size_t>(i)];
        if (e.kind == 't' || e.kind == 'n') {
          // Leaving a field commits it; a refused number keeps the focus where it is.
          if (d.focus != i && !commit(d)) return 0;
          d.focus = i;
          const Box* b = box_of(i);
          size_t col = b ? static_cast<size_t>(std::max(0, (ev.xbutton.x - b->x - 3) / c_.cw)) : 0;
          cursor_ = std::min(col, e.text.size());
          draw(d);
          return 0;
        }
        if (e.kind == 'b' && ev.xbutton.button == Button3 && d.item(e).label.find('|') != std::string::npos) {
          // Steps back with wrap-around: with 4 choices, (0 + 4 - 1) % 4 is 3 and (2 + 4 - 1) % 4
          // is 1.
          d.choose(e, (to_int(e.value, 0, e.choices) + e.choices - 1) % e.choices);
          draw(d);
          return 1;
        }
        // In mode 4 the press still takes effect, but its result is dropped.
        return mode == 4 ? (press_index(d, i), 0) : press_index(d, i);
      }
      case KeyPress: return key(d, ev.xkey, mode);
      default: return 0;
    }
  }

  int key(Dialog& d, XKeyEvent& kev, int mode) {
    char buf[16] = {0};
    KeySym ks = 0;
    int n = XLookupString(&kev, buf, sizeof buf - 1, &ks, nullptr);
    bool ctrl = kev.state & ControlMask, alt = kev.state & Mod1Mask;
    d.last_alt = 0;
    int acted = 0;
    // The order of the tests matters. Return also yields a character, so Alt+Return has to be
    // caught before the Alt branch, which would look it up as a hot key.
    if (alt && (ks == XK_Return || ks == XK_KP_Enter)) {
      acted = press_index(d, d.ok_index());
    } else if (ks == XK_Escape || (ctrl && (ks == XK_Return || ks == XK_KP_Enter))) {
      acted = press_index(d, d.cancel_index());
    } else if (alt && n == 1) {
      d.last_alt = static_cast<signed char>(buf[0]);
      acted = press_index(d, d.find_hotkey(buf[0]));
      if (!acted) acted = 1;  // the caller reads vok_alt_cmd
    } else if (ks == XK_F1) {
      vokdlg::run_help(d);
      acted = 1;
    } else if (ks > XK_F1 && ks <= XK_F35) {
      // The other function keys are the program's in a dialog too (F12 of
      // the command menu while the editor's windows are hidden).
      vok_do_function_key_cmd(static_cast<int>(ks - XK_F1) + 1);
      acted = 1;
    } else if (ks == XK_Tab || ks == XK_ISO_Left_Tab) {
      // A refused number keeps the focus, so the user can't tab away from it.
      if (!commit(d)) return 0;
      focus_next(d, d.focus);
      draw(d);
      acted = 1;
    } else if (d.focus >= 0) {
      acted = edit(d, d.entries[static_cast<size_t>(d.focus)], ks, buf, n, ctrl);
    }
    return mode == 4 ? 0 : acted;
  }

  // Changes e.text directly; the input filter sees the result only on commit or after an external
  // edit. Returns 1 for a committed Return and for a query, otherwise 0.
  int edit(Dialog& d, Entry& e, KeySym ks, const char* buf, int n, bool ctrl) {
    std::string& t = e.text;
    // The text may have been replaced since the last key, and the erase and insert calls below
    // need an index within it.
    cursor_ = std::min(cursor_, t.size());
    bool multi = e.kind == 't' && e.lines > 1;
    if (ks == XK_Return || ks == XK_KP_Enter) {
      if (multi) {
        insert(d, e, "\n");
        return 0;
      }
      bool ok = commit(d);
      draw(d);
      return ok ? 1 : 0;
    }
    // With text input off, plain characters, BackSpace and Delete only ring the bell. Return was
    // dealt with above, so the entry can still be committed.
    if (!switches().text_input && !(ctrl || ks == XK_Left || ks == XK_Right || ks == XK_Home || ks == XK_End)) {
      XBell(c_.dpy, 0);
      return 0;
    }
    if (ctrl) {
      switch (ks) {
        case XK_a: cursor_ = line_start(t, cursor_); break;
        case XK_e: cursor_ = line_end(t, cursor_); break;
        case XK_b: if (cursor_) --cursor_; break;
        case XK_f: if (cursor_ < t.size()) ++cursor_; break;
        case XK_h: if (cursor_) t.erase(--cursor_, 1); break;
        case XK_r: if (cursor_ < t.size()) t.erase(cursor_, 1); break;
        case XK_k: t.erase(cursor_, line_end(t, cursor_) - cursor_); break;
        case XK_t: cursor_ = 0; break;
        case XK_z: cursor_ = t.size(); break;
        case XK_j: external_edit(d, e); break;
        case XK_q: vokdlg::run_query(d, word_at(t, cursor_)); return 1;
        default: return 0;
      }
      draw(d);
      return 0;
    }
    switch (ks) {
      case XK_BackSpace: if (cursor_) t.erase(--cursor_, 1); break;
      case XK_Delete: if (cursor_ < t.size()) t.erase(cursor_, 1); break;
      case XK_Left: if (cursor_) --cursor_; break;
      case XK_Right: if (cursor_ < t.size()) ++cursor_; break;
      case XK_Home: cursor_ = line_start(t, cursor_); break;
      case XK_End: cursor_ = line_end(t, cursor_); break;
      default:
        // The unsigned cast lets characters above 127 through; as signed values they would be
        // negative and fail the test. Control characters and 127 are dropped.
        if (n == 1 && static_cast<unsigned char>(buf[0]) >= 32 && buf[0] != 127) {
          insert(d, e, std::string(1, buf[0]));
          return 0;
        }
        return 0;
    }
    draw(d);
    return 0;
  }

  void insert(Dialog& d, Entry& e, const std::string& s) {
    // All or nothing: a string that would exceed the capacity is refused whole. With capacity 80,
    // an 80th character is taken and an 81st rings the bell.
    if (static_cast<int>(e.text.size() + s.size()) > e.capacity) {
      XBell(c_.dpy, 0);
      return;
    }
    e.text.insert(cursor_, s);
    cursor_ += s.size();
    draw(d);
  }

  static size_t line_start(const std::string& t, size_t c) {
    // The search starts before the cursor, so a newline right at the cursor ends this line and
    // doesn't start it. In "ab\ncd", 4 gives 3 and 2 gives 0. At 0 there is nothing to search, and
    // c - 1 would wrap.
    size_t p = c ? t.rfind('\n', c - 1) : std::string::npos;
    return p == std::string::npos ? 0 : p + 1;
  }
  static size_t line_end(const std::string& t, size_t c) {
    size_t p = t.find('\n', c);
    return p == std::string::npos ? t.size() : p;
  }
  // The run of letters, digits and underscores around the cursor: in "plot_x+1", position 3 gives
  // "plot_x". Empty when there is none on either side.
  static std::string word_at(const std::string& t, size_t c) {
    size_t a = c, b = c;
    auto w = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    while (a > 0 && w(t[a - 1])) --a;
    while (b < t.size() && w(t[b])) ++b;
    return t.substr(a, b - a);
  }

  void external_edit(Dialog& d, Entry& e) {
    std::string out;
    if (edit_externally(e.text, &out)) {
      d.set_text(e, out);
      // The new text may be shorter than the old one.
      cursor_ = std::min(cursor_, e.text.size());
    } else {
      XBell(c_.dpy, 0);
    }
  }
};

int X11::blocking_mode(Dialog& d) { return vokdlg::blocking_mode_of(d); }

}  // namespace

std::unique_ptr<Backend> make_x11_backend() {
  Conn* c = dialog_connection();
  // Without a display there is no back end, and the caller gets null.
  if (!c) return nullptr;
  return std::make_unique<X11>(*c);
}

// In milliseconds, for all dialogs of this back end. Zero or less waits without limit.
void set_x11_wait_limit(int ms) { g_wait_limit_ms = ms; }

// Gives an entry's rectangle in window pixels, as of the latest layout. False, with the outputs
// untouched, when the dialog has no X11 back end or the entry has no box, as before the window is
// first made.
bool x11_widget_rect(Dialog& d, int entry, unsigned long* window, int* x, int* y, int* w, int* h) {
  auto* b = dynamic_cast<X11*>(d.backend.get());
  if (!b) return false;
  Box* box = b->box_of(entry);
  if (!box) return false;
  *window = b->window();
  *x = box->x;
  *y = box->y;
  *w = box->w;
  *h = box->h;
  return true;
}

}  // namespace vokdlg
