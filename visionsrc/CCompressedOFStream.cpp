/*
 * Places values at byte offsets in a file, with their bytes reversed first when swapFlag is set.
 * The public overloads forward to writeValue for one value or writeArray for many, and both end in
 * Write, which seeks and writes. A single value is swapped in a local copy, whereas an array is
 * swapped in the caller's own memory and restored afterwards.
 */
#include "CCompressedOFStream.h"

#include <climits>

#include "byte_order.h"

CCompressedOFStream::CCompressedOFStream() = default;

CCompressedOFStream::~CCompressedOFStream() {
  if (is_open()) close();
}

int CCompressedOFStream::Write(char* buf, int offset, int count) {
  // A failed stream stays failed: later calls also return 0 until its error state is cleared.
  if (offset < 0 || count < 0 || !is_open() || !good()) return 0;
  seekp(offset, std::ios::beg);
  write(buf, count);
  // Good means the stream took the bytes; buffered ones may reach the disk only at a flush or
  // close. A count of 0 returns 0 even on success.
  return good() ? count : 0;
}

template <typename V>
int CCompressedOFStream::writeValue(V v, int offset) {
  char bytes[sizeof(V)];
  std::memcpy(bytes, &v, sizeof(V));
  if (swapFlag) reverseValueBytes(bytes, bytes, 1, sizeof(V));
  return Write(bytes, offset, sizeof(V));
}

template <typename V>
int CCompressedOFStream::writeArray(V* buf, int n, int offset) {
  // Keeps the byte count within int: for doubles n may be at most 268435455.
  if (n < 0 || n > INT_MAX / static_cast<int>(sizeof(V))) return 0;
  char* p = reinterpret_cast<char*>(buf);
  // One-byte values have no byte order, so char arrays are written without being touched.
  const bool swap = swapFlag && sizeof(V) > 1;
  if (swap) reverseValueBytes(p, p, n, sizeof(V));
  const int r = Write(p, offset, n * static_cast<int>(sizeof(V)));
  // Runs whether or not Write succeeded, so the caller gets the original values back in both
  // cases. Until then the array holds reversed values, so it must be writable and no other thread
  // may read it during the call.
  if (swap) reverseValueBytes(p, p, n, sizeof(V));
  return r;
}

int CCompressedOFStream::WriteAsChar(char v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsUChar(unsigned char v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsShort(short v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsUShort(unsigned short v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsInt(int v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsUInt(unsigned int v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsFloat(float v, int offset) { return writeValue(v, offset); }
int CCompressedOFStream::WriteAsDouble(double v, int offset) { return writeValue(v, offset); }

int CCompressedOFStream::WriteAsChar(char* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsUChar(unsigned char* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsShort(short* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsUShort(unsigned short* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsInt(int* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsUInt(unsigned int* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsFloat(float* buf, int n, int offset) { return writeArray(buf, n, offset); }
int CCompressedOFStream::WriteAsDouble(double* buf, int n, int offset) { return writeArray(buf, n, offset); }
