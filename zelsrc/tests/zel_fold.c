/* Folder library "fold" built for an older editor: its version record names
 * another major version. */
#include "zel_plugin.h"

static unitptr _fun1_relic(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

ZEL_PLUGIN_API VokIconDef_ ICONDEF_relic = {0, _fun1_relic, 0, " Size %1:9:1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
                                            " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "relic", "relic", 0};
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_fold[] = {{"fold", "relic", &ICONDEF_relic, 0, 0}, {"", "", 0, 0, 0}};
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_fold = {"6.2 01/01/99 ZV", ZEL_VERSION_TEXT};
