// Opening and closing of every file the editor reads or writes: name
// substitutions, the search path, gzip/gunzip pipes and safe replacement of
// written files; and the replacement of file-name tokens in dialog texts.
#ifndef ZEL_SHELL_FILE_ACCESS_H
#define ZEL_SHELL_FILE_ACCESS_H

#include <cstdio>
#include <string>

#include "zel_plugin.h"

// Modes: "r"/"R" read along the search path (R: no message when missing),
// "rgz"/"Rgz" the same, also the ".gz"/".Z" versions through gunzip, "w"/"W"
// write (w: asks before overwriting), "wgz"/"Wgz" write name.gz through gzip.
// A written file replaces the old one only when ZelCloseFile finds every
// write, the close and the gzip child successful; until then it is a
// temporary file in the same directory. *found (when given) is none or an
// owned copy of the name opened. Failures are reported (by mode); none.
FILE* ZelOpenFile(const char* name, char** found, const char* mode);
// Closes a stream of ZelOpenFile with its mode. Reads: the waited-for status
// of a gunzip pipe, 0 for a plain file. Writes: 0 when the file is in place,
// else nonzero (reported; the previous file is kept).
int ZelCloseFile(FILE* fp, const char* mode);
// 1 when this run of the editor has written the file (ZelCloseFile put it
// in place), else 0.
int ZelFileWrittenThisSession(const char* name);
// How a child program ended, from its wait status: "gzip ended with exit
// code 1", "gzip was ended by signal 9 (Killed)".
std::string ZelDescribeExit(const char* program, int status);
// Closes a stream opened for writing without putting the file in place: the
// previous file stays as it was. Other streams are closed as ZelCloseFile does.
void ZelDiscardFile(FILE* fp);
// The name, then each directory of $VOKPATH and vok_additional_path with
// '/' and the name; the first that opens for reading. No message.
FILE* ZelFopen(const char* name, char** found);
// The first name+suffix of the none-terminated list that opens for reading,
// as an owned copy; none when no candidate opens.
char* ZelFileExists(const char* name, const char* const* suffixes);
// The first suffix of the list with which the name ends, or none.
const char* ZelHasSuffixFromList(const char* name, const char* const* suffixes);
// The text with the first occurrence of token replaced by value, as a new
// string (malloc); the text itself when the token is empty or absent.
char* ZelStrSubst(const char* text, const char* token, const char* value);

// Token replacement in the text entries of dialog windows; with value none
// the entries holding the token are counted.
int ReplaceTokenForWdw(unitptr window, const char* token, const char* value);
int ZelReplaceToken_1(unitptr icon, const char* token, const char* value);
// Mode 0: the selected icons of the container, 1: all of them.
int ZelReplaceToken(unitptr container, const char* token, const char* value, int mode);

// Number of gzip/gunzip pipes open now.
int ZelOpenPipeCount();

#endif
