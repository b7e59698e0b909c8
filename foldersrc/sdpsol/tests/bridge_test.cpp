/*
 * Exercises sdpsol_wrapper at three levels: the parameter block it puts in front of a definition,
 * the reading of a result text into lastResult, and run(), which writes the definition to a file,
 * starts a solver process and parses what it leaves behind. Most run() cases start shell scripts
 * made by fakeSolver, which act out one outcome each and record how they were called. These
 * records have fixed names in the working directory, so the next script run overwrites them and a
 * test has to read them first. One test solves small problems with the program started as plain
 * sdpsol.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sdpsol_wrapper.h"

namespace {

// Rule line that opens and closes each failure message of run(); the failure tests compare both
// ends of the output with it.
const std::string kDashes = "----------------------------------------------\n";
// What setParameters writes for the default values: six statements in a fixed order, one on each
// line. The numbers are in stream notation, so 4.4e-6 appears as 4.4e-06.
const std::string kDefaults = "NU=10;\nGAMMA=100;\nMAXITER=100;\nABSTOL=4.4e-06;\nRELTOL=4.4e-06;\nBIGM=15000;\n";

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of stopping the program.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The line ends are dropped, and a missing file gives an empty vector. Callers therefore assert
// the size before they index into the result.
std::vector<std::string> lines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A stand-in solver script in the working directory. It records its
// arguments (args.txt) and the definition it got (got.in), then runs body.
std::string fakeSolver(const std::string &name, const std::string &body)
{
    // The absolute path lets the script start without a PATH search, and makes the $0 it records
    // equal to the string returned here.
    char cwd[4096];
    std::string path = std::string(getcwd(cwd, sizeof cwd)) + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before anyone starts it. In the script $1 and $2 are -q and -o, $3 is the result file
    // and $4 the definition file; with $0 that makes five lines in args.txt.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > args.txt\ncat \"$4\" > got.in\n" << body << "\n";
    // A file made by ofstream has no execute permission, so without this the solver could not be
    // started.
    chmod(path.c_str(), 0755);
    return path;
}

// Tests paste this text between single quotes as the format of a shell printf, so it must stay
// free of single quotes, percent signs and backslashes.
const char kGoodResult[] =
    "sdpsol result\nstatus: FEASIBLE\n*** Objective value\no = 1.5000000000e+00\n*** Variable values\n"
    "x = 1.5000000000e+00\n\n";

// Captures cannot be nested: gtest allows one stdout capture at a time, so f must not call this
// function again.
std::string captured(const std::function<void()> &f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(SdpsolBridge, ConstructionAndDefaults)
{
    // The constructor takes the definition file before the result file, while the command line
    // names the result file first, after -o.
    sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    EXPECT_EQ(w.commandLine, "sdpsol -q -o sdpsol.out sdpsol.in");
    EXPECT_EQ(w.definition, "");
    EXPECT_EQ(w.resultText, "");
    // -1 stands for a wrapper that has done nothing yet. A run leaves 0 to 4 here, and a parse
    // without a run leaves 100.
    EXPECT_EQ(w.lastResult.errorCode, -1);
    EXPECT_FALSE(w.lastResult.feasible);
    EXPECT_EQ(w.lastResult.count, 0);
    EXPECT_EQ(captured([&] { w.print_command_values(); }), "using sdpsol with: sdpsol -q -o sdpsol.out sdpsol.in\n");
    sdpsol_wrapper::parameters p = w.getDefaultParameters();
    EXPECT_EQ(p.NU, 10.0);
    EXPECT_EQ(p.GAMMA, 100.0);
    EXPECT_EQ(p.MAXITER, 100);
    EXPECT_EQ(p.ABSTOL, 4.4e-6);
    EXPECT_EQ(p.RELTOL, 4.4e-6);
    EXPECT_EQ(p.BIGM, 15000.0);
}

TEST(SdpsolBridge, SetParametersRewritesParameterStatements)
{
    // The second text is what remains of the first once its parameter statements are taken out;
    // the new block in front is added in the comparison below.
    struct Case { const char *before; const char *after; };
    // A removed statement takes its line end along only when nothing else is left on that line:
    // "NU=5;" alone vanishes with its line, but "y=2; NU=5;" leaves "y=2; " and the line end.
    // Blanks and tabs around a removed statement stay.
    const Case cases[] = {
        {"", ""},
        {"NU=5;\nx=1;\n", "x=1;\n"},
        {"y=2; NU=5;\n", "y=2; \n"},
        {"NUMBER=3;\nvariable NU_x;\nx=NU;\n", "NUMBER=3;\nvariable NU_x;\nx=NU;\n"},  // whole keywords only
        {"BIGM=300000;\nvariable z0;\nMAXITER=7;ABSTOL=1e-9;\n", "variable z0;\n"},
        {"NU = 7 ;\nx=1;\n", "x=1;\n"},
        {"x=1;\nGAMMA=5", "x=1;\n"},  // an unended statement runs to the end
        {"RELTOL=1;RELTOL=2;\nz=1;\n", "z=1;\n"},
        {"a=1;\tNU=2; b=3;\n", "a=1;\t b=3;\n"},
    };
    sdpsol_wrapper w("sdpsol", "in", "out");
    for (const Case &c : cases) {
        w.definition = c.before;
        w.setParameters(w.getDefaultParameters());
        EXPECT_EQ(w.definition, kDefaults + c.after) << c.before;
    }
    // Twice: one block, the second.
    w.definition = "x=1;\n";
    w.setParameters(w.getDefaultParameters());
    // The values go in as NU, GAMMA, MAXITER, ABSTOL, RELTOL, BIGM. Numbers are written with six
    // significant digits, so 123456789 becomes 1.23457e+08 and loses its last digits.
    w.setParameters({1.5, 2e-7, 99, 1e-10, 123456789.0, 0.1});
    EXPECT_EQ(w.definition,
              "NU=1.5;\nGAMMA=2e-07;\nMAXITER=99;\nABSTOL=1e-10;\nRELTOL=1.23457e+08;\nBIGM=0.1;\nx=1;\n");
}

TEST(SdpsolBridge, ParseResultReadsTheLayout)
{
    sdpsol_wrapper w("sdpsol", "in", "out");
    struct Case {
        const char *text;
        bool feasible;
        double objective;
        std::vector<std::string> names;
        std::vector<double> values;
    };
    // A text without a status line counts as feasible, while INFEASIBLE and CANNOT BE DETERMINED
    // do not. NO OBJECTIVE gives the objective 0. A matrix is flattened in reading order into
    // name_0, name_1 and so on, so the 2 by 2 matrix A fills A_0 to A_3. A last scalar may end
    // with the text instead of a line end.
    const Case cases[] = {
        {"sdpsol result\nstatus: FEASIBLE\n*** Objective value\nlambda = -2.5000000000e+00\n*** Variable values\n"
         "t = 2.5000000000e+00\n\n"
         "A =\n   [2.0000000000e+00,   1.0000000000e+00,\n  1.0000000000e+00,   0.0000000000e+00]\n\n"
         "y = -1.0000000000e-03\n\n",
         true, -2.5, {"t", "A_0", "A_1", "A_2", "A_3", "y"}, {2.5, 2, 1, 1, 0, -1e-3}},
        {"status: INFEASIBLE\n*** Objective value\no = 3\n*** Variable values\n", false, 3, {}, {}},
        {"*** Objective value\nNO OBJECTIVE.\n*** Variable values\na = 1\n\nb = 2\n", true, 0, {"a", "b"}, {1, 2}},
        {"status: FEASIBILITY CANNOT BE DETERMINED\n*** Objective value\nNO OBJECTIVE.\n*** Variable values\n",
         false, 0, {}, {}},
        {"*** Objective value\nx = 2.5\n*** Variable values\nlast = 7", true, 2.5, {"last"}, {7}},
        {"*** Objective value\nx = +2.5\n*** Variable values\nM =\n   [1,   2]\n\n", true, 2.5, {"M_0", "M_1"}, {1, 2}},
    };
    for (const Case &c : cases) {
        // One wrapper serves all cases, so names or values left over from the case before would
        // show up as a mismatch.
        w.resultText = c.text;
        EXPECT_EQ(w.parseResult(), 0) << c.text;
        // 100 marks a result that was parsed without a run; run() puts its own code in this field.
        EXPECT_EQ(w.lastResult.errorCode, 100);
        EXPECT_EQ(w.lastResult.feasible, c.feasible) << c.text;
        EXPECT_EQ(w.lastResult.objective, c.objective) << c.text;
        EXPECT_EQ(w.lastResult.names, c.names) << c.text;
        EXPECT_EQ(w.lastResult.values, c.values) << c.text;
        EXPECT_EQ(w.lastResult.count, static_cast<int>(c.names.size()));
    }
}

TEST(SdpsolBridge, ParseResultRefusesBrokenTexts)
{
    sdpsol_wrapper w("sdpsol", "in", "out");
    // Unlike a last scalar, which may end with the text, a matrix needs its closing bracket. A
    // number must fill its whole field, so 1.5abc is refused, and so is nan.
    const char *texts[] = {
        "",
        "x = 1\n\ny = 2\n",                                            // no objective section
        "*** Objective value\n",                                       // truncated before the objective line
        "*** Objective value\no = 1",                                  // objective line not ended
        "*** Objective value\no = abc\n*** Variable values\n",         // no number
        "*** Objective value\nobjective 1\n*** Variable values\n",     // no " = "
        "*** Objective value\no = 1\n",                                // no variable section
        "*** Objective value\no = 1\n*** Variable values",             // header not ended
        "*** Objective value\no = 1\n*** Variable values\nx = \n\n",   // no value
        "*** Objective value\no = 1\n*** Variable values\nx = 1.5abc\n\n",
        "*** Objective value\no = 1\n*** Variable values\nM =\n   [1,   2,\n  3",  // truncated matrix
        "*** Objective value\no = 1\n*** Variable values\nM =\n   [1,   x]\n\n",
        "*** Objective value\no = 1\n*** Variable values\nM =\n   [1,]\n\n",
        "*** Objective value\no = 1\n*** Variable values\n=5 and more\n",
        "*** Objective value\no = 1\n*** Variable values\nx = nan\n\n",
    };
    for (const char *t : texts) {
        w.resultText = t;
        // Planted so that the checks below show a refusal clearing the earlier result rather than
        // leaving it in place.
        w.lastResult.names = {"stale"};
        EXPECT_EQ(w.parseResult(), 1) << t;
        EXPECT_FALSE(w.lastResult.feasible) << t;
        EXPECT_EQ(w.lastResult.count, 0) << t;
        EXPECT_TRUE(w.lastResult.names.empty()) << t;
    }
    // Every prefix of a good text is read or refused, never read past its end.
    const std::string good = std::string(kGoodResult) + "M =\n   [1.0000000000e+00,   2.0000000000e+00]\n\n";
    // The bound includes the full length, so the complete text is tried too. It holds x, M_0 and
    // M_1, hence at most three values for any prefix.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        w.resultText = good.substr(0, n);
        int rc = w.parseResult();
        EXPECT_TRUE(rc == 0 || rc == 1);
        if (rc == 0) EXPECT_LE(w.lastResult.count, 3);
    }
}

TEST(SdpsolBridge, RunSolvesWithOurProgram)
{
    sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    // t*eye(2)-A is positive semidefinite exactly when t is at least the largest eigenvalue of A.
    // The eigenvalues solve s*s - 2*s - 1 = 0, so the smallest t is 1 + sqrt(2) and the objective
    // -t is -1 - sqrt(2).
    w.definition = "A=[2,1;1,0];\nvariable t;\nt*eye(2)-A>=0;\nmaximize lambda=-t;\n";
    // Has to follow the assignment of the definition, because the parameters are written into that
    // text and a new assignment drops them.
    w.setParameters(w.getDefaultParameters());
    EXPECT_EQ(w.run(), 0);
    EXPECT_EQ(w.lastResult.errorCode, 0);
    EXPECT_TRUE(w.lastResult.feasible);
    EXPECT_NEAR(w.lastResult.objective, -1 - std::sqrt(2.0), 1e-4);
    // The constant matrix A is reported along with the variable, after it. The assertion guards
    // the indexing of values below.
    ASSERT_EQ(w.lastResult.names, (std::vector<std::string>{"t", "A_0", "A_1", "A_2", "A_3"}));
    EXPECT_NEAR(w.lastResult.values[0], 1 + std::sqrt(2.0), 1e-4);
    EXPECT_EQ(w.lastResult.values[1], 2.0);

    w.definition = "variable x;\nx>1;\nx<0;\n";
    // Infeasible is a valid answer of the solver, so the return code is still 0 and feasible alone
    // tells the difference.
    EXPECT_EQ(w.run(), 0);
    EXPECT_FALSE(w.lastResult.feasible);
    EXPECT_EQ(w.lastResult.count, 0);
    EXPECT_NE(w.resultText.find("INFEASIBLE"), std::string::npos);
}

TEST(SdpsolBridge, SolverIsStartedWithArgumentsOnPrivateFiles)
{
    // stat runs inside the script because both files are gone after a successful run. Redirecting
    // into an existing file keeps its mode, so 600 on the result file shows that it was there
    // before the solver wrote to it.
    std::string solver = fakeSolver("record.sh", std::string("printf '") + kGoodResult + "' > \"$3\"\nstat -c %a \"$3\" \"$4\" > modes.txt");
    // Both wrappers are given the same file names, to show that each run still works on files of
    // its own.
    sdpsol_wrapper a(solver, "sdpsol.in", "sdpsol.out"), b(solver, "sdpsol.in", "sdpsol.out");
    a.definition = "variable x;\n";
    EXPECT_EQ(a.run(), 0);
    EXPECT_TRUE(a.lastResult.feasible);
    EXPECT_EQ(a.lastResult.names, std::vector<std::string>{"x"});
    std::vector<std::string> args = lines("args.txt");
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], solver);
    EXPECT_EQ(args[1], "-q");
    EXPECT_EQ(args[2], "-o");
    // TMPDIR counts only when it is an absolute path; otherwise the files go to /tmp.
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/";
    // rfind with position 0 tests for a prefix. What follows the prefix differs from run to run
    // and is not compared.
    EXPECT_EQ(args[3].rfind(dir + "sdpsol.out.", 0), 0u) << args[3];
    EXPECT_EQ(args[4].rfind(dir + "sdpsol.in.", 0), 0u) << args[4];
    EXPECT_EQ(slurp("got.in"), "variable x;\n");
    EXPECT_EQ(lines("modes.txt"), (std::vector<std::string>{"600", "600"}));
    EXPECT_FALSE(exists(args[3]));  // removed after a successful run
    EXPECT_FALSE(exists(args[4]));

    b.definition = "variable y;\n";
    EXPECT_EQ(b.run(), 0);
    std::vector<std::string> other = lines("args.txt");
    EXPECT_NE(other[3], args[3]);
    EXPECT_NE(other[4], args[4]);

    // "sdpsol" is found through ZEL_SDPSOL.
    setenv("ZEL_SDPSOL", solver.c_str(), 1);
    sdpsol_wrapper c("sdpsol", "p.in", "p.out");
    EXPECT_EQ(c.run(), 0);
    // The variable belongs to the whole process; left set, it would lead later tests that name
    // plain sdpsol to this script.
    unsetenv("ZEL_SDPSOL");
    EXPECT_EQ(c.lastResult.names, std::vector<std::string>{"x"});
}

TEST(SdpsolBridge, FailuresGiveCodesAndMessages)
{
    struct Case { std::string command; int code; const char *title; };
    // The exit status is looked at before the result, so a good result followed by exit 1 still
    // gives 2. The command is one program name and not a shell line, so "true; touch pwned" finds
    // nothing to start. /bin/true gives 4 and not 3 because an empty result file is already in
    // place when the solver starts.
    const Case cases[] = {
        {fakeSolver("exit1.sh", std::string("printf '") + kGoodResult + "' > \"$3\"\nexit 1"), 2,
         "_____________callsdpsol NOT successful________\n"},
        {fakeSolver("killed.sh", "kill -9 $$"), 2, "_____________callsdpsol NOT successful________\n"},
        {"/nonexistent/sdpsol", 2, "_____________callsdpsol NOT successful________\n"},
        {"true; touch pwned", 2, "_____________callsdpsol NOT successful________\n"},
        {fakeSolver("noresult.sh", "rm -f \"$3\""), 3, "______________readResult NOT successful_______\n"},
        {fakeSolver("garbage.sh", "echo garbage > \"$3\""), 4, "_____________parseResult NOT successful_______\n"},
        {"/bin/true", 4, "_____________parseResult NOT successful_______\n"},  // an empty result
    };
    for (const Case &c : cases) {
        sdpsol_wrapper w(c.command, "sdpsol.in", "sdpsol.out");
        w.definition = "variable x;\n";
        // When the solver itself fails, no result is read and the earlier text stays, as checked
        // for code 2 below.
        w.resultText = "kept";
        std::string out = captured([&] { EXPECT_EQ(w.run(), c.code) << c.command; });
        EXPECT_EQ(w.lastResult.errorCode, c.code);
        EXPECT_FALSE(w.lastResult.feasible);
        EXPECT_EQ(w.lastResult.count, 0);
        EXPECT_EQ(out.rfind(kDashes + c.title, 0), 0u) << out;
        EXPECT_EQ(out.substr(out.size() - kDashes.size()), kDashes);
        if (c.code == 2) EXPECT_EQ(w.resultText, "kept");
    }
    EXPECT_FALSE(exists("pwned"));
}

TEST(SdpsolBridge, MessagesNameTheFilesOfTheRun)
{
    std::string solver = fakeSolver("fail.sh", "exit 1");
    sdpsol_wrapper w(solver, "sdpsol.in", "sdpsol.out");
    w.definition = "x";
    std::string out = captured([&] { w.run(); });
    std::vector<std::string> a = lines("args.txt");
    ASSERT_EQ(a.size(), 5u);
    // Compared as a whole, spelling included, so a change of the message in the wrapper has to be
    // repeated here. It names the private files of this run, not the names given to the
    // constructor.
    EXPECT_EQ(out, kDashes + "_____________callsdpsol NOT successful________\n"
                   "check if commandline \"" + solver + " -q -o " + a[3] + " " + a[4] + "\" \n"
                   "is executable, your permissions on " + a[4] + " and " + a[3] + "\n"
                   "and look for preceding errors from sdpsol.\n"
                   "Maybe there is no or an empty defintion in " + a[4] + "\n." + kDashes);
    // A failed run keeps its files for a look; the next run removes them.
    EXPECT_TRUE(exists(a[4]));
    EXPECT_TRUE(exists(a[3]));
    // This run fails as well, so it removes the files of the first and leaves its own, which the
    // check on again[4] finds.
    captured([&] { w.run(); });
    EXPECT_FALSE(exists(a[4]));
    EXPECT_FALSE(exists(a[3]));
    std::vector<std::string> again = lines("args.txt");
    EXPECT_TRUE(exists(again[4]));

    std::string rm = fakeSolver("rm.sh", "rm -f \"$3\"");
    sdpsol_wrapper r(rm, "sdpsol.in", "sdpsol.out");
    out = captured([&] { r.run(); });
    a = lines("args.txt");
    EXPECT_EQ(out, kDashes + "______________readResult NOT successful_______\ncheck permissions of file " + a[3] + "\n" + kDashes);
}

TEST(SdpsolBridge, DefinitionFileErrorsAreReported)
{
    sdpsol_wrapper w("/bin/true", "sdpsol.in", "sdpsol.out");
    // Longer than the file size limit set further down, so that the write cannot complete.
    w.definition = std::string(4096, 'x');

    // The directory of the private files does not exist.
    const char *old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old serves only to
    // tell whether the variable was set.
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/dir", 1);
    std::string out = captured([&] { EXPECT_EQ(w.run(), 1); });
    // No file could be made, so the message shows the name pattern with its X characters not yet
    // replaced.
    EXPECT_EQ(out, kDashes + "____________writeDefinition NOT successful____\n"
                   "check permissions of file /nonexistent/dir/sdpsol.in.XXXXXX\n" + kDashes);
    EXPECT_EQ(w.lastResult.errorCode, 1);
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");

    // A write that fails part way (file size limit).
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process; ignored, it lets the oversized write return an
    // error that the wrapper can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Just the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    out = captured([&] { EXPECT_EQ(w.run(), 1); });
    // The limit goes back before the signal's default action does; the other way round, a large
    // write in between would end the test program.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
    // gtest captures stdout in a file, which falls under the same limit and may be cut, so only
    // the start of the message is compared.
    EXPECT_EQ(out.rfind(kDashes + "____________writeDefinition NOT successful____\n", 0), 0u) << out;
}
