// CDatasetStatistic<T>: statistics of the input vectors of a dataset
// (T = float, double): extremes, means, variances, class statistics, the
// printed summary table, covariance and scatter matrices, and neighbourhood
// rankings in input and map space with their rank correlation.
//
// The object is bound to a dataset that it only reads and does not own.
// Every item's input vector has the dimension d of item 0's.
#ifndef ML_CDATASETSTATISTIC_H
#define ML_CDATASETSTATISTIC_H

#include "CDataset.h"
#include "CDenseVector.h"
#include "CMatrix.h"
#include "CMetric.h"
#include "CObject.h"

template <class T>
class CDatasetStatistic : public CObject<T> {
 public:
  CDatasetStatistic() = default;
  explicit CDatasetStatistic(CDataset<T>* data) : m_pData(data) {}
  ~CDatasetStatistic() override;

  std::string className() const override;
  void setData(CDataset<T>* data) { m_pData = data; }
  CDataset<T>* getData() const { return m_pData; }
  int inputDimension() const { return m_pData ? m_pData->inputDimension() : 0; }

  // Running mean of all inputs (of the dataset passed).
  static CDenseVector<T> mean(const CDataset<T>& data);
  // Running mean of the inputs whose output element 0 equals label; zeros
  // of dimension d when none does.
  static CDenseVector<T> mean(const CDataset<T>& data, T label);
  // Element-wise extremes of the bound dataset's inputs (empty without items).
  CDenseVector<T> maxElements() const;
  CDenseVector<T> minElements() const;
  // Mean, standard deviation and sample variance (divisor n - 1) over all
  // items; without a bound dataset the vectors are left untouched.
  void statistic(CDenseVector<T>& mean, CDenseVector<T>& stdDev, CDenseVector<T>& variance) const;
  // The same over the items whose output equals classVector, with the
  // population variance; the number of such items, -1 without a dataset.
  int statistic(const CDenseVector<T>& classVector, CDenseVector<T>& mean, CDenseVector<T>& stdDev,
                CDenseVector<T>& variance) const;
  // The summary table on standard output.
  void dumpStatistic() const;

  // Population covariance (divisor m) of all inputs, or of those whose
  // output element 0 equals label; 0 x 0 for an empty dataset.
  static CMatrix<T> covarianceMatrix(const CDataset<T>& data);
  static CMatrix<T> covarianceMatrix(const CDataset<T>& data, T label);
  // The mean of x x^T over the bound dataset (not centred).
  CMatrix<T> getAutoCorrelation() const;
  // Within-class and between-class scatter (classes: equal output vectors),
  // with progress lines on standard output; 0 x 0 without items.
  CMatrix<T> getSW() const;
  CMatrix<T> getSB() const;
  // Not available: throws CException.
  CMatrix<T> getLDA() const;

  // For each of the first n items, the other items by increasing input
  // distance (later first on ties): indices in the input vector, distances in
  // the output vector. The caller deletes the result.
  CDataset<float>* rankInputSpace(int n, CMetric<T>& metric) const;
  // The same by the map distance of the items' nodes (output element 0),
  // ties broken by output element 1 of the other item.
  CDataset<float>* rankMapSpace(int n, CDataset<double>& map, CMetric<double>& mapMetric) const;
  // Spearman's rank correlation of the input and map orders of all ordered
  // pairs of the first n items (NaN for n < 2).
  float spearman(int n, CDataset<double>& map, CMetric<double>& mapMetric, CMetric<T>& metric) const;

 private:
  struct Classes;
  template <class Pick>
  CDenseVector<T> extreme(Pick pick) const;
  Classes discoverClasses() const;

  CDataset<T>* m_pData = nullptr;
};

extern template class CDatasetStatistic<float>;
extern template class CDatasetStatistic<double>;

#endif
