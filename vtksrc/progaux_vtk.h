// The class library "vtk": the tables the program interpreter reads on
// "#import <vtk>" and the host of the units that programs make. The wrappers
// themselves are exported by name from progaux_vtk.cpp.
#ifndef PROGAUX_VTK_H
#define PROGAUX_VTK_H

#include "vok_vtk.h"

extern "C" {

ZVTK_API extern const char* NAMESPACE;
ZVTK_API extern const char** CLASSES_vtk[];
ZVTK_API extern const char* CRender_def[];
ZVTK_API extern const char* CCamera_def[];
ZVTK_API extern const char* CPolyData_def[];
ZVTK_API extern const char* CGlyphs_def[];
ZVTK_API extern const char* CSurf_def[];
ZVTK_API extern const char* CHull_def[];
ZVTK_API extern const char* CAxes_def[];
ZVTK_API extern const char* CText_def[];

// Numbers the render windows that programs create; only grows.
ZVTK_API extern int giVTKProgUnit;

// The unit under which units made for the running program are placed: the
// first sub-unit of a program unit, another caller itself, null outside a program.
ZVTK_API def_unittype* prog_hosts_void(void);

}  // extern "C"

#endif
