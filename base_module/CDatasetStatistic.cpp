/*
 * Computes per-feature statistics, scatter matrices and neighbour rankings over the items of a
 * dataset. Means and covariances are updated item by item, with a predicate choosing the items,
 * while the class scatter matrices first group items by equal output vectors. The rankings sort
 * distances from an item to the others, in the input space or between the map nodes the items are
 * assigned to, and the rank correlation compares both orders over the item pairs. For the map,
 * output component 0 of an item is its node index and component 1 breaks ties.
 */
#include "CDatasetStatistic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <vector>

#include "CException.h"
#include "CVectorOperations.h"

namespace {

// x - y through the operation table.
template <class T>
CDenseVector<T> difference(const CVector<T>& x, const CVector<T>& y) {
  // The table picks a subtraction routine for this pair of vectors, which then writes into r; r
  // therefore needs its size beforehand.
  CDenseVector<T> r(x.dimension());
  CVectorOperations<T>::getInstance()->getElementSubtraction(x, y)(r, x, y);
  return r;
}

// Orders by key ascending; NaN keys go last.
inline bool keyLess(float a, float b) {
  // A plain < is false both ways for NaN, which would make NaN equivalent to every number and
  // break the strict weak ordering std::stable_sort requires. Here NaN keys are equivalent to each
  // other only.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// One candidate of a ranking; index is an item number in the per-item rankings and a pair number
// in spearman.
struct InputEntry {
  int64_t index;
  float distance;
};
// Like InputEntry, with a second key that decides between equal map distances.
struct MapEntry {
  int64_t index;
  float distance;
  float secondary;
};

// Sorts entries given in insertion order so that equal keys put the later
// inserted entry first.
template <class E, class Less>
void rankEntries(std::vector<E>& entries, Less less) {
  // Reversing first lets the stable sort keep the later entry in front: entries 0, 1, 2 with keys
  // 5, 3, 5 become 2, 1, 0 and then 1, 2, 0.
  std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(), less);
}

const auto inputLess = [](const InputEntry& a, const InputEntry& b) { return keyLess(a.distance, b.distance); };
const auto mapLess = [](const MapEntry& a, const MapEntry& b) {
  if (keyLess(a.distance, b.distance)) return true;
  // Asking in the other direction separates a larger distance from an equal one; the secondary key
  // counts for equal distances alone.
  if (keyLess(b.distance, a.distance)) return false;
  return keyLess(a.secondary, b.secondary);
};

// Turns each list into one item: the input vector holds the neighbours' indices in rank order and
// the output vector their distances. A list may have at most n - 1 entries, one for each other
// item. The caller owns the returned dataset.
template <class E>
CDataset<float>* rankingDataset(int n, const std::vector<std::vector<E>>& lists) {
  auto* result = new CDataset<float>(n, 1000);
  for (const auto& list : lists) {
    CDenseVector<float> indices(n - 1), distances(n - 1);
    for (size_t p = 0; p < list.size(); ++p) {
      indices[static_cast<int>(p)] = static_cast<float>(list[p].index);
      distances[static_cast<int>(p)] = list[p].distance;
    }
    result->appendItem(CDatasetItem<float>(indices, distances));
  }
  return result;
}

template <class T>
int nodeOf(const CDatasetItem<T>& item) {
  // The cast drops a fractional part; the result is used as an item index of the map without a
  // range check.
  return static_cast<int>(item.getOutputComponent(0));
}

}  // namespace

// Result of grouping the items by output vector. vectors, means and counts run in parallel, so one
// index addresses the same class in all three.
template <class T>
struct CDatasetStatistic<T>::Classes {
  std::vector<CDenseVector<T>> vectors, means;
  std::vector<int> counts;
  CDenseVector<T> overallMean;
};

template <class T>
CDatasetStatistic<T>::~CDatasetStatistic() = default;

template <class T>
std::string CDatasetStatistic<T>::className() const {
  return "CDatasetStatistic";
}

namespace {

// Running mean of the inputs of the items that take accepts.
template <class T, class Take>
CDenseVector<T> runningMean(const CDataset<T>& data, Take take) {
  CDenseVector<T> m(data.inputDimension());
  T k = 0;
  for (int i = 0; i < data.items(); ++i) {
    if (!take(data.getItem(i))) continue;
    k += 1;
    // With k items taken, the old mean is weighted by 1 - 1/k and the new input by 1/k. Inputs 2,
    // 4, 9 give 2, then 2 * 1/2 + 4/2 = 3, then 3 * 2/3 + 9/3 = 5.
    m *= static_cast<T>(1.0 - 1.0 / static_cast<double>(k));
    // A dense copy is scaled, because the dataset's own vector must stay unchanged.
    CDenseVector<T> x(data.getItem(i).getInputVector());
    x *= T(1) / k;
    m += x;
  }
  return m;
}

}  // namespace

template <class T>
CDenseVector<T> CDatasetStatistic<T>::mean(const CDataset<T>& data) {
  return runningMean(data, [](const CDatasetItem<T>&) { return true; });
}

template <class T>
CDenseVector<T> CDatasetStatistic<T>::mean(const CDataset<T>& data, T label) {
  // The label is compared exactly with output component 0, without a tolerance.
  return runningMean(data, [label](const CDatasetItem<T>& it) { return it.getOutputComponent(0) == label; });
}

template <class T>
template <class Pick>
CDenseVector<T> CDatasetStatistic<T>::extreme(Pick pick) const {
  if (!m_pData || m_pData->items() == 0) return CDenseVector<T>();
  // Starting from item 0 avoids an artificial start value; the loop visits item 0 again, which
  // does not alter a minimum or maximum.
  CDenseVector<T> r(m_pData->getItem(0).getInputVector());
  for (int i = 0; i < m_pData->items(); ++i) r = pick(r, CDenseVector<T>(m_pData->getItem(i).getInputVector()));
  return r;
}

template <class T>
CDenseVector<T> CDatasetStatistic<T>::maxElements() const {
  return extreme([](const CDenseVector<T>& a, const CDenseVector<T>& b) { return a.maxElements(b); });
}

template <class T>
CDenseVector<T> CDatasetStatistic<T>::minElements() const {
  return extreme([](const CDenseVector<T>& a, const CDenseVector<T>& b) { return a.minElements(b); });
}

template <class T>
void CDatasetStatistic<T>::statistic(CDenseVector<T>& mean, CDenseVector<T>& stdDev,
                                     CDenseVector<T>& variance) const {
  // Without a dataset the arguments are left untouched; with an empty one they are resized but get
  // no computed values.
  if (!m_pData) return;
  const int d = inputDimension();
  const int n = m_pData->items();
  mean.resize(d);
  stdDev.resize(d);
  variance.resize(d);
  if (n == 0) return;
  mean.zeros();
  for (int k = 0; k < n; ++k) mean += m_pData->getItem(k).getInputVector();
  mean /= static_cast<T>(n);
  variance.zeros();
  // A second pass is needed because the deviations refer to the finished mean.
  for (int k = 0; k < n; ++k) {
    CDenseVector<T> diff = difference(m_pData->getItem(k).getInputVector(), mean);
    for (int i = 0; i < d; ++i) diff[i] = diff[i] * diff[i];
    variance += diff;
  }
  // The sum of squares is divided by n - 1: inputs 2, 4, 9 have mean 5 and squares 9 + 1 + 16 =
  // 26, giving a variance of 13.
  const double factor = 1.0 / (n - 1);
  for (int i = 0; i < d; ++i) {
    variance[i] = static_cast<T>(variance[i] * factor);
    stdDev[i] = std::sqrt(variance[i]);
  }
}

template <class T>
int CDatasetStatistic<T>::statistic(const CDenseVector<T>& classVector, CDenseVector<T>& mean,
                                    CDenseVector<T>& stdDev, CDenseVector<T>& variance) const {
  // The return value tells the cases apart: -1 without a dataset, 0 when no output vector equals
  // classVector, otherwise the number of matching items.
  if (!m_pData) return -1;
  const int d = inputDimension();
  // Zeroing up front serves both as the start of the sums and as the result for a class without
  // items.
  for (CDenseVector<T>* v : {&mean, &stdDev, &variance}) {
    v->resize(d);
    v->zeros();
  }
  const int n = m_pData->items();
  int c = 0;
  for (int k = 0; k < n; ++k)
    if (m_pData->getItem(k).getOutputVector() == classVector) {
      mean += m_pData->getItem(k).getInputVector();
      ++c;
    }
  if (c == 0) return 0;
  mean /= static_cast<T>(c);
  for (int k = 0; k < n; ++k) {
    if (!(m_pData->getItem(k).getOutputVector() == classVector)) continue;
    CDenseVector<T> diff = difference(m_pData->getItem(k).getInputVector(), mean);
    for (int i = 0; i < d; ++i) diff[i] = diff[i] * diff[i];
    variance += diff;
  }
  // The divisor is c itself, not c - 1 as in the overload over all items, so a class with a single
  // item gets variance 0.
  const double factor = 1.0 / c;
  for (int i = 0; i < d; ++i) {
    variance[i] = static_cast<T>(variance[i] * factor);
    stdDev[i] = std::sqrt(variance[i]);
  }
  return c;
}

template <class T>
void CDatasetStatistic<T>::dumpStatistic() const {
  // The dataset must be set before this call, since it is dereferenced below without a test.
  const CDenseVector<T> mn = minElements();
  const CDenseVector<T> mx = maxElements();
  CDenseVector<T> m, sd, var;
  statistic(m, sd, var);
  const int n = m_pData->items();
  std::cout << "\n\n";
  std::cout << " Items      : " << n << "\n";
  std::cout << " Input dim. : " << inputDimension() << "\n";
  std::cout << " Output dim.: " << m_pData->outputDimension() << "\n";
  std::cout << " Dataset statistic for input vectors: \n";
  std::cout << " Feature  |      Min       |      Max      |      Mean      |   Std. Dev.   |   Variance    | \n";
  std::cout << " ---------|----------------|---------------|----------------|---------------|---------------| \n";
  // The table rows go through printf, so each stream is flushed before the other takes over;
  // otherwise header and rows could appear out of order.
  std::cout.flush();
  for (int i = 0; i < inputDimension(); ++i)
    std::printf("    %3.3d   |  %6.6e |  %6.6e |  %6.6e |  %6.6e |  %6.6e |\n", i, double(mn[i]), double(mx[i]),
                double(m[i]), double(sd[i]), double(var[i]));
  std::fflush(stdout);
  std::cout << "\n\n";
  std::cout.flush();
}

// ---- matrices ----

namespace {

// Running average of the outer products of x - mu over the accepted items. mu must be the mean of
// those same items, so callers pass the same selection to both steps.
template <class T, class Take>
CMatrix<T> covariance(const CDataset<T>& data, const CDenseVector<T>& mu, Take take) {
  const int d = data.inputDimension();
  CMatrix<T> c(d, d, true);
  T k = 0;
  for (int it = 0; it < data.items(); ++it) {
    if (!take(data.getItem(it))) continue;
    k += 1;
    const double inv = 1.0 / static_cast<double>(k);
    const CVector<T>& x = data.getItem(it).getInputVector();
    for (int i = 0; i < d; ++i)
      for (int j = 0; j < d; ++j) {
        // Same weighting as in runningMean, so the divisor is the item count. In one dimension
        // with mu = 5, inputs 2, 4, 9 have products 9, 1, 16 and the entry becomes 9, then 5, then
        // 26/3.
        const double v = c.getElement(i, j) * (1.0 - inv) +
                         static_cast<double>(x[i] - mu[i]) * static_cast<double>(x[j] - mu[j]) * inv;
        c.setElement(i, j, static_cast<T>(v));
      }
  }
  return c;
}

}  // namespace

template <class T>
CMatrix<T> CDatasetStatistic<T>::covarianceMatrix(const CDataset<T>& data) {
  return covariance(data, mean(data), [](const CDatasetItem<T>&) { return true; });
}

template <class T>
CMatrix<T> CDatasetStatistic<T>::covarianceMatrix(const CDataset<T>& data, T label) {
  return covariance(data, mean(data, label),
                    [label](const CDatasetItem<T>& it) { return it.getOutputComponent(0) == label; });
}

template <class T>
CMatrix<T> CDatasetStatistic<T>::getAutoCorrelation() const {
  const int d = inputDimension();
  const int n = m_pData->items();
  CMatrix<T> r(d, d, true);
  for (int k = 0; k < n; ++k) {
    const CVector<T>& x = m_pData->getItem(k).getInputVector();
    // No mean is subtracted here, which is the difference from the covariance; fma adds the
    // product with a single rounding.
    for (int i = 0; i < d; ++i)
      for (int j = 0; j < d; ++j) r.setElement(i, j, std::fma(x[i], x[j], r.getElement(i, j)));
  }
  // Returns before the division, as there is no item count to divide by.
  if (n == 0) return r;
  return r / static_cast<T>(n);
}

// Groups the items by equal output vectors, with classes numbered in order of first appearance.
// Each item is compared with the known classes until one matches, so the cost grows with items
// times classes. Progress and the class means are written to standard output, also when called
// through getSW or getSB.
template <class T>
typename CDatasetStatistic<T>::Classes CDatasetStatistic<T>::discoverClasses() const {
  Classes c;
  std::cout << "start" << std::endl;
  const int n = m_pData->items();
  if (n == 0) return c;
  std::vector<CDenseVector<T>> sums;
  // Item 0 founds the first class and starts the sums, which is why the loop below begins at item
  // 1.
  c.vectors.emplace_back(m_pData->getItem(0).getOutputVector());
  sums.emplace_back(m_pData->getItem(0).getInputVector());
  c.counts.push_back(1);
  CDenseVector<T> overall(m_pData->getItem(0).getInputVector());
  std::cout << "get mean" << std::endl;
  for (int k = 1; k < n; ++k) {
    const CDatasetItem<T>& it = m_pData->getItem(k);
    std::cout << "working on item " << k << std::endl;
    bool found = false;
    const size_t known = c.vectors.size();
    for (size_t cls = 0; cls < known; ++cls) {
      std::cout << "checking against class " << cls << " of " << known << std::endl;
      if (it.getOutputVector() == c.vectors[cls]) {
        sums[cls] += it.getInputVector();
        ++c.counts[cls];
        found = true;
        break;
      }
    }
    if (!found) {
      std::cout << "insert new " << std::endl;
      c.vectors.emplace_back(it.getOutputVector());
      sums.emplace_back(it.getInputVector());
      c.counts.push_back(1);
    }
    overall += it.getInputVector();
  }
  for (size_t cls = 0; cls < sums.size(); ++cls) c.means.push_back(sums[cls] / static_cast<T>(c.counts[cls]));
  // The overall mean weights classes by their size: one item at 0 and three with mean 4 give 12 /
  // 4 = 3, not 2.
  c.overallMean = overall / static_cast<T>(n);
  std::cout << "info" << std::endl;
  std::cout << "FOUND " << c.vectors.size() << " classes" << std::endl;
  for (size_t cls = 0; cls < c.means.size(); ++cls) {
    std::cout << "Elements: " << c.counts[cls] << std::endl;
    c.means[cls].dump(std::cout);
    std::cout.flush();
  }
  return c;
}

template <class T>
CMatrix<T> CDatasetStatistic<T>::getSW() const {
  const Classes c = discoverClasses();
  const int d = inputDimension();
  CMatrix<T> s(d, d, true);
  // Scans the dataset again per class with the same equality test discoverClasses used, so items
  // meet the mean of their own class. The products are summed and not divided by a count.
  for (size_t cls = 0; cls < c.vectors.size(); ++cls)
    for (int k = 0; k < m_pData->items(); ++k) {
      const CDatasetItem<T>& it = m_pData->getItem(k);
      if (!(it.getOutputVector() == c.vectors[cls])) continue;
      const CVector<T>& x = it.getInputVector();
      const CDenseVector<T>& m = c.means[cls];
      for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) s.setElement(i, j, std::fma(x[i] - m[i], x[j] - m[j], s.getElement(i, j)));
    }
  return s;
}

template <class T>
CMatrix<T> CDatasetStatistic<T>::getSB() const {
  const Classes c = discoverClasses();
  const int d = inputDimension();
  CMatrix<T> s(d, d, true);
  // Each class contributes once, whatever its count: means 0 and 4 with overall mean 3 give 9 + 1
  // = 10 in one dimension.
  for (const CDenseVector<T>& m : c.means)
    for (int i = 0; i < d; ++i)
      for (int j = 0; j < d; ++j)
        s.setElement(i, j, s.getElement(i, j) + (m[i] - c.overallMean[i]) * (m[j] - c.overallMean[j]));
  return s;
}

template <class T>
CMatrix<T> CDatasetStatistic<T>::getLDA() const {
  // No path returns a matrix, so callers have to expect the exception.
  throw CException("CDatasetStatistic::getLDA: discriminant directions are not available");
}

// ---- rankings ----

template <class T>
CDataset<float>* CDatasetStatistic<T>::rankInputSpace(int n, CMetric<T>& metric) const {
  // A negative n is raised to 0 before the cast, which would otherwise turn it into a huge size.
  std::vector<std::vector<InputEntry>> lists(static_cast<size_t>(std::max(n, 0)));
  // Only the first n items take part, both as reference and as neighbour, so n must not exceed the
  // item count; getItem does not check.
  for (int i = 0; i < n; ++i) {
    const CVector<T>& xi = m_pData->getItem(i).getInputVector();
    for (int j = 0; j < n; ++j)
      if (j != i)
        lists[i].push_back({j, static_cast<float>(metric.distance(xi, m_pData->getItem(j).getInputVector()))});
    // Distances were narrowed to float before sorting, so values that differ only beyond float
    // precision count as ties, and the higher item number comes first.
    rankEntries(lists[i], inputLess);
  }
  return rankingDataset(std::max(n, 0), lists);
}

template <class T>
CDataset<float>* CDatasetStatistic<T>::rankMapSpace(int n, CDataset<double>& map, CMetric<double>& mapMetric) const {
  std::vector<std::vector<MapEntry>> lists(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    // An item is represented by the input vector of its map node, so distances are between nodes,
    // not samples. Items on one node tie with each other and are ordered by output component 1, so
    // items need at least two output components.
    const CVector<double>& bi = map.getItem(nodeOf(m_pData->getItem(i))).getInputVector();
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const CDatasetItem<T>& it = m_pData->getItem(j);
      const float d = static_cast<float>(mapMetric.distance(bi, map.getItem(nodeOf(it)).getInputVector()));
      lists[i].push_back({j, d, static_cast<float>(it.getOutputComponent(1))});
    }
    rankEntries(lists[i], mapLess);
  }
  return rankingDataset(std::max(n, 0), lists);
}

// Rank correlation between input and map distances over all ordered pairs of the first n items.
// Both lists hold n * (n - 1) entries, 6 for n = 3, so memory grows with the square of n. n must
// be at least 2, or there is no pair to rank.
template <class T>
float CDatasetStatistic<T>::spearman(int n, CDataset<double>& map, CMetric<double>& mapMetric,
                                     CMetric<T>& metric) const {
  std::vector<InputEntry> inputOrder;
  std::vector<MapEntry> mapOrder;
  int64_t q = 0;
  for (int i = 0; i < n; ++i) {
    if (i % 100 == 0) {
      // The escape sequence moves the cursor back up one line, so the next progress message
      // overwrites this one.
      std::printf("looking at %5d\n\033[A", i);
      std::fflush(stdout);
    }
    const CDatasetItem<T>& anchor = m_pData->getItem(i);
    const CVector<double>& bi = map.getItem(nodeOf(anchor)).getInputVector();
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const CDatasetItem<T>& it = m_pData->getItem(j);
      // The pair number q is stored in both lists and links the two ranks of a pair after sorting.
      inputOrder.push_back({q, static_cast<float>(metric.distance(anchor.getInputVector(), it.getInputVector()))});
      mapOrder.push_back({q, static_cast<float>(mapMetric.distance(bi, map.getItem(nodeOf(it)).getInputVector())),
                          static_cast<float>(it.getOutputComponent(1))});
      ++q;
    }
  }
  std::cout << "\n\n";
  std::cout.flush();
  rankEntries(inputOrder, inputLess);
  rankEntries(mapOrder, mapLess);
  const int64_t m = q;
  std::vector<int64_t> positionMap(static_cast<size_t>(m));
  // Inverts the sorted map order: entry q holds the 1-based map rank of pair q, so the loop below
  // finds it without searching.
  for (int64_t p = 0; p < m; ++p) positionMap[mapOrder[p].index] = p + 1;
  double sum = 0;
  for (int64_t r = 0; r < m; ++r) {
    const double delta = static_cast<double>(r + 1 - positionMap[inputOrder[r].index]);
    sum += delta * delta;
  }
  // Computed in double because the cube leaves the 64-bit integer range early: n = 2000 gives
  // about 4 million pairs and a cube near 6.4e19.
  const double md = static_cast<double>(m);
  // Two pairs in opposite order have rank differences 1 and -1, so sum = 2 and the result is 1 -
  // 12 / 6 = -1; identical orders give 1. Tied distances hold consecutive ranks from rankEntries,
  // not averaged ones.
  return static_cast<float>(1.0 - 6.0 * sum / (md * md * md - md));
}

template class CDatasetStatistic<float>;
template class CDatasetStatistic<double>;
