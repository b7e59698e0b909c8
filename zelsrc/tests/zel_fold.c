/* Folder library "fold" built for an older editor: its version record names
 * another major version. Built again under other names with other version
 * records (FOLD, FOLD_ZEL, FOLD_VOK; FOLD_NO_VERSION: no record at all). */
#include "zel_plugin.h"

#ifndef FOLD
#define FOLD fold
#endif
#ifndef FOLD_ZEL
#define FOLD_ZEL "6.2 01/01/99 ZV"
#endif
#ifndef FOLD_VOK
#define FOLD_VOK ZEL_VERSION_TEXT
#endif

#define CAT(a, b) a##b
#define XCAT(a, b) CAT(a, b)
#define STR(a) #a
#define XSTR(a) STR(a)

static unitptr _fun1_relic(int entries, int fields, VokIconDef_* def, unitptr host) {
  (void)entries;
  (void)fields;
  (void)def;
  return primitive_unit(VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
}

/* The icon is named after the folder: relic_<folder>. */
ZEL_PLUGIN_API VokIconDef_ XCAT(ICONDEF_relic_, FOLD) = {
    0, _fun1_relic, 0, " Size %1:9:1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
    "relic", "relic", 0};
ZEL_PLUGIN_API ZelIconRow XCAT(gasIconsOfFolder_, FOLD)[] = {
    {XSTR(FOLD), XSTR(XCAT(relic_, FOLD)), &XCAT(ICONDEF_relic_, FOLD), 0, 0}, {"", "", 0, 0, 0}};
#ifndef FOLD_NO_VERSION
ZEL_PLUGIN_API ZelVersionRecord XCAT(Zel_V_of_, FOLD) = {FOLD_ZEL, FOLD_VOK};
#endif
