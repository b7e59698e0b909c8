// The constructor of the base class RNN, which belongs to this library.
#include <stdexcept>

#include "RNN.h"

namespace {
int checkedSize(int nNodes, int nInputs, int nOutputs)
{
    if (nNodes < 0 || nInputs < 0 || nOutputs < 0)
        throw std::invalid_argument("RNN: negative number of nodes, inputs or outputs");
    return nNodes + nInputs;
}
}  // namespace

RNN::RNN(int nNodes_, int nInputs_, int nOutputs_)
    : nNodes(nNodes_),
      nInputs(nInputs_),
      nOutputs(nOutputs_),
      net(static_cast<std::size_t>(checkedSize(nNodes_, nInputs_, nOutputs_)), 0.0f),
      state(net.size(), 0.0f),
      beta(1.0f),
      timeStep(0)
{
}
