// The units of the 3-D folder: render units (on screen and off screen), poly
// data, glyphs, surfaces, hulls, axes, programmable actors, texts and the
// OpenGL operator, with their method sub-units and type tests.
#ifndef VOK_VTK_H
#define VOK_VTK_H

#include <cstdio>

struct def_unittype;
class CRender;

#define ZVTK_API __attribute__((visibility("default")))

extern "C" {

ZVTK_API def_unittype* render(char* spec, char* options, def_unittype* host);
ZVTK_API def_unittype* renderOS(int w, int h, def_unittype* host);
ZVTK_API void create_render_method_units(def_unittype* u);
ZVTK_API void create_camera_subclass(def_unittype* u);
ZVTK_API int ctrl_render(int code, def_unittype* u);
ZVTK_API int load_render(FILE* fp, def_unittype* u);
ZVTK_API int save_render(FILE* fp, def_unittype* u);
ZVTK_API int load_renderOS(FILE* fp, def_unittype* u);
ZVTK_API int save_renderOS(FILE* fp, def_unittype* u);
ZVTK_API int remove_render(def_unittype* u);
ZVTK_API int remove_renderOS(def_unittype* u);
ZVTK_API int vok_is_render_unit(def_unittype* u);
ZVTK_API int vok_is_renderOS_unit(def_unittype* u);

// Called with the engine of a render unit (on screen or off screen) that is
// being removed, before the engine is deleted; null when nobody listens.
extern void (*gpfRenderEngineGone)(CRender* engine);

ZVTK_API def_unittype* polydata(def_unittype* host);
ZVTK_API def_unittype* glyphs(char* render_name, char* polydata_name, def_unittype* host);
ZVTK_API def_unittype* surf(char* render_name, char* polydata_name, def_unittype* host);
ZVTK_API def_unittype* hull(char* render_name, char* polydata_name, int recursions, def_unittype* host);
ZVTK_API def_unittype* axes(char* render_name, char* polydata_name, def_unittype* host);
ZVTK_API def_unittype* actors(char* render_name, def_unittype* host);
ZVTK_API def_unittype* text(char* render_name, def_unittype* host);
ZVTK_API void add_actor_method_units(def_unittype* u);

ZVTK_API int ctrl_polydata(int code, def_unittype* u);
ZVTK_API int load_polydata(FILE* fp, def_unittype* u);
ZVTK_API int save_polydata(FILE* fp, def_unittype* u);
ZVTK_API int remove_polydata(def_unittype* u);
ZVTK_API int remove_glyphs(def_unittype* u);
ZVTK_API int remove_surf(def_unittype* u);
ZVTK_API int remove_hull(def_unittype* u);
ZVTK_API int remove_axes(def_unittype* u);
ZVTK_API int remove_actors(def_unittype* u);
ZVTK_API int remove_text(def_unittype* u);

ZVTK_API int vok_is_polydata_unit(def_unittype* u);
ZVTK_API int vok_is_glyphs_unit(def_unittype* u);
ZVTK_API int vok_is_surf_unit(def_unittype* u);
ZVTK_API int vok_is_hull_unit(def_unittype* u);
ZVTK_API int vok_is_axes_unit(def_unittype* u);
ZVTK_API int vok_is_actors_unit(def_unittype* u);
ZVTK_API int vok_is_text_unit(def_unittype* u);

ZVTK_API def_unittype* vtk_prop_op(char* renderer_names, def_unittype* host);
ZVTK_API void prop_create_renderer_methods(def_unittype* u, char* names);
ZVTK_API int remove_vtk_prop_op(def_unittype* u);
ZVTK_API int vok_is_vtk_prop_op_unit(def_unittype* u);

}  // extern "C"

#endif
