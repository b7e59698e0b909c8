/*
 * Keeps a sample's two heap vectors and its id together through copying, moving, type conversion
 * and storage. Copies clone the vectors and moves pass the pointers on, and a move also tells the
 * row block behind a dense input vector, so that a dataset searching those rows notices. Both load
 * paths read a class name, have the object factory build that vector and let the vector read its
 * own record, so loading has to follow the storing order exactly.
 */
#include "CDatasetItem.h"

#include <istream>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <string>
#include <utility>

#include "CArchiv.h"
#include "CDenseVector.h"
#include "CObjectFactory.h"
#include "MLCheck.h"
#include "MLRawIO.h"

namespace {

// An item that hands its input vector to another item counts a change of the
// block holding the vector's elements (its dataset's record of rows no longer
// holds).
template <class T>
void noteMoved(const CVector<T>* v) {
  // The exact type test makes the static_cast valid; classes derived from CDenseVector are passed
  // over. v is null when the item was moved from earlier.
  if (v && typeid(*v) == typeid(CDenseVector<T>))
    if (CDenseRows<T>* rows = static_cast<const CDenseVector<T>*>(v)->rowsBlock()) rows->changed();
}

// A new vector of the named class and element type T from the object factory,
// or null when the factory yields nothing or an object that is no vector.
template <class T>
CVector<T>* produceVector(const std::string& name, DATATYPE type) {
  void* p = CObjectFactory::instance()->produceObject(name, type);
  if (!p) return nullptr;
  // The void pointer carries no type, so it is taken as a CObject<T> first; the dynamic_cast can
  // then reject other objects, which are deleted here because nobody else would own them.
  CObject<T>* object = static_cast<CObject<T>*>(p);
  CVector<T>* v = dynamic_cast<CVector<T>*>(object);
  if (!v) delete object;
  return v;
}

// One class-name line of an object record; false for a missing line feed or
// an overlong name.
bool readNameLine(std::istream& stream, std::string& name) {
  name.clear();
  for (;;) {
    const int c = stream.get();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '\n') return true;
    // A 256th character is refused, so a corrupt stream without line feeds cannot grow the name
    // without bound.
    if (name.size() >= 255) return false;
    name.push_back(static_cast<char>(c));
  }
}

}  // namespace

template <class T>
CDatasetItem<T>::CDatasetItem() : CDatasetItem(1, 1) {}

template <class T>
CDatasetItem<T>::CDatasetItem(int inputDim, int outputDim)
    : m_pInput(new CDenseVector<T>(inputDim)), m_pOutput(new CDenseVector<T>(outputDim)) {}

template <class T>
CDatasetItem<T>::CDatasetItem(const CVector<T>& input, const CVector<T>& output)
    : m_pInput(input.clone()), m_pOutput(output.clone()) {}

template <class T>
CDatasetItem<T>::CDatasetItem(const CVector<T>& input, const CVector<T>& output, int id)
    : m_pInput(input.clone()), m_pOutput(output.clone()), m_iId(id) {}

// The source must still hold both vectors, since both pointers are dereferenced; an item that was
// moved from cannot be copied.
template <class T>
CDatasetItem<T>::CDatasetItem(const CDatasetItem<T>& other)
    : CObject<T>(other), m_pInput(other.m_pInput->clone()), m_pOutput(other.m_pOutput->clone()),
      m_iId(other.m_iId) {}

template <class T>
CDatasetItem<T>::CDatasetItem(CVector<T>* input, CVector<T>* output) : m_pInput(input), m_pOutput(output) {}

template <class T>
CDatasetItem<T>::CDatasetItem(CDatasetItem<T>&& other) noexcept
    : CObject<T>(other), m_pInput(std::exchange(other.m_pInput, nullptr)),
      m_pOutput(std::exchange(other.m_pOutput, nullptr)), m_iId(other.m_iId) {
  // The vector object itself stays where it is and only its owner changes, so the block has to be
  // told explicitly.
  noteMoved(m_pInput);
}

template <class T>
CDatasetItem<T>::~CDatasetItem() {
  delete m_pInput;
  delete m_pOutput;
}

template <class T>
CDatasetItem<T>& CDatasetItem<T>::operator=(const CDatasetItem<T>& other) {
  if (this == &other) return *this;
  // Both clones are made before anything is deleted, so a clone that throws leaves the item with
  // its old vectors.
  CVector<T>* input = other.m_pInput->clone();
  CVector<T>* output = other.m_pOutput->clone();
  delete m_pInput;
  delete m_pOutput;
  m_pInput = input;
  m_pOutput = output;
  m_iId = other.m_iId;
  return *this;
}

template <class T>
CDatasetItem<T>& CDatasetItem<T>::operator=(CDatasetItem<T>&& other) noexcept {
  if (this == &other) return *this;
  // Both input vectors change owner in the swap, so both blocks are notified. The old vectors of
  // this item end up in other and are freed with it; the id is copied, not swapped. Swapping also
  // works when this item was left without vectors.
  noteMoved(m_pInput);
  noteMoved(other.m_pInput);
  std::swap(m_pInput, other.m_pInput);
  std::swap(m_pOutput, other.m_pOutput);
  m_iId = other.m_iId;
  return *this;
}

template <class T>
CDatasetItem<double>* CDatasetItem<T>::convertToDouble() const {
  // The choice must be made at compile time: the copy constructor takes an item of the same type
  // only, so the first branch would not compile for the other type.
  if constexpr (std::is_same_v<T, double>)
    return new CDatasetItem<double>(*this);
  else
    return new CDatasetItem<double>(m_pInput->toDouble(), m_pOutput->toDouble());
}

template <class T>
CDatasetItem<float>* CDatasetItem<T>::convertToFloat() const {
  if constexpr (std::is_same_v<T, float>)
    return new CDatasetItem<float>(*this);
  else
    return new CDatasetItem<float>(m_pInput->toFloat(), m_pOutput->toFloat());
}

template <class T>
std::string CDatasetItem<T>::className() const {
  return "CDatasetItem";
}

template <class T>
void CDatasetItem<T>::setInputVector(const CVector<T>& v) {
  // Cloning comes before the delete because v may refer to the vector about to be deleted.
  CVector<T>* copy = v.clone();
  delete m_pInput;
  m_pInput = copy;
}

template <class T>
void CDatasetItem<T>::setOutputVector(const CVector<T>& v) {
  CVector<T>* copy = v.clone();
  delete m_pOutput;
  m_pOutput = copy;
}

template <class T>
bool CDatasetItem<T>::serialize(std::fstream& stream, IO_MODE mode) {
  if (!CObject<T>::serialize(stream, mode)) return false;
  if (mode != ML_READ) {
    mlrawio::write(stream, static_cast<int32_t>(m_iId));
    for (CVector<T>* v : {m_pInput, m_pOutput}) {
      stream << v->className() << '\n';
      stream.flush();
      if (!v->serialize(stream, ML_WRITE)) return false;
    }
    return !stream.fail();
  }
  int32_t id = -1;
  if (!mlrawio::read(stream, id)) return false;
  // Both vectors are built aside and replace the old ones after the second has been read, so a
  // failure halfway leaves id and vectors as they were.
  CVector<T>* read[2] = {nullptr, nullptr};
  for (CVector<T>*& v : read) {
    std::string name;
    if (readNameLine(stream, name)) v = produceVector<T>(name, this->dataType());
    // A failed name line leaves v null, which ends the test before the vector is used. Deleting
    // the entry not yet read is harmless, as it is null.
    if (!v || !v->serialize(stream, mode) || stream.fail()) {
      delete read[0];
      delete read[1];
      return false;
    }
  }
  delete m_pInput;
  delete m_pOutput;
  m_pInput = read[0];
  m_pOutput = read[1];
  m_iId = id;
  return true;
}

template <class T>
bool CDatasetItem<T>::serialize2(CArchiv& archive) {
  // Unlike serialize, loading replaces the members one at a time: if the output vector cannot be
  // produced, the id and input vector are already the new ones.
  if (archive.isLoading()) {
    int32_t id = -1;
    archive.loadInt(id);
    m_iId = id;
    for (CVector<T>** slot : {&m_pInput, &m_pOutput}) {
      std::string name;
      archive.loadString(name);
      // Owned here until filled: an archive may throw while loading it.
      std::unique_ptr<CVector<T>> v(produceVector<T>(name, this->dataType()));
      if (!v) {
        ML_CRITICAL_MSG("Unable to produce CVector object");
        return false;
      }
      archive.loadObject(*v);
      delete *slot;
      *slot = v.release();
    }
    return true;
  }
  int32_t id = m_iId;
  archive.storeInt(id);
  archive.separator();
  for (CVector<T>* v : {m_pInput, m_pOutput}) {
    std::string name = v->className();
    archive.storeString(name);
    archive.separator();
    archive.storeObject(*v);
    archive.separator();
  }
  return true;
}

// The member bodies are visible in this source file only, and the header declares these two
// instantiations extern, so another element type would fail to link.
template class CDatasetItem<float>;
template class CDatasetItem<double>;
