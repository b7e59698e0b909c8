/*
 * Ties a VTK render window and interactor to a window that the runtime opens. VokOpenWindow makes
 * the runtime window and calls InitializeWindow, which builds the VTK pair once there is an X
 * window and rebuilds it when the X id changes. BoundXWindow and WindowInitialized record that
 * binding, and CloseWindow undoes it. X events reach the interactor through render_event_handler,
 * either called by the runtime or from the loop in ProcessEvents.
 */
#include "CVokRender.h"

#include <vtkCellPicker.h>
#include <vtkInteractorStyle.h>
#include <vtkRenderer.h>

#include "vtk_glew.h"
// glew first: it keeps gl.h out
#include <GL/glx.h>

#include <cstdlib>

#include "VokPickCB.h"
#include "vok.h"
#include "vtkInteractorStyleVok.h"
#include "vtkVokRenderWindow.h"
#include "vtkVokRenderWindowInteractor.h"

CVokRender::CVokRender(int width, int height)
    : CRender(width, height), WindowRecord(nullptr), WindowName(nullptr), PickCallback(nullptr), Unit(nullptr),
      BoundXWindow(0) {
  // The base class has already made a style, so its reference is dropped before the pointer is
  // replaced. CurrentStyle must follow, or it would still point at the released style.
  this->DefaultStyle->Delete();
  this->DefaultStyle = vtkInteractorStyleVok::New();
  this->CurrentStyle = this->DefaultStyle;
}

CVokRender::~CVokRender() {
  // This comes before the record is freed, because CloseWindow still reads WindowRecord->id.
  if (this->WindowInitialized) CVokRender::CloseWindow();
  std::free(this->WindowName);
  this->WindowName = nullptr;
  vok_free_winfo(this->WindowRecord);
  this->WindowRecord = nullptr;
  std::free(this->PickCallback);
  this->PickCallback = nullptr;
}

void CVokRender::OpenWindow() { this->VokOpenWindow(0, 0, 1); }

void CVokRender::VokOpenWindow(int x, int y, int mode) {
  // Opened again: the engine's earlier window goes, not left behind.
  if (this->WindowRecord) {
    this->CloseWindow();
    vok_free_winfo(this->WindowRecord);
  }
  this->WindowRecord = vok_init_rgb3d_window(this->WindowName, mode, x, y, this->Width, this->Height, nullptr, 0,
                                             0, 1, this->Unit);
  if (this->WindowRecord && this->WindowRecord->open) {
    vok_constrain_minsize(0, 0);
    vok_constrain_maxsize(0, 0);
    vok_activate_constraints();
  }
  vok_end_draw(this->WindowRecord);
  this->InitializeWindow();
}

void CVokRender::InitializeWindow() {
  if (!this->WindowRecord) return;
  // The id is 0 while there is no X window. An unchanged id means there is nothing to do, so
  // repeated calls are cheap.
  unsigned long x = vok_XWindow_of(this->WindowRecord->id);
  if (x == this->BoundXWindow) return;
  this->BoundXWindow = x;
  if (this->WindowInitialized) {
    // The runtime window got a new X window: the old VTK window goes first.
    this->CloseWindow();
    // CloseWindow has just reset BoundXWindow to 0, so the new id is stored a second time.
    this->BoundXWindow = x;
  }
  if (!x) return;
  vtkVokRenderWindow* win = vtkVokRenderWindow::New();
  // Display and window id are set before Initialize so that VTK adopts the runtime's window
  // instead of creating one.
  win->SetDisplayId(vok_XDisplay());
  win->SetWindowId(static_cast<Window>(x));
  win->SetVokWindowId(this->WindowRecord->id);
  win->AddRenderer(this->Renderer);
  win->SetSize(this->Width, this->Height);
  win->Initialize();
  this->RenderWindow = win;
  vtkVokRenderWindowInteractor* iren = vtkVokRenderWindowInteractor::New();
  iren->SetRenderWindow(win);
  iren->SetVokWindowId(this->WindowRecord->id);
  iren->SetInteractorStyle(this->CurrentStyle);
  iren->Initialize();
  iren->SetPicker(this->Picker);
  iren->SetRenderer(this->Renderer);
  iren->SetLightFollowCamera(0);
  this->Interactor = iren;
  vok_set_event_handler(this->WindowRecord->id, render_event_handler, iren);
  this->WindowInitialized = true;
}

void CVokRender::CloseWindow() {
  if (!this->WindowInitialized) return;
  // The size the user gave the window is kept for the next opening.
  int current = vok_winget();
  vok_winset(this->WindowRecord->id);
  vok_getsize(&this->Width, &this->Height);
  vok_winset(current);
  // The interactor is disabled and taken out of the runtime's event handler before it is deleted,
  // so that no event is delivered to a dead object.
  this->Interactor->Disable();
  vok_set_event_handler(this->WindowRecord->id, nullptr, nullptr);
  this->RenderWindow->Delete();
  this->Interactor->Delete();
  this->RenderWindow = nullptr;
  this->Interactor = nullptr;
  this->WindowInitialized = false;
  this->BoundXWindow = 0;
  if (Display* d = vok_XDisplay()) glXMakeCurrent(d, None, nullptr);
}

void CVokRender::Picked(vtkProp* prop) {
  this->CRender::Picked(prop);
  if (prop && this->PickCallback && *this->PickCallback) {
    // The record lives on the stack and only borrows PickCallback, so it must not be passed to
    // Free_VokPickCB_Names.
    sVokPickCB_Names_t record{this->Unit, this->PickCallback};
    VokPickCB_ByName(&record);
  }
}

void CVokRender::ProcessEvents() {
  if (!this->WindowInitialized || !this->WindowRecord) return;
  unsigned long x = vok_XWindow_of(this->WindowRecord->id);
  Display* d = vok_XDisplay();
  if (!x || !d) return;
  XEvent e;
  // XCheckWindowEvent does not block, so the loop ends when no event is queued. Interactor is
  // tested again on each round because handling an event may close the window.
  while (this->Interactor && XCheckWindowEvent(d, x, ~0L, &e))
    render_event_handler(&e, this->Interactor);
}
