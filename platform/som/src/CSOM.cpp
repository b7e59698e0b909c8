/*
 * Implements the data access of the map: labels, units, topology and flow. Labels and units grow
 * to the node number given and are not checked against nodeCount, which follows the topology.
 * setFlowItem needs a flow sized by setFlowSize and a topology, whose domains() tells how many
 * node numbers to copy.
 */
#include "CSOM.h"

#include "CEuclideanMetric.h"
#include "CException.h"

// units refers to the base class's own dataset, so setUnit writes where the cluster algorithm
// reads; the base is built first, which makes the binding valid.
template <class T>
CSOM<T>::CSOM() : CClusterAlgorithm<T>(new CEuclideanMetric<T>()), units(this->referenceVectors()) {}

template <class T>
CSOM<T>::~CSOM() = default;

template <class T>
void CSOM<T>::train(const CDataset<T>&) {
  throw CException("CSOM: this library stores and loads maps; it does not train them");
}

template <class T>
std::string CSOM<T>::getLabel(int node) const {
  if (node < 0 || node >= static_cast<int>(m_labels.size())) return "";
  return m_labels[static_cast<size_t>(node)];
}

template <class T>
void CSOM<T>::setLabel(int node, const std::string& label) {
  if (node < 0) throw CException("CSOM: no node %d", node);
  if (node >= static_cast<int>(m_labels.size())) m_labels.resize(static_cast<size_t>(node) + 1);
  m_labels[static_cast<size_t>(node)] = label;
}

template <class T>
void CSOM<T>::setUnit(int node, const CDenseVector<T>& prototype) {
  if (node < 0) throw CException("CSOM: no node %d", node);
  const CDenseVector<T> none(0);
  while (units.items() <= node) units.appendItem(CDatasetItem<T>(none, none, -1));
  units[node].setInputVector(prototype);
}

template <class T>
void CSOM<T>::setCartesianTopology(const std::vector<int32_t>& sizes) {
  // The new topology is built before the old one is released, so a throwing constructor leaves
  // topology and nodeCount as they were.
  topology = std::make_unique<CCartesianTopology>(sizes);
  nodeCount = topology->nodeCount();
}

template <class T>
void CSOM<T>::setHyperbolicTopology(int firstRing, int ringCount, int parameter) {
  topology = std::make_unique<CHyperbolicTopology>(firstRing, ringCount, parameter);
  nodeCount = topology->nodeCount();
}

template <class T>
void CSOM<T>::setFlowSize(int count) {
  flow.assign(count > 0 ? static_cast<size_t>(count) : 0, CSOMFlowItem());
}

template <class T>
void CSOM<T>::setFlowItem(int index, const int* nodes, const char* date, unsigned long seconds) {
  if (!topology) throw CException("CSOM: a flow needs a topology");
  if (index < 0 || index >= static_cast<int>(flow.size()))
    throw CException("CSOM: flow item %d outside the flow of %zu items", index, flow.size());
  if (!nodes && topology->domains() > 0) throw CException("CSOM: flow item %d without nodes", index);
  CSOMFlowItem& item = flow[static_cast<size_t>(index)];
  // No length is passed: the caller's array must hold at least domains() numbers.
  item.nodes.assign(nodes, nodes + topology->domains());
  item.date = date ? date : "";
  item.seconds = seconds;
}

// The member bodies are in this source, so another T needs its own instantiation here.
template class CSOM<float>;
template class CSOM<double>;
