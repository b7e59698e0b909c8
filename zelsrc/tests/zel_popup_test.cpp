// Popup menus without a display: definitions parsed into items and cascades,
// value slots filled from the units the items name, where a menu is placed,
// and what an event-driven menu answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/popup.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

std::vector<std::string> Parse(const char* definition, int* items, int* longest) {
  char* entries[ZEL_POPUP_MAX_ENTRIES + 1] = {};
  int n = ParseMenuDefinition(definition, entries, items, longest);
  std::vector<std::string> out;
  for (int k = 0; k < n; ++k) out.push_back(entries[k]);
  EXPECT_EQ(entries[n], nullptr);
  ZelFreeMenuEntries(entries);
  return out;
}

TEST(PopupMenu, DefinitionsParseIntoItemsAndSubmenus) {
  struct Case {
    const char* definition;
    std::vector<std::string> entries;
    int items, longest;
  } cases[] = {
      {"Adapt,{Misc,Load,Save},Name", {"Adapt", "Misc", "'Load,Save", "Name"}, 3, 5},
      {"~cmd Run now,Stop", {"~cmd Run now", "Stop"}, 2, 7},  // the hidden key is not shown
      {"'''x,y", {"x", "y"}, 2, 1},                           // leading quotes are skipped
      {"{Misc},b", {"Misc", "b"}, 2, 4},                      // a title in braces alone is an item
      {"a,{b,{c,d},e},f", {"a", "b", "'{c,d},e", "f"}, 3, 1},  // braces nest
      {"a,{b,c", {"a", "b", "'c"}, 2, 1},                     // an open cascade takes the rest
      {"{x}y,z", {"x}y", "'z"}, 1, 3},
      {"a,,b", {"a", "", "b"}, 3, 1},
      {"~bare", {"~bare"}, 1, 0},
      {"", {}, 0, 0},
  };
  for (const Case& c : cases) {
    int items = -1, longest = -1;
    EXPECT_EQ(Parse(c.definition, &items, &longest), c.entries) << c.definition;
    EXPECT_EQ(items, c.items) << c.definition;
    EXPECT_EQ(longest, c.longest) << c.definition;
  }
  // More than 100 entries: the first 100.
  std::string many;
  for (int k = 0; k < 101; ++k) many += (k ? "," : "") + std::to_string(k);
  int items = 0, longest = 0;
  std::vector<std::string> v = Parse(many.c_str(), &items, &longest);
  ASSERT_EQ(v.size(), 100u);
  EXPECT_EQ(items, 100);
  EXPECT_EQ(v.back(), "99");
  // The info popups split at line ends.
  std::strcpy(gacPopupMenuDelim, "\n");
  EXPECT_EQ(Parse("one, two\nthree", &items, &longest), (std::vector<std::string>{"one, two", "three"}));
  std::strcpy(gacPopupMenuDelim, ",");
}

class PopupSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    container_ = ZelMakeContainer(ROOT);
    char* in[] = {const_cast<char*>("i3")};
    char* out[] = {const_cast<char*>("s2"), const_cast<char*>("t20"), const_cast<char*>("f3")};
    gain_ = primitive_unit3(1, in, 3, out, container_);
    ASSERT_TRUE(vok_name_unit("gain", gain_));
    *static_cast<float*>(gain_->out[0]->pins[0]->val) = 0.5f;
    *static_cast<float*>(gain_->out[0]->pins[1]->val) = 1234.5678f;
    VokOutStrCpy(gain_, 1, 0, "left");
    static_cast<int32_t*>(gain_->inp[0]->pins[0]->val)[0] = 300;  // more than a byte holds
    static_cast<float*>(gain_->out[2]->pins[0]->val)[2] = 2.25f;
  }
  void TearDown() override { RemoveUnit(container_); }

  std::vector<std::string> Filled(const char* definition, const char* prefix = nullptr, int* longest = nullptr) {
    char* entries[ZEL_POPUP_MAX_ENTRIES + 1] = {};
    int items = 0, l = 0;
    int n = ParseMenuDefinition(definition, entries, &items, &l);
    int filled = ReparseMenu(entries, prefix, container_);
    if (longest) *longest = filled;
    std::vector<std::string> out(entries, entries + n);
    ZelFreeMenuEntries(entries);
    return out;
  }

  unitptr container_ = nullptr;
  unitptr gain_ = nullptr;
};

TEST_F(PopupSlots, ValueSlotsShowThePinsOfTheNamedUnit) {
  struct Case {
    const char* item;
    const char* shown;
  } cases[] = {
      {"gain %0:0o", "gain  0.5   "},             // float: "% -7.3g" until a slot gives more
      {"gain %0:1o", "gain  1.23e+03"},
      {"gain %0:1:9:5o", "gain    1234.6"},      // width and precision of the slot
      {"gain %0:0i", "gain 300 "},                // int pins at the runtime's int width: "%-4d"
      {"gain %0:1i", "gain ???"},                 // an int vector is one pin
      {"gain %1:0o", "gain left      "},          // text: "%-10s"
      {"gain %1:0:6:2o", "gain     le"},
      {"gain %1o", "gain left"},                  // fewer numbers: the whole text
      {"gain %2:2o", "gain  2.25  "},             // an element of a packed field
      {"gain %2:3o", "gain ???"},                 // beyond the vector
      {"gain %3:0o", "gain ???"},                 // no such field
      {"gain %0:7o", "gain ???"},                 // no such pin
      {"other %0:0o", "other ???"},               // no such unit
      {"gain 100% %0:0o", "gain 100%  0.5   "},   // a '%' of no slot stays
      {"~gain shows %0:0o", "~gain shows  0.5   "},
  };
  for (const Case& c : cases) EXPECT_EQ(Filled(c.item), std::vector<std::string>{c.shown}) << c.item;
  // A width given stays in force for the slots after it; submenus are not filled.
  EXPECT_EQ(Filled("gain %0:0:5:1o,gain %0:0o,{gain %0:0o,x}"),
               (std::vector<std::string>{"gain   0.5", "gain   0.5", "gain   0.5", "'x"}));
  int longest = 0;
  Filled("gain %0:0o,~gain v %0:0o", nullptr, &longest);
  EXPECT_EQ(longest, 12);
  // Below a prefix the unit is named "<prefix>:<key>".
  unitptr group = void_unit(0, 0, container_);
  ASSERT_TRUE(vok_name_unit("grp", group));
  vok_change_host(gain_, group);
  EXPECT_EQ(Filled("gain %0:0o", "grp"), std::vector<std::string>{"gain  0.5   "});
  EXPECT_EQ(Filled("gain %0:0o"), std::vector<std::string>{"gain ???"});
}

// Where a menu of two items stands, in circuit units, and what the pointer chooses.
class PopupPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    cw_ = gfVokCurrentFontDx / gfZelXScale;
    w_ = static_cast<float>(static_cast<int>((std::strlen("second") + 1) * gfVokCurrentFontDx / gfZelXScale));
    h_ = static_cast<float>(static_cast<int>(2 * gfVokCurrentFontDy / gfZelYScale));
  }
  void TearDown() override { giPopupHotspot = 3; }
  ZelPopupMenu* Show(int x, int y, int hotspot) {
    giPopupHotspot = hotspot;
    ZelPopupMenu* m = ZelPopupMenuForUnit("first,second", 0, 0, 0, 300, 200, nullptr);
    ZelShowPopup(x, y, m);
    return m;
  }
  float cw_ = 0, w_ = 0, h_ = 0;
};

TEST_F(PopupPlace, HotspotsAndWindowEdgesPlaceTheMenu) {
  struct Case {
    int x, y, hotspot;
    float x1, y1;
  } cases[] = {
      {100, 100, 3, 100, 100 - h_},      // right of the pointer, below it
      {100, 100, 0, 100, 100},           // above
      {100, 100, 1, 100 - w_, 100},      // above, to the left
      {100, 100, 2, 100 - w_, 100 - h_},  // below, to the left
      {100, 100, 4, 100, 100 - h_ - cw_},  // one character lower
      {295, 100, 3, 300 - w_, 100 - h_},  // the right edge: it ends there
      {3, 100, 2, cw_, 100 - h_},         // the left edge: one character in
      {100, 5, 3, 100, 0},                // the bottom: moved up
      {100, 199, 0, 100, 200 - h_},       // the top: moved down
  };
  for (const Case& c : cases) {
    ZelPopupMenu* m = Show(c.x, c.y, c.hotspot);
    EXPECT_FLOAT_EQ(m->x1, c.x1) << c.x << " " << c.y << " " << c.hotspot;
    EXPECT_FLOAT_EQ(m->y1, c.y1) << c.x << " " << c.y << " " << c.hotspot;
    EXPECT_FLOAT_EQ(m->x2 - m->x1, w_);
    EXPECT_FLOAT_EQ(m->y2 - m->y1, h_);
    ZelFreePopup(m);
  }
}

TEST_F(PopupPlace, TheItemUnderThePointerIsChosenOnRelease) {
  int fh = static_cast<int>(gfVokCurrentFontDy / gfZelYScale);
  auto choose = [&](const char* definition, int buttons, int x, int y, int held) {
    ZelPopupMenu* m = ZelPopupMenuForUnit(definition, 0, 0, buttons, 300, 200, nullptr);
    ZelShowPopup(100, 150, m);
    EditorEvent ev{};
    ev.code = MotionNotify;
    ev.x = x;
    ev.y = y;
    ev.held[0] = held;
    // The highlight follows the pointer of the event before.
    int operated = ZelPointerMotionForPopup(&ev, m);
    ZelPointerMotionForPopup(&ev, m);
    ZelButtonReleaseForPopup(m);
    char* r = ZelGetPopupResult(m);
    std::string result = r ? r : "(none)";
    std::free(r);
    ZelFreePopup(m);
    return std::to_string(operated) + " " + result;
  };
  giPopupFeedback = 0;
  EXPECT_EQ(choose("Adapt,~cmd Run now,Name", 0, 110, 150 - fh - 2, 1), "1 cmd");
  EXPECT_EQ(choose("Adapt,~cmd Run now,Name", 0, 110, 150 - 2 * fh - 2, 1), "1 Name");
  EXPECT_EQ(choose("Adapt,~cmd Run now,Name", 0, 110, 150 - 2, 0), "0 Adapt");  // released: no longer operated
  EXPECT_EQ(choose("Adapt,Name", 0, 250, 140, 1), "0 (none)");                 // outside
  EXPECT_EQ(choose("Adapt,Name", 0, 110, 180, 1), "0 (none)");                 // above the menu
  giPopupFeedback = 1;
}

}  // namespace
