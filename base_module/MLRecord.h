// Helpers of the object and archive records of vectors and matrices.
#ifndef ML_MLRECORD_H
#define ML_MLRECORD_H

#include <cstdint>
#include <istream>
#include <type_traits>

#include "CArchiv.h"
#include "CObject.h"
#include "MLArith.h"

namespace mlrecord {

inline void storeValue(CArchiv& a, int& v) { a.storeInt(v); }
inline void storeValue(CArchiv& a, float& v) { a.storeFloat(v); }
inline void storeValue(CArchiv& a, double& v) { a.storeDouble(v); }
inline void loadValue(CArchiv& a, int& v) { a.loadInt(v); }
inline void loadValue(CArchiv& a, float& v) { a.loadFloat(v); }
inline void loadValue(CArchiv& a, double& v) { a.loadDouble(v); }

// Reads n raw values stored as S into data, converting them to T; false when
// the stream ends early (the values not read are left as they were).
template <class T, class S>
bool readValues(std::istream& stream, T* data, int64_t n) {
  if constexpr (std::is_same_v<T, S>) {
    if (n > 0) stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(n * sizeof(T)));
    return !stream.fail();
  } else {
    for (int64_t i = 0; i < n; ++i) {
      S v{};
      if (!stream.read(reinterpret_cast<char*>(&v), sizeof v)) return false;
      data[i] = mlarith::fromReal<T>(v);
    }
    return true;
  }
}

// readValues for the element type of a record's DATATYPE code; false for an
// unknown code (nothing read) or a short read.
template <class T>
bool readValuesOfType(std::istream& stream, int32_t type, T* data, int64_t n) {
  switch (type) {
    case ML_INT: return readValues<T, int32_t>(stream, data, n);
    case ML_FLOAT: return readValues<T, float>(stream, data, n);
    case ML_DOUBLE: return readValues<T, double>(stream, data, n);
    default: return false;
  }
}

}  // namespace mlrecord

#endif
