// The built-in folder misc: its records, every icon made from a scripted
// creation dialog (the unit, its pins, the code line and the pin help), its
// second dialogs, and its units run in a circuit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "folders/misc.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/pin_info.h"
#include "shell/dialogs.h"
#include "zel_builtin_folder_fixture.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

using Set = zt::EntrySet;
using zt::Answer;
using zt::Pins;

// Reads pin k of output field f as a float. It returns a copy and checks nothing, so the pin must
// exist.
float Out(unitptr u, int f, int k = 0) { return *vok_out_cell(u, f, k); }

// The 2 is the folder's slot, the same index that the first test expects from ZelFolderIndex.
class Misc : public zt::BuiltinFolderTest<2> {};

TEST_F(Misc, FolderRecordsAndRows) {
  FolderSlot* s = ZelFindFolderByName("misc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ZelFolderIndex(s), 2);
  // dlsym finds the version record only if the program exports its symbol, so the text is compared
  // only when the lookup succeeds.
  auto* version = static_cast<ZelVersionRecord*>(dlsym(RTLD_DEFAULT, "Zel_V_of_misc"));
  if (version) EXPECT_STREQ(version->vok, "7.9 17/07/02 ZV");
  // Fourteen rows are expected. Two of them are hidden, which leaves the 12 prototypes counted in
  // the icon box.
  zt::ExpectFolderRows(s, "misc", {{"multi_for_op", "multi_for_op", "multi_for_op"},
              {"merge_multi", "merge_multi", "merge_multi"},
              {"split_multi", "split|multi", "split_multi"},
              {"counter", "coun|ter", "counter"},
              {"array_of", "array_of", "array_of"},
              {"remake_unit", "remake_unit", "remake_unit"},
              {"one_op", "one_op", "one_op"},
              {"for_loop", "for_loop", "for_loop"},
              {"sleep_unit", "sleep_unit", "sleep_unit"},
              {"my_path", "my_path", "my_path"},
              {"trf3d_to_2d", "trf3d_to_2d", "trf3d_to_2d"},
              {"voronoi_op", "voronoi_op", "voronoi_unit"},
              {"zelrpc", "zel|rpc", "vok_rpc"},
              {"cast_unit", "cast", "cast"}});
  // for_loop and zelrpc are hidden: no prototype in the box.
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(2)), 12);
  EXPECT_TRUE(ZelTypeRecordOf(&ICONDEF_for_loop)->flags & ZEL_TYPE_HIDDEN);
  EXPECT_TRUE(ZelTypeRecordOf(&ICONDEF_zelrpc)->flags & ZEL_TYPE_HIDDEN);
  // The exception handler is reached by its symbol only.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "ICONDEF_exception_handler"), &ICONDEF_exception_handler);
  EXPECT_STREQ(ICONDEF_exception_handler.label, "excep|tion_handler");
  EXPECT_STREQ(ICONDEF_exception_handler.manpage, "exception_handler");
  // No folder slot may find the handler by name, which is why its own test calls the maker through
  // the ICONDEF record.
  for (int slot = 0; slot < NUMICONFOLDERS; ++slot) EXPECT_EQ(searchFolderForDef("exception_handler", slot), nullptr);
}

// One scripted creation and what must come of it. The set holds the dialog answers, and the kind
// is the label of the finished unit, which can differ from the icon type: voronoi_op makes a
// voronoi_unit.
struct Case {
  const char* name;
  const char* type;
  Set set;
  const char* kind;  // null: no unit
  // One string for each field, with its pins written one after another: "s1s1" is a field of two
  // pins, and "f6", "f2" are two fields of one pin each.
  std::vector<std::string> in, out;
  const char* code;
  // An empty list means that the help is not compared, not that the unit must have none.
  std::vector<std::string> help_in, help_out;
};

TEST_F(Misc, IconsMakeTheirUnitsAndCodeLines) {
  // The expected text stops inside both loops with three braces still open. It keeps $0 and $1 in
  // place of the 3 and 4 that were entered, so the dialog values alter only the number of loops
  // here.
  const char* kLoops2 =
      "\n{  /*** array_of-unit: ***/\n   int iEl_$=0;\n   int iEl0_$,iEl1_$;\n   #define Dim_$ $0*$1\n"
      "   int aiDim_$[2]={$0,$1}; /* array index limits */\n   unitptr a$[Dim_$]; /* array element units */\n"
      "   $ = #(2,aiDim_$,a$,@);\n   /* make all array element units: */\n"
      "   for (iEl0_$=0; iEl0_$<aiDim_$[0]; iEl0_$++) { \n"
      "      for (iEl1_$=0; iEl1_$<aiDim_$[1]; iEl1_$++) { \n"
      "         if (iEl_$==0) { iEl_$++; continue; } /* omit el 0 */\n";
  // In multi_for_op, row r takes entries v(3r-2) to v(3r): row 5 is v13 to v15, seen in the code
  // as $13, #14 and #15. In merge_multi each width is multiplied by v0, so 2 records of widths 3
  // and 1 give inputs f6 and f2 and output f8. In split_multi the widths 2, 2 and 1 just add up to
  // f5. The cases with a null kind cover input that must be refused, such as a blank first width,
  // zero records or a missing second type.
  const Case cases[] = {
      // Rows (10, 0, 1) and (5, -1, 1), the third blank: a 2-D grid.
      {"multi_for_op 2 rows", "multi_for_op",
       {{"v1", "10"}, {"v2", "0"}, {"v3", "1"}, {"v4", "5"}, {"v5", "-1"}, {"v6", "1"}, {"v21", "1"}},
       "multi_for_op", {"s1s1", "s1s1", "s1s1"}, {"s1s1", "s1s1"},
       "{ int aiMaxIndex[]={$1,$4};\n  float afMin[]={#2,#5}; float afMax[]={#3,#6};\n"
       "  $ = #($0,2,aiMaxIndex,afMin,afMax,\"%A\",@);\n}\n",
       {"index limits for iteration loops", "lower limits for\nscaled iteration ranges",
        "upper limits for scaled iteration ranges"},
       {"iteration index array", "scaled iteration index values"}},
      // Five rows: the limits on lines of their own; a negative step counts by its size.
      {"multi_for_op 5 rows", "multi_for_op",
       {{"v7", "2"}, {"v8", "0"}, {"v9", "1"}, {"v10", "-3"}, {"v11", "0"}, {"v12", "1"}, {"v13", "2"}, {"v14", "0"},
        {"v15", "1"}},
       "multi_for_op", {"s1s1s1s1s1", "s1s1s1s1s1", "s1s1s1s1s1"}, {"s1s1s1s1s1", "s1s1s1s1s1"},
       "{ int aiMaxIndex[]={$1,$4,$7,$10,$13};\n  float afMin[]={#2,#5,#8,#11,#14};\n"
       "  float afMax[]={#3,#6,#9,#12,#15};\n  $ = #($0,5,aiMaxIndex,afMin,afMax,\"\",@);\n}\n",
       {}, {}},
      {"merge_multi", "merge_multi", {{"v0", "2"}, {"t1", "3"}, {"t2", "1"}},
       "merge_multi", {"f6", "f2"}, {"f8"},
       "{ int aiDim[2]={3,1,};\n   $ = merge_multi(2,$0,aiDim);\n}\n", {}, {}},
      {"merge_multi blank first", "merge_multi", {{"t1", "\"\""}, {"t2", "4"}}, nullptr, {}, {}, "", {}, {}},
      {"merge_multi no records", "merge_multi", {{"v0", "0"}}, nullptr, {}, {}, "", {}, {}},
      {"split_multi", "split_multi", {{"t1", "2"}, {"t2", "2"}, {"t3", "1"}},
       "split_multi", {"f5"}, {"f2", "f2", "f1"},
       "{ int aiDim[3]={2,2,1,};\n   $ = split_multi(3,$0,aiDim);\n}\n", {}, {}},
      {"counter", "counter", {{"v0", "3"}}, "counter", {"s1", "s1"}, {"s1"}, "$ = #($0,@);\n", {}, {}},
      {"one_op", "one_op", {{"v0", "2"}}, "one_op", {}, {}, "$ = #($0,NULL,@);\n", {}, {}},
      {"for_loop", "for_loop", {{"v1", "4"}, {"v4", "1"}, {"v6", "1"}, {"t2", "\"x %v\""}},
       "for_loop", {"s1"}, {"s1"}, "$ = #($0,$1,\"%A%o%v\",@);\n", {}, {}},
      {"for_loop plain", "for_loop", {{"v3", "1"}}, "for_loop", {"s1"}, {"s1"}, "$ = #($0,$1,\"%a\",@);\n", {}, {}},
      {"sleep_unit", "sleep_unit", {}, "sleep_unit", {"s1"}, {}, "$ = #(0,@);\n", {}, {}},
      {"my_path", "my_path", {{"v0", "2"}, {"t1", "\"leaf\""}}, "my_path", {}, {"t256"}, "$ = #($0,@1,@);\n", {}, {}},
      {"trf3d_to_2d", "trf3d_to_2d", {{"t0", "\"view\""}}, "trf3d_to_2d", {"s1s1s1", "s1"}, {"s1s1"},
       "$ = #(@0,@);\n", {}, {}},
      {"voronoi_op", "voronoi_op", {{"v1", "3"}, {"t2", "\"%W\""}}, "voronoi_unit", {"f9", "s1s1", "s1"},
       {"s1", "s1s1", "s1", "s1s1"}, "$ = #($0,$1,@2,@);\n", {}, {}},
      {"cast_unit", "cast_unit", {{"t0", "\"a.T\""}, {"t1", "\"b.U\""}}, "cast_unit", {"<0"}, {"<0"},
       "$ = #(@0,@1,@);\n", {}, {}},
      {"cast_unit blank", "cast_unit", {{"t0", "\"a.T\""}}, nullptr, {}, {}, "", {}, {}},
      {"array_of 3 x 4", "array_of", {{"t0", "3"}, {"t1", "4"}}, "array_of", {"s1s1"}, {"s1s1"}, kLoops2, {}, {}},
      {"array_of none", "array_of", {}, nullptr, {}, {}, "", {}, {}},
      {"remake_unit", "remake_unit", {{"t0", "\"%0=2\""}}, "remake_unit", {"s1", "s1"}, {},
       "   $ = #(@0,f$,v$,@);\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // array_of needs an operand after it.
    unitptr op = std::strcmp(c.type, "array_of") == 0 ? zt::MakeContainerIcon(box_, nullptr, {}) : nullptr;
    // Make returns the unit and leaves its icon in icon_, so the clean-up below removes icon_ and
    // not u.
    unitptr u = Make(c.type, c.set);
    if (!c.kind) {
      EXPECT_EQ(u, nullptr);
      // A refusal must leave no icon behind either, not just return null.
      EXPECT_EQ(icon_, nullptr);
      // Answers left in the script could otherwise be taken by a dialog of the next case.
      vok_script_clear();  // the refused icon asks no parameters
      if (op) RemoveUnit(op);
      // The checks below read through u, which is null for a refused icon.
      continue;
    }
    ASSERT_NE(u, nullptr) << zt::Messages().size();
    EXPECT_STREQ(u->label, c.kind);
    EXPECT_EQ(Pins(u, false), c.in);
    EXPECT_EQ(Pins(u, true), c.out);
    EXPECT_EQ(Src(), c.code);
    if (!c.help_in.empty()) EXPECT_EQ(Help(u, false), c.help_in);
    if (!c.help_out.empty()) EXPECT_EQ(Help(u, true), c.help_out);
    RemoveUnit(icon_);
    // Keeps the fixture from holding a pointer to the icon just removed.
    icon_ = nullptr;
    if (op) RemoveUnit(op);
  }
}

TEST_F(Misc, ExceptionHandlerIsMadeThroughItsSymbol) {
  // The dialog is built from the format only to show that it can be made; it is removed without
  // being answered.
  unitptr dialog = makeQueryWdw("Create_Unit", ICONDEF_exception_handler.fmt1, 0);
  EXPECT_NE(std::string(ICONDEF_exception_handler.fmt1).find("not yet ready for use"), std::string::npos);
  remove_unit(dialog);
  // Calls the maker directly with position (0, 0), its own record and the unit inside the box as
  // host. No icon is made around the result, so it is removed as a bare unit.
  unitptr u = ICONDEF_exception_handler.fun1(0, 0, &ICONDEF_exception_handler, ZelWrappedUnit(box_));
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(vok_is_exception_handler(u));
  remove_unit(u);
}

// The second dialogs: what they write and the codes they send.
TEST_F(Misc, SecondDialogs) {
  // The third argument answers the second dialog, whose first value ends up in control input 0.
  unitptr u = Make("counter", {}, {{"v0", "2.5"}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(CTL_in(u, 0), 2.5f);
  // The code line keeps the placeholder #0, not the 2.5 that was entered.
  EXPECT_EQ(Src2(), "CTL_in($,0) = #0;\n");
  // Second returns the control codes that the dialog sent. Pressing v1 sends RESET, and the new
  // value -1 is still written in the same pass.
  EXPECT_EQ(Second("counter", u, {{"v0", "-1"}, {"v1", "1"}}), (std::vector<int>{RESET}));
  EXPECT_EQ(CTL_in(u, 0), -1.0f);
  // With no answers nothing is sent, so the button pressed in the call before has not stayed down.
  EXPECT_EQ(Second("counter", u, {}), (std::vector<int>{}));
  RemoveUnit(icon_);

  // A negative time is stored as entered; the dialog does not clamp it to zero.
  u = Make("sleep_unit", {}, {{"v0", "-0.5"}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(CTL_in(u, 0), -0.5f);
  EXPECT_EQ(Src2(), "CTL_in($,0) = #0;\n");
  RemoveUnit(icon_);

  // In these two dialogs the reset button is v0, whereas in the counter's dialog v0 is the
  // increment and v1 the button.
  for (const char* type : {"one_op", "for_loop"}) {
    u = Make(type, {});
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(Second(type, u, {{"v0", "1"}}), (std::vector<int>{RESET}));
    EXPECT_EQ(Second(type, u, {}), (std::vector<int>{}));
    RemoveUnit(icon_);
  }

  // The operand has to exist before array_of is made, and it is removed only after the array icon.
  unitptr op = zt::MakeContainerIcon(box_, nullptr, {});
  u = Make("array_of", {{"t0", "2"}});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Second("array_of", u, {{"v0", "1"}, {"v1", "1"}}), (std::vector<int>{VOK_ARRAY_UPDATE}));
  // Only v0 asks for the array update; v1 alone sends nothing.
  EXPECT_EQ(Second("array_of", u, {{"v1", "1"}}), (std::vector<int>{}));
  RemoveUnit(icon_);
  RemoveUnit(op);

  u = Make("voronoi_op", {});
  ASSERT_NE(u, nullptr);
  // Here v0 is set as well, but this dialog sends no code for it.
  EXPECT_EQ(Second("voronoi_op", u, {{"v0", "1"}}), (std::vector<int>{}));
  RemoveUnit(icon_);
}

// The units in a circuit: counter, one_op, sleep_unit and my_path.
TEST_F(Misc, UnitsRunInACircuit) {
  // A counter of limit 0 counts by its increment; RESET starts it again.
  unitptr c = Make("counter", {}, {{"v0", "2"}});
  ASSERT_NE(c, nullptr);
  // Running the box's own unit runs the circuit in it. Three runs with increment 2 give the 6
  // expected next.
  for (int k = 0; k < 3; ++k) EXPECT_GE(zel_exec_unit(ZelWrappedUnit(box_)), 0);
  EXPECT_EQ(Out(c, 0), 6.0f);
  ctrl_unit(RESET, c);
  // RESET clears the output at once, without waiting for the next run.
  EXPECT_EQ(Out(c, 0), 0.0f);
  EXPECT_GE(zel_exec_unit(ZelWrappedUnit(box_)), 0);
  EXPECT_EQ(Out(c, 0), 2.0f);
  RemoveUnit(icon_);
  // A limit of 3: 1, 2, then back to 0.
  c = Make("counter", {{"v0", "3"}});
  ASSERT_NE(c, nullptr);
  std::vector<float> seen;
  // The count goes to 0 when it would reach the limit, so 3 itself is never put out: the four runs
  // show 1, 2, 0, 1.
  for (int k = 0; k < 4; ++k) {
    zel_exec_unit(ZelWrappedUnit(box_));
    seen.push_back(Out(c, 0));
  }
  EXPECT_EQ(seen, (std::vector<float>{1, 2, 0, 1}));
  RemoveUnit(icon_);

  // one_op runs its operand (a counter) once until RESET.
  unitptr once = Make("one_op", {});
  // The next Make overwrites icon_, so this icon is kept aside for its removal at the end.
  unitptr once_icon = icon_;
  ASSERT_NE(once, nullptr);
  // Made after one_op, the counter follows it in the queue and becomes its operand.
  unitptr n = Make("counter", {});
  unitptr n_icon = icon_;
  ASSERT_NE(n, nullptr);
  for (int k = 0; k < 3; ++k) zel_exec_unit(ZelWrappedUnit(box_));
  EXPECT_EQ(Out(n, 0), 1.0f);
  // RESET allows a single further run: of the two executions below only the first reaches the
  // counter, which goes from 1 to 2.
  ctrl_unit(RESET, once);
  zel_exec_unit(ZelWrappedUnit(box_));
  zel_exec_unit(ZelWrappedUnit(box_));
  EXPECT_EQ(Out(n, 0), 2.0f);
  RemoveUnit(n_icon);
  RemoveUnit(once_icon);

  // sleep_unit waits the time of its last input.
  unitptr s = Make("sleep_unit", {}, {{"v0", "0.2"}});
  ASSERT_NE(s, nullptr);
  // A steady clock is used because a change of the system time must not alter the measured wait.
  auto t0 = std::chrono::steady_clock::now();
  zel_exec_unit(ZelWrappedUnit(box_));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The bound lies slightly under the 0.2 seconds asked for. There is no upper bound, since a busy
  // machine may wait longer.
  EXPECT_GE(waited, 0.19);
  RemoveUnit(icon_);

  // my_path: the names of the hosts below ROOT, the innermost ones, and the name given.
  unitptr inner = zt::MakeContainerIcon(box_, nullptr, {});
  vok_name_unit("outer", ZelWrappedUnit(box_));
  vok_name_unit("inner", ZelWrappedUnit(inner));
  // Make builds in box_, so the member points to the inner container for the two my_path icons and
  // is put back before the fixture cleans up.
  unitptr saved = box_;
  box_ = inner;
  // The blanks around the name are there to be stripped: the path below ends in "leaf".
  unitptr p = Make("my_path", {{"t1", "\" leaf \""}});
  ASSERT_NE(p, nullptr);
  zel_exec_unit(ZelWrappedUnit(inner));
  std::string all = static_cast<const char*>(p->out[0]->pins[0]->val);
  // Hosts above the box may add names in front, so only the part from the last "outer" on is
  // compared.
  EXPECT_EQ(all.substr(all.rfind("outer")), "outer:inner:leaf");
  RemoveUnit(icon_);
  // With v0 = 1 only the innermost host name is given, and without t1 nothing is appended to it.
  p = Make("my_path", {{"v0", "1"}});
  ASSERT_NE(p, nullptr);
  zel_exec_unit(ZelWrappedUnit(inner));
  EXPECT_STREQ(static_cast<const char*>(p->out[0]->pins[0]->val), "inner");
  RemoveUnit(icon_);
  icon_ = nullptr;
  box_ = saved;
}

}  // namespace

namespace {

// trf3d_to_2d projects through the view of a plot3d window.
TEST_F(Misc, Trf3dTo2dProjectsThroughAPlot3dWindow) {
  // The window is named "view" and is 200 by 100, so its middle is (100, 50). The transform refers
  // to it by that name.
  unitptr view = plot3d_unit("view 0 0 200 100", "", ZelWrappedUnit(box_));
  ASSERT_NE(view, nullptr);
  // The window runs before the transform, which depends on its view.
  exec_unit(view);
  unitptr t = Make("trf3d_to_2d", {{"t0", "\"view\""}});
  ASSERT_NE(t, nullptr);
  zel_exec_unit(t);
  // The inputs are still zero, and the origin falls in the middle of the window.
  EXPECT_EQ(Out(t, 0, 0), 100.0f);
  EXPECT_EQ(Out(t, 0, 1), 50.0f);
  X(t, 0, 0) = 0.5f;
  zel_exec_unit(t);
  EXPECT_NE(Out(t, 0, 0), 100.0f);
  // The view follows the window's: centred on the point, it is in the middle again.
  X(view, 0, 0) = 0.5f;
  // The window must run again before the transform, so that the new centre is in force when the
  // point is projected.
  exec_unit(view);
  zel_exec_unit(t);
  EXPECT_EQ(Out(t, 0, 0), 100.0f);
  EXPECT_EQ(Out(t, 0, 1), 50.0f);
  RemoveUnit(icon_);
  // Without its window the output stays.
  t = Make("trf3d_to_2d", {{"t0", "\"nowhere\""}});
  ASSERT_NE(t, nullptr);
  X(t, 0, 0) = 0.5f;
  zel_exec_unit(t);
  // The input was moved to 0.5, yet the output is still the 0 it started with: no projection took
  // place.
  EXPECT_EQ(Out(t, 0, 0), 0.0f);
  RemoveUnit(icon_);
  icon_ = nullptr;
  remove_unit(view);
}

}  // namespace
