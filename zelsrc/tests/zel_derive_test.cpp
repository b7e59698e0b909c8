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
#include "canvas/note_commands.h"
#include "zel_test_util.h"

namespace {

// Builds small circuits in memory, one of them also saved and read back, changes container
// variables and checks what rewriting, derivation, modifying, naming and remaking leave behind.
// The Derive fixture gives each test an empty circuit #0 and helpers for icons, wires and pins;
// Rewrite adds a box with four variables and a target icon whose dialog holds the text under test.
// Dialogs are answered from a script filled beforehand, so answers have to be queued before the
// call that opens the dialog. Messages collect in g_said, which tests search or print on failure.
constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

std::string g_said;
// Appends rather than replaces, so the text of several messages adds up until a test clears
// g_said; a null message adds nothing.
void catch_messages(const char* txt) { g_said += txt ? txt : ""; }

// The control call after the copy lets the dialog act on the new text. Fields count from 1 here,
// while the value pins used in SetVar count from 0.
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
  // The local string dies at return and the record lives on, so the record gets a copy of its own.
  r->user_dialog_fmt = VokStrDup(f.c_str());
  r->user_dialog_def = makeQueryWdw("Define_Interface:", kEnd, 0);
}

class Derive : public ::testing::Test {
 protected:
  // The folder comes first because Make looks up its definitions there. Answers left by an earlier
  // test are dropped, since the next dialog could take them, and circuit 0 is selected before the
  // clear, which works on the current circuit.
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
    // A test may leave the window showing a box inside the root. It is pointed back at the root
    // before the clear, so that it does not refer to an icon the clear removes.
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
    ZelCmdClear(1);
    ClearRootDialog();
    set_vok_errorhandler(nullptr, nullptr);
  }
  // Undefining the root removes its dialog but keeps the variable names, so these are freed by
  // hand. With the array null and the count 0 afterwards, a second call does nothing, which
  // matters because both SetUp and TearDown call this.
  static void ClearRootDialog() {
    IconRecord* r = ZelIconRecord(guRootIcon);
    if (r->user_dialog) ZelUndefineUnit(guRootIcon);
    for (int k = 0; k < r->nvars; ++k) std::free(r->var_names[k]);
    std::free(r->var_names);
    r->var_names = nullptr;
    r->nvars = 0;
  }
  // Creates an icon by scripting its creation dialog. A failure is reported but null is still
  // returned, and callers use the result without a check of their own.
  static unitptr Make(const char* type, const char* answer, int x, int y, unitptr host) {
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = nullptr;
    for (int k = 0; k < NUMICONFOLDERS && !def; ++k) def = searchFolderForDef(type, k);
    // This answer is queued only when the definition has a second dialog with more than the button
    // row. Otherwise it would stay in the script and upset a later dialog or a check for pending
    // answers.
    if (def && def->fmt2 && std::strcmp(def->fmt2, kEnd) != 0) vok_script_answer("Parameters*", "Ok");
    // References such as @0 in the answer mean the variables of the host, so they have to be
    // resolved against the host before the icon is made.
    ZelResolveVarsWithSlotsOf(host);
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr) << type << ": " << g_said;
    return icon;
  }
  // A pins icon: one input field of `in` pins, one output field of `out` pins
  // (texts, so they may be references).
  static unitptr Pins(unitptr host, const char* in, const char* out, int x = 100) {
    // For in = "@0" and out = "3" the answer reads 0=1 1=1 2="@0" 3="3" Ok: one field on each
    // side, then their pin counts.
    std::string a = std::string("0=1 1=1 2=\"") + in + "\" 3=\"" + out + "\" Ok";
    return Make("pins", a.c_str(), x, 100, host);
  }
  // a_out and b_out pick the output or input side at each end. Inside a container its own input
  // field acts as a source, so Box joins input to input and output to output. The field indices
  // are not checked and must exist.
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
    // Three pins on both sides match the starting value n = 3, so the inner @0 fields fit when
    // they are wired. Define has to come before Pins, as @0 has no variable to refer to until
    // then.
    unitptr box = Make("container", "2=3 5=3 Ok", 300, 200, host);
    Define(box, " n %1:8:3i %n k %0:8:1i ", {"n", "k"});
    unitptr p = Pins(box, "@0", "@0");
    Wire(box, 0, false, p, 0, false, box);
    Wire(p, 0, true, box, 0, true, box);
    if (inner) *inner = p;
    return box;
  }
  // Pin k of a field, none when the field or pin does not exist.
  static vok_pin* PinOf(unitptr icon, bool out, int f, int k) {
    unitptr u = ZelWrappedUnit(icon);
    // Upper bounds are checked so that asking for pin 4 of a field that stayed 3 wide gives null
    // and a failed expectation, not a read past the array. Negative indices are not caught.
    if (!u || f >= (out ? u->nout : u->ninp)) return nullptr;
    vok_field* fl = out ? u->out[f] : u->inp[f];
    return fl && k < fl->npins ? fl->pins[k] : nullptr;
  }
  // Null means either that the pin does not exist or that nothing is wired to it; a test that
  // cares has to tell the two apart itself.
  static vok_pin* WriterOf(unitptr icon, int f, int k) {
    vok_pin* p = PinOf(icon, false, f, k);
    return p ? p->writer : nullptr;
  }
  // The cast holds for float pins only. The pointer leads to the pin's own storage, so tests also
  // write through it.
  static float* ValueOf(unitptr icon, bool out, int f, int k) {
    vok_pin* p = PinOf(icon, out, f, k);
    return p ? static_cast<float*>(p->val) : nullptr;
  }
  // Looks at direct members of the host only; icons inside a nested container are not counted.
  static int Count(unitptr host, int (*test)(const def_unittype*)) {
    int n = 0;
    for (unitptr s = host->first; s; s = s->next) n += test(s) ? 1 : 0;
    return n;
  }
  // Counts members that are neither icon nor wire. A placeholder left behind for a deferred wire
  // would show up here.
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
  // Walks the queue from its end. Tests use the first and last icon to find the counterpart of a
  // unit in a derived copy, so they depend on the copy keeping the queue order.
  static unitptr LastIcon(unitptr host) {
    for (unitptr s = host->last; s; s = s->prev)
      if (isIconUnit(s)) return s;
    return nullptr;
  }
  // Sets text and value together so that they agree: k = 0 and v = 5 put "5" in text field 1 and 5
  // in value pin 0. The icon needs a user dialog, and nothing is rebuilt until a modify, remake or
  // derive call follows.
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
    // A name equal to the variable's own number stands for an unnamed one, as "3" does here. The
    // values set below are gain = G, speed = S, c = 7 and the unnamed one D.
    Define(box_, " a %40t %n b %40t %n c %40t %n d %40t ", {"gain", "speed", "c", "3"});
    unitptr u = ZelIconRecord(box_)->user_dialog;
    const char* values[] = {"G", "S", "7", "D"};
    for (int k = 0; k < 4; ++k) SetText(u, k + 1, values[k]);
    // The target sits inside the box, so @ in its text refers to the box's variables. They are
    // resolved last, once all four values are in place.
    target_ = zt::MakeContainerIcon(box_, nullptr, {});
    zt::GiveUserDialog(target_, (std::string(" t %200t ") + kEnd).c_str(), {});
    ZelResolveVarsWithSlotsOf(box_);
  }
  // Puts the text into the target's only text field, lets op rewrite the dialog in place and reads
  // the same field back.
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
  // The index is the old number and the entry the new one, with -1 for dropped. "@1*@0" thus
  // becomes "@2*@0", while "1-@2" takes the value 7 in parentheses, which keeps an inserted value
  // one operand of the expression.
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
  // The count is global, so it is set back to 0 before other tests run.
  giNumOldVars = 0;
}

// Braces appear where the next character would be read as part of the reference: "@0x" needs
// "@{gain}x", and "@{speed}5" becomes "@{1}5" because "@15" would mean variable 15. "@0+1" needs
// none, since + ends a name.
TEST_F(Rewrite, RenamingWritesBracesWhereTheTextNeedsThem) {
  char n0[] = "gain", n1[] = "1", n2[] = "c", n3[] = "3";
  char* names[] = {n0, n1, n2, n3};
  // Variable 0 was unnamed, variable 1 was "speed" and becomes a number.
  IconRecord* r = ZelIconRecord(box_);
  // The record owns its name strings, so the old one is freed and replaced by an allocated copy.
  // The names now go from 0, speed, c, 3 to gain, 1, c, 3.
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
  // $ refers to the root's variables and @ to those of the host. For an icon directly in the root
  // both mean the same, so both are replaced; in the box, $x becomes X while @gain stays a
  // reference.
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
  // With both prefixes listed, references by name, number and braces are all replaced: @gain, @1
  // and $x give G/S/X, and $0@{c} gives X followed by 7.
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
  // Mode 2 writes the dialogs and mode 1 reads them back from the rewound file. The texts return
  // into the existing dialogs, so the pointers c and u stay usable, and the box's own dialog is
  // covered along with those of its inner icons.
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

// ---- derivation --------------------------------------------------------------

TEST_F(Derive, AContainerWithoutDefinitionIsOneStrictCopy) {
  unitptr box = Make("container", "2=3 5=3 Ok", 300, 200, guRootIcon);
  unitptr p = Pins(box, "3", "3");
  Wire(box, 0, false, p, 0, false, box);
  Wire(p, 0, true, box, 0, true, box);
  *ValueOf(p, true, 0, 0) = 4;
  // The copy is built beside the box in the same host and the box stays, so the test removes the
  // copy itself.
  unitptr n = derive_icon_from(box, guRootIcon);
  ASSERT_NE(n, nullptr) << g_said;
  EXPECT_EQ(Count(n, isIconUnit), 1);
  EXPECT_EQ(Count(n, isWireUnit), 2);
  float x, y;
  ZelIconPos(n, &x, &y);
  EXPECT_EQ(x, 300);  // derived icons keep their places
  EXPECT_EQ(y, 200);
  unitptr np = FirstIcon(n);
  ASSERT_NE(ValueOf(np, true, 0, 0), nullptr);
  EXPECT_EQ(*ValueOf(np, true, 0, 0), 0);  // no data
  EXPECT_EQ(ZelNumDeferredWires(), 0);
  RemoveUnit(n);
}

TEST_F(Derive, AnInterfaceFieldFollowsTheFieldOfTheInnerUnit) {
  unitptr p = nullptr;
  unitptr box = Box(guRootIcon, &p);
  SetVar(box, 0, 5);
  // Both the inner fields and the box's own are 3 wide before this call. The inner ones follow @0
  // = 5, and the interface fields wired to them have to widen too. The old box is replaced, so
  // only n is used afterwards.
  unitptr n = ZelModifyIcon(box);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(Count(guRootIcon, isIconUnit), 1) << g_said;
  unitptr u = ZelWrappedUnit(n);
  EXPECT_EQ(npins_of(u->inp[0]), 5) << g_said;
  EXPECT_EQ(npins_of(u->out[0]), 5);
  unitptr np = FirstIcon(n);
  ASSERT_NE(np, nullptr);
  EXPECT_EQ(npins_of(ZelWrappedUnit(np)->inp[0]), 5);
  EXPECT_EQ(Count(n, isWireUnit), 2);
  // The interface feeds the inner unit.
  EXPECT_NE(WriterOf(np, 0, 4), nullptr);
  // Two missing pins would also compare equal; the null check just before rules that out.
  EXPECT_EQ(WriterOf(np, 0, 4), PinOf(n, false, 0, 4));
}

TEST_F(Derive, ARefusedWidthChangeLeavesTheOldContainerWorking) {
  unitptr box = Box(guRootIcon);
  unitptr src = Pins(guRootIcon, "1", "3", 20);
  unitptr wire = Wire(src, 0, true, box, 0, false, guRootIcon);
  ASSERT_EQ(ZelNameIcon("filter", box), nullptr);
  SetVar(box, 0, 5);
  // The outer wire carries 3 pins from src and cannot feed an input of 5. The call then returns
  // the old box itself, with its name, width and wiring as they were.
  unitptr n = ZelModifyIcon(box);
  EXPECT_EQ(n, box);
  EXPECT_NE(g_said.find("Cannot modify unit"), std::string::npos) << g_said;
  EXPECT_EQ(Count(guRootIcon, isIconUnit), 2);
  unitptr u = ZelWrappedUnit(box);
  EXPECT_STREQ(u->name, "filter");
  EXPECT_EQ(npins_of(u->inp[0]), 3);
  EXPECT_EQ(ZelWireRecord(wire)->destination, box);
  EXPECT_EQ(WriterOf(box, 0, 2), PinOf(src, true, 0, 2));
  // It still computes: the source's values reach the inner unit.
  *ValueOf(src, true, 0, 1) = 6;
  unitptr p = FirstIcon(box);
  EXPECT_GE(exec_unit(u), 0);
  ASSERT_NE(ValueOf(p, false, 0, 1), nullptr);
  EXPECT_EQ(*ValueOf(p, false, 0, 1), 6);
  // The same change without the outer wire is taken.
  remove_unit(wire);
  g_said.clear();
  // The refused attempt left 5 in the user dialog, so the request is repeated without setting the
  // variable again. The rebuilt box is then expected first in the queue, ahead of src, where the
  // old one stood.
  n = ZelModifyIcon(box);
  ASSERT_EQ(Count(guRootIcon, isIconUnit), 2);
  EXPECT_STREQ(ZelWrappedUnit(FirstIcon(guRootIcon))->name, "filter");
  EXPECT_EQ(npins_of(ZelWrappedUnit(FirstIcon(guRootIcon))->inp[0]), 5) << g_said;
}

TEST_F(Derive, ARebuiltContainerTakesOverTheOuterWires) {
  unitptr src = Pins(guRootIcon, "1", "3", 20);
  unitptr box = Box(guRootIcon);
  unitptr sink = Pins(guRootIcon, "3", "1", 500);
  unitptr in = Wire(src, 0, true, box, 0, false, guRootIcon);
  unitptr out = Wire(box, 0, true, sink, 0, false, guRootIcon);
  // A change of k leaves the interface at 3 pins, so the outer wires still fit and can move to the
  // new box.
  SetVar(box, 1, 2);  // k: used by nothing of the interface
  unitptr n = ZelModifyIcon(box);
  ASSERT_EQ(Count(guRootIcon, isIconUnit), 3);
  unitptr now = nullptr;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (isIconUnit(s) && s != src && s != sink) now = s;
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(n, now);
  // The wire icons themselves survive and only their ends change. The pin checks below confirm
  // that the connection moved as well as the record.
  EXPECT_EQ(ZelWireRecord(in)->destination, now);
  EXPECT_EQ(ZelWireRecord(out)->source, now);
  EXPECT_EQ(WriterOf(now, 0, 2), PinOf(src, true, 0, 2));
  EXPECT_EQ(WriterOf(sink, 0, 1), PinOf(now, true, 0, 1));
}

TEST_F(Derive, AWireMetBeforeItsEndsIsDeferredAndMadeAtTheEnd) {
  unitptr box = Box(guRootIcon);
  unitptr q = Pins(box, "@0", "1", 200);
  unitptr p = FirstIcon(box);
  unitptr w = Wire(p, 0, true, q, 0, false, box);
  // At the head of the queue the wire is met before copies of p and q exist, which forces the
  // deferral.
  queue_unit(w, 0);  // the wire comes first in the queue
  SetVar(box, 0, 4);
  unitptr n = derive_icon_from(box, guRootIcon);
  ASSERT_NE(n, nullptr) << g_said;
  EXPECT_EQ(ZelNumDeferredWires(), 0);
  EXPECT_EQ(Others(n), 0);  // no placeholder stays
  // Two wires come with Box and the third is the deferred one.
  EXPECT_EQ(Count(n, isWireUnit), 3) << g_said;
  unitptr nq = LastIcon(n);
  EXPECT_EQ(npins_of(ZelWrappedUnit(nq)->inp[0]), 4);
  EXPECT_NE(WriterOf(nq, 0, 3), nullptr);
  RemoveUnit(n);
  // A deferred wire that cannot be made at the end is left out, and its
  // placeholder goes too: p loses its output field.
  unitptr p2 = Make("pins", "0=1 1=\"@1\" 2=\"@0\" 3=3 Ok", 100, 300, box);
  unitptr w2 = Wire(p2, 0, true, q, 0, false, box);
  queue_unit(w2, 0);
  SetVar(box, 1, 0);
  g_said.clear();
  n = derive_icon_from(box, guRootIcon);
  ASSERT_NE(n, nullptr) << g_said;
  EXPECT_NE(g_said.find("Could not instantiate deferred wire"), std::string::npos) << g_said;
  EXPECT_EQ(Others(n), 0);
  EXPECT_EQ(ZelNumDeferredWires(), 0);
  RemoveUnit(n);
}

TEST_F(Derive, ARemadeIconKeepsItsInnerUnits) {
  unitptr box = Box(guRootIcon);
  unitptr inner = Make("container", "2=2 5=2 Ok", 200, 300, box);
  unitptr a = Pins(inner, "2", "2");
  unitptr b = Pins(inner, "2", "2", 200);
  Wire(a, 0, true, b, 0, false, inner);
  // The units are noted before the derivation, because the test compares identity: new units of
  // the same kind would not pass.
  unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
  // This flag makes the derivation move the inner units into the new icon instead of making them
  // again. It is cleared in the process, and the old inner container ends up empty.
  ZelWrappedUnit(inner)->flags |= VOK_F_REMADE;
  unitptr n = derive_icon_from(box, guRootIcon);
  ASSERT_NE(n, nullptr) << g_said;
  EXPECT_EQ(ZelNumExcludedIcons(), 0);
  EXPECT_FALSE(ZelWrappedUnit(inner)->flags & VOK_F_REMADE);
  unitptr ni = LastIcon(n);
  ASSERT_NE(ni, nullptr);
  // The very units moved over, with their wire.
  EXPECT_EQ(ZelWrappedUnit(FirstIcon(ni)), wa);
  EXPECT_EQ(ZelWrappedUnit(LastIcon(ni)), wb);
  EXPECT_EQ(wa->host, ZelWrappedUnit(ni));
  EXPECT_EQ(Count(ni, isWireUnit), 1);
  EXPECT_EQ(Count(inner, isIconUnit), 0);
  RemoveUnit(n);
}

TEST_F(Derive, ManyRemadeIconsAreAllKept) {
  unitptr box = Make("container", "2=1 5=1 Ok", 300, 200, guRootIcon);
  Define(box, " n %1:8:3i ", {"n"});
  const int kMany = 300;
  std::vector<unitptr> units;
  for (int k = 0; k < kMany; ++k) {
    unitptr c = Make("container", "2=1 5=1 Ok", 10 + k, 10, box);
    unitptr p = Pins(c, "1", "1");
    units.push_back(ZelWrappedUnit(p));
    ZelWrappedUnit(c)->flags |= VOK_F_REMADE;
  }
  unitptr n = derive_icon_from(box, guRootIcon);
  ASSERT_NE(n, nullptr);
  int k = 0, same = 0;
  for (unitptr s = n->first; s; s = s->next)
    if (isIconUnit(s)) same += ZelWrappedUnit(FirstIcon(s)) == units[static_cast<size_t>(k++)] ? 1 : 0;
  EXPECT_EQ(same, kMany);
  RemoveUnit(n);
}

TEST_F(Derive, TheRootHandsItsDialogAndVariablesToTheNewRoot) {
  Define(guRootIcon, " g %1:8:3i ", {"g"});
  unitptr dialog = ZelIconRecord(guRootIcon)->user_dialog;
  // Inside the root, $0 and $g name the same variable, once by number and once by name, so both
  // fields should become 2 pins wide.
  unitptr p = Pins(guRootIcon, "$0", "$g");
  (void)p;
  ZelGlobalVarIcon(guRootIcon);
  SetVar(guRootIcon, 0, 2);
  unitptr n = ZelModifyIcon(guRootIcon);
  ASSERT_NE(n, nullptr);
  // A rebuilt root is a different icon, so each global that held the old one has to follow: the
  // root icon, the circuit table, the root unit, the variable icon and the window.
  EXPECT_EQ(guRootIcon, n);
  EXPECT_EQ(gasCircuit[ZelGetCurrentCircuit()].root_icon, n);
  EXPECT_EQ(guCircuitRoot, ZelWrappedUnit(n));
  EXPECT_EQ(ZelGlobalVarIcon(nullptr), n);
  EXPECT_EQ(gasIconWdw[ZEL_WDW_CIRCUIT].shown, n);
  IconRecord* r = ZelIconRecord(n);
  // The dialog pointer is the same as before: it is handed over, not copied, and belongs to the
  // new root from then on.
  EXPECT_EQ(r->user_dialog, dialog);
  ASSERT_EQ(r->nvars, 1);
  EXPECT_STREQ(r->var_names[0], "g");
  unitptr np = FirstIcon(n);
  ASSERT_NE(np, nullptr) << g_said;
  EXPECT_EQ(npins_of(ZelWrappedUnit(np)->inp[0]), 2);
  EXPECT_EQ(npins_of(ZelWrappedUnit(np)->out[0]), 2);
}

TEST_F(Derive, ACircuitReadFromAFileIsRebuiltWithItsNewValues) {
  unitptr box = Box(guRootIcon);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "/tmp/zel_derive_fixture", "W", 0), 1);
  ZelCmdClear(1);
  char spec[] = "/tmp/zel_derive_fixture";
  char* request[21] = {spec};
  ZelCmdLoad(request, 1);
  std::remove("/tmp/zel_derive_fixture.VOK");
  // The clear removed the original box, so the pointer is fetched anew from the loaded circuit.
  box = FirstIcon(guRootIcon);
  ASSERT_NE(box, nullptr) << g_said;
  ASSERT_NE(ZelIconRecord(box)->user_dialog, nullptr);
  SetVar(box, 0, 6);
  unitptr n = ZelRemakeIcon(box);
  ASSERT_NE(n, nullptr);
  unitptr u = ZelWrappedUnit(FirstIcon(guRootIcon));
  EXPECT_EQ(npins_of(u->inp[0]), 6) << g_said;
  EXPECT_EQ(npins_of(u->out[0]), 6);
  EXPECT_EQ(Count(FirstIcon(guRootIcon), isWireUnit), 2);
}

// ---- modify protocol, naming, the Modify container dialog ------------------

TEST_F(Derive, NamingWithTheFormerGeneratedNameUnnames) {
  unitptr p = Pins(guRootIcon, "1", "1");
  unitptr w = ZelWrappedUnit(p);
  std::string generated = w->name;
  ASSERT_NE(generated.find('#'), std::string::npos);
  // Null means the name was taken; a refusal returns something else.
  ASSERT_EQ(ZelNameIcon("stage", p), nullptr);
  EXPECT_STREQ(w->name, "stage");
  // The generated name holds '#', yet as the icon's own former name it is taken.
  EXPECT_EQ(ZelNameIcon(generated.c_str(), p), nullptr);
  EXPECT_EQ(ZelIconRecord(p)->user_name, nullptr);
  EXPECT_EQ(ZelIconRecord(p)->unit_name, nullptr);
  EXPECT_FALSE(ZelIsNamedIcon(p));
  // Another unit's generated name is refused for its '#'.
  unitptr q = Pins(guRootIcon, "1", "1", 200);
  EXPECT_NE(ZelNameIcon(ZelWrappedUnit(q)->name, p), nullptr);
}

TEST_F(Derive, AddFieldTakesOnlyALetterWithANumber) {
  struct {
    const char* format;
    int legal;
  } cases[] = {{"s1", 1}, {"f12", 1}, {"t40", 1}, {"c2", 1}, {"i3", 1}, {"x3", 0},
               {"s", 0},  {"f", 0},   {"", 0},    {"3s", 0}, {"v3", 0}, {"<F>", 0}};
  for (const auto& c : cases) EXPECT_EQ(ZelLegalAddFieldFormat(c.format), c.legal) << c.format;
  // Through the dialog of a void-unit container.
  unitptr box = Make("void_unit", "0=1 1=1 Ok", 300, 200, guRootIcon);
  unitptr u = ZelWrappedUnit(box);
  int inputs = u->ninp;
  // Two dialogs follow each other and "*" matches either, so the order of the answers alone
  // decides which dialog gets which.
  vok_script_answer("*", "0=1 Ok");
  vok_script_answer("*", "0=1 2=0 3=\"x3\" Ok");
  g_said.clear();
  ZelModifyVoidUnit(box);
  EXPECT_NE(g_said.find("illegal field format!"), std::string::npos) << g_said;
  EXPECT_EQ(u->ninp, inputs);
  vok_script_answer("*", "0=1 Ok");
  // Position 50 lies past the existing fields, so the new field lands at the end, at index inputs,
  // the count before the call.
  vok_script_answer("*", "0=1 2=50 3=\"f4\" Ok");  // the position is clipped
  g_said.clear();
  ZelModifyVoidUnit(box);
  ASSERT_EQ(u->ninp, inputs + 1) << g_said << vok_script_pending();
  EXPECT_STREQ(fmt_of_f(u->inp[inputs]), "f4");
}

std::atomic<bool> g_hold{false}, g_holding{false};
// Announces that it runs and then sleeps in 2 ms steps until g_hold is cleared. It looks at
// nothing else, so a request to stop has no effect on it. Both flags are atomic because the test
// and the worker thread share them.
int hold_exec(unitptr) {
  g_holding = true;
  while (g_hold) usleep(2000);
  return 0;
}

TEST_F(Derive, AThreadBoxWhoseWorkerIgnoresTheStopDoesNotHang) {
  unitptr tb = Make("container", "2=1 5=1 150=1 Ok", 300, 200, guRootIcon);
  ASSERT_TRUE(vok_is_thread_box(ZelWrappedUnit(tb)));
  Define(tb, " n %1:8:3i ", {"n"});
  unitptr worker = primitive_unit(VOK_HOST, ZelWrappedUnit(tb));
  ASSERT_NE(worker, nullptr);
  worker->exec = hold_exec;
  g_hold = true;
  exec_unit(ZelWrappedUnit(tb));
  // Polls for at most 3 seconds, 300 times 10 ms, so the test goes on only once the worker is
  // inside hold_exec.
  for (int k = 0; k < 300 && !g_holding; ++k) usleep(10000);
  ASSERT_TRUE(g_holding);
  ASSERT_TRUE(vok_has_active_threads(ZelWrappedUnit(tb)));
  unitptr before = ZelWrappedUnit(tb);
  // A short wait keeps the whole call well under the 3 second limit checked below.
  ZelSetThreadWaitSeconds(0.3);
  vok_script_answer("*", "Yes");  // stop the threads
  vok_script_answer("*", "No");   // they do not stop: give up waiting
  auto start = std::chrono::steady_clock::now();
  unitptr n = ZelModifyIcon(tb);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 3.0);
  ASSERT_EQ(n, tb);
  EXPECT_EQ(ZelWrappedUnit(tb), before);
  EXPECT_EQ(vok_script_pending(), 0);
  // The worker is let go and waited for before the box is rebuilt, since its thread still uses a
  // unit inside it.
  g_hold = false;
  for (int k = 0; k < 300 && vok_has_active_threads(ZelWrappedUnit(tb)); ++k) usleep(10000);
  EXPECT_FALSE(vok_has_active_threads(ZelWrappedUnit(tb)));
  // Once they stopped, the same modification rebuilds it.
  n = ZelModifyIcon(tb);
  EXPECT_EQ(Count(guRootIcon, isIconUnit), 1);
  EXPECT_TRUE(vok_is_thread_box(ZelWrappedUnit(FirstIcon(guRootIcon))));
  // The wait time is a global setting, so it is set again for later tests.
  ZelSetThreadWaitSeconds(5);
}

TEST_F(Derive, ACancelledUserDialogLeavesTheIconAndAnUnchangedOkDoesNothing) {
  unitptr box = Box(guRootIcon);
  int cancelled = -1;
  vok_script_answer("*", "0=5 Cancel");
  // The value 5 typed before Cancel is dropped: the plain Ok that follows counts as unchanged and
  // returns the same box.
  EXPECT_EQ(ZelModifyIcon0(box, &cancelled), box);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(FirstIcon(guRootIcon), box);
  cancelled = -1;
  vok_script_answer("*", "Ok");
  EXPECT_EQ(ZelModifyIcon0(box, &cancelled), box);
  // The start value -1 shows that an unchanged Ok does not write to the flag at all, unlike
  // Cancel, which sets 1.
  EXPECT_EQ(cancelled, -1);
  // Ok always rebuilds in the other variant.
  vok_script_answer("*", "0=4 Ok");
  unitptr n = ZelModifyIcon1(box, &cancelled);
  EXPECT_EQ(cancelled, 0);
  ASSERT_EQ(Count(guRootIcon, isIconUnit), 1);
  EXPECT_EQ(n, FirstIcon(guRootIcon));
  EXPECT_EQ(npins_of(ZelWrappedUnit(n)->inp[0]), 4) << g_said;
}

// ---- remakes from notes and from the command line ----------------------------

TEST_F(Derive, ARemakeNoteSetsTheRootEntriesAndRebuildsIt) {
  Define(guRootIcon, " n %1:8:3i %n k %0:8:1i ", {"n", "k"});
  ZelGlobalVarIcon(guRootIcon);
  Pins(guRootIcon, "@0", "@1");
  char text[] = "REMAKE 4  2";
  char* titles[] = {text};
  // Parsing only notes the command; the next call carries it out. The numbers fill the root
  // entries in order, n = 4 and k = 2, and the double blank counts as one separator.
  ParseAnnotationCommands(0, 1, titles);
  ZelDoAnnotationCommands();
  unitptr p = FirstIcon(guRootIcon);
  ASSERT_NE(p, nullptr) << g_said;
  EXPECT_EQ(npins_of(ZelWrappedUnit(p)->inp[0]), 4) << g_said;
  EXPECT_EQ(npins_of(ZelWrappedUnit(p)->out[0]), 2);
  // Not at the top level: nothing happens.
  unitptr box = Make("container", "2=1 5=1 Ok", 300, 200, guRootIcon);
  // With the box shown instead of the root the note is ignored, so the input stays 4 wide and does
  // not become 6.
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = box;
  char again[] = "REMAKE 6";
  titles[0] = again;
  ParseAnnotationCommands(0, 1, titles);
  ZelDoAnnotationCommands();
  EXPECT_EQ(npins_of(ZelWrappedUnit(FirstIcon(guRootIcon))->inp[0]), 4);
}

TEST_F(Derive, AValueOnTheCommandLineReachesAProgramOfTheRoot) {
  std::string dir = zt::TempDir("derive_cmdline");
  Define(guRootIcon, " value %40t ", {"value"});
  SetText(ZelIconRecord(guRootIcon)->user_dialog, 1, "1");
  ZelGlobalVarIcon(guRootIcon);
  Make("prog_unit",
       "0=\"method main(out float x) { x = @0; printf(\\\"value %g\\\\n\\\", x); }\" Ok", 100, 100, guRootIcon);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c").c_str(), "W", 0), 1);
  // The saved circuit holds the value 1, so the plain run prints 1. The second run differs only in
  // @0=5, which replaces that entry before the program's @0 is used.
  zt::Run plain = zt::RunZel(dir, {"-hide", "-x", "1", "-i", "c.VOK"}, {"DISPLAY=", "HOME=/nonexistent"});
  EXPECT_NE(plain.out.find("value 1\n"), std::string::npos) << plain.out << plain.err;
  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "1", "-i", "c.VOK", "@0=5"}, {"DISPLAY=", "HOME=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("value 5\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
