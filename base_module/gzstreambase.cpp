/*
 * Turns the null results of the stream buffer's open and close into the bad flag of the stream.
 */
#include "gzstreambase.h"

gzstreambase::gzstreambase() {
  init(&buf);
}

gzstreambase::gzstreambase(const char* name, int mode) {
  init(&buf);
  open(name, mode);
}

gzstreambase::~gzstreambase() {
  buf.close();
}

void gzstreambase::open(const char* name, int mode) {
  if (!buf.open(name, mode)) clear(rdstate() | std::ios::badbit);
}

void gzstreambase::close() {
  // Closing a stream that is not open leaves its state unchanged.
  if (buf.is_open() && !buf.close()) clear(rdstate() | std::ios::badbit);
}
