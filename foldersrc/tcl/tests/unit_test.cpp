// The tcl_prog unit on the runtime and the private display: pins and their
// Tcl variables, operand commands, methods, the modal wait, the window
// status and a named drawing area painted by a unit of another folder.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vok_tcl_prog.h"

namespace {

// Texts are appended without a separator, so tests search for substrings and clear the string just
// before the step they check.
std::string g_messages;
void record(const char *text) { g_messages += text ? text : ""; }

std::vector<std::string> g_log;
// Adding 1 to the output makes its value the number of executions so far, which lets a test see
// from the pins how often an operand ran.
int logExec(unitptr u)
{
    g_log.push_back(std::string("exec ") + u->name);
    *vok_out_cell(u, 0, 0) += 1;
    return 0;
}
int logAdapt(unitptr u)
{
    g_log.push_back(std::string("adapt ") + u->name);
    return 0;
}
// INIT and RESET are logged as number and name. The expected logs show their values: INIT appears
// as -7, RESET as -21.
int logCtrl(int code, unitptr u)
{
    if (code == INIT || code == RESET) g_log.push_back(std::to_string(code) + " " + u->name);
    return 0;
}

class TclUnit : public ::testing::Test {
protected:
    // The host of the units made by Make and Logger. Their creation order below it decides which
    // position number an operand has.
    unitptr top = nullptr;

    // Runs once for the whole suite. The runtime is initialised first, and batch mode is switched
    // off before the display is opened.
    static void SetUpTestSuite()
    {
        vok_init();
        vok_set_batchmode(0);
        vok_init_X11();
        vok_define_filename_substitution("$ZELHOME", std::getenv("ZEL_SOURCE_DIR"));
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so without a display no Tk
        // window is tried.
        ASSERT_TRUE(vok_X11_is_open()) << "needs the private display";
        set_vok_errorhandler(record, nullptr);
        g_messages.clear();
        g_log.clear();
        top = void_unit(0, 0, ROOT);
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override
    {
        // The unit goes while the handler is still installed, so messages of the removal end in
        // g_messages.
        remove_unit(top);
        set_vok_errorhandler(nullptr, nullptr);
    }
    unitptr Make(const std::string &script)
    {
        unitptr u = vok_tcl_prog(script.c_str(), top);
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // The tests therefore repeat the null check with ASSERT_NE.
        EXPECT_NE(u, nullptr) << g_messages;
        return u;
    }
    static tcl_prog_t *Rec(unitptr u) { return static_cast<tcl_prog_t *>(u->object); }
    // Runs a script at global level in the unit's own interpreter. A failed command gives "error:
    // " plus its result, so a command that fails without a message gives exactly "error: ".
    static std::string Eval(unitptr u, const char *script)
    {
        Tcl_Interp *i = Rec(u)->interp;
        int rc = Tcl_EvalEx(i, script, -1, TCL_EVAL_GLOBAL);
        std::string r = Tcl_GetStringResult(i);
        return rc == TCL_OK ? r : "error: " + r;
    }
    // The text "(unset)" keeps a missing variable apart from one that holds an empty string. With
    // an index the element name(index) is read.
    static std::string Var(unitptr u, const char *name, const char *index = nullptr)
    {
        const char *v = Tcl_GetVar2(Rec(u)->interp, name, index, TCL_GLOBAL_ONLY);
        return v ? v : "(unset)";
    }
    // A unit that logs its exec, adapt, init and reset and counts its executions.
    unitptr Logger(const char *name)
    {
        // One scalar output and no input. The three callbacks are replaced after creation, and the
        // name is what operand commands look up.
        unitptr u = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, top);
        u->exec = logExec;
        u->adapt = logAdapt;
        u->ctrl = logCtrl;
        vok_name_unit(name, u);
        return u;
    }
    static float Out(unitptr u, int f, int k = 0) { return *vok_out_cell(u, f, k); }
    // The window block a unit writes into a position file.
    static std::string SavedStatus(unitptr u)
    {
        char *buf = nullptr;
        size_t len = 0;
        FILE *fp = open_memstream(&buf, &len);
        // The control code carries no file argument: the unit fetches the file through
        // vok_posinfo_file(). The pointer is cleared again before the stream is closed, so none
        // stays behind.
        vok_set_posinfo_file(fp);
        ctrl_unit(W_SAVEPOS, u);
        vok_set_posinfo_file(nullptr);
        // With open_memstream, buf and len are settled by the close, so the string is built after
        // it and the buffer is then freed here.
        std::fclose(fp);
        std::string s(buf, len);
        std::free(buf);
        return s;
    }
    static void LoadStatus(unitptr u, const std::string &text)
    {
        // The stream is opened for reading, so the text behind the const_cast is not changed.
        FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        vok_set_posinfo_file(fp);
        ctrl_unit(W_LOADPOS, u);
        vok_set_posinfo_file(nullptr);
        std::fclose(fp);
    }
};

TEST_F(TclUnit, ScriptWithoutDeclarationsRunsWholeAtEveryExecution)
{
    // There is no INP or OUT head, so the unit has no pins. incr starts a missing n at 0, hence
    // two executions leave 2.
    unitptr u = Make("incr n\nset seen [info exists VokFont]");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(vok_is_tcl_prog(u), 1);
    EXPECT_STREQ(u->label, "tcl");
    EXPECT_EQ(u->ninp, 0);
    EXPECT_EQ(u->nout, 0);
    EXPECT_EQ(Var(u, "n"), "(unset)");  // nothing ran at creation
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(Var(u, "n"), "2");
    EXPECT_EQ(Var(u, "seen"), "1");
    // The main window is withdrawn at creation.
    EXPECT_EQ(Eval(u, "wm state ."), "withdrawn");
    // A Tcl error is reported; the execution goes on.
    unitptr bad = Make("INP scalar a; OUT scalar b;\nset b 7\nerror broken");
    ASSERT_NE(bad, nullptr);
    g_messages.clear();
    EXPECT_EQ(exec_unit(bad), 0);
    EXPECT_NE(g_messages.find("broken\n    while executing"), std::string::npos) << g_messages;
    // b was set to 7 before the error. The outputs are transferred after a failed script too, so
    // the pin has that value.
    EXPECT_EQ(Out(bad, 0), 7);
    // A syntax error of the head makes no unit.
    g_messages.clear();
    EXPECT_EQ(vok_tcl_prog("INP scalar a\nputs x", top), nullptr);
    // The message repeats the head up to the place where the semicolon is missing.
    EXPECT_NE(g_messages.find("INP scalar a\n<<<<< syntax error!\n';' expected!\n"), std::string::npos) << g_messages;
    // A null host is refused before an interpreter is created.
    EXPECT_EQ(vok_tcl_prog("puts x\nputs y", nullptr), nullptr);
}

TEST_F(TclUnit, PinsAndTclVariables)
{
    // Names in one scalar list share a field: a and b are the two pins of input 0. v(3) is one
    // name with three pins, x is one pin holding an array, and the strings t(2) and s make fields
    // of their own. That gives five inputs and, by the same rule, four outputs.
    unitptr u = Make("INP scalar a, b; INP scalar v(3); INP float x; INP string t(2), s;\n"
                     "OUT scalar sum; OUT float w(3); OUT string r(2), q;\n"
                     "set sum [expr {$a + $b + $v(2) + $x(0)}]\n"
                     "set w(0) $a; set w(1) $v(1); set w(2) [string length $t(1)$s]\n"
                     "set r(0) $t(0)-$s; set r(1) {two words}; set q $s\n");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->ninp, 5);
    ASSERT_EQ(u->nout, 4);
    EXPECT_EQ(u->inp[0]->npins, 2);
    EXPECT_EQ(u->inp[1]->npins, 3);
    EXPECT_EQ(u->inp[2]->pins[0]->dim, 1);
    EXPECT_EQ(u->inp[3]->npins, 2);
    *vok_inp_cell(u, 0, 0) = 1.5f;
    *vok_inp_cell(u, 0, 1) = 2;
    // v becomes 10, 20, 30, so $v(2) is 30.
    for (int j = 0; j < 3; ++j) *vok_inp_cell(u, 1, j) = 10.0f * (j + 1);
    *vok_inp_cell(u, 2, 0) = 0.25f;
    VokInpStrCpy(u, 3, 0, "first");
    VokInpStrCpy(u, 3, 1, "second");
    VokInpStrCpy(u, 4, 0, "solo");
    ASSERT_EQ(exec_unit(u), 0);
    // Numbers reach Tcl in %g form, without trailing zeros: 1.5 and 30, not 30.0.
    EXPECT_EQ(Var(u, "a"), "1.5");
    EXPECT_EQ(Var(u, "v", "2"), "30");
    EXPECT_EQ(Var(u, "x", "0"), "0.25");
    // The sum is 33.75. Its terms are exact in binary, so comparing for equality is sound here.
    EXPECT_EQ(Out(u, 0), 1.5f + 2 + 30 + 0.25f);
    EXPECT_EQ(Out(u, 1, 0), 1.5f);
    EXPECT_EQ(Out(u, 1, 1), 20);
    EXPECT_EQ(Out(u, 1, 2), 10);  // "second" and "solo"
    EXPECT_STREQ(static_cast<char *>(u->out[2]->pins[0]->val), "first-solo");
    EXPECT_STREQ(static_cast<char *>(u->out[2]->pins[1]->val), "two words");
    EXPECT_STREQ(static_cast<char *>(u->out[3]->pins[0]->val), "solo");

    // Values of float outputs: blanks after the number are allowed; other
    // characters and missing variables give NaN; an empty text gives 0.
    unitptr f = Make("OUT float f(4); OUT scalar g;\n"
                     "set f(0) {3.5  }; set f(1) 3.5x; unset f(2); set f(3) {}; unset g\n");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(exec_unit(f), 0);
    EXPECT_EQ(Out(f, 0, 0), 3.5f);
    // NaN is unequal to itself, so it is tested with isnan and not with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Out(f, 0, 1)));
    EXPECT_TRUE(std::isnan(Out(f, 0, 2)));
    EXPECT_EQ(Out(f, 0, 3), 0);
    EXPECT_TRUE(std::isnan(Out(f, 1)));
}

TEST_F(TclUnit, OperandCommands)
{
    // Positions count the successors of the unit from 1 and follow the creation order below: 1 is
    // first, 2 is second. A word that is not a number is looked up as a name.
    unitptr u = Make("INP scalar a, b; OUT scalar seen;\n"
                     "exec_opnd 2 named\nset seen [expr {$a * 100 + $b}]\n"
                     "adapt_opnd 1; init_opnd named; reset_opnd 1 named\n");
    ASSERT_NE(u, nullptr);
    unitptr first = Logger("first");
    unitptr second = Logger("second");
    Logger("third");
    unitptr named = Logger("named");
    // second feeds pin 0 of the input, which is a, and named feeds pin 1, which is b.
    ASSERT_GE(join(second, u, out_[0], in_[0], 0, 0), 0);
    ASSERT_GE(join(named, u, out_[0], in_[0], 0, 1), 0);
    ASSERT_EQ(exec_unit(u), 0) << g_messages;
    // The arguments are served from left to right and the commands in script order. third is not
    // mentioned and so leaves no entry.
    EXPECT_EQ(g_log, (std::vector<std::string>{"exec second", "exec named", "adapt first", "-7 named",
                                               "-21 first", "-21 named"}));
    // The script saw the values of the operands it ran.
    EXPECT_EQ(Out(u, 0), 101);
    ASSERT_EQ(exec_unit(u), 0);
    // Both loggers now stand at 2, so 2 * 100 + 2 = 202; after the first run it was 1 * 100 + 1 =
    // 101.
    EXPECT_EQ(Out(u, 0), 202);

    // Operands that are not there are reported; the others are served.
    unitptr v = Make("OUT scalar done;\nexec_opnd 9 nothere first\nset done 1\n");
    // Position 9 does not exist. nothere is no number and no known name, so it is reported with
    // position 0. first stands before v in the queue and is still found by its name.
    ASSERT_NE(v, nullptr);
    g_log.clear();
    g_messages.clear();
    ASSERT_EQ(exec_unit(v), 0);
    EXPECT_NE(g_messages.find("tcl_prog (exec_opnd): no operand at position 9!\n"), std::string::npos) << g_messages;
    EXPECT_NE(g_messages.find("tcl_prog (exec_opnd): no operand at position 0!\n"), std::string::npos) << g_messages;
    EXPECT_EQ(g_log, (std::vector<std::string>{"exec first"}));
    EXPECT_EQ(Out(v, 0), 1);
    // A wrong number of arguments makes the command fail with an empty result. exec_opnd needs at
    // least one, exec_opnds takes none.
    EXPECT_EQ(Eval(v, "exec_opnd"), "error: ");
    EXPECT_EQ(Eval(v, "exec_opnds 1"), "error: ");
}

TEST_F(TclUnit, ExecOpndsRunsTheOperatorsOperands)
{
    unitptr u = Make("OUT scalar n;\nexec_opnds\nincr n\n");
    ASSERT_NE(u, nullptr);
    // Using exec_opnds in the script makes the unit an operator with one operand. The test raises
    // this to three.
    EXPECT_EQ(u->nopnd, 1);
    u->nopnd = 3;
    for (const char *n : {"p1", "p2", "p3", "p4"}) Logger(n);
    // Executing the host walks the queue. p1 to p3 are run by the script of u and then passed
    // over, and p4 is run by the walk itself.
    ASSERT_EQ(exec_unit(top), 0);
    // Three operands run by the script; the queue walk passes over them once.
    EXPECT_EQ(g_log, (std::vector<std::string>{"exec p1", "exec p2", "exec p3", "exec p4"}));
    EXPECT_EQ(Out(u, 0), 1);
    g_log.clear();
    // A second walk gives the same log: the skip marks hold for one pass and are set again by the
    // next execution of u.
    ASSERT_EQ(exec_unit(top), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"exec p1", "exec p2", "exec p3", "exec p4"}));
}

TEST_F(TclUnit, MethodRoundTrip)
{
    // "step :" opens a method with its own pins, and the Tcl proc of the same name is its body. s
    // is a float array, so it is read as $s(0) even with one value.
    unitptr u = Make("INP scalar a; OUT scalar doubled;\n"
                     "step :\nINP float s; OUT scalar r;\n"
                     "proc step {} { global s r; set r [expr {$s(0) * 2}] }\n"
                     "set doubled [expr {$a * 2}]\n");
    ASSERT_NE(u, nullptr);
    // The count includes the main method, which is number 0; step is number 1.
    ASSERT_EQ(num_tcl_methods_of(Rec(u)), 2);
    EXPECT_TRUE(u->flags & VOK_F_EXPORTS_METHODS);
    unitptr step = find_unit_by_name("step", u, 0);
    ASSERT_NE(step, nullptr);
    // The method unit shares the record, and with it the interpreter, of the main unit.
    EXPECT_EQ(step->object, u->object);
    *vok_inp_cell(step, 0, 0) = 4;
    ASSERT_EQ(exec_unit(step), 0) << g_messages;
    EXPECT_EQ(Out(step, 0), 8);
    // The main unit's queue ends before its methods.
    *vok_inp_cell(u, 0, 0) = 3;
    ASSERT_EQ(exec_unit(u), 0);
    EXPECT_EQ(Out(u, 0), 6);
    EXPECT_EQ(Out(step, 0), 8);

    // Called by a method-call unit, the method reads and writes the caller's
    // pins; its own outputs keep their values.
    unitptr call = use_method("step", 0, nullptr, 0, nullptr, "", top);
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->ninp, 1);
    ASSERT_EQ(call->nout, 1);
    *vok_inp_cell(call, 0, 0) = 5;
    ASSERT_EQ(exec_unit(call), 0) << g_messages;
    // 5 * 2 arrives at the caller, while the method's own output still holds 8 from its direct
    // execution.
    EXPECT_EQ(Out(call, 0), 10);
    EXPECT_EQ(Out(step, 0), 8);
    EXPECT_EQ(vok_caller_of_method(step), nullptr);  // outside a call
}

TEST_F(TclUnit, ModalWaitEndsByExitOrEscape)
{
    // The part up to the empty proc runs at creation and the rest at each execution. So .w is
    // there right after Make, while delay can be set later.
    unitptr u = Make("toplevel .w\nlabel .w.l -text waiting\npack .w.l\nwm geometry .w 200x100+20+20\n"
                     "proc none {} {}\n"
                     "after $delay exit\n");
    ASSERT_NE(u, nullptr);
    Eval(u, "update");
    // "." itself is withdrawn; the mapped .w below it is what counts.
    EXPECT_EQ(exists_mapped_window("."), 1);

    // exit from an after-handler ends the wait.
    Eval(u, "set delay 300");
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(exec_unit(u), 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The lower limit lies a little under the 300 ms of the handler, the upper one leaves room for
    // a slow machine.
    EXPECT_GE(s, 0.25);
    EXPECT_LT(s, 5);

    // A real Esc in the window ends it, long before the handler would.
    Eval(u, "set delay 20000");
    // The window id is fetched here because a Tcl interpreter belongs to the thread that created
    // it. The typist gets a copy of the text and works over its own display connection.
    std::string wid = Eval(u, "winfo id .w");
    std::thread typist([wid] {
        // Leaves the main thread time to enter the wait before the key is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Display *d = XOpenDisplay(nullptr);
        if (!d) return;
        Window w = std::strtoul(wid.c_str(), nullptr, 0);
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        int rx = 0, ry = 0;
        Window child;
        // XTest moves the pointer in root coordinates, so the point 10,10 of the window is
        // translated first.
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 10, 10, &rx, &ry, &child);
        XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
        // The focus is set explicitly, so that the key goes to .w without the help of a window
        // manager. XSync makes the server handle this before the key events.
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
        KeyCode esc = XKeysymToKeycode(d, XK_Escape);
        XTestFakeKeyEvent(d, esc, True, CurrentTime);
        XTestFakeKeyEvent(d, esc, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
    });
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(exec_unit(u), 0);
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    typist.join();
    // At least 0.3 s shows that the execution did wait for the key sent after 400 ms; less than 10
    // s shows that the 20 s handler did not end it.
    EXPECT_GE(s, 0.3);
    EXPECT_LT(s, 10);

    // Hidden and shown again by the control codes; with nothing shown the
    // execution does not wait, and exit only sets the flag.
    ctrl_unit(W_UNMAPALL, u);
    EXPECT_EQ(exists_mapped_window("."), 0);
    Eval(u, "set delay 20000");
    t0 = std::chrono::steady_clock::now();
    // Returns soon although the handler is due in 20 s: with no mapped window the event loop is
    // not held.
    ASSERT_EQ(exec_unit(u), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5);
    ctrl_unit(W_MAPALL, u);
    Eval(u, "update");
    EXPECT_EQ(exists_mapped_window("."), 1);
    Eval(u, "after cancel [after info]; wm withdraw .w; update");
}

TEST_F(TclUnit, WindowStatus)
{
    // "." alone: one entry, withdrawn.
    unitptr u = Make("OUT scalar x;\nset x 1\n");
    ASSERT_NE(u, nullptr);
    std::string s = SavedStatus(u);
    // Read after saving, because writing the block handles pending events first and the geometry
    // may settle then.
    const std::string geometry = Eval(u, "winfo geometry .");
    EXPECT_EQ(s, "\n__BEGIN_OF_WINDOW_DATA__\n. " + geometry + " withdrawn\n__END__\n");

    // Entries of vanished windows and of frames are skipped, "zoomed" changes
    // no state, and a damaged entry ends the reading.
    unitptr w = Make("toplevel .w; frame .w.f -width 30 -height 20; pack .w.f\nproc none {} {}\nset y 1\n");
    ASSERT_NE(w, nullptr);
    Eval(w, "update");
    g_messages.clear();
    // .gone has no window and .w.f is a frame, so both entries are passed over. .w takes the size
    // and place but stays normal.
    LoadStatus(w, "\n__BEGIN_OF_WINDOW_DATA__\n.gone 100x100+5+5 normal\n.w.f 10x10+0+0 withdrawn\n"
                  ".w 120x80+30+40 zoomed\n__END__\n");
    Eval(w, "update");
    EXPECT_EQ(Eval(w, "winfo geometry .w"), "120x80+30+40");
    EXPECT_EQ(Eval(w, "wm state .w"), "normal");
    EXPECT_EQ(Eval(w, "winfo ismapped .w.f"), "1");
    EXPECT_EQ(g_messages, "");
    // The first entry is whole and withdraws .w. The second lacks its state, so reading ends there
    // and the first result stands.
    LoadStatus(w, "\n__BEGIN_OF_WINDOW_DATA__\n.w 90x70+10+10 withdrawn\n.w 50x50+0+0");
    Eval(w, "update");
    EXPECT_EQ(Eval(w, "wm state .w"), "withdrawn");
    // The word [NODATA] stops the reading before the entries, so .w is not shown again.
    LoadStatus(w, "[NODATA]\n.w 90x70+10+10 normal\n__END__\n");
    EXPECT_EQ(Eval(w, "wm state .w"), "withdrawn");
    // A path from the file is one word, never a script.
    Eval(w, "proc touch {} { set ::hacked 1; return .w }");
    // Were a path evaluated, touch would run and set the variable. Both forms are tried, with the
    // brackets after a dot and alone.
    LoadStatus(w, "__BEGIN_OF_WINDOW_DATA__\n.[touch] 90x70+10+10 normal\n[touch] 1x1+0+0 normal\n__END__\n");
    EXPECT_EQ(Var(w, "hacked"), "(unset)");
    EXPECT_EQ(g_messages, "");
}

TEST_F(TclUnit, StyleFileColoursTheMainWindow)
{
    unitptr u = Make("#vokstyle\nOUT scalar x;\nset x 1\n");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(g_messages, "");
    // The script can read the colour from VokWdwCol, and the main window has the same one.
    EXPECT_EQ(Var(u, "VokWdwCol"), "SteelBlue2");
    EXPECT_EQ(Eval(u, ". cget -background"), "SteelBlue2");
}

TEST_F(TclUnit, NamedAreaTakesTheDrawingOfAUnitByName)
{
    // The library is not closed in this test, since the painter unit runs code from it until it is
    // removed.
    void *lib = dlopen(TCL_PAINT_FOLDER, RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto paint = reinterpret_cast<unitptr (*)(const char *, int, unitptr)>(dlsym(lib, "paint_area"));
    ASSERT_NE(paint, nullptr);
    // The argument joins the frame path and the area name with "="; width and height follow. The
    // unit called scene below finds the area named ::scene.
    unitptr u = Make("toplevel .t\nwm geometry .t +40+40\nnamed_area .t.f=::scene 60 40\npack .t.f\n"
                     "proc none {} {}\nset x 1\n");
    ASSERT_NE(u, nullptr) << g_messages;
    EXPECT_EQ(g_messages, "");
    Eval(u, "update");
    EXPECT_EQ(Eval(u, "winfo class .t.f"), "Frame");
    // The frame has the runtime's true-colour visual.
    EXPECT_EQ(std::strtoul(Eval(u, "winfo visualid .t.f").c_str(), nullptr, 0), XVisualIDFromVisual(vok_XRGBVisual()));
    // The frame's path is one word, never a script.
    EXPECT_EQ(Eval(u, "named_area {.t.g[incr hacked]=plain} 10 10; winfo exists {.t.g[incr hacked]}"), "1");
    EXPECT_EQ(Var(u, "hacked"), "(unset)");
    // Without "=" or without a height the command fails with an empty result.
    EXPECT_EQ(Eval(u, "named_area .t.g 10 10"), "error: ");
    EXPECT_EQ(Eval(u, "named_area .t.g=x 10"), "error: ");

    unitptr painter = paint("scene", 2, top);
    ASSERT_NE(painter, nullptr);
    // Executing the painter draws into the frame, although the two units know each other just by
    // the area name.
    ASSERT_EQ(exec_unit(painter), 0);
    ASSERT_NE(painter->win, nullptr);
    Eval(u, "update");
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window frame = std::strtoul(Eval(u, "winfo id .t.f").c_str(), nullptr, 0);
    XSync(d, False);
    // Reads back one pixel, 30,20, the middle of the 60x40 frame, over a separate connection. This
    // checks what the server shows and not what the units believe.
    XImage *img = XGetImage(d, frame, 30, 20, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    unsigned long pixel = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    XCloseDisplay(d);
    // The mask keeps the 24 colour bits and drops what the visual may carry above them. The
    // expected value is pure red.
    EXPECT_EQ(pixel & 0xffffff, 0xff0000u) << std::hex << pixel;

    // The area goes with the unit that made it.
    remove_unit(u);
    // The painter outlives the unit that made the frame and must then find no window it is
    // embedded in.
    EXPECT_EQ(vok_find_embeddor_window_of(painter->win->id), VOK_NO_WINDOW);
    remove_unit(painter);
}

}  // namespace
