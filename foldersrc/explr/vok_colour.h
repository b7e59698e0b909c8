/* vok_colour.h: the colour and skin units of the folder "explr". Colour
 * images are three planes of dx x dy (or xdim x ydim) elements, row after
 * row; hue, saturation and intensity run from 0 to 255.
 * eye_rgb2hsi byte RGB planes to hue, saturation and intensity planes;
 * eye_hsi2rgb such planes (all, or the subset named by the format 0 "HSI"
 *             .. 6 "--I") back to RGB;
 * colors      a hue and saturation colour disc of side 2 (side / 2);
 * skin        each pixel's closeness to a skin colour, 0 to 1;
 * visskin     a 256 x 256 histogram of saturation (rows) and hue (cells),
 *             accumulated over the unit's life.
 * Each constructor returns the unit, or null after error_msg 2 (host is no
 * unit) or 30 (the unit was not made). */
#ifndef ZEL_VOK_COLOUR_H
#define ZEL_VOK_COLOUR_H

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

ZEL_PLUGIN_API unitptr eye_rgb2hsi(int dx, int dy, unitptr host);
ZEL_PLUGIN_API int exec_eye_rgb2hsi(unitptr u);

ZEL_PLUGIN_API unitptr eye_hsi2rgb(int dx, int dy, int format, unitptr host);
ZEL_PLUGIN_API int exec_eye_hsi2rgb(unitptr u);

ZEL_PLUGIN_API unitptr colors(int side, unitptr host);
ZEL_PLUGIN_API int exec_colors(unitptr u);

ZEL_PLUGIN_API unitptr skin(int xdim, int ydim, unitptr host);
ZEL_PLUGIN_API int exec_skin(unitptr u);

ZEL_PLUGIN_API unitptr visskin(int xdim, int ydim, unitptr host);
ZEL_PLUGIN_API int exec_visskin(unitptr u);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_COLOUR_H */
