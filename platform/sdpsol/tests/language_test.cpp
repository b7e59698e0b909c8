/*
 * Feeds short definition texts to parseProblem and checks the parsed Problem, or the line and
 * message of the ProblemError it throws; no solver is run. The expected numbers are affine
 * coefficients, looked up by variable index in declaration order, with -1 for the constant part.
 * Each test parses its own texts, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "problem.h"

using sdpsol::Affine;
using sdpsol::parseProblem;
using sdpsol::Problem;
using sdpsol::ProblemError;

namespace {

// Returns the flattened coefficients of variable k, or zeros of the matrix's size when terms has
// no entry for k. An absent entry and a stored zero therefore look alike here; a test that cares
// about absence must query terms itself.
std::vector<double> coef(const Affine &a, int k)
{
    auto it = a.terms.find(k);
    return it == a.terms.end() ? std::vector<double>(static_cast<std::size_t>(a.rows) * a.cols, 0.0) : it->second;
}

}  // namespace

TEST(SdpsolLanguage, StatementsOfTheBridge)
{
    Problem p = parseProblem(
        "NU=5;\nGAMMA=50;\nMAXITER=20;\nABSTOL=1e-07;\nRELTOL=2e-07;\nBIGM=300000;\n"
        "P0=[1,0;0,1];\nP1=[0,1;1,0];\nvariable x1;\nP=P0+P1*x1;\nP>=0;\n");
    EXPECT_EQ(p.parameters.NU, 5.0);
    EXPECT_EQ(p.parameters.GAMMA, 50.0);
    EXPECT_EQ(p.parameters.MAXITER, 20);
    EXPECT_EQ(p.parameters.ABSTOL, 1e-7);
    EXPECT_EQ(p.parameters.RELTOL, 2e-7);
    EXPECT_EQ(p.parameters.BIGM, 300000.0);
    // Only declared names count as variables. P0, P1 and P go to definitions, and x1 gets index 0,
    // the key used for its coefficients below.
    ASSERT_EQ(p.variables, std::vector<std::string>{"x1"});
    ASSERT_EQ(p.definitions.size(), 3u);
    EXPECT_EQ(p.definitions[2].first, "P");
    ASSERT_EQ(p.constraints.size(), 1u);
    const Affine &m = p.constraints[0].matrix;
    EXPECT_FALSE(p.constraints[0].strict);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(coef(m, -1), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(coef(m, 0), (std::vector<double>{0, 1, 1, 0}));
    EXPECT_FALSE(p.hasObjective);
}

TEST(SdpsolLanguage, ContactForceTexts)
{
    Problem p = parseProblem(
        "variable epsilon0;\nvariable epsilon1;\nBIGM=300000;\nvariable z0;\n"
        "x0=0.5*z0;\nx1=-0.25*z0;\nx2=1*z0;\nx3=2*z0;\n"
        "P0=[\nx2*0.5,0,x0;\n0,x2*0.5,x1;\nx0,x1,x2*0.5\n];\nP1=x3;\n"
        "x0>-10;\nx0<10;\n"
        "epsilon0>0;\nepsilon1>0;\n"
        "[P0,zeros(3,1);\nzeros(1,3),P1] - \n[epsilon0*eye(3),zeros(3,1);\nzeros(1,3),epsilon1] > 0;\n"
        "maximize objective=((0+epsilon0)/1)+epsilon1;\n");
    // Declaration order fixes the indices used below: epsilon0 is 0, epsilon1 is 1 and z0 is 2.
    // The names x0 to x3 take no index, because they expand to multiples of z0.
    ASSERT_EQ(p.variables, (std::vector<std::string>{"epsilon0", "epsilon1", "z0"}));
    ASSERT_EQ(p.constraints.size(), 5u);
    // x0 > -10 is x0 + 10 > 0; x0 < 10 is 10 - x0 > 0.
    EXPECT_EQ(coef(p.constraints[0].matrix, -1), std::vector<double>{10});
    EXPECT_EQ(coef(p.constraints[0].matrix, 2), std::vector<double>{0.5});
    EXPECT_EQ(coef(p.constraints[1].matrix, 2), std::vector<double>{-0.5});
    const Affine &big = p.constraints[4].matrix;
    EXPECT_TRUE(p.constraints[4].strict);
    ASSERT_EQ(big.rows, 4);
    // Each vector holds a 4 x 4 matrix row after row, so index i is row i / 4, column i % 4: z[6]
    // is row 1, column 2, and z[9] is its mirror at row 2, column 1. Exact comparison works
    // because these coefficients are binary fractions.
    std::vector<double> z = coef(big, 2), e0 = coef(big, 0), e1 = coef(big, 1);
    EXPECT_EQ(z[0], 0.5);       // x2*0.5
    EXPECT_EQ(z[2], 0.5);       // x0
    EXPECT_EQ(z[6], -0.25);     // x1
    EXPECT_EQ(z[8], 0.5);
    EXPECT_EQ(z[9], -0.25);
    EXPECT_EQ(z[15], 2.0);      // P1 = x3
    EXPECT_EQ(z[3], 0.0);
    EXPECT_EQ(e0[0], -1.0);
    // epsilon0*eye(3) reaches only the first three diagonal elements; the last one belongs to
    // epsilon1.
    EXPECT_EQ(e0[15], 0.0);
    EXPECT_EQ(e1[15], -1.0);
    ASSERT_TRUE(p.hasObjective);
    EXPECT_EQ(p.objectiveName, "objective");
    EXPECT_EQ(coef(p.objective, 0), std::vector<double>{1});
    EXPECT_EQ(coef(p.objective, 1), std::vector<double>{1});
}

TEST(SdpsolLanguage, Arithmetic)
{
    struct Case { const char *expr; double constant; double x; };
    // Expected constant part and coefficient of x. For example, 1.5e2-.5e+1+2E-1 is 150 - 5 + 0.2
    // = 145.2, which also covers a number without a leading digit and both exponent letters.
    const Case cases[] = {
        {"1+2*3", 7, 0},
        {"(1+2)*3", 9, 0},
        {"-x*2", 0, -2},
        {"2*-x", 0, -2},
        {"0.5*x+-0.25*x", 0, 0.25},
        {"x/4-1", -1, 0.25},
        {"+x-(-x)", 0, 2},
        {"1.5e2-.5e+1+2E-1", 145.2, 0},
        {"x-x+3", 3, 0},
    };
    for (const Case &c : cases) {
        Problem p = parseProblem(std::string("variable x; y=") + c.expr + ";");
        const Affine &y = p.definitions[0].second;
        EXPECT_TRUE(y.isScalar()) << c.expr;
        EXPECT_NEAR(y.constant(0, 0), c.constant, 1e-12) << c.expr;
        EXPECT_NEAR(coef(y, 0)[0], c.x, 1e-12) << c.expr;
    }
    Problem p = parseProblem("variable x; x-x>=-1;");
    EXPECT_TRUE(p.constraints[0].matrix.terms.count(0) == 0);  // cancelled terms vanish
}

TEST(SdpsolLanguage, BlocksAndZeroSides)
{
    // The scalar 0 stands for a zero matrix of the other side's size, and 0<=B is stored as B >=
    // 0, so the first constraint is 3 x 3 and not strict.
    Problem p = parseProblem("A=[1,2;2,3]; B=[A,zeros(2,1);zeros(1,2),eye(1)]; 0<=B; B>0;");
    const Affine &b = p.definitions[1].second;
    EXPECT_EQ(b.rows, 3);
    EXPECT_EQ(b.cols, 3);
    EXPECT_EQ(coef(b, -1), (std::vector<double>{1, 2, 0, 2, 3, 0, 0, 0, 1}));
    ASSERT_EQ(p.constraints.size(), 2u);
    EXPECT_EQ(p.constraints[0].matrix.rows, 3);
    EXPECT_FALSE(p.constraints[0].strict);
    EXPECT_TRUE(p.constraints[1].strict);
}

TEST(SdpsolLanguage, FaultsNameTheirLine)
{
    struct Case { const char *text; int line; const char *message; };
    const Case cases[] = {
        {"variable x;\nvariable x;", 2, "'x' is already defined"},
        {"y=1;\n\nz=q+1;", 3, "unknown name 'q'"},
        {"variable x;\ny=x*x;", 2, "product of variables is not affine"},
        {"y=[1,2;3];", 1, "rows of a matrix differ in width"},
        {"y=[1,zeros(2,1)];", 1, "blocks of one row differ in height"},
        {"y=[1,2]+[1;2];", 1, "dimension mismatch"},
        {"[1,2;3,4]>0;", 1, "non-symmetric"},
        {"[1,2]>=0;", 1, "non-square"},
        {"y=1/0;", 1, "division by zero"},
        {"variable x;\ny=1/x;", 2, "division by a non-constant"},
        {"y=zeros(0,2);", 1, "matrix size must be a whole number"},
        {"y=eye(2.5);", 1, "matrix size must be a whole number"},
        {"y=zeros(100000,100000);", 1, "matrix size out of range"},
        {"MAXITER=2.5;", 1, "MAXITER must be a whole number"},
        {"ABSTOL=-1;", 1, "ABSTOL must be positive"},
        {"variable x; NU=x;", 1, "NU must be a number"},
        {"variable NU;", 1, "reserved word"},
        {"eye=3;", 1, "reserved word"},
        {"maximize a=1;\nmaximize b=2;", 2, "a second objective"},
        {"maximize a=[1,0;0,1];", 1, "not a scalar"},
        {"y=1", 1, "expected ';' at the end of the text"},
        {"y=(1;", 1, "expected ')'"},
        {"1+2;", 1, "expected '>', '>=', '<' or '<='"},
        {"y=2 $ 3;", 1, "unexpected character '$'"},
        {"y=1e999;", 1, "number out of range"},
        {"variable;", 1, "expected a variable name"},
        {"A=[1,2;3,4];\nB=A*A;", 2, "matrix products are not supported"},
    };
    for (const Case &c : cases) {
        try {
            parseProblem(c.text);
            // Reached only when parseProblem returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ProblemError &e) {
            EXPECT_EQ(e.line, c.line) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(SdpsolLanguage, DeepNestingIsRefused)
{
    // Nesting this deep must end in a ProblemError rather than exhaust the stack, while 100 levels
    // must still parse; a changed depth limit has to stay between the two.
    std::string deep = "y=" + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
    EXPECT_THROW(parseProblem(deep), ProblemError);
    std::string fine = "y=" + std::string(100, '(') + "1" + std::string(100, ')') + ";";
    EXPECT_NO_THROW(parseProblem(fine));
}
