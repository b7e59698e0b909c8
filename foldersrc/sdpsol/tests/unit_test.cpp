// The solver unit on the runtime alone: its method tree, the conversions of
// its pins, the wrong-size paths and real solves through our solver program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sdpsol_wrapper.h"
#include "vok_sdpsol.h"

namespace {

// Entry k here belongs to row k of the `expected` table in MethodTree, whose loop bound of 11 is
// written out. A method added to the tree needs a change in all three places.
const char *const kMethods[] = {"General:Set_Definition", "General:Set_Params",   "General:Run_Sdpsol",
                                "General:Get_Default_Params", "General:Get_Result", "Is_Feasible",
                                "IntForce:Exists",        "IntForce:Maximize_Individual",
                                "IntForce:Maximize_PointCont", "IntForce:Maximize_FrictConts",
                                "IntForce:Maximize_All"};

// The handler is a plain function with no access to the fixture, so the messages are kept at
// namespace scope. SetUp clears them, which lets a test check an exact count.
std::vector<std::string> g_messages;
void record(const char *text) { g_messages.push_back(text ? text : ""); }

// Three frictional contacts 120 degrees apart on a circle, squeezing the
// object between them: the one internal force pushes every normal equally.
const std::vector<float> kSqueezeBase = {0, 0, 1, 0, 0, 1, 0, 0, 1};
const std::vector<float> kHalf = {0.5f, 0.5f, 0.5f};
const std::vector<float> kThreeTypes = {3, 3, 3};
// Each component gets a lower and an upper bound, so bounds(9) has 18 elements. That is where the
// 18 elements expected of the epsilon outputs come from.
std::vector<float> bounds(int components)
{
    std::vector<float> b;
    for (int j = 0; j < components; ++j) {
        b.push_back(-10);
        b.push_back(10);
    }
    return b;
}

std::vector<double> doubles(const std::vector<float> &v) { return {v.begin(), v.end()}; }
// The range constructor converts every element to int and drops a fraction, as the unit does when
// it reads an integer list.
std::vector<int> ints(const std::vector<float> &v) { return {v.begin(), v.end()}; }

// Each test starts with a root of its own. The solver units and the sources made by feed hang
// below `top`, so a test may leave them there for TearDown.
struct SolverUnit : ::testing::Test {
    unitptr top = nullptr;

    void SetUp() override
    {
        vok_init();
        vok_set_batchmode(1);
        set_vok_errorhandler(record, nullptr);
        // Cleared after the runtime is set up and before the root is made, so whatever
        // initialisation reported does not count in the test.
        g_messages.clear();
        top = void_unit(0, 0, ROOT);
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override
    {
        // The handler is still installed while the tree is removed, so messages from the removal
        // go to `record` too.
        remove_unit(top);
        set_vok_errorhandler(nullptr, nullptr);
    }

    // A solver unit; "/bin/true" writes no result, so the definitions can be
    // checked without a solve.
    unitptr make(const char *command = "sdpsol")
    {
        unitptr u = sdpsol(top, command, "sdpsol.in", "sdpsol.out");
        EXPECT_NE(u, nullptr);
        return u;
    }
    static sdpsol_wrapper &wrapper(unitptr u) { return *static_cast<sdpsol_wrapper *>(u->object); }
    static unitptr method(unitptr u, const char *path)
    {
        // The path is looked up relative to the solver unit. The check is an EXPECT because an
        // ASSERT cannot stand in a function that returns a value; callers still get the null
        // pointer.
        unitptr m = find_unit_by_name(path, u, 0);
        EXPECT_NE(m, nullptr) << path;
        return m;
    }

    // A unit whose dynamic output (of the input's type) feeds input `field`.
    void feed(unitptr m, int field, const std::vector<float> &values)
    {
        // The type is taken from the input itself, so the same helper serves the float lists and
        // the integer list of contact types.
        const char *type = m->inp[field]->pins[0]->tname;
        unitptr src = primitive_unit(VOK_OUT, VOK_TYPED, type, VOK_HOST, top);
        ASSERT_NE(src, nullptr);
        void *buf = nullptr;
        if (!values.empty()) {
            // Both element types take 4 bytes, so one size fits either, and the first letter of
            // the type name chooses the conversion. With no values the buffer stays null and the
            // count is 0, which is how the tests present an empty input.
            buf = std::malloc(values.size() * 4);
            for (std::size_t i = 0; i < values.size(); ++i)
                if (type[0] == 'I') static_cast<int32_t *>(buf)[i] = static_cast<int32_t>(values[i]);
                else static_cast<float *>(buf)[i] = values[i];
        }
        vok_reassign(src, 0, 0, static_cast<int>(values.size()), buf);
        vok_pin *r = m->inp[field]->pins[0];
        // An input that is fed a second time must first lose its old writer. IntForceWrongSizes
        // relies on this when it replaces a full list with an empty one.
        if (r->writer) unjoin_pq(r->writer, r);
        ASSERT_GE(join(src, m, vok_selector{0, 1}, vok_selector{field, 0}, 0, 0), 0);
    }
    // The arguments follow the pin order, with the contact types last as input 3. The wrapper's
    // own operations take the types second, so the two orders must not be mixed up.
    void feedContacts(unitptr m, const std::vector<float> &base, const std::vector<float> &friction,
                      const std::vector<float> &bnds, const std::vector<float> &types)
    {
        feed(m, 0, base);
        feed(m, 1, friction);
        feed(m, 2, bnds);
        feed(m, 3, types);
    }
    // A reference, so that a test can assign to the pin directly, as in `in(m, 0) = 2`.
    static float &in(unitptr m, int field, int pin = 0) { return *vok_inp_cell(m, field, pin); }
    static float out(unitptr m, int field, int pin = 0) { return *vok_out_cell(m, field, pin); }
    // Copies the elements, so the returned list does not change when the method runs again. An
    // output without an array or buffer reads as an empty list, which is how the tests recognise
    // cleared values.
    static std::vector<float> list(unitptr m, int field)
    {
        auto *d = static_cast<vok_dynarray *>(m->out[field]->pins[0]->val);
        if (!d || !d->buf) return {};
        auto *f = static_cast<float *>(d->buf);
        return {f, f + d->count};
    }
    // Runs a method; what it wrote on standard error.
    static std::string run(unitptr m)
    {
        // Both captures must be ended again before the next run can start its own. The standard
        // output is dropped, while the error text is returned whole, so a test can also require
        // that nothing was written. The status must be 0 on the wrong-size paths as well.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(exec_unit(m), 0);
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SolverUnit, MethodTree)
{
    unitptr u = make();
    EXPECT_STREQ(u->label, "sdpsol");
    EXPECT_NE(u->flags & VOK_F_EXPORTS_METHODS, 0u);
    // The queue ends at once: executing the unit runs no method.
    ASSERT_NE(u->first, nullptr);
    EXPECT_TRUE(vok_is_return_unit(u->first));
    for (const char *group : {"General", "IntForce"}) {
        unitptr g = method(u, group);
        EXPECT_NE(g->flags & VOK_F_EXPORTS_METHODS, 0u);
        EXPECT_EQ(g->object, u->object);
    }
    // The formats of all fields joined into one string, so a single comparison covers their
    // number, order, type and size. Set_Params, for example, must give "s6;": one scalar field
    // with six pins.
    struct Fields {
        std::string in, out;
    };
    auto fields = [](unitptr m) {
        Fields f;
        for (int k = 0; k < m->ninp; ++k) f.in += std::string(fmt_of_f(m->inp[k])) + ";";
        for (int k = 0; k < m->nout; ++k) f.out += std::string(fmt_of_f(m->out[k])) + ";";
        return f;
    };
    const std::string text = "t" + std::to_string(SDPSOL_DEFINITION_SIZE) + ";";
    // `result` is shared by Get_Result and Is_Feasible, and `contacts` heads the inputs of all
    // five IntForce methods.
    const std::string result = "s1;<F>;s1;s1;", contacts = "<F>;<F>;<F>;<I>;";
    const Fields expected[] = {{text, ""},
                               {"s6;", ""},
                               {"", "s1;"},
                               {"", "s6;"},
                               {"", result},
                               {"s1;<F>;s1;", result},
                               {contacts, "s1;"},
                               {contacts + "<I>;", "s1;s1;"},
                               {contacts + "s1;", "s1;s1;"},
                               {contacts, "s1;s1;<F>;"},
                               {contacts, "s1;s1;<F>;"}};
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(kMethods[k]);
        unitptr m = method(u, kMethods[k]);
        // Stops the test here, because the next lines read through the pointer.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->object, u->object);
        Fields f = fields(m);
        EXPECT_EQ(f.in, expected[k].in);
        EXPECT_EQ(f.out, expected[k].out);
    }
    // The wrapper is made from the three texts.
    EXPECT_EQ(wrapper(u).commandLine, "sdpsol -q -o sdpsol.out sdpsol.in");
    // Executing the unit itself leaves the result untouched.
    EXPECT_EQ(exec_unit(u), 0);
    // -1 is the error code of a result before any run, so finding it here shows that the solver
    // was not started.
    EXPECT_EQ(wrapper(u).lastResult.errorCode, -1);
}

TEST_F(SolverUnit, IllegalHost)
{
    // A zeroed int stands in for a unit pointer. The call must refuse it with exactly one message
    // and must not leave a new unit below `top`.
    int dead = 0;
    EXPECT_EQ(sdpsol(reinterpret_cast<unitptr>(&dead), "sdpsol", "a", "b"), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(top->first, nullptr);
}

TEST_F(SolverUnit, GeneralMethods)
{
    unitptr u = make();
    sdpsol_wrapper &w = wrapper(u);
    unitptr set = method(u, "General:Set_Definition");
    VokInpStrCpy(set, 0, 0, "variable x;\nx>=1;\nx<=2;\nmaximize o=x;\n");
    run(set);
    EXPECT_EQ(w.definition, "variable x;\nx>=1;\nx<=2;\nmaximize o=x;\n");
    // A pin without a text leaves the definition as it is.
    vok_pin *p = set->inp[0]->pins[0];
    void *text = p->val;
    // The pin's own text pointer is put aside and restored after the run, because later steps copy
    // another text into this same pin.
    p->val = nullptr;
    run(set);
    p->val = text;
    EXPECT_EQ(w.definition, "variable x;\nx>=1;\nx<=2;\nmaximize o=x;\n");

    // The parameters head the definition; MAXITER 99.9 is 99.
    unitptr params = method(u, "General:Set_Params");
    const float values[6] = {5, 50, 99.9f, 1e-7f, 2e-7f, 1000};
    for (int k = 0; k < 6; ++k) in(params, 0, k) = values[k];
    run(params);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // prefix ends with the first line of the old definition, which shows that the parameters were
    // put before it and did not replace it.
    EXPECT_EQ(w.definition.rfind("NU=5;\nGAMMA=50;\nMAXITER=99;\nABSTOL=1e-07;\nRELTOL=2e-07;\nBIGM=1000;\nvariable x;\n", 0),
              0u)
        << w.definition;

    unitptr defaults = method(u, "General:Get_Default_Params");
    run(defaults);
    // These differ from all six values set above, so the method must return the defaults and not
    // the parameters in use.
    const float expected[6] = {10, 100, 100, 4.4e-6f, 4.4e-6f, 15000};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(out(defaults, 0, k), expected[k]) << k;

    // Before any run the result has no values.
    unitptr get = method(u, "General:Get_Result");
    run(get);
    EXPECT_EQ(out(get, 0), 0);
    EXPECT_TRUE(list(get, 1).empty());
    EXPECT_EQ(out(get, 3), -1);

    unitptr solve = method(u, "General:Run_Sdpsol");
    run(solve);
    EXPECT_EQ(out(solve, 0), 0);
    run(get);
    EXPECT_EQ(out(get, 0), 1);
    // The program maximizes x between 1 and 2, so the objective and the single value are both 2,
    // within the solver's tolerance.
    EXPECT_NEAR(out(get, 2), 2, 1e-4);
    EXPECT_EQ(out(get, 3), 0);
    ASSERT_EQ(list(get, 1).size(), 1u);
    EXPECT_NEAR(list(get, 1)[0], 2, 1e-4);

    // A failed run leaves no values behind.
    VokInpStrCpy(set, 0, 0, "variable x; x>=;");
    run(set);
    run(solve);
    EXPECT_EQ(out(solve, 0), 2);
    run(get);
    EXPECT_EQ(out(get, 0), 0);
    EXPECT_TRUE(list(get, 1).empty());
    EXPECT_EQ(out(get, 2), 0);
    EXPECT_EQ(out(get, 3), 2);
}

TEST_F(SolverUnit, IsFeasibleMatrices)
{
    struct Case {
        float matrices;
        int values;
        float strict;
        const char *definition;  // null: the wrong-size path
    };
    // The size is the root of values / matrices, both steps rounded down. For 2 matrices, 18
    // values give 9 and size 3; 20 values give 10 and again size 3, with the last two unused. 2.9
    // counts as 2 matrices, and 3 values for one matrix give size 1. The last four cases fail: 0.5
    // truncates to 0, 3 exceeds the 2 values, and 0 and -1 are not positive.
    const Case cases[] = {
        {2, 18, 1, "P0=[0,1,2;3,4,5;6,7,8];\nP1=[9,10,11;12,13,14;15,16,17];\nvariable x1;\nP=P0+P1*x1;\nP>0;\n"},
        {2, 20, 0, "P0=[0,1,2;3,4,5;6,7,8];\nP1=[9,10,11;12,13,14;15,16,17];\nvariable x1;\nP=P0+P1*x1;\nP>=0;\n"},
        {2.9f, 8, 0, "P0=[0,1;2,3];\nP1=[4,5;6,7];\nvariable x1;\nP=P0+P1*x1;\nP>=0;\n"},
        {1, 3, 0, "P0=[0];\nP=P0;\nP>=0;\n"},
        {0.5f, 18, 0, nullptr},
        {3, 2, 0, nullptr},
        {0, 4, 0, nullptr},
        {-1, 4, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.matrices << " matrices, " << c.values << " values");
        unitptr u = make("/bin/true");
        unitptr m = method(u, "Is_Feasible");
        std::vector<float> values;
        // Counting up from 0 makes each number in the definition show which input element it came
        // from.
        for (int k = 0; k < c.values; ++k) values.push_back(static_cast<float>(k));
        feed(m, 1, values);
        in(m, 0) = c.matrices;
        in(m, 2) = c.strict;
        // A marker text: the wrong-size path must leave it alone, and the normal path must replace
        // it.
        wrapper(u).definition = "before";
        std::string err = run(m);
        if (c.definition) {
            EXPECT_EQ(wrapper(u).definition, c.definition);
            EXPECT_EQ(err, "");
            // No particular code is required of a command that writes no result; the output only
            // has to agree with the wrapper.
            EXPECT_EQ(out(m, 3), wrapper(u).lastResult.errorCode);
        } else {
            EXPECT_EQ(err, "sdpsol warning: is_feasible could not be executed because of wrong input dimensions.\n");
            EXPECT_EQ(wrapper(u).definition, "before");
            EXPECT_EQ(out(m, 0), 0);
            EXPECT_TRUE(list(m, 1).empty());
            EXPECT_EQ(out(m, 2), 0);
            EXPECT_EQ(out(m, 3), 100);
            EXPECT_EQ(wrapper(u).lastResult.errorCode, 100);
        }
        remove_unit(u);
    }

    // Solved: I + x [[0,1],[1,0]] >= 0 holds for x = 0; a wrong size after it
    // empties the values.
    unitptr u = make();
    unitptr m = method(u, "Is_Feasible");
    feed(m, 1, {1, 0, 0, 1, 0, 1, 1, 0});
    in(m, 0) = 2;
    run(m);
    EXPECT_EQ(out(m, 0), 1);
    EXPECT_EQ(out(m, 3), 0);
    EXPECT_FALSE(list(m, 1).empty());
    // More matrices than the 8 values still joined to input 1, so the run is refused.
    in(m, 0) = 9;
    run(m);
    EXPECT_EQ(out(m, 0), 0);
    EXPECT_TRUE(list(m, 1).empty());
    EXPECT_EQ(out(m, 3), 100);
}

// Every IntForce method hands its pins to the wrapper in the wrapper's order
// (the contact types second): the unit's definition is the direct call's.
TEST_F(SolverUnit, IntForceArgumentOrder)
{
    // The base and the bounds have the same length but different values. Swapping them would still
    // pass the unit's test for empty inputs, but it would show in the definition.
    const std::vector<float> base = {1, 2, 3, 4, -0.5f, 0.25f, 1, 2}, friction = {0.5f, 0.7f}, types = {3, 1};
    const std::vector<float> bnds = {-1, 1, -2, 2, -3, 3, -4, 4};
    struct Case {
        const char *path;
        std::function<void(sdpsol_wrapper &)> direct;
        std::vector<float> extra;  // input 4
    };
    const auto B = doubles(base), F = doubles(friction), L = doubles(bnds);
    const auto T = ints(types);
    std::vector<double> eps(2, 0.0);
    // The extra input of Maximize_PointCont is 1.9 while the direct call names contact 1, so this
    // case also checks that the pin is truncated and not rounded.
    const Case cases[] = {
        {"IntForce:Exists", [&](sdpsol_wrapper &w) { w.internalForceExists(B, T, F, L); }, {}},
        {"IntForce:Maximize_Individual",
         [&](sdpsol_wrapper &w) { w.internalForceMaximizeIndividual(B, T, F, L, {1, 0}); },
         {1, 0}},
        {"IntForce:Maximize_PointCont", [&](sdpsol_wrapper &w) { w.internalForceMaximizePointContact(B, T, F, L, 1); },
         {1.9f}},
        {"IntForce:Maximize_FrictConts",
         [&](sdpsol_wrapper &w) { w.internalForceMaximizeFrictionContacts(B, T, F, L, &eps); },
         {}},
        {"IntForce:Maximize_All", [&](sdpsol_wrapper &w) { w.internalForceMaximizeAll(B, T, F, L, &eps); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        unitptr u = make("/bin/true");
        unitptr m = method(u, c.path);
        feedContacts(m, base, friction, bnds, types);
        if (m->ninp == 5) {
            // A dynamic input needs a joined source, while a scalar one is written in place.
            if (m->inp[4]->pins[0]->type == '<') feed(m, 4, c.extra);
            else in(m, 4) = c.extra[0];
        }
        run(m);
        // The file names differ from the unit's, which does not matter because only the
        // definitions are compared.
        sdpsol_wrapper direct("/bin/true", "a", "b");
        testing::internal::CaptureStdout();
        c.direct(direct);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(direct.definition.empty());
        EXPECT_EQ(wrapper(u).definition, direct.definition);
        // Nothing was solved, so the epsilons stay 0. The length is 8 for the eight bounds, not 2
        // for the two contacts.
        if (m->nout == 3) EXPECT_EQ(list(m, 2), std::vector<float>(8, 0.0f));
        remove_unit(u);
    }
}

TEST_F(SolverUnit, IntForceWrongSizes)
{
    struct Case {
        const char *path, *name;
    };
    // The name in the warning cannot be derived from the path: Maximize_PointCont reports itself
    // as exec_maximize_point_contacts.
    const Case cases[] = {{"IntForce:Exists", "exec_internal_force"},
                          {"IntForce:Maximize_Individual", "exec_maximize_individual"},
                          {"IntForce:Maximize_PointCont", "exec_maximize_point_contacts"},
                          {"IntForce:Maximize_FrictConts", "exec_maximize_friction_contacts"},
                          {"IntForce:Maximize_All", "exec_maximize_all"}};
    const std::vector<float> full[4] = {kSqueezeBase, kHalf, bounds(9), kThreeTypes};
    for (const Case &c : cases)
        for (int empty = 0; empty < 4; ++empty) {
            SCOPED_TRACE(testing::Message() << c.path << ", input " << empty << " empty");
            unitptr u = make("/bin/true");
            unitptr m = method(u, c.path);
            // A first run with full inputs fills the outputs.
            feedContacts(m, full[0], full[1], full[2], full[3]);
            if (m->ninp == 5 && m->inp[4]->pins[0]->type == '<') feed(m, 4, {0});
            run(m);
            // Every scalar output is set to 7, so a 0 found after the refused run must have been
            // written by that run.
            for (int k = 0; k < m->nout; ++k)
                if (m->out[k]->pins[0]->type == 's') *vok_out_cell(m, k, 0) = 7;
            if (m->nout == 3) ASSERT_EQ(list(m, 2).size(), 18u);
            wrapper(u).definition = "before";
            feed(m, empty, {});
            std::string err = run(m);
            EXPECT_EQ(err, std::string("sdpsol warning: ") + c.name +
                               " could not be executed because of wrong input dimensions.\n");
            EXPECT_EQ(wrapper(u).definition, "before");
            EXPECT_EQ(wrapper(u).lastResult.errorCode, 100);
            // Only the first two outputs are scalars, and Exists has just one. The list output is
            // checked separately below.
            for (int k = 0; k < m->nout && k < 2; ++k) EXPECT_EQ(out(m, k), 0) << "output " << k;
            if (m->nout == 3) EXPECT_TRUE(list(m, 2).empty());
            remove_unit(u);
        }
}

TEST_F(SolverUnit, IntForceSolved)
{
    unitptr u = make();
    unitptr exists = method(u, "IntForce:Exists");
    feedContacts(exists, kSqueezeBase, kHalf, bounds(9), kThreeTypes);
    run(exists);
    EXPECT_EQ(wrapper(u).lastResult.errorCode, 0);
    EXPECT_EQ(out(exists, 0), 1);

    // Every normal force at its bound 10 gives epsilon 0.5 * 10 per contact;
    // output 2 has one element per force bound, zero past the contacts.
    for (const char *path : {"IntForce:Maximize_All", "IntForce:Maximize_FrictConts"}) {
        SCOPED_TRACE(path);
        unitptr m = method(u, path);
        feedContacts(m, kSqueezeBase, kHalf, bounds(9), kThreeTypes);
        run(m);
        EXPECT_EQ(out(m, 0), 1);
        EXPECT_NEAR(out(m, 1), 7.5, 1e-3);
        std::vector<float> eps = list(m, 2);
        ASSERT_EQ(eps.size(), 18u);
        for (int i = 0; i < 18; ++i) EXPECT_NEAR(eps[static_cast<std::size_t>(i)], i < 3 ? 5.0 : 0.0, 1e-3) << i;
    }
    unitptr point = method(u, "IntForce:Maximize_PointCont");
    feedContacts(point, kSqueezeBase, kHalf, bounds(9), kThreeTypes);
    // The three contacts are alike, so the chosen one reaches the same 0.5 * 10 = 5 as each of
    // them does above.
    in(point, 4) = 2;
    run(point);
    EXPECT_EQ(out(point, 0), 1);
    EXPECT_NEAR(out(point, 1), 5.0, 1e-3);
}

}  // namespace
