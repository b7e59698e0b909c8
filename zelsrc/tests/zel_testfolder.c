/* A small folder library "ztest" for the editor's tests: icon types whose
 * constructors record what they read from their dialogs. Written in C
 * against zel_plugin.h alone, as every folder library is. */
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "zel_plugin.h"

#define FOLDER "ztest"

/* What the constructors saw last (read by the tests through dlsym). */
ZEL_PLUGIN_API int ztest_calls = 0;
ZEL_PLUGIN_API float ztest_gain = 0;
ZEL_PLUGIN_API int ztest_mode = -1;
ZEL_PLUGIN_API char ztest_name[4096];
ZEL_PLUGIN_API char ztest_second[4096];
ZEL_PLUGIN_API int ztest_hasvar = -1;
ZEL_PLUGIN_API int ztest_entries = -1, ztest_fields = -1;
ZEL_PLUGIN_API int ztest_param_calls = 0;
ZEL_PLUGIN_API float ztest_param_value = 0;
ZEL_PLUGIN_API int ztest_retry_left = 0;
ZEL_PLUGIN_API int ztest_methods = 3;
ZEL_PLUGIN_API int ztest_init_calls = 0;

ZEL_PLUGIN_API void _ZelInit_ztest(void) { ++ztest_init_calls; }

/* probe: a number, a text and a toggle. */
static unitptr _fun1_probe(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)def;
  ++ztest_calls;
  ztest_entries = entries;
  ztest_fields = fields;
  ztest_gain = FVAL(0);
  ztest_mode = IVAL(1);
  snprintf(ztest_name, sizeof ztest_name, "%s", TVAL(1));
  ztest_hasvar = HASVAR(1);
  SRCLINE("u%s = probe(%g, \"%s\", %d, @);\n", "$", (double)ztest_gain, ztest_name, ztest_mode);
  INFO_FOR_INP(0, "gain %g", (double)ztest_gain);
  INFO_FOR_OUT(0, "result");
  return primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

static int _fun2_probe(int entries, int fields, VokIconDef_* def, unitptr unit) {
  (void)entries;
  (void)fields;
  (void)def;
  (void)unit;
  return 0;
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_probe = {
    0, _fun1_probe, _fun2_probe,
    " Gain %0:100:1f %n Name %40t %n Mode %0:1:0b%loff|on %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "probe|unit", "probe", 0};

/* texts: two texts, read twice each (ring of results). */
static unitptr _fun1_texts(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  snprintf(ztest_name, sizeof ztest_name, "%s", TVAL(0));
  snprintf(ztest_second, sizeof ztest_second, "%s", TVAL(1));
  ztest_gain = FVAL(0);
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_texts = {
    0, _fun1_texts, 0, " First %2000t %n Second %400t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "texts", "texts", 0};

/* scaled: a parameter dialog applied by _fun2_. */
static unitptr _fun1_scaled(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  ztest_gain = FVAL(0);
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

static int _fun2_scaled(int entries, int fields, VokIconDef_* def, unitptr unit) {
  (void)entries;
  (void)fields;
  (void)def;
  (void)unit;
  ++ztest_param_calls;
  ztest_param_value = FVAL(0);
  return 0;
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_scaled = {
    0, _fun1_scaled, _fun2_scaled, " Size %1:64:4i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " Scale %0:10:1f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "scaled", "scaled", 0};

/* retry: asks for its dialog again while ztest_retry_left > 0. */
static unitptr _fun1_retry(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  if (ztest_retry_left > 0) {
    --ztest_retry_left;
    zel_request_retry();
  }
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_retry = {
    0, _fun1_retry, 0, " Count %0:9:0i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "retry", "retry", 0};

/* bare: a creation dialog without entries cannot be instantiated. */
static unitptr _fun1_bare(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_bare = {
    0, _fun1_bare, 0, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "bare",
    "bare", 0};

/* Extras of klass (for the class method tests): a class "inner" among the
 * methods with a method m1 of its own, a virtual method "vm" bound by the
 * name in ztest_binding, and a parameter function for m2 and inner:m1. */
ZEL_PLUGIN_API int ztest_klass_extras = 0;
ZEL_PLUGIN_API char ztest_binding[64] = "target";

static int _param_method(int entries, int fields, VokIconDef_* def, unitptr unit) {
  (void)def;
  ++ztest_param_calls;
  ztest_param_value = FVAL(0);
  ztest_entries = entries;
  ztest_fields = fields;
  snprintf(ztest_name, sizeof ztest_name, "%s", unit ? unit->name : "");
  return 0;
}

static void klass_extras(unitptr k) {
  unitptr inner = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, k);
  unitptr m, v;
  vok_name_unit("inner", inner);
  vok_indicate_export_of_methods(inner);
  m = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, inner);
  vok_name_unit("m1", m);
  v = primitive_unit(VOK_HOST, inner);
  vok_name_unit("vm", v);
  virtual_method(ztest_binding, v, 0, 0, 0, inner);
  v = primitive_unit(VOK_HOST, k);
  vok_name_unit("vm", v);
  virtual_method(ztest_binding, v, 0, 0, 0, k);
  zel_iconform_for_method("m2", " Form of m2 %n", _param_method, " Scale %0:10:1f %n Tag %20t %n");
  zel_iconform_for_method("inner:m1", " Form of inner m1 %n", _param_method, " Scale %0:10:1f %n");
}

/* klass: a class unit exporting ztest_methods named methods m0, m1, ... */
static unitptr _fun1_klass(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  unitptr k = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  vok_indicate_export_of_methods(k);
  for (int i = 0; i < ztest_methods; ++i) {
    char name[16];
    snprintf(name, sizeof name, "m%d", i);
    unitptr m = primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, k);
    vok_name_unit(name, m);
  }
  zel_iconform_for_method("m1", " Form of m1 %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0, 0);
  zel_iconform_for_method("nosuch", " Form %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0, 0);
  if (ztest_klass_extras) klass_extras(k);
  return k;
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_klass = {
    0, _fun1_klass, 0, " Methods %0:99:3i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "klass", "klass", 0};

/* arrel: an element type for arrays: its name text is logged by every
 * constructor call ("name;"), and its unit saves and loads its output. */
ZEL_PLUGIN_API char ztest_log[4096];

static int _save_arrel(FILE* fp, unitptr u) {
  fprintf(fp, "%g\n", (double)*vok_out_cell(u, 0, 0));
  return 0;
}

static int _load_arrel(FILE* fp, unitptr u) {
  float v = 0;
  if (fscanf(fp, "%g", &v) != 1) return -1;
  *vok_out_cell(u, 0, 0) = v;
  return 0;
}

static unitptr _fun1_arrel(int entries, int fields, VokIconDef_* def, unitptr host) {
  unitptr u;
  size_t n = strlen(ztest_log);
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  snprintf(ztest_log + n, sizeof ztest_log - n, "%s;", TVAL(0));
  u = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  if (u) {
    u->save = _save_arrel;
    u->load = _load_arrel;
  }
  return u;
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_arrel = {
    0, _fun1_arrel, 0, " Name %40t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "arrel", "arrel", 0};

/* longsrc: records a code line of 3000 characters. */
static unitptr _fun1_longsrc(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  static char line[3001];
  memset(line, 'x', 3000);
  line[3000] = 0;
  ++ztest_calls;
  SRCLINE("%s", line);
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_longsrc = {
    0, _fun1_longsrc, 0, " Any %0:9:0i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "longsrc", "longsrc", 0};

/* pins: fields of scalar pins for wiring; a vector field on each side and a
 * text output field when asked. */
static unitptr _fun1_pins(int entries, int fields, VokIconDef_* def, unitptr host) {
  char* in[12];
  char* out[12];
  char desc[4][16];
  int nin = IVAL(0), nout = IVAL(1), inpins = IVAL(2), outpins = IVAL(3), vec = IVAL(4), text = IVAL(5);
  int ni = 0, no = 0, k;
  (void)entries;
  (void)fields;
  (void)def;
  ++ztest_calls;
  snprintf(desc[0], sizeof desc[0], "s%d", inpins);
  snprintf(desc[1], sizeof desc[1], "s%d", outpins);
  snprintf(desc[2], sizeof desc[2], "f%d", vec);
  snprintf(desc[3], sizeof desc[3], "t20");
  for (k = 0; k < nin && ni < 8; ++k) in[ni++] = desc[0];
  for (k = 0; k < nout && no < 8; ++k) out[no++] = desc[1];
  if (vec > 0) {
    in[ni++] = desc[2];
    out[no++] = desc[2];
  }
  if (text) out[no++] = desc[3];
  return primitive_unit3(ni, in, no, out, host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_pins = {
    0, _fun1_pins, 0,
    " Inputs %0:8:1i %n Outputs %0:8:1i %n In pins %1:8:3i %n Out pins %1:8:3i %n Vector %0:8:0i %n"
    " Text %0:1:0i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "pins", "pins", 0};

/* recorder: a scalar in and out whose control method records the codes it
 * receives. */
ZEL_PLUGIN_API int ztest_ctrl_codes[32];
ZEL_PLUGIN_API int ztest_ctrl_count = 0;

static int ctrl_recorder(int code, unitptr unit) {
  (void)unit;
  if (ztest_ctrl_count < 32) ztest_ctrl_codes[ztest_ctrl_count++] = code;
  return 0;
}

static unitptr _fun1_recorder(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  unitptr u = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  if (u) u->ctrl = ctrl_recorder;
  return u;
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_recorder = {
    0, _fun1_recorder, 0, " Value %0:100:1f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "recorder", "recorder", 0};
/* crash: while the file "armed" (or "armed-save" for its data save) exists in
 * the working directory, raises the signal whose number the file holds; -1
 * recurses until the stack overflows. A file "armed-new" makes the next
 * construction report one error (and is removed). */
static int armed_signal(const char* file) {
  int sig = 0;
  FILE* fp = fopen(file, "r");
  if (!fp) return 0;
  if (fscanf(fp, "%d", &sig) != 1) sig = 0;
  fclose(fp);
  return sig;
}

static int deeper(volatile int n) {
  volatile char pad[1024];
  pad[n % 1024] = (char)n;
  return deeper(n + 1) + pad[0];
}

static void go_off(int sig) {
  if (sig == -1) (void)deeper(0);
  if (sig > 0) raise(sig);
}

static int exec_crash(def_unittype* u) {
  (void)u;
  go_off(armed_signal("armed"));
  return 0;
}

static int save_crash(FILE* fp, def_unittype* u) {
  (void)u;
  go_off(armed_signal("armed-save"));
  fprintf(fp, "crash\n");
  return 0;
}

static unitptr _fun1_crash(int entries, int fields, VokIconDef_* def, unitptr host) {
  static const vok_unit_methods methods = {exec_crash, 0, 0, 0, save_crash, 0};
  unitptr u = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  (void)entries;
  (void)fields;
  (void)def;
  if (u) vok_apply_methods(u, &methods);
  /* "armed-new": one error from the next construction only. */
  if (remove("armed-new") == 0) vok_error("crash: armed at construction\n");
  return u;
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_crash = {
    0, _fun1_crash, 0, " Any %0:9:0i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    "crash", "crash", 0};

ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_ztest[] = {
    {FOLDER, "probe", &ICONDEF_probe, 0, 0},   {FOLDER, "texts", &ICONDEF_texts, 0, 0},
    {FOLDER, "scaled", &ICONDEF_scaled, 0, 0}, {FOLDER, "retry", &ICONDEF_retry, 0, 0},
    {FOLDER, "bare", &ICONDEF_bare, 0, 0},     {FOLDER, "klass", &ICONDEF_klass, 0, 0},
    {FOLDER, "longsrc", &ICONDEF_longsrc, 0, 0}, {FOLDER, "pins", &ICONDEF_pins, 0, 0},
    {FOLDER, "crash", &ICONDEF_crash, 0, 0}, {FOLDER, "arrel", &ICONDEF_arrel, 0, 0},
    {FOLDER, "recorder", &ICONDEF_recorder, 0, 0},
    {"", "", 0, 0, 0}};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_ztest = {0, FOLDER, gasIconsOfFolder_ztest};
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_ztest = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
