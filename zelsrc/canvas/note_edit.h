// Editing notes in the Circuit window: the Edit_Note dialog, adding a note
// and the Add Note command.
#ifndef ZEL_CANVAS_NOTE_EDIT_H
#define ZEL_CANVAS_NOTE_EDIT_H

#include "canvas/events.h"
#include "zel_plugin.h"

struct AnnotationRecord;

// 1 while an Edit_Note dialog is open.
extern int giEditAnnotationAlreadyInvoked;

// Runs the Edit_Note dialog of note i; 1 when the note still exists after it.
int EditAnnotation(int i, AnnotationRecord* rec);
// A new Edit_Note dialog with a comment area of size lines, holding the
// entries of dialog (which it removes); with no dialog only the new one.
unitptr ResizeAnnotationWindow(int size, unitptr dialog);
// Edits the note at circuit position (x, y) of the container icon, or adds
// one there; the index of the note afterwards, -1 when none is left.
int ZelAddAnnotation(int x, int y, unitptr icon);

// The Add Note command and its sticky action.
void ZelCmdAddNote(unitptr menu);
int FinishAddNote(EditorEvent* ev, void* box);

#endif
