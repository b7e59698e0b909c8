/* vok_filter.h: the filter, receptive-field and mask units of the folder
 * "explr". Images and masks are float vectors, row after row.
 * eye_filter     correlates an xdim x ydim image with an mh x mw mask,
 *                repeating the border pixels outside the image;
 * eye_filter_dyn the same for a dynamic image of W x H (input 2);
 * eye_filter_gap the mask at a grid of positions ox, oy apart;
 * eye_rec_fields the mask at fx x fy fields spread evenly over the image;
 * eye_rec_field  copies the s x s field (p, q) of fields s - o apart;
 * eye_mask_gen   an m x m mask of a type 0 .. 9 (Gauss, its derivatives,
 *                Laplace, comet, bar, end-stop, simplex, average), oriented
 *                and zoomed, positive and negative weights each summing to 1.
 * Each constructor returns the unit, or null after error_msg 2 (host is no
 * unit) or 30 (the unit was not made); eye_rec_fields reports with
 * vok_error. */
#ifndef ZEL_VOK_FILTER_H
#define ZEL_VOK_FILTER_H

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

ZEL_PLUGIN_API unitptr eye_filter(int xdim, int ydim, int maskRows, int maskColumns, unitptr host);
ZEL_PLUGIN_API int exec_eye_filter(unitptr u);

ZEL_PLUGIN_API unitptr eye_filter_dyn(int maskRows, int maskColumns, unitptr host);
ZEL_PLUGIN_API int exec_eye_filter_dyn(unitptr u);

/* Offsets below 1 and masks larger than the image make no unit. */
ZEL_PLUGIN_API unitptr eye_filter_gap(int xdim, int ydim, int maskRows, int maskColumns, int xOffset, int yOffset,
                                      unitptr host);
ZEL_PLUGIN_API int exec_eye_filter_gap(unitptr u);

ZEL_PLUGIN_API unitptr eye_rec_fields(int xdim, int ydim, int maskWidth, int maskHeight, int fieldsAcross,
                                      int fieldsDown, unitptr host);
ZEL_PLUGIN_API int exec_eye_rec_fields(unitptr u);

/* side <= overlap makes no unit. */
ZEL_PLUGIN_API unitptr eye_rec_field(int xdim, int ydim, int side, int overlap, unitptr host);
ZEL_PLUGIN_API int exec_eye_rec_field(unitptr u);

ZEL_PLUGIN_API unitptr eye_mask_gen(int side, unitptr host);
ZEL_PLUGIN_API int exec_eye_mask_gen(unitptr u);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_FILTER_H */
