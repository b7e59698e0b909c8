/*
 * Checks the solver in process: parseProblem turns a text into a problem, solve hands it to csdp,
 * and the status, objective and values are compared with known answers. The run helper joins both
 * steps with the csdp path set at build time. The last two tests call no solver; they compare the
 * text from sdpaText and resultText with exact expected layouts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "problem.h"
#include "solve.h"

using sdpsol::Solution;

namespace {

sdpsol::Settings settings()
{
    sdpsol::Settings s;
    s.csdp = SDPSOL_CSDP_PATH;
    return s;
}

Solution run(const std::string &text) { return sdpsol::solve(sdpsol::parseProblem(text), settings()); }

}  // namespace

TEST(SdpsolSolve, KnownOptima)
{
    // The field variable is an index into Solution::values, which follows the order of
    // declaration: in the linear programme 1 means y. There y = 2 leaves x = 0.5, so the objective
    // is 0.5 + 4 + 1 = 5.5.
    struct Case { const char *text; double objective; int variable; double value; };
    const double r2 = std::sqrt(2.0);
    const Case cases[] = {
        // Largest eigenvalue of [[2,1],[1,0]]: the least t with t I - A >= 0.
        {"A=[2,1;1,0]; variable t; t*eye(2)-A>=0; maximize o=-t;", -(1 + r2), 0, 1 + r2},
        // The same with a strict inequality: the supremum.
        {"A=[2,1;1,0]; variable t; t*eye(2)-A>0; maximize o=-t;", -(1 + r2), 0, 1 + r2},
        // Smallest eigenvalue: the greatest t with A - t I >= 0.
        {"A=[2,1;1,0]; variable t; A-t*eye(2)>=0; maximize o=t;", 1 - r2, 0, 1 - r2},
        // A linear programme: x <= 1, y <= 2, x + y <= 2.5, x, y >= 0.
        {"variable x; variable y; x<=1; y<=2; x+y<=2.5; x>=0; y>=0; maximize o=x+2*y+1;", 5.5, 1, 2},
        // Largest x with [[1,x],[x,1]] >= 0.
        {"variable x; [1,x;x,1]>=0; maximize best=x;", 1, 0, 1},
    };
    for (const Case &c : cases) {
        Solution s = run(c.text);
        ASSERT_EQ(s.status, Solution::Feasible) << c.text;
        EXPECT_NEAR(s.objective, c.objective, 1e-4) << c.text;
        EXPECT_NEAR(s.values[static_cast<std::size_t>(c.variable)], c.value, 1e-4) << c.text;
    }
}

TEST(SdpsolSolve, FeasibilityAndStrictness)
{
    struct Case { const char *text; Solution::Status status; };
    // [x,1;1,x] >= 0 holds from x = 1 upwards, and at x = 1 the matrix is singular. A bound of 1
    // therefore leaves a single point, which the strict form excludes, while a bound of 1.5 leaves
    // room inside. The entry -1e-3 checks that a small violation is not taken for rounding.
    const Case cases[] = {
        {"variable x; x>=1; x<=0;", Solution::Infeasible},
        {"variable x; x>=1; x<=0; maximize o=x;", Solution::Infeasible},
        {"variable x; [x,1;1,x]>=0; x<=0.5;", Solution::Infeasible},
        {"variable x; [x,1;1,x]>=0; x<=1;", Solution::Feasible},   // x = 1 exactly
        {"variable x; [x,1;1,x]>0; x<=1;", Solution::Infeasible},  // only the boundary
        {"variable x; [x,1;1,x]>0; x<=1.5;", Solution::Feasible},
        {"variable x; x>0; x<0;", Solution::Infeasible},
        {"variable x; x>=0; x<=0;", Solution::Feasible},
        {"[1,0;0,0]>=0;", Solution::Feasible},     // constant inequalities only
        {"[1,0;0,0]>0;", Solution::Infeasible},
        {"[2,1;1,2]>0; [1,0;0,-1e-3]>=0;", Solution::Infeasible},
        {"", Solution::Feasible},
        {"variable unused; maximize o=3;", Solution::Feasible},
    };
    for (const Case &c : cases) EXPECT_EQ(run(c.text).status, c.status) << c.text;
}

TEST(SdpsolSolve, StrictFeasibilityGivesAStrictlyFeasiblePoint)
{
    Solution s = run("variable x; variable y; [x,y;y,1]>0; x<2; y>0.5;");
    ASSERT_EQ(s.status, Solution::Feasible);
    // These comparisons have no tolerance, so the point must lie strictly inside. x > 0 and the
    // determinant x - y * y > 0 together make [x,y;y,1] positive definite.
    double x = s.values[0], y = s.values[1];
    EXPECT_GT(x, 0);
    EXPECT_GT(x - y * y, 0);
    EXPECT_LT(x, 2);
    EXPECT_GT(y, 0.5);
}

TEST(SdpsolSolve, UnboundedAndFailures)
{
    EXPECT_THROW(run("variable x; x>=0; maximize o=x;"), sdpsol::SolveError);
    // x appears in no inequality, so the objective grows without limit although y is bounded
    // below.
    EXPECT_THROW(run("variable x; variable y; y>=0; maximize o=x;"), sdpsol::SolveError);
    sdpsol::Settings missing = settings();
    missing.csdp = "/nonexistent/csdp";
    EXPECT_THROW(sdpsol::solve(sdpsol::parseProblem("variable x; x>=0; x<=1;"), missing), sdpsol::SolveError);
    // One iteration cannot reach the tolerance: the result is undetermined.
    Solution s = run("MAXITER=1; A=[2,1;1,0]; variable t; t*eye(2)-A>=0; maximize o=-t;");
    EXPECT_EQ(s.status, Solution::Undetermined);
}

TEST(SdpsolSolve, SdpaTextOfASmallProblem)
{
    std::vector<sdpsol::Block> blocks(2);
    blocks[0].size = 2;
    // Matrix 0 is the constant part and matrix 1 the factor of the variable. The SDPA format
    // subtracts matrix 0, so its entries change sign (-2 is written as 2). Zeros are left out, and
    // an off-diagonal pair is written once, as row 1, column 2.
    blocks[0].matrices = {{-2, -1, -1, 0}, {1, 0, 0, 1}};
    // A negative size marks a diagonal block in the SDPA format.
    blocks[1].size = -1;
    blocks[1].matrices = {{5}, {-1}};
    // The objective coefficient -1.0 comes out as 1 because the format minimises.
    EXPECT_EQ(sdpsol::sdpaText(1, {-1.0}, blocks),
              "1\n2\n2 -1\n1\n"
              "0 1 1 1 2\n0 1 1 2 1\n1 1 1 1 1\n1 1 2 2 1\n"
              "0 2 1 1 -5\n1 2 1 1 -1\n");
}

TEST(SdpsolSolve, ResultTextLayout)
{
    // y and M are definitions, not variables, so their printed values follow from x: 1.5 gives y =
    // 3 and a first entry of 1.5 in M.
    sdpsol::Problem p = sdpsol::parseProblem("variable x; y=2*x; M=[x,1;1,-0.5]; maximize o=x;");
    Solution s;
    s.status = Solution::Feasible;
    s.objective = 1.5;
    s.values = {1.5};
    EXPECT_EQ(sdpsol::resultText(p, s),
              "sdpsol result\nstatus: FEASIBLE\n*** Objective value\no = 1.5000000000e+00\n"
              "*** Variable values\n"
              "x = 1.5000000000e+00\n\n"
              "y = 3.0000000000e+00\n\n"
              "M =\n   [1.5000000000e+00,   1.0000000000e+00,\n  1.0000000000e+00,   -5.0000000000e-01]\n\n");
    // The objective and values are still set in s, but an infeasible result must not print them.
    s.status = Solution::Infeasible;
    EXPECT_EQ(sdpsol::resultText(p, s),
              "sdpsol result\nstatus: INFEASIBLE\n*** Objective value\nNO OBJECTIVE.\n*** Variable values\n");
    s.status = Solution::Undetermined;
    EXPECT_NE(sdpsol::resultText(p, s).find("FEASIBILITY CANNOT BE DETERMINED\n"), std::string::npos);
}
