// gzstreambase: owns a gzstreambuf and attaches it to the stream; the base of
// igzstream and ogzstream. A refused open or a failing close adds the bad flag
// to the stream's state (a later successful open does not clear it).
#ifndef ML_GZSTREAMBASE_H
#define ML_GZSTREAMBASE_H

#include <ios>

#include "gzstreambuf.h"

class gzstreambase : virtual public std::ios {
 public:
  gzstreambase();
  gzstreambase(const char* name, int mode);
  ~gzstreambase() override;

  void open(const char* name, int mode);
  void close();
  gzstreambuf* rdbuf() { return &buf; }

 protected:
  gzstreambuf buf;
};

#endif
