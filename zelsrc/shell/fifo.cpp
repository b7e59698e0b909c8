/*
 * Takes circuits and commands that other programs write to a named pipe and brings them into the
 * running editor. read_available drains the descriptor into a ZelFifoReader, whose Next cuts one
 * message at a time off the buffered bytes. ZelProcessFifo waits in next_message, giving way to
 * window events and to a termination request, then carries out @HIDE and @UNHIDE lines itself and
 * sends circuits through load_circuit. A message without its end marker counts as whole after
 * gdZelFifoPause seconds of silence. The answer about missing folders is shared through
 * g_folder_answer and is reset for each circuit.
 */
#include "shell/fifo.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "canvas/windows.h"
#include "canvas/wire_window.h"
#include "folders/folders.h"
#include "model/executor.h"
#include "model/icons.h"
#include "model/rewrite_vars.h"
#include "model/text_buffer.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/exit.h"
#include "shell/main_loop.h"
#include "shell/move_icons.h"
#include "shell/prefs.h"

double gdZelFifoPause = 1.0;

namespace {

// The leading newline lets the marker match only at the beginning of a line.
const char kMarker[] = "\n" ZEL_FIFO_END_MARKER;
const size_t kMarkerLen = sizeof kMarker - 1;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- cutting the stream into messages --------------------------------------------

void ZelFifoReader::Feed(const char* bytes, size_t n) {
  if (n) buf_.append(bytes, n);
}

void ZelFifoReader::Clear() {
  buf_.clear();
  start_ = scan_ = 0;
}

void ZelFifoReader::Compact() {
  // A fully used buffer is emptied at once. Otherwise the used front is cut off only when it is
  // over 1 MiB and more than half of the buffer, so that the moving of the remaining bytes stays
  // rare.
  if (start_ == buf_.size()) {
    Clear();
  } else if (start_ > (1u << 20) && start_ > buf_.size() / 2) {
    buf_.erase(0, start_);
    // Both callers set scan_ equal to start_ before, so this cannot go below zero.
    scan_ -= start_;
    start_ = 0;
  }
}

bool ZelFifoReader::Next(Message* out, bool writer_stopped) {
  // start_ is left alone while p looks ahead, so a false return keeps the skipped blanks and '#'
  // lines for the next call.
  const size_t size = buf_.size();
  // Blanks and complete '#' lines before the first character tell nothing yet.
  size_t p = start_;
  while (p < size) {
    const char c = buf_[p];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++p;
    } else if (c == '#') {
      size_t nl = buf_.find('\n', p);
      if (nl == std::string::npos) {
        // A '#' line without its newline may still grow, so the answer waits. Once the writer has
        // stopped it counts as complete, and the test below drops it.
        p = size;
        if (!writer_stopped) return false;
      } else {
        p = nl + 1;
      }
    } else {
      break;
    }
  }
  if (p == size) {
    if (writer_stopped) Clear();
    return false;
  }
  // p stands on a character that is neither blank nor '#', so one byte is enough to tell the kind.
  int kind = ZelFifoMessageKind(buf_.data() + p, 1);
  if (kind == 4) {
    size_t nl = buf_.find('\n', p);
    if (nl == std::string::npos && !writer_stopped) return false;
    // A command ends at its own newline and needs no end marker. Its text starts at p, without the
    // blanks and '#' lines before it, and ends in a newline even when the writer left that out;
    // ZelProcessFifo relies on this.
    size_t end = nl == std::string::npos ? size : nl + 1;
    out->kind = 4;
    out->text.assign(buf_, p, end - p);
    if (out->text.back() != '\n') out->text += '\n';
    start_ = scan_ = end;
    Compact();
    return true;
  }
  // scan_ spares searching the same bytes again on every read. The marker with its newline has 27
  // bytes: with 1000 bytes buffered and no match, scan_ becomes 973, while a marker cut off at the
  // end starts at 974 or later, so the next search still finds it.
  size_t from = scan_ > p ? scan_ : p;
  size_t m = buf_.find(kMarker, from > 0 ? from - 1 : 0);
  if (m != std::string::npos && m < p) m = buf_.find(kMarker, p);
  if (m != std::string::npos) {
    // The rest of the marker's line belongs to the message too. If its newline has not come yet,
    // scan_ stays at the marker and the next call finds it again at once.
    size_t nl = buf_.find('\n', m + kMarkerLen);
    if (nl == std::string::npos && !writer_stopped) {
      scan_ = m;
      return false;
    }
    size_t end = nl == std::string::npos ? size : nl + 1;
    out->kind = kind;
    // Unlike a command, the text is taken from start_, so leading blanks and '#' lines stay in it.
    out->text.assign(buf_, start_, end - start_);
    start_ = scan_ = end;
    Compact();
    return true;
  }
  // A marker split between two reads is found from here on.
  scan_ = size > kMarkerLen && size - kMarkerLen > p ? size - kMarkerLen : p;
  if (!writer_stopped) return false;
  // No marker, but the writer has stopped: everything left becomes one message and the buffer is
  // empty afterwards.
  out->kind = kind;
  out->text.assign(buf_, start_, size - start_);
  Clear();
  return true;
}

int ZelFifoMessageKind(const char* text, size_t n) {
  size_t p = 0;
  for (;;) {
    while (p < n && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    // Text of nothing but blanks and '#' lines has no kind and gives -1; a '#' line without a
    // newline runs to the end of the text.
    if (p == n) return -1;
    if (text[p] != '#') break;
    while (p < n && text[p] != '\n') ++p;
  }
  return ZelStreamKindOf(text[p]);
}

// ---- opening ---------------------------------------------------------------------

namespace {

// Returns null, so that each failed check can report and return in one statement.
ZelFifo* refuse(const char* path, const char* why) {
  std::fprintf(stderr, "zel: input FIFO \"%s\": %s\n", path, why);
  std::fprintf(stderr, "failed to open fifo \"%s\"!\n", path);
  return nullptr;
}

}  // namespace

ZelFifo* ZelOpenInputFifo(const char* path) {
  if (!path || !*path) return refuse("", "no name");
  struct stat ls;
  // lstat looks at the name itself, not at what a link points to, so a symbolic link is seen as
  // one here.
  if (::lstat(path, &ls) != 0) return refuse(path, std::strerror(errno));
  if (S_ISLNK(ls.st_mode)) return refuse(path, "is a symbolic link");
  if (!S_ISFIFO(ls.st_mode)) return refuse(path, "is not a FIFO");
  const uid_t me = ::geteuid();
  if (ls.st_uid != me) return refuse(path, "belongs to another user");
  if (ls.st_mode & (S_IWGRP | S_IWOTH)) return refuse(path, "may be written by other users");
  std::string dir = path;
  size_t slash = dir.rfind('/');
  // "/run/zel/in" gives "/run/zel", a bare "in" gives ".", and "/in" gives "/" instead of an empty
  // name.
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  struct stat ds;
  if (::lstat(dir.c_str(), &ds) != 0) return refuse(path, std::strerror(errno));
  if (S_ISLNK(ds.st_mode)) return refuse(path, "its directory is a symbolic link");
  // The mask 077 covers all group and other bits: 0750 leaves 050 and is refused, 0700 leaves 0.
  if (!S_ISDIR(ds.st_mode) || ds.st_uid != me || (ds.st_mode & 077) != 0)
    return refuse(path, "its directory must be the user's own with mode 0700");
  // Read-write: the FIFO never reads as ended while no writer is there.
  int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refuse(path, std::strerror(errno));
  struct stat fs;
  // The checks above were made on the name. Device and inode must match, so that they hold for the
  // object that was really opened.
  if (::fstat(fd, &fs) != 0 || fs.st_dev != ls.st_dev || fs.st_ino != ls.st_ino || !S_ISFIFO(fs.st_mode)) {
    ::close(fd);
    return refuse(path, "changed while it was opened");
  }
  // The caller owns the result and gives it back through ZelCloseFifo, which also closes the
  // descriptor.
  ZelFifo* f = new ZelFifo;
  f->fd = fd;
  return f;
}

void ZelCloseFifo(ZelFifo* fifo) {
  if (!fifo) return;
  if (fifo->fd >= 0) ::close(fifo->fd);
  delete fifo;
}

// ---- reading ---------------------------------------------------------------------

namespace {

// What can be read now; 1 when bytes came.
int read_available(ZelFifo* f) {
  char buf[65536];
  int got = 0;
  // Reads until the non-blocking descriptor has nothing more. Only an interrupted read is tried
  // again; any other result ends the loop.
  for (;;) {
    ssize_t n = ::read(f->fd, buf, sizeof buf);
    if (n > 0) {
      f->reader.Feed(buf, static_cast<size_t>(n));
      got = 1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // The silence measured against gdZelFifoPause starts here. The clock is a steady one, so changes
  // of the system time do not matter.
  if (got) f->last_byte = now();
  return got;
}

int wait_readable(int fd, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  // select takes seconds and microseconds: 50 ms becomes {0, 50000}.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  int r = ::select(fd + 1, &set, nullptr, nullptr, &tv);
  return r > 0 && FD_ISSET(fd, &set) ? 1 : 0;
}

// The next message, waiting while no event is pending.
bool next_message(ZelFifo* f, ZelFifoReader::Message* m) {
  // A message left over from an earlier read is served first, without touching the descriptor.
  if (f->reader.Next(m, false)) return true;
  bool serviced = true;
  vok_service_idle_tasks(0);
  // A pending event ends the wait with false, and ZelProcessFifo returns 0. Bytes of an unfinished
  // message stay in the reader for the next call.
  while (!vok_peek_event()) {
    // A termination signal ends the wait; the main loop takes it from there.
    if (ZelTerminationRequested()) return false;
    // The wait is shorter, 20 ms instead of 50, while idle tasks are being served, so that they
    // get their turn more often.
    if (wait_readable(f->fd, serviced ? 20 : 50)) {
      read_available(f);
      if (f->reader.Next(m, false)) return true;
    } else if (!f->reader.Empty() && now() - f->last_byte >= gdZelFifoPause) {
      // The writer stopped without the end marker: what came is the message.
      if (f->reader.Next(m, true)) return true;
    }
    serviced = vok_has_idle_tasks(0) != 0;
    if (serviced) vok_service_idle_tasks(0);
  }
  return false;
}

unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

bool ask(const std::string& text) {
  // Nobody can answer in batch mode: the answer is no, and no box is made.
  if (vok_batchmode()) return false;
  unitptr box = ChooseBox(text.c_str());
  if (!box) return false;
  bool yes = QueryLoop(box) != 0;
  remove_unit(box);
  return yes;
}

// The folders a received circuit names that are not loaded yet: one question
// per message, refused in batch mode.
int g_folder_answer = -1;
// -1 means not asked yet. The first missing folder settles the answer, and later ones of the same
// circuit get it without a question; load_circuit sets it back to -1.
int folder_gate(const char* folder, const char* file) {
  if (g_folder_answer < 0) {
    if (vok_batchmode()) {
      std::fprintf(stderr, "zel: the circuit from the input FIFO needs folder \"%s\" (%s): not loaded\n", folder, file);
      g_folder_answer = 0;
    } else {
      g_folder_answer =
          ask(zel::Format(" The circuit from the input FIFO needs the folder %%n \"%s\" (%s), %%n which is not "
                          "loaded. Load it and its library? %%n",
                          zel::EscapeForFormat(folder).c_str(), zel::EscapeForFormat(file).c_str()))
              ? 1
              : 0;
    }
  }
  return g_folder_answer;
}

bool has_init_units(unitptr u) {
  // Looks at the unit an icon wraps as well as into the icon, and also inside units that export
  // methods, so an "_init" nested at any such depth is found.
  for (unitptr s = u ? u->first : nullptr; s; s = s->next) {
    unitptr w = isIconUnit(s) ? ZelWrappedUnit(s) : s;
    if (!w) continue;
    if (std::strcmp(w->name, "_init") == 0) return true;
    if (isIconUnit(s) && has_init_units(s)) return true;
    if (!isIconUnit(s) && (w->flags & VOK_F_EXPORTS_METHODS) && has_init_units(w)) return true;
  }
  return false;
}

void after_message() {
  EndLoadingMessage();
  if (guCircuitRoot) ctrl_unit(W_REDRAW, guCircuitRoot);
  ZelShowWire();
  ZelUpdateCircuitWindowTitle("[from FIFO]");
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
  ZelReportAnyInitializationErrors(displayed());
}

// A whole circuit (kind 1) or one that joins (kind 2: its first line, which
// begins with '/', marks it; the circuit follows, and the reader skips the mark).
// false when the message was declined or not read: nothing more is shown.
bool load_circuit(const ZelFifoReader::Message& m) {
  unitptr shown = displayed();
  if (!shown) return false;
  // Only a whole circuit meeting a circuit that is not empty needs the question; a joining one
  // leaves the present units in place.
  if (m.kind == 1 && shown->first) {
    if (!ask(" Loading the specified open circuit %n requires first to clear the current %n circuit! Is that ok? %n"))
      return false;
    ZelClearIconBox(shown, 1);
    ZelUndefineUnit(shown);
  }
  // fmemopen wants a writable buffer and m is const, hence the copy. It has to outlive fp, which
  // reads from it until the fclose.
  std::string text = m.text;
  FILE* fp = ::fmemopen(text.data(), text.size(), "r");
  if (!fp) return false;
  vok_clear_exception();
  g_folder_answer = -1;
  // The gate is set for this one load and removed right after it, before the result is tested, so
  // that a failed load does not leave it behind for other loads.
  gZelFolderLoadGate = folder_gate;
  unitptr loaded = ZelLoadCircuitFileIntoBuffer(1, 0, fp);
  gZelFolderLoadGate = nullptr;
  if (!loaded) {
    std::fclose(fp);
    EndLoadingMessage();
    return false;
  }
  // Data may follow the circuit in the same message. It goes into the loaded buffer before that
  // buffer is handed to the displayed circuit.
  int kind = vok_file_type(fp);
  if (kind == 3) ZelLoadDataIntoCircuit(fp, loaded);
  std::fclose(fp);
  shown = displayed();
  ZelReplaceCurrentCircuitWithBuffer(loaded, shown, m.kind == 1 ? 1 : 0);
  ZelRemoveLoadedIcon(loaded);
  ZelFindWindowHosts(shown);
  // Init units of a circuit from outside run only when the user says so.
  if (has_init_units(shown)) {
    if (vok_batchmode())
      std::fprintf(stderr, "zel: the init units of the circuit from the input FIFO were not run\n");
    else if (ask(" The circuit from the input FIFO has init units (\"_init\"). %n Run them now? %n"))
      ZelExecInitMethods0(shown);
  }
  return true;
}

}  // namespace

int ZelProcessFifo(ZelFifo* fifo) {
  if (!fifo || fifo->fd < 0) return 0;
  ZelFifoReader::Message m;
  if (!next_message(fifo, &m)) return 0;
  if (m.kind == 4) {
    do {
      // The text ends in a newline, so the search matches only at the end of the line. "@UNHIDE"
      // does not contain "@HIDE", so the order of the two tests does not matter.
      if (m.text.find("@HIDE\n") != std::string::npos) ZelCmdHide(1, guMenue);
      else if (m.text.find("@UNHIDE\n") != std::string::npos) ZelCmdHide(0, guMenue);
      else std::fprintf(stderr, "main %d: unrecognized command: \"%s\"\n", 426, m.text.c_str());
      // Kind -1 after the loop says that no further complete message was waiting.
      m = ZelFifoReader::Message{};
    } while (fifo->reader.Next(&m, false) && m.kind == 4);
    // A message of another kind that came with the commands is served next.
    if (m.kind >= 0 && m.kind != 4 && ((m.kind != 1 && m.kind != 2) || load_circuit(m))) after_message();
  } else if ((m.kind != 1 && m.kind != 2) || load_circuit(m)) {
    // Not reached for a circuit that was declined or could not be read: the display then stays
    // without the FIFO title and redraw.
    after_message();
  }
  vok_remove_events1_except(-1, 0, nullptr);
  return 1;
}

int ZelClearFifo(ZelFifo* fifo, int seconds) {
  if (!fifo) return 0;
  // Drops the partly received message as well, so the reader starts afresh.
  if (seconds <= 0) {
    read_available(fifo);
    fifo->reader.Clear();
    return 0;
  }
  // clock() counts processor time, and the sleeps in wait_readable use hardly any of it, so the
  // wait may last much longer than this by the wall clock.
  const std::clock_t end = std::clock() + static_cast<std::clock_t>(seconds) * CLOCKS_PER_SEC;
  ZelFifoReader::Message m;
  for (;;) {
    read_available(fifo);
    // Whatever the first character, up to and with the end-marker line.
    if (fifo->reader.Next(&m, false) && m.kind != 4) return 0;
    // Reached after a command line too: commands are discarded one per round and do not end the
    // wait.
    if (std::clock() >= end) return 1;
    wait_readable(fifo->fd, 50);
  }
}
