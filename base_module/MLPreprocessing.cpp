/*
 * Rescales, centres and projects the input vectors of datasets, either in place or into a new
 * dataset. The functions that build a new dataset from an old one pass a per-vector function to
 * mapInputs, which carries outputs and ids along. scaleRange and zscore also hand back the
 * parameters they derive from the data. Passing those to applyScaleRange or applyZScore gives
 * later data the same mapping, which deriving them afresh from that data would not.
 */
#include "MLPreprocessing.h"

#include <cmath>

namespace {

// A new dataset with f(input) as each item's dense input, a clone of its
// output and its id.
template <class T, class F>
CDataset<T> mapInputs(const CDataset<T>& data, F f) {
  // Every item gets a newly allocated input and a cloned output, so changing the result in place,
  // as zscore does, leaves the source dataset alone.
  CDataset<T> result(data.items(), 1000);
  for (int i = 0; i < data.items(); ++i) {
    const CDatasetItem<T>& it = data.getItem(i);
    result.appendItem(CDatasetItem<T>(new CDenseVector<T>(f(it.getInputVector())),
                                      it.getOutputVector().clone()));
    // The id is set after appending because the item is built from its two vectors alone.
    result.getLast().setId(it.id());
  }
  return result;
}

// Shared scan behind maxElements and minElements: better(a, b) says whether a should replace the
// current extreme b. The comparisons passed in are strict, so equal values change nothing.
template <class T, class Better>
CDenseVector<T> extremes(const CDataset<T>& data, Better better) {
  if (data.items() == 0) return CDenseVector<T>();
  // Starting from a copy of item 0 avoids an artificial start value and fixes the dimension; every
  // other input must have at least that many components.
  CDenseVector<T> m(data.getItem(0).getInputVector());
  const int d = m.dimension();
  for (int i = 0; i < data.items(); ++i) {
    const CVector<T>& x = data.getItem(i).getInputVector();
    for (int j = 0; j < d; ++j)
      if (better(x[j], m[j])) m[j] = x[j];
  }
  return m;
}

}  // namespace

template <class T>
void applyWeights(CDataset<T>& data, const CDenseVector<T>& w) {
  // The weights multiply what is stored, so a second call applies them again.
  for (int i = 0; i < data.items(); ++i) data[i].getInputVector() *= w;
}

template <class T>
void normalizeInputDataEuclidean(CDataset<T>& data) {
  for (int i = 0; i < data.items(); ++i) {
    CVector<T>& x = data[i].getInputVector();
    // The length is taken before the division starts, so all components are divided by the same
    // value.
    const T length = x.euclideanLength(false);
    x /= length;
  }
}

template <class T>
CDenseVector<T> maxElements(const CDataset<T>& data) {
  return extremes(data, [](T a, T b) { return a > b; });
}

template <class T>
CDenseVector<T> minElements(const CDataset<T>& data) {
  return extremes(data, [](T a, T b) { return a < b; });
}

// Derives scale and offset per component, then applies them to the same data. lo and hi are taken
// by value, so the caller may pass the same vectors as offset and scale, which are overwritten
// here.
template <class T>
CDataset<T> scaleRange(const CDataset<T>& data, CDenseVector<T> lo, CDenseVector<T> hi,
                       CDenseVector<T>& offset, CDenseVector<T>& scale) {
  const CDenseVector<T> mn = minElements(data);
  const CDenseVector<T> mx = maxElements(data);
  const int d = data.inputDimension();
  offset.resize(d);
  scale.resize(d);
  for (int j = 0; j < d; ++j) {
    const T range = mx[j] - mn[j];
    scale[j] = (hi[j] - lo[j]) / range;
    // Solves mn * scale + offset = lo and mx * scale + offset = hi. For data from 2 to 6 and a
    // target of 0 to 1, scale is 0.25 and offset (6 * 0 - 2 * 1) / 4 = -0.5, so 2 maps to 0 and 6
    // to 1.
    offset[j] = (mx[j] * lo[j] - mn[j] * hi[j]) / range;
  }
  return applyScaleRange(data, offset, scale);
}

template <class T>
CDataset<T> applyScaleRange(const CDataset<T>& data, const CDenseVector<T>& offset,
                            const CDenseVector<T>& scale) {
  const int d = data.inputDimension();
  return mapInputs(data, [&](const CVector<T>& x) {
    CDenseVector<T> y(d);
    // Nothing is clamped: with scale 0.25 and offset -0.5 from data between 2 and 6, a later value
    // of 10 maps to 2, outside the target range of 0 to 1.
    for (int j = 0; j < d; ++j) y[j] = x[j] * scale[j] + offset[j];
    return y;
  });
}

template <class T>
CDenseVector<T> applyScaleRange(const CDenseVector<T>& x, const CDenseVector<T>& offset,
                                const CDenseVector<T>& scale) {
  CDenseVector<T> y(x);
  // Scaling comes first because the offset is expressed in the target range, not in the units of
  // x.
  y *= scale;
  y += offset;
  return y;
}

template <class T>
CDataset<T> normalize(const CDataset<T>& data, const CMetric<T>& metric) {
  const CDenseVector<T> zero(data.inputDimension());
  // The metric decides what length means here: each input is divided by its own distance from the
  // origin.
  return mapInputs(data, [&](const CVector<T>& x) { return x / metric.distance(zero, x); });
}

template <class T>
CDataset<T> removeProjection(const CDataset<T>& data, const CDenseVector<T>& p) {
  return mapInputs(data, [&](const CVector<T>& x) {
    CDenseVector<T> along(p);
    // The scalar product is not divided by the squared length of p, so p must have length 1 for
    // the result to be orthogonal to it. With p = (1, 0), x = (3, 4) gives along = (3, 0) and y =
    // (0, 4).
    along *= x * p;
    CDenseVector<T> y(x);
    y -= along;
    return y;
  });
}

template <class T>
CDataset<T> centerInput(const CDataset<T>& data, CDenseVector<T>& mean) {
  const int d = data.inputDimension();
  mean.resize(d);
  // The caller's vector may hold old values, and the loop below accumulates into it.
  mean.zeros();
  for (int i = 0; i < data.items(); ++i) mean += data.getItem(i).getInputVector();
  // For an empty dataset the mean stays at zero instead of becoming 0/0.
  if (data.items() > 0) mean /= static_cast<T>(data.items());
  return mapInputs(data, [&](const CVector<T>& x) {
    CDenseVector<T> y(x);
    y -= mean;
    return y;
  });
}

template <class T>
CDataset<T> zscore(const CDataset<T>& data, CDenseVector<T>& mean, CDenseVector<T>& deviation) {
  // Centring first makes the sum of squares below the variance times the number of items. Inputs 1
  // and 3 become -1 and 1, the squares add up to 2, and the deviation is sqrt(2 / 2) = 1.
  CDataset<T> c = centerInput(data, mean);
  const int d = data.inputDimension();
  deviation.resize(d);
  deviation.zeros();
  for (int i = 0; i < c.items(); ++i) {
    const CVector<T>& x = c.getItem(i).getInputVector();
    for (int j = 0; j < d; ++j) deviation[j] += x[j] * x[j];
  }
  for (int j = 0; j < d; ++j) deviation[j] = std::sqrt(deviation[j] / static_cast<T>(c.items()));
  // c is already a separate copy, so it is divided in place rather than mapped into another
  // dataset.
  for (int i = 0; i < c.items(); ++i) c[i].getInputVector() /= deviation;
  return c;
}

template <class T>
CDataset<T> applyZScore(const CDataset<T>& data, const CDenseVector<T>& mean,
                        const CDenseVector<T>& deviation) {
  return mapInputs(data, [&](const CVector<T>& x) {
    CDenseVector<T> y(x);
    // The mean must go before the division, as the deviation was measured on centred values: x = 5
    // with mean 2 and deviation 2 gives 1.5.
    y -= mean;
    y /= deviation;
    return y;
  });
}

template <class T>
CDenseVector<T> applyZScore(const CDenseVector<T>& x, const CDenseVector<T>& mean,
                            const CDenseVector<T>& deviation) {
  CDenseVector<T> y(x);
  y -= mean;
  y /= deviation;
  return y;
}

// The templates are defined in this file only, so a new function needs an entry here, and a new
// element type a line below, before other files can link to it.
#define ML_PREPROCESSING_INSTANCES(T)                                                                  \
  template void applyWeights<T>(CDataset<T>&, const CDenseVector<T>&);                                 \
  template void normalizeInputDataEuclidean<T>(CDataset<T>&);                                          \
  template CDenseVector<T> maxElements<T>(const CDataset<T>&);                                         \
  template CDenseVector<T> minElements<T>(const CDataset<T>&);                                         \
  template CDataset<T> scaleRange<T>(const CDataset<T>&, CDenseVector<T>, CDenseVector<T>,             \
                                     CDenseVector<T>&, CDenseVector<T>&);                              \
  template CDataset<T> applyScaleRange<T>(const CDataset<T>&, const CDenseVector<T>&,                  \
                                          const CDenseVector<T>&);                                     \
  template CDenseVector<T> applyScaleRange<T>(const CDenseVector<T>&, const CDenseVector<T>&,          \
                                              const CDenseVector<T>&);                                 \
  template CDataset<T> normalize<T>(const CDataset<T>&, const CMetric<T>&);                            \
  template CDataset<T> removeProjection<T>(const CDataset<T>&, const CDenseVector<T>&);                \
  template CDataset<T> centerInput<T>(const CDataset<T>&, CDenseVector<T>&);                           \
  template CDataset<T> zscore<T>(const CDataset<T>&, CDenseVector<T>&, CDenseVector<T>&);              \
  template CDataset<T> applyZScore<T>(const CDataset<T>&, const CDenseVector<T>&,                      \
                                      const CDenseVector<T>&);                                         \
  template CDenseVector<T> applyZScore<T>(const CDenseVector<T>&, const CDenseVector<T>&,              \
                                          const CDenseVector<T>&);

ML_PREPROCESSING_INSTANCES(float)
ML_PREPROCESSING_INSTANCES(double)
