// Copying and moving icons: by-reference and strict copies, group copies
// with their wires, moves refused into themselves, references replaced on
// the way out, the variable-use mark and the disable toggle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/pin_info.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/move_icons.h"
#include "shell/load.h"
#include "shell/run.h"
#include "zel_test_util.h"

namespace {

// The common tail of a container's dialog format, with the Cancel and Ok buttons; a test puts its
// own entries in front.
constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Gives each test an empty root circuit and a working directory of its own. The static helpers
// make icons through scripted dialogs, wire them, and look at the pins behind them.
class MoveIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    ZelInstallCircuitReader();
    vok_script_clear();
    dir_ = zt::TempDir("moveicons");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // The old directory is noted before the change, because TearDown has to return to it.
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ZelSetCurrentCircuit(0);
    ZelCmdClear(1);
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    // The tests rely on this offset: a copy of an icon at (100, 200) lands at (125, 175), so the
    // shift is added to x and taken from y.
    giShiftOfCopy = 25;
  }
  void TearDown() override {
    vok_script_clear();
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    ZelCmdClear(1);
    // Leaves the temporary directory before it is deleted.
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  static unitptr Pins(unitptr host, int x, int y) {
    // The answers must be queued first, because icon_unit opens the creation dialog during the
    // call.
    vok_script_answer("Create_Unit*", "0=1 1=1 2=1 3=1 4=0 5=0 Ok");
    unitptr icon = icon_unit(x, y, "pins", nullptr, nullptr, nullptr, host);
    // A non-fatal check is needed here: the fatal form returns without a value, which a function
    // returning a pointer does not allow.
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  // Only the first text is the caller's. The second is always "plain", and the position is fixed
  // at (100, 100).
  static unitptr Texts(unitptr host, const char* first) {
    std::string a = std::string("0=\"") + first + "\" 1=\"plain\" Ok";
    vok_script_answer("Create_Unit*", a.c_str());
    unitptr icon = icon_unit(100, 100, "texts", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  static const char* FirstText(unitptr icon) {
    unitptr d = ZelIconRecord(icon)->creation_dialog;
    // Reads the text from the icon's creation dialog, not from the wrapped unit, so it shows what
    // replacing references did to the dialog entry.
    return static_cast<const char*>(d->out[1]->pins[0]->val);
  }
  static unitptr Wire(unitptr a, unitptr b, unitptr host) {
    unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[0], ZelWrappedUnit(b)->inp[0], 0, 2, host);
    EXPECT_NE(w, nullptr);
    // Sorts the newly added wire into its place in the host's queue.
    RepositionLastIcon(host);
    return w;
  }
  // Looks at the first pin's writer and not at any wire icon, so it tells whether data really
  // flows from a to b.
  static bool Joined(unitptr a, unitptr b) {
    return ZelWrappedUnit(b)->inp[0]->pins[0]->writer == ZelWrappedUnit(a)->out[0]->pins[0];
  }
  static float& OutPin(unitptr icon) { return *static_cast<float*>(ZelWrappedUnit(icon)->out[0]->pins[0]->val); }
  // Counts direct children only; what lies inside a nested container is left out.
  static int Count(unitptr host, bool wires) {
    int n = 0;
    for (unitptr s = host->first; s; s = s->next) n += wires ? isWireUnit(s) : isIconUnit(s);
    return n;
  }
  // Writes the root circuit to saved.VOK in the temporary directory and returns the whole text, so
  // a test can search for words in it.
  static std::string Saved() {
    EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "saved", "W", 0), 1);
    std::ifstream f("saved.VOK");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  std::string dir_, old_cwd_;
};

TEST_F(MoveIcons, CopiesKeepTheOriginOfAByReferenceIconAndStrictCopiesNoData) {
  unitptr a = Pins(guRootIcon, 100, 200);
  // A value other than zero tells a copy that carries data from a strict copy, whose pin must read
  // 0.
  OutPin(a) = 4.5f;
  IconRecord* r = ZelIconRecord(a);
  r->flags |= ZEL_ICON_BY_REFERENCE;
  r->origin = VokStrDup("pins ztest 1 1");
  unitptr c = ZelCopyOfIcon(a, guRootIcon);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(ZelIconRecord(c)->flags & ZEL_ICON_BY_REFERENCE);
  EXPECT_STREQ(ZelIconRecord(c)->origin, "pins ztest 1 1");
  EXPECT_EQ(OutPin(c), 4.5f);
  float x, y;
  ZelIconPos(c, &x, &y);
  EXPECT_EQ(x, 125);
  EXPECT_EQ(y, 175);
  r->flags &= ~ZEL_ICON_BY_REFERENCE;
  unitptr s = ZelStrictCopyOfIcon(a, guRootIcon);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(OutPin(s), 0);
  // This global may be set only while a strict copy is being made and must be null again
  // afterwards.
  EXPECT_EQ(guStrictCopyOrig, nullptr);
}

TEST_F(MoveIcons, GroupCopyOfTwoWiredIconsGivesNewIdsAndANewWire) {
  unitptr a = Pins(guRootIcon, 100, 200), b = Pins(guRootIcon, 300, 200);
  RepositionLastIcon(guRootIcon);
  unitptr w = Wire(a, b, guRootIcon);
  // The originals get ids first, so that the copies can be shown to have different ones.
  ZelSetIconId(a);
  ZelSetIconId(b);
  // Clears whatever selection making the icons left, so that exactly a and b are copied.
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(a);
  ZelSelectIcon(b);
  // The result counts icons only; the copied wire is not included.
  EXPECT_EQ(ZelCopySelectedIcons(guRootIcon, guRootIcon), 2);
  EXPECT_EQ(Count(guRootIcon, false), 4);
  ASSERT_EQ(Count(guRootIcon, true), 2);
  unitptr w2 = nullptr;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (isWireUnit(s) && s != w) w2 = s;
  ASSERT_NE(w2, nullptr);
  WireRecord* r = ZelWireRecord(w2);
  EXPECT_NE(r->source, a);
  EXPECT_NE(r->destination, b);
  EXPECT_TRUE(Joined(r->source, r->destination));
  EXPECT_TRUE(Joined(a, b));
  EXPECT_NE(ZelIconRecord(r->source)->unique_id, ZelIconRecord(a)->unique_id);
  EXPECT_NE(ZelIconRecord(r->destination)->unique_id, ZelIconRecord(b)->unique_id);
  // The selection includes the new source icon once the copy is done.
  EXPECT_TRUE(isSelected(r->source));
  // The queue: icons in order of positions, then the wires; the wrapped
  // units in the same order.
  float px = -1e9f;
  bool wires_seen = false;
  // Walks the wrapped units alongside the icons. It steps only on icons, since a wire has no unit
  // in this parallel queue.
  unitptr u = ZelWrappedUnit(guRootIcon)->first;
  for (unitptr s = guRootIcon->first; s; s = s->next) {
    if (isWireUnit(s)) {
      wires_seen = true;
      continue;
    }
    EXPECT_FALSE(wires_seen);
    float sx, sy;
    ZelIconPos(s, &sx, &sy);
    EXPECT_GE(sx, px);
    px = sx;
    EXPECT_EQ(ZelWrappedUnit(s), u);
    u = u ? u->next : nullptr;
  }
  // Only the destination selected: the copy is fed by the old source.
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(b);
  EXPECT_EQ(ZelCopySelectedIcons(guRootIcon, guRootIcon), 1);
  // The newest wire is the last one in the queue, so the loop simply keeps the latest it meets.
  unitptr last = nullptr;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (isWireUnit(s)) last = s;
  EXPECT_EQ(ZelWireRecord(last)->source, a);
  EXPECT_TRUE(Joined(a, ZelWireRecord(last)->destination));
}

TEST_F(MoveIcons, MovesIntoThemselvesAreRefusedAndReferencesBecomeValues) {
  unitptr box = zt::MakeContainerIcon(guRootIcon, (std::string(" a %40t ") + kEnd).c_str(), {"gain"});
  // Puts "G" into the container's dialog entry and shows it in the widgets; this is the value that
  // "@0" takes later.
  VokOutStrCpy(ZelIconRecord(box)->user_dialog, 1, 0, "G");
  vok_set_widgets(ZelIconRecord(box)->user_dialog, -1);
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(box);
  // The last argument lists the prefixes whose references are replaced by values. A result of 0
  // means that nothing was moved.
  EXPECT_EQ(ZelMoveIcons(guRootIcon, box, "$@"), 0);
  EXPECT_EQ(box->host, guRootIcon);
  unitptr inner = nullptr;
  ZelSelectIcon(box);
  // A container inside box: moving box into its own descendant would make a loop of hosts, so this
  // is refused too.
  unitptr deep = zt::MakeContainerIcon(box, nullptr, {});
  EXPECT_EQ(ZelMoveIcons(guRootIcon, deep, "$@"), 0);

  // Out of the container for good: "@0" takes its value; with no prefixes it stays.
  ZelResolveVarsWithSlotsOf(box);
  inner = Texts(box, "@0");
  unitptr kept = Texts(box, "@0");
  ZelDeselectAllSubicons(box);
  ZelSelectIcon(inner);
  EXPECT_EQ(ZelMoveIcons(box, guRootIcon, "$@"), 1);
  EXPECT_EQ(inner->host, guRootIcon);
  EXPECT_STREQ(FirstText(inner), "G");
  ZelDeselectAllSubicons(box);
  ZelSelectIcon(kept);
  EXPECT_EQ(ZelMoveIcons(box, guRootIcon, nullptr), 1);
  EXPECT_STREQ(FirstText(kept), "@0");
}

TEST_F(MoveIcons, VariableMarksAndTheDisableToggle) {
  unitptr outer = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr mid = zt::MakeContainerIcon(outer, nullptr, {});
  // The reference sits two levels below outer, so the mark has to be found through mid.
  Texts(mid, "$2 deep");
  EXPECT_TRUE(ZelIconUsesVariables(outer) & 2);
  // The answer is also stored in the icon's record, not only returned.
  EXPECT_TRUE(ZelIconRecord(outer)->var_use & 2);
  unitptr local = Texts(guRootIcon, "@1");
  ZelDeselectAllSubicons(guRootIcon);
  // With nothing selected the answer is 0, although an icon using "@1" is present.
  EXPECT_EQ(ZelSelectedIconsUseLocalVariables(), 0);
  ZelSelectIcon(local);
  EXPECT_EQ(ZelSelectedIconsUseLocalVariables(), 1);

  unitptr a = Pins(guRootIcon, 300, 300);
  ZelDeselectAllSubicons(guRootIcon);
  ZelSelectIcon(a);
  // The toggle flips a flag on the wrapped unit; the word DISABLED in the saved circuit follows it
  // both ways.
  ZelToggleIgnoreSelectedIcons();
  EXPECT_TRUE(ZelWrappedUnit(a)->flags & VOK_F_DISABLED);
  EXPECT_NE(Saved().find("DISABLED"), std::string::npos);
  ZelToggleIgnoreSelectedIcons();
  EXPECT_FALSE(ZelWrappedUnit(a)->flags & VOK_F_DISABLED);
  EXPECT_EQ(Saved().find("DISABLED"), std::string::npos);
}

TEST_F(MoveIcons, ClearingAContainer) {
  unitptr box = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  // Wired as a chain from a through b to c, so removing b alone affects both wires.
  unitptr a = Pins(box, 100, 100), b = Pins(box, 300, 100), c = Pins(box, 500, 100);
  Wire(a, b, box);
  Wire(b, c, box);
  ZelDeselectAllSubicons(box);
  ZelSelectIcon(b);
  guSelectedIcon = b;
  // With 0 only the selected icon goes. Two icons remain, and both wires vanish because each had
  // an end at b.
  ZelClearIconBox(box, 0);
  EXPECT_EQ(Count(box, false), 2);
  EXPECT_EQ(Count(box, true), 0);
  // The pointer named the removed icon, so it must not be left dangling; the same holds for the
  // writer of c's input pin.
  EXPECT_EQ(guSelectedIcon, nullptr);
  EXPECT_EQ(ZelWrappedUnit(c)->inp[0]->pins[0]->writer, nullptr);
  // With 1 the selection does not matter and the container ends up empty.
  ZelClearIconBox(box, 1);
  EXPECT_EQ(box->first, nullptr);
}

}  // namespace
