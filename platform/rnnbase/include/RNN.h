// RNN.h: the recurrent-network base class and its activation functions.
//
// The base library supplies the destructor, the time-step and state accessors,
// the virtual table and type information of RNN, and the activation functions.
// The constructor belongs to the network library that derives from RNN.
#ifndef RNNBASE_RNN_H
#define RNNBASE_RNN_H

#include <vector>

class RNN {
public:
    // Zero net and state vectors of nNodes + nInputs elements, gain 1.
    RNN(int nNodes, int nInputs, int nOutputs);

    // Virtual slots, in this order.
    virtual void accumulateInputs() = 0;
    virtual ~RNN();
    // Counts one time step.
    virtual void setTimeStep();
    virtual float getWeight(int i, int j) = 0;
    virtual void setWeight(int i, int j, float w) = 0;
    // State element i (std::out_of_range outside the state vector).
    virtual float getState(int i);
    // Makes net element i the state of element i, without activation.
    virtual void setState(int i);
    // The state vector: nodes first, then inputs.
    virtual const std::vector<float> &getStates();
    virtual void initStates(float (*f)()) = 0;
    virtual void initWeights(float (*f)()) = 0;
    virtual void iterateDiscreteDynamics() = 0;
    virtual void iterateContinuousDynamics() = 0;

    void setBeta(float b) { beta = b; }
    float getBeta() const { return beta; }
    int getTimeStep() const { return timeStep; }

    int nNodes;
    int nInputs;
    int nOutputs;
    std::vector<float> net;    // net input of every node, then the inputs
    std::vector<float> state;  // state of every node, then the inputs
    float beta;                // gain of the activation
    int timeStep;              // time steps counted by setTimeStep
};

// Activation functions, float(double) as the networks store them.
namespace ActFct {
// Logistic function 1 / (1 + e^-x).
float fermi(double x);
// x clamped to [-1, 1].
float linSat(double x);
}  // namespace ActFct

#endif
