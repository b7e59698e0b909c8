/*
 * Ends the editor in two ways. A termination signal sets a flag and writes a byte to a pipe; the
 * main loop notices either one and calls ZelTerminate outside the handler. A crash signal runs
 * ZelEmergencyExit inside the handler: it prints a stack trace, writes recovery files unless in
 * embed mode, and leaves the process. Both ways then go through zel_cleanup, which first puts the
 * default signal actions back. zel_signal_handler(1) has to run beforehand, since it makes the
 * pipe and the alternate stack and installs the handlers.
 */
#include "shell/exit.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "canvas/wrap.h"
#include "folders/folders.h"
#include "folders/remote.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/main_loop.h"

namespace {

const int kCrashSignals[] = {SIGILL, SIGABRT, SIGTRAP, SIGURG, SIGSEGV, SIGBUS};
const int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
const char kEndMarker[] = "##_____END_OF_VOKFILE_____";

// Set once the crash handler has begun its work, so that a second entry knows the first one did
// not finish.
volatile sig_atomic_t g_recovering = 0;
volatile sig_atomic_t g_termination = 0;  // the signal that asked for it, 0 none
int g_wake[2] = {-1, -1};
bool g_alt_stack = false;

const char* signal_name(int sig, bool* termination) {
  *termination = sig == SIGHUP || sig == SIGQUIT || sig == SIGTERM;
  switch (sig) {
    case SIGHUP: return "process ended by SIGHUP";
    case SIGQUIT: return "process ended by SIGQUIT";
    case SIGTERM: return "process has been terminated";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trap signal";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGSEGV: return "segmentation violation";
    case SIGURG: return "SIGURG";
    default: return "";
  }
}

// Only the flag and one byte: the main loop does the rest outside the handler.
void request_termination(int sig) {
  // The write below can change errno, and the interrupted code may be about to read it.
  int saved = errno;
  g_termination = sig;
  if (g_wake[1] >= 0) {
    ssize_t n = ::write(g_wake[1], "t", 1);
    (void)n;
  }
  errno = saved;
}

// Crash handlers run on their own stack, so that a stack overflow still gets
// its trace and recovery files.
void make_alt_stack() {
  // Like the pipe, the stack is made once and kept, so the handlers can be switched off and on
  // again without a second mapping.
  if (g_alt_stack) return;
  const size_t size = 1u << 20;  // the circuit writer runs on it
  stack_t st{};
  st.ss_sp = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (st.ss_sp == MAP_FAILED) return;
  st.ss_size = size;
  if (sigaltstack(&st, nullptr) == 0) g_alt_stack = true;
  else ::munmap(st.ss_sp, size);
}

void open_wake_pipe() {
  if (g_wake[0] >= 0) return;
  if (::pipe(g_wake) != 0) {
    // With both ends at -1 request_termination skips its write and ZelTerminationFd reports that
    // there is no pipe; the flag alone still carries the request.
    g_wake[0] = g_wake[1] = -1;
    return;
  }
  // Non-blocking, so that a full pipe cannot hang the signal handler; close-on-exec, so that
  // programs started by the editor do not inherit the ends.
  for (int fd : g_wake) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

ZelSignalHandler install(int sig, ZelSignalHandler handler, int flags) {
  struct sigaction sa {}, old {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &old) != 0) return SIG_ERR;
  return old.sa_handler;
}

void print_stack_trace() {
  void* frames[100];
  int n = backtrace(frames, 100);
  char** lines = backtrace_symbols(frames, n);
  std::fputs("stack trace: \n", stderr);
  // Frame 0 is print_stack_trace itself and is left out.
  for (int i = 1; i < n; ++i) {
    const char* line = lines ? lines[i] : "";
    const char* open = std::strrchr(line, '(');
    const char* plus = std::strrchr(line, '+');
    // A line such as "./zel(main+0x1f) [0x4005d0]" is cut at the last '(' and the last '+' and
    // printed as "./zel: main()". A line without a function name between them is printed as it
    // came.
    if (open && plus && plus > open) {
      char fn[200];
      int len = static_cast<int>(plus - open - 1);
      std::snprintf(fn, sizeof fn, "%.*s()", len, open + 1);
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(open - line), line, fn);
    } else {
      std::fprintf(stderr, "%s\n", line);
    }
  }
  std::free(lines);
}

[[noreturn]] void leave(int code) {
  // _exit does not flush stdio, so this is done by hand first. The code keeps its low byte: -1
  // leaves as 255.
  std::fflush(nullptr);
  ::_exit(code & 0xff);
}

}  // namespace

void SaveStatus(const char* path, unitptr prefs, unitptr load, unitptr save, unitptr code, unitptr print) {
  FILE* fp = path ? std::fopen(path, "w") : nullptr;
  if (!fp) return;
  for (unitptr d : {prefs, load, save, code, print})
    if (d && !is_not_unit(d)) save_unit(fp, d);
  std::fclose(fp);
}

void zel_cleanup(int full) {
  // From here on signals have their default action, so a fault during the clean-up ends the
  // process instead of entering the crash handler again.
  zel_signal_handler(0);
  ZelDisableUndo();
  if (giEmbedMode) {
    // In embed mode the windows are only abandoned, and none of the closing steps below are taken.
    vok_abandon_windows();
    return;
  }
  zel_rpc_cleanup(ROOT);
  ctrl_unit(I_CLOSE, ROOT);
  set_vok_errorhandler(nullptr, nullptr);
  if (full) {
    ZelClearAllCircuits();
    ZelUnloadAllLibraries();
  }
}

ZelSignalHandler set_signal_handler(int sig, ZelSignalHandler handler) { return install(sig, handler, 0); }

void zel_signal_handler(int on) {
  if (on) {
    make_alt_stack();
    open_wake_pipe();
    // backtrace loads its unwinder on first use: not inside a handler.
    void* probe[1];
    backtrace(probe, 1);
    // A fault while the recovery files are written enters the handler again
    // (SA_NODEFER), which then ends the program with its message.
    for (int sig : kCrashSignals) install(sig, ZelEmergencyExit, SA_ONSTACK | SA_NODEFER);
    for (int sig : kTerminationSignals) install(sig, request_termination, 0);
    vok_set_wakeup_fd(g_wake[0]);
  } else {
    for (int sig : kCrashSignals) install(sig, SIG_DFL, 0);
    for (int sig : kTerminationSignals) install(sig, SIG_DFL, 0);
    vok_set_wakeup_fd(-1);
  }
}

bool ZelTerminationRequested() { return g_termination != 0; }

int ZelTerminationFd() { return g_wake[0]; }

void ZelTerminate() {
  bool termination = true;
  const char* name = signal_name(g_termination, &termination);
  vok_normal_stdin();
  vok_fprintf(stderr, "%s\n", name);
  zel_cleanup(0);
  leave(-1);
}

void ZelWriteRecoveryFiles() {
  unitptr root = guRootIcon;
  // An older data file would otherwise pair with the new circuit.
  std::remove("ZELRECOVER.vok");
  // The circuit grows under a temporary name and is renamed after an fclose without error, so an
  // earlier ZELRECOVER.VOK stays in place until then.
  FILE* fp = std::fopen("ZELRECOVER.VOK.tmp", "w");
  if (!fp) {
    std::fputs("\ncannot open recovery file! (check permissions!)\n", stderr);
    return;
  }
  std::fputs(" writing recovery file...", stderr);
  ZelSaveCircuit(fp, root);
  std::fprintf(fp, "\n%s\n", kEndMarker);
  bool ok = std::fclose(fp) == 0 && std::rename("ZELRECOVER.VOK.tmp", "ZELRECOVER.VOK") == 0;
  if (!ok) {
    std::fputs("\ncannot open recovery file! (check permissions!)\n", stderr);
    return;
  }
  std::fputs(" done.\n", stderr);
  std::fputs("\n try to recover with    \"zel -r\" \n", stderr);
  // Only a data file written to its end gets the final name.
  fp = std::fopen("ZELRECOVER.tmp", "w");
  if (!fp) return;
  SaveData(fp, root);
  std::fprintf(fp, "\n%s\n", kEndMarker);
  if (std::fclose(fp) == 0) std::rename("ZELRECOVER.tmp", "ZELRECOVER.vok");
}

void ZelEmergencyExit(int sig) {
  vok_normal_stdin();
  // Reached when the trace, the recovery files or the start of the clean-up failed in turn: only a
  // message is still written, as another attempt could fail the same way.
  if (g_recovering) {
    std::fputs(" severe error: file may be incomplete!\n\n try to recover with    \"zel -r\" \n", stderr);
    leave(-1);
  }
  bool termination = false;
  const char* name = signal_name(sig, &termination);
  if (termination) {
    vok_fprintf(stderr, "%s\n", name);
    zel_cleanup(0);
    leave(-1);
  }
  std::fprintf(stderr, "\a oops - something went wrong [%s]\n", name);
  // Set before the trace, so that a fault in print_stack_trace already ends at the test above.
  g_recovering = 1;
  print_stack_trace();
  if (!giEmbedMode) ZelWriteRecoveryFiles();
  zel_cleanup(0);
  leave(-1);
}
