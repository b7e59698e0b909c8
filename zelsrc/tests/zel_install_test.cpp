// Icons made from the definitions of a folder library: scripted creation
// dialogs, the constructor protocol, kept dialogs, variables, source lines,
// retries, parameters and the method icons of class units.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/pin_info.h"
#include "model/variables.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "zel_test_util.h"

namespace {

// Closing part of a dialog format, with the Cancel and Ok buttons. The variables test appends it
// to the entry formats it hands to the helpers.
constexpr const char* kEnd = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Fixture for icons made under guRootIcon. A test queues its dialog answers first and then creates
// the icon, because the dialogs open and take their answers inside the creating call. What the
// constructor received is read back from global variables of the test library through zt::Sym.
class Install : public ::testing::Test {
 protected:
  // Clearing the script keeps answers left by an earlier test from being consumed here. Variable
  // references in dialogs resolve against the root icon until a test chooses another scope.
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    vok_script_clear();
    ZelResolveVarsWithSlotsOf(guRootIcon);
  }
  void TearDown() override {
    // A queued answer that no dialog consumed fails the test here, so a dialog that did not open
    // is noticed even when the test body passed.
    EXPECT_EQ(vok_script_pending(), 0);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  // The counter keeps running from one test to the next, so tests compare it with a value read
  // beforehand instead of expecting an absolute number.
  static int Calls() { return *zt::Sym<int>("ztest_calls"); }
  // Returns a copy, so a later constructor call that overwrites the library's buffer does not
  // change a result already taken.
  static std::string Name() { return zt::Sym<char>("ztest_name"); }
  // Without a host the icon goes under guRootIcon. The result is null when the creation dialog is
  // cancelled or the type is unknown, so callers check it before use.
  static unitptr Make(const char* type, unitptr host = nullptr) {
    return icon_unit(100, 200, type, nullptr, nullptr, nullptr, host ? host : guRootIcon);
  }
};

TEST_F(Install, FolderLibraryInstalledItsIcons) {
  FolderSlot* s = ZelFindFolderByName("ztest");
  ASSERT_NE(s, nullptr);
  // SetUp asks for the test folder before every test, yet the library's init function must have
  // run just once.
  EXPECT_EQ(*zt::Sym<int>("ztest_init_calls"), 1);
  int slot = ZelFolderIndex(s);
  EXPECT_EQ(isLoadableFolder(slot), 1);
  VokIconDef_* d = searchFolderForDef("probe", slot);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(getIconNameByDef(d), "probe");
  EXPECT_EQ(searchFolderForDef("nothere", slot), nullptr);
  int types = 0;
  // The table has no stored length: it ends at the first row whose def is null. The check of r
  // itself covers a symbol that was not found.
  for (ZelIconRow* r = zt::Sym<ZelIconRow>("gasIconsOfFolder_ztest"); r && r->def; ++r) ++types;
  EXPECT_GT(types, 7);
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), types);  // one prototype per type
  // The two results differ on purpose: -1 for the test folder, which is already there, and 0 for a
  // path that yields no folder.
  EXPECT_EQ(ZelAddDynamicFolder(ZEL_TESTFOLDER, "+ztest"), -1);
  EXPECT_EQ(ZelAddDynamicFolder("/nonexistent/zel_none", "none"), 0);
}

TEST_F(Install, CreationDialogValuesReachTheConstructor) {
  int before = Calls();
  // An answer names the dialog by a pattern, sets entries by their zero-based index and ends with
  // the button. Here entry 0 is the gain, 1 the text and 2 the mode, which is also their order in
  // the source line checked below.
  vok_script_answer("Create_Unit*", "0=2.5 1=\"hello\" 2=1 Ok");
  unitptr icon = Make("probe");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Calls(), before + 1);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_gain"), 2.5f);
  EXPECT_EQ(Name(), "hello");
  EXPECT_EQ(*zt::Sym<int>("ztest_mode"), 1);
  EXPECT_EQ(*zt::Sym<int>("ztest_hasvar"), 0);
  EXPECT_EQ(*zt::Sym<int>("ztest_entries"), 2);  // gain and mode; the closing pair left out
  EXPECT_EQ(*zt::Sym<int>("ztest_fields"), 2);   // the two texts
  IconRecord* r = ZelIconRecord(icon);
  ASSERT_NE(r->wrapped, nullptr);
  // Wrapped units are nested like their icons: the icon sits in the root icon, its unit in the
  // root icon's unit.
  EXPECT_EQ(r->wrapped->host, ZelWrappedUnit(guRootIcon));
  EXPECT_EQ(icon->host, guRootIcon);
  EXPECT_STREQ(r->label, "probe|unit");
  // The dialog values are filled in, with the text quoted again, while u$ and @ stay in the
  // recorded line as they are.
  EXPECT_STREQ(r->src1, "u$ = probe(2.5, \"hello\", 1, @);\n");
  EXPECT_GT(r->unique_id, 0);
  EXPECT_STREQ(ZelInfoTextOf(icon, 0, 0, -1), "gain 2.5");
  EXPECT_STREQ(ZelInfoTextOf(icon, 0, 1, -1), "result");
  float x, y;
  ZelIconPos(icon, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  EXPECT_TRUE(isIconUnit(icon));
  EXPECT_FALSE(isIconUnit(r->wrapped));
  // Fetched before the removal, because r belongs to the icon and must not be read once RemoveUnit
  // has run. The type record outlives the icon.
  IconDefRuntime* rt = ZelTypeRecordOf(r->def);
  int live = rt->live;
  RemoveUnit(icon);
  EXPECT_EQ(rt->live, live - 1);
}

TEST_F(Install, CancelMakesNoIcon) {
  int before = Calls();
  int subunits = NumSubiconsOf(guRootIcon);
  // The 9 is entered before Cancel, so the test also covers a changed entry: the constructor still
  // does not run and no icon is added.
  vok_script_answer("Create_Unit*", "0=9 Cancel");
  EXPECT_EQ(Make("probe"), nullptr);
  EXPECT_EQ(Calls(), before);
  EXPECT_EQ(NumSubiconsOf(guRootIcon), subunits);
  // No answer left answers Cancel too.
  EXPECT_EQ(Make("probe"), nullptr);
  EXPECT_EQ(Calls(), before);
  EXPECT_EQ(Make("unknowntype"), nullptr);
}

TEST_F(Install, SecondIconIsOfferedTheFirstOnesValues) {
  vok_script_answer("Create_Unit*", "0=7.25 1=\"kept text\" 2=1 Ok");
  unitptr first = Make("probe");
  ASSERT_NE(first, nullptr);
  vok_script_answer("Create_Unit*", "Ok");  // accept what is offered
  unitptr second = Make("probe");
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_gain"), 7.25f);
  EXPECT_EQ(Name(), "kept text");
  EXPECT_EQ(*zt::Sym<int>("ztest_mode"), 1);
  // Each icon has its own creation dialog; serial numbers count up.
  IconRecord* a = ZelIconRecord(first);
  IconRecord* b = ZelIconRecord(second);
  EXPECT_NE(a->creation_dialog, b->creation_dialog);
  EXPECT_EQ(b->serial, a->serial + 1);
  EXPECT_NE(a->unique_id, b->unique_id);
  // Removing an icon leaves the type's kept dialog for the next one.
  RemoveUnit(first);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr third = Make("probe");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Name(), "kept text");
}

// The expected results follow from x = "global" and b = "0.5": "$x and @1" becomes "global and
// 0.5", and "@1*4" becomes 0.5 * 4 = 2.
TEST_F(Install, VariablesOfTheContainerAndGlobals) {
  zt::GiveUserDialog(guRootIcon, (std::string(" x %40t ") + kEnd).c_str(), {"x"});
  ZelGlobalVarIcon(guRootIcon);
  VokOutStrCpy(ZelIconRecord(guRootIcon)->user_dialog, 1, 0, "global");
  vok_set_widgets(ZelIconRecord(guRootIcon)->user_dialog, -1);
  unitptr box = zt::MakeContainerIcon(guRootIcon, (std::string(" a %40t %n b %f ") + kEnd).c_str(), {"a", "b"});
  unitptr ud = ZelIconRecord(box)->user_dialog;
  VokOutStrCpy(ud, 1, 0, "first");
  // Text fields of the dialog count from 1 here, but @ references count from 0, so @1 means b in
  // field 2. An index off by one would bring "first" into the result.
  VokOutStrCpy(ud, 2, 0, "0.5");
  vok_set_widgets(ud, -1);
  // The displayed container is the variable scope of the dialogs typed in it.
  ZelResolveVarsWithSlotsOf(box);
  vok_script_answer("Create_Unit*", "0=\"@1*4\" 1=\"$x and @1\" 2=0 Ok");
  unitptr icon = Make("probe", box);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Name(), "global and 0.5");
  EXPECT_EQ(*zt::Sym<int>("ztest_hasvar"), 1);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_gain"), 2.0f);
  EXPECT_EQ(ZelWrappedUnit(icon)->host, ZelWrappedUnit(box));
  EXPECT_EQ(ZelIconRecord(icon)->var_use, 3u);
  // The icon's own dialog keeps the references; the type's kept dialog holds
  // their values, which the next icon is offered.
  EXPECT_STREQ(ZelTextOfField(ZelIconRecord(icon)->creation_dialog, 2), "$x and @1");
  // Changing b to 9 tells values from references: had the kept dialog stored "$x and @1", the next
  // icon would get "global and 9".
  VokOutStrCpy(ud, 2, 0, "9");
  vok_set_widgets(ud, -1);
  vok_script_answer("Create_Unit*", "Ok");
  ASSERT_NE(Make("probe", box), nullptr);
  EXPECT_EQ(Name(), "global and 0.5");
  // guRootIcon is shared by all tests, so its dialog is detached again. The scope goes back to the
  // root as well, because TearDown removes the box it pointed to.
  ZelIconRecord(guRootIcon)->user_dialog = nullptr;
  ZelResolveVarsWithSlotsOf(guRootIcon);
}

TEST_F(Install, TvalResultsSurviveNineFurtherCalls) {
  // Different lengths and letters make a shortened text, or one overwritten by the other, show up
  // in the comparison.
  std::string a(1500, 'a'), b(300, 'b');
  vok_script_answer("Create_Unit*", std::string("0=\"" + a + "\" 1=\"" + b + "\" Ok").c_str());
  ASSERT_NE(Make("texts"), nullptr);
  EXPECT_EQ(Name(), a);
  EXPECT_EQ(std::string(zt::Sym<char>("ztest_second")), b);
}

TEST_F(Install, SourceLineIsCutWithAWarning) {
  vok_script_answer("Create_Unit*", "Ok");
  testing::internal::CaptureStderr();
  unitptr icon = Make("longsrc");
  // The capture ends before the first assertion that can leave the test, so a failure does not
  // leave stderr captured.
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(icon, nullptr);
  // 1998 characters and the terminator fit into the 2000 bytes named in the warning; the full text
  // would have needed 3000.
  EXPECT_EQ(std::strlen(ZelIconRecord(icon)->src1), 1998u);
  EXPECT_NE(err.find("zel1 1380 WARNING: SRCLINE() command contained too long string:\n        wrote 3000 bytes "
                     "into buf of size 2000 bytes!\n"),
            std::string::npos)
      << err;
}

TEST_F(Install, RetryShowsTheDialogAgain) {
  *zt::Sym<int>("ztest_retry_left") = 2;
  int before = Calls();
  // The constructor refuses twice and accepts the third time. Each try takes the next answer in
  // queue order, so three calls are counted and the dialog ends with the value 3.
  vok_script_answer("Create_Unit*", "0=1 Ok");
  vok_script_answer("Create_Unit*", "0=2 Ok");
  vok_script_answer("Create_Unit*", "0=3 Ok");
  unitptr icon = Make("retry");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Calls(), before + 3);
  EXPECT_EQ(*ZelValuePin(ZelIconRecord(icon)->creation_dialog, 0, 0), 3);
  // Cancel after a retry: no icon, and nothing of the tries is left pending.
  *zt::Sym<int>("ztest_retry_left") = 1;
  // The first answer reaches the constructor, which asks for a retry; the second cancels the
  // dialog shown again.
  vok_script_answer("Create_Unit*", "0=4 Ok");
  vok_script_answer("Create_Unit*", "Cancel");
  EXPECT_EQ(Make("retry"), nullptr);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr after = Make("probe");
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(ZelInfoTextOf(after, 0, 1, -1), "result");
  RemoveUnit(after);
  // The units of the refused tries are gone: one unit under the root container.
  int units = 0;
  // Counts units, not icons, since a refused try could leave a unit without an icon. The one
  // expected belongs to the first retry icon, as the probe was just removed.
  for (unitptr u = ZelWrappedUnit(guRootIcon)->first; u; u = u->next) ++units;
  EXPECT_EQ(units, 1);
}

TEST_F(Install, BareFormatCannotBeInstantiated) {
  int before = Calls();
  EXPECT_EQ(Make("bare"), nullptr);
  EXPECT_EQ(Calls(), before);
}

TEST_F(Install, ParametersAreConfirmedAndApplied) {
  int before = *zt::Sym<int>("ztest_param_calls");
  // Creating this type opens two dialogs, so both answers are queued beforehand; the name patterns
  // direct each to its own dialog.
  vok_script_answer("Create_Unit*", "0=8 Ok");
  vok_script_answer("Parameters*", "0=2.5 Ok");
  unitptr icon = Make("scaled");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(*zt::Sym<int>("ztest_param_calls"), before + 1);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_param_value"), 2.5f);
  // The Parameters dialog of an existing icon: Cancel restores its values and
  // still applies them.
  vok_script_answer("Parameters*", "0=9 Cancel");
  // Control value 0 opens the Parameters dialog. The 9 is dropped, and VOK_EXEC_CONTINUE is
  // returned although the dialog was cancelled.
  EXPECT_EQ(ctrl_icon_unit(0, icon), VOK_EXEC_CONTINUE);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_param_value"), 2.5f);
  vok_script_answer("Parameters*", "0=6 Ok");
  ctrl_icon_unit(0, icon);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_param_value"), 6.0f);
  // An icon without parameter dialog shows nothing.
  vok_script_answer("Create_Unit*", "Ok");
  unitptr plain = Make("probe");
  EXPECT_EQ(ctrl_icon_unit(0, plain), 0);
  EXPECT_EQ(ctrl_icon_unit(W_FINDHOST, plain), 0);
  // The next icon of the type is offered the confirmed parameters.
  vok_script_answer("Create_Unit*", "Ok");
  vok_script_answer("Parameters*", "Ok");
  ASSERT_NE(Make("scaled"), nullptr);
  // 2.5 and not 6: the offer comes from the parameters confirmed at creation, and the later change
  // of the first icon stays with that icon.
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_param_value"), 2.5f);
}

TEST_F(Install, ClassUnitsGetMethodIcons) {
  *zt::Sym<int>("ztest_methods") = 7;
  vok_script_answer("Create_Unit*", "Ok");
  testing::internal::CaptureStderr();
  unitptr icon = Make("klass");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(NumSubiconsOf(icon), 7);
  // 7 methods in a circuit window 710 wide: two rows, from x = 135.
  float x, y, x2, y2;
  ZelIconPos(icon->first, &x, &y);
  ZelIconPos(icon->first->next, &x2, &y2);
  EXPECT_EQ(x, 135);
  EXPECT_EQ(x2, 135);
  // The icons fill column by column: the second lies 120 below the first at the same x, and the
  // third starts the next column at 135 + 120 = 255.
  EXPECT_EQ(y2, y - 120);
  ZelIconPos(icon->first->next->next, &x2, &y2);
  EXPECT_EQ(x2, 255);
  EXPECT_STREQ(ZelIconRecord(icon->first)->label, "m0");
  EXPECT_NE(err.find("Failed to match\n ICONFORM_FOR_METHOD definitions to the following methods: \n \"nosuch\""),
            std::string::npos)
      << err;
  // Of the forms defined for the type, just the one for m1 is kept; "nosuch" matches no method and
  // appears in the warning instead.
  IconDefRuntime* rt = ZelTypeRecordOf(ZelIconRecord(icon)->def);
  ASSERT_NE(rt->forms, nullptr);
  EXPECT_STREQ(rt->forms->method, "m1");
  EXPECT_EQ(rt->forms->next, nullptr);
  // Removing a method icon leaves the method in its class.
  unitptr method = ZelWrappedUnit(icon->first);
  RemoveUnit(icon->first);
  EXPECT_FALSE(is_not_unit(method));
  *zt::Sym<int>("ztest_methods") = 3;
}

TEST_F(Install, AnOldContainerBlockWithoutInterfaceDoesNotEndTheEditor) {
  // A reader that gives no interface text, for a container type.
  static VokIconDef_ container_def = {nullptr, nullptr, nullptr, " Box %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", nullptr,
                                      "container", "container", nullptr};
  // The lambda captures nothing, which lets it convert to the plain function pointer that both the
  // definition and ZelSetContainerConstructor take.
  auto fun1 = [](int, int, VokIconDef_*, unitptr host) -> unitptr { return ZelMakeContainer(host); };
  container_def.fun1 = fun1;
  ZelSetContainerConstructor(fun1);
  ZelSetHeaderReader([](FILE*, int*, int*, int*, int*, unitptr) -> char* { return nullptr; });
  ZelSetFormatInfoSource([]() -> const char* { return ""; });
  FILE* fp = std::tmpfile();
  std::fputs("# nothing\n", fp);
  std::rewind(fp);
  // The icon is assembled by hand instead of through icon_unit: handlers first, then a zeroed
  // record in which only the definition is set.
  unitptr icon = primitive_unit(0, 1, 2, ROOT);
  icon->exec = exec_icon_unit;
  icon->remove = remove_icon_unit;
  IconRecord* r = static_cast<IconRecord*>(std::calloc(1, sizeof(IconRecord)));
  r->def = &container_def;
  v_put(icon, 8, &r);
  int failed = 0;
  int errors = ERRORS_FOUND;
  // The failure must come back to the caller in three ways, as a null result, the failed flag and
  // a raised error count, with the process still running.
  EXPECT_EQ(ZelInstallIcon(fp, 0, &failed, icon, guRootIcon), nullptr);
  EXPECT_EQ(failed, 1);
  EXPECT_GT(ERRORS_FOUND, errors);
  std::fclose(fp);
  // This icon was created under ROOT, so the loop in TearDown, which empties guRootIcon, would not
  // reach it.
  remove_unit(icon);
  // The three hooks are global and would otherwise stay in force for later tests.
  ZelSetHeaderReader(nullptr);
  ZelSetFormatInfoSource(nullptr);
  ZelSetContainerConstructor(nullptr);
  IconDefRuntime* rt = ZelTypeRecordOf(&container_def);
  // The kept dialog goes first, because its pointer is stored in the record freed next.
  if (rt->kept_dialog) remove_unit(rt->kept_dialog);
  std::free(rt);
}

}  // namespace

namespace {

// The numeric entries of a dialog share output field 0, one pin each, while texts have fields of
// their own. k is not checked, and the entry must hold a float.
float EntryValue(unitptr w, int k) { return *static_cast<float*>(w->out[0]->pins[k]->val); }

class Modify : public Install {};

TEST_F(Modify, AnIconsUnitIsRebuiltFromItsDialogAndCancelRestoresIt) {
  vok_script_answer("Create_Unit*", "0=2.5 1=\"hello\" 2=1 Ok");
  unitptr icon = Make("probe");
  ASSERT_NE(icon, nullptr);
  IconRecord* r = ZelIconRecord(icon);
  unitptr old = r->wrapped;
  unitptr dialog = r->creation_dialog;
  ASSERT_TRUE(old && dialog);
  unitptr C = ZelWrappedUnit(guRootIcon);
  unitptr after = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, C);
  // The old unit is given a reader and a definite place in the queue, so the test can tell whether
  // a replacement takes over both.
  queue_unit(old, 0);
  ASSERT_EQ(join(old, after, out_[0], in_[0], 0, 0), 0);
  *static_cast<float*>(old->out[0]->pins[0]->val) = 42;
  // Passing -1 asks for the place without changing it. It is read after the join, so it describes
  // the finished setup.
  const int place = queue_unit(old, -1);
  const int calls = Calls();

  // Ok: the constructor runs on the changed values; the new unit takes the
  // old one's place, its joined pins and their values.
  vok_script_answer("Create_Unit*", "0=4 1=\"changed\" Ok");
  // Without a file and with an existing icon, ZelInstallIcon rebuilds the unit of that icon. The
  // answer leaves out entry 2, so the mode stays 1 in the new source line.
  unitptr U = ZelInstallIcon(nullptr, 0, nullptr, icon, guRootIcon);
  ASSERT_NE(U, nullptr);
  EXPECT_EQ(Calls(), calls + 1);
  EXPECT_EQ(r->wrapped, U);
  // The old pointer is stale by now; it may be handed to is_not_unit but not dereferenced.
  EXPECT_TRUE(is_not_unit(old));
  EXPECT_EQ(queue_unit(U, -1), place);
  EXPECT_EQ(U->host, C);
  EXPECT_EQ(after->inp[0]->pins[0]->writer, U->out[0]->pins[0]);
  EXPECT_EQ(*static_cast<float*>(after->inp[0]->pins[0]->val), 42);
  EXPECT_EQ(r->creation_dialog, dialog);  // the icon keeps its dialog unit
  EXPECT_FLOAT_EQ(EntryValue(dialog, 0), 4);
  EXPECT_STREQ(ZelTextOfField(dialog, 2), "changed");
  EXPECT_STREQ(r->src1, "u$ = probe(4, \"changed\", 1, @);\n");
  EXPECT_EQ(Name(), "changed");

  // Cancel: dialog entries and code line come back, the unit stays.
  vok_script_answer("Create_Unit*", "0=9 1=\"dropped\" Cancel");
  // Null here means that no new unit was made, not that the icon lost its unit.
  EXPECT_EQ(ZelInstallIcon(nullptr, 0, nullptr, icon, guRootIcon), nullptr);
  EXPECT_EQ(r->wrapped, U);
  EXPECT_FALSE(is_not_unit(U));
  EXPECT_EQ(r->creation_dialog, dialog);
  EXPECT_FLOAT_EQ(EntryValue(dialog, 0), 4);
  EXPECT_STREQ(ZelTextOfField(dialog, 2), "changed");
  EXPECT_STREQ(r->src1, "u$ = probe(4, \"changed\", 1, @);\n");
  EXPECT_EQ(after->inp[0]->pins[0]->writer, U->out[0]->pins[0]);

  // The restored dialog is the one offered next time.
  vok_script_answer("Create_Unit*", "Ok");
  // A plain Ok runs the constructor on the restored entries, 4 and "changed"; a leftover of the
  // cancelled pass would show as 9 and "dropped".
  unitptr V = ZelInstallIcon(nullptr, 0, nullptr, icon, guRootIcon);
  ASSERT_NE(V, nullptr);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_gain"), 4);
  EXPECT_EQ(Name(), "changed");
  EXPECT_EQ(after->inp[0]->pins[0]->writer, V->out[0]->pins[0]);
}

}  // namespace
