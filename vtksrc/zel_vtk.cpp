// The folder "vtk": its binding records, the nine icon definitions, their
// constructors with the method-icon forms and pin help texts, and the
// parameter functions of the method icons.
#include <cstdio>
#include <cstring>

#include "vok.h"
#include "vok_vtk.h"
#include "zel_plugin.h"

namespace {

// Offers nine kinds of VTK unit as icons of one folder. An icon definition pairs a dialog format
// with a _fun1_ function, which reads the dialog's fields through IVAL and TVAL, creates the unit,
// and after that registers help texts and parameter dialogs under the names of its methods. A
// _fun3_ function then copies the fields of such a method dialog into the cells of input 0.
// Formats and functions are tied together by field order alone, so they have to change together.
// The exported records at the end lead from the folder name to the definitions and on to the
// constructors.
const char gacThisFolder[] = "vtk";
// Has buttons but no value field, which is why nothing_to_apply can ignore its arguments.
const char kEmptyDialog[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

int nothing_to_apply(int, int, VokIconDef_*, unitptr) { return 1; }

// Does no checking of its own: callers first make sure that the unit is valid and has an input.
float* pin0(unitptr u, int k) { return vok_inp_cell(u, 0, k); }

// The cell is a float, so the integer is converted; whole numbers up to 16777216 come through
// exactly. With an invalid unit or no inputs the value is dropped and the result is still 0.
int _fun3_Set1Int(int, int, VokIconDef_*, unitptr u) {
  if (!is_not_unit(u) && u->ninp > 0) *pin0(u, 0) = static_cast<float>(IVAL(0));
  return 0;
}
// Fields land in dialog order: answers 4, 0, 2 for Set:Axes fill the cells with 4.0, 0.0, 2.0.
int _fun3_Set3Ints(int, int, VokIconDef_*, unitptr u) {
  if (!is_not_unit(u) && u->ninp > 0)
    for (int k = 0; k < 3; ++k) *pin0(u, k) = static_cast<float>(IVAL(k));
  return 0;
}
// Unlike _fun3_Set3Ints this stores true ints, directly in the pin's memory and without
// vok_inp_cell, so it has to check the input and the pin itself.
int _fun3_Set3IntVec(int, int, VokIconDef_*, unitptr u) {
  if (is_not_unit(u) || u->ninp < 1 || !u->inp[0] || u->inp[0]->npins < 1) return 0;
  vok_pin* p = u->inp[0]->pins[0];
  // The cast to int* is valid just for type 'i', and three writes need a dim of 3 or more; another
  // kind of pin stays unchanged.
  if (p && p->type == 'i' && p->dim >= 3 && p->val)
    for (int k = 0; k < 3; ++k) static_cast<int*>(p->val)[k] = IVAL(k);
  return 0;
}
int _fun3_Set1Float(int, int, VokIconDef_*, unitptr u) {
  if (!is_not_unit(u) && u->ninp > 0) *pin0(u, 0) = FVAL(0);
  return 0;
}
// Used for the LUT ranges: cell 0 takes the left end, cell 1 the right end. Their order is not
// checked here.
int _fun3_Set2Floats(int, int, VokIconDef_*, unitptr u) {
  if (!is_not_unit(u) && u->ninp > 0)
    for (int k = 0; k < 2; ++k) *pin0(u, k) = FVAL(k);
  return 0;
}
int _fun3_Set3Floats(int, int, VokIconDef_*, unitptr u) {
  if (!is_not_unit(u) && u->ninp > 0)
    for (int k = 0; k < 3; ++k) *pin0(u, k) = FVAL(k);
  return 0;
}
// Same cells as _fun3_Set3Floats, which ignores the first three arguments; they are passed on just
// to fit its signature.
int _fun3_Set3FloatVec(int e, int f, VokIconDef_* d, unitptr u) { return _fun3_Set3Floats(e, f, d, u); }
// Text does not fit into float cells, so this goes through VokInpStrCpy instead of pin0.
int _fun3_Set1String(int, int, VokIconDef_*, unitptr u) {
  if (!is_not_unit(u) && u->ninp > 0) VokInpStrCpy(u, 0, 0, TVAL(0));
  return 0;
}

// Leaving out fn and param_form registers a help text alone. When fn is given, param_form must
// supply the fields it reads: _fun3_Set3Floats, for example, takes FVAL(0) to FVAL(2) and so needs
// three float fields.
void form(const char* method, const char* text, ZelIconParameterFn fn = nullptr, const char* param_form = nullptr) {
  zel_iconform_for_method(method, text, fn, param_form);
}

// Shared by glyphs, surf and hull, which call it right after creating their unit; a change here
// shows up in the method dialogs of all three.
void add_actor_iconforms() {
  form("Set:Wires", " Draw wireframed actor. %n");
  form("Set:Surface", " Draw solid actor. %n");
  form("Set:Opacity", " Set opacity of actor. %n", _fun3_Set1Float, " Opacity of actor: %1.0f %n");
  form("Set:Pickable", " make actor pickable or not. %n", _fun3_Set1Int, " actor %0:1:1:14b%lnot~pickable|pickable %n");
  form("Set:PickedCB", " change callback, which is called if actor got picked. %n", _fun3_Set1String,
       " callback: %n  %40t %n");
  form("Set:Dragable", " make actor dragable or not. %n", _fun3_Set1Int, " actor %0:1:1:14b%lnot~dragable|dragable %n");
  form("Set:DragCB", " change callback, which is called while actor is dragged. %n", _fun3_Set1String,
       " callback: %n  %40t %n");
  form("Set:Position", " set position of actor. %n", _fun3_Set3FloatVec, " position: %0f %0f %0f %n ");
  form("Color:ConstVOK", " Set color for actor according to VOK color scheme. %n", _fun3_Set1Int,
       " VOK color for actor: %2i %n");
  form("Color:ConstRGB", " Set color for actor by RGB triple.%n", _fun3_Set3Floats,
       " RGB color triple for actor: %1.0f %0.0f %0.0f %n");
  form("Color:PolyData", " Color actor according to their corresponding polydata set. %n");
  form("Set:LUT",
       " specify LUT values (RGBA-Tuples) for user defined LUT. %n Alternatively use methods inside to change "
       "properties %n of automatic LUT. %n Specifying a NULL pointer here, deletes the user LUT. %n");
  form("Set:LUT:hue", " set hue range (for automatic LUT) %n", _fun3_Set2Floats, " %0.0f - %1.0f %n");
  form("Set:LUT:sat", " set saturation range (for automatic LUT) %n", _fun3_Set2Floats, " %0.0f - %1.0f %n");
  form("Set:LUT:val", " set value range (for automatic LUT) %n", _fun3_Set2Floats, " %0.0f - %1.0f %n");
  form("Set:LUT:alpha", " set alpha (opaqueness) range (for automatic LUT) %n", _fun3_Set2Floats,
       " %0.0f - %1.0f %n");
}

void code_line() { SRCLINE("$ = #(@);\n"); }

// Both branches end in the same registrations, so a window and an offscreen renderer get the same
// method dialogs and pin texts. They are made even if u is null, and u is returned as it came.
unitptr _fun1_render(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("render", nullptr, [&] {
    code_line();
    unitptr u;
    // Field 4 is the choice at the end of the dialog. Offscreen rendering needs just width and
    // height; title and position are not read.
    if (IVAL(4) == 1) {
      u = renderOS(IVAL(0), IVAL(1), host);
    } else {
      // snprintf cuts the title to 100 characters and the options to 99, and terminates both. A
      // null field becomes an empty text, since %s must not be given a null pointer.
      char title[101], options[100];
      std::snprintf(title, sizeof title, "%s", TVAL(0) ? TVAL(0) : "");
      char spec[ZEL_WINDOW_PLACEMENT_MAX];
      // Position goes before size here, while the dialog asks for the size first. A 400 by 300
      // window at 10, 20 therefore arrives in IVAL(0) to IVAL(3) as 400, 300, 10, 20 and is passed
      // as 10, 20, 400, 300.
      zel_window_placement(spec, title, IVAL(2), IVAL(3), IVAL(0), IVAL(1));
      std::snprintf(options, sizeof options, "%s", TVAL(5) ? TVAL(5) : "");
      u = render(spec, options, host);
    }
    form("Update", " Updates render window content with recently %n added / removed actors. %n");
    form("Reset_Camera", " Resets camera position such that all actors are visible. %n");
    form("Set:Backgnd", " Set background color of render window. %n", _fun3_Set3Floats,
         " RGB values: %0.5f %0.5f %0.7f %n");
    form("Set:Ambient", " Set ambient light for render window. %n", _fun3_Set3Floats,
         " RGB values: %0.5f %0.5f %0.7f %n");
    form("Camera:Set:View", " Initialize camera's view transform %n from position, focal point and view up.%n");
    // Limits can be expressed just in the dialog format: _fun3_Set3Floats copies the three numbers
    // without testing them.
    form("Camera:Set:Orientation", " Change camera's orientation relative to %n a standard basis transform %n",
         _fun3_Set3Floats, " elevation: %-180:180:0f %n azimuth:   %-180:180:0f %n distance:  %0.002:1e8:2f %n");
    // The INFO_FOR_ lines carry no method name; they belong to the SET_INFO_FOR_METHOD above them,
    // so a group must stay together when lines are moved.
    SET_INFO_FOR_METHOD("Camera:Set:View");
    INFO_FOR_INP(0, "camera position");
    INFO_FOR_INP(1, "focal point");
    INFO_FOR_INP(2, "view up");
    SET_INFO_FOR_METHOD("Camera:Get:View");
    INFO_FOR_OUT(0, "camera position");
    INFO_FOR_OUT(1, "focal point");
    INFO_FOR_OUT(2, "view up");
    SET_INFO_FOR_METHOD("Camera:Set:Orientation");
    // One text for the whole of input 0, with a line per cell in the order in which
    // _fun3_Set3Floats fills them.
    INFO_FOR_INP(0, "elevation\nazimuth\ndistance");
    SET_INFO_FOR_METHOD("Camera:Get:Orientation");
    INFO_FOR_OUT(0, "elevation\nazimuth\ndistance");
    SET_INFO_FOR_METHOD("Event:Mouse");
    INFO_FOR_INP(0, "event position");
    INFO_FOR_INP(1, "mouse button states");
    SET_INFO_FOR_METHOD("Event:Mask");
    INFO_FOR_INP(0, "set 1 to enable move callback");
    INFO_FOR_INP(1, "set 1 to enable\n left down/up\n middle down/up\n right down/up");
    return u;
  });
}

// Reads no dialog field: the unit depends on nothing but its host. The axis, scale and colour
// settings come later through the method dialogs.
unitptr _fun1_polydata(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("polydata", nullptr, [&] {
    code_line();
    unitptr u = polydata(host);
    form("Update:Points", " Update set of internally stored VTK points. %n");
    form("Update:Colors", " Update colors according to currently set color component. %n");
    form("Set:Data", " Set data array for VTK points. %n");
    form("Set:Axes", " Set XYZ axis for VTK points %n corresponding to columns of the data array. %n", _fun3_Set3Ints,
         " Component for x-axis: %0i %n Component for y-axis: %1i %n Component for z-axis: %2i %n");
    form("Set:Scale", " Set scaling of VTK points %n", _fun3_Set3Floats,
         " Set scaling of VTK points %n scale for x-axis: %1f %n scale for y-axis: %1f %n scale for z-axis: %1f %n");
    form("Set:Dimensions", " Set dimension of VTK points %n", _fun3_Set3Floats,
         " Set dimension of VTK points %n dimension for x-axis: %1f %n dimension for y-axis: %1f %n dimension for "
         "z-axis: %1f %n");
    form("Set:CompLUT", " Set component for color lookup table. %n", _fun3_Set1Int, " Component to use for LUT: %0i %n");
    form("Set:CompsRGBA", " Set components for RGBA tuples. %n", _fun3_Set3Ints,
         " Component for R value : %0i %n Component for G value : %1i %n Component for B value : %2i %n");
    form("Get:Bounds", " Get bounds of corresponding polydata set. %n");
    return u;
  });
}

// TVAL(0) is the render engine's name and TVAL(1) the PolyData name, in the order of the fields in
// the icon's format. The common actor forms are registered before those special to glyphs.
unitptr _fun1_glyphs(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("glyphs", nullptr, [&] {
    code_line();
    unitptr u = glyphs(TVAL(0), TVAL(1), host);
    add_actor_iconforms();
    form("Glyph:ByComp", " Use component of polydata set to choose glyph type. %n", _fun3_Set1Int,
         " Component for glyph type: %0i %n");
    form("Glyph:ByConst", " Use constant glyph type for all glyphs. %n", _fun3_Set1Int,
         " Object type for glyphs: %0i %n");
    form("Scale:ByComp", " Scale glyphs with component of corresponding polydata set. %n", _fun3_Set1Int,
         " Scale glyphs by component: %0i %n");
    form("Scale:ByConst", " Scale glyphs with constant factor. %n", _fun3_Set1Float, " Scale glyphs by factor: %1.0f %n");
    // The sign matters, as the dialog text uses a negative number for no rotation; _fun3_Set3Ints
    // keeps it, so -1 arrives as -1.0.
    form("Rot:ByComps", " Rotate glyphs according to components of polydata set. %n", _fun3_Set3Ints,
         " x rotate glyphs by component (neg for none): %0i %n y rotate glyphs by component (neg for none): %1i %n z "
         "rotate glyphs by component (neg for none): %2i %n");
    form("Rot:ByConst", " Rotate glyphs by constant factor. %n", _fun3_Set3Floats,
         " x rotate glyphs by degrees: %0.0f %n y rotate glyphs by degrees: %0.0f %n z rotate glyphs by degrees: "
         "%0.0f %n");
    form("Get:Picked", " return index of data point corresponding to picked glyhp %n");
    return u;
  });
}

// Takes a render engine but no PolyData, and registers no method forms, not even the common actor
// ones.
unitptr _fun1_actors(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("actors", nullptr, [&] {
    code_line();
    return actors(TVAL(0), host);
  });
}

unitptr _fun1_surf(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("surf", nullptr, [&] {
    code_line();
    unitptr u = surf(TVAL(0), TVAL(1), host);
    add_actor_iconforms();
    form("Add:Triangle", " add a surface between three data points %n", _fun3_Set3IntVec,
         " indices of three data points %n");
    // This and the two mesh methods get a help text without a parameter function, so no dialog
    // values are copied for them.
    form("Add:Polygon", " add a surface between data points %n");
    form("Add:Mesh", " add surfaces supposing a 2d-mesh structure of the data points %n");
    form("Add:Meshes", " add mesh surfaces according to given grid sizes %n");
    form("Get:Picked", " return indeces of data points adjacent to picked surface piece %n");
    return u;
  });
}

// Besides the two names it passes on the initial number of recursions, the one integer field of
// its dialog. Beyond the actor forms it adds none.
unitptr _fun1_hull(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("hull", nullptr, [&] {
    code_line();
    unitptr u = hull(TVAL(0), TVAL(1), IVAL(0), host);
    add_actor_iconforms();
    return u;
  });
}

unitptr _fun1_axes(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("axes", nullptr, [&] {
    code_line();
    return axes(TVAL(0), TVAL(1), host);
  });
}

unitptr _fun1_text(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("text", nullptr, [&] {
    code_line();
    return text(TVAL(0), host);
  });
}

// The one constructor that does not call code_line first; it also registers no forms.
unitptr _fun1_vtk_prop_op(int, int, VokIconDef_*, unitptr host) {
  return zel_plugin_guard<unitptr>("vtk_prop_op", nullptr, [&] { return vtk_prop_op(TVAL(0), host); });
}

}  // namespace

extern "C" {

// Pasting the icon name yields both the record and its constructor: hull gives ICONDEF_hull, which
// points to _fun1_hull. A new icon thus needs a _fun1_ function, a ZVTK_DEF and a row in
// gasIconsOfFolder_vtk. The label fills two members of the record.
#define ZVTK_DEF(icon, fmt, lbl) \
  ZVTK_API VokIconDef_ ICONDEF_##icon = {nullptr, _fun1_##icon, nothing_to_apply, fmt, kEmptyDialog, lbl, lbl, nullptr}

// The integer fields must stay in the order width, height, x, y, choice, because _fun1_render
// reads them by position.
ZVTK_DEF(render,
         " Unit render - creates VTK rendering engine%n Window title: %32t %n Window width: %400i  height: %400i %n "
         "Position   x: %0i       y: %0i%n Options     : %32t %n               %%H for hide mode%n%n               "
         "%0:1:0b%l~render~into~window~|render~offscreen %n%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "Render");
ZVTK_DEF(polydata, " Unit PolyData - creates VTK PolyData set%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", "PolyData");
ZVTK_DEF(glyphs,
         " Unit glyphs - creates set of 3D glyphs using vtkProgrammableGlyphFilter%n Use VTK render engine named: "
         "%{Render%}%42t%n Use PolyData named         : %{PolyData%}%42t%n%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "Glyphs");
ZVTK_DEF(actors,
         " Unit actors - creates set of 3D glyphs using a programmable actor filter%n Use VTK render engine named: "
         "%{Render%}%42t%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "Actors");
ZVTK_DEF(surf,
         " Unit surf - creates unit to create surfaces%n Use VTK render engine named:  %{Render%}%42t%n Use PolyData "
         "named:           %{PolyData%}%42t%n%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "Surf");
ZVTK_DEF(hull,
         " Unit hull - creates unit to create hullaces%n Use VTK render engine named:  %{Render%}%42t%n Use PolyData "
         "named:           %{PolyData%}%42t%n Initial number of recursions: %3i%n%n %[%0:1:0:10d "
         "%l`Cancel%d%l`Ok%]%H ",
         "Hull");
ZVTK_DEF(axes,
         " Unit axes - creates unit to draw cube axes%n Use VTK render engine named: %{Render%}%42t%n Use PolyData "
         "named:          %{PolyData%}%42t%n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "Axes");
ZVTK_DEF(text,
         " Unit text - creates unit to draw 3D texts%n Use VTK render engine named: %{Render%}%42t%n%n "
         "%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "Text");
// The label differs from the name in the folder table, which is "vtk_prop_op"; the two are set
// independently.
ZVTK_DEF(vtk_prop_op,
         " unit OpenGL op - executes OpenGL operands with vtk render loop %n use renderers: %{Render%}%32t %n "
         "%[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ",
         "OGL_op");

// The row with empty names and null pointers marks the end, since gsFolder_vtk passes the table on
// without a count. New rows go in front of it.
ZVTK_API ZelIconRow gasIconsOfFolder_vtk[] = {
    {gacThisFolder, "render", &ICONDEF_render, nullptr, nullptr},
    {gacThisFolder, "polydata", &ICONDEF_polydata, nullptr, nullptr},
    {gacThisFolder, "glyphs", &ICONDEF_glyphs, nullptr, nullptr},
    {gacThisFolder, "actors", &ICONDEF_actors, nullptr, nullptr},
    {gacThisFolder, "surf", &ICONDEF_surf, nullptr, nullptr},
    {gacThisFolder, "hull", &ICONDEF_hull, nullptr, nullptr},
    {gacThisFolder, "axes", &ICONDEF_axes, nullptr, nullptr},
    {gacThisFolder, "text", &ICONDEF_text, nullptr, nullptr},
    {gacThisFolder, "vtk_prop_op", &ICONDEF_vtk_prop_op, nullptr, nullptr},
    {"", "", nullptr, nullptr, nullptr}};

ZVTK_API ZelFolderRecord gsFolder_vtk = {nullptr, gacThisFolder, gasIconsOfFolder_vtk};

// Both texts come from the ZEL_VERSION_TEXT of the headers at compile time, so a rebuild against
// other headers updates the record without an edit here.
ZVTK_API ZelVersionRecord Zel_V_of_vtk = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
