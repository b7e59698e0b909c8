// igzstream: an input stream reading a gzip-compressed (or plain) file.
#ifndef ML_IGZSTREAM_H
#define ML_IGZSTREAM_H

#include <istream>

#include "gzstreambase.h"

class igzstream : public gzstreambase, public std::istream {
 public:
  igzstream();
  explicit igzstream(const char* name, int mode = std::ios::in);

  gzstreambuf* rdbuf() { return gzstreambase::rdbuf(); }
  void open(const char* name, int mode = std::ios::in) { gzstreambase::open(name, mode); }
};

#endif
