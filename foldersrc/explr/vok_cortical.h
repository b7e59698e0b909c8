/* vok_cortical.h: the cortical layer units of the folder "explr".
 * cort_lay     weights L layer maps of xdim x ydim into one map, with an
 *              attenuation map, a Gaussian fall-off around the centre and
 *              M manipulation maps; adapts the layer weights;
 * cort_lay_dyn the same for maps of any length, without the spatial parts;
 * moddiff      the absolute difference of two vectors above a threshold;
 * selthr       values whose selector passes a threshold, else a dummy value;
 * dfadeout     a trail of positions painted as blobs of rising brightness.
 * Each constructor returns the unit, or null after error_msg 2 (host is no
 * unit) or 30 (the unit was not made). */
#ifndef ZEL_VOK_CORTICAL_H
#define ZEL_VOK_CORTICAL_H

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At most 20 layers; 0 layers make no unit. */
ZEL_PLUGIN_API unitptr cort_lay(int xdim, int ydim, int layers, int flat, int manip, unitptr host);
ZEL_PLUGIN_API int exec_cort_lay(unitptr u);
ZEL_PLUGIN_API int adapt_cort_lay(unitptr u);
ZEL_PLUGIN_API int ctrl_cort_lay(int code, unitptr u);

ZEL_PLUGIN_API unitptr cort_lay_dyn(int layers, int flat, unitptr host);
ZEL_PLUGIN_API int exec_cort_lay_dyn(unitptr u);
ZEL_PLUGIN_API int adapt_cort_lay_dyn(unitptr u);
ZEL_PLUGIN_API int ctrl_cort_lay_dyn(int code, unitptr u);

ZEL_PLUGIN_API unitptr moddiff(int n, int threshold, unitptr host);
ZEL_PLUGIN_API int exec_moddiff(unitptr u);

ZEL_PLUGIN_API unitptr selthr(int xdim, int ydim, int dummy, int threshold, unitptr host);
ZEL_PLUGIN_API int exec_selthr(unitptr u);

ZEL_PLUGIN_API unitptr dfadeout(int xdim, int ydim, int steps, int lower, int blobWidth, int blobHeight,
                                unitptr host);
ZEL_PLUGIN_API int exec_dfadeout(unitptr u);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_CORTICAL_H */
