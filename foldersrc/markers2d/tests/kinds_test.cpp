// The ready-made shapes and the disc: the option rewriting, each kind's
// marker set, the argument and mode checks, and the disc dragged within its
// pick radius.
#include <math.h>

#include <string>
#include <vector>

#include "m2d_test_util.h"
#include "markers2d_internal.h"

namespace {

using m2dtest::Args;
using m2dtest::messages;

const char* kWindow = "VOK:m2dkinds 0 0 200 200";

// What a call wrote on the standard error stream.
template <class F>
std::string stderrOf(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

class KindsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { m2dtest::startRuntime(); }
  void SetUp() override { messages().clear(); }
  void TearDown() override {
    for (MarkerSet* s : sets_) ms_FREE_marker_set(s);
  }
  // Registers a set for TearDown(), which frees it even when an ASSERT ends the test early. A null
  // pointer is passed through unregistered, so the caller can still check the result.
  MarkerSet* keep(MarkerSet* s) {
    if (s) sets_.push_back(s);
    return s;
  }
  std::vector<MarkerSet*> sets_;
};

TEST(TransformOptions, KeepsReplacesAndDropsOptions) {
  // Letters and replacements pair up by position. In the first case C is letter 0 and turns into
  // B, Z is letter 1 and turns into A, and X is not listed and goes together with its 2:4. A
  // letter listed past the end of the replacements stays as it is, as L does. Null letters drop
  // the whole middle and leave prefix and suffix, whereas null replacements keep the listed
  // letters.
  struct Case {
    const char *letters, *replacements, *options, *prefix, *suffix, *expected;
  } cases[] = {
      {"CZAILMNGQRS", "BA", "%3C%2:4X%5Z", "pre", "suf", "pre%3B%5Asuf"},  // X goes with its numbers
      {"CZAILMNGQRS", "BA", "%1.5:-2e1L", nullptr, nullptr, "%1.5:-2e1L"},    // beyond the replacements: kept
      {"ZOIMGQRS", "AD", "%O%2:3Y%4Q", "%R", "%N", "%R%D%4Q%N"},
      {"C", "B", "ab%1C", "", "", "%1B"},              // no '%' before: back to the middle's start
      {"C", "B", "%1C%2:3", "", "", "%1B%2:3"},        // numbers of no letter stay
      {"C", "B", nullptr, "P", "S", "PS"},
      {nullptr, "B", "%1C", "P", "S", "PS"},
      {"C", "B", "%1C", nullptr, nullptr, "%1B"},
      {"C", nullptr, "%1C", nullptr, nullptr, "%1C"},
      {"C", "B", "%(1+2)*3/4^5 \nC", nullptr, nullptr, "%(1+2)*3/4^5 \nB"},
      {"CM", "BN", "%1C%2X%3M", ">", "<", ">%1B%3N<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options ? c.options : "(null)");
    // The result is a heap string that the caller frees, and a null prefix or suffix counts as
    // empty.
    char* out = vok_transform_options(c.letters, c.replacements, c.options, c.prefix, c.suffix);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.expected);
    free(out);
  }
}

TEST_F(KindsTest, RectangleWithEmptyOptions) {
  const float vec[2] = {10, 20}, ori[2] = {50, 60};
  // The cast gives both elements the type const char*; a bare nullptr next to "" would not compile
  // here. Null and empty options have to give the same set.
  for (const char* options : {static_cast<const char*>(nullptr), ""}) {
    MarkerSet* r = keep(create_rectangle(kWindow, vec, ori, options, 0));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->base.num, 1);
    EXPECT_EQ(r->colors[0], 2);
    EXPECT_EQ(r->symbols[0], 5);
    EXPECT_EQ(r->sizes[0], 5);
    EXPECT_EQ(r->arrow_sym1, 2);
    EXPECT_EQ(r->arrow_sym2, 2);
    EXPECT_EQ(r->arrow_size1, 3);
    EXPECT_EQ(r->arrow_size2, 3);
    EXPECT_EQ(r->ndirs, 2);
    EXPECT_EQ(r->box, 1);
    EXPECT_EQ(r->ellipse, 0);
    EXPECT_EQ(r->show_dir, 0);  // handles only in adjust mode
    EXPECT_EQ(r->right_toggle, 1);
    EXPECT_EQ(r->sym_at_start, 1);
    // Mode 0 selects the kind's default: move for the rectangle and the marker symbol, adjust for
    // the arrow kinds.
    EXPECT_EQ(r->base.mode, M2D_MODE_MOVE);
    EXPECT_EQ(r->base.pos[0], 50);
    EXPECT_EQ(r->base.pos[1], 60);
    // The size (10, 20) is split into two perpendicular sides, (10, 0) and (0, 20).
    EXPECT_EQ(r->dir[0], 10);
    EXPECT_EQ(r->dir[1], 0);
    EXPECT_EQ(r->dir2[0], 0);
    EXPECT_EQ(r->dir2[1], 20);
  }
}

TEST_F(KindsTest, EachKindsMarkerSet) {
  const float vec[2] = {4, 3}, vec2[2] = {-1, 2}, ori[2] = {7, 8};
  // The caller's C sets outline colours, which the rectangle's own B resets;
  // Z switches to the axis-aligned behaviour; P and an unknown letter go.
  MarkerSet* r = keep(create_rectangle(kWindow, vec, ori, "%4C%Z%2:2P%6X", 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->base.num, 1);
  EXPECT_EQ(r->base.pos[0], 7);
  EXPECT_EQ(r->outline_color, M2D_OWN_COLOR);
  EXPECT_EQ(r->axis_aligned, 1);
  EXPECT_EQ(r->dir[1], 3);  // the first direction's y follows in an axis-aligned set

  MarkerSet* e = keep(create_ellipse(kWindow, vec, nullptr, "%9M", 0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ellipse, 1);
  EXPECT_EQ(e->box, 1);
  EXPECT_EQ(e->base.pos[0], 0);  // a null origin is (0, 0)
  EXPECT_EQ(e->base.pos[1], 0);
  EXPECT_EQ(e->colors[0], 9);  // the caller's M comes after the kind's prefix
  EXPECT_EQ(e->dir2[1], 3);

  MarkerSet* m = keep(create_marker_sym(kWindow, "%3:4:6M%Q", 0, 1.5f, -2));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->base.num, 1);
  EXPECT_EQ(m->base.pos[0], 1.5f);
  EXPECT_EQ(m->base.pos[1], -2);
  EXPECT_EQ(m->ndirs, 0);
  // A kind without directions has a null dir, so code reading it must look at ndirs first.
  EXPECT_EQ(m->dir, nullptr);
  EXPECT_EQ(m->colors[0], 3);
  EXPECT_EQ(m->symbols[0], 4);
  EXPECT_EQ(m->sizes[0], 6);
  EXPECT_EQ(m->pick_radius, 5);  // Q is no letter of the marker symbol
  EXPECT_EQ(m->base.mode, M2D_MODE_MOVE);

  MarkerSet* a = keep(create_arrow_sym(kWindow, vec, ori, "%2Q", 0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ndirs, 1);
  EXPECT_EQ(a->anchored, 1);
  EXPECT_EQ(a->pick_radius, 2);
  EXPECT_EQ(a->dir[0], 4);
  EXPECT_EQ(a->dir[1], 3);
  EXPECT_EQ(a->base.mode, M2D_MODE_ADJUST);

  MarkerSet* p = keep(create_arrow_pair(kWindow, vec, vec2, ori, "%O", 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ndirs, 2);
  EXPECT_EQ(p->perpendicular, 1);  // O became D
  EXPECT_EQ(p->ellipse, 0);
  EXPECT_EQ(p->dir[0], 4);
  EXPECT_EQ(p->dir[1], 0);  // a perpendicular set takes the P option's vector as (x, 0)
  EXPECT_EQ(p->dir2[0], -1);
  EXPECT_EQ(p->dir2[1], 2);
  EXPECT_EQ(p->base.mode, M2D_MODE_ADJUST);
}

TEST_F(KindsTest, DimensionErrorsGiveNoObject) {
  const float one[1] = {1}, two[2] = {1, 2};
  struct Case {
    void* (*make)(int*, void**);
    bool pair;  // three arrays before the options
    const float* a[3];
    int n[3];
    const char* message;
  } cases[] = {
      {mr_rectangle, false, {one, nullptr}, {1, 0}, "rectangle(): arg #2: dimension (=1) must be > 1!"},
      {mr_rectangle, false, {two, one}, {2, 1}, "rectangle(): arg #3: dimension (=1) must be > 1!"},
      {me_ellipse, false, {nullptr, nullptr}, {0, 0}, "ellipse(): arg #2: dimension (=0) must be > 1!"},
      {me_ellipse, false, {two, one}, {2, 1}, "ellipse(): arg #3: dimension (=1) must be > 1!"},
      {mr_arrow_sym, false, {one, nullptr}, {1, 0}, "arrow_sym(): arg #2: dimension (=1) must be > 1!"},
      {mr_arrow_sym, false, {two, one}, {2, 1}, "arrow_sym(): arg #3: dimension (=1) must be > 1!"},
      {mr_arrow_pair, true, {one, two, nullptr}, {1, 2, 0}, "arrow_pair(): arg #2: dimension (=1) must be > 1!"},
      {mr_arrow_pair, true, {two, nullptr, nullptr}, {2, 0, 0}, "arrow_pair(): arg #3: dimension (=0) must be > 1!"},
      {mr_arrow_pair, true, {two, two, one}, {2, 2, 1}, "arrow_pair(): arg #4: dimension (=1) must be > 1!"},
  };
  // The window title is argument 1, so the arrays count from 2. A missing vector, with length 0,
  // is refused just like one of length 1; for the origin the table tries length 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Args x;
    x.s(kWindow).a(c.a[0], c.n[0]).a(c.a[1], c.n[1]);
    if (c.pair) x.a(c.a[2], c.n[2]);
    x.s(nullptr).i(0);
    void* obj = nullptr;
    std::string err = stderrOf([&] { obj = c.make(x.dims, x.argv); });
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(err.find("badarg:array:dim"), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // A two-value origin and the marker symbol, which checks nothing, make objects.
  Args ok;
  ok.s(kWindow).a(two, 2).a(two, 2).s(nullptr).i(0);
  EXPECT_NE(keep(static_cast<MarkerSet*>(mr_rectangle(ok.dims, ok.argv))), nullptr);
  Args sym;
  // The interpreter's argument order is x, y, options, mode, while create_marker_sym() takes
  // options and mode before x and y.
  sym.s(kWindow).f(1).f(2).s(nullptr).i(0);
  EXPECT_NE(keep(static_cast<MarkerSet*>(mm_marker_sym(sym.dims, sym.argv))), nullptr);
}

TEST_F(KindsTest, ModesByKind) {
  const float vec[2] = {5, 5};
  MarkerSet* r = nullptr;
  // A constructor warns about an illegal mode and falls back to its default, so an object still
  // comes back. set_mode() further down refuses it instead.
  std::string err = stderrOf([&] { r = keep(create_rectangle(kWindow, vec, nullptr, nullptr, 5)); });
  ASSERT_NE(r, nullptr);
  EXPECT_NE(err.find("rectangle(): warning - illegal value (5) of mode parameter! [ignored]"), std::string::npos)
      << err;
  EXPECT_EQ(r->base.mode, M2D_MODE_MOVE);
  MarkerSet* e = keep(create_ellipse(kWindow, vec, nullptr, nullptr, M2D_MODE_ADJUST));
  EXPECT_EQ(e->base.mode, M2D_MODE_ADJUST);
  MarkerSet* m = nullptr;
  // Adjust is legal for rectangles and ellipses, but a marker symbol has no directions, and the
  // mode is refused.
  err = stderrOf([&] { m = keep(create_marker_sym(kWindow, nullptr, M2D_MODE_ADJUST, 0, 0)); });
  EXPECT_NE(err.find("marker_sym(): warning - illegal value (4) of mode parameter!"), std::string::npos) << err;
  EXPECT_EQ(m->base.mode, M2D_MODE_MOVE);
  MarkerSet* a = keep(create_arrow_sym(kWindow, vec, nullptr, nullptr, M2D_MODE_PASSIVE));
  EXPECT_EQ(a->base.mode, M2D_MODE_PASSIVE);

  // The rows run in order on shared objects, so each one starts from the mode the previous row of
  // the same object left. The rectangle starts at 3, goes to 4, refuses 5, and then reports 4 when
  // set to 6. Moving a row changes the results expected after it.
  struct Case {
    int (*setMode)(int*, void**, void*);
    MarkerSet* obj;
    int mode;
    int result;  // the previous mode, 0 when refused
    int after;
  } cases[] = {
      {mm_set_mode, m, 4, 0, 3},  {mm_set_mode, m, 6, 3, 6},  {mm_set_mode, m, 1, 0, 6},
      {mr_set_mode, r, 4, 3, 4},  {mr_set_mode, r, 5, 0, 4},  {mr_set_mode, r, 6, 4, 6},
      {me_set_mode, e, 3, 4, 3},  {me_set_mode, e, 2, 0, 3},  {mr_set_mode, a, 4, 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Args x;
    x.i(c.mode);
    int got = -1;
    err = stderrOf([&] { got = c.setMode(x.dims, x.argv, c.obj); });
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(c.obj->base.mode, c.after);
    if (c.result == 0)
      EXPECT_NE(err.find("badarg:value: set_mode(): illegal value (" + std::to_string(c.mode) + ") of arg #1!"),
                std::string::npos)
          << err;
  }
}

TEST_F(KindsTest, RecordAndAccessorsAreTheMarkerSets) {
  const float vec[2] = {4, 3}, vec2[2] = {-1, 2};
  MarkerSet* p = keep(create_arrow_pair(kWindow, vec, vec2, nullptr, nullptr, 0));
  std::string text = m2dtest::written([&](FILE* f) { mr_SAVE_arrow_pair(f, p); });
  EXPECT_EQ(text, m2dtest::written([&](FILE* f) { ms_SAVE_marker_set(f, p); }));
  // The vectors are swapped, so this set starts with directions (-1, 0) and (4, 3). Finding p's
  // (-1, 2) and 4 afterwards proves that the loaded text replaced them.
  MarkerSet* q = keep(create_arrow_pair(kWindow, vec2, vec, nullptr, nullptr, 0));
  EXPECT_EQ(m2dtest::readFrom(text, [&](FILE* f) { return mr_LOAD_arrow_pair(f, q); }), 0);
  int n = 0;
  // The accessor writes the number of floats to n: one marker has one x, y pair, hence 2. The
  // rectangle's and the ellipse's accessors both work on an arrow pair.
  float* d2 = static_cast<float*>(mr_dir2(&n, q));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(d2[0], -1);
  EXPECT_EQ(d2[1], 2);
  float* d = static_cast<float*>(me_dir(&n, q));
  EXPECT_EQ(d[0], 4);
}

TEST_F(KindsTest, DiscFollowsThePointerWithinItsRadius) {
  Args a;
  a.s("VOK:m2ddisc 0 0 200 200");
  auto* d = static_cast<Disc*>(ms_disc(a.dims, a.argv));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pick_radius, 10);
  EXPECT_EQ(d->x, 3);
  EXPECT_EQ(d->y, 1);
  int win = vok_find_window_from_title("m2ddisc");
  ASSERT_NE(win, VOK_NO_WINDOW);
  vok_set_data_rect(0, 200, 0, 200);
  vok_redraw_obj(d);  // the drawing stores the disc's pixel
  // The conversions take no window argument and work on the current one, so the window is selected
  // first.
  vok_winset(win);
  int px = 0, py = 0;
  vok_dat_to_pix2i(&px, &py, 3, 1);
  EXPECT_EQ(d->px, px);
  EXPECT_EQ(d->py, py);
  // One state per mouse button, left first and right last.
  int none[3] = {0, 0, 0}, left[3] = {1, 0, 0}, right[3] = {0, 0, 1};
  EXPECT_EQ(Interact(px, py, none, d), 0);
  EXPECT_EQ(Interact(px + 6, py - 7, left, d), 1);  // 9.2 pixels away
  // The expected position is computed from the pixel, so the check does not depend on how many
  // data units a pixel covers.
  float x = 0, y = 0;
  vok_pix_to_dat2f(px + 6, py - 7, &x, &y);
  EXPECT_EQ(d->x, x);
  EXPECT_EQ(d->y, y);
  // The pointer is (12, -14) from the start, 18.4 pixels, but (6, -7) from the place the first
  // drag left the disc, which is 9.2 again.
  EXPECT_EQ(Interact(px + 12, py - 14, right, d), 1);  // from where it was moved to
  EXPECT_EQ(d->px, px + 12);
  // From px + 12 to px + 22 is exactly 10, so the radius itself is outside: the distance must be
  // below it.
  EXPECT_EQ(Interact(px + 22, py - 14, left, d), 0);  // 10 pixels: too far
  EXPECT_EQ(Interact(px + 12, py + 1, left, d), 0);
  EXPECT_EQ(d->px, px + 12);
  EXPECT_EQ(d->py, py - 14);
  // The disc is not a MarkerSet and keep() cannot hold it, so it is freed here.
  ms_FREE_disc(d);
}

}  // namespace
