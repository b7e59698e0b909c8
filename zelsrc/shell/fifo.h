// The input FIFO: circuits, their data and @HIDE/@UNHIDE lines that other
// programs hand to the running editor.
#ifndef ZEL_SHELL_FIFO_H
#define ZEL_SHELL_FIFO_H

#include <cstddef>
#include <string>

#include "zel_plugin.h"

// The line that ends a message.
#define ZEL_FIFO_END_MARKER "##_____END_OF_VOKFILE_____"

// Cuts the bytes of the FIFO into messages. A command block ('@' lines) is
// served line by line; any other message ends with its end-marker line, or,
// when the writer has stopped, with what arrived. Bytes after a message stay
// for the next one.
class ZelFifoReader {
 public:
  struct Message {
    int kind = -1;     // the stream kind of the first character after '#' lines
    std::string text;  // the message (a command: its line without the newline)
  };
  void Feed(const char* bytes, size_t n);
  // The next message; with writer_stopped what is left counts as whole.
  bool Next(Message* out, bool writer_stopped);
  bool Empty() const { return buf_.size() == start_; }
  size_t Pending() const { return buf_.size() - start_; }
  void Clear();

 private:
  void Compact();
  std::string buf_;
  size_t start_ = 0;  // the first byte not yet handed out
  size_t scan_ = 0;   // the end marker is not in [start_, scan_)
};

struct ZelFifo {
  int fd = -1;  // held open read-write: no end of file while no writer is there
  ZelFifoReader reader;
  double last_byte = 0;  // steady seconds of the last byte that arrived
};

// The stream kind of a text (vok_file_type on it).
int ZelFifoMessageKind(const char* text, size_t n);

// Opens the FIFO when it is safe to read: a FIFO (lstat, no symbolic link)
// of the user's without group or other write, in a directory of the user's
// that no one else may use. Otherwise writes why on stderr and returns null.
ZelFifo* ZelOpenInputFifo(const char* path);
void ZelCloseFifo(ZelFifo* fifo);
// 0 when nothing was read (an event came first), 1 after a message was handled.
int ZelProcessFifo(ZelFifo* fifo);
// Discards input: with seconds > 0 up to and with the end-marker line (0),
// or until that many seconds of processor time have passed (1); with 0
// whatever can be read now (0).
int ZelClearFifo(ZelFifo* fifo, int seconds);
// How long a started message may pause before what came counts as whole.
extern double gdZelFifoPause;

#endif
