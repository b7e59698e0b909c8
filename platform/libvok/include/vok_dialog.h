/* vok_dialog.h: dialog (input) windows and their format language.
 * Included by vok.h after the core section. */
#ifndef VOK_DIALOG_H
#define VOK_DIALOG_H

#include <stdio.h>

#include "vok_core.h"

#ifdef __cplusplus
#define VOK_DLG_DEFAULT(v) = v
extern "C" {
#else
#define VOK_DLG_DEFAULT(v)
#endif

/* ---- the format language: scanners and entry counts -------------------- */

/* The next directive of letters at *pos: its letter (0 at the end), its
 * numbers in args (argc of them, at most four); *pos moves behind it. */
VOK_API char parsefield(const char** pos, const char* letters, int* argc, float args[4]);

/* 1 when fmt is a well-formed dialog format; else 0 and a message in err. */
VOK_API int vok_fmt_check(const char* fmt, char* err, int errlen);

/* Entries of a format: numeric value pins, text fields and the output field
 * of the first text. Returns the number of entries, -1 for a malformed format. */
VOK_API int vok_fmt_count(const char* fmt, int* numeric, int* texts, int* text_start);

/* ---- expressions -------------------------------------------------------- */

/* Evaluates an arithmetic expression: numbers, + - * / ^, unary signs,
 * parentheses, comparisons < <= > >= == != (1 or 0), abs sqrt exp log log10
 * sin cos tan asin acos atan atan2 pow min max floor ceil int round, pi and e.
 * Nonzero on success with the value; 0 on failure, vok_eval_error() says why. */
VOK_API int vok_eval_expr(const char* txt, float* value);

/* The same grammar read from txt up to a character of stops (outside
 * parentheses) or the first character that cannot continue the expression;
 * *end = txt when nothing was read. */
VOK_API double vok_expr_to_double(const char* txt, char** end, const char* stops);

/* Why the last vok_eval_expr / vok_expr_to_double of this thread failed. */
VOK_API const char* vok_eval_error(void);

/* The editor's finder of the first "$"/"@" variable reference: returns 1 with
 * the span [*start, *end) of the reference, else 0. A text with a reference
 * does not evaluate (the editor substitutes first). */
VOK_API void vok_set_zel_varfinder(int (*fn)(const char* txt, int* start, int* end));

/* Value of a blank optional entry (g, G, j, J). */
VOK_API extern const float VOK_BLANK_ENTRY;

/* The runtime's own filter of typed entry texts: f: non-blank, evaluated; g:
 * blank gives VOK_BLANK_ENTRY, else as f; i: evaluated to a whole number; j:
 * blank gives VOK_BLANK_ENTRY, else as i; other letters accepted unchanged.
 * Dialogs call the filter installed with set_vok_inputfilter (vok_core.h)
 * instead when there is one; an installed filter may call this one. */
VOK_API int vok_default_filter(const char* txt, char slot, float* value);


/* ---- dialog units ---------------------------------------------------------
 * A dialog (input window) is a unit made from a window specification
 * "<title> <x> <y> <w> <h>" (x, y the lower left corner; y <= 0 counts from
 * the top; '~' in the title is a blank) and a format. Its fields:
 *   input 0, pin 0: blocking mode 1-4 (1: exec waits for an action; 2, 3, 4:
 *     only while the pointer is in the window; 3 also returns when the
 *     pointer leaves; 4 returns only then); input 1, pin 0: enable (1) / 0.
 *   output fields 0 .. text start - 1: one float pin per value entry (letters
 *     bBcCdDsSiIjJfFgG) in format order; "%N<" sends later values to field N.
 *     Buttons read > 0 once pressed, toggles 0/1, a choice the value of its
 *     alternative, a blank g/j entry VOK_BLANK_ENTRY.
 *   output fields from the text start: one per text entry (iIjJfFgGtTmMA):
 *     pin 0 the text buffer, pins 1 and 2 floats kept with it (pin 2: the
 *     cursor position).
 * ctrl: W_OPEN, W_CLOSE, W_REDRAW, T_GETPINS (widgets from pins), T_SETPINS
 * (pins from widgets), W_GETWID. exec: one user action (modal until an R
 * button is pressed); in batch mode, or without a display, the next scripted
 * answer (vok_script_answer). */

VOK_API def_unittype* E_input_window(int src_line, const char* src_file, int flags, const char* spec,
                             const char* fmt, def_unittype* host);
/* The same as a display: the entries are input fields (numeric and text
 * inputs, then blocking mode and enable); exec shows the input values. */
VOK_API def_unittype* E_output_window(int src_line, const char* src_file, int flags, const char* spec,
                              const char* fmt, def_unittype* host);
VOK_API int vok_is_input_window_unit(const def_unittype* u);
/* A dialog that was never opened or run (no model) may give up its fields
 * and pins, keeping their values in a compact record: it is "cold", with no
 * fields (inp, out null, ninp, nout 0). Writing and reading its entries as
 * text, copies, moving, retitling, removal and the ctrl codes that need no
 * model (T_SETPINS, T_GETPINS, W_CLOSE, W_REDRAW) work on
 * the cold record; every other dialog call, and every call of the core that
 * reaches a unit's pins (VokOutStrCpy, vok_out_cell, mk_void_copy_of, ...),
 * makes the fields again with the same values first. Code that reads a
 * dialog's fields itself calls vok_dialog_pins first. Returns 1 when the
 * unit is cold (0: not a dialog, opened, run, or its pins were changed in
 * shape or joined). */
VOK_API int vok_dialog_drop_pins(def_unittype* w);
/* Makes the fields and pins of a cold dialog (nothing for any other unit);
 * returns w. */
VOK_API def_unittype* vok_dialog_pins(def_unittype* w);
VOK_API int vok_dialog_is_cold(const def_unittype* w);
/* Reading a dialog with or without its pins: the number of its entry fields
 * (nout of an input window, 0 of an output window) and the text of entry
 * field `field` (pin 0 of a text field; null for any other field). A cold
 * dialog's text lies in its record: read it before any other call on the
 * dialog, never write it. */
VOK_API int vok_dialog_entry_fields(const def_unittype* w);
VOK_API const char* vok_dialog_text(const def_unittype* w, int field);
/* An independent copy with the same specification, format and values. */
VOK_API def_unittype* copy_of_input_window(def_unittype* w, int a VOK_DLG_DEFAULT(0), int b VOK_DLG_DEFAULT(0),
                                   def_unittype* host VOK_DLG_DEFAULT(ROOT));
VOK_API const char* input_wdw_fmt(def_unittype* w);
VOK_API void vok_set_input_wdw_title(def_unittype* w, const char* title);
VOK_API int vok_input_window_is_open(def_unittype* w);
VOK_API void vok_move_input_window(def_unittype* w, int x, int y);

/* Widgets from pins: all entries (count < 0) or the first count value entries. */
VOK_API void vok_set_widgets(def_unittype* w, int count VOK_DLG_DEFAULT(-1));
/* Replaces the text of text entry text_field (1-based, as output field
 * text_start - 1 + text_field), growing the buffer. */
VOK_API void vok_input_wdw_strcpy(def_unittype* w, int text_field, const char* txt);
VOK_API void swap_wdw_qentries(def_unittype* a, def_unittype* b);
VOK_API void vok_copy_zoom_status(def_unittype* dst, def_unittype* src);
/* type 98 ('b') turns value entry `entry` into a toggle, 100 ('d') back. */
VOK_API void vok_change_button_type(int type, int flags, int entry, def_unittype* w);
VOK_API int vok_press_marked_button(char key, def_unittype* menu, int keycode);
VOK_API int vok_alt_cmd(def_unittype* menu);
VOK_API void vok_set_initial_token(const char* token, int entry);
VOK_API int vok_replace_region(def_unittype* w, const char* replacement);
VOK_API void vok_register_window2(def_unittype* w);
VOK_API void vok_but3_action_for_input_window(int (*fn)(def_unittype* icon), def_unittype* icon);
VOK_API void vok_disable_button_reset(int disable VOK_DLG_DEFAULT(1));
VOK_API void vok_mask_button(def_unittype* w, const char* label, int mask VOK_DLG_DEFAULT(1));
VOK_API void vok_disable_text_input(int disable VOK_DLG_DEFAULT(1));
VOK_API void vok_warp_to_button(const char* label, def_unittype* w);
VOK_API void vok_warp_pointer_to_button(const char* label, def_unittype* w);
/* Warping bits: 1 windows to pointer, 2 pointer to buttons, 4 standard
 * dialogs, 8 modify dialogs. */
VOK_API int vok_get_warping(int bits);
VOK_API void vok_add_warping(int bits);
VOK_API void vok_del_warping(int bits);
VOK_API void vok_set_text_focus(def_unittype* w, int entry);
VOK_API int vok_last_text_entry(def_unittype* w);
/* Ctrl-Q (and F1) in a dialog call fn with the word at the cursor (the title). */
VOK_API void vok_set_query_function(void (*fn)(const char* topic));

/* ---- boxes and viewers -------------------------------------------------- */

VOK_API def_unittype* vok_info_box(const char* txt);      /* text and an OK button */
VOK_API void vok_alert_box(const char* txt);              /* modal; batch: stderr, a warning */
VOK_API def_unittype* vok_choice_box(const char* txt);    /* the text's entries, then Cancel, Ok */
VOK_API def_unittype* view_text(const char* txt, const char* spec, int height, const char* fmt);
VOK_API def_unittype* view_file(FILE* fp, const char* spec, int height, const char* fmt);
VOK_API int vok_height_of_text_widget(def_unittype* w);

/* ---- entry values as text ------------------------------------------------
 * A block of lines "v <value>" per value entry and "t \"<text>\"" per text
 * entry, ended by a line "------". The reader takes exactly the entries the
 * window has and fails (an error, -1) when the block does not match. */
VOK_API int vok_fprintf_input_window(FILE* fp, int flags, def_unittype* w);
VOK_API int vok_fscanf_input_window(FILE* fp, int flags, def_unittype* w);
/* Lines "@<n>    = <value>" (texts in double quotes), then "------". */
VOK_API int vok_fprintf_input_window_var(FILE* fp, int flags, def_unittype* w);

/* ---- scripted answers (batch mode and tests) -----------------------------
 * The next execution of a dialog whose title matches the pattern ('*', '?',
 * "[..]", "[^..]") takes the answer: items "k=value" (k the entry number
 * counting every entry of the format, or a button label; value a number or a
 * text in double quotes), then the label or hot key of the button pressed
 * ("Ok", "Cancel", "Yes", "No" also name the closing pair). A dialog with no
 * answer left answers Cancel (an info box Ok) and counts a warning. */
VOK_API void vok_script_answer(const char* title_pattern, const char* answer);
VOK_API int vok_script_pending(void);
VOK_API int vok_script_unanswered(void);
VOK_API void vok_script_clear(void);

/* Hide widths of integer and float entries (kept for the editor). */
VOK_API extern int VOK_I_HIDEWID;
VOK_API extern int VOK_F_HIDEWID;

#ifdef __cplusplus
}
#endif

#endif /* VOK_DIALOG_H */
