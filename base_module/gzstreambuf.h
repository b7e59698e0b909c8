// gzstreambuf: a stream buffer over zlib's gzip file interface, open for input
// or for output (never both). Input of a file that is not gzip-compressed is
// passed through unchanged by zlib.
#ifndef ML_GZSTREAMBUF_H
#define ML_GZSTREAMBUF_H

#include <streambuf>

struct gzFile_s;

class gzstreambuf : public std::streambuf {
 public:
  gzstreambuf();
  ~gzstreambuf() override;

  bool is_open() const { return opened != 0; }
  // mode holds std::ios_base::in or out (not both, no app or ate); null on
  // refusal or when the file does not open.
  gzstreambuf* open(const char* name, int mode);
  // Writes pending output and closes the file; null when not open or when
  // zlib fails to close.
  gzstreambuf* close();

  // Writes the put area out: the number of bytes written, or EOF.
  int flush_buffer();
  // Whether zlib reported an error while reading (corrupt data, a wrong
  // check value, a truncated stream) since the file was opened.
  bool readFailed() const { return read_error != 0; }

 protected:
  int sync() override;
  int_type underflow() override;
  int_type overflow(int_type c = traits_type::eof()) override;

 private:
  static constexpr int kBufferSize = 303;
  static constexpr int kPutBack = 4;

  gzFile_s* file = nullptr;
  char buffer[kBufferSize];
  char opened = 0;
  char read_error = 0;
  int mode = 0;
};

#endif
