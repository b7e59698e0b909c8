// Notes of a container: the annotation unit with its record, the ANNOTATIONS
// block of the circuit file, the quoted text lines, the frame and drawing of
// a note, and carrying notes between icons.
#ifndef ZEL_CANVAS_ANNOTATIONS_H
#define ZEL_CANVAS_ANNOTATIONS_H

#include <cstdint>
#include <cstdio>

#include "zel_plugin.h"

// Attribute bits of a note.
enum : uint32_t {
  ZEL_NOTE_ALIGN = 0x003,      // 0 right, 1 center, 2 left
  ZEL_NOTE_PLACE = 0x00c,      // >> 2: 0 horiz, 1 below, 2 above
  ZEL_NOTE_LENGTH = 0x030,     // >> 4: 0 short, 1 medium, 2 long, 3 none
  ZEL_NOTE_BULLET = 0x040,
  ZEL_NOTE_SELECTED = 0x080,
  ZEL_NOTE_CCOMMENT = 0x100,
  ZEL_NOTE_NOPOINTER = 0x200,
  ZEL_NOTE_COMMAND = 0x400,
  ZEL_NOTE_HIGHLIGHT = 0x800,
};

// The notes of one annotation unit; the five arrays always hold n elements.
struct AnnotationRecord {
  int32_t n;
  int32_t* x;         // anchor points, circuit coordinates
  int32_t* y;
  uint32_t* attr;     // ZEL_NOTE_* bits
  char** title;       // owned; lines separated by '\n'
  char** comment;     // owned
  unitptr unit;       // the annotation unit
  int32_t current;    // note the pointer hit last
  int32_t highlight;  // colour of a highlighted note with a pointer line
};

// The circuit reader's state the notes reader follows (owned by the reader).
extern int giNewFormat;
float ZelXStretchFactor();

AnnotationRecord* ZelAnnotationRecord(unitptr unit);
// Resizes the five arrays to n notes (new ones empty; texts beyond n are freed).
void realloc_annotation_var(int n, AnnotationRecord* rec);
// Appends a note with copies of the texts; its index.
// Note coordinates are kept within +-kZelNoteCoordLimit, so that the frames,
// pointers and scaled drawing positions computed from them stay in range.
constexpr int kZelNoteCoordLimit = 1 << 24;
int ZelNoteCoordinate(double v);
int ZelAppendNote(AnnotationRecord* rec, int x, int y, uint32_t attr, const char* title, const char* comment);
// Deletes note i, moving the last note into its slot; 0 for a bad index.
int remove_annotation(int i, AnnotationRecord* rec);
void setAnnotationAttributes(int alignment, int placement, int length, int bullet, int cComment, int i,
                             AnnotationRecord* rec);
// A title after its leading '>' characters.
const char* ZelNoteKeywordStart(const char* title);
int ZelNoteTitleBegins(const char* title, const char* keyword);

unitptr annotation_unit(unitptr host);
int ZelIsAnnotationUnit(const def_unittype* unit);
unitptr ZelAnnotationUnitOf(unitptr icon);
int ZelGetNumAnnotationsInQueue(unitptr icon);
int exec_annotation_unit(unitptr unit);
int remove_annotation_unit(unitptr unit);
int adapt_annotation_unit(unitptr unit);
int ctrl_annotation_unit(int code, unitptr unit);
// The ANNOTATIONS block. The reader answers 0, or -1 after a malformed or
// truncated block (reported).
int save_annotation_unit(FILE* stream, unitptr unit);
int load_annotation_unit(FILE* stream, unitptr host);

// Quoted text lines: each line in double quotes, '"' and '\' escaped, lines
// after the first indented; the reader answers a new text (never null).
void aux_write_text_lines(FILE* stream, int indent, const char* text);
char* aux_read_text_lines(FILE* stream, const char* first);

// Frame of note i for text (null: its title); returns the pointer direction
// (0 none, 1 right, 2 left, 3 down, 4 up; negative for a point anchor).
int getAnnoteFrameOrBoundingBox(int* x0, int* y0, int* x1, int* y1, int* pointer, int i, AnnotationRecord* rec,
                                const char* text);
// The text a note shows (command notes without their keyword).
const char* ZelAnnotationShownText(int i, AnnotationRecord* rec);
void draw_annotation1(int i, AnnotationRecord* rec, int colour);
void setAnnotationHighlight(int on, int i, AnnotationRecord* rec);
// The note whose text or anchor (x, y) hits, in index order: zone 1 text,
// 2 anchor; -1 when none.
int ZelAnnotationHit(int x, int y, AnnotationRecord* rec, int* zone);

unitptr ZelCopyOfAnnotationUnit(unitptr unit, unitptr newIcon);
int ZelMoveAllAnnotations(unitptr icon, unitptr destination);
int ZelMoveAnnotations(unitptr icon, unitptr destination);
int ZelCopySelectedAnnotations(unitptr icon, unitptr destination);
void ReplaceVarsByValuesForAnnotation(const char* prefixes, unitptr unit);

// The manual note of an icon as "#@" comment lines; 1 written, 0 none.
int PrependManpage(FILE* stream, unitptr icon);
// Manual notes of an icon as comments of generated code: their titles
// (withText 0) or their texts.
void ZelPrintManText(FILE* stream, int withText, unitptr icon);
// C-Comment notes of an annotation unit as one comment block: those lying on
// the icon, or with no icon those lying on none of the container's icons.
void ZelPrintAnnotations(FILE* stream, const char* indent, unitptr unit, unitptr icon);
// The title of the first note lying on field k of the side (0 input, 1
// output) of a container icon, as the Circuit window would show it; none
// unless the Circuit window is the current one and the icon has notes.
const char* ZelTitleOfAnnotationForField(int k, int side, unitptr icon);
// The box a note covers with its anchor and pointer, circuit coordinates.
void ZelAnnotationBoundingBox(int i, AnnotationRecord* rec, const char* text, int* x0, int* y0, int* x1, int* y1);
// The PostScript twin of note i with the text as drawn (none: the title),
// or its share of the drawing's box while the runtime measures.
void ps_draw_annotation(int i, AnnotationRecord* rec, const char* text);
// The HTML notes page of an annotation unit: per note an anchor
// "annotation-%d", the bold title and the comment.
void ZelHTMLDocAnnotationUnit(FILE* stream, const char* bgcolor, unitptr unit);
// Image-map areas of the notes for a picture height pixels high.
void ZelAddAreaTagsForAnnotation(FILE* stream, int height, const char* href, unitptr unit);

#endif
