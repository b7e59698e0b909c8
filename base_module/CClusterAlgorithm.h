// CClusterAlgorithm<T>: base of algorithms that represent data by reference
// vectors under a metric (T = float, double). The reference vectors are the
// input vectors of the items of an owned dataset; the algorithm owns its
// metric. Queries need at least one reference vector.
#ifndef ML_CCLUSTERALGORITHM_H
#define ML_CCLUSTERALGORITHM_H

#include "CDataset.h"
#include "CMetric.h"
#include "CObject.h"

template <class T>
class CClusterAlgorithm : public CObject<T> {
 public:
  // Takes ownership of the metric.
  explicit CClusterAlgorithm(CMetric<T>* metric);
  CClusterAlgorithm(const CClusterAlgorithm&) = delete;
  CClusterAlgorithm& operator=(const CClusterAlgorithm&) = delete;
  ~CClusterAlgorithm() override;

  // Adapts the reference vectors to the data.
  virtual void train(const CDataset<T>& data) = 0;

  // Deletes the metric held and takes ownership of the new one.
  void setMetric(CMetric<T>* metric);
  const CMetric<T>* metric() const { return m_pMetric; }
  CDataset<T>& referenceVectors() { return m_referenceVectors; }
  CDataset<T> getReferenceVectors() const { return m_referenceVectors; }

  // Index of the nearest reference vector (ties keep the lower index).
  int nearestNode(const CVector<T>& x) const;
  T nearestNodeDistance(const CVector<T>& x) const;
  // Root mean squared distance of the data's inputs to their nearest
  // reference vectors (NaN for empty data).
  T rmse(const CDataset<T>& data) const;

  // The reference vectors' object record, the metric's class name and line
  // feed, the metric's record. Reading appends to the reference vectors and
  // gives false (keeping the metric) when the factory yields no metric.
  bool serialize(std::fstream& stream, IO_MODE mode) override;

 private:
  CDataset<T> m_referenceVectors{1000, 1000};
  CMetric<T>* m_pMetric = nullptr;
};

extern template class CClusterAlgorithm<float>;
extern template class CClusterAlgorithm<double>;

#endif
