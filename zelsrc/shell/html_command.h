// The Html command: the documentation generator with the editor's windows,
// notes and dialogs.
#ifndef ZEL_SHELL_HTML_COMMAND_H
#define ZEL_SHELL_HTML_COMMAND_H

#include "zel_plugin.h"

// Fills the generator's hooks with the Circuit window, the notes of the
// canvas and the shell's dialogs.
void ZelInstallHtmlDocHooks();
void ZelCmdHtml(unitptr menu);

#endif
