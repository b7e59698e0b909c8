// The command menu's format in both layouts and its unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "shell/commands.h"
#include "shell/main_loop.h"
#include "shell/menu.h"
#include "zel_test_util.h"

namespace {

// Splits a format at each "%n", dropping the two characters of the mark. The text after the last
// mark is pushed outside the loop, so the result has one more entry than there are marks: "a%nb"
// gives "a" and "b", and an empty format gives one empty line.
std::vector<std::string> Lines(const std::string& fmt) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = fmt.find("%n", start)) != std::string::npos; start = p + 2) out.push_back(fmt.substr(start, p - start));
  out.push_back(fmt.substr(start));
  return out;
}

TEST(Menu, FullLayoutHasOneCommandPerLine) {
  zt::SetUpEditor();
  ZelDisableCompactMenu();
  std::string fmt = ZelMenuFormat(ZEL_MENU_COMMANDS, gacZelCommands);
  std::vector<std::string> lines = Lines(fmt);
  // A fatal check, because the lines below are indexed up to 19.
  ASSERT_EQ(lines.size(), 20u);
  // A label with bars becomes a choice whose second number is the index of its last alternative:
  // five circuits give 0:4, and "a|b|c" in a later test gives 0:2.
  EXPECT_EQ(lines[0], "%!<normal>%H%0:4:0:10b%lCircuit#0|Circuit#1|Circuit#2|Circuit#3|Circuit#4");
  EXPECT_EQ(lines[1], "%0:1d%lRedra`w");
  // The "%[" after Hide is closed by the "%]" on the last line, so every later entry lies inside
  // that group while Hide stays outside it.
  EXPECT_EQ(lines[2], "%b%l`Hide%[");
  EXPECT_EQ(lines[3], "%0:1d%l`Info");
  EXPECT_EQ(lines[9], "%0:1d%lMa`keCode");
  EXPECT_EQ(lines[12], "%0:1d%l`Add~Note");
  EXPECT_EQ(lines[19], "%0:1d%l`Quit%]%!<normal>");
}

TEST(Menu, CompactLayoutPairsTheShortLabels) {
  zt::SetUpEditor();
  ZelEnableCompactMenu();
  std::vector<std::string> lines = Lines(ZelMenuFormat(ZEL_MENU_COMMANDS, gacZelShortCommands));
  // Switched back before the first check, so a failed assertion cannot leave the compact layout on
  // for the next test.
  ZelDisableCompactMenu();
  // Three lines before the pairs plus eight pairs make 11.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_NE(lines[0].find("%0:4:0:5b"), std::string::npos);
  EXPECT_EQ(lines[2], "%b%l`Hide%[%0:1d%l`Info");
  const char* pairs[][2] = {{"`Find", "`Pref"}, {"S`tep", "`Run"},  {"Ctrl", "Ma`ke"}, {"`Name", "`Defn"},
                            {"`Addn", "Mo`ve"}, {"`Load", "`Copy"}, {"`Save", "Cl`ea"}, {"Ht`ml", "`Quit"}};
  for (int k = 0; k < 8; ++k) {
    std::string want = std::string("%0:1d%l") + pairs[k][0] + "%0:1d%l" + pairs[k][1];
    if (k == 7) want += "%]%!<normal>";
    EXPECT_EQ(lines[3 + k], want) << k;
  }
}

TEST(Menu, ChoicesAndLongLabels) {
  // The count passed to ZelMenuFormat decides where the menu ends: the fifth entry here gets the
  // closing marks that Quit gets in the full table.
  zt::SetUpEditor();
  const char* table[] = {"A|B", "R", "H", "a|b|c", "LongerThanTen"};
  std::vector<std::string> lines = Lines(ZelMenuFormat(5, table));
  EXPECT_EQ(lines[3], "%0:2b%la|b|c");
  // A label is cut to ten characters: the 13 of "LongerThanTen" become "LongerThan".
  EXPECT_EQ(lines[4], "%0:1d%lLongerThan%]%!<normal>");
}

TEST(Menu, UnitIsMadeAndRemoved) {
  zt::SetUpEditor();
  unitptr saved = guMenue;
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(guMenue, menu);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_MENU].x, 0);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_MENU].y, -1);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_MENU].w, 50);
  // The second unit takes over guMenue while the first still exists, so the next two removals show
  // that only removing the current unit sets the pointer to null.
  unitptr other = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ZelRemoveMenuUnit(menu);  // not the current one
  EXPECT_EQ(guMenue, other);
  ZelRemoveMenuUnit(other);
  EXPECT_EQ(guMenue, nullptr);
  guMenue = saved;
}

int g_redraws = 0;
void count_redraw(unitptr) { ++g_redraws; }

TEST(Menu, PressedButtonsDispatchInTheirOrder) {
  zt::SetUpEditor();
  unitptr saved = guMenue;
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  // Pins keep their values between calls, so all buttons are released before the wanted ones are
  // set. The record is cleared just before the dispatch and then holds only what this press ran.
  auto press = [&](std::vector<int> entries) {
    for (int k = 1; k < ZEL_MENU_COMMANDS; ++k) *ZelValuePin(menu, 0, k) = 0;
    for (int e : entries) *ZelValuePin(menu, 0, e) = 1;
    ZelClearDispatchRecord();
    ZelDispatchCommands(menu);
    return ZelDispatchRecord();
  };
  // press writes through these pointers unchecked, so each one must be proved non-null first.
  for (int k = 1; k < ZEL_MENU_COMMANDS; ++k) ASSERT_NE(ZelValuePin(menu, 0, k), nullptr) << k;
  // Each button alone reaches its own command (Hide is the main loop's toggle).
  for (int k = 1; k < ZEL_MENU_COMMANDS; ++k) {
    if (k == ZEL_CMD_HIDE) continue;
    EXPECT_EQ(press({k}), std::vector<int>{k}) << gacZelCommands[k];
  }
  // One of each group; the first group's order; Step is released after it ran.
  EXPECT_EQ(press({ZEL_CMD_INFO, ZEL_CMD_CONTROL}), (std::vector<int>{ZEL_CMD_INFO, ZEL_CMD_CONTROL}));
  // Find is named last yet is the one that runs: the dispatcher's own order decides, and the other
  // two pressed buttons of the group are passed over.
  EXPECT_EQ(press({ZEL_CMD_RUN, ZEL_CMD_QUIT, ZEL_CMD_FIND}), std::vector<int>{ZEL_CMD_FIND});
  EXPECT_EQ(press({ZEL_CMD_STEP}), std::vector<int>{ZEL_CMD_STEP});
  EXPECT_EQ(*ZelValuePin(menu, 0, ZEL_CMD_STEP), 0);
  EXPECT_EQ(press({ZEL_CMD_REDRAW, ZEL_CMD_COPY, ZEL_CMD_LOAD}), std::vector<int>{ZEL_CMD_COPY});
  // Copy, Move, Html and Add Note rest while Hide is pressed.
  EXPECT_TRUE(press({ZEL_CMD_HIDE, ZEL_CMD_MOVE}).empty());
  EXPECT_EQ(press({}).size(), 0u);
  // An installed command runs.
  ZelSetCommand(ZEL_CMD_REDRAW, count_redraw);
  press({ZEL_CMD_REDRAW});
  EXPECT_EQ(g_redraws, 1);
  // Puts the usual command back, since the installed one would outlast this menu unit.
  ZelSetCommand(ZEL_CMD_REDRAW, ZelCmdRedraw);
  ZelRemoveMenuUnit(menu);
  guMenue = saved;
}

// A command this build lacks names itself as the menu shows it.
TEST(Menu, MissingCommandsAreNamedWithoutTheHotKeyMark) {
  zt::SetUpEditor();
  unitptr saved = guMenue;
  unitptr menu = ZelCreateMenuUnit(ZEL_MENU_COMMANDS, gacZelCommands);
  ASSERT_NE(menu, nullptr);
  const struct {
    int entry;
    const char* said;
  } cases[] = {{ZEL_CMD_MAKECODE, "zel: the command MakeCode is not available in this build\n"}};
  for (const auto& c : cases) {
    *ZelValuePin(menu, 0, c.entry) = 1;
    // Capturing has to start before the dispatch, and the messages are copied out before it is
    // released.
    zt::CaptureMessages();
    ZelDispatchCommands(menu);
    std::vector<std::string> said = zt::Messages();
    zt::ReleaseMessages();
    ASSERT_EQ(said.size(), 1u) << gacZelCommands[c.entry];
    EXPECT_EQ(said[0], c.said);
    EXPECT_EQ(*ZelValuePin(menu, 0, c.entry), 0);  // released
  }
  ZelRemoveMenuUnit(menu);
  guMenue = saved;
}

}  // namespace
