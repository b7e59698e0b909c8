// CDatasetItem<T>: one sample of a learning problem, an input vector, an
// output vector and an integer id (-1: no id) (T = float, double).
//
// The item owns both vectors; copies clone them with the vectors' own clone(),
// so a sparse vector stays sparse. Comparisons look at the ids only; < and >
// also hold for equal ids (not strict orderings: sort with idLess).
#ifndef ML_CDATASETITEM_H
#define ML_CDATASETITEM_H

#include "CObject.h"
#include "CVector.h"

template <class T>
class CDatasetItem : public CObject<T> {
 public:
  // Two dense vectors of dimension 1.
  CDatasetItem();
  CDatasetItem(int inputDim, int outputDim);
  CDatasetItem(const CVector<T>& input, const CVector<T>& output);
  CDatasetItem(const CVector<T>& input, const CVector<T>& output, int id);
  CDatasetItem(const CDatasetItem<T>& other);
  // Takes ownership of both objects.
  CDatasetItem(CVector<T>* input, CVector<T>* output);
  // Takes the other item's vectors; the other is left without vectors and may
  // only be destroyed or assigned to.
  CDatasetItem(CDatasetItem<T>&& other) noexcept;
  ~CDatasetItem() override;

  virtual CDatasetItem<T>& operator=(const CDatasetItem<T>& other);
  CDatasetItem<T>& operator=(CDatasetItem<T>&& other) noexcept;
  // New items owned by the caller. To the own type: clones and the same id;
  // to the other type: converted vectors and id -1.
  virtual CDatasetItem<double>* convertToDouble() const;
  virtual CDatasetItem<float>* convertToFloat() const;
  virtual bool operator==(const CDatasetItem<T>& other) const { return m_iId == other.m_iId; }
  virtual bool operator!=(const CDatasetItem<T>& other) const { return m_iId != other.m_iId; }
  // id >= other id (also true for equal ids).
  virtual bool operator>(const CDatasetItem<T>& other) const { return m_iId >= other.m_iId; }
  // id <= other id (also true for equal ids).
  virtual bool operator<(const CDatasetItem<T>& other) const { return m_iId <= other.m_iId; }

  // Strict ordering by id, for sorting.
  static bool idLess(const CDatasetItem<T>& a, const CDatasetItem<T>& b) { return a.m_iId < b.m_iId; }

  std::string className() const override;
  // Object record: id (int32), input class name and line feed, input record,
  // output class name and line feed, output record. Reading makes the vectors
  // through the object factory; false (the item keeps its vectors) when the
  // factory yields no vector for a name, the stream fails or a vector's record
  // is refused.
  bool serialize(std::fstream& stream, IO_MODE mode) override;
  // Archive record: id, input class name, input vector, output class name,
  // output vector. Loading reports "Unable to produce CVector object" and
  // gives false when the factory yields no vector (the item keeps valid
  // vectors).
  bool serialize2(CArchiv& archive) override;

  CVector<T>& getInputVector() { return *m_pInput; }
  const CVector<T>& getInputVector() const { return *m_pInput; }
  CVector<T>& inputVector() { return *m_pInput; }
  const CVector<T>& inputVector() const { return *m_pInput; }
  CVector<T>* inputVectorPtr() const { return m_pInput; }
  CVector<T>& getOutputVector() { return *m_pOutput; }
  const CVector<T>& getOutputVector() const { return *m_pOutput; }
  CVector<T>& outputVector() { return *m_pOutput; }
  const CVector<T>& outputVector() const { return *m_pOutput; }
  CVector<T>* outputVectorPtr() const { return m_pOutput; }

  // Store a clone (the argument may be the item's own vector).
  void setInputVector(const CVector<T>& v);
  void setOutputVector(const CVector<T>& v);

  T getInputComponent(int i) const { return m_pInput->getElement(i); }
  T inputComponent(int i) const { return m_pInput->getElement(i); }
  T getOutputComponent(int i) const { return m_pOutput->getElement(i); }
  T outputComponent(int i) const { return m_pOutput->getElement(i); }
  int inputDimension() const { return m_pInput->dimension(); }
  int outputDimension() const { return m_pOutput->dimension(); }

  int id() const { return m_iId; }
  void setId(int id) { m_iId = id; }

 private:
  CVector<T>* m_pInput = nullptr;
  CVector<T>* m_pOutput = nullptr;
  int m_iId = -1;
};

extern template class CDatasetItem<float>;
extern template class CDatasetItem<double>;

#endif
