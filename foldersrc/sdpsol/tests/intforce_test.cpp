/*
 * Checks the contact force problems that sdpsol_wrapper builds, first as text and then by their
 * solutions. The Texts fixture pairs the wrapper with a solver that writes nothing, so each
 * builder leaves its definition to be compared although the run fails. The other tests solve with
 * sdpsol, mostly for the Grasp geometry, and check the result by independent mechanics: the wrench
 * of the forces and their distance from the friction cone. In both, the local forces x0, x1, ...
 * are products of the base, stored row after row, and the unknowns z0, z1, ...
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "sdpsol_wrapper.h"

namespace {

// Often used just to keep messages off the screen, because a builder whose solver writes no result
// prints a failure text.
std::string captured(const std::function<void()> &f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A wrapper whose solver writes nothing: the builders' texts without a solve.
struct Texts : ::testing::Test {
    // /bin/true succeeds but leaves the result empty, so the run ends in a parse failure after the
    // definition has been built.
    sdpsol_wrapper w{"/bin/true", "sdpsol.in", "sdpsol.out"};
    // The builders expect a lower and an upper limit for each force component, so the result has
    // twice as many entries as components.
    std::vector<double> bounds(std::size_t components)
    {
        std::vector<double> b;
        for (std::size_t j = 0; j < components; ++j) {
            b.push_back(-10);
            b.push_back(10);
        }
        return b;
    }
};

using Vec3 = std::array<double, 3>;
Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Three frictional contacts on the unit circle around the object's centre,
// 120 degrees apart, pushing inwards. Local force (a, b, c): a along the
// circle's tangent, b along z, c along the inward normal.
struct Grasp {
    std::array<Vec3, 3> p, t1, t2, n;
    // Contact 0 lies at (1,0,0) with inward normal (-1,0,0) and tangents (0,1,0) and (0,0,1). The
    // cross product of t1 and t2 points outwards, against n; this does not matter because forces
    // are only split along the axes and summed again.
    Grasp()
    {
        for (int i = 0; i < 3; ++i) {
            double th = 2 * M_PI * i / 3;
            p[i] = {std::cos(th), std::sin(th), 0};
            n[i] = {-std::cos(th), -std::sin(th), 0};
            t1[i] = {-std::sin(th), std::cos(th), 0};
            t2[i] = {0, 0, 1};
        }
    }
    // x points at the three components of contact i alone; the caller adds the offset 3*i.
    Vec3 world(int i, const double *x) const
    {
        Vec3 f{};
        for (int k = 0; k < 3; ++k) f[k] = x[0] * t1[i][k] + x[1] * t2[i][k] + x[2] * n[i][k];
        return f;
    }
    // Wrench (force, torque about the centre) of local forces x0..x8.
    std::array<double, 6> wrench(const std::vector<double> &x) const
    {
        // Entries 0 to 2 collect the force and 3 to 5 the torque, both starting from zero. x must
        // hold nine values.
        std::array<double, 6> w{};
        for (int i = 0; i < 3; ++i) {
            Vec3 f = world(i, &x[3 * i]);
            Vec3 m = cross(p[i], f);
            for (int k = 0; k < 3; ++k) {
                w[k] += f[k];
                w[3 + k] += m[k];
            }
        }
        return w;
    }
    // Nullspace base: the three squeezes between pairs of contacts, mixed so
    // that no column is a single squeeze. Row after row, 9 x 3.
    std::vector<double> base() const
    {
        const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        double B[9][3] = {};
        for (int k = 0; k < 3; ++k) {
            int i = pairs[k][0], j = pairs[k][1];
            // Each contact of the pair pushes with unit force towards the other. Two equal and
            // opposite forces on one line have neither a resultant force nor a torque, so every
            // column is an internal force.
            for (auto [from, to] : {std::pair{i, j}, std::pair{j, i}}) {
                Vec3 d{};
                for (int q = 0; q < 3; ++q) d[q] = p[to][q] - p[from][q];
                double len = std::sqrt(dot(d, d));
                for (double &v : d) v /= len;
                // The row is 3*contact + axis. For contact 0 pushing towards contact 1 the
                // tangential part is 0.5 and the normal part 0.866; their ratio 0.577 exceeds a
                // friction coefficient of 0.5, so a single squeeze lies outside the cone and the
                // solver has to combine columns.
                B[3 * from][k] = dot(d, t1[from]);
                B[3 * from + 1][k] = dot(d, t2[from]);
                B[3 * from + 2][k] = dot(d, n[from]);
            }
        }
        // The determinant is 1.03, so the mixed columns span the same internal forces as the plain
        // squeezes.
        const double R[3][3] = {{1, 0.5, 0}, {0, 1, 0.3}, {0.2, 0, 1}};
        std::vector<double> out;
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 3; ++c) out.push_back(B[r][0] * R[0][c] + B[r][1] * R[1][c] + B[r][2] * R[2][c]);
        return out;
    }
};

// Lets the tests look up values by name. They use at(), which throws on a name absent from the
// result instead of supplying 0.
std::map<std::string, double> values(const sdpsol_wrapper::result &r)
{
    std::map<std::string, double> v;
    for (int k = 0; k < r.count; ++k) v[r.names[static_cast<std::size_t>(k)]] = r.values[static_cast<std::size_t>(k)];
    return v;
}

// Forces x0..x8 of a result, checked against x = B z.
std::vector<double> forces(const sdpsol_wrapper::result &r, const std::vector<double> &B)
{
    auto v = values(r);
    std::vector<double> x;
    for (int j = 0; j < 9; ++j) {
        double bz = 0;
        for (int k = 0; k < 3; ++k) bz += B[static_cast<std::size_t>(3 * j + k)] * v.at("z" + std::to_string(k));
        // The definition holds the base with six significant digits, so the comparison with the
        // exact base needs a tolerance that grows with the force.
        EXPECT_NEAR(v.at("x" + std::to_string(j)), bz, 1e-4 * (1 + std::fabs(bz)));
        x.push_back(v.at("x" + std::to_string(j)));
    }
    return x;
}

// The matrix [mu*c,0,a; 0,mu*c,b; a,b,mu*c] has the eigenvalues mu*c and mu*c plus or minus the
// length of (a,b). The smallest is the value tested here: a=3, b=4, c=12 and mu=0.5 give 6 - 5 =
// 1. It is positive exactly inside the friction cone.
void expectInsideCones(const std::vector<double> &x, double mu, double margin)
{
    for (int i = 0; i < 3; ++i) {
        double a = x[3 * i], b = x[3 * i + 1], c = x[3 * i + 2];
        EXPECT_GT(mu * c - std::hypot(a, b), margin) << "contact " << i;
    }
}

}  // namespace

TEST_F(Texts, IsFeasibleText)
{
    // The first matrix is the constant term, and each further one gets a variable, numbered from
    // x1. The flag chooses between >=0 and the strict >0.
    captured([&] { w.isFeasible({{{1, 0}, {0, 1}}, {{0, 1}, {1, 0}}}, false); });
    EXPECT_EQ(w.definition, "P0=[1,0;0,1];\nP1=[0,1;1,0];\nvariable x1;\nP=P0+P1*x1;\nP>=0;\n");
    // A constant term alone declares no variable. The entries are written with six significant
    // digits, so 1234567 becomes 1.23457e+06.
    captured([&] { w.isFeasible({{{1.5, -2e-7}, {-2e-7, 1234567}}}, true); });
    EXPECT_EQ(w.definition, "P0=[1.5,-2e-07;-2e-07,1.23457e+06];\nP=P0;\nP>0;\n");
    w.definition = "kept";
    // An empty list is turned away before any text is built, so the definition stays and the error
    // code is 100 instead of that of a run.
    std::string out = captured([&] { EXPECT_FALSE(w.isFeasible({}, false)); });
    EXPECT_EQ(w.definition, "kept");
    EXPECT_EQ(w.lastResult.errorCode, 100);
    EXPECT_NE(out.find("sdpsol_wrapper-warning"), std::string::npos);
}

TEST_F(Texts, VariableAndConstraintSections)
{
    std::string defs = w.intforce_basic_defs({0.5, 1, -0.25, 2, 3, 4}, {3, 3}, 6, 1);
    EXPECT_EQ(defs, "BIGM=300000;\nvariable z0;\nx0=0.5*z0;\nx1=1*z0;\nx2=-0.25*z0;\nx3=2*z0;\nx4=3*z0;\nx5=4*z0;\n");
    // The base is read row after row: with two columns, entries 0 and 1 belong to x0 and entries 2
    // and 3 to x1. A negative factor simply follows the plus sign, as in +-0.25*z1.
    EXPECT_EQ(w.intforce_basic_defs({0.5, -0.25, 1, 2}, {1, 1}, 2, 2),
              "BIGM=300000;\nvariable z0;\nvariable z1;\nx0=0.5*z0+-0.25*z1;\nx1=1*z0+2*z1;\n");
    // A type 3 contact owns three components, the last one normal, and gets the friction matrix
    // with mu on its diagonal. The bounds are taken in pairs, lower before upper.
    EXPECT_EQ(w.intforce_basic_constr({3}, {0.5}, {-1, 2, -3, 4, 0.5, 6}, 3, 1),
              "P0=[\nx2*0.5,0,x0;\n0,x2*0.5,x1;\nx0,x1,x2*0.5\n];\n"
              "x0>-1;\nx0<2;\nx1>-3;\nx1<4;\nx2>0.5;\nx2<6;\n");
    std::string out = captured([&] {
        // The type is also the number of components. Type 2 gets no matrix but still takes up x1
        // and x2, so the contact after it starts at x3 and keeps its own number in P2.
        EXPECT_EQ(w.intforce_basic_constr({1, 2, 1}, {0, 0, 0}, bounds(4), 4, 1),
                  "P0=x0;\nP2=x3;\nx0>-10;\nx0<10;\nx1>-10;\nx1<10;\nx2>-10;\nx2<10;\nx3>-10;\nx3<10;\n");
    });
    EXPECT_EQ(out, "Warning, unknown friction type 2\n");
    EXPECT_TRUE(w.isInVector(2, {1, 2}));
    EXPECT_FALSE(w.isInVector(3, {1, 2}));
}

TEST_F(Texts, BuilderTexts)
{
    const std::vector<double> base6(6, 1.0);
    // One friction contact: no zeros blocks.
    captured([&] { w.internalForceExists({1, 2, 3}, {3}, {0.5}, bounds(3)); });
    EXPECT_NE(w.definition.find("\n[P0]>0;\n"), std::string::npos) << w.definition;
    // Types 3 and 1.
    captured([&] { w.internalForceExists({1, 2, 3, 4}, {3, 1}, {0.5, 0}, bounds(4)); });
    EXPECT_NE(w.definition.find("\n[P0,zeros(3,1);\nzeros(1,3),P1]>0;\n"), std::string::npos) << w.definition;
    // Types 3, 1, 3.
    captured([&] { w.internalForceExists(std::vector<double>(7, 1), {3, 1, 3}, {0.5, 0, 0.5}, bounds(7)); });
    // The blocks stand on the diagonal, and the zeros on each side of a block are merged into one
    // rectangle. With 3 + 1 + 3 = 7 components, the first row of blocks is P0 followed by
    // zeros(3,4).
    EXPECT_NE(w.definition.find("[P0,zeros(3,4);\nzeros(1,3),P1,zeros(1,3);\nzeros(3,4),P2]>0;\n"), std::string::npos);

    // Three friction contacts and one without: sum of three over 3, plus the fourth.
    captured([&] { w.internalForceMaximizeAll(std::vector<double>(10, 1), {3, 3, 3, 1}, {1, 1, 1, 0}, bounds(10), nullptr); });
    EXPECT_EQ(w.definition.rfind("variable epsilon0;\nvariable epsilon1;\nvariable epsilon2;\nvariable epsilon3;\nBIGM=300000;\n", 0), 0u);
    EXPECT_NE(w.definition.find("epsilon0>0;\nepsilon1>0;\nepsilon2>0;\nepsilon3>0;\n[P0,zeros(3,7);"), std::string::npos);
    // Subtracting epsilon times the identity turns each epsilon into a lower limit for the
    // smallest eigenvalue of its block, that is, a margin to the cone. The divisor is the number
    // of contacts less one, but at least 1: four contacts give 3 here, a single one gives 1 below.
    EXPECT_NE(w.definition.find("zeros(1,9),P3] - \n[epsilon0*eye(3),zeros(3,7);\nzeros(3,3),epsilon1*eye(3),zeros(3,4);\n"
                                "zeros(3,6),epsilon2*eye(3),zeros(3,1);\nzeros(1,9),epsilon3] > 0;\n"
                                "maximize objective=((0+epsilon0+epsilon1+epsilon2)/3)+epsilon3;\n"),
              std::string::npos) << w.definition;
    // A single contact: the average over one, never a division by zero.
    captured([&] { w.internalForceMaximizeAll({1, 2, 3}, {3}, {0.5}, bounds(3), nullptr); });
    EXPECT_NE(w.definition.find("maximize objective=((0+epsilon0)/1);\n"), std::string::npos) << w.definition;
    captured([&] { w.internalForceMaximizeFrictionContacts({1, 2, 3}, {3}, {0.5}, bounds(3), nullptr); });
    EXPECT_NE(w.definition.find("[P0] - \n[epsilon0*eye(3)] > 0;\nmaximize objective=(0+epsilon0)/1;\n"), std::string::npos)
        << w.definition;
    captured([&] { w.internalForceMaximizeFrictionContacts(std::vector<double>(4, 1), {3, 1}, {0.5, 0}, bounds(4), nullptr); });
    EXPECT_EQ(w.definition.rfind("variable epsilon0;\nBIGM=300000;\n", 0), 0u);
    // This builder gives the contact without friction no epsilon but the constant 1 in its place,
    // so its force has to stay above 1 and does not enter the objective.
    EXPECT_NE(w.definition.find("epsilon0>0;\n[P0,zeros(3,1);\nzeros(1,3),P1] - \n[epsilon0*eye(3),zeros(3,1);\nzeros(1,3),1] > 0;\n"
                                "maximize objective=(0+epsilon0)/1;\n"),
              std::string::npos) << w.definition;

    // Individual: an invalid entry is left out but counts in the divisor;
    // a friction contact at offset 4 maximises x6.
    std::string out = captured([&] {
        w.internalForceMaximizeIndividual(std::vector<double>(7, 1), {3, 1, 3}, {0.5, 0, 0.5}, bounds(7), {2, 9, 1});
    });
    EXPECT_EQ(out.rfind("sdpsol_wrapper-warning: defined Contact to maximize does not exist, maxContact 9\n---", 0), 0u);
    // The epsilons are declared in the order of the request, 2 before 1, and not in the order of
    // the contacts.
    EXPECT_EQ(w.definition.rfind("variable epsilon2;\nvariable epsilon1;\nBIGM=300000;\n", 0), 0u) << w.definition;
    EXPECT_NE(w.definition.find("epsilon2>0;\nepsilon1>0;\n[P0,"), std::string::npos);
    // A requested friction contact adds its normal force to the objective: contact 2 starts at
    // offset 3 + 1 = 4, so that is x6. Its epsilon still keeps it inside the cone. The
    // frictionless contact adds its epsilon, and the contact not asked for gets a block of zeros.
    // The divisor 3 is the length of the request.
    EXPECT_NE(w.definition.find("[zeros(3,3),zeros(3,4);\nzeros(1,3),epsilon1,zeros(1,3);\nzeros(3,4),epsilon2*eye(3)] > 0;\n"
                                "maximize objective=(0+x6+epsilon1)/3;\n"),
              std::string::npos) << w.definition;
    captured([&] { w.internalForceMaximizeIndividual({1, 2, 3}, {3}, {0.5}, bounds(3), {}); });
    // An empty request leaves nothing to maximise, so the problem only asks whether the forces
    // exist.
    EXPECT_EQ(w.definition.find("maximize"), std::string::npos);
    EXPECT_NE(w.definition.find("[P0] - \n[zeros(3,3)] > 0;\n"), std::string::npos);

    captured([&] { w.internalForceMaximizePointContact(std::vector<double>(4, 1), {3, 1}, {0.5, 0}, bounds(4), 1); });
    EXPECT_EQ(w.definition.rfind("variable epsilon;\nBIGM=300000;\n", 0), 0u);
    // With one contact to maximise, the single epsilon is subtracted within that contact's own
    // block and no second matrix is needed. A frictionless contact loses the plain epsilon, one
    // with friction epsilon times the identity, as in the next case.
    EXPECT_NE(w.definition.find("epsilon>0;\n[P0,zeros(3,1);\nzeros(1,3),P1-epsilon] > 0;\nmaximize objective=epsilon;\n"),
              std::string::npos) << w.definition;
    captured([&] { w.internalForceMaximizePointContact(std::vector<double>(4, 1), {3, 1}, {0.5, 0}, bounds(4), 0); });
    EXPECT_NE(w.definition.find("[P0-epsilon*eye(3),zeros(3,1);\nzeros(1,3),P1] > 0;\n"), std::string::npos);
}

TEST_F(Texts, SizeWarningsAndUnknownTypes)
{
    std::string out = captured([&] { w.internalForceExists(std::vector<double>(7, 1), {3}, {0.5}, bounds(3)); });
    // Seven entries for three components give 7 / 3 = 2 columns in integer division. The leftover
    // entry is reported and the problem is still built with z0 and z1.
    EXPECT_EQ(out.rfind("iFE-warning: Error calculation Nullspace size; size of Base is 7,sum_cdim is 3\n", 0), 0u) << out;
    EXPECT_NE(w.definition.find("variable z0;\nvariable z1;\nx0=1*z0+1*z1;\n"), std::string::npos);
    out = captured([&] { w.internalForceMaximizeIndividual(std::vector<double>(7, 1), {3}, {0.5}, bounds(3), {0}); });
    EXPECT_EQ(out.rfind("sdpsol_wrapper-warning: Error calculation Nullspace size; size of Base is 7,sum_cdim is 3\n", 0), 0u);
    out = captured([&] { w.internalForceMaximizeAll(std::vector<double>(5, 1), {3, 2}, {0.5, 0.5}, bounds(5), nullptr); });
    EXPECT_NE(out.find("Warning, unknown friction type 2\n"), std::string::npos);
    EXPECT_NE(out.find("unknown friction type 2\n"), std::string::npos);
    out = captured([&] { w.internalForceMaximizePointContact(std::vector<double>(5, 1), {3, 2}, {0.5, 0.5}, bounds(5), 1); });
    EXPECT_NE(out.find("unknow contact type 2\n"), std::string::npos);
}

TEST_F(Texts, ProblemsWithoutComponentsOrEntriesAreRefused)
{
    // The last field is a number of components, which the bounds helper turns into twice as many
    // limits.
    struct Case { std::vector<double> base; std::vector<int> types; std::vector<double> friction; std::size_t bounds; };
    const Case cases[] = {
        {{1, 2, 3}, {}, {}, 0},              // no contacts: D = 0
        {{1, 2, 3}, {0}, {0.5}, 0},          // D = 0
        {{1, 2}, {3}, {0.5}, 3},             // fewer base entries than D: nZ = 0
        {{1, 2, 3}, {3}, {}, 3},             // no friction coefficient
        {{1, 2, 3}, {3}, {0.5}, 2},          // too few bounds
    };
    for (const Case &c : cases) {
        // Both this text and the epsilons preset to 7 must survive, which shows that a refused
        // problem changes neither the definition nor the caller's vector.
        w.definition = "kept";
        std::vector<double> eps(c.types.size(), 7.0);
        std::string out = captured([&] {
            EXPECT_EQ(w.internalForceExists(c.base, c.types, c.friction, bounds(c.bounds)), 0.0f);
            EXPECT_EQ(w.internalForceMaximizeAll(c.base, c.types, c.friction, bounds(c.bounds), &eps), 0.0f);
            EXPECT_EQ(w.internalForceMaximizeFrictionContacts(c.base, c.types, c.friction, bounds(c.bounds), &eps), 0.0f);
            EXPECT_EQ(w.internalForceMaximizeIndividual(c.base, c.types, c.friction, bounds(c.bounds), {0}), 0.0f);
            EXPECT_EQ(w.internalForceMaximizePointContact(c.base, c.types, c.friction, bounds(c.bounds), 0), 0.0f);
        });
        EXPECT_EQ(w.definition, "kept");
        // 100 and not a code from 0 to 4: the solver was not started.
        EXPECT_EQ(w.lastResult.errorCode, 100);
        EXPECT_EQ(eps, std::vector<double>(c.types.size(), 7.0));
        EXPECT_NE(out.find("sdpsol_wrapper-warning: "), std::string::npos);
    }
}

TEST(SdpsolIntforce, MatrixInequalitiesSolved)
{
    sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    // The matrix has the eigenvalues 1 + x and 1 - x, so x = 0 satisfies the strict form as well
    // as the weak one.
    EXPECT_TRUE(w.isFeasible({{{1, 0}, {0, 1}}, {{0, 1}, {1, 0}}}, false));
    EXPECT_TRUE(w.isFeasible({{{1, 0}, {0, 1}}, {{0, 1}, {1, 0}}}, true));
    // diag(-1 + x, -1 - x) is never semidefinite.
    EXPECT_FALSE(w.isFeasible({{{-1, 0}, {0, -1}}, {{1, 0}, {0, -1}}}, false));
    // The false above is therefore an answer of the solver and not a failed run, which would
    // return false too.
    EXPECT_EQ(w.lastResult.errorCode, 0);
    // [[1,0],[0,0]] + x [[0,0],[0,1]] >= 0 holds; > 0 needs x > 0 and holds too.
    EXPECT_TRUE(w.isFeasible({{{1, 0}, {0, 0}}, {{0, 0}, {0, 1}}}, true));
    // Without a variable the eigenvalues are fixed at 1 and 0: not positive definite, but
    // semidefinite, as the next line expects.
    EXPECT_FALSE(w.isFeasible({{{1, 0}, {0, 0}}}, true));
    EXPECT_TRUE(w.isFeasible({{{1, 0}, {0, 0}}}, false));
}

TEST(SdpsolIntforce, ThreeFrictionalContactsHoldInternalForces)
{
    Grasp g;
    const std::vector<double> B = g.base();
    // The base spans internal forces: zero wrench.
    for (int k = 0; k < 3; ++k) {
        std::vector<double> col;
        for (int j = 0; j < 9; ++j) col.push_back(B[static_cast<std::size_t>(3 * j + k)]);
        // Asserted first, because the wrench checks on the solved forces mean nothing if the base
        // itself produces a wrench.
        for (double v : g.wrench(col)) ASSERT_NEAR(v, 0, 1e-12);
    }
    const std::vector<int> types = {3, 3, 3};
    const std::vector<double> mu = {0.5, 0.5, 0.5};
    std::vector<double> bounds;
    for (int j = 0; j < 9; ++j) {
        bounds.push_back(-10);
        bounds.push_back(10);
    }
    sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    EXPECT_EQ(w.internalForceExists(B, types, mu, bounds), 1.0f);
    std::vector<double> x = forces(w.lastResult, B);
    expectInsideCones(x, 0.5, 0.0);
    for (double v : g.wrench(x)) EXPECT_NEAR(v, 0, 1e-4);  // base written to six digits

    // Largest margins: every normal force at its bound 10, no tangential force,
    // epsilon_i = 0.5 * 10; the objective divides their sum by 3 - 1.
    std::vector<double> eps(3, 0.0);
    float objective = w.internalForceMaximizeAll(B, types, mu, bounds, &eps);
    // Asserted because the lookups by name below throw when there is no result.
    ASSERT_EQ(w.lastResult.errorCode, 0);
    // Three margins of 5 add up to 15, and 15 / 2 = 7.5.
    EXPECT_NEAR(objective, 7.5, 1e-3);
    auto v = values(w.lastResult);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(eps[static_cast<std::size_t>(i)], 5.0, 1e-3);
        // Exact equality holds because the returned epsilons are the parsed values themselves,
        // without further arithmetic.
        EXPECT_EQ(eps[static_cast<std::size_t>(i)], v.at("epsilon" + std::to_string(i)));
    }
    x = forces(w.lastResult, B);
    // The margin reaches 0.5 * 10 - 0 = 5 when the normal force is at its bound and the tangential
    // force vanishes; 4.99 leaves room for the solver's tolerance.
    expectInsideCones(x, 0.5, 4.99);
    for (double v2 : g.wrench(x)) EXPECT_NEAR(v2, 0, 1e-4);
    for (double f : x) {
        EXPECT_GE(f, -10 - 1e-5);
        EXPECT_LE(f, 10 + 1e-5);
    }

    eps.assign(3, 0.0);
    EXPECT_GT(w.internalForceMaximizeFrictionContacts(B, types, mu, bounds, &eps), 7.4f);
    for (double e : eps) EXPECT_GT(e, 4.9);

    // The normal force of contact 1 (x5) as large as the bounds allow.
    float normal = w.internalForceMaximizeIndividual(B, types, mu, bounds, {1});
    // With one contact requested, the objective is its normal force divided by 1, so the return
    // value is x5 itself.
    EXPECT_NEAR(normal, 10.0, 1e-3);
    x = forces(w.lastResult, B);
    EXPECT_NEAR(x[5], 10.0, 1e-3);
    for (double v2 : g.wrench(x)) EXPECT_NEAR(v2, 0, 1e-4);

    // A single margin is limited by the bound on the normal force in the same way: 0.5 * 10 = 5.
    EXPECT_NEAR(w.internalForceMaximizePointContact(B, types, mu, bounds, 2), 5.0, 1e-3);
}

TEST(SdpsolIntforce, InfeasibleContactsReturnZero)
{
    Grasp g;
    const std::vector<double> B = g.base();
    // Normal forces must be negative: no force lies inside a cone.
    std::vector<double> bounds;
    for (int j = 0; j < 9; ++j) {
        // Every third component is a normal force and is confined to the range -5 to -1. mu*c is
        // then negative, and no tangential force can make up for that.
        bounds.push_back(j % 3 == 2 ? -5 : -10);
        bounds.push_back(j % 3 == 2 ? -1 : 10);
    }
    sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    const std::vector<int> types = {3, 3, 3};
    const std::vector<double> mu = {0.5, 0.5, 0.5};
    EXPECT_EQ(w.internalForceExists(B, types, mu, bounds), 0.0f);
    // The run itself succeeded, so the 0 above means that no forces exist and not that the solver
    // failed.
    EXPECT_EQ(w.lastResult.errorCode, 0);
    EXPECT_FALSE(w.lastResult.feasible);
    std::vector<double> eps = {1, 2, 3};
    EXPECT_EQ(w.internalForceMaximizeAll(B, types, mu, bounds, &eps), 0.0f);
    // Without a feasible result the caller's vector keeps its old contents.
    EXPECT_EQ(eps, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(w.internalForceMaximizeIndividual(B, types, mu, bounds, {0}), 0.0f);
    EXPECT_EQ(w.internalForceMaximizePointContact(B, types, mu, bounds, 0), 0.0f);
}

// Forces that balance a given wrench (weight along -z, torque about z):
// x = x_p + B z, with x_p the share of the load each contact takes by friction.
TEST(SdpsolIntforce, ForcesBalanceAGivenWrench)
{
    Grasp g;
    const std::vector<double> B = g.base();
    const double weight = 1.0, torque = 0.2, mu = 0.5;
    // This is what acts on the object, so the contact forces have to produce the opposite: 1 along
    // z and a torque of 0.2.
    const std::array<double, 6> load = {0, 0, -weight, 0, 0, -torque};
    std::vector<double> xp(9, 0.0);
    for (int i = 0; i < 3; ++i) {
        // At radius 1 a tangential force of 0.2 / 3 at each contact adds up to the torque 0.2. The
        // vertical shares of 1/3 carry the weight, and their own torques cancel because the
        // contacts are evenly spaced.
        xp[static_cast<std::size_t>(3 * i)] = torque / 3;
        xp[static_cast<std::size_t>(3 * i + 1)] = weight / 3;
    }
    std::ostringstream d;
    d << "variable z0;\nvariable z1;\nvariable z2;\nvariable e;\n";
    for (int j = 0; j < 9; ++j) {
        // Adding any combination of base columns leaves the wrench of the fixed part unchanged, so
        // the solver is free to choose z for the margin alone.
        d << "x" << j << "=" << xp[static_cast<std::size_t>(j)];
        for (int k = 0; k < 3; ++k) d << "+" << B[static_cast<std::size_t>(3 * j + k)] << "*z" << k;
        d << ";\n";
    }
    for (int i = 0; i < 3; ++i) {
        int o = 3 * i;
        d << "P" << i << "=[x" << o + 2 << "*" << mu << ",0,x" << o << ";0,x" << o + 2 << "*" << mu << ",x" << o + 1
          << ";x" << o << ",x" << o + 1 << ",x" << o + 2 << "*" << mu << "];\n";
        // One e is shared by all contacts and thus measures the smallest margin. The limit of 3 on
        // the normal force is needed because squeezing harder would otherwise raise e without end.
        d << "P" << i << "-e*eye(3)>=0;\nx" << o + 2 << "<=3;\n";
    }
    d << "maximize margin=e;\n";
    sdpsol_wrapper w("sdpsol", "sdpsol.in", "sdpsol.out");
    w.definition = d.str();
    ASSERT_EQ(w.run(), 0);
    ASSERT_TRUE(w.lastResult.feasible);
    auto v = values(w.lastResult);
    std::vector<double> x;
    for (int j = 0; j < 9; ++j) x.push_back(v.at("x" + std::to_string(j)));
    std::array<double, 6> total = g.wrench(x);
    // The contact wrench and the load must cancel; the tolerance covers the rounding of the
    // written numbers and of the solver.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(total[static_cast<std::size_t>(k)] + load[static_cast<std::size_t>(k)], 0, 1e-4) << k;
    expectInsideCones(x, mu, 0.1);
    // Equal normal forces of 3 already reach about 0.5 * 3 - 0.34 = 1.16, where 0.34 is the length
    // of the tangential share (0.067, 0.333), so 0.1 is a loose lower limit.
    EXPECT_GT(w.lastResult.objective, 0.1);
}
