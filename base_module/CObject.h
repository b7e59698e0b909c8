// CObject<T>: root of the learning library's classes (T = int, float, double).
//
// Every object has a verbosity level, the code of its element type, its class
// name with an exact-name test, and two persistence protocols: the object
// record (serialize over a file stream, raw host-order values) and the archive
// record (serialize2 over CArchiv).
#ifndef ML_COBJECT_H
#define ML_COBJECT_H

#include <cstdint>
#include <fstream>
#include <string>

// Element-type code, stored and passed as a 32-bit int.
enum DATATYPE : int32_t { ML_INT = 0, ML_FLOAT = 1, ML_DOUBLE = 2 };

// Direction of serialize: ML_READ loads, any other value writes.
enum IO_MODE : int32_t { ML_READ = 0, ML_WRITE = 1 };

// Verbosity; the library knows only the default level 3.
enum VERBOSE_LEVEL : int32_t {};
constexpr VERBOSE_LEVEL ML_DEFAULT_VERBOSE = VERBOSE_LEVEL(3);

class CArchiv;

// Type macro of a class, as VTK's vtkTypeMacro: one line in the class body
// instead of the member every class repeats. ML_TYPE_MACRO("CEuclideanMetric")
// declares className(), answering the name (which stored records and factory
// lookups know; it need not be the C++ class name).
#define ML_TYPE_MACRO(name) \
  std::string className() const override { return name; }

template <class T>
class CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
  virtual ~CObject();

  // Object record. Overrides call the base first and return false at once when
  // it does; this level reads and writes nothing.
  virtual bool serialize(std::fstream& stream, IO_MODE mode);
  // Archive record; this level touches nothing.
  virtual bool serialize2(CArchiv& archive);
  virtual std::string className() const;
  // True when the most derived className() equals name exactly.
  virtual bool isA(const char* name) const;

  DATATYPE dataType() const;
  void setVerbose(VERBOSE_LEVEL level) { m_ucVerbose = static_cast<uint8_t>(level); }
  VERBOSE_LEVEL verbose() const { return VERBOSE_LEVEL(m_ucVerbose); }

 private:
  uint8_t m_ucVerbose = 3;
};

extern template class CObject<int>;
extern template class CObject<float>;
extern template class CObject<double>;

#endif
