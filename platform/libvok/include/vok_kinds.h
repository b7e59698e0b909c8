/* vok_kinds.h: the built-in unit kinds of libvok: operators that iterate,
 * test, switch and control their successor units, mergers and splitters,
 * channel switches, unit references, variable sets, idle operators, and the
 * small units of counting, sleeping and paths. Included by vok.h after the
 * core section.
 *
 * Operators run their operands (the units following them in the host's
 * queue) themselves and then mark them VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND,
 * so the queue walk passes over them once. An operand answering
 * VOK_EXEC_BREAK ends the operator's iteration (the operator answers 0); an
 * exception or an error code of an operand ends it with that result. */
#ifndef VOK_KINDS_H
#define VOK_KINDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- iterating and testing operators ------------------------------------ */

/* Mode texts of the iterating operators:
 *   ""   every pass executes the operands;
 *   "%a" every operand is executed and then adapted;
 *   "%A" the operands are only adapted;
 *   "%p" every pass executes all operands, then adapts all of them.
 * for_loop adds "%o" (the loop runs once until RESET) and "%v" (the output
 * shows the index while the operands run, and the count after the loop). */

/* Iterates its m successors. Input field 0, pin 0: index limit (initially
 * n; a non-positive limit runs nothing). Output field 0, pin 0: the index of
 * the pass running (0 .. limit-1). */
VOK_API def_unittype *for_op(int m, int n, const char *mode, def_unittype *host);
/* Iterates m inner successors and then n outer successors (the units after
 * its host). The outer count is kept in the operand-offset word. Pins as
 * for_op, the limit initially `iterations`. */
VOK_API def_unittype *virtual_for_op(int m_inner, int n_outer, int iterations, const char *mode,
                                     def_unittype *host);
/* Runs its n operands when expr (over x0..x9, the ten pins of input field 0)
 * is nonzero. Outputs: field 0 the value, field 1 truth 1/0, field 2 its
 * complement 0/1. Null when expr cannot be read. */
VOK_API def_unittype *if_op(int n, const char *expr, def_unittype *host);
/* Runs its n operands the first time it runs; RESET re-arms it. */
VOK_API def_unittype *one_op(int n, void *unused, def_unittype *host);
/* for_op whose mode text may add "%o" and "%v"; RESET re-arms "%o". */
VOK_API def_unittype *for_loop(int m, int n, const char *mode, def_unittype *host);
/* Grid iteration of its m successors over rows index vectors: row d runs
 * 0 .. steps[d]-1 (the first row fastest). Inputs: field 0 the index limits
 * (rows pins), field 1 the lower and field 2 the upper limits of the scaled
 * values. Outputs: field 0 the index array, field 1 the scaled values
 * from + i * (to - from) / (steps - 1) (from when steps is 1). */
VOK_API def_unittype *multi_for_op(int m, int rows, int *steps, float *from, float *to,
                                   const char *mode, def_unittype *host);

/* Case switch. The labels name the operands in order; with a positive count
 * an additional last operand is the default case. Inputs: field 0 the case
 * text (t64), field 1 a number used as "%g" when the text is blank.
 * Output field 0: the index of the operand run, -1 for none. */
VOK_API def_unittype *switch_op(int signed_count, char **labels, def_unittype *host);

/* Control operator over the n_ops units starting first_pos places after it
 * (negative: before it); its operand count is -n_ops with the offset
 * first_pos (VOK_F_KEEPS_OFFSET). triggers and responses are {count, codes}
 * (piMakeModeArray). A control code equal to trigger k sends response k
 * (the last response when there are fewer, the code itself when there are
 * none) to each operand. Without triggers, each execution sends all
 * responses in order. The lists are copied. */
VOK_API def_unittype *ctrl_op(int first_pos, int n_ops, int *triggers, int *responses,
                              def_unittype *host);

/* Runs its n operands from the idle tasks (vok_service_idle_tasks) every
 * interval_ms, once it has been executed; the queue walk passes over them.
 * With allow_concurrent 0 the operands run under the graphics lock, so that
 * no user interface of the runtime draws meanwhile. An operand's break,
 * exception or error, RESET, I_CLOSE and removal end the idle task. */
VOK_API def_unittype *while_idle(int n, int allow_concurrent, void *unused, def_unittype *host,
                                 float interval_ms VOK_DEFARG(100.0f));

/* ---- data units ---------------------------------------------------------- */

/* desc {±n, d1 .. dn}. merger1: n input fields (d == 1: one scalar pin,
 * else one float vector pin of d) into one output field; splitter1: the
 * reverse. A negative count packs the merged side into one vector pin of
 * sum(d), else it has sum(d) scalar pins. */
VOK_API def_unittype *merger1(int *desc, def_unittype *host);
VOK_API def_unittype *splitter1(int *desc, def_unittype *host);

/* Channel switches over vectors of dim (dim 1: scalar pins). switch_input:
 * n input channels, then the selector field (EPS_in) and the enable field
 * (CTL_in, initially 1; 0 leaves the output unchanged); one output field.
 * switch_output: the input vector, selector and enable; n output fields. A
 * selector outside 0 .. n-1 raises a "badarg" exception. */
VOK_API def_unittype *switch_input(int dim, int n_channels, def_unittype *host);
VOK_API def_unittype *switch_output(int dim, int n_channels, def_unittype *host);

/* Record-wise merge: count inputs of records_per_vector records of dims[k]
 * floats each into one vector whose records are the records of the inputs
 * side by side; split_multi the reverse. */
VOK_API def_unittype *merge_multi(int count, int records_per_vector, int *dims,
                                  def_unittype *host VOK_DEFARG(ROOT));
VOK_API def_unittype *split_multi(int count, int records_per_vector, int *dims,
                                  def_unittype *host VOK_DEFARG(ROOT));

/* Counts its executions by the increment (pin 0 of the last input field,
 * initially 1) into output 0; with limit > 0 the count restarts at 0 when it
 * reaches the limit. RESET sets it to 0. Input field 0 is unused. */
VOK_API def_unittype *counter(int limit, def_unittype *host);
/* Sleeps the seconds of pin 0 of its last input field (initially seconds);
 * a negative time sleeps its amount without flushing graphics output. */
VOK_API def_unittype *sleep_unit(def_unittype *host, float seconds VOK_DEFARG(0.0f));
/* Output field 0 (t256): the names of the unit's hosts below ROOT, joined by
 * ':' (at most max_elements, the innermost ones; 0: all), followed by
 * ":name" when name is not blank. */
VOK_API def_unittype *my_path(int max_elements, const char *name, def_unittype *host);

/* Voronoi tessellation of n_centres centres. Inputs: field 0 the centres
 * (x, y per centre; with "%W" x, y, weight: a power diagram), field 1 a
 * point (x, y), then enable. Outputs: field 0 the index of the cell holding
 * the point, field 1 its centre, field 2 the neighbour index (-1 outside the
 * operand runs), field 3 that neighbour's centre. With n operands they run
 * once per neighbour of the cell, counter-clockwise around it; "%D" visits
 * the first neighbour again at the end, closing the cycle. Null for a
 * negative n or no centres. */
VOK_API def_unittype *voronoi_unit(int n, int n_centres, const char *options, def_unittype *host);
/* Input field 0 a pin of the registered type src_type, output field 0 one
 * of dst_type ("libname.typename"): executing shows the arriving object
 * under the other type name (the unit never owns it). Null for a blank name. */
VOK_API def_unittype *cast_unit(const char *src_type, const char *dst_type, def_unittype *host VOK_DEFARG(ROOT));

/* ---- unit references ----------------------------------------------------- */

/* Descriptors are tag lists (VOK_INP/VOK_OUT start a field, then VOK_SCALAR
 * n, VOK_FLOAT n, VOK_INT n, VOK_BYTE n, VOK_STRING n, VOK_VOID n; VOK_HOST
 * ends the list); the reference lists are {0, field, field, ...}, one field
 * number of the referenced unit per own field, counted from the last field
 * when negative. An execution copies the own input fields into the
 * referenced input fields (pins without a writer), executes the referenced
 * unit and copies its referenced output fields into the own outputs. */
/* References the unit of that name, looked up from the host outward. */
VOK_API def_unittype *use_named_unit(const char *name, int *in_desc, int *in_refs, int *out_desc,
                                     int *out_refs, def_unittype *host VOK_DEFARG(ROOT));
/* References the unit `position` places after its host (an operand of the
 * host); the queue walk then passes over that unit once. */
VOK_API def_unittype *virtual_unit(int position, int *in_desc, int *in_refs, int *out_desc,
                                   int *out_refs, def_unittype *host VOK_DEFARG(ROOT));
VOK_API int exec_virtual_unit(def_unittype *u);
VOK_API int getOperandPositionOfVirtualUnit(def_unittype *virt);
VOK_API def_unittype *getOperandOf(def_unittype *virt);

/* ---- variable sets -------------------------------------------------------- */

/* A variable set of records over n_dims indexes (dims[d]: index limit, 0
 * dynamic: it grows with the indexes set). Each record holds n_fields fields
 * of the formats ("s3", "f10", "i4", "c8", "t20" and sequences). The name
 * may carry "%S" (data saved as text) or "%B" (saved as hex-encoded bytes);
 * without either the data is not saved. */
VOK_API def_unittype *var_def(const char *name, int n_dims, int *dims, int n_fields,
                              char **formats, def_unittype *host);
/* Setter and getter: input field 0 has n_dims scalar index pins; the setter
 * has the record fields as inputs after it, the getter as outputs. The set
 * is the var_def of that name met first from the host outward; an index
 * outside a fixed limit, a getter index beyond a dynamic extent and formats
 * unlike the set's raise "badarg". */
VOK_API def_unittype *var_set(const char *name, int n_dims, int n_fields, char **formats,
                              def_unittype *host);
VOK_API def_unittype *var_get(const char *name, int n_dims, int n_fields, char **formats,
                              def_unittype *host);
/* Outputs: field 0, n_dims scalar pins: the current extents; field 1: the
 * number of records; field 2: the number of record fields. */
VOK_API def_unittype *var_info(const char *name, int n_dims, void *unused, def_unittype *host);

/* ---- method calls -------------------------------------------------------- */

/* Calls the method found by name (a method path "a:b:c") from its host's
 * scope: a named sub-unit of a unit exporting methods (the methods of a
 * program unit), or a unit exporting methods itself. The method is looked up
 * at every execution. in_desc/out_desc are descriptor texts, one per field
 * ("s1", "f10", "t20", ...); with n_in and n_out 0 the unit takes the fields
 * of the method when the name names one at creation. Mode text:
 *   "%C" only connected input pins are passed, else every input pin;
 *   ""   outputs by reference: after the call the outputs hold the values the
 *        method left in its outputs;
 *   "%o" by redirection: during the call the method writes straight into the
 *        caller's output pins (pins of equal type and size; others copied);
 *   "%O" by copy: the method's outputs are copied after the call.
 * A name naming no method raises a "badarg" exception when executed. */
VOK_API def_unittype *use_method(const char *name, int n_in, char **in_desc, int n_out,
                                 char **out_desc, const char *mode, def_unittype *host);

/* The unit whose method call runs the method sub-unit now (a use_method
 * unit), handed out once per call: the method may then read the caller's
 * inputs and write its outputs itself. Null when the method runs otherwise. */
VOK_API def_unittype *vok_caller_of_method(def_unittype *method);
/* A method that was given its caller wrote the caller's outputs itself: the
 * call that runs it now does not copy the method's own outputs over them. */
VOK_API void vok_omit_next_copy_for_method(void);

/* ---- parameters bound by name ---------------------------------------------- */

typedef int (*vok_accept_fn)(def_unittype *candidate);
typedef int (*vok_notify_fn)(def_unittype *param, def_unittype *bound_or_null);

/* Turns param (a unit under host) into a parameter sub-unit bound by name to
 * the unit of that name, looked up from the host of param's host. Each new
 * binding is offered to accept (when given; 0 refuses) and then announced
 * with notify(param, bound); when the binding ends (the bound unit is
 * removed, unnamed or renamed, the name is changed, or param goes) notify
 * (param, null) runs first, while the bound unit still exists. An empty name
 * binds nothing until vok_set_name_of_virtual_method gives one. Marks param
 * VOK_F_VIRTUAL_PARAM and returns it; null when param is no unit. */
VOK_API def_unittype *virtual_method(const char *name, def_unittype *param, vok_accept_fn accept,
                                     vok_notify_fn notify, int flags, def_unittype *host);
VOK_API const char *vok_get_name_of_virtual_method(def_unittype *param);
VOK_API void vok_set_name_of_virtual_method(def_unittype *param, const char *name);
/* The unit a parameter is bound to now, or null. */
VOK_API def_unittype *vok_bound_unit_of_virtual_method(def_unittype *param);

/* 1 when u is a parameter bound by name (made by virtual_method); 1 when
 * such a parameter is bound now. */
VOK_API int vok_is_virtual_method(const def_unittype *u);
VOK_API int vok_method_is_bound(def_unittype *u);

/* ---- array operator ---------------------------------------------------------- */

/* The record of an array_of unit (its first variable pointer). The editor
 * builds the elements and writes the members up to `last`. */
typedef struct vok_array_record {
  def_unittype **elements; /* one slot per element (malloc); a slot may be null */
  def_unittype *operand;   /* the operand the elements were built from */
  int32_t count;           /* number of elements */
  int32_t own_index;       /* the element that stands for the operand itself */
  def_unittype *first;     /* saved first and last subunit (the elements' queue) */
  def_unittype *last;
  /* -- the runtime's -- */
  def_unittype *unit;      /* the array_of unit */
  int32_t ndims;           /* index components, 1 .. 5 */
  int32_t dims[5];
  int32_t current;         /* the current element, -1 none */
  int32_t index[5];        /* its index components (the first fastest) */
  def_unittype **pending;  /* vok_array_of_elements: the caller's array of elements */
  uint64_t operand_stamp;  /* vok_unit_stamp of the operand (a later unit may reuse its address) */
} vok_array_record;

/* Operator over `count` = dims[0] * ... copies of its operand (the unit
 * after it): executing it runs each element in index order with that index
 * current, the operand itself at the own index. Input field 0 and output
 * field 0 have ndims scalar pins (the output shows the current index).
 * ndims is 1 .. 5, every dimension positive; options: 0. Null (reported)
 * otherwise. */
VOK_API def_unittype *array_of(int ndims, int *dims, const char *options, def_unittype *host);
/* array_of of a generated program: elements[1 .. count-1] are made (under
 * the array unit) after it, and ctrl_unit(VOK_ARRAY_UPDATE) takes them over
 * (element 0 stays the operand); the array need not outlive that call. */
VOK_API def_unittype *vok_array_of_elements(int ndims, int *dims, def_unittype **elements, def_unittype *host);
VOK_API int vok_is_array_unit(const def_unittype *u);
/* The record of an array_of unit, or null. */
VOK_API vok_array_record *vok_array_record_of(const def_unittype *u);
/* The operand of an array unit (the unit after it), or null (reported under
 * where unless flags has 1). */
VOK_API def_unittype *find_operand_for_array_of(int flags, const char *where, def_unittype *u);
/* Makes element i of the record current (outside 0 .. count-1: none). */
VOK_API void vok_set_array_index(int i, void *record);
/* The index components of the current element of the innermost array around
 * u (u itself, or a host of u), or null when there is none or no element is
 * current. The array holds vok_dim_of_array_unit components. */
VOK_API int *vok_current_array_index(def_unittype *u);
VOK_API int vok_dim_of_array_unit(def_unittype *u);

/* The method-call exec: a use_method unit calls its method; a parameter bound
 * by name passes its input values to the bound unit and executes it (0
 * while nothing is bound). */
VOK_API int exec_use_method(def_unittype *u);

/* ---- remake units ------------------------------------------------------------ */

/* The record of a remake unit (its first variable pointer). The editor reads
 * and writes the members; all storage is malloc'ed and freed with the unit. */
typedef struct vok_remake_record {
  int count;                  /* value items n: input fields 0 .. n-1; field n enables */
  int nexclude;               /* number of EXCLUDE names */
  char *operand_spec;         /* name of the operand in the host, or null: the next unit */
  char *new_name;             /* name to give the operand, or null */
  char **exclude;             /* EXCLUDE names ("*": all without container variables) */
  char *kinds;                /* per item 's' scalar or 't' text */
  char **last_texts;          /* per text item the text of the last remake (or null) */
  float *last_scalars;        /* per scalar item the input of the last remake */
  float *stored;              /* per item the value written at this remake */
  int *slots;                 /* per item 2k: definition entry k, 2k+1: parameter entry k */
  def_unittype *last_operand; /* operand built by the last remake */
} vok_remake_record;

/* Reads spec, items separated by blanks:
 *   %k=v     entry k of the operand's definition window,
 *   %Pk=v    entry k of its parameter window,
 *   v        a number, or a text in apostrophes ('' stands for one);
 *   %EXCLUDE=names   names of units below the operand to keep ("*": all
 *                    that use no container variables), ',' or blank apart;
 *   %NAME=name       the name the rebuilt operand gets;
 *   %OPERAND=name    the operand: the unit of that name in the host.
 * Makes one input field per value item (a scalar pin, or a text of at least
 * 256 characters) holding v, and a last enable field (1). The record is the
 * first variable pointer, a copy of the caller's eight bytes the second.
 * Null (reported) for a spec it cannot read or a host that is no unit. */
VOK_API def_unittype *remake_unit_internal(const char *spec, int unused1, int unused2,
                                           void *eight_bytes, def_unittype *host);
/* The record of a remake unit, or null. */
VOK_API vok_remake_record *vok_remake_record_of(def_unittype *u);
/* The operand of the remake unit u: the unit named operand_spec in u's host,
 * or without one the unit after u in its queue; null when there is none. */
VOK_API def_unittype *vok_find_remake_operand(const char *operand_spec, def_unittype *u);

/* Generated programs. vok_wrap_args_of packs the operand's constructor
 * arguments: desc holds per argument its kind ('i' int, 'f' double, 't'
 * text) and, when a value item of the remake unit feeds it, that item's
 * number. remake_unit makes the remake unit; when an enabled execution
 * brings new values, it writes them into the pack and calls build, which
 * reads the arguments back (vok_remake_args_of, vok_var_arg) and makes the
 * new operand in the remake unit's host; the new unit takes the operand's
 * place, name and corresponding pins. The pack passes to the unit. */
typedef struct vok_arg_pack *vok_var_list;
VOK_API vok_var_list vok_wrap_args_of(const char *desc, ...);
VOK_API void vok_free_args(vok_var_list v);
VOK_API vok_var_list vok_remake_args_of(def_unittype *u);
VOK_API int vok_var_arg_int(vok_var_list v);
VOK_API double vok_var_arg_double(vok_var_list v);
VOK_API char *vok_var_arg_string(vok_var_list v);
#define vok_var_arg(v, kind) vok_var_arg_##kind(v)
VOK_API def_unittype *remake_unit(const char *spec, def_unittype *(*build)(def_unittype *),
                                  vok_var_list args, def_unittype *host);

/* ---- kind tests ------------------------------------------------------------ */

VOK_API int vok_is_switch_op_unit(const def_unittype *u);
VOK_API int vok_is_virtual_for_op(const def_unittype *u);
VOK_API int vok_is_use_named_unit(const def_unittype *u);
VOK_API int vok_is_virtual_unit(const def_unittype *u);
VOK_API int vok_is_var_def_unit(const def_unittype *u);

#ifdef __cplusplus
}
#endif
#endif /* VOK_KINDS_H */
