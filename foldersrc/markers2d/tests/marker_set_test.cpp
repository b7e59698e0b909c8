// The marker base and the marker set on their own: option texts, filling and
// growth of the markers, modes, accessors, the update hook and the text
// records with their failures.
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "m2d_test_util.h"
#include "markers2d_internal.h"

namespace {

using m2dtest::Args;
using m2dtest::messages;

int g_updates = 0;
void countUpdate() { ++g_updates; }

// Owns all sets and bases made through set and base and frees them in TearDown, so a test must not
// free them itself. Several may live at once, as the record tests need.
class MarkerSetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { m2dtest::startRuntime(); }
  void SetUp() override {
    messages().clear();
    g_updates = 0;
    ms_UPDATE_marker_set = countUpdate;
  }
  void TearDown() override {
    for (MarkerSet* s : sets_) ms_FREE_marker_set(s);
    for (MarkerBase* b : bases_) mb_FREE_marker_base(b);
    ms_UPDATE_marker_set = nullptr;
  }
  MarkerSet* set(const char* options, int mode = 1) {
    Args a;
    a.s("VOK:m2dset 0 0 200 200").s(options).i(mode);
    auto* s = static_cast<MarkerSet*>(ms_marker_set(a.dims, a.argv));
    // A non-fatal check, because the fatal ASSERT macros can't be used in a function that returns
    // a value.
    EXPECT_NE(s, nullptr);
    sets_.push_back(s);
    return s;
  }
  MarkerBase* base(const char* options) {
    Args a;
    a.s("ignored").s(options).i(1);
    auto* b = static_cast<MarkerBase*>(mb_marker_base(a.dims, a.argv));
    EXPECT_NE(b, nullptr);
    bases_.push_back(b);
    return b;
  }
  // Passes the vectors to ms_set_markers or, with add, to ms_add_markers, and returns the number
  // of markers taken. Two floats make one marker, so 44 floats return 22. Empty direction vectors
  // go in as null.
  static int setMarkers(MarkerSet* s, std::vector<float> pos, std::vector<float> dir = {},
                        std::vector<float> dir2 = {}, bool add = false) {
    Args a;
    a.a(pos.data(), static_cast<int>(pos.size()))
        .a(dir.empty() ? nullptr : dir.data(), static_cast<int>(dir.size()))
        .a(dir2.empty() ? nullptr : dir2.data(), static_cast<int>(dir2.size()));
    return add ? ms_add_markers(a.dims, a.argv, s) : ms_set_markers(a.dims, a.argv, s);
  }
  std::vector<MarkerSet*> sets_;
  std::vector<MarkerBase*> bases_;
};

// ---- option texts ---------------------------------------------------------------

TEST_F(MarkerSetTest, BaseOptions) {
  // Each row lists the full expected state, so a letter that changes a field it should leave alone
  // fails too. The null row shows the defaults: enabled, colour 2, symbol 8, size 11, widths 1 and
  // 0.
  struct Case {
    const char* options;
    int enabled, color, symbol, size;
    float width1, width2;
  } cases[] = {
      {nullptr, 1, 2, 8, 11, 1, 0},
      {"%3:5M", 1, 3, 5, 11, 1, 0},              // size stays
      {"%0G", 0, 2, 8, 11, 1, 0},                // widths unchanged
      {"%G", 1, 2, 8, 11, 1, 0},
      {"%4:-6:-7M", 1, 4, 6, 7, 1, 0},           // absolute symbol and size
      {"%9C", 1, 9, 8, 11, 1, 0},
      {"%3M%5C", 1, 5, 8, 11, 1, 0},             // the later letter wins
      {"%-2L", 1, 2, 8, 11, 2, 0},
      {"%-2:-3L", 1, 2, 8, 11, 2, 3},
      {"%1:2:3L", 1, 2, 8, 11, 1, 0},            // three widths change nothing
      {"%2.7:3.9:4.2M", 1, 2, 3, 4, 1, 0},       // truncated toward zero
      {"text %7Q %6M rest", 1, 6, 8, 11, 1, 0},  // other letters and text are passed over
  };
  for (const Case& c : cases) {
    MarkerBase* b = base(c.options);
    // A null char pointer must not be streamed into a failure message, so the null row gets a
    // printable name.
    const char* name = c.options ? c.options : "(null)";
    EXPECT_EQ(b->enabled, c.enabled) << name;
    EXPECT_EQ(b->color, c.color) << name;
    EXPECT_EQ(b->symbol, c.symbol) << name;
    EXPECT_EQ(b->size, c.size) << name;
    EXPECT_EQ(b->width1, c.width1) << name;
    EXPECT_EQ(b->width2, c.width2) << name;
    // base passes 1 as the third argument, yet the mode is 0: a plain marker base does not take it
    // over.
    EXPECT_EQ(b->mode, 0) << name;
    EXPECT_EQ(b->num, 0) << name;
    EXPECT_EQ(b->index, -1) << name;
  }
}

// The rows run in order on one base, and a refused value is seen by the field keeping what the row
// before stored: symbol 30 leaves 29. Accepted are symbols 0 to 29, sizes from 0 and colours -49
// to 255. Reordering the rows changes the expected values.
TEST_F(MarkerSetTest, BaseSettersRefuseValuesOutOfRange) {
  MarkerBase* b = base(nullptr);
  struct Case {
    void (*fn)(int*, void**, void*);
    int value;
    int MarkerBase::*field;
    int expected;
  } cases[] = {
      {mb_set_symbol, 29, &MarkerBase::symbol, 29}, {mb_set_symbol, 30, &MarkerBase::symbol, 29},
      {mb_set_symbol, -1, &MarkerBase::symbol, 29}, {mb_set_symbol, 0, &MarkerBase::symbol, 0},
      {mb_set_size, 0, &MarkerBase::size, 0},       {mb_set_size, -1, &MarkerBase::size, 0},
      {mb_set_size, 40, &MarkerBase::size, 40},     {mb_set_color, -49, &MarkerBase::color, -49},
      {mb_set_color, -50, &MarkerBase::color, -49}, {mb_set_color, 256, &MarkerBase::color, -49},
      {mb_set_color, 255, &MarkerBase::color, 255},
  };
  for (const Case& c : cases) {
    Args a;
    a.i(c.value);
    c.fn(a.dims, a.argv, b);
    EXPECT_EQ(b->*c.field, c.expected) << c.value;
  }
  Args a;
  a.i(7);
  // 255 was stored by the last row of the table, so this call depends on the loop above.
  EXPECT_EQ(po_set_color(a.dims, a.argv, b), 255);  // the previous colour
  EXPECT_EQ(b->color, 7);
  Args g;
  g.i(5);
  mb_graphics(g.dims, g.argv, b);
  EXPECT_EQ(b->enabled, 5);  // stored unchanged
  Args w;
  w.f(2.5f).f(0);
  mb_set_linewidth(w.dims, w.argv, b);
  EXPECT_EQ(b->width1, 2.5f);
  EXPECT_EQ(b->width2, 0.0f);
}

TEST_F(MarkerSetTest, SetOptions) {
  using Check = std::function<void(const MarkerSet*)>;
  // A row checks just the fields its options concern. Each runs on a fresh set, so nothing carries
  // over from one text to the next.
  struct Case {
    const char* options;
    Check check;
  } cases[] = {
      {nullptr,
       [](const MarkerSet* s) {
         // The defaults on which the other rows build: arrow symbol 31, arrow size 9, adjust
         // colour 7, and no limits to the positions until an image gives some.
         EXPECT_EQ(s->pick_radius, 5.0f);
         EXPECT_EQ(s->show_dir, 1);
         EXPECT_EQ(s->arrow_sym1, 31);
         EXPECT_EQ(s->arrow_size2, 9);
         EXPECT_EQ(s->dir_color1, M2D_OWN_COLOR);
         EXPECT_EQ(s->adjust_color2, 7);
         EXPECT_EQ(s->outline_color, M2D_OWN_COLOR);
         EXPECT_EQ(s->adjust_outline_color, 7);
         EXPECT_EQ(s->ndirs, 0);
         EXPECT_EQ(s->xmin, -M2D_FLT_MAX);
         EXPECT_EQ(s->ymax, M2D_FLT_MAX);
         EXPECT_EQ(s->base.mode, 1);
         EXPECT_EQ(s->dir, nullptr);
       }},
      // A without a second direction set: axis alignment off, perpendicular stays.
      {"%A", [](const MarkerSet* s) {
         EXPECT_EQ(s->axis_aligned, 0);
         EXPECT_EQ(s->perpendicular, 1);
         EXPECT_EQ(s->grid, 0);
       }},
      {"%-3A%D", [](const MarkerSet* s) {
         // The sign is dropped, so -3 gives grid 3. D stands after A and still keeps the
         // alignment, so the check for a second direction must wait until the whole text is read.
         EXPECT_EQ(s->axis_aligned, 1);
         EXPECT_EQ(s->grid, 3);
       }},
      {"%4B%B", [](const MarkerSet* s) {  // a later B resets the colours
         EXPECT_EQ(s->box, 1);
         EXPECT_EQ(s->outline_color, M2D_OWN_COLOR);
         EXPECT_EQ(s->adjust_outline_color, M2D_OWN_COLOR);
       }},
      {"%4B", [](const MarkerSet* s) { EXPECT_EQ(s->adjust_outline_color, 4); }},
      {"%4:5B", [](const MarkerSet* s) {
         EXPECT_EQ(s->outline_color, 4);
         EXPECT_EQ(s->adjust_outline_color, 5);
       }},
      {"%20:3d", [](const MarkerSet* s) {
         // With d the first value is the arrow symbol and the second its size.
         EXPECT_EQ(s->ndirs, 1);
         EXPECT_EQ(s->arrow_sym1, 20);
         EXPECT_EQ(s->arrow_size1, 3);
       }},
      {"%d%21d%22d", [](const MarkerSet* s) {  // at most two
         // The third d is ignored rather than replacing the second, so arrow_sym2 stays 21.
         EXPECT_EQ(s->ndirs, 2);
         EXPECT_EQ(s->arrow_sym1, 31);
         EXPECT_EQ(s->arrow_sym2, 21);
       }},
      {"%12D", [](const MarkerSet* s) {
         // The number of values decides their meaning for D. One value is the symbol of both
         // arrows, and the sizes keep their default 9.
         EXPECT_EQ(s->ndirs, 2);
         EXPECT_EQ(s->perpendicular, 1);
         EXPECT_EQ(s->arrow_sym1, 12);
         EXPECT_EQ(s->arrow_sym2, 12);
         EXPECT_EQ(s->arrow_size1, 9);
       }},
      {"%12:4D", [](const MarkerSet* s) {
         // With two values the last is a size shared by both arrows, not the second arrow's
         // symbol.
         EXPECT_EQ(s->arrow_sym2, 12);
         EXPECT_EQ(s->arrow_size1, 4);
         EXPECT_EQ(s->arrow_size2, 4);
       }},
      {"%12:13:4D", [](const MarkerSet* s) {
         // It takes three values to give the arrows different symbols; the size is still a common
         // one.
         EXPECT_EQ(s->arrow_sym1, 12);
         EXPECT_EQ(s->arrow_sym2, 13);
         EXPECT_EQ(s->arrow_size2, 4);
       }},
      {"%0G", [](const MarkerSet* s) { EXPECT_EQ(s->base.enabled, 0); }},
      {"%0G%G", [](const MarkerSet* s) { EXPECT_EQ(s->base.enabled, 1); }},
      {"%I", [](const MarkerSet* s) { EXPECT_EQ(s->show_dir, 0); }},
      {"%I%3I", [](const MarkerSet* s) {
         EXPECT_EQ(s->show_dir, 1);
         EXPECT_EQ(s->dir_color1, 3);
         EXPECT_EQ(s->dir_color2, 3);
         EXPECT_EQ(s->adjust_color1, 3);
         EXPECT_EQ(s->adjust_color2, 3);
       }},
      {"%3:4:9I", [](const MarkerSet* s) {
         // Three values are read like two, and the 9 is dropped.
         EXPECT_EQ(s->dir_color1, 3);
         EXPECT_EQ(s->adjust_color1, 3);
         EXPECT_EQ(s->dir_color2, 4);
         EXPECT_EQ(s->adjust_color2, 4);
       }},
      {"%3:4:5:6I", [](const MarkerSet* s) {
         EXPECT_EQ(s->dir_color1, 3);
         EXPECT_EQ(s->dir_color2, 4);
         EXPECT_EQ(s->adjust_color1, 5);
         EXPECT_EQ(s->adjust_color2, 6);
       }},
      {"%N%&", [](const MarkerSet* s) {
         EXPECT_EQ(s->anchored, 1);
         EXPECT_EQ(s->sym_at_start, 1);
       }},
      {"%O", [](const MarkerSet* s) {
         // O brings its own two perpendicular directions; no D is needed in the text.
         EXPECT_EQ(s->ndirs, 2);
         EXPECT_EQ(s->perpendicular, 1);
         EXPECT_EQ(s->ellipse, 1);
       }},
      {"%-8Q%-0.5S", [](const MarkerSet* s) {
         // Q writes the set's own pick_radius. The field of the same name in the base is separate
         // and stays 0, which matters because the base record saves that one.
         EXPECT_EQ(s->pick_radius, 8.0f);
         EXPECT_EQ(s->dir_scale, 0.5f);
         EXPECT_EQ(s->base.pick_radius, 0.0f);
       }},
      {"%R", [](const MarkerSet* s) { EXPECT_EQ(s->right_toggle, 1); }},
      {"%R%0R", [](const MarkerSet* s) { EXPECT_EQ(s->right_toggle, 0); }},
      {"%2R", [](const MarkerSet* s) { EXPECT_EQ(s->right_toggle, 1); }},
      // Markers of P options take the style in force where they stand.
      {"%3C%1:2P%4:9:13M%5:6P", [](const MarkerSet* s) {
         // The first marker is made while colour 3 is in force. M then changes the style to 4, 9,
         // 13 for the second, and the first keeps its colour.
         ASSERT_EQ(s->base.num, 2);
         EXPECT_EQ(s->colors[0], 3);
         EXPECT_EQ(s->colors[1], 4);
         EXPECT_EQ(s->symbols[1], 9);
         EXPECT_EQ(s->sizes[1], 13);
         EXPECT_EQ(s->base.color, 4);
         EXPECT_EQ(s->base.pos[2], 5.0f);
         EXPECT_EQ(s->base.pos[3], 6.0f);
         EXPECT_EQ(s->base.capacity, 10);
       }},
      {"%d%1:2:3:4P%5P", [](const MarkerSet* s) {  // one value makes no marker
         ASSERT_EQ(s->base.num, 1);
         EXPECT_EQ(s->dir[0], 3.0f);
         EXPECT_EQ(s->dir[1], 4.0f);
       }},
      {"%D%1:2:3:4P%5:6:7P", [](const MarkerSet* s) {
         // With D the last two of four values are lengths along the axes: 3 becomes (3, 0) and 4
         // becomes (0, 4). With d the same values made one vector (3, 4).
         ASSERT_EQ(s->base.num, 2);
         EXPECT_EQ(s->dir[0], 3.0f);
         EXPECT_EQ(s->dir[1], 0.0f);
         EXPECT_EQ(s->dir2[0], 0.0f);
         EXPECT_EQ(s->dir2[1], 4.0f);
         EXPECT_EQ(s->dir[2], 0.0f);  // three values: no directions
         EXPECT_EQ(s->dir2[3], 0.0f);
       }},
      {"%1\xA7%1:2P%3:4P", [](const MarkerSet* s) { EXPECT_EQ(s->base.num, 1); }},
      {"%1\xC2\xA7%1:2P%3:4P", [](const MarkerSet* s) { EXPECT_EQ(s->base.num, 1); }},  // as UTF-8
      {"%2\xC2\xA7%1:2P%3:4P", [](const MarkerSet* s) { EXPECT_EQ(s->base.num, 2); }},
      {"%2A%D%1.4:2.6P", [](const MarkerSet* s) {  // grid mode rounds
         // 1.4 becomes 1 and 2.6 becomes 3, to the nearest integer.
         ASSERT_EQ(s->base.num, 1);
         EXPECT_EQ(s->base.pos[0], 1.0f);
         EXPECT_EQ(s->base.pos[1], 3.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options ? c.options : "(null)");
    c.check(set(c.options));
  }
  // P options grow the storage by ten.
  std::string many;
  // Builds "%0:1P%1:1P" and so on up to 10. The eleventh marker goes past the first ten places;
  // its x is entry 20 and equals 10.
  for (int k = 0; k < 11; ++k) many += "%" + std::to_string(k) + ":1P";
  MarkerSet* s = set(many.c_str());
  EXPECT_EQ(s->base.num, 11);
  EXPECT_EQ(s->base.capacity, 20);
  EXPECT_EQ(s->base.pos[20], 10.0f);
}

// ---- markers from arrays ------------------------------------------------------------

TEST_F(MarkerSetTest, SetAndAddMarkersGrowAndFill) {
  // One set goes through set, clear and two adds, so the later counts and capacities rest on the
  // earlier steps.
  MarkerSet* s = set("%d%4:7:9M");
  std::vector<float> pos = {1, 2, 3, 4, 5, 6, 7};  // 3 markers and a spare value
  EXPECT_EQ(setMarkers(s, pos, {8, 9}), 3);
  EXPECT_EQ(s->base.capacity, 10);  // 0 -> 10
  EXPECT_EQ(g_updates, 1);
  EXPECT_EQ(s->dir[0], 8.0f);
  EXPECT_EQ(s->dir[1], 9.0f);
  // Just one direction pair was given for three markers; the other two get zeros rather than
  // leftover memory.
  for (int k = 2; k < 6; ++k) EXPECT_EQ(s->dir[k], 0.0f);
  EXPECT_EQ(s->colors[2], 4);
  EXPECT_EQ(s->symbols[2], 7);
  EXPECT_EQ(s->sizes[2], 9);
  EXPECT_EQ(s->base.pos[4], 5.0f);
  ms_clear(nullptr, nullptr, s);
  EXPECT_EQ(s->base.num, 0);
  EXPECT_EQ(s->base.capacity, 10);  // kept
  EXPECT_EQ(g_updates, 2);
  EXPECT_EQ(setMarkers(s, {1, 1, 2, 2, 3, 3}, {}, {}, true), 3);
  EXPECT_EQ(s->base.capacity, 10);
  // 3 + 22 = 25 does not fit 20, so the capacity doubles twice. Steps of ten, as for P options,
  // would have ended at 30.
  std::vector<float> more(44, 1.0f);  // 22 more: 25 needed
  EXPECT_EQ(setMarkers(s, more, {}, {}, true), 22);
  EXPECT_EQ(s->base.num, 25);
  EXPECT_EQ(s->base.capacity, 40);  // 10 -> 20 -> 40
  EXPECT_EQ(s->base.pos[0], 1.0f);  // the old markers stay
  EXPECT_EQ(s->base.pos[5], 3.0f);
  // The hook runs once per call, not once per marker: set, clear, add, add.
  EXPECT_EQ(g_updates, 4);
  // Accessors count num markers.
  int count = -1;
  // The counts follow num and not the capacity of 40: 25 values for one per marker and 50 for
  // pairs. count starts at -1, so an accessor that leaves it alone is noticed.
  EXPECT_EQ(ms_color(&count, s), s->colors);
  EXPECT_EQ(count, 25);
  EXPECT_EQ(ms_dir(&count, s), s->dir);
  EXPECT_EQ(count, 50);
  EXPECT_EQ(mb_pos(&count, s), s->base.pos);
  EXPECT_EQ(count, 50);
  // The set was made with a single d, so there is no second direction array, and the count must be
  // written as 0.
  EXPECT_EQ(ms_dir2(&count, s), nullptr);
  EXPECT_EQ(count, 0);
  // The address of the field itself is returned, so a caller sees later changes through it.
  EXPECT_EQ(ms_num(&count, s), &s->base.num);
  EXPECT_EQ(ms_index(&count, s), &s->base.index);
}

// In the first row (3, 4) has length 5 and (0, 10) length 10. The perpendicular (-4, 3) scaled by
// 10 / 5 gives (-8, 6). A zero first direction has no perpendicular, hence (1, 1) stays. With two
// d options nothing is turned.
TEST_F(MarkerSetTest, SecondDirectionsAndPerpendicular) {
  struct Case {
    const char* options;
    std::vector<float> dir, dir2;
    float second[4];  // two markers' second directions
  } cases[] = {
      {"%D", {3, 4, 0, 0}, {0, 10, 1, 1}, {-8, 6, 1, 1}},  // turned to stay perpendicular; zero first: as given
      {"%d%d", {3, 4, 0, 0}, {0, 10, 1, 1}, {0, 10, 1, 1}},
      {"%D", {3, 4}, {0, 10, 7}, {-8, 6, 0, 0}},  // one value left: (0, 0)
      {"%D", {3, 4, 1, 0}, {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    MarkerSet* s = set(c.options);
    ASSERT_EQ(setMarkers(s, {0, 0, 5, 5}, c.dir, c.dir2), 2);
    // Turning involves a square root and a division, so the results are compared with a tolerance.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s->dir2[k], c.second[k], 1e-5) << k;
  }
  // An axis-aligned set reports no second directions though it has them.
  MarkerSet* a = set("%A%D");
  setMarkers(a, {0, 0}, {2, 0}, {0, 3});
  int count = -1;
  // The pointer alone does not tell a caller whether to use the array; the count of 0 does.
  EXPECT_NE(ms_dir2(&count, a), nullptr);
  EXPECT_EQ(count, 0);
  count = -1;
  ms_dir(&count, a);
  EXPECT_EQ(count, 2);
}

// The result is the previous mode, or 0 for a refused value, which is distinct because 0 is itself
// no accepted mode. 5 is refused although 4 and 6 are accepted, so a simple range check would not
// do.
TEST_F(MarkerSetTest, SetModeAcceptsTheFiveModes) {
  MarkerSet* s = set(nullptr, 3);
  int previous = 3;
  // 3 comes last so that the refused values below find the set in mode 3.
  for (int mode : {1, 2, 4, 6, 3}) {
    Args a;
    a.i(mode);
    EXPECT_EQ(ms_set_mode(a.dims, a.argv, s), previous);
    EXPECT_EQ(s->base.mode, mode);
    previous = mode;
  }
  for (int mode : {5, 7, 0, -1, 8}) {
    Args a;
    a.i(mode);
    EXPECT_EQ(ms_set_mode(a.dims, a.argv, s), 0) << mode;
    EXPECT_EQ(s->base.mode, 3) << mode;
  }
  // A construction mode outside them is stored unchanged.
  EXPECT_EQ(set(nullptr, 5)->base.mode, 5);
}

TEST_F(MarkerSetTest, CallbackListsAreCopied) {
  MarkerBase* b = base(nullptr);
  // A writable array, because the test changes it after the call: a stored pointer would then show
  // "x,b".
  char press[] = "a,b";
  Args a;
  a.s(press).s(nullptr).s("c");
  mb_set_callbacks(a.dims, a.argv, b);
  press[0] = 'x';
  EXPECT_STREQ(b->press_list, "a,b");
  EXPECT_EQ(b->drag_list, nullptr);
  EXPECT_STREQ(b->release_list, "c");
  // Null arguments remove lists set earlier instead of leaving them in place.
  Args none;
  none.s(nullptr).s(nullptr).s(nullptr);
  mb_set_callbacks(none.dims, none.argv, b);
  EXPECT_EQ(b->press_list, nullptr);
  EXPECT_EQ(b->release_list, nullptr);
}

// ---- text records -------------------------------------------------------------------

class MarkerRecordTest : public MarkerSetTest {
 protected:
  // A set of three markers with two direction sets and every base field set.
  MarkerSet* filled() {
    // Two d options rather than D, so the second directions are stored as given and not turned,
    // which would hide a mistake in the record.
    MarkerSet* s = set("%d%d%2:3L%6:4:13M", 3);
    setMarkers(s, {1.5f, 2, 3, 4e-3f, -5, 6.25f}, {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6});
    // These entries differ from the style 6, 4, 13, so a load that fills markers from the style
    // instead of reading the arrays is caught.
    s->colors[1] = 9;
    s->symbols[2] = 1;
    s->sizes[0] = 20;
    s->base.index = 2;
    s->base.enabled = 0;
    s->base.pick_radius = 4.5f;
    Args a;
    // The comma, quotes, space and backslash must be escaped in the record to come back as one
    // name list each.
    a.s("press one, \"two\"").s(nullptr).s("rel\\ease");
    mb_set_callbacks(a.dims, a.argv, s);
    return s;
  }
  static std::string saved(MarkerSet* s) {
    return m2dtest::written([s](FILE* f) { EXPECT_EQ(ms_SAVE_marker_set(f, s), 0); });
  }
  // Returns the loader's result: 1 if the storage grew, 0 if the record fitted, -1 if it failed.
  // readFrom adds -2 for a stream that could not be opened.
  static int load(const std::string& text, MarkerSet* s) {
    return m2dtest::readFrom(text, [s](FILE* f) { return ms_LOAD_marker_set(f, s); });
  }
};

TEST_F(MarkerRecordTest, RecordReadsBackFieldForField) {
  MarkerSet* a = filled();
  std::string text = saved(a);
  // rfind with position 0 can match just at the start, so this tests a prefix.
  EXPECT_EQ(text.rfind("Version=1.0\n## index, enabled, color, symbol, size: \n", 0), 0u) << text;
  EXPECT_NE(text.find("## direction vectors (2nd set):\n"), std::string::npos);
  MarkerSet* b = set("%d%d", 1);
  g_updates = 0;
  EXPECT_EQ(load(text, b), 1);  // the positions grew to the record's markers
  EXPECT_EQ(g_updates, 1);
  // Loading makes room for exactly the record's 3 markers, not for ten as ms_set_markers does.
  EXPECT_EQ(b->base.capacity, 3);
  const MarkerBase &x = a->base, &y = b->base;
  EXPECT_EQ(y.index, x.index);
  EXPECT_EQ(y.enabled, x.enabled);
  EXPECT_EQ(y.color, x.color);
  EXPECT_EQ(y.symbol, x.symbol);
  EXPECT_EQ(y.size, x.size);
  EXPECT_EQ(y.width1, x.width1);
  EXPECT_EQ(y.width2, x.width2);
  EXPECT_EQ(y.pick_radius, x.pick_radius);
  EXPECT_STREQ(y.press_list, x.press_list);
  EXPECT_STREQ(y.drag_list, "");  // an absent list reads back empty
  EXPECT_STREQ(y.release_list, x.release_list);
  EXPECT_EQ(y.num, 3);
  EXPECT_EQ(y.mode, 3);
  // Compared exactly: the text must carry enough digits for values such as 4e-3 and 6.25.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(y.pos[k], x.pos[k]) << k;
    EXPECT_EQ(b->dir[k], a->dir[k]) << k;
    EXPECT_EQ(b->dir2[k], a->dir2[k]) << k;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(b->colors[k], a->colors[k]);
    EXPECT_EQ(b->symbols[k], a->symbols[k]);
    EXPECT_EQ(b->sizes[k], a->sizes[k]);
  }
  // A null list and an empty one are written alike, so the texts match although drag_list differs
  // between the sets.
  EXPECT_EQ(saved(b), text);
  // Into a set that holds enough: 0.
  EXPECT_EQ(load(text, b), 0);
  EXPECT_TRUE(messages().empty()) << messages();
}

TEST_F(MarkerRecordTest, EmptySetSavesTheBaseRecordAlone) {
  MarkerSet* a = set(nullptr, 2);
  std::string text = saved(a);
  EXPECT_EQ(text.find("## symbol colors"), std::string::npos);
  const std::string end = "## symbol positions: \n\n";
  ASSERT_GT(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  // The target holds three markers in mode 3, so the load has to empty it and not merely leave it
  // empty.
  MarkerSet* b = filled();
  g_updates = 0;
  // The line after the record belongs to something else and must not be taken for marker data; the
  // load still returns 0.
  EXPECT_EQ(load(text + "PROG_OBJECT 1 next\n", b), 0);
  EXPECT_EQ(b->base.num, 0);
  EXPECT_EQ(b->base.mode, 2);
  EXPECT_EQ(g_updates, 1);
  // The base record of a plain marker base reads back too, growing to 1.
  MarkerBase* mb = base("%5C");
  // The groups are index, enabled, colour, symbol, size; then the two widths and the pick radius;
  // the three lists; num and mode; one position. The "#" line is skipped like the headers the save
  // writes.
  std::string one = "Version=1.0\n# c\n 1 1 5 8 11\n 2 0 3\n\"x\" \"\" \"\"\n 1 0\n 7 8\n";
  EXPECT_EQ(m2dtest::readFrom(one, [mb](FILE* f) { return load_marker_base(f, mb); }), 1);
  EXPECT_EQ(mb->capacity, 1);
  EXPECT_EQ(mb->pos[1], 8.0f);
  EXPECT_EQ(mb->pick_radius, 3.0f);
  std::string again = m2dtest::written([mb](FILE* f) { save_marker_base(f, mb); });
  MarkerBase* mb2 = base(nullptr);
  EXPECT_EQ(m2dtest::readFrom(again, [mb2](FILE* f) { return load_marker_base(f, mb2); }), 1);
  // Saving, loading and saving again must give the same text, which covers the fields not compared
  // one by one.
  EXPECT_EQ(m2dtest::written([mb2](FILE* f) { save_marker_base(f, mb2); }), again);
}

// A record cut inside each group: the load fails with -1 and the group's
// warning, the groups before it are taken, the rest stays as it was.
TEST_F(MarkerRecordTest, TruncatedRecordKeepsTheEarlierGroups) {
  MarkerSet* a = filled();
  const std::string text = saved(a);
  // Returns the record up to the end of the header's line plus keep characters of the group below.
  // For "## index", 5 characters leave 2 of the 5 integers, as the warning says.
  auto cutAfter = [&](const char* header, int keep) {
    size_t at = text.find(header);
    EXPECT_NE(at, std::string::npos) << header;
    size_t line = text.find('\n', at) + 1;
    return text.substr(0, line + static_cast<size_t>(keep));
  };
  struct Case {
    const char* header;
    int keep;  // characters of the group kept
    const char* warning;
    int changed;  // groups taken: 1 ints, 2 floats, 3 lists, 4 num/mode, 5 positions, 6.. per-marker
  } cases[] = {
      {"## index", 5, "load_marker_base: wrong nr (2 instead of 5) of data items!\n", 0},
      {"## linewidths", 2, "load_marker_base: wrong nr (1 instead of 3) of data items!\n", 1},
      {"## names", 20, "load_marker_base: wrong nr (1 instead of 3) of data items!\n", 2},
      {"## nr of symbols", 3, "load_marker_base: wrong nr (1 instead of 2) of data items!\n", 3},
      {"## symbol positions", 20, "load_marker_base: wrong nr (4 instead of 6) of data items!\n", 4},
      {"## symbol colors", 3, "load_marker_set: wrong nr (1) of data items (expected 3)!\n", 5},
      {"## symbol types", 0, "load_marker_set: wrong nr (0) of data items (expected 3)!\n", 6},
      {"## direction vectors:", 5, "load_marker_set: wrong nr (2) of data items (expected 6)!\n", 8},
      {"## direction vectors (2nd", 12, "load_marker_set: wrong nr (4) of data items (expected 6)!\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    MarkerSet* b = set("%d%d", 1);
    // Two markers against the record's three, with values the record doesn't hold: a field shows
    // at once whether it was taken or kept, and the arrays must grow for the groups from the
    // positions on.
    setMarkers(b, {9, 9, 9, 9}, {7, 7, 7, 7}, {6, 6, 6, 6});  // two markers of other values
    messages().clear();
    g_updates = 0;
    std::string cut = cutAfter(c.header, c.keep);
    EXPECT_EQ(load(cut, b), -1);
    EXPECT_EQ(messages(), c.warning);
    // A failed load does not call the hook, even where num already went from 2 to 3.
    EXPECT_EQ(g_updates, 0);
    EXPECT_EQ(b->base.color, c.changed >= 1 ? 6 : 2);
    EXPECT_EQ(b->base.width1, c.changed >= 2 ? 2.0f : 1.0f);
    EXPECT_STREQ(b->base.release_list ? b->base.release_list : "(none)", c.changed >= 3 ? "rel\\ease" : "(none)");
    // In the case cut inside the positions the mode is already 3 while num is still 2: both stand
    // in one group, but num waits for its positions.
    EXPECT_EQ(b->base.mode, c.changed >= 4 ? 3 : 1);
    // The positions, with num, only as a whole group; every array holds num.
    EXPECT_EQ(b->base.num, c.changed >= 5 ? 3 : 2);
    // Checked in all cases, because a failure in a later group must not leave num larger than the
    // storage.
    EXPECT_GE(b->base.capacity, b->base.num);
    EXPECT_EQ(b->base.pos[0], c.changed >= 5 ? 1.5f : 9.0f);
    EXPECT_EQ(b->colors[1], c.changed >= 6 ? 9 : 2);
    // Entry 2 is the second marker's x. It stays 7 even after num has grown, so growing keeps the
    // old directions until their group has been read in full.
    EXPECT_EQ(b->dir[2], c.changed >= 9 ? 3.0f : 7.0f);
  }
}

// The first record has -3 markers. The second has 2000000000, whose 4000000000 coordinates exceed
// a 32-bit int. Both must be refused before the storage is resized.
TEST_F(MarkerRecordTest, NegativeOrUncountableMarkersAreRefused) {
  const char* records[] = {
      "Version=1.0\n 1 1 2 8 11\n 1 0 0\n\"\" \"\" \"\"\n -3 4\n 1 2 3 4 5 6\n",
      "Version=1.0\n 1 1 2 8 11\n 1 0 0\n\"\" \"\" \"\"\n 2000000000 4\n 1 2\n",
  };
  for (const char* r : records) {
    MarkerSet* b = set(nullptr, 1);
    setMarkers(b, {9, 9});
    messages().clear();
    EXPECT_EQ(load(r, b), -1);
    // Just the start of the warning is compared, as the item counts differ between the two
    // records.
    EXPECT_NE(messages().find("load_marker_base: wrong nr ("), std::string::npos);
    EXPECT_EQ(b->base.num, 1);
    // The mode is taken from the same group whose marker count is refused, as with a cut record,
    // while num and the positions stay.
    EXPECT_EQ(b->base.mode, 4);
    EXPECT_EQ(b->base.pos[0], 9.0f);
  }
}

}  // namespace
