// CDataset<T>: an ordered collection of dataset items with a description, a
// growth step for its item array and a user pointer (T = float, double).
//
// The dataset owns its items (and through them their vectors); copies are
// deep. The elements of dense input vectors it copies in live in blocks of
// rows it shares with them (CDenseRows), in item order, so that a search by
// the euclidean metric streams them; while that record holds (no item moved,
// no such vector reallocated or destroyed behind the dataset's back) the
// search reads the rows, otherwise it goes through the items. All items are expected to share item 0's input and output dimensions.
// Access members make no range checks; index errors of setItem, insertItem
// and removeItem give false. Random choices draw from the process-wide
// sequence of rand(); only initRandomSeed() seeds it, so a run seeded with
// srand is reproducible.
#ifndef ML_CDATASET_H
#define ML_CDATASET_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "CDatasetItem.h"
#include "CDenseRows.h"
#include "CMatrix.h"
#include "CMetric.h"
#include "CObject.h"

template <class T>
class CDataset : public CObject<T> {
 public:
  typedef bool (*Ordering)(CDatasetItem<T>, CDatasetItem<T>);

  // Room for reserve items; type "CDataset 0.1", info "none", no metaData.
  explicit CDataset(int reserve = 1000, int growSize = 1000);
  // Deep copy of the items; info, growSize, type and the metaData pointer too.
  CDataset(const CDataset<T>& other);
  // Copies the items only: type, info, growSize and metaData stay.
  CDataset<T>& operator=(const CDataset<T>& other);
  ~CDataset() override;

  std::string className() const override;

  // Item array.
  int items() const { return static_cast<int>(m_items.size()); }
  bool appendItem(const CDatasetItem<T>& item);
  // Before item i, 0 <= i < items().
  bool insertItem(int i, const CDatasetItem<T>& item);
  bool setItem(int i, const CDatasetItem<T>& item);
  bool removeItem(int i);
  void removeLastItem();
  void clear();
  void reserve(int n);

  const CDatasetItem<T>& getItem(int i) const { return m_items[i]; }
  const CDatasetItem<T>& item(int i) const { return m_items[i]; }
  CDatasetItem<T>& operator[](int i) { return m_items[i]; }
  const CDatasetItem<T>& operator()(int i) const { return m_items[i]; }
  CDatasetItem<T>& getLast() { return m_items.back(); }
  const CDatasetItem<T>& getRandomItem() const { return m_items[randomIndex(items())]; }
  CDatasetItem<T>& randomItem() { return m_items[randomIndex(items())]; }

  int inputDimension() const { return m_items.empty() ? 0 : m_items[0].inputDimension(); }
  int outputDimension() const { return m_items.empty() ? 0 : m_items[0].outputDimension(); }
  void setInfo(const std::string& info) { m_sInfo = info; }
  std::string getInfo() const { return m_sInfo; }
  const std::string& type() const { return m_sType; }
  int growSize() const { return m_iGrowSize; }
  void setGrowSize(int growSize) { m_iGrowSize = growSize < 0 ? 0 : growSize; }
  void* metaData() const { return m_pMetaData; }
  void setMetaData(void* data) { m_pMetaData = data; }

  // Best match of x under metric m (distance(item vector, x)); ties keep the
  // earliest candidate, a NaN distance never wins. Not for empty datasets.
  int getBestMatchIDInput(const CVector<T>& x, const CMetric<T>& m) const;
  int bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m) const { return getBestMatchIDInput(x, m); }
  int getBestMatchIDOutput(const CVector<T>& x, const CMetric<T>& m) const;
  int bestMatchIDOutput(const CVector<T>& x, const CMetric<T>& m) const { return getBestMatchIDOutput(x, m); }
  // Indices first .. last; first when the range is empty.
  int bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m, int first, int last) const;
  // Indices first .. last except excluded.
  int bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m, int first, int last, int excluded) const;
  // The listed indices (a non-empty list).
  int bestMatchIDInput(const CVector<T>& x, const CMetric<T>& m, std::vector<int>::const_iterator begin,
                       std::vector<int>::const_iterator end) const;
  void getBestMatchInput(const CVector<T>& x, const CMetric<T>& m, int& index, T& distance) const;
  void bestMatchInput(const CVector<T>& x, const CMetric<T>& m, int& index, T& distance) const {
    getBestMatchInput(x, m, index, distance);
  }
  void getBestMatchOutput(const CVector<T>& x, const CMetric<T>& m, int& index, T& distance) const;
  void bestMatchOutput(const CVector<T>& x, const CMetric<T>& m, int& index, T& distance) const {
    getBestMatchOutput(x, m, index, distance);
  }

  // Rows of input then output elements, one row per item.
  void setDataToVector(T* buffer) const;
  // Replaces the items by n rows of the buffer (ids 1 .. n, dense vectors).
  void getDataFromVector(const T* buffer, int n, int inputDim, int outputDim);
  // items() x dimension matrices, row i the vector of item i.
  CMatrix<T> getInputMatrix() const;
  CMatrix<T> getOutputMatrix() const;

  // Dataset file content (uncompressed): false when the stream fails.
  bool write(std::ostream& stream) const;
  // Gzip-compressed dataset file: false when it does not open or a write or
  // the close fails.
  bool write(const char* fileName) const;
  // false and the dataset unchanged for a wrong type ("Wrong file type!") or a
  // short, negative or corrupt field ("Corrupt or truncated dataset file!").
  bool read(std::istream& stream);
  bool read(const char* fileName);
  // Object record: count, info length, info, then each item's input and
  // output record. Sparse vectors are written in the dense vector record
  // (the reader builds dense vectors). false on a stream error or a
  // malformed record (the dataset then keeps its items).
  bool serialize(std::fstream& stream, IO_MODE mode) override;
  // Archive record: the count (stored with storeUnsignedLong, loaded with
  // loadUnsignedInt), then each item's archive record.
  bool serialize2(CArchiv& archive) override;

  // Operations. New datasets have growSize 1000 and copies of the items
  // (same ids).
  // Seeds rand() with the current time in seconds.
  static void initRandomSeed();
  // A random permutation drawn from rand() (not reseeded).
  void randomShuffle();
  // Removes and returns the last floor(n * percent / 100) items, last first.
  CDataset<T> split(double percent);
  // count items drawn without replacement (reservoir sampling); count <= n.
  CDataset<T> subset(int count) const;
  // Item i goes to fold i mod k (k >= 1; k < 1 gives no folds).
  std::vector<CDataset<T>> createFolds(int k) const;
  void merge(const CDataset<T>& other);
  // Items first .. last (clamped to the dataset), removed when remove is true.
  CDataset<T> extract(int first, int last, bool remove);
  // By increasing id (strict; not stable).
  void sortdata();
  // By a strict ordering of the caller (given copies of the items).
  void sortdata(Ordering ordering);

 private:
  // Items first .. first + count - 1 hold their input elements in rows
  // row .. row + count - 1 of block.
  struct RowRun {
    CDenseRows<T>* block;
    int first;
    int row;
    int count;
  };

  static int randomIndex(int n);
  // The runs cover every item in order and no block changed since last seen.
  bool rowsHold() const;
  // Forgets the runs for good (until the dataset is emptied); the vectors keep
  // their rows.
  void closeRows();
  // After the dataset's own moves of items whose record it keeps.
  void resyncRows();
  // Appends a copy of item, its dense input placed in a row when the record holds.
  void pushItem(const CDatasetItem<T>& item);
  // Appends an item of a placed copy of input, output and id.
  void pushPlaced(const T* input, int width, CVector<T>* output, int id, VERBOSE_LEVEL level);
  int takeRow(int width);
  // Items first .. last were erased.
  void dropRows(int first, int last);
  void swapContents(CDataset<T>& other);
  // Rows search under the euclidean metric: x has width elements.
  int bestInRows(const T* x, int width, int first, int last) const;
  // Search of items first .. last (first <= last) by the vector vec(item).
  template <class Vector>
  int bestOf(const CVector<T>& x, const CMetric<T>& m, int first, int last, Vector vec) const;
  void growForOne(int base);

  std::vector<CDatasetItem<T>> m_items;
  std::string m_sType = "CDataset 0.1";
  std::string m_sInfo = "none";
  int m_iGrowSize = 1000;
  void* m_pMetaData = nullptr;
  // Blocks the runs refer to (one reference each), their change counts as
  // last seen, and the rows used in the last one.
  std::vector<CDenseRows<T>*> m_blocks;
  std::vector<uint64_t> m_seen;
  std::vector<RowRun> m_runs;
  int m_iTailUsed = 0;
  bool m_bRowsOpen = true;
};

extern template class CDataset<float>;
extern template class CDataset<double>;

#endif
