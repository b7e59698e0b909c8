/* A small folder library "tclpaint" for the tests of the Tcl folder: its
 * unit fills the named drawing area it is given, found by name, in one
 * colour at every execution. */
#include <stdlib.h>
#include <string.h>

#include "zel_plugin.h"

typedef struct PaintArea {
  char *name;  /* "VOK:<area name>" */
  int colour;
} PaintArea;

static int exec_paint(unitptr u) {
  PaintArea *p = (PaintArea *)u->object;
  if (!p) return 0;
  if (!u->win) vok_host_for_subwindow(p->name, u);
  if (u->win && vok_begin_draw(u->win)) {
    vok_color(p->colour);
    vok_clear(0);
    vok_end_draw(u->win);
  }
  vok_XSync();
  return 0;
}

static int remove_paint(unitptr u) {
  PaintArea *p = (PaintArea *)u->object;
  if (p) free(p->name);
  free(p);
  u->object = 0;
  return vok_remove0(u);
}

/* The unit that paints the area of that name in the colour. */
ZEL_PLUGIN_API unitptr paint_area(const char *name, int colour, unitptr host) {
  unitptr u = primitive_unit(VOK_HOST, host);
  if (!u) return 0;
  PaintArea *p = (PaintArea *)calloc(1, sizeof *p);
  size_t n = strlen(name ? name : "") + 5;
  p->name = (char *)malloc(n);
  strcpy(p->name, "VOK:");
  strcat(p->name, name ? name : "");
  p->colour = colour;
  u->object = p;
  u->exec = exec_paint;
  u->remove = remove_paint;
  label(u, "paint");
  return u;
}

static unitptr _fun1_paint(int entries, int fields, VokIconDef_ *def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  return paint_area(TVAL(0), IVAL(0), host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_paint = {
    0, _fun1_paint, 0, " area %40t %n colour %0:255:2i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "paint", "paint", 0};

ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_tclpaint[] = {
    {"tclpaint", "paint", &ICONDEF_paint, 0, 0},
    {0, 0, 0, 0, 0},
};

ZEL_PLUGIN_API ZelFolderRecord gsFolder_tclpaint = {0, "tclpaint", gasIconsOfFolder_tclpaint};

ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_tclpaint = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
