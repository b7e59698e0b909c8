/*
 * Moves characters between the stream's get or put area and zlib. One array serves both areas,
 * which works because a file is open in one direction only. Reading refills the array in
 * underflow; writing empties it through flush_buffer, reached from overflow when it is full and
 * from sync on demand or at close.
 */
#include "gzstreambuf.h"

#include <cstring>
#include <ios>
#include <zlib.h>

gzstreambuf::gzstreambuf() {
  // The put area ends one byte early, leaving overflow room for the character that did not fit.
  setp(buffer, buffer + (kBufferSize - 1));
  setg(buffer + kPutBack, buffer + kPutBack, buffer + kPutBack);
}

gzstreambuf::~gzstreambuf() {
  close();
}

gzstreambuf* gzstreambuf::open(const char* name, int open_mode) {
  if (is_open()) return nullptr;
  mode = open_mode;
  const bool in = (mode & std::ios_base::in) != 0;
  const bool out = (mode & std::ios_base::out) != 0;
  if ((mode & std::ios_base::ate) || (mode & std::ios_base::app) || (in && out)) return nullptr;
  char fmode[3] = {0, 0, 0};
  char* p = fmode;
  if (in)
    *p++ = 'r';
  else if (out)
    *p++ = 'w';
  *p = 'b';
  if (!name) return nullptr;
  file = gzopen(name, fmode);
  if (!file) return nullptr;
  opened = 1;
  read_error = 0;
  setp(buffer, buffer + (kBufferSize - 1));
  setg(buffer + kPutBack, buffer + kPutBack, buffer + kPutBack);
  return this;
}

gzstreambuf* gzstreambuf::close() {
  if (!is_open()) return nullptr;
  // Pending bytes must go out while the file still counts as open, since sync refuses to write
  // afterwards.
  sync();
  opened = 0;
  gzFile f = file;
  file = nullptr;
  return gzclose(f) == Z_OK ? this : nullptr;
}

gzstreambuf::int_type gzstreambuf::underflow() {
  if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!is_open() || !(mode & std::ios_base::in)) return traits_type::eof();
  int keep = static_cast<int>(gptr() - eback());
  if (keep > kPutBack) keep = kPutBack;
  // Keeps up to four characters already read in front of the new data, so they can be put back.
  // The two ranges may overlap, hence memmove.
  std::memmove(buffer + (kPutBack - keep), gptr() - keep, keep);
  const int n = gzread(file, buffer + kPutBack, kBufferSize - kPutBack);
  if (n < 0) read_error = 1;
  if (n <= 0) return traits_type::eof();
  setg(buffer + (kPutBack - keep), buffer + kPutBack, buffer + kPutBack + n);
  return traits_type::to_int_type(*gptr());
}

gzstreambuf::int_type gzstreambuf::overflow(int_type c) {
  if (!is_open() || !(mode & std::ios_base::out)) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    // The spare last byte takes the character when the put area is full.
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  if (flush_buffer() == traits_type::eof()) return traits_type::eof();
  // A call without a character must not return EOF on success, as that would report failure.
  return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : c;
}

int gzstreambuf::flush_buffer() {
  const int w = static_cast<int>(pptr() - pbase());
  if (gzwrite(file, pbase(), static_cast<unsigned>(w)) != w) return traits_type::eof();
  // The put area is emptied only after a complete write.
  pbump(-w);
  return w;
}

// Hands pending bytes to zlib, which may hold them in its own buffer until the file is closed.
int gzstreambuf::sync() {
  if (pptr() && pptr() > pbase()) {
    if (!is_open() || flush_buffer() == traits_type::eof()) return -1;
  }
  return 0;
}
