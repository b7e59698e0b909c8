// Notes that do more than document: command notes (scripts of editor
// commands run after the next menu command), naming notes, manual notes and
// notes lying on the interface fields of a container.
#ifndef ZEL_CANVAS_NOTE_COMMANDS_H
#define ZEL_CANVAS_NOTE_COMMANDS_H

#include "zel_plugin.h"

// The pending command list: lines of words, each null-terminated; none when
// nothing is pending.
extern char*** gpppcZelAnnotationCommand;

// Parses the title of note i (of n) into the pending list (replacing it).
void ParseAnnotationCommands(int i, int n, char** titles);
// Runs the pending list, then frees it.
void ZelDoAnnotationCommands();
// Frees the pending list.
void ZelFreeAnnotationCommands();
// Load modes of an "@LOAD" line: 2 for -F, plus 4 for -N, else 8 for -R,
// else 1; *file the first word after "@LOAD" not beginning with '-' (or none).
int ZelAnnotationLoadMode(char** words, const char** file);

// The naming notes of an annotation unit: "NAME: " titles give the host icon
// a user name (ctrl code -51).
int ZelRunNamingNotes(unitptr unit);
// Sends the start of a run to the annotation units of the icon and of the
// icons inside it: their naming notes run.
void ZelBeginRunOfNotes(unitptr icon);
// The identifier of the icon's manual note ("" when none follows the
// keyword), or none without a manual note.
const char* ZelIconManpageDefinesIdent(unitptr icon);

// Field notes across an interface edit of a container shown in the Circuit
// window: the field each note lies on (per side, -10 none), kept in step with
// removed (0), inserted (1) and swapped (2: k with k-1, 3: k with k+1) fields,
// and the notes moved onto their fields when the edit is done (the lists are
// freed).
void ZelStoreAnnotationsOfFields(unitptr icon, int** inputs, int** outputs);
void ZelChangeAnnotationsOfFields(unitptr icon, int* list, int k, int operation);
void ZelUpdateAnnotationsOfFields(unitptr icon, int* inputs, int* outputs);

#endif
