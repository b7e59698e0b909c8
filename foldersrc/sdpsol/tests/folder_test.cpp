// The folder library zel_sdpsol in the editor: the folder, the icon with its
// method icons, forms and help texts, and circuits written here that the
// program runs with `zel -hide -x 1`.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/icons.h"
#include "shell/naming.h"
#include "model/pin_info.h"
#include "model/wires.h"
#include "sdpsol_wrapper.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

// The order is the order of registration, because the help table below uses positions in this
// array as method numbers; Is_Feasible, for example, is number 5.
const char *const kMethods[] = {"General:Set_Definition",     "General:Set_Params",
                                "General:Run_Sdpsol",         "General:Get_Default_Params",
                                "General:Get_Result",         "Is_Feasible",
                                "IntForce:Exists",            "IntForce:Maximize_All",
                                "IntForce:Maximize_FrictConts", "IntForce:Maximize_PointCont",
                                "IntForce:Maximize_Individual"};

using zt::Escaped;
using zt::Files;
using zt::Slurp;

// Gives each test the loaded folder and an empty root icon. The helpers place icons by answering
// the creation dialogs with scripted texts, and RunOneStep saves the finished circuit and runs it
// in a separate zel process.
class SdpsolFolder : public zt::FolderTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside SetUpFolder returns from that function alone; the macro makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(SetUpFolder(ZEL_SDPSOL_FOLDER, "sdpsol"));
        ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
    }
    void TearDown() override
    {
        // The icons go first, while the folder that defines their types is still set up.
        ZelEmptyRootIcon(guRootIcon);
        TearDownFolder();
    }
    // An icon of a type made from a scripted creation dialog.
    unitptr Make(const char *type, const std::string &answer, int x, int y, const char *name = nullptr)
    {
        // The qualified name calls the helper of the base class. Unqualified, the call would pick
        // this function again and never end.
        unitptr icon = FolderTest::Make(type, answer, x, y);
        // ASSERT macros need a void function, so a failure is recorded here and the null pointer
        // is passed on; callers check it before wiring.
        EXPECT_NE(icon, nullptr) << type << ": " << Said();
        // ZelNameIcon is expected to return null on success. The name becomes the first part of
        // method paths, as in "first:General:Run_Sdpsol".
        if (icon && name) EXPECT_EQ(ZelNameIcon(name, icon), nullptr);
        return icon;
    }
    unitptr Program(const std::string &text, int x, int y)
    {
        // The program text sits inside a quoted dialog answer, so it has to be escaped first.
        return Make("prog_unit", "0=\"" + Escaped(text) + "\" Ok", x, y);
    }
    // A solver unit with the dialog's default texts (the editor offers the
    // last confirmed ones).
    unitptr Solver(int x, int y, const char *name = nullptr)
    {
        // A unit made without a name is addressed as sdpsol in method paths.
        return Make("sdpsol", "0=\"sdpsol\" 1=\"sdpsol.in\" 2=\"sdpsol.out\" Ok", x, y, name);
    }
    unitptr Method(const std::string &path, int x, int y)
    {
        // The path consists of unit, group and method, joined by colons. It is the link to the
        // solver unit; no wire leads there.
        return Make("use_method", "0=\"" + path + "\" Ok", x, y);
    }
    // Writes the circuit into a fresh directory and runs one step of it.
    zt::Run RunOneStep(const char *name, std::string *dir_out = nullptr)
    {
        const std::string dir = zt::TempDir(name);
        ::mkdir((dir + "/tmp").c_str(), 0700);
        EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c.VOK").c_str(), "W", 0), 1) << Said();
        if (dir_out) *dir_out = dir;
        // DISPLAY is emptied because the run needs no window, and TMPDIR points into the test's
        // own directory so that files of the solver runs stay within it.
        return zt::RunZel(dir, {"-hide", "-x", "1", "-i", "c.VOK"}, {"DISPLAY=", "TMPDIR=" + dir + "/tmp"});
    }
    // Counts direct children alone, so a group counts as one and its methods have to be counted on
    // the group itself.
    static int CountSubIcons(unitptr icon)
    {
        int n = 0;
        for (unitptr s = icon->first; s; s = s->next)
            if (isIconUnit(s)) ++n;
        return n;
    }
};

TEST_F(SdpsolFolder, IconWithMethodIconsFormsAndHelpTexts)
{
    VokIconDef_ *def = Def("sdpsol");
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->label, "sdpsol");
    EXPECT_STREQ(def->manpage, "");
    EXPECT_EQ(std::string(def->fmt1).rfind(" unit sdpsol - wrapps sdpsol command line programm %n", 0), 0u);

    // A form text that does not fit shows up as "Failed to match" on stderr, so the output is
    // checked in addition to the icon.
    testing::internal::CaptureStderr();
    unitptr s = Solver(200, 200);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(err.find("Failed to match"), std::string::npos) << err;
    // The object pointer carries no type, so this cast holds only for an icon made from the sdpsol
    // definition.
    EXPECT_EQ(static_cast<sdpsol_wrapper *>(ZelWrappedUnit(s)->object)->commandLine,
              "sdpsol -q -o sdpsol.out sdpsol.in");
    // Method icons: General, Is_Feasible and IntForce, five methods in each group.
    ASSERT_EQ(CountSubIcons(s), 3);
    // First, next and last rely on the order General, Is_Feasible, IntForce. Is_Feasible is a
    // method itself and has no children, which makes 5 + 1 + 5 = 11 methods, the length of
    // kMethods.
    EXPECT_EQ(CountSubIcons(s->first), 5);
    EXPECT_EQ(CountSubIcons(s->first->next), 0);
    EXPECT_EQ(CountSubIcons(s->last), 5);

    // Every form found its method.
    IconDefRuntime *rt = ZelTypeRecordOf(def);
    std::set<std::string> forms;
    for (ZelMethodForm *f = rt->forms; f; f = f->next) {
        forms.insert(f->method);
        EXPECT_EQ(f->param_fmt, nullptr);
    }
    // Comparing sets finds missing as well as extra forms, whatever their order.
    EXPECT_EQ(forms, std::set<std::string>(std::begin(kMethods), std::end(kMethods)));

    // Help texts, by method in the order of registration.
    struct Help {
        int method, pin, out;
        const char *text;
    };
    // The pin numbers agree with the wiring in the circuits below: output 1 of Get_Result carries
    // the values, and input 3 of Exists takes the contact types.
    const Help helps[] = {{0, 0, 0, "Definiton String"},
                          {1, 0, 0, "Parameter values: NU,GAMMA,MAXITER,ABSTOL,RELTOL,BIGM"},
                          {2, 0, 1, "Error code"},
                          {4, 1, 1, "variable values"},
                          {5, 2, 0, "=0 for no strictly feasibility"},
                          {5, 3, 1, "error code"},
                          {6, 3, 0, "Contact Types"},
                          {7, 1, 1, "average friction_epsilon + frictionless_epsilon, 0 if no forces found"},
                          {9, 4, 0, "Number of contact force to maximize"},
                          {10, 4, 0, "Contacts for epsilon maximization"}};
    for (const Help &h : helps) {
        // A null text is replaced so that a missing help text shows up readably in the failure
        // message.
        const char *t = ZelInfoTextOf(s, h.pin, h.out, h.method);
        EXPECT_STREQ(t ? t : "(none)", h.text) << kMethods[h.method] << " pin " << h.pin;
    }

    // The three texts of the dialog make the wrapper.
    unitptr other = Make("sdpsol", "0=\"/bin/true\" 1=\"a.in\" 2=\"b.out\" Ok", 300, 200);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(static_cast<sdpsol_wrapper *>(ZelWrappedUnit(other)->object)->commandLine, "/bin/true -q -o b.out a.in");
}

TEST_F(SdpsolFolder, LargestEigenvalueInACircuit)
{
    // In the raw string \n stays two characters, which the zel program then reads as a line end in
    // its own string. The definition asks for the smallest t with t*eye(2)-[2,1;1,0] semidefinite,
    // the largest eigenvalue 1 + sqrt(2). Both tolerances are tightened to 1e-8 because the output
    // is compared to six decimals.
    unitptr p = Program(R"(method main(out char def[200] "definition") {
  strcpy(def, "ABSTOL=1e-8;\nRELTOL=1e-8;\nvariable t;\nM=t*eye(2)-[2,1;1,0];\nM>=0;\nmaximize obj=-t;\n");
})",
                        40, 400);
    ASSERT_NE(Solver(40, 300), nullptr);
    unitptr set = Method("sdpsol:General:Set_Definition", 140, 400);
    unitptr solve = Method("sdpsol:General:Run_Sdpsol", 240, 400);
    unitptr get = Method("sdpsol:General:Get_Result", 340, 400);
    unitptr q = Program(R"(method main(in float v[] "values", in float obj "objective", in float code "error code") {
  printf("largest eigenvalue %f objective %f code %g\n", v[0], obj, code);
})",
                        440, 400);
    ASSERT_TRUE(p && set && solve && get && q);
    // No wire joins set, solve and get. They work on the same wrapper, have to run in this order,
    // and are laid out from left to right accordingly.
    Wire(p, 0, set, 0);
    // Outputs 1, 2 and 3 of Get_Result are the values, the objective and the error code. The
    // variable t is declared before M, so v[0] is t and not an entry of M.
    Wire(get, 1, q, 0);
    Wire(get, 2, q, 1);
    Wire(get, 3, q, 2);
    zt::Run r = RunOneStep("eigen");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("largest eigenvalue 2.414214 objective -2.414214 code 0\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.err.find("1 steps completed."), std::string::npos) << r.err;
}

// Nine base entries for nine force components make one column, so x2, x5 and x8 all equal z0 and
// the tangential components are 0. Any z0 above 0 and below 10 lies inside all three friction
// cones, hence the expected 1.
TEST_F(SdpsolFolder, InternalForcesOfThreeFrictionalContacts)
{
    // Three contacts 120 degrees apart around the object, squeezing it: the
    // internal force pushes every normal component equally.
    unitptr p = Program(R"(method main(out float base[], out float mu[], out float bounds[], out int types[]) {
  resize(base, 9);
  resize(mu, 3);
  resize(bounds, 18);
  resize(types, 3);
  for (int i = 0; i < 9; i++) base[i] = i % 3 == 2 ? 1 : 0;
  for (int i = 0; i < 3; i++) { mu[i] = 0.5; types[i] = 3; }
  for (int i = 0; i < 18; i++) bounds[i] = i % 2 == 0 ? -10 : 10;
})",
                        40, 400);
    ASSERT_NE(Solver(40, 300), nullptr);
    unitptr exists = Method("sdpsol:IntForce:Exists", 140, 400);
    unitptr q = Program(R"(method main(in float found) { printf("forces found %g\n", found); })", 240, 400);
    ASSERT_TRUE(p && exists && q);
    // The program declares its outputs in the order of the method's inputs: base, friction,
    // bounds, types.
    for (int k = 0; k < 4; ++k) Wire(p, k, exists, k);
    Wire(exists, 0, q, 0);
    zt::Run r = RunOneStep("intforce");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("forces found 1\n"), std::string::npos) << r.out << r.err;
}

// Two units with the default file names solve in one step, each its own
// problem; the user's files of those names stay as they are and no private
// file is left behind.
TEST_F(SdpsolFolder, TwoUnitsWithTheDefaultFilesInOneStep)
{
    // The best values differ, 2 for this problem and 5 for the other, so a unit that read its
    // neighbour's files would print the wrong number.
    unitptr p1 = Program(R"(method main(out char def[100]) { strcpy(def, "variable x;\nx>=1;\nx<=2;\nmaximize o=x;\n"); })",
                         40, 400);
    unitptr p2 = Program(R"(method main(out char def[100]) { strcpy(def, "variable y;\ny>=3;\ny<=5;\nmaximize o=y;\n"); })",
                         40, 200);
    // Two units need two names, or the method paths could not tell them apart.
    ASSERT_NE(Solver(140, 500, "first"), nullptr);
    ASSERT_NE(Solver(140, 100, "second"), nullptr);
    unitptr set1 = Method("first:General:Set_Definition", 240, 400);
    unitptr set2 = Method("second:General:Set_Definition", 240, 200);
    unitptr run1 = Method("first:General:Run_Sdpsol", 340, 400);
    unitptr run2 = Method("second:General:Run_Sdpsol", 340, 200);
    unitptr get1 = Method("first:General:Get_Result", 440, 400);
    unitptr get2 = Method("second:General:Get_Result", 440, 200);
    unitptr q = Program(R"(method main(in float a, in float b) { printf("first %g second %g\n", a, b); })", 540, 300);
    ASSERT_TRUE(p1 && p2 && set1 && set2 && run1 && run2 && get1 && get2 && q);
    Wire(p1, 0, set1, 0);
    Wire(p2, 0, set2, 0);
    Wire(get1, 2, q, 0);
    Wire(get2, 2, q, 1);
    // RunOneStep is not used here because the two user files must be in the directory before the
    // run starts.
    const std::string dir = zt::TempDir("twounits");
    ::mkdir((dir + "/tmp").c_str(), 0700);
    // These are exactly the file names given to both units, so a run that used them directly would
    // change the contents.
    zt::WriteFile(dir + "/sdpsol.in", "keep in\n");
    zt::WriteFile(dir + "/sdpsol.out", "keep out\n");
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, (dir + "/c.VOK").c_str(), "W", 0), 1) << Said();
    zt::Run r = zt::RunZel(dir, {"-hide", "-x", "1", "-i", "c.VOK"}, {"DISPLAY=", "TMPDIR=" + dir + "/tmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // %g rounds to six digits, so a small solver error still prints as 2 and 5.
    EXPECT_NE(r.out.find("first 2 second 5\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Slurp(dir + "/sdpsol.in"), "keep in\n");
    EXPECT_EQ(Slurp(dir + "/sdpsol.out"), "keep out\n");
    // Both runs succeed, and a successful run removes its private files.
    EXPECT_TRUE(Files(dir + "/tmp").empty());
}

}  // namespace
