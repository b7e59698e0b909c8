// The Make Code command and -gensrc: the Code dialog, the generated source,
// header and make file of the circuit shown.
#ifndef ZEL_SHELL_MAKE_CODE_H
#define ZEL_SHELL_MAKE_CODE_H

#include "zel_plugin.h"

// Fills the generators' hooks with the shell's file access, alerts and the
// note printers of the canvas.
void ZelInstallCodegenHooks();
// The -i name and the -SrcTemplate and -MakTemplate values of this run.
void ZelSetMakeCodeDefaults(const char* input_name, const char* src_template, const char* mak_template);
// Make Code. With a -gensrc name the dialog is not shown and no question is
// asked. Returns 1 when the source (and the header when asked) and the make
// file were written, 0 otherwise (also after Cancel).
int ZelMakeCodeCommand(const char* gensrc);
void ZelCmdMakeCode(unitptr menu);

#endif
