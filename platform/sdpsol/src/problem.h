// problem.h: the problem language of sdpsol and its parsed form.
//
// A definition is a list of statements, each ended by ';' (line breaks are
// blanks): parameters (NU=10;), variables (variable x;), definitions of named
// affine expressions (x0=0.5*z0+-0.25*z1; P=[x0,1;1,x0];), matrix inequalities
// (P>0; [P0,zeros(3,1);zeros(1,3),P1] >= 0;) and one maximised objective
// (maximize t=x0+2*x1;).
#ifndef SDPSOL_PROBLEM_H
#define SDPSOL_PROBLEM_H

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sdpsol {

// A matrix whose elements are affine in the scalar variables:
// terms[-1] is the constant part, terms[k] the coefficients of variable k,
// each row after row; a variable without coefficients has no entry.
struct Affine {
    int rows = 1;
    int cols = 1;
    std::map<int, std::vector<double>> terms;

    bool isScalar() const { return rows == 1 && cols == 1; }
    bool isConstant() const;
    // Constant element (row, col); 0 when there is no constant part.
    double constant(int row, int col) const;
};

// Run-time parameters; a definition may set each of them.
struct Parameters {
    double NU = 10.0;
    double GAMMA = 100.0;
    int MAXITER = 100;
    double ABSTOL = 4.4e-6;
    double RELTOL = 4.4e-6;
    double BIGM = 15000.0;
};

struct Constraint {
    Affine matrix;  // symmetric; the inequality is matrix > 0 or matrix >= 0
    bool strict = false;
    int line = 0;
};

struct Problem {
    Parameters parameters;
    std::vector<std::string> variables;                         // declaration order
    std::vector<std::pair<std::string, Affine>> definitions;    // definition order
    std::vector<Constraint> constraints;
    bool hasObjective = false;
    std::string objectiveName;
    Affine objective;  // 1 x 1
};

// A fault in a definition text, with its line (counted from 1).
struct ProblemError : std::runtime_error {
    int line;
    ProblemError(int line_, const std::string &what) : std::runtime_error(what), line(line_) {}
};

// Parses a whole definition; throws ProblemError.
Problem parseProblem(const std::string &text);

}  // namespace sdpsol

#endif
