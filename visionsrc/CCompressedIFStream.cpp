/*
 * Serves a byte-range read by a plain seek and read or by decoding, whichever the first bytes of
 * the file call for. CRead and contentLength both begin with probe, which classifies the file and
 * leaves a packed one just behind its three header bytes, where CLzwDecoder takes over. The typed
 * readers go through readBlock to CRead and then swap the caller's buffer in place. Error flags
 * are cleared along the way because the same stream object serves later reads.
 */
#include "CCompressedIFStream.h"

#include <climits>
#include <cstdio>

#include "byte_order.h"
#include "lzw.h"

CCompressedIFStream::CCompressedIFStream() = default;

CCompressedIFStream::~CCompressedIFStream() {
  if (is_open()) close();
}

int CCompressedIFStream::probe(int* flags) {
  if (!is_open()) return -1;
  // An earlier read that hit the end leaves failbit set, and a seek on a failed stream does
  // nothing.
  clear();
  seekg(0, std::ios::beg);
  char head[3];
  read(head, 2);
  // A file shorter than two bytes cannot hold the magic and counts as plain, so an empty file has
  // length 0 instead of an error.
  if (gcount() < 2 || static_cast<unsigned char>(head[0]) != CLzwDecoder::kMagic0 ||
      static_cast<unsigned char>(head[1]) != CLzwDecoder::kMagic1) {
    clear();
    return 0;
  }
  read(head + 2, 1);
  if (gcount() < 1) {
    // Only the two magic bytes: a packed file without its header.
    clear();
    return -1;
  }
  *flags = static_cast<unsigned char>(head[2]);
  const int bits = *flags & CLzwDecoder::kBitMask;
  if (bits > CLzwDecoder::kMaxBits) {
    std::fprintf(stderr, "compressed with %d bits, can only handle %d bits\n", bits, CLzwDecoder::kMaxBits);
    return -1;
  }
  return 1;
}

int CCompressedIFStream::CRead(char* buf, int offset, int count) {
  if (offset < 0 || count < 0) return 0;
  int flags = 0;
  const int kind = probe(&flags);
  if (kind < 0) return 0;
  if (kind == 0) {
    seekg(offset, std::ios::beg);
    // Seeking past the end normally succeeds on a file stream; the shortage then shows in gcount()
    // below.
    if (!good()) {
      clear();
      return count == 0 ? 1 : 0;
    }
    read(buf, count);
    const bool whole = gcount() == count;
    clear();
    return whole ? 1 : 0;
  }
  if (count == 0) return 1;
  CLzwDecoder decoder(*this, flags);
  long stored = 0;
  const CLzwDecoder::TResult r = decoder.decode(offset, count, buf, &stored);
  clear();
  return r == CLzwDecoder::kOk ? 1 : 0;
}

long CCompressedIFStream::contentLength() {
  int flags = 0;
  const int kind = probe(&flags);
  if (kind < 0) return -1;
  if (kind == 0) {
    seekg(0, std::ios::end);
    const long n = static_cast<long>(tellg());
    clear();
    return n;
  }
  CLzwDecoder decoder(*this, flags);
  long stored = 0;
  // With no buffer and an unreachable count the decoder runs to the end of the content, so a
  // result other than kBad is accepted and stored is the length.
  const CLzwDecoder::TResult r = decoder.decode(0, LONG_MAX, nullptr, &stored);
  clear();
  return r == CLzwDecoder::kBad ? -1 : stored;
}

int CCompressedIFStream::readBlock(char* buf, int offset, int size, int n) {
  // Dividing avoids overflow in n * size: with size 8, n may be at most 268435455. For n = 0 the
  // result is 0, the same value as a failure.
  if (n < 0 || n > INT_MAX / size) return 0;
  return CRead(buf, offset, n * size) ? n * size : 0;
}

int CCompressedIFStream::CReadAsChar(char* buf, int n, int offset) {
  return readBlock(buf, offset, 1, n);
}

int CCompressedIFStream::CReadAsUChar(unsigned char* buf, int n, int offset) {
  return readBlock(reinterpret_cast<char*>(buf), offset, 1, n);
}

int CCompressedIFStream::CReadAsShort(short* buf, int n, int offset) {
  char* p = reinterpret_cast<char*>(buf);
  const int r = readBlock(p, offset, 2, n);
  swap16(p, p, n);
  return r;
}

int CCompressedIFStream::CReadAsUShort(unsigned short* buf, int n, int offset) {
  return CReadAsShort(reinterpret_cast<short*>(buf), n, offset);
}

int CCompressedIFStream::CReadAsInt(int* buf, int n, int offset) {
  char* p = reinterpret_cast<char*>(buf);
  const int r = readBlock(p, offset, 4, n);
  swap32(p, p, n);
  return r;
}

int CCompressedIFStream::CReadAsUInt(unsigned int* buf, int n, int offset) {
  return CReadAsInt(reinterpret_cast<int*>(buf), n, offset);
}

// Float and int both have 4 bytes here, and the unswapped bytes are handled as integers, never as
// float values.
int CCompressedIFStream::CReadAsFloat(float* buf, int n, int offset) {
  return CReadAsInt(reinterpret_cast<int*>(buf), n, offset);
}

int CCompressedIFStream::CReadAsDouble(double* buf, int n, int offset) {
  char* p = reinterpret_cast<char*>(buf);
  const int r = readBlock(p, offset, 8, n);
  swap64(p, p, n);
  return r;
}
