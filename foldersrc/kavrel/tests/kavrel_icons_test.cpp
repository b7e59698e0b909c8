// The folder library zel_kavrel.so in the editor: its folder records, icon
// definitions and dialogs, the dialog slots the constructors pass on, the
// method forms each icon registers and the method icons of its class container.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "vok_kavrel.h"
#include "zel_test_util.h"

namespace {

// The order matters: the folder's row table and the forms and methods tables further down are
// compared by this index. A new icon needs an entry in each of them, and the literal 6 in the
// loops and counts has to grow with it.
const char* const kIcons[] = {"CCFSCLM", "CCSRSCLM", "LWFSCLM", "LWSRSCLM", "ALWFSCLM", "ALWSRSCLM"};

void* g_lib = nullptr;    // the folder the editor loaded: the icon side alone
void* g_units = nullptr;  // the whole library, opened apart, for the real constructors

// What the last call of a unit constructor got.
struct Call {
  std::string type;
  // The value -1 marks a call that did not happen. A test resets g_call before making an icon, so
  // a constructor that was bypassed fails the comparison instead of passing on the numbers of the
  // icon before it.
  int n = -1, featureType = -1, layers = -1;
  std::vector<float> params;
  def_unittype* host = nullptr;
} g_call;

using Maker = def_unittype* (*)(int, int, int, float*, def_unittype*);

// Stores the arguments, then hands the same ones to the constructor of that name in g_units.
// Whatever it returns goes back to the library, so the icon is built around a real unit. If the
// name is not found there the result is null, which the caller sees as a failed construction.
def_unittype* record(const char* type, int n, int featureType, int layers, float* p, def_unittype* host) {
  g_call.type = type;
  g_call.n = n;
  g_call.featureType = featureType;
  g_call.layers = layers;
  // Copies ten floats, so p has to point at ten or more. The copy is taken before the real
  // constructor runs and stays valid after the caller's array is gone.
  g_call.params.assign(p, p + 10);
  g_call.host = host;
  // The lookup goes through the g_units handle, not the global scope, where the exported recorder
  // of the same name would be found and would call itself without end.
  auto real = reinterpret_cast<Maker>(dlsym(g_units, type));
  return real ? real(n, featureType, layers, p, host) : nullptr;
}

}  // namespace

// The library's calls of its unit constructors come here first (the test
// program exports these), and go on to the library's own.
#define RECORDING(NAME)                                                                       \
  extern "C" __attribute__((visibility("default"))) def_unittype* NAME(int n, int t, int l, float* p, \
                                                                        def_unittype* h) {       \
    return record(#NAME, n, t, l, p, h);                                                       \
  }
// The macro argument serves both as the recorded type and as the name looked up in g_units, so
// each line must spell the constructor exactly. C linkage keeps the exported name free of C++
// mangling.
RECORDING(vok_CCFSCLM)
RECORDING(vok_CCSRSCLM)
RECORDING(vok_LWFSCLM)
RECORDING(vok_LWSRSCLM)
RECORDING(vok_ALWFSCLM)
RECORDING(vok_ALWSRSCLM)

namespace {

class KavrelIcons : public ::testing::Test {
 protected:
  // Runs once for all tests of the fixture. The probe folder is added only when the editor does
  // not list Kavrel yet, and the slot is looked up again afterwards because its handle is what the
  // symbol lookups need.
  static void SetUpTestSuite() {
    zt::SetUpEditor();
    if (!ZelFindFolderByName("Kavrel")) ASSERT_EQ(ZelAddDynamicFolder(ZEL_KAVREL_PROBE, "Kavrel"), 1);
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
    // keeps this second library's names out of the global scope, so they are reached through
    // g_units.
    g_units = dlopen(ZEL_KAVREL, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_units, nullptr) << dlerror();
    FolderSlot* s = ZelFindFolderByName("Kavrel");
    ASSERT_NE(s, nullptr);
    g_lib = s->info->handle;
    ASSERT_NE(g_lib, nullptr);
  }
  void SetUp() override {
    vok_script_clear();
    ASSERT_NE(g_lib, nullptr);
  }
  // Every scripted answer must have been used by now, since a leftover one means that an expected
  // dialog never asked. Units are then removed from the end until the root is empty, a state the
  // failed-network test relies on.
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  }
  // Returns null for a missing name, and the cast is unchecked, so T must match what the library
  // really exports under that name.
  template <class T>
  static T* Sym(const char* name) {
    return static_cast<T*>(dlsym(g_lib, name));
  }
  static VokIconDef_* Def(const char* icon) { return Sym<VokIconDef_>(("ICONDEF_" + std::string(icon)).c_str()); }
  // The answer is queued before icon_unit because the dialog is answered during that call. Its
  // text lists slot=value pairs and ends with the button to press. The new icon always goes below
  // guRootIcon.
  static unitptr Make(const char* type, const char* answer) {
    vok_script_answer("Create_Unit*", answer);
    return icon_unit(100, 200, type, nullptr, nullptr, nullptr, guRootIcon);
  }
};

TEST_F(KavrelIcons, FolderRecords) {
  auto* version = Sym<ZelVersionRecord>("Zel_V_of_Kavrel");
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version->zel, "7.9 17/07/02 ZV");
  EXPECT_STREQ(version->vok, "7.9 17/07/02 ZV");
  auto* rows = Sym<ZelIconRow>("gasIconsOfFolder_Kavrel");
  auto* folder = Sym<ZelFolderRecord>("gsFolder_Kavrel");
  ASSERT_TRUE(rows && folder);
  EXPECT_EQ(folder->info, nullptr);
  EXPECT_STREQ(folder->name, "Kavrel");
  EXPECT_EQ(folder->rows, rows);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(kIcons[k]);
    EXPECT_STREQ(rows[k].folder, "Kavrel");
    EXPECT_STREQ(rows[k].icon, kIcons[k]);
    EXPECT_EQ(rows[k].def, Def(kIcons[k]));
    EXPECT_EQ(rows[k].reserved, nullptr);
  }
  // The row after the six ends the table. Its names must be empty strings and not null pointers,
  // as EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(rows[6].folder, "");
  EXPECT_STREQ(rows[6].icon, "");
  EXPECT_EQ(rows[6].def, nullptr);
  EXPECT_EQ(dlsym(g_lib, "_ZelInit_Kavrel"), nullptr);
  EXPECT_EQ(dlsym(g_lib, "_ZelFini_Kavrel"), nullptr);
  // The editor's folder table holds the six icons.
  FolderSlot* s = ZelFindFolderByName("Kavrel");
  const int slot = ZelFolderIndex(s);
  // Compares addresses, not contents: the editor has to refer to the very definition the library
  // exports.
  for (const char* icon : kIcons) EXPECT_EQ(searchFolderForDef(icon, slot), Def(icon)) << icon;
  EXPECT_EQ(NumSubiconsOf(ZelIconBoxOfFolder(slot)), 6);
}

TEST_F(KavrelIcons, DefinitionsAndDialogs) {
  for (const char* icon : kIcons) {
    SCOPED_TRACE(icon);
    VokIconDef_* d = Def(icon);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->fun1, nullptr);
    EXPECT_STREQ(d->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
    EXPECT_STREQ(d->label, icon);
    EXPECT_STREQ(d->manpage, icon);
    EXPECT_EQ(d->hook, nullptr);
    // No Parameters dialog: the second-dialog function answers 1 and does nothing.
    EXPECT_EQ(d->fun2(0, 0, d, nullptr), 1);
    // Odd numbers and a null definition show that the answer does not depend on the arguments.
    EXPECT_EQ(d->fun2(-5, 99, nullptr, guRootIcon), 1);
    EXPECT_NE(std::strstr(d->fmt1, (std::string("Unit ") + icon + " - class container").c_str()), nullptr);
  }
  // Three dialogs are compared in full because they differ in shape: this one asks for a number of
  // layers, the layer-wise one for layer classes, and the adaptive one offers six feature types
  // instead of two.
  EXPECT_STREQ(Def("CCFSCLM")->fmt1,
               " Cross-Connection-Full-Support-Competitive-Layer-Model %n Unit CCFSCLM - class container %n Feature "
               "type:                %0:1:0:15b%lExtern~IA|Index %n Feature paramters:           %1f %1f %1f %1f "
               "%1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n "
               "Number of layers:            %10i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
  EXPECT_STREQ(Def("LWSRSCLM")->fmt1,
               " Layer-Wise-Sparse-Random-Support-Competitive-Layer-Model %n Unit LWSRSCLM - class container %n "
               "Feature type:                %0:1:0:15b%lExtern~IA|Point %n Feature paramters:           %1f %1f "
               "%1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  "
               "%100i %n Number of layer classes:     %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
  EXPECT_STREQ(Def("ALWSRSCLM")->fmt1,
               " Adaptive-Layer-Wise-Sparse-Random-Support-Competitive-Layer-Model %n Unit ALWSRSCLM - class "
               "container %n Feature type:                "
               "%0:5:0:15b%lExtern~IA|Point|Color|Gabor|Oriented~edge|Directed~edge %n Feature paramters:           "
               "%1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of "
               "features:  %100i %n Number of layer classes:     %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
}

// Slot 11 is the first argument, slot 0 the second, slot 12 the third, slots 1
// to 10 the parameters.
TEST_F(KavrelIcons, DialogSlotsReachTheUnitConstructor) {
  for (const char* icon : kIcons) {
    SCOPED_TRACE(icon);
    g_call = Call();
    // Slot k holds k + 1 for slots 0 to 10, so the ten parameters must arrive as 2 to 11 in that
    // order. A shift by one slot or a swap of two would change the recorded vector.
    unitptr i = Make(icon, "0=1 1=2 2=3 3=4 4=5 5=6 6=7 7=8 8=9 9=10 10=11 11=7 12=3 Ok");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(g_call.type, std::string("vok_") + icon);
    EXPECT_EQ(g_call.n, 7);
    EXPECT_EQ(g_call.featureType, 1);
    EXPECT_EQ(g_call.layers, 3);
    EXPECT_EQ(g_call.params, (std::vector<float>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(g_call.host, ZelWrappedUnit(guRootIcon));
    unitptr u = ZelWrappedUnit(i);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->label, icon);
    EXPECT_TRUE(u->flags & VOK_F_EXPORTS_METHODS);
  }
  // The last alternative of the adaptive icons is feature type 5.
  for (const char* icon : {"ALWFSCLM", "ALWSRSCLM"}) {
    g_call = Call();
    // The type is chosen once by its text and once by its index. Counting from 0 at Extern~IA,
    // Directed~edge is number 5.
    ASSERT_NE(Make(icon, "0=\"Directed~edge\" 11=4 12=1 Ok"), nullptr) << icon;
    EXPECT_EQ(g_call.featureType, 5) << icon;
    g_call = Call();
    ASSERT_NE(Make(icon, "0=5 11=4 12=1 Ok"), nullptr) << icon;
    EXPECT_EQ(g_call.featureType, 5) << icon;
  }
}

TEST_F(KavrelIcons, MethodFormsAndMethodIcons) {
  // Forms and the direct methods (method icons) of each icon.
  const int forms[] = {0, 19, 31, 31, 44, 44};
  // Both tables follow kIcons: at k = 2, LWFSCLM has 31 forms but only 10 method icons directly
  // inside its container.
  const int methods[] = {6, 5, 10, 9, 12, 11};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(kIcons[k]);
    testing::internal::CaptureStderr();
    unitptr i = Make(kIcons[k], "1=2 2=3 11=5 12=2 Ok");
    // Capturing ends before the first ASSERT. A return with the capture still open would make the
    // next CaptureStderr abort the program.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(err.find("Failed to match"), std::string::npos) << err;
    int n = 0;
    for (ZelMethodForm* f = ZelTypeRecordOf(Def(kIcons[k]))->forms; f; f = f->next) {
      ++n;
      // Each registered path has to lead to a unit inside the container just made, so a method
      // renamed without its form is reported by its path.
      EXPECT_NE(vok_find_referenced_unit(f->method, ZelWrappedUnit(i)), nullptr) << f->method;
      EXPECT_EQ(f->param_fn, nullptr);
      EXPECT_EQ(f->param_fmt, nullptr);
    }
    EXPECT_EQ(n, forms[k]);
    EXPECT_EQ(NumSubiconsOf(i), methods[k]);
  }
  auto form = [](const char* icon, const char* path) -> std::string {
    for (ZelMethodForm* f = ZelTypeRecordOf(Def(icon))->forms; f; f = f->next)
      if (std::strcmp(f->method, path) == 0) return f->fmt ? f->fmt : "";
    return "<none>";
  };
  EXPECT_EQ(form("ALWFSCLM", "get:IACoef"),
            "Returns interaction coefficient of specified prototype %nin layer class alpha %nin_0: index alpha of "
            "layer class %nin_1: index j of prototype %nout_0: coefficient c_j %nout_1: coefficient c_j^+ %nout_2: "
            "coefficient c_j^- %n");
  EXPECT_EQ(form("ALWFSCLM", "set:IACoef"),
            "Sets interaction coefficient of specified prototype %nin layer class alpha %nin_0: index alpha of layer "
            "class %nin_1: index j of prototype %nout_0: coefficient c_j %nout_1: coefficient c_j^+ %nout_2: "
            "coefficient c_j^- %n");
  EXPECT_EQ(form("ALWFSCLM", "set:Scale"), "<none>");
  EXPECT_EQ(form("LWSRSCLM", "set:J"), "Sets vertical inhibition J %ninp_0: strength of vertical inhibition J%n");
  EXPECT_EQ(form("ALWSRSCLM", "set:J"), "Sets vertical inhibition J %nin_0: strength of vertical inhibition J%n");
  EXPECT_EQ(form("CCSRSCLM", "set:DynParams"),
            "Sets parameters for the simulation of the CLM-dynamics %ninp_0: number of messages a neuron must "
            "receive before update %ninp_1: number of messages a neruon sends to other neurons %n");
  EXPECT_EQ(form("LWFSCLM", "computeIAOp"),
            "Sets all lateral interaction weights f^{alpha}_{r r'} in layer class alpha%nby appling the following "
            "unit that implements the interaction function %nin_0: index of layer class alpha %nin_1: computed "
            "lateral interaction weight f^{alpha}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector "
            "m_{r'} %nout_2: index of layer class alpha %nout_3[]: ten dimensional vector of interaction parameters "
            "%n");
}

// A network that cannot be built leaves no unit: the editor makes no icon and
// reports why.
TEST_F(KavrelIcons, AFailedNetworkMakesNoIcon) {
  testing::internal::CaptureStderr();
  // The first parameter is 0 here, while the test of the method forms builds the same icon with 2.
  unitptr i = Make("LWFSCLM", "0=1 1=0 11=5 12=1 Ok");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(i, nullptr);
  EXPECT_NE(err.find("LWFSCLM: failed to create the network"), std::string::npos) << err;
  EXPECT_EQ(guRootIcon->first, nullptr);
}

}  // namespace
