// The data block of a render unit as the unit reads it back: the runtime's
// record of the unit, the window's position record (when a window record is
// given) and the camera lines; a block that ends early leaves the rest.
#ifndef VOK_VTK_DATA_H
#define VOK_VTK_DATA_H

#include <cstdio>

struct def_unittype;
struct winfo;
class vtkCamera;

extern "C" int read_render_data(FILE* fp, def_unittype* u, vtkCamera* camera, winfo* wi);

#endif
