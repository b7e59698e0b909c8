/* Compiled icons "dtest" of a folder directory's "o.$ARCH": two icon types
 * and INIT_dtest, which counts its calls. */
#include "zel_plugin.h"

ZEL_PLUGIN_API int dtest_init_calls = 0;
ZEL_PLUGIN_API void INIT_dtest(void) { ++dtest_init_calls; }

static unitptr _fun1_dpass(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

#define EMPTY " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H "
ZEL_PLUGIN_API VokIconDef_ ICONDEF_dpass = {0, _fun1_dpass, 0, EMPTY, EMPTY, "dpass", "dpass", 0};
ZEL_PLUGIN_API VokIconDef_ ICONDEF_dpass2 = {0, _fun1_dpass, 0, EMPTY, EMPTY, "dpass2", "dpass2", 0};

ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_dtest[] = {
    {"dtest", "dpass", &ICONDEF_dpass, 0, 0},
    {"dtest", "dpass2", &ICONDEF_dpass2, 0, 0},
    {"", "", 0, 0, 0},
};
