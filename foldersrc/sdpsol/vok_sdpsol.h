/* vok_sdpsol.h: the solver unit of the sdpsol folder. It owns one
 * sdpsol_wrapper and offers it through method sub-units:
 *   General:Set_Definition, General:Set_Params, General:Run_Sdpsol,
 *   General:Get_Default_Params, General:Get_Result, Is_Feasible,
 *   IntForce:Exists, IntForce:Maximize_Individual, IntForce:Maximize_PointCont,
 *   IntForce:Maximize_FrictConts, IntForce:Maximize_All.
 * The unit and its methods hold the wrapper in their object slots; the
 * unit's remove method deletes it. */
#ifndef ZEL_VOK_SDPSOL_H
#define ZEL_VOK_SDPSOL_H

#include "zel_plugin.h"

/* Bytes of the text a definition input holds; longer texts are cut. */
#define SDPSOL_DEFINITION_SIZE 16384

#ifdef __cplusplus
extern "C" {
#endif

/* The solver unit under host, with the solver command and the names of its
 * definition and result files; null (with a message) when host is no unit
 * or the unit cannot be made. */
ZEL_PLUGIN_API unitptr sdpsol(unitptr host, const char *command, const char *definition_file,
                              const char *result_file);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_VOK_SDPSOL_H */
