// Sparse recurrent network: weights, states, one discrete step, listings and
// the text format of states and weights.
#include "SparseRNN.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <stdexcept>

#include <boost/numeric/ublas/exception.hpp>

namespace ublas = boost::numeric::ublas;

namespace {

// Called in the initialiser of the base class, so a bad count throws before any vector or matrix
// is sized.
int checkedNodes(int nNodes)
{
    if (nNodes < 1) throw std::invalid_argument("SparseRNN: at least one node is needed");
    return nNodes;
}

// Characters up to and including the next newline, or to the end.
void skipLine(std::istream &in)
{
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// Reads one number; false (and the stream failed) when none can be read.
bool readNumber(std::istream &in, float &value)
{
    // Reads a whole word and demands that strtod uses all of it, so "1.5x" is refused instead of
    // giving 1.5. Words like "nan" and "inf", which stream extraction of a float would refuse, are
    // accepted. On failure value is left unchanged.
    std::string token;
    if (!(in >> token)) return false;
    errno = 0;
    char *end = nullptr;
    double d = std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = static_cast<float>(d);
    return true;
}

// Ten digits after the point are more than a float needs to be restored exactly: 0.5 is written as
// "5.0000000000e-01 ". The stream's flags and precision are put back, so the caller's own output
// keeps its format.
void writeNumber(std::ostream &out, float v)
{
    std::ios::fmtflags flags = out.flags();
    std::streamsize precision = out.precision();
    out << std::scientific << std::setprecision(10) << static_cast<double>(v) << ' ';
    out.flags(flags);
    out.precision(precision);
}

void describe(std::ostream &out, const SparseRNN &n)
{
    out << "           Nettype: " << n.netType << '\n'
        << "    iNumberOfNodes: " << n.nNodes << '\n'
        << "   iNumberOfInputs: " << n.nInputs << '\n'
        << "  iNumberOfOutputs: " << n.nOutputs << '\n'
        << "         fTimeStep: " << static_cast<double>(n.fTimeStep) << '\n'
        << "activationFunction: " << (n.activation ? 1 : 0) << '\n';
}

}  // namespace

// W gets its full size but no elements, so there are no connections until setWeight() or
// initSetNeighbourhood() makes them. The input weights start at 0. The random scale 2 and offset
// -1 put random states in the range from -1 to 1.
SparseRNN::SparseRNN(int nNodes_, int nInputs_, int nOutputs_, float fTimeStep_,
                     Activation activation_, Activation outputActivation_)
    : RNN(checkedNodes(nNodes_), nInputs_, nOutputs_),
      loadMarker(0),
      fTimeStep(fTimeStep_),
      activation(activation_),
      outputActivation(outputActivation_),
      randomScale(2.0f),
      randomOffset(-1.0f),
      W(static_cast<std::size_t>(nNodes_), static_cast<std::size_t>(nNodes_)),
      inputWeights(static_cast<std::size_t>(nNodes_), static_cast<std::size_t>(nInputs_), 0.0f),
      netType("SparseRNN"),
      nAll(nNodes_ + nInputs_),
      savedStates(state)
{
    // Seeds the drand48 sequence shared by the whole process, from the clock in whole seconds.
    srand48(time(nullptr));
}

SparseRNN::~SparseRNN() = default;

// Tests for negative values before the casts, which would turn them into huge indexes, and does
// not depend on whether the ublas checks are compiled in.
void SparseRNN::checkIndex(int i, int j) const
{
    if (i < 0 || j < 0 || static_cast<std::size_t>(i) >= W.size1() ||
        static_cast<std::size_t>(j) >= W.size2())
        throw ublas::bad_index();
}

// net(node i) = sum over existing W(i, j) of W(i, j) * state(j)
//             + sum over inputs k of inputWeights(i, k) * net(nNodes + k).
// The input positions of the net vector hold the inputs the caller wrote.
void SparseRNN::accumulateInputs()
{
    // Example: with W(0, 1) = 0.5, state(1) = 2, one input weight of 1 and an input of 3, node 0
    // gets 0.5 * 2 + 1 * 3 = 4.
    std::vector<float> sum(static_cast<std::size_t>(nNodes), 0.0f);
    // The iterators visit stored elements only, so the work grows with the number of connections,
    // not with nNodes squared.
    for (auto r = W.begin1(); r != W.end1(); ++r)
        for (auto e = r.begin(); e != r.end(); ++e)
            sum[e.index1()] += *e * state[e.index2()];
    for (int i = 0; i < nNodes; ++i)
        for (int k = 0; k < nInputs; ++k)
            sum[static_cast<std::size_t>(i)] +=
                inputWeights(static_cast<std::size_t>(i), static_cast<std::size_t>(k)) *
                net[static_cast<std::size_t>(nNodes + k)];
    // Writes the node positions alone; the inputs behind them stay for the next step.
    for (int i = 0; i < nNodes; ++i) net[static_cast<std::size_t>(i)] = sum[static_cast<std::size_t>(i)];
}

float SparseRNN::getWeight(int i, int j)
{
    checkIndex(i, j);
    // find_element does not create the element. A result of 0 can therefore mean a missing
    // connection or a stored weight of 0.
    const float *e = W.find_element(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    return e ? *e : 0.0f;
}

// Creates the connection if there is none, even for a weight of 0, which is then stored and
// visited like the others.
void SparseRNN::setWeight(int i, int j, float w)
{
    checkIndex(i, j);
    W(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = w;
}

// Fills net, input positions included; state and savedStates are not touched.
void SparseRNN::initStates(float (*f)())
{
    for (float &v : net) v = f();
}

// Calls f once per stored element, row by row; the input weights keep their values.
void SparseRNN::initWeights(float (*f)())
{
    for (auto r = W.begin1(); r != W.end1(); ++r)
        for (auto e = r.begin(); e != r.end(); ++e) *e = f();
}

// The net inputs of all nodes are computed from the old states before any state changes, so the
// nodes step together. The loop also covers the input positions, whose state becomes the
// activation of the input. Without an activation function net is renewed and state stays.
void SparseRNN::iterateDiscreteDynamics()
{
    accumulateInputs();
    if (!activation) return;
    for (std::size_t i = 0; i < net.size(); ++i)
        state[i] = activation(static_cast<double>(beta * net[i]));
}

void SparseRNN::iterateContinuousDynamics() {}

// Maps a draw from [0, 1) linearly onto a to b: with a = -1, b = 1 and a draw of 0.25 the weight
// is -0.5. The input weights are set to 1 as well.
void SparseRNN::initRandWeights(float a, float b)
{
    for (auto r = W.begin1(); r != W.end1(); ++r)
        for (auto e = r.begin(); e != r.end(); ++e)
            *e = static_cast<float>(a + (static_cast<double>(b) - a) * drand48());
    initInputWeights(1.0f);
}

// The elements stay stored with value 0, so the connections survive and a later initRandWeights()
// still finds them.
void SparseRNN::initZeroWeights()
{
    for (auto r = W.begin1(); r != W.end1(); ++r)
        for (auto e = r.begin(); e != r.end(); ++e) *e = 0.0f;
    initInputWeights(1.0f);
}

void SparseRNN::initGaussWeights(float, float) { initZeroWeights(); }

void SparseRNN::initInputWeights(float v)
{
    for (std::size_t i = 0; i < inputWeights.size1(); ++i)
        for (std::size_t k = 0; k < inputWeights.size2(); ++k) inputWeights(i, k) = v;
}

// A node gets randomScale * draw + randomOffset, by default 2 * 0.75 - 1 = 0.5 for a draw of 0.75.
// The copy in savedStates is what initResetStates() returns to.
void SparseRNN::initRandomStates()
{
    for (std::size_t i = 0; i < state.size(); ++i)
        state[i] = i < static_cast<std::size_t>(nNodes)
                       ? static_cast<float>(static_cast<double>(randomScale) * drand48() + randomOffset)
                       : 0.0f;
    savedStates = state;
}

// Values beyond nNodes are ignored. The input positions of net are set to 0 too, so inputs must be
// written after this call, not before.
void SparseRNN::initSetStates(int n, const float *values)
{
    if (n < nNodes || !values)
        throw std::invalid_argument("SparseRNN::initSetStates: fewer values than nodes");
    for (std::size_t i = 0; i < state.size(); ++i) {
        float v = i < static_cast<std::size_t>(nNodes) ? values[i] : 0.0f;
        net[i] = state[i] = savedStates[i] = v;
    }
}

// Flips by sign to full size: -0.3 becomes 1, while 0.3 and 0 become -1. A bad index, negative
// ones included, throws std::out_of_range. savedStates is not changed, so initResetStates() undoes
// the flip.
void SparseRNN::initSetSingleState(int i)
{
    float &s = state.at(static_cast<std::size_t>(i));
    s = s < 0.0f ? 1.0f : -1.0f;
}

// Goes back to the states last set by initRandomStates(), initSetStates() or loadStates(), or to
// zeros if none of them ran; net is left alone.
void SparseRNN::initResetStates()
{
    state = savedStates;
}

// Every index starts as its own parent, a set of one. The caller owns the array and must release
// it with delete[].
int *SparseRNN::makeSets(int n)
{
    int *sets = new int[n > 0 ? static_cast<std::size_t>(n) : 0];
    for (int i = 0; i < n; ++i) sets[i] = i;
    return sets;
}

// Follows the parents up to the root, the element that is its own parent; x must be a valid index
// of the array.
int SparseRNN::findSet(int x, const int *parents)
{
    while (parents[x] != x) x = parents[x];
    return x;
}

// Both arguments should be roots as found by findSet(); otherwise b alone is taken out of its old
// set with what hangs below it. From {0, 1, 2}, joining 0 and 1 gives {0, 0, 2}, and findSet(1) is
// then 0.
void SparseRNN::unionSets(int a, int b, int *parents) { parents[b] = a; }

void SparseRNN::initSetNeighbourhood(int dim, const int *counts, int *const *lists)
{
    if (dim != nNodes)
        throw std::invalid_argument("SparseRNN::initSetNeighbourhood: dimension differs from the number of nodes");
    // All indexes are checked before the first write, so a bad list leaves W unchanged.
    for (int i = 0; i < dim; ++i)
        for (int k = 0; k < counts[i]; ++k) checkIndex(i, lists[i][k]);
    // Row i receives from the nodes in its list. Listed weights become 1 even if they existed, a
    // repeated entry changes nothing, and other connections stay.
    for (int i = 0; i < dim; ++i)
        for (int k = 0; k < counts[i]; ++k)
            W(static_cast<std::size_t>(i), static_cast<std::size_t>(lists[i][k])) = 1.0f;
}

void SparseRNN::whoAmI()
{
    if (netType == "SparseRNN") describe(std::cout, *this);
}

std::ostream &operator<<(std::ostream &out, const SparseRNN &net)
{
    describe(out, net);
    return out;
}

float SparseRNN::showNetWeights(int i, int j) { return getWeight(i, j); }

void SparseRNN::showNetWeights()
{
    std::cout << "show Weights:\n";
    for (auto r = W.begin1(); r != W.end1(); ++r) {
        if (r.begin() == r.end()) continue;
        std::cout << "Node " << r.index1() << ": ";
        for (auto e = r.begin(); e != r.end(); ++e) std::cout << *e << ' ';
        std::cout << '\n';
    }
}

void SparseRNN::showNetNeighbourhood()
{
    std::cout << "show Neighbours:\n";
    for (auto r = W.begin1(); r != W.end1(); ++r) {
        if (r.begin() == r.end()) continue;
        std::cout << "Node " << r.index1() << ": ";
        for (auto e = r.begin(); e != r.end(); ++e) std::cout << e.index2() << ' ';
        std::cout << '\n';
    }
}

float SparseRNN::showNetStates(int i) { return state.at(static_cast<std::size_t>(i)); }

std::vector<float> SparseRNN::showNetStates() { return state; }

std::vector<float> SparseRNN::showTemplate() { return templateVector; }

// The blank lines are part of the format: load() skips exactly two before the states and one
// before the weights, in each mode. A change here must be matched there.
void SparseRNN::save(std::ostream &out, int mode)
{
    out << "\n\n";
    if (mode == 0 || mode == 1) saveStates(out);
    out << "\n";
    if (mode == 0 || mode == 2) saveWeights(out);
}

void SparseRNN::saveStates(std::ostream &out)
{
    out << "# states\n";
    for (int i = 0; i < nNodes; ++i) writeNumber(out, state[static_cast<std::size_t>(i)]);
    out << "\n";
}

// Writes values without their indexes, so they can be loaded only into a network with the same
// connections. Input weights are not written.
void SparseRNN::saveWeights(std::ostream &out)
{
    out << "# weights\n";
    for (auto r = W.begin1(); r != W.end1(); ++r)
        for (auto e = r.begin(); e != r.end(); ++e) writeNumber(out, *e);
}

void SparseRNN::load(std::istream &in, int mode)
{
    skipLine(in);
    skipLine(in);
    if (mode == 0 || mode == 1) loadStates(in);
    skipLine(in);
    if (mode == 0 || mode == 2) loadWeights(in);
    loadMarker = 0;
}

void SparseRNN::loadStates(std::istream &in)
{
    std::cerr << "loadStates 0\n";
    skipLine(in);
    std::cerr << "loadStates 1\n";
    for (int i = 0; i < nNodes; ++i) {
        float v;
        // Stops at the first unreadable number; the states read so far are kept. The stream has
        // then failed, so with mode 0 no weights are loaded either.
        if (!readNumber(in, v)) break;
        state[static_cast<std::size_t>(i)] = savedStates[static_cast<std::size_t>(i)] = v;
    }
    std::cerr << "loadStates 2\n";
    // Passes the blank and the newline left behind the last number.
    skipLine(in);
    std::cerr << "loadStates 3\n";
}

void SparseRNN::loadWeights(std::istream &in)
{
    std::cerr << "loadWeights 0\n";
    skipLine(in);
    std::cerr << "loadWeights 1\n";
    bool more = true;
    // Visits the stored elements in the order saveWeights() used, and creates none.
    for (auto r = W.begin1(); more && r != W.end1(); ++r)
        for (auto e = r.begin(); more && e != r.end(); ++e) {
            float v;
            if ((more = readNumber(in, v))) *e = v;
        }
    std::cerr << "loadWeights 2\n";
    skipLine(in);
    std::cerr << "loadWeights 3\n";
}

void SparseRNN::throwTheNumberOfNeighbours(int, int) {}
void SparseRNN::initRandomNeighbourhood() {}
void SparseRNN::minimalSpanningTree(int, int *, int *, int *, int *) {}
void SparseRNN::initSetWeights(int, int *, float **) {}
void SparseRNN::makeGreatWeightMatrix() {}
void SparseRNN::zykelJacobiMatrix(const std::vector<float> &, int) {}
void SparseRNN::jacobiMatrix(const std::vector<float> &) {}
void SparseRNN::matrixMultiplication(int, int, int, int, double *, double *, double *) {}
