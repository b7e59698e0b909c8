// The five circuit buffers: their roots and the current one.
#ifndef ZEL_SHELL_CIRCUITS_H
#define ZEL_SHELL_CIRCUITS_H

#include "zel_plugin.h"

struct CircuitBuffer {
  unitptr root_icon;      // icon wrapping the root container, hosted by guIconRoot
  unitptr root;           // the root container under ROOT
  char* example_dir;      // "$EXAMPLE_DIR" while current
  char* load_dir;         // "$LOAD_DIR" while current
  char* name;             // base name of the file last loaded
  int free_mark;
  int not_modifiable;
  int auto_start_disabled;
};

extern CircuitBuffer gasCircuit[5];
extern unitptr guIconRoot;
extern unitptr guRootIcon;
extern unitptr guCircuitRoot;

void ZelMakeRootIcons();
int ZelGetCurrentCircuit();
void ZelSetCurrentCircuit(int n);
unitptr ZelGetRootIconOfCircuit(int n);
void ZelDefineDefaultExampleDir();
// Name of the file last loaded into the current buffer ("" when none), and
// the buffer's load directory with the home directory written as "~".
void ZelSetCircuitName(const char* path);
const char* ZelGetCircuitName();
const char* ZelGetCircuitPath();
int ZelAutoStartEnabled();
// Auto start on (off) for the current buffer and in force.
void ZelEnableAutoStart();
void ZelDisableAutoStart();
// Sets or clears the free mark of buffer n (modulo 5); marking a buffer that
// holds a circuit with ask set asks first. 1 done, 0 declined.
int ZelMarkCircuitBufferAsFree(int mark, int n, int ask);
// The buffer holding the icon, -1 with a warning when none does.
int ZelGetCircuitOf(unitptr icon);
// Removes the five buffers' circuits (end of the program).
void ZelClearAllCircuits();

#endif
