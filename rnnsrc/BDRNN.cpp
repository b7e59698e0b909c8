// Block-diagonal recurrent network: its connections and initial values.
#include "BDRNN.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

// nNodes of a network with these counts, once they are found acceptable.
int checkedNodes(int nInputs, int nOutputs, int n1D, int n2D, int n3D)
{
    if (nInputs < 1 || nOutputs < 1) throw std::invalid_argument("BDRNN: at least one input and one output are needed");
    if (n1D < 0 || n2D < 0 || n3D < 0 || static_cast<int64_t>(n1D) + n2D + n3D < 1)
        throw std::invalid_argument("BDRNN: at least one block is needed, and no negative count");
    const int64_t nodes = static_cast<int64_t>(n1D) + 2 * static_cast<int64_t>(n2D) + 3 * static_cast<int64_t>(n3D) +
                          nOutputs;
    if (nodes + nInputs > INT_MAX) throw std::invalid_argument("BDRNN: too many nodes");
    return static_cast<int>(nodes);
}

// Uniform in [0, 1) as a float (a draw that rounds up to 1 is taken just below it).
float uniform()
{
    float r = static_cast<float>(drand48());
    return r < 1.0f ? r : std::nextafter(1.0f, 0.0f);
}

}  // namespace

BDRNN::BDRNN(int nInputs_, int nOutputs_, int n1D_, int n2D_, int n3D_)
    : SparseRNN(checkedNodes(nInputs_, nOutputs_, n1D_, n2D_, n3D_), nInputs_, nOutputs_, 1.0f, ActFct::fermi,
                ActFct::linSat),
      n1D(n1D_),
      n2D(n2D_),
      n3D(n3D_),
      blockNodes(calcNodes(n1D_, n2D_, n3D_))
{
    srand48(time(nullptr));
    init();
}

BDRNN::~BDRNN() = default;

int BDRNN::calcNodes(int n1D_, int n2D_, int n3D_) { return n1D_ + 2 * n2D_ + 3 * n3D_; }

void BDRNN::init()
{
    // Output rows read every block node.
    for (int i = 0; i < nOutputs; ++i)
        for (int c = nOutputs; c < nNodes; ++c) setWeight(i, c, uniform());
    int p = nOutputs;
    for (int b = 0; b < n1D; ++b, ++p) setWeight(p, p, uniform());
    for (int b = 0; b < n2D; ++b, p += 2) {
        const float d = uniform() - 0.5f;
        const float o = uniform() - 0.5f;
        setWeight(p, p, d);
        setWeight(p, p + 1, o);
        setWeight(p + 1, p, -o);
        setWeight(p + 1, p + 1, d);
    }
    for (int b = 0; b < n3D; ++b, p += 3)
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) setWeight(p + i, p + c, 1.0f);
    initInputWeights(1.0f);
    initRandomStates();
}
