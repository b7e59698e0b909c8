/*
 * Runs the built sdpsol program as a child process and checks what its caller sees: the exit
 * status, standard error and the result file. A test writes its input with spit, starts the
 * program through sdpsol() and reads the result back with slurp. The files use relative paths in
 * the working directory, and program_test.err is shared by the runs, so they must go one after
 * another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct SolverRun {
    // Stays -1 for a child that did not exit normally, such as one ended by a signal.
    int status = -1;
    std::string err;
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Runs the sdpsol program with args; stderr goes to a file.
SolverRun sdpsol(std::vector<std::string> args, const char *csdp = nullptr)
{
    args.insert(args.begin(), "sdpsol");
    // The pointers lead into the strings of args, so args must not change from here on; execv
    // needs the closing null.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open("program_test.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        // Set after the fork, so the override reaches this one run and not the later ones.
        if (csdp) setenv("SDPSOL_CSDP", csdp, 1);
        execv(SDPSOL_PROGRAM, argv.data());
        // Reached when execv fails. _exit keeps the child from running the test program's exit
        // handlers and flushing its copied buffers; 126 lies outside the statuses 0 to 4 the tests
        // expect.
        _exit(126);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    SolverRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = slurp("program_test.err");
    return r;
}

}  // namespace

TEST(SdpsolProgram, SolvesADefinitionIntoTheResultFile)
{
    spit("eig.in", "A=[2,1;1,0];\nvariable t;\nt*eye(2)-A>=0;\nmaximize lambda=-t;\n");
    SolverRun r = sdpsol({"-q", "-o", "eig.out", "eig.in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string out = slurp("eig.out");
    const std::string head = "sdpsol result\nstatus: FEASIBLE\n*** Objective value\nlambda = ";
    // Must stop the test on a mismatch, since the next check reads the number at offset
    // head.size().
    ASSERT_EQ(out.substr(0, head.size()), head);
    // The least t is the largest eigenvalue of A, 1 + sqrt(2) = 2.4142, and lambda is -t.
    EXPECT_NEAR(std::strtod(out.c_str() + head.size(), nullptr), -1 - std::sqrt(2.0), 1e-4);
    EXPECT_NE(out.find("*** Variable values\nt = 2.4142"), std::string::npos) << out;
    EXPECT_NE(out.find("A =\n   [2.0000000000e+00,   1.0000000000e+00,\n  1.0000000000e+00,   0.0000000000e+00]\n\n"),
              std::string::npos) << out;

    // Without -q the progress goes to standard error, never into the result.
    r = sdpsol({"-o", "eig2.out", "eig.in"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("1 variables, 1 inequalities"), std::string::npos) << r.err;
    EXPECT_EQ(slurp("eig2.out"), out);
}

TEST(SdpsolProgram, InfeasibleIsAResult)
{
    spit("inf.in", "variable x;\nx>1;\nx<0;\n");
    SolverRun r = sdpsol({"-q", "-o", "inf.out", "inf.in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp("inf.out"),
              "sdpsol result\nstatus: INFEASIBLE\n*** Objective value\nNO OBJECTIVE.\n*** Variable values\n");
}

TEST(SdpsolProgram, FailuresGiveTheirExitStatus)
{
    spit("bad.in", "variable x;\nx>=y;\n");
    spit("unb.in", "variable x;\nx>=0;\nmaximize o=x;\n");
    spit("ok.in", "variable x;\nx>=0;\nx<=1;\n");
    struct Case { std::vector<std::string> args; const char *csdp; int status; const char *message; };
    // Status 1 is a faulty definition, 2 wrong usage or unreadable input, 3 a failed solve and 4
    // an unwritable result.
    const Case cases[] = {
        {{"-q", "-o", "bad.out", "bad.in"}, nullptr, 1, "sdpsol: bad.in line 2: unknown name 'y'"},
        {{"-q", "-o", "x.out", "missing.in"}, nullptr, 2, "sdpsol: cannot read missing.in"},
        {{"-q", "-o"}, nullptr, 2, "usage: sdpsol"},
        {{"-q", "-x", "ok.in"}, nullptr, 2, "usage: sdpsol"},
        {{"ok.in", "other.in"}, nullptr, 2, "usage: sdpsol"},
        {{"-q", "-o", "unb.out", "unb.in"}, nullptr, 3, "the objective is unbounded"},
        {{"-q", "-o", "ok.out", "ok.in"}, "/nonexistent/csdp", 3, "cannot run csdp as /nonexistent/csdp"},
        {{"-q", "-o", "/nonexistent/dir/ok.out", "ok.in"}, nullptr, 4, "cannot write /nonexistent/dir/ok.out"},
    };
    for (const Case &c : cases) {
        SolverRun r = sdpsol(c.args, c.csdp);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::ifstream("bad.out").good());
    EXPECT_FALSE(std::ifstream("unb.out").good());
}
