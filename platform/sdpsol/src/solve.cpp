// Translation of a problem into SDPA sparse form, runs of csdp, and the
// result text.
//
// Each matrix inequality becomes a block of the SDP, scalar ones together one
// diagonal block. Variables that no inequality involves are left out (value 0).
// Strict inequalities: a first solve maximises a margin s, bounded by BIGM,
// with M - s I >= 0 for each strict M; the problem is strictly feasible when
// s exceeds the tolerance max(ABSTOL, RELTOL). Its objective is then maximised over the closure
// (the strict inequalities taken as non-strict), which gives the supremum.
#include "solve.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sdpsol {

namespace {

// Smallest eigenvalue of a symmetric matrix (cyclic Jacobi).
double smallestEigenvalue(std::vector<double> a, int n)
{
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
        if (off < 1e-30) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                double apq = a[p * n + q];
                if (apq == 0.0) continue;
                double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {
                    double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
            }
    }
    double m = a[0];
    for (int i = 1; i < n; ++i) m = std::min(m, a[i * n + i]);
    return m;
}

double maxAbs(const std::vector<double> &v)
{
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

struct TempDir {
    std::string path;
    std::vector<std::string> files;
    TempDir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && base[0] == '/' ? base : "/tmp") + "/sdpsol.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw SolveError("cannot make a temporary directory in " + tmpl + ": " + std::strerror(errno));
        path = buf.data();
    }
    ~TempDir()
    {
        for (const std::string &f : files) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::string add(const std::string &name)
    {
        files.push_back(name);
        return path + "/" + name;
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw SolveError("cannot write " + path);
}

std::string paramText(const Parameters &p)
{
    std::ostringstream o;
    o.precision(17);
    o << "axtol=" << p.ABSTOL << "\natytol=" << p.ABSTOL << "\nobjtol=" << p.RELTOL
      << "\npinftol=1.0e8\ndinftol=1.0e8\nmaxiter=" << p.MAXITER
      << "\nminstepfrac=0.90\nmaxstepfrac=0.97\nminstepp=1.0e-8\nminstepd=1.0e-8\nusexzgap=1\n"
         "tweakgap=0\naffine=0\nprintlevel=1\nperturbobj=1\nfastmode=0\n";
    return o.str();
}

enum class Outcome { Solved, Infeasible, Unbounded, Failed };

} // namespace

bool readSolution(std::istream &in, int m, std::vector<double> &y)
{
    std::string first;
    if (m < 0 || !std::getline(in, first)) return false;
    const char *s = first.c_str();
    std::vector<double> v(static_cast<std::size_t>(m), 0.0);
    for (int i = 0; i < m; ++i) {
        char *end = nullptr;
        v[static_cast<std::size_t>(i)] = std::strtod(s, &end);
        if (end == s) return false;
        s = end;
    }
    y.swap(v);
    return true;
}

namespace {

// One run of csdp: maximise c'y subject to the blocks; y on Solved.
Outcome runCsdp(int m, const std::vector<double> &c, const std::vector<Block> &blocks,
                const Parameters &params, const Settings &settings, std::vector<double> &y)
{
    TempDir dir;
    writeFile(dir.add("problem.dat-s"), sdpaText(m, c, blocks));
    writeFile(dir.add("param.csdp"), paramText(params));
    std::string solution = dir.add("solution");

    pid_t pid = fork();
    if (pid < 0) throw SolveError(std::string("cannot start csdp: ") + std::strerror(errno));
    if (pid == 0) {
        // csdp reads param.csdp from its working directory.
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        int out = settings.quiet ? open("/dev/null", O_WRONLY) : dup(STDERR_FILENO);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            close(out);
        }
        const char *argv[] = {"csdp", "problem.dat-s", "solution", nullptr};
        execv(settings.csdp.c_str(), const_cast<char *const *>(argv));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw SolveError(std::string("waiting for csdp: ") + std::strerror(errno));
    if (!WIFEXITED(status)) throw SolveError("csdp ended by signal " + std::to_string(WTERMSIG(status)));
    int rc = WEXITSTATUS(status);
    if (rc == 127) throw SolveError("cannot run csdp as " + settings.csdp);
    if (rc == 1) return Outcome::Unbounded;   // its primal is infeasible: our maximum is unbounded
    if (rc == 2) return Outcome::Infeasible;  // its dual, our problem, is infeasible
    if (rc != 0 && rc != 3) return Outcome::Failed;  // 3: solved to less than full accuracy

    std::ifstream in(solution);
    return readSolution(in, m, y) ? Outcome::Solved : Outcome::Failed;
}

// The inequalities over the used variables; margin >= 0 adds -s I to the
// strict ones, with s the variable after the used ones.
std::vector<Block> makeBlocks(const Problem &p, const std::vector<int> &column, int used, bool margin,
                              double bigM)
{
    std::vector<Block> blocks;
    Block diagonal;  // the scalar inequalities, collected as a diagonal
    const int m = used + (margin ? 1 : 0);
    std::vector<std::vector<double>> diag(static_cast<std::size_t>(m) + 1);
    auto addDiagonal = [&](const std::map<int, double> &entry) {
        for (auto &d : diag) d.push_back(0.0);
        for (const auto &[k, v] : entry) diag[static_cast<std::size_t>(k + 1)].back() = v;
    };
    for (const Constraint &c : p.constraints) {
        const int n = c.matrix.rows;
        if (n == 1) {
            std::map<int, double> entry;
            for (const auto &[k, coef] : c.matrix.terms) entry[k < 0 ? -1 : column[static_cast<std::size_t>(k)]] += coef[0];
            if (margin && c.strict) entry[used] = -1.0;
            addDiagonal(entry);
            continue;
        }
        Block b;
        b.size = n;
        b.matrices.assign(static_cast<std::size_t>(m) + 1, {});
        for (const auto &[k, coef] : c.matrix.terms) b.matrices[static_cast<std::size_t>(k < 0 ? 0 : column[static_cast<std::size_t>(k)] + 1)] = coef;
        if (margin && c.strict) {
            std::vector<double> minusI(static_cast<std::size_t>(n) * n, 0.0);
            for (int i = 0; i < n; ++i) minusI[static_cast<std::size_t>(i) * n + i] = -1.0;
            b.matrices[static_cast<std::size_t>(used) + 1] = minusI;
        }
        blocks.push_back(std::move(b));
    }
    if (margin) addDiagonal({{-1, bigM}, {used, -1.0}});  // s <= BIGM
    if (!diag[0].empty()) {
        diagonal.size = -static_cast<int>(diag[0].size());
        for (auto &d : diag) {
            if (std::none_of(d.begin(), d.end(), [](double v) { return v != 0.0; })) d.clear();
            diagonal.matrices.push_back(std::move(d));
        }
        blocks.push_back(std::move(diagonal));
    }
    return blocks;
}

}  // namespace

std::string sdpaText(int m, const std::vector<double> &c, const std::vector<Block> &blocks)
{
    std::ostringstream o;
    o.precision(17);
    o << m << "\n" << blocks.size() << "\n";
    for (std::size_t b = 0; b < blocks.size(); ++b) o << (b ? " " : "") << blocks[b].size;
    o << "\n";
    // SDPA minimises; we maximise.
    for (int i = 0; i < m; ++i) o << (i ? " " : "") << -c[static_cast<std::size_t>(i)];
    o << "\n";
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const bool diagonal = blocks[b].size < 0;
        const int n = std::abs(blocks[b].size);
        for (std::size_t k = 0; k < blocks[b].matrices.size(); ++k) {
            const std::vector<double> &a = blocks[b].matrices[k];
            if (a.empty()) continue;
            for (int i = 0; i < n; ++i)
                for (int j = i; j < (diagonal ? i + 1 : n); ++j) {
                    double v = diagonal ? a[static_cast<std::size_t>(i)] : a[static_cast<std::size_t>(i) * n + j];
                    if (v == 0.0) continue;
                    // F0 = -A0: the SDPA form is sum y_i F_i - F0 >= 0.
                    o << k << " " << b + 1 << " " << i + 1 << " " << j + 1 << " " << (k == 0 ? -v : v) << "\n";
                }
        }
    }
    return o.str();
}

Solution solve(const Problem &p, const Settings &settings)
{
    const Parameters &par = p.parameters;
    const double tol = std::max(par.ABSTOL, par.RELTOL);
    Solution sol;
    sol.values.assign(p.variables.size(), 0.0);

    // Variables some inequality involves get a column of the SDP.
    std::vector<int> column(p.variables.size(), -1);
    int used = 0;
    for (std::size_t k = 0; k < p.variables.size(); ++k) {
        bool in = false;
        for (const Constraint &c : p.constraints) in = in || c.matrix.terms.count(static_cast<int>(k));
        if (in) column[k] = used++;
        else if (p.hasObjective && p.objective.terms.count(static_cast<int>(k)))
            throw SolveError("the objective is unbounded: variable " + p.variables[k] + " is not constrained");
    }
    bool anyStrict = false;
    for (const Constraint &c : p.constraints) anyStrict = anyStrict || c.strict;
    const double objectiveConstant = p.hasObjective ? p.objective.constant(0, 0) : 0.0;

    if (used == 0) {
        // Only constant inequalities: check their eigenvalues.
        for (const Constraint &c : p.constraints) {
            auto a = c.matrix.terms.find(-1);
            std::vector<double> m = a == c.matrix.terms.end()
                                        ? std::vector<double>(static_cast<std::size_t>(c.matrix.rows) * c.matrix.rows, 0.0)
                                        : a->second;
            double lambda = smallestEigenvalue(m, c.matrix.rows);
            double scale = std::max(1.0, maxAbs(m));
            if (c.strict ? lambda <= tol * scale : lambda < -tol * scale) {
                sol.status = Solution::Infeasible;
                return sol;
            }
        }
        sol.status = Solution::Feasible;
        sol.objective = objectiveConstant;
        return sol;
    }

    auto takeValues = [&](const std::vector<double> &y) {
        for (std::size_t k = 0; k < column.size(); ++k)
            if (column[k] >= 0) sol.values[k] = y[static_cast<std::size_t>(column[k])];
    };
    std::vector<double> y;

    if (anyStrict) {
        std::vector<double> c(static_cast<std::size_t>(used) + 1, 0.0);
        c[static_cast<std::size_t>(used)] = 1.0;
        // Solved more tightly than the tolerance that judges the margin.
        Parameters tight = par;
        tight.ABSTOL = std::min(par.ABSTOL, 1e-8);
        tight.RELTOL = std::min(par.RELTOL, 1e-8);
        Outcome r = runCsdp(used + 1, c, makeBlocks(p, column, used, true, par.BIGM), tight, settings, y);
        if (r == Outcome::Infeasible || (r == Outcome::Solved && !(y[static_cast<std::size_t>(used)] > tol))) {
            sol.status = Solution::Infeasible;
            return sol;
        }
        if (r != Outcome::Solved) return sol;  // undetermined
        if (!p.hasObjective) {
            takeValues(y);
            sol.status = Solution::Feasible;
            return sol;
        }
    }

    std::vector<double> c(static_cast<std::size_t>(used), 0.0);
    if (p.hasObjective)
        for (const auto &[k, coef] : p.objective.terms)
            if (k >= 0) c[static_cast<std::size_t>(column[static_cast<std::size_t>(k)])] = coef[0];
    Outcome r = runCsdp(used, c, makeBlocks(p, column, used, false, par.BIGM), par, settings, y);
    switch (r) {
    case Outcome::Infeasible: sol.status = Solution::Infeasible; return sol;
    case Outcome::Unbounded: throw SolveError("the objective is unbounded");
    case Outcome::Failed: return sol;
    case Outcome::Solved: break;
    }
    takeValues(y);
    sol.status = Solution::Feasible;
    sol.objective = objectiveConstant;
    for (std::size_t k = 0; k < c.size(); ++k) sol.objective += c[k] * y[k];
    return sol;
}

namespace {

std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10e", v);
    return buf;
}

// Value of an affine matrix at the variables' values.
std::vector<double> evaluate(const Affine &a, const std::vector<double> &values)
{
    std::vector<double> r(static_cast<std::size_t>(a.rows) * a.cols, 0.0);
    for (const auto &[k, coef] : a.terms) {
        double f = k < 0 ? 1.0 : values[static_cast<std::size_t>(k)];
        for (std::size_t i = 0; i < r.size(); ++i) r[i] += f * coef[i];
    }
    return r;
}

}  // namespace

// Layout (read by the solver bridge):
//   sdpsol result
//   status: FEASIBLE | INFEASIBLE | FEASIBILITY CANNOT BE DETERMINED
//   *** Objective value
//   <name> = <value>        or   NO OBJECTIVE.
//   *** Variable values
//   x = <value>             a scalar, then an empty line
//   P =                     a matrix: "   [" before the first element,
//      [a,   b,             ",   " between elements of a row,
//     c,   d]               ",\n  " between rows, "]" after the last, then an empty line
std::string resultText(const Problem &p, const Solution &s)
{
    std::string t = "sdpsol result\nstatus: ";
    t += s.status == Solution::Feasible     ? "FEASIBLE\n"
         : s.status == Solution::Infeasible ? "INFEASIBLE\n"
                                            : "FEASIBILITY CANNOT BE DETERMINED\n";
    t += "*** Objective value\n";
    if (s.status == Solution::Feasible && p.hasObjective)
        t += p.objectiveName + " = " + number(s.objective) + "\n";
    else
        t += "NO OBJECTIVE.\n";
    t += "*** Variable values\n";
    if (s.status != Solution::Feasible) return t;
    for (std::size_t k = 0; k < p.variables.size(); ++k) t += p.variables[k] + " = " + number(s.values[k]) + "\n\n";
    for (const auto &[name, a] : p.definitions) {
        std::vector<double> v = evaluate(a, s.values);
        if (a.isScalar()) {
            t += name + " = " + number(v[0]) + "\n\n";
            continue;
        }
        t += name + " =\n   [";
        for (int i = 0; i < a.rows; ++i)
            for (int j = 0; j < a.cols; ++j) {
                t += number(v[static_cast<std::size_t>(i) * a.cols + j]);
                if (j + 1 < a.cols) t += ",   ";
                else if (i + 1 < a.rows) t += ",\n  ";
            }
        t += "]\n\n";
    }
    return t;
}

}  // namespace sdpsol
