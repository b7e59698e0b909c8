/* vok_dialog.h: dialog (input) windows and their format language.
 * Included by vok.h after the core section. */
#ifndef VOK_DIALOG_H
#define VOK_DIALOG_H

#include <stdio.h>

#ifdef __cplusplus
#define VOK_DLG_DEFAULT(v) = v
extern "C" {
#else
#define VOK_DLG_DEFAULT(v)
#endif

/* ---- the format language: scanners and entry counts -------------------- */

/* Scans txt for the next "%[n1[:n2[:n3[:n4]]]]<letter>" whose letter is in
 * letters (bytes; 0xA7 counts as a letter). Returns a pointer to that letter,
 * a pointer to a bare '%' whose letter is not in the set, or a pointer to the
 * terminating 0 at the end. count gets the numbers written (up to four values
 * are stored); every out-pointer may be null. Go on with the result + 1. */
const char* vok_options(const char* txt, const char* letters, int* count, float* v1, float* v2,
                        float* v3, float* v4);

/* The next directive of letters at *pos: its letter (0 at the end), its
 * numbers in args (argc of them, at most four); *pos moves behind it. */
char parsefield(const char** pos, const char* letters, int* argc, float args[4]);

/* 1 when fmt is a well-formed dialog format; else 0 and a message in err. */
int vok_fmt_check(const char* fmt, char* err, int errlen);

/* Entries of a format: numeric value pins, text fields and the output field
 * of the first text. Returns the number of entries, -1 for a malformed format. */
int vok_fmt_count(const char* fmt, int* numeric, int* texts, int* text_start);

/* ---- expressions -------------------------------------------------------- */

/* Evaluates an arithmetic expression: numbers, + - * / ^, unary signs,
 * parentheses, comparisons < <= > >= == != (1 or 0), abs sqrt exp log log10
 * sin cos tan asin acos atan atan2 pow min max floor ceil int round, pi and e.
 * Nonzero on success with the value; 0 on failure, vok_eval_error() says why. */
int vok_eval_expr(const char* txt, float* value);

/* The same grammar read from txt up to a character of stops (outside
 * parentheses) or the first character that cannot continue the expression;
 * *end = txt when nothing was read. */
double vok_expr_to_double(const char* txt, char** end, const char* stops);

/* Why the last vok_eval_expr / vok_expr_to_double of this thread failed. */
const char* vok_eval_error(void);

/* The editor's finder of the first "$"/"@" variable reference: returns 1 with
 * the span [*start, *end) of the reference, else 0. A text with a reference
 * does not evaluate (the editor substitutes first). */
void vok_set_zel_varfinder(int (*fn)(const char* txt, int* start, int* end));

/* Value of a blank optional entry (g, G, j, J). */
extern const float VOK_BLANK_ENTRY;

/* Input filter: called for every typed entry text with the slot letter; a
 * nonzero answer accepts the text and *value. Returns the previous filter. */
typedef int (*vok_inputfilter_fn)(const char* txt, char slot, float* value);
void* set_vok_inputfilter(vok_inputfilter_fn fn, void* unused VOK_DLG_DEFAULT(0));

/* The runtime's own filter: f: non-blank, evaluated; g: blank gives
 * VOK_BLANK_ENTRY, else as f; i: evaluated to a whole number; j: blank gives
 * VOK_BLANK_ENTRY, else as i; other letters accepted unchanged. */
int vok_default_filter(const char* txt, char slot, float* value);

/* Hide widths of integer and float entries (kept for the editor). */
extern int VOK_I_HIDEWID;
extern int VOK_F_HIDEWID;

#ifdef __cplusplus
}
#endif

#endif /* VOK_DIALOG_H */
