/*
 * Keeps a list of items, each pairing an input with an output vector, and offers nearest-item
 * search, file and archive records, and operations such as shuffling, splitting and merging. Dense
 * input vectors are placed in blocks of rows, and m_runs maps stretches of item indices to
 * consecutive rows, so that a euclidean search can walk memory in order. The change counters of
 * the blocks are compared with the values last seen, and a difference sends the search back to the
 * single items. Code that alters the item list must either keep the runs in step and call
 * resyncRows(), or call closeRows().
 */
#include "CDataset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "CArchiv.h"
#include "CDenseVector.h"
#include "CEuclideanMetric.h"
#include "CVectorOperations.h"
#include "MLArith.h"
#include "MLCheck.h"
#include "MLDenseOps.h"
#include "MLRawIO.h"
#include "igzstream.h"
#include "ogzstream.h"
#include "replace_file.h"

namespace {

// Reads len bytes into out in chunks, so a corrupt length cannot allocate
// more than the stream holds; false on a short read.
bool readBytes(std::istream& stream, int32_t len, std::string& out) {
  out.clear();
  if (len < 0) return false;
  char chunk[4096];
  while (len > 0) {
    // A length of 10000 is read as 4096, 4096 and 1808 bytes.
    const int32_t n = std::min<int32_t>(len, sizeof chunk);
    if (!stream.read(chunk, n)) return false;
    out.append(chunk, static_cast<size_t>(n));
    len -= n;
  }
  return true;
}

// Reads one row of width floats; the row grows as its values arrive, so a
// width from a corrupt header cannot allocate more than the stream holds.
bool readRow(std::istream& stream, size_t width, std::vector<float>& row) {
  // Once a first row has arrived the buffer has its full size, so later rows of the same width are
  // read in one go without growing.
  if (row.size() == width)
    return static_cast<bool>(stream.read(reinterpret_cast<char*>(row.data()),
                                         static_cast<std::streamsize>(width * sizeof(float))));
  row.clear();
  constexpr size_t kChunk = 1 << 16;
  while (row.size() < width) {
    // A width of 100000 grows the row by 65536 and then by 34464 values. A failed read empties it
    // again, so a partial row is not left behind.
    const size_t at = row.size(), n = std::min(kChunk, width - at);
    row.resize(at + n);
    if (!stream.read(reinterpret_cast<char*>(row.data() + at), static_cast<std::streamsize>(n * sizeof(float)))) {
      row.clear();
      return false;
    }
  }
  return true;
}

std::string beforeNul(const std::string& s) {
  // Without a NUL, find() gives npos and substr() returns the whole string.
  return s.substr(0, s.find('\0'));
}

void reportCorrupt() {
  std::cerr << "Corrupt or truncated dataset file!" << std::endl;
}

}  // namespace

// A negative grow size counts as 0, which turns off the fixed growth step and leaves growth to
// std::vector.
template <class T>
CDataset<T>::CDataset(int reserve, int growSize) : m_iGrowSize(growSize < 0 ? 0 : growSize) {
  if (reserve > 0) m_items.reserve(static_cast<size_t>(reserve));
}

template <class T>
CDataset<T>::CDataset(const CDataset<T>& other)
    : CObject<T>(other), m_sType(other.m_sType), m_sInfo(other.m_sInfo), m_iGrowSize(other.m_iGrowSize),
      m_pMetaData(other.m_pMetaData) {
  // Reserving first lets takeRow() size its block by the number of items to come. The items are
  // pushed rather than copied as a list, so that the copy gets rows of its own instead of pointing
  // into the blocks of the other dataset.
  m_items.reserve(other.m_items.size());
  for (const CDatasetItem<T>& it : other.m_items) pushItem(it);
}

// Takes over the items only; type, info text, grow size and metadata keep the values of this
// dataset. The items are built in a temporary and swapped in, so an exception while copying leaves
// the old contents in place.
template <class T>
CDataset<T>& CDataset<T>::operator=(const CDataset<T>& other) {
  if (this == &other) return *this;
  CDataset<T> copy(0, 0);
  copy.m_items.reserve(other.m_items.size());
  for (const CDatasetItem<T>& it : other.m_items) copy.pushItem(it);
  swapContents(copy);
  return *this;
}

template <class T>
CDataset<T>::~CDataset() {
  closeRows();
}

// ---- rows of the input vectors ----

namespace {

// A block holds at most this much, so that a reserve or a growth step of a
// dataset of long vectors does not claim its whole size at once.
constexpr size_t kRowsBlockBytes = size_t(4) << 20;

}  // namespace

// True while the runs describe the items: rows are open and no block has changed since its counter
// was last noted. While rows are open, every item lies in exactly one run, and bestInRows() relies
// on that, since it would miss an item outside the runs.
template <class T>
bool CDataset<T>::rowsHold() const {
  if (!m_bRowsOpen) return false;
  for (size_t b = 0; b < m_blocks.size(); ++b)
    if (m_blocks[b]->changes() != m_seen[b]) return false;
  return true;
}

// Gives up this dataset's hold on the blocks and forgets the runs, while the items and their
// vectors stay as they are. From then on searches go item by item and pushItem() stores plain
// copies, until clear() opens rows again or swapContents() brings in open ones.
template <class T>
void CDataset<T>::closeRows() {
  for (CDenseRows<T>* block : m_blocks) block->release();
  m_blocks.clear();
  m_seen.clear();
  m_runs.clear();
  m_iTailUsed = 0;
  m_bRowsOpen = false;
}

// Accepts the present counters as the known state. Call it only after a change made here that left
// the runs correct, with rowsHold() asked before that change; otherwise it would hide a change
// made from outside.
template <class T>
void CDataset<T>::resyncRows() {
  for (size_t b = 0; b < m_blocks.size(); ++b) m_seen[b] = m_blocks[b]->changes();
}

// Claims the next row of the last block and returns its index. A new block is started when there
// is none, when the width differs or when the last one is full; rows left over in the earlier
// block stay unused. The width must be above 0, as the block size is divided by it.
template <class T>
int CDataset<T>::takeRow(int width) {
  if (m_blocks.empty() || m_blocks.back()->width() != width || m_iTailUsed == m_blocks.back()->rows()) {
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(T);
    // For float and width 1000 a row takes 4000 bytes, so a block holds at most 4194304 / 4000 =
    // 1048 rows, even when 5000 items are still expected. A row larger than the limit gets a block
    // to itself.
    const size_t most = std::max<size_t>(1, kRowsBlockBytes / rowBytes);
    const size_t free = m_items.capacity() - m_items.size();
    const size_t want = std::max({free, static_cast<size_t>(m_iGrowSize), size_t(16)});
    // Both lists get their room before the block is created, so the two push_back calls cannot
    // throw. Otherwise the new block could be lost or the lists could differ in length.
    m_blocks.reserve(m_blocks.size() + 1);
    m_seen.reserve(m_seen.size() + 1);
    m_blocks.push_back(CDenseRows<T>::create(static_cast<int>(std::min(want, most)), width));
    m_seen.push_back(m_blocks.back()->changes());
    m_iTailUsed = 0;
  }
  return m_iTailUsed++;
}

// Appends an item whose input is copied into a row, and owns output from the first line on, so
// that it is freed if taking the row throws. Rows must be open and hold, and width must be above
// 0, because the closing resyncRows() accepts whatever the counters show.
template <class T>
void CDataset<T>::pushPlaced(const T* input, int width, CVector<T>* output, int id, VERBOSE_LEVEL level) {
  std::unique_ptr<CVector<T>> out(output);
  const int r = takeRow(width);
  CDenseRows<T>* block = m_blocks.back();
  CDatasetItem<T> item(new CDenseVector<T>(*block, r, input), out.release());
  item.setId(id);
  item.setVerbose(level);
  m_items.push_back(std::move(item));
  const int i = items() - 1;
  RowRun* last = m_runs.empty() ? nullptr : &m_runs.back();
  // The last run grows only if both the row and the item index follow on directly. Rows of removed
  // items are not used again: after five pushes and the removal of item 4, the next item 4 gets
  // row 5, while the run ends at row 3, so a new run begins.
  if (last && last->block == block && last->row + last->count == r && last->first + last->count == i)
    ++last->count;
  else
    m_runs.push_back({block, i, r, 1});
  resyncRows();
}

template <class T>
void CDataset<T>::pushItem(const CDatasetItem<T>& item) {
  // A change from outside must be noticed before the append, since pushPlaced() notes the counters
  // afresh and would cover it up.
  if (m_bRowsOpen && !rowsHold()) closeRows();
  const CVector<T>* in = item.inputVectorPtr();
  // The exact type is required: an object of a derived class would lose its type when only its
  // elements are copied into a row.
  if (m_bRowsOpen && typeid(*in) == typeid(CDenseVector<T>) && in->dimension() > 0) {
    // item may be one of this dataset's own, which the append may move: only
    // the vectors (which stay where they are) are used after it.
    const auto& dense = static_cast<const CDenseVector<T>&>(*in);
    pushPlaced(dense._data(), dense.dimension(), item.outputVectorPtr()->clone(), item.id(), item.verbose());
    return;
  }
  // An input that cannot be placed closes the rows for the whole dataset, because the runs have to
  // cover all items or none.
  CDatasetItem<T> copy(item);
  closeRows();
  m_items.push_back(std::move(copy));
}

// Takes the items first to last (inclusive, in the numbering before the removal) out of the runs
// and moves later ones down. With five items in rows 0 to 4, dropping item 2 leaves one run of
// items 0 and 1 from row 0 and another of items 2 and 3 from row 3. Only the runs change, so it
// may be called after the items are erased.
template <class T>
void CDataset<T>::dropRows(int first, int last) {
  const int gone = last - first + 1;
  std::vector<RowRun> runs;
  for (const RowRun& run : m_runs) {
    const int end = run.first + run.count;
    if (run.first < first) runs.push_back({run.block, run.first, run.row, std::min(end, first) - run.first});
    if (end > last + 1) {
      const int from = std::max(run.first, last + 1);
      runs.push_back({run.block, from - gone, run.row + (from - run.first), end - from});
    }
  }
  m_runs.swap(runs);
}

// Items and row records must change hands together, as the runs refer to positions in the item
// list. Type, info text, grow size and metadata are left to the callers.
template <class T>
void CDataset<T>::swapContents(CDataset<T>& other) {
  m_items.swap(other.m_items);
  m_blocks.swap(other.m_blocks);
  m_seen.swap(other.m_seen);
  m_runs.swap(other.m_runs);
  std::swap(m_iTailUsed, other.m_iTailUsed);
  std::swap(m_bRowsOpen, other.m_bRowsOpen);
}

template <class T>
std::string CDataset<T>::className() const {
  return "CDataset";
}

// Acts only when the list is full and a grow size is set; base is the count to which the grow size
// is added, so 1000 with a step of 1000 reserves 2000.
template <class T>
void CDataset<T>::growForOne(int base) {
  if (m_items.size() == m_items.capacity() && m_iGrowSize > 0)
    m_items.reserve(static_cast<size_t>(base) + static_cast<size_t>(m_iGrowSize));
}

template <class T>
bool CDataset<T>::appendItem(const CDatasetItem<T>& item) {
  if (m_items.size() == m_items.capacity() && m_iGrowSize > 0) {
    CDatasetItem<T> copy(item);  // item may live in this array
    // Asked before the reallocation, which moves the items and may thereby move the counters. The
    // vectors keep their rows, so if the runs held before, they hold afterwards too.
    const bool held = rowsHold();
    growForOne(static_cast<int>(m_items.capacity()));
    if (held) resyncRows();
    pushItem(copy);
  } else {
    pushItem(item);
  }
  return true;
}

template <class T>
bool CDataset<T>::insertItem(int i, const CDatasetItem<T>& item) {
  // An index equal to the number of items is refused, so this cannot append, not even to an empty
  // dataset.
  if (i < 0 || i >= items()) return false;
  // The copy comes before the growth, since item may live in the array that is about to be
  // reallocated.
  CDatasetItem<T> copy(item);
  growForOne(items());
  m_items.insert(m_items.begin() + i, std::move(copy));
  closeRows();
  return true;
}

template <class T>
bool CDataset<T>::setItem(int i, const CDatasetItem<T>& item) {
  if (i < 0 || i >= items()) return false;
  m_items[i] = item;
  // The new input vector has no row in the run that covers position i, so the runs no longer
  // describe the list.
  closeRows();
  return true;
}

template <class T>
bool CDataset<T>::removeItem(int i) {
  if (i < 0 || i >= items()) return false;
  // The state must be read before the erase, which moves the later items and destroys one. Their
  // vectors stay in the same rows, so adjusting the runs is enough.
  const bool held = rowsHold();
  m_items.erase(m_items.begin() + i);
  if (held) {
    dropRows(i, i);
    resyncRows();
  } else {
    closeRows();
  }
  return true;
}

template <class T>
void CDataset<T>::removeLastItem() {
  if (!m_items.empty()) removeItem(items() - 1);
}

template <class T>
void CDataset<T>::clear() {
  m_items.clear();
  closeRows();
  // An empty list has nothing outside the runs, so rows can be opened again even if an earlier
  // change had closed them.
  m_bRowsOpen = true;
}

template <class T>
void CDataset<T>::reserve(int n) {
  // Does nothing for a smaller n, so it does not shrink the list.
  if (n <= items()) return;
  const bool held = rowsHold();
  m_items.reserve(static_cast<size_t>(n));
  if (held) resyncRows();
}

// Scales rand() to 0..n-1, given that rand() stays below 2^31: a value of 1073741824 with n = 5
// gives 2.5 and thus 2. The product is formed in double because it could overflow an int.
template <class T>
int CDataset<T>::randomIndex(int n) {
  return static_cast<int>(std::floor(static_cast<double>(std::rand()) * n / 2147483648.0));
}

// ---- best match ----

namespace {

// Selects the vector to search; its type also tells bestOf() at compile time that the rows, which
// hold input vectors only, may be used.
struct InputOf {
  template <class T>
  const CVector<T>* operator()(const CDatasetItem<T>& item) const {
    return item.inputVectorPtr();
  }
};
struct OutputOf {
  template <class T>
  const CVector<T>* operator()(const CDatasetItem<T>& item) const {
    return item.outputVectorPtr();
  }
};

}  // namespace

// Asks for the elements of a dense vector ahead of their use: the items'
// vectors are separate heap blocks that the hardware cannot foresee.
template <class T>
static inline void prefetchElements(const CVector<T>* v) {
  if (typeid(*v) != typeid(CDenseVector<T>)) return;
  const auto* d = static_cast<const CDenseVector<T>*>(v);
  const char* p = reinterpret_cast<const char*>(d->_data());
  const char* end = p + static_cast<size_t>(mldense::dimOf(*d)) * sizeof(T);
  for (; p < end; p += 64) __builtin_prefetch(p);
  // The steps of 64 bytes start at the data, not at a cache line. With 32 bytes beginning 48 bytes
  // into a line, the loop touches only the first line, and this call fetches the second.
  __builtin_prefetch(end - 1);
}

// Finds the nearest item in first..last, which must contain at least one item. It takes the row
// walk if metric, query and rows permit, and otherwise visits the items one by one with
// prefetching.
template <class T>
template <class Vector>
int CDataset<T>::bestOf(const CVector<T>& x, const CMetric<T>& m, int first, int last, Vector vec) const {
  // Objects are requested further ahead than elements because prefetchElements() reads the object
  // itself to find its data.
  constexpr int kObjectAhead = 8;
  constexpr int kElementsAhead = 4;
  // The euclidean metric on dense vectors: the metric's own computation (the
  // operation table's routine and the root) without the per-item dispatch.
  const bool euclideanDense = typeid(m) == typeid(CEuclideanMetric<T>) && typeid(x) == typeid(CDenseVector<T>);
  const CDenseVector<T>* dx = euclideanDense ? static_cast<const CDenseVector<T>*>(&x) : nullptr;
  if constexpr (std::is_same_v<Vector, InputOf>) {
    if (euclideanDense && rowsHold()) {
      const int width = mldense::dimOf(*dx);
      // bestInRows() steps through all runs with a single width, so blocks of differing widths
      // rule it out and the item loop takes over.
      bool sameWidth = true;
      for (const CDenseRows<T>* block : m_blocks) sameWidth = sameWidth && block->width() == width;
      if (sameWidth) return bestInRows(dx->_data(), width, first, last);
    }
  }
  auto distance = [&](const CVector<T>* v) {
    if (euclideanDense && typeid(*v) == typeid(CDenseVector<T>))
      return mlarith::sqrtOf(mldense::squaredDistance(static_cast<const CDenseVector<T>&>(*v), *dx));
    return m.distance(*v, x);
  };
  for (int i = first; i <= last && i < first + kObjectAhead; ++i) __builtin_prefetch(vec(m_items[i]));
  for (int i = first; i <= last && i < first + kElementsAhead; ++i) prefetchElements(vec(m_items[i]));
  int best = first;
  T bestDistance = distance(vec(m_items[first]));
  for (int i = first + 1; i <= last; ++i) {
    if (i + kObjectAhead <= last) __builtin_prefetch(vec(m_items[i + kObjectAhead]));
    if (i + kElementsAhead <= last) prefetchElements(vec(m_items[i + kElementsAhead]));
    const T di = distance(vec(m_items[i]));
    // The strict comparison keeps the lowest index among equal distances; bestInRows() does the
    // same, so both paths agree on ties.
    if (di < bestDistance) {
      bestDistance = di;
      best = i;
    }
  }
  return best;
}

// The same distances as the metric's (the root of the dense kernel's sum with
// the item first), read from the rows in item order.
template <class T>
int CDataset<T>::bestInRows(const T* x, int width, int first, int last) const {
  const auto squaredDistance = mldense::denseKernels<T>().squaredDistance;
  // The value -1 marks that no row has been compared yet, since the first row in range may lie in
  // any run.
  int best = -1;
  T bestDistance = T();
  for (const RowRun& run : m_runs) {
    // Cuts the run to the range asked for. For a run of items 10 to 14 starting at row 40 and a
    // search over 12 to 20, a is 12, b is 14 and reading starts at row 42.
    const int a = std::max(first, run.first);
    const int b = std::min(last, run.first + run.count - 1);
    if (a > b) continue;
    const T* p = run.block->row(run.row + (a - run.first));
    for (int i = a; i <= b; ++i, p += width) {
      const T di = mlarith::sqrtOf(squaredDistance(p, x, width));
      if (best < 0) {
        best = i;
        bestDistance = di;
      } else if (di < bestDistance) {
        bestDistance = di;
        best = i;
      }
    }
  }
  return best;
}

template <class T>
int CDataset<T>::getBestMatchIDInput(const CVector<T>& x, const CMetric<T>& m) const {
  return bestOf(x, m, 0, items() - 1, InputOf());
}

template <class T>
int CDataset<T>::getBestMatchIDOutput(const CVector<T>& x, const CMetric<T>& m) const {
  return bestOf(x, m, 0, items() - 1, OutputOf());
}

template <class T>
int CDataset<T>::bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m, int first, int last) const {
  // An empty range returns first, which is then no match; the caller has to rule that out
  // beforehand.
  if (first > last) return first;
  return bestOf(x, m, first, last, InputOf());
}

template <class T>
int CDataset<T>::bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m, int first, int last,
                                  int excluded) const {
  // Stepping over an excluded first item may leave nothing: with first, last and excluded all 3,
  // the result is 4, which lies outside the range.
  const int start = first == excluded ? first + 1 : first;
  if (start > last) return start;
  int best = start;
  T bestDistance = m.distance(m_items[start].getInputVector(), x);
  for (int i = start + 1; i <= last; ++i) {
    if (i == excluded) continue;
    const T di = m.distance(m_items[i].getInputVector(), x);
    if (di < bestDistance) {
      bestDistance = di;
      best = i;
    }
  }
  return best;
}

template <class T>
int CDataset<T>::bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m,
                                  std::vector<int>::const_iterator begin,
                                  std::vector<int>::const_iterator end) const {
  // The list must not be empty, as its first entry is read unchecked. The result is an item index
  // taken from the list, not a position in it.
  int best = *begin;
  T bestDistance = m.distance(m_items[best].getInputVector(), x);
  for (auto it = begin + 1; it < end; ++it) {
    const T di = m.distance(m_items[*it].getInputVector(), x);
    if (di < bestDistance) {
      bestDistance = di;
      best = *it;
    }
  }
  return best;
}

template <class T>
void CDataset<T>::getBestMatchInput(const CVector<T>& x, const CMetric<T>& m, int& index, T& distance) const {
  index = getBestMatchIDInput(x, m);
  // The search returns only the index, so the distance is computed once more, with the operands in
  // the same order.
  distance = m.distance(m_items[index].getInputVector(), x);
}

template <class T>
void CDataset<T>::getBestMatchOutput(const CVector<T>& x, const CMetric<T>& m, int& index, T& distance) const {
  index = getBestMatchIDOutput(x, m);
  distance = m.distance(m_items[index].getOutputVector(), x);
}

// ---- plain arrays and matrices ----

template <class T>
void CDataset<T>::setDataToVector(T* buffer) const {
  // The buffer needs room for items() * (din + dout) values, each item's input followed by its
  // output. Two items with 3 inputs and 1 output fill 8 values, the second starting at position 4.
  // The dimensions are read once and applied to all items.
  const int din = inputDimension();
  const int dout = outputDimension();
  for (const CDatasetItem<T>& it : m_items) {
    for (int j = 0; j < din; ++j) *buffer++ = it.getInputComponent(j);
    for (int j = 0; j < dout; ++j) *buffer++ = it.getOutputComponent(j);
  }
}

// Replaces the contents with n rows in the layout that setDataToVector() writes, and numbers the
// items from 1. An n below 1 leaves the dataset empty, because the old items are cleared first.
template <class T>
void CDataset<T>::getDataFromVector(const T* buffer, int n, int inputDim, int outputDim) {
  clear();
  if (n < 1) return;
  reserve(n);
  for (int i = 0; i < n; ++i) {
    // The index is widened before the multiplication, so the offset into a large array does not
    // overflow an int.
    const T* row = buffer + static_cast<size_t>(i) * (inputDim + outputDim);
    auto* output = new CDenseVector<T>(outputDim, row + inputDim);
    if (inputDim > 0) {
      pushPlaced(row, inputDim, output, i + 1, ML_DEFAULT_VERBOSE);
    } else {
      // An input without components cannot take a row, so the item is stored directly and the rows
      // must be closed.
      closeRows();
      m_items.emplace_back(new CDenseVector<T>(inputDim, row), output);
      m_items.back().setId(i + 1);
    }
  }
}

namespace {

template <class T, class Get>
CMatrix<T> rowsMatrix(int n, int d, Get get) {
  // Without items the result is 0 by 0, whatever d says.
  if (n == 0) return CMatrix<T>(0, 0);
  CMatrix<T> m(n, d, false);
  for (int r = 0; r < n; ++r) {
    // The dense copy gives plain element access whatever the class of the item's vector.
    const CDenseVector<T> v(get(r));
    for (int c = 0; c < d; ++c) m.setElement(r, c, v.getElement(c));
  }
  return m;
}

}  // namespace

template <class T>
CMatrix<T> CDataset<T>::getInputMatrix() const {
  return rowsMatrix<T>(items(), inputDimension(),
                       [&](int r) -> const CVector<T>& { return m_items[r].getInputVector(); });
}

template <class T>
CMatrix<T> CDataset<T>::getOutputMatrix() const {
  return rowsMatrix<T>(items(), outputDimension(),
                       [&](int r) -> const CVector<T>& { return m_items[r].getOutputVector(); });
}

// ---- dataset file ----

template <class T>
bool CDataset<T>::write(std::ostream& stream) const {
  const int32_t n = items();
  const int32_t din = inputDimension();
  const int32_t dout = outputDimension();
  // Both text lengths count the closing NUL that c_str() supplies; read() rejects a type field
  // without one.
  mlrawio::write(stream, static_cast<int32_t>(m_sType.size() + 1));
  stream.write(m_sType.c_str(), static_cast<std::streamsize>(m_sType.size() + 1));
  mlrawio::write(stream, n);
  mlrawio::write(stream, static_cast<int32_t>(m_iGrowSize));
  mlrawio::write(stream, din);
  mlrawio::write(stream, dout);
  mlrawio::write(stream, static_cast<int32_t>(m_sInfo.size() + 1));
  stream.write(m_sInfo.c_str(), static_cast<std::streamsize>(m_sInfo.size() + 1));
  // Values are stored as float for either T, so a double dataset loses precision here. Ids are not
  // written; read() numbers the items from 0.
  std::vector<float> row(static_cast<size_t>(din + dout));
  for (const CDatasetItem<T>& it : m_items) {
    if (!stream) break;
    for (int j = 0; j < din; ++j) row[j] = static_cast<float>(it.getInputComponent(j));
    for (int j = 0; j < dout; ++j) row[din + j] = static_cast<float>(it.getOutputComponent(j));
    stream.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(float)));
  }
  stream.flush();
  return !stream.fail();
}

template <class T>
bool CDataset<T>::write(const char* fileName) const {
  // The old file stays until the new one is complete on disk.
  zelfile::ReplacingFile file(fileName);
  if (!file.ok()) return false;
  ogzstream out(file.path());
  if (out.fail()) return false;
  bool written = write(static_cast<std::ostream&>(out));
  out.close();
  // Closing writes out what is still buffered, so the stream has to be tested again afterwards
  // before the new file may replace the old one.
  written = written && !out.fail();
  return file.commit(written);
}

template <class T>
bool CDataset<T>::read(std::istream& stream) {
  int32_t typeLength = 0;
  std::string typeField;
  // The length is limited before any text is read, and the type must match that of this dataset,
  // so a file of another type is turned away before its counts are looked at.
  if (!mlrawio::read(stream, typeLength) || typeLength < 0 || typeLength > 4096 ||
      !readBytes(stream, typeLength, typeField) || typeField.find('\0') == std::string::npos ||
      beforeNul(typeField) != m_sType) {
    std::cerr << "Wrong file type!" << std::endl;
    return false;
  }
  int32_t n = 0, grow = 0, din = 0, dout = 0, infoLength = 0;
  std::string info;
  // Rows without any values are refused when n is above 0: they take no bytes from the stream, so
  // a corrupt count could create items without end.
  if (!mlrawio::read(stream, n) || !mlrawio::read(stream, grow) || !mlrawio::read(stream, din) ||
      !mlrawio::read(stream, dout) || !mlrawio::read(stream, infoLength) || n < 0 || grow < 0 || din < 0 ||
      dout < 0 || (n > 0 && din == 0 && dout == 0) || !readBytes(stream, infoLength, info)) {
    reportCorrupt();
    return false;
  }
  // Everything goes into a separate dataset first, so a file that breaks off midway leaves this
  // one unchanged.
  CDataset<T> loaded(0, 0);
  // The header's count is capped at 65536 for the reservation; beyond that the list grows only as
  // rows really arrive.
  loaded.m_items.reserve(static_cast<size_t>(std::min(n, 1 << 16)));
  const size_t width = static_cast<size_t>(din) + static_cast<size_t>(dout);
  std::vector<float> row;
  std::vector<T> input;  // sized after a whole row arrived
  for (int32_t i = 0; i < n; ++i) {
    if (!readRow(stream, width, row)) {
      reportCorrupt();
      return false;
    }
    auto* output = new CDenseVector<T>(dout);
    for (int j = 0; j < dout; ++j) output->setElement(j, static_cast<T>(row[din + j]));
    if (din > 0) {
      input.resize(static_cast<size_t>(din));
      for (int j = 0; j < din; ++j) input[j] = static_cast<T>(row[j]);
      loaded.pushPlaced(input.data(), din, output, i, ML_DEFAULT_VERBOSE);
    } else {
      // With no input components there is nothing to place in a row, so these items bypass
      // pushPlaced().
      loaded.closeRows();
      loaded.m_items.emplace_back(new CDenseVector<T>(0), output);
      loaded.m_items.back().setId(i);
    }
  }
  swapContents(loaded);
  m_iGrowSize = grow;
  m_sInfo = beforeNul(info);
  return true;
}

template <class T>
bool CDataset<T>::read(const char* fileName) {
  {
    std::ifstream plain(fileName, std::ios::binary);
    if (!plain.is_open()) return false;
  }
  igzstream in(fileName);
  if (in.fail()) return false;
  CDataset<T> loaded(0, m_iGrowSize);
  // The stream form compares the file's type with its own, so the temporary must carry the type
  // expected here.
  loaded.m_sType = m_sType;
  // A second temporary is needed although the stream form has one itself: the trailer is checked
  // only after the last row, and a failure there must still leave this dataset untouched.
  if (!loaded.read(static_cast<std::istream&>(in))) return false;
  // Drive zlib to the end of the stream so that it checks the trailer.
  in.peek();
  const bool zlibFailed = in.rdbuf()->readFailed();
  in.close();
  // Tests bad() rather than fail(), since reaching the regular end of the data is no error at this
  // point.
  if (zlibFailed || in.bad()) {
    reportCorrupt();
    return false;
  }
  swapContents(loaded);
  m_iGrowSize = loaded.m_iGrowSize;
  m_sInfo = loaded.m_sInfo;
  return true;
}

// ---- object and archive records ----

template <class T>
bool CDataset<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CObject<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    mlrawio::write(stream, static_cast<int32_t>(items()));
    // Unlike the dataset file, this record stores the info text without a closing NUL.
    mlrawio::write(stream, static_cast<int32_t>(m_sInfo.size()));
    stream.write(m_sInfo.data(), static_cast<std::streamsize>(m_sInfo.size()));
    for (CDatasetItem<T>& it : m_items) {
      for (CVector<T>* v : {it.inputVectorPtr(), it.outputVectorPtr()}) {
        if (dynamic_cast<CDenseVector<T>*>(v)) {
          if (!v->serialize(stream, ML_WRITE)) return false;
        } else {
          // Reading creates dense vectors for all items, so a vector of another class is written
          // through a dense copy.
          CDenseVector<T> dense(*v);
          if (!dense.serialize(stream, ML_WRITE)) return false;
        }
      }
    }
    return !stream.fail();
  }
  int32_t n = 0, infoLength = 0;
  std::string info;
  if (!mlrawio::read(stream, n) || n < 0 || !mlrawio::read(stream, infoLength) ||
      !readBytes(stream, infoLength, info))
    return false;
  // Items are gathered here first, so a failed read leaves both the list and the info text as they
  // were.
  std::vector<CDatasetItem<T>> added;
  added.reserve(static_cast<size_t>(std::min(n, 1 << 16)));
  for (int32_t i = 0; i < n; ++i) {
    auto* input = new CDenseVector<T>();
    auto* output = new CDenseVector<T>();
    // The list owns both vectors before they are filled, so the early return below frees them.
    added.emplace_back(input, output);
    if (!input->serialize(stream, ML_READ) || !output->serialize(stream, ML_READ) || stream.fail())
      return false;
  }
  m_sInfo = beforeNul(info);
  // By now n items have really been read, so the count can be used in full. They are added behind
  // the existing ones.
  reserve(items() + n);
  for (const CDatasetItem<T>& it : added) pushItem(it);
  return true;
}

template <class T>
bool CDataset<T>::serialize2(CArchiv& archive) {
  if (archive.isLoading()) {
    // Loading replaces the contents, whereas serialize() appends. Rows are closed right after,
    // because the items below enter the list without passing through pushItem().
    clear();
    closeRows();
    uint32_t n = 0;
    archive.loadUnsignedInt(n);
    // The count is not trusted to size the list: items are added as they are
    // read, so a short archive ends (or throws) before a large count costs memory.
    for (uint32_t k = 0; k < n; ++k) {
      m_items.emplace_back();
      archive.loadObject(m_items.back());
    }
    // Freshly read: no caller holds their elements yet, so they go to rows.
    CDataset<T> placed(0, 0);
    placed.m_items.reserve(m_items.size());
    for (const CDatasetItem<T>& it : m_items) placed.pushItem(it);
    swapContents(placed);
    return true;
  }
  uint64_t n = m_items.size();
  archive.storeUnsignedLong(n);
  archive.separator();
  for (CDatasetItem<T>& it : m_items) archive.storeObject(it);
  archive.separator();
  return true;
}

// ---- operations ----

template <class T>
void CDataset<T>::initRandomSeed() {
  // Seeds the process-wide rand() that randomIndex() and subset() draw from. The clock counts in
  // seconds, so two calls within the same second start the same sequence.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

template <class T>
void CDataset<T>::randomShuffle() {
  const int n = items();
  for (int p = 1; p < n; ++p) {
    // Each position p swaps with one drawn from 0..p, itself included; leaving p out would make
    // some orders impossible.
    const int j = randomIndex(p + 1);
    std::swap(m_items[p], m_items[j]);
  }
  // The runs assume that neighbouring items lie in neighbouring rows, which no longer holds after
  // the swaps.
  if (n > 1) closeRows();
}

template <class T>
CDataset<T> CDataset<T>::split(double percent) {
  const int n = items();
  // Seven items at 30 percent give 2.1, rounded down to 2. The test !(k > 0) also catches NaN, and
  // a share above 100 percent is cut to all items.
  double k = std::floor(n * (percent / 100.0));
  if (!(k > 0)) k = 0;
  if (k > n) k = n;
  const int count = static_cast<int>(k);
  CDataset<T> result(n, 1000);
  // Copies from the end backwards, so the result holds the last items in reverse order: of seven
  // items with count 2 it gets item 6, then item 5.
  for (int i = n - 1; i >= n - count; --i) result.pushItem(m_items[i]);
  const bool held = rowsHold();
  m_items.resize(static_cast<size_t>(n - count));
  // With count 0 the list has not changed and the runs can stay as they are.
  if (held && count > 0) {
    dropRows(n - count, n - 1);
    resyncRows();
  } else if (!held) {
    closeRows();
  }
  return result;
}

template <class T>
CDataset<T> CDataset<T>::subset(int count) const {
  // As an unsigned number a negative count becomes very large, so the one comparison below covers
  // it too.
  const unsigned int iNbItems = static_cast<unsigned int>(count);
  ML_LEQ_CHK(iNbItems, static_cast<unsigned int>(items()));
  CDataset<T> result(count, 1000);
  std::vector<int> chosen(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) chosen[i] = i;
  // Reservoir sampling: the first count items are the initial choice, and each later item p
  // replaces one of them if its draw falls below count. With 4 items and count 2, the draws 1 for
  // p = 2 and 3 for p = 3 turn {0, 1} into {0, 2}.
  for (int p = count; p < items(); ++p) {
    const int r = std::rand() % (p + 1);
    if (r < count) chosen[r] = p;
  }
  for (int i : chosen) result.pushItem(m_items[i]);
  return result;
}

template <class T>
std::vector<CDataset<T>> CDataset<T>::createFolds(int k) const {
  if (k < 1) return {};
  std::vector<CDataset<T>> folds(static_cast<size_t>(k), CDataset<T>(0, 1000));
  // Deals the items out in turn, so fold sizes differ by at most one: seven items in three folds
  // give 3, 2 and 2. With more folds than items the last ones stay empty.
  for (int i = 0; i < items(); ++i) folds[i % k].appendItem(m_items[i]);
  return folds;
}

template <class T>
void CDataset<T>::merge(const CDataset<T>& other) {
  // The count is fixed before anything is added, so merging a dataset with itself doubles it and
  // ends.
  const int n = other.items();
  reserve(items() + n);
  for (int i = 0; i < n; ++i) appendItem(other.m_items[i]);
}

template <class T>
CDataset<T> CDataset<T>::extract(int first, int last, bool remove) {
  // The range is inclusive and cut to the items present: with ten items, -2 to 3 yields items 0 to
  // 3. If nothing is left, the result is empty and nothing is removed.
  first = std::max(first, 0);
  last = std::min(last, items() - 1);
  CDataset<T> result(std::max(1000, last - first), 1000);
  if (first > last) return result;
  for (int i = first; i <= last; ++i) result.pushItem(m_items[i]);
  if (remove) {
    // The copying above only reads this dataset, so the state is taken just before the erase that
    // may disturb the counters.
    const bool held = rowsHold();
    m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
    if (held) {
      dropRows(first, last);
      resyncRows();
    } else {
      closeRows();
    }
  }
  return result;
}

template <class T>
void CDataset<T>::sortdata() {
  // std::sort is not stable, so items with equal ids may end up in either order.
  std::sort(m_items.begin(), m_items.end(), CDatasetItem<T>::idLess);
  closeRows();
}

template <class T>
void CDataset<T>::sortdata(Ordering ordering) {
  // The ordering must be a strict weak one, false for equal items, as std::sort requires.
  std::sort(m_items.begin(), m_items.end(),
            [ordering](const CDatasetItem<T>& a, const CDatasetItem<T>& b) { return ordering(a, b); });
  closeRows();
}

// The member definitions are in this source, so the dataset is available for these two element
// types.
template class CDataset<float>;
template class CDataset<double>;
