// CSOM<T>: a self-organising map as the database library stores and loads
// it (T = float, double). The map is a cluster algorithm whose reference
// vectors are its units, one item per node in node order; it holds node
// labels, node statistics with topic values, the training hits of each node,
// a topology and the flow of documents over its nodes. This library does not
// train maps.
#ifndef SOM_CSOM_H
#define SOM_CSOM_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CClusterAlgorithm.h"
#include "CDataset.h"
#include "CDenseVector.h"
#include "CMetric.h"
#include "CSOMTopology.h"

// One step of a flow: the node of each domain, a date text and the seconds
// since the first step.
struct CSOMFlowItem {
  std::vector<int> nodes;
  std::string date;
  unsigned long seconds = 0;
};

template <class T>
class CSOM : public CClusterAlgorithm<T> {
 public:
  // No nodes, no topology, the Euclidean metric.
  CSOM();
  ~CSOM() override;
  ML_TYPE_MACRO("CSOM")

  // Throws CException: maps are trained by other libraries.
  void train(const CDataset<T>& data) override;

  // The node's label; empty for a node without one.
  std::string getLabel(int node) const;
  // Node numbers below 0 throw CException (so do setUnit's).
  void setLabel(int node, const std::string& label);
  // Stores a copy as the input vector of item `node` of `units`; items up to
  // it are added (empty vectors, id -1) when the map has fewer.
  void setUnit(int node, const CDenseVector<T>& prototype);

  // The map's metric for data vectors: the cluster algorithm's metric, which
  // the map owns; setDataMetric deletes the one held.
  void setDataMetric(CMetric<T>* metric) { this->setMetric(metric); }
  const CMetric<T>* dataMetric() const { return this->metric(); }

  // Replace the topology and set nodeCount. Throw CException for sizes the
  // topology refuses (the map then keeps its topology).
  void setCartesianTopology(const std::vector<int32_t>& sizes);
  void setHyperbolicTopology(int firstRing, int ringCount, int parameter);

  // `count` empty flow items (none for count < 0).
  void setFlowSize(int count);
  // Item `index` gets the first topology->domains() numbers of `nodes`, the
  // date and the seconds. Throws CException for an index outside the flow or
  // a map without topology.
  void setFlowItem(int index, const int* nodes, const char* date, unsigned long seconds);

  // The reference vectors of the cluster algorithm: one item per node, the
  // input vector its prototype.
  CDataset<T>& units;
  // One item per node: input the statistics vector (0 training hits, 1
  // assigned topic, 2 purity, 3 average distance, 4 variance, 5 hits of the
  // related domain), output the topic values.
  CDataset<T> nodeStats;
  std::unique_ptr<CSOMTopology> topology;
  // Info text of the training data.
  std::string trainingInfo;
  // Per node, the (distance, item id) of each training item that fell on it.
  std::vector<std::vector<std::pair<float, int32_t>>> nodeHits;
  int32_t nodeCount = 0;
  std::vector<std::string> topicNames;
  std::vector<CSOMFlowItem> flow;

 private:
  std::vector<std::string> m_labels;
};

extern template class CSOM<float>;
extern template class CSOM<double>;

#endif
