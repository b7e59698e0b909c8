// The popup commands of icons: the default list, the menu of a circuit that
// cannot be modified, carrying out items (inner units, built-in commands,
// control modes), expansion of by-reference icons, assignments "@N=value"
// to user dialog entries, the buffering of dialog values around a save, and
// the Modify of the selected icon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "canvas/bottom_menu.h"
#include "canvas/hot_zones.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/popup_cmds.h"
#include "model/variables.h"
#include "shell/circuit_file.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

const char kEnd[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

int g_execs = 0, g_adapts = 0, g_last_ctrl = 0;
int count_exec(unitptr) {
  ++g_execs;
  return 0;
}
int count_adapt(unitptr) {
  ++g_adapts;
  return 0;
}
int record_ctrl(int code, unitptr) {
  g_last_ctrl = code;
  return 0;
}

class PopupCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    ZelMakeCircuitUnmodifyable(0);
    vok_script_clear();
    g_execs = g_adapts = g_last_ctrl = 0;
    zt::CaptureMessages();
  }
  void TearDown() override {
    zt::ReleaseMessages();
    ZelMakeCircuitUnmodifyable(0);
    EXPECT_EQ(vok_script_pending(), 0) << "a scripted dialog was not shown";
    vok_script_clear();
    while (guRootIcon->first) RemoveUnit(guRootIcon->first);
  }
  // A container icon in the circuit holding a plain unit of the name.
  static unitptr ContainerWithInnerUnit(const char* inner_name, unitptr* inner) {
    unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    *inner = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, ZelWrappedUnit(c));
    vok_name_unit(inner_name, *inner);
    (*inner)->exec = count_exec;
    return c;
  }
  // A container of the built-in type.
  static unitptr Container(unitptr host) {
    vok_script_answer("Create_Unit*", "Ok");
    vok_script_answer("Parameters*", "Ok");
    unitptr icon = icon_unit(20, 20, "container", nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr);
    return icon;
  }
  static void SetCommands(unitptr icon, const char* list) {
    IconRecord* r = ZelIconRecord(icon);
    std::free(r->popup_commands);
    r->popup_commands = VokStrDup(list);
  }
  static void MakeByReference(unitptr icon, const char* origin, const char* commands) {
    IconRecord* r = ZelIconRecord(icon);
    r->flags |= ZEL_ICON_BY_REFERENCE;
    std::free(r->origin);
    r->origin = VokStrDup(origin);
    SetCommands(icon, commands);
  }
};

TEST_F(PopupCommands, DefaultListTable) {
  struct {
    const char* list;
    int is_default;
  } cases[] = {
      {"Adapt,Define,Name,Save,Load,Misc", 1},
      {"Version 2.1,Adapt,Define,Name,Save,Load,Misc", 1},
      {"Version 12.0,Adapt,Define,Name,Save,Load,Misc", 1},
      {"Adapt,Define,Name,Save,Load", 0},          // the last item missing
      {"Version 2.1,Adapt,Define,Name,Save,Load", 0},
      {"Version 2,Adapt,Define,Name,Save,Load,Misc", 0},  // one number only
      {"Version 2.1 Adapt,Define,Name,Save,Load,Misc", 0},
      {"Misc,Adapt,Define,Name,Save,Load", 0},
      {"Adapt,Define,Name,Save,Load,Misc,run", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ZelTestDefaultCommands(c.list), c.is_default) << (c.list ? c.list : "(none)");

  // A new icon gets its own copy of the default list.
  char* a = ZelDefaultCommands();
  char* b = ZelDefaultCommands();
  EXPECT_STREQ(a, "Adapt,Define,Name,Save,Load,Misc");
  EXPECT_NE(a, b);
  std::free(a);
  std::free(b);

  // The writer leaves out a default list, also behind a version item.
  unitptr icon = Container(guRootIcon);
  auto block = [&] { return zt::Written([&](FILE* fp) { save_icon_unit(fp, icon); }); };
  EXPECT_EQ(block().find("POPUP_CMDS"), std::string::npos);
  SetCommands(icon, "Version 2.1,Adapt,Define,Name,Save,Load,Misc");
  EXPECT_EQ(block().find("POPUP_CMDS"), std::string::npos);
  SetCommands(icon, "Adapt,run");
  EXPECT_NE(block().find("POPUP_CMDS:  \"Adapt,run\""), std::string::npos) << block();
}

TEST_F(PopupCommands, MenuOfACircuitThatCannotBeModified) {
  unitptr icon = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  auto menu = [&] {
    char* m = ZelMakeCommandMenu(icon);
    std::string s = m ? m : "(none)";
    std::free(m);
    return s;
  };
  EXPECT_EQ(menu(), "Adapt,Define,Name,Save,Load,Misc");
  SetCommands(icon, "Adapt,Define,\nName,Save,\nLoad,Misc,run");
  EXPECT_EQ(menu(), "Adapt,Define,Name,Save,Load,Misc,run");  // no newlines
  ZelMakeCircuitUnmodifyable(1);
  EXPECT_EQ(menu(), "Adapt,,Save,Load,Misc,run");
  SetCommands(icon, "Version 1.0,Adapt,Define,Name,Save,Load,Misc");
  EXPECT_EQ(menu(), "Version 1.0,Adapt,,Save,Load,Misc");
  // Name and Define are not carried out there: the alert says so.
  unitptr inner = nullptr;
  unitptr c = ContainerWithInnerUnit("x", &inner);
  EXPECT_EQ(ZelExecuteCommand("Name", c), 0);
  EXPECT_EQ(ZelExecuteCommand("Define", c), 0);
  EXPECT_TRUE(zt::Said("Unable to carry out command \"Define\""));
}

TEST_F(PopupCommands, ItemsReachInnerUnitsBuiltInsAndControlModes) {
  unitptr run = nullptr;
  unitptr c = ContainerWithInnerUnit("run", &run);
  unitptr w = ZelWrappedUnit(c);
  w->adapt = count_adapt;
  w->ctrl = record_ctrl;
  // An inner unit named like a built-in command comes first.
  unitptr misc = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, w);
  vok_name_unit("Misc", misc);
  misc->exec = count_exec;

  struct {
    const char* command;
    int result, execs, adapts, ctrl;
    const char* alert;
  } cases[] = {
      {"run", 1, 1, 0, 0, nullptr},
      {":run", 1, 1, 0, 0, nullptr},
      {"Misc", 1, 1, 0, 0, nullptr},  // the unit, not the dialog
      {"Adapt", 1, 0, 1, 0, nullptr},
      {"::Adapt", 1, 0, 1, 0, nullptr},
      {"W_REDRAW", 1, 0, 0, W_REDRAW, nullptr},
      {"adapt", 0, 0, 0, 0, "Unable to carry out command \"adapt\""},
      {"Misc:Save", 0, 0, 0, 0, "Unable to carry out command \"Misc:Save\""},
      {"50%d", 0, 0, 0, 0, "Unable to carry out command \"50%d\""},  // shown as typed
  };
  for (const auto& k : cases) {
    g_execs = g_adapts = g_last_ctrl = 0;
    zt::ClearMessages();
    EXPECT_EQ(ZelExecuteCommand(k.command, c), k.result) << k.command;
    EXPECT_EQ(g_execs, k.execs) << k.command;
    EXPECT_EQ(g_adapts, k.adapts) << k.command;
    EXPECT_EQ(g_last_ctrl, k.ctrl) << k.command;
    if (k.alert) EXPECT_TRUE(zt::Said(k.alert)) << k.command;
    else EXPECT_FALSE(zt::Said("Unable to carry out")) << k.command;
  }
  w->ctrl = nullptr;
}

TEST_F(PopupCommands, MiscSetsTheTraceLevelAndShowsNamesAsTheyAre) {
  unitptr run = nullptr;
  unitptr c = ContainerWithInnerUnit("run", &run);
  zt::MakeContainerIcon(c, nullptr, {});  // one inner icon
  unitptr w = ZelWrappedUnit(c);
  // A '%' in the label must not add entries: entry 5 stays the level 3.
  zel_set_iconlabel(c, "x%5t");
  vok_script_answer("Misc*", "2=0 5=1 Ok");
  EXPECT_EQ(ZelExecuteCommand("Misc", c), 1);
  EXPECT_EQ(vok_trace_level_of(w), 3);
  EXPECT_EQ(vok_trace_level_of(run), 3);  // the levels go down to the inner units
  // The current level is preset: Ok without a change keeps it.
  vok_trace(6, w, 0);
  vok_script_answer("Misc*", "Ok");
  ZelExecuteCommand("Misc", c);
  EXPECT_EQ(vok_trace_level_of(w), 6);
  vok_script_answer("Misc*", "8=0 0=1 Cancel");
  ZelExecuteCommand("Misc", c);
  EXPECT_EQ(vok_trace_level_of(w), 6);
  vok_script_answer("Misc*", "8=0 0=1 Ok");
  ZelExecuteCommand("Misc", c);
  EXPECT_EQ(vok_trace_level_of(w), -2);
}

TEST_F(PopupCommands, VersionExpandsAByReferenceIcon) {
  unitptr run = nullptr;
  // The folder's name holds a '%': it must not add an entry before the choice.
  const char* origin = "probe zt%5tst 1.2 3.4";
  struct {
    bool modifiable;
    const char* answer;
    bool expanded;
  } cases[] = {
      {true, "0=1 Ok", true}, {true, "0=0 Ok", false}, {true, "0=1 Cancel", false}, {false, "Ok", false}};
  for (const auto& k : cases) {
    unitptr c = ContainerWithInnerUnit("run", &run);
    MakeByReference(c, origin, "Version 3.4,Adapt,Define,Name,Save,Load,Misc");
    ZelMakeCircuitUnmodifyable(k.modifiable ? 0 : 1);
    vok_script_answer("Version*", k.answer);
    EXPECT_EQ(ZelExecuteCommand("Version", c), 1);
    IconRecord* r = ZelIconRecord(c);
    EXPECT_EQ(r->origin == nullptr, k.expanded) << k.answer;
    EXPECT_EQ((r->flags & ZEL_ICON_BY_REFERENCE) == 0, k.expanded) << k.answer;
    EXPECT_STREQ(r->popup_commands,
                 k.expanded ? "Adapt,Define,Name,Save,Load,Misc" : "Version 3.4,Adapt,Define,Name,Save,Load,Misc");
    ZelMakeCircuitUnmodifyable(0);
    RemoveUnit(c);
  }
  // Without an origin: the short dialog, nothing changes.
  unitptr plain = ContainerWithInnerUnit("run", &run);
  vok_script_answer("Version*", "Ok");
  EXPECT_EQ(ZelExecuteCommand("Version", plain), 1);
  EXPECT_EQ(ZelIconRecord(plain)->flags & ZEL_ICON_BY_REFERENCE, 0u);
}

TEST_F(PopupCommands, ExpansionKeepsTheListBehindTheVersionItem) {
  unitptr outer = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr inner = zt::MakeContainerIcon(outer, nullptr, {});
  unitptr deepest = zt::MakeContainerIcon(inner, nullptr, {});
  MakeByReference(outer, "a f 1.0 2.1", "Version 2.1,Adapt,run");
  MakeByReference(inner, "b f 1.0 1.0", "Version 1.0,Adapt");
  MakeByReference(deepest, "c f 1.0 1.0", "Adapt,Save");  // no version item: the list stays
  ZelExpandByReferenceDefinition(outer, 0);
  EXPECT_STREQ(ZelIconRecord(outer)->popup_commands, "Adapt,run");
  EXPECT_EQ(ZelIconRecord(outer)->origin, nullptr);
  EXPECT_NE(ZelIconRecord(inner)->flags & ZEL_ICON_BY_REFERENCE, 0u);  // not recursive
  ZelExpandByReferenceDefinition(outer, 1);
  for (unitptr icon : {inner, deepest}) {
    EXPECT_EQ(ZelIconRecord(icon)->flags & ZEL_ICON_BY_REFERENCE, 0u);
    EXPECT_EQ(ZelIconRecord(icon)->origin, nullptr);
  }
  EXPECT_STREQ(ZelIconRecord(inner)->popup_commands, "Adapt");
  EXPECT_STREQ(ZelIconRecord(deepest)->popup_commands, "Adapt,Save");
  // An icon without origin keeps its mark.
  unitptr bare = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  ZelIconRecord(bare)->flags |= ZEL_ICON_BY_REFERENCE;
  ZelExpandByReferenceDefinition(bare, 0);
  EXPECT_NE(ZelIconRecord(bare)->flags & ZEL_ICON_BY_REFERENCE, 0u);
}

TEST_F(PopupCommands, SaveAndLoadDataAskAgainForAFileThatCannotBeOpened) {
  std::string dir = zt::TempDir("popupdata");
  unitptr run = nullptr;
  unitptr c = ContainerWithInnerUnit("run", &run);
  *static_cast<float*>(run->out[0]->pins[0]->val) = 4.5f;
  std::string good = dir + "/unit.dat", bad = dir + "/missing/unit.dat";
  vok_script_answer("Save_Data*", ("0=\"" + bad + "\" Ok").c_str());
  vok_script_answer("Save_Data*", ("0=\"" + good + "\" Ok").c_str());
  EXPECT_EQ(ZelExecuteCommand("Save", c), 1);
  EXPECT_STREQ(ZelIconRecord(c)->last_saved, good.c_str());
  std::ifstream in(good);
  ASSERT_TRUE(in.good());

  *static_cast<float*>(run->out[0]->pins[0]->val) = 0;
  vok_script_answer("Load_Data*", ("0=\"" + bad + "\" Ok").c_str());
  vok_script_answer("Load_Data*", "Cancel");  // gives up: nothing read
  ZelExecuteCommand("Load", c);
  EXPECT_EQ(*static_cast<float*>(run->out[0]->pins[0]->val), 0.0f);
  EXPECT_STREQ(ZelIconRecord(c)->last_loaded, bad.c_str());
  vok_script_answer("Load_Data*", ("0=\"" + good + "\" Ok").c_str());
  ZelExecuteCommand("Load", c);
  EXPECT_EQ(*static_cast<float*>(run->out[0]->pins[0]->val), 4.5f);
  EXPECT_STREQ(ZelIconRecord(c)->last_loaded, good.c_str());
}

TEST_F(PopupCommands, AssignmentsToUserDialogEntries) {
  unitptr w = makeQueryWdw(
      "Dialog", (std::string(" i %5i %n f %5f %n b %b %n s %0:10:5s %n t %5t %n m %5m ") + kEnd).c_str(), 0);
  ASSERT_NE(w, nullptr);
  const std::string long_text(5000, 'q');
  struct {
    int n;
    std::string value;
    int ok;
    const char* said;  // refusal
    int text_field;    // the output field whose text the value becomes, or 0
    int value_pin;     // where it lands as a number, or -1
    float number;
  } cases[] = {
      {0, "7", 1, nullptr, 1, -1, 0},
      {0, "7.5", 0, "@0 - int value expected", 0, -1, 0},
      {1, "2.5e1", 1, nullptr, 2, -1, 0},
      {1, "abc", 0, "@1 - float value expected", 0, -1, 0},
      {2, "1", 1, nullptr, 0, 2, 1},
      {2, "0", 1, nullptr, 0, 2, 0},
      {2, "2", 0, "@2 - 0/1 value for button expected", 0, -1, 0},
      {2, "1.0", 0, "@2 - 0/1 value for button expected", 0, -1, 0},
      {3, "0.25", 1, nullptr, 0, 3, 0.25f},
      {3, "x", 0, "@3 - float value for button expected", 0, -1, 0},
      {4, "hello world", 1, nullptr, 3, -1, 0},
      {4, long_text, 1, nullptr, 3, -1, 0},  // longer than the entry's buffer
      {5, long_text + "m", 1, nullptr, 4, -1, 0},
      {9, "1", 0, "@9 - no suitable entry defined", 0, -1, 0},
  };
  for (const auto& k : cases) {
    zt::ClearMessages();
    EXPECT_EQ(MkUserWdwEntry(w, k.n, k.value.c_str()), k.ok) << k.n << "=" << k.value.substr(0, 20);
    if (k.said) {
      EXPECT_TRUE(zt::Said(k.said)) << k.n << "=" << k.value;
      EXPECT_TRUE(zt::Said("Zel")) << k.n << "=" << k.value;
    }
    if (k.text_field) {
      const char* t = ZelTextOfField(w, k.text_field);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::string(t), k.value) << k.n;
    }
    if (k.value_pin >= 0) EXPECT_EQ(*ZelValuePin(w, 0, k.value_pin), k.number) << k.n;
  }
  zt::ClearMessages();
  EXPECT_EQ(MkUserWdwEntry(nullptr, 3, "1"), 0);
  EXPECT_TRUE(zt::Said("ignoring command line var @3 - no user dialog window defined!"));
  remove_unit(w);
}

// An icon saved on its own carries the values of the variables it uses; its
// dialogs get back every text they had.
TEST_F(PopupCommands, SavedIconTakesValuesAndKeepsItsReferences) {
  unitptr outer = Container(guRootIcon);
  zt::GiveUserDialog(outer, (std::string(" a %40t ") + kEnd).c_str(), {"gain"});
  vok_input_wdw_strcpy(ZelIconRecord(outer)->user_dialog, 1, "7");
  unitptr inner = Container(outer);
  const std::string fmt = std::string(" b %40t %n m %40m ") + kEnd;
  zt::GiveUserDialog(inner, fmt.c_str(), {"b", "m"});
  ZelIconRecord(inner)->user_dialog_fmt = VokStrDup(fmt.c_str());
  unitptr ud = ZelIconRecord(inner)->user_dialog;
  vok_input_wdw_strcpy(ud, 1, "@gain+1");
  vok_input_wdw_strcpy(ud, 2, "note @gain");
  ZelResolveVarsWithSlotsOf(guRootIcon);

  unitptr scratch[3] = {nullptr, nullptr, nullptr};
  BufferVarsOf(zt::MakeContainerIcon(guRootIcon, nullptr, {}), scratch);  // an icon without dialogs
  for (unitptr s : scratch) EXPECT_EQ(s, nullptr);
  BufferVarsOf(inner, scratch);
  for (unitptr s : scratch) ASSERT_NE(s, nullptr);
  vok_input_wdw_strcpy(ud, 1, "changed");
  vok_input_wdw_strcpy(ud, 2, "changed too");
  UnbufferVarsOf(inner, scratch);
  for (unitptr s : scratch) EXPECT_EQ(s, nullptr);
  EXPECT_STREQ(ZelTextOfField(ud, 1), "@gain+1");
  EXPECT_STREQ(ZelTextOfField(ud, 2), "note @gain");

  std::string file = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, inner); });
  EXPECT_NE(file.find("\"7+1\""), std::string::npos) << file;
  EXPECT_EQ(file.find("@gain"), std::string::npos) << file;
  EXPECT_STREQ(ZelTextOfField(ud, 1), "@gain+1");
  EXPECT_STREQ(ZelTextOfField(ud, 2), "note @gain");
  EXPECT_EQ(guCurrentVarIcon, guRootIcon);  // the scope is left as it was
}

// Modify on the one selected icon: a container without a user dialog gets
// the Modify_Unit dialog of its interface.
TEST_F(PopupCommands, ModifyOfTheSelectedContainerShowsItsInterface) {
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  unitptr c = Container(guRootIcon);
  unitptr u = ZelWrappedUnit(c);
  ASSERT_EQ(u->ninp, 1);
  ASSERT_EQ(u->inp[0]->npins, 1);
  // Entry 2 is the size of the first input row.
  vok_script_answer("Modify_Unit*", "2=\"3\" OK");
  ZelModifySelectedIcon();  // nothing selected: nothing shown
  EXPECT_EQ(vok_script_pending(), 1);
  setIconSelected(c, 0, guRootIcon);
  ASSERT_EQ(ZelSingleSelectedIcon(), c);
  ZelModifySelectedIcon();
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(guRootIcon->first, c);  // modified in place
  EXPECT_EQ(ZelWrappedUnit(c), u);
  EXPECT_EQ(u->inp[0]->npins, 3);
}

// Button 3 in an open user dialog asks for the Define Layout dialog: the
// dialog closes as by Ok and the modify protocol is told.
TEST_F(PopupCommands, DefineShortcutOfAUserDialog) {
  unitptr c = Container(guRootIcon);
  zt::GiveUserDialog(c, (std::string(" a %40t ") + kEnd).c_str(), {"a"});
  unitptr ud = ZelIconRecord(c)->user_dialog;
  float* ok = ZelValuePin(ud, 0, ZelNumValues(ud) - 1);
  ASSERT_NE(ok, nullptr);
  ZelEnableDefineFunction2(c);
  EXPECT_EQ(ZelInstallDialogEnabled(), 0);
  EXPECT_EQ(ZelDefineCommand2WasCalled(), 0);
  EXPECT_EQ(ZelDefineCommand2(c), 1);
  EXPECT_EQ(ZelDefineCommand2WasCalled(), 1);
  EXPECT_EQ(*ok, 1.0f);
  EXPECT_EQ(ZelInstallDialogEnabled(), 1);
  ZelDisableDefineFunction();
  EXPECT_EQ(ZelDefineCommand2WasCalled(), 0);
  EXPECT_EQ(ZelInstallDialogEnabled(), 1);
}

}  // namespace
