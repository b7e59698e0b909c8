/* vok_bdrnn.h: the bdrnn unit, a block-diagonal recurrent network stepped
 * once per execution.
 * Input 0: the nIn network inputs. Outputs: 0 the nOut output nodes' net
 * values; 1 the net values of all nodes (blockNodes + nOut elements, then
 * nIn left as made); 2 the block counts n1D, n2D, n3D; 3 a field of
 * n1D + 4 n2D + 9 n3D + (nIn + nOut) blockNodes elements the unit does not
 * write. */
#ifndef ZEL_VOK_BDRNN_H
#define ZEL_VOK_BDRNN_H

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The unit under host; null with a warning when host is no unit or the
 * network cannot be made (fewer than one input, output or block). */
ZEL_PLUGIN_API unitptr bdrnn(int nIn, int nOut, int n1D, int n2D, int n3D, unitptr host);
/* 1 when u is a bdrnn unit. */
ZEL_PLUGIN_API int vok_is_bdrnn_unit(unitptr u);

ZEL_PLUGIN_API int exec_bdrnn_discrete(unitptr u);
ZEL_PLUGIN_API int adapt_bdrnn_discrete(unitptr u);
ZEL_PLUGIN_API int ctrl_bdrnn(int code, unitptr u);
ZEL_PLUGIN_API int load_bdrnn(FILE *fp, unitptr u);
ZEL_PLUGIN_API int save_bdrnn(FILE *fp, unitptr u);
ZEL_PLUGIN_API int remove_bdrnn(unitptr u);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_BDRNN_H */
