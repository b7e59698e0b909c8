/* zel_plugin.h: the interface between the editor zel and its folder libraries.
 *
 * A folder library zel_<folder>.so exports plain C records that the editor
 * looks up by name after dlopen(RTLD_LAZY | RTLD_GLOBAL):
 *   Zel_V_of_<folder>        version record (ZelVersionRecord)
 *   gasIconsOfFolder_<folder> icon table (ZelIconRow[], ended by a row whose
 *                            definition is null)
 *   gsFolder_<folder>        folder record (ZelFolderRecord)
 *   ICONDEF_<icon>           one icon definition (VokIconDef_) per icon
 *   _ZelInit_<folder>, _ZelFini_<folder>  optional, void (void)
 * The library does not link the runtime or the editor: libvok and the
 * editor's exports below are resolved from the editor's process. */
#ifndef ZEL_PLUGIN_H
#define ZEL_PLUGIN_H

#include "vok.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZEL_PLUGIN_API __attribute__((visibility("default")))

/* The version text every folder carries in both words of its version record. */
#define ZEL_VERSION_TEXT "7.9 17/07/02 ZV"

/* ---- icon definitions --------------------------------------------------- */

typedef struct VokIconDef_ VokIconDef_;

/* Constructor: (value entries of the creation dialog less the closing pair,
 * output fields of the dialog less one, the definition, the host's unit);
 * returns the new functional unit or null. */
typedef unitptr (*ZelIconConstructor)(int entries, int fields, VokIconDef_ *def, unitptr host);
/* Second-dialog function: the same arguments with the existing unit; applies
 * the Parameters dialog to it. */
typedef int (*ZelIconParameterFn)(int entries, int fields, VokIconDef_ *def, unitptr unit);
/* Hook called before the creation dialog is shown, with the dialog unit. */
typedef int (*ZelIconDialogHook)(int entries, int fields, VokIconDef_ *def, unitptr dialog);

/* ICONDEF_<icon>: eight pointer-sized words. */
struct VokIconDef_ {
  void *rt;                   /* the editor's run-time record of the type; 0 in the library */
  ZelIconConstructor fun1;    /* constructor _fun1_<icon>; 0 for icons of folder directories */
  ZelIconParameterFn fun2;    /* second-dialog function _fun2_<icon> */
  const char *fmt1;           /* creation dialog format */
  const char *fmt2;           /* second (Parameters) dialog format */
  const char *label;          /* icon label, '|' breaks the line, at most 19 characters */
  const char *manpage;        /* manual page name */
  ZelIconDialogHook hook;     /* called before the creation dialog, or 0 */
};

/* ---- folder records ----------------------------------------------------- */

/* One row of gasIconsOfFolder_<folder>. */
typedef struct ZelIconRow {
  const char *folder;         /* the folder's name */
  const char *icon;           /* the icon type name (ICONDEF_<icon>) */
  VokIconDef_ *def;           /* its definition; null ends the table */
  void *reserved;             /* 0 in every table; copied, never interpreted */
  struct ZelIconRow *next;    /* 0 in the tables; the editor links the rows */
} ZelIconRow;

/* gsFolder_<folder>: {0, "<folder>", gasIconsOfFolder_<folder>}. */
typedef struct ZelFolderRecord {
  void *info;                 /* 0 in the library; the editor's folder information */
  const char *name;           /* folder name */
  ZelIconRow *rows;           /* first icon row */
} ZelFolderRecord;

/* Zel_V_of_<folder>: the editor and runtime versions the library was built for. */
typedef struct ZelVersionRecord {
  const char *zel;            /* ZEL_VERSION_TEXT */
  const char *vok;            /* ZEL_VERSION_TEXT */
} ZelVersionRecord;

/* ---- the editor's exports ------------------------------------------------
 * The current dialog is the one the editor made current before it called the
 * constructor or the second-dialog function. Value entries count the
 * integer, float, choice and button entries in format order; text entries
 * the text fields and the integer and float fields. No bounds checks. */

ZEL_PLUGIN_API int IVAL(int i);    /* value entry i, truncated toward zero */
ZEL_PLUGIN_API float FVAL(int i);  /* value entry i */
/* Text entry i with container variables ('@' and '$' references) replaced;
 * the text lives in one of ten rotating buffers: copy it before ten further
 * calls. Never freed by the caller. */
ZEL_PLUGIN_API char *TVAL(int i);
ZEL_PLUGIN_API int HASVAR(int i);  /* 1 when text entry i holds '$' or '@' */
/* TVAL of a given dialog window. */
ZEL_PLUGIN_API extern char *(*pcTVAL)(unitptr dialog, int i);

/* Records one line of generated code for the unit being made (at most 1998
 * characters are kept). */
ZEL_PLUGIN_API extern char *(*SRCLINE)(const char *fmt, ...);
/* Registers a method icon form (and an optional parameter dialog with its
 * function) for a method of the class unit being made; at most 100 per
 * constructor call. */
ZEL_PLUGIN_API void zel_iconform_for_method(const char *method, const char *fmt,
                                            ZelIconParameterFn param_fn, const char *param_fmt);
/* The array_of unit (the runtime's array_of with the editor's control
 * method, which builds the elements from the operand's icon). */
ZEL_PLUGIN_API unitptr zel_array_of(int ndims, int *dims, const char *options, unitptr host);
/* Asks for the creation dialog again after the constructor returns. */
ZEL_PLUGIN_API void zel_request_retry(void);

/* Pin help texts of the unit being made: SET_INFO_FOR_METHOD selects the
 * method (null: the unit itself) the following texts belong to. */
ZEL_PLUGIN_API void SET_INFO_FOR_METHOD(const char *method);
ZEL_PLUGIN_API void INFO_FOR_INP(int pin, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
ZEL_PLUGIN_API void INFO_FOR_OUT(int pin, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

/* Window placement: writes into dst the window specification of a window
 * the unit being made opens: "VOK:<name> x y w h" ("VOK:<name> x y w" when
 * h is 0), the title with its blanks as '~' (a blank title: the icon's
 * label and serial number); x = y = 0 asks the editor for the place. dst
 * must hold ZEL_WINDOW_PLACEMENT_MAX bytes. Returns dst. */
#define ZEL_WINDOW_PLACEMENT_MAX 360
ZEL_PLUGIN_API extern char *(*zel_window_placement)(char *dst, const char *title, int x, int y, int w, int h);

/* The first listed row, in folder order, that holds old_row's definition
 * takes new_row's definition. */
ZEL_PLUGIN_API void RedefineIcon(ZelIconRow *old_row, ZelIconRow *new_row);

/* PostScript output of the editor: the stream while an EPS drawing is written,
 * and the measuring-pass mark; written by the runtime only. */
ZEL_PLUGIN_API extern FILE *fpPostScript;
ZEL_PLUGIN_API extern int giFindPSDimensions;

#ifdef __cplusplus
}

#include <exception>
#include <type_traits>
#include <utility>

/* ---- C++ plug-ins --------------------------------------------------------
 * Rule of the boundary: no C++ exception leaves a constructor (_fun1_), a
 * second-dialog function (_fun2_), a dialog hook or a unit method (exec,
 * adapt, ctrl, load, save, remove). The editor and the runtime call them
 * through the C records above, across C frames. A C++ plug-in wraps each
 * such body in one of these guards:
 *
 *   static unitptr _fun1_blur(int e, int f, VokIconDef_ *d, unitptr host) {
 *     return zel_plugin_guard("blur", nullptr, [&] { return make_blur(host); });
 *   }
 *   static int exec_blur(unitptr u) {
 *     return zel_plugin_guard_exec("badarg", u->name, [&] { return run_blur(u); });
 *   }
 *
 * The editor and the runtime also catch at their call sites, as a last
 * resort only: an exec method's exception becomes the runtime exception
 * "C++", any other's a warning, and the circuit stays usable. */

/* Constructors, second-dialog functions, dialog hooks and the adapt, ctrl,
 * load, save and remove methods: an exception is reported as the warning
 * "<where>: <what>" and `failed` is returned (null for a constructor: the
 * unit is not made). The result type is R when given
 * (zel_plugin_guard<unitptr>(...)), else the body's. */
template <class R = void, class F,
          class Result = std::conditional_t<std::is_void_v<R>, decltype(std::declval<F &>()()), R>>
inline Result zel_plugin_guard(const char *where, std::type_identity_t<Result> failed, F &&body) noexcept {
  try {
    return body();
  } catch (const std::exception &e) {
    vok_warning("%s: %s\n", where ? where : "plug-in", e.what());
  } catch (...) {
    vok_warning("%s: unknown C++ exception\n", where ? where : "plug-in");
  }
  return failed;
}

/* Exec methods: an exception becomes the runtime exception `kind` with the
 * text "<where>: <what>", so exception handlers and the error report see it
 * with the failing unit; the result is VOK_EXEC_EXCEPTION. */
template <class F>
inline int zel_plugin_guard_exec(const char *kind, const char *where, F &&body) noexcept {
  try {
    return body();
  } catch (const std::exception &e) {
    return vok_throw(kind, "%s: %s", where ? where : "plug-in", e.what());
  } catch (...) {
    return vok_throw(kind, "%s: unknown C++ exception", where ? where : "plug-in");
  }
}

#endif

#endif /* ZEL_PLUGIN_H */
