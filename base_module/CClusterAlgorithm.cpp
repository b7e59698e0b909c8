/*
 * Answers nearest-vector queries over a set of reference vectors and stores that set together with
 * its metric. Queries go to the dataset's best-match search with the metric held, and rmse()
 * builds on the same search. The metric is replaced through setMetric(), also when a record is
 * read.
 */
#include "CClusterAlgorithm.h"

#include <cmath>
#include <string>

#include "CObjectFactory.h"

template <class T>
CClusterAlgorithm<T>::CClusterAlgorithm(CMetric<T>* metric) : m_pMetric(metric) {}

template <class T>
CClusterAlgorithm<T>::~CClusterAlgorithm() {
  delete m_pMetric;
}

template <class T>
void CClusterAlgorithm<T>::setMetric(CMetric<T>* metric) {
  // Handing in the metric already held must not delete it, as the pointer would then be kept after
  // its object is gone.
  if (metric == m_pMetric) return;
  delete m_pMetric;
  m_pMetric = metric;
}

template <class T>
int CClusterAlgorithm<T>::nearestNode(const CVector<T>& x) const {
  return m_referenceVectors.getBestMatchIDInput(x, *m_pMetric);
}

template <class T>
T CClusterAlgorithm<T>::nearestNodeDistance(const CVector<T>& x) const {
  int index = 0;
  T distance = 0;
  m_referenceVectors.getBestMatchInput(x, *m_pMetric, index, distance);
  return distance;
}

template <class T>
T CClusterAlgorithm<T>::rmse(const CDataset<T>& data) const {
  T sum = 0;
  for (int i = 0; i < data.items(); ++i) {
    const T d = nearestNodeDistance(data.getItem(i).getInputVector());
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<T>(data.items()));
}

template <class T>
bool CClusterAlgorithm<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CObject<T>::serialize(stream, mode)) return false;
  if (mode == ML_WRITE) {
    if (!m_referenceVectors.serialize(stream, ML_WRITE)) return false;
    stream << m_pMetric->className() << '\n';
    stream.flush();
    return m_pMetric->serialize(stream, ML_WRITE);
  }
  if (!m_referenceVectors.serialize(stream, ML_READ)) return false;
  std::string name;
  if (!std::getline(stream, name)) return false;
  void* p = CObjectFactory::instance()->produceObject(name, this->dataType());
  if (!p) return false;
  // The factory returns void*, which dynamic_cast does not accept, so the pointer goes through
  // CObject first. An object of another class is deleted here because nothing else owns it.
  CObject<T>* object = static_cast<CObject<T>*>(p);
  CMetric<T>* metric = dynamic_cast<CMetric<T>*>(object);
  if (!metric) {
    delete object;
    return false;
  }
  setMetric(metric);
  return m_pMetric->serialize(stream, mode);
}

template class CClusterAlgorithm<float>;
template class CClusterAlgorithm<double>;
