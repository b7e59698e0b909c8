// The units of the 3-D folder and their method sub-units.
#include "vok_vtk.h"
#include "vok_vtk_data.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkGL2PSExporter.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "CAxes.h"
#include "CGlyphs.h"
#include "CHull.h"
#include "COSRender.h"
#include "CPolyData.h"
#include "CProgrammableActors.h"
#include "CSurf.h"
#include "CText.h"
#include "CVokRender.h"
#include "VokOGLOp.h"
#include "VokPickCB.h"
#include "vok.h"
#include "vtkInteractorStyleVok.h"

namespace {

using unit = def_unittype;

// ---- building method sub-units -------------------------------------------

void exports(unit* u) {
  return_unit(u);
  vok_indicate_export_of_methods(u);
}

// A method sub-unit of host named name, with one field per descriptor; it
// shares the host's object.
unit* method(unit* host, const char* name, std::initializer_list<const char*> in,
             std::initializer_list<const char*> out, vok_exec_fn exec) {
  // A null host yields null, so a call on a group that could not be made or found is simply
  // skipped.
  if (!host) return nullptr;
  // primitive_unit3 takes arrays of char*, hence the const_cast; the descriptors passed in this
  // file are string literals and must not be written to. The vectors live until this function
  // returns.
  std::vector<char*> i, o;
  for (const char* s : in) i.push_back(const_cast<char*>(s));
  for (const char* s : out) o.push_back(const_cast<char*>(s));
  // An empty list is passed as count 0 with a null array, while a list such as {"s3", "s1"} gives
  // count 2 and two descriptors.
  unit* m = primitive_unit3(static_cast<int>(i.size()), i.empty() ? nullptr : i.data(),
                            static_cast<int>(o.size()), o.empty() ? nullptr : o.data(), host);
  if (!m) return nullptr;
  // Groups pass no exec; the substitute keeps such a unit runnable.
  m->exec = exec ? exec : exec_do_nothing;
  // The pointer is copied once, at creation. A constructor must therefore set host->object before
  // it builds methods, and replacing the object later would leave the methods with the old one.
  m->object = host->object;
  vok_name_unit(name, m);
  return m;
}

// A group is a method without fields or action that is exported like the units that carry methods.
// It gives null when it cannot be made, and method calls on that null give null in turn, so the
// methods below a failed group are dropped without further checks.
unit* group(unit* host, const char* name) {
  unit* g = method(host, name, {}, {}, nullptr);
  if (g) exports(g);
  return g;
}

// Cells are handed out by reference, so the same call reads a parameter in a method body and
// stores a default in a constructor. Integers travel through these cells as floats and are cast
// back; whole numbers up to 16777216 survive this exactly.
float& in(unit* u, int f, int k) { return *vok_inp_cell(u, f, k); }
float& out(unit* u, int f, int k) { return *vok_out_cell(u, f, k); }

// A field that is absent, has no pin, is not of type 't' or holds no value gives the empty string,
// so the result can be used without a null test. The text still belongs to the pin.
const char* text_in(unit* u, int f) {
  if (f >= u->ninp || !u->inp[f] || u->inp[f]->npins < 1 || !u->inp[f]->pins[0]) return "";
  vok_pin* p = u->inp[f]->pins[0];
  return p->type == 't' && p->val ? static_cast<const char*>(p->val) : "";
}

// Values and length of a dynamic input array.
template <class T>
T* dyn_in(unit* u, int f, int& n) {
  // T has to match the field's descriptor, float for "<F>" and int for "<I>", because the buffer
  // is merely cast. When the result is null, n is 0, so callers may test either one. The buffer
  // remains the property of the pin.
  n = vok_dim_of_dyn_inp(u, f, 0);
  if (n <= 0 || f >= u->ninp || !u->inp[f] || !u->inp[f]->pins[0] || !u->inp[f]->pins[0]->val) {
    n = 0;
    return nullptr;
  }
  auto* d = static_cast<vok_dynarray*>(u->inp[f]->pins[0]->val);
  if (!d->buf) n = 0;
  return static_cast<T*>(d->buf);
}

// Gives the int storage of a fixed vector field such as "i3", or null when the pin is missing or
// not of type 'i'. The caller must know the length from the descriptor.
int* int_vec_in(unit* u, int f) {
  if (f >= u->ninp || !u->inp[f] || !u->inp[f]->pins[0]) return nullptr;
  vok_pin* p = u->inp[f]->pins[0];
  return p->type == 'i' ? static_cast<int*>(p->val) : nullptr;
}

// ---- render unit -----------------------------------------------------------

CRender* E(unit* u) { return static_cast<CRender*>(u->object); }
// The renderer is asked anew on each call, so a camera replaced in the meantime is picked up. VTK
// creates a camera when the renderer has none yet.
vtkCamera* Cam(unit* u) { return E(u)->Renderer->GetActiveCamera(); }

// Null when there is no engine or when its current style is of another class. The callers then
// return without changing anything.
vtkInteractorStyleVok* vok_style(CRender* e) {
  return e ? vtkInteractorStyleVok::SafeDownCast(e->CurrentStyle) : nullptr;
}

// Turns a bound unit into its engine, on screen or off screen. Null, something that is no longer a
// unit and a unit of another type all give null, which the notify functions treat as having no
// engine.
CRender* engine_of(unit* b) {
  return b && !is_not_unit(b) && (vok_is_render_unit(b) || vok_is_renderOS_unit(b)) ? static_cast<CRender*>(b->object)
                                                                                      : nullptr;
}

int exec_RenderUpdate(unit* u) {
  E(u)->Update(RENDER_UPDATE_ADD | RENDER_UPDATE_REMOVE | RENDER_UPDATE_REDRAW);
  return 0;
}
int exec_RenderResetCamera(unit* u) {
  E(u)->Update(RENDER_UPDATE_RESET_CAMERA);
  return 0;
}

// A style has two independent properties: joystick or trackball, and camera or actor. The caller
// changes one of them, and the test reads the other so that it is kept. For example, Joy in an
// actor style asks IsACameraStyle, gets false and so calls "no", which is
// SetCurrentStyleToJoystickActor.
int style_switch(unit* u, bool joystick_test, void (vtkInteractorStyleSwitch::*yes)(),
                 void (vtkInteractorStyleSwitch::*no)()) {
  vtkInteractorStyleVok* s = vok_style(E(u));
  if (!s) return 0;
  bool c = joystick_test ? s->IsAJoystickStyle() : s->IsACameraStyle();
  (s->*(c ? yes : no))();
  return 0;
}

// Writes the camera as a 4x4 matrix in row order: column 0 is the side vector, column 1 the
// view-up vector, column 2 the unit viewing direction and column 3 the position. The view-up
// vector is copied as the camera holds it. Set:TM reads the same layout back.
void tm_of_camera(vtkCamera* c, float* m) {
  double p[3], f[3], up[3];
  c->GetPosition(p);
  c->GetFocalPoint(f);
  c->GetViewUp(up);
  float P[3], F[3], U[3], d[3];
  for (int k = 0; k < 3; ++k) {
    P[k] = static_cast<float>(p[k]);
    F[k] = static_cast<float>(f[k]);
    U[k] = static_cast<float>(up[k]);
    d[k] = F[k] - P[k];
  }
  float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // When position and focal point coincide there is no direction to scale; d stays zero, and
  // column 0 becomes zero as well.
  if (len != 0)
    for (float& v : d) v /= len;
  m[3] = P[0], m[7] = P[1], m[11] = P[2];
  m[2] = d[0], m[6] = d[1], m[10] = d[2];
  m[1] = U[0], m[5] = U[1], m[9] = U[2];
  // Column 0 is the cross product of up and direction. For a camera at (0, 0, 1) that looks at the
  // origin with up (0, 1, 0), d is (0, 0, -1) and the column becomes (-1, 0, 0).
  m[0] = U[1] * d[2] - U[2] * d[1];
  m[4] = U[2] * d[0] - U[0] * d[2];
  m[8] = U[0] * d[1] - U[1] * d[0];
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

// Key and mouse events of the window run the unit bound to Event:Char or Event:Mouse.
void VokOnCharMethod(void* arg) {
  auto* u = static_cast<unit*>(arg);
  // The argument is the event parameter that notify_char registered. It is checked before use
  // because the unit may have been removed since then.
  if (is_not_unit(u)) return;
  CRender* e = E(u);
  if (!e || !e->Interactor) return;
  // Going through signed char makes codes above 127 negative: 0xE4 arrives as -28, not 228.
  in(u, 0, 0) = static_cast<float>(static_cast<signed char>(e->Interactor->GetKeyCode()));
  exec_unit(u);
}

void VokOnMouseMethod(void* arg) {
  auto* u = static_cast<unit*>(arg);
  if (is_not_unit(u)) return;
  CRender* e = E(u);
  // A style of another class has no button state to read, so the event is dropped before the
  // inputs are touched.
  vtkInteractorStyleVok* s = vok_style(e);
  if (!s || !e->Interactor) return;
  int* pos = e->Interactor->GetEventPosition();
  in(u, 0, 0) = static_cast<float>(pos[0]);
  in(u, 0, 1) = static_cast<float>(pos[1]);
  // Three separate bits of the button state become three cells of 0 or 1. A state of 0x0A has bits
  // 0x02 and 0x08 set and gives 1, 1, 0.
  int b = s->GetButtonState();
  in(u, 1, 0) = (b & 0x02) ? 1.f : 0.f;
  in(u, 1, 1) = (b & 0x08) ? 1.f : 0.f;
  in(u, 1, 2) = (b & 0x20) ? 1.f : 0.f;
  exec_unit(u);
}

// Runs when a unit is bound to the parameter or unbound from it. The handler is installed with the
// parameter p as its argument, not the bound unit: it fills p's inputs and runs p, whose exec is
// exec_use_method. Unbinding installs null and so stops the calls.
int notify_char(unit* p, unit* bound) {
  if (CRender* e = E(p)) e->SetOnCharMethod(bound ? VokOnCharMethod : nullptr, bound ? p : nullptr, nullptr);
  return 0;
}
int notify_mouse(unit* p, unit* bound) {
  if (CRender* e = E(p)) e->SetOnMouseMethod(bound ? VokOnMouseMethod : nullptr, bound ? p : nullptr, nullptr);
  return 0;
}

// Unlike method, this makes a unit that passes its run on through exec_use_method and that reports
// bindings to notify. The object has to be set before virtual_method, since notify finds the
// engine through E(p).
unit* event_param(unit* host, const char* name, std::initializer_list<const char*> in_desc, vok_notify_fn notify) {
  std::vector<char*> d;
  for (const char* s : in_desc) d.push_back(const_cast<char*>(s));
  unit* p = primitive_unit3(static_cast<int>(d.size()), d.data(), 0, nullptr, host);
  if (!p) return nullptr;
  p->object = host->object;
  vok_name_unit(name, p);
  p->exec = exec_use_method;
  return virtual_method("", p, nullptr, notify, 0, host);
}

int exec_EventMask(unit* u) {
  vtkInteractorStyleVok* s = vok_style(E(u));
  if (!s) return 0;
  // Field 0 supplies bit 0 and the six cells of field 1 supply bits 1 to 6, as 2 << k runs from 2
  // to 64. Inputs of 1 and 1 0 0 0 0 1 give 1 + 2 + 64 = 67.
  int m = in(u, 0, 0) > 0 ? 1 : 0;
  for (int k = 0; k < 6; ++k)
    if (in(u, 1, k) > 0) m += 2 << k;
  s->SetEventMask(m);
  return 0;
}

int exec_RenderGetImage(unit* u) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The corners are passed as variables because the size below is worked out from their values
  // after the call. A null image leaves the output as it was.
  unsigned char* buf = E(u)->GetImage(x1, y1, x2, y2, 1);
  if (!buf) return 0;
  // The corners are inclusive and a pixel takes three bytes. For 0..299 by 0..199 the size is (299
  // * 3 + 3) * 200 = 180000 bytes.
  vok_reassign(u, 0, 0, ((x2 - x1) * 3 + 3) * (y2 - y1 + 1), buf);
  return 0;
}

void make_render_methods(unit* u, bool on_screen) {
  method(u, "Update", {}, {}, exec_RenderUpdate);
  method(u, "Reset_Camera", {}, {}, exec_RenderResetCamera);
  unit* set = group(u, "Set");
  method(set, "Backgnd", {"s3"}, {}, +[](unit* m) {
    E(m)->Renderer->SetBackground(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  method(set, "Ambient", {"s3"}, {}, +[](unit* m) {
    E(m)->Renderer->SetAmbient(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  // This setter redraws at once, whereas Backgnd, Ambient and Light_FllwCam store their value for
  // a later redraw.
  method(set, "ParProj", {"s1"}, {}, +[](unit* m) {
    Cam(m)->SetParallelProjection(static_cast<int>(in(m, 0, 0)));
    E(m)->Update(RENDER_UPDATE_REDRAW);
    return 0;
  });
  method(set, "Light_FllwCam", {"s1"}, {}, +[](unit* m) {
    E(m)->Renderer->SetLightFollowCamera(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "PickTol", {"s1"}, {}, +[](unit* m) {
    E(m)->Picker->SetTolerance(in(m, 0, 0));
    return 0;
  });
  unit* style = group(set, "Style");
  method(style, "Track", {}, {}, +[](unit* m) {
    return style_switch(m, false, &vtkInteractorStyleSwitch::SetCurrentStyleToTrackballCamera,
                        &vtkInteractorStyleSwitch::SetCurrentStyleToTrackballActor);
  });
  method(style, "Joy", {}, {}, +[](unit* m) {
    return style_switch(m, false, &vtkInteractorStyleSwitch::SetCurrentStyleToJoystickCamera,
                        &vtkInteractorStyleSwitch::SetCurrentStyleToJoystickActor);
  });
  // Cam and Actor are the reverse of Track and Joy: they keep the joystick or trackball choice, so
  // they test for that one.
  method(style, "Cam", {}, {}, +[](unit* m) {
    return style_switch(m, true, &vtkInteractorStyleSwitch::SetCurrentStyleToJoystickCamera,
                        &vtkInteractorStyleSwitch::SetCurrentStyleToTrackballCamera);
  });
  method(style, "Actor", {}, {}, +[](unit* m) {
    return style_switch(m, true, &vtkInteractorStyleSwitch::SetCurrentStyleToJoystickActor,
                        &vtkInteractorStyleSwitch::SetCurrentStyleToTrackballActor);
  });
  // The cast drops a fraction, so 16.7 is stored as 16.
  method(set, "Time", {"s1"}, {}, +[](unit* m) {
    E(m)->MinFrameTime = static_cast<int64_t>(in(m, 0, 0));
    return 0;
  });
  create_camera_subclass(u);
  // World2Win and Win2World receive the output cells by reference, so the engine writes its
  // results straight into the unit.
  method(u, "World2Win", {"s3"}, {"s3"}, +[](unit* m) {
    E(m)->World2Win(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2), out(m, 0, 0), out(m, 0, 1), out(m, 0, 2));
    return 0;
  });
  method(u, "Win2World", {"s3"}, {"s3"}, +[](unit* m) {
    E(m)->Win2World(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2), out(m, 0, 0), out(m, 0, 1), out(m, 0, 2));
    return 0;
  });
  method(u, "GetImage", {}, {"<C>"}, exec_RenderGetImage);
  // The file name is put into the input right after creation, so running the method without
  // setting a text writes render.ppm. The default is skipped if the method could not be made.
  if (unit* w = method(u, "WritePPM", {"t1"}, {}, +[](unit* m) {
        E(m)->WritePPM(text_in(m, 0));
        return 0;
      }))
    VokInpStrCpy(w, 0, 0, "render.ppm");
  unit* ev = group(u, "Event");
  event_param(ev, "Char", {"s1"}, notify_char);
  event_param(ev, "Mouse", {"s2", "s3"}, notify_mouse);
  method(ev, "Mask", {"s1", "s6"}, {}, exec_EventMask);
  // The inputs are display coordinates. The VTK picker also takes a z value, for which 0 is usual.
  method(ev, "Pick", {"s2"}, {}, +[](unit* m) {
    E(m)->Picker->Pick(in(m, 0, 0), in(m, 0, 1), 0, E(m)->Renderer);
    return 0;
  });
  method(ev, "CtrlShift", {}, {"s2"}, +[](unit* m) {
    vtkRenderWindowInteractor* i = E(m)->Interactor;
    // Without an interactor both outputs are 0.
    out(m, 0, 0) = i && i->GetControlKey() ? 1.f : 0.f;
    out(m, 0, 1) = i && i->GetShiftKey() ? 1.f : 0.f;
    return 0;
  });
  (void)on_screen;
}

// True when host is the one vok_prog_host gives or lies directly below it; a deeper host does not
// count. Both render constructors then leave out the exports and the method sub-units.
bool made_by_program(unit* host) {
  unit* ph = vok_prog_host();
  return ph && host && (host == ph || host->host == ph);
}

// PostScript of the window into the runtime's connected file: the page goes
// into a temporary file first, then is copied once.
void print_render(CVokRender* e, FILE* ps) {
  char tmpl[] = "/tmp/gl2psXXXXXX";
  // mkstemp creates an empty file and thereby reserves the name. The descriptor is not needed,
  // because the exporter opens its own file by name.
  int fd = mkstemp(tmpl);
  if (fd < 0) return;
  close(fd);
  std::printf("temporarily rendering to file: '%s'\n", tmpl);
  std::fflush(stdout);
  if (e->WindowInitialized && e->RenderWindow) {
    // The exporter draws through the GL context, so the context of this window has to be the
    // current one.
    e->RenderWindow->MakeCurrent();
    vtkGL2PSExporter* x = vtkGL2PSExporter::New();
    x->SetRenderWindow(e->RenderWindow);
    x->SetFileFormatToPS();
    x->SetSortToBSP();
    // Compression is off so that the page is plain PostScript, which can be copied as it is into
    // the connected file.
    x->SetCompress(0);
    x->SetSilent(1);
    x->SetTitle("VTK");
    // The exporter takes a prefix and appends the extension itself, so the page lands beside the
    // reserved file and not in it. That is why two files are unlinked at the end.
    x->SetFilePrefix(tmpl);
    x->Write();
    x->Delete();
  }
  std::string page = std::string(tmpl) + ".ps";
  // If the window was not initialised, no page exists here; the copy is skipped and the clean-up
  // below still runs.
  if (FILE* in = std::fopen(page.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, ps);
    std::fclose(in);
  }
  ::unlink(page.c_str());
  ::unlink(tmpl);
}

// ---- poly data and actors --------------------------------------------------

CPolyData* PD(unit* u) { return static_cast<CPolyData*>(u->object); }
// Glyphs, surf, hull and axes units store their object as CActor*, so the way back from void* must
// begin with CActor*. A direct cast to the derived class is valid only if both share one address.
// G, S, H and AX go through this function for that reason, whereas PA and T read objects stored
// under their own type.
CActor* A(unit* u) { return static_cast<CActor*>(u->object); }
CGlyphs* G(unit* u) { return static_cast<CGlyphs*>(A(u)); }
CSurf* S(unit* u) { return static_cast<CSurf*>(A(u)); }
CHull* H(unit* u) { return static_cast<CHull*>(A(u)); }
CAxes* AX(unit* u) { return static_cast<CAxes*>(A(u)); }
CProgrammableActors* PA(unit* u) { return static_cast<CProgrammableActors*>(u->object); }
CText* T(unit* u) { return static_cast<CText*>(u->object); }

// A unit of another type counts as no poly data.
CPolyData* polydata_of(unit* b) {
  return b && !is_not_unit(b) && vok_is_polydata_unit(b) ? PD(b) : nullptr;
}

// An actor that is not bound to an engine has a null Render; its property is changed without
// drawing.
void redraw_actor(unit* m) {
  if (A(m)->Render) A(m)->Render->Update(RENDER_UPDATE_REDRAW);
}

// Returns null for an empty text, which the callers use to clear a callback. Otherwise the record
// and its copy of the text are on the heap, and the callers register Free_VokPickCB_Names together
// with the record to release them.
sVokPickCB_Names_t* callback_record(unit* m) {
  const char* t = text_in(m, 0);
  if (!*t) return nullptr;
  auto* r = static_cast<sVokPickCB_Names_t*>(std::malloc(sizeof(sVokPickCB_Names_t)));
  r->unit = m;
  r->names = strdup(t);
  return r;
}

// Name parameters of the actor-like units.
unit* name_param(unit* u, const char* pname, const char* target, vok_notify_fn notify) {
  unit* p = primitive_unit(VOK_HOST, u);
  if (!p) return nullptr;
  p->exec = exec_do_nothing;
  vok_name_unit(pname, p);
  // A null target is passed as an empty name. The object of u must be set before this call,
  // because notify works on p->host->object.
  return virtual_method(target ? target : "", p, nullptr, notify, 0, u);
}

// Two casts are needed: from void* to CActor*, the type that was stored, and from there down to
// Obj. Unbinding, or binding something that is not a render unit, passes null to SetRender.
template <class Obj>
int notify_render(unit* p, unit* bound) {
  if (p->host && p->host->object) static_cast<Obj*>(static_cast<CActor*>(p->host->object))->SetRender(engine_of(bound));
  return 0;
}
// Works like notify_render, with the poly data object in place of the engine.
template <class Obj>
int notify_polydata(unit* p, unit* bound) {
  if (p->host && p->host->object)
    static_cast<Obj*>(static_cast<CActor*>(p->host->object))->SetPolyData(polydata_of(bound));
  return 0;
}

// CProgrammableActors and CText are stored under their own types, so the template's path through
// CActor would be wrong for them.
int notify_actors_render(unit* p, unit* bound) {
  if (p->host && p->host->object) PA(p->host)->SetRender(engine_of(bound));
  return 0;
}
int notify_text_render(unit* p, unit* bound) {
  if (p->host && p->host->object) T(p->host)->SetRender(engine_of(bound));
  return 0;
}

int ctrl_zero(int, unit*) { return 0; }
// A positive result of ivread becomes 0, while 0 and negative results are passed on: 3 gives 0 and
// -1 stays -1.
int load_plain(FILE* fp, unit* u) {
  int r = ivread(fp, FFMT, u);
  return r < 1 ? r : 0;
}
int save_plain(FILE* fp, unit* u) {
  int r = ivwrite(fp, FFMT, u);
  return r < 1 ? r : 0;
}

// Obj must be exactly the type whose pointer was stored in u->object, since the void pointer is
// cast straight back. The pointer is cleared after the delete and before vok_remove0, so that step
// sees no stale object.
template <class Obj>
int remove_object(unit* u) {
  vok_unname_unit(0, u);
  if (u->object) delete static_cast<Obj*>(u->object);
  u->object = nullptr;
  return vok_remove0(u);
}
// The variant for objects stored as CActor*. Using remove_object for them would cast void* to the
// wrong type.
template <class Obj>
int remove_actor_object(unit* u) {
  vok_unname_unit(0, u);
  if (u->object) delete static_cast<Obj*>(static_cast<CActor*>(u->object));
  u->object = nullptr;
  return vok_remove0(u);
}

// The unit of an object: the two steps every constructor starts with.
unit* make_object_unit(unit* host, const char* type, void* object, vok_remove_fn remove) {
  // On failure the caller still owns the object and has to delete it. On success the unit owns it,
  // and the remove function deletes it.
  unit* u = primitive_unit(0, 0, host);
  if (!u) {
    vok_warning("%S: failed to create unit!", type);
    return nullptr;
  }
  // Set here, ahead of the methods that the constructors add afterwards, because method copies
  // this pointer.
  u->object = object;
  // The remove function is also the type tag that the vok_is_..._unit tests compare.
  u->remove = remove;
  exports(u);
  return u;
}

// Constructors call this last. Saving then goes through ivwrite alone, with no separate step for
// state held in the C++ object.
void finish_unit(unit* u, const char* lbl) {
  u->ctrl = ctrl_zero;
  u->load = load_plain;
  u->save = save_plain;
  label(u, lbl);
}

int set_data_polydata(unit* m) {
  // The column count is checked first because it divides n below.
  int c = static_cast<int>(in(m, 1, 0));
  if (c < 1) return 0;
  int n = 0;
  float* v = dyn_in<float>(m, 0, n);
  // The object gets a copy of its own, never the pin's storage.
  auto* copy = static_cast<float*>(std::malloc(sizeof(float) * (n > 0 ? n : 1)));
  if (n > 0) std::memcpy(copy, v, sizeof(float) * n);
  // The row count is rounded down: 12 values in 3 columns are 4 rows, and 13 values are still 4.
  PD(m)->SetData(copy, c, n / c, true);
  // Points and colours are both derived from the data, so both are brought up to date after the
  // change.
  PD(m)->UpdatePoints();
  PD(m)->UpdateColors();
  return 0;
}

// Guards the Get methods, which read Points directly.
bool pd_has_points(CPolyData* p) { return p && p->HasData() && p->Points; }

void make_polydata_methods(unit* u) {
  unit* up = group(u, "Update");
  method(up, "Points", {}, {}, +[](unit* m) {
    PD(m)->UpdatePoints();
    return 0;
  });
  method(up, "Colors", {}, {}, +[](unit* m) {
    PD(m)->UpdateColors();
    return 0;
  });
  unit* set = group(u, "Set");
  // Three columns are the default, so plain x y z data can be set without giving the second input.
  if (unit* d = method(set, "Data", {"<F>", "s1"}, {}, set_data_polydata)) in(d, 1, 0) = 3;
  // The three inputs choose the components used for x, y and z. UpdatePoints must follow, as the
  // fields alone do not change the existing points.
  method(set, "Axes", {"s3"}, {}, +[](unit* m) {
    PD(m)->XComponent = static_cast<int>(in(m, 0, 0));
    PD(m)->YComponent = static_cast<int>(in(m, 0, 1));
    PD(m)->ZComponent = static_cast<int>(in(m, 0, 2));
    PD(m)->UpdatePoints();
    return 0;
  });
  method(set, "Scale", {"s3"}, {}, +[](unit* m) {
    PD(m)->SetXYZScale(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    PD(m)->UpdatePoints();
    return 0;
  });
  method(set, "Dimensions", {"s3"}, {}, +[](unit* m) {
    PD(m)->SetXYZDimension(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    PD(m)->UpdatePoints();
    return 0;
  });
  method(set, "CompLUT", {"s1"}, {}, +[](unit* m) {
    PD(m)->LookupComponent = static_cast<int>(in(m, 0, 0));
    PD(m)->UpdateColors();
    return 0;
  });
  // Setting LookupComponent to -1 ends a choice made with CompLUT before the four direct
  // components are stored. CompLUT in turn leaves these four untouched.
  method(set, "CompsRGBA", {"s4"}, {}, +[](unit* m) {
    CPolyData* p = PD(m);
    p->LookupComponent = -1;
    p->RedComponent = static_cast<int>(in(m, 0, 0));
    p->GreenComponent = static_cast<int>(in(m, 0, 1));
    p->BlueComponent = static_cast<int>(in(m, 0, 2));
    p->AlphaComponent = static_cast<int>(in(m, 0, 3));
    p->UpdateColors();
    return 0;
  });
  unit* get = group(u, "Get");
  // Without points the method returns early and the outputs keep their previous values.
  method(get, "Bounds", {}, {"s6"}, +[](unit* m) {
    if (!pd_has_points(PD(m))) return 0;
    double b[6];
    PD(m)->Points->GetBounds(b);
    for (int k = 0; k < 6; ++k) out(m, 0, k) = static_cast<float>(b[k]);
    return 0;
  });
  method(get, "Bounds_Unscaled", {}, {"s6"}, +[](unit* m) {
    if (!pd_has_points(PD(m))) return 0;
    double b[6];
    PD(m)->Points->GetBounds(b);
    // k / 2 picks the axis, since the bounds come as minimum and maximum pairs: 0 and 1 use
    // Scales[0], 4 and 5 use Scales[2]. With an x scale of 2, x bounds of 0 and 10 come back as 0
    // and 5.
    for (int k = 0; k < 6; ++k) out(m, 0, k) = static_cast<float>(b[k] / PD(m)->Scales[k / 2]);
    return 0;
  });
  method(get, "Scale", {}, {"s3"}, +[](unit* m) {
    for (int k = 0; k < 3; ++k) out(m, 0, k) = PD(m)->Scales[k];
    return 0;
  });
  method(get, "Point", {"s1"}, {"s3"}, +[](unit* m) {
    CPolyData* p = PD(m);
    int i = static_cast<int>(in(m, 0, 0));
    // The index must lie below both the row count of the data and the number of points, as the two
    // can differ. An index out of range leaves the outputs unchanged.
    if (!pd_has_points(p) || i < 0 || i >= p->Rows || i >= p->Points->GetNumberOfPoints()) return 0;
    double x[3];
    p->Points->GetPoint(i, x);
    for (int k = 0; k < 3; ++k) out(m, 0, k) = static_cast<float>(x[k]);
    return 0;
  });
  method(get, "Point_Unscaled", {"s1"}, {"s3"}, +[](unit* m) {
    CPolyData* p = PD(m);
    int i = static_cast<int>(in(m, 0, 0));
    if (!pd_has_points(p) || i < 0 || i >= p->Rows || i >= p->Points->GetNumberOfPoints()) return 0;
    double x[3];
    p->Points->GetPoint(i, x);
    // Here the index is an axis itself, so each coordinate is divided by its own scale, without
    // the k / 2 used for the bounds.
    for (int k = 0; k < 3; ++k) out(m, 0, k) = static_cast<float>(x[k] / p->Scales[k]);
    return 0;
  });
  method(u, "Reset", {}, {}, +[](unit* m) {
    PD(m)->PolyData->Reset();
    return 0;
  });
}

int exec_ActorColorConstVOK(unit* m) {
  // The colour number is first mapped to a GL colour. Its components run from 0 to 255, so the
  // division brings them into the range 0 to 1: 51 becomes 0.2.
  unsigned c = vok_to_gl_color(static_cast<int>(in(m, 0, 0)));
  A(m)->ColorConst(vok_cmap_to_red(c) / 255.f, vok_cmap_to_green(c) / 255.f, vok_cmap_to_blue(c) / 255.f);
  return 0;
}

// These methods hang below Set:LUT of the actor-like units. vtkLookupTable uses the ranges when it
// builds its colours, so they describe a generated table and not the entries given to LUT itself.
void lut_range_methods(unit* lut) {
  method(lut, "hue", {"s2"}, {}, +[](unit* m) {
    A(m)->LookupTable->SetHueRange(in(m, 0, 0), in(m, 0, 1));
    return 0;
  });
  method(lut, "sat", {"s2"}, {}, +[](unit* m) {
    A(m)->LookupTable->SetSaturationRange(in(m, 0, 0), in(m, 0, 1));
    return 0;
  });
  method(lut, "val", {"s2"}, {}, +[](unit* m) {
    A(m)->LookupTable->SetValueRange(in(m, 0, 0), in(m, 0, 1));
    return 0;
  });
  method(lut, "alpha", {"s2"}, {}, +[](unit* m) {
    A(m)->LookupTable->SetAlphaRange(in(m, 0, 0), in(m, 0, 1));
    return 0;
  });
}

// Adds one cell whose ids come from a "<I>" field. min is the smallest number of ids that the cell
// type needs; a shorter list or an unbound poly data leaves the surface unchanged. The ids are
// point numbers of that poly data and must be in its range.
int add_cells(unit* m, int type, int min) {
  CSurf* s = S(m);
  int n = 0;
  int* ids = dyn_in<int>(m, 0, n);
  if (!s->PolyData || n < min || !ids) return 0;
  s->PolyData->AddCell(type, n, ids);
  return 0;
}

// ---- programmable actors -----------------------------------------------------

int set_data_actors(unit* m) {
  int c = static_cast<int>(in(m, 1, 0));
  if (c < 1) return 0;
  int n = 0;
  float* v = dyn_in<float>(m, 0, n);
  CProgrammableActors* a = PA(m);
  // SetData is given a pointer into DataCopy, so the values must be held by the object and not by
  // the pin. assign may move the buffer, which is why SetData has to follow it, and the actors are
  // built last from the new data.
  a->DataCopy.assign(v, v + n);
  a->SetData(a->DataCopy.data(), c, n / c);
  a->InitActorsFromData();
  return 0;
}

// ---- the OpenGL operator -----------------------------------------------------

int accept_renderer(unit* b) { return engine_of(b) ? 1 : 0; }

// p->object remembers the engine that currently shows the prop, so a rebinding can detach it there
// first. The result 1 is returned before anything is changed, either when the prop does not exist
// or when the bound unit is not a render unit.
int notify_renderer(unit* p, unit* bound) {
  auto* prop = p->host ? static_cast<VokOGLOp*>(p->host->object) : nullptr;
  if (!prop) return 1;
  CRender* e = engine_of(bound);
  if (bound && !e) return 1;
  // The old engine is updated after the removal, so the prop leaves that window too and not just
  // the list of props.
  if (auto* old = static_cast<CRender*>(p->object)) {
    old->RemoveProp(prop);
    old->Update(RENDER_UPDATE_REMOVE);
  }
  if (e) {
    e->AddProp(prop);
    e->Update(RENDER_UPDATE_ADD);
  }
  // On unbinding e is null, so the parameter then records that no engine holds the prop.
  p->object = e;
  return 0;
}

}  // namespace

extern "C" {

// ---- render unit -------------------------------------------------------------

ZVTK_API int vok_is_render_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_render; }
// The tests recognise a type by its remove function. Each unit type therefore needs a remover of
// its own, and a unit whose remove field is replaced is no longer recognised.
ZVTK_API int vok_is_renderOS_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_renderOS; }

// Adds the Camera branch, whose methods fetch the active camera when they run. Its setters do not
// redraw; a new view shows at the next update of the engine.
ZVTK_API void create_camera_subclass(def_unittype* u) {
  unit* cam = group(u, "Camera");
  unit* set = group(cam, "Set");
  method(set, "ViewAngle", {"s1"}, {}, +[](unit* m) {
    Cam(m)->SetViewAngle(in(m, 0, 0));
    return 0;
  });
  method(set, "View", {"s3", "s3", "s3"}, {}, +[](unit* m) {
    vtkCamera* c = Cam(m);
    c->SetPosition(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    c->SetFocalPoint(in(m, 1, 0), in(m, 1, 1), in(m, 1, 2));
    c->SetViewUp(in(m, 2, 0), in(m, 2, 1), in(m, 2, 2));
    return 0;
  });
  // The camera starts on the z axis at the distance given by the third input, looks at the origin
  // and is then turned in degrees. Elevation comes before azimuth, and swapping them gives another
  // view. Inputs of 0, 90, 10 end at about (10, 0, 0).
  method(set, "Orientation", {"s3"}, {}, +[](unit* m) {
    vtkCamera* c = Cam(m);
    c->SetPosition(0, 0, in(m, 0, 2));
    c->SetFocalPoint(0, 0, 0);
    c->SetViewUp(0, 1, 0);
    c->Elevation(in(m, 0, 0));
    c->Azimuth(in(m, 0, 1));
    return 0;
  });
  method(set, "TM", {"f16"}, {}, +[](unit* m) {
    float t[16];
    for (int k = 0; k < 16; ++k) t[k] = in(m, 0, k);
    vtkCamera* c = Cam(m);
    c->SetPosition(t[3], t[7], t[11]);
    // The matrix has no focal distance, so the focal point is put one length of column 2 in front
    // of the position. After a round trip through Get:TM that distance is 1, whatever it was
    // before.
    c->SetFocalPoint(t[3] + t[2], t[7] + t[6], t[11] + t[10]);
    c->SetViewUp(t[1], t[5], t[9]);
    return 0;
  });
  unit* get = group(cam, "Get");
  method(get, "ViewAngle", {}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = static_cast<float>(Cam(m)->GetViewAngle());
    return 0;
  });
  method(get, "View", {}, {"s3", "s3", "s3"}, +[](unit* m) {
    double v[3][3];
    Cam(m)->GetPosition(v[0]);
    Cam(m)->GetFocalPoint(v[1]);
    Cam(m)->GetViewUp(v[2]);
    for (int f = 0; f < 3; ++f)
      for (int k = 0; k < 3; ++k) out(m, f, k) = static_cast<float>(v[f][k]);
    return 0;
  });
  // The first two outputs are angles in degrees. The third is the distance to the focal point, not
  // the third angle, which matches the input order of Set:Orientation.
  method(get, "Orientation", {}, {"s3"}, +[](unit* m) {
    double* o = Cam(m)->GetOrientation();
    out(m, 0, 0) = static_cast<float>(o[0]);
    out(m, 0, 1) = static_cast<float>(o[1]);
    out(m, 0, 2) = static_cast<float>(Cam(m)->GetDistance());
    return 0;
  });
  method(get, "TM", {}, {"f16"}, +[](unit* m) {
    float t[16];
    tm_of_camera(Cam(m), t);
    for (int k = 0; k < 16; ++k) out(m, 0, k) = t[k];
    return 0;
  });
  method(cam, "Reset", {}, {}, exec_RenderResetCamera);
}

ZVTK_API void create_render_method_units(def_unittype* u) { make_render_methods(u, vok_is_render_unit(u)); }

// Creates the engine first, then the unit that owns it, and opens the window last, when the unit,
// its handlers and the window name are in place. The spec reads "name x y w h"; numbers left out
// stay 0. If the unit cannot be made, the engine is deleted here.
ZVTK_API def_unittype* render(char* spec, char* options, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  char name[101] = "";
  int x = 0, y = 0, w = 0, h = 0;
  // The width 100 leaves room for the terminator in name[101]; a longer name is cut.
  if (spec) std::sscanf(spec, "%100s %d %d %d %d", name, &x, &y, &w, &h);
  auto* e = new CVokRender(w, h);
  bool hidden = false;
  const char* t = options ? options : "";
  while (*t) {
    // Each pass handles one option and moves t beyond it; the loop ends when nothing more is
    // found.
    const char* p = vok_options(t, "!H", nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!p || !*p) break;
    if (*p == 'H') {
      hidden = true;
      t = p + 1;
    } else if (*p == '!') {
      const char* b = p + 1;
      // The callback name runs to the next '%' or space, or to the end. For "!pick%H" the name is
      // "pick", and parsing goes on at "H" because the separator is skipped.
      const char* q = b;
      while (*q && *q != '%' && *q != ' ') ++q;
      // With '!' given more than once the last name wins; the earlier copy is released first.
      std::free(e->PickCallback);
      e->PickCallback = strndup(b, static_cast<size_t>(q - b));
      t = *q ? q + 1 : q;
    } else {
      t = p + 1;
    }
  }
  unit* u = primitive_unit(0, 0, host);
  if (!u) {
    vok_warning("%S: failed to create unit!", "render");
    delete e;
    return nullptr;
  }
  e->Unit = u;
  // Stored as CRender* because E casts the void pointer back to that type. Code that needs
  // CVokRender goes down from there.
  u->object = static_cast<CRender*>(e);
  u->remove = remove_render;
  if (!made_by_program(host)) {
    exports(u);
    create_render_method_units(u);
    // Exists for the on-screen engine alone, since ProcessEvents is called on CVokRender; renderOS
    // does not add it.
    method(u, "Process_Events", {}, {}, +[](unit* m) {
      static_cast<CVokRender*>(E(m))->ProcessEvents();
      return 0;
    });
  }
  u->ctrl = ctrl_render;
  u->load = load_render;
  u->save = save_render;
  label(u, "Render");
  // The engine holds its own copy, since name is a local array. ctrl_render later uses it to look
  // up the host window.
  e->WindowName = strdup(name);
  e->VokOpenWindow(x, y, hidden ? 0 : 1);
  return u;
}

// The off-screen counterpart of render. It has no name, position or options, and no ctrl function
// is installed. Its load and save functions handle the camera but no window data.
ZVTK_API def_unittype* renderOS(int w, int h, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* e = new COSRender(w, h);
  unit* u = primitive_unit(0, 0, host);
  if (!u) {
    vok_warning("%S: failed to create unit!", "render");
    delete e;
    return nullptr;
  }
  u->object = static_cast<CRender*>(e);
  u->remove = remove_renderOS;
  if (!made_by_program(host)) {
    exports(u);
    create_render_method_units(u);
  }
  u->load = load_renderOS;
  u->save = save_renderOS;
  label(u, "Render");
  e->OpenWindow();
  return u;
}

ZVTK_API int ctrl_render(int code, def_unittype* u) {
  auto* e = static_cast<CVokRender*>(E(u));
  if (!e) return 0;
  // A query for the window id, answered before anything is changed; 0 means that there is no
  // window.
  if (code == -50) return e->WindowRecord ? e->WindowRecord->id : 0;
  // Moves the engine to a new window record. The engine's window is closed first, then a host is
  // looked up by name. If one is found, it replaces the old record and the code becomes -48;
  // otherwise the old record stays and the code becomes 0.
  if (code == -38) {
    e->CloseWindow();
    if (winfo* wi = vok_host_for_subwindow(e->WindowName, u)) {
      vok_free_winfo(e->WindowRecord);
      e->WindowRecord = wi;
      code = -48;
    } else {
      code = 0;
    }
  }
  winfo* wi = e->WindowRecord;
  if (!wi) return 0;
  // Here the engine's window is closed before ctrl_window handles the record, and nothing is drawn
  // afterwards.
  if (code == W_CLOSE && wi->open != wi->state) {
    e->CloseWindow();
    ctrl_window(W_CLOSE, wi, u);
    return 0;
  }
  int r = ctrl_window(code, wi, u);
  // Result 0 means that nothing is left to draw. The window may still be new, so both this path
  // and the drawing path initialise it if needed.
  if (r == 0) {
    if (!e->WindowInitialized) e->InitializeWindow();
    return 0;
  }
  wi->redraw = 0;
  // When drawing cannot begin, the function leaves without vok_end_draw, which pairs with a
  // successful start.
  if (!vok_begin_draw(wi)) return 0;
  if (wi->open) {
    if (!e->WindowInitialized) e->InitializeWindow();
    if (r == W_REDRAW) {
      // With a PostScript file connected, the redraw request writes a page instead of refreshing
      // the window.
      if (FILE* ps = vok_connected_psfile())
        print_render(e, ps);
      else
        e->Update(RENDER_UPDATE_REDRAW);
    }
  }
  vok_end_draw(wi);
  return 0;
}

static void save_camera(FILE* fp, vtkCamera* c) {
  double p[3], f[3], v[3];
  c->GetPosition(p);
  c->GetFocalPoint(f);
  c->GetViewUp(v);
  // Each label consists of two words because load_camera skips exactly two before the numbers. The
  // order of the lines must match as well. %f keeps six decimals, so 0.0000004 is stored as 0.
  std::fprintf(fp, "view angle: %f\n", c->GetViewAngle());
  std::fprintf(fp, "camera pos: %f  %f  %f\n", static_cast<float>(p[0]), static_cast<float>(p[1]),
               static_cast<float>(p[2]));
  std::fprintf(fp, "focal point: %f  %f  %f\n", static_cast<float>(f[0]), static_cast<float>(f[1]),
               static_cast<float>(f[2]));
  std::fprintf(fp, "view up: %f  %f  %f\n", static_cast<float>(v[0]), static_cast<float>(v[1]),
               static_cast<float>(v[2]));
}

static void load_camera(FILE* fp, vtkCamera* c) {
  float a = 0, v[3];
  // %*s%*s reads the two label words without storing them. Reading stops at the first line that
  // does not fit, and the camera keeps the values set up to there.
  if (std::fscanf(fp, "%*s%*s %f", &a) != 1) return;
  c->SetViewAngle(a);
  if (std::fscanf(fp, "%*s%*s %f %f %f", &v[0], &v[1], &v[2]) != 3) return;
  c->SetPosition(v[0], v[1], v[2]);
  if (std::fscanf(fp, "%*s%*s %f %f %f", &v[0], &v[1], &v[2]) != 3) return;
  c->SetFocalPoint(v[0], v[1], v[2]);
  if (std::fscanf(fp, "%*s%*s %f %f %f", &v[0], &v[1], &v[2]) != 3) return;
  c->SetViewUp(v[0], v[1], v[2]);
}

// Writes the unit values, the window position and the camera, in the order in which
// read_render_data reads them. The position is left out when there is no window record, and the
// reader skips it under the same condition.
ZVTK_API int save_render(FILE* fp, def_unittype* u) {
  ivwrite(fp, FFMT, u);
  auto* e = static_cast<CVokRender*>(E(u));
  winfo* wi = e ? e->WindowRecord : nullptr;
  if (wi) vok_write_posinfo(fp, wi->x, wi->y, wi->w, wi->h, wi->open, wi->posinfo);
  if (e) save_camera(fp, e->Renderer->GetActiveCamera());
  return 0;
}

int read_render_data(FILE* fp, def_unittype* u, vtkCamera* camera, winfo* wi) {
  ivread(fp, FFMT, u);
  if (wi) {
    // The current state is the starting value, so it stands unless the reader stores another one.
    int open = wi->open;
    std::free(wi->posinfo);
    wi->posinfo = vok_read_posinfo(fp, &wi->x, &wi->y, &wi->w, &wi->h, &open);
    // Both sides are reduced to true or false, so different non-zero values count as the same
    // state. The control code is sent only on a real change.
    if ((open != 0) != (wi->open != 0)) ctrl_unit(open ? W_OPEN : W_CLOSE, u);
  }
  if (camera) load_camera(fp, camera);
  return 0;
}

ZVTK_API int load_render(FILE* fp, def_unittype* u) {
  auto* e = static_cast<CVokRender*>(E(u));
  // Without an engine the unit's own values are still read, but the window and camera data are
  // left alone.
  if (!e) return ivread(fp, FFMT, u), 0;
  return read_render_data(fp, u, e->Renderer->GetActiveCamera(), e->WindowRecord);
}

ZVTK_API int save_renderOS(FILE* fp, def_unittype* u) {
  ivwrite(fp, FFMT, u);
  if (E(u)) save_camera(fp, E(u)->Renderer->GetActiveCamera());
  return 0;
}

ZVTK_API int load_renderOS(FILE* fp, def_unittype* u) {
  ivread(fp, FFMT, u);
  if (E(u)) load_camera(fp, E(u)->Renderer->GetActiveCamera());
  return 0;
}

// Both render removers call this before they delete the engine, so a holder of the pointer can let
// go of it while it is still valid. Null means that nobody is to be told.
void (*gpfRenderEngineGone)(CRender* engine) = nullptr;

ZVTK_API int remove_render(def_unittype* u) {
  auto* e = static_cast<CVokRender*>(E(u));
  if (e && gpfRenderEngineGone) gpfRenderEngineGone(e);
  // The handler goes while the record is still reachable through the engine, so window events no
  // longer lead to an engine that is about to be deleted.
  if (e && e->WindowRecord) vok_set_event_handler(e->WindowRecord->id, nullptr, nullptr);
  vok_unname_unit(0, u);
  delete e;
  vok_remove_windows_of(u);
  u->object = nullptr;
  return vok_remove0(u);
}

ZVTK_API int remove_renderOS(def_unittype* u) {
  if (E(u) && gpfRenderEngineGone) gpfRenderEngineGone(E(u));
  vok_unname_unit(0, u);
  // The cast goes from CRender* down to COSRender, the reverse of how renderOS stored the pointer.
  delete static_cast<COSRender*>(E(u));
  u->object = nullptr;
  return vok_remove0(u);
}

// ---- poly data -----------------------------------------------------------------

ZVTK_API int ctrl_polydata(int, def_unittype*) { return 0; }
ZVTK_API int load_polydata(FILE* fp, def_unittype* u) { return load_plain(fp, u); }
ZVTK_API int save_polydata(FILE* fp, def_unittype* u) { return save_plain(fp, u); }
ZVTK_API int remove_polydata(def_unittype* u) { return remove_object<CPolyData>(u); }
// The four actor types use remove_actor_object because their constructors store a CActor*; poly
// data, actors and text use remove_object. A new type must pick the one that matches its stored
// pointer.
ZVTK_API int remove_glyphs(def_unittype* u) { return remove_actor_object<CGlyphs>(u); }
ZVTK_API int remove_surf(def_unittype* u) { return remove_actor_object<CSurf>(u); }
ZVTK_API int remove_hull(def_unittype* u) { return remove_actor_object<CHull>(u); }
ZVTK_API int remove_axes(def_unittype* u) { return remove_actor_object<CAxes>(u); }
ZVTK_API int remove_actors(def_unittype* u) { return remove_object<CProgrammableActors>(u); }
ZVTK_API int remove_text(def_unittype* u) { return remove_object<CText>(u); }

ZVTK_API int vok_is_polydata_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_polydata; }
ZVTK_API int vok_is_glyphs_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_glyphs; }
ZVTK_API int vok_is_surf_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_surf; }
ZVTK_API int vok_is_hull_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_hull; }
ZVTK_API int vok_is_axes_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_axes; }
ZVTK_API int vok_is_actors_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_actors; }
ZVTK_API int vok_is_text_unit(def_unittype* u) { return u && !is_not_unit(u) && u->remove == remove_text; }

// Poly data units are the source that glyphs, surf, hull and axes bind to by name. The object is
// made first and deleted again if no unit can be created for it.
ZVTK_API def_unittype* polydata(def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* p = new CPolyData;
  unit* u = make_object_unit(host, "polydata", p, remove_polydata);
  if (!u) {
    delete p;
    return nullptr;
  }
  make_polydata_methods(u);
  u->ctrl = ctrl_polydata;
  u->load = load_polydata;
  u->save = save_polydata;
  label(u, "PolyData");
  return u;
}

// Adds the methods shared by glyphs, surf and hull, so u->object must already hold a CActor*. The
// setters for appearance, from Wires to Specular, redraw at once; Position, Visibility and the
// picking settings wait for a later redraw. Later code looks up the groups "Set" and "Get" by
// name, so these names must stay.
ZVTK_API void add_actor_method_units(def_unittype* u) {
  unit* set = group(u, "Set");
  method(set, "Wires", {}, {}, +[](unit* m) {
    // In VTK, 1 is the wireframe representation and 2 the surface one.
    A(m)->Actor->GetProperty()->SetRepresentation(1);
    redraw_actor(m);
    return 0;
  });
  method(set, "Surface", {}, {}, +[](unit* m) {
    A(m)->Actor->GetProperty()->SetRepresentation(2);
    redraw_actor(m);
    return 0;
  });
  method(set, "Opacity", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->GetProperty()->SetOpacity(in(m, 0, 0));
    redraw_actor(m);
    return 0;
  });
  method(set, "Ambient", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->GetProperty()->SetAmbient(in(m, 0, 0));
    redraw_actor(m);
    return 0;
  });
  method(set, "Diffuse", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->GetProperty()->SetDiffuse(in(m, 0, 0));
    redraw_actor(m);
    return 0;
  });
  method(set, "Specular", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->GetProperty()->SetSpecular(in(m, 0, 0));
    redraw_actor(m);
    return 0;
  });
  method(set, "Pickable", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->SetPickable(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "PickedCB", {"t1"}, {}, +[](unit* m) {
    sVokPickCB_Names_t* r = callback_record(m);
    // An empty name gives a null record, and all three arguments are then null, which removes the
    // callback. Otherwise the record is registered together with the function that frees it.
    A(m)->SetUserPickedMethod(r ? VokPickCB_ByName : nullptr, r, r ? Free_VokPickCB_Names : nullptr);
    return 0;
  });
  method(set, "Dragable", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->SetDragable(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "DragCB", {"t1"}, {}, +[](unit* m) {
    sVokPickCB_Names_t* r = callback_record(m);
    A(m)->SetUserDragMethod(r ? VokPickCB_ByName : nullptr, r, r ? Free_VokPickCB_Names : nullptr);
    return 0;
  });
  method(set, "Position", {"f3"}, {}, +[](unit* m) {
    A(m)->Actor->SetPosition(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  method(set, "Visibility", {"s1"}, {}, +[](unit* m) {
    A(m)->Actor->SetVisibility(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  if (unit* lut = method(set, "LUT", {"<F>"}, {}, +[](unit* m) {
        int n = 0;
        float* v = dyn_in<float>(m, 0, n);
        // A table entry takes four floats (RGBA), so 8 values make 2 entries, and an incomplete
        // last entry is not counted.
        A(m)->SetLookupTable(n / 4, v);
        return 0;
      })) {
    // LUT is a method with its own action and also carries methods, so it needs the export that
    // group would otherwise supply.
    exports(lut);
    lut_range_methods(lut);
    method(lut, "map_range", {"s2"}, {}, +[](unit* m) {
      // The range belongs to the mapper and not to the table, so nothing happens while the actor
      // has no mapper.
      if (A(m)->Mapper) A(m)->Mapper->SetScalarRange(in(m, 0, 0), in(m, 0, 1));
      return 0;
    });
  }
  unit* get = group(u, "Get");
  method(get, "Position", {}, {"f3"}, +[](unit* m) {
    double* p = A(m)->Actor->GetPosition();
    for (int k = 0; k < 3; ++k) out(m, 0, k) = static_cast<float>(p[k]);
    return 0;
  });
  method(get, "Matrix", {}, {"f16"}, +[](unit* m) {
    vtkMatrix4x4* t = A(m)->Actor->GetMatrix();
    // The cells hold the matrix row by row: k = 7 is row 1, column 3, the y part of the
    // translation.
    for (int k = 0; k < 16; ++k) out(m, 0, k) = static_cast<float>(t->GetElement(k / 4, k % 4));
    return 0;
  });
  method(get, "Visibility", {}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = A(m)->Actor->GetVisibility() ? 1.f : 0.f;
    return 0;
  });
  unit* col = group(u, "Color");
  method(col, "ConstVOK", {"s1"}, {}, exec_ActorColorConstVOK);
  method(col, "ConstRGB", {"s3"}, {}, +[](unit* m) {
    A(m)->ColorConst(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  method(col, "PolyData", {}, {}, +[](unit* m) {
    A(m)->ColorPolyData();
    return 0;
  });
}

// The common pattern of the actor-like constructors: object, unit, the two name parameters, the
// shared methods, the type's own methods and finally the handlers. The parameters need the object
// and the extra methods need the shared groups, so the order has to stay.
ZVTK_API def_unittype* glyphs(char* render_name, char* polydata_name, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* g = new CGlyphs;
  // The cast to CActor* must happen before the pointer becomes void*, as A, the notify functions
  // and remove_actor_object expect that type.
  unit* u = make_object_unit(host, "glyphs", static_cast<CActor*>(g), remove_glyphs);
  if (!u) {
    delete g;
    return nullptr;
  }
  name_param(u, "render_engine", render_name, notify_render<CGlyphs>);
  name_param(u, "polydata", polydata_name, notify_polydata<CGlyphs>);
  add_actor_method_units(u);
  unit* gl = group(u, "Glyph");
  method(gl, "ByComp", {"s1"}, {}, +[](unit* m) {
    G(m)->SetGlyphComp(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(gl, "ByConst", {"s1"}, {}, +[](unit* m) {
    G(m)->SetGlyph(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  unit* sc = group(u, "Scale");
  method(sc, "ByComp", {"s1"}, {}, +[](unit* m) {
    G(m)->SetScaleComp(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(sc, "ByConst", {"s1"}, {}, +[](unit* m) {
    G(m)->SetScale(in(m, 0, 0));
    return 0;
  });
  unit* rot = group(u, "Rot");
  method(rot, "ByComps", {"s3"}, {}, +[](unit* m) {
    CGlyphs* c = G(m);
    c->RotXComponent = static_cast<int>(in(m, 0, 0));
    c->Modified();
    c->RotYComponent = static_cast<int>(in(m, 0, 1));
    c->Modified();
    c->RotZComponent = static_cast<int>(in(m, 0, 2));
    c->Modified();
    return 0;
  });
  method(rot, "ByConst", {"s3"}, {}, +[](unit* m) {
    G(m)->SetRot(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  // The group comes from add_actor_method_units, so that call must precede this lookup.
  method(find_unit_by_name("Get", u, 0), "Picked", {}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = static_cast<float>(G(m)->PickedPoint);
    return 0;
  });
  finish_unit(u, "Glyphs");
  return u;
}

ZVTK_API def_unittype* surf(char* render_name, char* polydata_name, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* s = new CSurf;
  unit* u = make_object_unit(host, "surf", static_cast<CActor*>(s), remove_surf);
  if (!u) {
    delete s;
    return nullptr;
  }
  name_param(u, "render_engine", render_name, notify_render<CSurf>);
  name_param(u, "polydata", polydata_name, notify_polydata<CSurf>);
  add_actor_method_units(u);
  unit* add = group(u, "Add");
  method(add, "Triangle", {"i3"}, {}, +[](unit* m) {
    int* ids = int_vec_in(m, 0);
    if (S(m)->PolyData && ids) {
      // VTK gets a local copy of the three ids and not the pin's own storage.
      int v[3] = {ids[0], ids[1], ids[2]};
      S(m)->PolyData->AddCell(5, 3, v);
    }
    return 0;
  });
  // Type 7 is VTK_POLYGON, which needs at least three ids.
  method(add, "Polygon", {"<I>"}, {}, +[](unit* m) { return add_cells(m, 7, 3); });
  method(add, "Mesh", {"s2"}, {}, +[](unit* m) {
    if (S(m)->PolyData) S(m)->AddMesh(static_cast<int>(in(m, 0, 0)), static_cast<int>(in(m, 0, 1)), 0);
    return 0;
  });
  method(add, "Meshes", {"<I>"}, {}, +[](unit* m) {
    int n = 0;
    int* v = dyn_in<int>(m, 0, n);
    if (!S(m)->PolyData || n < 2 || !v) return 0;
    int offset = 0;
    // Each pair of values is the size of one mesh, and the meshes lie one after another in the
    // points. {3, 4, 2, 5} adds a 3 by 4 mesh at offset 0 and a 2 by 5 mesh at offset 12. A single
    // value left at the end is ignored.
    for (int k = 0; k + 1 < n; k += 2) {
      S(m)->AddMesh(v[k], v[k + 1], offset);
      offset += v[k] * v[k + 1];
    }
    return 0;
  });
  // Type 4 is VTK_POLY_LINE, which needs at least two ids.
  method(add, "PolyLine", {"<I>"}, {}, +[](unit* m) { return add_cells(m, 4, 2); });
  method(find_unit_by_name("Get", u, 0), "Picked", {}, {"s1", "<I>", "f3"}, +[](unit* m) {
    CSurf* s = S(m);
    out(m, 0, 0) = static_cast<float>(s->PickedCell);
    // Without picked points the count is 0 and the output array is resized to empty, so ids of an
    // earlier pick do not remain.
    int n = s->PickedPointIds ? s->PickedPointCount : 0;
    vok_resize(m, 1, 0, n);
    if (n > 0 && m->out[1]->pins[0]->val) {
      // The buffer is fetched after the resize, because resizing may replace it.
      int* ids = static_cast<int*>(static_cast<vok_dynarray*>(m->out[1]->pins[0]->val)->buf);
      for (int k = 0; ids && k < n; ++k) ids[k] = s->PickedPointIds[k];
    }
    for (int k = 0; k < 3; ++k) out(m, 2, k) = s->PickedPosition[k];
    return 0;
  });
  finish_unit(u, "Surf");
  return u;
}

ZVTK_API def_unittype* hull(char* render_name, char* polydata_name, int recursions, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* h = new CHull(recursions);
  unit* u = make_object_unit(host, "hull", static_cast<CActor*>(h), remove_hull);
  if (!u) {
    delete h;
    return nullptr;
  }
  name_param(u, "render_engine", render_name, notify_render<CHull>);
  name_param(u, "polydata", polydata_name, notify_polydata<CHull>);
  add_actor_method_units(u);
  // Extends the Set group that add_actor_method_units has just made.
  method(find_unit_by_name("Set", u, 0), "Recursion", {"s1"}, {}, +[](unit* m) {
    H(m)->SetRecursion(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  finish_unit(u, "Hull");
  return u;
}

// Axes have a CActor for the cube and CubeAxes for the labelled axes. The shared actor methods are
// not added; the unit builds a Set group of its own, which mostly configures CubeAxes.
ZVTK_API def_unittype* axes(char* render_name, char* polydata_name, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* a = new CAxes;
  unit* u = make_object_unit(host, "axes", static_cast<CActor*>(a), remove_axes);
  if (!u) {
    delete a;
    return nullptr;
  }
  name_param(u, "render_engine", render_name, notify_render<CAxes>);
  name_param(u, "polydata", polydata_name, notify_polydata<CAxes>);
  unit* set = group(u, "Set");
  method(set, "Bounds", {"s6"}, {}, +[](unit* m) {
    float b[6];
    // Bounds count as given when all three axes have different ends. With 0 1 0 1 2 2 the last
    // pair is equal, so the version of SetBounds without arguments is called.
    for (int k = 0; k < 6; ++k) b[k] = in(m, 0, k);
    // A comparison with NaN counts as different.
    if (!(b[0] == b[1]) && !(b[2] == b[3]) && !(b[4] == b[5]))
      AX(m)->SetBounds(b);
    else
      AX(m)->SetBounds();
    return 0;
  });
  method(set, "Labels", {"t10", "t10", "t10"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetXLabel(text_in(m, 0));
    AX(m)->CubeAxes->SetYLabel(text_in(m, 1));
    AX(m)->CubeAxes->SetZLabel(text_in(m, 2));
    return 0;
  });
  method(set, "Num_Labels", {"s1"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetNumberOfLabels(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "Scaling", {"s1"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetScaling(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "Fly_Mode", {"s1"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetFlyMode(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "Label_Format", {"t10"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetLabelFormat(text_in(m, 0));
    return 0;
  });
  method(set, "Font_Factor", {"s1"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetFontFactor(in(m, 0, 0));
    // Marks the axes as changed even if the factor is the same as before, when the setter alone
    // would not.
    AX(m)->CubeAxes->Modified();
    return 0;
  });
  method(set, "Corner_Offset", {"s1"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetCornerOffset(in(m, 0, 0));
    return 0;
  });
  method(set, "Visibility", {"s1"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->SetVisibility(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  unit* col = group(set, "Color");
  method(col, "Axes", {"s3"}, {}, +[](unit* m) {
    AX(m)->CubeAxes->GetProperty()->SetColor(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  // Cube colours the Actor, a separate VTK object from the CubeAxes that the method Axes colours.
  method(col, "Cube", {"s3"}, {}, +[](unit* m) {
    AX(m)->Actor->GetProperty()->SetColor(in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  finish_unit(u, "Axes");
  return u;
}

// ---- programmable actors and texts -------------------------------------------------

ZVTK_API def_unittype* actors(char* render_name, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* a = new CProgrammableActors;
  unit* u = make_object_unit(host, "actors", a, remove_actors);
  if (!u) {
    delete a;
    return nullptr;
  }
  // The single name parameter is the engine; the data come through Set:Data and not from a bound
  // poly data unit.
  name_param(u, "render_engine", render_name, notify_actors_render);
  unit* set = group(u, "Set");
  method(set, "Data", {"<F>", "s1"}, {}, set_data_actors);
  // All three components are set before the one UpdatePoints call, so the positions are not
  // recomputed from a half-changed choice.
  method(set, "Axes", {"s3"}, {}, +[](unit* m) {
    PA(m)->SetxPosComponent(static_cast<int>(in(m, 0, 0)));
    PA(m)->SetyPosComponent(static_cast<int>(in(m, 0, 1)));
    PA(m)->SetzPosComponent(static_cast<int>(in(m, 0, 2)));
    PA(m)->UpdatePoints();
    return 0;
  });
  method(set, "Ambient", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixAmbient(in(m, 0, 0));
    return 0;
  });
  method(set, "Diffuse", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixDiffuse(in(m, 0, 0));
    return 0;
  });
  method(set, "Specular", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixSpecular(in(m, 0, 0));
    return 0;
  });
  method(set, "Pickable", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetPickable(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "PickedCB", {"t1"}, {}, +[](unit* m) {
    sVokPickCB_Names_t* r = callback_record(m);
    PA(m)->SetUserPickedMethod(r ? VokPickCB_ByName : nullptr, r, r ? Free_VokPickCB_Names : nullptr);
    return 0;
  });
  method(set, "Dragable", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetDragable(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(set, "DragCB", {"t1"}, {}, nullptr);
  if (unit* lut = method(set, "LUT", {"<F>"}, {}, nullptr)) {
    exports(lut);
    method(lut, "hue", {"s2"}, {}, +[](unit* m) {
      PA(m)->LookupTable->SetHueRange(in(m, 0, 0), in(m, 0, 1));
      return 0;
    });
    method(lut, "sat", {"s2"}, {}, +[](unit* m) {
      PA(m)->LookupTable->SetSaturationRange(in(m, 0, 0), in(m, 0, 1));
      return 0;
    });
    method(lut, "val", {"s2"}, {}, +[](unit* m) {
      PA(m)->LookupTable->SetValueRange(in(m, 0, 0), in(m, 0, 1));
      return 0;
    });
    method(lut, "alpha", {"s2"}, {}, +[](unit* m) {
      PA(m)->LookupTable->SetAlphaRange(in(m, 0, 0), in(m, 0, 1));
      return 0;
    });
    method(lut, "map_range", {"s2"}, {}, nullptr);
  }
  method(set, "Opacity", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixOpacity(in(m, 0, 0));
    return 0;
  });
  method(set, "Range", {"s2", "s1"}, {}, +[](unit* m) {
    PA(m)->SetRange(in(m, 0, 0), in(m, 0, 1), static_cast<int>(in(m, 1, 0)));
    return 0;
  });
  unit* get = group(u, "Get");
  method(get, "Picked", {}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = static_cast<float>(PA(m)->PickedRow);
    return 0;
  });
  unit* col = group(u, "Color");
  method(col, "ConstRGB", {"s3"}, {}, +[](unit* m) {
    // The cells are gathered into a plain array because SetFixColor takes a pointer to the three
    // components.
    float rgb[3] = {in(m, 0, 0), in(m, 0, 1), in(m, 0, 2)};
    PA(m)->SetFixColor(rgb);
    return 0;
  });
  method(col, "CompLUT", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetColorComponent(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(col, "CompRGBA", {"s4"}, {}, nullptr);
  method(col, "CompSat", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetSaturationComponent(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  unit* tex = group(u, "Texture");
  method(tex, "Path", {"t10"}, {}, +[](unit* m) {
    PA(m)->SetTexturePath(text_in(m, 0));
    return 0;
  });
  method(tex, "ByConst", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixTexture(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(tex, "ByComp", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetTextureComponent(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  unit* gl = group(u, "Glyph");
  method(gl, "ByComp", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetGlyphComponent(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(gl, "ByConst", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixGlyph(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  unit* sc = group(u, "Scale");
  method(sc, "ByComp", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetScaleComponent(static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  method(sc, "ByConst", {"s1"}, {}, +[](unit* m) {
    PA(m)->SetFixScale(in(m, 0, 0));
    return 0;
  });
  if (unit* up = method(u, "Update", {}, {}, +[](unit* m) {
        PA(m)->Update();
        return 0;
      })) {
    // Update acts by itself and also carries Points and Attribs, which refresh one part each, so
    // it is exported like a group.
    exports(up);
    method(up, "Points", {}, {}, +[](unit* m) {
      PA(m)->UpdatePoints();
      return 0;
    });
    method(up, "Attribs", {}, {}, +[](unit* m) {
      PA(m)->UpdateAttributes();
      return 0;
    });
  }
  method(u, "Pick", {"s2"}, {}, nullptr);
  finish_unit(u, "Actors");
  return u;
}

ZVTK_API def_unittype* text(char* render_name, def_unittype* host) {
  if (is_not_unit(host)) {
    vok_warning("%S: illegal host unit!", "vtk");
    return nullptr;
  }
  auto* t = new CText;
  unit* u = make_object_unit(host, "text", t, remove_text);
  if (!u) {
    delete t;
    return nullptr;
  }
  name_param(u, "render_engine", render_name, notify_text_render);
  // The value AddText returns is written to the output as a float. The text is field 0 and the
  // position is field 1, while AddText takes them in the opposite order.
  method(u, "Add", {"t10", "s3"}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = static_cast<float>(T(m)->AddText(in(m, 1, 0), in(m, 1, 1), in(m, 1, 2), text_in(m, 0)));
    return 0;
  });
  method(u, "Remove", {}, {}, +[](unit* m) {
    T(m)->Remove();
    return 0;
  });
  method(u, "Add2D", {"t10", "s2"}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = static_cast<float>(T(m)->AddText2D(in(m, 1, 0), in(m, 1, 1), text_in(m, 0)));
    return 0;
  });
  method(u, "Remove2D", {}, {}, +[](unit* m) {
    T(m)->Remove2D();
    return 0;
  });
  method(u, "AddKw", {"t10", "s3"}, {"s1"}, +[](unit* m) {
    out(m, 0, 0) = static_cast<float>(T(m)->AddKeywords(in(m, 1, 0), in(m, 1, 1), in(m, 1, 2), text_in(m, 0)));
    return 0;
  });
  method(u, "RemoveKw", {}, {}, +[](unit* m) {
    T(m)->RemoveKeywords();
    return 0;
  });
  unit* set = group(u, "Set");
  // In the Set methods that address a single text, the value is field 0 and the number of the text
  // is field 1; the C++ calls take the number first.
  method(set, "String", {"t10", "s1"}, {}, +[](unit* m) {
    T(m)->SetString(static_cast<int>(in(m, 1, 0)), text_in(m, 0));
    return 0;
  });
  method(set, "String2D", {"t10", "s1"}, {}, +[](unit* m) {
    T(m)->SetString2D(static_cast<int>(in(m, 1, 0)), text_in(m, 0));
    return 0;
  });
  method(set, "StringKw", {"t10", "s1"}, {}, +[](unit* m) {
    T(m)->SetStringKeywords(static_cast<int>(in(m, 1, 0)), text_in(m, 0));
    return 0;
  });
  // Both fields are single numbers, so the order is easy to confuse: inputs 2 and 5 give scale 2
  // to text 5.
  method(set, "Scale", {"s1", "s1"}, {}, +[](unit* m) {
    T(m)->SetScale(static_cast<int>(in(m, 1, 0)), in(m, 0, 0));
    return 0;
  });
  // The Default_ methods and Mode store a value in the object and make no call that changes
  // existing texts.
  method(set, "Default_Scale", {"s1"}, {}, +[](unit* m) {
    T(m)->DefaultScale = in(m, 0, 0);
    return 0;
  });
  method(set, "Mode", {"s1"}, {}, +[](unit* m) {
    T(m)->Mode = static_cast<int>(in(m, 0, 0));
    return 0;
  });
  method(set, "ColorRGB", {"s3", "s1"}, {}, +[](unit* m) {
    T(m)->SetColor(static_cast<int>(in(m, 1, 0)), in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  method(set, "Default_Color", {"s3"}, {}, +[](unit* m) {
    for (int k = 0; k < 3; ++k) T(m)->DefaultColor[k] = in(m, 0, k);
    return 0;
  });
  method(set, "Default_NumKw", {"s1"}, {}, +[](unit* m) {
    T(m)->KeywordLines = static_cast<int>(in(m, 0, 0));
    return 0;
  });
  method(set, "Pos", {"s3", "s1"}, {}, +[](unit* m) {
    T(m)->SetPos(static_cast<int>(in(m, 1, 0)), in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  method(set, "PosKw", {"s3", "s1"}, {}, +[](unit* m) {
    T(m)->SetPosKeywords(static_cast<int>(in(m, 1, 0)), in(m, 0, 0), in(m, 0, 1), in(m, 0, 2));
    return 0;
  });
  // Follows the same order as Scale: the new count is field 0 and the number of the text is field
  // 1.
  method(set, "NumKw", {"s1", "s1"}, {}, +[](unit* m) {
    T(m)->SetNumKeywords(static_cast<int>(in(m, 1, 0)), static_cast<int>(in(m, 0, 0)));
    return 0;
  });
  finish_unit(u, "Text");
  return u;
}

// ---- the OpenGL operator ----------------------------------------------------------

ZVTK_API int vok_is_vtk_prop_op_unit(def_unittype* u) {
  return u && !is_not_unit(u) && u->remove == remove_vtk_prop_op;
}

// Makes one parameter for each name in a comma-separated list, so that one prop can be shown by
// several engines. "a,b" gives _REN_|0 for a and _REN_|1 for b. A comma at the end adds nothing,
// but an empty name in the middle, as in "a,,b", still gets a parameter and a number. A null or
// empty list makes none.
ZVTK_API void prop_create_renderer_methods(def_unittype* u, char* names) {
  if (!names || !*names) return;
  std::string all = names;
  size_t start = 0;
  for (int i = 0; start < all.size(); ++i) {
    size_t comma = all.find(',', start);
    std::string name = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    unit* p = primitive_unit(VOK_HOST, u);
    if (p) {
      p->exec = exec_do_nothing;
      // accept_renderer limits what may be bound, and notify_renderer moves the prop between
      // engines. Both engine types pass, as engine_of accepts either.
      virtual_method(name.c_str(), p, accept_renderer, notify_renderer, 0, u);
      char pname[100];
      std::snprintf(pname, sizeof pname, "_REN_|%d", i);
      vok_name_unit(pname, p);
      p->flags |= VOK_F_VIRTUAL_PARAM;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

ZVTK_API def_unittype* vtk_prop_op(char* renderer_names, def_unittype* host) {
  if (is_not_unit(host)) {
    error_msg(2, "OGL_op", 1, nullptr);
    return nullptr;
  }
  unit* u = primitive_unit(VOK_HOST, host);
  if (!u) {
    vok_warning("%S: failed to create unit!", "OGL_op");
    return nullptr;
  }
  vok_indicate_export_of_methods(u);
  u->remove = remove_vtk_prop_op;
  u->nopnd = 1;
  u->opnd_offset = 0;
  label(u, "OGL_op");
  VokOGLOp* prop = VokOGLOp::New();
  prop->Unit = u;
  // The prop has to be in place before the renderer parameters are made, because notify_renderer
  // refuses a binding while the object is null.
  u->object = prop;
  prop_create_renderer_methods(u, renderer_names);
  return u;
}

ZVTK_API int remove_vtk_prop_op(def_unittype* u) {
  vok_unname_unit(0, u);
  if (auto* prop = static_cast<VokOGLOp*>(u->object)) {
    // Delete gives up one reference, and a renderer that still holds the prop keeps it alive.
    // Clearing Unit first keeps such a prop from pointing to a unit that no longer exists.
    prop->Unit = nullptr;
    prop->Delete();
  }
  u->object = nullptr;
  return vok_remove0(u);
}

}  // extern "C"
