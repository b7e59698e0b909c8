// Members of RNN that the base library supplies.
#include "RNN.h"

RNN::~RNN() = default;

void RNN::setTimeStep() { ++timeStep; }

float RNN::getState(int i) { return state.at(static_cast<std::size_t>(i)); }

void RNN::setState(int i)
{
    state.at(static_cast<std::size_t>(i)) = net.at(static_cast<std::size_t>(i));
}

const std::vector<float> &RNN::getStates() { return state; }
