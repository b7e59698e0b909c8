// Definitions of matrix-inequality and internal contact-force problems.
//
// Contacts of type 3 (with friction: two tangential components and the
// normal) and type 1 (without: the normal); the forces are x = B z for the
// nullspace base B of D rows and nZ columns.
#include "sdpsol_wrapper.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

// Doubles in general notation with six significant digits, as a stream
// writes them by default, whatever the global locale.
struct Text {
    std::ostringstream s;
    // The classic locale keeps separators out of numbers. A global locale with digit grouping
    // could write 300000 as 300,000, and the comma would split it into two matrix elements.
    Text() { s.imbue(std::locale::classic()); }
    template <class T> Text &operator<<(const T &v)
    {
        s << v;
        return *this;
    }
    std::string str() const { return s.str(); }
};

// The block-diagonal matrix over the contacts with block texts block(i).
std::string blockDiagonal(const std::vector<int> &types, unsigned int D,
                          const std::function<std::string(std::size_t)> &block)
{
    // Each contact gives one block row: zeros to the left, its block, zeros to the right. The edge
    // of a block equals the contact's type, so o is both row and column offset, and D must be the
    // sum of the types. For types {3,1} and D = 4 the text is "P0,zeros(3,1);" and then
    // "zeros(1,3),P1".
    Text t;
    long o = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const int d = types[i];
        if (i != 0) t << "zeros(" << d << "," << o << "),";
        t << block(i);
        // Only a row with columns left to its right gets padding and a semicolon, so the last row
        // ends bare and the caller can close the bracket directly.
        if (o + d < static_cast<long>(D)) t << ",zeros(" << d << "," << static_cast<long>(D) - o - d << ")" << ";\n";
        o += d;
    }
    return t.str();
}

// The names must match the P definitions that intforce_basic_constr writes.
std::string pBlock(std::size_t i) { return "P" + std::to_string(i); }

// Offset of contact c: the sum of the types before it.
long offsetOf(const std::vector<int> &types, std::size_t c)
{
    // For types {3,1,3} contact 2 starts at component 4. An index past the end gives the sum of
    // all types.
    long o = 0;
    for (std::size_t i = 0; i < c && i < types.size(); ++i) o += types[i];
    return o;
}

// Divisor of the averaged objectives: the number of contacts minus one,
// at least 1 (a single contact is its own average).
std::size_t averageDivisor(std::size_t contacts) { return contacts > 1 ? contacts - 1 : 1; }

}  // namespace

bool sdpsol_wrapper::isInVector(int value, std::vector<int> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool sdpsol_wrapper::isFeasible(std::vector<std::vector<std::vector<double>>> matrices, bool strict)
{
    if (matrices.empty()) {
        std::cout << "sdpsol_wrapper-warning: isFeasible needs at least one matrix\n";
        resetResult();
        return false;
    }
    // Writes a linear matrix inequality: P0 is the constant term and each later matrix is scaled
    // by its own free variable. Two matrices give P=P0+P1*x1, and the solver looks for an x1 that
    // makes P positive. With one matrix there is no variable, and P0 itself is tested.
    Text t;
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        t << "P" << i << "=[";
        for (std::size_t r = 0; r < matrices[i].size(); ++r) {
            if (r) t << ";";
            for (std::size_t c = 0; c < matrices[i][r].size(); ++c) t << (c ? "," : "") << matrices[i][r][c];
        }
        t << "];\n";
    }
    for (std::size_t i = 1; i < matrices.size(); ++i) t << "variable x" << i << ";\n";
    t << "P=P0";
    for (std::size_t i = 1; i < matrices.size(); ++i) t << "+P" << i << "*x" << i;
    t << ";\n";
    t << "P" << (strict ? ">" : ">=") << "0;\n";
    definition = t.str();
    run();
    // False also stands for a failed run; lastResult.errorCode is 0 only if the solver's answer
    // was read.
    return lastResult.feasible;
}

std::string sdpsol_wrapper::intforce_basic_defs(std::vector<double> base, std::vector<int>, unsigned int D,
                                                unsigned int nZ)
{
    // Expresses every force component through the free variables z, so the solver searches only
    // the nullspace. The base is stored row by row: with nZ = 2, x1 is base[2]*z0+base[3]*z1.
    Text t;
    t << "BIGM=300000;\n";
    for (unsigned int k = 0; k < nZ; ++k) t << "variable z" << k << ";\n";
    // The first term is written without a leading plus and needs z0, so nZ = 0 writes no x at all.
    for (unsigned int j = 0; j < D && nZ > 0; ++j) {
        // The cast comes before the product so that it is computed in the width of size_t.
        const std::size_t row = static_cast<std::size_t>(j) * nZ;
        t << "x" << j << "=" << base.at(row) << "*z0";
        for (unsigned int k = 1; k < nZ; ++k) t << "+" << base.at(row + k) << "*z" << k;
        t << ";\n";
    }
    return t.str();
}

std::string sdpsol_wrapper::intforce_basic_constr(std::vector<int> types, std::vector<double> friction,
                                                  std::vector<double> bounds, unsigned int D, unsigned int)
{
    // Defines one P per contact, whose positivity states the contact condition, and then the
    // bounds. The x names must already be defined, so this text follows that of
    // intforce_basic_defs.
    Text t;
    long o = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] == 3) {
            // With tangential forces a, b and normal force n, this matrix is positive definite
            // exactly when mu*n exceeds the length of (a,b), which is the friction cone. For mu =
            // 0.5, n = 12 and (3,4) it holds, since 6 > 5. The coefficients are indexed by
            // contact, so a frictionless contact takes up an entry too.
            const double mu = friction.at(i);
            t << "P" << i << "=[\n"
              << "x" << o + 2 << "*" << mu << ",0,x" << o << ";\n"
              << "0,x" << o + 2 << "*" << mu << ",x" << o + 1 << ";\n"
              << "x" << o << ",x" << o + 1 << ",x" << o + 2 << "*" << mu << "\n"
              << "];\n";
        } else if (types[i] == 1) {
            // A frictionless contact is a 1x1 block: its normal force must be positive.
            t << "P" << i << "=x" << o << ";\n";
        } else {
            std::cout << "Warning, unknown friction type " << types[i] << "\n";
        }
        o += types[i];
    }
    // Bounds come in pairs per force component, lower then upper: x3 uses bounds[6] and bounds[7].
    // Both comparisons are strict, so equal bounds admit no force.
    for (unsigned int j = 0; j < D; ++j) {
        t << "x" << j << ">" << bounds.at(2 * static_cast<std::size_t>(j)) << ";\n";
        t << "x" << j << "<" << bounds.at(2 * static_cast<std::size_t>(j) + 1) << ";\n";
    }
    return t.str();
}

bool sdpsol_wrapper::contactSizes(const char *prefix, const std::vector<double> &base, const std::vector<int> &types,
                                  const std::vector<double> &friction, const std::vector<double> &bounds,
                                  unsigned int &D, unsigned int &nZ)
{
    // Derives D from the types and nZ from the size of the base. The sum is signed and tested
    // before it becomes D, which also rules out a division by zero below.
    long sum = 0;
    for (int t : types) sum += t;
    const char *refusal = nullptr;
    if (sum < 1) {
        refusal = "the contact types give no force components";
    } else {
        D = static_cast<unsigned int>(sum);
        nZ = static_cast<unsigned int>(base.size() / D);
        // A size that is no multiple of D only warns. With 13 entries and D = 4, nZ is 3 and the
        // last entry is not used.
        if (static_cast<std::size_t>(nZ) * D != base.size())
            std::cout << prefix << base.size() << ",sum_cdim is " << D << "\n";
        if (nZ < 1) refusal = "the nullspace base has fewer entries than force components";
        else if (friction.size() < types.size()) refusal = "fewer friction coefficients than contacts";
        else if (bounds.size() < 2 * static_cast<std::size_t>(D)) refusal = "fewer force bounds than two per force component";
    }
    if (!refusal) return true;
    std::cout << "sdpsol_wrapper-warning: " << refusal << "; the problem is not solved\n";
    // Clears the answer of an earlier problem; errorCode stays 100 because no run follows.
    resetResult();
    return false;
}

namespace {
const char kSizePrefix[] = "iFE-warning: Error calculation Nullspace size; size of Base is ";
const char kIndividualPrefix[] = "sdpsol_wrapper-warning: Error calculation Nullspace size; size of Base is ";
}  // namespace

float sdpsol_wrapper::internalForceExists(std::vector<double> base, std::vector<int> types,
                                          std::vector<double> friction, std::vector<double> bounds)
{
    unsigned int D = 0, nZ = 0;
    if (!contactSizes(kSizePrefix, base, types, friction, bounds, D, nZ)) return 0.0f;
    // All blocks go into one strict inequality, which holds exactly when each block is positive
    // definite.
    Text t;
    t << intforce_basic_defs(base, types, D, nZ) << intforce_basic_constr(types, friction, bounds, D, nZ);
    t << "[" << blockDiagonal(types, D, pBlock) << "]>0;\n";
    definition = t.str();
    run();
    // 0 covers a refused problem, a failed run and an infeasible one. lastResult.errorCode tells
    // them apart: 100, 1 to 4, and 0.
    return lastResult.feasible ? 1.0f : 0.0f;
}

namespace {

// Copies the value of epsilon<i> of the result into entry i.
void copyEpsilons(const sdpsol_wrapper::result &r, std::size_t contacts, std::vector<double> *epsilons)
{
    // The caller sizes the vector: entries beyond its end are dropped, and an entry whose epsilon
    // is not in the result keeps its old value. After a failed run the result holds no names, so
    // nothing changes.
    if (!epsilons) return;
    for (std::size_t i = 0; i < contacts && i < epsilons->size(); ++i) {
        const std::string name = "epsilon" + std::to_string(i);
        for (std::size_t k = 0; k < r.names.size() && k < r.values.size(); ++k)
            if (r.names[k] == name) {
                (*epsilons)[i] = r.values[k];
                break;
            }
    }
}

std::string epsilonBlock(const std::vector<int> &types, std::size_t i, bool included, const char *frictionless)
{
    // The block subtracted from P of contact i. A contact left out gets zeros of the same size, so
    // that the two block matrices still match.
    switch (types[i]) {
    case 3: return included ? "epsilon" + std::to_string(i) + "*eye(3)" : "zeros(3,3)";
    case 1: return included ? frictionless : "0";
    default: std::cout << "unknown friction type " << types[i] << "\n"; return "";
    }
}

}  // namespace

float sdpsol_wrapper::internalForceMaximizeAll(std::vector<double> base, std::vector<int> types,
                                               std::vector<double> friction, std::vector<double> bounds,
                                               std::vector<double> *epsilons)
{
    unsigned int D = 0, nZ = 0;
    if (!contactSizes(kSizePrefix, base, types, friction, bounds, D, nZ)) return 0.0f;
    const std::size_t n = types.size();
    Text t;
    for (std::size_t i = 0; i < n; ++i) t << "variable epsilon" << i << ";\n";
    t << intforce_basic_defs(base, types, D, nZ) << intforce_basic_constr(types, friction, bounds, D, nZ);
    for (std::size_t i = 0; i < n; ++i) t << "epsilon" << i << ">0;\n";
    // Subtracting epsilon times the identity keeps epsilon below the smallest eigenvalue of the
    // block. For a friction contact that is mu*n minus the tangential length, so 6 and 5 leave
    // epsilon below 1.
    t << "[" << blockDiagonal(types, D, pBlock) << "] - \n["
      << blockDiagonal(types, D, [&](std::size_t i) {
             return epsilonBlock(types, i, true, ("epsilon" + std::to_string(i)).c_str());
         })
      << "] > 0;\n";
    // Only friction contacts enter the average; frictionless ones are added outside it. Types
    // {3,1,3} give ((0+epsilon0+epsilon2)/2)+epsilon1. The leading 0 keeps the sum valid without
    // friction contacts.
    t << "maximize objective=((0";
    for (std::size_t i = 0; i < n; ++i)
        if (types[i] == 3) t << "+epsilon" << i;
    t << ")/" << averageDivisor(n) << ")";
    for (std::size_t i = 0; i < n; ++i)
        if (types[i] == 1) t << "+epsilon" << i;
    t << ";\n";
    definition = t.str();
    run();
    copyEpsilons(lastResult, n, epsilons);
    return lastResult.feasible ? static_cast<float>(lastResult.objective) : 0.0f;
}

float sdpsol_wrapper::internalForceMaximizeFrictionContacts(std::vector<double> base, std::vector<int> types,
                                                            std::vector<double> friction,
                                                            std::vector<double> bounds,
                                                            std::vector<double> *epsilons)
{
    unsigned int D = 0, nZ = 0;
    if (!contactSizes(kSizePrefix, base, types, friction, bounds, D, nZ)) return 0.0f;
    const std::size_t n = types.size();
    Text t;
    // Frictionless contacts have no epsilon here, so no variable or sign constraint may be written
    // for them either.
    for (std::size_t i = 0; i < n; ++i)
        if (types[i] == 3) t << "variable epsilon" << i << ";\n";
    t << intforce_basic_defs(base, types, D, nZ) << intforce_basic_constr(types, friction, bounds, D, nZ);
    for (std::size_t i = 0; i < n; ++i)
        if (types[i] == 3) t << "epsilon" << i << ">0;\n";
    // For a frictionless contact the constant 1 is subtracted, so its normal force must exceed 1
    // instead of being maximized.
    t << "[" << blockDiagonal(types, D, pBlock) << "] - \n["
      << blockDiagonal(types, D, [&](std::size_t i) { return epsilonBlock(types, i, true, "1"); }) << "] > 0;\n";
    t << "maximize objective=(0";
    for (std::size_t i = 0; i < n; ++i)
        if (types[i] == 3) t << "+epsilon" << i;
    t << ")/" << averageDivisor(n) << ";\n";
    definition = t.str();
    run();
    // Entries of frictionless contacts keep the caller's values, as the result has no epsilon for
    // them.
    copyEpsilons(lastResult, n, epsilons);
    return lastResult.feasible ? static_cast<float>(lastResult.objective) : 0.0f;
}

float sdpsol_wrapper::internalForceMaximizeIndividual(std::vector<double> base, std::vector<int> types,
                                                      std::vector<double> friction, std::vector<double> bounds,
                                                      std::vector<int> contacts)
{
    unsigned int D = 0, nZ = 0;
    if (!contactSizes(kIndividualPrefix, base, types, friction, bounds, D, nZ)) return 0.0f;
    const std::size_t n = types.size();
    // The valid contacts, each once, in the order of the list.
    std::vector<int> valid;
    Text t;
    for (int c : contacts) {
        if (c < 0 || static_cast<std::size_t>(c) >= n) {
            std::cout << "sdpsol_wrapper-warning: defined Contact to maximize does not exist, maxContact " << c << "\n";
            continue;
        }
        // A repeated contact would declare its variable twice and count twice in the objective.
        if (isInVector(c, valid)) continue;
        valid.push_back(c);
        t << "variable epsilon" << c << ";\n";
    }
    t << intforce_basic_defs(base, types, D, nZ) << intforce_basic_constr(types, friction, bounds, D, nZ);
    for (int c : valid) t << "epsilon" << c << ">0;\n";
    // Contacts that were not selected subtract zero and must merely satisfy their own contact
    // condition.
    t << "[" << blockDiagonal(types, D, pBlock) << "] - \n["
      << blockDiagonal(types, D, [&](std::size_t i) {
             return epsilonBlock(types, i, isInVector(static_cast<int>(i), valid),
                                 ("epsilon" + std::to_string(i)).c_str());
         })
      << "] > 0;\n";
    // An empty list writes no objective, which leaves a plain feasibility problem.
    if (!contacts.empty()) {
        t << "maximize objective=(0";
        for (int c : valid) {
            // A friction contact is maximized by its normal force, the third of its components,
            // not by its epsilon. For types {1,3} contact 1 starts at x1, so x3 enters the sum.
            if (types[static_cast<std::size_t>(c)] == 3) t << "+x" << offsetOf(types, static_cast<std::size_t>(c)) + 2;
            else t << "+epsilon" << c;
        }
        t << ")/" << contacts.size() << ";\n";
    }
    definition = t.str();
    run();
    return lastResult.feasible ? static_cast<float>(lastResult.objective) : 0.0f;
}

float sdpsol_wrapper::internalForceMaximizePointContact(std::vector<double> base, std::vector<int> types,
                                                        std::vector<double> friction, std::vector<double> bounds,
                                                        unsigned int contact)
{
    unsigned int D = 0, nZ = 0;
    if (!contactSizes(kSizePrefix, base, types, friction, bounds, D, nZ)) return 0.0f;
    Text t;
    t << "variable epsilon;\n";
    t << intforce_basic_defs(base, types, D, nZ) << intforce_basic_constr(types, friction, bounds, D, nZ);
    t << "epsilon>0;\n";
    // One epsilon is taken off the chosen block only, so maximizing it raises the smallest
    // eigenvalue of that block while the other blocks just stay positive.
    t << "[" << blockDiagonal(types, D, [&](std::size_t i) {
        std::string b = pBlock(i);
        if (i != contact) return b;
        if (types[i] == 3) return b + "-epsilon*eye(3)";
        if (types[i] == 1) return b + "-epsilon";
        std::cout << "unknow contact type " << types[i] << "\n";
        return b;
    }) << "] > 0;\n";
    t << "maximize objective=epsilon;\n";
    definition = t.str();
    run();
    return lastResult.feasible ? static_cast<float>(lastResult.objective) : 0.0f;
}
