/* vok_kavrel.h: the unit side of the competitive layer model folder: six unit
 * types, one per network class. A unit owns its network and offers the
 * network's operations as named method sub-units (the groups "get" and "set"
 * among them); it computes nothing when it is run itself. */
#ifndef VOK_KAVREL_H
#define VOK_KAVREL_H

#include "zel_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds a unit of the type under host, or returns null with a warning.
 * params points to ten floats that the network copies. numOfLayers is the
 * number of layers of the cross-connection types and the number of layer
 * classes of the others. */
ZEL_PLUGIN_API def_unittype *vok_CCFSCLM(int maxNumOfFeat, int featureType, int numOfLayers, float *params,
                                         def_unittype *host);
ZEL_PLUGIN_API def_unittype *vok_CCSRSCLM(int maxNumOfFeat, int featureType, int numOfLayers, float *params,
                                          def_unittype *host);
ZEL_PLUGIN_API def_unittype *vok_LWFSCLM(int maxNumOfFeat, int featureType, int numOfLayers, float *params,
                                         def_unittype *host);
ZEL_PLUGIN_API def_unittype *vok_LWSRSCLM(int maxNumOfFeat, int featureType, int numOfLayers, float *params,
                                          def_unittype *host);
ZEL_PLUGIN_API def_unittype *vok_ALWFSCLM(int maxNumOfFeat, int featureType, int numOfLayers, float *params,
                                          def_unittype *host);
ZEL_PLUGIN_API def_unittype *vok_ALWSRSCLM(int maxNumOfFeat, int featureType, int numOfLayers, float *params,
                                           def_unittype *host);

/* Nonzero when the unit is one of the type (its remove method is the type's). */
ZEL_PLUGIN_API int vok_is_CCFSCLM_unit(def_unittype *unit);
ZEL_PLUGIN_API int vok_is_CCSRSCLM_unit(def_unittype *unit);
ZEL_PLUGIN_API int vok_is_LWFSCLM_unit(def_unittype *unit);
ZEL_PLUGIN_API int vok_is_LWSRSCLM_unit(def_unittype *unit);
ZEL_PLUGIN_API int vok_is_ALWFSCLM_unit(def_unittype *unit);
ZEL_PLUGIN_API int vok_is_ALWSRSCLM_unit(def_unittype *unit);

#ifdef __cplusplus
}
#endif

#endif /* VOK_KAVREL_H */
