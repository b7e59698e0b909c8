// sdpsol: reads a problem definition, solves it with csdp and writes the
// result text.
//
//   sdpsol [-q] [-o result-file] definition-file
//
// Exit status: 0 when a result was written (also for an infeasible problem),
// 1 for a fault in the definition, 2 for a wrong call or an unreadable
// definition file, 3 when the problem cannot be solved (unbounded, csdp
// failed), 4 when the result cannot be written.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "problem.h"
#include "solve.h"

#ifndef SDPSOL_CSDP_PATH
#define SDPSOL_CSDP_PATH "/usr/bin/csdp"
#endif

namespace {

int usage()
{
    std::cerr << "usage: sdpsol [-q] [-o result-file] definition-file\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    bool quiet = false;
    const char *resultFile = nullptr;
    const char *definitionFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-q") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "-o") == 0) {
            if (++i == argc) return usage();
            resultFile = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (!definitionFile) {
            definitionFile = argv[i];
        } else {
            return usage();
        }
    }
    if (!definitionFile) return usage();

    std::ifstream in(definitionFile, std::ios::binary);
    if (!in) {
        std::cerr << "sdpsol: cannot read " << definitionFile << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();

    sdpsol::Problem problem;
    try {
        problem = sdpsol::parseProblem(text.str());
    } catch (const sdpsol::ProblemError &e) {
        std::cerr << "sdpsol: " << definitionFile << " line " << e.line << ": " << e.what() << "\n";
        return 1;
    }

    sdpsol::Settings settings;
    const char *csdp = std::getenv("SDPSOL_CSDP");
    settings.csdp = csdp && csdp[0] ? csdp : SDPSOL_CSDP_PATH;
    settings.quiet = quiet;
    if (!quiet)
        std::cerr << "sdpsol: " << definitionFile << ": " << problem.variables.size() << " variables, "
                  << problem.constraints.size() << " inequalities\n";

    std::string result;
    try {
        result = sdpsol::resultText(problem, sdpsol::solve(problem, settings));
    } catch (const sdpsol::SolveError &e) {
        std::cerr << "sdpsol: " << definitionFile << ": " << e.what() << "\n";
        return 3;
    }

    if (!resultFile) {
        std::cout << result << std::flush;
        return std::cout ? 0 : 4;
    }
    std::ofstream out(resultFile, std::ios::binary | std::ios::trunc);
    out << result;
    out.close();
    if (!out) {
        std::cerr << "sdpsol: cannot write " << resultFile << "\n";
        return 4;
    }
    return 0;
}
