// Installation of icons from their definitions: dialogs, the constructor
// protocol, source lines and method forms.
#ifndef ZEL_MODEL_INSTALL_H
#define ZEL_MODEL_INSTALL_H

#include <cstdio>

#include "zel_plugin.h"

// Loading reports its steps on stderr.
extern int giTraceLoading;

// The dialog of a type without entries (Cancel and Ok only).
extern const char* const kZelBareFormat;

unitptr ZelInstallIcon(FILE* fp, int thread_box, int* failed, unitptr icon, unitptr host_icon);
char* SRCLINE_internal(const char* fmt, ...);
int SetDontAddSrcLine(int value);
void ZelSetSRCLINEPointer();
// Makes one of the icon's two source lines the buffer SRCLINE appends to (emptied).
void ZelSetSourceLineBuffer(unitptr icon, int which);
// SRCLINE writes nowhere once the icon whose line it was writing goes.
void ZelForgetSourceLineOf(unitptr icon);
void ZelMakeSubIcons(unitptr icon);
int ZelInterfaceOfLoadedUnit(int* nin, char*** infmt, int* nout, char*** outfmt);
void ZelWarnUserInTitle(unitptr dialog, unitptr icon);
int ZelCircuitIsNotModifyable();
void ZelMakeCircuitUnmodifyable(int value);
int ZelCircuitIsModifyable(unitptr icon);
void ZelEnableInstallDialog();
void ZelDisableInstallDialog();
int ZelInstallDialogEnabled();
// Registered method forms of the constructor call under way.
int ZelNumMethodForms();

// Header values of an icon block read from a circuit file: the reader of
// circuit files installs this hook; without it icons cannot be read.
typedef char* (*ZelHeaderReader)(FILE* fp, int* flags, int* operands1, int* operands2,
                                 int* failed, unitptr icon);
void ZelSetHeaderReader(ZelHeaderReader fn);
// The format information of the file being read ('D': containers keep their
// dialog in the file); given by the circuit reader.
void ZelSetFormatInfoSource(const char* (*fn)());
// 1 while the unit being read is in the new file format (blocks led by
// "BEGIN"), 0 in the old format, whose dialog values are data blocks.
extern int giNewFormat;

#endif
