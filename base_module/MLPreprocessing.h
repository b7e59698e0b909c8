// Preprocessing of the input vectors of a dataset (T = float, double):
// weighting, normalising, scaling into ranges, centring, z-scoring and
// removing a projection. Output vectors are never changed.
//
// The functions returning a new dataset give one item per source item, in
// order: a new dense input, a clone of the output and the source item's id.
// The input dimension d is that of item 0. Parameter vectors shorter than d
// stop the process through the dense vectors' checked access. Division by
// zero is not guarded (zero lengths and constant components give inf/NaN).
#ifndef ML_MLPREPROCESSING_H
#define ML_MLPREPROCESSING_H

#include "CDataset.h"
#include "CDenseVector.h"
#include "CMetric.h"

// In place: x becomes x * w element-wise.
template <class T>
void applyWeights(CDataset<T>& data, const CDenseVector<T>& w);
// In place: x becomes x / |x|.
template <class T>
void normalizeInputDataEuclidean(CDataset<T>& data);
// Component-wise extremes of the inputs (NaN never replaces); an empty
// dataset gives an empty vector.
template <class T>
CDenseVector<T> maxElements(const CDataset<T>& data);
template <class T>
CDenseVector<T> minElements(const CDataset<T>& data);
// Maps each component from its range over the data onto [lo_j, hi_j]:
// x'_j = x_j * scale_j + offset_j.
template <class T>
CDataset<T> scaleRange(const CDataset<T>& data, CDenseVector<T> lo, CDenseVector<T> hi,
                       CDenseVector<T>& offset, CDenseVector<T>& scale);
template <class T>
CDataset<T> applyScaleRange(const CDataset<T>& data, const CDenseVector<T>& offset,
                            const CDenseVector<T>& scale);
template <class T>
CDenseVector<T> applyScaleRange(const CDenseVector<T>& x, const CDenseVector<T>& offset,
                                const CDenseVector<T>& scale);
// x' = x / metric.distance(0, x).
template <class T>
CDataset<T> normalize(const CDataset<T>& data, const CMetric<T>& metric);
// x' = x - (x . p) p.
template <class T>
CDataset<T> removeProjection(const CDataset<T>& data, const CDenseVector<T>& p);
// x' = x - mean; mean receives the mean input.
template <class T>
CDataset<T> centerInput(const CDataset<T>& data, CDenseVector<T>& mean);
// x'_j = (x_j - mean_j) / deviation_j with the population deviation.
template <class T>
CDataset<T> zscore(const CDataset<T>& data, CDenseVector<T>& mean, CDenseVector<T>& deviation);
template <class T>
CDataset<T> applyZScore(const CDataset<T>& data, const CDenseVector<T>& mean,
                        const CDenseVector<T>& deviation);
template <class T>
CDenseVector<T> applyZScore(const CDenseVector<T>& x, const CDenseVector<T>& mean,
                            const CDenseVector<T>& deviation);

#endif
