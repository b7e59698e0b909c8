/* A small folder library "m2dwin" for the markers2d tests in the editor:
 * m2d_window opens a runtime window "markers" of 240 x 240 pixels with data
 * coordinates 0..240 and clears it in black on every redraw; m2d_probe is a
 * callback unit with free inputs of one, two and three scalar pins and a
 * float array, and counts its runs in its output. */
#include <stdio.h>

#include "zel_plugin.h"

#define FOLDER "m2dwin"
#define WINDOW_SIZE 240

static int exec_m2d_window(unitptr u) {
  (void)u;
  return 0;
}

static int ctrl_m2d_window(int code, unitptr u) {
  winfo* wi = u->win;
  if (ctrl_window(code, wi, u) == W_REDRAW && vok_begin_draw(wi)) {
    vok_color(0);
    vok_clear(0);
    vok_end_draw(wi);
  }
  return 0;
}

static int remove_m2d_window(unitptr u) {
  if (u->win) vok_free_winfo(u->win);
  return vok_remove0(u);
}

static unitptr _fun1_m2d_window(int entries, int fields, VokIconDef_* def, unitptr host) {
  unitptr u;
  winfo* wi;
  (void)entries;
  (void)fields;
  (void)def;
  u = primitive_unit(VOK_HOST, host);
  if (!u) return 0;
  u->exec = exec_m2d_window;
  u->ctrl = ctrl_m2d_window;
  u->remove = remove_m2d_window;
  wi = vok_init_window("VOK:markers", 1, 1300, -40, WINDOW_SIZE, WINDOW_SIZE, 0, 0, 0, 0, u);
  if (wi) {
    vok_set_data_rect(0, WINDOW_SIZE, 0, WINDOW_SIZE);
    vok_color(0);
    vok_clear(0);
    vok_end_draw(wi);
  }
  return u;
}

static int exec_m2d_probe(unitptr u) {
  float* runs = f_of_p(u->out[0]->pins[0]);
  if (runs) *runs += 1;
  return 0;
}

static unitptr _fun1_m2d_probe(int entries, int fields, VokIconDef_* def, unitptr host) {
  char* in[4] = {"s1", "s2", "s3", "<F>"};
  char* out[1] = {"s1"};
  unitptr u;
  (void)entries;
  (void)fields;
  (void)def;
  u = primitive_unit3(4, in, 1, out, host);
  if (u) u->exec = exec_m2d_probe;
  return u;
}

/* A creation dialog needs an entry; the entries are not read. */
#define DIALOG_END " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H "

ZEL_PLUGIN_API VokIconDef_ ICONDEF_m2d_window = {0, _fun1_m2d_window, 0, " Shown %0:1:1i %n" DIALOG_END, DIALOG_END,
                                                 "marker|window", "m2d_window", 0};
ZEL_PLUGIN_API VokIconDef_ ICONDEF_m2d_probe = {0, _fun1_m2d_probe, 0, " Probe %0:1:1i %n" DIALOG_END, DIALOG_END,
                                                "probe", "m2d_probe", 0};

ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_m2dwin[] = {{FOLDER, "m2d_window", &ICONDEF_m2d_window, 0, 0},
                                                      {FOLDER, "m2d_probe", &ICONDEF_m2d_probe, 0, 0},
                                                      {"", "", 0, 0, 0}};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_m2dwin = {0, FOLDER, gasIconsOfFolder_m2dwin};
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_m2dwin = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
