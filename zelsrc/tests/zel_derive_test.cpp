// Rewriting of variable references, derivation of icons and wires, the
// modify protocol, naming and remakes: circuits built in code and read from
// files, rebuilt with changed container variables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "folders/remake.h"
#include "model/derive.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/modify.h"
#include "model/rewrite_vars.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "shell/naming.h"
#include "zel_test_util.h"

namespace {

constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

std::string g_said;
void catch_messages(const char* txt) { g_said += txt ? txt : ""; }

void SetText(unitptr w, int field, const char* t) {
  vok_input_wdw_strcpy(w, field, t);
  ctrl_unit(T_GETPINS, w);
}
std::string Text(unitptr w, int field) {
  const char* t = ZelTextOfField(w, field);
  return t ? t : "";
}

// A user dialog with its definition, as the circuit reader gives one.
void Define(unitptr icon, const std::string& fmt, const std::vector<std::string>& names) {
  std::string f = fmt + kEnd;
  zt::GiveUserDialog(icon, f.c_str(), names);
  IconRecord* r = ZelIconRecord(icon);
  r->user_dialog_fmt = VokStrDup(f.c_str());
  r->user_dialog_def = makeQueryWdw("Define_Interface:", kEnd, 0);
}

class Derive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    ZelInstallCircuitReader();
    set_vok_errorhandler(catch_messages, nullptr);
    g_said.clear();
    vok_script_clear();
    ZelSetCurrentCircuit(0);
    ZelCmdClear(1);
    ClearRootDialog();
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    ZelGlobalVarIcon(guRootIcon);
  }
  void TearDown() override {
    vok_script_clear();
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    ZelCmdClear(1);
    ClearRootDialog();
    set_vok_errorhandler(nullptr, nullptr);
  }
  static void ClearRootDialog() {
    IconRecord* r = ZelIconRecord(guRootIcon);
    if (r->user_dialog) ZelUndefineUnit(guRootIcon);
    for (int k = 0; k < r->nvars; ++k) std::free(r->var_names[k]);
    std::free(r->var_names);
    r->var_names = nullptr;
    r->nvars = 0;
  }
  static unitptr Make(const char* type, const char* answer, int x, int y, unitptr host) {
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = nullptr;
    for (int k = 0; k < NUMICONFOLDERS && !def; ++k) def = searchFolderForDef(type, k);
    if (def && def->fmt2 && std::strcmp(def->fmt2, kEnd) != 0) vok_script_answer("Parameters*", "Ok");
    ZelResolveVarsWithSlotsOf(host);
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr) << type << ": " << g_said;
    return icon;
  }
  // A pins icon: one input field of `in` pins, one output field of `out` pins
  // (texts, so they may be references).
  static unitptr Pins(unitptr host, const char* in, const char* out, int x = 100) {
    std::string a = std::string("0=1 1=1 2=\"") + in + "\" 3=\"" + out + "\" Ok";
    return Make("pins", a.c_str(), x, 100, host);
  }
  static unitptr Wire(unitptr a, int fa, bool a_out, unitptr b, int fb, bool b_out, unitptr host) {
    unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
    vok_field* f1 = a_out ? wa->out[fa] : wa->inp[fa];
    vok_field* f2 = b_out ? wb->out[fb] : wb->inp[fb];
    unitptr w = wire_unit(a, b, f1, f2, 0, 2, host);
    EXPECT_NE(w, nullptr) << g_said;
    RepositionLastIcon(host);
    return w;
  }
  // A container box (input and output s3) holding a pins icon whose pins
  // are @0 wide, wired to both sides of the box; its user dialog has n = 3.
  static unitptr Box(unitptr host, unitptr* inner = nullptr) {
    unitptr box = Make("container", "2=3 5=3 Ok", 300, 200, host);
    Define(box, " n %1:8:3i %n k %0:8:1i ", {"n", "k"});
    unitptr p = Pins(box, "@0", "@0");
    Wire(box, 0, false, p, 0, false, box);
    Wire(p, 0, true, box, 0, true, box);
    if (inner) *inner = p;
    return box;
  }
  static int Count(unitptr host, int (*test)(const def_unittype*)) {
    int n = 0;
    for (unitptr s = host->first; s; s = s->next) n += test(s) ? 1 : 0;
    return n;
  }
  static int Others(unitptr host) {
    int n = 0;
    for (unitptr s = host->first; s; s = s->next) n += !isIconUnit(s) && !isWireUnit(s) ? 1 : 0;
    return n;
  }
  static unitptr FirstIcon(unitptr host) {
    for (unitptr s = host->first; s; s = s->next)
      if (isIconUnit(s)) return s;
    return nullptr;
  }
  static unitptr LastIcon(unitptr host) {
    for (unitptr s = host->last; s; s = s->prev)
      if (isIconUnit(s)) return s;
    return nullptr;
  }
  static void SetVar(unitptr icon, int k, float v) {
    unitptr w = ZelIconRecord(icon)->user_dialog;
    SetText(w, k + 1, zel::Format("%g", static_cast<double>(v)).c_str());
    *ZelValuePin(w, 0, k) = v;
  }
};

// ---- rewriting of references ------------------------------------------------

class Rewrite : public Derive {
 protected:
  void SetUp() override {
    Derive::SetUp();
    box_ = zt::MakeContainerIcon(guRootIcon, nullptr, {});
    Define(box_, " a %40t %n b %40t %n c %40t %n d %40t ", {"gain", "speed", "c", "3"});
    unitptr u = ZelIconRecord(box_)->user_dialog;
    const char* values[] = {"G", "S", "7", "D"};
    for (int k = 0; k < 4; ++k) SetText(u, k + 1, values[k]);
    target_ = zt::MakeContainerIcon(box_, nullptr, {});
    zt::GiveUserDialog(target_, (std::string(" t %200t ") + kEnd).c_str(), {});
    ZelResolveVarsWithSlotsOf(box_);
  }
  std::string Rewritten(const char* text, const std::function<void(unitptr)>& op) {
    unitptr w = ZelIconRecord(target_)->user_dialog;
    SetText(w, 1, text);
    op(w);
    return Text(w, 1);
  }
  unitptr box_ = nullptr, target_ = nullptr;
};

TEST_F(Rewrite, RenumberingFollowsTheTableAndDroppedVariablesBecomeValues) {
  // 0 stays, 1 moves to 2, 2 is dropped, 3 moves to 1.
  giNumOldVars = 4;
  int table[] = {0, 2, -1, 1};
  std::memcpy(gaiNewPosOfVar, table, sizeof table);
  struct {
    const char* text;
    const char* prefixes;
    const char* result;
  } cases[] = {
      {"@3", "@", "@1"},
      {"@1*@0", "@", "@2*@0"},
      {"@gain+@speed", "@", "@gain+@speed"},  // names move with their variables
      {"@2", "@", "7"},
      {"@c", "@", "7"},                       // dropped and named: its value too
      {"@{c}x", "@", "7x"},
      {"1-@2", "@", "1-(7)"},
      {"\\@3", "@", "\\@3"},
      {"@3", "$", "@3"},                      // not a listed prefix
      {"@9", "@", "@9"},                      // no such variable: kept as written
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rewritten(c.text, [&](unitptr w) { UpdateVarsForWdw(c.prefixes, w); }), c.result) << c.text;
  giNumOldVars = 0;
}

TEST_F(Rewrite, RenamingWritesBracesWhereTheTextNeedsThem) {
  char n0[] = "gain", n1[] = "1", n2[] = "c", n3[] = "3";
  char* names[] = {n0, n1, n2, n3};
  // Variable 0 was unnamed, variable 1 was "speed" and becomes a number.
  IconRecord* r = ZelIconRecord(box_);
  std::free(r->var_names[0]);
  r->var_names[0] = VokStrDup("0");
  struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"@0", "@gain"},     {"@0x", "@{gain}x"},   {"@0_", "@{gain}_"}, {"@0+1", "@gain+1"},
      {"@{speed}", "@1"},  {"@{speed}5", "@{1}5"}, {"@speed ", "@1 "},  {"@{c}", "@{c}"},
      {"@2", "@c"},        {"@2.5", "@c.5"},      {"\\@0", "\\@0"},    {"@9", "@9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rewritten(c.text, [&](unitptr w) { RenameVariablesInWindow("@", names, w, 4); }), c.result) << c.text;
}

TEST_F(Rewrite, UndefiningTheGlobalIconLeavesOnlyValues) {
  Define(guRootIcon, " x %40t %n y %40t ", {"x", "y"});
  SetText(ZelIconRecord(guRootIcon)->user_dialog, 1, "X");
  SetText(ZelIconRecord(guRootIcon)->user_dialog, 2, "Y");
  ZelGlobalVarIcon(guRootIcon);
  unitptr top = Make("texts", "0=\"@x and $y\" 1=\"$1\" Ok", 100, 100, guRootIcon);
  unitptr deep = Make("texts", "0=\"@gain with $x\" 1=\"plain\" Ok", 100, 100, box_);
  ZelUndefineUnit(guRootIcon);
  EXPECT_EQ(ZelIconRecord(guRootIcon)->user_dialog, nullptr);
  EXPECT_EQ(ZelIconRecord(guRootIcon)->user_dialog_fmt, nullptr);
  EXPECT_EQ(ZelIconRecord(guRootIcon)->nvars, 2);  // the names stay
  unitptr c1 = ZelIconRecord(top)->creation_dialog, c2 = ZelIconRecord(deep)->creation_dialog;
  EXPECT_EQ(Text(c1, 1), "X and Y");
  EXPECT_EQ(Text(c1, 2), "Y");
  EXPECT_EQ(Text(c2, 1), "@gain with X");  // the box's own variables stay
}

TEST_F(Rewrite, ReplacingForAnIconMovedOutLeavesNoReference) {
  Define(guRootIcon, " x %40t ", {"x"});
  SetText(ZelIconRecord(guRootIcon)->user_dialog, 1, "X");
  unitptr t = Make("texts", "0=\"@gain/@1/$x\" 1=\"$0@{c}\" Ok", 100, 100, box_);
  ZelResolveVarsWithSlotsOf(box_);
  ReplaceVarsByValuesForIcon(0, "$@", t);
  unitptr c = ZelIconRecord(t)->creation_dialog;
  EXPECT_EQ(Text(c, 1), "G/S/X");
  EXPECT_EQ(Text(c, 2), "X7");
}

TEST_F(Rewrite, SavedDialogsOfASubtreeReadBackRestoreEveryText) {
  unitptr t = Make("texts", "0=\"first\" 1=\"second\" Ok", 100, 100, target_);
  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(HandleVariablesForAllSubunitsOf(fp, 2, box_), 1);
  unitptr c = ZelIconRecord(t)->creation_dialog;
  unitptr u = ZelIconRecord(box_)->user_dialog;
  SetText(c, 1, "changed");
  SetText(c, 2, "");
  SetText(u, 3, "99");
  SetText(ZelIconRecord(target_)->user_dialog, 1, "other");
  std::rewind(fp);
  ASSERT_EQ(HandleVariablesForAllSubunitsOf(fp, 1, box_), 1);
  std::fclose(fp);
  EXPECT_EQ(Text(c, 1), "first");
  EXPECT_EQ(Text(c, 2), "second");
  EXPECT_EQ(Text(u, 3), "7");
  EXPECT_EQ(Text(ZelIconRecord(target_)->user_dialog, 1), "");
}

}  // namespace
