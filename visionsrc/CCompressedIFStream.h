// CCompressedIFStream: an input file stream that reads blocks of bytes at a
// byte offset, from a plain file or from one packed by Unix compress (".Z",
// decoded on the fly), and converts 16-, 32- and 64-bit values from the
// file's big-endian order to host order.
//
// Open it with the base's open(path, std::ios::in | std::ios::binary). Every
// read of a packed file decodes it from its start; the decoder state belongs
// to the call, so streams may be read from several threads at once.
#ifndef ZELVISION_CCOMPRESSEDIFSTREAM_H
#define ZELVISION_CCOMPRESSEDIFSTREAM_H

#include <fstream>

#include "byte_order.h"

class CCompressedIFStream : public std::ifstream, public CByteSwap {
 public:
  CCompressedIFStream();
  ~CCompressedIFStream() override;

  // Stores bytes offset .. offset + count - 1 of the file's content in buf.
  // 1 when all count bytes were stored; 0 when the stream is not open, the
  // content ends before (buf then holds what there was), the codes are too
  // wide or malformed, or offset or count is negative.
  int CRead(char* buf, int offset, int count);
  // Length of the content (decoded when packed), or -1 when it cannot be
  // told (not open, malformed codes).
  long contentLength();

  // n values at a byte offset, swapped to host order. The number of bytes
  // asked for, or 0 when CRead could not deliver them all.
  int CReadAsChar(char* buf, int n, int offset);
  int CReadAsUChar(unsigned char* buf, int n, int offset);
  int CReadAsShort(short* buf, int n, int offset);
  int CReadAsUShort(unsigned short* buf, int n, int offset);
  int CReadAsInt(int* buf, int n, int offset);
  int CReadAsUInt(unsigned int* buf, int n, int offset);
  int CReadAsFloat(float* buf, int n, int offset);
  int CReadAsDouble(double* buf, int n, int offset);

 private:
  // 1 packed, 0 plain, -1 unreadable; for a packed file *flags receives the
  // third header byte and the stream stands at the first code.
  int probe(int* flags);
  int readBlock(char* buf, int offset, int size, int n);
};

#endif
