/* vok_tcl_prog.h: the unit tcl_prog, a Tcl/Tk script run as a unit.
 *
 * The head of the script declares the unit's pins and further methods (see
 * vok_tcl_prog_aux.h); every unit has its own Tcl interpreter with Tk. An
 * execution copies the input pins into global Tcl variables, evaluates the
 * script, waits in the Tk event loop while one of its windows is shown and
 * copies the output variables back to the output pins. Each further method
 * is a named method sub-unit that calls the Tcl procedure of its name. */
#ifndef ZEL_VOK_TCL_PROG_H
#define ZEL_VOK_TCL_PROG_H

#include "vok_tcl_prog_aux.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The unit under host, or null (illegal host, no interpreter, a syntax error
 * of the head, no unit made). */
ZEL_PLUGIN_API unitptr vok_tcl_prog(const char *script, unitptr host);
/* 1 when u is a tcl_prog unit. */
ZEL_PLUGIN_API int vok_is_tcl_prog(unitptr u);

/* The operand dispatcher behind exec_opnd, adapt_opnd, init_opnd,
 * reset_opnd (kinds 0 to 3) and exec_opnds (kind 4). */
typedef int (*tcl_vok_instruction_fn)(int kind, int argc, char **argv, tcl_prog_t *record);
extern tcl_vok_instruction_fn gpVokInstruction;
extern int giWarnAboutMissingOperands;
int vok_instruction(int kind, int argc, char **argv, tcl_prog_t *record);
void tcl_set_vok_instruction(tcl_vok_instruction_fn fn);
void tcl_set_var(tcl_prog_t *record);

/* Interpreter, Tk main window, method table and commands: 1 done. */
int init_tcl_interpreter(tcl_prog_t *record);
/* Pins of the method's current pin unit to Tcl, and back. */
void tcl_begin(int method, tcl_prog_t *record);
void tcl_end(int method, tcl_prog_t *record);

int exec_tcl_prog(unitptr u);
int adapt_tcl_prog(unitptr u);
int ctrl_tcl_prog(int code, unitptr u);
int load_tcl_prog(FILE *fp, unitptr u);
int save_tcl_prog(FILE *fp, unitptr u);
int remove_tcl_prog(unitptr u);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_TCL_PROG_H */
