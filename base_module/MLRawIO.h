// Unformatted transfer of single values in host byte order, for the object
// records of classes that store fixed-width fields.
#ifndef ML_MLRAWIO_H
#define ML_MLRAWIO_H

#include <cstdint>
#include <istream>
#include <ostream>

#include "CObject.h"

namespace mlrawio {

template <class V>
inline void write(std::ostream& stream, const V& value) {
  stream.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads one value into field; the field keeps its old value when the stream
// fails before all of its bytes were read. Returns whether the read succeeded.
template <class V>
inline bool read(std::istream& stream, V& field) {
  V value{};
  stream.read(reinterpret_cast<char*>(&value), sizeof value);
  if (stream.fail()) return false;
  field = value;
  return true;
}

// Whether the stream still holds count values of at least minBytes bytes each,
// measured against its end; true for a stream that cannot tell where it ends.
inline bool holds(std::istream& stream, int64_t count, int64_t minBytes) {
  if (count <= 0) return true;
  if (!stream) return false;
  const std::streamoff here = stream.tellg();
  if (here < 0) {
    stream.clear();
    return true;
  }
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  stream.clear();
  stream.seekg(here);
  return end < 0 || count <= (end - here) / minBytes;
}

// Writes the field for every mode but ML_READ, reads it for ML_READ; returns
// whether the stream is still good.
template <class V>
inline bool transfer(std::iostream& stream, IO_MODE mode, V& field) {
  if (mode == ML_READ) return read(stream, field);
  write(stream, field);
  return !stream.fail();
}

}  // namespace mlrawio

#endif
