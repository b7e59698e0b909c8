// Circuit files: the writer of the circuit section, its reader, dummy units
// for unknown types, and the data and position sections.
#ifndef ZEL_SHELL_CIRCUIT_FILE_H
#define ZEL_SHELL_CIRCUIT_FILE_H

#include <csetjmp>
#include <cstdio>

#include "canvas/annotations.h"
#include "zel_plugin.h"

// ---- writer ------------------------------------------------------------------

// A whole circuit file body: wrapper, circuit section of the icon (the current
// root icon: the whole circuit) and the end lines.
void ZelSaveCircuit(FILE* fp, unitptr icon);
// Keeps the entry values of the icon's creation, parameter and user dialogs
// in scratch windows (none where the icon lacks the dialog), and gives them
// back, removing the scratch windows.
void BufferVarsOf(unitptr icon, unitptr scratch[3]);
void UnbufferVarsOf(unitptr icon, unitptr scratch[3]);
// Only the unit block of the icon with its children.
void ZelSaveIcon(FILE* fp, unitptr icon);
// A folder icon file: the icon as a new type of the current loadable folder.
void ZelSaveCircuitForLoadableFolder(FILE* fp, unitptr icon);
// 1 when the icon may be stored as a definition of the current loadable
// folder under major.minor, after the instances of that definition in the
// buffers and in the icon were expanded; 0 when the user declines.
int ZelCanSaveCircuitForLoadableFolder(int major, int minor, unitptr icon);
// The first by-reference instance at or below unit of the type name (of the
// folder when given, of the major version when not negative), or none.
unitptr ReferencesName(const char* name, const char* folder, int major, unitptr unit);
// The recursive walk: mode 0 ordinary, -1 a folder icon file (defname: the
// definition stored), 1 inside an expanded instance.
void SaveIcon0(FILE* fp, int mode, const char* defname, unitptr unit);
int save_icon_unit(FILE* fp, unitptr icon);
int save_dummy_icon(FILE* fp, unitptr icon);
int save_dummy_unit(FILE* fp, unitptr unit);
// Slot letters of a dialog format (a new string, none for none) and the
// comparison of two dialogs by them.
char* condensed_fmt(const char* fmt);
int ZelCmpDialogs(unitptr a, unitptr b);

// ---- reader ------------------------------------------------------------------

extern std::jmp_buf gpJmpLoadIconError;
extern int giJmpLoadIconError;

int load_icon_unit(FILE* fp, unitptr host);
char* ZelReadHeaderInfo(FILE* fp, int* flags, int* operands1, int* operands2, int* loadable, unitptr icon);
// The header keywords of the new format, and the header items of the old
// one that its format-template word names.
char* ZelReadHeaderInfo1(FILE* fp, int* flags, int* operands1, int* operands2, int* loadable, unitptr icon);
char* ZelReadHeaderInfo2(FILE* fp, int* flags, int* operands1, int* loadable, unitptr icon);
// Makes stream the outer stream whose instance header the next unit header
// read takes (the definition of a by-reference instance); returns the one
// pending before. Without flag the current format is noted for it, with
// one the noted format is stored there.
FILE* ZelRedefineUserDefWdw(FILE* stream, int* flag);
// The user dialog window of the first unit block in the file dir/file
// (read compressed or not), taken over by the caller; none when the file
// does not open or holds no block. file is freed.
unitptr ZelGetUserWdw(const char* dir, char* file);
char* ZelFindHeaderParameter(FILE* fp, const char* keyword);
void ZelSkipComments(FILE* fp);
const char* ZelFormatInfo();
void ZelSetDefaultStretchFactors();
void ZelSetXStretchFactor(float f);
float ZelXStretchFactor();
int isSubcircuit(const char* text);
int isDummyIcon(unitptr unit);
// 1 when the icon or a unit below it is a dummy read from the old format.
int HasOldFormatDummyUnit(unitptr icon);
// Asks before a circuit holding such dummies is saved: 1 when the user cancels.
int ZelWarnAboutDumbDummyUnits(unitptr icon);
void ZelModifyDummyIcon(unitptr icon);
// Installs the reader as the icon constructor's header reader (once).
void ZelInstallCircuitReader();
// 1 when the last outermost load met an error that left part of the file
// unread (a cancelled or broken block), else 0.
int ZelLoadFailed();
// 1 when the last outermost load found no unit or circuit in its stream (an
// empty file, or one that is no circuit file).
int ZelLoadFoundNoCircuit();
// 1 when the last outermost load gave no whole unit or circuit: nothing
// found, part of the stream left unread, or the end line of the circuit
// section missing (a truncated file), or a unit given up.
int ZelLoadIncomplete();
// With 0, the outermost load does not report a stream that holds no unit
// or circuit (its caller names the file); 1 (the start) reports it.
void ZelSetLoadReportsNoCircuit(int on);
// The file's editor and runtime versions as read from its status line.
void ZelFileVersions(int* zel_major, int* zel_minor, int* vok_major, int* vok_minor);

// ---- data and position sections ----------------------------------------------

void SaveData(FILE* fp, unitptr icon);
void ZelWritePosInfoSection(FILE* fp, unitptr icon);
int VokDataFileFollows(FILE* fp, unitptr loaded_icon);
int ZelLoadDataIntoCircuit(FILE* fp, unitptr loaded_icon);
int LoadData(FILE* fp, unitptr icon);
void reset_skip_flag(unitptr icon);
int vok_file_type(FILE* fp);
// The stream kind its first character (after comment lines) tells.
int ZelStreamKindOf(int c);
int load_dummy_unit(FILE* fp, unitptr unit);

#endif
