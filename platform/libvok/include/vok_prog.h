/* vok_prog.h: program units, the program interpreter and class-library import. */
#ifndef VOK_PROG_H
#define VOK_PROG_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- class libraries ----------------------------------------------------------- */

/* Records an exception of the interpreted program that called the running wrapper
 * and returns; the wrapper then returns at once with its error value. Kinds:
 * "badarg", "badop", "badarg:value", "badarg:array:dim", "badarg:index", ... */
void prog_throw(const char* kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/* A library of that name is part of the process (a loaded folder library):
 * "#import <name>" reads its tables from the process instead of opening a file. */
void vok_prog_def_builtin_lib(const char* name);

#ifdef __cplusplus
}
#endif

#endif /* VOK_PROG_H */
