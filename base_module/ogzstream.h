// ogzstream: an output stream writing a gzip-compressed file (zlib's default
// level); the destructor writes pending output and closes the file.
#ifndef ML_OGZSTREAM_H
#define ML_OGZSTREAM_H

#include <ostream>

#include "gzstreambase.h"

class ogzstream : public gzstreambase, public std::ostream {
 public:
  ogzstream();
  explicit ogzstream(const char* name, int mode = std::ios::out);

  gzstreambuf* rdbuf() { return gzstreambase::rdbuf(); }
  void open(const char* name, int mode = std::ios::out) { gzstreambase::open(name, mode); }
};

#endif
