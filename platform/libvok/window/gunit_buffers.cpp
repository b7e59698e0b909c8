// Units that act on a whole window: buffer redirection, clearing and EPS export.
#include <cstring>

#include "gunits.h"

namespace vokg {
namespace {

// Builds units that switch a window's draw buffer, clear the window or write it to an EPS file.
// Each factory fills a GUnit subclass with the target text and hands it to makeUnit, which owns it
// from then on, even on failure; default inputs are set only once the unit exists. The target is
// looked up again at each run, so a run with no matching open window does nothing.
struct Buffer : GUnit {
  bool back = false;
  int run() override {
    int id = window();
    if (id == VOK_NO_WINDOW) return 0;
    int mode = static_cast<int>(in(u, 0, 0));
    vok_get_graphics();
    int saved = vok_winget();
    vok_winset(id);
    if (back)
      vok_draw_to_back_buffer(mode);
    else
      vok_draw_to_front_buffer(mode);
    vok_winset(saved);
    vok_release_graphics();
    return 0;
  }
};

// Clears when it runs; a repaint of the window draws nothing of it.
struct Clear : GUnit {
  // Set only around paintNow in run, which is how paint tells a requested clear from a repaint.
  bool clearing = false;
  void paint() override {
    if (!clearing) return;
    vok_color(0);
    vok_clear();
  }
  int run() override {
    // The clear happens when the first input equals the second exactly: with value 1, an input of
    // 1 clears and 0 does not.
    if (in(u, 0, 0) != in(u, 1, 0)) return 0;
    clearing = true;
    paintNow();
    clearing = false;
    return 0;
  }
};

struct Eps : GUnit {
  int run() override {
    if (enable() == 0) return 0;
    int id = window();
    if (id == VOK_NO_WINDOW) return 0;
    vok_field *f = u->inp[0];
    // A missing or empty file name ends the run without a warning.
    const char *file = f->npins > 0 && f->pins[0]->val ? static_cast<const char *>(f->pins[0]->val) : "";
    if (!*file) return 0;
    if (!vok_window_to_eps(id, file, in(u, 1, 0), in(u, 1, 1), 0)) vok_warning("window_to_eps: could not write %s\n", file);
    return 0;
  }
};

def_unittype *makeBuffer(bool back, const char *window, int mode, def_unittype *host) {
  auto *b = new Buffer;
  b->back = back;
  b->target = window ? window : "";
  def_unittype *u = makeUnit(back ? "use_backbuffer" : "use_frontbuffer", {"s1"}, {}, host, b);
  if (u) setIn(u, 0, 0, static_cast<float>(mode));
  return u;
}

}  // namespace
}  // namespace vokg

using namespace vokg;

extern "C" {

def_unittype *use_frontbuffer(const char *window, int mode, def_unittype *host) {
  return makeBuffer(false, window, mode, host);
}

def_unittype *use_backbuffer(const char *window, int mode, def_unittype *host) {
  return makeBuffer(true, window, mode, host);
}

def_unittype *clear_window(const char *window, float value, def_unittype *host) {
  auto *c = new Clear;
  c->target = window ? window : "";
  def_unittype *u = makeUnit("clear_window", {"s1", "s1"}, {}, host, c);
  if (u) setIn(u, 1, 0, value);
  return u;
}

def_unittype *window_to_eps(const char *window, const char *file, const char *opts, def_unittype *host, float width_cm,
                            float height_cm) {
  auto *e = new Eps;
  e->target = window ? window : "";
  e->opts = opts ? opts : "";
  def_unittype *u = makeUnit("window_to_eps", {"t256", "s2", "s1"}, {}, host, e);
  if (!u) return nullptr;
  // Only a null name becomes "out.eps"; an empty string is kept and makes run do nothing.
  VokInpStrCpy(u, 0, 0, file ? file : "out.eps");
  setIn(u, 1, 0, width_cm);
  setIn(u, 1, 1, height_cm);
  return u;
}

}  // extern "C"
