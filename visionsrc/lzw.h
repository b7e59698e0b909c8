// CLzwDecoder: the LZW decompression of Unix compress (".Z" files).
//
// All decoder state (tables, code width, group buffer) lives in the object, so
// decodings in different threads do not meet. Make one object per decoding.
// Malformed data is refused instead of followed: a code above the next free
// entry, a first code that is not a literal, and strings longer than the
// string stack end the decoding with kBad.
#ifndef ZELVISION_LZW_H
#define ZELVISION_LZW_H

#include <istream>
#include <memory>

class CLzwDecoder {
 public:
  static constexpr int kMagic0 = 0x1F;
  static constexpr int kMagic1 = 0x9D;
  static constexpr int kMaxBits = 16;  // widest code this decoder takes
  static constexpr int kBlockMode = 0x80;
  static constexpr int kBitMask = 0x1F;

  enum TResult {
    kOk = 0,     // every byte asked for was delivered
    kShort = 1,  // the data ended before
    kBad = 2     // no first code, malformed codes, or the data ends right after a clear code
  };

  // in is positioned at the first code, behind the three header bytes; flags
  // is the third header byte. Its code width must not exceed kMaxBits.
  CLzwDecoder(std::istream& in, int flags);
  ~CLzwDecoder();
  CLzwDecoder(const CLzwDecoder&) = delete;
  CLzwDecoder& operator=(const CLzwDecoder&) = delete;

  // The next code of the data, or -1 at its end; reset first empties the
  // group buffer.
  long getcode(int reset);

  // Decodes from the first code: the first `skip` bytes are passed over, the
  // next `count` bytes are stored in buf (when buf is null they are only
  // counted). Stops as soon as count bytes are stored. *stored receives the
  // number of bytes stored.
  TResult decode(long skip, long count, char* buf, long* stored);

 private:
  struct Tables;

  std::istream& in;
  std::unique_ptr<Tables> tab;
  int maxbits;
  long maxmaxcode;
  int block_compress;
  int n_bits = 9;
  long maxcode = 511;
  long free_ent;
  int clear_flg = 0;
  // group of codes read from the stream, bit offset of the next code in it and
  // number of usable bits
  unsigned char group[kMaxBits];
  long offset = 0;
  long size = 0;
};

#endif
