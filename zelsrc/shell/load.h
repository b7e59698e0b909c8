// The file commands Load, Save and Clear.
#ifndef ZEL_SHELL_LOAD_H
#define ZEL_SHELL_LOAD_H

#include <string>
#include <vector>

#include "zel_plugin.h"

// Help files of the circuit loaded last (owned, or none).
extern char* gpcInfoHTMLFile;
extern char* gpcInfoTextFile;

// Circuit, data and help file names of a load request; a data name
// that would be the circuit file's own gets the lower-case suffix.
void ZelMakeCircuitAndDataNames(const char* spec, std::string* circuit, std::string* data, std::string* help);
// Splits a load request into its file name and folder items.
int ZelParseFileSpec(const char* spec, std::vector<std::string>* items);
// Loads from a request of 21 texts (file and folder items, @0..@19); returns the
// command menu unit, or none when nothing was loaded. Mode bits: 1 replace
// the displayed circuit, 2 never ask, 4 the next buffer, 8 the current
// buffer, 16 crash recovery.
unitptr ZelCmdLoad(char** request, int mode);
// The request array the menu's Load command uses (the start-up's one).
void ZelSetLoadRequest(char** request);
// The loading modes of the Load dialog into giIgnoreData, giTraceLoading and
// giLoadWhichVersion.
void ZelQueryLoadStatus();
// 1 when the last load read a whole circuit, 0 a single unit.
int ZelLastLoadWasWholeCircuit();
// Number of circuit files (or units) loaded so far.
int ZelLoadCount();
// 1 when the last Load found nothing it could take: the file did not open,
// held no circuit, or its circuit was incomplete (nothing was changed).
int ZelLastLoadFailed();

// The Save command with its dialog; 1 when the files were written.
int ZelCmdSave(unitptr unused, unitptr dialog);
// Saves unit (the current root icon: the whole circuit) to the circuit file
// of name with open mode "w", "W", "wgz" or "Wgz"; data_choice 0 data in the
// same file, 1 in a separate ".vok" file, 2 none (positions only). 1 done.
int ZelSaveCircuitTo(unitptr unit, const char* name, const char* mode, int data_choice);
// The Clear command; silent removes everything without a question.
void ZelCmdClear(int silent);

// The Load command of a command note: mode 2 ("-F") holds only while the
// buffer to be overwritten is unchanged since its last load or save.
void ZelLoadFromNote(const char* file, int mode);

// The menu's Load button.
void ZelCmdLoadButton(unitptr menu);

#endif
