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
// Removes the five buffers' circuits (end of the program).
void ZelClearAllCircuits();

#endif
