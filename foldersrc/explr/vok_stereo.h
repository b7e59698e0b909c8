/* vok_stereo.h: the stereo matching and object histogram units of the
 * folder "explr". Images are float vectors of xdim x ydim, row after row.
 * stereo   searches the rows of a second three-channel image for the window
 *          that matches the window around a point of the first one best
 *          (channel A compared as a hue, period 256) and, when the match
 *          stands out (thresholds on input 7), moves the point's x to it;
 * linhisto binarises an image, grows a cluster from a start point by a
 *          flood fill that may bridge gaps of up to g - 1 pixels, and
 *          describes it by its centre, extreme points, length over width and
 *          histograms along its long axis (and across it).
 * Each constructor returns the unit, or null after error_msg 2 (host is no
 * unit) or 30 (the unit was not made). */
#ifndef ZEL_VOK_STEREO_H
#define ZEL_VOK_STEREO_H

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

ZEL_PLUGIN_API unitptr stereo(int xdim, int ydim, int windowWidth, int windowHeight, unitptr host);
ZEL_PLUGIN_API int exec_stereo(unitptr u);

/* startMode 0 the ones' mean, 1 the image centre, 2 input 2; two 1 adds the
 * histogram across the long axis. */
ZEL_PLUGIN_API unitptr linhisto(int xdim, int ydim, int histogramLength, int gapLimit, int startMode, int two,
                                unitptr host);
ZEL_PLUGIN_API int exec_linhisto(unitptr u);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_STEREO_H */
