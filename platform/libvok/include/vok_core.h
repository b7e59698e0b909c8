/* vok_core.h: the headless core of libvok.
 * Units and their queues, fields, pins and pin types, joins, execution and
 * control, exceptions, messages, data files and name substitution, locks,
 * thread boxes and idle tasks. Included by vok.h; plain C records.
 *
 * Unit, field and pin records come from the runtime's pools and are
 * released by it alone (remove_unit, rm_f, rm_p); field arrays, pin arrays
 * and pin values come from malloc and are released with free: callers may
 * realloc field and pin arrays. */
#ifndef VOK_CORE_H
#define VOK_CORE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
#define VOK_DEFARG(v) = v
extern "C" {
#else
#define VOK_DEFARG(v)
#endif

/* Marks every name of the runtime's interface: libvok exports these and
 * nothing else. */
#ifndef VOK_API
#define VOK_API __attribute__((visibility("default")))
#endif

/* ------------------------------------------------------------------ */
/* Records                                                              */
/* ------------------------------------------------------------------ */

typedef struct def_unittype def_unittype;
typedef def_unittype *unitptr;
typedef struct vok_field vok_field;
typedef struct vok_pin vok_pin;
struct winfo; /* window record, defined by the window module */

/* Unit methods. An operator (nopnd > 0 and an exec that is none of the
 * runtime's registered kinds) keeps an iterator in the exec slot; see
 * VOK_ITERATOR. */
typedef int (*vok_exec_fn)(def_unittype *u);
typedef int (*vok_remove_fn)(def_unittype *u);
typedef int (*vok_adapt_fn)(def_unittype *u);
typedef int (*vok_ctrl_fn)(int code, def_unittype *u);
typedef int (*vok_load_fn)(FILE *fp, def_unittype *u);
typedef int (*vok_save_fn)(FILE *fp, def_unittype *u);
typedef def_unittype *(*vok_iterator_fn)(void *value, def_unittype *u);

#define VOK_UNIT_NAME_LEN 24 /* bytes of the name, NUL included */

/* The unit record. Fields up to `flags` keep this order; new fields are
 * only ever appended at the end. */
struct def_unittype {
  vok_field **inp;        /* input field array (malloc) */
  vok_field **out;        /* output field array (malloc) */
  int32_t ninp;           /* number of input fields */
  int32_t nout;           /* number of output fields */
  def_unittype *host;     /* host unit; null only for ROOT */
  def_unittype *first;    /* first subunit */
  def_unittype *last;     /* last subunit */
  def_unittype *prev;     /* previous unit in the host's queue */
  def_unittype *next;     /* next unit in the host's queue */
  int32_t nopnd;          /* operand count (operator flag): >0 the next n units */
  int32_t opnd_offset;    /* operand offset */
  vok_exec_fn exec;       /* exec method; kind tests compare it */
  vok_remove_fn remove;   /* remove method; ends with vok_remove0 */
  vok_adapt_fn adapt;     /* adapt method; result ignored */
  vok_ctrl_fn ctrl;       /* control method; answer of ctrl_unit */
  vok_load_fn load;       /* reads the unit's data block; <0 failure */
  vok_save_fn save;       /* writes the unit's data block */
  unsigned char *vp_start;  /* variable-pointer list: first entry */
  unsigned char *vp_cursor; /* its read cursor (vp_reset, vp_get) */
  char name[VOK_UNIT_NAME_LEN]; /* runtime name, at most 23 characters */
  uint64_t flags;         /* VOK_F_* bits, trace level in bits 0-3 */
  /* -- after the flags word -- */
  char *label;            /* type label set by label(); shared by the units of
                             a label, never to be written or freed */
  void *object;           /* private object of a plug-in unit; never freed here */
  struct winfo *win;      /* window record the runtime opened for the unit */
  void *kind_data;        /* record of a runtime unit kind (dialog, program,
                             thread box); owned by that kind's remove method */
  uint32_t rtflags;       /* runtime-private marks (VOK_RT_*) */
  int32_t serial;         /* serial of the default name "<label>#<n>" */
  int32_t nsub;           /* number of subunits in the queue */
  uint64_t queue_gen;     /* counts every change of the subunit queue */
};

/* A field: its first word is the pin array. */
struct vok_field {
  vok_pin **pins;         /* pin array (malloc) */
  int32_t npins;          /* pin count */
  int32_t fmtnum;         /* format number: -length for a single vector pin, else npins */
  def_unittype *owner;    /* unit the field belongs to */
  int32_t is_out;         /* 1 output field, 0 input field */
  unsigned char flag;     /* bit value 2: special (enable/control) field */
};

/* Pin flags */
#define VOK_PF_IN_VECTOR 0x4 /* the value lives in a vok_vector record (owner) */
#define VOK_PF_ALIAS 0x100   /* val shows the writer's value (direct join) */
#define VOK_PF_COPY 0x200    /* joined with conversion: val keeps own storage */
#define VOK_PF_STAR 0x400    /* dynamic array handed over by another unit ("*") */
#define VOK_PF_FIELDVIEW 0x800 /* vector pin reading all scalar pins of the writer's field */

/* A pin: "a pin points to its value". */
struct vok_pin {
  int16_t flags;          /* VOK_PF_* */
  char type;              /* 's' 'f' 'i' 'c' 't' 'v' 'x' '<' */
  int32_t dim;            /* element count ('t': buffer size; 0 dynamic) */
  void *val;              /* value: float, int, byte or text buffer, vok_dynarray,
                             or the object of a registered type */
  void *owner;            /* the field, or with VOK_PF_IN_VECTOR the vok_vector */
  vok_pin *writer;        /* input pin: the output pin joined to it */
  vok_pin *first_reader;  /* output pin: first joined input pin */
  vok_pin *next_reader;   /* input pin: next reader of the same writer */
  const char *tname;      /* registered type name of a '<' pin ("F", "zelvision.CImage") */
  void *own;              /* the pin's own value while val shows the writer's */
  int32_t wofs;           /* element of the writer's vector this pin shows */
  float cell;             /* storage of a scalar pin's value (val points here) */
};

/* Vector record: owner of a pin with VOK_PF_IN_VECTOR. */
typedef struct vok_vector {
  vok_field *owner;       /* owning field */
  int32_t reserved;
  int32_t len;            /* the vector's length (third 32-bit word) */
  void *data;             /* the elements */
} vok_vector;

/* Dynamic-array record: value of a "<F>", "<I>", "<C>" pin. */
typedef struct vok_dynarray {
  void *buf;              /* elements (malloc); units may clear it to lend storage */
  int32_t count;          /* element count */
  int32_t capacity;       /* allocated elements */
  char elem;              /* 'f', 'i' or 'c' */
} vok_dynarray;

/* Field selector of join/joinfields: in_[i], out_[i]. */
typedef struct vok_selector {
  int32_t field;
  int32_t is_out;
} vok_selector;
typedef vok_selector selector;

#define VOK_MAX_SELECTORS 1024
VOK_API extern vok_selector in_[VOK_MAX_SELECTORS];
VOK_API extern vok_selector out_[VOK_MAX_SELECTORS];

/* ------------------------------------------------------------------ */
/* Constants                                                            */
/* ------------------------------------------------------------------ */

/* Flag bits */
#define VOK_F_TRACE_MASK 0x0fULL
#define VOK_F_SKIP_ONCE 0x20ULL
#define VOK_F_RAN_AS_OPERAND 0x40ULL
#define VOK_F_KEEPS_OFFSET 0x100ULL
#define VOK_F_CONVERT 0x400ULL
#define VOK_F_EXPORTS_METHODS 0x8000ULL
#define VOK_F_THREAD_SAFE 0x10000ULL
#define VOK_F_EXCEPTION_HANDLER 0x20000ULL
#define VOK_F_DISABLED 0x40000ULL
#define VOK_F_VIRTUAL_PARAM 0x100000ULL
#define VOK_F_REMADE 0x80000ULL
#define VOK_EXEC_MASK 0x6026fULL

/* Runtime-private marks (rtflags) */
#define VOK_RT_NAMED 0x1        /* name given by vok_name_unit */
#define VOK_RT_COPY_INPUTS 0x2  /* some input pin is joined with conversion */
#define VOK_RT_COPY_OUTPUTS 0x4 /* some output pin feeds a converting reader */

/* Pin-spec tags of primitive_unit */
#define VOK_INP 0xfa0a1f01u
#define VOK_OUT 0xfa0a1f02u
#define VOK_HOST 0xfa0a1f03u
#define VOK_TYPED 0xfa0a1f04u
#define VOK_VOID 0xfa0a1f05u
#define VOK_SCALAR 0xfa0a1f06u
#define VOK_STRING 0xfa0a1f07u
#define VOK_BYTE 0xfa0a1f08u
#define VOK_INT 0xfa0a1f09u
#define VOK_FLOAT 0xfa0a1f0au

/* Exec results */
#define VOK_EXEC_EXCEPTION (-252)
#define VOK_EXEC_CONTINUE (-254)
#define VOK_EXEC_BREAK (-255)

/* Control codes */
#define I_RND (-1)
#define I_NOR (-2)
#define I_ZERO (-3)
#define I_USER (-4)
#define I_OPEN (-5)
#define I_CLOSE (-6)
#ifndef INIT
#define INIT (-7)
#endif
#define W_REDRAW (-8)
#define W_CLEAR (-9)
#define W_RESCL (-10)
#define W_XRESCL (-11)
#define W_YRESCL (-12)
#define W_RESTORE (-13)
#define W_CLOSE (-14)
#define W_OPEN (-15)
#define W_PENUP (-16)
#define W_PENDOWN (-17)
#define VOK_PLOT_NOBOX (-18)
#define VOK_PLOT_BOX (-19)
#ifndef RESET
#define RESET (-21)
#endif
#define VOK_PLOT_XLIN (-34)
#define VOK_PLOT_XLOG (-35)
#define VOK_PLOT_YLIN (-36)
#define VOK_PLOT_YLOG (-37)
#define W_FINDHOST (-38)
#define C_END_RUN (-39)
#define W_MODIFIED (-48)
#define W_GETWID (-50)
#define C_BEGIN_RUN (-51)
#define W_SAVEPOS (-53)
#define W_LOADPOS (-54)
#define W_RESIZED (-56)
#define W_DEFAULTSIZE (-57)
#define T_STOPTHREADS (-60)
#define T_GETPINS (-98)
#define T_SETPINS (-99)
#define W_NOEDIT (-100)
#define W_EDIT (-101)
#define W_MAPALL (-270)
#define W_UNMAPALL (-271)
#define VOK_CTRL_ANNOTATE (-399)        /* editor-private, not forwarded */
#define VOK_ARRAY_UPDATE (-1234567)     /* array remake, not forwarded */

/* ------------------------------------------------------------------ */
/* Start-up and modes                                                   */
/* ------------------------------------------------------------------ */

VOK_API extern def_unittype *ROOT;       /* the root unit (after vok_init) */
VOK_API extern const char *gpcVokVersion; /* "VOK 7.9 ..." */
VOK_API extern int COMPRESS_ON;          /* runtime's own data compression (unused: 0) */
VOK_API extern int VOK_TRACE;            /* current trace level, -2..7 */
VOK_API extern int TRACE_ON;             /* trace switch during Step and Run */

VOK_API void vok_init(void);             /* idempotent; makes ROOT */
VOK_API void init_vok(void);             /* the same, for generated programs */
VOK_API void vok_register_argv(int argc, char **argv);
VOK_API void vok_set_batchmode(int on);
VOK_API int vok_batchmode(void);
VOK_API void vok_set_verbose(int level);
VOK_API int vok_verbose(void);

/* ------------------------------------------------------------------ */
/* Unit kinds and the back-end seam                                     */
/* ------------------------------------------------------------------ */

/* Kind flags */
#define VOK_KIND_CONTAINER 0x1   /* container: its queue is a sub-circuit */
#define VOK_KIND_OPERATOR 0x2    /* built-in operator: runs its operands itself */
#define VOK_KIND_OWN_QUEUE 0x4   /* the exec method handles the subunits (thread box):
                                    executors do not walk its queue */
#define VOK_KIND_NO_WALK 0x8     /* the queue walk passes over the unit (no_op data) */

/* A unit kind of the runtime, known by its exec (and remove) method. Every
 * module registers its kinds (dialog units, program units, graphics units);
 * an exec method that is registered is never called as an iterator. */
typedef struct vok_unit_kind {
  const char *name;       /* "container", "thread_box", "input_window", ... */
  vok_exec_fn exec;       /* identity of the kind */
  vok_remove_fn remove;   /* default remove method of the kind, or null */
  unsigned kflags;        /* VOK_KIND_* */
} vok_unit_kind;

/* Registers a kind (the record is copied); returns 0, or -1 when the exec
 * method is already registered under another name. Usable before vok_init. */
VOK_API int vok_register_unit_kind(const vok_unit_kind *kind);
/* The kind whose exec method the unit has, or null. */
VOK_API const vok_unit_kind *vok_kind_of(const def_unittype *u);
VOK_API const vok_unit_kind *vok_kind_of_exec(vok_exec_fn exec);
VOK_API const vok_unit_kind *vok_kind_by_name(const char *name);
/* Nonzero when the unit's exec method is that of the named kind. */
VOK_API int vok_is_kind(const def_unittype *u, const char *name);

/* The methods of a unit kind, applied to a unit in one call. A null slot
 * leaves the unit's method as it is (a kind may override only some). */
typedef struct vok_unit_methods {
  vok_exec_fn exec;       /* runs the unit */
  vok_adapt_fn adapt;     /* adapts the unit to its joins, or null */
  vok_ctrl_fn ctrl;       /* control codes (W_OPEN, W_REDRAW, ...) */
  vok_load_fn load;       /* reads the unit's data */
  vok_save_fn save;       /* writes the unit's data */
  vok_remove_fn remove;   /* frees the unit */
} vok_unit_methods;

/* Sets the unit's method slots from the record's non-null ones. */
VOK_API void vok_apply_methods(def_unittype *u, const vok_unit_methods *m);

/* Back-end seam: the window and dialog modules fill these hooks; the
 * headless defaults do nothing (windows are absent, ids -1). Any hook may be
 * null. */
typedef struct vok_backend {
  /* W_OPEN / W_CLOSE / W_REDRAW / W_CLEAR and the other window codes for a
   * unit that has a runtime window (u->win); result: the ctrl answer. */
  int (*window_ctrl)(int code, def_unittype *u);
  /* W_GETWID: the id of the unit's window, or -1. */
  int (*window_id)(def_unittype *u);
  /* Removal of a unit: end the windows the runtime made for it. */
  void (*remove_windows)(def_unittype *u);
  /* Flush pending graphics output (after a Step, before sleeping). */
  void (*flush)(void);
} vok_backend;

/* Installs a back end (copied); null restores the headless one. */
VOK_API void vok_set_backend(const vok_backend *b);
VOK_API const vok_backend *vok_get_backend(void);

/* ------------------------------------------------------------------ */
/* Making units                                                         */
/* ------------------------------------------------------------------ */

/* Tag form: (VOK_INP|VOK_OUT, elem, ..., VOK_HOST, host) where elem is
 * VOK_SCALAR n | VOK_FLOAT n | VOK_INT n | VOK_BYTE n | VOK_STRING n |
 * VOK_VOID n | VOK_TYPED "name"; consecutive elems add to the same field.
 * Numeric form (first argument below VOK_INP): (nin, nout, pins of each
 * input field..., pins of each output field..., host), scalar pins.
 * (0, 0, host) and (VOK_HOST, host) give a unit without fields. */
VOK_API def_unittype *primitive_unit(unsigned tag, ...);
VOK_API def_unittype *primitive_unitv(unsigned tag, va_list ap);
/* One descriptor text per field: "s3", "f10", "i4", "c64", "t20", "v1",
 * "<F>", "<I>", "<C>", "<lib.Type>", or sequences ("s3f10"). */
VOK_API def_unittype *primitive_unit3(int nin, char **indesc, int nout, char **outdesc,
                                      def_unittype *host);
/* Containers: void units have no behaviour of their own. */
VOK_API def_unittype *void_unit(int nin, int nout, def_unittype *host);
VOK_API def_unittype *void_unit1(const int *in, const int *out, def_unittype *host);
VOK_API def_unittype *void_unit3(int nin, char **infmt, int nout, char **outfmt,
                                 def_unittype *host);
VOK_API def_unittype *thread_box(int nin, char **infmt, int nout, char **outfmt,
                                 def_unittype *host);
VOK_API def_unittype *mk_void_copy_of(def_unittype *u, def_unittype *host);

VOK_API int vok_exec_void_unit(def_unittype *u);   /* container exec: own work only */
VOK_API int vok_exec_container(def_unittype *u);   /* "CONTAINER" exec: the same */
VOK_API int exec_do_nothing(def_unittype *u);      /* returns 0 */
VOK_API int vok_exec_thread_box(def_unittype *u);  /* starts or wakes the thread */

/* Built-in control units */
VOK_API def_unittype *no_op(int n, def_unittype *host);       /* keeps n successors from the walk */
VOK_API def_unittype *return_unit(def_unittype *host);        /* ends the host's queue */
VOK_API def_unittype *break_unit(def_unittype *host);         /* returns VOK_EXEC_BREAK */
VOK_API def_unittype *vok_exception_handler(def_unittype *host VOK_DEFARG(ROOT));

VOK_API void label(def_unittype *u, const char *type_label);
/* Nonzero when p is no live unit; never dereferences p. */
VOK_API int is_not_unit(const void *p);

/* ------------------------------------------------------------------ */
/* Queues, hosts and names                                              */
/* ------------------------------------------------------------------ */

VOK_API void change_host(def_unittype *u, def_unittype *host);
VOK_API void vok_change_host(def_unittype *u, def_unittype *host);
VOK_API void vok_change_host0(def_unittype *u, def_unittype *host);
/* pos -1: the unit's index in its host's queue (unchanged); pos >= 0: moves
 * it to that index of the queue without it; 99999: to the end. Returns the
 * index. */
VOK_API int queue_unit(def_unittype *u, int pos);
/* Gives the subunits of host the order of units (each subunit once);
 * -1, changing nothing, for anything else. */
VOK_API int vok_reorder_queue(def_unittype *host, def_unittype **units, int n);
/* The generation of u's subunit queue: it grows by one with every unit
 * that enters or leaves the queue (moving in it is both); no two units
 * share values (0 for no unit). */
VOK_API uint64_t vok_queue_generation(const def_unittype *u);
/* What tells a unit from every unit made before or after it, also from one
 * that takes the address of a removed one (0 for no unit). */
VOK_API uint64_t vok_unit_stamp(const def_unittype *u);
/* Moves u in its host's queue to just after `after` (a unit of the same
 * queue), or to the front when `after` is null; -1 when it cannot. */
VOK_API int vok_queue_after(def_unittype *u, def_unittype *after);
VOK_API def_unittype *nth_successor_of(def_unittype *u, int k);
/* depth 0: direct subunits of start; -1: any depth below start (breadth
 * first), then outward through the hosts of start. "a:b:c" descends through
 * named groups. */
VOK_API def_unittype *find_unit_by_name(const char *name, def_unittype *start,
                                        int depth VOK_DEFARG(0));
VOK_API int vok_is_subunit(const def_unittype *a, const def_unittype *b);
VOK_API def_unittype *vok_shared_host(def_unittype *a, def_unittype *b);
VOK_API def_unittype *vok_host_of(def_unittype *u);
/* Gives u a runtime name, cut to 23 characters; refused (0) when a sibling
 * holds it. Returns 1 when named. */
VOK_API int vok_name_unit(const char *name, def_unittype *u);
VOK_API void vok_unname_unit(int flags, def_unittype *u);
VOK_API int vok_is_named_unit(const def_unittype *u);
VOK_API void vok_indicate_export_of_methods(def_unittype *u);
VOK_API def_unittype *vok_current_unit(void);      /* unit executing in this thread */
VOK_API void vok_no_current_unit(void);
/* Makes u the unit executing in this thread (executors outside the runtime
 * run units themselves); returns the previous one. */
VOK_API def_unittype *vok_set_current_unit(def_unittype *u);

/* ------------------------------------------------------------------ */
/* Variable-pointer list                                                */
/* ------------------------------------------------------------------ */

/* Appends a copy of size bytes at addr (8: a pointer, v_put(u, 8, &rec)). */
VOK_API void v_put(def_unittype *u, int size, const void *addr);
/* Address of the entry at the cursor, which advances; null at the end. */
VOK_API void *vp_get(def_unittype *u);
#define vp_reset(u) ((u)->vp_cursor = (u)->vp_start)
#define VP_GET_PTR(u, Type) (*(Type **)vp_get(u))

/* ------------------------------------------------------------------ */
/* Removal and copies                                                   */
/* ------------------------------------------------------------------ */

/* Subunits first (last to first, depth first), then u's remove method. */
VOK_API int remove_unit(def_unittype *u);
/* Default removal: unlink, unjoin, free fields, pins, values, label, the
 * variable-pointer list and the record. Never frees `object`. */
VOK_API int vok_remove0(def_unittype *u);
#define DELETE_DEFAULT(u) vok_remove0(u)
VOK_API void copy_input_values(def_unittype *dst, def_unittype *src);
/* 1 when new may take old's place: every field of old joined to a unit
 * outside old (not to old's own inner units) has a counterpart of the same
 * format number and compatible pins in new. */
VOK_API int vok_can_replace(def_unittype *old_unit, def_unittype *new_unit);

/* ------------------------------------------------------------------ */
/* Remote-procedure units                                               */
/* ------------------------------------------------------------------ */

/* A client of the server at "host:port" (the vokserver line protocol,
 * authorized by the secret of $VOKSERVER_SECRET or ~/.vokserver_secret);
 * null when it cannot be reached or refuses the secret. */
VOK_API void *rpc_clnt_init(const char *host);
VOK_API void rpc_clnt_destroy(void *client);
/* A unit whose execution is procedure `procedure` on the server (99: run
 * the unit named by args[1] without directory and last suffix with the two
 * values of input field 0, its outputs into output field 0); null for
 * another procedure or a name that is not one word. */
VOK_API def_unittype *rpc_unit(void *client, int procedure, int argc, char **args, def_unittype *host);
VOK_API int vok_is_rpc_unit(const def_unittype *u);
VOK_API int exec_rpcunit(def_unittype *u);
/* Moves a stream to the data section of a saved remote unit; 1 when found. */
VOK_API int datasection_of_rpcunit(FILE *fp);

/* ------------------------------------------------------------------ */
/* Kind tests                                                           */
/* ------------------------------------------------------------------ */

VOK_API int isOperator(const def_unittype *u);
VOK_API int vok_is_thread_box(const def_unittype *u);
VOK_API int vok_is_active_thread_box(const def_unittype *u);
VOK_API int vok_is_exception_handler(const def_unittype *u);
VOK_API int vok_is_no_op(const def_unittype *u);
VOK_API int vok_is_return_unit(const def_unittype *u);
VOK_API int vok_is_container_unit(const def_unittype *u); /* void unit or CONTAINER */

/* ------------------------------------------------------------------ */
/* Fields and pins                                                      */
/* ------------------------------------------------------------------ */

VOK_API vok_field *mk_f(int flags, int is_out, def_unittype *u); /* not inserted */
VOK_API int expand_field(vok_field *f, int flags, const char *fmt);
VOK_API const char *fmt_of_f(vok_field *f);       /* per-thread buffer */
/* The format with each pin joined to a writer described by the writer's pin
 * (the arrays a field's pins view); per-thread buffer. */
VOK_API const char *vok_borrowed_fmt_of_f(vok_field *f);
VOK_API void rm_f(vok_field *f);
VOK_API vok_field *mk_typed_f(def_unittype *u, int is_out, char letter);
VOK_API vok_pin *mk_p(vok_field *f);              /* scalar pin, no value, not inserted */
VOK_API vok_pin *mk_typed_p(vok_field *f, char letter, int n);
VOK_API void alloc_p(vok_pin *p, char letter, int n);
VOK_API int define_pin(char letter, int dim, vok_field *f, int k);
VOK_API void rm_p(vok_pin *p);
VOK_API void install_type(vok_pin *p, char letter);
VOK_API void do_type_conversions(vok_pin *p, char letter);
VOK_API char t_of_p(const vok_pin *p);
VOK_API int dim_of_p(const vok_pin *p);
VOK_API int dim_of(const vok_field *f);
VOK_API int npins_of(const vok_field *f);
VOK_API int id_of_f(const vok_field *f);
VOK_API int is_out_f(const vok_field *f);
VOK_API def_unittype *u_of_f(const vok_field *f);
VOK_API vok_field *f_of_pin(const vok_pin *p);    /* owning field (through a vector record) */
VOK_API int is_packed(const vok_field *f);
VOK_API int has_only_scalar_pins(const vok_field *f);
VOK_API float *f_of_p(vok_pin *p);
VOK_API int vok_is_connected_f(const vok_field *f);
VOK_API void describe_pin(const vok_pin *p);
VOK_API void VokInpStrCpy(def_unittype *u, int field, int pin, const char *txt);
VOK_API void VokOutStrCpy(def_unittype *u, int field, int pin, const char *txt);
VOK_API void VokOutStrCat(def_unittype *u, int field, int pin, const char *txt);
/* Splits "{in1:in2}{out1:out2}" into descriptor lists (caller frees). */
VOK_API int ParseVokIOStr(const char *txt, int *nin, char ***infmt, int *nout, char ***outfmt);

/* Float value of pin k of input field f (scalar pins or one vector pin). */
VOK_API float *vok_inp_cell(def_unittype *u, int f, int k);
VOK_API float *vok_out_cell(def_unittype *u, int f, int k);
#ifndef VOK_NO_PIN_MACROS
#define X(u, f, k) (*vok_inp_cell((u), (f), (k)))
#define CTL_in(u, k) X((u), (u)->ninp - 1, (k))
#define EPS_in(u, k) X((u), (u)->ninp - 2, (k))
#endif
#ifndef ABS
#define ABS(a) ((a) < 0 ? -(a) : (a))
#endif

/* ------------------------------------------------------------------ */
/* Dynamic arrays                                                       */
/* ------------------------------------------------------------------ */

VOK_API char vok_is_dynarray_p(const vok_pin *p, char which);
VOK_API int vok_dim_of_dynarray_p(const vok_pin *p);
VOK_API int vok_dim_of_dyn_inp(def_unittype *u, int in_field, int pin);
VOK_API void vok_reassign(def_unittype *u, int out_field, int pin, int count, void *buf);
VOK_API void vok_reassign_dynarray_p(vok_pin *p, int count, float *buf);
VOK_API void vok_resize(def_unittype *u, int out_field, int pin, int n);
VOK_API void vok_set_dynarray_p(vok_pin *conn, vok_pin *p);
VOK_API void update_dynarray_rdrs(vok_pin *p);
VOK_API void vok_typedef_for_p(vok_pin *p, const char *type);

/* ------------------------------------------------------------------ */
/* Registered pin types                                                 */
/* ------------------------------------------------------------------ */

typedef int (*vok_compatible_fn)(void *a, void *b);
typedef void *(*vok_copy_fn)(void *dst, void *src);
typedef void (*vok_free_fn)(void *obj);
typedef const char *(*vok_describe_fn)(void *obj);

/* Registers (or, with three nulls, withdraws the hooks of) a pin type.
 * Works from static constructors, before vok_init. */
VOK_API void vok_typedef(const char *name, vok_compatible_fn compatible, vok_copy_fn copy,
                         vok_free_fn free_fn);
VOK_API void vok_typedef_description(const char *name, vok_describe_fn describe);
VOK_API void vok_typedef_basetype(const char *name, const char *base);
VOK_API int vok_type_is_registered(const char *name);
VOK_API const char *vok_typename_of(const vok_pin *p);
VOK_API const char *vok_description_of_typed_pin(const vok_pin *p);
VOK_API void vok_do_all_input_type_conversions(def_unittype *u);
VOK_API void vok_do_all_output_type_conversions(def_unittype *u);

/* ------------------------------------------------------------------ */
/* Joins                                                                */
/* ------------------------------------------------------------------ */

/* Joins pin pa of field sa of ua with pin pb of field sb of ub (oriented by
 * the fields' sides); -1 refused, >= 0 done. */
VOK_API int join(def_unittype *ua, def_unittype *ub, vok_selector sa, vok_selector sb, int pa,
                 int pb);
VOK_API int joinfields(def_unittype *ua, def_unittype *ub, vok_selector sa, vok_selector sb);
VOK_API void unjoin_pq(vok_pin *p, vok_pin *q);
VOK_API void vok_immediate_join(void);
VOK_API int is_legal_sv(vok_field *f, vok_pin *p);
VOK_API int compatible_pp(const vok_pin *p, const vok_pin *q);
VOK_API int vok_compatible_ff(const vok_field *a, const vok_field *b);
VOK_API int vok_compatible_ff_0(const vok_field *a, const vok_field *b);
VOK_API vok_pin *w_of(const vok_pin *p);
VOK_API vok_pin *headr_of(const vok_pin *p);
VOK_API vok_pin *succr_of(const vok_pin *r);

/* ------------------------------------------------------------------ */
/* Execution and control                                                */
/* ------------------------------------------------------------------ */

/* Iterator form of an operator's exec slot. */
#define VOK_ITERATOR(fn) ((vok_exec_fn)(void (*)(void))(fn))

VOK_API int exec_unit(def_unittype *u);
/* The flag rules every executor applies before it runs a unit: nonzero when
 * the unit is passed over this time (exception handler, skip-once mark,
 * which is cleared, or disabled); otherwise a unit with a bit of
 * VOK_EXEC_MASK sets VOK_TRACE to its trace level (14 and 15 are -2, -1). */
static inline int vok_exec_passes_over(def_unittype *u) {
  uint64_t f = u->flags;
  if (__builtin_expect((f & VOK_EXEC_MASK) != 0, 0)) {
    if (f & VOK_F_EXCEPTION_HANDLER) return 1;
    if (f & VOK_F_SKIP_ONCE) {
      u->flags &= ~VOK_F_SKIP_ONCE;
      return 1;
    }
    if (f & VOK_F_DISABLED) return 1;
    int t = (int)(f & VOK_F_TRACE_MASK);
    VOK_TRACE = t >= 14 ? t - 16 : t;
  }
  return 0;
}
/* The queue walk of exec_unit alone (thread boxes run it in their thread). */
VOK_API int vok_exec_subunits(def_unittype *u);
VOK_API int adapt_unit(def_unittype *u);
/* Calls u's ctrl method, then forwards the code to the subunits in queue
 * order, depth first (not W_GETWID and the private codes). */
VOK_API int ctrl_unit(int code, def_unittype *u);
VOK_API int vok_ctrl0(int code, def_unittype *u); /* default ctrl */
/* Warns about a unit whose queue links or field arrays are broken. flags 0
 * first asks whether u is a unit at all; VOK_CHECK_QUEUED: u was reached
 * through the queue of a unit (a live unit), only its record is checked. */
#define VOK_CHECK_QUEUED 0x1
VOK_API void error_checking(def_unittype *u, int flags);
VOK_API void vok_trace(int level, def_unittype *u, int value);
VOK_API int vok_trace_level_of(const def_unittype *u);
VOK_API int VokCtrlModeStrToNum(const char *name);
VOK_API int *piMakeModeArray(const char *txt);

/* Exceptions (per thread) */
VOK_API const char *vok_errtype(void);
VOK_API const char *vok_errtext(void);
VOK_API def_unittype *vok_errunit(void);
VOK_API void vok_set_errunit(def_unittype *u);    /* the first unit recorded stays */
VOK_API void vok_clear_exception(void);
VOK_API int vok_throw(const char *kind, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

/* User break, polled in execution loops, and the exit routine that asks
 * whether to break a run (called by the user-break hook, never polled). */
VOK_API extern int (*vok_usrbreak)(void);
VOK_API void set_vok_exit_routine(int (*fn)(void));
VOK_API int (*vok_exit_routine(void))(void);
VOK_API int vok_user_break(void); /* nonzero when a loop should stop */
VOK_API void vok_register_help_cmd(int flags, void (*fn)(const char *name));
VOK_API void vok_help(const char *name);

/* ------------------------------------------------------------------ */
/* Messages and errors                                                  */
/* ------------------------------------------------------------------ */

VOK_API extern int ERRORS_FOUND;
VOK_API extern int WARNINGS_FOUND;
/* printf-style; "%S" takes a char* name. */
VOK_API void vok_warning(const char *fmt, ...);
VOK_API void vok_error(const char *fmt, ...);
VOK_API void vok_vwarning(const char *fmt, va_list ap);
VOK_API void vok_verror(const char *fmt, va_list ap);
/* Trace line of a level, printed when level <= VOK_TRACE or TRACE_ON. */
VOK_API void vok_message(int level, const char *fmt, ...);
/* Numbered report: 0 warning, 1 error, 2 illegal host, 30 unit not made. */
VOK_API void error_msg(int code, const char *where, int n, const char *txt);
/* Installs the printer (entered from any thread, also with null) and a
 * second hook; (0, 0) uninstalls. Without one, texts go to stderr. */
VOK_API void set_vok_errorhandler(void (*printer)(const char *txt), void (*handler)(void));
VOK_API int vok_diagnostics_type(void); /* 1 warning, 2 error, 3 alert, 0 other */
/* The text of an alert in batch mode: to the printer as kind 3, counted as
 * a warning; it asks nothing. */
VOK_API void vok_alert_message(const char *text);
/* Filter of typed dialog entry texts: called with the text, the entry's slot
 * letter and its value (which it may set); nonzero accepts the text. Null
 * switches the installed one off (dialogs then use vok_default_filter of
 * vok_dialog.h). Returns the previous filter; the second argument is
 * ignored. */
typedef int (*vok_inputfilter_fn)(const char *txt, char slot, float *value);
VOK_API void *set_vok_inputfilter(vok_inputfilter_fn fn, void *unused VOK_DEFARG(NULL));
VOK_API vok_inputfilter_fn vok_inputfilter(void);
VOK_API int vok_fprintf(FILE *fp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Formats with "%S" into a new text. */
VOK_API char *vok_vformat(const char *fmt, va_list ap);

/* ------------------------------------------------------------------ */
/* Data sections and text records                                       */
/* ------------------------------------------------------------------ */

/* Block format: "=<kind> <name>\n" ... "=end\n". */
VOK_API int save_unit(FILE *fp, def_unittype *u);
VOK_API int load_unit(FILE *fp, def_unittype *u);
VOK_API int load_container(FILE *fp, def_unittype *u);
VOK_API int vok_skip_data_section(FILE *fp, def_unittype *u);
VOK_API const char *vok_actual_load_section(FILE *fp, def_unittype *u);
VOK_API char *vok_read_until_endmark(FILE *fp, const char *mark);
#define FFMT "%.9g"
VOK_API int ivwrite(FILE *fp, const char *fmt, def_unittype *u);
VOK_API int ivread(FILE *fp, const char *fmt, def_unittype *u);
VOK_API int vok_save_default(FILE *fp, def_unittype *u); /* default save method */
VOK_API int vok_load_default(FILE *fp, def_unittype *u); /* default load method */

VOK_API int skip_comments(FILE *fp, char c VOK_DEFARG('#'));
VOK_API char *vok_fscanf_str(FILE *fp, int flags VOK_DEFARG(0));
VOK_API void vok_fprintf_str(FILE *fp, const char *txt);
VOK_API void vok_fprintf_int(FILE *fp, int count, ...);
VOK_API void vok_fprintf_flt(FILE *fp, int count, ...);
VOK_API void vok_fprintf_intvec(FILE *fp, int n, const int *v);
VOK_API void vok_fprintf_fltvec(FILE *fp, int n, const float *v);
VOK_API int vok_fscanf_intvec(FILE *fp, int n, int *v);
VOK_API int vok_fscanf_fltvec(FILE *fp, int n, float *v);
VOK_API long vok_ftell(FILE *fp);
VOK_API char *strfile(FILE *fp);

/* ------------------------------------------------------------------ */
/* File names                                                           */
/* ------------------------------------------------------------------ */

VOK_API void vok_define_filename_substitution(const char *name, const char *value);
VOK_API const char *vok_exists_filename_substitution(const char *name);
/* Substitutions and "~"; out null: a new text, else out (PATH_MAX bytes). */
VOK_API char *vok_expand_file_name(char *out, const char *in);
VOK_API char *vok_set_homepath(const char *path);
VOK_API int vok_paths_are_equal(const char *a, const char *b);
VOK_API extern const char *vok_additional_path;
/* Opens name along $VOKPATH and vok_additional_path; the path opened is
 * written to found (PATH_MAX) when given. */
VOK_API FILE *vok_fopen_search(const char *name, const char *mode, char *found);
VOK_API char *vok_find_file_version(const char *dir, const char *name, const char *suffixes,
                                    char *version);
VOK_API void vok_suffix_and_version(const char *name, char *stem, int *major, int *minor);
VOK_API int vok_sscanf_version(const char *txt, int *major, int *minor);
/* A temporary file from mkstemp in dir ("/tmp" when null); path (PATH_MAX)
 * receives its name. */
VOK_API FILE *vok_tmpfile(const char *dir, const char *prefix, char *path);
VOK_API void *vok_dlopen(const char *path, int mode);
VOK_API const char *vok_dlerror(void);
VOK_API const char *vok_dlopen_path(void);
/* Calls the function that txt ("name()") names when a library opened through
 * vok_dlopen defines it; 1 when it was called. */
VOK_API int vok_dlcall(const char *txt);

/* ------------------------------------------------------------------ */
/* String and number helpers                                            */
/* ------------------------------------------------------------------ */

VOK_API char *VokStrDup(const char *s);
VOK_API char *VokStrCat(char *a, const char *b);
VOK_API char *VokStrCat1(char *a, const char *b, int n);
VOK_API char *vok_str_from_args(const char *fmt, ...);
VOK_API char *vok_str_subst(int mode, int len, const char *txt, const char *pattern,
                            const char *repl);
VOK_API int vok_strcmp(const char *a, const char *b, int n);
VOK_API int vok_strmatch1(const char *pos, const char *pattern);
VOK_API void vok_replace_spaces(char *txt, char c VOK_DEFARG('~'));
VOK_API char *vok_escape_charset(const char *txt, const char *chars);
VOK_API char **vok_tokenize_str(const char *txt, const char *seps);
VOK_API void remove_trailing_chars(char *txt, const char *set);
VOK_API void vok_process_quoted_chars_of(char *txt);
VOK_API int isBlankField(const char *txt);
VOK_API int isIntNum(const char *txt);
VOK_API int isFloatNum(const char *txt);
/* Next directive "%[n1[:n2[:n3[:n4]]]]<letter>" of txt with a letter of
 * `letters` (call again with the answer to go on): a pointer to the letter,
 * to a bare '%' (one not followed by a letter of the set), or to the
 * terminating 0 (null for a null text). count gets the numbers written (5
 * for more than four), v1..v4 up to four of them; each may be null. The
 * numbers are plain decimals ("2", "-0.5", "1e3"; no "inf", "nan" or hex),
 * whatever the locale. The format language's own scanner (dialog/). */
VOK_API const char *vok_options(const char *txt, const char *letters, int *count, float *v1,
                                float *v2, float *v3, float *v4);
/* Option scanner: fmt "-name%s" (char**), "%d" (int*), "%f" (float*), no
 * conversion a flag (int* = 1); a name ending in '@' or '=' takes its value
 * glued. (0,0,0,0) resets; (argc, argv, 0, 0) reports unused words. */
VOK_API int ascanf(int argc, char **argv, const char *fmt, void *holder);
VOK_API int vok_lineqs_1(int n, float *A, float *b, float *x, float *aux, int *work, int a7,
                         int a8);
VOK_API void vok_sleep(double seconds);

/* ------------------------------------------------------------------ */
/* Locks, threads, idle tasks, server mode                              */
/* ------------------------------------------------------------------ */

/* Graphics lock: recursive for its owner. */
VOK_API void vok_get_graphics(void);
VOK_API void vok_release_graphics(void);
VOK_API int vok_graphics_held(void); /* hold count of the calling thread */
VOK_API void *vok_create_mutex(int recursive);
VOK_API int vok_lock_mutex(void *m);
/* Takes the mutex only when that needs no wait: 0 taken, 1 held by another
 * thread, -1 no mutex. */
VOK_API int vok_trylock_mutex(void *m);
VOK_API int vok_unlock_mutex(void *m);
VOK_API void vok_destroy_mutex(void *m);
VOK_API int vok_is_main_thread(void);

/* Server access lock: recursive; exec_unit, adapt_unit and ctrl_unit take
 * it in server mode. */
VOK_API void vok_enable_server_mode(void);
VOK_API int vok_server_mode(void);
VOK_API void vok_reserve_access(void);
VOK_API void vok_release_access(void);
VOK_API extern char *__gpcVokServerName;
VOK_API extern def_unittype **__gpuVokServerRoot;
VOK_API extern char *__gpcVokServerError;

/* Thread boxes */
VOK_API int vok_has_active_threads(def_unittype *u);
VOK_API int vok_enforce_thread_box_type(def_unittype *u);
VOK_API int vok_enforce_container_type(def_unittype *u);
VOK_API void vok_infer_thread_safety_for(def_unittype *u);

/* Idle tasks: fn(arg) runs from vok_service_idle_tasks at most every
 * interval_ms; a nonzero result removes the task. */
VOK_API int vok_add_idle_task(int (*fn)(void *arg), void *arg, double interval_ms);
VOK_API void vok_remove_idle_task(int id);
VOK_API int vok_has_idle_tasks(int flags VOK_DEFARG(0));
VOK_API void vok_service_idle_tasks(int flags VOK_DEFARG(0));
VOK_API void vok_enable_idle_tasks(int on);

/* ------------------------------------------------------------------ */
/* Exchange of unit contents, method references, embedding focus        */
/* ------------------------------------------------------------------ */

/* Exchanges the contents of a and b in place: fields with their pins, pin
 * values and joins (the pins on the far side of a join now reach the other
 * unit), methods, name, label, flags, operand words, variable-pointer list,
 * object, window and kind record (dialog state, program). Host, queue
 * places and subunits stay. flags: 0. A running thread box is not
 * exchanged (warning). */
VOK_API void vok_swap_units1(def_unittype *a, def_unittype *b, int flags VOK_DEFARG(0));
/* Moves the pins of `from` that have a counterpart in `to` (same side, field
 * index and pin index, same type and size) to `to` with their values and
 * joins; `to`'s own pins of those places go to `from`. */
VOK_API void vok_swap_subset_of_corresponding_pins(def_unittype *from, def_unittype *to);
/* The unit a method path "a:b:c" names below u (each part a subunit of the
 * previous one, method references followed), or null. */
VOK_API def_unittype *vok_find_referenced_unit(const char *name, def_unittype *u);
/* The unit a method-reference unit (use_method) refers to, or null. */
VOK_API def_unittype *vok_ref_of_method(def_unittype *u);
/* 1 when u is a method call (use_method) whose name reaches no method. */
VOK_API int vok_unresolved_reference(def_unittype *u);
/* Brings a method call up to date after its method appeared or changed: a
 * call with fewer fields than its method gets the method's further fields. */
VOK_API void vok_update_method(def_unittype *ref);
/* Switches the warnings of method calls whose method is out of reach off (0)
 * or on, while windows are mapped, circuits loaded or icons made. */
VOK_API void vok_ctrl_use_method_warnings(int on);
/* Renews the method links of the use_method units in u (any depth) after
 * units moved to another host. */
VOK_API void vok_reconnect_use_method(def_unittype *u);
/* Kind tests by kind name ("use_method", "virtual_prog_op"); 0 while no
 * module registers the kind. */
VOK_API int vok_is_use_method(const def_unittype *u);
VOK_API int vok_is_virtual_prog_op(const def_unittype *u);
/* Embedding mode: moves the keyboard focus from the runtime's other windows
 * to its main window (the first shown top-level window). */
VOK_API void vok_restrict_focus_to_main_window(void);
/* Embedding mode at exit: the runtime's windows stay where they are (they
 * belong to the embedding program), none is destroyed. */
VOK_API void vok_abandon_windows(void);
/* Keys go to the window under the pointer (after a dialog took the focus). */
VOK_API void vok_focus_follows_pointer(void);

#ifdef __cplusplus
}
#endif
#endif /* VOK_CORE_H */
