// The folder library zel_tcl in the editor: the folder and its icon, the
// window status of a unit through circuit Save and Load, and a circuit run by
// the zel program.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "folders/folders.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "vok_tcl_prog_aux.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

using zt::Escaped;
using zt::Slurp;

// Works on Tcl icons in a temporary directory that is made the current one, so relative names such
// as c.VOK and run.VOK land there and vanish with it. The helpers go from an icon to its wrapped
// unit and on to that unit's Tcl interpreter.
class TclFolder : public zt::FolderTest {
protected:
    std::string dir_, cwd_;

    void SetUp() override
    {
        // A fatal assertion inside a called function leaves only that function; the wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(SetUpFolder(ZEL_TCL_FOLDER, "tcl"));
        ZelInstallCircuitReader();
        dir_ = zt::TempDir("tclfolder");
        char cwd[4096];
        // The old directory is stored before chdir, since TearDown has to return to it.
        ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
        cwd_ = cwd;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        ZelCmdClear(1);
    }
    // Clears the circuit while the folder is still set up, and leaves the temporary directory
    // before deleting it. The error_code overload keeps a failed deletion from throwing.
    void TearDown() override
    {
        ZelCmdClear(1);
        TearDownFolder();
        EXPECT_EQ(::chdir(cwd_.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The script travels as the quoted text of field 0 in a form answer, so it is escaped to stand
    // between the quotes.
    unitptr Tcl(const std::string &script, int x, int y) { return Make("tcl", "0=\"" + Escaped(script) + "\" Ok", x, y); }
    // Gives null for an icon without a unit or a unit without an object. The cast is unchecked, so
    // pass icons made from Tcl scripts only.
    static Tcl_Interp *Interp(unitptr icon)
    {
        unitptr u = ZelWrappedUnit(icon);
        return u && u->object ? static_cast<tcl_prog_t *>(u->object)->interp : nullptr;
    }
    // Evaluates at global level and returns the result. A failure comes back as "error: " plus
    // Tcl's message, so a comparison that fails shows the reason.
    static std::string Eval(unitptr icon, const char *script)
    {
        Tcl_Interp *i = Interp(icon);
        if (!i) return "(no interpreter)";
        int rc = Tcl_EvalEx(i, script, -1, TCL_EVAL_GLOBAL);
        return std::string(rc == TCL_OK ? "" : "error: ") + Tcl_GetStringResult(i);
    }
    // Needed after a load, because the cleared circuit's icon pointers are no longer valid;
    // children of the root that are no icons are passed over.
    static unitptr FirstIcon()
    {
        for (unitptr s = guRootIcon->first; s; s = s->next)
            if (isIconUnit(s)) return s;
        return nullptr;
    }
    bool Load(const std::string &spec)
    {
        std::vector<char> buf(spec.begin(), spec.end());
        // Pads the name with zeros, which also end the text: "c.VOK" leaves 507 of them. The name
        // has to stay shorter than 512 characters.
        buf.resize(512, 0);
        char *request[21] = {buf.data()};
        int before = ZelLoadCount();
        ZelCmdLoad(request, 8);
        // Success is read from the load counter, which must have risen by exactly one.
        return ZelLoadCount() == before + 1;
    }
};

TEST_F(TclFolder, IconMakesUnitsFromItsScript)
{
    VokIconDef_ *def = Def("tcl");
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->label, "tcl");
    EXPECT_STREQ(def->manpage, "vok_tcl_prog");
    EXPECT_EQ(std::string(def->fmt1).rfind(" unit vok_tcl_prog - execute tcl-script %n %6h%80:-20:0:500t%2^ ", 0), 0u);
    FolderSlot *slot = ZelFindFolderByName("tcl");
    ASSERT_NE(slot, nullptr);
    // The function is looked up in the loaded library through its handle, so the test does not
    // link against it.
    auto is_tcl = reinterpret_cast<int (*)(unitptr)>(dlsym(slot->info->handle, "vok_is_tcl_prog"));
    ASSERT_NE(is_tcl, nullptr);

    unitptr icon = Tcl("INP scalar a, b; OUT scalar c;\nset c [expr {$a + $b}]\n", 100, 100);
    ASSERT_NE(icon, nullptr) << Said();
    EXPECT_STREQ(ZelIconRecord(icon)->src1, "$ = #(@0,@);\n");
    unitptr u = ZelWrappedUnit(icon);
    EXPECT_EQ(is_tcl(u), 1);
    // Two scalars declared side by side share one entry, hence one input with two pins.
    ASSERT_EQ(u->ninp, 1);
    EXPECT_EQ(u->inp[0]->npins, 2);

    // A head with a syntax error makes no icon.
    Said().clear();
    EXPECT_EQ(Tcl("INP scalar a\nputs x\n", 200, 100), nullptr);
    EXPECT_NE(Said().find("<<<<< syntax error!\n';' expected!\n"), std::string::npos) << Said();
}

// Two top-level windows .a and .a.b: three entries, each window getting its
// own geometry and state back when the circuit is loaded.
TEST_F(TclFolder, WindowStatusSurvivesSaveAndLoad)
{
    // The empty procedure matters: the body is split after its last procedure, so the window
    // commands belong to the part that runs once and only "set x 1" is left for each execution.
    const char *script =
        "toplevel .a\ntoplevel .a.b\nwm geometry .a 150x90+30+40\nwm geometry .a.b 110x70+200+60\n"
        "proc none {} {}\nset x 1\n";
    unitptr icon = Tcl(script, 100, 100);
    ASSERT_NE(icon, nullptr) << Said();
    // Sizes and positions differ from those in the script, so a load that merely ran the script
    // again would show 150x90+30+40 and fail.
    EXPECT_EQ(Eval(icon, "wm geometry .a 160x100+50+60; wm geometry .a.b 120x80+220+90; update; wm withdraw .a.b; "
                         "update; list [winfo geometry .a] [wm state .a.b]"),
              "160x100+50+60 withdrawn");
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "c", "W", 0), 1) << Said();
    const std::string file = Slurp("c.VOK");
    // The script never sets the geometry of the main window, so the expected line takes it from
    // the interpreter.
    const std::string dot = "\n. " + Eval(icon, "winfo geometry .") + " withdrawn";
    const std::string block =
        "\n__BEGIN_OF_WINDOW_DATA__" + dot + "\n.a 160x100+50+60 normal\n.a.b 120x80+220+90 withdrawn\n__END__\n";
    EXPECT_NE(file.find(block), std::string::npos) << file;

    ZelCmdClear(1);
    ASSERT_TRUE(Load("c.VOK")) << Said();
    unitptr loaded = FirstIcon();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Eval(loaded, "update; list [winfo geometry .a] [wm state .a] [wm state .a.b] [wm state .]"),
              "160x100+50+60 normal withdrawn withdrawn");
    // The withdrawn window comes back where it was.
    EXPECT_EQ(Eval(loaded, "wm deiconify .a.b; update; winfo geometry .a.b"), "120x80+220+90");
    Eval(loaded, "wm withdraw .a");
}

// A program unit feeds a Tcl unit; three steps of zel print its lines.
TEST_F(TclFolder, ZelRunsATclUnitOnAProgramsOutput)
{
    // t grows before it is used, so the first step gives t = 1, u[0] = 2 and u[1] = 1.
    unitptr p = Make("prog_unit",
                     "0=\"method main(out float t, out float u[2]) { t = t + 1; u[0] = t * 2; u[1] = t * t; }\" Ok",
                     40, 300);
    unitptr q = Tcl("INP scalar t; INP float u(2); OUT scalar sum;\n"
                    "set sum [expr {$u(0) + $u(1)}]\nputs \"tcl $t $sum\"\n",
                    200, 300);
    ASSERT_TRUE(p && q) << Said();
    unitptr wp = ZelWrappedUnit(p), wq = ZelWrappedUnit(q);
    ASSERT_NE(wire_unit(p, q, wp->out[0], wq->inp[0], 0, 2, guRootIcon), nullptr);
    ASSERT_NE(wire_unit(p, q, wp->out[1], wq->inp[1], 0, 2, guRootIcon), nullptr);
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "run", "W", 0), 1) << Said();
    // The saved circuit has to name the folder library, since a separate zel process loads it from
    // there.
    EXPECT_NE(Slurp("run.VOK").find(ZEL_TCL_FOLDER), std::string::npos);
    zt::Run r = zt::RunZel(dir_, {"-hide", "-x", "3", "-i", "run.VOK"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("3 steps completed."), std::string::npos) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    // Keeps only the lines the Tcl unit prints, so other output of zel does not disturb the
    // comparison.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tcl ", 0) == 0) lines.push_back(line);
    // The sum is 2t + t*t: 2+1 = 3, 4+4 = 8 and 6+9 = 15.
    EXPECT_EQ(lines, (std::vector<std::string>{"tcl 1 3", "tcl 2 8", "tcl 3 15"})) << r.out << r.err;
}

}  // namespace
