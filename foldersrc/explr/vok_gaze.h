/* vok_gaze.h: the gaze, cone and coordinate units of the folder "explr".
 * Images are float vectors, row after row.
 * gazeblock       integrates gaze changes (degrees) and masks the part of
 *                 the X x Y image outside the visible angles (255 blocked);
 * cone            brightness falling off with the angle from a direction,
 *                 around the image centre, a b x b square at the centre 0;
 * abskor          n relative steps to absolute positions around a mid point;
 * indexconversion 2-d indices (slower, faster) to 1-d and back (direction 1);
 * stscan          words 6, 8, 10, 12 and 14 of a text line as numbers.
 * Each constructor returns the unit, or null after error_msg 2 (host is no
 * unit) or 30 (the unit was not made). */
#ifndef ZEL_VOK_GAZE_H
#define ZEL_VOK_GAZE_H

#include <stddef.h>

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

ZEL_PLUGIN_API unitptr gazeblock(int maxXAngle, int maxYAngle, int width, int height, float xPixelsPerDegree,
                                 float yPixelsPerDegree, int angleRange, unitptr host);
ZEL_PLUGIN_API int exec_gazeblock(unitptr u);
ZEL_PLUGIN_API int ctrl_gazeblock(int code, unitptr u);

ZEL_PLUGIN_API unitptr cone(int width, int height, int blobSize, unitptr host);
ZEL_PLUGIN_API int exec_cone(unitptr u);

ZEL_PLUGIN_API unitptr abskor(int pairs, int midX, int midY, unitptr host);
ZEL_PLUGIN_API int exec_abskor(unitptr u);

/* A faster maximum of 0 makes no unit. */
ZEL_PLUGIN_API unitptr indexconversion(int slowerMaximum, int fasterMaximum, int direction, unitptr host);
ZEL_PLUGIN_API int exec_indexconversion(unitptr u);

ZEL_PLUGIN_API unitptr stscan(unitptr host);
ZEL_PLUGIN_API int exec_stscan(unitptr u);

#ifdef __cplusplus
}

namespace explr __attribute__((visibility("hidden"))) {

// The reader of stscan: the first len characters of text (fewer at a NUL)
// split into words at white space; words 6, 8, 10, 12 and 14 read as decimal
// numbers into values[0 .. 4], up to the end of the text or the first of
// them that does not start with a number. Returns how many were read.
int scanWords(const char *text, size_t len, float values[5]);

}  // namespace explr
#endif

#endif /* ZEL_VOK_GAZE_H */
