// Method icons of class containers: the method path looked up among the
// outer class's forms, the parameter dialog through the form's function, the
// binding dialog of virtual methods, bindings kept by copies, and the user
// dialog group.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/class_methods.h"
#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/variables.h"
#include "shell/move_icons.h"
#include "zel_test_util.h"

namespace {

// The format of the last dialog made (the dialog maker of the hooks, recorded).
std::string g_last_fmt;
// Holds the dialog maker that was in the hooks before the recorder took its place. It is null
// until a test saves the hook here, so the save must come before the recorder is installed, or the
// forwarded call would go through a null pointer.
unitptr (*g_query_window)(const char*, const char*, int) = nullptr;
// Stands in for the hook's dialog maker: it copies the format, with null stored as an empty text,
// and then passes the call on, so the dialog still opens and takes its scripted answer as usual.
unitptr recording_query_window(const char* title, const char* fmt, int below) {
  g_last_fmt = fmt ? fmt : "";
  return g_query_window(title, fmt, below);
}

class ClassMethods : public ::testing::Test {
 protected:
  // The steps depend on their order: the test folder is loaded before its symbols are looked up,
  // the target unit is named before the class is made, and the scripted Ok is queued before
  // icon_unit asks for it.
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    vok_script_clear();
    ZelResolveVarsWithSlotsOf(guRootIcon);
    *zt::Sym<int>("ztest_klass_extras") = 1;
    // The class's virtual method is found already bound to this unit under the name "target" in
    // the binding test, so the unit exists and has its name before klass_ is created.
    target_ = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, ZelWrappedUnit(guRootIcon));
    vok_name_unit("target", target_);
    vok_script_answer("Create_Unit*", "Ok");
    testing::internal::CaptureStderr();
    klass_ = icon_unit(100, 200, "klass", nullptr, nullptr, nullptr, guRootIcon);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(klass_, nullptr);
  }
  // Removes whatever icons are left under the root, including copies and containers a test made
  // and did not remove itself, and then the target, which is a plain unit and not an icon. The
  // extras switch lives in the loaded folder and outlasts the fixture, so it is set back to 0.
  void TearDown() override {
    vok_script_clear();
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    remove_unit(target_);
    *zt::Sym<int>("ztest_klass_extras") = 0;
  }
  // The subicon of `in` whose unit has the name.
  static unitptr Sub(unitptr in, const char* name) {
    // Looks at direct children only. The tests on the wrapped unit come before strcmp because a
    // child may be no icon, or an icon that wraps nothing.
    for (unitptr s = in->first; s; s = s->next)
      if (isIconUnit(s) && ZelWrappedUnit(s) && !std::strcmp(ZelWrappedUnit(s)->name, name)) return s;
    return nullptr;
  }
  // Takes the wrapped unit, not its icon, and returns the first virtual method among the direct
  // children. One that lies deeper is not found, which is why the copy test asks for the inner
  // class separately.
  static unitptr VirtualOf(unitptr unit) {
    for (unitptr s = unit->first; s; s = s->next)
      if (vok_is_virtual_method(s)) return s;
    return nullptr;
  }
  unitptr klass_ = nullptr;
  unitptr target_ = nullptr;
};

TEST_F(ClassMethods, MethodPathLookedUpAmongTheOuterClassForms) {
  unitptr inner = Sub(klass_, "inner");
  ASSERT_NE(inner, nullptr);
  unitptr inner_m1 = Sub(inner, "m1");
  ASSERT_NE(inner_m1, nullptr);
  // The name m1 occurs both in klass and in inner, and the two forms differ: "inner:m1" has
  // parameters and "m1" has none. A lookup by the bare name would therefore show up as params 0
  // instead of 1 in the first row. Method m0 has no form, so it has neither parameters nor a
  // modify dialog.
  struct Case {
    unitptr icon;
    const char* path;
    const char* form;  // its method, none
    int params, modify;
  } cases[] = {
      {inner_m1, "inner:m1", "inner:m1", 1, 1},
      {Sub(klass_, "m1"), "m1", "m1", 0, 1},
      {Sub(klass_, "m2"), "m2", "m2", 1, 1},
      {Sub(klass_, "m0"), "m0", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.icon, nullptr) << c.path;
    char* p = ZelMethodPathOf(c.icon);
    EXPECT_STREQ(p, c.path);
    // The path is allocated for the caller, who has to free it.
    std::free(p);
    ZelMethodForm* f = FmtsOfMethodIcon(c.icon);
    if (c.form) {
      ASSERT_NE(f, nullptr) << c.path;
      EXPECT_STREQ(f->method, c.form);
    } else {
      EXPECT_EQ(f, nullptr) << c.path;
    }
    EXPECT_EQ(IconHasParameters(c.icon), c.params) << c.path;
    EXPECT_EQ(ZelIconAllowsModify(c.icon), c.modify) << c.path;
  }
  // The class container itself is no method icon.
  EXPECT_EQ(FmtsOfMethodIcon(klass_), nullptr);
}

TEST_F(ClassMethods, ParameterDialogThroughTheFormsFunction) {
  int* calls = zt::Sym<int>("ztest_param_calls");
  // The counter belongs to the loaded folder and may already have been raised, so the checks
  // compare with this starting value and not with 0.
  int before = *calls;
  // Without a parameter function no dialog is shown.
  vok_script_answer("Parameter*", "0=9 Ok");
  EXPECT_EQ(ZelParameterizeClassMethod(Sub(klass_, "m1")), 0);
  // The answer is still queued, which shows that no dialog asked for it. It has to be cleared, or
  // it would answer the first dialog of m2 below.
  EXPECT_EQ(vok_script_pending(), 1);
  vok_script_clear();
  // Cancel applies nothing; Ok calls the function with the dialog.
  vok_script_answer("Parameter*", "0=3 Cancel");
  EXPECT_EQ(ZelParameterizeClassMethod(Sub(klass_, "m2")), 0);
  EXPECT_EQ(*calls, before);
  // Entry 0 is the scale and entry 1 the tag. The 4.5 typed here must arrive in ztest_param_value,
  // and the call count must go up by exactly one.
  vok_script_answer("Parameter*", "0=4.5 1=\"t\" Ok");
  EXPECT_EQ(ZelParameterizeClassMethod(Sub(klass_, "m2")), 1);
  EXPECT_EQ(*calls, before + 1);
  EXPECT_FLOAT_EQ(*zt::Sym<float>("ztest_param_value"), 4.5f);
  EXPECT_EQ(*zt::Sym<int>("ztest_entries"), 1);
  EXPECT_EQ(*zt::Sym<int>("ztest_fields"), 2);  // the Scale and Tag texts
  EXPECT_STREQ(zt::Sym<char>("ztest_name"), "m2");
}

TEST_F(ClassMethods, BindingDialogAndCopiesKeepTheBindings) {
  unitptr vm = VirtualOf(ZelWrappedUnit(klass_));
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(vok_method_is_bound(vm), 1);
  // The virtual method gets an icon of its own inside klass_, because the modify dialog is opened
  // through an icon and not through the unit.
  unitptr icon = icon_unit(500, 200, nullptr, nullptr, nullptr, vm, klass_);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ZelIconAllowsModify(icon), 1);
  // Ok without a change keeps the binding.
  vok_script_answer("Modify*", "Ok");
  EXPECT_EQ(ZelModifyVirtualMethod(icon), 0);
  EXPECT_STREQ(vok_get_name_of_virtual_method(vm), "target");
  EXPECT_EQ(vok_bound_unit_of_virtual_method(vm), target_);
  // A new name, with a '%' that stays text in the dialog.
  vok_script_answer("Modify*", "0=\"a%n\" Ok");
  EXPECT_EQ(ZelModifyVirtualMethod(icon), 1);
  EXPECT_STREQ(vok_get_name_of_virtual_method(vm), "a%n");
  // No unit is called "a%n", so the new name is stored but the method is left unbound.
  EXPECT_EQ(vok_method_is_bound(vm), 0);
  vok_script_answer("Modify*", "Ok");
  // Opening the dialog again and pressing Ok must read back the same text. Were the '%' taken as a
  // directive, the name would come back changed and the result would be 1.
  EXPECT_EQ(ZelModifyVirtualMethod(icon), 0);
  EXPECT_STREQ(vok_get_name_of_virtual_method(vm), "a%n");
  // Names with format directives stay texts: one text entry, the binding's.
  ASSERT_EQ(vok_name_unit("v%5t", vm), 1);
  vok_set_name_of_virtual_method(vm, "b%}%7t");
  g_query_window = gZelModelHooks.query_window;
  gZelModelHooks.query_window = recording_query_window;
  vok_script_answer("Modify*", "0=\"c\" Ok");
  EXPECT_EQ(ZelModifyVirtualMethod(icon), 1);
  // Only an EXPECT check stands between the swap and this line. An ASSERT there could leave the
  // test early, with the recorder still installed for later tests.
  gZelModelHooks.query_window = g_query_window;
  int numeric = 0, texts = 0, start = 0;
  ASSERT_GE(vok_fmt_count(g_last_fmt.c_str(), &numeric, &texts, &start), 0) << g_last_fmt;
  // The binding "b%}%7t" contains what looks like a text entry and the end of a group. A count of
  // one shows that neither it nor the method's name "v%5t" added an entry to the format.
  EXPECT_EQ(texts, 1) << g_last_fmt;
  EXPECT_NE(g_last_fmt.find("\"v%%5t\""), std::string::npos) << g_last_fmt;
  EXPECT_STREQ(vok_get_name_of_virtual_method(vm), "c");
  RemoveUnit(icon);

  // A copy of the class container has the bindings at every depth.
  unitptr inner_vm = VirtualOf(ZelWrappedUnit(Sub(klass_, "inner")));
  ASSERT_NE(inner_vm, nullptr);
  // The inner method gets a name different from the outer one, "deep" against "c", so the checks
  // below can tell that each level of the copy took its own binding.
  vok_set_name_of_virtual_method(inner_vm, "deep");
  vok_script_answer("Create_Unit*", "Ok");
  testing::internal::CaptureStderr();
  unitptr copy = ZelCopyOfIcon(klass_, guRootIcon);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(copy, nullptr);
  vok_script_clear();
  unitptr cw = ZelWrappedUnit(copy);
  ASSERT_NE(cw, ZelWrappedUnit(klass_));
  unitptr copy_vm = VirtualOf(cw);
  ASSERT_NE(copy_vm, nullptr);
  EXPECT_STREQ(vok_get_name_of_virtual_method(copy_vm), "c");
  unitptr copy_inner = find_unit_by_name("inner", cw, 0);
  ASSERT_NE(copy_inner, nullptr);
  ASSERT_NE(VirtualOf(copy_inner), nullptr);
  EXPECT_STREQ(vok_get_name_of_virtual_method(VirtualOf(copy_inner)), "deep");
}

TEST_F(ClassMethods, UserDialogGroupMovedCopiedAndCleared) {
  unitptr a = zt::MakeContainerIcon(guRootIcon, " %1i %n%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {"gain"});
  unitptr b = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  IconRecord* ra = ZelIconRecord(a);
  // The format is a heap string held by the record. The copy must get a string of its own, as the
  // pointer comparison below checks, or two records would share one allocation.
  ra->user_dialog_fmt = VokStrDup(" %1i %n");
  EXPECT_EQ(ZelIconHasUserWdw(a), 1);
  EXPECT_EQ(ZelIconHasUserWdw(b), 0);
  ZelCopyUserWdws(a, c);
  IconRecord* rc = ZelIconRecord(c);
  ASSERT_NE(rc->user_dialog, nullptr);
  EXPECT_NE(rc->user_dialog, ra->user_dialog);
  EXPECT_STREQ(rc->user_dialog_fmt, " %1i %n");
  EXPECT_NE(rc->user_dialog_fmt, ra->user_dialog_fmt);
  ASSERT_EQ(rc->nvars, 1);
  EXPECT_STREQ(rc->var_names[0], "gain");
  // The pointer is kept before the move, to show that b receives this very window and not a copy,
  // and that clearing a afterwards does not take it away from b.
  unitptr window = ra->user_dialog;
  ZelMoveUserWdws(a, b);
  ZelClearUserWdws(a);
  EXPECT_EQ(ZelIconHasUserWdw(a), 0);
  EXPECT_EQ(ZelIconRecord(b)->user_dialog, window);
  EXPECT_EQ(ra->var_names, nullptr);
  // Global-variable marks go at every depth.
  unitptr inner = zt::MakeContainerIcon(b, nullptr, {});
  ZelIconRecord(b)->var_use = 3;
  ZelIconRecord(inner)->var_use = 2;
  // Only the bit of value 2 is cleared: 3 becomes 1 and 2 becomes 0. Starting from the root's
  // first child, the walk has to reach b among the siblings and inner inside b.
  NoGlobalVariables(guRootIcon->first);
  EXPECT_EQ(ZelIconRecord(b)->var_use, 1u);
  EXPECT_EQ(ZelIconRecord(inner)->var_use, 0u);
}

}  // namespace
