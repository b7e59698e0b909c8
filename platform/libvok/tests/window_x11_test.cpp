// The window layer on the private Xvfb display: pixels read back with
// XGetImage, real input events from XTest, EPS of a window through ghostscript,
// and the recording back end against the X back end.
#include <gtest/gtest.h>  // before Xlib

#include "vok.h"
#include "window_test_util.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using vokt::Image;
using vokt::pixelAt;


namespace {

constexpr uint32_t kWhite = 0xffffff, kBlack = 0x000000, kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;

// A window of the recording back end, opened before the display, for comparisons.
int gRecordWindow = VOK_NO_WINDOW;

// Runs once before the first test. The order matters: the window opened ahead of vok_init_X11
// belongs to the recording back end, while those opened later, batch mode aside, are X windows. A
// fatal failure here keeps gtest from running the tests.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    vok_set_background(1);
    gRecordWindow = vok_open_window(0, 0, 160, 120, "recording");
    vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
  }
};
// The initializer registers the environment before main starts the tests. gtest owns the object
// and deletes it.
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// Windows side by side so that none covers another.
int gNextX = 20;

// Opens a window, makes it current for the many calls that name no window, and closes it at the
// end of the scope. Each place is the last one plus the width plus 20: a first window 160 wide at
// 20 puts the next at 200, and beyond 1300 the row starts again at 20.
struct XWin {
  int id;
  XWin(int w, int h, const char* title = "x11 test") {
    vok_set_background(1);
    id = vok_open_window(gNextX, 200, w, h, title);
    gNextX += w + 20;
    if (gNextX > 1300) gNextX = 20;
    vok_winset(id);
  }
  ~XWin() { vok_winclose_id(id); }
  Window xw() const { return vok_XWindow_of(id); }
};

Display* dpy() { return vok_XDisplay(); }

// Both corners belong to the counted rectangle, and y counts up from the bottom as in the buffer
// of readWindow.
int countColor(const std::vector<uint8_t>& buf, int w, int x0, int y0, int x1, int y1, uint32_t c) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += pixelAt(buf, w, x, y) == c;
  return n;
}

// Takes events for up to ms milliseconds, without blocking when none is queued,
// until done(event, window id) says so; then those still queued.
bool pump(const std::function<bool(XEvent&, int)>& done, int ms = 3000) {
  // The steady clock keeps the limit in place when the system time is changed.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    vok_XSync();
    if (vok_peek_event()) {
      XEvent e;
      int id = vok_wait_for_event(&e);
      // By now the installed handlers and hooks can have run, so a test may ignore the event and
      // let done look at a counter that its handler raises.
      if (done(e, id)) return true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // What is queued when the time is up still counts: a descheduled test
  // would skip the events it caused.
  // Only what is queued now: handling an event may queue another.
  vok_XSync();
  Display* d = vok_XDisplay();
  // The count is taken once, from Xlib's own queue, without reading the connection. With 3 events
  // queued at most 3 are taken, even if handling one of them adds a fourth; the peek ends the loop
  // early when fewer are left.
  for (int k = d ? XEventsQueued(d, QueuedAlready) : 0; k > 0 && vok_peek_event(); --k) {
    XEvent e;
    int id = vok_wait_for_event(&e);
    if (done(e, id)) return true;
  }
  return false;
}

// The answer is always false, so this takes events for the full 100 ms. Late events from opening
// windows or from earlier input are used up before a test makes its own.
void drain() {
  pump([](XEvent&, int) { return false; }, 100);
}

// Root coordinates of an X-pixel of a window.
void rootOf(Window w, int x, int y, int* rx, int* ry) {
  Window child;
  XTranslateCoordinates(dpy(), w, DefaultRootWindow(dpy()), x, y, rx, ry, &child);
}

// Here (x, y) counts down from the window's top, as X does. XTest places the pointer on the
// screen, so the point is first translated to root coordinates. XSync returns once the server has
// handled the motion, so a press sent next happens at the new place.
void movePointer(Window w, int x, int y) {
  int rx, ry;
  rootOf(w, x, y, &rx, &ry);
  XTestFakeMotionEvent(dpy(), DefaultScreen(dpy()), rx, ry, CurrentTime);
  XSync(dpy(), False);
}

// Press and release are separate calls so that a test can hold a button. The server keeps the
// button down across tests until it is released, so every press needs its release.
void button(unsigned b, bool down) {
  XTestFakeButtonEvent(dpy(), b, down, CurrentTime);
  XSync(dpy(), False);
}

// XTest wants a keycode, which names the key and not its shift level. For a shifted symbol the
// test has to hold Shift_L itself. As with buttons, a key stays down until its release is sent.
void key(KeySym ks, bool down) {
  XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), ks), down, CurrentTime);
  XSync(dpy(), False);
}

// Key events go by the input focus, so tests call this before they send keys. The window must be
// viewable by then, or the server answers with a BadMatch error.
void focus(Window w) {
  XSetInputFocus(dpy(), w, RevertToParent, CurrentTime);
  XSync(dpy(), False);
}

// One drawing of every primitive kind.
void drawEveryKind() {
  // Coordinates count up from the bottom. The shapes stay inside 160 x 120, the size of both
  // windows that get this drawing, and lie apart from each other, so a pixel checked in a test
  // tells about one primitive.
  vok_color(1);
  vok_clear();
  vok_color(2);
  vok_rectfi(10, 10, 29, 29);  // red square
  vok_color(4);
  vok_move2i(40, 50);
  vok_draw2i(100, 50);  // blue horizontal line
  int tri[] = {40, 60, 80, 60, 40, 100};
  vok_color(3);
  vok_polf2i(3, tri);  // green triangle
  vok_color(6);
  vok_circf(130, 90, 12);  // magenta disc
  vok_color(7);
  vok_pnt2i(5, 110);  // cyan point
  vok_color(0);
  vok_font(8);
  vok_cmov2i(100, 10);
  vok_charstr("XX");  // black text
  vok_font(3);
  // The sample 200 is 0xc8, so the block reads back as 0xc8c8c8. Each of the 2 x 2 samples fills 5
  // x 5 pixels.
  unsigned char plane[4] = {200, 200, 200, 200};
  vok_Xrectwrite(140, 10, 2, 2, 0, 0, 2, 2, 5, 0, plane);  // a 10 x 10 grey block
  vok_draw_tile(10, 60, 30, 80, 5, 1, 0);  // yellow tile
  vok_color(2);
  vok_dashed(1);
  vok_move2i(10, 115);
  vok_draw2i(60, 115);  // dashed red line
  vok_dashed(0);
}

}  // namespace

TEST(VokX11, EachPrimitiveKindLandsWhereItWasDrawn) {
  XWin win(160, 120);
  drawEveryKind();
  auto b = vokt::readWindow(160, 120);
  // Both corners are filled: 29 - 10 + 1 = 20 pixels a side, 400 in all. The two white pixels
  // checked next lie one step outside the right and bottom edges.
  EXPECT_EQ(countColor(b, 160, 10, 10, 29, 29, kRed), 400);
  EXPECT_EQ(pixelAt(b, 160, 30, 20), kWhite);
  EXPECT_EQ(pixelAt(b, 160, 20, 9), kWhite);
  // Both ends of the line are drawn: 100 - 40 + 1 = 61 pixels.
  EXPECT_EQ(countColor(b, 160, 40, 50, 100, 50, kBlue), 61);
  EXPECT_EQ(pixelAt(b, 160, 70, 51), kWhite);
  // The slanted side of the triangle runs where x + y = 140. (45, 65) sums to 110 and is inside;
  // (75, 95) sums to 170 and is outside.
  EXPECT_EQ(pixelAt(b, 160, 45, 65), kGreen);
  EXPECT_EQ(pixelAt(b, 160, 75, 95), kWhite);
  EXPECT_EQ(pixelAt(b, 160, 130, 90), 0xff00ffu);
  // The disc reaches up to 90 + 12 = 102, so row 104 is clear of it.
  EXPECT_EQ(pixelAt(b, 160, 130, 104), kWhite);
  EXPECT_EQ(pixelAt(b, 160, 5, 110), 0x00ffffu);
  // The glyph shapes depend on the server's font, so only a lower bound is asked for.
  EXPECT_GT(countColor(b, 160, 100, 10, 120, 30, kBlack), 20);  // the glyphs of "XX"
  EXPECT_EQ(countColor(b, 160, 100, 0, 120, 9, kBlack), 0);    // nothing below the text cell
  EXPECT_EQ(countColor(b, 160, 140, 10, 149, 19, 0xc8c8c8), 100);
  EXPECT_EQ(pixelAt(b, 160, 20, 70), 0xffff00u);
  EXPECT_EQ(pixelAt(b, 160, 10, 70), kWhite);  // the tile's left rim in colour 1
  EXPECT_EQ(pixelAt(b, 160, 30, 70), kBlack);  // its right rim in colour 0
  std::string dashes;
  // The pattern starts with the line at x = 10: four pixels on, four off, so 10 to 13 are red and
  // 14 to 17 are white.
  for (int x = 10; x < 26; ++x) dashes += pixelAt(b, 160, x, 115) == kRed ? '#' : '.';
  EXPECT_EQ(dashes, "####....####....");
}

TEST(VokX11, RecordingBackEndGivesTheSamePrimitivesAndPixels) {
  XWin win(160, 120);
  vok_record_primitives(win.id, 1);
  vok_winset(win.id);
  drawEveryKind();
  vok_winset(gRecordWindow);
  drawEveryKind();
  int n = vok_recorded_count(win.id);
  ASSERT_GT(n, 10);
  // Equal counts are required first because the loop below walks both lists with one index.
  ASSERT_EQ(vok_recorded_count(gRecordWindow), n);
  for (int i = 0; i < n; ++i) {
    vok_prim a{}, r{};
    ASSERT_EQ(vok_recorded_prim(win.id, i, &a), 1);
    ASSERT_EQ(vok_recorded_prim(gRecordWindow, i, &r), 1);
    EXPECT_EQ(a.kind, r.kind) << i;
    EXPECT_EQ(a.color, r.color) << i;
    EXPECT_EQ(a.rgb, r.rgb) << i;
    EXPECT_EQ(a.xor_mode, r.xor_mode) << i;
    EXPECT_EQ(a.dashed, r.dashed) << i;
    EXPECT_EQ(a.font, r.font) << i;
    EXPECT_EQ(a.clip, r.clip) << i;
    // pts holds n pairs of x and y, hence 2 * n numbers. Copying them into vectors compares the
    // values; the two windows' pointers would differ.
    EXPECT_EQ(std::vector<int>(a.pts, a.pts + 2 * a.n), std::vector<int>(r.pts, r.pts + 2 * r.n)) << i;
    EXPECT_STREQ(a.text, r.text) << i;
    EXPECT_EQ(a.w, r.w) << i;
    EXPECT_EQ(a.h, r.h) << i;
    EXPECT_EQ(a.aux, r.aux) << i;
  }
  // The memory frame buffer follows the server's pixel rules: outside the text
  // and the disc, whose glyphs and arc the server draws its own way, every pixel agrees.
  vok_winset(win.id);
  auto x = vokt::readWindow(160, 120);
  vok_winset(gRecordWindow);
  std::vector<uint8_t> r(160 * 120 * 3);
  ASSERT_EQ(vok_read_rgb_rect(r.data(), 160, 120), 1);
  int differ = 0;
  for (int y = 0; y < 120; ++y)
    for (int xx = 0; xx < 160; ++xx) {
      // The boxes leave some margin: the disc of radius 12 around (130, 90) is skipped 14 pixels
      // to each side, x 116 to 144 and y 76 to 104. Of the 19200 pixels, 480 for the text and 841
      // for the disc are left out, so 17879 must agree.
      bool text = xx >= 100 && xx < 120 && y >= 6 && y < 30;
      bool disc = xx >= 116 && xx <= 144 && y >= 76 && y <= 104;
      if (!text && !disc && pixelAt(x, 160, xx, y) != pixelAt(r, 160, xx, y)) ++differ;
    }
  EXPECT_EQ(differ, 0);
}

namespace {
// Record of the last press seen by clickHandler, which receives it through the data pointer. count
// lets a test wait for the next press without looking at the event.
struct Clicked {
  int count = 0;
  int type = 0;
  float x = 0, y = 0;
  unsigned button = 0;
  uint64_t key = 0;
};
void clickHandler(XEvent* e, void* data) {
  auto* c = static_cast<Clicked*>(data);
  // Other events reach the handler too, such as the release after a press; they must not raise
  // count.
  if (e->type != ButtonPress && e->type != KeyPress) return;
  ++c->count;
  c->type = e->type;
  if (e->type == ButtonPress) {
    c->button = e->xbutton.button;
    vok_pix_to_dat2f(e->xbutton.x, e->xbutton.y, &c->x, &c->y);
  } else {
    // Index 0 asks for the unshifted symbol of the key, whatever modifiers are held.
    c->key = XLookupKeysym(&e->xkey, 0);
    vok_pix_to_dat2f(e->xkey.x, e->xkey.y, &c->x, &c->y);
  }
}
}  // namespace

TEST(VokX11, XTestPressReachesTheHandlerInDataCoordinates) {
  XWin win(200, 100);
  vok_set_data_rect(0, 10, 0, 5);
  Clicked got;
  vok_set_event_handler(win.id, clickHandler, &got);
  drain();
  // A pixel stands for its centre: x is (50 + 0.5) / 200 * 10 = 2.525. Row 20 from the top is row
  // 100 - 1 - 20 = 79 from the bottom, so y is (79 + 0.5) / 100 * 5 = 3.975.
  movePointer(win.xw(), 50, 20);  // X pixel (50, 20): data (2.525, 3.975)
  button(1, true);
  button(1, false);
  ASSERT_TRUE(pump([&](XEvent&, int) { return got.count >= 1; }));
  EXPECT_EQ(got.type, ButtonPress);
  EXPECT_EQ(got.button, 1u);
  EXPECT_NEAR(got.x, 2.525f, 1e-4);
  EXPECT_NEAR(got.y, 3.975f, 1e-4);
  int ix, iy;
  vok_dat_to_pix2i(&ix, &iy, got.x, got.y);
  EXPECT_EQ(ix, 50);
  EXPECT_EQ(iy, 20);
  // A key press at another place.
  focus(win.xw());
  movePointer(win.xw(), 150, 90);
  key(XK_q, true);
  key(XK_q, false);
  ASSERT_TRUE(pump([&](XEvent&, int) { return got.count >= 2; }));
  EXPECT_EQ(got.type, KeyPress);
  EXPECT_EQ(got.key, static_cast<uint64_t>(XK_q));
  // By the same rule (150 + 0.5) / 200 * 10 = 7.525, and row 90 is row 9 from the bottom, (9 +
  // 0.5) / 100 * 5 = 0.475.
  EXPECT_NEAR(got.x, 7.525f, 1e-4);
  EXPECT_NEAR(got.y, 0.475f, 1e-4);
  // got is destroyed before win, since locals go in reverse order, so the handler that writes to
  // it has to be removed while both still exist.
  vok_set_event_handler(win.id, nullptr, nullptr);
  drain();
}

TEST(VokX11, KeysOfEventsAndKeysHeldWithAClick) {
  XWin win(120, 80);
  drain();
  focus(win.xw());
  movePointer(win.xw(), 30, 30);
  key(XK_d, true);
  XEvent e;
  int id = VOK_NO_WINDOW;
  // The event is copied out because ev lives in pump and is gone when it returns.
  ASSERT_TRUE(pump([&](XEvent& ev, int i) { id = i; e = ev; return ev.type == KeyPress; }));
  EXPECT_EQ(id, win.id);
  EXPECT_EQ(vok_XGetKey(), static_cast<uint64_t>('d'));
  // A press while 'd' is held: the key held with it.
  button(1, true);
  ASSERT_TRUE(pump([&](XEvent& ev, int) { return ev.type == ButtonPress; }));
  EXPECT_EQ(vok_XGetKey(), static_cast<uint64_t>('d'));
  // This asks for the state of the keys and not for an event: 1 while 'd' is down, and 0 once its
  // release has been taken.
  long keys[] = {XK_d};
  EXPECT_EQ(vok_XQueryKeys(1, keys), 1);
  button(1, false);
  key(XK_d, false);
  ASSERT_TRUE(pump([&](XEvent& ev, int) { return ev.type == KeyRelease; }));
  EXPECT_EQ(vok_XQueryKeys(1, keys), 0);
  int held[3];
  vok_query_buttons(held);
  EXPECT_EQ(held[0], 0);
  // Once the event's key was read, vok_XGetKey takes a queued key press without waiting.
  vok_XGetKey();
  key(XK_Escape, true);
  key(XK_Escape, false);
  EXPECT_EQ(vok_XGetKey(), static_cast<uint64_t>(XK_Escape));
  EXPECT_EQ(vok_XGetKey(), 0u);
  // Shifted keys give their shifted symbol; Alt keys their character.
  key(XK_Shift_L, true);
  key(XK_3, true);
  key(XK_3, false);
  key(XK_Shift_L, false);
  // The key is read only for a KeyPress, thanks to the order of the && operands. The press of
  // Shift_L comes first and does not match, so the wait goes on to the 3. This expects a layout
  // with # on Shift+3, as on a US keyboard.
  ASSERT_TRUE(pump([&](XEvent& ev, int) { return ev.type == KeyPress && vok_XGetKey() == XK_numbersign; }));
  key(XK_Alt_L, true);
  key(XK_m, true);
  int alt = 0;
  // Events before the Alt+m press, that of Alt itself included, must give 0, since the wait ends
  // at the first other value and that has to be 'm'.
  ASSERT_TRUE(pump([&](XEvent& ev, int) {
    alt = vok_alt_key_of(&ev);
    return alt != 0;
  }));
  EXPECT_EQ(alt, 'm');
  key(XK_m, false);
  key(XK_Alt_L, false);
  drain();
}

TEST(VokX11, EscIsTheUserBreakAtMostEvery200ms) {
  vok_init();  // this thread becomes the main thread
  XWin win(60, 40);
  drain();
  focus(win.xw());
  movePointer(win.xw(), 5, 5);
  key(XK_Escape, true);
  key(XK_Escape, false);
  vok_XSync();
  EXPECT_EQ(vok_check_user_break(), 1);
  key(XK_Escape, true);
  key(XK_Escape, false);
  vok_XSync();
  EXPECT_EQ(vok_check_user_break(), 0);  // polled again at once: not read yet
  // 220 ms is safely past the 200 ms limit. The second Esc stayed queued through the early poll,
  // so it is still found now.
  std::this_thread::sleep_for(std::chrono::milliseconds(220));
  EXPECT_EQ(vok_check_user_break(), 1);
  key(XK_Escape, true);
  key(XK_Escape, false);
  vok_XSync();
  // Waiting past the limit first makes sure that the 0 from the other thread is due to the thread
  // and not to the time. The last poll then finds the same Esc, which shows that the other thread
  // did not use it up.
  std::this_thread::sleep_for(std::chrono::milliseconds(220));
  int breaks = -1;
  std::thread([&] { breaks = vok_check_user_break(); }).join();
  EXPECT_EQ(breaks, 0);  // only the main thread reads the keyboard
  EXPECT_EQ(vok_check_user_break(), 1);
  drain();
}

TEST(VokX11, MovedWindowsReportTheirPlace) {
  XWin win(60, 40);
  // Neither this call nor vok_getorigin names a window; both work on the current one, which XWin
  // has set.
  vok_winmove(333, 444);
  int x, y;
  vok_getorigin(&x, &y);
  EXPECT_EQ(x, 333);
  EXPECT_EQ(y, 444);
  drain();
}

namespace {
int gF1Calls = 0;
void onF1() { ++gF1Calls; }
}  // namespace

TEST(VokX11, FunctionKeysRunTheirCommand) {
  XWin win(80, 60);
  drain();
  focus(win.xw());
  movePointer(win.xw(), 10, 10);
  vok_register_function_key_cmd(1, onF1);
  key(XK_F1, true);
  key(XK_F1, false);
  int fk = 0;
  ASSERT_TRUE(pump([&](XEvent& ev, int) {
    // Asked for each event as it is taken. pump stops at the key press, so fk keeps the answer for
    // that event.
    fk = vok_function_key();
    return ev.type == KeyPress;
  }));
  EXPECT_EQ(fk, 1);
  // Finding the key does not run its command; this call does, which is why the counter stands at
  // exactly 1 afterwards.
  vok_do_function_key_cmd(fk);
  EXPECT_EQ(gF1Calls, 1);
  vok_register_function_key_cmd(1, nullptr);
  drain();
}

TEST(VokX11, PutBackAndRemovalOfEvents) {
  XWin a(80, 60), b(80, 60);
  drain();
  for (Window w : {a.xw(), b.xw()}) {
    movePointer(w, 10, 10);
    button(1, true);
    button(1, false);
  }
  vok_XSync();
  int keep[] = {a.id};
  // The mask includes crossing and motion events because moving the pointer from one window to the
  // other makes those as well. Events of the listed windows stay, so only the click in a should be
  // left.
  vok_remove_events1_except(ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                                PointerMotionMask,
                            1, keep);
  std::vector<int> presses;
  pump([&](XEvent& ev, int id) {
    if (ev.type == ButtonPress) presses.push_back(id);
    // Never being done makes pump use the full 300 ms, so a press of b that slipped through would
    // be seen too.
    return false;
  }, 300);
  EXPECT_EQ(presses, std::vector<int>{a.id});
  // An event put back comes first from the next wait.
  XEvent e{};
  // Only the type, window and button are filled in; the window is what leads back to the id that
  // the wait returns.
  e.type = ButtonPress;
  e.xbutton.window = b.xw();
  e.xbutton.button = 3;
  vok_put_back_event(&e);
  ASSERT_EQ(vok_peek_event(), 1);
  XEvent got;
  EXPECT_EQ(vok_wait_for_event(&got), b.id);
  EXPECT_EQ(got.type, ButtonPress);
  EXPECT_EQ(got.xbutton.button, 3u);
  // Removing the motion of one window keeps the other's.
  movePointer(a.xw(), 20, 20);
  movePointer(a.xw(), 21, 21);
  movePointer(b.xw(), 20, 20);
  movePointer(b.xw(), 21, 21);
  // The motions have to be queued before the removal, as one that arrives later would still be
  // delivered.
  vok_XSync();
  vok_remove_events(PointerMotionMask, a.id);
  int motionA = 0, motionB = 0;
  pump([&](XEvent& ev, int id) {
    // The conditional picks the counter itself, and the ++ then raises the one chosen.
    if (ev.type == MotionNotify) (id == a.id ? motionA : motionB)++;
    return false;
  }, 300);
  EXPECT_EQ(motionA, 0);
  EXPECT_GT(motionB, 0);
}

namespace {
// These hooks get a window id but no data pointer, unlike clickHandler, so they leave their
// results in globals that the test resets before each step.
int gExposed = 0, gExposedId = 0;
void onExpose(int id) {
  ++gExposed;
  gExposedId = id;
}
int gResized = 0;
void onResize(int) { ++gResized; }
int gHandlerTakes = VOK_NO_WINDOW;
// 1 means that the window has been dealt with, 0 leaves it to its own expose method.
int exposeHandler(int id) { return id == gHandlerTakes ? 1 : 0; }
}  // namespace

TEST(VokX11, ExposeAndResizeRunTheirHooks) {
  XWin win(100, 80);
  vok_set_expose_method(win.id, onExpose);
  vok_set_resize_notify_method(win.id, onResize);
  drain();
  // Opening the window can already have called the method, so the count starts over after the
  // drain.
  gExposed = 0;
  // Another window over this one, then gone: the uncovered part is exposed.
  int x, y;
  vok_get_geometry(win.id, &x, &y, nullptr, nullptr);
  // The cover is 50 x 40 at an offset of 10, so it lies wholly inside the 100 x 80 window and
  // closing it uncovers part of this one.
  int cover = vok_open_window(x + 10, y + 10, 50, 40, "cover");
  vok_XSync();
  vok_winclose_id(cover);
  ASSERT_TRUE(pump([&](XEvent&, int) { return gExposed > 0; }));
  EXPECT_EQ(gExposedId, win.id);
  // The installed handler takes the window: its own method is not called.
  gHandlerTakes = win.id;
  vok_set_expose_event_handler(exposeHandler);
  gExposed = 0;
  cover = vok_open_window(x + 10, y + 10, 50, 40, "cover");
  vok_XSync();
  vok_winclose_id(cover);
  pump([&](XEvent& e, int id) { return e.type == Expose && id == win.id; });
  EXPECT_EQ(gExposed, 0);
  vok_set_expose_event_handler(nullptr);
  // A size change from outside (the user) calls the resize method with the new size known.
  gResized = 0;
  // Plain Xlib goes past the library, which therefore learns of the new size only from the event.
  XResizeWindow(dpy(), win.xw(), 140, 90);
  ASSERT_TRUE(pump([&](XEvent&, int) { return gResized > 0; }));
  vok_winset(win.id);
  int w, h;
  vok_getsize(&w, &h);
  EXPECT_EQ(w, 140);
  EXPECT_EQ(h, 90);
  drain();
}

TEST(VokX11, PointerWarpQueryAndLocate) {
  XWin win(120, 100);
  vok_warp_pointer(10, 20);
  int x = -1, y = -1, buttons[3];
  long k = -1;
  vok_locate(-1, &x, &y, buttons, &k);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);  // counted up from the bottom
  EXPECT_EQ(k, 0);
  // -7 is row 7 from the top, which is 100 - 1 - 7 = 92 counted from the bottom.
  vok_warp_pointer(5, -7);  // negative: down from the top
  unsigned st;
  vok_query_pointer(win.xw(), &x, &y, &st);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 100 - 1 - 7);
  vok_set_cursor(win.id, -2);
  vok_set_cursor(win.id, -1);
  drain();
}

TEST(VokX11, WindowsOffTheScreenAreNotRead) {
  // Starting 50 pixels before the right edge, 150 of the 200 columns are off the screen. X refuses
  // to read an image of a window that is not fully on the screen, so the read has to report 0.
  int id = vok_open_window(giVokScreenDx - 50, 100, 200, 80, "half off");
  std::vector<uint8_t> buf(200 * 80 * 3);
  EXPECT_EQ(vok_read_rgb_rect(buf.data(), 200, 80), 0);
  vok_winclose_id(id);
  vok_offscreen_windows(1);
  id = vok_open_window(100, 100, 50, 50, "off");
  EXPECT_EQ(vok_read_rgb_rect(buf.data(), 50, 50), 0);
  vok_winclose_id(id);
  vok_offscreen_windows(0);
  XWin shown(40, 40);
  EXPECT_NE(vok_XWindow_of(shown.id), 0u);
  vok_unmap_window(shown.id);
  // An unmapped window keeps its id but has no X window to report, and mapping it brings it back.
  EXPECT_EQ(vok_XWindow_of(shown.id), 0u);
  EXPECT_EQ(vok_read_rgb_rect(buf.data(), 40, 40), 0);
  vok_map_window(shown.id);
  EXPECT_EQ(vok_window_is_mapped(shown.id), 1);
  drain();
}

namespace {
// Draws into the current window and ignores the id, so it serves as an expose method and as a
// direct call. At 160 x 100 it gives a red block over (0, 0) to (79, 49), a blue triangle from
// (80, 50) to (159, 50) and (159, 99), a green disc of radius 12 at (40, 75) and a black line
// along row 99.
void drawQuarters(int) {
  int w, h;
  vok_getsize(&w, &h);
  vok_color(1);
  vok_clear();
  vok_color(2);
  vok_rectfi(0, 0, w / 2 - 1, h / 2 - 1);
  vok_color(4);
  int tri[] = {w / 2, h / 2, w - 1, h / 2, w - 1, h - 1};
  vok_polf2i(3, tri);
  vok_color(3);
  vok_circf(w / 4, 3 * h / 4, h / 8);
  vok_color(0);
  vok_move2i(0, h - 1);
  vok_draw2i(w - 1, h - 1);
}
}  // namespace

TEST(VokX11, EpsOfAnXWindowRendersLikeTheScreen) {
  XWin win(160, 100, "eps");
  vok_set_expose_method(win.id, drawQuarters);
  drawQuarters(win.id);
  std::string eps = vokt::tempPath("x11.eps"), png = vokt::tempPath("x11.png");
  ASSERT_EQ(vok_window_to_eps(win.id, eps.c_str(), 0, 0, 0), 1);
  int rc = vokt::renderEps(eps, png);
  if (rc == -1) GTEST_SKIP() << "gs is not installed";
  ASSERT_EQ(rc, 0);
  Image img;
  ASSERT_TRUE(vokt::readPng(png, &img));
  // At the default 72 dpi one point is one pixel, so the picture keeps the size of the window.
  ASSERT_EQ(img.w, 160);
  ASSERT_EQ(img.h, 100);
  auto screen = vokt::readWindow(160, 100);
  // Coarse: the colour at the centre of each 10 x 10 cell agrees with the screen
  // wherever the screen's cell has one colour throughout.
  int cells = 0, agree = 0;
  for (int cy = 0; cy < 10; ++cy)
    for (int cx = 0; cx < 16; ++cx) {
      // The lower left pixel of the cell is the reference; the first pixel that differs ends both
      // loops and the cell is passed over.
      uint32_t c = pixelAt(screen, 160, cx * 10, cy * 10);
      bool uniform = true;
      for (int y = cy * 10; y < cy * 10 + 10 && uniform; ++y)
        for (int x = cx * 10; x < cx * 10 + 10 && uniform; ++x) uniform = pixelAt(screen, 160, x, y) == c;
      if (!uniform) continue;
      ++cells;
      // The image counts rows from the top: the centre of cell (0, 0), at (5, 5) on the screen, is
      // row 99 - 5 = 94.
      agree += img.at(cx * 10 + 5, 99 - (cy * 10 + 5)) == c;
    }
  // More than half of the 160 cells must take part, or the agreement would say little.
  EXPECT_GT(cells, 80);
  EXPECT_EQ(agree, cells);
  EXPECT_EQ(img.at(20, 80), kRed);
  EXPECT_EQ(img.at(150, 30), kBlue);
  std::remove(eps.c_str());
  std::remove(png.c_str());
  drain();
}

TEST(VokX11, PngSnapshotHoldsTheWindowPixels) {
  XWin win(30, 20);
  vok_color(1);
  vok_clear();
  vok_color(2);
  vok_rectfi(0, 0, 29, 4);  // the bottom five rows
  std::string path = vokt::tempPath("x11snap.png");
  ASSERT_EQ(vok_snapshot_png(win.id, path.c_str()), 1);
  Image img;
  ASSERT_TRUE(vokt::readPng(path, &img));
  EXPECT_EQ(img.w, 30);
  EXPECT_EQ(img.h, 20);
  // Bottom rows 0 to 4 of 20 are image rows 19 down to 15, so row 14 is the first white one.
  EXPECT_EQ(img.at(10, 19), kRed);
  EXPECT_EQ(img.at(10, 15), kRed);
  EXPECT_EQ(img.at(10, 14), kWhite);
  std::remove(path.c_str());
}

TEST(VokX11, XorTwiceRestoresAndBackBufferShowsOnCopy) {
  XWin win(60, 40);
  vok_set_background(13);  // XOR shows the drawing colour over the background colour
  vok_color(13);
  vok_clear();
  auto before = vokt::readWindow(60, 40);
  vok_inverse(1);
  vok_color(7);
  vok_move2i(0, 0);
  vok_draw2i(59, 39);
  vok_rectfi(5, 5, 20, 20);
  auto mid = vokt::readWindow(60, 40);
  EXPECT_NE(mid, before);
  // (10, 15) is inside the rectangle but off the diagonal, which passes near y = 7 there, so it
  // was inverted just once.
  EXPECT_EQ(pixelAt(mid, 60, 10, 15), 0x00ffffu);
  // The same shapes again, in the other order: XOR does not depend on order, and a second pass
  // over each pixel gives back the old value.
  vok_rectfi(5, 5, 20, 20);
  vok_move2i(0, 0);
  vok_draw2i(59, 39);
  vok_inverse(0);
  EXPECT_EQ(vokt::readWindow(60, 40), before);
  vok_draw_to_back_buffer(-2);
  vok_color(2);
  vok_rectfi(0, 0, 59, 39);
  // Drawing to the back buffer leaves the screen alone; the red shows only after the switch to the
  // front buffer copies it.
  EXPECT_EQ(vokt::readWindow(60, 40), before);
  vok_draw_to_front_buffer(1);
  EXPECT_EQ(pixelAt(vokt::readWindow(60, 40), 60, 30, 20), kRed);
  vok_set_background(1);
}

TEST(VokX11, WaitingForAnEventGivesTheGraphicsLockToOtherThreads) {
  XWin win(60, 40);
  drain();
  Window xw = win.xw();
  vok_get_graphics();
  vok_get_graphics();  // held twice, as a nested caller would
  std::atomic<bool> drew{false};
  std::thread other([&] {
    // Blocks until the main thread waits; then draws and sends it an event.
    vok_get_graphics();
    drew = true;
    XEvent e{};
    e.type = ClientMessage;
    e.xclient.window = xw;
    e.xclient.format = 32;
    e.xclient.message_type = XInternAtom(dpy(), "VOK_TEST", False);
    XSendEvent(dpy(), xw, False, NoEventMask, &e);
    // Sends the request out at once, since this thread makes no further X call that would push it
    // to the server.
    XFlush(dpy());
    vok_release_graphics();
  });
  XEvent got;
  int id;
  // Other events may come first, so the wait is repeated until the message arrives. Each wait must
  // let go of both holds, or the other thread could never send it.
  do {
    id = vok_wait_for_event(&got);
  } while (got.type != ClientMessage);
  other.join();
  EXPECT_TRUE(drew.load());
  EXPECT_EQ(id, win.id);
  EXPECT_EQ(vok_graphics_held(), 2);  // both holds are back
  vok_release_graphics();
  vok_release_graphics();
  // A caller without the lock waits without it and returns without it.
  XEvent e{};
  e.type = ClientMessage;
  e.xclient.window = xw;
  e.xclient.format = 32;
  XSendEvent(dpy(), xw, False, NoEventMask, &e);
  XFlush(dpy());
  do {
    vok_wait_for_event(&got);
  } while (got.type != ClientMessage);
  EXPECT_EQ(vok_graphics_held(), 0);
}

TEST(VokX11, UnitWindowsOnTheDisplay) {
  vok_init();
  def_unittype* u = void_unit(0, 0, ROOT);
  winfo* wi = vok_init_window("VOK:Unit~Window", 0, 300, 600, 50, 40, nullptr, 0, 0, 1, u);
  vok_end_draw(wi);
  EXPECT_EQ(vok_XWindow_of(wi->id), 0u);  // hidden start: not mapped
  // Opening maps the window and answers W_REDRAW: the caller has to draw the contents, as the
  // lines below do between vok_begin_draw and vok_end_draw.
  EXPECT_EQ(ctrl_unit(W_OPEN, u), W_REDRAW);
  Window xw = vok_XWindow_of(wi->id);
  ASSERT_NE(xw, 0u);
  ASSERT_EQ(vok_begin_draw(wi), 1);
  vok_color(4);
  vok_clear();
  auto b = vokt::readWindow(50, 40);
  vok_end_draw(wi);
  EXPECT_EQ(pixelAt(b, 50, 25, 20), kBlue);
  int x, y;
  vok_get_geometry(wi->id, &x, &y, nullptr, nullptr);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 600);
  remove_unit(u);
  XWindowAttributes a;
  vok_XSync();
  // wi is not used after remove_unit; the X id saved earlier is enough to show that the library
  // has forgotten the window.
  EXPECT_EQ(vok_window_from_XWindow(xw), VOK_NO_WINDOW);
  drain();
  (void)a;
}

TEST(VokX11, The3DWindowTakesAnOpenGLContext) {
  // Loading the library at run time lets the test be skipped where there is no libGL.
  void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
  if (!gl) GTEST_SKIP() << "no libGL";
  using Choose = XVisualInfo* (*)(Display*, int, int*);
  using Create = void* (*)(Display*, XVisualInfo*, void*, Bool);
  using MakeCurrent = Bool (*)(Display*, unsigned long, void*);
  using Destroy = void (*)(Display*, void*);
  auto choose = reinterpret_cast<Choose>(dlsym(gl, "glXChooseVisual"));
  auto create = reinterpret_cast<Create>(dlsym(gl, "glXCreateContext"));
  auto make = reinterpret_cast<MakeCurrent>(dlsym(gl, "glXMakeCurrent"));
  auto destroy = reinterpret_cast<Destroy>(dlsym(gl, "glXDestroyContext"));
  ASSERT_TRUE(choose && create && make && destroy);
  vok_init();
  def_unittype* u = void_unit(0, 0, ROOT);
  winfo* wi = vok_init_rgb3d_window("VOK:render", 1, 500, 500, 80, 60, nullptr, 0, 0, 1, u);
  vok_end_draw(wi);
  Window xw = vok_XWindow_of(wi->id);
  ASSERT_NE(xw, 0u);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy(), xw, &a));
  // 4 and 5 stand alone, each size code is followed by its value 1, and the 0 ends the list.
  int attrs[] = {4, 8, 1, 9, 1, 10, 1, 12, 1, 5, 0};  // RGBA, sizes, depth, double buffer
  XVisualInfo* vi = choose(dpy(), DefaultScreen(dpy()), attrs);
  ASSERT_NE(vi, nullptr);
  // GLX can make a context current only on a window with a matching visual, so the window must
  // have been created with the one that GLX chooses.
  EXPECT_EQ(XVisualIDFromVisual(a.visual), vi->visualid);
  void* ctx = create(dpy(), vi, nullptr, True);
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(make(dpy(), xw, ctx));
  // The context is released before it is destroyed, and both happen while the window still exists.
  make(dpy(), 0, nullptr);
  destroy(dpy(), ctx);
  XFree(vi);
  remove_unit(u);
  drain();
}

TEST(VokX11, BatchModeRecordsWithoutTouchingTheDisplay) {
  vok_set_batchmode(1);
  int id = vok_open_window(0, 0, 30, 20, "batch");
  EXPECT_EQ(vok_window_is_mapped(id), 1);
  XEvent e{};
  EXPECT_EQ(vok_wait_for_event(&e), VOK_NO_WINDOW);  // no waiting
  vok_color(2);
  vok_clear();
  // Only the clear is a primitive; setting the colour is state that it carries.
  EXPECT_EQ(vok_recorded_count(id), 1);
  std::vector<uint8_t> buf(30 * 20 * 3);
  ASSERT_EQ(vok_read_rgb_rect(buf.data(), 30, 20), 1);
  EXPECT_EQ(pixelAt(buf, 30, 3, 3), kRed);
  vok_winclose_id(id);
  // The mode holds for windows opened later, so it is ended here for the tests that need the
  // display.
  vok_set_batchmode(0);
}

TEST(VokX11, TheCloseButtonClosesAUnitWindow) {
  vok_init();
  def_unittype* u = void_unit(0, 0, ROOT);
  winfo* wi = vok_init_window("VOK:closable", 1, 700, 300, 40, 30, nullptr, 0, 0, 1, u);
  vok_end_draw(wi);
  drain();
  XEvent e{};
  e.type = ClientMessage;
  e.xclient.window = vok_XWindow_of(wi->id);
  e.xclient.message_type = XInternAtom(dpy(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // A window manager reports its close button with this message: WM_PROTOCOLS as the type and
  // WM_DELETE_WINDOW as the first data item. The test sends it itself.
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(), "WM_DELETE_WINDOW", False));
  XSendEvent(dpy(), e.xclient.window, False, NoEventMask, &e);
  XFlush(dpy());
  ASSERT_TRUE(pump([&](XEvent& ev, int) { return ev.type == ClientMessage; }));
  // Closing marks the unit's window as not open and unmaps it, but wi stays usable until
  // remove_unit.
  EXPECT_EQ(wi->open, 0);
  EXPECT_EQ(vok_window_is_mapped(wi->id), 0);
  remove_unit(u);
  drain();
}

TEST(VokX11, TitleAndSizeHintsReachTheWindowManager) {
  XWin win(90, 60, "first");
  vok_wintitle("second title");
  vok_constrain_minsize(90, 60);
  vok_constrain_maxsize(0, 0);
  vok_constrain_aspect(3, 2);
  vok_constrain_resize(90, 60);
  vok_activate_constraints();
  vok_XSync();
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(dpy(), win.xw(), &name));
  EXPECT_STREQ(name, "second title");
  XFree(name);
  XSizeHints* h = XAllocSizeHints();
  long supplied;
  ASSERT_TRUE(XGetWMNormalHints(dpy(), win.xw(), h, &supplied));
  // The flags tell which fields of the hints were set, so each is checked along with its values.
  EXPECT_TRUE(h->flags & PMinSize);
  EXPECT_EQ(h->min_width, 90);
  EXPECT_EQ(h->min_height, 60);
  EXPECT_FALSE(h->flags & PMaxSize);  // (0, 0) lifts the limit
  EXPECT_TRUE(h->flags & PAspect);
  EXPECT_EQ(h->min_aspect.x, 3);
  EXPECT_EQ(h->max_aspect.y, 2);
  EXPECT_TRUE(h->flags & PResizeInc);
  EXPECT_EQ(h->width_inc, 90);
  XFree(h);
  EXPECT_EQ(vok_find_window_from_title("second title"), win.id);
  EXPECT_EQ(vok_window_from_XWindow(win.xw()), win.id);
}
