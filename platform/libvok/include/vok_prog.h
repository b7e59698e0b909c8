/* vok_prog.h: program units, the program interpreter and class-library import. */
#ifndef VOK_PROG_H
#define VOK_PROG_H

#if __has_include("vok_core.h")
#include "vok_core.h"
#endif

#ifndef VOK_API
#define VOK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef VOK_CORE_H
/* ---- program units -------------------------------------------------------------- */

/* A unit running a program. The rows X, Y, Z, T of the older interface have
 * the counts nX..nT and one kind character each in `kinds`, from "io.[]":
 * 'i' float input, 'o' float output, '[' text input, ']' text output, '.'
 * internal (no pin, no variable). The program's methods add the pins of their
 * parameters: the first method's to the unit itself, every further method's
 * to a sub-unit named after the method. The first sub-unit is a container that
 * hosts the units the program's objects make. The unit's exec runs the first
 * method; its sub-units are not run by the queue walk. Null on compile errors: then
 * vok_prog_errors() is nonzero and prog_error_position() gives the position
 * of the first error. INIT (-7) initialises the program again, RESET (-21)
 * resets it. */
VOK_API def_unittype *prog_unit(int nX, int nY, int nZ, int nT, const char *kinds,
                                const char *program, def_unittype *host);
VOK_API int vok_prog_errors(void);      /* the last compile had errors */
VOK_API int prog_error_position(void);  /* character offset of its first error */
VOK_API int vok_is_prog_unit(const def_unittype *u);

/* The program data of a program unit, and its methods. The help texts are
 * indexed by input (output) field of the method's unit; null when none. */
VOK_API void *vok_prog_data_of(def_unittype *u);
VOK_API int num_prog_methods_of(void *data);
VOK_API const char *prog_method_name(void *data, int method);
VOK_API int prog_method_num_inputs(void *data, int method);
VOK_API int prog_method_num_outputs(void *data, int method);
VOK_API const char *prog_method_inp_help(void *data, int method, int field);
VOK_API const char *prog_method_out_help(void *data, int method, int field);

/* The program unit whose program is running in this thread (the caller of a
 * class-library wrapper), or null. */
VOK_API def_unittype *vok_prog_host(void);
VOK_API def_unittype *vok_my_prog_unit(void);

/* ---- objects of class libraries in runtime windows ------------------------------ */

/* Registers an object in the runtime window named by `window` (a title, or
 * "VOK:title x y w h"); a window of that title is opened when none exists,
 * with its data rectangle on its pixels. The runtime calls draw(obj) whenever
 * the window is redrawn and interact(x, y, buttons, obj) for the mouse events
 * of the window (X pixel coordinates, three button states; 1: changed or
 * consumed, and the window is redrawn), with the window current and the
 * registering program unit as vok_my_prog_unit(). Returns the window id, or
 * VOK_NO_WINDOW (-999). */
VOK_API int vok_add_cb(const char *window, void (*draw)(void *obj),
                       int (*interact)(int xPix, int yPix, int *buttons, void *obj), void *obj);
VOK_API void vok_rm_cb(void *obj);          /* unregisters; the window is redrawn */
VOK_API void vok_redraw_obj(void *obj);     /* redraws the window obj is registered in */
/* Mouse events of a window that another unit opened reach its objects. */
VOK_API void vok_allow_callback_for_window(int id);
VOK_API void vok_redraw_cb_for(const char *title); /* redraws a window that holds objects */
/* During a callback, the host of the program unit that registered the object
 * (callback units are looked up there); else the running program's host. */
VOK_API def_unittype *vok_get_cb_host(void);
#endif

/* ---- class libraries ----------------------------------------------------------- */

/* Records an exception of the interpreted program that called the running wrapper
 * and returns; the wrapper then returns at once with its error value. Kinds:
 * "badarg", "badop", "badarg:value", "badarg:array:dim", "badarg:index", ... */
VOK_API void prog_throw(const char* kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/* A library of that name is part of the process (a loaded folder library):
 * "#import <name>" reads its tables from the process instead of opening a file. */
VOK_API void vok_prog_def_builtin_lib(const char* name);

/* A shared library (a dlopen handle) that is still in use: the number of
 * values on pins whose registered type has its hooks in the library, and of
 * programs compiled against a class library of it and objects of its classes
 * that live. Its code must stay loaded while this is not 0. */
VOK_API int vok_library_in_use(void* handle);
/* Drops what the interpreter keeps of the class libraries in that library
 * (their tables, the pin types it registered with their hooks) before the
 * library is closed; what is still in use is kept. */
VOK_API void vok_forget_library(void* handle);

#ifdef __cplusplus
}
#endif

#endif /* VOK_PROG_H */
