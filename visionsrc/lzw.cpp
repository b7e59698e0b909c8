#include "lzw.h"

#include <cstring>

namespace {
constexpr int kInitBits = 9;
constexpr long kClear = 256;
constexpr long kFirst = 257;
constexpr long kTableSize = 1L << CLzwDecoder::kMaxBits;
// The longest string the table can hold (one byte per entry) plus the
// character of a code that is not in the table yet.
constexpr long kStackSize = kTableSize + 1;
}  // namespace

struct CLzwDecoder::Tables {
  unsigned short prefix[kTableSize];
  unsigned char suffix[kTableSize];
  unsigned char stack[kStackSize];
};

CLzwDecoder::CLzwDecoder(std::istream& stream, int flags)
    : in(stream), tab(new Tables()), maxbits(flags & kBitMask), block_compress(flags & kBlockMode) {
  maxmaxcode = 1L << maxbits;
  free_ent = block_compress ? kFirst : 256;
  for (int c = 0; c < 256; ++c) {
    tab->prefix[c] = 0;
    tab->suffix[c] = static_cast<unsigned char>(c);
  }
}

CLzwDecoder::~CLzwDecoder() = default;

long CLzwDecoder::getcode(int reset) {
  if (reset) {
    offset = 0;
    size = 0;
  }
  if (free_ent > maxcode && n_bits >= maxbits) {
    // Never wider than the header's width: 9-bit files keep 9 bits when the
    // table is full, without a new group.
    maxcode = maxmaxcode;
  }
  if (clear_flg > 0 || offset >= size || free_ent > maxcode) {
    // A new group: after a width change or a clear code the codes of the old
    // group that are left over are skipped, as compress writes them.
    if (free_ent > maxcode) {
      ++n_bits;
      maxcode = n_bits == maxbits ? maxmaxcode : (1L << n_bits) - 1;
    }
    if (clear_flg > 0) {
      n_bits = kInitBits;
      maxcode = (1L << n_bits) - 1;
      clear_flg = 0;
    }
    in.read(reinterpret_cast<char*>(group), n_bits);
    const long got = in.gcount();
    // A short final read may hold no whole code: the bits past it are not read.
    size = (got << 3) - (n_bits - 1);
    offset = 0;
    if (got <= 0 || size <= 0) {
      size = 0;
      return -1;
    }
  }
  // n_bits bits from bit `offset`, least significant bit first; the group
  // holds n_bits bytes, so the bits read never leave it.
  long code = 0;
  int have = 0;
  long bit = offset;
  while (have < n_bits) {
    const int byte = group[bit >> 3];
    const int shift = static_cast<int>(bit & 7);
    int take = 8 - shift;
    if (take > n_bits - have) take = n_bits - have;
    code |= static_cast<long>((byte >> shift) & ((1 << take) - 1)) << have;
    have += take;
    bit += take;
  }
  offset += n_bits;
  return code;
}

CLzwDecoder::TResult CLzwDecoder::decode(long skip, long count, char* buf, long* stored) {
  long pos = 0;
  long out = 0;
  *stored = 0;
  if (count <= 0) return kOk;
  // Hands one byte to the counter; true once count bytes are stored.
  auto emit = [&](unsigned char ch) {
    if (pos++ < skip) return false;
    if (buf) buf[out] = static_cast<char>(ch);
    ++out;
    return out >= count;
  };
  auto finish = [&](TResult r) {
    *stored = out;
    return r;
  };

  long oldcode = getcode(1);
  if (oldcode < 0 || oldcode > 255) return finish(kBad);
  unsigned char finchar = static_cast<unsigned char>(oldcode);
  if (emit(finchar)) return finish(kOk);

  unsigned char* const stack = tab->stack;
  long code;
  while ((code = getcode(0)) > -1) {
    if (code == kClear && block_compress) {
      for (int c = 0; c < 256; ++c) tab->prefix[c] = 0;
      clear_flg = 1;
      free_ent = kFirst - 1;
      if ((code = getcode(0)) == -1) return finish(kBad);
    }
    const long incode = code;
    if (code > free_ent) return finish(kBad);
    long sp = 0;
    if (code == free_ent) {
      // Not in the table yet: the previous string and its own first character.
      stack[sp++] = finchar;
      code = oldcode;
    }
    while (code >= 256) {
      if (sp >= kStackSize - 1) return finish(kBad);
      stack[sp++] = tab->suffix[code];
      code = tab->prefix[code];
    }
    finchar = tab->suffix[code];
    stack[sp++] = finchar;
    while (sp > 0)
      if (emit(stack[--sp])) return finish(kOk);
    if (free_ent < maxmaxcode) {
      tab->prefix[free_ent] = static_cast<unsigned short>(oldcode);
      tab->suffix[free_ent] = finchar;
      ++free_ent;
    }
    oldcode = incode;
  }
  return finish(kShort);
}
