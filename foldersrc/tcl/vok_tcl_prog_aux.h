/* vok_tcl_prog_aux.h: the interface of a Tcl program unit.
 *
 * The records of a unit and of its methods; the tokenizer and parser of the
 * declaration head of a script; the split of the script body into the part
 * run once and the part run at every execution; the pin descriptors of a
 * method; the command libraries named by "#loadlib"; and the walks over the
 * unit's Tk windows: named drawing areas, mapping, the modal wait and the
 * window-status block.
 *
 * Everything works on the unit record in gpVar. One thread, one head at a
 * time: the tokenizer and parser state is process-wide. */
#ifndef ZEL_VOK_TCL_PROG_AUX_H
#define ZEL_VOK_TCL_PROG_AUX_H

#include <stdio.h>

#include <tcl.h>
#include <tk.h>

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TCL_PROG_MAX_METHODS 25   /* methods of a unit, "main" included */
#define TCL_PROG_MAX_ENTRIES 100  /* pin fields on each side of a method */
#define TCL_PROG_MAX_NAME 499     /* characters of a variable name */

/* ---- records -------------------------------------------------------------- */

/* One method: its interface and the unit whose pins it uses. An entry is one
 * pin field: kind 's' scalar group, 'f' float vector, 't' text. */
typedef struct tcl_method_t {
  char *pcName;                                /* method name (owned) */
  int nInp;                                    /* input entries */
  int nOut;                                    /* output entries */
  int aiInpDim[TCL_PROG_MAX_ENTRIES];          /* dimension of each input entry */
  int aiOutDim[TCL_PROG_MAX_ENTRIES];          /* dimension of each output entry */
  char acInpKind[TCL_PROG_MAX_ENTRIES + 1];    /* kind letter of each input entry */
  char acOutKind[TCL_PROG_MAX_ENTRIES + 1];    /* kind letter of each output entry */
  int aiInpNames[TCL_PROG_MAX_ENTRIES];        /* names of each input entry */
  int aiOutNames[TCL_PROG_MAX_ENTRIES];        /* names of each output entry */
  char **appcInpNames[TCL_PROG_MAX_ENTRIES];   /* the names (owned lists of owned texts) */
  char **appcOutNames[TCL_PROG_MAX_ENTRIES];
  unitptr uPinUnit;                            /* unit whose pins the method uses */
  int iIterator;                               /* 1: the method executes its operands */
} tcl_method_t;

/* One Tcl unit (owned by its main unit, shared by its method sub-units). */
typedef struct tcl_prog_t {
  int nMethods;              /* methods in the table (1 after the set-up) */
  int iCurrentMethod;        /* method being executed; 0 outside method calls */
  tcl_method_t **apMethods;  /* table of TCL_PROG_MAX_METHODS; entry 0 is "main" */
  char *pcScript;            /* script run at every execution (owned) */
  char *pcRunOnce;           /* script run once at construction (owned) */
  Tcl_Interp *interp;        /* the unit's interpreter */
  Tk_Window tkMain;          /* its Tk main window "." */
} tcl_prog_t;

/* ---- process-wide state ------------------------------------------------------ */

extern tcl_prog_t *gpVar;               /* the unit record worked on */
extern tcl_method_t *gpCurrentMethod;   /* method receiving declarations (null: none) */
extern int giSingleScalarCanBeAdded;    /* a following single scalar joins the last entry */
extern int giNoErrors;                  /* 1 while no syntax error is recorded */
extern char *gpcErrorMsg;               /* recorded error text after CompError(0) */
extern int giVerbose;                   /* reports of #loadlib */
extern int giExit;                      /* set by the Tcl command exit */

/* ---- tokenizer ------------------------------------------------------------------ */

/* Non-empty text: starts it (null result). Null: the next token, an undone
 * one first; "" at the end of the text. Empty text: the text consumed so far,
 * up to where the first undone token begins. Tokens stay valid for two more
 * tokens. */
const char *gettok(const char *text);
/* Puts the last token back; at most two in a row. */
void ungettok(void);

/* ---- head parser -------------------------------------------------------------------- */

/* Takes the next token: 1 when it is `word`, else puts it back (at the end
 * of the text with "unexpected end" recorded) and answers 0. */
int CompToken(const char *word);
/* Records the first error message; always 0. Null: gpcErrorMsg gets the
 * recorded text ("" when none). */
int CompError(const char *message);
/* Parses the head of script into gpVar. Returns where the per-execution
 * script begins and a new text of the run-once script in *runOnce; on a
 * syntax error null, with a new error text in *errorText. */
char *CompInterfaceDef(char *script, char **runOnce, char **errorText);

/* ---- interface records and queries ----------------------------------------------------- */

/* A new method of that name ("main" when none), not yet in a table. */
tcl_method_t *new_method(const char *name);
void free_tcl_method_t(tcl_method_t *method);
/* An entry of the current method: 1 added, 0 its side is full. */
int add_input_variable(const char *name, int dimension, char kind, const char *initialValue);
int add_output_variable(const char *name, int dimension, char kind, const char *initialValue);

int num_tcl_methods_of(const tcl_prog_t *record);
int num_tcl_inputs_of(int method, const tcl_prog_t *record);
int num_tcl_outputs_of(int method, const tcl_prog_t *record);
const char *name_of_tcl_method(int method, const tcl_prog_t *record);
/* One new descriptor text per entry ("s3", "f5", "t20t20"); null without
 * entries. The caller frees the texts and the array. */
char **vok_tcl_inpdesc_of(int method, const tcl_prog_t *record);
char **vok_tcl_outdesc_of(int method, const tcl_prog_t *record);
void vok_tcl_free_desc(int n, char **desc);
void print_interface(const tcl_prog_t *record);

/* ---- command libraries ------------------------------------------------------------------- */

void *OpenSharedLibrary(const char *name);
/* Registers the commands of the library's TCL_COMMANDS table in gpVar's
 * interpreter; the number registered. */
int LoadSharedLibrary(const char *name);

/* ---- Tk windows ----------------------------------------------------------------------------- */

/* Registers the command named_area in gpVar's interpreter for the unit. */
void tcl_add_named_area_command(unitptr unit);
void tcl_enable_backingstore(const char *paths);
void tcl_map_with_children(const char *paths, int map);
int exists_mapped_window(const char *paths);
/* Pending Tcl and Tk events, without waiting. */
void tcl_do_initialization_events(void);
/* While a window of "." is mapped: events until exit (or Esc). */
void try_main_event_loop(void);
/* The entries of the window trees (no markers); reads entries up to
 * "__END__" and applies them. */
void tcl_save_window_status(FILE *fp, const char *paths);
void tcl_load_window_status(FILE *fp, const char *paths);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_TCL_PROG_AUX_H */
