// SparseRNN.h: a recurrent network whose recurrent weights live in a sparse
// matrix, so that only existing connections are stored.
#ifndef RNNSRC_SPARSERNN_H
#define RNNSRC_SPARSERNN_H

#include <iosfwd>
#include <string>
#include <vector>

#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/matrix_sparse.hpp>

#include "RNN.h"

class SparseRNN : public RNN {
public:
    typedef float (*Activation)(double);

    // nNodes must be at least 1 (std::invalid_argument otherwise).
    SparseRNN(int nNodes, int nInputs, int nOutputs, float fTimeStep,
              Activation activation, Activation outputActivation);
    ~SparseRNN() override;

    // Virtual slots of RNN.
    void accumulateInputs() override;
    float getWeight(int i, int j) override;
    void setWeight(int i, int j, float w) override;
    void initStates(float (*f)()) override;
    void initWeights(float (*f)()) override;
    void iterateDiscreteDynamics() override;
    void iterateContinuousDynamics() override;

    // Weight initialisations; each changes existing elements only.
    void initRandWeights(float a, float b);
    void initZeroWeights();
    void initGaussWeights(float mean, float deviation);
    void initInputWeights(float v);

    // State initialisations.
    void initRandomStates();
    void initSetStates(int n, const float *values);
    void initSetSingleState(int i);
    void initResetStates();

    // Neighbourhoods: disjoint sets over node indices.
    int *makeSets(int n);
    int findSet(int x, const int *parents);
    void unionSets(int a, int b, int *parents);
    void initSetNeighbourhood(int dim, const int *counts, int *const *lists);

    // Output.
    void whoAmI();
    float showNetWeights(int i, int j);
    void showNetWeights();
    void showNetNeighbourhood();
    float showNetStates(int i);
    std::vector<float> showNetStates();
    std::vector<float> showTemplate();

    // Text files: mode 0 states and weights, 1 states, 2 weights.
    void save(std::ostream &out, int mode);
    void load(std::istream &in, int mode);
    void saveStates(std::ostream &out);
    void loadStates(std::istream &in);
    void saveWeights(std::ostream &out);
    void loadWeights(std::istream &in);

    // Part of the interface without effect.
    void throwTheNumberOfNeighbours(int, int);
    void initRandomNeighbourhood();
    void minimalSpanningTree(int, int *, int *, int *, int *);
    void initSetWeights(int, int *, float **);
    void makeGreatWeightMatrix();
    void zykelJacobiMatrix(const std::vector<float> &, int);
    void jacobiMatrix(const std::vector<float> &);
    void matrixMultiplication(int, int, int, int, double *, double *, double *);

    friend std::ostream &operator<<(std::ostream &out, const SparseRNN &net);

    int loadMarker;
    float fTimeStep;
    Activation activation;
    Activation outputActivation;
    float randomScale;
    float randomOffset;
    boost::numeric::ublas::mapped_matrix<float> W;
    boost::numeric::ublas::matrix<float> inputWeights;
    std::string netType;
    int nAll;
    std::vector<float> templateVector;
    std::vector<float> savedStates;

private:
    void checkIndex(int i, int j) const;
};

std::ostream &operator<<(std::ostream &out, const SparseRNN &net);

#endif
