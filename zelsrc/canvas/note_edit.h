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

// The pointer actions the adapt method of an annotation unit registers:
// on a note's text (edit it, or hand a command note to its parser) and on its
// anchor (drag it, or delete it with button 1 while 'd' is held).
int AnnotationEditAction(EditorEvent* ev, void* data);
int DragOrDeleteAction(EditorEvent* ev, void* data);
// Deletes note i and redraws its region; 1 when there was such a note.
int remove_annotation_and_redraw(int i, AnnotationRecord* rec);
// Redraws the region of note i, widened by 10 and by its pointer length.
void redraw_annotation_region(int i, AnnotationRecord* rec);

// Selection: notes whose anchor lies strictly inside the rectangle are
// selected, all others deselected; the number of notes that changed.
int ZelSelectAnnotationsInRegion(int x0, int y0, int x1, int y1, unitptr unit);
// Moves the selected notes, their anchors kept 5 inside xmax and ymax; 1 when
// a note moved.
int ZelTranslateSelectedAnnotations(int dx, int dy, int xmax, int ymax, unitptr unit);
// Deselects the notes of the icon, redrawn when redraw is set.
void ZelDeselectAnnotations(unitptr icon, int redraw);

// The Add Note command and its sticky action.
void ZelCmdAddNote(unitptr menu);
int FinishAddNote(EditorEvent* ev, void* box);

#endif
