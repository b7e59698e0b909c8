// The class library "vtk": render windows, cameras, poly data, glyphs,
// surfaces, hulls, axes and texts for the programs of program units. The
// records name the wrappers; every wrapper reports its failures through
// prog_throw and then returns at once.
//
// A program's CRender is the engine of a render unit made under the program.
// The unit may go without the program (removed with its circuit): the table
// of live engines learns it from the render unit's removal, the objects made
// on the engine let go of it, and the engine's wrappers answer "badop".
#include "progaux_vtk.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkIndent.h>
#include <vtkInteractorStyle.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "CAxes.h"
#include "CGlyphs.h"
#include "CHull.h"
#include "CPolyData.h"
#include "CRender.h"
#include "CSurf.h"
#include "CText.h"
#include "VokPickCB.h"
#include "vok.h"
#include "vtkInteractorStyleVok.h"

// C linkage keeps the symbol names plain, so that a record's prefix and a method name together
// give the wrapper: "render_" and "Update" make render_Update.
#define PA extern "C" ZVTK_API

// ---- tables ----------------------------------------------------------------

extern "C" {

ZVTK_API const char* NAMESPACE = "vtk";
// Numbers the render windows made by programs. The number goes into the unit's name and into the
// default title.
ZVTK_API int giVTKProgUnit = 0;

// A line ending in ':' sets the prefix of the wrappers for the lines after it. Overloads get a
// prefix of their own: SetBackgnd with three floats is render_SetBackgnd, with an array
// render_2_SetBackgnd. A null pointer ends the list. When a declaration changes, the wrapper must
// change with it, since nothing here lets the compiler compare the two.
ZVTK_API const char* CRender_def[] = {
    "render_:",
    "CRender(int iWidth, int iHeight, char *pcTitle, char *pcOptions=NULL)",
    "FREE_CRender()",
    "LOAD_CRender()",
    "SAVE_CRender()",
    "CTRL_CRender()",
    "void Update()",
    "void ResetCamera()",
    "void SetParallelProjection(int bOn=1)",
    "void SetLightFollowCamera(int bOn=1)",
    "void SetInteractorStyle (char cValue)",
    "void SetPickTolerance(float fTol)",
    "void SetBackgnd(float fR, float fG, float fB)",
    "void SetAmbient(float fR, float fG, float fB)",
    "void GetAmbient(float *afColor)",
    "void World2Win(float*, float*)",
    "void Win2World(float*, float*)",
    "byte* GetImage()",
    "void PrintSelf ()",
    "render_2_:",
    "void SetBackgnd(float* afColor)",
    "void SetAmbient(float* afColor)",
    "float* GetAmbientPtr ()",
    nullptr};

// An argument declared as a class, such as the CRender here, arrives as the object pointer itself
// in argv, whereas a number arrives as a pointer to its value.
ZVTK_API const char* CCamera_def[] = {
    "camera_:",
    "CCamera (class CRender)",
    "~CCamera()",
    "void  SetViewAngle (float fAngle)",
    "float GetViewAngle ()",
    "void  SetView (float *pPos, float *pFocal, float *pViewUp)",
    "void  GetView (float *pPos, float *pFocal, float *pViewUp)",
    "void  SetTM (float* TM)",
    "void  GetTM (float* TM)",
    "void  SetPosition (float, float, float)",
    "void  SetFocalPoint (float, float, float)",
    "void  SetViewUp (float, float, float)",
    "void  SetOrientation (float *pfAngles)",
    "void  GetOrientation (float *pfAngles)",
    nullptr};

// The variants ending in Ptr return a new array and report its length, while their counterparts
// fill an array that the program supplies.
ZVTK_API const char* CPolyData_def[] = {
    "polydata_:",
    "CPolyData()",
    "FREE_CPolyData()",
    "void Reset()",
    "void Update()",
    "void UpdatePoints()",
    "void UpdateColors()",
    "void SetData(float *pfData, int iDim)",
    "void CopyData(float *pfData, int iDim)",
    "void SetAxes(int iX, int iY, int iZ)",
    "void SetCompLUT(int iL)",
    "void SetCompsRGB(int iR, int iG, int iB)",
    "void GetBounds(float *afBounds)",
    "void GetData (int iPoint, float* pfData)",
    "void GetPoint (int iPoint, float* pfPoint)",
    "int* GetCellPointIds (int iCellId)",
    "float* GetBoundsPtr()",
    "float* GetDataPtr (int iPoint)",
    "float* GetPointPtr (int iPoint)",
    nullptr};

// The actor block, shared by the records of glyphs, surfaces and hulls.
#define ACTOR_LINES_COMMON                                                                                      \
  "actor_:", "void SetWires()", "void SetSurface()", "void SetOpacity(float fOpaq)",                            \
      "void ColorConstVOK(int iVokColor)", "void ColorConstRGB(float fR, float fG, float fB)"
// This fragment and the next two have no prefix line. They must stand after ACTOR_LINES_COMMON,
// whose "actor_:" leads to the shared wrappers.
#define ACTOR_LINES_MATERIAL "void SetAmbient (float)", "void SetDiffuse (float)", "void SetSpecular (float)"
#define ACTOR_LINES_LUT                                                                                        \
  "void SetLUT(float *)", "void SetLUThue(float, float)", "void SetLUTsat(float, float)",                       \
      "void SetLUTval(float, float)", "void SetLUTalpha(float, float)"
#define ACTOR_LINES_DRAG_POS                                                                                   \
  "void SetDragable (int)", "void SetDragCB (char *pcCallbacks)", "void SetPosition (float*)",                  \
      "void GetPosition (float*)", "void GetMatrix (float*)"

// The prefix is given twice because the actor block in between has switched it to "actor_".
// Without the second "glyphs_:" the methods below it would be sought as actor functions.
ZVTK_API const char* CGlyphs_def[] = {
    "glyphs_:",
    "CGlyphs(class CRender, class CPolyData)",
    "FREE_CGlyphs()",
    ACTOR_LINES_COMMON,
    "void ColorPolyData()",
    ACTOR_LINES_MATERIAL,
    "void SetPickable (int)",
    "void SetPickedCB (char *pcCallbacks)",
    ACTOR_LINES_LUT,
    ACTOR_LINES_DRAG_POS,
    "void PrintSelf ()",
    "glyphs_:",
    "void GlyphByComp(int iComp)",
    "void GlyphByConst(int iType)",
    "void ScaleByComp(int iComp)",
    "void ScaleByConst(float fScale)",
    "void RotByComps(int iX, int iY, int iZ)",
    "void RotByConst(float fX, float fY, float fZ)",
    "int  GetPicked ()",
    "void Enable ()",
    "void Disable ()",
    nullptr};

// The two forms of AddMeshes differ only in the element type, so each has its own prefix, and both
// end in the addMeshes template.
ZVTK_API const char* CSurf_def[] = {
    "surf_:",
    "CSurf(class CRender, class CPolyData)",
    "FREE_CSurf()",
    ACTOR_LINES_COMMON,
    "void ColorPolyData()",
    ACTOR_LINES_MATERIAL,
    "void SetPickable (int)",
    "void SetPickedCB (char *pcCallbacks)",
    ACTOR_LINES_LUT,
    ACTOR_LINES_DRAG_POS,
    "surf_:",
    "void AddTriangle(int *aiPoints)",
    "void AddPolygon(int *aiPoints)",
    "void AddMesh (int iDx, int iDy, int iOffset=0)",
    "int  GetPickedCell ()",
    "int  GetPickedPoints (int *piIds)",
    "int* GetPickedPointsPtr ()",
    "surf_i_:",
    "void AddMeshes (int* piDims)",
    "surf_f_:",
    "void AddMeshes (float* pfDims)",
    nullptr};

// The lines for colouring by data and for lookup tables are left out here, so programs cannot call
// them on a hull.
ZVTK_API const char* CHull_def[] = {
    "hull_:",
    "CHull(class CRender, class CPolyData, int iRecursion)",
    "FREE_CHull()",
    ACTOR_LINES_COMMON,
    ACTOR_LINES_MATERIAL,
    "void SetPickable (int)",
    "void SetPickedCB (char *pcCallbacks)",
    ACTOR_LINES_DRAG_POS,
    "hull_:",
    "void SetRecursion(int iRec)",
    nullptr};

// The actor block is absent although the object is made and freed like the other actors. The
// second constructor has a separate prefix and takes no poly data.
ZVTK_API const char* CAxes_def[] = {
    "axes_:",
    "CAxes(class CRender, class CPolyData)",
    "FREE_CAxes()",
    "void SetBounds(float *afBounds)",
    "void SetLabels(char *pcX, char *pcY, char *pcZ)",
    "void SetNumLabels(int iNum)",
    "void SetScaling(int iScale)",
    "void SetFlyMode(int iFlyMode)",
    "void SetLabelFormat(char *pcFmt)",
    "void SetFontFactor(float fFontFactor)",
    "void SetCornerOffset(float fOff)",
    "void SetVisibility(int iVis)",
    "void ColorAxes(float fR, float fG, float fB)",
    "void ColorCube(float fR, float fG, float fB)",
    "void SetShadow(int iVal)",
    "axes_1_:",
    "CAxes(class CRender)",
    nullptr};

// Only the 3-D list of CText is reachable through these wrappers. The "text_v_" forms take a
// position or colour as an array instead of three numbers.
ZVTK_API const char* CText_def[] = {
    "text_:",
    "CText(class CRender)",
    "FREE_CText()",
    "int Add(float fX, float fY, float fZ, char *pcText)",
    "void Remove()",
    "void SetString(int iNr, char *pcText)",
    "void SetScale(int iNr, float fScale)",
    "void SetDefaultScale(float fDefScale)",
    "void SetMode(int iMode)",
    "void SetColorRGB(int iNr, float fR, float fG, float fB)",
    "void SetDefaultColor(float fR, float fG, float fB)",
    "void SetPos(int iNr, float fX, float fY, float fZ)",
    "text_v_:",
    "int Add(float *pfPos, char *pcText)",
    "void SetPos(int iNr, float *pfPos)",
    "void SetColorRGB(int iNr, float *pfRGB)",
    "void SetDefaultColor(float *pfRGB)",
    nullptr};

// The order of the records is free as far as this code goes, but the closing null pointer has to
// stay last.
ZVTK_API const char** CLASSES_vtk[] = {CRender_def, CCamera_def, CPolyData_def, CGlyphs_def, CSurf_def,
                                       CHull_def,   CAxes_def,   CText_def,     nullptr};

}  // extern "C"

// ---- live engines and the objects made on them ---------------------------------

namespace {

using unit = def_unittype;

// The render engines that programs made, each with its render unit, and the
// program objects that hold an engine.
struct LiveEngine {
  // Needed to load, save, control and remove the window, which are operations on the unit and not
  // on the engine.
  unit* Unit;
  std::vector<CActor*> Actors;
  std::vector<CText*> Texts;
};

std::map<CRender*, LiveEngine>& liveEngines() {
  // A local static is built at the first call, so the table exists however early it is used.
  // References to map entries stay valid when other engines are added or removed.
  static std::map<CRender*, LiveEngine> table;
  return table;
}

// Removes the first match and keeps the order of the rest. A pointer that is not in the list is
// ignored.
template <class T>
void dropFrom(std::vector<T*>& v, T* p) {
  for (size_t k = 0; k < v.size(); ++k)
    if (v[k] == p) {
      v.erase(v.begin() + static_cast<long>(k));
      return;
    }
}

// The render unit goes: the objects on its engine let go of it before the
// engine is deleted, and the engine is no longer live.
void engineGone(CRender* e) {
  auto it = liveEngines().find(e);
  // Makes a second call harmless: render_FREE_CRender calls this before it removes the unit, and
  // the removal reports the same engine again.
  if (it == liveEngines().end()) return;
  for (CActor* a : it->second.Actors) {
    // The null pointer is what renderActor and releaseActor test, so the actor can still be
    // changed and freed by the program after its window is gone.
    a->Render = nullptr;
    // An axes object also has the engine's camera set on its cube axes, so that link is cut too.
    if (auto* ax = dynamic_cast<CAxes*>(a)) ax->CubeAxes->SetCamera(nullptr);
  }
  for (CText* t : it->second.Texts) {
    t->Render = nullptr;
    t->Camera = nullptr;
  }
  // Erased last, because the loops above walk the lists inside this entry.
  liveEngines().erase(it);
}

LiveEngine* liveRecord(void* engine) {
  // The pointer serves only as a key and is not dereferenced, so the lookup also works for an
  // engine that has been deleted.
  auto it = liveEngines().find(static_cast<CRender*>(engine));
  return it == liveEngines().end() ? nullptr : &it->second;
}

// The engine of a program's CRender, or null after "badop" when its unit is gone.
CRender* live(void* engine, const char* what) {
  // Wrappers call this before they touch the engine and return at once on null, since the error
  // has already been thrown.
  if (engine && liveRecord(engine)) return static_cast<CRender*>(engine);
  prog_throw("badop", "%s: the render window of this CRender was removed\n", what);
  return nullptr;
}

void holdActor(CRender* e, CActor* a) {
  // Entering the object here is what lets engineGone reach it later.
  if (LiveEngine* r = liveRecord(e)) r->Actors.push_back(a);
}
void holdText(CRender* e, CText* t) {
  if (LiveEngine* r = liveRecord(e)) r->Texts.push_back(t);
}
void releaseActor(CActor* a) {
  // An actor whose engine has gone has a null Render, and its list went with the table entry, so
  // there is nothing to remove.
  if (a->Render)
    if (LiveEngine* r = liveRecord(a->Render)) dropFrom(r->Actors, a);
}
void releaseText(CText* t) {
  if (t->Render)
    if (LiveEngine* r = liveRecord(t->Render)) dropFrom(r->Texts, t);
}

// ---- arguments ---------------------------------------------------------------------

int intArg(void** argv, int i) { return *static_cast<const int*>(argv[i]); }
// Numbers are read through the pointer in argv. The type must match the declaration in the record,
// as nothing is checked here.
float floatArg(void** argv, int i) { return *static_cast<const float*>(argv[i]); }
char charArg(void** argv, int i) { return *static_cast<const char*>(argv[i]); }
// For an array argv holds the address of the first element itself, and argDims[i] its number of
// elements.
float* floats(void** argv, int i) { return static_cast<float*>(argv[i]); }
int* ints(void** argv, int i) { return static_cast<int*>(argv[i]); }
// A null array counts as empty whatever argDims says, so a size check that asks for at least one
// element also rejects null.
int countOf(int* argDims, void** argv, int i) { return argv[i] ? argDims[i] : 0; }

// A text argument, bounded by its array; null stays null.
bool textArg(int* argDims, void** argv, int i, std::string& out) {
  const char* p = static_cast<const char*>(argv[i]);
  // The string is left untouched, so a caller that ignores the result works with the empty string
  // it started from.
  if (!p) return false;
  int n = argDims[i];
  // strnlen stops at the terminator or at the end of the array, whichever comes first, so an array
  // without a terminator is not read past its end.
  out.assign(p, n > 0 ? strnlen(p, static_cast<size_t>(n)) : 0);
  return true;
}

// An array of exactly (exact) or at least (!exact) need elements; else
// "badarg:array:dim" with the message "array dim != <need>".
float* dimArray(int* argDims, void** argv, int i, int need, bool exact) {
  int n = countOf(argDims, argv, i);
  // With need = 3, an array of four passes when exact is false and is refused when it is true.
  // Since null counts as 0 elements, a result that is not null can be indexed up to need - 1.
  if (exact ? n != need : n < need) {
    prog_throw("badarg:array:dim", "array dim != %d\n", need);
    return nullptr;
  }
  return floats(argv, i);
}

// The length of a returned array goes into the slot in front of the first argument's dimension.
// Wrappers that can fail set it to 0 first, so that an early return describes an empty result.
void setResultCount(int* argDims, int n) { argDims[-1] = n; }

// ---- helpers of the classes -----------------------------------------------------------

CActor* actorOf(void* self) { return static_cast<CActor*>(self); }
void renderActor(CActor* a) {
  // Does nothing once the engine is gone, so property changes remain possible without a window.
  if (a->Render) a->Render->Update(RENDER_UPDATE_REDRAW);
}

// A new callback record for the text, null for a null or empty text.
sVokPickCB_Names_t* callbackRecord(int* argDims, void** argv, int i) {
  std::string t;
  if (!textArg(argDims, argv, i, t) || t.empty()) return nullptr;
  // malloc and strdup are used because Free_VokPickCB_Names releases both parts with free.
  auto* r = static_cast<sVokPickCB_Names_t*>(std::malloc(sizeof(sVokPickCB_Names_t)));
  if (!r) return nullptr;
  // The unit is stored now, while the program runs. When the callback fires, the named units are
  // searched from this unit's host.
  r->unit = vok_prog_host();
  r->names = strdup(t.c_str());
  if (!r->names) {
    std::free(r);
    return nullptr;
  }
  return r;
}

int pointCount(const CPolyData* p) {
  // Missing poly data and missing points both count as zero points, so index checks against the
  // result refuse any index.
  vtkPoints* pts = p->PolyData ? p->PolyData->GetPoints() : nullptr;
  return pts ? static_cast<int>(pts->GetNumberOfPoints()) : 0;
}
// Rows counts only while there is data. Otherwise the range is empty.
int dataRows(const CPolyData* p) { return p->HasData() ? p->Rows : 0; }

// A cell of the ids of the surface's poly data; refused (with "badarg:index")
// when an id is not one of its points.
void addCell(CSurf* s, int type, int n, const int* ids) {
  if (!s->PolyData) return;
  int points = pointCount(s->PolyData);
  // All ids are checked before the cell is added, so a bad id leaves the poly data unchanged.
  for (int k = 0; k < n; ++k)
    if (ids[k] < 0 || ids[k] >= points) {
      prog_throw("badarg:index", "Surf: point id (%d) out of range [0..%d[\n", ids[k], points);
      return;
    }
  // The cell is added from a copy, so the program's array stays as it is whatever AddCell does
  // with its argument.
  std::vector<int> copy(ids, ids + n);
  s->PolyData->AddCell(type, n, copy.data());
}

// A label format is one floating-point conversion in plain text: VTK formats
// each label value with it.
bool labelFormatOk(const std::string& f) {
  // "%-#6.3g" passes: the flags "-#", the width 6, the precision ".3" and the conversion g are
  // consumed in turn. "%d" fails on its letter, "%*g" on the star, which would need a further
  // argument, and "%g %g" on the final count.
  int conversions = 0;
  for (size_t k = 0; k < f.size(); ++k) {
    if (f[k] != '%') continue;
    // "%%" prints a percent sign and uses no argument, so it is not counted.
    if (++k < f.size() && f[k] == '%') continue;
    while (k < f.size() && std::strchr("-+ #0", f[k])) ++k;
    while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) ++k;
    if (k < f.size() && f[k] == '.') {
      ++k;
      while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) ++k;
    }
    // Also catches a text that ends inside a conversion, such as "%6.".
    if (k >= f.size() || !std::strchr("eEfFgG", f[k])) return false;
    ++conversions;
  }
  // Zero conversions are refused too, so an empty format is not accepted.
  return conversions == 1;
}

}  // namespace

// ---- the host of program units --------------------------------------------------------

extern "C" ZVTK_API def_unittype* prog_hosts_void(void) {
  unit* u = vok_prog_host();
  if (!u) return nullptr;
  // When the host is itself a program unit, its first unit takes its place. The result is the host
  // under which render_CRender makes the window.
  if (vok_is_prog_unit(u)) return u->first;
  return u;
}

// ---- CRender -----------------------------------------------------------------------------

PA void* render_CRender(int* argDims, void** argv) {
  // Set on each construction, which is harmless because the value is the same. It has to be in
  // place before the first unit can be removed.
  gpfRenderEngineGone = engineGone;
  unit* host = prog_hosts_void();
  int w = intArg(argv, 0), h = intArg(argv, 1);
  std::string title, options;
  textArg(argDims, argv, 2, title);
  bool hasOptions = textArg(argDims, argv, 3, options);
  // The number is used up even if the construction fails below, so numbers may have gaps.
  int number = giVTKProgUnit++;
  if (title.empty()) title = "prog-Render-" + std::to_string(number);
  int x = 0, y = 0;
  // If a window with this title exists, the new one takes over its position. Otherwise it opens at
  // (0, 0).
  int id = vok_find_window_from_str(title.c_str(), nullptr);
  if (id >= 0) vok_get_geometry(id, &x, &y, nullptr, nullptr);
  char spec[100];
  int n = std::snprintf(spec, sizeof spec, "VOK:%s %d %d %d %d", title.c_str(), x, y, w, h);
  // snprintf returns the length the full text needs. For a 400 x 300 window at (0, 0) the title
  // may have 83 characters: 4 + 83 + 12 gives 99, which leaves one byte for the terminator.
  // Cutting the text instead would lose the size at its end.
  if (n < 0 || n >= static_cast<int>(sizeof spec)) {
    prog_throw("badarg", "CRender: the title \"%.40s...\" does not fit into the window specification\n",
               title.c_str());
    return nullptr;
  }
  // render gets a writable, terminated copy of the options, or null when the program passed none.
  std::vector<char> opts(options.begin(), options.end());
  opts.push_back('\0');
  unit* u = render(spec, hasOptions ? opts.data() : nullptr, host);
  if (!u || !u->object) return nullptr;
  char name[64];
  std::snprintf(name, sizeof name, "vtkRender%d", number);
  vok_name_unit(name, u);
  auto* e = static_cast<CRender*>(u->object);
  // From here on live accepts the engine. The pointer returned to the program is the key of this
  // entry.
  liveEngines()[e] = LiveEngine{u, {}, {}};
  return e;
}

PA void render_FREE_CRender(void* self) {
  if (!self) return;
  CRender* e = live(self, "CRender");
  if (!e) return;
  // Read before engineGone, which erases the entry that holds it.
  unit* u = liveRecord(e)->Unit;
  // The actors and texts let go first, so none of them refers to the engine while the unit is
  // being removed.
  engineGone(e);
  if (!is_not_unit(u)) remove_unit(u);  // its removal deletes the engine
}

PA int render_LOAD_CRender(FILE* file, void* self) {
  CRender* e = live(self, "CRender::LOAD");
  if (!e) return 0;
  // Loading and saving are left to the functions of the render unit. The result is 0 whether or
  // not the engine was live.
  load_render(file, liveRecord(e)->Unit);
  return 0;
}

PA int render_SAVE_CRender(FILE* file, void* self) {
  CRender* e = live(self, "CRender::SAVE");
  if (!e) return 0;
  save_render(file, liveRecord(e)->Unit);
  return 0;
}

PA int render_CTRL_CRender(int code, void* self) {
  CRender* e = live(self, "CRender::CTRL");
  if (!e) return 0;
  // Unlike loading and saving, the answer of the render unit is passed on to the caller.
  return ctrl_render(code, liveRecord(e)->Unit);
}

PA void render_Update(int*, void**, void* self) {
  if (CRender* e = live(self, "CRender::Update"))
    e->Update(RENDER_UPDATE_ADD | RENDER_UPDATE_REMOVE | RENDER_UPDATE_REDRAW);
}

// Asks for the camera reset alone. Pending additions and removals are left to render_Update.
PA void render_ResetCamera(int*, void**, void* self) {
  if (CRender* e = live(self, "CRender::ResetCamera")) e->Update(RENDER_UPDATE_RESET_CAMERA);
}

PA void render_SetParallelProjection(int*, void** argv, void* self) {
  CRender* e = live(self, "CRender::SetParallelProjection");
  if (!e) return;
  // The flag is set on whichever camera is active at this moment, and the redraw makes the change
  // visible.
  e->Renderer->GetActiveCamera()->SetParallelProjection(intArg(argv, 0));
  e->Update(RENDER_UPDATE_REDRAW);
}

PA void render_SetLightFollowCamera(int*, void** argv, void* self) {
  if (CRender* e = live(self, "CRender::SetLightFollowCamera")) e->Renderer->SetLightFollowCamera(intArg(argv, 0));
}

PA void render_SetInteractorStyle(int*, void** argv, void* self) {
  CRender* e = live(self, "CRender::SetInteractorStyle");
  if (!e) return;
  // The cast gives null for a style of another class, and the call is then ignored.
  auto* s = vtkInteractorStyleVok::SafeDownCast(e->CurrentStyle);
  if (!s) return;
  char c = charArg(argv, 0);
  // 'j' selects the joystick and 't' the trackball. Any other letter keeps the current style.
  if (c == 'j') s->SetCurrentStyleToJoystickCamera();
  else if (c == 't') s->SetCurrentStyleToTrackballCamera();
}

// VTK takes the tolerance as a fraction of the window's diagonal, not in pixels.
PA void render_SetPickTolerance(int*, void** argv, void* self) {
  if (CRender* e = live(self, "CRender::SetPickTolerance")) e->Picker->SetTolerance(floatArg(argv, 0));
}

// No update is requested here, so the program calls Update to be sure of seeing the new colour.
PA void render_SetBackgnd(int*, void** argv, void* self) {
  if (CRender* e = live(self, "CRender::SetBackgnd"))
    e->Renderer->SetBackground(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void render_SetAmbient(int*, void** argv, void* self) {
  if (CRender* e = live(self, "CRender::SetAmbient"))
    e->Renderer->SetAmbient(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void render_GetAmbient(int* argDims, void** argv, void* self) {
  CRender* e = live(self, "CRender::GetAmbient");
  // An array that does not have exactly three elements is left unfilled, without an error.
  if (!e || countOf(argDims, argv, 0) != 3) return;
  double* a = e->Renderer->GetAmbient();
  for (int k = 0; k < 3; ++k) floats(argv, 0)[k] = static_cast<float>(a[k]);
}

PA void render_World2Win(int* argDims, void** argv, void* self) {
  CRender* e = live(self, "CRender::World2Win");
  if (!e) return;
  float* a = dimArray(argDims, argv, 0, 3, true);
  // The second array is checked only when the first was accepted, so one call throws at most one
  // error. b receives the result and a is the input.
  float* b = a ? dimArray(argDims, argv, 1, 3, true) : nullptr;
  if (!b) return;
  e->World2Win(a[0], a[1], a[2], b[0], b[1], b[2]);
}

PA void render_Win2World(int* argDims, void** argv, void* self) {
  CRender* e = live(self, "CRender::Win2World");
  if (!e) return;
  float* a = dimArray(argDims, argv, 0, 3, true);
  float* b = a ? dimArray(argDims, argv, 1, 3, true) : nullptr;
  if (!b) return;
  e->Win2World(a[0], a[1], a[2], b[0], b[1], b[2]);
}

PA unsigned char* render_GetImage(int* argDims, void**, void* self) {
  setResultCount(argDims, 0);
  CRender* e = live(self, "CRender::GetImage");
  if (!e) return nullptr;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* pixels = e->GetImage(x1, y1, x2, y2, 1);
  if (!pixels) return nullptr;
  // The corners are inclusive: columns 0 to 399 are 400 pixels. With three bytes per pixel, 400 x
  // 300 gives 360000 bytes.
  int w = x2 - x1 + 1, h = y2 - y1 + 1;
  int n = 3 * w * h;
  // The engine's buffer comes from malloc, while the arrays returned to programs here are made
  // with new[], so the pixels are copied and the original is freed.
  auto* out = new unsigned char[static_cast<size_t>(n)];
  std::memcpy(out, pixels, static_cast<size_t>(n));
  std::free(pixels);
  setResultCount(argDims, n);
  std::printf("getpixeldata: %d=%d x %d, %p\n", n, w, h, static_cast<void*>(out));
  return out;
}

PA void render_PrintSelf(int*, void**, void* self) {
  CRender* e = live(self, "CRender::PrintSelf");
  if (!e) return;
  // The output goes to standard error. A missing renderer or interactor is left out, the latter
  // being the state while the window is closed.
  if (e->Renderer) e->Renderer->PrintSelf(std::cerr, vtkIndent(0));
  if (e->Interactor) e->Interactor->PrintSelf(std::cerr, vtkIndent(0));
}

PA void render_2_SetBackgnd(int* argDims, void** argv, void* self) {
  CRender* e = live(self, "CRender::SetBackgnd");
  // Longer arrays are accepted and the elements after the third ignored. Shorter ones change
  // nothing and raise no error.
  if (!e || countOf(argDims, argv, 0) < 3) return;
  float* c = floats(argv, 0);
  e->Renderer->SetBackground(c[0], c[1], c[2]);
}

PA void render_2_SetAmbient(int* argDims, void** argv, void* self) {
  CRender* e = live(self, "CRender::SetAmbient");
  if (!e || countOf(argDims, argv, 0) < 3) return;
  float* c = floats(argv, 0);
  e->Renderer->SetAmbient(c[0], c[1], c[2]);
}

PA float* render_2_GetAmbientPtr(int* argDims, void**, void* self) {
  setResultCount(argDims, 0);
  CRender* e = live(self, "CRender::GetAmbientPtr");
  if (!e) return nullptr;
  double* a = e->Renderer->GetAmbient();
  // The renderer's values are doubles in its own storage. The program gets a separate float array
  // that later changes of the light do not touch.
  auto* out = new float[3];
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(a[k]);
  setResultCount(argDims, 3);
  return out;
}

// ---- CCamera -------------------------------------------------------------------------------
// The object is the renderer's active camera; the program holds a reference
// of its own, so that the camera outlives a render window removed before it.

namespace {
// Valid because camera_CCamera returns a vtkCamera pointer as it is.
vtkCamera* cam(void* self) { return static_cast<vtkCamera*>(self); }
}  // namespace

PA void* camera_CCamera(int*, void** argv) {
  CRender* e = live(argv[0], "CCamera");
  if (!e) return nullptr;
  vtkCamera* c = e->Renderer->GetActiveCamera();
  // Paired with the UnRegister in camera_FREE_CCamera. Leaving out one of the two would leak the
  // camera or release it too early.
  c->Register(nullptr);
  return c;
}

PA void camera_FREE_CCamera(void* self) {
  if (self) cam(self)->UnRegister(nullptr);
}

PA void camera_SetViewAngle(int*, void** argv, void* self) { cam(self)->SetViewAngle(floatArg(argv, 0)); }

PA float camera_GetViewAngle(int*, void**, void* self) { return static_cast<float>(cam(self)->GetViewAngle()); }

PA void camera_SetView(int* argDims, void** argv, void* self) {
  float* v[3];
  // All three arrays are checked before the camera is touched, so a bad argument cannot leave it
  // half changed.
  for (int k = 0; k < 3; ++k)
    if (!(v[k] = dimArray(argDims, argv, k, 3, true))) return;
  cam(self)->SetPosition(v[0][0], v[0][1], v[0][2]);
  cam(self)->SetFocalPoint(v[1][0], v[1][1], v[1][2]);
  cam(self)->SetViewUp(v[2][0], v[2][1], v[2][2]);
}

PA void camera_GetView(int* argDims, void** argv, void* self) {
  float* v[3];
  for (int k = 0; k < 3; ++k)
    if (!(v[k] = dimArray(argDims, argv, k, 3, true))) return;
  // VTK fills doubles, so the values pass through a local array before they are narrowed to the
  // program's floats.
  double d[3][3];
  cam(self)->GetPosition(d[0]);
  cam(self)->GetFocalPoint(d[1]);
  cam(self)->GetViewUp(d[2]);
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) v[a][k] = static_cast<float>(d[a][k]);
}

PA void camera_SetTM(int* argDims, void** argv, void* self) {
  float* t = dimArray(argDims, argv, 0, 16, true);
  if (!t) return;
  vtkCamera* c = cam(self);
  // The array is a 4 x 4 matrix stored row by row. Its fourth column is the position, the third
  // the direction towards the focal point and the second the up vector. The identity puts the
  // camera at the origin, looking at (0, 0, 1) with y up.
  c->SetPosition(t[3], t[7], t[11]);
  c->SetFocalPoint(t[3] + t[2], t[7] + t[6], t[11] + t[10]);
  c->SetViewUp(t[1], t[5], t[9]);
}

PA void camera_GetTM(int* argDims, void** argv, void* self) {
  float* t = dimArray(argDims, argv, 0, 16, true);
  if (!t) return;
  vtkMatrix4x4* m = cam(self)->GetViewTransformMatrix();
  // Row and column follow from the running index: k = 7 gives row 1, column 3. The matrix is VTK's
  // view transform, from world to camera coordinates.
  for (int k = 0; k < 16; ++k) t[k] = static_cast<float>(m->GetElement(k / 4, k % 4));
}

PA void camera_SetPosition(int*, void** argv, void* self) {
  cam(self)->SetPosition(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void camera_SetFocalPoint(int*, void** argv, void* self) {
  cam(self)->SetFocalPoint(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void camera_SetViewUp(int*, void** argv, void* self) {
  cam(self)->SetViewUp(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void camera_SetOrientation(int* argDims, void** argv, void* self) {
  float* a = dimArray(argDims, argv, 0, 3, true);
  if (!a) return;
  vtkCamera* c = cam(self);
  // The camera starts on the z axis at distance a[2], so that earlier settings have no influence.
  // The angles then turn it about the origin in degrees: (0, 90, 10) ends at (10, 0, 0). Elevation
  // must stay before Azimuth, as each turn starts from where the camera is.
  c->SetPosition(0, 0, a[2]);
  c->SetFocalPoint(0, 0, 0);
  c->SetViewUp(0, 1, 0);
  c->Elevation(a[0]);
  c->Azimuth(a[1]);
}

PA void camera_GetOrientation(int* argDims, void** argv, void* self) {
  float* a = dimArray(argDims, argv, 0, 3, true);
  if (!a) return;
  double* o = cam(self)->GetOrientation();
  a[0] = static_cast<float>(o[0]);
  a[1] = static_cast<float>(o[1]);
  // The third element is the distance to the focal point. VTK's third angle is not returned.
  a[2] = static_cast<float>(cam(self)->GetDistance());
}

// ---- CPolyData -------------------------------------------------------------------------------

namespace {
CPolyData* pd(void* self) { return static_cast<CPolyData*>(self); }

// The number of points of count values in rows of dim; false after
// "badarg:array:dim" for a dimension that is not positive.
bool rowsOf(int count, int dim, const char* what, int& rows) {
  if (dim <= 0) {
    prog_throw("badarg:array:dim", "PolyData::%s: data dim (%d) must be positive\n", what, dim);
    return false;
  }
  // An incomplete last row is dropped: 10 values in rows of 3 give 3 rows. The check above also
  // keeps the division from meeting zero.
  rows = count / dim;
  return true;
}

bool pointIndexOk(int i, int n, const char* what) {
  // The upper limit n is excluded, so with n = 0 no index is valid.
  if (i >= 0 && i < n) return true;
  prog_throw("badarg:index", "PolyData::%s: index (%d) out of range [0..%d[\n", what, i, n);
  return false;
}

void boundsOf(CPolyData* p, float* b) {
  double d[6];
  // Points must exist, which callers make sure of with hasBounds. The order is xmin, xmax, ymin,
  // ymax, zmin, zmax.
  p->PolyData->GetPoints()->GetBounds(d);
  for (int k = 0; k < 6; ++k) b[k] = static_cast<float>(d[k]);
}
bool hasBounds(CPolyData* p) { return p->HasData() && pointCount(p) > 0; }
}  // namespace

PA void* polydata_CPolyData(int*, void**) { return new CPolyData; }

PA void polydata_FREE_CPolyData(void* self) { delete pd(self); }

PA void polydata_Reset(int*, void**, void* self) { pd(self)->PolyData->Reset(); }

PA void polydata_Update(int*, void**, void* self) {
  // A program that has changed its data in place calls this to have points and colours derived
  // again.
  pd(self)->UpdatePoints();
  pd(self)->UpdateColors();
}

PA void polydata_UpdatePoints(int*, void**, void* self) { pd(self)->UpdatePoints(); }

PA void polydata_UpdateColors(int*, void**, void* self) { pd(self)->UpdateColors(); }

PA void polydata_SetData(int* argDims, void** argv, void* self) {
  int dim = intArg(argv, 1), rows = 0;
  if (!rowsOf(countOf(argDims, argv, 0), dim, "SetData", rows)) return;
  // The program's own array is passed on, with false as the last argument. polydata_CopyData
  // passes a private copy instead.
  pd(self)->SetData(floats(argv, 0), dim, rows, false);
  pd(self)->UpdatePoints();
  pd(self)->UpdateColors();
}

PA void polydata_CopyData(int* argDims, void** argv, void* self) {
  int dim = intArg(argv, 1), rows = 0;
  if (!rowsOf(countOf(argDims, argv, 0), dim, "CopyData", rows)) return;
  if (rows > 0) {
    // The byte count is worked out in size_t, because the product with the element size may exceed
    // an int.
    size_t n = static_cast<size_t>(rows) * static_cast<size_t>(dim);
    auto* copy = static_cast<float*>(std::malloc(n * sizeof(float)));
    if (!copy) {
      prog_throw("badop", "PolyData::CopyData: out of memory\n");
      return;
    }
    std::memcpy(copy, floats(argv, 0), n * sizeof(float));
    // The copy is not freed here: it goes to the poly data together with the last argument true.
    // It comes from malloc, and that has to match how it is released.
    pd(self)->SetData(copy, dim, rows, true);
  } else {
    // Too few values for one row also end here, and replace the earlier data by an empty set.
    pd(self)->SetData(nullptr, dim, rows, false);
  }
  pd(self)->UpdatePoints();
  pd(self)->UpdateColors();
}

PA void polydata_SetAxes(int*, void** argv, void* self) {
  CPolyData* p = pd(self);
  p->XComponent = intArg(argv, 0);
  p->YComponent = intArg(argv, 1);
  p->ZComponent = intArg(argv, 2);
  // The axes decide only where the points lie, so the colours need no update.
  p->UpdatePoints();
}

PA void polydata_SetCompLUT(int*, void** argv, void* self) {
  pd(self)->LookupComponent = intArg(argv, 0);
  pd(self)->UpdateColors();
}

PA void polydata_SetCompsRGB(int*, void** argv, void* self) {
  CPolyData* p = pd(self);
  p->RedComponent = intArg(argv, 0);
  p->GreenComponent = intArg(argv, 1);
  p->BlueComponent = intArg(argv, 2);
  p->AlphaComponent = -1;
  // A lookup component set earlier is cleared along with alpha. In the other direction,
  // polydata_SetCompLUT leaves the three colour components as they are.
  p->LookupComponent = -1;
  p->UpdateColors();
}

PA void polydata_GetBounds(int* argDims, void** argv, void* self) {
  // Wrong size or missing data leaves the array as it was, without an error.
  if (countOf(argDims, argv, 0) != 6 || !hasBounds(pd(self))) return;
  boundsOf(pd(self), floats(argv, 0));
}

PA void polydata_GetData(int* argDims, void** argv, void* self) {
  CPolyData* p = pd(self);
  int i = intArg(argv, 0);
  if (!pointIndexOk(i, dataRows(p), "GetData")) return;
  int n = countOf(argDims, argv, 1);
  // The array must match the row length exactly. The index has been checked before, so a call with
  // both wrong reports the index.
  if (n != p->Columns) {
    prog_throw("badarg:array:dim", "PolyData::GetData: array dim of arg 1 (%d) differs from data dim (%d)\n", n,
               p->Columns);
    return;
  }
  for (int k = 0; k < p->Columns; ++k) floats(argv, 1)[k] = p->Value(i, k);
}

PA void polydata_GetPoint(int* argDims, void** argv, void* self) {
  CPolyData* p = pd(self);
  int n = countOf(argDims, argv, 1);
  if (n != 3) {
    prog_throw("badarg:array:dim", "PolyData::GetPoint: array dim of arg 1 (%d) must be 3\n", n);
    return;
  }
  int i = intArg(argv, 0);
  if (!pointIndexOk(i, pointCount(p), "GetPoint")) return;
  double x[3];
  // These are the coordinates of the point, whereas polydata_GetData returns the row of data it
  // was made from.
  p->PolyData->GetPoints()->GetPoint(i, x);
  for (int k = 0; k < 3; ++k) floats(argv, 1)[k] = static_cast<float>(x[k]);
}

PA int* polydata_GetCellPointIds(int* argDims, void** argv, void* self) {
  int n = 0;
  int* ids = pd(self)->GetCellPointIds(intArg(argv, 0), n);
  // A null result is reported with length 0, whatever n was set to.
  setResultCount(argDims, ids ? n : 0);
  return ids;
}

PA float* polydata_GetBoundsPtr(int* argDims, void**, void* self) {
  // The parentheses set the six values to zero, so a poly data without points gives zeros and
  // still a length of 6.
  auto* b = new float[6]();
  if (hasBounds(pd(self))) boundsOf(pd(self), b);
  setResultCount(argDims, 6);
  return b;
}

PA float* polydata_GetDataPtr(int* argDims, void** argv, void* self) {
  setResultCount(argDims, 0);
  CPolyData* p = pd(self);
  int i = intArg(argv, 0);
  // The length was set to 0 above, so the null returned here is described correctly.
  if (!pointIndexOk(i, dataRows(p), "GetData")) return nullptr;
  auto* out = new float[static_cast<size_t>(p->Columns)];
  for (int k = 0; k < p->Columns; ++k) out[k] = p->Value(i, k);
  setResultCount(argDims, p->Columns);
  return out;
}

PA float* polydata_GetPointPtr(int* argDims, void** argv, void* self) {
  setResultCount(argDims, 0);
  CPolyData* p = pd(self);
  int i = intArg(argv, 0);
  if (!pointIndexOk(i, pointCount(p), "GetPoint")) return nullptr;
  double x[3];
  p->PolyData->GetPoints()->GetPoint(i, x);
  auto* out = new float[3];
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(x[k]);
  setResultCount(argDims, 3);
  return out;
}

// ---- the actor block ---------------------------------------------------------------------------

PA void actor_SetWires(int*, void**, void* self) {
  // The change is made on the actor's property and then shown by a redraw. The wrappers for
  // opacity and the material values work the same way.
  actorOf(self)->Actor->GetProperty()->SetRepresentationToWireframe();
  renderActor(actorOf(self));
}

PA void actor_SetSurface(int*, void**, void* self) {
  actorOf(self)->Actor->GetProperty()->SetRepresentationToSurface();
  renderActor(actorOf(self));
}

PA void actor_SetOpacity(int*, void** argv, void* self) {
  actorOf(self)->Actor->GetProperty()->SetOpacity(floatArg(argv, 0));
  renderActor(actorOf(self));
}

PA void actor_ColorConstVOK(int*, void** argv, void* self) {
  // The runtime's colour index is first turned into a packed colour. Dividing each 8-bit part by
  // 255 gives the range 0 to 1, so 51 becomes 0.2.
  unsigned c = vok_to_gl_color(intArg(argv, 0));
  actorOf(self)->ColorConst(vok_cmap_to_red(c) / 255.0f, vok_cmap_to_green(c) / 255.0f,
                            vok_cmap_to_blue(c) / 255.0f);
}

PA void actor_ColorConstRGB(int*, void** argv, void* self) {
  actorOf(self)->ColorConst(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void actor_ColorPolyData(int*, void**, void* self) { actorOf(self)->ColorPolyData(); }

PA void actor_SetAmbient(int*, void** argv, void* self) {
  actorOf(self)->Actor->GetProperty()->SetAmbient(floatArg(argv, 0));
  renderActor(actorOf(self));
}

PA void actor_SetDiffuse(int*, void** argv, void* self) {
  actorOf(self)->Actor->GetProperty()->SetDiffuse(floatArg(argv, 0));
  renderActor(actorOf(self));
}

PA void actor_SetSpecular(int*, void** argv, void* self) {
  actorOf(self)->Actor->GetProperty()->SetSpecular(floatArg(argv, 0));
  renderActor(actorOf(self));
}

// Nothing visible changes, so no redraw is requested.
PA void actor_SetPickable(int*, void** argv, void* self) { actorOf(self)->Actor->SetPickable(intArg(argv, 0)); }

PA void actor_SetPickedCB(int* argDims, void** argv, void* self) {
  sVokPickCB_Names_t* r = callbackRecord(argDims, argv, 0);
  // The record is handed over together with the function that frees it. A null or empty text gives
  // no record, and the three nulls then remove the callback.
  actorOf(self)->SetUserPickedMethod(r ? VokPickCB_ByName : nullptr, r, r ? Free_VokPickCB_Names : nullptr);
}

PA void actor_SetLUT(int* argDims, void** argv, void* self) {
  // Four floats make one table entry, so 16 floats are 4 entries and left-over values are ignored.
  // A null array arrives as 0 entries.
  actorOf(self)->SetLookupTable(countOf(argDims, argv, 0) / 4, floats(argv, 0));
}

PA void actor_SetLUThue(int*, void** argv, void* self) {
  // Only the range of the table is changed, here and in the three wrappers below. None of them
  // requests a redraw.
  actorOf(self)->LookupTable->SetHueRange(floatArg(argv, 0), floatArg(argv, 1));
}

PA void actor_SetLUTsat(int*, void** argv, void* self) {
  actorOf(self)->LookupTable->SetSaturationRange(floatArg(argv, 0), floatArg(argv, 1));
}

PA void actor_SetLUTval(int*, void** argv, void* self) {
  actorOf(self)->LookupTable->SetValueRange(floatArg(argv, 0), floatArg(argv, 1));
}

PA void actor_SetLUTalpha(int*, void** argv, void* self) {
  actorOf(self)->LookupTable->SetAlphaRange(floatArg(argv, 0), floatArg(argv, 1));
}

PA void actor_SetDragable(int*, void** argv, void* self) { actorOf(self)->Actor->SetDragable(intArg(argv, 0)); }

PA int actor_GetDragable(int*, void**, void* self) { return actorOf(self)->Actor->GetDragable(); }

PA void actor_SetDragCB(int* argDims, void** argv, void* self) {
  sVokPickCB_Names_t* r = callbackRecord(argDims, argv, 0);
  // Works as in actor_SetPickedCB, but for dragging. The two callbacks have separate records, so
  // replacing one does not affect the other.
  actorOf(self)->SetUserDragMethod(r ? VokPickCB_ByName : nullptr, r, r ? Free_VokPickCB_Names : nullptr);
}

PA void actor_SetPosition(int* argDims, void** argv, void* self) {
  // At least three elements are needed, so a four-element array is accepted as well.
  float* p = dimArray(argDims, argv, 0, 3, false);
  if (p) actorOf(self)->Actor->SetPosition(p[0], p[1], p[2]);
}

PA void actor_GetPosition(int* argDims, void** argv, void* self) {
  float* p = dimArray(argDims, argv, 0, 3, false);
  if (!p) return;
  // VTK returns a pointer to its own doubles, so the values are copied out.
  double* x = actorOf(self)->Actor->GetPosition();
  for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(x[k]);
}

PA void actor_GetMatrix(int* argDims, void** argv, void* self) {
  float* t = dimArray(argDims, argv, 0, 16, false);
  if (!t) return;
  vtkMatrix4x4* m = actorOf(self)->Actor->GetMatrix();
  // Stored row by row, so the translation is found at 3, 7 and 11.
  for (int k = 0; k < 16; ++k) t[k] = static_cast<float>(m->GetElement(k / 4, k % 4));
}

PA void actor_PrintSelf(int*, void**, void* self) { actorOf(self)->Actor->PrintSelf(std::cerr, vtkIndent(0)); }

// ---- actors on an engine and a poly data -----------------------------------------------------

namespace {

// A new actor of type A on the engine (and the poly data, when given); null
// after "badop" when the engine is gone.
template <class A>
void* makeActor(A* a, void* engine, void* polyData, const char* what) {
  CRender* e = live(engine, what);
  if (!e) {
    // The caller has already created the actor for the argument, so on failure it has to be
    // deleted here.
    delete a;
    return nullptr;
  }
  // The engine is set before the poly data, and the actor is entered in the engine's list in
  // between, so it is known there before data arrives.
  a->SetRender(e);
  holdActor(e, a);
  if (polyData) a->SetPolyData(pd(polyData));
  // The conversion to CActor comes before the one to void, because actorOf casts back to exactly
  // that type. A direct conversion would break if the base were not at the start of the object.
  return static_cast<CActor*>(a);
}

void freeActor(void* self) {
  if (!self) return;
  // The actor leaves the engine's list before it is deleted, or engineGone would later write to
  // freed memory.
  releaseActor(actorOf(self));
  delete actorOf(self);
}

// The cast goes through CActor, the type that makeActor stored. The object must really be of the
// requested class, as nothing checks it.
CGlyphs* gl(void* self) { return static_cast<CGlyphs*>(actorOf(self)); }
CSurf* sf(void* self) { return static_cast<CSurf*>(actorOf(self)); }
CHull* hl(void* self) { return static_cast<CHull*>(actorOf(self)); }
CAxes* ax(void* self) { return static_cast<CAxes*>(actorOf(self)); }

// The pairs (dx, dy) of a meshes array, one mesh after the other.
template <class T>
void addMeshes(CSurf* s, const T* dims, int n) {
  int offset = 0;
  // The dims {3, 4, 2, 5} give a 3 x 4 mesh from point 0 and a 2 x 5 mesh from point 12. A single
  // number left at the end is ignored.
  for (int k = 0; k + 1 < n; k += 2) {
    int dx = static_cast<int>(dims[k]), dy = static_cast<int>(dims[k + 1]);
    s->AddMesh(dx, dy, offset);
    // Moves past the points of this mesh, so the meshes must lie one behind the other in the poly
    // data.
    offset += dx * dy;
  }
}

}  // namespace

// A null poly data is accepted: makeActor then leaves out SetPolyData.
PA void* glyphs_CGlyphs(int*, void** argv) { return makeActor(new CGlyphs, argv[0], argv[1], "CGlyphs"); }
PA void glyphs_FREE_CGlyphs(void* self) { freeActor(self); }
PA void glyphs_GlyphByComp(int*, void** argv, void* self) { gl(self)->SetGlyphComp(intArg(argv, 0)); }
PA void glyphs_GlyphByConst(int*, void** argv, void* self) { gl(self)->SetGlyph(intArg(argv, 0)); }
PA void glyphs_ScaleByComp(int*, void** argv, void* self) { gl(self)->SetScaleComp(intArg(argv, 0)); }
PA void glyphs_ScaleByConst(int*, void** argv, void* self) { gl(self)->SetScale(floatArg(argv, 0)); }

PA void glyphs_RotByComps(int*, void** argv, void* self) {
  CGlyphs* g = gl(self);
  // The components are plain fields, so Modified has to announce each change.
  g->RotXComponent = intArg(argv, 0);
  g->Modified();
  g->RotYComponent = intArg(argv, 1);
  g->Modified();
  g->RotZComponent = intArg(argv, 2);
  g->Modified();
}

PA void glyphs_RotByConst(int*, void** argv, void* self) {
  gl(self)->SetRot(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA int glyphs_GetPicked(int*, void**, void* self) { return gl(self)->PickedPoint; }
PA void glyphs_Enable(int*, void**, void* self) { gl(self)->Enable(); }
PA void glyphs_Disable(int*, void**, void* self) { gl(self)->Disable(); }

PA void* surf_CSurf(int*, void** argv) { return makeActor(new CSurf, argv[0], argv[1], "CSurf"); }
PA void surf_FREE_CSurf(void* self) { freeActor(self); }

PA void surf_AddTriangle(int* argDims, void** argv, void* self) {
  int n = countOf(argDims, argv, 0);
  if (n < 3) {
    prog_throw("badarg:array:dim", "Surf::AddTriangle: array dim of arg 1 (%d) must be at least 3\n", n);
    return;
  }
  // Only the first three ids are used, even when the array is longer. addCell checks them against
  // the points.
  addCell(sf(self), 5, 3, ints(argv, 0));
}

PA void surf_AddPolygon(int* argDims, void** argv, void* self) {
  int n = countOf(argDims, argv, 0);
  // Fewer than three ids make no polygon and are ignored without an error, unlike in
  // surf_AddTriangle.
  if (n >= 3) addCell(sf(self), 7, n, ints(argv, 0));
}

PA void surf_AddMesh(int*, void** argv, void* self) {
  // The third argument is the index of the mesh's first point, declared in the record with 0 as
  // its default.
  sf(self)->AddMesh(intArg(argv, 0), intArg(argv, 1), intArg(argv, 2));
}

PA int surf_GetPickedCell(int*, void**, void* self) { return sf(self)->PickedCell; }

PA int surf_GetPickedPoints(int* argDims, void** argv, void* self) {
  CSurf* s = sf(self);
  // The smaller of the array's size and the number of picked points is copied. With 3 places and 4
  // points, 3 ids are written and 3 is returned.
  int n = std::min(countOf(argDims, argv, 0), s->PickedPointIds ? s->PickedPointCount : 0);
  for (int k = 0; k < n; ++k) ints(argv, 0)[k] = s->PickedPointIds[k];
  return n > 0 ? n : 0;
}

PA int* surf_GetPickedPointsPtr(int* argDims, void**, void* self) {
  CSurf* s = sf(self);
  int n = s->PickedPointIds ? s->PickedPointCount : 0;
  setResultCount(argDims, n > 0 ? n : 0);
  // No picked points give null with length 0, so an empty array is not allocated.
  if (n <= 0) return nullptr;
  auto* out = new int[static_cast<size_t>(n)];
  std::memcpy(out, s->PickedPointIds, static_cast<size_t>(n) * sizeof(int));
  return out;
}

PA void surf_i_AddMeshes(int* argDims, void** argv, void* self) {
  addMeshes(sf(self), ints(argv, 0), countOf(argDims, argv, 0));
}

PA void surf_f_AddMeshes(int* argDims, void** argv, void* self) {
  // The float dims are cut to whole numbers inside the template.
  addMeshes(sf(self), floats(argv, 0), countOf(argDims, argv, 0));
}

// The recursion is the third argument and goes to the constructor, so it is known before the poly
// data is set.
PA void* hull_CHull(int*, void** argv) { return makeActor(new CHull(intArg(argv, 2)), argv[0], argv[1], "CHull"); }
PA void hull_FREE_CHull(void* self) { freeActor(self); }
PA void hull_SetRecursion(int*, void** argv, void* self) { hl(self)->SetRecursion(intArg(argv, 0)); }

// ---- CAxes ----------------------------------------------------------------------------------------

PA void* axes_CAxes(int*, void** argv) { return makeActor(new CAxes, argv[0], argv[1], "CAxes"); }
// Without poly data the axes have nothing to take their extent from, so the program can give it
// with axes_SetBounds.
PA void* axes_1_CAxes(int*, void** argv) { return makeActor(new CAxes, argv[0], nullptr, "CAxes"); }
PA void axes_FREE_CAxes(void* self) { freeActor(self); }

PA void axes_SetBounds(int* argDims, void** argv, void* self) {
  float* b = dimArray(argDims, argv, 0, 6, true);
  if (!b) return;
  // A range without extent on one axis is enough to drop all six values: {0, 1, 2, 2, 0, 5} has
  // equal y limits and leads to the form without arguments.
  if (b[0] == b[1] || b[2] == b[3] || b[4] == b[5]) ax(self)->SetBounds();
  else ax(self)->SetBounds(b);
}

PA void axes_SetLabels(int* argDims, void** argv, void* self) {
  std::string l[3];
  // A null argument leaves its string empty, so that axis gets an empty label. Each call sets all
  // three.
  for (int k = 0; k < 3; ++k) textArg(argDims, argv, k, l[k]);
  vtkCubeAxesActor2D* c = ax(self)->CubeAxes;
  c->SetXLabel(l[0].c_str());
  c->SetYLabel(l[1].c_str());
  c->SetZLabel(l[2].c_str());
}

PA void axes_SetNumLabels(int*, void** argv, void* self) { ax(self)->CubeAxes->SetNumberOfLabels(intArg(argv, 0)); }
PA void axes_SetScaling(int*, void** argv, void* self) { ax(self)->CubeAxes->SetScaling(intArg(argv, 0)); }
PA void axes_SetFlyMode(int*, void** argv, void* self) { ax(self)->CubeAxes->SetFlyMode(intArg(argv, 0)); }

PA void axes_SetLabelFormat(int* argDims, void** argv, void* self) {
  std::string f;
  textArg(argDims, argv, 0, f);
  // A refused format leaves the previous one in use. The check matters because a wrong conversion
  // would make the formatting read an argument that was not passed.
  if (!labelFormatOk(f)) {
    prog_throw("badarg", "Axes::SetLabelFormat: \"%s\" is not one floating-point conversion\n", f.c_str());
    return;
  }
  ax(self)->CubeAxes->SetLabelFormat(f.c_str());
}

PA void axes_SetFontFactor(int*, void** argv, void* self) { ax(self)->CubeAxes->SetFontFactor(floatArg(argv, 0)); }
PA void axes_SetCornerOffset(int*, void** argv, void* self) {
  ax(self)->CubeAxes->SetCornerOffset(floatArg(argv, 0));
}
PA void axes_SetVisibility(int*, void** argv, void* self) { ax(self)->CubeAxes->SetVisibility(intArg(argv, 0)); }

PA void axes_ColorAxes(int*, void** argv, void* self) {
  // Colours the axes themselves. The cube has its own actor and is coloured by axes_ColorCube.
  ax(self)->CubeAxes->GetProperty()->SetColor(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void axes_ColorCube(int*, void** argv, void* self) {
  ax(self)->Actor->GetProperty()->SetColor(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2));
}

PA void axes_SetShadow(int*, void** argv, void* self) {
  int v = intArg(argv, 0);
  // Titles and labels have separate text properties, so both are set to keep their look the same.
  ax(self)->CubeAxes->GetAxisTitleTextProperty()->SetShadow(v);
  ax(self)->CubeAxes->GetAxisLabelTextProperty()->SetShadow(v);
}

// ---- CText ------------------------------------------------------------------------------------------

namespace {
CText* tx(void* self) { return static_cast<CText*>(self); }
}  // namespace

PA void* text_CText(int*, void** argv) {
  CRender* e = live(argv[0], "CText");
  if (!e) return nullptr;
  auto* t = new CText;
  t->SetRender(e);
  // After this engineGone can clear the text's Render and Camera when the window is removed.
  holdText(e, t);
  return t;
}

PA void text_FREE_CText(void* self) {
  if (!self) return;
  // Must come before the delete, for the same reason as in freeActor.
  releaseText(tx(self));
  delete tx(self);
}

PA int text_Add(int* argDims, void** argv, void* self) {
  std::string s;
  textArg(argDims, argv, 3, s);
  // A null text is added as an empty string. The result is the new text's number, counted from 1,
  // or -1 for a coordinate that is not finite.
  return tx(self)->AddText(floatArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2), s.c_str());
}

PA void text_Remove(int*, void**, void* self) { tx(self)->Remove(); }

PA void text_SetString(int* argDims, void** argv, void* self) {
  std::string s;
  textArg(argDims, argv, 1, s);
  // A null argument empties the text instead of leaving it unchanged.
  tx(self)->SetString(intArg(argv, 0), s.c_str());
}

PA void text_SetScale(int*, void** argv, void* self) { tx(self)->SetScale(intArg(argv, 0), floatArg(argv, 1)); }
// Only the field is stored, here and in text_SetMode. The wrapper does not go through the existing
// texts.
PA void text_SetDefaultScale(int*, void** argv, void* self) { tx(self)->DefaultScale = floatArg(argv, 0); }
PA void text_SetMode(int*, void** argv, void* self) { tx(self)->Mode = intArg(argv, 0); }

PA void text_SetColorRGB(int*, void** argv, void* self) {
  tx(self)->SetColor(intArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2), floatArg(argv, 3));
}

PA void text_SetDefaultColor(int*, void** argv, void* self) {
  // Stored in the same way as the default scale. text_SetColorRGB is the call for a text that
  // exists.
  for (int k = 0; k < 3; ++k) tx(self)->DefaultColor[k] = floatArg(argv, k);
}

PA void text_SetPos(int*, void** argv, void* self) {
  tx(self)->SetPos(intArg(argv, 0), floatArg(argv, 1), floatArg(argv, 2), floatArg(argv, 3));
}

PA int text_v_Add(int* argDims, void** argv, void* self) {
  // A position that is null or too short gives -1, the same answer as for a coordinate that is not
  // finite.
  if (countOf(argDims, argv, 0) < 3) return -1;
  std::string s;
  textArg(argDims, argv, 1, s);
  float* p = floats(argv, 0);
  return tx(self)->AddText(p[0], p[1], p[2], s.c_str());
}

PA void text_v_SetPos(int* argDims, void** argv, void* self) {
  // The array is argument 1, behind the number of the text. A short or null array leaves the text
  // where it is.
  if (countOf(argDims, argv, 1) < 3) return;
  float* p = floats(argv, 1);
  tx(self)->SetPos(intArg(argv, 0), p[0], p[1], p[2]);
}

PA void text_v_SetColorRGB(int* argDims, void** argv, void* self) {
  if (countOf(argDims, argv, 1) < 3) return;
  float* c = floats(argv, 1);
  tx(self)->SetColor(intArg(argv, 0), c[0], c[1], c[2]);
}

PA void text_v_SetDefaultColor(int* argDims, void** argv, void* self) {
  // The size is checked before the loop, so the default colour is replaced as a whole or not at
  // all.
  if (countOf(argDims, argv, 0) < 3) return;
  for (int k = 0; k < 3; ++k) tx(self)->DefaultColor[k] = floats(argv, 0)[k];
}
