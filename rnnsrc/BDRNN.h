// BDRNN.h: a sparse recurrent network whose hidden nodes form independent
// blocks of one, two and three nodes, read out by fully connected output
// nodes.
#ifndef RNNSRC_BDRNN_H
#define RNNSRC_BDRNN_H

#include "SparseRNN.h"

// Nodes 0 to nOutputs - 1 are the outputs, then come the one-node blocks,
// the two-node blocks and the three-node blocks; nNodes = nOutputs +
// blockNodes. Output node i has a weight from every block node.
class BDRNN : public SparseRNN {
public:
    // At least one input, one output and one block; negative counts and
    // networks too large to index are refused (std::invalid_argument).
    BDRNN(int nInputs, int nOutputs, int n1D, int n2D, int n3D);
    ~BDRNN() override;

    // Makes the connections and sets random weights and states: output rows
    // r, one-node blocks r, two-node blocks [[d, o], [-o, d]] with d, o
    // r - 0.5, three-node blocks 1.0 (r uniform in [0, 1) from drand48);
    // input weights 1.0.
    void init();
    // Nodes of the blocks: n1D + 2 n2D + 3 n3D.
    static int calcNodes(int n1D, int n2D, int n3D);

    int n1D;
    int n2D;
    int n3D;
    int blockNodes;
};

// The class of a bdrnn unit's object.
class BDRNN_aux : private BDRNN {
public:
    using BDRNN::BDRNN;
    using BDRNN::blockNodes;
    using BDRNN::n1D;
    using BDRNN::n2D;
    using BDRNN::n3D;
    using RNN::getBeta;
    using RNN::nInputs;
    using RNN::net;
    using RNN::nNodes;
    using RNN::nOutputs;
    using RNN::state;
    using SparseRNN::getWeight;
    using SparseRNN::inputWeights;
    using SparseRNN::iterateDiscreteDynamics;
    using SparseRNN::W;
};

#endif
