// The editor's only event loop.
#ifndef ZEL_SHELL_MAIN_LOOP_H
#define ZEL_SHELL_MAIN_LOOP_H

#include <cstdio>

#include "zel_plugin.h"

// The values start-up hands to the loop.
struct ZelLoopArgs {
  char** vars;           // 21 texts: the -i name, then @0= .. @19=
  unitptr control;       // Control dialog
  unitptr exit_dialog;   // Exit dialog
  int steps;             // -x
  int all_tests;
  const char* gensrc;
  const char* src_template;
  const char* mak_template;
  int adapt;             // -a
  int load_mode;         // 0, 1 or 16
};

[[noreturn]] void zel_main_loop(char** vars, unitptr control, unitptr exit_dialog, int steps,
                                int all_tests, const char* gensrc, const char* src_template,
                                const char* mak_template, int adapt, int load_mode);

// The loop in pieces, for callers that drive it themselves (tests): the start
// (initial load or FIFO, steps of -x) and one iteration of the loop proper.
// ZelLoopStart returns 0 when the program is to end (the exit code is then in
// *exit_code).
struct ZelLoopState;
ZelLoopState* ZelLoopBegin(const ZelLoopArgs& args);
int ZelLoopStart(ZelLoopState* st, int* exit_code);
// One iteration; returns 0 when the program is to end (exit code in *exit_code).
int ZelLoopIteration(ZelLoopState* st, int* exit_code);
void ZelLoopEnd(ZelLoopState* st);
// The pending state of the Move command, kept across iterations.
struct ZelMoveState* ZelLoopMoveState();
void ZelCloseInputFifo();

extern int giDoHide;
extern int giEmbedMode;
extern int giPrefSteps;
extern int giPrefAdapt;
extern int giPrefTrace;
extern unitptr guMenue;
extern char* gpcZelAlternateHomePath;

#endif
