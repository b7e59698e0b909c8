/* Folder library "fgood" for the folder-table tests: one icon of its own and
 * one named like an icon of stdr; it logs its init, fini and unload to the
 * file named by ZEL_FGOOD_LOG. Built with FGOOD_MERGE it is a second library
 * of the same folder. */
#include <stdio.h>
#include <stdlib.h>

#include "zel_plugin.h"

#define FOLDER "fgood"

static void log_line(const char* what) {
  const char* p = getenv("ZEL_FGOOD_LOG");
  FILE* f = p ? fopen(p, "a") : NULL;
  if (!f) return;
  fprintf(f, "%s\n", what);
  fclose(f);
}

ZEL_PLUGIN_API void _ZelInit_fgood(void) { log_line("init"); }
ZEL_PLUGIN_API void _ZelFini_fgood(void) { log_line("fini"); }
__attribute__((destructor)) static void unloaded(void) { log_line("unload"); }

static unitptr _fun1_gadget(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

#ifdef FGOOD_MERGE
#define GADGET_LABEL "gadget|two"
#else
#define GADGET_LABEL "gadget"
#endif
ZEL_PLUGIN_API VokIconDef_ ICONDEF_gadget = {0, _fun1_gadget, 0, " Size %1:9:1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
                                             " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", GADGET_LABEL, "gadget", 0};
ZEL_PLUGIN_API VokIconDef_ ICONDEF_for_op = {0, _fun1_gadget, 0, " Size %1:9:1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
                                            " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "loop|op", "for_op", 0};

#ifdef FGOOD_MERGE
/* A second library of the folder: a new version of gadget and one icon more. */
ZEL_PLUGIN_API VokIconDef_ ICONDEF_widget = {0, _fun1_gadget, 0, " Size %1:9:1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
                                             " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "widget", "widget", 0};
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_fgood[] = {
    {FOLDER, "gadget", &ICONDEF_gadget, 0, 0}, {FOLDER, "widget", &ICONDEF_widget, 0, 0}, {"", "", 0, 0, 0}};
#else
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_fgood[] = {
    {FOLDER, "gadget", &ICONDEF_gadget, 0, 0}, {FOLDER, "for_op", &ICONDEF_for_op, 0, 0}, {"", "", 0, 0, 0}};
#endif
ZEL_PLUGIN_API ZelFolderRecord gsFolder_fgood = {0, FOLDER, gasIconsOfFolder_fgood};
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_fgood = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};
