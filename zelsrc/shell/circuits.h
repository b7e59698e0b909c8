// The five circuit buffers: their roots and the current one.
#ifndef ZEL_SHELL_CIRCUITS_H
#define ZEL_SHELL_CIRCUITS_H

#include <cstdio>

#include "model/icons.h"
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

void ZelMakeRootIcons();
int ZelGetCurrentCircuit();
void ZelSetCurrentCircuit(int n);
unitptr ZelGetRootIconOfCircuit(int n);
void ZelDefineDefaultExampleDir();
// Notes the circuit of buffer n as loaded or saved; 1 while it is empty or
// unchanged since.
void ZelNoteCircuitBufferUnchanged(int n);
int ZelCircuitBufferUnchanged(int n);
// Name of the file last loaded into the current buffer ("" when none), and
// the buffer's load directory with the home directory written as "~".
void ZelSetCircuitName(const char* path);
const char* ZelGetCircuitName();
const char* ZelGetCircuitPath();
int ZelAutoStartEnabled();
// The current buffer's load directory and "$LOAD_DIR" ("." first; none unsets it).
void ZelRedefineLoadPath(const char* dir);
// Sets the buffer's name when a path is given and retitles the circuit window.
void ZelUpdateCircuitWindowTitle(const char* path);
// Sets or clears the free mark of buffer n (modulo 5); marking a buffer that
// holds a circuit with ask set asks first. 1 done, 0 declined.
int ZelMarkCircuitBufferAsFree(int mark, int n, int ask);
// The buffer holding the icon, -1 with a warning when none does.
int ZelGetCircuitOf(unitptr icon);
// The same without the warning (a circuit being read lies in no buffer yet).
int ZelCircuitOfIcon(unitptr icon);
// Removes the five buffers' circuits (end of the program).
void ZelClearAllCircuits();
void ZelNewCircuitRoot(unitptr container);
void ZelEnableAutoStart();

// Chooses a buffer for a load (the current one unless a whole circuit comes
// while it holds one), reads the stream into a fresh root icon and returns it;
// none when nothing was read. The stream stays open.
unitptr ZelLoadCircuitFileIntoBuffer(int ask, int auto_start, FILE* fp);
// Removes the loading message window; the normal cursor.
void EndLoadingMessage();
// Moves what was loaded into the destination container.
void ZelReplaceCurrentCircuitWithBuffer(unitptr loaded, unitptr destination, int take_user_windows);

// The Move command's state between its two presses; no move is pending
// while info_box is none.
struct ZelMoveState {
  unitptr info_box;
  unitptr source;
  int source_buffer;
  unitptr source_root;
  int auto_start_was_on;
};
void ZelCmdMove(ZelMoveState* st);

// Loads the example circuit of the icon's type ("man/examples" of the
// folder's package directories) into a free buffer.
void ZelLoadExampleFor(unitptr icon, int slot);

// The command menu made again after folders were added or withdrawn.
unitptr ZelUpdateMenue(unitptr menu, int added);

#endif
