// The solver unit: one sdpsol_wrapper in the object slot of the unit and of
// each of its method sub-units. A method reads its input pins, calls one
// operation of the wrapper and writes what the wrapper left to its outputs.
#include "vok_sdpsol.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sdpsol_wrapper.h"

namespace {

constexpr const char *kWhere = "sdpsol";

// The unit, its groups and its methods hold the same pointer, so any of them may be passed. This
// shared wrapper is the only link between the methods: what Set_Definition stores is what
// Run_Sdpsol solves, and Get_Result reads what the last operation left.
sdpsol_wrapper &wrapperOf(unitptr u) { return *static_cast<sdpsol_wrapper *>(u->object); }

// Gives null for a field or pin index outside the unit, so callers must test the pointer before
// using it.
vok_pin *pinAt(unitptr u, bool out, int field, int k = 0)
{
    const int n = out ? u->nout : u->ninp;
    vok_field **fields = out ? u->out : u->inp;
    if (field < 0 || field >= n || !fields || !fields[field]) return nullptr;
    vok_field *f = fields[field];
    return k >= 0 && k < f->npins ? f->pins[k] : nullptr;
}

// v truncated toward zero and kept inside the int range (NaN gives 0).
int truncated(double v)
{
    // Converting NaN or a value outside the int range is undefined in C++, so these cases are
    // settled before the cast. 99.9 gives 99 and -1.9 gives -1.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// The cell is used without a test, so the field must be one that makeMethods declared as a scalar
// for this unit.
float scalarIn(unitptr u, int field) { return *vok_inp_cell(u, field, 0); }
void scalarOut(unitptr u, int field, double v) { *vok_out_cell(u, field, 0) = static_cast<float>(v); }

// The elements of the dynamic array of input field `field`.
std::vector<double> listIn(unitptr u, int field)
{
    std::vector<double> v;
    vok_pin *p = pinAt(u, false, field);
    // A field that is not a dynamic array, or has no array yet, reads as an empty list. The
    // methods treat that as an input of the wrong size.
    if (!p || p->type != '<' || !p->val) return v;
    const auto *d = static_cast<const vok_dynarray *>(p->val);
    const int n = vok_dim_of_dyn_inp(u, field, 0);
    if (!d->buf || n <= 0) return v;
    v.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The letter in `elem` tells how the buffer is stored; anything other than 'i' and 'c' is
        // read as float.
        if (d->elem == 'i') v.push_back(static_cast<const int32_t *>(d->buf)[i]);
        else if (d->elem == 'c') v.push_back(static_cast<const unsigned char *>(d->buf)[i]);
        else v.push_back(static_cast<const float *>(d->buf)[i]);
    }
    return v;
}

std::vector<int> intListIn(unitptr u, int field)
{
    std::vector<int> v;
    // A double holds every 32-bit integer exactly, so the detour through listIn does not change
    // integer elements. Float elements lose their fraction.
    for (double x : listIn(u, field)) v.push_back(truncated(x));
    return v;
}

// A new array of the values as the dynamic float output `field`.
void listOut(unitptr u, int field, const std::vector<float> &values)
{
    // An empty list replaces the old array with none, so values from an earlier run do not remain
    // on the output.
    if (values.empty()) {
        vok_reassign(u, field, 0, 0, nullptr);
        return;
    }
    // The output gets its own copy from malloc, because `values` is usually a local list that ends
    // with the method.
    auto *buf = static_cast<float *>(std::malloc(values.size() * sizeof(float)));
    if (!buf) throw std::bad_alloc();
    std::memcpy(buf, values.data(), values.size() * sizeof(float));
    vok_reassign(u, field, 0, static_cast<int>(values.size()), buf);
}

// The four result outputs of General:Get_Result and Is_Feasible.
void resultOut(unitptr u, const sdpsol_wrapper::result &r)
{
    // The order of the writes must match the fields declared by RESULT_OUTS: feasible, values,
    // objective, error code.
    scalarOut(u, 0, r.feasible ? 1.0 : 0.0);
    std::vector<float> values;
    // Limited by both the count and the real length, so a count larger than the list does not read
    // past its end.
    for (int k = 0; k < r.count && k < static_cast<int>(r.values.size()); ++k)
        values.push_back(static_cast<float>(r.values[static_cast<std::size_t>(k)]));
    listOut(u, 1, values);
    scalarOut(u, 2, r.objective);
    scalarOut(u, 3, r.errorCode);
}

// Inputs of the wrong size: the warning, and the result a run starts from.
void dimensionFailure(sdpsol_wrapper &w, const char *warning)
{
    std::fputs(warning, stderr);
    // The whole result is replaced first and the code set afterwards; the other order would lose
    // the 100. The definition is not touched, and the caller still has to write its own outputs.
    w.lastResult = sdpsol_wrapper::result{};
    w.lastResult.errorCode = 100;
}

// The body returns nothing, so a plain `return` inside it ends the method early and still reports
// 0. A refused input is therefore seen in the warning and the outputs, not in the status.
template <class F>
int guarded(const char *method, F &&body)
{
    return zel_plugin_guard_exec("badop", method, [&] {
        body();
        return 0;
    });
}

// ---- General ----------------------------------------------------------------

int exec_set_definition(unitptr u)
{
    return guarded("sdpsol:Set_Definition", [u] {
        vok_pin *p = pinAt(u, false, 0);
        const char *text = p ? static_cast<const char *>(p->val) : nullptr;
        if (!text) return;
        // A text pin holds at most its size in characters.
        int size = p->dim;
        // For an alias pin joined to a writer, the writer's size is the limit that counts.
        if ((p->flags & VOK_PF_ALIAS) && p->writer) size = p->writer->dim;
        // strnlen stops at the size even when the text has no terminating zero within it. Without
        // a positive size the text is read up to its zero. The assignment replaces the whole
        // definition, so parameter lines added earlier are lost and Set_Params has to run after
        // this method.
        wrapperOf(u).definition.assign(text, size > 0 ? strnlen(text, static_cast<std::size_t>(size)) : std::strlen(text));
    });
}

int exec_set_params(unitptr u)
{
    return guarded("sdpsol:Set_Params", [u] {
        // The six pins of the one input field follow the order used by Get_Default_Params, so its
        // output can serve as this input. Only MAXITER is an integer and gets truncated.
        sdpsol_wrapper::parameters p;
        p.NU = *vok_inp_cell(u, 0, 0);
        p.GAMMA = *vok_inp_cell(u, 0, 1);
        p.MAXITER = truncated(*vok_inp_cell(u, 0, 2));
        p.ABSTOL = *vok_inp_cell(u, 0, 3);
        p.RELTOL = *vok_inp_cell(u, 0, 4);
        p.BIGM = *vok_inp_cell(u, 0, 5);
        wrapperOf(u).setParameters(p);
    });
}

int exec_sdpsol(unitptr u)
{
    // The output carries only the code returned by the run; the values and the objective stay in
    // the wrapper for Get_Result.
    return guarded("sdpsol:Run_Sdpsol", [u] { scalarOut(u, 0, wrapperOf(u).run()); });
}

int exec_get_default_params(unitptr u)
{
    return guarded("sdpsol:Get_Default_Params", [u] {
        sdpsol_wrapper::parameters p = wrapperOf(u).getDefaultParameters();
        // MAXITER needs the cast because a braced list does not accept an int variable as a
        // double.
        const double values[6] = {p.NU, p.GAMMA, static_cast<double>(p.MAXITER), p.ABSTOL, p.RELTOL, p.BIGM};
        for (int k = 0; k < 6; ++k) *vok_out_cell(u, 0, k) = static_cast<float>(values[k]);
    });
}

int exec_get_result(unitptr u)
{
    return guarded("sdpsol:Get_Result", [u] {
        // Starts no solve. Before the first run this gives no values and the error code -1.
        const sdpsol_wrapper::result r = wrapperOf(u).lastResult;
        resultOut(u, r);
    });
}

// ---- Is_Feasible ------------------------------------------------------------

int exec_is_feasible(unitptr u)
{
    return guarded("sdpsol:Is_Feasible", [u] {
        sdpsol_wrapper &w = wrapperOf(u);
        const float n = scalarIn(u, 0);
        const std::vector<double> values = listIn(u, 1);
        const int d = static_cast<int>(values.size());
        // Requires a positive count that is not larger than the number of values; NaN fails the
        // first comparison. 2.9 with 8 values gives 2 matrices, while 0.5 passes both comparisons
        // but truncates to 0 and is refused below. That test also keeps the division by m from
        // dividing by zero.
        const int m = n > 0 && static_cast<float>(d) >= n ? truncated(n) : 0;
        if (m < 1) {
            dimensionFailure(w, "sdpsol warning: is_feasible could not be executed because of wrong input dimensions.\n");
            resultOut(u, w.lastResult);
            return;
        }
        // Both steps round down, so m * k * k never exceeds d and the reading below stays inside
        // the list. With 20 values and m = 2, 20 / 2 = 10 gives k = 3, and 18 values are used.
        const int k = static_cast<int>(std::sqrt(static_cast<double>(d / m)));
        std::vector<std::vector<std::vector<double>>> matrices(
            static_cast<std::size_t>(m), std::vector<std::vector<double>>(static_cast<std::size_t>(k)));
        // One index runs through all matrices, row by row. With two 3x3 matrices the first takes
        // values 0 to 8 and the second 9 to 17.
        std::size_t next = 0;
        for (auto &matrix : matrices)
            for (auto &row : matrix)
                for (int c = 0; c < k; ++c) row.push_back(values[next++]);
        // Any value other than 0 asks for the strict inequality.
        const bool strict = scalarIn(u, 2) != 0;
        w.isFeasible(matrices, strict);
        resultOut(u, w.lastResult);
    });
}

// ---- IntForce ---------------------------------------------------------------

struct Contacts {
    std::vector<double> base, friction, bounds;
    std::vector<int> types;
};

// Inputs 0 to 3; false when one of them is empty.
bool contactsIn(unitptr u, Contacts &c)
{
    // The field numbers must match CONTACT_INS. Only emptiness is tested; the lengths are not
    // compared with each other.
    c.base = listIn(u, 0);
    c.friction = listIn(u, 1);
    c.bounds = listIn(u, 2);
    c.types = intListIn(u, 3);
    return !c.base.empty() && !c.friction.empty() && !c.bounds.empty() && !c.types.empty();
}

int exec_internal_force(unitptr u)
{
    return guarded("sdpsol:IntForce:Exists", [u] {
        sdpsol_wrapper &w = wrapperOf(u);
        Contacts c;
        if (!contactsIn(u, c)) {
            dimensionFailure(w, "sdpsol warning: exec_internal_force could not be executed because of wrong input "
                                "dimensions.\n");
            scalarOut(u, 0, 0);
            return;
        }
        // The wrapper takes the types second although they are input 3. The other three lists
        // share one type, so the compiler would not notice if they were swapped.
        w.internalForceExists(c.base, c.types, c.friction, c.bounds);
        scalarOut(u, 0, w.lastResult.feasible ? 1.0 : 0.0);
    });
}

void feasibleAndObjectiveOut(unitptr u, const sdpsol_wrapper &w)
{
    // Reads what the last operation left in the wrapper, so it has to be called after that
    // operation.
    scalarOut(u, 0, w.lastResult.feasible ? 1.0 : 0.0);
    scalarOut(u, 1, w.lastResult.objective);
}

int exec_maximize_individual(unitptr u)
{
    return guarded("sdpsol:IntForce:Maximize_Individual", [u] {
        sdpsol_wrapper &w = wrapperOf(u);
        Contacts c;
        if (!contactsIn(u, c)) {
            dimensionFailure(w, "sdpsol warning: exec_maximize_individual could not be executed because of wrong "
                                "input dimensions.\n");
            scalarOut(u, 0, 0);
            scalarOut(u, 1, 0);
            return;
        }
        // Input 4 is not covered by contactsIn, so an empty list there is passed on and not
        // refused.
        w.internalForceMaximizeIndividual(c.base, c.types, c.friction, c.bounds, intListIn(u, 4));
        feasibleAndObjectiveOut(u, w);
    });
}

int exec_maximize_point_contact(unitptr u)
{
    return guarded("sdpsol:IntForce:Maximize_PointCont", [u] {
        sdpsol_wrapper &w = wrapperOf(u);
        Contacts c;
        if (!contactsIn(u, c)) {
            dimensionFailure(w, "sdpsol warning: exec_maximize_point_contacts could not be executed because of "
                                "wrong input dimensions.\n");
            scalarOut(u, 0, 0);
            scalarOut(u, 1, 0);
            return;
        }
        // The contact number arrives as a float and loses its fraction, so 1.9 names contact 1.
        const unsigned int contact = static_cast<unsigned int>(truncated(scalarIn(u, 4)));
        w.internalForceMaximizePointContact(c.base, c.types, c.friction, c.bounds, contact);
        feasibleAndObjectiveOut(u, w);
    });
}

// Maximize_FrictConts and Maximize_All: output 2 has one element per force
// bound; those past the number of contacts are 0.
template <class Builder>
void maximizeWithEpsilons(unitptr u, const char *warning, Builder build)
{
    // Both builders have the same signature, so they arrive as a member pointer and share this
    // code. Only the warning differs.
    sdpsol_wrapper &w = wrapperOf(u);
    Contacts c;
    if (!contactsIn(u, c)) {
        dimensionFailure(w, warning);
        scalarOut(u, 0, 0);
        scalarOut(u, 1, 0);
        vok_reassign(u, 2, 0, 0, nullptr);
        return;
    }
    // One zero per contact, so a builder that fills in nothing still leaves defined values to
    // output.
    std::vector<double> epsilons(c.types.size(), 0.0);
    (w.*build)(c.base, c.types, c.friction, c.bounds, &epsilons);
    feasibleAndObjectiveOut(u, w);
    std::vector<float> out(c.bounds.size(), 0.0f);
    // With 3 contacts and 18 bounds, the first three elements are copied and the other fifteen
    // stay 0.
    for (std::size_t i = 0; i < out.size() && i < epsilons.size(); ++i) out[i] = static_cast<float>(epsilons[i]);
    listOut(u, 2, out);
}

int exec_maximize_friction_contacts(unitptr u)
{
    return guarded("sdpsol:IntForce:Maximize_FrictConts", [u] {
        maximizeWithEpsilons(u,
                             "sdpsol warning: exec_maximize_friction_contacts could not be executed because of wrong "
                             "input dimensions.\n",
                             &sdpsol_wrapper::internalForceMaximizeFrictionContacts);
    });
}

int exec_maximize_all(unitptr u)
{
    return guarded("sdpsol:IntForce:Maximize_All", [u] {
        maximizeWithEpsilons(u,
                             "sdpsol warning: exec_maximize_all could not be executed because of wrong input "
                             "dimensions.\n",
                             &sdpsol_wrapper::internalForceMaximizeAll);
    });
}

// ---- the unit -----------------------------------------------------------------

int remove_sdpsol(unitptr u)
{
    // Only the top unit gets this remove function. The groups and methods hold copies of the same
    // pointer and must not delete it themselves.
    delete static_cast<sdpsol_wrapper *>(u->object);
    u->object = nullptr;
    return vok_remove0(u);
}

// A named sub-unit of host sharing its object: a group exporting methods
// (exec null) or a method.
unitptr subunit(unitptr host, const char *name, unitptr made, vok_exec_fn exec)
{
    // A null from primitive_unit is passed on, so makeMethods can test the result of this call
    // alone.
    if (!made) return nullptr;
    vok_name_unit(name, made);
    // The pointer is copied once, so the host must have its object before its sub-units are made.
    made->object = host->object;
    if (exec) made->exec = exec;
    else vok_indicate_export_of_methods(made);
    return made;
}

#define RESULT_OUTS VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_TYPED, "F", VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1
// The order in which contactsIn reads the fields: base, friction, bounds, then the contact types
// as integers.
#define CONTACT_INS VOK_INP, VOK_TYPED, "F", VOK_INP, VOK_TYPED, "F", VOK_INP, VOK_TYPED, "F", VOK_INP, VOK_TYPED, "I"

// The method tree; false when a sub-unit was not made.
bool makeMethods(unitptr u)
{
    unitptr general = subunit(u, "General", primitive_unit(VOK_HOST, u), nullptr);
    if (!general) return false;
    // The chain stops at the first sub-unit that fails. What was made until then is not removed
    // here; makeUnit removes the whole unit.
    const bool ok =
        subunit(general, "Set_Definition",
                primitive_unit(VOK_INP, VOK_STRING, SDPSOL_DEFINITION_SIZE, VOK_HOST, general), exec_set_definition) &&
        subunit(general, "Set_Params", primitive_unit(VOK_INP, VOK_SCALAR, 6, VOK_HOST, general), exec_set_params) &&
        subunit(general, "Run_Sdpsol", primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, general), exec_sdpsol) &&
        subunit(general, "Get_Default_Params", primitive_unit(VOK_OUT, VOK_SCALAR, 6, VOK_HOST, general),
                exec_get_default_params) &&
        subunit(general, "Get_Result", primitive_unit(RESULT_OUTS, VOK_HOST, general), exec_get_result) &&
        subunit(u, "Is_Feasible",
                primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_INP, VOK_TYPED, "F", VOK_INP, VOK_SCALAR, 1, RESULT_OUTS,
                               VOK_HOST, u),
                exec_is_feasible);
    if (!ok) return false;
    unitptr force = subunit(u, "IntForce", primitive_unit(VOK_HOST, u), nullptr);
    return force &&
           subunit(force, "Exists", primitive_unit(CONTACT_INS, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, force),
                   exec_internal_force) &&
           subunit(force, "Maximize_Individual",
                   primitive_unit(CONTACT_INS, VOK_INP, VOK_TYPED, "I", VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR,
                                  1, VOK_HOST, force),
                   exec_maximize_individual) &&
           subunit(force, "Maximize_PointCont",
                   primitive_unit(CONTACT_INS, VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1,
                                  VOK_HOST, force),
                   exec_maximize_point_contact) &&
           subunit(force, "Maximize_FrictConts",
                   primitive_unit(CONTACT_INS, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_TYPED, "F",
                                  VOK_HOST, force),
                   exec_maximize_friction_contacts) &&
           subunit(force, "Maximize_All",
                   primitive_unit(CONTACT_INS, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_OUT, VOK_TYPED, "F",
                                  VOK_HOST, force),
                   exec_maximize_all);
}

#undef RESULT_OUTS
#undef CONTACT_INS

unitptr makeUnit(unitptr host, const char *command, const char *definitionFile, const char *resultFile)
{
    if (is_not_unit(host)) {
        error_msg(2, kWhere, 1, nullptr);
        return nullptr;
    }
    // The wrapper is owned here until a unit can take it, so it is freed if making the unit fails.
    // Null texts become empty ones.
    auto wrapper = std::make_unique<sdpsol_wrapper>(command ? command : "", definitionFile ? definitionFile : "",
                                                    resultFile ? resultFile : "");
    unitptr u = primitive_unit(VOK_HOST, host);
    if (!u) {
        error_msg(30, kWhere, 1, nullptr);
        return nullptr;
    }
    // From these two lines on, the unit owns the wrapper and remove_unit frees it. Both must come
    // before makeMethods, which copies the object pointer and may fail halfway.
    u->object = wrapper.release();
    u->remove = remove_sdpsol;
    vok_indicate_export_of_methods(u);
    bool made = false;
    try {
        // The return unit has to come first: it ends the queue ahead of the groups, so executing
        // the solver unit itself runs no method.
        made = return_unit(u) && makeMethods(u);
    } catch (...) {
        // The half-made unit is removed before the exception goes on to the guard in `sdpsol`.
        remove_unit(u);
        throw;
    }
    if (!made) {
        remove_unit(u);
        error_msg(30, kWhere, 1, nullptr);
        return nullptr;
    }
    label(u, "sdpsol");
    return u;
}

}  // namespace

extern "C" {

// Gives null for an illegal host and for an incomplete method tree, so callers must test the
// result. Exceptions from makeUnit reach the guard first, not the C caller directly.
ZEL_PLUGIN_API unitptr sdpsol(unitptr host, const char *command, const char *definition_file, const char *result_file)
{
    return zel_plugin_guard<unitptr>(kWhere, nullptr,
                                     [&] { return makeUnit(host, command, definition_file, result_file); });
}

}  // extern "C"
