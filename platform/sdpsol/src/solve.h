// solve.h: solving a parsed problem with CSDP and writing the result text.
#ifndef SDPSOL_SOLVE_H
#define SDPSOL_SOLVE_H

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "problem.h"

namespace sdpsol {

struct Settings {
    std::string csdp;    // path of the csdp program
    bool quiet = true;   // csdp's progress output is dropped, else sent to stderr
};

struct Solution {
    enum Status { Feasible, Infeasible, Undetermined } status = Undetermined;
    double objective = 0.0;      // with hasObjective of the problem and a feasible status
    std::vector<double> values;  // one per variable of the problem
};

// The problem cannot be solved to a result: unbounded objective, CSDP missing
// or failing, files that cannot be made.
struct SolveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Solution solve(const Problem &problem, const Settings &settings);

// The first line of csdp's solution file: the m values of y. False, with y
// unchanged, when the line is missing or holds fewer than m numbers.
bool readSolution(std::istream &in, int m, std::vector<double> &y);

// The result text: a status line, the objective section and the values of the
// variables and then of the definitions.
std::string resultText(const Problem &problem, const Solution &solution);

// The SDPA sparse text of: maximise c'y subject to
// A0 + sum y_i A_i >= 0 for every block. Exposed for tests.
struct Block {
    int size = 0;  // rows = columns; negative for a diagonal block of -size
    // [0] = A0, [1 + i] = A_i: row after row, or only the diagonal of a
    // diagonal block; empty for a zero matrix.
    std::vector<std::vector<double>> matrices;
};
std::string sdpaText(int m, const std::vector<double> &c, const std::vector<Block> &blocks);

}  // namespace sdpsol

#endif
