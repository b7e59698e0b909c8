// CCompressedOFStream: an output file stream that writes single values or
// arrays at byte offsets, converting them to big-endian order. It does not
// compress. Writing beyond the end extends the file; the gap reads as zeros.
//
// Open it with the base's open(path, std::ios::out | std::ios::binary).
#ifndef ZELVISION_CCOMPRESSEDOFSTREAM_H
#define ZELVISION_CCOMPRESSEDOFSTREAM_H

#include <fstream>

#include "byte_order.h"

class CCompressedOFStream : public std::ofstream, public CByteSwap {
 public:
  CCompressedOFStream();
  ~CCompressedOFStream() override;

  // Writes count bytes at offset: count, or 0 when the stream failed.
  int Write(char* buf, int offset, int count);

  // Single values: the byte count (1, 2, 4, 8), or 0 when the stream failed.
  int WriteAsChar(char v, int offset);
  int WriteAsUChar(unsigned char v, int offset);
  int WriteAsShort(short v, int offset);
  int WriteAsUShort(unsigned short v, int offset);
  int WriteAsInt(int v, int offset);
  int WriteAsUInt(unsigned int v, int offset);
  int WriteAsFloat(float v, int offset);
  int WriteAsDouble(double v, int offset);

  // Arrays of n values: the caller's buffer is swapped in place, written and
  // swapped back. n x size, or 0 when the stream failed.
  int WriteAsChar(char* buf, int n, int offset);
  int WriteAsUChar(unsigned char* buf, int n, int offset);
  int WriteAsShort(short* buf, int n, int offset);
  int WriteAsUShort(unsigned short* buf, int n, int offset);
  int WriteAsInt(int* buf, int n, int offset);
  int WriteAsUInt(unsigned int* buf, int n, int offset);
  int WriteAsFloat(float* buf, int n, int offset);
  int WriteAsDouble(double* buf, int n, int offset);

 private:
  template <typename V>
  int writeValue(V v, int offset);
  template <typename V>
  int writeArray(V* buf, int n, int offset);
};

#endif
