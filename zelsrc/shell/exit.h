// The end of the editor: the exit-status file, the orderly take-down, the
// fatal-signal handler with its recovery files, and termination requests.
#ifndef ZEL_SHELL_EXIT_H
#define ZEL_SHELL_EXIT_H

#include <csignal>

#include "zel_plugin.h"

// Writes the saved state of the five dialogs; a file that cannot be written is skipped silently.
void SaveStatus(const char* path, unitptr prefs, unitptr load, unitptr save, unitptr code, unitptr print);
void zel_cleanup(int full);

// sigaction with an empty mask; returns the previous handler, SIG_ERR on failure.
using ZelSignalHandler = void (*)(int);
ZelSignalHandler set_signal_handler(int sig, ZelSignalHandler handler);
// 1: crash signals go to ZelEmergencyExit (on an alternate stack), SIGTERM,
// SIGHUP and SIGQUIT request a termination; 0: the default actions again.
void zel_signal_handler(int on);
// The crash handler: stack trace, recovery files, clean-up, exit -1.
[[noreturn]] void ZelEmergencyExit(int sig);

// A termination signal arrived; the main loop then calls ZelTerminate.
bool ZelTerminationRequested();
// Readable once a termination was requested (-1 before zel_signal_handler(1)).
int ZelTerminationFd();
// Names the signal, cleans up and exits with -1; no recovery files.
[[noreturn]] void ZelTerminate();

// The recovery files of the displayed circuit, as a crash writes them
// ("ZELRECOVER.VOK" and "ZELRECOVER.vok" in the working directory).
void ZelWriteRecoveryFiles();

#endif
