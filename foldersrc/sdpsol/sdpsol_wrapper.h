// sdpsol_wrapper.h: hands semidefinite programmes to the solver program
// sdpsol and brings its answer back; builds contact-force problems.
#ifndef ZEL_SDPSOL_WRAPPER_H
#define ZEL_SDPSOL_WRAPPER_H

#include <string>
#include <vector>

class sdpsol_wrapper {
public:
    struct result {
        int errorCode = -1;  // -1 no run yet, 100 run or parse under way, else the run's code
        bool feasible = false;
        double objective = 0.0;
        std::vector<std::string> names;  // a matrix element as <matrix>_<element number>
        std::vector<double> values;
        int count = 0;
    };

    struct parameters {
        double NU;
        double GAMMA;
        int MAXITER;
        double ABSTOL;
        double RELTOL;
        double BIGM;
    };

    // command: the solver program ("sdpsol" is found through ZEL_SDPSOL or
    // the configured path of our own program, other names along PATH).
    // The file names are the stems of the private files of each run.
    sdpsol_wrapper(std::string command, std::string definitionFile, std::string resultFile);
    ~sdpsol_wrapper();
    sdpsol_wrapper(const sdpsol_wrapper &) = delete;
    sdpsol_wrapper &operator=(const sdpsol_wrapper &) = delete;

    parameters getDefaultParameters();
    // Replaces every parameter statement of the definition by one block.
    void setParameters(parameters p);
    void print_command_values();

    // The steps of run; each returns 0 on success.
    int writeDefinition();
    int callsdpsol();
    int readResult();
    int parseResult();
    // The whole pipeline; the code is also left in lastResult.errorCode.
    int run();

    // Contact-force and matrix-inequality problems; each sets definition
    // and runs it.
    bool isFeasible(std::vector<std::vector<std::vector<double>>> matrices, bool strict);
    float internalForceExists(std::vector<double> base, std::vector<int> types,
                              std::vector<double> friction, std::vector<double> bounds);
    float internalForceMaximizeAll(std::vector<double> base, std::vector<int> types,
                                   std::vector<double> friction, std::vector<double> bounds,
                                   std::vector<double> *epsilons);
    float internalForceMaximizeFrictionContacts(std::vector<double> base, std::vector<int> types,
                                                std::vector<double> friction, std::vector<double> bounds,
                                                std::vector<double> *epsilons);
    float internalForceMaximizeIndividual(std::vector<double> base, std::vector<int> types,
                                          std::vector<double> friction, std::vector<double> bounds,
                                          std::vector<int> contacts);
    float internalForceMaximizePointContact(std::vector<double> base, std::vector<int> types,
                                            std::vector<double> friction, std::vector<double> bounds,
                                            unsigned int contact);
    std::string intforce_basic_defs(std::vector<double> base, std::vector<int> types, unsigned int D,
                                    unsigned int nZ);
    std::string intforce_basic_constr(std::vector<int> types, std::vector<double> friction,
                                      std::vector<double> bounds, unsigned int D, unsigned int nZ);
    bool isInVector(int value, std::vector<int> list);

    std::string definitionFile;
    std::string resultFile;
    std::string commandLine;
    std::string definition;
    std::string resultText;
    result lastResult;

private:
    std::string command_;
    std::string problemPath_;  // private files of the current or last failed run
    std::string resultPath_;

    void resetResult();
    void removeFiles();
    std::string runCommandLine() const;
    // Checks of a contact-force problem; false (and a message) refuses it.
    bool contactSizes(const char *prefix, const std::vector<double> &base, const std::vector<int> &types,
                      const std::vector<double> &friction, const std::vector<double> &bounds,
                      unsigned int &D, unsigned int &nZ);
};

#endif
